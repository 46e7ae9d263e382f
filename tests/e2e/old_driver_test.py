#!/usr/bin/env python3
"""The game on a graphics driver that offers less than OpenGL 3.3 (an old
card, a remote X display, a virtual machine without 3D), here Mesa told to
offer OpenGL 3.0 (MESA_GL_VERSION_OVERRIDE).

The device cannot start, and the game says why where the player looks: in
the box "OpenGL 3.3 Not Available" over its window (or on stderr, where the
display has no font for a box) and on stderr, naming OpenGL 3.3 and the
version the driver offers. After the box the game ends with exit code 255,
having run no frame, and that box is all the player is shown: no session
report follows it.

usage: old_driver_test.py VARNOCK DEMO_TREE [SCREENSHOT_DIRECTORY]
Exit code 77 (skipped) when Xvfb, xdotool or xwd is not installed.
"""
import sys

from e2e_support import Failure, Game, main

DRIVER_BOX = "OpenGL 3.3 Not Available"


def run(varnock, demo_tree, output):
    with Game(varnock, demo_tree, env={"MESA_GL_VERSION_OVERRIDE": "3.0"}, boxes=(DRIVER_BOX,),
              plays=False) as game:
        code = game.wait_for_exit()
        if code != 255:
            raise Failure("on a driver without OpenGL 3.3 the game ended with exit code %d" % code)
        how = game.told(DRIVER_BOX)
        if not how:
            raise Failure("the box %r did not come" % DRIVER_BOX)
        printed = game.printed()
        line = "varnock: the game needs OpenGL 3.3; the graphics driver offers OpenGL 3.0 "
        if line not in printed:
            raise Failure("stderr does not name OpenGL 3.3 and the driver's version:\n" + printed)
        # The one box: had the session report come, answering it would have
        # failed the test; where it would go to stderr, it is not there.
        if "Error During Session" in printed or "Warning During Session" in printed:
            raise Failure("the session report followed the box:\n" + printed)
        if game.frames():
            raise Failure("the game ran %d frames without a device" % game.frames())
        if "No OpenGL 3.3 context: " not in game.log():
            raise Failure("debug.txt does not say why the device did not start")
        print("on a driver of OpenGL 3.0 the game says it needs OpenGL 3.3 (%s and on stderr) "
              "and ends with exit code %d" % (how, code))


if __name__ == "__main__":
    sys.exit(main(__doc__, run))
