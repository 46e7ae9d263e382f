#!/usr/bin/env python3
"""--help and --version, as a user types them.

`varnock --help` prints what the program is and how to start it (in its
data folder), `varnock --version` its name and the version of the project
(CMakeLists.txt); both end with exit code 0 before the game starts: they run
with no display at all, where a game that started would end with a non-zero
code for want of one, in an empty folder that stays empty. An unknown
option is refused on stderr with the usage and exit code 2, and nothing
starts either.

No display server is needed, so nothing is skipped.

usage: options_test.py VARNOCK DEMO_TREE [SCREENSHOT_DIRECTORY]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class Failure(Exception):
    pass


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as text:
        found = re.search(r"^project\(varnock VERSION ([0-9.]+)", text.read(), re.M)
    if not found:
        raise Failure("CMakeLists.txt has no project version")
    return found.group(1)


def ask(varnock, *arguments):
    """(exit code, stdout, stderr) of varnock with `arguments`, run without a
    display in a fresh empty folder, which must stay empty."""
    work = tempfile.mkdtemp(prefix="varnock-e2e-")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    try:
        done = subprocess.run([varnock, *arguments], cwd=work, env=env, capture_output=True,
                              text=True, timeout=60)
        left = os.listdir(work)
        if left:
            raise Failure("varnock %s wrote %s" % (" ".join(arguments), left))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return done.returncode, done.stdout, done.stderr


def run(varnock):
    version = project_version()
    usage = "Usage: varnock [--help | --version]\n"

    code, out, err = ask(varnock, "--help")
    if code != 0 or err:
        raise Failure("--help ended with exit code %d and said on stderr: %s" % (code, err))
    for told in ("Varnock %s, a single-player 3D action game." % version, usage,
                 "drive_c/data/win", "cd demo && ../build-play/varnock", "--version"):
        if told not in out:
            raise Failure("--help does not say %r:\n%s" % (told, out))
    print("--help says what the game is and how to start it:\n" + out)

    code, out, err = ask(varnock, "--version")
    if (code, out, err) != (0, "varnock %s\n" % version, ""):
        raise Failure("--version: exit code %d, stdout %r, stderr %r" % (code, out, err))
    print("--version prints " + out.strip())

    code, out, err = ask(varnock, "--fullscreen")
    if code != 2 or out or not err.startswith("varnock: unknown option '--fullscreen'\n" + usage):
        raise Failure("an unknown option: exit code %d, stdout %r, stderr %r" % (code, out, err))
    print("an unknown option is refused with the usage, exit code 2")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    try:
        run(os.path.abspath(sys.argv[1]))
    except (Failure, subprocess.SubprocessError) as error:
        print("FAILED: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
