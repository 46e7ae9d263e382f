/*
 * Answers the command line before the game starts: the arguments are scanned in order, --help and
 * --version are noted, and the first other argument ends the scan. An unknown argument sends the
 * usage to `err` and gives 2; otherwise help or version text goes to `out`, and the result says
 * whether `out` took it.
 */
#include "command_line.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const usage = "Usage: varnock [--help | --version]\n";

// Where to start it is what a player needs most: started anywhere but in
// its data folder, the game only says that it cannot find its data.
const char* const about = "Varnock " VARNOCK_VERSION ", a single-player 3D action game.\n";
const char* const help =
    "Start it in its data folder, the folder that holds drive_c/data/win (the\n"
    "demo's is demo/: cd demo && ../build-play/varnock). It reads its settings\n"
    "from varnock.cfg there and writes them back at exit, and logs each run to\n"
    "debug.txt there. Started elsewhere, it says so and ends, writing nothing.\n"
    "VARNOCK_DRIVE_C, when set, names the folder that stands for drive_c.\n"
    "In the game, F1 shows the keys.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int command_line_answer(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2)
        return COMMAND_LINE_PLAY;
    const char* unknown = nullptr;
    bool wants_help = false;
    // Stops at the first unknown argument; repeats are harmless, and "--version --help" prints
    // help only.
    for (int i = 1; i < argc && !unknown; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            wants_help = true;
        else if (std::strcmp(argv[i], "--version") != 0)
            unknown = argv[i];
    }
    if (unknown) {
        // A leading '-' makes it an option: "-x" gives "unknown option '-x'", "foo" gives "unknown
        // argument 'foo'".
        std::fprintf(err, "varnock: unknown %s '%s'\n%s%s",
                     unknown[0] == '-' ? "option" : "argument", unknown, usage,
                     "Try 'varnock --help' for how to start the game.\n");
        return 2;
    }
    if (wants_help)
        std::fprintf(out, "%s\n%s\n%s", about, usage, help);
    else
        std::fprintf(out, "varnock %s\n", VARNOCK_VERSION);
    // A write error may only show when the buffer is flushed, so the flush and the error flag both
    // decide 0 or 1.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
