/*
 * Tests the reader of the load-script list and the executable's three dialogs: load script,
 * options and About. The LoadScriptList fixture resets state and captures the log, writes list
 * files into a temporary directory with list_file, reads them, and walks the circular result with
 * names_of. GameDialogs adds registered dialog resources, an owner window and a list placed where
 * the dialog looks. Each of its tests queues clicks, keys and callbacks with the dialog_script
 * calls before run() opens the dialog modally, then checks the return code, service_calls and the
 * globals. The HelpKeys tests read the About resource directly, checking its key list against the
 * accelerators and bindings and its layout with box_of, overlap and inside.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "d3dxframe.h"
#include "dialogs.h"
#include "dlink.h"
#include "dxinput.h"
#include "gameglobals.h"
#include "platform/dialog_test.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "service_doubles.h"
#include "test_support.h"
#include "winmain2.h"

namespace {

// Builds a list file: a comment line, a blank line, file type 54, then the version (100 unless
// given), then the body; list_file("intro\n", 99) gives a header the reader rejects with two
// errors.
std::string list_file(const std::string& body, int version = 100)
{
    return "// load scripts\n\n" + std::to_string(54) + "  // file_type\n" +
           std::to_string(version) + "  // file_version\n" + body;
}

// Follows next_ptr from the head until it comes back to the head, so the list must be circular;
// the do-while lets a one-node list whose next leads to itself give one name, and null gives none.
std::vector<std::string> names_of(win_load_script* list)
{
    std::vector<std::string> names;
    if (!list)
        return names;
    win_load_script* node = list;
    do {
        names.push_back(node->win_load_script_name);
        node = node->next_ptr;
    } while (node != list);
    return names;
}

// A control's rectangle, right and bottom edges excluded.
struct box {
    // Half-open edges: a control at x 10 with cx 40 has left 10 and right 50.
    int left, top, right, bottom;
};
box box_of(const platform_dialog_item& item)
{
    return {item.x, item.y, item.x + item.cx, item.y + item.cy};
}
box box_of(const RECT& rect)
{
    return {(int)rect.left, (int)rect.top, (int)rect.right, (int)rect.bottom};
}
bool overlap(const box& a, const box& b)
{
    // Strict comparisons, so boxes that only touch do not overlap: a right edge of 50 against a
    // left edge of 50 fails 50 < 50.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool inside(const box& inner, const box& outer)
{
    // Inclusive: a box whose edges equal the outer box's edges still counts as inside.
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

class LoadScriptList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from reset globals and a fresh log, so the errors and warnings it
        // checks come only from its own calls.
        test_reset_state();
        log = std::make_unique<LogCapture>();
    }
    // Temporary directory that holds every list file the test writes.
    TempDir dir;
    std::unique_ptr<LogCapture> log;
};

TEST_F(LoadScriptList, NamesAreReadLowerCasedInFileOrder)
{
    // Mixed case, a block comment and a line comment in one body: the expected names show both
    // comments are skipped and every name is lower-cased.
    std::string path = dir.write("load_script.slt",
                                 list_file("Intro level2\n/* not this */ Third // nor this\n"));
    win_load_script* list = read_win_load_script_text_file(path.c_str());
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"intro", "level2", "third"}));
    // The lower-cased name is the one found, at zero-based position 2 of the circular list.
    EXPECT_EQ(dlink_pos((dlink*)list, dlink_find((dlink*)list, "third")), 2);
    free_win_load_script_list(list);
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(LoadScriptList, FilesThatCannotBeReadGiveNoList)
{
    std::string wrong = dir.write("wrong.slt", list_file("intro\n", 99));
    std::string empty = dir.write("empty.slt", list_file(""));
    std::string missing = dir.file("missing.slt");
    // Each case pairs a path with the exact log it should leave: null gives one error, a missing
    // file one warning, a wrong version two errors, and an empty body nothing logged but still no
    // list.
    struct {
        const char* path;
        std::vector<std::string> errors, warnings;
    } cases[] = {
        {nullptr,
         {"Cannot read_win_load_script_text_file with NULL win_load_script_filename."},
         {}},
        {missing.c_str(), {}, {"Could not find '" + missing + "'"}},
        {wrong.c_str(),
         {"Wrong file version in '" + wrong + "', found 99 expected 100",
          "Bad file_type or file_version, found version 99, expected 100 for '" + wrong + "'"},
         {}},
        {empty.c_str(), {}, {}},
    };
    for (const auto& c : cases) {
        // Cleared per case so each read's messages are compared alone.
        log->clear();
        EXPECT_EQ(read_win_load_script_text_file(c.path), nullptr);
        EXPECT_EQ(log->errors(), c.errors);
        EXPECT_EQ(log->warnings(), c.warnings);
    }
}

// Memory that runs out part way through the list gives no list, and keeps
// neither a block nor the file open.
TEST_F(LoadScriptList, AFailedAllocationKeepsNothingAndClosesTheFile)
{
    std::string path = dir.write("load_script.slt", list_file("intro level2\n"));
    // Descriptors open before the sweep; each read inside it, failed or not, must leave the count
    // unchanged.
    const int files = test_open_descriptors();
    EXPECT_GT(heap_failure_sweep([&] {
                  win_load_script* list = read_win_load_script_text_file(path.c_str());
                  EXPECT_EQ(test_open_descriptors(), files);
                  // A read that gave no list returns false here, with nothing to free.
                  if (!list)
                      return false;
                  free_win_load_script_list(list);
                  return true;
              }),
              1);
}

// The dialogs of the executable, answered by a script, owned by a plain
// window; the frame has no device.
class GameDialogs : public LoadScriptList {
protected:
    void SetUp() override
    {
        LoadScriptList::SetUp();
        // Registered in SetUp, ahead of every run(), which opens dialogs by name.
        dialogs_register_resources();
        window = test_make_window("Dialog Test Owner", DefWindowProc);
        ShowWindow(window, SW_SHOW);
        d3dxframe_set_defaults();
        // The list two levels above the script directory, in "win\script".
        dir.write("win/script/load_script.slt", list_file("Intro level2\n"));
        // With the temporary directory at T, the script path is T\x\y and the list is read from
        // T\win\script\load_script.slt.
        snprintf(game_globals.script_pathname, sizeof game_globals.script_pathname, "%s\\x\\y",
                 dir.path().c_str());
        dialog_script_begin();
        win32_message_box_script(1, IDOK);
    }
    void TearDown() override
    {
        // Ending the script and resetting the platform keeps queued steps and message boxes from
        // carrying into the next test.
        dialog_script_end();
        win32_reset();
    }
    // Clears the log so each run's messages are checked alone, and returns the dialog's end code;
    // a dialog that closes without OK or Cancel gives 0.
    INT_PTR run(const char* name, DLGPROC procedure)
    {
        log->clear();
        return DialogBoxParam(nullptr, name, window, procedure, 0);
    }
    // The script the dialog started, "" for none.
    std::string started()
    {
        std::vector<std::string> calls = service_calls_of("script_initiate_script");
        if (calls.empty())
            return "";
        const std::string& call = calls.back();
        // Takes the argument of the last recorded call: in "script_initiate_script(level2)" the
        // '(' is at 22 and the size 30, so substr(23, 6) gives "level2".
        return call.substr(call.find('(') + 1, call.size() - call.find('(') - 2);
    }
    HWND window = nullptr;
};

// Starting values the controls never report (-2 for a combo query, 9 for a check box), so a
// callback that never ran shows.
struct choice {
    LRESULT selection = -2;
    LRESULT data = -2;
    std::string text;
    UINT remember = 9;
};
// Runs as a dialog_script_call callback while the dialog is open, reading the combo's selection,
// its item data, its edit text and the remember box.
void look(HWND dialog, void* data)
{
    choice* seen = (choice*)data;
    seen->selection = SendDlgItemMessage(dialog, IDC_LOAD_SCRIPT_LIST, CB_GETCURSEL, 0, 0);
    seen->data = SendDlgItemMessage(dialog, IDC_LOAD_SCRIPT_LIST, CB_GETITEMDATA,
                                    (WPARAM)seen->selection, 0);
    char text[64];
    GetDlgItemText(dialog, IDC_LOAD_SCRIPT_LIST, text, sizeof text);
    seen->text = text;
    seen->remember = IsDlgButtonChecked(dialog, IDC_LOAD_SCRIPT_REMEMBER);
}

TEST_F(GameDialogs, TheStartUpScriptIsChosenFirstAndOkStartsTheChoice)
{
    // "level2" is the second name in the fixture's list, so index 1 should be selected at start.
    strcpy(game_globals.startup_script_filename, "level2");
    // What the level left showing: a close-up, the item list, a held action.
    game_globals.display_closeup = 1;
    game_globals.browse_mode = 1;
    game_globals.action_button_pressed = 1;
    choice at_start;
    dialog_script_call(look, &at_start);
    dialog_script_click(IDOK);
    // Cleared after the queueing so only this run's calls are compared.
    service_calls.clear();
    EXPECT_EQ(run("IDD_LOAD_SCRIPT", load_script_dlg_proc), IDOK);
    EXPECT_EQ(at_start.selection, 1);
    // The item data equals the item's index in the list.
    EXPECT_EQ(at_start.data, 1);
    EXPECT_EQ(at_start.text, "level2");
    EXPECT_EQ(at_start.remember, (UINT)BST_CHECKED);
    // The running level is cleared before the chosen script starts.
    EXPECT_EQ(service_calls,
              (std::vector<std::string>{"script_cleanup_script_list()", "entity_unload_all(1)",
                                        "varnock_set_action_button_script(none)",
                                        "varnock_set_letterbox(0)", "varnock_clear_display_text()",
                                        "script_initiate_script(level2)"}));
    EXPECT_EQ(game_globals.display_closeup, 0);
    EXPECT_EQ(game_globals.browse_mode, 0);
    EXPECT_EQ(game_globals.action_button_pressed, 0);
    // The list is freed and its size zeroed once the dialog ends.
    EXPECT_EQ(dialogs_load_script_list, nullptr) << "the list lives while the dialog does";
    EXPECT_EQ(dialogs_load_script_list_size, 0);

    // A start-up script the list does not hold leaves the first one chosen.
    strcpy(game_globals.startup_script_filename, "elsewhere");
    choice first;
    dialog_script_call(look, &first);
    EXPECT_EQ(run("IDD_LOAD_SCRIPT", load_script_dlg_proc), IDCANCEL);
    EXPECT_EQ(first.selection, 0);
    EXPECT_EQ(first.text, "intro");
}

TEST_F(GameDialogs, TheChoiceBecomesTheStartUpScriptUnlessTheBoxIsCleared)
{
    // The remember box starts checked, so clicking it clears it and the start-up name stays
    // "startup".
    struct {
        bool clear_box;
        const char* startup_after;
    } cases[] = {{false, "intro"}, {true, "startup"}};
    for (const auto& c : cases) {
        strcpy(game_globals.startup_script_filename, "startup");
        // The click opens the list, the item click picks "intro" at index 0, and Return confirms.
        dialog_script_click(IDC_LOAD_SCRIPT_LIST);
        dialog_script_click_item(IDC_LOAD_SCRIPT_LIST, 0);
        if (c.clear_box)
            dialog_script_click(IDC_LOAD_SCRIPT_REMEMBER);
        dialog_script_key("Return", 0);
        run("IDD_LOAD_SCRIPT", load_script_dlg_proc);
        EXPECT_STREQ(game_globals.startup_script_filename, c.startup_after);
        // Whether or not the choice is remembered, it is the script started.
        EXPECT_EQ(started(), "intro");
    }
}

TEST_F(GameDialogs, TypedNamesAreFoundWithoutRegardToCaseAndOthersStartNothing)
{
    // "LEVEL2" matches "level2" without regard to case; "nowhere" starts nothing though the dialog
    // still ends with OK.
    struct {
        const char* typed;
        const char* started;
    } cases[] = {{"LEVEL2", "level2"}, {"nowhere", ""}};
    for (const auto& c : cases) {
        service_calls.clear();
        dialog_script_click(IDC_LOAD_SCRIPT_LIST);  // the list opens
        dialog_script_key("Escape", 0);             // and closes
        // Six backspaces clear the shown name: "level2", the longest in the list, has six
        // characters.
        for (int i = 0; i < 6; ++i)
            dialog_script_key("Backspace", 0);
        dialog_script_text(c.typed);
        dialog_script_click(IDOK);
        EXPECT_EQ(run("IDD_LOAD_SCRIPT", load_script_dlg_proc), IDOK);
        EXPECT_EQ(started(), c.started) << c.typed;
    }
}

// The chosen name is read to its first 149 characters: a longer one names
// no script, even where the list holds it.
TEST_F(GameDialogs, ANameIsReadToItsFirst149Characters)
{
    // 149 characters are read whole; the 150-character name is cut, matches nothing and starts no
    // script.
    const std::string fits(149, 'a'), longer(150, 'b');
    // Overwrites the fixture's list before the dialog reads it.
    dir.write("win/script/load_script.slt", list_file(fits + "\n" + longer + "\n"));
    struct {
        int item;
        std::string started;
    } cases[] = {{0, fits}, {1, ""}};
    for (const auto& c : cases) {
        service_calls.clear();
        dialog_script_click(IDC_LOAD_SCRIPT_LIST);
        dialog_script_click_item(IDC_LOAD_SCRIPT_LIST, c.item);
        dialog_script_key("Return", 0);
        EXPECT_EQ(run("IDD_LOAD_SCRIPT", load_script_dlg_proc), IDOK);
        EXPECT_EQ(started(), c.started) << "item " << c.item;
    }
}

TEST_F(GameDialogs, CancelStartsNothing)
{
    dialog_script_click(IDCANCEL);
    dialog_script_click(IDOK);  // for a dialog still open after Cancel
    EXPECT_EQ(run("IDD_LOAD_SCRIPT", load_script_dlg_proc), IDCANCEL);
    EXPECT_EQ(started(), "");
    // Cancel also skips the unloading that precedes a start.
    EXPECT_FALSE(service_calls_of("entity_unload_all").size());
    EXPECT_EQ(dialogs_load_script_list, nullptr);
}

TEST_F(GameDialogs, WithoutAListTheDialogSaysSoAndCloses)
{
    // Two levels above dir\none\x\y is dir\none, which holds no win\script, so the list cannot be
    // opened.
    snprintf(game_globals.script_pathname, sizeof game_globals.script_pathname, "%s\\none\\x\\y",
             dir.path().c_str());
    dialog_script_click(IDOK);  // never reached
    EXPECT_EQ(run("IDD_LOAD_SCRIPT", load_script_dlg_proc), 0) << "neither OK nor Cancel";
    ASSERT_EQ(win32_message_box_count(), 1);
    const char* text = nullptr;
    const char* caption = nullptr;
    UINT type = 0;
    // Preset to the window so the null check below shows the getter wrote the owner.
    HWND owner = window;
    win32_message_box_get(0, &owner, &text, &caption, &type);
    EXPECT_EQ(owner, nullptr);
    EXPECT_STREQ(caption, "Load Script List Not Loaded");
    EXPECT_EQ(type, (UINT)MB_ICONWARNING);
    // rfind with position 0 is a prefix test: the text begins with "Could not open '".
    EXPECT_EQ(std::string(text).rfind("Could not open '", 0), 0u);
    // The same text is also written to the log.
    EXPECT_TRUE(log->contains(text));
    EXPECT_EQ(started(), "");
}

// 9 is no check-box state, so a field the callback never filled shows.
struct boxes {
    UINT bilinear = 9, hide_gui = 9, not_used = 9, lighting = 9;
};
void look_at_options(HWND dialog, void* data)
{
    boxes* seen = (boxes*)data;
    seen->bilinear = IsDlgButtonChecked(dialog, IDC_BILINEAR);
    seen->hide_gui = IsDlgButtonChecked(dialog, IDC_HIDE_GUI);
    seen->not_used = IsDlgButtonChecked(dialog, IDC_NOT_USED_1);
    seen->lighting = IsDlgButtonChecked(dialog, IDC_DYNAMIC_LIGHTING);
}

TEST_F(GameDialogs, OptionsShowTheSettingsAndTurnThemOverAsTheyAreClicked)
{
    boxes at_start, after;
    int32_t filtering_seen = -1;
    dialog_script_call(look_at_options, &at_start);
    dialog_script_click(IDC_BILINEAR);
    // Reads the filtering flag right after its box is clicked, while the dialog is still open.
    dialog_script_call([](HWND, void* data) { *(int32_t*)data = d3dx_globals.bBilinearFiltering; },
                       &filtering_seen);
    dialog_script_click(IDC_HIDE_GUI);
    dialog_script_click(IDC_NOT_USED_1);
    dialog_script_call(look_at_options, &after);
    dialog_script_click(IDOK);
    EXPECT_EQ(run("IDD_OPTIONS", options_dlg_proc), 1) << "OK ends it";
    EXPECT_EQ(at_start.bilinear, (UINT)BST_CHECKED);
    EXPECT_EQ(at_start.lighting, (UINT)BST_CHECKED);
    EXPECT_EQ(at_start.hide_gui, (UINT)BST_UNCHECKED);
    EXPECT_EQ(at_start.not_used, (UINT)BST_UNCHECKED) << "nothing behind it";
    EXPECT_EQ(filtering_seen, 0) << "at once, before OK";
    EXPECT_EQ(after.bilinear, (UINT)BST_UNCHECKED);
    EXPECT_EQ(after.hide_gui, (UINT)BST_CHECKED);
    EXPECT_EQ(after.not_used, (UINT)BST_UNCHECKED) << "nothing behind it";
    EXPECT_EQ(game_globals.hide_gui, 1);
    EXPECT_EQ(d3dx_globals.bBilinearFiltering, 0);
}

// The check boxes stand in one column, one under the other, and OK is
// centred under them.
TEST_F(GameDialogs, OptionsStandInOneColumnWithOkCentredBelow)
{
    // IDOK comes last so boxes.back() is its rectangle.
    static const int ids[] = {IDC_BILINEAR,       IDC_ANTI_ALIAS,    IDC_OLD_COLLISION,
                              IDC_NOT_USED_1,     IDC_NOT_USED_2,    IDC_DYNAMIC_LIGHTING,
                              IDC_COLLISION_DATA, IDC_TRIPLE_BUFFER, IDC_WIREFRAME,
                              IDC_MAP_NODES,      IDC_HIDE_GUI,      IDOK};
    // Static so the captureless callback can reach it; cleared so the vector holds only this run's
    // rectangles.
    static std::vector<box> boxes;
    boxes.clear();
    dialog_script_call(
        [](HWND dialog, void*) {
            for (int id : ids) {
                RECT rect = {};
                EXPECT_EQ(dialog_control_rect(dialog, id, &rect), 1) << id;
                boxes.push_back(box_of(rect));
            }
        },
        nullptr);
    dialog_script_click(IDOK);
    run("IDD_OPTIONS", options_dlg_proc);
    ASSERT_EQ(boxes.size(), std::size(ids));
    const box& ok = boxes.back();
    // Every box but the last, which is OK.
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(boxes[i].left, boxes[0].left);
        EXPECT_EQ(boxes[i].right, boxes[0].right);
        EXPECT_GE(boxes[i + 1].top, boxes[i].bottom) << "each below the one before";
        // The centres agree to a pixel (dialog units round to pixels).
        EXPECT_NEAR(boxes[i].left + boxes[i].right, ok.left + ok.right, 1);
    }
}

// The list and the remember box stand in one column at the left, OK and
// Cancel one under the other at the right, of one width.
TEST_F(GameDialogs, TheLoadScriptControlsStandInTwoColumns)
{
    // Static for the same reason: the callback captures nothing.
    static std::map<int, box> boxes;
    boxes.clear();
    dialog_script_call(
        [](HWND dialog, void*) {
            for (int id : {(int)IDC_LOAD_SCRIPT_LIST, (int)IDC_LOAD_SCRIPT_REMEMBER, (int)IDOK,
                           (int)IDCANCEL}) {
                RECT rect = {};
                EXPECT_EQ(dialog_control_rect(dialog, id, &rect), 1) << id;
                boxes[id] = box_of(rect);
            }
        },
        nullptr);
    dialog_script_click(IDCANCEL);
    run("IDD_LOAD_SCRIPT", load_script_dlg_proc);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[IDC_LOAD_SCRIPT_REMEMBER].left, boxes[IDC_LOAD_SCRIPT_LIST].left);
    EXPECT_EQ(boxes[IDCANCEL].left, boxes[IDOK].left);
    EXPECT_EQ(boxes[IDCANCEL].right, boxes[IDOK].right);
    EXPECT_GE(boxes[IDCANCEL].top, boxes[IDOK].bottom);
    // OK's column starts right of the list's right edge.
    EXPECT_GT(boxes[IDOK].left, boxes[IDC_LOAD_SCRIPT_LIST].right);
}

TEST_F(GameDialogs, AboutEndsWithOneOnOkOrEsc)
{
    dialog_script_click(IDOK);
    EXPECT_EQ(run("IDD_ABOUT", about_dlg_proc), 1);
    dialog_script_key("Escape", 0);
    EXPECT_EQ(run("IDD_ABOUT", about_dlg_proc), 1);
    // Counts both runs above, each of which showed the About caption.
    ASSERT_EQ(dialog_shown_count(), 2);
    EXPECT_STREQ(dialog_shown_caption(0), "About/Help");
}

// F1's list against the keys the game acts on: every accelerator whose
// command does something, and every keyboard binding, is named in it (as
// "<name>", the arrows together), with what it does beside it; the
// accelerators that act on nothing are not listed.
TEST(HelpKeys, F1ListsEveryKeyTheGameActsOn)
{
    // Keyed by the text between the angle brackets, upper-cased; the value is the text of the item
    // that follows the key.
    std::map<std::string, std::string> listed;  // upper-cased key: meaning
    const platform_dialog_resource& about = dialogs_about_dialog;
    // Stops one early so items[i + 1], the meaning, always exists.
    for (int i = 0; i + 1 < about.item_count; ++i) {
        std::string key = about.items[i].text;
        // Only STATIC items of the form "<...>" with at least three characters count: "<F1>" gives
        // "F1".
        if (std::strcmp(about.items[i].class_name, "STATIC") != 0 || key.size() < 3 ||
            key.front() != '<' || key.back() != '>')
            continue;
        for (char& c : key)
            c = (char)std::toupper((unsigned char)c);
        listed[key.substr(1, key.size() - 2)] = about.items[i + 1].text;
    }
    // Commands the test treats as acting on nothing; their accelerators must be absent from the
    // list.
    const std::set<int> idle_commands = {IDM_OPTIONS, IDM_LOAD_SCRIPT, IDM_TEST_SCRIPT_2,
                                         IDM_TEST_SCRIPT_3};
    // An accelerator key missing from this map fails the ASSERT below rather than going unchecked.
    const std::map<WORD, std::string> key_names = {
        {VK_ESCAPE, "ESC"}, {VK_F1, "F1"}, {VK_F2, "F2"},        {VK_F3, "F3"},
        {VK_F4, "F4"},      {VK_F5, "F5"}, {VK_F6, "F6"},        {VK_F7, "F7"},
        {VK_F8, "F8"},      {VK_F9, "F9"}, {VK_RETURN, "ENTER"}, {'X', "X"}};
    for (const ACCEL& accel : winmain_main_accel) {
        ASSERT_EQ(key_names.count(accel.key), 1u) << "a new accelerator key " << accel.key;
        // An Alt accelerator on Return is looked up as "ALT+ENTER".
        const std::string name = ((accel.fVirt & FALT) ? "ALT+" : "") + key_names.at(accel.key);
        const bool acts = idle_commands.count(accel.cmd) == 0;
        EXPECT_EQ(listed.count(name), acts ? 1u : 0u) << name;
        if (acts && listed.count(name)) {
            EXPECT_FALSE(listed[name].empty()) << name;
        }
    }
    for (int32_t code : dxinput_default_key_bindings) {
        std::string name = dxinput_get_display_string(code);
        // The four arrows share one entry, "ARROW KEYS".
        if (name == "UP" || name == "DOWN" || name == "LEFT" || name == "RIGHT")
            name = "ARROW KEYS";
        EXPECT_EQ(listed.count(name), 1u) << name;
    }
}

// F1's page lines up: the emblem in the corner over the first group, the
// two lines of text beside it, OK at the right edge of the second group,
// the groups side by side of one height.
TEST(HelpKeys, TheEmblemTextAndGroupsLineUp)
{
    const platform_dialog_resource& about = dialogs_about_dialog;
    const platform_dialog_item *emblem = nullptr, *ok = nullptr;
    std::vector<const platform_dialog_item*> texts, groups;
    // Classification order matters: the icon first, then OK by id, then group boxes; a STATIC
    // before the first group box counts as one of the texts.
    for (int i = 0; i < about.item_count; ++i) {
        const platform_dialog_item& item = about.items[i];
        if (item.style == SS_ICON)
            emblem = &item;
        else if (item.id == IDOK)
            ok = &item;
        else if (item.style == BS_GROUPBOX)
            groups.push_back(&item);
        else if (groups.empty() && std::strcmp(item.class_name, "STATIC") == 0)
            texts.push_back(&item);
    }
    ASSERT_TRUE(emblem && ok);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(emblem->x, groups[0]->x);
    EXPECT_EQ(emblem->y, ok->y);
    EXPECT_EQ(texts[0]->x, texts[1]->x);
    EXPECT_GT(texts[0]->x, emblem->x + emblem->cx);
    EXPECT_EQ(ok->x + ok->cx, groups[1]->x + groups[1]->cx);
    EXPECT_EQ(groups[0]->y, groups[1]->y);
    EXPECT_EQ(groups[0]->cy, groups[1]->cy);
    EXPECT_EQ(groups[0]->cx, groups[1]->cx);
    // The dialog's margins are even: as much right of the groups as left.
    EXPECT_EQ(about.cx - (groups[1]->x + groups[1]->cx), groups[0]->x);
}

// F1's page as a player reads it: nothing outside the dialog and nothing
// over anything else; each key with its meaning on one row of its group, the
// keys in one column and the meanings in another, the rows evenly spaced.
TEST(HelpKeys, TheKeysStandInRowsAndColumnsInsideTheirGroups)
{
    const platform_dialog_resource& about = dialogs_about_dialog;
    // Origin 0, 0: item coordinates are relative to the dialog.
    const box dialog = {0, 0, about.cx, about.cy};
    std::map<int, std::vector<int>> keys;  // group box: the items of its keys
    int group = -1;
    for (int i = 0; i < about.item_count; ++i) {
        const platform_dialog_item& item = about.items[i];
        SCOPED_TRACE(item.text);
        EXPECT_TRUE(inside(box_of(item), dialog));
        // Each item is checked against every earlier one except the group box it belongs to, whose
        // own items lie inside it.
        for (int j = 0; j < i; ++j) {
            if (j != group) {
                EXPECT_FALSE(overlap(box_of(item), box_of(about.items[j]))) << about.items[j].text;
            }
        }
        if (item.style == BS_GROUPBOX) {
            group = i;
            continue;
        }
        // Items before the first group box belong to no group and skip the containment check.
        if (group < 0)
            continue;
        EXPECT_TRUE(inside(box_of(item), box_of(about.items[group])));
        if (item.text[0] == '<')
            keys[group].push_back(i);
    }
    ASSERT_EQ(keys.size(), 2u);
    for (const auto& [box_index, rows] : keys) {
        SCOPED_TRACE(about.items[box_index].text);
        const platform_dialog_item* first = &about.items[rows[0]];
        // The spacing is taken from the first two rows; every later row must sit a whole number of
        // steps below the first.
        const int step = about.items[rows[1]].y - first->y;
        EXPECT_GE(step, first->cy);
        for (size_t row = 0; row < rows.size(); ++row) {
            const platform_dialog_item* key = &about.items[rows[row]];
            SCOPED_TRACE(key->text);
            EXPECT_EQ(key->x, first->x);
            EXPECT_EQ(key->y, first->y + (int)row * step);
            // key[1] is the next item in the resource, the meaning, which must share the key's row
            // and the first meaning's column.
            EXPECT_EQ(key[1].x, first[1].x) << "the meaning";
            EXPECT_EQ(key[1].y, key->y) << "the meaning";
        }
    }
}

}  // namespace
