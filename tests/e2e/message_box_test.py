#!/usr/bin/env python3
"""A message box of the game stands over its window where no window manager
runs (the tests' Xvfb has none), as one would put it: centred across the
window and a third of the way down, wholly inside it. The box is the one a
start without the game's data shows ("Game Data Not Found"); its place and
the window's are read from the X server before the box is answered.

usage: message_box_test.py VARNOCK DEMO_TREE [SCREENSHOT_DIRECTORY]
Exit code 77 (skipped) when Xvfb, xdotool or xwd is not installed, or when
the display has no font for a box (its text then goes to stderr), except
under CI (the variable CI set), where that fails the test.
"""
import os
import shutil
import sys

from e2e_support import SKIP, Failure, Game, main

NO_DATA_BOX = "Game Data Not Found"


def leave_no_data(directory):
    shutil.rmtree(os.path.join(directory, "drive_c"))


def run(varnock, demo_tree, output):
    with Game(varnock, demo_tree, prepare=leave_no_data, boxes=(NO_DATA_BOX,),
              plays=False) as game:
        placement = game.box_over_window(NO_DATA_BOX)
        game.wait_for_exit()
    if placement is None:
        if os.environ.get("CI") is not None:
            raise Failure("the display has no font for a box (xfonts-base); CI is set")
        print("skipped: the display has no font for a box; its text went to stderr")
        return SKIP
    (x, y, width, height), (left, top, window_width, window_height) = placement
    print("the game window at %d,%d (%dx%d), the box at %d,%d (%dx%d)" %
          (left, top, window_width, window_height, x, y, width, height))
    if left <= 0 or top <= 0:
        raise Failure("the window stands at the screen's corner, where a box misplaced by its "
                      "distance from the corner would show nothing")
    if abs(x - (left + (window_width - width) // 2)) > 1:
        raise Failure("the box is not centred across the window")
    if abs(y - (top + (window_height - height) // 3)) > 1:
        raise Failure("the box is not a third of the way down the window")
    if x < left or y < top or x + width > left + window_width or y + height > top + window_height:
        raise Failure("the box hangs off the window")
    print("the box stands centred over the game window")
    return 0


if __name__ == "__main__":
    sys.exit(main(__doc__, run))
