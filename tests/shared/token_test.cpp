/*
 * Tests the tokenizer declared in token.h, which splits a text stream into words, numbers,
 * delimiters and quoted strings, skips nested comments, and converts tokens to numbers. The Token
 * fixture writes each input to a temporary file, keeps every stream it opens so TearDown can close
 * them, and captures the errors the tokenizer logs. The tokenizer keeps state between calls, so
 * tests check its globals directly: token_end_flag, token_comment_depth, token_comment_line and
 * token_delim_tab. The fixture resets that state before and after every test, and each line
 * counter it passes in is the fixture's own line_cnt_.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "test_support.h"
#include "token.h"

namespace {

class Token : public ::testing::Test {
protected:
    // State is reset before the log capture starts, so the capture holds only this test's
    // messages.
    void SetUp() override
    {
        test_reset_state();
        log_.emplace();
    }
    void TearDown() override
    {
        // Streams still open are closed before the final reset, so no test leaves a stream behind
        // for the next.
        for (FILE* file : open_files_)
            file_close(file);
        log_.reset();
        test_reset_state();
    }

    // Opens a text file holding `content`; closed by the fixture.
    FILE* open_text(const std::string& content)
    {
        // Names come from the count of open streams, so successive calls in a test get file0.txt,
        // file1.txt and so on.
        std::string path = dir_.write("file" + std::to_string(open_files_.size()) + ".txt",
                                      content);
        FILE* file = file_open(path.c_str(), FILE_MODE_READ_TEXT);
        EXPECT_NE(file, nullptr);
        open_files_.push_back(file);
        return file;
    }

    void close(FILE* file)
    {
        // The stream is dropped from the list first so that TearDown does not close it a second
        // time.
        std::erase(open_files_, file);
        file_close(file);
    }

    // Every token up to the end of the input.
    std::vector<std::string> all_tokens(FILE* file)
    {
        std::vector<std::string> tokens;
        // get_next_token also returns null on an error, such as too many tokens or an unclosed
        // quote, so this can stop before the end; tests call it again to read what follows.
        while (const char* token = get_next_token(file, &line_cnt_))
            tokens.push_back(token);
        return tokens;
    }

    std::vector<std::string> tokens_of(const std::string& content)
    {
        // Counting restarts at 0 so that messages about this input name its own lines.
        line_cnt_ = 0;
        return all_tokens(open_text(content));
    }

    TempDir dir_;
    std::optional<LogCapture> log_;
    int16_t line_cnt_ = 0;
    std::vector<FILE*> open_files_;
};

using Tokens = std::vector<std::string>;

// For example, "1.5.3" gives "1.5", "." and "3" because a number takes one decimal point. "1e+"
// gives "1", "e" and "+" because an exponent needs digits. "%x" stays one token because only "%%"
// is a delimiter.
TEST_F(Token, SplitsWordsNumbersDelimitersAndStrings)
{
    struct {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"a;b", {"a", ";", "b"}},
        {"a ; b", {"a", ";", "b"}},
        {"x=-3", {"x", "=", "-", "3"}},
        {"\t a\t\tb ", {"a", "b"}},
        {"1..5", {"1", "..", "5"}},
        {"3.", {"3", "."}},
        {"0.5", {"0.5"}},
        {".5", {".", "5"}},
        {"1.5.3", {"1.5", ".", "3"}},
        {"12abc", {"12", "abc"}},
        {"abc123", {"abc123"}},
        // A number takes its exponent; an "e" without digits stays a word.
        {"1e+5", {"1e+5"}},
        {"2.5E-3;", {"2.5E-3", ";"}},
        {"1e5x", {"1e5", "x"}},
        {"1ex", {"1", "ex"}},
        {"1e+", {"1", "e", "+"}},
        {"3.e2.", {"3.e2", "."}},
        {"50%x", {"50", "%x"}},
        {"a%%b", {"a", "%%", "b"}},
        {"a?b{ ?{x}", {"a?b{", "?{", "x", "}"}},
        {"c:\\data", {"c", ":", "\\data"}},
        {"a\\\\b", {"a", "\\\\", "b"}},
        {"a\\\"b", {"a", "\\\"", "b"}},
        {"x \"a b;\" y", {"x", "\"a b;\"", "y"}},
        {"\"say \\\"hi\\\"\"12", {"\"say \\\"hi\\\"\"", "12"}},
        {"a/*b*/c */", {"a", "c", "*/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
    EXPECT_TRUE(log_->errors().empty());
}

TEST_F(Token, NestedCommentsSpanLinesAndAnOpenOneEndsTheInput)
{
    FILE* file = open_text("/* a /* b */ c */ d\n"
                           "e /*\n"
                           "f \"g\n"  // a comment's text is still split, and may be refused
                           "*/ h\n"
                           "/* never\n"
                           "i /* j */ k\n");
    EXPECT_EQ(all_tokens(file), (Tokens{"d", "e"}));
    EXPECT_EQ(log_->errors(), (std::vector<std::string>{"Missing closing double-quote at line 3"}));
    // The rest of the refused line is still inside the comment.
    EXPECT_EQ(all_tokens(file), (Tokens{"h"}));
    EXPECT_EQ(token_end_flag, 1);
    EXPECT_EQ(token_comment_depth, 1);
    EXPECT_EQ(token_comment_line, 6);
}

TEST_F(Token, CountsEveryPhysicalLine)
{
    FILE* file = open_text("a\n\n// note\n   b c // d\n\n");
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "a");
    EXPECT_EQ(line_cnt_, 1);
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "b");
    EXPECT_EQ(line_cnt_, 4);
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "c");
    EXPECT_EQ(get_next_token(file, &line_cnt_), nullptr);
    EXPECT_EQ(line_cnt_, 5);
    EXPECT_TRUE(log_->errors().empty());
}

TEST_F(Token, ALineHoldsAtMost64Tokens)
{
    // 64 words with no trailing newline are all returned.
    std::string words;
    for (int i = 0; i < 64; ++i)
        words += " w" + std::to_string(i);
    EXPECT_EQ(tokens_of(words).size(), 64u);

    // The 64th token, of each kind, fills the last slot and is refused.
    std::string too_many;
    for (int i = 0; i < 63; ++i)
        too_many += "w" + std::to_string(i) + " ";
    struct {
        const char* last;  // the text after 63 words
        const char* token;
    } cases[] = {{";", ";"}, {"\"s\"", "\"s\""}, {"7", "7"}, {"x;", "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        log_->clear();
        FILE* file = open_text(too_many + c.last + "\nnext\n");
        line_cnt_ = 0;
        EXPECT_EQ(get_next_token(file, &line_cnt_), nullptr);
        EXPECT_EQ(token_end_flag, 1);
        EXPECT_EQ(log_->errors(), (std::vector<std::string>{"Too many tokens at line 1"}));
        // The tokens made before the fault come next, then the next line.
        Tokens rest = all_tokens(file);
        ASSERT_EQ(rest.size(), 65u);
        EXPECT_EQ(rest[0], "w0");
        EXPECT_EQ(rest[63], c.token);
        EXPECT_EQ(rest[64], "next");
    }
}

TEST_F(Token, QuotedStringNeedsItsClosingQuote)
{
    FILE* file = open_text("a \"b\nc\n");
    // The first call fails at the unclosed quote. Then "a", made before the fault, is returned,
    // the string is dropped, and reading goes on at the next line.
    EXPECT_EQ(get_next_token(file, &line_cnt_), nullptr);
    EXPECT_EQ(all_tokens(file), (Tokens{"a", "c"}));
    // "//" cuts the line before the string's end.
    EXPECT_EQ(tokens_of("\"x // y\"\n"), Tokens{});
    EXPECT_EQ(log_->errors(), (std::vector<std::string>{"Missing closing double-quote at line 1",
                                                        "Missing closing double-quote at line 1"}));
}

TEST_F(Token, DelimiterTableSwapAndRestore)
{
    // Lookup matches the leading text against the table, so "..x" yields "..". "{" is not in the
    // table, which is why "a?b{" stays one word. A null text gives null.
    EXPECT_STREQ(token_delim_lookup("/*x"), "/*");
    EXPECT_STREQ(token_delim_lookup("..x"), "..");
    EXPECT_STREQ(token_delim_lookup("%%"), "%%");
    EXPECT_EQ(token_delim_lookup("%x"), nullptr);
    EXPECT_EQ(token_delim_lookup("{"), nullptr);
    EXPECT_EQ(token_delim_lookup(nullptr), nullptr);

    // The default table less "#", as a grammar's reader installs it.
    std::vector<const char*> own;
    // The table is a null-terminated array of strings, so the copy gets its own terminating null
    // after the 33 kept entries.
    for (const char* const* entry = token_default_delim_tab; *entry; ++entry)
        if (std::string(*entry) != "#")
            own.push_back(*entry);
    ASSERT_EQ(own.size(), 33u);
    own.push_back(nullptr);

    EXPECT_EQ(tokens_of("a#b"), (Tokens{"a", "#", "b"}));
    // token_delim_tab is a global pointer. Restoring it matters because `own` is destroyed when
    // this test ends, and a later test would otherwise read through a dangling table.
    const char* const* saved = token_delim_tab;
    token_delim_tab = own.data();
    EXPECT_EQ(tokens_of("a#b;c"), (Tokens{"a#b", ";", "c"}));
    token_reset();
    EXPECT_EQ(token_delim_tab, own.data());  // a reset leaves the table alone
    token_delim_tab = nullptr;               // no table: nothing is a delimiter
    EXPECT_EQ(token_delim_lookup(";"), nullptr);
    token_delim_tab = saved;
    EXPECT_EQ(tokens_of("a#b"), (Tokens{"a", "#", "b"}));
}

TEST_F(Token, UngetStepsBackOnceAndNeverBeforeTheLine)
{
    FILE* file = open_text("a b\n");
    // With nothing read yet there is nothing to step back over, so the call returns 0 and logs an
    // error.
    EXPECT_EQ(unget_token(), 0);  // nothing got yet
    EXPECT_EQ(log_->errors(),
              (std::vector<std::string>{"Cannot unget_token before the first token of the line."}));
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "a");
    EXPECT_EQ(unget_token(), 1);
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "a");
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "b");
    // After "a" and "b" two steps back reach the line's start. A third is refused, and reading
    // then resumes with "a".
    EXPECT_EQ(unget_token(), 1);
    EXPECT_EQ(unget_token(), 1);
    EXPECT_EQ(unget_token(), 0);
    EXPECT_EQ(all_tokens(file), (Tokens{"a", "b"}));
}

TEST_F(Token, AReaderWithoutResetNeverSeesThePreviousFile)
{
    // The previous file is closed with tokens left on its line; a later
    // file may well get the same stream (the heap hands its memory out
    // again within these rounds), and still starts at its own first token.
    std::string path = dir_.write("again.txt", "first second\n");
    // Each round opens the same file afresh. Every first call must yield "first" even though the
    // previous stream was closed with "second" still unread.
    for (int round = 0; round < 200; ++round) {
        FILE* file = file_open(path.c_str(), FILE_MODE_READ_TEXT);
        ASSERT_STREQ(get_next_token(file, &line_cnt_), "first") << round;
        file_close(file);
    }

    // Another stream while the first is still open; its end flag and open
    // comment stay behind too.
    FILE* open_one = open_text("c1 c2 /* c3\n");
    EXPECT_EQ(all_tokens(open_one), (Tokens{"c1", "c2"}));
    EXPECT_EQ(token_comment_depth, 1);
    FILE* other = open_text("d1 */ d2\n");
    EXPECT_EQ(skip_tokens(other, &line_cnt_, 0), 1);
    EXPECT_EQ(all_tokens(other), (Tokens{"d1", "*/", "d2"}));

    // A line read straight from another stream is the one its tokens come
    // from; closing some other file leaves them alone.
    FILE* first = open_text("e1 e2\n");
    EXPECT_STREQ(get_next_token(first, &line_cnt_), "e1");
    FILE* second = open_text("f1 f2\nf3\n");
    // Once a line is read from second, closing a third stream does not disturb its tokens. Reading
    // then goes on to its next line, "f3".
    ASSERT_EQ(read_next_token_line(second, &line_cnt_), 1);
    close(open_text("unrelated\n"));
    EXPECT_EQ(all_tokens(second), (Tokens{"f1", "f2", "f3"}));
}

TEST_F(Token, SkipTokens)
{
    FILE* file = open_text("a b c\n");
    // Skipping 2 of "a b c" leaves "c". A skip past the end of input returns 0.
    EXPECT_EQ(skip_tokens(file, &line_cnt_, 2), 1);
    EXPECT_STREQ(get_next_token(file, &line_cnt_), "c");
    EXPECT_EQ(skip_tokens(file, &line_cnt_, 1), 0);
}

TEST_F(Token, NumbersFromTheStream)
{
    FILE* file = open_text("- 2.5 7 1e3 abc - 3 word - word\n");
    double value = 99.0;
    // A lone "-" joins the number after it, so "- 2.5" yields -2.5.
    EXPECT_EQ(get_next_token_val(file, &line_cnt_, &value), 1);
    EXPECT_EQ(value, -2.5);
    EXPECT_EQ(get_next_token_val(file, &line_cnt_, &value), 1);
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(get_next_token_val(file, &line_cnt_, &value), 1);
    EXPECT_EQ(value, 1000.0);
    // "abc" is no number: the call returns 0, sets the value to 0.0 and logs a conversion error.
    EXPECT_EQ(get_next_token_val(file, &line_cnt_, &value), 0);
    EXPECT_EQ(value, 0.0);

    int32_t is_val = -1;
    // The value comes from "- 3" and the returned text is the number's own, "3".
    EXPECT_STREQ(get_token_or_token_val(file, &line_cnt_, &value, &is_val), "3");
    EXPECT_EQ(is_val, 1);
    EXPECT_EQ(value, -3.0);
    EXPECT_STREQ(get_token_or_token_val(file, &line_cnt_, &value, &is_val), "word");
    EXPECT_EQ(is_val, 0);
    // A "-" followed by a word, rather than a number, gives null and the "Negative token was
    // missed" error. The two calls after it hit the end of input and log one error each.
    EXPECT_EQ(get_token_or_token_val(file, &line_cnt_, &value, &is_val), nullptr);
    EXPECT_EQ(get_next_token_val(file, &line_cnt_, &value), 0);
    EXPECT_EQ(get_token_or_token_val(file, &line_cnt_, &value, &is_val), nullptr);
    EXPECT_EQ(log_->errors(), (std::vector<std::string>{
                                  "Could not convert 'abc' to value at line 1",
                                  "Negative token was missed at line 1",
                                  "Could not get_next_token_val at line 1",
                                  "Could not get_token_or_token_val at line 1",
                              }));
}

// Conversion needs the whole text to be the number, though spaces around it are allowed (" 12 "
// passes, "7 x" fails). On failure the result is left untouched, which is why each case starts it
// at 42. A nonzero negate flips the sign after parsing.
TEST_F(Token, StrictConversions)
{
    struct {
        const char* text;
        int32_t negate;
        bool ok;
        int32_t value;
    } longs[] = {
        {"12", 0, true, 12},          {"12", 1, true, -12},
        {" 12 ", 0, true, 12},        {"-7", 0, true, -7},
        {"12x", 0, false, 0},         {"", 0, false, 0},
        {"1.5", 0, false, 0},         {"2147483647", 0, true, INT32_MAX},
        {"2147483648", 0, false, 0},  {"-2147483648", 0, true, INT32_MIN},
        {"-2147483648", 1, false, 0},  // its negation is no int32
        {"1e3", 0, false, 0},          // integers take no exponent
    };
    for (const auto& c : longs) {
        int32_t result = 42;
        EXPECT_EQ(token_to_long(c.negate, c.text, &result), c.ok ? 1 : 0) << c.text;
        EXPECT_EQ(result, c.ok ? c.value : 42) << c.text;
    }

    struct {
        const char* text;
        bool ok;
        uint32_t value;
    } unsigneds[] = {
        {"0", true, 0},           {"4294967295", true, UINT32_MAX},
        {"4294967296", false, 0}, {"-1", false, 0},
        {"1.0", false, 0},        {"7 x", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : unsigneds) {
        uint32_t result = 42;
        EXPECT_EQ(token_to_unsigned_long(c.text, &result), c.ok ? 1 : 0) << c.text;
        EXPECT_EQ(result, c.ok ? c.value : 42u) << c.text;
    }

    struct {
        const char* text;
        int32_t negate;
        bool ok;
        double value;
    } reals[] = {
        {"1.5", 0, true, 1.5},
        {"1.5", 1, true, -1.5},
        {"3", 0, true, 3.0},
        {"1e2", 0, true, 100},
        {"2.5E-1", 1, true, -0.25},
        {"1e", 0, false, 0},
        {"inf", 0, false, 0},
        {"nan", 0, false, 0},
        {"0x10", 0, false, 0},
        {"1e400", 0, false, 0},
        {"3.4028234663852886e38", 1, true, -(double)FLT_MAX},
    };
    for (const auto& c : reals) {
        double result = 42.0;
        float result_float = 42.0f;
        // Each text goes through both the double and the float conversion, and both results are
        // checked.
        EXPECT_EQ(token_to_double(c.negate, c.text, &result), c.ok ? 1 : 0) << c.text;
        EXPECT_EQ(token_to_float(c.negate, c.text, &result_float), c.ok ? 1 : 0) << c.text;
        EXPECT_EQ(result, c.ok ? c.value : 42.0) << c.text;
        EXPECT_EQ(result_float, c.ok ? (float)c.value : 42.0f) << c.text;
    }
    // A real beyond the float range is no float (it used to become infinity).
    std::string huge = "1" + std::string(39, '0');
    float result_float = 42.0f;
    EXPECT_EQ(token_to_float(1, huge.c_str(), &result_float), 0);
    EXPECT_EQ(result_float, 42.0f);
    // This message is logged by the earlier "12x" case of token_to_long.
    EXPECT_TRUE(log_->contains("Illegal numeric string value '12x'"));

    // A double beyond the float range is no float (it would be infinity).
    double wide = 0.0;
    float narrow = 42.0f;
    // 1e39 fits in a double, so only the float conversion refuses it.
    EXPECT_EQ(token_to_double(0, "1e39", &wide), 1);
    EXPECT_EQ(token_to_float(1, "1e39", &narrow), 0);
    EXPECT_EQ(narrow, 42.0f);
}

TEST_F(Token, RefusesNullArguments)
{
    double value;
    FILE* file = open_text("a\n");
    // Each null argument makes the call return 0 or null and log one message naming the argument.
    EXPECT_EQ(read_next_token_line(nullptr, &line_cnt_), 0);
    EXPECT_EQ(get_next_token(file, nullptr), nullptr);
    EXPECT_EQ(get_next_token_val(file, &line_cnt_, nullptr), 0);
    EXPECT_EQ(token_to_double(0, nullptr, &value), 0);
    EXPECT_EQ(log_->errors(), (std::vector<std::string>{
                                  "Cannot read_next_token_line with NULL token_file.",
                                  "Cannot get get_next_token with NULL line_cnt.",
                                  "Cannot get get_next_token_val with NULL the_val.",
                                  "Cannot token_to_double with NULL numeric_str.",
                              }));
}

}  // namespace
