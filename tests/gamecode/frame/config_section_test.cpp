#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_section.h"
#include "test_support.h"

namespace {

// One field of every kind, with the rows that describe them.
struct fields {
    int32_t number = -12;
    int32_t exact_switch = 1;
    int32_t flag = 7;
    float real = 2.5f;
    float gravity = -386.4f;
    char text[8] = "c:\\a";
};

struct section {
    fields f;
    config_row rows[6] = {
        {CONFIG_LONG, &f.number, "number"},
        {CONFIG_SWITCH, &f.exact_switch, "switch"},
        {CONFIG_FLAG, &f.flag, "flag"},
        {CONFIG_FLOAT, &f.real, "real"},
        {CONFIG_FLOAT_SWITCH, &f.gravity, "gravity", 0, -386.4f},
        {CONFIG_STRING, f.text, "text", sizeof f.text},
    };
    config_section kinds = {"kinds", rows, 6};
};

std::string written(const section& s)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&text, &size);
    EXPECT_EQ(config_write_section(memory, s.kinds), 1);
    std::fclose(memory);
    std::string result(text, size);
    free(text);
    return result;
}

// Reads `text` into the section; the reader's answer.
int read_back(section* s, const std::string& text)
{
    std::string copy = text;
    FILE* memory = fmemopen(copy.data(), copy.size(), "r");
    int16_t line_cnt = 0;
    int ok = config_read_section(memory, &line_cnt, s->kinds);
    std::fclose(memory);
    return ok;
}

std::string line(const char* value, const char* key)
{
    char text[128];
    snprintf(text, sizeof text, "%-44s//  %s\n", value, key);
    return text;
}

}  // namespace

// The marker, then one value line per row as the row's kind writes it:
// switches and flags as 0 or 1, a float switch as 1 when it holds its value.
TEST(ConfigSection, WritesTheMarkerAndOneValueLinePerRow)
{
    section s;
    EXPECT_EQ(written(s), "\n//  [kinds]\n" + line("-12", "number") + line("1", "switch") +
                              line("1", "flag") + line("2.500000", "real") + line("1", "gravity") +
                              line("c:\\a", "text"));
    s.f.exact_switch = 2;
    s.f.flag = 0;
    s.f.gravity = 0.5f;
    EXPECT_NE(written(s).find(line("0", "switch") + line("0", "flag")), std::string::npos);
    EXPECT_NE(written(s).find(line("0", "gravity")), std::string::npos);
}

// A line that cannot be written (the stream full after the marker) makes
// the section unwritten, though the lines before it were written.
TEST(ConfigSection, ALineThatCannotBeWrittenFailsTheSection)
{
    section s;
    char buffer[64] = {};
    FILE* small = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(small, nullptr);
    setvbuf(small, nullptr, _IONBF, 0);
    EXPECT_EQ(config_write_section(small, s.kinds), 0);
    std::fclose(small);
    EXPECT_EQ(std::string(buffer, 13), "\n//  [kinds]\n");
}

TEST(ConfigSection, ReadsEveryKindBackByPosition)
{
    section s;
    s.f = {3, 0, 0, 1.0f, 0.0f, ""};
    section written_from;
    EXPECT_EQ(read_back(&s, written(written_from)), 1);
    EXPECT_EQ(s.f.number, -12);
    EXPECT_EQ(s.f.exact_switch, 1);
    EXPECT_EQ(s.f.flag, 1);
    EXPECT_EQ(s.f.real, 2.5f);
    EXPECT_EQ(s.f.gravity, -386.4f);
    EXPECT_STREQ(s.f.text, "c:\\a");
    // Switches and flags are on only for 1.
    EXPECT_EQ(read_back(&s, "0\n2\n5\n0.0\n3\nd:\\b\n"), 1);
    EXPECT_EQ(s.f.number, 0);
    EXPECT_EQ(s.f.exact_switch, 0);
    EXPECT_EQ(s.f.flag, 0);
    EXPECT_EQ(s.f.gravity, 0.0f);
    EXPECT_STREQ(s.f.text, "d:\\b");
}

// A value that cannot be read, or a text longer than its field, leaves the
// field as it was and the reading goes on with the next line.
TEST(ConfigSection, AnUnreadableValueKeepsItsFieldAndTheRestAreRead)
{
    LogCapture log;
    section s;
    EXPECT_EQ(read_back(&s, "many\n0\n0\nhalf\n0\nmuch too long\n"), 0);
    EXPECT_EQ(s.f.number, -12);
    EXPECT_EQ(s.f.exact_switch, 0);
    EXPECT_EQ(s.f.flag, 0);
    EXPECT_EQ(s.f.real, 2.5f);
    EXPECT_EQ(s.f.gravity, 0.0f);
    EXPECT_STREQ(s.f.text, "c:\\a");
    EXPECT_TRUE(log.contains("Cannot str_cpy 13 characters into 8 bytes")) << log.lines().size();

    // Any one value that cannot be read makes the section unread; the
    // others are read all the same.
    const std::string good[6] = {"5", "0", "0", "0.5", "0", "x"};
    const std::string bad[6] = {"many", "on", "yes", "half", "up", "much too long"};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(s.rows[row].key);
        section fresh;
        std::string text;
        for (int i = 0; i < 6; ++i)
            text += (i == row ? bad[i] : good[i]) + "\n";
        EXPECT_EQ(read_back(&fresh, text), 0);
        EXPECT_EQ(fresh.f.number, row == 0 ? -12 : 5);
        EXPECT_EQ(fresh.f.exact_switch, row == 1 ? 1 : 0);
        EXPECT_EQ(fresh.f.flag, row == 2 ? 7 : 0);
        EXPECT_EQ(fresh.f.real, row == 3 ? 2.5f : 0.5f);
        EXPECT_EQ(fresh.f.gravity, row == 4 ? -386.4f : 0.0f);
        EXPECT_STREQ(fresh.f.text, row == 5 ? "c:\\a" : "x");
    }
}

// A value fits its row by the row's kind alone: one number and nothing more
// for the numbers and switches (a decimal one for a float), any text for a
// string or a key's name; nothing fits where the line holds nothing.
TEST(ConfigSection, AValueIsTakenOnlyWhenItIsOfTheRowsKind)
{
    LogCapture log;
    struct Case {
        const char* value;
        bool whole, real, text;  // taken by a number, a float, a string
    } cases[] = {
        {"7", true, true, true},      {"-2147483648", true, true, true},
        {"+3", true, true, true},     {"2.5", false, true, true},
        {"5 6", false, false, true},  {"1e5", false, false, true},
        {"0x10", false, false, true}, {"2147483648", false, true, true},
        {"-", false, false, true},    {"DOWN", false, false, true},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        section s;
        const fields before = s.f;
        for (int row = 0; row < 6; ++row) {
            // The string's field holds 7 characters.
            bool fits = s.rows[row].kind == CONFIG_STRING
                            ? c.text && std::strlen(c.value) < sizeof s.f.text
                        : s.rows[row].kind == CONFIG_FLOAT ? c.real
                                                           : c.whole;
            EXPECT_EQ(config_take_value(s.rows[row], c.value), fits ? 1 : 0) << s.rows[row].key;
        }
        if (!c.whole) {
            EXPECT_EQ(s.f.number, before.number);
            EXPECT_EQ(s.f.exact_switch, before.exact_switch);
            EXPECT_EQ(s.f.flag, before.flag);
            EXPECT_EQ(s.f.gravity, before.gravity);
        }
        if (!c.real) {
            EXPECT_EQ(s.f.real, before.real);
        }
    }
    // A key's name goes through the key-name table; the name of a key the
    // table lacks is written as the row's fallback.
    int32_t code = 0;
    const config_row key = {.kind = CONFIG_KEY, .field = &code, .key = "key", .fallback = 0x1C};
    char text[16];
    EXPECT_EQ(config_take_value(key, "SPACE"), 1);
    EXPECT_EQ(code, 0x39);
    ASSERT_EQ(config_value_text(key, text, sizeof text), 1);
    EXPECT_STREQ(text, "SPACE");
    EXPECT_EQ(config_take_value(key, ""), 0);
    EXPECT_EQ(code, 0x39);
    log.clear();
    EXPECT_EQ(config_take_value(key, "NOSUCHKEY"), 1);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(log.errors().size(), 1u);
    ASSERT_EQ(config_value_text(key, text, sizeof text), 1);
    EXPECT_STREQ(text, "ENTER");
    // A value that does not fit the room given is no text: each kind needs
    // a byte more than its characters.
    EXPECT_EQ(config_value_text(key, text, 5), 0);
    EXPECT_EQ(config_value_text(key, text, 6), 1);
    section s;
    const size_t lengths[6] = {3, 1, 1, 8, 1, 4};  // "-12", "1", "1", "2.500000", "1", "c:\a"
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(s.rows[row].key);
        EXPECT_EQ(config_value_text(s.rows[row], text, lengths[row]), 0);
        EXPECT_EQ(config_value_text(s.rows[row], text, lengths[row] + 1), 1);
    }
}
