#!/usr/bin/env python3
"""Named pipes in place of the game's files, as a player may leave them,
under Xvfb.

No open of a file waits: a named pipe whose other end no one opens, in
place of a file the game reads or writes, is refused at once with its
reader's error, and the game goes on.

  debug.txt a named pipe: the game starts and plays; every error goes to
      stderr, the first saying that debug.txt is a named pipe, and the
      session report at exit (on stderr: the game is ended with SIGTERM)
      sends the player there. The pipe stays.
  An entity file and a texture of the Prologue named pipes: the level
      loads without them, debug.txt names each as a named pipe, and the
      game runs on and ends in order.
  varnock.cfg a named pipe: the start does not hang, and an error names
      the file. What the start then does is the configuration's own
      business: any box it shows is answered.

A game that waited on a pipe would run no frame (or show no window): the
waits of e2e_support end the test then.

usage: named_pipe_test.py VARNOCK DEMO_TREE [SCREENSHOT_DIRECTORY]
Exit code 77 (skipped) when Xvfb, xdotool or xwd is not installed.
"""
import os
import signal
import stat
import sys

from e2e_support import SETTLE_FRAMES, Failure, Game, main, wait_for
from menu_test import shows_menu
from unwritable_test import UNWRITTEN, session_report

LEVEL_FILES = [os.path.join("drive_c", "data", "win", "entity", "moon.enw"),
               os.path.join("drive_c", "data", "win", "bitmap", "yard_stone.tga")]
LEVEL_REFUSALS = ["moon.enw' is not a file: it is a named pipe",
                  "yard_stone.tga' is not a file: it is a named pipe"]


def make_pipes(directory, names):
    for name in names:
        path = os.path.join(directory, name)
        if os.path.exists(path):
            os.remove(path)
        os.mkfifo(path)


def is_pipe(path):
    return stat.S_ISFIFO(os.lstat(path).st_mode)


class AnyTitle:
    """Every box title counts as expected."""

    def __contains__(self, title):
        return True


def with_the_log_a_named_pipe(varnock, demo_tree):
    refused = "): Could not open debugging file 'debug.txt': Is a named pipe"
    with Game(varnock, demo_tree, prepare=lambda d: make_pipes(d, ["debug.txt"])) as game:
        game.wait_for("the refused log on stderr", lambda: refused in game.printed())
        game.wait_frames(SETTLE_FRAMES)
        report, shown = session_report(game, game.terminate(signal.SIGTERM))
        if not any(refused in line for line in shown):
            raise Failure("the refusal is not among the errors on stderr:\n" + "\n".join(shown))
        if not report.endswith(UNWRITTEN):
            raise Failure("the report does not say where the errors went: " + report)
        if not is_pipe(os.path.join(game.work, "debug.txt")):
            raise Failure("debug.txt is no longer the named pipe")
    print("with debug.txt a named pipe the game plays, its errors go to stderr, and the report "
          "says so:\n" + report)


def with_level_files_named_pipes(varnock, demo_tree):
    with Game(varnock, demo_tree, prepare=lambda d: make_pipes(d, LEVEL_FILES)) as game:
        game.wait_for_screen("the splash screen", lambda s: s[0] == 640)
        game.click(320, 240)
        game.wait_for_screen("the menu", lambda s: shows_menu(s, 0))
        game.click_button(0)
        game.wait_for("the refusals in debug.txt",
                      lambda: all(line in game.log() for line in LEVEL_REFUSALS))
        game.wait_frames(SETTLE_FRAMES)
        game.expect_boxes("Error During Session")
        game.close()
        code = game.wait_for_exit()
        if code != 0:
            raise Failure("the game did not end in order (exit code %d)" % code)
        if not all(is_pipe(os.path.join(game.work, name)) for name in LEVEL_FILES):
            raise Failure("a level's named pipe was replaced")
    print("with an entity file and a texture named pipes the Prologue loads without them, "
          "each refused in debug.txt, and the game ends in order")


def with_the_configuration_a_named_pipe(varnock, demo_tree):
    def names_it(game):
        game.answer_boxes()
        errors = [line for line in (game.log() + game.printed()).splitlines()
                  if line.startswith("ERROR") and "varnock.cfg" in line]
        return errors[0] if errors else None

    with Game(varnock, demo_tree, prepare=lambda d: make_pipes(d, ["varnock.cfg"]),
              plays=False) as game:
        game.expected_boxes = AnyTitle()
        error = wait_for("an error naming varnock.cfg", lambda: names_it(game))
        if game.process.poll() is None:
            game.close()
        game.wait_for_exit()
    print("with varnock.cfg a named pipe the start does not hang, and says:\n" + error)


def run(varnock, demo_tree, output):
    with_the_log_a_named_pipe(varnock, demo_tree)
    with_level_files_named_pipes(varnock, demo_tree)
    with_the_configuration_a_named_pipe(varnock, demo_tree)


if __name__ == "__main__":
    sys.exit(main(__doc__, run))
