/*
 * Tests the loader that fills a state table's animation slots from .trw files in a directory and
 * shares each loaded animation through a global reference-counted list. TestTable builds the
 * table, and write_anim writes the demo wave into the fixture's temporary directory before each
 * load. The tests check reference counts, list size, logged notices, warnings and errors, and heap
 * block counts for anim_io_load_ast_anims, anim_load_anim, anim_io_reset and the two index
 * resolvers. SetUp and TearDown both call test_reset_state, so each test starts and ends from the
 * same shared state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anim_io.h"
#include "demo_anim.h"
#include "heap.h"
#include "list_fault.h"
#include "test_support.h"

namespace {

// A state table as its loader leaves it: the animation names, as many empty
// slots, and the states with their animation indexes and times.
struct TestTable {
    // Owned by this wrapper until release(), and null afterwards so the destructor does not free
    // it a second time.
    win_ast* table = nullptr;
    explicit TestTable(std::vector<const char*> names, std::vector<win_anim_table_base> states = {})
    {
        // Every table is named "guard", and that is the name the expected log lines quote.
        table = malloc_win_ast("guard");
        int32_t n = (int32_t)names.size();
        table->mow_anim_filename_array = malloc_win_filename_ptr_array(n);
        table->mow_anim_filename_array_size = n;
        for (int32_t i = 0; i < n; ++i)
            table->mow_anim_filename_array[i] = names[i] ? STRDUP(names[i]) : nullptr;
        // There is one slot per name, and all start empty; the loader fills them and the tests
        // read them back.
        table->mow_anim_ptr_array = malloc_mow_anim_ptr_array(n);
        table->mow_anim_ptr_array_size = n;
        // Without states the state array is left as the allocator leaves it, so every test that
        // reads state(0) passes one.
        if (!states.empty()) {
            table->win_anim_table_base_array = malloc_win_anim_table_base_array(
                (int32_t)states.size());
            table->win_anim_table_base_array_size = (int32_t)states.size();
            std::copy(states.begin(), states.end(), table->win_anim_table_base_array);
        }
    }
    ~TestTable() { release(); }
    // Frees the table, which drops its references.
    void release()
    {
        if (table) {
            // free_win_ast must report 1 for every table, so tests that alter a table's slot array
            // put it back before release.
            EXPECT_EQ(free_win_ast(table), 1);
        }
        table = nullptr;
    }
    // There is no bounds check, so callers pass only indexes of states they supplied.
    const win_anim_table_base& state(int i) const { return table->win_anim_table_base_array[i]; }
};

// A state of the default template with an animation and a stretch.
win_anim_table_base state_of(int32_t anim_index, float begin_time, float end_time)
{
    // Starts from the type's template so every field a test does not set keeps its default value.
    win_anim_table_base state = *(const win_anim_table_base*)win_anim_table_base_desc.templ;
    state.mow_anim_index = anim_index;
    state.begin_time = begin_time;
    state.end_time = end_time;
    return state;
}

class AnimIo : public testing::Test {
protected:
    void SetUp() override { test_reset_state(); }
    void TearDown() override { test_reset_state(); }

    // Writes the demo wave (two tracks) as `file`.trw, storing `name` (the
    // file's base name when NULL), stretched to `end_time`, without its
    // tracks when `trackless`.
    void write_anim(const char* file, const char* name = nullptr, float end_time = 1000.0f,
                    bool trackless = false)
    {
        // The stored name comes from name when one is given and from the file's base name
        // otherwise; the file on disk is always named after file.
        mow_anim* anim = demo_anim_make_wave(name ? name : file);
        anim->mow_anim_end_time = end_time;
        if (trackless) {
            // Frees the tracks and zeroes both the pointer and the size so the written animation
            // has none and free_mow_anim does not touch them again.
            free_mow_track_array(anim->mow_track_array, anim->mow_track_array_size);
            anim->mow_track_array = nullptr;
            anim->mow_track_array_size = 0;
        }
        std::string path = dir.file(std::string(file) + ".trw");
        // Once written, the in-memory animation is freed, so only the file is left for the loader
        // to read.
        EXPECT_EQ(demo_anim_write_file(path.c_str(), anim), 1);
        free_mow_anim(anim);
    }

    TempDir dir;
    LogCapture log;
};

}  // namespace

TEST_F(AnimIo, TablesThatNameOneAnimationShareIt)
{
    write_anim("wave");
    // Both tables name the same file, so the second load should find it in the list instead of
    // reading it again, as the single notice below confirms.
    TestTable first({"wave"}), second({"wave"});
    ASSERT_EQ(anim_io_load_ast_anims(first.table, 2, dir.path().c_str()), 1);
    ASSERT_EQ(anim_io_load_ast_anims(second.table, 2, dir.path().c_str()), 1);
    mow_anim* wave = first.table->mow_anim_ptr_array[0];
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(second.table->mow_anim_ptr_array[0], wave);
    EXPECT_EQ(wave->mow_anim_ref_cnt, 3);  // the list and each table
    EXPECT_EQ(anim_io_global_mow_anim_list, wave);
    EXPECT_EQ(anim_io_global_mow_anim_list_size, 1);
    EXPECT_EQ(log.notices(),
              std::vector<std::string>{"Reading TRW '" + dir.path() + "\\wave.trw'"});

    // Releasing both tables gives the counts back: the list alone holds it.
    first.release();
    second.release();
    // Count 1 is the list's own reference, because releasing the tables does not take the
    // animation off the list.
    EXPECT_EQ(wave->mow_anim_ref_cnt, 1);
    EXPECT_EQ(anim_io_global_mow_anim_list_size, 1);
    EXPECT_TRUE(log.errors().empty());

    // A file whose stored name is not its base name is read again.
    write_anim("walk", "walk_cycle");
    // Both names point at one file whose stored name is walk_cycle, so each is read anew: the list
    // grows from 1 to 3 and the two slots differ.
    TestTable third({"walk", "walk"});
    // An expected track count of -1 accepts any number of tracks.
    ASSERT_EQ(anim_io_load_ast_anims(third.table, -1, dir.path().c_str()), 1);
    EXPECT_NE(third.table->mow_anim_ptr_array[0], third.table->mow_anim_ptr_array[1]);
    EXPECT_EQ(anim_io_global_mow_anim_list_size, 3);
}

TEST_F(AnimIo, TheResetReleasesEveryListedAnimationHeldOrNot)
{
    write_anim("wave");
    write_anim("walk");
    // Taken after the files are written so that only the loader's blocks are compared.
    const int64_t before = heap_live_blocks();
    mow_anim* held = anim_load_anim(dir.file("wave.trw").c_str());
    ASSERT_NE(held, nullptr);  // the caller's reference and the list's
    ASSERT_NE(anim_load_anim(dir.file("walk.trw").c_str()), nullptr);
    // held still carries the caller's reference, yet the reset frees it too, bringing live blocks
    // back to the starting count.
    anim_io_reset();
    EXPECT_EQ(anim_io_global_mow_anim_list, nullptr);
    EXPECT_EQ(anim_io_global_mow_anim_list_size, 0);
    EXPECT_EQ(heap_live_blocks(), before);
}

// An animation the list does not take is freed, and its table's slot stays
// empty.
TEST_F(AnimIo, AnAnimationTheListDoesNotTakeIsFreed)
{
    write_anim("wave");
    const int64_t before = heap_live_blocks();
    // Makes the next list insertion of a mow_anim fail, so the animation just read has to be freed
    // by the loader.
    list_fault_fail_next_add("mow_anim");
    EXPECT_EQ(anim_load_anim(dir.file("wave.trw").c_str()), nullptr);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Unable to add mow_animation wave to global list."});
    EXPECT_EQ(anim_io_global_mow_anim_list, nullptr);
    EXPECT_EQ(anim_io_global_mow_anim_list_size, 0);
    EXPECT_EQ(heap_live_blocks(), before);

    TestTable table({"wave"});
    list_fault_fail_next_add("mow_anim");
    // Cleared only after arming the fault, since the earlier error has already been checked.
    log.clear();
    // The table load logs the list failure followed by its own summary error, and returns 0.
    EXPECT_EQ(anim_io_load_ast_anims(table.table, 2, dir.path().c_str()), 0);
    EXPECT_EQ(table.table->mow_anim_ptr_array[0], nullptr);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{"Unable to add mow_animation wave to global list.",
                                        "Could not load all animations"}));
}

TEST_F(AnimIo, StateTimesAreBroughtIntoTheAnimation)
{
    write_anim("long", nullptr, 2000.0f);
    struct Case {
        const char* what;
        win_anim_table_base state;
        float begin_time, end_time;
        std::vector<std::string> warnings;
    };
    // Every clamp warning ends with the table's name.
    const std::string after = ", 'guard'";
    // A begin time of -1 or an end time of -1 replaces both times with the full stretch, 0 to
    // 2000. Times inside the animation are kept even when begin exceeds end, as with 300 and 100.
    // Each out-of-range time is clamped on its own, with its own warning. An anim index of -1, or
    // index 1 in a one-name table, leaves both times as given.
    const Case cases[] = {
        {"no begin time: the whole animation", state_of(0, -1.0f, 500.0f), 0.0f, 2000.0f, {}},
        {"no end time", state_of(0, 300.0f, -1.0f), 0.0f, 2000.0f, {}},
        {"inside", state_of(0, 300.0f, 100.0f), 300.0f, 100.0f, {}},
        {"begin past the end",
         state_of(0, 3000.0f, 1000.0f),
         2000.0f,
         1000.0f,
         {"Anim table's begin time 3000.000000 too large (max = 2000.000000), setting to maximum "
          "time" +
          after}},
        {"both past the end",
         state_of(0, 3000.0f, 3000.0f),
         2000.0f,
         2000.0f,
         {"Anim table's begin time 3000.000000 too large (max = 2000.000000), setting to maximum "
          "time" +
              after,
          "Anim table's end time 3000.000000 too large (max = 2000.000000), setting to maximum "
          "time" +
              after}},
        {"both before the begin",
         state_of(0, -5.0f, -2.0f),
         0.0f,
         0.0f,
         {"Anim table's begin time -5.000000 too small (min = 0.000000), setting to default "
          "minimum time" +
              after,
          "Anim table's end time -2.000000 too small (min = 0.000000), setting to minimum time" +
              after}},
        {"no animation", state_of(-1, -1.0f, -1.0f), -1.0f, -1.0f, {}},
        {"an animation the table does not have",
         state_of(1, 5.0f, 6.0f),
         5.0f,
         6.0f,
         {"State 0 of 'guard' names animation 1 of 1."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh table, because the load rewrites its state's times.
        TestTable table({"long"}, {c.state});
        log.clear();
        // Clamping warns but never makes the load fail.
        ASSERT_EQ(anim_io_load_ast_anims(table.table, -1, dir.path().c_str()), 1);
        EXPECT_EQ(table.state(0).begin_time, c.begin_time);
        EXPECT_EQ(table.state(0).end_time, c.end_time);
        EXPECT_EQ(log.warnings(), c.warnings);
    }
}

TEST_F(AnimIo, EveryNameIsTriedBeforeTheTableFails)
{
    write_anim("wave");
    write_anim("trackless", nullptr, 1000.0f, true);
    const std::string missing = dir.path() + "\\missing.trw";
    // Far past the limit, because the name alone already fills a whole path.
    std::string long_name(ANIM_IO_PATH_SIZE, 'n');
    // The longest name a path holds: the directory, "\\", the name, ".trw".
    const std::string longest(ANIM_IO_PATH_SIZE - 1 - dir.path().size() - 5, 'n');
    const std::string one_more = longest + "n";
    struct Case {
        const char* what;
        std::vector<const char*> names;
        int32_t expected_num_tracks;
        std::vector<std::string> errors;  // none: the table loads
    };
    // A missing file followed by wave still loads wave, so every name is tried; each failure logs
    // its own error, followed by one summary. An expected count of 0 accepts the trackless file,
    // and 2 rejects it.
    const Case cases[] = {
        {"any track count", {"wave", "trackless"}, -1, {}},
        {"no tracks expected", {"trackless"}, 0, {}},
        {"the joints of the model expected",
         {"wave", "trackless"},
         2,
         {"win_track_array_size (0) from 'guard' does not match expected_num_tracks (2).",
          "Could not load all animations"}},
        {"a missing file",
         {"missing", "wave"},
         2,
         {"Could not find '" + missing + "' for reading", "Could not load all animations"}},
        {"a missing name",
         {"wave", nullptr},
         2,
         {"Animation name 1 of 'guard' is NULL.", "Could not load all animations"}},
        {"the longest path",
         {longest.c_str()},
         -1,
         {"Could not find '" + dir.path() + "\\" + longest + ".trw' for reading",
          "Could not load all animations"}},
        {"a path one too long",
         {one_more.c_str()},
         -1,
         {"Animation path '" + dir.path() + "\\" + one_more + ".trw' is too long.",
          "Could not load all animations"}},
        {"a path too long",
         {long_name.c_str()},
         -1,
         {"Animation path '" + dir.path() + "\\" + long_name + ".trw' is too long.",
          "Could not load all animations"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state's begin time of -1 becomes 0 only when the whole load succeeds.
        TestTable table(c.names, {state_of(0, -1.0f, -1.0f)});
        log.clear();
        EXPECT_EQ(anim_io_load_ast_anims(table.table, c.expected_num_tracks, dir.path().c_str()),
                  c.errors.empty() ? 1 : 0);
        EXPECT_EQ(log.errors(), c.errors);
        // Whatever loaded stays in its slot, counted; on failure the states'
        // times are left alone.
        for (int32_t i = 0; i < table.table->mow_anim_ptr_array_size; ++i) {
            // Names and slots have the same count here, so c.names[i] is in range; a wave slot is
            // filled even when another name failed.
            if (c.names[i] && std::string(c.names[i]) == "wave") {
                EXPECT_NE(table.table->mow_anim_ptr_array[i], nullptr);
            }
        }
        EXPECT_EQ(table.state(0).begin_time, c.errors.empty() ? 0.0f : -1.0f);
    }

    // A table with fewer slots than names is refused before anything loads.
    TestTable short_of_slots({"wave", "wave"});
    // Shrinks the slot count below the name count of 2.
    short_of_slots.table->mow_anim_ptr_array_size = 1;
    log.clear();
    EXPECT_EQ(anim_io_load_ast_anims(short_of_slots.table, -1, dir.path().c_str()), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "win_ast 'guard' has 1 animation slots for 2 animation names.",
                                "Could not load all animations"}));
    // Restored before the next check so the table matches its allocation again.
    short_of_slots.table->mow_anim_ptr_array_size = 2;
    // One without its slot array has none.
    mow_anim_ptr* slots = short_of_slots.table->mow_anim_ptr_array;
    // The slots are set aside and put back afterwards so that release still frees them.
    short_of_slots.table->mow_anim_ptr_array = nullptr;
    log.clear();
    EXPECT_EQ(anim_io_load_ast_anims(short_of_slots.table, -1, dir.path().c_str()), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "win_ast 'guard' has 0 animation slots for 2 animation names.",
                                "Could not load all animations"}));
    short_of_slots.table->mow_anim_ptr_array = slots;
}

TEST_F(AnimIo, NamesResolveToIndexes)
{
    // Matching is exact and case-sensitive.
    TestTable table({"idle", "walk", "Run"});
    const struct {
        const char* name;
        int32_t index;
        bool error;
    } animations[] = {{"walk", 1, false},  {"Run", 2, false},   {"run", -1, true},
                      {"none", -1, false}, {"NONE", -1, false}, {"None", -1, false}};
    // "run" misses "Run" and logs an error, while "none" in any of the letter cases tried yields
    // -1 without an error.
    for (const auto& c : animations) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(anim_io_resolve_mow_anim_index(table.table, c.name), c.index);
        EXPECT_EQ(log.errors().size(), c.error ? 1u : 0u);
    }

    // Rows have a fixed width and the count limits the search, so Attack_2 in row 2 is out of
    // reach with a count of 2.
    const char states[3][ANIM_IO_NAME_SIZE] = {"stand", "attack", "Attack_2"};
    EXPECT_EQ(anim_io_resolve_anim_index(states, 3, "attack"), 1);
    EXPECT_EQ(anim_io_resolve_anim_index(states, 2, "Attack_2"), -1);  // only the first two
    EXPECT_EQ(anim_io_resolve_anim_index(states, 3, "attack_2"), -1);
    // Misses here log a warning, not an error.
    EXPECT_EQ(log.warnings(),
              (std::vector<std::string>{"Could not find resolve anim Attack_2 to index.",
                                        "Could not find resolve anim attack_2 to index."}));
}

TEST_F(AnimIo, AFailedAllocationLeavesTheSlotsEmptyOrCounted)
{
    write_anim("wave");
    write_anim("walk");
    TestTable table({"wave", "walk"}, {state_of(1, -1.0f, -1.0f)});
    // The body reports whether the load succeeded and undoes everything it loaded, so
    // heap_failure_sweep can run it many times.
    int swept = heap_failure_sweep([&] {
        int loaded = anim_io_load_ast_anims(table.table, 2, dir.path().c_str());
        // What loaded is in its slot with one reference for it; dropping
        // them and the list leaves nothing behind.
        for (int32_t i = 0; i < 2; ++i) {
            mow_anim* anim = table.table->mow_anim_ptr_array[i];
            // Two references means the list and this table; any other count marks the run as
            // failed.
            if (anim && anim->mow_anim_ref_cnt != 2)
                loaded = 0;
            if (anim)
                free_mow_anim(anim);
            table.table->mow_anim_ptr_array[i] = nullptr;
        }
        anim_io_reset();
        // The load rewrote the state's times, so the original state is put back for the next run.
        table.table->win_anim_table_base_array[0] = state_of(1, -1.0f, -1.0f);
        return loaded == 1;
    });
    EXPECT_GT(swept, 10);
}
