/*
 * Checks command_line_answer, which gets argc and argv as the program's start passes them plus the
 * two streams to answer on, and returns either COMMAND_LINE_PLAY or the status to end with. Every
 * test goes through answer(), which builds argv from strings and catches both streams in temporary
 * files so their text can be compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "test_support.h"

namespace {

struct Answer {
    int status;
    std::string out, err;
};

// Puts "varnock" first as argv[0] and ends argv with a null pointer. When `to` is given it takes
// the place of the caught stdout, so `out` then comes back empty.
Answer answer(std::vector<std::string> arguments, FILE* to = nullptr)
{
    arguments.insert(arguments.begin(), "varnock");
    std::vector<char*> argv;
    // The pointers go into `arguments` itself, a copy that lives until the call returns.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    int status = command_line_answer((int)arguments.size(), argv.data(), to ? to : out, err);
    Answer answer = {status, file_contents(out), file_contents(err)};
    std::fclose(out);
    std::fclose(err);
    return answer;
}

// The line that opens the help text and follows every refusal.
const std::string usage = "Usage: varnock [--help | --version]\n";

}  // namespace

// Without arguments the game plays; --help and --version answer on stdout and
// end the program well; anything else is refused on stderr with the usage,
// and nothing is played.
TEST(CommandLine, PlaysWithoutArgumentsAnswersTwoOptionsAndRefusesTheRest)
{
    EXPECT_EQ(answer({}).status, COMMAND_LINE_PLAY);
    EXPECT_EQ(answer({}).out + answer({}).err, "");

    Answer help = answer({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(
                  "Varnock " VARNOCK_VERSION ", a single-player 3D action game.\n\n" + usage, 0),
              0u)
        << help.out;
    for (const char* told : {"drive_c/data/win", "cd demo && ../build-play/varnock", "--version"})
        EXPECT_NE(help.out.find(told), std::string::npos) << told;

    Answer version = answer({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "varnock " VARNOCK_VERSION "\n");
    EXPECT_EQ(version.err, "");
    // When both options are given, the help text is the one printed.
    EXPECT_EQ(answer({"--version", "--help"}).out, help.out) << "help says the most";

    struct {
        std::vector<std::string> arguments;
        const char* said;
    } refused[] = {
        {{"--bogus"}, "varnock: unknown option '--bogus'\n"},
        {{"-h"}, "varnock: unknown option '-h'\n"},
        {{"--help=all"}, "varnock: unknown option '--help=all'\n"},
        {{"demo"}, "varnock: unknown argument 'demo'\n"},
        {{"--help", "--bogus"}, "varnock: unknown option '--bogus'\n"},
        {{"--bogus", "--version"}, "varnock: unknown option '--bogus'\n"},
    };
    // Each case gives the reason line first, then the usage, then the hint, all on stderr.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.back());
        Answer no = answer(c.arguments);
        EXPECT_EQ(no.status, 2);
        EXPECT_EQ(no.out, "");
        EXPECT_EQ(no.err, c.said + usage + "Try 'varnock --help' for how to start the game.\n");
    }
}

// An answer that cannot be written (stdout a full disk) is no success.
TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatusOne)
{
    // Every write to /dev/full fails with "No space left on device", so the answer cannot be
    // written.
    FILE* full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no full device here";
    EXPECT_EQ(answer({"--version"}, full).status, 1);
    std::fclose(full);
}
