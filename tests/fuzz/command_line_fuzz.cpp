// The program's command line: the input is its arguments, NUL between them.
// Without arguments the game plays; with only --help and --version the
// program answers and ends well; with any other argument it refuses with
// status 2.
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* nowhere = std::fopen("/dev/null", "w");
    std::vector<std::string> arguments = {"varnock"};
    bool known = true;
    for (size_t at = 0; at < size && arguments.size() < 64;) {
        const void* nul = std::memchr(data + at, 0, size - at);
        size_t end = nul ? (size_t)((const uint8_t*)nul - data) : size;
        arguments.emplace_back((const char*)data + at, end - at);
        known = known && (arguments.back() == "--help" || arguments.back() == "--version");
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status = command_line_answer((int)arguments.size(), argv.data(), nowhere, nowhere);
    if (arguments.size() == 1)
        FUZZ_CHECK(status == COMMAND_LINE_PLAY);
    else
        FUZZ_CHECK(status == (known ? 0 : 2));
    return 0;
}

void fuzz_write_seeds(void)
{
    fuzz_seed("help", "--help");
    fuzz_seed("version", "--version");
    fuzz_seed("both", std::string("--version\0--help", 16));
    fuzz_seed("unknown", std::string("--help\0-x", 9));
}
