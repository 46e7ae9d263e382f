/*
 * Checks the collision-table pass of the AST reader. Each test writes an AST body through the base
 * fixture's ast() helper and hands it, with a fresh win_ast, to parse_ast_for_collision_tables. It
 * then compares the joint tables, model name and log against what the file asks for. Setup first
 * writes a 14-joint chain model as arms.mow and points the pass's model directory at the test
 * folder, so a spaz_model_name line can load it; joint_tables() flattens the result into "name:
 * first..last" strings. Some tests go further: they drive the grammar's actions and module globals
 * by hand, trace every rule the parser reduces, or fail allocations in turn to show nothing leaks
 * and the global model list ends empty.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "anim_io.h"
#include "anim_io_yacc.h"
#include "ast_files_test.h"
#include "demo_model.h"
#include "heap.h"
#include "lexparse.h"
#include "model_io.h"
#include "test_support.h"

namespace {

// The joints of the test model, in joint order.
const char* const arm_joints[] = {"root",          "spine",      "neck",      "head",
                                  "left_shoulder", "left_elbow", "left_hand", "right_shoulder",
                                  "right_elbow",   "right_hand", "hips",      "left_knee",
                                  "left_foot",     "Right_Knee"};
// Counted from the array: with these 14 names the highest index is 13, which is what "last" and
// "all" resolve to below.
constexpr int32_t ARM_JOINTS = (int32_t)(sizeof arm_joints / sizeof arm_joints[0]);

// Each test starts with arms.mow written into its own folder and the model directory pointing
// there; dir, log and ast() belong to the base fixture.
class AnimIoYacc : public AstFilesTest {
protected:
    void SetUp() override
    {
        AstFilesTest::SetUp();
        // A model of 14 joints (the last one named with capitals) as "arms.mow".
        mow_model* model = malloc_mow_model("arms");
        model->mow_joint_array = malloc_mow_joint_array(ARM_JOINTS);
        model->mow_joint_array_size = ARM_JOINTS;
        for (int32_t j = 0; j < ARM_JOINTS; ++j) {
            model->mow_joint_array[j].mow_joint_name = STRDUP(arm_joints[j]);
            // Each joint's parent is the one before it, so root gets -1 and the 14 joints form one
            // chain.
            model->mow_joint_array[j].mow_joint_parent_idx = j - 1;
        }
        // The writer reports 1 on success; the model is freed right after, so every pass has to
        // read it back from the file.
        EXPECT_EQ(demo_model_write_file(dir.file("arms.mow").c_str(), model), 1);
        free_mow_model(model);
        // Without a directory every spaz_model_name is refused (see AModelNeedsTheModelDirectory).
        anim_io_yacc_set_model_directory(dir.path().c_str());
        // Messages from setup are dropped so each test sees only its own log.
        log.clear();
    }
};

// Lower-cases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127. Used to build the model path the pass reports, which is lower-cased.
std::string lower(std::string text)
{
    for (char& c : text)
        c = (char)std::tolower((unsigned char)c);
    return text;
}

// The ranges of the table's joint tables, "name: first..last first..last".
std::vector<std::string> joint_tables(const win_ast* table)
{
    std::vector<std::string> tables;
    const win_joint_table* joints = table->win_joint_table_list;
    // Tables and pairs are walked by next_ptr for exactly the recorded sizes, so a size that
    // disagrees with the chain shows up as a wrong string.
    for (int32_t t = 0; t < table->win_joint_table_list_size; ++t, joints = joints->next_ptr) {
        std::string text = std::string(joints->win_joint_table_name) + ":";
        const win_joint_pair* pair = joints->win_joint_pair_list;
        for (int32_t p = 0; p < joints->win_joint_pair_list_size; ++p, pair = pair->next_ptr)
            text += " " + std::to_string(pair->first_joint_idx) + ".." +
                    std::to_string(pair->last_joint_idx);
        // After size steps the pointer is back at the head: the pair list is a ring, and this
        // checks that it closes after exactly the recorded count.
        EXPECT_EQ(pair, joints->win_joint_pair_list);
        tables.push_back(text);
    }
    return tables;
}

}  // namespace

TEST_F(AnimIoYacc, ACollisionBlockMakesANamedTableOfJointRanges)
{
    // Lines that are neither construct, such as step.wav and end, are read as plain statements and
    // add nothing; the trailing // comment is skipped by the lexer.
    std::string path = ast("spaz_model_name ARMS  // the name is lower-cased\n"
                           "collision_joint_table Arms { left_shoulder..left_hand , 12 } ;\n"
                           "step.wav\n"
                           "end\n");
    win_ast* table = malloc_win_ast("guard");
    EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 1);
    EXPECT_STREQ(table->spaz_model_name, "arms");
    // left_shoulder..left_hand are joints 4 to 6 of arm_joints, and a bare number is a one-joint
    // range, so 12 gives 12..12. The table keeps its name as written, Arms.
    EXPECT_EQ(joint_tables(table), std::vector<std::string>{"Arms: 4..6 12..12"});
    EXPECT_TRUE(log.errors().empty());
    // The first notice names the AST file being parsed.
    EXPECT_EQ(log.notices().front(), "Parsing AST '" + path + "'");
    // The model was held for the pass only: nothing holds it now, and the
    // sweep at the end of the pass took it from the list.
    EXPECT_EQ(model_io_global_mow_model_list, nullptr);
    EXPECT_EQ(free_win_ast(table), 1);

    // A file without either construct adds nothing.
    table = malloc_win_ast("guard");
    // end and idle are plain statements, so the pass succeeds and leaves the win_ast as it was
    // made.
    EXPECT_EQ(parse_ast_for_collision_tables(ast("end\nidle\nend\n").c_str(), table), 1);
    EXPECT_EQ(table->spaz_model_name, nullptr);
    EXPECT_EQ(table->win_joint_table_list, nullptr);
    EXPECT_EQ(free_win_ast(table), 1);
}

TEST_F(AnimIoYacc, JointRangesByNumberNameAndWord)
{
    struct Case {
        const char* pairs;
        std::string ranges;  // empty: refused with `error`
        std::string error;
    };
    const std::string at = " at " + dir.file("test.ast") + "(4)";
    // first and last are joints 0 and 13, all is the single pair 0..13, a number or name alone is
    // a one-joint range, and names match after lower-casing. Worked: "3 .. left_foot , hips" gives
    // 3..12 and then 10..10, in the order written.
    const Case cases[] = {
        {"all", "0..13", ""},
        {"first .. last", "0..13", ""},
        {"first", "0..0", ""},
        {"0 .. first", "0..0", ""},
        {"last", "13..13", ""},
        {"LEFT_HAND", "6..6", ""},
        {"root .. spine", "0..1", ""},
        {"3 .. left_foot , hips", "3..12 10..10", ""},
        {"3 .. all", "", "Illegal last_joint_str = 'all'" + at},
        {"5 .. 3", "", "last_joint_idx = 3 is less than first_joint_idx = 5" + at},
        {"14", "", "first_joint_idx = 14 out-of-range (max idx = 13)" + at},
        {"1 .. 14", "", "last_joint_idx = 14 out-of-range" + at},
        // A refused range ends the pass, whatever good ones follow.
        {"3 .. all , 2", "", "Illegal last_joint_str = 'all'" + at},
        {"tail , 2", "",
         "Joint 'tail' not found in model 'arms' at " + dir.file("test.ast") + "(4)"},
        {"1 .. tail , 2", "",
         "Joint 'tail' not found in model 'arms' at " + dir.file("test.ast") + "(4)"},
        {"tail", "", "Joint 'tail' not found in model 'arms' at " + dir.file("test.ast") + "(4)"},
        {"1 .. tail", "",
         "Joint 'tail' not found in model 'arms' at " + dir.file("test.ast") + "(4)"},
        // Joint names are compared with the text lower-cased.
        {"right_knee", "",
         "Joint 'right_knee' not found in model 'arms' at " + dir.file("test.ast") + "(4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        std::string path = ast("spaz_model_name arms\ncollision_joint_table t { " +
                               std::string(c.pairs) + " } ;\n");
        win_ast* table = malloc_win_ast("guard");
        log.clear();
        // 1 for a pass that ends cleanly, 0 as soon as any range is refused.
        EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), c.ranges.empty() ? 0 : 1);
        if (c.ranges.empty()) {
            // The one cause, then the end of the pass.
            const std::string near = " near " + dir.file("test.ast") + "(4)";
            EXPECT_EQ(log.errors(),
                      (std::vector<std::string>{
                          c.error, "lex_error" + near, "Parse error" + near + ": syntax error",
                          "yyparse Failed!  parse_result = 1 at line 4",
                          "There was an error loading '" + path + "' near line 4"}));
            EXPECT_EQ(table->win_joint_table_list, nullptr);  // the open table was freed
        } else {
            // A clean pass yields one table t holding exactly the case's ranges.
            EXPECT_EQ(joint_tables(table), std::vector<std::string>{"t: " + c.ranges});
            EXPECT_TRUE(log.errors().empty());
        }
        EXPECT_EQ(free_win_ast(table), 1);
        // The model loaded for each pass is released by its end, whether a range was refused or
        // not.
        EXPECT_EQ(model_io_global_mow_model_list, nullptr);
    }
}

TEST_F(AnimIoYacc, ABrokenPassFailsWithItsLineAndKeepsTheTablesThatEnded)
{
    struct Case {
        const char* what;
        std::string body;
        std::string first_error;
        int tables_kept;
    };
    const std::string file = dir.file("test.ast");
    // cut.mow is arms.mow truncated to half its bytes: the joint count 14 is still read, but the
    // bytes after it run short.
    std::string model = read_host_file(dir.file("arms.mow"));
    dir.write("cut.mow", model.substr(0, model.size() / 2));
    const Case cases[] = {
        {"a range before the model", "collision_joint_table t { 1\n} ;\nspaz_model_name arms\n",
         "Cannot anim_io_yacc_win_joint_pair with NULL yacc_spaz_mow_model.", 0},
        {"a second model",
         "spaz_model_name arms\ncollision_joint_table t { 1\n} ;\nspaz_model_name legs\n",
         "spaz_model_name was already defined as 'arms' before " + file + "(6)", 1},
        // The model's reader names the model; the parse stops with the line.
        {"a model cut to half its length", "spaz_model_name cut\n",
         "Bad mow_joint_array_size = 14 with 648 bytes left", 0},
        {"a model that is not there", "spaz_model_name legs\n",
         "Could not find '" + lower(dir.path()) + "\\legs.mow' for reading", 0},
        // A name is kept as written and looked for lower-cased: only a
        // repeated lower-case name is noticed.
        {"a table defined twice",
         "spaz_model_name arms\ncollision_joint_table T { 1\n} ;\n"
         "collision_joint_table T { 2\n} ;\ncollision_joint_table t { 3\n} ;\n"
         "collision_joint_table t { 4\n} ;\n",
         "win_joint_table 't' already defined before " + file + "(10)", 3},
        // The parser engine's own errors name the file and line too.
        {"a block without ranges", "spaz_model_name arms\ncollision_joint_table t {\n} ;\n",
         "Parse error near " + file + "(5): syntax error", 0},
        {"a comma outside a block", "idle , walk\n",
         "Parse error near " + file + "(3): syntax error", 0},
        // Each part of the two statements missing or out of its place.
        {"a model without its name", "spaz_model_name 5\n",
         "Parse error near " + file + "(3): syntax error", 0},
        {"a table without its name", "spaz_model_name arms\ncollision_joint_table { 1\n} ;\n",
         "Parse error near " + file + "(4): syntax error", 0},
        {"a table without its brace", "spaz_model_name arms\ncollision_joint_table t 1\n} ;\n",
         "Parse error near " + file + "(4): syntax error", 0},
        {"two ranges without a comma", "spaz_model_name arms\ncollision_joint_table t { 1\n2 } ;\n",
         "Parse error near " + file + "(5): syntax error", 0},
        {"a comma without a range", "spaz_model_name arms\ncollision_joint_table t { 1 ,\n} ;\n",
         "Parse error near " + file + "(5): syntax error", 0},
        {"a range without its last joint",
         "spaz_model_name arms\ncollision_joint_table t { 1 ..\n} ;\n",
         "Parse error near " + file + "(5): syntax error", 0},
        {"a named range without its last joint",
         "spaz_model_name arms\ncollision_joint_table t { neck ..\n} ;\n",
         "Parse error near " + file + "(5): syntax error", 0},
        {"a block without its semicolon",
         "spaz_model_name arms\ncollision_joint_table t { 1 }\nidle\n",
         "Parse error near " + file + "(5): syntax error", 0},
        {"a quoted string", "\"idle\"\n", "Parse error near " + file + "(3): syntax error", 0},
        {"a comment never closed", "idle /* walk\n",
         "Nesting comment never terminated.  Last nested comment start was at " + file + "(3)", 0},
    };
    // Nothing of it goes to the terminal as a bare line.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = ast(c.body);
        // Live heap blocks before the case; after the table is freed the count must match, so a
        // failed pass frees its open table, its model and anything half built.
        int64_t live = heap_live_blocks();
        win_ast* table = malloc_win_ast("guard");
        log.clear();
        EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 0);
        std::vector<std::string> logged = log.errors();
        // At least the cause and the closing file-level error, asserted before front() and back()
        // are read.
        ASSERT_GE(logged.size(), 2u);
        EXPECT_EQ(logged.front(), c.first_error);
        // The closing error names the line the lexer had reached, read from lex_line_cnt after the
        // pass returns.
        EXPECT_EQ(logged.back(), "There was an error loading '" + path + "' near line " +
                                     std::to_string(lex_line_cnt));
        EXPECT_EQ(table->win_joint_table_list_size, c.tables_kept);
        EXPECT_EQ(model_io_global_mow_model_list, nullptr);
        EXPECT_EQ(free_win_ast(table), 1);
        EXPECT_EQ(heap_live_blocks(), live);
    }
    // Anything printed to stderr during the cases is captured here and must be empty, so every
    // message went to the log alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The file cannot be opened.
    win_ast* table = malloc_win_ast("guard");
    log.clear();
    // A file that cannot be opened is a warning, not an error, and the pass returns 0.
    EXPECT_EQ(parse_ast_for_collision_tables(dir.file("none.ast").c_str(), table), 0);
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"File '" + dir.file("none.ast") + "' not found"});
    // The header's first line is the file type and the second the version; 24 and 112 are
    // accepted, so 111 is refused as a version.
    dir.write("old.ast", "24\n111\nend\n");
    log.clear();
    EXPECT_EQ(parse_ast_for_collision_tables(dir.file("old.ast").c_str(), table), 0);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"'" + dir.file("old.ast") +
                                                       "' has bad file version 111, expected 112"});
    // Here the version is right and the type 25 is refused.
    dir.write("other.ast", "25\n112\nend\n");
    log.clear();
    EXPECT_EQ(parse_ast_for_collision_tables(dir.file("other.ast").c_str(), table), 0);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"'" + dir.file("other.ast") +
                                                       "' has bad file type 25, expected 24"});

    // A name longer than the lexer holds is refused before it is looked for.
    for (size_t length : {(size_t)LEX_FILE_NAME_SIZE - 1, (size_t)LEX_FILE_NAME_SIZE}) {
        const std::string name(length, 'n');
        log.clear();
        EXPECT_EQ(parse_ast_for_collision_tables(name.c_str(), table), 0);
        if (length < LEX_FILE_NAME_SIZE) {
            EXPECT_EQ(log.warnings(), std::vector<std::string>{"File '" + name + "' not found"});
        } else {
            EXPECT_EQ(log.errors(), std::vector<std::string>{"State table file name '" + name +
                                                             "' is too long."});
        }
    }
    EXPECT_EQ(free_win_ast(table), 1);
}

// The range 1 .. 0 is refused mid-block, leaving lex_parse_ok at 0 and a table half built; the
// good file that follows must still parse as if alone, to t: 1..1 with no errors.
TEST_F(AnimIoYacc, ABadBlockDoesNotSpoilTheNextFile)
{
    std::string bad = ast("spaz_model_name arms\ncollision_joint_table t { 1 .. 0\n} ;\n",
                          "bad.ast");
    std::string good = ast("spaz_model_name arms\ncollision_joint_table t { 1\n} ;\nend\n",
                           "good.ast");
    win_ast* table = malloc_win_ast("guard");
    EXPECT_EQ(parse_ast_for_collision_tables(bad.c_str(), table), 0);
    EXPECT_EQ(lex_parse_ok, 0);
    EXPECT_EQ(free_win_ast(table), 1);

    table = malloc_win_ast("guard");
    log.clear();
    EXPECT_EQ(parse_ast_for_collision_tables(good.c_str(), table), 1);
    EXPECT_EQ(joint_tables(table), std::vector<std::string>{"t: 1..1"});
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(free_win_ast(table), 1);
}

TEST_F(AnimIoYacc, EachFailingAllocationOfAParseIsRefusedWithoutALeak)
{
    // Two tables with three pairs in all, one of them all, so the sweep passes through loading the
    // model and building both tables.
    std::string path = ast("spaz_model_name arms\ncollision_joint_table t { 1 .. 3 , hips } ;\n"
                           "collision_joint_table u { all } ;\n");
    // The model alone, without a table that would need it.
    std::string model_only = ast("spaz_model_name arms\n", "model.ast");
    for (const std::string& file : {path, model_only}) {
        SCOPED_TRACE(file);
        // heap_failure_sweep reruns the lambda while allocations fail; the lambda frees the table
        // whenever one was made and reports success only when the pass returned 1.
        int swept = heap_failure_sweep([&] {
            win_ast* table = malloc_win_ast("guard");
            if (!table)
                return false;
            int parsed = parse_ast_for_collision_tables(file.c_str(), table);
            free_win_ast(table);
            return parsed == 1;
        });
        EXPECT_GT(swept, 5);
    }
}

// Without a model directory (none set, or one too long to hold) a model
// name is refused.
TEST_F(AnimIoYacc, AModelNeedsTheModelDirectory)
{
    // Clearing the directory with nullptr is accepted; the next model name is then refused before
    // any file is looked for.
    EXPECT_EQ(anim_io_yacc_set_model_directory(nullptr), 1);
    std::string path = ast("spaz_model_name arms\n");
    win_ast* table = malloc_win_ast("guard");
    EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 0);
    EXPECT_EQ(log.errors().front(),
              "Cannot anim_io_yacc_spaz_model_name with NULL model_directory.");
    EXPECT_EQ(free_win_ast(table), 1);
    log.clear();
    const std::string long_name(4096, 'd');
    // A 4096-character directory is refused by the setter with its own error.
    EXPECT_EQ(anim_io_yacc_set_model_directory(long_name.c_str()), 0);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Model directory '" + long_name + "' is too long."});

    // A model path holds 259 characters: the directory, "\", the name and
    // ".mow".
    const std::string at = " at " + path + "(3)";
    const struct {
        size_t directory;
        int set;
        std::string error;  // the first of the parse
    } cases[] = {
        {250, 1, "Could not find '" + std::string(250, 'd') + "\\arms.mow' for reading"},
        {251, 1, "Model path '" + std::string(251, 'd') + "\\arms.mow' is too long" + at},
        {259, 1, "Model path '" + std::string(259, 'd') + "\\arms.mow' is too long" + at},
        {260, 0, "Cannot anim_io_yacc_spaz_model_name with NULL model_directory."},
    };
    // The path is asked for lower-cased, the directory's part too.
    EXPECT_EQ(anim_io_yacc_set_model_directory("Models"), 1);
    table = malloc_win_ast("guard");
    log.clear();
    EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 0);
    EXPECT_EQ(log.errors().front(), "Could not find 'models\\arms.mow' for reading");
    EXPECT_EQ(free_win_ast(table), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        const std::string directory(c.directory, 'd');
        log.clear();
        EXPECT_EQ(anim_io_yacc_set_model_directory(directory.c_str()), c.set);
        table = malloc_win_ast("guard");
        // Cleared again after the setter, so a refused set's own error is not taken as the parse's
        // first error.
        log.clear();
        EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 0);
        ASSERT_FALSE(log.errors().empty());
        EXPECT_EQ(log.errors().front(), c.error);
        EXPECT_EQ(free_win_ast(table), 1);
    }
}

// A block opens one joint table at a time, which the grammar keeps to; the
// action refuses a second.
TEST_F(AnimIoYacc, ASecondOpenJointTableIsRefused)
{
    // Drives the grammar's actions by hand, with yacc_win_ast set as a pass would set it; outside
    // a pass the reported location is just "(0)".
    win_ast* table = malloc_win_ast("guard");
    // Counted after the guard table is made, so only blocks made by the actions count against it.
    const int64_t live = heap_live_blocks();
    yacc_win_ast = table;
    EXPECT_EQ(anim_io_yacc_win_joint_table_begin("arms"), 1);
    win_joint_table* open = yacc_win_joint_table;
    EXPECT_EQ(anim_io_yacc_win_joint_table_begin("legs"), 0);
    // The refused begin keeps the first table open rather than replacing it.
    EXPECT_EQ(yacc_win_joint_table, open);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"win_joint_table already defined before (0)"});
    // The module's reset frees it.
    anim_io_yacc_reset_module();
    EXPECT_EQ(yacc_win_joint_table, nullptr);
    EXPECT_EQ(heap_live_blocks(), live);
    // Nor is a model loaded while one is held.
    yacc_win_ast = table;
    mow_model* held = malloc_mow_model("held");
    // A model held by the module makes a new spaz_model_name fail and leaves the held one in
    // place.
    yacc_spaz_mow_model = held;
    log.clear();
    EXPECT_EQ(anim_io_yacc_spaz_model_name("arms"), 0);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"spaz_model 'held' already loaded before (0)"});
    EXPECT_EQ(yacc_spaz_mow_model, held);
    // Released from the module before it is freed, so the module no longer points at it.
    yacc_spaz_mow_model = nullptr;
    EXPECT_EQ(free_mow_model(held), 1);
    // Nor is a table ended that was never begun.
    log.clear();
    EXPECT_EQ(anim_io_yacc_win_joint_table_end(), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Cannot anim_io_yacc_win_joint_table_end "
                                                     "with NULL yacc_win_joint_table."});
    // Nor one without ranges: it joins no list, and the reset frees it.
    EXPECT_EQ(anim_io_yacc_win_joint_table_begin("arms"), 1);
    log.clear();
    // A table without ranges fails to end, is not added to the list, and stays open until the
    // reset frees it.
    EXPECT_EQ(anim_io_yacc_win_joint_table_end(), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"No win_joint_pair_list defined at (0)"});
    EXPECT_EQ(table->win_joint_table_list_size, 0);
    anim_io_yacc_reset_module();
    EXPECT_EQ(heap_live_blocks(), live);
    // Cleared so the module does not keep the table after it is freed.
    yacc_win_ast = nullptr;
    EXPECT_EQ(free_win_ast(table), 1);
}

// Every rule of the grammar, reduced as the tokens of the file call for it:
// statements of each single token, the model, and a table with a range of
// each form.
TEST_F(AnimIoYacc, EveryRuleIsReducedAsItsTokensCallForIt)
{
    // The first line yields six single-token statements; the tables use every joint_pair form
    // (name, number, name..name, number..name, name..number, number..number). Worked: neck..head
    // is 2..3, 1..left_hand is 1..6, spine..4 is 1..4, and u's last is 13..13.
    std::string path = ast("idle#2 12 . ; - walk\nspaz_model_name arms\n"
                           "collision_joint_table t { hips , 3 , neck .. head , 1 .. left_hand ,"
                           " spine .. 4 , 5 .. 6 } ;\ncollision_joint_table u { last } ;\n");
    // The parser's debug trace goes to a temporary file through the yymdebug and yymdebugout
    // fields of the parser's global.
    FILE* trace = std::tmpfile();
    anim_io_yacc_parser.yymdebug = 1;
    anim_io_yacc_parser.yymdebugout = trace;
    win_ast* table = malloc_win_ast("guard");
    EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 1);
    EXPECT_EQ(joint_tables(table),
              (std::vector<std::string>{"t: 10..10 3..3 2..3 1..6 1..4 5..6", "u: 13..13"}));
    EXPECT_EQ(free_win_ast(table), 1);

    std::vector<std::string> steps;
    std::istringstream lines(file_contents(trace));
    std::fclose(trace);
    for (std::string line; std::getline(lines, line);) {
        // Only token reads and rule reductions are kept, cut after the ": ", so shifts and state
        // numbers stay out of the comparison.
        for (const char* step : {": get token ", ": reduce rule "}) {
            size_t at = line.find(step);
            if (at != std::string::npos)
                steps.push_back(line.substr(at + 2));
        }
    }
    // A joint_pair of one token, or ending in a number after a name, is reduced only once the
    // following ',' or '}' has been read, while IDENT..IDENT reduces at once. $$1, $$2 and $$3 are
    // the mid-rule actions at the file's start, after a table's '{', and after each ',' between
    // pairs.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "reduce rule $$1 : (1)",
                         "reduce rule statements : (4)",
                         "get token IDENT (257)",
                         "reduce rule statement : IDENT (5)",
                         "reduce rule statements : statements statement (3)",
                         "get token NUMBER (258)",
                         "reduce rule statement : NUMBER (6)",
                         "reduce rule statements : statements statement (3)",
                         "get token '.' (46)",
                         "reduce rule statement : '.' (7)",
                         "reduce rule statements : statements statement (3)",
                         "get token ';' (59)",
                         "reduce rule statement : ';' (8)",
                         "reduce rule statements : statements statement (3)",
                         "get token '-' (45)",
                         "reduce rule statement : '-' (9)",
                         "reduce rule statements : statements statement (3)",
                         "get token IDENT (257)",
                         "reduce rule statement : IDENT (5)",
                         "reduce rule statements : statements statement (3)",
                         "get token SPAZ_MODEL_NAME (260)",
                         "get token IDENT (257)",
                         "reduce rule spaz_model_name : SPAZ_MODEL_NAME IDENT (12)",
                         "reduce rule statement : spaz_model_name (10)",
                         "reduce rule statements : statements statement (3)",
                         "get token COLLISION_JOINT_TABLE (259)",
                         "get token IDENT (257)",
                         "get token '{' (123)",
                         "reduce rule $$2 : (13)",
                         "get token IDENT (257)",
                         "get token ',' (44)",
                         "reduce rule joint_pair : IDENT (18)",
                         "reduce rule joint_pair_list : joint_pair (17)",
                         "reduce rule $$3 : (15)",
                         "get token NUMBER (258)",
                         "get token ',' (44)",
                         "reduce rule joint_pair : NUMBER (19)",
                         "reduce rule joint_pair_list : joint_pair_list ',' $$3 joint_pair (16)",
                         "reduce rule $$3 : (15)",
                         "get token IDENT (257)",
                         "get token DOUBLE_DOT (261)",
                         "get token IDENT (257)",
                         "reduce rule joint_pair : IDENT DOUBLE_DOT IDENT (20)",
                         "reduce rule joint_pair_list : joint_pair_list ',' $$3 joint_pair (16)",
                         "get token ',' (44)",
                         "reduce rule $$3 : (15)",
                         "get token NUMBER (258)",
                         "get token DOUBLE_DOT (261)",
                         "get token IDENT (257)",
                         "reduce rule joint_pair : NUMBER DOUBLE_DOT IDENT (21)",
                         "reduce rule joint_pair_list : joint_pair_list ',' $$3 joint_pair (16)",
                         "get token ',' (44)",
                         "reduce rule $$3 : (15)",
                         "get token IDENT (257)",
                         "get token DOUBLE_DOT (261)",
                         "get token NUMBER (258)",
                         "reduce rule joint_pair : IDENT DOUBLE_DOT NUMBER (22)",
                         "reduce rule joint_pair_list : joint_pair_list ',' $$3 joint_pair (16)",
                         "get token ',' (44)",
                         "reduce rule $$3 : (15)",
                         "get token NUMBER (258)",
                         "get token DOUBLE_DOT (261)",
                         "get token NUMBER (258)",
                         "reduce rule joint_pair : NUMBER DOUBLE_DOT NUMBER (23)",
                         "reduce rule joint_pair_list : joint_pair_list ',' $$3 joint_pair (16)",
                         "get token '}' (125)",
                         "get token ';' (59)",
                         "reduce rule collision_joint_table : COLLISION_JOINT_TABLE IDENT '{' $$2 "
                         "joint_pair_list '}' ';' (14)",
                         "reduce rule statement : collision_joint_table (11)",
                         "reduce rule statements : statements statement (3)",
                         "get token COLLISION_JOINT_TABLE (259)",
                         "get token IDENT (257)",
                         "get token '{' (123)",
                         "reduce rule $$2 : (13)",
                         "get token IDENT (257)",
                         "get token '}' (125)",
                         "reduce rule joint_pair : IDENT (18)",
                         "reduce rule joint_pair_list : joint_pair (17)",
                         "get token ';' (59)",
                         "reduce rule collision_joint_table : COLLISION_JOINT_TABLE IDENT '{' $$2 "
                         "joint_pair_list '}' ';' (14)",
                         "reduce rule statement : collision_joint_table (11)",
                         "reduce rule statements : statements statement (3)",
                         "get token $end (0)",
                         "reduce rule file : $$1 statements (2)",
                     }));

    // The module's reset turns the trace off.
    anim_io_yacc_reset_module();
    // The directory is set again before the next pass.
    anim_io_yacc_set_model_directory(dir.path().c_str());
    testing::internal::CaptureStdout();
    table = malloc_win_ast("guard");
    EXPECT_EQ(parse_ast_for_collision_tables(path.c_str(), table), 1);
    EXPECT_EQ(free_win_ast(table), 1);
    // With the trace off, the second pass writes nothing to stdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
