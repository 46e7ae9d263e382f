/*
 * Checks collide_check_triggers and the three switches that turn collision, trigger and camzone
 * records on or off by name. SetUp resets global state, points game_globals.script_pathname at a
 * temporary directory, assembles a script "door_open" there, and makes a current level with a
 * player character standing at (50, 0, 50). TearDown stops running scripts before it frees both
 * entities. Each test gives the level triggers over the room hull, moves or turns the player, and
 * calls the checker. It then compares the return, each trigger's activation count, the action
 * button and the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "collide_support.h"
#include "collide_trigger.h"
#include "gameglobals.h"
#include "gametime.h"
#include "heap.h"
#include "script.h"
#include "scriptasm.h"
#include "test_support.h"
#include "win_math.h"

namespace {

// Turns the entity about y where it stands at (50, 0, 50), in the room.
void turn(win_entity* entity, float y)
{
    // Builds the whole local matrix from the y turn and the fixed translation, so any earlier
    // position or turn of the entity is replaced.
    win_math_set_rot_trans_matrix43(&entity->local_matrix, 0, y, 0, 50, 0, 50);
}

// The player in the level "level", whose triggers stand on the square room
// (0 to 100 in x and z); the script "door_open" waits a quarter second.
class Triggers : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        // Scripts are found under this path, and the "up and running" notice the first test counts
        // is built from it, so it must be set before any trigger fires.
        std::strcpy(game_globals.script_pathname, dir.file("Script").c_str());
        std::string error;
        dir.write("Script/door_open.scw", "");
        // A script that only waits 250 ms, short enough to end within the first test's frames; if
        // assembly fails, SetUp stops and prints the assembler's message.
        ASSERT_EQ(scriptasm_write("wait 250\n", dir.file("Script/door_open.scw").c_str(), &error),
                  1)
            << error;
        level = make_environment("level", {});
        player = make_mover("hero", WIN_ENTITY_TYPE_CHARACTER, {50, 0, 50});
        // The name switches look their records up in the current environment, as the last test
        // shows by clearing it.
        game_globals.current_environment = level;
    }
    void TearDown() override
    {
        // Stops scripts that triggers started, before the entities are freed, so none carries over
        // into the next test.
        script_reset();
        game_globals.current_environment = nullptr;
        free_win_entity(player);
        free_win_entity(level);
    }
    // Replaces the player's matrix with a y turn and the position `at`; with the default turn_y of
    // 0 the player faces the zero heading.
    void place(win_vect3 at, float turn_y = 0.0f)
    {
        win_math_set_rot_trans_matrix43(&player->local_matrix, 0.0f, turn_y, 0.0f, at.x, at.y,
                                        at.z);
    }
    static int running_scripts()
    {
        // Walks the ring from its head with parse_ring_next until it returns null; an empty list
        // gives 0.
        int n = 0;
        for (running_script* s = script_global_running_script_list; s;
             s = parse_ring_next(script_global_running_script_list, s))
            ++n;
        return n;
    }

    TempDir dir;
    win_entity* level = nullptr;
    win_entity* player = nullptr;
};

}  // namespace

TEST_F(Triggers, EachEntryStartsTheScriptOnce)
{
    // The player walks in, stays while the script runs, walks out until it
    // has ended, and comes back. The trigger fires in every frame inside; the
    // running script is not started again while it runs, so each entry
    // starts it once.
    win_trigger* door = give_triggers(level, 1);
    set_trigger(door, "door", room_hull(), "door_open");
    struct Frame {
        float x;
        int fired;
        int running;
    };
    // Indexes 1 to 3 are inside and fire every frame while the one script runs. At index 5 the
    // player is outside and the wait has ended, so the entry at index 6 starts a second run.
    const Frame frames[] = {
        {150, 0, 0}, {50, 1, 1}, {50, 1, 1}, {50, 1, 1}, {150, 0, 1}, {150, 0, 0}, {50, 1, 1},
    };
    LogCapture log;
    int frame = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(frame++);
        // Time moves and scripts update before the player is placed and checked, so a script that
        // ends in a frame is gone from that frame's count.
        game_time += 100.0f;
        script_update_script();
        place({f.x, 0, 50});
        EXPECT_EQ(collide_check_triggers(player, level), f.fired);
        EXPECT_EQ(running_scripts(), f.running);
    }
    // Four firings, two starts.
    EXPECT_EQ(door->win_trigger_activation_count, 4);
    std::vector<std::string> notices = log.notices();
    // One notice for each firing, including firings while the script was already running.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "trigger is being activated."), 4);
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         "Script " + std::string(game_globals.script_pathname) +
                             "\\door_open.scw up and running"),
              2);
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(Triggers, TheRulesOfFiring)
{
    // Each case stands the player in (or beside) one trigger of the room
    // that starts a script, the action button pressed; the player is turned
    // by turn_y, the trigger's heading and tolerance are the y angles given.
    struct Case {
        const char* what;
        void (*arrange)(win_trigger* trigger, win_entity* player);  // NULL: nothing more
        int fired;
        int32_t count_after;
        int32_t button_after;
        // Angles in radians about y, given after the three expectations. Turned 0.4 or -0.4 from a
        // heading of 0 lies within 0.5 and fires, and -0.6 does not. A heading of 1.0 faced from
        // 1.2 differs by 0.2, within 0.3.
        float turn_y = 0.0f, heading_y = 0.0f, tolerance_y = 0.0f;
    };
    const Case cases[] = {
        {"inside, facing the heading exactly: the firing clears the button", nullptr, 1, 1, 0},
        {"outside the volume", [](win_trigger*, win_entity* p) { p->local_matrix.m[3][0] = 150; },
         0, 0, 1},
        {"switched off", [](win_trigger* t, win_entity*) { t->win_trigger_enabled = 0; }, 0, 0, 1},
        {"its volume switched off: still fires",
         [](win_trigger* t, win_entity*) { t->win_trigger_collision->win_collision_enabled = 0; },
         1, 1, 0},
        {"no volume",
         [](win_trigger* t, win_entity*) {
             // Nulled after freeing so that the trigger holds no freed pointer.
             free_win_collision(t->win_trigger_collision);
             t->win_trigger_collision = nullptr;
         },
         0, 0, 1},
        {"gated, the button not pressed",
         [](win_trigger* t, win_entity*) {
             t->win_trigger_gated = 1;
             // Gated and without a press: nothing fires and the button stays 0.
             game_globals.action_button_pressed = 0;
         },
         0, 0, 0},
        {"gated, the button pressed: the press is used up",
         [](win_trigger* t, win_entity*) { t->win_trigger_gated = 1; }, 1, 1, 0},
        {"gated, the button pressed over a closeup",
         [](win_trigger* t, win_entity*) {
             t->win_trigger_gated = 1;
             // Over a closeup the gated trigger does not fire, and the press is kept.
             game_globals.display_closeup = 1;
         },
         0, 0, 1},
        {"used up",
         [](win_trigger* t, win_entity*) {
             t->win_trigger_max_activations = 3;
             // At its limit of 3 the trigger no longer fires, and the count stays 3.
             t->win_trigger_activation_count = 3;
         },
         0, 3, 1},
        {"unbounded, its count at its largest: it stays there",
         [](win_trigger* t, win_entity*) { t->win_trigger_activation_count = INT32_MAX; }, 1,
         INT32_MAX, 0},
        {"no firing allowed",
         [](win_trigger* t, win_entity*) { t->win_trigger_max_activations = 0; }, 0, 0, 1},
        {"one firing left",
         [](win_trigger* t, win_entity*) {
             t->win_trigger_max_activations = 3;
             // One below the limit of 3, so this firing brings the count to 3 and uses the button.
             t->win_trigger_activation_count = 2;
         },
         1, 3, 0},
        {"without a script: fires, counts nothing, leaves the button",
         [](win_trigger* t, win_entity*) {
             FREE(t->win_trigger_script_name);
             t->win_trigger_script_name = nullptr;
             // Without a script name the count stays 0 despite the limit of 1, and the button is
             // not used.
             t->win_trigger_max_activations = 1;
         },
         1, 0, 1},
        {"facing sideways, no tolerance", nullptr, 0, 0, 1, 1.5707964f, 0, 0},
        {"facing backwards, tolerance pi", nullptr, 1, 1, 0, 3.1415927f, 0, 3.1415927f},
        {"turned 0.4 one way within a tolerance of 0.5", nullptr, 1, 1, 0, 0.4f, 0, 0.5f},
        {"turned 0.4 the other way", nullptr, 1, 1, 0, -0.4f, 0, 0.5f},
        {"turned 0.6, beyond a tolerance of 0.5", nullptr, 0, 0, 1, -0.6f, 0, 0.5f},
        {"a heading of 1.0 faced from 1.2 with a tolerance of 0.3", nullptr, 1, 1, 0, 1.2f, 1.0f,
         0.3f},
        {"a player who does not collide with the environment",
         [](win_trigger*, win_entity* p) {
             // Clearing only this flag keeps the player from firing, though he stands inside and
             // faces the heading.
             p->win_entity_flag &= ~ENTITY_FLAG_ENVIRONMENT_COLLISION;
         },
         0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The closeup case sets this global, so it is cleared for every case; the button is set
        // again below for the same reason.
        game_globals.display_closeup = 0;
        // Each case builds its own room and hero, apart from the fixture's level and player.
        EntityHolder room(make_environment("room", {}));
        EntityHolder hero(make_mover("hero", WIN_ENTITY_TYPE_CHARACTER, {50, 0, 50}));
        win_trigger* trigger = give_triggers(room.entity, 1);
        set_trigger(trigger, "door", room_hull(), "door_open");
        game_globals.action_button_pressed = 1;
        turn(hero.entity, c.turn_y);
        trigger->win_trigger_facing.y = c.heading_y;
        trigger->win_trigger_facing_tolerance.y = c.tolerance_y;
        if (c.arrange)
            c.arrange(trigger, hero.entity);
        LogCapture log;
        EXPECT_EQ(collide_check_triggers(hero.entity, room.entity), c.fired);
        EXPECT_EQ(trigger->win_trigger_activation_count, c.count_after);
        EXPECT_EQ(game_globals.action_button_pressed, c.button_after);
        EXPECT_TRUE(log.errors().empty());
        // Stops any script this case's firing started, so the next case begins with none running.
        script_reset();
    }
}

TEST_F(Triggers, TheFirstOfOverlappingTriggersFires)
{
    // Trigger 0's hull lies at x 200 to 300, away from the player, so only triggers 1 and 2 cover
    // him.
    win_trigger* triggers = give_triggers(level, 3);
    set_trigger(&triggers[0], "far",
                make_hull("far", {{200, 0, 0}, {300, 0, 0}, {300, 0, 100}}, {},
                          {{WIN_BLOCK_TYPE_LINE, {0, 1, 2, 0}}}),
                "door_open");
    set_trigger(&triggers[1], "first", room_hull(), "door_open");
    set_trigger(&triggers[2], "second", room_hull(), "door_open");
    // Only the first covering trigger, in array order, fires in a call; trigger 2 is left
    // untouched.
    EXPECT_EQ(collide_check_triggers(player, level), 1);
    EXPECT_EQ(triggers[1].win_trigger_activation_count, 1);
    EXPECT_EQ(triggers[2].win_trigger_activation_count, 0);

    // With trigger 1 switched off, the next covering trigger fires instead.
    triggers[1].win_trigger_enabled = 0;
    EXPECT_EQ(collide_check_triggers(player, level), 1);
    EXPECT_EQ(triggers[1].win_trigger_activation_count, 1);
    EXPECT_EQ(triggers[2].win_trigger_activation_count, 1);
    EXPECT_EQ(triggers[0].win_trigger_activation_count, 0);
}

TEST_F(Triggers, RefusalsAndEntitiesWithoutTriggers)
{
    LogCapture log;
    // Each null argument returns 0 and logs one error that names it.
    EXPECT_EQ(collide_check_triggers(nullptr, level), 0);
    EXPECT_EQ(collide_check_triggers(player, nullptr), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Tried to collide_check_triggers with a NULL entity.",
                                "Tried to collide_check_triggers with a NULL trigger_entity."}));
    log.clear();
    // No triggers yet; the level itself; a character made the environment.
    EXPECT_EQ(collide_check_triggers(player, level), 0);
    set_trigger(give_triggers(level, 1), "door", room_hull(), nullptr);
    // The level checked against itself returns 0, although its trigger covers the room.
    EXPECT_EQ(collide_check_triggers(level, level), 0);
    EntityHolder other(make_mover("other", WIN_ENTITY_TYPE_CHARACTER, {50, 0, 50}));
    // A character passed as the trigger entity returns 0.
    EXPECT_EQ(collide_check_triggers(player, other.entity), 0);
    // The same trigger, with no script name, still fires for the player.
    EXPECT_EQ(collide_check_triggers(player, level), 1);
    EXPECT_TRUE(log.errors().empty());
}

// ---- Switches by name ----

TEST_F(Triggers, SwitchesFindTheirRecordByBareName)
{
    // The records' names carry directories and extensions; the switches
    // name them bare, case and all.
    win_collision* lobby = make_hull("c:\\data\\win\\collision\\lobby.cow", {}, {}, {});
    // Two records would match "lobby"; only the first one in the list gets switched.
    win_collision* lobby_again = make_hull("lobby", {}, {}, {});
    free_win_entity(level);
    // The environment's collision list begins with a null slot.
    level = make_environment("level", {nullptr, lobby, lobby_again});
    game_globals.current_environment = level;
    win_trigger* triggers = give_triggers(level, 3);
    set_trigger(&triggers[0], "door", nullptr, nullptr);
    // A trigger named with a directory and an extension, found as "gate".
    set_trigger(&triggers[1], "triggers\\gate.cow", nullptr, nullptr);
    // The third trigger has no name: every switch passes it over.
    win_collision* hall_zone = make_hull("hall_zone", {}, {}, {});
    // The porch camera has no zone, so switching "porch" finds nothing and logs an error.
    give_explore_cams(level, {{"porch", nullptr}, {"cams\\hall", hall_zone}});

    struct Case {
        int (*operation)(const char*, int32_t);
        const char* name;
        int32_t value;
        int result;
        const int32_t* field;  // what the switch sets
        std::string error;
    };
    // Lookups match case: "Lobby" fails where "lobby" succeeds. The trigger switch does not find a
    // collision record by its name.
    const Case cases[] = {
        {collide_enable_collision_data, "lobby", 0, 1, &lobby->win_collision_enabled, ""},
        {collide_enable_collision_data, "Lobby", 0, 0, nullptr,
         "Unable to find specified collision data Lobby to enable or disable."},
        {collide_enable_trigger_data, "gate", 7, 1, &triggers[1].win_trigger_enabled, ""},
        {collide_enable_trigger_data, "lobby", 0, 0, nullptr,
         "Unable to find specified trigger data lobby to enable or disable."},
        {collide_enable_camzone_data, "hall", 0, 1, &hall_zone->win_collision_enabled, ""},
        {collide_enable_camzone_data, "porch", 0, 0, nullptr,
         "Unable to find specified camzone data porch to enable or disable."},
        {collide_enable_trigger_data, nullptr, 0, 0, nullptr,
         "Cannot collide_enable_trigger_data with NULL name."},
        {collide_enable_collision_data, nullptr, 0, 0, nullptr,
         "Cannot collide_enable_collision_data with NULL name."},
        {collide_enable_camzone_data, nullptr, 0, 0, nullptr,
         "Cannot collide_enable_camzone_data with NULL name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "NULL");
        LogCapture log;
        EXPECT_EQ(c.operation(c.name, c.value), c.result);
        if (c.field) {
            // On success the field takes the value exactly, as 7 shows for a trigger's enabled
            // flag.
            EXPECT_EQ(*c.field, c.value);
        }
        EXPECT_EQ(log.errors(),
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
    // The first record of an array is found as well.
    EXPECT_EQ(collide_enable_trigger_data("door", 0), 1);
    EXPECT_EQ(triggers[0].win_trigger_enabled, 0);
    triggers[0].win_trigger_enabled = 1;

    // The first match only; the others stay as they were.
    EXPECT_EQ(lobby_again->win_collision_enabled, 1);
    EXPECT_EQ(triggers[0].win_trigger_enabled, 1);
    // lobby_again kept its 1 through the disable of "lobby" above; this call sets the first record
    // back to 1.
    EXPECT_EQ(collide_enable_collision_data("lobby", 1), 1);
    EXPECT_EQ(lobby->win_collision_enabled, 1);

    // Without a current environment, or with another kind of entity as it,
    // nothing is found.
    game_globals.current_environment = player;
    EXPECT_EQ(collide_enable_trigger_data("gate", 1), 0);
    // With no current environment, each switch returns 0 and logs its not-found error.
    game_globals.current_environment = nullptr;
    LogCapture log;
    EXPECT_EQ(collide_enable_camzone_data("hall", 1), 0);
    EXPECT_EQ(collide_enable_collision_data("lobby", 1), 0);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Unable to find specified camzone data hall to enable or disable.",
                  "Unable to find specified collision data lobby to enable or disable."}));
}
