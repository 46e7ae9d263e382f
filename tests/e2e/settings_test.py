#!/usr/bin/env python3
"""The player's settings are never lost.

- tools/play.sh writes the demo tree before every start: the demo writer
  keeps a configuration file that is already there (a changed key binding
  survives it).
- Lines are read by the names they carry: a junk line inserted, a line
  deleted and two lines exchanged move no other setting, and the settings
  are written back into the player's file as the player had them, with no
  copy set aside.
- A configuration file the game cannot read at all (another version) is
  kept as "varnock.cfg.bad" before the defaults replace it, and the log says
  so.
- A varnock.cfg that is a symbolic link into another folder, holding a line
  of a setting the game does not have (read with a warning), is still that
  link after a session, and the file it names was written anew, with the
  player's settings and its mode. A file beside it at the name of the
  write's temporary file is left as it was.

- A first start (no varnock.cfg) is an ordinary start: a notice, the
  defaults written, no error, no box at exit, exit code 0. The log names
  the system's paths with "/".

usage: settings_test.py VARNOCK DEMO_TREE [SCREENSHOT_DIRECTORY]
Exit code 77 (skipped) when Xvfb, xdotool or xwd is not installed.
"""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

from e2e_support import Failure, Game, main, set_setting

BINDING = "Q                                           //  run_key"
NO_SETTING = "1                                           //  enable_eax"
DRAFT = "Chapter 1, the draft the player keeps beside it\n"


def demo_writer_keeps_the_configuration(demo_tree):
    work = tempfile.mkdtemp(prefix="varnock-e2e-")
    try:
        subprocess.run([demo_tree, work], check=True, timeout=60)
        set_setting(work, "run_key", "Q")
        subprocess.run([demo_tree, work], check=True, timeout=60)
        with open(os.path.join(work, "varnock.cfg")) as text:
            if BINDING not in text.read():
                raise Failure("the demo writer wrote over the player's configuration")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("the demo writer keeps the player's configuration")


def a_linked_configuration_stays_linked(varnock, demo_tree):
    link = os.path.join("papers", "thesis.txt")
    in_the_way = os.path.join("papers", "thesis.txt.tmp")
    before = {}

    def keep_elsewhere(directory):
        os.mkdir(os.path.join(directory, "papers"))
        set_setting(directory, "run_key", "Q")
        # A setting a later version of the game no longer has.
        edit_lines(directory, lambda lines: insert_after(lines, "//  [sound]", NO_SETTING))
        os.rename(os.path.join(directory, "varnock.cfg"), os.path.join(directory, link))
        os.chmod(os.path.join(directory, link), 0o600)
        os.symlink(link, os.path.join(directory, "varnock.cfg"))
        with open(os.path.join(directory, in_the_way), "w") as draft:
            draft.write(DRAFT)
        before["inode"] = os.stat(os.path.join(directory, link)).st_ino
        before["in the way"] = os.stat(os.path.join(directory, in_the_way))

    with Game(varnock, demo_tree, prepare=keep_elsewhere) as game:
        game.wait_for_screen("the splash screen", lambda s: s[0] == 640)
        if game.terminate(signal.SIGTERM) != 0:
            raise Failure("the program did not end in order")
        name = os.path.join(game.work, "varnock.cfg")
        if not os.path.islink(name) or os.readlink(name) != link:
            raise Failure("varnock.cfg is no longer the player's link")
        written = os.stat(os.path.join(game.work, link))
        if written.st_ino == before["inode"]:
            raise Failure("the file the link names was not written anew")
        if stat.S_IMODE(written.st_mode) != 0o600:
            raise Failure("the file the link names lost its mode: %o" % written.st_mode)
        text = game.file(link)
        if BINDING not in text:
            raise Failure("the player's key binding was lost")
        if "enable_eax" in text or "//  [dxinput]" not in text:
            raise Failure("the file the link names does not hold the session's settings:\n" + text)
        if "(enable_eax): it is passed over." not in game.log():
            raise Failure("the log does not name the line passed over")
        kept = os.stat(os.path.join(game.work, in_the_way))
        if game.file(in_the_way) != DRAFT or kept.st_ino != before["in the way"].st_ino or \
                kept.st_mtime_ns != before["in the way"].st_mtime_ns:
            raise Failure("the file at the write's temporary name was touched")
        left = sorted(path for path in game.files() if path.endswith((".bad", ".tmp")))
        if left != [in_the_way]:
            raise Failure("files left or set aside: " + ", ".join(left))
    print("a linked configuration read with a warning stays linked and is written anew; a file "
          "at the temporary name beside it is left alone")


def settings_of(text):
    """The value of each setting of a configuration's text, by its name."""
    values = {}
    for line in text.split("\n"):
        value, _, name = line.partition("//")
        if value.strip() and name.strip():
            values[name.strip()] = value.strip()
    return values


def edit_lines(directory, edit):
    path = os.path.join(directory, "varnock.cfg")
    with open(path) as text:
        lines = text.read().split("\n")
    with open(path, "w") as text:
        text.write("\n".join(edit(lines)))


def insert_after(lines, line, new):
    lines.insert(lines.index(line) + 1, new)
    return lines


def index_of(lines, name):
    return next(i for i, line in enumerate(lines)
                if line.endswith("//  " + name) and not line.startswith("//"))


def junk_deleted_and_exchanged(lines):
    """A junk line before the gravity, the left key's line deleted, the up
    and right keys' lines exchanged: each moved every later setting once."""
    lines.insert(index_of(lines, "game_globals.gravity"), "junk")
    del lines[index_of(lines, "left_key")]
    up, right = index_of(lines, "up_key"), index_of(lines, "right_key")
    lines[up], lines[right] = lines[right], lines[up]
    return lines


def a_first_start_is_no_error(varnock, demo_tree):
    def first_start(directory):
        os.remove(os.path.join(directory, "varnock.cfg"))

    with Game(varnock, demo_tree, prepare=first_start) as game:
        game.wait_for_screen("the splash screen", lambda s: s[0] == 640)
        game.close()
        game.check_clean_exit(["Could not find", "Writing SES", "Varnock - exiting...."])
        if game.boxes_answered:
            raise Failure("a first start ended with the box %r" % game.boxes_answered[0][0])
        if not any(line.startswith("NOTICE") and "Could not find" in line
                   for line in game.log().splitlines()):
            raise Failure("the missing file is not a notice")
        # A name the log quotes is the system's, with "/", or the game's
        # as configured, with "\\"; never both.
        mixed = [name for name in game.log().split("'")[1::2] if "/" in name and "\\" in name]
        if mixed:
            raise Failure("the log names paths with both separators: " + ", ".join(mixed))
    print("a first start writes the defaults and ends without an error or a box")


def run(varnock, demo_tree, output):
    demo_writer_keeps_the_configuration(demo_tree)
    a_first_start_is_no_error(varnock, demo_tree)

    edited = {}

    def edit(directory):
        set_setting(directory, "run_key", "Q")
        set_setting(directory, "Fullscreen Width", "wide")
        with open(os.path.join(directory, "varnock.cfg")) as text:
            edited["settings"] = settings_of(text.read())
        edit_lines(directory, junk_deleted_and_exchanged)

    with Game(varnock, demo_tree, prepare=edit) as game:
        game.wait_for_screen("the splash screen", lambda s: s[0] == 640)
        if game.terminate(signal.SIGTERM) != 0:
            raise Failure("the program did not end in order")
        if "varnock.cfg.bad" in game.files():
            raise Failure("a file read with warnings was set aside as varnock.cfg.bad")
        config = game.file("varnock.cfg")
        if "Fullscreen Width" not in config or "wide" in config or "junk" in config:
            raise Failure("varnock.cfg was not written anew")
        if "has a line of its own: it is passed over." not in game.log():
            raise Failure("the log does not name the junk line passed over")
        expected = dict(edited["settings"], **{"Fullscreen Width": "640"})
        written = settings_of(config)
        moved = sorted(name for name in expected if written.get(name) != expected[name])
        if moved:
            raise Failure("settings written back otherwise than the player had them: " +
                          ", ".join("%s %s (was %s)" % (name, written.get(name), expected[name])
                                    for name in moved))
    print("a junk line, a deleted line and two exchanged lines move no setting, and the file "
          "stays the player's")

    damaged = {}

    def damage(directory):
        set_setting(directory, "file_version", "999")
        with open(os.path.join(directory, "varnock.cfg")) as text:
            damaged["text"] = text.read()

    with Game(varnock, demo_tree, prepare=damage) as game:
        game.wait_for_screen("the splash screen", lambda s: s[0] == 640)
        if game.terminate(signal.SIGTERM) != 0:
            raise Failure("the program did not end in order")
        if game.file("varnock.cfg.bad") != damaged["text"]:
            raise Failure("varnock.cfg.bad does not hold the unreadable file")
        if "999" in game.file("varnock.cfg"):
            raise Failure("varnock.cfg was not written anew")
        if "varnock.cfg.bad'." not in game.log():
            raise Failure("the log does not say where the unreadable file went")
    print("an unreadable configuration is kept as varnock.cfg.bad")

    a_linked_configuration_stays_linked(varnock, demo_tree)


if __name__ == "__main__":
    sys.exit(main(__doc__, run))
