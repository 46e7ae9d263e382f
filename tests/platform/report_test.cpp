// The platform's invariant: a broken one is reported as an error (through
// the game's sink when one is set), written on standard error, and stops the
// program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/report.h"

namespace {

struct report_seen {
    platform_report_kind kind;
    std::string source;
    long line;
    std::string text;
};
std::vector<report_seen> reports;

void keep_report(platform_report_kind kind, const char* source, long line, const char* text)
{
    reports.push_back({kind, source, line, text});
}

void echo_errors(platform_report_kind kind, const char*, long, const char* text)
{
    if (kind == PLATFORM_REPORT_ERROR)
        fprintf(stderr, "sink: %s\n", text);
}

}  // namespace

TEST(PlatformInvariant, ABrokenInvariantIsReportedAndStopsTheProgram)
{
    // Other tests of the program leave threads behind (GL's): the dying
    // child starts afresh instead of being forked from them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int held = 1;
    PLATFORM_INVARIANT(held == 1);
    EXPECT_DEATH(PLATFORM_INVARIANT(held == 2),
                 "report_test.cpp\\([0-9]+\\): error: Invariant failed: held == 2");
    EXPECT_DEATH(
        {
            platform_set_report_sink(echo_errors);
            PLATFORM_INVARIANT(held == 2);
        },
        "sink: Invariant failed: held == 2.*report_test.cpp\\([0-9]+\\): Invariant failed: "
        "held == 2");
}

// Without a sink a report is one line on standard error, named by the base
// name of its source file; with one, the sink gets it whole and standard
// error nothing.
TEST(PlatformReport, ReportsGoToTheSinkOrToStandardError)
{
    const char* kinds[] = {"error", "warning", "notice"};
    platform_report_kind values[] = {PLATFORM_REPORT_ERROR, PLATFORM_REPORT_WARNING,
                                     PLATFORM_REPORT_NOTICE};
    for (int i = 0; i < 3; ++i) {
        testing::internal::CaptureStderr();
        platform_report(values[i], "platform\\sub/d3d_gl.cpp", 42, "No %s: %d", "window", i);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("d3d_gl.cpp(42): ") + kinds[i] + ": No window: " + std::to_string(i) +
                      "\n");
    }

    reports.clear();
    platform_set_report_sink(keep_report);
    testing::internal::CaptureStderr();
    platform_report(PLATFORM_REPORT_WARNING, "platform/win32.cpp", 7, "%s", "No joysticks");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    platform_set_report_sink(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, PLATFORM_REPORT_WARNING);
    EXPECT_EQ(reports[0].source, "platform/win32.cpp");
    EXPECT_EQ(reports[0].line, 7);
    EXPECT_EQ(reports[0].text, "No joysticks");
}
