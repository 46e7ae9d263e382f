// The program's command line. The game takes no arguments: started without
// any, it plays. --help and --version answer and end the program before
// anything else happens (no window, no file written); anything else is
// refused with the usage.
#pragma once

#include <cstdio>

// The game is to be played: no argument was given.
enum { COMMAND_LINE_PLAY = -1 };

// Reads the arguments (argv[1] to argv[argc - 1]). --help prints what the
// program is and how to start it to `out` (stdout), --version its name and
// version; both return 0 (1 when `out` could not take it). Any other
// argument is said to be unknown on `err` (stderr), with the usage, and 2
// is returned. Without arguments: COMMAND_LINE_PLAY. The result other than
// that is the program's exit status.
int command_line_answer(int argc, char** argv, FILE* out, FILE* err);
