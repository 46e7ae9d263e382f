/*
 * Tests a lexer that reads lex_token_file and returns one token number per lex_yymlex call.
 * Keywords come from lex_token_trans_tab whatever their case; 257, 258 and 259 stand for the word,
 * number and quoted-text classes seen here; single characters come back as their own code; 256 is
 * an error and 0 the end. All its state is global, so the fixture resets it around each test, and
 * start() repeats a reader's set-up before any token is asked for. Besides token numbers, the
 * tests check the ring of recent token texts, the defines that replace a word, and the logged
 * errors.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "lexparse.h"
#include "test_support.h"
#include "token.h"

namespace {

// Because ".." is a keyword here, "1..2" splits into a number, 261 and a number.
const lex_token_trans keywords[] = {
    {259, "collision_joint_table"},
    {260, "spaz_model_name"},
    {261, ".."},
    {0, ""},
};

const lex_token_trans keywords_without_dots[] = {
    {260, "spaz_model_name"},
    {0, ""},
};

class Lex : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        log_.emplace();
    }
    void TearDown() override
    {
        if (lex_token_file)
            file_close(lex_token_file);
        log_.reset();
        test_reset_state();
    }

    // Starts a parse of `content` as a grammar's reader does.
    void start(const std::string& content)
    {
        if (lex_token_file)
            file_close(lex_token_file);
        // The table is installed on every start, so a test that wants another table sets it after
        // start, as BadTokensAreErrors does.
        lex_token_trans_tab = keywords;
        // Both answer 1, which a reader ands with its own resets.
        ASSERT_EQ(token_reset(), 1);
        ASSERT_EQ(lex_reset(), 1);
        std::string path = dir_.write("input.txt", content);
        lex_token_file = file_open(path.c_str(), FILE_MODE_READ_TEXT);
        ASSERT_NE(lex_token_file, nullptr);
        // Error messages name the input by this text and its line, as in "Bad token '%%' at
        // input.txt(1)".
        std::snprintf(lex_file_name, sizeof lex_file_name, "%s", "input.txt");
    }

    // Stops at the end token 0 or after 200 tokens, so a lexer that never ends fails the test
    // instead of hanging it.
    std::vector<int32_t> all_tokens()
    {
        std::vector<int32_t> tokens;
        for (int32_t token; (token = lex_yymlex()) != 0 && tokens.size() < 200;)
            tokens.push_back(token);
        return tokens;
    }

    // lex_token_history(k) turns an offset from the read mark into a slot of lex_history_ring, so
    // ring(9) is the tenth token's text.
    std::string ring(int32_t k) const { return lex_history_ring[lex_token_history(k)]; }

    TempDir dir_;
    std::optional<LogCapture> log_;
};

using Numbers = std::vector<int32_t>;

TEST_F(Lex, TokenNumbersOfKeywordsClassesAndCharacters)
{
    // "Spaz_Model_Name" gives 260 despite its case, "\path" and "x%y" are one 257 each, and both
    // quoted texts give 259, the empty one too.
    start("Spaz_Model_Name Arms { 12 , 1.5 } ; \\path \"any text\" 1..2 x%y zone 9 0 \"\"\n");
    EXPECT_EQ(all_tokens(), (Numbers{260, 257, 123, 258, ',', 258, '}', ';', 257, 259, 258, 261,
                                     258, 257, 257, 258, 258, 259}));
    // The ring keeps the texts as written.
    EXPECT_EQ(ring(0), "Spaz_Model_Name");
    EXPECT_EQ(ring(1), "Arms");
    EXPECT_EQ(ring(9), "\"any text\"");
    EXPECT_TRUE(log_->errors().empty());

    // Integers and reals share 258 until this splits them, and the setting outlives the resets of
    // the next start.
    EXPECT_EQ(lex_set_number_tokens(300, 301), 1);
    start("12 1.5\n");
    EXPECT_EQ(all_tokens(), (Numbers{300, 301}));
}

TEST_F(Lex, BadTokensAreErrors)
{
    start("%% .. _x\n");
    lex_token_trans_tab = keywords_without_dots;
    EXPECT_EQ(all_tokens(), (Numbers{256, 256, 256}));
    EXPECT_EQ(log_->errors(), (std::vector<std::string>{"Bad token '%%' at input.txt(1)",
                                                        "Bad token '..' at input.txt(1)",
                                                        "Bad token '_x' at input.txt(1)"}));
}

TEST_F(Lex, EndOfInputAndUnterminatedComment)
{
    start("a\n");
    EXPECT_EQ(lex_yymlex(), 257);
    EXPECT_EQ(lex_yymlex(), 0);
    EXPECT_EQ(lex_yymlex(), 0);
    EXPECT_TRUE(log_->errors().empty());

    // Reported once, then the input has ended: repeating the error token kept
    // the parser's error recovery discarding it forever.
    start("a /* b\n/* c */\nd\n");
    EXPECT_EQ(lex_yymlex(), 257);
    EXPECT_EQ(lex_yymlex(), 256);
    EXPECT_EQ(lex_yymlex(), 0);
    EXPECT_EQ(lex_yymlex(), 0);
    std::string message = "Nesting comment never terminated.  Last nested comment start was at "
                          "input.txt(2)";
    EXPECT_EQ(log_->errors(), (std::vector<std::string>{message}));
}

TEST_F(Lex, ReadFailureAndParseStoppedByTheGrammar)
{
    start("a \"open\n");
    EXPECT_EQ(lex_yymlex(), 256);
    EXPECT_TRUE(log_->contains("Error while reading next text line near input.txt(1)"));

    // A parse the grammar has stopped gets the error token once, then its end.
    start("a b\n");
    // Zero stands for a grammar that stopped the parse; it is set back to 1 below so later calls
    // lex normally.
    lex_parse_ok = 0;
    EXPECT_EQ(lex_yymlex(), 256);
    EXPECT_EQ(lex_yymlex(), 0);
    EXPECT_TRUE(log_->contains("lex_error near input.txt(0)"));
    lex_parse_ok = 1;

    lex_token_trans_tab = nullptr;
    EXPECT_EQ(lex_yymlex(), 256);
    EXPECT_TRUE(log_->contains("Cannot lex_yymlex with NULL lex_token_trans_tab."));
}

TEST_F(Lex, HistoryRingWrapsAndTheReadPositionFollowsTheActions)
{
    std::string text;
    for (int i = 0; i < 65; ++i)
        text += "w" + std::to_string(i) + "\n";
    start(text);
    // With the mark at 0, offsets wrap modulo 64: -1 gives 63, -192 gives 0, and -1000 + 16 * 64
    // gives 24.
    EXPECT_EQ(lex_token_history(-1), 63);
    EXPECT_EQ(lex_token_history(-192), 0);
    EXPECT_EQ(lex_token_history(-1000), 24);
    EXPECT_EQ(all_tokens().size(), 65u);
    EXPECT_EQ(std::string(lex_history_ring[0]), "w64");
    EXPECT_EQ(std::string(lex_history_ring[63]), "w63");
    // After 65 writes, the next write goes to slot 65 mod 64 = 1.
    EXPECT_EQ(lex_history_write_pos, 1);
    // An action that consumed 3 tokens moves the mark on by 3.
    lex_history_pos = lex_token_history(3);
    EXPECT_EQ(ring(0), "w3");
    lex_history_pos = 62;
    EXPECT_EQ(lex_token_history(2), 0);
}

TEST_F(Lex, DefinesReplaceTokens)
{
    start("x NEG plain\n");
    lex_line_cnt = 7;
    // The name is kept lower-cased and matched whatever the case, so "NEG" finds it; the 1 marks
    // it negative.
    ASSERT_EQ(lex_define_add("Neg", 1, "5"), 1);
    ASSERT_EQ(lex_define_add("plain", 0, "SPAZ_MODEL_NAME"), 1);
    lex_define* define = lex_define_list;
    EXPECT_STREQ(define->lex_define_name, "neg");
    EXPECT_EQ(define->lex_define_line, 7);
    EXPECT_EQ(define->lex_define_line2, 7);
    EXPECT_EQ(define->lex_define_negative, 1);

    // "NEG" becomes '-' and 258 for "5"; "plain" becomes "SPAZ_MODEL_NAME", which is then matched
    // as keyword 260.
    EXPECT_EQ(all_tokens(), (Numbers{257, '-', 258, 260}));
    EXPECT_EQ(ring(1), "-");
    EXPECT_EQ(ring(2), "5");
    EXPECT_EQ(ring(3), "SPAZ_MODEL_NAME");

    // While suppressed, an add answers 1 but the list keeps its two defines.
    lex_define_suppress = 1;
    EXPECT_EQ(lex_define_add("other", 0, "y"), 1);
    EXPECT_EQ(dlink_count((dlink*)lex_define_list), 2u);
    EXPECT_EQ(free_lex_define_list(), 1);
    EXPECT_EQ(lex_define_list, nullptr);
    EXPECT_EQ(free_lex_define_list(), 0);
    EXPECT_EQ(lex_define_add(nullptr, 0, "y"), 0);
    EXPECT_EQ(log_->errors(),
              (std::vector<std::string>{"Cannot free_lex_define_list with NULL lex_define_list.",
                                        "Cannot lex_define_add with NULL lex_define_name."}));
}

// A define is made alone, a list of its own, with its name lower-cased, the
// line it was made at and the define level of the moment.
TEST_F(Lex, ADefineIsMadeAsARingOfOne)
{
    lex_line_cnt = 12;
    lex_define_add_level = 3;
    lex_define* define = malloc_lex_define("MiXed_Name", "Text");
    ASSERT_NE(define, nullptr);
    EXPECT_EQ(define->prev_ptr, define);
    EXPECT_EQ(define->next_ptr, define);
    EXPECT_STREQ(define->lex_define_name, "mixed_name");
    EXPECT_STREQ(define->lex_define_str, "Text");
    EXPECT_EQ(define->lex_define_line, 12);
    EXPECT_EQ(define->lex_define_line2, 12);
    EXPECT_EQ(define->lex_define_negative, 0);
    EXPECT_EQ(define->lex_define_level, 3);
    EXPECT_EQ(free_lex_define(define), 1);
    EXPECT_EQ(log_->errors(), std::vector<std::string>{});
}

TEST_F(Lex, ADefineThatCannotBeMadeLeavesNothingBehind)
{
    // The define, its name, its text.
    int swept = heap_failure_sweep([] {
        int added = lex_define_add("name", 0, "text");
        if (lex_define_list)
            free_lex_define_list();
        return added == 1;
    });
    EXPECT_EQ(swept, 3);
    EXPECT_EQ(lex_define_list, nullptr);
}

TEST_F(Lex, ANegativeDefineDoesNotCarryIntoTheNextParse)
{
    start("neg\n");
    ASSERT_EQ(lex_define_add("neg", 1, "5"), 1);
    // The '-' comes first while the "5" still waits; the next start must drop it, so "a" gives
    // only 257.
    EXPECT_EQ(lex_yymlex(), '-');
    free_lex_define_list();
    start("a\n");
    EXPECT_EQ(all_tokens(), (Numbers{257}));
}

}  // namespace
