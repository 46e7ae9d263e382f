#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debug.h"
#include "platform/path_test.h"
#include "platform/report.h"
#include "test_support.h"

namespace {

class DebugLog : public ::testing::Test {
protected:
    void SetUp() override { test_reset_state(); }
    void TearDown() override { test_reset_state(); }
    TempDir dir;
};

std::vector<std::string> file_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string content = read_host_file(path);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(DebugLog, EntryPrefixCarriesKindBaseNameAndLine)
{
    LogCapture log;
    const int error_line = __LINE__ + 1;
    LOG_ERROR("first %d\n", 7);
    LOG_WARNING("%s\n", "second");
    LOG_NOTICE("third\n");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    char expected[128];
    std::snprintf(expected, sizeof expected, "ERROR   %18s(%4d): first 7", "debug_test.cpp",
                  error_line);
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[1].substr(0, 8), "WARNING ");
    EXPECT_EQ(lines[2].substr(0, 8), "NOTICE  ");
    EXPECT_EQ(debug_log.error_count, 1);
    EXPECT_EQ(debug_log.warning_count, 1);
}

TEST_F(DebugLog, NullNameCountsWithoutWriting)
{
    EXPECT_EQ(debug_open(nullptr, 0), 1);
    EXPECT_EQ(debug_log.debug_master_level, -1);
    testing::internal::CaptureStderr();
    LOG_ERROR("counted\n");
    LOG_WARNING("counted\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a log turned off is no failure";
    EXPECT_EQ(debug_log.error_count, 1);
    EXPECT_EQ(debug_log.warning_count, 1);
}

// A log that cannot be written leaves errors and warnings nowhere to be
// read: they go to standard error as well, in the log's own form, after an
// error that says why; notices do not.
TEST_F(DebugLog, ALogThatCannotBeWrittenSendsErrorsAndWarningsToStandardError)
{
    struct {
        const char* path;
        const char* said;
    } cases[] = {
        {"no/such/dir/debug.txt", "/no/such/dir/debug.txt': No such file or directory\n"},
        {"/dev/full", "Could not write debugging file '/dev/full': No space left on device\n"},
    };
    path_test_take_device("/dev/full");  // a disk that is always full
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path[0] == '/' ? c.path : dir.file(c.path);
        if (c.path[0] == '/' && !std::ifstream(path).good())
            continue;  // no full device here
        testing::internal::CaptureStderr();
        debug_open(path.c_str(), 0);
        const int line = __LINE__ + 1;
        LOG_ERROR("lost %d\n", 1);
        LOG_WARNING("%s\n", "lost too");
        LOG_NOTICE("%s\n", "a notice");
        std::string said = testing::internal::GetCapturedStderr();
        std::istringstream lines(said);
        std::string first;
        std::getline(lines, first);
        EXPECT_TRUE(first.starts_with("ERROR ")) << said;
        EXPECT_TRUE((first + "\n").ends_with(c.said)) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
        char error[128];
        std::snprintf(error, sizeof error, "\nERROR   %18s(%4d): lost 1\nWARNING ",
                      "debug_test.cpp", line);
        EXPECT_NE(said.find(error), std::string::npos) << said;
        EXPECT_NE(said.find("): lost too\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("a notice"), std::string::npos) << said;
        EXPECT_EQ(debug_log.error_count, 2) << "the failure counts as an error";
        EXPECT_EQ(debug_log_written(), 0);
        debug_close();
    }
    EXPECT_EQ(debug_log.debug_file, nullptr);
    EXPECT_EQ(debug_log.debug_master_level, -1);
}

// A log opened anew lets go of the file it wrote before.
TEST_F(DebugLog, OpeningALogClosesThePreviousOne)
{
    ASSERT_EQ(debug_open(dir.file("first.txt").c_str(), 0), 1);
    const int with_one = test_open_descriptors();
    ASSERT_EQ(debug_open(dir.file("second.txt").c_str(), 0), 1);
    EXPECT_EQ(test_open_descriptors(), with_one);
    debug_close();
    EXPECT_EQ(test_open_descriptors(), with_one - 1);
}

TEST_F(DebugLog, FailedOpenCountsItsOwnError)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(debug_open(dir.file("no/such/dir/debug.txt").c_str(), 0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(debug_log.debug_file, nullptr);
    EXPECT_EQ(debug_log.debug_master_level, -1);
    EXPECT_EQ(debug_log.error_count, 1);
}

// A held log writes nothing until its file is named; the file then reads as
// if it had been open from the start: its opening notices, then every entry
// in order, the counts kept.
TEST_F(DebugLog, AHeldLogGoesIntoItsFileOnceNamed)
{
    std::string path = dir.file("debug.txt");
    ASSERT_EQ(debug_open_held(), 1);
    EXPECT_EQ(debug_log.held, 1);
    LOG_NOTICE("%s\n", "starting");
    LOG_ERROR("%s\n", "held error");
    LOG_WARNING("%s\n", "held warning");
    PLATFORM_NOTICE("%s", "from the platform");
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written while held";
    EXPECT_EQ(debug_log_written(), 0);
    ASSERT_EQ(debug_write_held(path.c_str(), 0), 1);
    LOG_NOTICE("%s\n", "in the file");
    EXPECT_EQ(debug_log.error_count, 1);
    EXPECT_EQ(debug_log.warning_count, 1);
    EXPECT_EQ(debug_log_written(), 1);
    auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[0].find("): " + path + " opened at "), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("): ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("NOTICE ") && lines[2].ends_with("): starting"));
    EXPECT_TRUE(lines[3].starts_with("ERROR ") && lines[3].ends_with("): held error"));
    EXPECT_TRUE(lines[4].starts_with("WARNING ") && lines[4].ends_with("): held warning"));
    EXPECT_TRUE(lines[5].ends_with("): from the platform"));
    EXPECT_TRUE(lines[6].starts_with("NOTICE ") && lines[6].ends_with("): in the file"));
    EXPECT_EQ(read_host_file(path).find('\0'), std::string::npos) << "the held text, no more";
}

// Held entries whose file cannot be made are not lost: errors and warnings
// reach standard error, with every later one. What is no regular file is
// refused at once, even a named pipe whose other end no one opens, and the
// line says what it is.
TEST_F(DebugLog, AHeldLogWhoseFileCannotBeMadeShowsItsErrorsOnStandardError)
{
    const struct {
        std::string path;
        const char* why;
        int append;
    } cases[] = {
        {dir.path(), "Is a directory", 0},
        {dir.fifo("debug.txt"), "Is a named pipe", 0},
        {dir.file("debug.txt"), "Is a named pipe", 1},
        {"/dev/null", "Is a device", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(debug_open_held(), 1);
        LOG_NOTICE("%s\n", "starting");
        LOG_ERROR("%s\n", "held error");
        LOG_WARNING("%s\n", "held warning");
        testing::internal::CaptureStderr();
        EXPECT_EQ(debug_write_held(c.path.c_str(), c.append), 0);
        LOG_ERROR("%s\n", "later error");
        LOG_NOTICE("%s\n", "later notice");
        std::string said = testing::internal::GetCapturedStderr();
        size_t error = said.find("): held error\n");
        size_t warning = said.find("): held warning\n");
        size_t failed = said.find("): Could not open debugging file '" + c.path + "': " + c.why +
                                  "\n");
        size_t later = said.find("): later error\n");
        EXPECT_TRUE(error < warning && warning < failed && failed < later &&
                    later != std::string::npos)
            << said;
        EXPECT_EQ(said.find("starting"), std::string::npos) << said;
        EXPECT_EQ(said.find("notice"), std::string::npos) << said;
        EXPECT_EQ(debug_log.error_count, 3) << "the held one, the failed open and the later one";
        EXPECT_EQ(debug_log_written(), 0);
        debug_close();
    }
}

// Held entries whose file takes nothing (a full disk) are not lost either:
// they reach standard error after the line that says so, whether or not the
// opening notices were written before them.
TEST_F(DebugLog, AHeldLogWhoseFileIsFullShowsItsErrorsOnStandardError)
{
    if (!std::ifstream("/dev/full").good())
        GTEST_SKIP() << "no full device here";
    path_test_take_device("/dev/full");  // a disk that is always full
    for (bool notices : {true, false}) {
        SCOPED_TRACE(notices);
        ASSERT_EQ(debug_open_held(), 1);
        if (!notices)
            debug_log.notice_level = -1;
        LOG_ERROR("%s\n", "held error");
        LOG_WARNING("%s\n", "held warning");
        testing::internal::CaptureStderr();
        EXPECT_EQ(debug_write_held("/dev/full", 0), 1);
        std::string said = testing::internal::GetCapturedStderr();
        size_t failed = said.find(
            "): Could not write debugging file '/dev/full': No space left on device\n");
        size_t error = said.find("): held error\n");
        size_t warning = said.find("): held warning\n");
        EXPECT_TRUE(failed < error && error < warning && warning != std::string::npos) << said;
        EXPECT_EQ(debug_log.error_count, 2) << "the held one and the failure";
        EXPECT_EQ(debug_log.errors_to_stderr, 1);
        EXPECT_EQ(debug_log_written(), 0);
        debug_close();
    }
}

// Dropped, a held log is shown whole on standard error and no file is made
// anywhere; a log closed while held (a broken invariant) is dropped so.
TEST_F(DebugLog, ADroppedHeldLogGoesToStandardErrorAndNowhereElse)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close);
        ASSERT_EQ(debug_open_held(), 1);
        LOG_NOTICE("%s\n", "starting");
        LOG_ERROR("%s\n", "held error");
        testing::internal::CaptureStderr();
        if (close)
            debug_close();
        else
            debug_drop_held();
        LOG_ERROR("%s\n", "later error");
        LOG_NOTICE("%s\n", "later notice");
        std::string said = testing::internal::GetCapturedStderr();
        size_t starting = said.find("): starting\n");
        size_t error = said.find("): held error\n");
        size_t later = said.find("): later error\n");
        EXPECT_TRUE(starting < error && error < later && later != std::string::npos) << said;
        EXPECT_EQ(said.find("later notice"), std::string::npos) << said;
        EXPECT_EQ(debug_log.held, 0);
        EXPECT_EQ(debug_log.errors_to_stderr, 1);
        EXPECT_EQ(debug_log.error_count, 2);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DebugLog, AppendKeepsEarlierRunAndCloseWritesCounts)
{
    std::string path = dir.write("debug.txt", "earlier run\n");
    ASSERT_EQ(debug_open(path.c_str(), 1), 1);
    LOG_WARNING("w1\n");
    LOG_WARNING("w2\n");
    LOG_ERROR("e1\n");
    EXPECT_EQ(debug_close(), 1);
    auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_NE(lines[1].find("opened at "), std::string::npos);
    // The closing block: empty notice, the counts (a single error too),
    // empty notice, end time.
    EXPECT_TRUE(lines[6].ends_with("): "));
    EXPECT_TRUE(lines[7].ends_with("): Warning(s): 2"));
    EXPECT_TRUE(lines[8].ends_with("): Error(s): 1"));
    EXPECT_TRUE(lines[9].ends_with("): "));
    EXPECT_NE(lines[10].find("): Terminating at "), std::string::npos);
    // Counts survive the close, and counting goes on without a file.
    LOG_WARNING("w3\n");
    EXPECT_EQ(debug_log.warning_count, 3);
    EXPECT_EQ(file_lines(path).size(), 11u);
}

TEST_F(DebugLog, CleanRunClosesWithEmptyNoticeAndTerminating)
{
    std::string path = dir.file("debug.txt");
    ASSERT_EQ(debug_open(path.c_str(), 0), 1);
    debug_close();
    auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].ends_with("): "));
    EXPECT_NE(lines[3].find("Terminating at "), std::string::npos);
}

TEST_F(DebugLog, QuietIdiomSuppressesAndRestores)
{
    LogCapture log;
    debug_quiet_begin();
    LOG_ERROR("hidden\n");
    debug_quiet_end();
    EXPECT_EQ(debug_log.error_count, 0);
    EXPECT_EQ(debug_log.error_level, 0);
    EXPECT_TRUE(log.lines().empty());

    // Something resets the level in between: the end leaves it alone.
    debug_quiet_begin();
    debug_log.error_level = 0;
    debug_quiet_end();
    EXPECT_EQ(debug_log.error_level, 0);
}

TEST_F(DebugLog, MutingHidesEveryKindAndNests)
{
    LogCapture log;
    debug_mute_begin();
    debug_mute_begin();
    LOG_ERROR("hidden\n");
    debug_mute_end();
    LOG_WARNING("hidden\n");
    LOG_NOTICE("hidden\n");
    debug_mute_end();
    EXPECT_EQ(debug_log.error_count, 0);
    EXPECT_EQ(debug_log.warning_count, 0);
    EXPECT_TRUE(log.lines().empty());
    // Every kind is back once the last mute ends.
    LOG_ERROR("shown\n");
    LOG_WARNING("shown\n");
    LOG_NOTICE("shown\n");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"shown"});
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"shown"});
    EXPECT_EQ(log.notices(), std::vector<std::string>{"shown"});
}

// An end without its begin changes nothing: the next mute or quiet still
// hides what it should.
TEST_F(DebugLog, AnEndWithoutItsBeginLeavesTheNextMuteWhole)
{
    LogCapture log;
    debug_mute_end();
    debug_quiet_end();
    debug_mute_begin();
    LOG_ERROR("hidden\n");
    LOG_WARNING("hidden\n");
    LOG_NOTICE("hidden\n");
    debug_mute_end();
    debug_quiet_begin();
    LOG_ERROR("hidden\n");
    debug_quiet_end();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(debug_log.error_count, 0);
}

TEST_F(DebugLog, LongBaseNameAndLineWidenTheirColumns)
{
    LogCapture log;
    debug_error("/src/a_very_long_module_name_indeed.cpp", 123456, "x\n");
    EXPECT_EQ(log.lines().at(0), "ERROR   a_very_long_module_name_indeed.cpp(123456): x");
}

TEST(DebugBaseFilename, CutsAtEitherSeparator)
{
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"c:\\src\\debug.c", "debug.c"},  {"/src/shared/debug.cpp", "debug.cpp"},
        {"c:\\src/sub/file.c", "file.c"}, {"dir/sub\\file.c", "file.c"},
        {"plain.c", "plain.c"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(debug_base_filename(c.path), c.base) << c.path;
    EXPECT_EQ(debug_base_filename(nullptr), nullptr);
}

TEST(DebugTime, HasTheCalendarForm)
{
    std::string text = debug_time_str();
    EXPECT_EQ(text.size(), 24u) << text;
    EXPECT_EQ(text[3], ' ');
    EXPECT_EQ(text[13], ':');
}

// The closing block counts only what there was: a lone warning, no errors.
TEST_F(DebugLog, CloseCountsALoneWarningAndNoErrors)
{
    std::string path = dir.file("debug.txt");
    ASSERT_EQ(debug_open(path.c_str(), 0), 1);
    LOG_WARNING("w1\n");
    EXPECT_EQ(debug_close(), 1);
    auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[3].ends_with("): "));
    EXPECT_TRUE(lines[4].ends_with("): Warning(s): 1"));
    EXPECT_TRUE(lines[5].ends_with("): "));
    EXPECT_NE(lines[6].find("): Terminating at "), std::string::npos);
}

// A broken invariant stops the program after saying which one, in the log
// and on standard error; the log is closed with its counts first.
TEST(DebugInvariant, ABrokenInvariantIsLoggedAndStopsTheProgram)
{
    TempDir dir;
    std::string path = dir.file("debug.txt");
    int held = 1;
    INVARIANT(held == 1);
    EXPECT_DEATH(
        {
            debug_open(path.c_str(), 0);
            INVARIANT(held == 2);
        },
        "debug_test.cpp\\([0-9]+\\): Invariant failed: held == 2");
    std::string log = read_host_file(path);
    size_t failed = log.find("Invariant failed: held == 2");
    size_t counted = log.find("Error(s): 1");
    EXPECT_TRUE(failed < counted && log.find("Terminating at ", counted) != std::string::npos)
        << log;
}

int refuse(const int* value)
{
    REFUSE_NULL(value, "refuse", "value", -1);
    return *value;
}

TEST_F(DebugLog, ANullArgumentIsRefusedWithItsLine)
{
    LogCapture log;
    int seven = 7;
    EXPECT_EQ(refuse(&seven), 7);
    EXPECT_EQ(refuse(nullptr), -1);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Cannot refuse with NULL value."});
}

// The platform has no log of its own: while the log is open its reports are
// the log's entries, with the platform's file and line; otherwise they go to
// standard error.
TEST_F(DebugLog, PlatformReportsLandInTheOpenLogElseOnStandardError)
{
    {
        LogCapture log;
        const int line = __LINE__ + 1;
        PLATFORM_ERROR("No window \"%s\": %s", "Varnock Window", "no display");
        PLATFORM_NOTICE("%s", "a notice");
        ASSERT_EQ(log.lines().size(), 2u);
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "ERROR   %18s(%4d): No window \"Varnock Window\": no display",
                      "debug_test.cpp", line);
        EXPECT_EQ(log.lines()[0], expected);
        EXPECT_EQ(log.notices(), std::vector<std::string>{"a notice"});
        EXPECT_EQ(debug_log.error_count, 1);
    }
    testing::internal::CaptureStderr();
    PLATFORM_WARNING("%s", "nobody listens");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("debug_test.cpp("), std::string::npos) << err;
    EXPECT_NE(err.find("warning: nobody listens"), std::string::npos) << err;
}
