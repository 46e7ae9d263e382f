/*
 * Tests how mow models are loaded, shared and released through a global list. model_io_load either
 * reads a file or reuses a listed model whose stored name equals the requested path, and it lists
 * each new model with one reference held by the list. model_io_remove_mow_model sweeps out the
 * models whose only reference is the list's. Each test writes its figures into a temporary
 * directory and checks the log's notices and errors. Failure cases cover missing or malformed
 * files, a list that refuses to give a model back, and injected allocation failures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "demo_model.h"
#include "heap.h"
#include "list_fault.h"
#include "model_io.h"
#include "test_support.h"

namespace {

class ModelIo : public testing::Test {
protected:
    // State is reset both before and after each test, so models left listed by a failing test
    // cannot leak into the next test's list counts.
    void SetUp() override { test_reset_state(); }
    void TearDown() override { test_reset_state(); }

    // Writes the demo figure to `file` in the temporary directory, storing
    // `name` (the file's own path when NULL); returns the path.
    std::string write_figure(const std::string& file, const char* name = nullptr)
    {
        std::string path = dir.file(file);
        EXPECT_EQ(demo_model_write(path.c_str(), name ? name : path.c_str()), 1);
        return path;
    }

    // The directory holds every written figure, and the log capture records notices, warnings and
    // errors for the assertions.
    TempDir dir;
    LogCapture log;
};

}  // namespace

TEST_F(ModelIo, AFileThatStoresItsOwnPathIsReadOnceAndShared)
{
    std::string path = write_figure("figure.mow");
    mow_model* first = model_io_load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mow_model_ref_cnt, 1);  // the list's reference
    // model_io_load takes no reference for the caller, so each test adds its own by hand.
    ++first->mow_model_ref_cnt;

    // Nothing is read again: the file may be gone.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // The path matches the stored name, so the listed model is returned without opening the file,
    // yet the same notice is logged again.
    mow_model* second = model_io_load(path.c_str());
    EXPECT_EQ(second, first);
    ++second->mow_model_ref_cnt;
    EXPECT_EQ(first->mow_model_ref_cnt, 3);
    EXPECT_EQ(model_io_global_mow_model_list_size, 1);
    std::string notice = "Reading MOW '" + path + "'";
    EXPECT_EQ(log.notices(), (std::vector<std::string>{notice, notice}));

    // Each user lets go; the sweep releases the model once the list alone
    // holds it.
    EXPECT_EQ(free_mow_model(first), 1);
    // The count goes from 3 to 2 after freeing first (the list's reference plus second's), so the
    // sweep keeps the model.
    EXPECT_EQ(model_io_remove_mow_model(), 1);
    EXPECT_EQ(model_io_global_mow_model_list, first);
    EXPECT_EQ(free_mow_model(second), 1);
    // Only the list's reference is left (count 1), so this sweep removes the model.
    EXPECT_EQ(model_io_remove_mow_model(), 1);
    EXPECT_EQ(model_io_global_mow_model_list, nullptr);
    EXPECT_EQ(model_io_global_mow_model_list_size, 0);
    EXPECT_TRUE(log.errors().empty());
}

// The stored name "figure" never equals the path, so the lookup misses, and each load reads the
// file and lists another model.
TEST_F(ModelIo, AFileThatStoresAnotherNameIsReadAgain)
{
    std::string path = write_figure("figure.mow", "figure");
    mow_model* first = model_io_load(path.c_str());
    mow_model* second = model_io_load(path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(model_io_global_mow_model_list_size, 2);
    EXPECT_EQ(model_io_remove_mow_model(), 1);
    EXPECT_EQ(model_io_global_mow_model_list, nullptr);
}

TEST_F(ModelIo, TheSweepKeepsTheModelsInUse)
{
    EXPECT_EQ(model_io_remove_mow_model(), 1);  // an empty list

    mow_model* used = model_io_load(write_figure("used.mow").c_str());
    mow_model* unused = model_io_load(write_figure("unused.mow").c_str());
    mow_model* also_used = model_io_load(write_figure("also_used.mow").c_str());
    ASSERT_NE(also_used, nullptr);
    ++used->mow_model_ref_cnt;
    ++also_used->mow_model_ref_cnt;
    // The notice is built before the sweep, because the sweep releases unused and its name goes
    // with it.
    std::string notice = "removing mow_model " + std::string(unused->mow_model_name) +
                         " from list.";
    log.clear();
    EXPECT_EQ(model_io_remove_mow_model(), 1);
    EXPECT_EQ(log.notices(), std::vector<std::string>{notice});
    EXPECT_EQ(model_io_global_mow_model_list_size, 2);
    // Removing the middle entry keeps the others in load order and leaves their counts untouched.
    EXPECT_EQ(model_io_global_mow_model_list, used);
    EXPECT_EQ(used->next, also_used);
    EXPECT_EQ(used->mow_model_ref_cnt, 2);
    free_mow_model(used);
    free_mow_model(also_used);
}

// A model the list does not give back stays listed, unreleased, and the
// sweep answers 0; the rest are swept all the same.
TEST_F(ModelIo, AModelTheListDoesNotGiveBackStaysAndFailsTheSweep)
{
    mow_model* first = model_io_load(write_figure("first.mow").c_str());
    ASSERT_NE(model_io_load(write_figure("second.mow").c_str()), nullptr);
    ASSERT_NE(first, nullptr);
    // The next list removal of a "mow_model" fails. The test shows this hits first, while second
    // is still removed.
    list_fault_fail_next_remove("mow_model");
    EXPECT_EQ(model_io_remove_mow_model(), 0);
    EXPECT_EQ(model_io_global_mow_model_list, first);
    EXPECT_EQ(model_io_global_mow_model_list_size, 1);
    EXPECT_EQ(first->mow_model_ref_cnt, 1) << "the list's reference";
    EXPECT_EQ(model_io_remove_mow_model(), 1);
    EXPECT_EQ(model_io_global_mow_model_list, nullptr);
}

TEST_F(ModelIo, TheResetReleasesEveryListedModelHeldOrNot)
{
    std::string held_path = write_figure("held.mow");
    std::string free_path = write_figure("free.mow");
    // Live blocks are counted after the files are written but before loading, so equality at the
    // end shows the reset freed both models, including the one with count 3.
    const int64_t before = heap_live_blocks();
    mow_model* held = model_io_load(held_path.c_str());
    ASSERT_NE(held, nullptr);
    held->mow_model_ref_cnt += 2;
    ASSERT_NE(model_io_load(free_path.c_str()), nullptr);
    model_io_reset();
    EXPECT_EQ(model_io_global_mow_model_list, nullptr);
    EXPECT_EQ(model_io_global_mow_model_list_size, 0);
    EXPECT_EQ(heap_live_blocks(), before);
}

TEST_F(ModelIo, AModelThatCannotBeLoadedLeavesTheListAsItWas)
{
    std::string kept = write_figure("kept.mow");
    std::string figure = write_figure("figure.mow");
    std::string bytes = read_host_file(figure);
    // Overwrites four bytes at offset with value in host byte order.
    auto with_word = [&](size_t offset, uint32_t value) {
        std::string changed = bytes;
        std::memcpy(&changed[offset], &value, 4);
        return changed;
    };
    std::string path = dir.file("broken.mow");
    struct Case {
        const char* what;
        std::string content;  // of the file; empty: no file
        std::string error;    // the one error, or the last
    };
    // The figure's second joint's parent index: the joint array follows the
    // model image and the model's name.
    size_t joint_array = FILE_HDR_SIZE + 204 + 4 + (figure.size() + 1 + 3) / 4 * 4;
    // The joint case reports figure rather than path, because the bytes were copied from
    // figure.mow, whose stored name is its own path.
    const Case cases[] = {
        {"no file", "", "Could not find '" + path + "' for reading"},
        {"other version", with_word(68, 104),
         "Bad file type or file version '" + path + "', found version 104, expected 105"},
        {"other type", with_word(64, 61),
         "Bad file type or file version '" + path + "', found version 0, expected 105"},
        {"cut short", bytes.substr(0, bytes.size() - 2),
         "Could not read-to-verify mow_model file '" + path + "'"},
        {"joint outside the model", with_word(joint_array + 100 + 4, 7),
         "Could not mow_rend_init_mow_model '" + figure + "'"},
    };
    mow_model* listed = model_io_load(kept.c_str());
    ASSERT_NE(listed, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file is deleted first, so the "no file" case really finds nothing.
        std::remove(path.c_str());
        if (!c.content.empty())
            dir.write("broken.mow", c.content);
        log.clear();
        EXPECT_EQ(model_io_load(path.c_str()), nullptr);
        std::vector<std::string> errors = log.errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), c.error);
        if (c.error.starts_with("Could not mow_rend_init_mow_model")) {
            // The preparation said what is wrong, in one line.
            EXPECT_EQ(errors, (std::vector<std::string>{
                                  "Bad mow_model '" + figure +
                                      "': joint 1 has mow_joint_parent_idx = 7 of 2 joints",
                                  c.error}));
        }
        // Whatever the failure, the earlier model stays as the only listed entry.
        EXPECT_EQ(model_io_global_mow_model_list, listed);
        EXPECT_EQ(model_io_global_mow_model_list_size, 1);
    }
}

TEST_F(ModelIo, AFailedAllocationLeavesNothingListedOrHeld)
{
    std::string path = write_figure("figure.mow");
    // The loop runs under forced allocation failures. A failed load leaves listed false, and the
    // sweep afterwards must leave the list empty either way. The final check needs more than ten
    // runs.
    int swept = heap_failure_sweep([&] {
        mow_model* model = model_io_load(path.c_str());
        bool listed = model && model_io_global_mow_model_list == model;
        model_io_remove_mow_model();
        return listed && model_io_global_mow_model_list == nullptr;
    });
    EXPECT_GT(swept, 10);
}
