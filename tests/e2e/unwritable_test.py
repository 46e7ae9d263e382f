#!/usr/bin/env python3
"""A folder the game cannot write its log in, as a player meets it, under Xvfb.

Where debug.txt cannot be made (a read-only folder, or debug.txt a
directory), every error and warning of the run goes to the terminal
(stderr) as it comes, in the log's own form, and the session report at exit
does not send the player to a debug file that is not there. In a read-only
folder the configuration cannot be written at exit either: the report says
that the settings were not saved, and varnock.cfg stays as it was. With
debug.txt a directory the settings are saved, and the report says nothing
of them.

The splash picture is deleted, so that the run has an error of its own
(the failed load) to show. The game is ended with SIGTERM, which sends the
session report to stderr instead of a box that waits, so that its text can
be read.

The read-only folder is a read-only mount of the folder in a mount
namespace of the game's own (unshare), which holds for root too; where no
such namespace can be made, a folder without write permission, which holds
for anyone but root.

usage: unwritable_test.py VARNOCK DEMO_TREE [SCREENSHOT_DIRECTORY]
Exit code 77 (skipped) when Xvfb, xdotool or xwd is not installed.
"""
import os
import re
import signal
import subprocess
import sys

from e2e_support import Failure, Game, main

UNWRITTEN = "\n\nThe debug file could not be written:\nsee the standard error output."
NOT_SAVED = "\n\nThe settings were not saved."
FAILED_LOAD = "Failed to D3DXCreateTextureFromFile splash_screen."


def remove_splash(directory):
    os.remove(os.path.join(directory, "drive_c", "data", "win", "bitmap", "splash_screen.tga"))


def namespaces_work():
    try:
        return subprocess.run(["unshare", "-rm", "true"], capture_output=True,
                              timeout=20).returncode == 0
    except OSError:
        return False


def read_only_mount(directory, varnock):
    """The game started in `directory` mounted read-only for it alone."""
    return ["unshare", "-rm", "sh", "-c",
            'mount --bind -o ro "$0" "$0" && cd "$0" && exec "$1"', directory, varnock]


def session_report(game, code):
    """The text of the session report on stderr, with the errors counted
    there; fails unless the game ended in order."""
    printed = game.printed()
    if code != 0:
        raise Failure("SIGTERM did not end the game in order (exit code %d):\n%s"
                      % (code, printed[-2000:]))
    # The report is the last the game says; its text has lines of its own.
    caption = "Error During Session: "
    if printed.count(caption) != 1:
        raise Failure("no session report of errors on stderr:\n" + printed[-2000:])
    report = printed[printed.index(caption) + len(caption):].rstrip("\n")
    found = re.match(r"There (?:was an error|were (\d+) errors) during this session\.", report)
    if not found:
        raise Failure("the report does not count the errors: " + report)
    count = int(found.group(1) or 1)
    shown = [line for line in printed.splitlines() if line.startswith("ERROR ")]
    if len(shown) != count:
        raise Failure("the report counts %d errors and stderr shows %d:\n%s"
                      % (count, len(shown), "\n".join(shown)))
    return report, shown


def check_errors_shown(shown, reason):
    if not any("): Could not open debugging file 'debug.txt': " + reason in line
               for line in shown):
        raise Failure("stderr does not say why debug.txt could not be made:\n" + "\n".join(shown))
    if not any(FAILED_LOAD in line for line in shown):
        raise Failure("the failed load did not reach stderr:\n" + "\n".join(shown))


def in_a_read_only_folder(varnock, demo_tree):
    if namespaces_work():
        options = dict(command=read_only_mount)
    elif os.geteuid() != 0:
        options = {}
    else:
        raise Failure("no read-only folder can be made here: unshare cannot make a mount "
                      "namespace, and root writes in any folder")
    configuration = {}

    def prepare(directory):
        remove_splash(directory)
        with open(os.path.join(directory, "varnock.cfg"), "rb") as text:
            configuration["before"] = text.read()
        if "command" not in options:
            os.chmod(directory, 0o555)

    with Game(varnock, demo_tree, prepare=prepare, **options) as game:
        try:
            game.wait_for("the failed load on stderr", lambda: FAILED_LOAD in game.printed())
            report, shown = session_report(game, game.terminate(signal.SIGTERM))
        finally:
            os.chmod(game.work, 0o755)
        check_errors_shown(shown, "Read-only file system" if "command" in options
                           else "Permission denied")
        if not any("): Unable to write config file." in line for line in shown):
            raise Failure("stderr does not say that the configuration was not written")
        if not report.endswith(UNWRITTEN + NOT_SAVED):
            raise Failure("the report does not say where the errors went and that the settings "
                          "were not saved: " + report)
        if game.files().get("varnock.cfg") != configuration["before"]:
            raise Failure("varnock.cfg changed in a read-only folder")
        if "debug.txt" in game.files():
            raise Failure("debug.txt was made in a read-only folder")
    print("in a read-only folder the errors go to stderr, and the report says so and that the "
          "settings were not saved:\n" + report)


def with_the_log_a_directory(varnock, demo_tree):
    def prepare(directory):
        remove_splash(directory)
        os.mkdir(os.path.join(directory, "debug.txt"))
        # Written at exit, the file is newer than this.
        os.utime(os.path.join(directory, "varnock.cfg"), (0, 0))

    with Game(varnock, demo_tree, prepare=prepare) as game:
        game.wait_for("the failed load on stderr", lambda: FAILED_LOAD in game.printed())
        report, shown = session_report(game, game.terminate(signal.SIGTERM))
        check_errors_shown(shown, "Is a directory")
        if not report.endswith(UNWRITTEN):
            raise Failure("the report does not say where the errors went: " + report)
        if os.path.getmtime(os.path.join(game.work, "varnock.cfg")) == 0:
            raise Failure("varnock.cfg was not written")
    print("with debug.txt a directory the errors go to stderr, and the report says so:\n" + report)


def run(varnock, demo_tree, output):
    in_a_read_only_folder(varnock, demo_tree)
    with_the_log_a_directory(varnock, demo_tree)


if __name__ == "__main__":
    sys.exit(main(__doc__, run))
