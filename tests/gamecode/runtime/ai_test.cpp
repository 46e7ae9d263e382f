#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ai_fixture.h"
#include "demo_ai.h"
#include "rand_util.h"
#include "test_support.h"

namespace {

using AiGoals = AiTest;
using AiPatrol = AiTest;
using AiSectors = AiTest;

constexpr float DEG = AI_PI / 180.0f;

win_sector sector(float min, float max, float from_degrees, float to_degrees)
{
    return {{min, max, from_degrees * DEG, to_degrees * DEG}};
}

// ---- The goal stack ----

TEST_F(AiGoals, APushedGoalRunsFirstAndTheOneBelowResumes)
{
    LogCapture log;
    AiScene scene;
    win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());

    // An empty stack idles, silently.
    EXPECT_EQ(ai_update_character(guard, 100.0f), 1);
    ASSERT_NE(ai_current(guard), nullptr);
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_IDLE);
    EXPECT_TRUE(ai_goal_types(guard).empty());

    EXPECT_EQ(ai_add_goal(guard, AI_GOAL_HUNT_TARGET, player, 0, 0, 0, 5), 1);
    EXPECT_EQ(ai_add_goal(guard, AI_GOAL_ATTACK, player, 0, 0, 0, 6), 1);
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_ATTACK);
    EXPECT_EQ(ai_goal_types(guard), (std::vector<int32_t>{AI_GOAL_HUNT_TARGET, AI_GOAL_ATTACK}));
    EXPECT_EQ(ai_next_goal(guard)->ai_goal_type, AI_GOAL_HUNT_TARGET);
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_HUNT_TARGET);
    EXPECT_EQ(ai_current(guard)->target_entity, player);
    // The last goal leaves an empty stack and an idle goal of no ring.
    const win_goal_entry* idle = ai_next_goal(guard);
    EXPECT_EQ(idle->ai_goal_type, AI_GOAL_IDLE);
    EXPECT_TRUE(ai_goal_types(guard).empty());
    EXPECT_TRUE(log.warnings().empty());
    EXPECT_TRUE(log.errors().empty());
    // A character's finished goals are no camera's explore cameras.
    EXPECT_EQ(ai_last_explore_cam_index, -1);
}

// A goal of a type the machine does not know is taken with a warning and
// stays current, doing nothing, with a warning each frame.
TEST_F(AiGoals, GoalTypesOutsideTheTableAreTakenWithAWarning)
{
    LogCapture log;
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, 0.0f, 20.0f, scene.ai());
    for (int32_t type : {-1, 37, 1000}) {
        SCOPED_TRACE(type);
        log.clear();
        EXPECT_EQ(ai_add_goal(guard, type, NULL, 0, 0, 0, -1), 1);
        ASSERT_NE(ai_current(guard), nullptr);
        EXPECT_EQ(ai_current(guard)->ai_goal_type, type);
        EXPECT_EQ(ai_update_character(guard, 100.0f), 1);
        EXPECT_EQ(ai_current(guard)->ai_goal_type, type);
        EXPECT_EQ(log.warnings(),
                  (std::vector<std::string>{"Unknown goal type " + std::to_string(type) +
                                                " given to ai_add_goal for entity guard.",
                                            "Unknown character entity goal " +
                                                std::to_string(type) + "."}));
        EXPECT_TRUE(log.errors().empty());
    }
    EXPECT_EQ(ai_goal_types(guard), (std::vector<int32_t>{-1, 37, 1000}));

    // Entities without an AI get none; other kinds of entity are left alone.
    win_entity* statue = scene.character("statue", {0, 0, 0}, 0.0f, 20.0f);
    EXPECT_EQ(ai_add_goal(statue, AI_GOAL_WAIT, NULL, 0, 0, 0, -1), 0);
    EXPECT_TRUE(log.contains("Cannot ai_add_goal because entity statue has no AI."));
    EXPECT_EQ(ai_clear_goals(statue), 0);
    EXPECT_TRUE(log.contains("Cannot ai_clear_goals because entity statue has no AI."));
    log.clear();
    EXPECT_EQ(ai_next_goal(statue), nullptr);
    EXPECT_TRUE(log.contains("Entity statue has no AI.  Cannot create default goal."));
    win_entity* lamp = malloc_win_entity("lamp");
    lamp->win_entity_type = WIN_ENTITY_TYPE_LIGHT;
    scene.adopt(lamp);
    EXPECT_EQ(ai_add_goal(lamp, AI_GOAL_WAIT, NULL, 0, 0, 0, -1), 1);
    EXPECT_EQ(ai_create_default_goal(statue), nullptr);
    EXPECT_TRUE(log.contains("Entity statue has no AI.  Cannot create default goal."));
}

TEST_F(AiGoals, GoalsWithoutBehaviourWarnEveryFrameAndStay)
{
    LogCapture log;
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, 0.0f, 20.0f, scene.ai());
    ai_add_goal(guard, 5, NULL, 0, 0, 0, -1);
    for (int frame = 0; frame < 3; ++frame)
        ai_update_character(guard, 100.0f);
    EXPECT_EQ(log.warnings(), std::vector<std::string>(3, "Unknown character entity goal 5."));
    EXPECT_EQ(ai_current(guard)->ai_goal_type, 5);
}

TEST_F(AiGoals, WaitingEndsOnceTheFramesAddUp)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, 0.0f, 20.0f, scene.ai());
    ai_add_goal(guard, AI_GOAL_WAIT, NULL, 1000.0f, 0, 0, -1);
    for (float dt : {300.0f, 300.0f, 300.0f, 200.0f}) {
        ai_update_character(guard, dt);
        EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_WAIT);
    }
    ai_update_character(guard, 10.0f);
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_IDLE);

    // Frames that add up to the time exactly end it too.
    ai_add_goal(guard, AI_GOAL_WAIT, NULL, 1000.0f, 0, 0, -1);
    for (float dt : {300.0f, 300.0f, 400.0f}) {
        ai_update_character(guard, dt);
        EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_WAIT);
    }
    ai_update_character(guard, 10.0f);
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_IDLE);
}

TEST_F(AiGoals, OnlyLivingBrainyCharactersWithAnAiThink)
{
    AiScene scene;
    win_ai* ai = scene.ai();
    win_entity* guard = scene.character("guard", {0, 0, 0}, 0.0f, 20.0f, ai);
    ai_add_goal(guard, AI_GOAL_TURN_TO_POINT, NULL, 100, 0, 0, -1);
    guard->win_entity_flag &= ~ENTITY_FLAG_BRAIN;
    EXPECT_EQ(ai_update_character(guard, 100.0f), 1);
    guard->win_entity_flag |= ENTITY_FLAG_BRAIN;
    guard->u.win_character->hitpoints = 0.0f;
    EXPECT_EQ(ai_update_character(guard, 100.0f), 1);
    EXPECT_EQ(ai_input(guard), 0);
    EXPECT_FLOAT_EQ(ai->personality.time_since_attack, 0.0f);
    guard->u.win_character->hitpoints = 1.0f;
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), ACTION_LEFT);
    EXPECT_FLOAT_EQ(ai->personality.time_since_attack, 0.1f);
}

TEST_F(AiGoals, HuntingToWeaknessStartsTheEndScriptAndStays)
{
    LogCapture log;
    AiScene scene;
    win_ai* ai = scene.ai();
    ai->end_script = STRDUP("guard_beaten");
    win_entity* guard = scene.character("guard", {0, 0, 0}, 0.0f, 20.0f, ai);
    win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
    player->u.win_character->hitpoints = 10.0f;
    ai_add_goal(guard, AI_GOAL_HUNT_TARGET_TO_WEAKNESS, player, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_TRUE(log.contains("guard_beaten"));  // the engine tried to start it
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_HUNT_TARGET_TO_WEAKNESS);
}

TEST_F(AiGoals, DuplicatesKeepThePersonalityAlone)
{
    AiScene scene;
    win_ai* source = scene.ai({sector(0, 60, -30, 30)});
    source->personality.attack_interval = 1.5f;
    source->end_script = STRDUP("end");
    win_entity* guard = scene.character("guard", {0, 0, 0}, 0.0f, 20.0f, source);
    ai_add_goal(guard, AI_GOAL_WAIT, NULL, 10, 0, 0, -1);
    win_ai* copy = ai_create_duplicate(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->personality.attack_interval, 1.5f);
    EXPECT_EQ(copy->end_script, nullptr);
    EXPECT_EQ(copy->win_goal_entry_list, nullptr);
    EXPECT_EQ(copy->attack_sector_list, nullptr);
    EXPECT_EQ(copy->target_joint, -1);
    free_win_ai(copy);
}

// Facing its point, a guard walks straight at it; otherwise it turns on
// its way, and a point it cannot see keeps it turning rather than sending
// it round by the map.
TEST_F(AiGoals, FaceAndWalkTurnsOnlyWhileNotFacingThePoint)
{
    AiScene scene;
    // A wall across the +x side, between the guard and a point there.
    scene.environment(NULL, {{{50, 0, -100}, {50, 0, 100}}});
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    const struct {
        win_vect3 point;
        int32_t input;
    } cases[] = {
        {{0, 0, -200}, ACTION_UP},
        {{200, 0, 0}, ACTION_LEFT},                // hidden: turns only
        {{-200, 0, 0}, ACTION_RIGHT | ACTION_UP},  // in sight: turns and walks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.x);
        ai_add_goal(guard, AI_GOAL_FACE_AND_WALK_TO_POINT, NULL, c.point.x, c.point.y, c.point.z,
                    -1);
        guard->win_ast->anim_input_flags = 0;
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_input(guard), c.input);
        EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_FACE_AND_WALK_TO_POINT});
        ai_clear_goals(guard);
    }
}

// A goal already met ends at once, writing no input: a turn toward a
// point ahead, a walk to where the guard stands, a hunt of a target without
// hit points.
TEST_F(AiGoals, AGoalAlreadyMetEndsWithoutInput)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    win_entity* fallen = scene.character("fallen", {0, 0, -100}, 0.0f, 20.0f);
    fallen->u.win_character->hitpoints = 0.0f;
    const struct {
        int32_t type;
        win_entity* target;
        win_vect3 point;
    } cases[] = {
        {AI_GOAL_TURN_TO_POINT, NULL, {0, 0, -200}},
        {AI_GOAL_WALK_TO_POINT, NULL, {5, 0, 0}},
        {AI_GOAL_FACE_AND_WALK_TO_POINT, NULL, {0, 0, 5}},
        {AI_GOAL_HUNT_TARGET, fallen, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ai_add_goal(guard, c.type, c.target, c.point.x, c.point.y, c.point.z, -1);
        guard->win_ast->anim_input_flags = 0;
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_input(guard), 0);
        EXPECT_TRUE(ai_goal_types(guard).empty());
    }
}

// A guard near its post closes in on a player within reach of its sectors
// and otherwise keeps to the post; away from it, it goes back to the post
// keeping the player in front: walking, backing or sidestepping as the
// player stands ahead, behind or beside it.
TEST_F(AiGoals, AGuardKeepsToItsPostAndClosesInOnlyWithinReach)
{
    AiScene scene;
    const win_vect3 post = {0, 0, 0};
    const struct {
        const char* what;
        win_vect3 guard, player;
        int32_t pushed;
    } cases[] = {
        {"at the post, the player within reach", post, {0, 0, -100}, AI_GOAL_ATTACK},
        {"at the post, the player out of reach", post, {0, 0, -400}, AI_GOAL_SIDESTEP_TO_POINT},
        {"at the edge of its range, the player ahead out of reach",
         {0, 0, 100},
         {0, 0, -400},
         AI_GOAL_SIDESTEP_TO_POINT},
        {"away, the player ahead", {0, 0, 300}, {0, 0, 0}, AI_GOAL_FACE_AND_WALK_TO_POINT},
        {"away, the player behind", {0, 0, 300}, {0, 0, 600}, AI_GOAL_BACK_TO_POINT},
        {"away, the player beside", {0, 0, 300}, {300, 0, 300}, AI_GOAL_SIDESTEP_TO_POINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win_ai* ai = scene.ai({sector(0, 150, -30, 30)});
        ai->personality.attack_interval = 0.0f;
        ai->personality.time_since_attack = 1.0f;
        win_entity* guard = scene.character("guard", c.guard, AI_FACE_NEG_Z, 20.0f, ai);
        game_globals.player_character = scene.character("player", c.player, 0.0f, 20.0f);
        ai_add_goal(guard, AI_GOAL_GUARD_POINT, NULL, post.x, post.y, post.z, 100);
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_goal_types(guard), (std::vector<int32_t>{AI_GOAL_GUARD_POINT, c.pushed}));
        if (c.pushed != AI_GOAL_ATTACK) {
            EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, post.z);
        }
    }
}

// ---- Attack sectors ----

TEST_F(AiSectors, ClassifyTargetsByAngleThenDistance)
{
    AiScene scene;
    win_entity* self = scene.character("self", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f);
    win_entity* other = scene.character("other", {0, 0, 0}, 0.0f, 20.0f);
    win_hot_sector hot = win_hot_sector_record_desc::templ;
    hot.sector = sector(50, 150, -30, 30);
    struct Case {
        win_vect3 at;
        int32_t answer;
    } cases[] = {
        {{0, 0, -100}, AI_SECTOR_INSIDE},
        {{0, 0, -150}, AI_SECTOR_INSIDE},  // at its far edge
        {{0, 0, -50}, AI_SECTOR_INSIDE},   // at its near edge
        {{0, 0, -200}, AI_SECTOR_TOO_FAR},
        {{0, 0, -20}, AI_SECTOR_TOO_NEAR},
        {{0, 500, -100}, AI_SECTOR_INSIDE},  // xz only
        {{100, 0, -100}, 0},
        {{-100, 0, -100}, 0},
    };
    int32_t sides[2] = {0, 0};
    for (const Case& c : cases) {
        ai_place(other, c.at, 0.0f);
        const int32_t answer = ai_check_hot_sector(self, other, &hot);
        if (c.answer)
            EXPECT_EQ(answer, c.answer) << c.at.x << " " << c.at.z;
        else
            sides[c.at.x > 0 ? 0 : 1] = answer;
    }
    // The two sides answer the two angle limits.
    EXPECT_EQ(std::min(sides[0], sides[1]), AI_SECTOR_BEFORE_ANGLE_FROM);
    EXPECT_EQ(std::max(sides[0], sides[1]), AI_SECTOR_BEYOND_ANGLE_TO);
    // A target on either angle limit is inside.
    ai_place(other, {0, 0, -100}, 0.0f);
    for (const win_sector& edge : {sector(50, 150, 0, 30), sector(50, 150, -30, 0)}) {
        hot.sector = edge;
        EXPECT_EQ(ai_check_hot_sector(self, other, &hot), AI_SECTOR_INSIDE);
    }
}

TEST_F(AiSectors, TooNearCountsOnlyForALoneSector)
{
    AiScene scene;
    win_entity* target = scene.character("target", {0, 0, -20}, 0.0f, 20.0f);
    win_entity* lone = scene.character("lone", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f,
                                       scene.ai({sector(50, 150, -30, 30)}));
    win_entity* pair = scene.character(
        "pair", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f,
        scene.ai({sector(50, 150, -30, 30), sector(200, 300, -30, 30)},
                 {AI_ATTACK_MELEE_1, AI_ATTACK_STANDARD_2}));
    EXPECT_EQ(ai_find_attack_sector(lone, target), AI_TARGET_TOO_NEAR);
    EXPECT_EQ(ai_find_attack_sector(pair, target), AI_NO_ATTACK_SECTOR);
    ai_place(target, {0, 0, -250}, 0.0f);
    EXPECT_EQ(ai_find_attack_sector(pair, target), AI_ATTACK_STANDARD_2);
    EXPECT_EQ(ai_find_attack_sector(lone, target), AI_NO_ATTACK_SECTOR);
    EXPECT_EQ(ai_is_target_within_sector_range(pair, target,
                                               pair->u.win_character->win_ai->attack_sector_list),
              1);
    EXPECT_EQ(ai_is_target_within_sector_range(lone, target,
                                               lone->u.win_character->win_ai->attack_sector_list),
              0);
    win_entity* unarmed = scene.character("unarmed", {0, 0, 0}, 0.0f, 20.0f, scene.ai());
    EXPECT_EQ(ai_find_attack_sector(unarmed, target), AI_NO_ATTACK_SECTOR);
    EXPECT_EQ(ai_is_target_within_sector_range(unarmed, target, NULL), 0);
    EXPECT_EQ(ai_is_target_within_sector_range(pair, target, NULL), 0);
    win_entity* statue = scene.character("statue", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f);
    EXPECT_EQ(ai_find_attack_sector(statue, target), AI_NO_ATTACK_SECTOR);
    EXPECT_EQ(ai_find_sector_goal(unarmed, target), nullptr);
}

TEST_F(AiSectors, TheSectorGoalPointsMostNearlyAtTheTarget)
{
    AiScene scene;
    win_entity* target = scene.character("target", {0, 0, -1}, 0.0f, 20.0f);
    // Middles that miss the target by 0.5, 0.1 and 0.3 (the sine of the
    // angle, the target one unit away).
    const float misses[] = {std::asin(0.5f) / DEG, std::asin(0.1f) / DEG, std::asin(0.3f) / DEG};
    win_entity* self = scene.character("self", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f,
                                       scene.ai({sector(0, 10, misses[0] - 5, misses[0] + 5),
                                                 sector(0, 10, misses[1] - 5, misses[1] + 5),
                                                 sector(0, 10, misses[2] - 5, misses[2] + 5)},
                                                {1, 2, 4}));
    EXPECT_EQ(ai_find_sector_goal(self, target)->sector_kind, 2);
}

TEST_F(AiSectors, RelativeDirectionsAreQuarters)
{
    AiScene scene;
    win_entity* self = scene.character("self", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f);
    win_entity* other = scene.character("other", {0, 0, 0}, 0.0f, 20.0f);
    const struct {
        win_vect3 at;
        int32_t flags;
    } cases[] = {
        {{0, 0, -100}, 0x2000},
        {{30, 0, -100}, 0x2000},
        {{0, 0, 100}, 0x4000},
        {{-30, 0, 100}, 0x4000},
    };
    for (const auto& c : cases) {
        ai_place(other, c.at, 0.0f);
        EXPECT_EQ(ai_get_relative_direction_flags(self, other), c.flags) << c.at.x << " " << c.at.z;
    }
    // The two sides get the two side flags.
    ai_place(other, {100, 0, 0}, 0.0f);
    const int32_t one = ai_get_relative_direction_flags(self, other);
    ai_place(other, {-100, 0, 0}, 0.0f);
    const int32_t other_side = ai_get_relative_direction_flags(self, other);
    EXPECT_EQ(one | other_side, 0x8000 | 0x10000);
    // Beyond any distance the quarters measure, no direction.
    ai_place(other, {0, 0, -2e8f}, 0.0f);
    EXPECT_EQ(ai_get_relative_direction_flags(self, other), 0);
    LogCapture log;
    EXPECT_EQ(ai_get_relative_direction_flags(self, NULL), 0);
    EXPECT_EQ(ai_get_relative_direction_flags(NULL, other), 0);
    EXPECT_TRUE(log.errors().empty());
}

// ---- Unloaded targets and map indexes ----

TEST_F(AiGoals, AnUnloadedTargetIsNoLongerFollowed)
{
    LogCapture log;
    AiScene scene;
    scene.environment(NULL);
    win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    scene.ring(guard);
    scene.ring(player);
    ai_add_goal(guard, AI_GOAL_HUNT_TARGET, player, 0, 0, 0, -1);
    ai_add_goal(guard, AI_GOAL_TURN_TO_TARGET, player, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);  // facing it already: done turning
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_HUNT_TARGET);

    ai_forget_entity(player);
    EXPECT_EQ(ai_current(guard)->target_entity, nullptr);
    EXPECT_EQ(ai_update_character(guard, 100.0f), 1);
    EXPECT_TRUE(log.contains("Entity guard drops goal 4, whose target is gone."));
    EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_IDLE);
    EXPECT_EQ(ai_input(guard), 0);

    // The guard's own idle goal stays while its goal code may still run; it
    // goes with its AI record (the leak check sees it when the scene goes).
    const win_goal_entry* idle = ai_current(guard);
    ai_forget_entity(guard);
    EXPECT_EQ(ai_current(guard), idle);

    // A current goal that no ring holds forgets the target too.
    win_goal_entry* loose = ai_create_default_goal(guard);
    loose->ai_goal_type = AI_GOAL_TURN_TO_TARGET;
    loose->target_entity = player;
    ai_set_current_goal(ai_entity_ai(guard), loose);
    ai_forget_entity(player);
    EXPECT_EQ(loose->target_entity, nullptr);
    ai_set_current_goal(ai_entity_ai(guard), NULL);
    ai_forget_entity(NULL);
}

TEST_F(AiGoals, NodesOutsideTheMapAreNeverWalkedTo)
{
    LogCapture log;
    AiScene scene;
    win_map* map = demo_ai_make_map("square");
    scene.environment(map);
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    for (int32_t type : {AI_GOAL_WALK_TO_NODE, AI_GOAL_RUN_TO_NODE, AI_GOAL_SEEK_PLAYER}) {
        ai_add_goal(guard, type, NULL, 0, 0, 0, 99);
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_current(guard)->ai_goal_type, AI_GOAL_IDLE) << type;
    }
    EXPECT_TRUE(log.contains("Entity guard walks to node 99, which the map does not have."));
    EXPECT_TRUE(log.contains("Entity guard seeks node 99, which its map does not have."));

    // A map whose gate holds no path toward the yard: the guard at the gate
    // wanders instead of reading past the path array.
    map->node_array[0].path_array_size = 2;
    rand_util_srand(3);
    ai_add_goal(guard, AI_GOAL_WALK_TO_NODE, NULL, 0, 0, 0, 3);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_WALK_TO_NODE});
    map->node_array[0].path_array_size = DEMO_AI_MAP_NODES;
    // With it, the guard turns toward the yard first.
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_WALK_TO_NODE, AI_GOAL_FACE_AND_WALK_TO_POINT,
                                    AI_GOAL_TURN_TO_POINT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, DEMO_AI_MAP_SIDE);
}

// A walk to the node the guard stands on is done at once.
TEST_F(AiGoals, AWalkToTheNodeItStandsOnIsDone)
{
    AiScene scene;
    scene.environment(demo_ai_make_map("square"));
    win_entity* guard = scene.character("guard", {5, 0, 5}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    for (int32_t type :
         {AI_GOAL_WALK_TO_NODE, AI_GOAL_WALK_STRAIGHT_TO_NODE, AI_GOAL_RUN_TO_NODE}) {
        ai_add_goal(guard, type, NULL, 0, 0, 0, 0);
        ai_update_character(guard, 100.0f);
        EXPECT_TRUE(ai_goal_types(guard).empty()) << type;
        EXPECT_EQ(ai_input(guard), 0);
    }
}

TEST_F(AiGoals, AGuardBesideTheMapGoesToItsNearestNodeFirst)
{
    AiScene scene;
    scene.environment(demo_ai_make_map("square"));
    // Near the gate (node 0), not on it, sent to the well.
    win_entity* guard = scene.character("guard", {30, 0, 30}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    ai_add_goal(guard, AI_GOAL_WALK_TO_NODE, NULL, 0, 0, 0, 2);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_WALK_TO_NODE, AI_GOAL_FACE_AND_WALK_TO_POINT,
                                    AI_GOAL_TURN_TO_POINT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
}

// A hunter that cannot see its target goes by the map: to the next node on
// the way, the gate (node 0) included.
// (A hunt to weakness walks to that node instead of going alert.)
// A target standing where no node is in sight cannot be gone to by the map:
// the hunter closes in on it as it can.
TEST_F(AiGoals, AHunterOfATargetNoNodeSeesClosesIn)
{
    AiScene scene;
    // Walls round the middle of the square, the target inside, the nodes
    // at the corners outside.
    scene.environment(demo_ai_make_map("square"), {{{60, 0, 60}, {140, 0, 60}},
                                                   {{140, 0, 60}, {140, 0, 140}},
                                                   {{140, 0, 140}, {60, 0, 140}},
                                                   {{60, 0, 140}, {60, 0, 60}}});
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f,
                                        scene.ai({sector(0, 150, -30, 30)}));
    win_entity* player = scene.character("player", {100, 0, 100}, 0.0f, 20.0f);
    game_globals.player_character = player;
    ai_add_goal(guard, AI_GOAL_HUNT_TARGET, player, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    // Within range of its sector, off its angles: it faces the target.
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_HUNT_TARGET, AI_GOAL_FACE_ATTACK_SECTOR}));
}

TEST_F(AiGoals, AHunterOutOfSightGoesByTheMapThroughTheGate)
{
    for (int32_t type : {AI_GOAL_HUNT_TARGET, AI_GOAL_HUNT_TARGET_TO_WEAKNESS}) {
        SCOPED_TRACE(type);
        AiScene scene;
        // A wall across the square between the tower (node 1) and the gate.
        scene.environment(demo_ai_make_map("square"), {{{100, 0, -100}, {100, 0, 100}}});
        win_entity* guard = scene.character("guard", {200, 0, 0}, AI_FACE_POS_X, 20.0f, scene.ai());
        win_entity* player = scene.character("player", {-30, 0, 0}, 0.0f, 20.0f);
        game_globals.player_character = player;
        ai_add_goal(guard, type, player, 0, 0, 0, -1);
        ai_update_character(guard, 100.0f);
        if (type == AI_GOAL_HUNT_TARGET) {
            EXPECT_EQ(ai_goal_types(guard),
                      (std::vector<int32_t>{type, AI_GOAL_GO_TO_POINT_ALERT}));
            EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
            EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
        } else {
            EXPECT_EQ(ai_goal_types(guard), (std::vector<int32_t>{type, AI_GOAL_WALK_TO_NODE}));
            EXPECT_EQ(ai_current(guard)->goal_arg, 0);
        }
    }
}

// ---- A guard on patrol ----

// Plays the input the guard's AI wrote, as a simple state table would: a
// turn bit turns it 45 degrees on the spot, forward walks 25 units (runs
// 50), a strafe or an attack stands. The input word is consumed.
void play(win_entity* guard, float* yaw)
{
    const int32_t input = ai_input(guard);
    guard->win_ast->anim_input_flags = 0;
    win_vect3 position = ai_entity_position(guard);
    if (input & ((int32_t)ACTION_STRAFE | ANIM_INPUT_ATTACK))
        return;
    if (input & (ACTION_LEFT | ACTION_RIGHT)) {
        *yaw += (input & ACTION_LEFT ? -45.0f : 45.0f) * DEG;
    } else if (input & ACTION_UP) {
        win_vect3 facing;
        win_math_calc_xz_direction_vect3(&facing, &guard->local_matrix);
        const float step = input & ACTION_A_BUTTON ? 50.0f : 25.0f;
        position = {position.x + facing.x * step, position.y, position.z + facing.z * step};
    }
    ai_place(guard, position, *yaw);
}

struct PatrolFrame {
    int frame;
    std::optional<win_vect3> player;  // where the player steps this frame
    int32_t player_state_flags;       // of its current state
    int32_t goal;                     // the guard's current goal afterwards
    int32_t input;                    // what it wrote
    win_vect3 guard;                  // where it stands after playing it
    std::optional<win_vect3> goal_point = {};
};
// The input of a dodge, to either side.
constexpr int32_t DODGE = -1;

TEST_F(AiPatrol, AGuardPatrolsAttacksHuntsAndFollowsTheMapWhenItLosesSight)
{
    // The demo square (gate 0,0; tower 200,0; well 200,200; yard 0,200) and
    // a wall across beyond the well, from x 205 to 300 at z 260.
    AiScene scene;
    scene.environment(demo_ai_make_map("square"), {{{205, 0, 260}, {300, 0, 260}}});
    win_ai* ai = demo_ai_make_guard();  // melee 0-60 at 30 degrees, standard 60-300 at 20
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_POS_X, 20.0f, ai);
    win_entity* player = scene.character("player", {100, 0, -150}, 0.0f, 20.0f);
    game_globals.player_character = player;
    float yaw = AI_FACE_POS_X;
    // The patrol: to the tower, then on to the well.
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, 200, 0, 200, -1);
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, 200, 0, 0, -1);

    // A run in which the guard dodges the player's swing (to either side).
    rand_util_srand(7);

    const int32_t UP = ACTION_UP, LEFT = ACTION_LEFT, RUN = ACTION_UP | ACTION_A_BUTTON;
    const int32_t ATTACK = ANIM_INPUT_ATTACK;
    const PatrolFrame frames[] = {
        // Walking to the tower; the player stands off to the side, unseen.
        {1, {}, 0, 36, UP, {25, 0, 0}, {{200, 0, 0}}},
        {2, {}, 0, 36, UP, {50, 0, 0}},
        {7, {}, 0, 36, UP, {175, 0, 0}},
        {8, {}, 0, 36, UP, {200, 0, 0}},
        {9, {}, 0, 36, 0, {200, 0, 0}, {{200, 0, 200}}},  // there: on to the well
        {10, {}, 0, 36, UP | LEFT, {200, 0, 0}},
        {11, {}, 0, 36, UP | LEFT, {200, 0, 0}},
        {12, {}, 0, 36, UP, {200, 0, 25}},
        // The player steps in front, in the standard attack sector.
        {13, {{230, 0, 250}}, 0, AI_GOAL_ATTACK, 0, {200, 0, 25}},
        {14, {}, 0, 36, ATTACK, {200, 0, 25}},
        {15, {}, 0, AI_GOAL_ATTACK, 0, {200, 0, 25}},
        {16, {}, 0, 36, ATTACK, {200, 0, 25}},
        // It backs off out of reach but in sight: the hunt closes in.
        {17, {{200, 0, 500}}, 0, AI_GOAL_HUNT_TARGET, 0, {200, 0, 25}},
        {18, {}, 0, AI_GOAL_APPROACH_TARGET, 0, {200, 0, 25}},
        {19, {}, 0, AI_GOAL_APPROACH_TARGET, RUN, {200, 0, 75}},
        {20, {}, 0, AI_GOAL_APPROACH_TARGET, RUN, {200, 0, 125}},
        {21, {}, 0, AI_GOAL_APPROACH_TARGET, RUN, {200, 0, 175}},
        {22, {}, 0, AI_GOAL_APPROACH_TARGET, RUN, {200, 0, 225}},
        {23, {}, 0, AI_GOAL_HUNT_TARGET, 0, {200, 0, 225}},         // in range, time up
        {24, {}, 0, AI_GOAL_FACE_ATTACK_SECTOR, 0, {200, 0, 225}},  // attack not due
        {25, {}, 0, AI_GOAL_HUNT_TARGET, 0, {200, 0, 225}},
        // The player swings: the guard dodges.
        {26, {}, ANIM_TYPE_ATTACKING, AI_GOAL_HUNT_TARGET, DODGE, {200, 0, 225}},
        {27, {}, 0, AI_GOAL_ATTACK, 0, {200, 0, 225}},  // due now
        {28, {}, 0, AI_GOAL_HUNT_TARGET, ATTACK, {200, 0, 225}},
        // The player slips behind the wall: the guard heads for the yard,
        // the next node toward the node nearest the player that it can see.
        {29, {{260, 0, 400}}, 0, 36, 0, {200, 0, 225}, {{0, 0, 200}}},
        {30, {}, 0, 36, UP | LEFT, {200, 0, 225}},
        {31, {}, 0, 36, UP | LEFT, {200, 0, 225}},
        {32, {}, 0, 36, UP, {175, 0, 225}},
        {33, {}, 0, 36, UP, {150, 0, 225}},
    };
    int frame = 1;
    for (const PatrolFrame& f : frames) {
        for (; frame <= f.frame; ++frame) {
            if (frame == f.frame && f.player)
                ai_place(player, *f.player, 0.0f);
            player->win_ast->win_anim_table_base_array[0].anim_type_flags =
                frame == f.frame ? f.player_state_flags : 0;
            ai_update_character(guard, 250.0f);
            if (frame == f.frame) {
                EXPECT_EQ(ai_current(guard)->ai_goal_type, f.goal) << "frame " << frame;
                if (f.input == DODGE) {
                    EXPECT_TRUE(ai_input(guard) == (ACTION_STRAFE | ACTION_RIGHT) ||
                                ai_input(guard) == (ACTION_STRAFE | ACTION_LEFT))
                        << "frame " << frame << ": " << ai_input(guard);
                } else {
                    EXPECT_EQ(ai_input(guard), f.input) << "frame " << frame;
                }
                if (f.goal_point) {
                    EXPECT_NEAR(ai_current(guard)->goal_point.x, f.goal_point->x, 1e-3) << frame;
                    EXPECT_NEAR(ai_current(guard)->goal_point.z, f.goal_point->z, 1e-3) << frame;
                }
            }
            play(guard, &yaw);
        }
        const win_vect3 at = ai_entity_position(guard);
        EXPECT_NEAR(at.x, f.guard.x, 1e-3) << "frame " << f.frame;
        EXPECT_NEAR(at.z, f.guard.z, 1e-3) << "frame " << f.frame;
    }
}

// ---- Goals that walk the map, and what they do without it ----

// A wandering guard's inputs over many rounds: a step forward about half the
// time, a turn left or right about a quarter of the time each, never both,
// and nothing else.
void expect_wandering(const std::map<int32_t, int>& inputs)
{
    double forward = 0.0, left = 0.0, right = 0.0;
    for (const auto& [input, count] : inputs) {
        EXPECT_EQ(input & ~(ACTION_UP | ACTION_LEFT | ACTION_RIGHT), 0) << input;
        EXPECT_NE(input & (ACTION_LEFT | ACTION_RIGHT), ACTION_LEFT | ACTION_RIGHT) << input;
        const double share = share_of(inputs, input);
        forward += input & ACTION_UP ? share : 0.0;
        left += input & ACTION_LEFT ? share : 0.0;
        right += input & ACTION_RIGHT ? share : 0.0;
    }
    EXPECT_NEAR(forward, 0.5, 0.08);
    EXPECT_NEAR(left, 0.25, 0.07);
    EXPECT_NEAR(right, 0.25, 0.07);
}

// Where no node is in sight (no map, or walls round the guard), the goals
// that would go by the map wander and stay; a point-picking goal wanders
// once and is done.
TEST_F(AiGoals, WithoutANodeInSightMapGoalsWander)
{
    struct Case {
        const char* what;
        int32_t type;
        bool map;
        std::vector<int32_t> goals_after;  // after a second frame
    };
    const Case cases[] = {
        {"roaming, no map", AI_GOAL_ROAM_NODES, false, {AI_GOAL_ROAM_NODES}},
        {"roaming, walled in", AI_GOAL_ROAM_NODES, true, {AI_GOAL_ROAM_NODES}},
        {"seeking the player, no map", AI_GOAL_SEEK_PLAYER, false, {AI_GOAL_SEEK_PLAYER}},
        {"seeking the player, walled in", AI_GOAL_SEEK_PLAYER, true, {AI_GOAL_SEEK_PLAYER}},
        {"an alert walk to a hidden point",
         AI_GOAL_GO_TO_POINT_ALERT,
         false,
         {AI_GOAL_GO_TO_POINT_ALERT}},
        {"a walk to a hidden point", AI_GOAL_WALK_TO_POINT, false, {AI_GOAL_WALK_TO_POINT}},
        {"picking a node", AI_GOAL_PICK_RANDOM_NODE, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiScene scene;
        // Walls round the middle of the square, the guard inside, the nodes
        // (its corners) and the goal point outside.
        scene.environment(c.map ? demo_ai_make_map("square") : NULL, {{{60, 0, 60}, {140, 0, 60}},
                                                                      {{140, 0, 60}, {140, 0, 140}},
                                                                      {{140, 0, 140}, {60, 0, 140}},
                                                                      {{60, 0, 140}, {60, 0, 60}}});
        win_entity* guard = scene.character("guard", {100, 0, 100}, AI_FACE_NEG_Z, 20.0f,
                                            scene.ai());
        expect_wandering(outcomes_over_seeds(400, [&] {
            ai_clear_goals(guard);
            ai_add_goal(guard, c.type, NULL, 0, 0, 300, -1);
            guard->win_ast->anim_input_flags = 0;
            ai_update_character(guard, 100.0f);
            EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{c.type});
            return ai_input(guard);
        }));
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_goal_types(guard), c.goals_after);
    }
}

// A roaming guard off its nearest node goes back to it first; on a node it
// picks a node of the map at random (a draw naming its own node picks
// again) and walks straight there by the map, hop by hop.
TEST_F(AiGoals, RoamingGoesFromNodeToRandomNode)
{
    AiScene scene;
    scene.environment(demo_ai_make_map("square"));
    win_entity* guard = scene.character("guard", {30, 0, 30}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    ai_add_goal(guard, AI_GOAL_ROAM_NODES, NULL, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_ROAM_NODES, AI_GOAL_WALK_STRAIGHT_TO_NODE}));
    EXPECT_EQ(ai_current(guard)->goal_arg, 0);
    ai_clear_goals(guard);

    // On a node: the first frame takes the node as where it is, the next one
    // draws a node of the four, each as likely, and walks to the first hop
    // toward it (-1: it drew its own, and stays). From the gate the hop
    // toward the well (2) is the tower (1); from the yard, the way to the
    // tower goes by the gate.
    const struct {
        win_vect3 at;
        std::map<int32_t, double> hops;  // and their shares
    } starts[] = {
        {{0, 0, 0}, {{-1, 0.25}, {1, 0.5}, {3, 0.25}}},
        {{0, 0, DEMO_AI_MAP_SIDE}, {{0, 0.5}, {2, 0.25}, {-1, 0.25}}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.at.z);
        ai_place(guard, start.at, AI_FACE_NEG_Z);
        const auto hops = outcomes_over_seeds(400, [&] {
            ai_clear_goals(guard);
            ai_add_goal(guard, AI_GOAL_ROAM_NODES, NULL, 0, 0, 0, -1);
            ai_update_character(guard, 100.0f);
            EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_ROAM_NODES});
            ai_update_character(guard, 100.0f);
            EXPECT_EQ(ai_input(guard), 0);
            if (ai_goal_types(guard).size() == 1)
                return -1;
            EXPECT_EQ(ai_goal_types(guard),
                      (std::vector<int32_t>{AI_GOAL_ROAM_NODES, AI_GOAL_WALK_STRAIGHT_TO_NODE}));
            return ai_current(guard)->goal_arg;
        });
        EXPECT_EQ(hops.size(), start.hops.size());
        for (const auto& [hop, share] : start.hops)
            EXPECT_NEAR(share_of(hops, hop), share, 0.07) << hop;
    }
}

// Seeking the player: one in sight is hunted; otherwise the guard walks to
// its nearest node, then by the map toward the node the goal names (the
// last node of the map by default), and from there on to random nodes.
TEST_F(AiGoals, SeekingThePlayerWalksTheMapUntilItSeesHim)
{
    AiScene scene;
    scene.environment(demo_ai_make_map("square"));
    // Beside the gate, facing it (the player stands behind the guard).
    win_entity* guard = scene.character("guard", {30, 0, 30}, AI_PI / 4, 20.0f, scene.ai());
    win_entity* player = scene.character("player", {60, 0, 60}, 0.0f, 20.0f);
    game_globals.player_character = player;
    ai_add_goal(guard, AI_GOAL_SEEK_PLAYER, NULL, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), ACTION_UP);
    EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_SEEK_PLAYER});
    EXPECT_EQ(ai_current(guard)->goal_arg, DEMO_AI_MAP_NODES - 1);

    // On the gate: toward the yard, the last node, by the map.
    guard->win_ast->anim_input_flags = 0;
    ai_place(guard, {0, 0, 0}, AI_PI / 4);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), 0);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_SEEK_PLAYER, AI_GOAL_GO_TO_POINT_ALERT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, DEMO_AI_MAP_SIDE);
    ai_clear_goals(guard);

    // Sent toward the well from the gate: the tower first.
    ai_add_goal(guard, AI_GOAL_SEEK_PLAYER, NULL, 0, 0, 0, 2);
    ai_update_character(guard, 100.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, DEMO_AI_MAP_SIDE);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
    ai_clear_goals(guard);

    // Sent toward the tower from the yard: by the gate.
    ai_place(guard, {0, 0, DEMO_AI_MAP_SIDE}, AI_PI / 4);
    ai_add_goal(guard, AI_GOAL_SEEK_PLAYER, NULL, 0, 0, 0, 1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_SEEK_PLAYER, AI_GOAL_GO_TO_POINT_ALERT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
    ai_clear_goals(guard);
    ai_place(guard, {0, 0, 0}, AI_PI / 4);

    // At the node it sought, it draws the next one, any of the four alike,
    // and sets out toward it; a draw of the node it stands on leaves it
    // standing.
    const auto next = outcomes_over_seeds(400, [&] {
        ai_add_goal(guard, AI_GOAL_SEEK_PLAYER, NULL, 0, 0, 0, 0);
        ai_update_character(guard, 100.0f);
        const int32_t drawn = ai_entity_ai(guard)->win_goal_entry_list->goal_arg;
        EXPECT_EQ(ai_goal_types(guard).size(), drawn == 0 ? 1u : 2u) << drawn;
        ai_clear_goals(guard);
        return drawn;
    });
    EXPECT_EQ(next.size(), (size_t)DEMO_AI_MAP_NODES);
    for (int32_t node = 0; node < DEMO_AI_MAP_NODES; ++node)
        EXPECT_NEAR(share_of(next, node), 0.25, 0.07) << node;

    // Turned toward the player, the guard sees him and hunts him.
    ai_place(guard, {30, 0, 30}, AI_PI + AI_PI / 4);
    ai_add_goal(guard, AI_GOAL_SEEK_PLAYER, NULL, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_SEEK_PLAYER, AI_GOAL_HUNT_TARGET}));
    EXPECT_EQ(ai_current(guard)->target_entity, player);
}

// Picking a node: it draws a node of the four, each as likely; its own node
// ends the goal, another sends it by the map toward the node, walking
// straight to the second hop of the way there, and then it is done.
TEST_F(AiGoals, PickingARandomNodeWalksTowardIt)
{
    AiScene scene;
    scene.environment(demo_ai_make_map("square"));
    // From the gate and from the yard, the hop walked to and its share (-1:
    // the guard's own node). From the yard the way to the tower and to the
    // gate both go by the gate.
    const struct {
        win_vect3 at;
        std::map<int32_t, double> hops;
    } starts[] = {
        {{0, 0, 0}, {{-1, 0.25}, {1, 0.5}, {3, 0.25}}},
        {{0, 0, DEMO_AI_MAP_SIDE}, {{0, 0.5}, {2, 0.25}, {-1, 0.25}}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.at.z);
        win_entity* guard = scene.character("guard", start.at, AI_FACE_NEG_Z, 20.0f, scene.ai());
        const auto hops = outcomes_over_seeds(400, [&] {
            ai_add_goal(guard, AI_GOAL_PICK_RANDOM_NODE, NULL, 0, 0, 0, -1);
            ai_update_character(guard, 100.0f);
            EXPECT_EQ(ai_input(guard), 0);
            int32_t hop = -1;
            if (ai_goal_types(guard).size() > 1) {
                EXPECT_EQ(ai_goal_types(guard),
                          (std::vector<int32_t>{AI_GOAL_PICK_RANDOM_NODE,
                                                AI_GOAL_WALK_STRAIGHT_TO_NODE}));
                hop = ai_current(guard)->goal_arg;
                ai_next_goal(guard);
            }
            // Resumed, the picking goal is done.
            ai_update_character(guard, 100.0f);
            EXPECT_TRUE(ai_goal_types(guard).empty());
            return hop;
        });
        EXPECT_EQ(hops.size(), start.hops.size());
        for (const auto& [hop, share] : start.hops)
            EXPECT_NEAR(share_of(hops, hop), share, 0.07) << hop;
    }
}

// ---- Goals that draw their chances ----

// A drift toward a point moves with a chance of the point's distance in 200:
// never from the point itself, always from 200 away or more.
TEST_F(AiGoals, DriftingMovesWithAChanceThatGrowsWithTheDistance)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    ai_add_goal(guard, AI_GOAL_DRIFT_TO_POINT, NULL, 0, 0, 0, -1);
    for (float distance : {0.0f, 50.0f, 100.0f, 150.0f, 200.0f, 300.0f}) {
        SCOPED_TRACE(distance);
        const auto inputs = outcomes_over_seeds(400, [&] {
            ai_entity_ai(guard)->current_goal->goal_point = {0, 0, -distance};
            guard->win_ast->anim_input_flags = 0;
            ai_update_character(guard, 100.0f);
            return ai_input(guard);
        });
        const double chance = std::min(distance / 200.0f, 1.0f);
        EXPECT_NEAR(share_of(inputs, (int32_t)ACTION_UP), chance,
                    chance > 0 && chance < 1 ? 0.07 : 0);
        EXPECT_NEAR(share_of(inputs, 0), 1.0 - chance, chance > 0 && chance < 1 ? 0.07 : 0);
    }
    EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_DRIFT_TO_POINT});
}

// Backing toward or away from a point ends on one round in four, and goes
// on, backing, on the others.
TEST_F(AiGoals, BackingOffEndsOnADrawOfOneInFour)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    for (int32_t type : {AI_GOAL_BACK_TO_POINT, AI_GOAL_RETREAT_FROM_POINT}) {
        SCOPED_TRACE(type);
        const auto rounds = outcomes_over_seeds(400, [&] {
            ai_add_goal(guard, type, NULL, 0, 0, -100, -1);
            guard->win_ast->anim_input_flags = 0;
            ai_update_character(guard, 100.0f);
            const bool goes_on = ai_goal_types(guard).size() == 1;
            EXPECT_EQ(ai_input(guard), goes_on ? (int32_t)ACTION_DOWN : 0);
            ai_clear_goals(guard);
            return goes_on;
        });
        EXPECT_NEAR(share_of(rounds, false), 0.25, 0.07);
        EXPECT_NEAR(share_of(rounds, true), 0.75, 0.07);
    }
}

// A sidestep to a point strafes until the guard stands on it.
TEST_F(AiGoals, SidesteppingEndsOnThePoint)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    ai_add_goal(guard, AI_GOAL_SIDESTEP_TO_POINT, NULL, 0, 0, 100, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), (int32_t)ACTION_STRAFE | ACTION_LEFT | ACTION_UP);
    EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_SIDESTEP_TO_POINT});
    ai_place(guard, {0, 0, 90}, AI_FACE_NEG_Z);
    guard->win_ast->anim_input_flags = 0;
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), 0);
    EXPECT_TRUE(ai_goal_types(guard).empty());
}

// A target that attacks or aims makes a hunter give way half the time: it
// backs off from the target on half of those rounds when it sees the player
// (or hunts to weakness), and dodges aside, right or left alike, on the
// others; on the other half it closes in by its sectors (facing the target
// with one, or attacking when an attack is due).
TEST_F(AiGoals, AHunterGivesWayToAnAttackHalfTheTime)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f,
                                        scene.ai({sector(0, 150, -30, 30)}));
    win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
    win_entity* behind = scene.character("behind", {0, 0, 100}, 0.0f, 20.0f);
    player->win_ast->win_anim_table_base_array[0].anim_type_flags = ANIM_TYPE_AIMING;
    const int32_t STRAFE = ACTION_STRAFE;
    const struct {
        const char* what;
        int32_t type;
        win_entity* seen;  // the player character
        double back, dodge;
    } cases[] = {
        {"the player seen", AI_GOAL_HUNT_TARGET, player, 0.25, 0.25},
        {"the player behind", AI_GOAL_HUNT_TARGET, behind, 0.0, 0.5},
        {"to weakness, the player behind", AI_GOAL_HUNT_TARGET_TO_WEAKNESS, behind, 0.25, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game_globals.player_character = c.seen;
        const auto rounds = outcomes_over_seeds(400, [&] {
            ai_add_goal(guard, c.type, player, 0, 0, 0, -1);
            guard->win_ast->anim_input_flags = ACTION_UP;
            ai_update_character(guard, 100.0f);
            std::string outcome = "other";
            const std::vector<int32_t> goals = ai_goal_types(guard);
            if (goals == std::vector<int32_t>{c.type, AI_GOAL_BACK_TO_POINT})
                outcome = "back";
            else if (goals == std::vector<int32_t>{c.type, AI_GOAL_FACE_ATTACK_SECTOR} ||
                     goals == std::vector<int32_t>{c.type, AI_GOAL_ATTACK})
                outcome = "close in";
            else if (goals == std::vector<int32_t>{c.type} &&
                     ai_input(guard) == (STRAFE | ACTION_RIGHT))
                outcome = "dodge right";
            else if (goals == std::vector<int32_t>{c.type} &&
                     ai_input(guard) == (STRAFE | ACTION_LEFT))
                outcome = "dodge left";
            if (goals.size() > 1) {
                EXPECT_EQ(ai_current(guard)->target_entity, player);
            }
            ai_clear_goals(guard);
            return outcome;
        });
        EXPECT_EQ(share_of(rounds, std::string("other")), 0.0);
        EXPECT_NEAR(share_of(rounds, std::string("back")), c.back, 0.07);
        EXPECT_NEAR(share_of(rounds, std::string("dodge right")), c.dodge / 2, 0.07);
        EXPECT_NEAR(share_of(rounds, std::string("dodge left")), c.dodge / 2, 0.07);
        EXPECT_NEAR(share_of(rounds, std::string("close in")), 0.5, 0.07);
    }
}

// Attacking or roaming: half the rounds pick a node to roam to, the others
// face the target with a sector and attack; a fallen target ends it.
TEST_F(AiGoals, AttackOrRoamDrawsBetweenTheTwo)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
    const std::vector<int32_t> attack = {AI_GOAL_ATTACK_OR_ROAM, AI_GOAL_ATTACK,
                                         AI_GOAL_FACE_ATTACK_SECTOR},
                               roam = {AI_GOAL_ATTACK_OR_ROAM, AI_GOAL_PICK_RANDOM_NODE};
    for (float hitpoints : {100.0f, 0.0f}) {
        SCOPED_TRACE(hitpoints);
        player->u.win_character->hitpoints = hitpoints;
        const auto rounds = outcomes_over_seeds(400, [&] {
            ai_add_goal(guard, AI_GOAL_ATTACK_OR_ROAM, player, 0, 0, 0, -1);
            ai_update_character(guard, 100.0f);
            const std::vector<int32_t> goals = ai_goal_types(guard);
            ai_clear_goals(guard);
            return goals;
        });
        if (hitpoints > 0) {
            EXPECT_EQ(rounds.size(), 2u);
            EXPECT_NEAR(share_of(rounds, attack), 0.5, 0.07);
            EXPECT_NEAR(share_of(rounds, roam), 0.5, 0.07);
        } else {
            EXPECT_EQ(share_of(rounds, std::vector<int32_t>{}), 1.0) << "the goal ends";
        }
    }
}

// Attacking from a node: the guard walks to the goal's node (node 0 for
// none), and faces the target and attacks first when an attack is due; it
// lets an attack of its own play out, and a fallen target ends the goal.
TEST_F(AiGoals, AttackingFromANodeWalksThereAndAttacksWhenDue)
{
    AiScene scene;
    win_ai* ai = scene.ai();
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, ai, 2);
    win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
    guard->win_ast->win_anim_table_base_array[1].anim_type_flags = ANIM_TYPE_ATTACKING;
    const struct {
        const char* what;
        int32_t node;
        float since_attack;  // the interval is 1 s; the frame adds none
        int32_t state;
        float hitpoints;
        std::vector<int32_t> goals;
        int32_t walk_node;
    } cases[] = {
        {"no node: the first",
         -1,
         0.0f,
         0,
         100.0f,
         {AI_GOAL_ATTACK_FROM_NODE, AI_GOAL_WALK_TO_NODE},
         0},
        {"node 1", 1, 0.0f, 0, 100.0f, {AI_GOAL_ATTACK_FROM_NODE, AI_GOAL_WALK_TO_NODE}, 1},
        {"node 2", 2, 1.0f, 0, 100.0f, {AI_GOAL_ATTACK_FROM_NODE, AI_GOAL_WALK_TO_NODE}, 2},
        {"an attack due",
         2,
         1.5f,
         0,
         100.0f,
         {AI_GOAL_ATTACK_FROM_NODE, AI_GOAL_WALK_TO_NODE, AI_GOAL_ATTACK,
          AI_GOAL_FACE_ATTACK_SECTOR},
         2},
        {"attacking already", 2, 1.5f, 1, 100.0f, {AI_GOAL_ATTACK_FROM_NODE}, -1},
        {"the target fallen", 2, 1.5f, 0, 0.0f, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ai->personality.attack_interval = 1.0f;
        ai->personality.time_since_attack = c.since_attack;
        guard->win_ast->current_anim_index = c.state;
        player->u.win_character->hitpoints = c.hitpoints;
        ai_add_goal(guard, AI_GOAL_ATTACK_FROM_NODE, player, 0, 0, 0, c.node);
        ai_update_character(guard, 0.0f);
        EXPECT_EQ(ai_goal_types(guard), c.goals);
        if (c.walk_node >= 0) {
            const win_goal_entry* walk = ai->win_goal_entry_list->next_ptr;
            EXPECT_EQ(walk->goal_arg, c.walk_node);
            EXPECT_EQ(walk->target_entity, nullptr);
        }
        ai_clear_goals(guard);
    }
}

// Facing a target with a sector: done once a sector holds it; a target too
// near for a lone sector is backed away from; one within range of the
// sectors is turned toward (left toward +x, right toward -x, left when it is
// straight ahead); one out of range is approached, except by a flier.
TEST_F(AiGoals, FacingAnAttackSectorTurnsTowardTheTarget)
{
    const struct {
        const char* what;
        std::vector<win_sector> sectors;
        win_vect3 target;
        int32_t mobility;
        std::vector<int32_t> goals;
        int32_t input;
    } cases[] = {
        {"no sectors", {}, {0, 0, -100}, 1, {AI_GOAL_FACE_ATTACK_SECTOR}, 0},
        {"held by a sector", {sector(0, 150, -30, 30)}, {0, 0, -100}, 1, {}, 0},
        {"too near",
         {sector(50, 150, -30, 30)},
         {0, 0, -20},
         1,
         {AI_GOAL_FACE_ATTACK_SECTOR, AI_GOAL_RETREAT_FROM_POINT},
         0},
        {"within range toward +x",
         {sector(0, 150, -30, 30)},
         {100, 0, -10},
         1,
         {AI_GOAL_FACE_ATTACK_SECTOR},
         ACTION_LEFT},
        {"within range toward -x",
         {sector(0, 150, -30, 30)},
         {-100, 0, -10},
         1,
         {AI_GOAL_FACE_ATTACK_SECTOR},
         ACTION_RIGHT},
        {"within range straight ahead, too near for both sectors",
         {sector(50, 150, -30, 30), sector(60, 300, -30, 30)},
         {0, 0, -20},
         1,
         {AI_GOAL_FACE_ATTACK_SECTOR},
         ACTION_LEFT},
        {"out of range",
         {sector(0, 150, -30, 30)},
         {0, 0, -400},
         1,
         {AI_GOAL_FACE_ATTACK_SECTOR, AI_GOAL_APPROACH_TARGET},
         0},
        {"out of range of a flier",
         {sector(0, 150, -30, 30)},
         {0, 0, -400},
         AI_MOBILITY_FLY,
         {AI_GOAL_FACE_ATTACK_SECTOR},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AiScene scene;
        win_ai* ai = scene.ai();
        for (const win_sector& s : c.sectors) {
            win_hot_sector* hot = malloc_win_hot_sector();
            hot->sector = s;
            hot->sector_kind = AI_ATTACK_STANDARD_1;
            add_to_win_hot_sector_list(&ai->attack_sector_list, &ai->attack_sector_list_size, hot);
        }
        ai->personality.mobility_type = c.mobility;
        win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, ai);
        win_entity* target = scene.character("target", c.target, 0.0f, 20.0f);
        guard->win_ast->anim_input_flags = ACTION_UP;
        ai_add_goal(guard, AI_GOAL_FACE_ATTACK_SECTOR, target, 0, 0, 0, -1);
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_goal_types(guard), c.goals);
        if (c.input) {
            EXPECT_EQ(ai_input(guard), c.input);
        }
        if (c.goals.size() == 2 && c.goals[1] == AI_GOAL_RETREAT_FROM_POINT) {
            EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, c.target.z);
        }
        if (c.goals.size() == 2 && c.goals[1] == AI_GOAL_APPROACH_TARGET) {
            EXPECT_EQ(ai_current(guard)->target_entity, target);
        }
    }
}

// Turning toward a target turns it until it is ahead.
TEST_F(AiGoals, TurningToATargetTurnsUntilItIsAhead)
{
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    win_entity* target = scene.character("target", {100, 0, 0}, 0.0f, 20.0f);
    ai_add_goal(guard, AI_GOAL_TURN_TO_TARGET, target, 0, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), ACTION_LEFT);
    ai_place(target, {-100, 0, 0}, 0.0f);
    guard->win_ast->anim_input_flags = 0;
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), ACTION_RIGHT);
    EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_TURN_TO_TARGET});
    ai_place(target, {0, 0, -100}, 0.0f);
    guard->win_ast->anim_input_flags = 0;
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_input(guard), 0);
    EXPECT_TRUE(ai_goal_types(guard).empty());
}

// A flier in a standard attack keeps level with the middle of the player
// (half the player's radius above his feet) while its goal has a target.
TEST_F(AiGoals, AnAttackingFlierKeepsLevelWithThePlayersMiddle)
{
    const struct {
        const char* what;
        int32_t mobility;
        int32_t type_flags;
        int32_t reaction_flags;
        bool player;
        float velocity_y;
    } cases[] = {
        {"in a standard attack", AI_MOBILITY_FLY, ANIM_TYPE_ATTACKING, ANIM_REACTION_STANDARD_2,
         true, 10.0f},
        {"in a standard 3 attack", AI_MOBILITY_FLY, ANIM_TYPE_ATTACKING, ANIM_REACTION_STANDARD_3,
         true, 10.0f},
        {"no flier", 1, ANIM_TYPE_ATTACKING, ANIM_REACTION_STANDARD_1, true, 0.0f},
        {"not attacking", AI_MOBILITY_FLY, 0, ANIM_REACTION_STANDARD_1, true, 0.0f},
        {"another attack", AI_MOBILITY_FLY, ANIM_TYPE_ATTACKING, ANIM_REACTION_PROJECTILE_1, true,
         0.0f},
        {"no player", AI_MOBILITY_FLY, ANIM_TYPE_ATTACKING, ANIM_REACTION_STANDARD_1, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AiScene scene;
        win_ai* ai = scene.ai();
        ai->personality.mobility_type = c.mobility;
        // Its own half height is 4: the player's middle, 10 up, is above it.
        win_entity* bat = scene.character("bat", {0, 0, 0}, AI_FACE_NEG_Z, 8.0f, ai);
        bat->win_ast->win_anim_table_base_array[0].anim_type_flags = c.type_flags;
        bat->win_ast->win_anim_table_base_array[0].reaction_flags = c.reaction_flags;
        win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
        game_globals.player_character = c.player ? player : NULL;
        ai_add_goal(bat, AI_GOAL_TURN_TO_TARGET, player, 0, 0, 0, -1);
        ai_update_character(bat, 100.0f);
        EXPECT_FLOAT_EQ(bat->velocity.y, c.velocity_y);
    }
}

// Approaching runs at the target for the goal's time (point.x, in seconds)
// and ends once that time is up with the target within range of a sector;
// out of range it runs on. A target out of sight is approached by the map.
TEST_F(AiGoals, ApproachingRunsForItsTimeThenEndsWithinRange)
{
    AiScene scene;
    scene.environment(demo_ai_make_map("square"));
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_POS_X, 20.0f,
                                        scene.ai({sector(0, 150, -30, 30)}));
    win_entity* player = scene.character("player", {100, 0, 0}, 0.0f, 20.0f);
    const int32_t RUN = ACTION_UP | ACTION_A_BUTTON;
    ai_add_goal(guard, AI_GOAL_APPROACH_TARGET, player, 1.0f, 0, 0, -1);
    for (int frame = 0; frame < 2; ++frame) {
        guard->win_ast->anim_input_flags = 0;
        ai_update_character(guard, 500.0f);
        EXPECT_EQ(ai_input(guard), frame == 0 ? RUN : 0) << frame;
    }
    EXPECT_TRUE(ai_goal_types(guard).empty());

    // Out of range, the time up long ago, it runs on.
    ai_place(player, {190, 0, 0}, 0.0f);
    ai_add_goal(guard, AI_GOAL_APPROACH_TARGET, player, 0.0f, 0, 0, -1);
    for (int frame = 0; frame < 3; ++frame) {
        guard->win_ast->anim_input_flags = 0;
        ai_update_character(guard, 500.0f);
        EXPECT_EQ(ai_input(guard), RUN);
    }
    EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{AI_GOAL_APPROACH_TARGET});
    ai_clear_goals(guard);

    // Behind the guard and nearest the yard, it is approached by the map:
    // by the yard, the next node from the gate.
    ai_place(player, {-20, 0, 180}, 0.0f);
    ai_add_goal(guard, AI_GOAL_APPROACH_TARGET, player, 1.0f, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_APPROACH_TARGET, AI_GOAL_GO_TO_POINT_ALERT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, DEMO_AI_MAP_SIDE);
    ai_clear_goals(guard);

    // From the yard toward a player by the tower, unseen: by the gate.
    ai_place(guard, {0, 0, DEMO_AI_MAP_SIDE}, AI_FACE_NEG_Z);
    ai_place(player, {DEMO_AI_MAP_SIDE, 0, 20}, 0.0f);
    ai_add_goal(guard, AI_GOAL_APPROACH_TARGET, player, 1.0f, 0, 0, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_APPROACH_TARGET, AI_GOAL_GO_TO_POINT_ALERT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
}

// A sector holding the target answers its kind, which may be 0 (no weapon
// bits): such a sector holds the target like any other for every goal that
// asks.
TEST_F(AiGoals, ASectorOfKindZeroHoldsTheTargetLikeAnyOther)
{
    const struct {
        int32_t type;
        std::vector<int32_t> goals;
        int32_t input;
    } cases[] = {
        {AI_GOAL_HUNT_TARGET, {AI_GOAL_HUNT_TARGET, AI_GOAL_ATTACK}, 0},
        {AI_GOAL_ATTACK, {}, ANIM_INPUT_ATTACK},
        {AI_GOAL_FACE_ATTACK_SECTOR, {}, 0},
        {AI_GOAL_GO_TO_POINT_ALERT, {AI_GOAL_GO_TO_POINT_ALERT, AI_GOAL_ATTACK}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        AiScene scene;
        win_ai* ai = scene.ai({sector(0, 150, -30, 30)}, {0});
        ai->personality.attack_interval = 0.0f;
        win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, ai);
        win_entity* player = scene.character("player", {0, 0, -100}, 0.0f, 20.0f);
        game_globals.player_character = player;
        EXPECT_EQ(ai_find_attack_sector(guard, player), 0);
        ai_add_goal(guard, c.type, player, 0, 0, -300, -1);
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_goal_types(guard), c.goals);
        EXPECT_EQ(ai_input(guard), c.input);
    }
}

// An alert walk whose point is out of sight goes to the nearest node; on it,
// it gives the point up and heads on by the map toward the point of the
// goal below it, here from the yard toward the tower: by the gate.
TEST_F(AiGoals, AnAlertWalkOutOfSightHeadsOnByTheMap)
{
    AiScene scene;
    // A wall west of the yard hides the point beyond it.
    scene.environment(demo_ai_make_map("square"), {{{-50, 0, 150}, {-50, 0, 350}}});
    win_entity* guard = scene.character("guard", {0, 0, DEMO_AI_MAP_SIDE}, AI_FACE_NEG_Z, 20.0f,
                                        scene.ai());
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, DEMO_AI_MAP_SIDE, 0, 0, -1);
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, -100, 0, 300, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_GO_TO_POINT_ALERT, AI_GOAL_GO_TO_POINT_ALERT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
    EXPECT_FLOAT_EQ(ai_entity_ai(guard)->win_goal_entry_list->goal_point.x, DEMO_AI_MAP_SIDE);

    // From the yard toward a point by the gate: the gate is the next node.
    ai_clear_goals(guard);
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, 10, 0, 10, -1);
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, -100, 0, 300, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);

    // Off the node, it goes to the node first.
    ai_clear_goals(guard);
    ai_place(guard, {-30, 0, 230}, AI_FACE_NEG_Z);
    ai_add_goal(guard, AI_GOAL_GO_TO_POINT_ALERT, NULL, -100, 0, 300, -1);
    ai_update_character(guard, 100.0f);
    EXPECT_EQ(ai_goal_types(guard),
              (std::vector<int32_t>{AI_GOAL_GO_TO_POINT_ALERT, AI_GOAL_GO_TO_POINT_ALERT}));
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
    EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, DEMO_AI_MAP_SIDE);

    // Beside the gate, south of a wall that hides the point: to the gate.
    {
        AiScene south;
        south.environment(demo_ai_make_map("square"), {{{-100, 0, -50}, {300, 0, -50}}});
        win_entity* walker = south.character("walker", {20, 0, 20}, AI_FACE_NEG_Z, 10.0f,
                                             south.ai());
        ai_add_goal(walker, AI_GOAL_GO_TO_POINT_ALERT, NULL, 0, 0, -300, -1);
        ai_update_character(walker, 100.0f);
        EXPECT_EQ(ai_goal_types(walker),
                  (std::vector<int32_t>{AI_GOAL_GO_TO_POINT_ALERT, AI_GOAL_GO_TO_POINT_ALERT}));
        EXPECT_FLOAT_EQ(ai_current(walker)->goal_point.x, 0.0f);
        EXPECT_FLOAT_EQ(ai_current(walker)->goal_point.z, 0.0f);
    }
}

// A walk or run to a point out of sight, the character facing it, goes by
// the nearest node in sight: the same goal toward it, pushed.
TEST_F(AiGoals, AWalkToAPointOutOfSightGoesByTheNearestNode)
{
    for (int32_t type :
         {AI_GOAL_FACE_AND_WALK_TO_POINT, AI_GOAL_WALK_TO_POINT, AI_GOAL_RUN_TO_POINT}) {
        SCOPED_TRACE(type);
        AiScene scene;
        scene.environment(demo_ai_make_map("square"), {{{-100, 0, -50}, {300, 0, -50}}});
        win_entity* guard = scene.character("guard", {30, 0, 30}, AI_FACE_NEG_Z, 20.0f, scene.ai());
        ai_add_goal(guard, type, NULL, 30, 0, -300, -1);
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_input(guard), 0);
        EXPECT_EQ(ai_goal_types(guard), (std::vector<int32_t>{type, type}));
        EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.x, 0.0f);
        EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, 0.0f);
    }
}

// A map whose gate holds no way anywhere (each of its paths empty): the map
// goals of a guard on the gate find no hop and wander, and stay (a point-
// picking goal is done after); the rounds that draw the gate itself as where
// to go stand still.
TEST_F(AiGoals, WithoutAWayFromItsNodeAGuardWanders)
{
    AiScene scene;
    win_map* map = demo_ai_make_map("square");
    for (int32_t j = 0; j < DEMO_AI_MAP_NODES; ++j)
        map->node_array[0].path_array[j].node_idx_array_size = 0;
    scene.environment(map);
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    const struct {
        int32_t type;
        int32_t node;  // the goal's
    } cases[] = {
        {AI_GOAL_ROAM_NODES, 0},
        {AI_GOAL_SEEK_PLAYER, -1},  // toward the last node
        {AI_GOAL_PICK_RANDOM_NODE, -1},
        {AI_GOAL_WALK_TO_NODE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto inputs = outcomes_over_seeds(400, [&] {
            ai_add_goal(guard, c.type, NULL, 0, 0, 0, c.node);
            guard->win_ast->anim_input_flags = 0;
            ai_update_character(guard, 100.0f);
            const int32_t input = ai_input(guard);
            EXPECT_EQ(ai_goal_types(guard), std::vector<int32_t>{c.type});
            if (c.type == AI_GOAL_PICK_RANDOM_NODE) {
                ai_update_character(guard, 100.0f);
                EXPECT_TRUE(ai_goal_types(guard).empty());
            }
            ai_clear_goals(guard);
            return input;
        });
        for (int32_t input : {(int32_t)ACTION_UP, (int32_t)ACTION_LEFT, (int32_t)ACTION_RIGHT}) {
            int32_t rounds = 0;
            for (const auto& [seen, count] : inputs) {
                EXPECT_EQ(seen & ~(ACTION_UP | ACTION_LEFT | ACTION_RIGHT), 0) << seen;
                rounds += (seen & input) ? count : 0;
            }
            EXPECT_GT(rounds, 40) << "rounds with input " << input;
        }
    }
}

// A hunter that sees its target closes in by its sectors: it backs away from
// one too near for its lone sector, attacks one a sector holds once an
// attack is due, faces one within range and approaches one beyond.
TEST_F(AiGoals, AHunterInSightClosesInByItsSectors)
{
    const struct {
        const char* what;
        win_sector sector;
        float target_z;
        float since_attack;  // of an interval of 1 s
        int32_t pushed;
    } cases[] = {
        {"too near", sector(50, 150, -30, 30), -20, 5, AI_GOAL_RETREAT_FROM_POINT},
        {"held, an attack due", sector(0, 150, -30, 30), -100, 5, AI_GOAL_ATTACK},
        {"held, no attack due", sector(0, 150, -30, 30), -100, 0, AI_GOAL_FACE_ATTACK_SECTOR},
        {"within range, off the sector", sector(0, 150, 40, 60), -100, 5,
         AI_GOAL_FACE_ATTACK_SECTOR},
        {"out of range", sector(0, 150, -30, 30), -400, 5, AI_GOAL_APPROACH_TARGET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AiScene scene;
        win_ai* ai = scene.ai({c.sector});
        ai->personality.attack_interval = 1.0f;
        ai->personality.time_since_attack = c.since_attack;
        win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, ai);
        win_entity* player = scene.character("player", {0, 0, c.target_z}, 0.0f, 20.0f);
        game_globals.player_character = player;
        ai_add_goal(guard, AI_GOAL_HUNT_TARGET, player, 0, 0, 0, -1);
        ai_update_character(guard, 0.0f);
        EXPECT_EQ(ai_goal_types(guard), (std::vector<int32_t>{AI_GOAL_HUNT_TARGET, c.pushed}));
        if (c.pushed == AI_GOAL_RETREAT_FROM_POINT) {
            EXPECT_EQ(ai_current(guard)->target_entity, nullptr);
            EXPECT_FLOAT_EQ(ai_current(guard)->goal_point.z, c.target_z);
        } else {
            EXPECT_EQ(ai_current(guard)->target_entity, player);
        }
    }
}

// An attack strikes with a melee weapon or none, and with a ranged weapon
// once the character aims (it aims first); the weapon is the one of the
// holding sector's kind. Without a holding sector, or against a target that
// cannot be hurt now, it writes nothing and ends; a target too near for a
// lone sector is backed away from.
TEST_F(AiGoals, AnAttackStrikesOrAimsByItsWeapon)
{
    const int32_t AIM = ANIM_INPUT_AIM, ATTACK = ANIM_INPUT_ATTACK;
    const struct {
        const char* what;
        int32_t kind;        // of the guard's one sector (0 to 60, ahead)
        float target_z;      // straight ahead
        int32_t self_state;  // 0, or 1: aiming
        int32_t target_flags;
        int32_t input;
        std::vector<int32_t> goals;
    } cases[] = {
        {"bare-handed", AI_ATTACK_STANDARD_1, -40, 0, 0, ATTACK, {}},
        {"with a sword", AI_ATTACK_MELEE_1, -40, 0, 0, ATTACK, {}},
        {"with a sling: aims first",
         AI_ATTACK_PROJECTILE_1,
         -40,
         0,
         0,
         ACTION_UP | AIM,
         {AI_GOAL_ATTACK}},
        {"with a sling, aiming", AI_ATTACK_PROJECTILE_1, -40, 1, 0, ATTACK, {}},
        {"out of every sector", AI_ATTACK_MELEE_1, -100, 0, 0, 0, {}},
        {"an impervious target", AI_ATTACK_MELEE_1, -40, 0, 0x2, 0, {}},
        {"too near",
         AI_ATTACK_MELEE_1,
         -5,
         0,
         0,
         ACTION_UP,
         {AI_GOAL_ATTACK, AI_GOAL_RETREAT_FROM_POINT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AiScene scene;
        win_ai* ai = scene.ai({sector(10, 60, -30, 30)}, {c.kind});
        win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, ai, 2);
        guard->win_ast->win_anim_table_base_array[1].anim_type_flags = ANIM_TYPE_AIMING;
        guard->win_ast->current_anim_index = c.self_state;
        for (uint32_t flag : {ENTITY_FLAG_MELEE_1, ENTITY_FLAG_PROJECTILE_1}) {
            win_entity* weapon = malloc_win_entity(flag == ENTITY_FLAG_MELEE_1 ? "sword" : "sling");
            weapon->win_entity_type = WIN_ENTITY_TYPE_CHARACTER;
            weapon->u.win_character = malloc_win_character();
            weapon->win_entity_flag |= ENTITY_FLAG_WEAPON | flag;
            add_to_win_entity_list(&guard->child_entity_list, &guard->child_entity_list_size,
                                   weapon);
        }
        win_entity* target = scene.character("target", {0, 0, c.target_z}, 0.0f, 20.0f);
        target->win_ast->win_anim_table_base_array[0].anim_type_flags = c.target_flags;
        ai_add_goal(guard, AI_GOAL_ATTACK, target, 0, 0, 0, -1);
        guard->win_ast->anim_input_flags = ACTION_UP;
        ai_update_character(guard, 100.0f);
        EXPECT_EQ(ai_input(guard), c.input);
        EXPECT_EQ(ai_goal_types(guard), c.goals);
        if (c.input & ATTACK) {
            EXPECT_FLOAT_EQ(ai->personality.time_since_attack, 0.0f);
        }
    }
}

// When memory runs out, a character or a camera without goals stays
// without one, after an error line, and does nothing.
TEST_F(AiGoals, WithoutMemoryForAGoalNothingIsDone)
{
    LogCapture log;
    AiScene scene;
    win_entity* guard = scene.character("guard", {0, 0, 0}, AI_FACE_NEG_Z, 20.0f, scene.ai());
    heap_fail_nth_allocation(1);
    EXPECT_EQ(ai_update_character(guard, 100.0f), 1);
    heap_fail_nth_allocation(0);
    EXPECT_EQ(ai_current(guard), nullptr);
    EXPECT_TRUE(log.contains("Could not malloc_win_goal_entry."));
    EXPECT_FLOAT_EQ(ai_entity_ai(guard)->personality.time_since_attack, 0.0f);
}

}  // namespace
