/*
 * Tests the tail-animation module. It covers reading a tail file for each row of vk_tail_data from
 * the animation folder, refusing files of the wrong kind, track count or length, and putting hooks
 * on tail joints 21–25 of a pose. It also covers blending those joints toward the tail animation
 * and the per-frame update that fades the tail and draws the next one at random. The fixture
 * writes demo tail files into a temporary folder that SetUp names as the animation path.
 * write_all_tails loads them, so each test checks only its own log lines. Tests then set
 * vk_tail_state fields and game_time directly before calling the update or a hook, so the order
 * is: write files, call vk_tail_load, set the state, call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_anim.h"
#include "gameglobals.h"
#include "gametime.h"
#include "heap.h"
#include "rand_util.h"
#include "test_support.h"
#include "vk_tail.h"
#include "win_entity.h"
#include "win_math.h"

namespace {

// Each test starts and ends with global state reset, so vk_tail_data rows and vk_tail_state left
// by one test never reach the next.
class VkTail : public testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        // vk_tail_load looks for its files under this path; the expected messages show the path
        // joined to the row's file name with a backslash and '.trw'.
        snprintf(game_globals.animation_pathname, sizeof game_globals.animation_pathname, "%s",
                 dir.path().c_str());
    }
    void TearDown() override { test_reset_state(); }

    // The default of 26 tracks is the count the loader demands, so a smaller `tracks` writes a
    // file the loader refuses.
    void write_tail(const char* name, int32_t tracks = 26)
    {
        mow_anim* tail = demo_anim_make_tail(name, 0.5f);
        tail->mow_anim_begin_time = 200.0f;
        const int32_t made = tail->mow_track_array_size;
        tail->mow_track_array_size = tracks;  // the rest go unwritten
        EXPECT_EQ(demo_anim_write_file(dir.file(std::string(name) + ".trw").c_str(), tail), 1);
        // The made count is put back before the free, so free_mow_anim sees the anim as
        // demo_anim_make_tail built it.
        tail->mow_track_array_size = made;
        free_mow_anim(tail);
    }

    void write_all_tails()
    {
        for (const vk_tail_row& row : vk_tail_data)
            write_tail(row.filename);
        ASSERT_EQ(vk_tail_load(), 1);
        // Clearing after the load leaves each test to check only the log lines its own calls
        // produce.
        log.clear();
    }

    TempDir dir;
    LogCapture log;
};

// The player: a character whose state table has a state that asks for the
// tail (0, the first state counts too) and one without it (1), with a pose
// of 26 joints.
struct TailPlayer {
    win_entity* entity = malloc_win_entity("player");
    TailPlayer()
    {
        entity->win_ast = malloc_win_ast("player");
        entity->win_ast->win_anim_table_base_array = malloc_win_anim_table_base_array(2);
        entity->win_ast->win_anim_table_base_array_size = 2;
        entity->win_ast->win_anim_table_base_array[0].anim_type_flags = VK_TAIL_STATE_FLAG;
        wants_tail(false);
    }
    ~TailPlayer() { free_win_entity(entity); }
    void wants_tail(bool on) { entity->win_ast->current_anim_index = on ? 0 : 1; }
};

}  // namespace

TEST_F(VkTail, TheTailAnimationsAreReadAndReleased)
{
    for (const vk_tail_row& row : vk_tail_data)
        write_tail(row.filename);
    // Counted after the files are written, so any descriptor the load leaves open shows up as a
    // difference.
    const int files = test_open_descriptors();
    EXPECT_EQ(vk_tail_load(), 1);
    EXPECT_EQ(test_open_descriptors(), files) << "every file read is closed";
    for (const vk_tail_row& row : vk_tail_data) {
        SCOPED_TRACE(row.filename);
        ASSERT_NE(row.anim, nullptr);
        EXPECT_EQ(row.anim->mow_track_array_size, 26);
        // write_tail set the begin time to 200, so the demo tail ends at 1000.
        EXPECT_EQ(row.duration, 800.0f);  // end time less begin time
    }
    EXPECT_EQ(vk_tail_state.cur_vk_tail_data, &vk_tail_data[2]);  // the last one read
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(vk_tail_free(), 1);
    EXPECT_EQ(vk_tail_data[0].anim, nullptr);
    EXPECT_EQ(vk_tail_state.cur_vk_tail_data, nullptr);
}

TEST_F(VkTail, ATailThatCannotBeReadIsLeftOut)
{
    write_tail(vk_tail_data[0].filename);
    write_tail(vk_tail_data[1].filename);
    // Cutting the last byte makes row 1's file too short to read whole; row 2 is never written, so
    // it is missing.
    std::string broken = dir.file(std::string(vk_tail_data[1].filename) + ".trw");
    std::string bytes = read_host_file(broken);
    dir.write(std::string(vk_tail_data[1].filename) + ".trw", bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(vk_tail_load(), 0);
    EXPECT_NE(vk_tail_data[0].anim, nullptr);
    EXPECT_EQ(vk_tail_data[1].anim, nullptr);
    EXPECT_EQ(vk_tail_data[2].anim, nullptr);
    // The current row is the last one read successfully, here row 0, and not a failed row after
    // it.
    EXPECT_EQ(vk_tail_state.cur_vk_tail_data, &vk_tail_data[0]);
    std::vector<std::string> errors = log.errors();
    // The load goes on past the failed row, so the last two lines come in row order: the read
    // failure of row 1, then the missing row 2.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "Could not read_mow_anim_bin for '" + dir.path() + "\\" +
                                             vk_tail_data[1].filename + ".trw'");
    EXPECT_EQ(errors.back(),
              "Could not find '" + dir.path() + "\\" + vk_tail_data[2].filename + ".trw'");
}

// A tail file of another type or version, or one too short for its header
// (of no type), is left out with a line that says which.
TEST_F(VkTail, ATailOfAnotherKindIsLeftOutWithItsReason)
{
    for (const vk_tail_row& row : vk_tail_data)
        write_tail(row.filename);
    const std::string d = dir.path() + "\\";
    // Overwrites one byte of a written file, or, for an offset past its end such as npos, cuts the
    // file to 10 bytes.
    auto damage = [&](const vk_tail_row& row, size_t at, char value) {
        const std::string name = std::string(row.filename) + ".trw";
        std::string bytes = read_host_file(dir.file(name));
        if (at < bytes.size())
            bytes[at] = value;
        else
            bytes.resize(10);
        dir.write(name, bytes);
    };
    damage(vk_tail_data[0], 64, 60);   // the type word
    damage(vk_tail_data[1], 68, 107);  // the version word
    // Ten bytes cannot hold the word at offset 64, so the loader reports the type as 0.
    damage(vk_tail_data[2], std::string::npos, 0);
    EXPECT_EQ(vk_tail_load(), 0);
    for (const vk_tail_row& row : vk_tail_data)
        EXPECT_EQ(row.anim, nullptr) << row.filename;
    const std::vector<std::string> errors = log.errors();
    // Each reason is searched for anywhere in the log, since the loader may log more lines than
    // these.
    for (const std::string& line :
         {"Bad file type 60, expected 61 for '" + d + vk_tail_data[0].filename + ".trw'",
          "Bad file version 107, expected 108 for '" + d + vk_tail_data[1].filename + ".trw'",
          "Bad file type 0, expected 61 for '" + d + vk_tail_data[2].filename + ".trw'"})
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << line;
}

TEST_F(VkTail, ATailWithoutTheTailTracksOrWithoutLengthIsLeftOut)
{
    write_tail(vk_tail_data[0].filename, 25);
    mow_anim* still = demo_anim_make_tail(vk_tail_data[1].filename, 0.5f);
    // A begin time half a millisecond before the end gives a 0.5 ms animation, under the 1 ms the
    // loader requires.
    still->mow_anim_begin_time = still->mow_anim_end_time - 0.5f;
    ASSERT_EQ(demo_anim_write_file(dir.file(std::string(vk_tail_data[1].filename) + ".trw").c_str(),
                                   still),
              1);
    free_mow_anim(still);
    write_tail(vk_tail_data[2].filename);
    // Counted before the load, so after vk_tail_free the count matches only if the refused
    // animations were freed during the load.
    const int64_t blocks = heap_live_blocks();
    EXPECT_EQ(vk_tail_load(), 0);
    EXPECT_EQ(vk_tail_data[0].anim, nullptr);
    EXPECT_EQ(vk_tail_data[1].anim, nullptr);
    EXPECT_NE(vk_tail_data[2].anim, nullptr);
    EXPECT_EQ(vk_tail_free(), 1);
    EXPECT_EQ(heap_live_blocks(), blocks) << "what was left out is gone";
    std::string d = dir.path() + "\\";
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Tail animation '" + d +
                      "vk_tail_animation.trw' has 25 tracks and lasts "
                      "800.000000 ms; the tail needs 26 tracks and at least 1 ms",
                  "Tail animation '" + d +
                      "vk_tail_anim_side_to_side.trw' has 26 tracks and "
                      "lasts 0.500000 ms; the tail needs 26 tracks and at least 1 ms"}));
}

TEST_F(VkTail, WithNoTailLoadedTheTailStaysOff)
{
    EXPECT_EQ(vk_tail_free(), 1) << "nothing to free is no failure";
    EXPECT_EQ(vk_tail_load(), 0);
    EXPECT_EQ(log.errors().size(), 3u);  // one line for each missing file
    log.clear();
    TailPlayer player;
    for (int frame = 0; frame < 3; ++frame) {
        game_time += 16.0f;
        // With no tail loaded, the update answers 0 on every frame but logs nothing.
        EXPECT_EQ(vk_tail_update_transition_state(player.entity), 0);
    }
    EXPECT_TRUE(log.errors().empty());
    mow_track_augment* pose = malloc_mow_track_augment_array(26);
    EXPECT_EQ(vk_tail_set_anim_hook(pose, 26), 0);
    EXPECT_EQ(pose[21].mow_augment_callback, nullptr);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Cannot vk_tail_set_anim_hook with NULL cur_vk_tail_data."});
    // Hooks a pose kept from before leave its joints as animated.
    pose[21].mow_augment_xform.ry = 0.4f;
    pose[21].mow_augment_matrix.m[3][0] = 7.0f;
    win_matrix43 parent = {};
    // With nothing current, the hook still answers 1 and writes neither the joint's turn nor its
    // world matrix.
    EXPECT_EQ(vk_tail_1_funct(pose, &parent), 1);
    EXPECT_EQ(pose[21].mow_augment_xform.ry, 0.4f);
    EXPECT_EQ(pose[21].mow_augment_matrix.m[3][0], 7.0f);
    free_mow_track_augment_array(pose, 26);
}

TEST_F(VkTail, TheHooksGoOnTheTailJointsOfAPoseThatHasThem)
{
    write_all_tails();
    mow_track_augment* pose = malloc_mow_track_augment_array(26);
    // On a 26-joint pose, the hooks go on the last five joints in order: joint 21 gets
    // vk_tail_1_funct, through joint 25 with vk_tail_5_funct.
    EXPECT_EQ(vk_tail_set_anim_hook(pose, 26), 1);
    const mow_augment_callback_funct hooks[] = {vk_tail_1_funct, vk_tail_2_funct, vk_tail_3_funct,
                                                vk_tail_4_funct, vk_tail_5_funct};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pose[21 + i].mow_augment_callback, hooks[i]);
    EXPECT_EQ(pose[20].mow_augment_callback, nullptr);
    free_mow_track_augment_array(pose, 26);

    mow_track_augment* short_pose = malloc_mow_track_augment_array(25);
    // A pose with fewer joints than the tail needs gets no hooks and is only warned of, not logged
    // as an error.
    EXPECT_EQ(vk_tail_set_anim_hook(short_pose, 25), 0);
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"No tail hooks on a pose of 25 joints: the tail needs 26"});
    free_mow_track_augment_array(short_pose, 25);

    win_matrix43 parent = {};
    // Each null argument is refused with 0 and one error line naming the function and the
    // argument, in call order.
    EXPECT_EQ(vk_tail_set_anim_hook(nullptr, 26), 0);
    EXPECT_EQ(vk_tail_1_funct(nullptr, &parent), 0);
    EXPECT_EQ(vk_tail_5_funct(pose, nullptr), 0);
    EXPECT_EQ(transition_vk_tail(21, nullptr), 0);
    EXPECT_EQ(vk_tail_update_transition_state(nullptr), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Cannot vk_tail_set_anim_hook with NULL mow_track_augment_array.",
                                "Cannot vk_tail_1_funct with NULL mow_track_augment_array.",
                                "Cannot vk_tail_5_funct with NULL parent_matrix.",
                                "Cannot transition_vk_tail with NULL mow_track_augment_array.",
                                "Cannot vk_tail_update_transition_state with NULL win_entity."}));
}

TEST_F(VkTail, AHookBlendsTheJointsTurnTowardTheTailAnimation)
{
    write_all_tails();
    // The demo tail's track 21 turns about y to 0.1 at 250 ms of its time
    // line, which begins at 200 ms; track 22 to 0.2 at 300 ms.
    vk_tail_state.tail_anim_time = 50.0f;
    // With tail_anim_time 50 on a timeline that begins at 200, tracks are sampled at 250 ms. A
    // weight of 0.25 gives the tail a quarter of the turn and the pose three quarters, so joint 21
    // ends at 0.75 × 0.4 + 0.25 × 0.1 = 0.325.
    vk_tail_state.tail_blend_weight = 0.25f;
    mow_track_augment* pose = malloc_mow_track_augment_array(26);
    for (int j : {21, 22}) {
        pose[j].mow_augment_xform = {1.0f, 2.0f, 3.0f, 0.2f, 0.4f, 0.0f, 1.0f, 1.0f, 1.0f, 0x3b};
        // Each joint matrix is the identity moved 10 along x, which gives the expected world x of
        // 1 + 10 = 11.
        pose[j].mow_augment_joint_matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}}, 0x08};
    }
    win_matrix43 parent = {};
    ASSERT_EQ(vk_tail_1_funct(pose, &parent), 1);
    ASSERT_EQ(vk_tail_2_funct(pose, &parent), 1);
    struct Expected {
        int joint;
        double ry;
    };
    // Track 22 is only part of the way to its 0.2 at 250 ms: 0.2 × 250/300 ≈ 0.167. Blended, that
    // gives 0.3 + 0.0417 ≈ 0.342.
    for (const Expected& e : {Expected{21, 0.75 * 0.4 + 0.25 * 0.1},
                              Expected{22, 0.75 * 0.4 + 0.25 * 0.2 * 250.0 / 300.0}}) {
        SCOPED_TRACE(e.joint);
        const win_xform& local = pose[e.joint].mow_augment_xform;
        EXPECT_NEAR(local.rx, 0.15, 1e-6);  // the tail does not turn about x
        EXPECT_NEAR(local.ry, e.ry, 1e-6);
        EXPECT_EQ(local.rz, 0.0f);
        EXPECT_EQ(local.tx, 1.0f);
        // The blend sets one more bit in attrib: 0x3b becomes 0x3f.
        EXPECT_EQ(local.attrib, 0x3f);
        // About x by 0.15, then about y, then to (1, 2, 3) and 10 along x.
        double cx = std::cos(0.15), sx = std::sin(0.15), cy = std::cos(e.ry), sy = std::sin(e.ry);
        const double expected[4][3] = {
            {cy, 0.0, -sy}, {sx * sy, cx, sx * cy}, {cx * sy, -sx, cx * cy}, {11.0, 2.0, 3.0}};
        const win_matrix43& world = pose[e.joint].mow_augment_matrix;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(world.m[i][k], expected[i][k], 1e-5) << i << "," << k;
    }
    // A track the tail animation does not have leaves the joint as it was.
    const int32_t tracks = vk_tail_state.cur_vk_tail_data->anim->mow_track_array_size;
    const win_xform before = pose[20].mow_augment_xform;
    // -1 and the track count lie just outside 0 to count − 1. Each is refused with 0 and one
    // logged line, and the joint keeps its turn.
    for (int32_t track : {-1, tracks}) {
        EXPECT_EQ(transition_vk_tail(track, &pose[20]), 0) << track;
        EXPECT_EQ(pose[20].mow_augment_xform.ry, before.ry) << track;
    }
    const std::string name = vk_tail_state.cur_vk_tail_data->filename;
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"Bad tail track = -1 for '" + name + "'",
                                                      "Bad tail track = " + std::to_string(tracks) +
                                                          " for '" + name + "'"}));
    free_mow_track_augment_array(pose, 26);
}

TEST_F(VkTail, TheBlendFadesOutAndInOver250Milliseconds)
{
    write_all_tails();
    TailPlayer player;
    struct Frame {
        float ms;
        bool wanted;
        int32_t state;
        float weight;
    };
    // In this table the states run 0 off, 1 fading in, 2 on and 3 fading out, and the weight moves
    // 0.4 per 100 ms, a whole fade in 250 ms. Frame 2 gives 1.0 − 100/250 = 0.6. At frame 4, 0.2 −
    // 0.4 stops at 0 and the state turns off. A request that changes during a fade does not cut
    // the fade short.
    const Frame frames[] = {
        {0.0f, false, 3, 1.0f},  // on at start: the fade out begins
        {100.0f, false, 3, 0.6f},
        {100.0f, true, 3, 0.2f},  // a fade runs to its end
        {100.0f, true, 0, 0.0f},
        {20.0f, true, 1, 0.0f},  // off, then the fade in begins
        {100.0f, false, 1, 0.4f},
        {100.0f, false, 1, 0.8f},
        {100.0f, false, 2, 1.0f},
        {10.0f, true, 2, 1.0f},
        {10.0f, false, 3, 1.0f},
        {250.0f, false, 0, 0.0f},  // a fade whose time runs out exactly is over
    };
    game_time = 1000.0f;
    // The first frame then sees no elapsed time; each update sets tail_last_time to game_time, so
    // the next frame measures from it.
    vk_tail_state.tail_last_time = game_time;
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(++n);
        game_time += f.ms;
        player.wants_tail(f.wanted);
        EXPECT_EQ(vk_tail_update_transition_state(player.entity), 1);
        EXPECT_EQ(vk_tail_state.vk_tail_state, f.state);
        EXPECT_NEAR(vk_tail_state.tail_blend_weight, f.weight, 1e-6);
        EXPECT_EQ(vk_tail_state.tail_last_time, game_time);
    }
    // A state the update does not know, such as 9, makes it answer 0 and log the value.
    vk_tail_state.vk_tail_state = 9;
    EXPECT_EQ(vk_tail_update_transition_state(player.entity), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Unknown vk_tail_state = 9"});
}

TEST_F(VkTail, ARunThroughTailGivesWayToOneDrawnAtRandom)
{
    write_all_tails();
    TailPlayer player;
    // The draws to come, read ahead from the same seed.
    rand_util_srand(77);
    std::vector<float> draws;
    for (int i = 0; i < 12; ++i)
        draws.push_back((float)rand_util_rand() / 32767.0f);
    // Reseeding puts the update's own draws back at the start of the same sequence, so the update
    // draws the value read ahead for its pass.
    rand_util_srand(77);
    vk_tail_state.tail_last_time = game_time = 0.0f;
    for (float r : draws) {
        SCOPED_TRACE(r);
        vk_tail_state.tail_anim_time = 700.0f;
        game_time += 350.0f;  // 1050 ms into a tail of 800: 250 into the next
        EXPECT_EQ(vk_tail_update_transition_state(player.entity), 1);
        // The draws are split in thirds: up to 0.3333 picks row 2, up to 0.6666 picks row 0, and
        // above that row 1. For example, r = 0.5 picks row 0.
        const int expected = r <= 0.3333f ? 2 : r <= 0.6666f ? 0 : 1;
        EXPECT_EQ(vk_tail_state.cur_vk_tail_data, &vk_tail_data[expected]);
        EXPECT_EQ(vk_tail_state.tail_anim_time, 250.0f);
    }

    // A tail that has just reached its end shows its last pose; the next
    // begins after it.
    const vk_tail_row* playing = vk_tail_state.cur_vk_tail_data;
    // 700 + 100 lands exactly on the 800 ms end, which is not past it, so no new tail is drawn and
    // the time stays at 800.
    vk_tail_state.tail_anim_time = 700.0f;
    game_time += 100.0f;
    EXPECT_EQ(vk_tail_update_transition_state(player.entity), 1);
    EXPECT_EQ(vk_tail_state.cur_vk_tail_data, playing);
    EXPECT_EQ(vk_tail_state.tail_anim_time, 800.0f);

    // With only the side-to-side tail, every draw picks it.
    free_mow_anim(vk_tail_data[0].anim);
    free_mow_anim(vk_tail_data[2].anim);
    vk_tail_data[0].anim = vk_tail_data[2].anim = nullptr;
    // 799 + 2 = 801 passes the 800 ms end by 1, so the next tail starts 1 ms in, and only row 1 is
    // left to draw.
    for (int i = 0; i < 6; ++i) {
        vk_tail_state.tail_anim_time = 799.0f;
        game_time += 2.0f;
        EXPECT_EQ(vk_tail_update_transition_state(player.entity), 1);
        EXPECT_EQ(vk_tail_state.cur_vk_tail_data, &vk_tail_data[1]);
        EXPECT_EQ(vk_tail_state.tail_anim_time, 1.0f);
    }
    EXPECT_TRUE(log.errors().empty());

    // With none left to draw, the update says so and answers 0.
    free_mow_anim(vk_tail_data[1].anim);
    vk_tail_data[1].anim = nullptr;
    vk_tail_state.tail_anim_time = 799.0f;
    game_time += 2.0f;
    EXPECT_EQ(vk_tail_update_transition_state(player.entity), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Could get the next random tail animation."});
}
