/*
 * Checks how compiled script expressions evaluate: constants, variables, state values, operators,
 * built-in function calls, and the limits and refusals around them. Each case joins the shared
 * tables, its own function records and one command into a script, links it, loads its entities
 * through the fake host, decodes the command and evaluates the command's first tree through the
 * fixture's run helper. The fixture resets shared fake state before each test and clears the log
 * and the recorded runtime calls just before evaluating, so each Outcome holds only what the
 * evaluation caused. The last tests call assignment, entity lookup and entity_in_range directly on
 * a linked script.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "parsestr.h"
#include "rand_util.h"
#include "script.h"
#include "script_support.h"
#include "service_doubles.h"
#include "test_support.h"

namespace {

// The tables every case evaluates with. The door (id 1) loads through the
// fake host and holds the state values 0.5 and 1.5; the ghost (id -1) is
// never loaded.
const std::string tables = R"(
.entity "door", "door", 1
.entity "ghost", "ghost", -1
.variable "n", 2.5, 1
.variable "m", -4, 2
.variable "shadowed", 9, 1
.state_variable "open", 0, 1, 1      # 0: slot 1 of the door
.state_variable "seven", 1, 7, 1     # 1: the constant 7
.state_variable "beyond", 0, 5, 1    # 2: a slot the door does not have
.state_variable "lost", 0, 0, -1     # 3: the ghost's
.state_variable "odd", 2, 0, 1       # 4: an unknown type
.state_variable "below", 0, -1, 1    # 5: a slot below the first
)";

// The result of one evaluation: its float value, the error and notice lines logged during it, and
// the runtime calls the fake host recorded, in order.
struct Outcome {
    float value;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    std::vector<std::string> calls;
};

class Evaluation : public ::testing::Test {
protected:
    // Resets the shared fake state so host answers and entities left by an earlier test cannot
    // reach this one.
    void SetUp() override { test_reset_state(); }

    // Decodes `command` in a script of the common tables and `functions`,
    // lets `prepare` change the linked script, then runs `act` on it (by
    // default: evaluates the command's first tree) and reports the result
    // with the lines logged and the runtime calls made meanwhile.
    Outcome run(const std::string& command, const std::string& functions = "",
                const std::function<void(running_script*)>& prepare = {},
                const std::function<float(running_script*)>& act = {})
    {
        // The command comes last and is ended by a newline, after the tables and function records
        // it refers to.
        LinkedScript script(assemble(tables + functions + command + "\n"));
        EXPECT_TRUE(script.linked());
        // Entities load before the door's values are set, because the door's entity exists only
        // once its record is resolved; the door is the table's first record.
        parse_load_all_entities(script->parsed_entity_list);
        door = script->parsed_entity_list->entity;
        // Slot 0 holds 0.5 and slot 1 holds 1.5, which is why state(0), naming slot 1, yields 1.5.
        service_double_state_values(door) = {0.5f, 1.5f};
        // The tree is reachable through running_command only after a successful decode.
        EXPECT_EQ(parse_decode_command(script.get()), PARSE_COMMAND_READY);
        // Runs after decoding so it can alter the function records or entity values that the tree
        // will read.
        if (prepare)
            prepare(script.get());
        // Reseeding right before evaluation fixes random_number's results: random_number 100 gives
        // 41, and random_number -7 gives 41 % 7 = 6.
        rand_util_srand(1);
        // Cleared after loading and decoding so only the evaluation's own lines and calls are
        // compared.
        log.clear();
        service_calls.clear();
        Outcome outcome;
        // By default the first operand tree of the decoded command is evaluated; for "wait 3.25"
        // that is the constant 3.25.
        outcome.value = act ? act(script.get())
                            : parse_evaluate_expression(
                                  script->running_command->arg_ptr_array[0].exp_ptr, script.get());
        outcome.errors = log.errors();
        outcome.notices = log.notices();
        outcome.calls = service_calls;
        return outcome;
    }

    // Collects logged lines, with errors and notices kept apart.
    LogCapture log;
    // The door's entity as resolved by the latest run; null until run has loaded the tables.
    win_entity* door = nullptr;
};

// Compared with EXPECT_EQ, so 1 / 0 must give exactly positive infinity.
const float inf = std::numeric_limits<float>::infinity();

// Leaves of every kind, the operators and the node shapes.
TEST_F(Evaluation, ValuesOfEveryKindOfNode)
{
    // Errors and notices default to empty, so a case that lists none must log nothing of either
    // kind.
    struct {
        const char* expression;
        // Compared exactly. "7.9 % 3.9" gives 1 because both operands are truncated to 7 and 3
        // first, "-7 % 3" keeps the dividend's sign as -1, and NaN never equals itself, so "(0 /
        // 0) = (0 / 0)" gives 0.
        float value;
        std::vector<std::string> errors = {};
        std::vector<std::string> notices = {};
    } const cases[] = {
        {"3.25", 3.25f},
        {"node(9, 4)", 4.0f},  // an unlisted kind is a constant
        {"var(1)", 2.5f},      // the first variable of that id
        {"var(2.9)", -4.0f},   // ids are truncated
        {"var(3)", -1.0f, {"Bad variable id 3 in parse_get_variable_value"}},
        {"state(0)", 1.5f, {}, {"Found state var value 1.500000 index 1 entity door"}},
        {"state(1)", 7.0f},
        {"state(6)", 1.5f, {}, {"Found state var value 1.500000 index 1 entity door"}},  // wraps
        {"state(-2)", -1.0f},  // counts back to "odd"
        {"state(3)", -1.0f},   // the ghost does not resolve
        {"0 or 0", 0.0f},
        {"0 or -2", 1.0f},
        {"3 and 0", 0.0f},
        {"3 and 0.5", 1.0f},
        {"2 = 2", 1.0f},
        {"2 != 2", 0.0f},
        {"3 > 2", 1.0f},
        {"3 < 2", 0.0f},
        {"2 >= 2", 1.0f},
        {"2.5 <= 2", 0.0f},
        {"2 > 2", 0.0f},
        {"2 < 2", 0.0f},
        {"1.5 < 2", 1.0f},
        {"2 >= 2.5", 0.0f},
        {"2 <= 2", 1.0f},
        {"1.5 + 2.25", 3.75f},
        {"1.5 - 2.25", -0.75f},
        {"1.5 * -2", -3.0f},
        {"3 / 4", 0.75f},
        {"1 / 0", inf},
        {"(0 / 0) = (0 / 0)", 0.0f},
        {"(0 / 0) != (0 / 0)", 1.0f},
        {"7 % 3", 1.0f},
        {"-7 % 3", -1.0f},
        {"7.9 % 3.9", 1.0f},
        {"7 % -3", 1.0f},
        {"!0", 1.0f},
        {"!2.5", 0.0f},
        {"var(1) + state(1) * 2", 16.5f},
        {"node(2, 12.9, 7, 3)", 1.0f},  // the operator index is truncated
        {"node(5, 6, 2, _)", 2.0f},     // a left child alone passes its value
        {"node(2, 3, 2, _)", 0.0f, {"Bad binary expression in parse_evaluate_expression"}},
        {"node(2, 8, _, 5)", 0.0f, {"Bad expression in parse_evaluate expression"}},
        {"node(3, 2, 4, 4)", 1.0f, {"Uhh... yeah... this script expression is the wrong type..."}},
        {"node(2, 13, 1, 2)",
         -1.0f,
         {"Unknown binary expression opcode in parse_evaluate_expression"}},
        {"node(2, -1, 1, 2)",
         -1.0f,
         {"Unknown binary expression opcode in parse_evaluate_expression"}},
        {"call(0)",
         -1.0f,
         {"Cannot dlink_get_nth with NULL list_ptr.",
          "Couldn't find function_info_idx 0 in function list"}},
    };
    // Each case builds a fresh script. State indices wrap over the six state variables: state(6)
    // becomes index 0, slot 1 of the door, and state(-2) becomes 4, "odd", whose unknown type
    // gives -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // wait takes one tree operand, which is the expression under evaluation.
        Outcome outcome = run(std::string("wait ") + c.expression);
        // Every expected value is exactly representable as a float, so exact equality holds, e.g.
        // var(1) + state(1) * 2 = 2.5 + 7 * 2 = 16.5.
        EXPECT_EQ(outcome.value, c.value);
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_EQ(outcome.notices, c.notices);
    }
}

// Each built-in against the fake host. The generator starts from seed 1,
// whose first number is 41.
TEST_F(Evaluation, BuiltInFunctions)
{
    // One built-in per case, written as the single function record that the expression calls.
    struct {
        const char* function;
        // Sets the fake host's answer before the run; an empty one leaves the host's default
        // answers.
        std::function<void()> host;
        float value;
        // NULL in a call's text marks an entity argument that resolved to no loaded entity, as the
        // ghost's id -1 does.
        std::vector<std::string> calls;
        std::vector<std::string> notices = {};
        // A case may widen this: call(1) with a single record wraps to record 0.
        const char* expression = "call(0)";
    } const cases[] = {
        {"random_number 100", {}, 41.0f, {}},
        {"random_number -7", {}, 6.0f, {}},
        {"random_number var(1) * 4", {}, 1.0f, {}},  // 41 % 10
        {"holding_weapon 1", {}, -1.0f, {}},
        {"entity_loaded 1", {}, 1.0f, {}},
        {"entity_loaded -1", {}, 0.0f, {}},
        {"entity_loaded 3", {}, 0.0f, {}},
        {"get_hitpoints 1",
         [] { service_double_host.hitpoints = 75.0f; },
         75.0f,
         {"entity_get_hitpoints(door)"}},
        {"get_hitpoints -1",
         [] { service_double_host.hitpoints = 75.0f; },
         75.0f,
         {"entity_get_hitpoints(NULL)"}},
        {"distance_to_entity 1, -1",
         [] { service_double_host.distance = 12.5f; },
         12.5f,
         {"entity_calc_dist_to_entity(door, NULL)"}},
        {"in_environment \"caves\"",
         [] { service_double_host.environment_named = 1; },
         1.0f,
         {"entity_check_environment_name(caves)"}},
        {"in_environment \"caves\"", {}, 0.0f, {"entity_check_environment_name(caves)"}},
        {"is_facing_plus_x 1",
         [] { service_double_host.facing = 1; },
         1.0f,
         {"entity_is_facing_pos_x_dir(door)"}},
        {"is_facing_neg_x 1", {}, 0.0f, {"entity_is_facing_neg_x_dir(door)"}},
        {"is_facing_plus_z 1",
         [] { service_double_host.facing = 1; },
         1.0f,
         {"entity_is_facing_pos_z_dir(door)"}},
        {"is_facing_neg_z 1", {}, 0.0f, {"entity_is_facing_neg_z_dir(door)"}},
        {"is_facing_entity 1, -1",
         [] { service_double_host.relative_direction = 0x2000; },
         1.0f,
         {"ai_get_relative_direction_flags(door, NULL)"}},
        {"is_facing_entity 1, 1",
         [] { service_double_host.relative_direction = 0x4000; },
         0.0f,
         {"ai_get_relative_direction_flags(door, door)"}},
        {"in_collision 1, \"gate\", 0, 1.5, 0, 0, 0.25, 0",
         [] { service_double_host.in_trigger = service_double_host.in_facing_arc = 1; },
         1.0f,
         {"entity_check_trigger_name(door, gate)",
          "collide_check_facing_arc(door, (0 1.5 0), (0 0.25 0))"}},
        {"in_collision 1, \"gate\", 0, 0, 0, 0, 0, 0",
         {},
         0.0f,
         {"entity_check_trigger_name(door, gate)"},
         {"door was not in trigger gate"}},
        {"in_collision -1, \"gate\", 0, 0, 0, 0, 0, 0", {}, 0.0f, {}},
        {"not_running", {}, 1.0f, {}},  // the script runs alone
        // Both sides of `and` are evaluated, the built-in on the right too.
        {"get_hitpoints 1", {}, 0.0f, {"entity_get_hitpoints(door)"}, {}, "0 and call(0)"},
        // Positions wrap around the table.
        {"get_hitpoints 1", {}, 0.0f, {"entity_get_hitpoints(door)"}, {}, "call(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " / " + c.expression);
        // Reset per case, since SetUp runs once per test and an answer such as hitpoints set by
        // one case would otherwise answer the next.
        test_reset_state();
        if (c.host)
            c.host();
        // The record's text follows ".function" on its own line.
        Outcome outcome = run(std::string("wait ") + c.expression,
                              std::string(".function ") + c.function + "\n");
        EXPECT_EQ(outcome.value, c.value);
        EXPECT_EQ(outcome.calls, c.calls);
        EXPECT_EQ(outcome.notices, c.notices);
        // No built-in in this table may log an error, not even one whose answer is 0.
        EXPECT_TRUE(outcome.errors.empty());
    }
}

TEST_F(Evaluation, AFunctionRecordOfAnotherCodeIsRefused)
{
    // A .function line that holds an assign command makes a record whose type is no built-in, so
    // call(0) is refused with -1.
    Outcome outcome = run("wait call(0)", ".function assign var(1), 2\n");
    EXPECT_EQ(outcome.value, -1.0f);
    EXPECT_EQ(outcome.errors,
              std::vector<std::string>{
                  "Unrecognized function command type 4 in parse_execute_expression_function"});
}

// What the file or the script may hold that would fault, trap or hang: each
// is refused with its line and a neutral value, touching nothing.
TEST_F(Evaluation, RefusalsAndTheirTexts)
{
    // Each call nests only a few levels deeper than its caller, so the depth stays far below 512
    // while the count of nodes doubles at each of the 20 levels; only the 65536-node cap can end
    // it.
    std::string chain;  // 20 calls, each calling the next twice: 2^20 calls
    for (int i = 0; i < 20; ++i)
        chain += ".function random_number call(" + std::to_string(i + 1) + ") + call(" +
                 std::to_string(i + 1) + ") + 1\n";
    // Record 20 ends the chain with a constant.
    chain += ".function random_number 5\n";
    // Hands the evaluator a null tree directly, bypassing the decoded command.
    auto evaluate_null = [](running_script* script) {
        return parse_evaluate_expression(nullptr, script);
    };
    // Passes a valid success flag, so only the missing script can cause the refusal.
    auto call_without_script = [](running_script*) {
        int success = 1;
        return parse_execute_expression_function(0.0f, nullptr, &success);
    };
    // Passes a script, so only the missing success flag can cause the refusal.
    auto call_without_flag = [](running_script* script) {
        return parse_execute_expression_function(0.0f, script, nullptr);
    };
    // The call of the command evaluated while the function record's tree
    // (or string) array is taken away; the script keeps it to release.
    auto call_without_trees = [](running_script* script) {
        // Record 0, the one that call(0) names.
        compiled_info* function = script->function_info_list;
        auto* trees = function->arg_ptr_array;
        // Removed only for this evaluation and restored afterwards, so the script still owns the
        // array when it is released.
        function->arg_ptr_array = nullptr;
        float value = parse_evaluate_expression(script->running_command->arg_ptr_array[0].exp_ptr,
                                                script);
        function->arg_ptr_array = trees;
        return value;
    };
    auto call_without_strings = [](running_script* script) {
        compiled_info* function = script->function_info_list;
        auto* strings = function->string_arg_array;
        // As with the trees: detached just for the evaluation, then put back for the script to
        // release.
        function->string_arg_array = nullptr;
        float value = parse_evaluate_expression(script->running_command->arg_ptr_array[0].exp_ptr,
                                                script);
        function->string_arg_array = strings;
        return value;
    };
    // Each refusal must return its listed neutral value, log exactly the listed errors and make no
    // runtime call.
    struct {
        const char* name;
        const char* command;
        std::string functions;
        std::function<void(running_script*)> prepare;
        std::function<float(running_script*)> act;
        float value;
        std::vector<std::string> errors;
    } const cases[] = {
        {"remainder by zero",
         "wait 7 % 0.5",
         "",
         {},
         {},
         0.0f,
         {"Script remainder of 7 by 0 in parse_evaluate_expression"}},
        {"remainder of the lowest integer by -1", "wait -2147483648 % -1", "", {}, {}, 0.0f, {}},
        {"random number of no range",
         "wait call(0)",
         ".function random_number 0.75\n",
         {},
         {},
         0.0f,
         {"random_number with a range of 0 in parse_execute_expression_function"}},
        {"state slot past the values",
         "wait state(2)",
         "",
         {},
         {},
         -1.0f,
         {"State slot 5 is outside the 2 state values of entity door"}},
        {"state slot below the values",
         "wait state(5)",
         "",
         {},
         {},
         -1.0f,
         {"State slot -1 is outside the 2 state values of entity door"}},
        {"state values of an entity that has none",
         "wait state(0)",
         "",
         [](running_script* script) {
             // Empties the door's values after decoding, so slot 1 falls outside a size of 0.
             service_double_state_values(script->parsed_entity_list->entity).clear();
         },
         {},
         -1.0f,
         {"State slot 1 is outside the 0 state values of entity door"}},
        {"constants missing",
         "wait call(0)",
         ".function in_collision 1, \"gate\", 0, 0, 0, 0, 0, 0\n",
         [](running_script* script) { script->function_info_list->n_const = 5; },
         {},
         -1.0f,
         {"Built-in in_collision at function_info_idx 0 lacks its operands in "
          "parse_execute_expression_function"}},
        {"a tree missing",
         "wait call(0)",
         ".function distance_to_entity 1, 1\n",
         [](running_script* script) { script->function_info_list->n_expr = 1; },
         {},
         -1.0f,
         {"Built-in distance_to_entity at function_info_idx 0 lacks its operands in "
          "parse_execute_expression_function"}},
        {"a null tree slot",
         "wait call(0)",
         ".function get_hitpoints 1\n",
         [](running_script* script) {
             // n_expr stays correct while the one tree is nulled, so the operand check must
             // examine the slot itself, not only the count.
             script->function_info_list->arg_ptr_array[0].exp_ptr = nullptr;
         },
         {},
         -1.0f,
         {"Built-in get_hitpoints at function_info_idx 0 lacks its operands in "
          "parse_execute_expression_function"}},
        {"no tree array",
         "wait call(0)",
         ".function get_hitpoints 1\n",
         {},
         call_without_trees,
         -1.0f,
         {"Built-in get_hitpoints at function_info_idx 0 lacks its operands in "
          "parse_execute_expression_function"}},
        {"no string array",
         "wait call(0)",
         ".function in_environment \"caves\"\n",
         {},
         call_without_strings,
         -1.0f,
         {"Built-in in_environment at function_info_idx 0 lacks its operands in "
          "parse_execute_expression_function"}},
        {"a null string slot",
         "wait call(0)",
         ".function in_environment \"caves\"\n",
         [](running_script* script) {
             // The string count stays intact; only the slot's pointer is nulled.
             script->function_info_list->string_arg_array[0].str = nullptr;
         },
         {},
         -1.0f,
         {"Built-in in_environment at function_info_idx 0 lacks its operands in "
          "parse_execute_expression_function"}},
        {"a null tree",
         "wait 1",
         "",
         {},
         evaluate_null,
         -1.0f,
         {"Cannot parse_evaluate_expression with NULL expression_ptr."}},
        {"a built-in whose argument calls itself",
         "wait call(0)",
         ".function random_number call(0)\n",
         {},
         {},
         -1.0f,
         {"Script expression nests deeper than 512 in parse_evaluate_expression"}},
        {"calls that branch into calls",
         "wait call(0)",
         chain,
         {},
         {},
         -1.0f,
         {"Script expression takes more than 65536 nodes in parse_evaluate_expression"}},
        {"a call without a script",
         "wait 1",
         "",
         {},
         call_without_script,
         -1.0f,
         {"Can't parse_execute_expression_function with NULL script"}},
        {"a call without a success flag",
         "wait 1",
         "",
         {},
         call_without_flag,
         -1.0f,
         {"Can't parse_execute_expression_function with NULL success flag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = run(c.command, c.functions, c.prepare, c.act);
        EXPECT_EQ(outcome.value, c.value);
        EXPECT_EQ(outcome.errors, c.errors);
        // A refusal reaches no runtime operation at all.
        EXPECT_TRUE(outcome.calls.empty());
    }
}

// Trees nest through calls as deep as the evaluation allows, 512 levels
// (each call and its sum are two): a leaf at the last level evaluates, a sum
// there is one level too deep.
TEST_F(Evaluation, CallsNestUpToTheDepthLimit)
{
    // Levels: the command's call(0) is 1, each record adds a sum and a call, so call(255) sits at
    // 1 + 2 * 255 = 511 and record 255's leaf at 512.
    std::string calls;
    for (int i = 0; i < 255; ++i)
        calls += ".function random_number call(" + std::to_string(i + 1) + ") + 1\n";
    Outcome deepest = run("wait call(0)", calls + ".function random_number 5\n");
    // Checks only that this is not the -1 of a refusal; the random value itself does not matter.
    EXPECT_GE(deepest.value, 0.0f);
    EXPECT_TRUE(deepest.errors.empty());

    // A sum at level 512 puts its operands at 513, one level past the limit.
    Outcome beyond = run("wait call(0)", calls + ".function random_number 5 + 1\n");
    EXPECT_EQ(beyond.value, -1.0f);
    EXPECT_EQ(beyond.errors,
              std::vector<std::string>{
                  "Script expression nests deeper than 512 in parse_evaluate_expression"});
}

TEST_F(Evaluation, AssignWritesVariablesAndStateValues)
{
    LinkedScript script(assemble(tables + "wait 1\n"));
    parse_load_all_entities(script->parsed_entity_list);
    win_entity* door = script->parsed_entity_list->entity;
    std::vector<float>& values = service_double_state_values(door);
    values = {0.5f, 1.5f};
    // Cleared after loading so only the assignments' errors are compared.
    log.clear();

    // A return of 1 means the assignment is done, whether it wrote a value or reported a refusal.
    EXPECT_EQ(parse_assign_variable(2.0f, 6.0f, script.get()), 1);  // the variable of id 2
    EXPECT_EQ(parse_get_variable_value(2.0f, script->parsed_variable_list), 6.0f);
    // With no variable of id 0, the id falls back to state variable 0, "open", slot 1 of the door,
    // so values[1] becomes 3.
    EXPECT_EQ(parse_assign_variable(0.0f, 3.0f, script.get()), 1);  // no variable 0: state 0
    EXPECT_EQ(values, (std::vector<float>{0.5f, 3.0f}));
    // No variable has the id 1.5 or 2.5 (ids compare as floats): states 1
    // and 2, whose slots the door does not have, a constant's too. They are
    // reported and done, the values untouched.
    EXPECT_EQ(parse_assign_variable(1.5f, 8.0f, script.get()), 1);
    EXPECT_EQ(parse_assign_variable(2.5f, 8.0f, script.get()), 1);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 3.0f}));
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "State slot 7 is outside the 2 state values of entity door",
                                "State slot 5 is outside the 2 state values of entity door"}));
    // The ghost's record waits for its entity.
    EXPECT_EQ(parse_assign_variable(3.0f, 1.0f, script.get()), 0);

    LinkedScript bare(assemble(".variable \"n\", 0, 1\nwait 1\n"));
    // With no state variable list, an id that matches no variable has nothing to fall back to and
    // also returns 0.
    EXPECT_EQ(parse_assign_variable(4.0f, 1.0f, bare.get()), 0);  // no state variables at all
}

// entity_in_range gives the table position of the nearest entity; an
// entity the table does not hold gets a record of its own, once.
TEST_F(Evaluation, EntityInRangeGrowsTheTableOnce)
{
    // Record 0 asks the host for the entity nearest to id 1, the door, within 250.
    LinkedScript script(assemble(tables + ".function entity_in_range 1, 250\n" + "wait call(0)\n"));
    parse_load_all_entities(script->parsed_entity_list);
    win_entity* door = script->parsed_entity_list->entity;
    ASSERT_EQ(parse_decode_command(script.get()), PARSE_COMMAND_READY);
    const expression* call = script->running_command->arg_ptr_array[0].exp_ptr;

    // The host's closest entity is null here, which yields -1.
    EXPECT_EQ(parse_evaluate_expression(call, script.get()), -1.0f);  // nothing near
    service_double_host.closest = door;
    // The door is at position 0 of the table.
    EXPECT_EQ(parse_evaluate_expression(call, script.get()), 0.0f);
    win_entity* crate = service_double_entity("crate");
    service_double_host.closest = crate;
    // The crate is new, so it is appended after the door and the ghost, at position 2.
    EXPECT_EQ(parse_evaluate_expression(call, script.get()), 2.0f);
    // The second query finds the crate's record already present and adds none, so the table stays
    // at three records.
    EXPECT_EQ(parse_evaluate_expression(call, script.get()), 2.0f);
    EXPECT_EQ(dlink_count((dlink*)script->parsed_entity_list), 3u);
    // The head's prev is the last record of the circular list, the one just appended.
    const parsed_entity* added = script->parsed_entity_list->prev;
    EXPECT_STREQ(added->parsed_entity_name, "crate");
    EXPECT_EQ(added->entity, crate);
    // The added record's id equals its position, 2, so lookup by id finds it.
    EXPECT_EQ(added->id, 2);
    EXPECT_EQ(parse_find_entity_by_id(2.0f, script->parsed_entity_list), crate);
    // All four evaluations asked the host, including those whose answer was already in the table.
    EXPECT_EQ(service_calls_of("entity_find_closest"),
              std::vector<std::string>(4, "entity_find_closest(door, 250)"));

    // A script with no entity table at all: the record is its first.
    LinkedScript bare(assemble(".function entity_in_range 1, -1\nwait call(0)\n"));
    ASSERT_EQ(parse_decode_command(bare.get()), PARSE_COMMAND_READY);
    // The crate, still the host's closest entity, becomes position 0 of a table that was empty.
    EXPECT_EQ(
        parse_evaluate_expression(bare->running_command->arg_ptr_array[0].exp_ptr, bare.get()),
        0.0f);
    EXPECT_EQ(bare->parsed_entity_list->entity, crate);
}

TEST_F(Evaluation, EntityRecordsById)
{
    LinkedScript script(assemble(tables + "wait 1\n"));
    parse_load_all_entities(script->parsed_entity_list);
    log.clear();
    // Returns the record even though its entity never loaded.
    EXPECT_STREQ(parse_get_entity_value(-1, script->parsed_entity_list)->parsed_entity_name,
                 "ghost");
    EXPECT_EQ(parse_get_entity_value(7, script->parsed_entity_list), nullptr);
    // A null table gives null without logging; the single error below comes from the lookup of id
    // 7.
    EXPECT_EQ(parse_get_entity_value(7, nullptr), nullptr);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Bad entity id 7 in parse_get_entity_value"});
    // Ids compare as floats, so 1.5 matches neither 1 nor 2.
    EXPECT_EQ(parse_find_entity_by_id(1.5f, script->parsed_entity_list), nullptr);   // as floats
    // The ghost's record exists, but its entity is not loaded, so null comes back.
    EXPECT_EQ(parse_find_entity_by_id(-1.0f, script->parsed_entity_list), nullptr);  // not loaded
}

}  // namespace
