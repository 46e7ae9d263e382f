/*
 * Exercises the platform's emulated Win32 modal dialogs through a scripted mode. Most tests queue
 * keys, clicks, typed text and callbacks with the dialog_script_* calls, then open a dialog with
 * DialogBoxParam or DialogBoxIndirectParam; the dialog's modal loop plays those steps in order and
 * hands each callback the dialog's window. The shared test_proc fills the combo boxes on
 * WM_INITDIALOG and logs every WM_COMMAND into the global seen, so tests compare that log and the
 * dialog's result after it returns. Callbacks copy state out through their void* argument or
 * through statics, because they are passed as plain function pointers and so cannot capture.
 * Further tests check layout in dialog units, painted pixels, display over a Direct3D or GL
 * window, in-memory template parsing and Latin-1 widening.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/dialog.h"
#include "platform/dialog_test.h"
#include "platform/font.h"
#include "platform/timer.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

// Control ids for test_items. IDOK and IDCANCEL are the system ids, so test_proc's OK and Cancel
// handling applies to the first two buttons.
enum { ID_BOX = 100, ID_LIST = 101, ID_FIELD = 102, ID_LABEL = 103 };

// Coordinates and sizes are in dialog units, not pixels. The keyboard test relies on the focus
// starting on OK, so two Tabs reach the auto check box.
const platform_dialog_item test_items[] = {
    {"BUTTON", "OK", IDOK, 150, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 150, 24, 50, 14, WS_TABSTOP},
    {"BUTTON", "Remember", ID_BOX, 7, 7, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"COMBOBOX", "", ID_LIST, 7, 22, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"COMBOBOX", "", ID_FIELD, 7, 42, 120, 60, CBS_DROPDOWN | WS_TABSTOP},
    {"STATIC", "A label", ID_LABEL, 7, 62, 100, 8, SS_LEFT},
};
// A centred modal frame of 210 x 80 dialog units. At 7 pixels per 4 units across and 14 per 8
// down, its client is 367 x 140 pixels, and the layout and painting tests derive their expected
// positions from this.
const platform_dialog_resource test_dialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                  DS_CENTER,
                                              0,
                                              0,
                                              210,
                                              80,
                                              "Test Dialog",
                                              "MS Sans Serif",
                                              8,
                                              test_items,
                                              sizeof test_items / sizeof test_items[0]};

// What the dialog procedure was told, and how it answers.
struct proc_log {
    // One (control id, notification code) pair per WM_COMMAND, in arrival order. outer_proc also
    // stores marker pairs with negative codes.
    std::vector<std::pair<int, int>> commands;  // (id, notification)
    // Counts WM_INITDIALOG, so a test can tell whether a dialog was created at all.
    int init_count = 0;
    // When true, test_proc does not end the dialog on IDCANCEL, which shows that the host ends it
    // anyway.
    bool ignore_cancel = false;
    // How many "item i" strings WM_INITDIALOG adds to each combo box. The placement tests raise it
    // to 8 so the open list no longer fits below its field.
    int list_items = 3;
};
// Global because the dialog procedure is a plain function pointer. SetUp replaces it with a fresh
// log before each test.
proc_log seen;

// Shared dialog procedure. OK ends the dialog with 11 and Cancel with 22, so a test can tell from
// the result which button ended it. Any other command is only logged and returns FALSE.
INT_PTR test_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        ++seen.init_count;
        for (int i = 0; i < seen.list_items; ++i) {
            std::string name = "item " + std::to_string(i);
            // The index that CB_ADDSTRING returns keys the item data, so item i carries 10 * i;
            // for example, choosing item 2 gives data 20.
            LRESULT index = SendDlgItemMessage(dialog, ID_LIST, CB_ADDSTRING, 0,
                                               (LPARAM)name.c_str());
            SendDlgItemMessage(dialog, ID_LIST, CB_SETITEMDATA, (WPARAM)index, 10 * i);
            // The editable combo box gets the same strings but no item data.
            SendDlgItemMessage(dialog, ID_FIELD, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        }
        // Item 0 starts selected, which is why a list closed with Escape still reports selection
        // 0.
        SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    // The low word is the control id and the high word the notification, for example BN_CLICKED
    // from a button or CBN_SELCHANGE from a list.
    int id = LOWORD(wparam), code = HIWORD(wparam);
    seen.commands.push_back({id, code});
    if (id == IDOK || (id == IDCANCEL && !seen.ignore_cancel)) {
        EndDialog(dialog, id == IDOK ? 11 : 22);
        return TRUE;
    }
    return FALSE;
}

// Each test starts with fresh win32 state, TEST_DIALOG registered, a shown owner window and a
// begun script. Steps queued in a test body run only once the dialog is opened.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        seen = proc_log();
        // Registered in every SetUp, so each test starts with TEST_DIALOG naming test_dialog even
        // after another test re-registered it.
        platform_register_dialog("TEST_DIALOG", &test_dialog);
        owner = test_make_window("Dialog Owner", owner_proc);
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOWNORMAL);
        // Messages the owner got while it was created and shown are dropped, so tests count only
        // those that arrive during the dialog.
        owner_messages.clear();
        dialog_script_begin();
    }
    void TearDown() override
    {
        // Ending the script drops any steps a test left unplayed; win32 state is reset after that.
        dialog_script_end();
        win32_reset();
    }
    // Opens TEST_DIALOG modally over owner with test_proc. The result is 11 for OK, 22 for Cancel,
    // or -1 when no dialog can be opened.
    INT_PTR run() { return DialogBoxParam(nullptr, "TEST_DIALOG", owner, test_proc, 0); }

    // Static so it can serve as a window procedure. It records every message and answers WM_CLOSE
    // with 0 so that DefWindowProc does not destroy the owner while a test still uses it.
    static LRESULT owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        owner_messages.push_back(message);
        return message == WM_CLOSE ? 0 : DefWindowProc(window, message, wparam, lparam);
    }
    // Static storage because owner_proc has no instance to write to; SetUp clears it.
    static std::vector<UINT> owner_messages;
    HWND owner = nullptr;
};
std::vector<UINT> Dialogs::owner_messages;

// Looks at the dialog in the middle of a script.
struct snapshot {
    // The start values differ from every value the tests expect, so a snapshot whose callback
    // never ran fails the checks.
    int checked = -1;
    int selection = -2;
    LRESULT data = -2;
    std::string field;
    BOOL owner_enabled = TRUE;
    HWND owner = nullptr;
};
// Script callback that copies the check box state, the list's selection and that item's data, the
// editable field's text, and whether the dialog's parent window is enabled into the snapshot
// passed as data.
void take_snapshot(HWND dialog, void* data)
{
    snapshot* shot = (snapshot*)data;
    shot->checked = (int)IsDlgButtonChecked(dialog, ID_BOX);
    shot->selection = (int)SendDlgItemMessage(dialog, ID_LIST, CB_GETCURSEL, 0, 0);
    // Indexed by the selection just read, so the data follows the chosen item; selection 1 gives
    // 10.
    shot->data = SendDlgItemMessage(dialog, ID_LIST, CB_GETITEMDATA, (WPARAM)shot->selection, 0);
    char text[64];
    GetDlgItemText(dialog, ID_FIELD, text, sizeof text);
    shot->field = text;
    // The dialog's parent is the window it runs over, so this shows whether that window is
    // disabled during the modal loop.
    shot->owner_enabled = IsWindowEnabled(GetParent(dialog));
}

TEST_F(Dialogs, TheKeyboardMovesTheFocusTogglesAndConfirms)
{
    snapshot after;
    // The focus starts on OK; two Tabs reach the check box, Space toggles it.
    dialog_script_key("Tab", 0);
    dialog_script_key("Tab", 0);
    dialog_script_key("Space", 0);
    // Shift+Tab back to Cancel and forward again, then Tab to the list: Down
    // chooses the next item.
    dialog_script_key("Tab", PLATFORM_MOD_SHIFT);
    dialog_script_key("Tab", 0);
    dialog_script_key("Tab", 0);
    dialog_script_key("Down", 0);
    dialog_script_call(take_snapshot, &after);
    dialog_script_key("Return", 0);
    // Return presses the default button even while the focus is on the list.
    EXPECT_EQ(run(), 11) << "Enter presses the default button, OK";
    EXPECT_EQ(seen.init_count, 1);
    EXPECT_EQ(after.checked, BST_CHECKED);
    EXPECT_EQ(after.selection, 1);
    EXPECT_EQ(after.data, 10);
    // The owner is disabled inside the loop and enabled again once DialogBoxParam returns.
    EXPECT_FALSE(after.owner_enabled) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Focus moves send no WM_COMMAND. Only the toggle, the list change and OK appear in the log.
    std::vector<std::pair<int, int>> expected = {
        {ID_BOX, BN_CLICKED}, {ID_LIST, CBN_SELCHANGE}, {IDOK, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
    // One dialog was shown by this script, recorded with its caption.
    ASSERT_EQ(dialog_shown_count(), 1);
    EXPECT_STREQ(dialog_shown_caption(0), "Test Dialog");
}

TEST_F(Dialogs, TheMouseClicksBoxesAndChoosesFromAnOpenList)
{
    snapshot after;
    dialog_script_click(ID_BOX);
    dialog_script_click(ID_LIST);  // opens the list
    // Choosing item 2 from the open list selects it and closes the list, giving data 20; the next
    // click on ID_LIST opens it again.
    dialog_script_click_item(ID_LIST, 2);
    dialog_script_call(take_snapshot, &after);
    snapshot first;
    dialog_script_click(ID_LIST);
    dialog_script_click_item(ID_LIST, 0);
    dialog_script_call(take_snapshot, &first);
    dialog_script_click_item(9999, 1);  // no such control: a click on nothing
    dialog_script_click(IDCANCEL);
    EXPECT_EQ(run(), 22);
    EXPECT_EQ(after.checked, BST_CHECKED);
    EXPECT_EQ(after.selection, 2);
    EXPECT_EQ(after.data, 20);
    EXPECT_EQ(first.selection, 0);
    // The click on the missing control adds nothing, and each list choice adds one CBN_SELCHANGE.
    std::vector<std::pair<int, int>> expected = {{ID_BOX, BN_CLICKED},
                                                 {ID_LIST, CBN_SELCHANGE},
                                                 {ID_LIST, CBN_SELCHANGE},
                                                 {IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
}

TEST_F(Dialogs, EscClosesAnOpenListWithoutAChoiceAndThenCancels)
{
    snapshot after;
    dialog_script_click(ID_LIST);
    // Down moves only within the open list. The Escape that follows closes the list without
    // choosing, so no CBN_SELCHANGE is sent and the selection stays 0.
    dialog_script_key("Down", 0);
    dialog_script_key("Escape", 0);
    dialog_script_call(take_snapshot, &after);
    // With the list closed, Escape cancels the dialog, giving 22.
    dialog_script_key("Escape", 0);
    EXPECT_EQ(run(), 22);
    EXPECT_EQ(after.selection, 0);
    std::vector<std::pair<int, int>> expected = {{IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
}

TEST_F(Dialogs, AnEditableComboBoxTakesTypedTextAndChoices)
{
    snapshot typed, chosen;
    dialog_script_click(ID_FIELD);   // focus; the list opens
    dialog_script_key("Escape", 0);  // and closes
    // The text goes into the field; Backspace then removes its last character, leaving "level".
    dialog_script_text("level2");
    dialog_script_key("Backspace", 0);
    dialog_script_call(take_snapshot, &typed);
    dialog_script_click(ID_FIELD);
    // Choosing a list item replaces the typed text with that item's string.
    dialog_script_click_item(ID_FIELD, 1);
    dialog_script_call(take_snapshot, &chosen);
    // The result is not checked: the script runs out and the dialog is cancelled.
    run();
    EXPECT_EQ(typed.field, "level");
    EXPECT_EQ(chosen.field, "item 1");
}

TEST_F(Dialogs, WhenTheScriptRunsOutTheDialogIsCancelledEvenIfItsProcedureIgnoresIt)
{
    seen.ignore_cancel = true;
    // When the script is exhausted, the host sends IDCANCEL. test_proc ignores it here, so the
    // host ends the dialog itself, and the result is IDCANCEL rather than 22.
    EXPECT_EQ(run(), IDCANCEL);
    std::vector<std::pair<int, int>> expected = {{IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
    // After the dialog ends, no OK control is found under the owner.
    EXPECT_EQ(GetDlgItem(owner, IDOK), nullptr);
}

// Feeds a close event to the dialog's parent window through the platform event path, as if the
// owner's window were being closed.
void request_close(HWND dialog, void*)
{
    platform_event close = {};
    close.kind = PLATFORM_EVENT_CLOSE;
    win32_feed_event(GetParent(dialog), &close);
}

// While a dialog runs, its owner gets the messages meant for it.
TEST_F(Dialogs, TheOwnerGetsItsMessagesWhileTheDialogRuns)
{
    // Posted rather than sent, so it reaches owner_proc only through the dialog's message loop.
    // The next step checks that it arrived exactly once.
    dialog_script_call(
        [](HWND dialog, void*) { PostMessage(GetParent(dialog), WM_USER + 5, 0, 0); }, nullptr);
    dialog_script_call(
        [](HWND, void*) {
            EXPECT_EQ(std::count(owner_messages.begin(), owner_messages.end(), WM_USER + 5), 1);
        },
        nullptr);
    run();
}

TEST_F(Dialogs, ClosingTheOwnerCancelsTheDialogFirstAndReachesTheOwnerAfter)
{
    // The close event cancels the dialog first, so the OK click queued after it never plays and
    // only IDCANCEL is logged.
    dialog_script_call(request_close, nullptr);
    dialog_script_click(IDOK);  // never reached
    EXPECT_EQ(run(), 22);
    std::vector<std::pair<int, int>> expected = {{IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
    owner_messages.clear();
    MSG msg;
    // The WM_CLOSE is still in the queue for the owner after the dialog returns; it was not
    // handled during the dialog.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
    EXPECT_EQ(msg.hwnd, owner);
}

// Posts WM_QUIT with exit code 3 from inside the modal loop.
void post_quit(HWND, void*)
{
    PostQuitMessage(3);
}

TEST_F(Dialogs, TheQuitMessageEndsTheDialogAndStaysQueued)
{
    dialog_script_call(post_quit, nullptr);
    dialog_script_click(IDOK);  // never reached: the quit ended the dialog
    // A quit ends the dialog through the cancel path (22), and WM_QUIT remains on the queue for
    // the caller's own loop.
    EXPECT_EQ(run(), 22);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Dialogs, ControlsAnswerTheirMessages)
{
    struct checks {
        static void run(HWND dialog, void*)
        {
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETCOUNT, 0, 0), 3);
            // An index past the end fails with CB_ERR and also clears the selection, as the next
            // check shows.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, 7, 0), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETCURSEL, 0, 0), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETITEMDATA, 5, 0), CB_ERR);
            char text[8];
            // Returns the length without the terminator, 6, and the 8-byte buffer holds the whole
            // string.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETLBTEXT, 2, (LPARAM)text), 6);
            EXPECT_STREQ(text, "item 2");
            // "A label" plus its terminator fills the 8 bytes exactly.
            EXPECT_EQ(GetDlgItemText(dialog, ID_LABEL, text, sizeof text), 7u);
            EXPECT_STREQ(text, "A label");
            // A 4-byte buffer takes 3 characters and the terminator; the return value is the
            // copied length.
            EXPECT_EQ(GetDlgItemText(dialog, ID_LABEL, text, 4), 3u) << "cut to the buffer";
            EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
            CheckDlgButton(dialog, ID_BOX, BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, ID_BOX), (UINT)BST_CHECKED);
            // Empties the list. This comes last so the earlier checks still see 3 items.
            SendDlgItemMessage(dialog, ID_LIST, CB_RESETCONTENT, 0, 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETCOUNT, 0, 0), 0);
        }
    };
    dialog_script_call(checks::run, nullptr);
    run();
    // Runs after the scripted dialog has ended: an unregistered name opens nothing and returns -1.
    EXPECT_EQ(DialogBoxParam(nullptr, "NO_SUCH_DIALOG", owner, test_proc, 0), -1);
}

// A template in the in-memory format, written as the driver selection does.
struct template_writer {
    // The template is built as 16-bit words in the standard DLGTEMPLATE layout, and data() is
    // passed cast to DLGTEMPLATE*.
    std::vector<WORD> words;
    // Low word first, then high word.
    void dword(DWORD value)
    {
        words.push_back((WORD)(value & 0xFFFF));
        words.push_back((WORD)(value >> 16));
    }
    // Each byte is widened to one WORD and a zero terminator follows. Going through unsigned char
    // turns bytes above 0x7F into 0x80 to 0xFF instead of sign-extending them.
    void text(const char* value)
    {
        for (const char* c = value; *c; ++c)
            words.push_back((WORD)(unsigned char)*c);
        words.push_back(0);
    }
    // Pads to an even word count, that is, a 4-byte boundary from the start of words, where each
    // item header must begin.
    void align()
    {
        if (words.size() % 2)
            words.push_back(0);
    }
    // Appends one item: an aligned header, the style with WS_CHILD and WS_VISIBLE added, extended
    // style 0, position and size in dialog units, the id, 0xFFFF followed by a class ordinal, the
    // title, and a zero creation-data count.
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD class_ordinal,
              const char* title)
    {
        align();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (short value : {x, y, cx, cy})
            words.push_back((WORD)value);
        words.push_back(id);
        words.push_back(0xFFFF);
        words.push_back(class_ordinal);
        text(title);
        words.push_back(0);
    }
};

TEST_F(Dialogs, InMemoryTemplatesGiveTheirCaptionAndControls)
{
    template_writer t;
    // DS_SETFONT makes a point size and a face name follow the caption.
    t.dword(WS_POPUP | WS_CAPTION | DS_SETFONT | DS_CENTER);
    t.dword(0);
    // Item count: three items are appended below.
    t.words.push_back(3);
    for (short value : {0, 0, 200, 60})
        t.words.push_back((WORD)value);
    // Two zero words: no menu and no class name.
    t.words.push_back(0);
    t.words.push_back(0);
    t.text("Made In Memory");
    t.words.push_back(8);
    t.text("Arial");
    t.item(WS_TABSTOP, 10, 40, 50, 14, IDOK, 0x0080, "OK");
    t.item(BS_CHECKBOX | WS_TABSTOP, 10, 10, 60, 10, 1000, 0x0080, "Check");
    t.item(CBS_DROPDOWNLIST | WS_TABSTOP, 80, 10, 100, 40, 1001, 0x0085, "");
    struct checks {
        static void run(HWND dialog, void*)
        {
            char text[32];
            GetDlgItemText(dialog, IDOK, text, sizeof text);
            EXPECT_STREQ(text, "OK");
            EXPECT_NE(GetDlgItem(dialog, 1001), nullptr);
            RECT box = {}, combo = {};
            ASSERT_TRUE(dialog_control_rect(dialog, 1000, &box));
            ASSERT_TRUE(dialog_control_rect(dialog, 1001, &combo));
            // Dialog units: 7 pixels a 4 across, 14 pixels a 8 down.
            EXPECT_EQ(combo.left - box.left, 80 * 7 / 4 - 10 * 7 / 4);
            // 60 units across is 60*7/4 = 105 pixels.
            EXPECT_EQ(box.right - box.left, 60 * 7 / 4);
        }
    };
    dialog_script_call(checks::run, nullptr);
    // A plain check box does not toggle itself: the procedure sees the click.
    dialog_script_click(1000);
    snapshot unused;
    (void)unused;
    struct still {
        static void run(HWND dialog, void*) { EXPECT_EQ(IsDlgButtonChecked(dialog, 1000), 0u); }
    };
    dialog_script_call(still::run, nullptr);
    dialog_script_click(IDOK);
    // The result 11 shows that OK ended the dialog through test_proc.
    EXPECT_EQ(
        DialogBoxIndirectParam(nullptr, (const DLGTEMPLATE*)t.words.data(), owner, test_proc, 0),
        11);
    ASSERT_EQ(dialog_shown_count(), 1);
    EXPECT_STREQ(dialog_shown_caption(0), "Made In Memory");
    std::vector<std::pair<int, int>> expected = {{1000, BN_CLICKED}, {IDOK, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
}

// The picture of the dialog as the window shows it.
struct picture {
    // A 640 x 480 window image with one DWORD per pixel, stored row after row.
    std::vector<DWORD> pixels = std::vector<DWORD>(640 * 480);
    // Not bounds-checked: callers keep x and y inside 640 x 480.
    DWORD at(int x, int y) const { return pixels[(size_t)y * 640 + x]; }
    // Pixels of a rectangle darker than half grey (ink of text and marks).
    int dark_in(const RECT& r) const
    {
        // Only the two low bytes are compared with 0x60, so the grey face and white pixels are
        // never counted but black ink is.
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                count += (at(x, y) & 0xFF) < 0x60 && ((at(x, y) >> 8) & 0xFF) < 0x60;
        return count;
    }
};

// Paints the dialog into the window-sized picture. GetParent(dialog) is the window the dialog is
// drawn over.
void paint_into(HWND dialog, void* data)
{
    dialog_paint(GetParent(dialog), ((picture*)data)->pixels.data(), 640, 480);
}

TEST_F(Dialogs, ThePictureShowsTheFrameTheCaptionTheTextAndTheCheckMark)
{
    // Selects the FreeType font operations for drawing text; they are set back to nullptr after
    // the run.
    platform_font_use(&platform_font_freetype_ops);
    // Two pictures, one before and one after the check box click, so the mark can be compared.
    picture unchecked, checked;
    dialog_script_call(paint_into, &unchecked);
    dialog_script_click(ID_BOX);
    dialog_script_call(paint_into, &checked);
    snapshot rects;
    RECT ok = {}, box = {};
    // A callback gets a single void*, so both rectangle pointers travel in one struct.
    struct where {
        RECT* ok;
        RECT* box;
    } places = {&ok, &box};
    dialog_script_call(
        [](HWND dialog, void* data) {
            where* w = (where*)data;
            dialog_control_rect(dialog, IDOK, w->ok);
            dialog_control_rect(dialog, ID_BOX, w->box);
        },
        &places);
    run();
    platform_font_use(nullptr);

    EXPECT_EQ(unchecked.at(2, 2), 0u) << "transparent around the dialog";
    // The dialog is 210 x 80 units in the middle of the window.
    int width = 210 * 7 / 4 + 6, height = 80 * 14 / 8 + 6 + 22;
    // Centred: left = (640 - 373)/2 = 133 and top = (480 - 168)/2 = 156.
    int left = (640 - width) / 2, top = (480 - height) / 2;
    // Four pixels below the frame's top lies inside the caption bar.
    DWORD caption = unchecked.at(left + width / 2, top + 4);
    // Compares the low byte with the third byte: blue must exceed red.
    EXPECT_GT(caption & 0xFF, (caption >> 16) & 0xFF) << "a blue caption";
    EXPECT_EQ(unchecked.at(left + width / 2, top + height - 8), 0xFFD4D0C8u) << "the grey face";
    RECT label = {ok.left + 5, ok.top + 5, ok.right - 5, ok.bottom - 5};  // inside the dots
    EXPECT_GT(unchecked.dark_in(label), 10) << "the button's text";
    // The left 10 pixels of the check box, inset by 2, where the mark is drawn.
    RECT mark = {box.left + 2, box.top + 2, box.left + 12, box.bottom - 2};
    EXPECT_GT(checked.dark_in(mark), unchecked.dark_in(mark) + 10) << "the tick";
}

TEST_F(Dialogs, AWindowWithADeviceShowsTheDialogOverItsPicture)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXInitialize(), S_OK);
    // A D3DX context on the owner lets the test record each time the dialog's picture is shown
    // over the window.
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, owner, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, &context),
              S_OK);
    dialog_script_click(ID_BOX);
    // Static so that the captureless lambda can write into it.
    static std::vector<DWORD> painted(640 * 480);
    dialog_script_call(
        [](HWND dialog, void*) { dialog_paint(GetParent(dialog), painted.data(), 640, 480); },
        nullptr);
    run();
    EXPECT_GE(d3d_recorded_overlay_count(), 2) << "shown when it opened and after the click";
    // What the window showed last is the dialog's picture, checked box and all.
    int differ = 0;
    // Every pixel of the last overlay shown must equal the picture painted after the click.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differ += d3d_recorded_overlay_pixel(x, y) != painted[(size_t)y * 640 + x];
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(d3d_recorded_overlay_pixel(320, 300), 0xFFD4D0C8u) << "the dialog's face";
    // x = 640 is past the right edge, and the recorder gives 0 there.
    EXPECT_EQ(d3d_recorded_overlay_pixel(640, 0), 0u);
    context->Release();
    D3DXUninitialize();
}

// Layout in dialog units (7 pixels to 4 across, 14 to 8 down) from the
// client's top left, below a 22-pixel caption inside a 3-pixel border; a
// centred dialog in the middle of its window, and moved with the window.
TEST_F(Dialogs, ControlsLieInDialogUnitsAndTheDialogInTheMiddleOfItsWindow)
{
    // Static so the captureless lambdas can append to them. They are cleared because statics
    // outlive the test.
    static std::vector<RECT> boxes, lists;
    boxes.clear();
    lists.clear();
    // Records the check box and list rectangles once for each window size.
    auto look = [](HWND dialog, void*) {
        RECT box = {}, list = {};
        dialog_control_rect(dialog, ID_BOX, &box);
        dialog_control_rect(dialog, ID_LIST, &list);
        boxes.push_back(box);
        lists.push_back(list);
    };
    // Resizes the owner window, and the dialog's position follows it.
    auto shrink = [](HWND dialog, void* size) {
        SetWindowPos(GetParent(dialog), nullptr, 0, 0, ((POINT*)size)->x, ((POINT*)size)->y, 0);
    };
    // 500 x 480 and 400 x 300 still hold the 373 x 168 frame; 200 x 100 does not.
    POINT narrower = {500, 480}, smaller = {400, 300}, smallest = {200, 100};
    dialog_script_call(look, nullptr);
    dialog_script_call(shrink, &narrower);
    dialog_script_call(look, nullptr);
    dialog_script_call(shrink, &smaller);
    dialog_script_call(look, nullptr);
    dialog_script_call(shrink, &smallest);
    dialog_script_call(look, nullptr);
    static DWORD corner_row[3];
    dialog_script_call(
        [](HWND dialog, void*) {
            // Paints at the smallest size, where the frame sits at the window's top left.
            std::vector<DWORD> pixels(200 * 100);
            dialog_paint(GetParent(dialog), pixels.data(), 200, 100);
            corner_row[0] = pixels[20];        // the frame's top row, at the window's top
            corner_row[1] = pixels[200 + 20];  // its face below
            corner_row[2] = pixels[200 * 30];  // its left column, at the window's left
        },
        nullptr);
    run();
    EXPECT_EQ(corner_row[0], 0xFFFFFFFFu);
    EXPECT_EQ(corner_row[1], 0xFFD4D0C8u);
    EXPECT_EQ(corner_row[2], 0xFFFFFFFFu);
    // 210 x 80 units: a client of 367 x 140 pixels, a frame of 373 x 168.
    int left = (640 - 373) / 2 + 3, top = (480 - 168) / 2 + 3 + 22;
    ASSERT_EQ(boxes.size(), 4u);
    // 7 units across is 49/4 = 12 pixels, giving 148.
    EXPECT_EQ(boxes[0].left, left + 7 * 7 / 4);
    // 7 units down is 98/8 = 12 pixels, giving 193.
    EXPECT_EQ(boxes[0].top, top + 7 * 14 / 8);
    EXPECT_EQ(boxes[0].right - boxes[0].left, 100 * 7 / 4);
    // 10 units down is 140/8 = 17 pixels.
    EXPECT_EQ(boxes[0].bottom - boxes[0].top, 10 * 14 / 8);
    // 22 units down is 308/8 = 38 pixels, giving 219.
    EXPECT_EQ(lists[0].top, top + 22 * 14 / 8);
    EXPECT_EQ(lists[0].bottom - lists[0].top, 21) << "a combo box is as high as its field";
    // The window shrank: the dialog stays in its middle, then at its top left.
    EXPECT_EQ(boxes[1].left, (500 - 373) / 2 + 3 + 7 * 7 / 4);
    EXPECT_EQ(boxes[1].top, boxes[0].top);
    // (400 - 373)/2 = 13 gives 28 across; (300 - 168)/2 = 66 gives 66 + 3 + 22 + 12 = 103 down.
    EXPECT_EQ(boxes[2].left, (400 - 373) / 2 + 3 + 7 * 7 / 4);
    EXPECT_EQ(boxes[2].top, (300 - 168) / 2 + 3 + 22 + 7 * 14 / 8);
    // The window is smaller than the frame, so the frame sits at 0, 0 and the box at 15, 37.
    EXPECT_EQ(boxes[3].left, 3 + 7 * 7 / 4);
    EXPECT_EQ(boxes[3].top, 3 + 22 + 7 * 14 / 8);
}

// Two controls only. The list 40 units down makes the room below its field depend on where the
// dialog stands.
const platform_dialog_item placed_items[] = {
    {"BUTTON", "OK", IDOK, 10, 10, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"COMBOBOX", "", ID_LIST, 10, 40, 60, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
};
// Not DS_CENTER, so the dialog stands at 20, 150 units; no font face or size is given.
const platform_dialog_resource placed_dialog = {
    WS_POPUP | WS_CAPTION, 20, 150, 100, 60, "Placed", nullptr, 0, placed_items, 2};

// Where the open list of a combo box lies: the rows of white (and of the
// highlight) just below its field and just above it.
struct list_place {
    // The combo box's rectangle in window pixels.
    RECT field;
    // Rows of list colour counted directly below and directly above the field.
    int below, above;
};
// Paints the window and walks the pixel column 5 pixels inside the field, counting white or
// highlight pixels up and down until another colour appears. This measures which side the open
// list is on and how tall it is.
void find_list(HWND dialog, void* data)
{
    list_place* place = (list_place*)data;
    dialog_control_rect(dialog, ID_LIST, &place->field);
    std::vector<DWORD> pixels(640 * 480);
    dialog_paint(GetParent(dialog), pixels.data(), 640, 480);
    int x = place->field.left + 5;
    auto listed = [&](int y) {
        DWORD pixel = pixels[(size_t)y * 640 + x];
        return pixel == 0xFFFFFFFFu || pixel == 0xFF0A246Au;
    };
    place->below = place->above = 0;
    // Starting at bottom + 1 and at top - 2 skips the one-pixel frame line next to the field.
    for (int y = place->field.bottom + 1; y < 480 && listed(y); ++y)
        ++place->below;
    for (int y = place->field.top - 2; y >= 0 && listed(y); --y)
        ++place->above;
}

// A dialog that is not centred stands at its place; an open list goes
// below its field, or above it when the window has no room below.
TEST_F(Dialogs, ADialogStandsAtItsPlaceAndItsListWhereThereIsRoom)
{
    platform_register_dialog("TEST_PLACED", &placed_dialog);
    list_place short_list = {}, long_list = {};
    for (list_place* place : {&short_list, &long_list}) {
        // Three items fit below the field. Eight items need 8 * 17 rows plus the frame, which do
        // not fit.
        seen.list_items = place == &short_list ? 3 : 8;
        dialog_script_click(ID_LIST);
        dialog_script_call(find_list, place);
        // Each run ends when the script runs out, giving 22.
        EXPECT_EQ(DialogBoxParam(nullptr, "TEST_PLACED", owner, test_proc, 0), 22);
    }
    // 20, 150 units: 35, 262 pixels for the frame.
    EXPECT_EQ(short_list.field.left, 35 + 3 + 10 * 7 / 4);
    // Field top = 262 + 25 + 70 = 357. Its bottom, 357 + 21 = 378, leaves 102 rows below, fewer
    // than the 138 that 8 rows and the frame need.
    EXPECT_EQ(short_list.field.top, 262 + 3 + 22 + 40 * 14 / 8);
    // The rows of 17 pixels inside a one-pixel black frame.
    EXPECT_EQ(short_list.below, 3 * 17);
    EXPECT_EQ(short_list.above, 0);
    EXPECT_EQ(long_list.below, 0);
    // 357 rows above the field are enough for 8 * 17 = 136 rows plus the frame.
    EXPECT_EQ(long_list.above, 8 * 17);
}

// A list that fits exactly above its field, with no room below, goes above.
TEST_F(Dialogs, AListThatJustFitsAboveGoesThere)
{
    static const platform_dialog_resource high_dialog = {
        WS_POPUP | WS_CAPTION, 20, 25, 100, 60, "High", nullptr, 0, placed_items, 2};
    platform_register_dialog("TEST_HIGH", &high_dialog);
    seen.list_items = 8;
    list_place place = {};
    // Shrinks the window to 290 rows first. Below the field's bottom at 159, only 131 rows remain,
    // fewer than the 138 the list needs.
    dialog_script_call(
        [](HWND dialog, void*) { SetWindowPos(GetParent(dialog), nullptr, 0, 0, 640, 290, 0); },
        nullptr);
    dialog_script_click(ID_LIST);
    dialog_script_call(find_list, &place);
    DialogBoxParam(nullptr, "TEST_HIGH", owner, test_proc, 0);
    // 25 units down: the frame at 43, the field at 43 + 25 + 70 = 138, the
    // list's 8 rows and frame 138 high.
    EXPECT_EQ(place.field.top, 138);
    // Exactly 138 rows lie above the field, so the list with its frame fills rows 0 to 137.
    EXPECT_EQ(place.above, 8 * 17);
    EXPECT_EQ(place.below, 0);
}

// Messages of the controls beyond the common ones: the combo box's strings,
// data, choice and list; a check box clicked by message; the editable
// field's text; the dialog's own caption.
TEST_F(Dialogs, ComboBoxesAndButtonsAnswerEveryMessage)
{
    struct checks {
        static void run(HWND dialog, void*)
        {
            // The new string lands at index 3, after the three added by WM_INITDIALOG.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_ADDSTRING, 0, (LPARAM) "more"), 3);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETLBTEXTLEN, 3, 0), 4);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETLBTEXTLEN, 4, 0), CB_ERR);
            char text[300] = "untouched";
            // A failed CB_GETLBTEXT leaves the buffer untouched.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETLBTEXT, 4, (LPARAM)text), CB_ERR);
            EXPECT_STREQ(text, "untouched");
            // CB_SETITEMDATA reports success as 1.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_SETITEMDATA, 3, 77), 1);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETITEMDATA, 3, 0), 77);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_SETITEMDATA, 4, 77), CB_ERR);
            // Selecting returns the new index, and the drop-down list's text then becomes "more".
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, 3, 0), 3);
            EXPECT_EQ(GetDlgItemText(dialog, ID_LIST, text, sizeof text), 4u);
            EXPECT_STREQ(text, "more");
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, WM_GETTEXTLENGTH, 0, 0), 4);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_SETEXTENDEDUI, TRUE, 0), 0);
            // The list is opened and closed by message, and the state is read back with
            // CB_GETDROPPEDSTATE.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_SHOWDROPDOWN, TRUE, 0), 1);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETDROPPEDSTATE, 0, 0), 1);
            SendDlgItemMessage(dialog, ID_LIST, CB_SHOWDROPDOWN, FALSE, 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, CB_GETDROPPEDSTATE, 0, 0), 0);

            // Nothing chosen, the list shows nothing.
            SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, (WPARAM)-1, 0);
            GetDlgItemText(dialog, ID_LIST, text, sizeof text);
            EXPECT_STREQ(text, "");
            // The field shows the chosen string, or what was typed or set.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, CB_SETCURSEL, 2, 0), 2);
            GetDlgItemText(dialog, ID_FIELD, text, sizeof text);
            EXPECT_STREQ(text, "item 2");
            // An out-of-range choice empties the field's text as well.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, CB_SETCURSEL, 9, 0), CB_ERR);
            GetDlgItemText(dialog, ID_FIELD, text, sizeof text);
            EXPECT_STREQ(text, "");
            std::string long_text(300, 'x');
            SendDlgItemMessage(dialog, ID_FIELD, WM_SETTEXT, 0, (LPARAM)long_text.c_str());
            // Text set into the editable field is kept to 255 characters.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, WM_GETTEXTLENGTH, 0, 0), 255);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, CB_RESETCONTENT, 0, 0), 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, CB_GETCURSEL, 0, 0), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, WM_GETTEXTLENGTH, 0, 0), 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, CB_SHOWDROPDOWN, TRUE, 0), 1);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_FIELD, CB_GETDROPPEDSTATE, 0, 0), 0)
                << "an empty list does not open";
            // Other controls keep their long text whole; a button is no combo box.
            SendDlgItemMessage(dialog, ID_LABEL, WM_SETTEXT, 0, (LPARAM)long_text.c_str());
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LABEL, WM_GETTEXTLENGTH, 0, 0), 300);
            // A combo box message sent to a button answers 0, as does any message to an unknown
            // id.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_BOX, CB_GETCOUNT, 0, 0), 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, 999, WM_GETTEXTLENGTH, 0, 0), 0);

            // BM_SETCHECK answers 0. BM_CLICK then toggles the auto check box and sends
            // BN_CLICKED, which leaves the box checked and adds one log entry.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_BOX, BM_SETCHECK, BST_UNCHECKED, 0), 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_BOX, BM_CLICK, 0, 0), 0);
            // A combo-box message the host does not keep answers 0.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LIST, 0x014C, 0, (LPARAM) "item"), 0);
            EXPECT_EQ(IsDlgButtonChecked(dialog, ID_BOX), (UINT)BST_CHECKED);
            EXPECT_FALSE(CheckDlgButton(dialog, 999, BST_CHECKED));
            // A null buffer copies nothing and returns 0.
            EXPECT_EQ(GetDlgItemText(dialog, ID_LABEL, nullptr, 8), 0u);
            // Controls have no extended style and do carry WS_VISIBLE.
            EXPECT_EQ(GetWindowLong(GetDlgItem(dialog, ID_BOX), GWL_EXSTYLE), 0);
            EXPECT_NE(GetWindowLong(GetDlgItem(dialog, ID_BOX), GWL_STYLE) & WS_VISIBLE, 0);
            text[0] = 'x';
            // An unknown id returns 0 and still empties the buffer.
            EXPECT_EQ(GetDlgItemText(dialog, 999, text, sizeof text), 0u);
            EXPECT_STREQ(text, "");
            // A zero-size buffer takes nothing.
            EXPECT_EQ(SendDlgItemMessage(dialog, ID_LABEL, WM_GETTEXT, 0, (LPARAM)text), 0)
                << "no room";
            RECT none = {};
            // dialog_control_rect fails for an unknown id and for a null output pointer.
            EXPECT_EQ(dialog_control_rect(dialog, 999, &none), 0);
            EXPECT_EQ(dialog_control_rect(dialog, ID_BOX, nullptr), 0);
            // The dialog's own window text is its caption, 11 characters long.
            EXPECT_EQ(GetWindowText(dialog, text, sizeof text), 11);
            EXPECT_STREQ(text, "Test Dialog");
            EXPECT_FALSE(EndDialog(GetParent(dialog), 5)) << "not a dialog";
        }
    };
    dialog_script_call(checks::run, nullptr);
    run();
    std::vector<std::pair<int, int>> expected = {{ID_BOX, BN_CLICKED}, {IDCANCEL, BN_CLICKED}};
    // Selecting by CB_SETCURSEL sends no CBN_SELCHANGE. Only BM_CLICK's BN_CLICKED and the
    // IDCANCEL from the exhausted script appear.
    EXPECT_EQ(seen.commands, expected) << "a choice by message is not the player's";
}

// Classes by name in any case, unknown classes shown as nothing, captions
// beyond Latin-1, a template without a font, controls with creation data.
TEST_F(Dialogs, TemplatesNameTheirClassesAndSkipWhatTheHostDoesNotUse)
{
    template_writer t;
    t.dword(WS_POPUP | WS_CAPTION);
    t.dword(0);
    // Four items.
    t.words.push_back(4);
    for (short value : {0, 0, 200, 60})
        t.words.push_back((WORD)value);
    t.words.push_back(0);
    t.words.push_back(0);
    t.words.insert(t.words.end(), {'C', 0x20AC, 'x', 0xFF, 0});  // the euro sign, and y with dots
    // A named class with creation data (two bytes) after its text.
    t.align();
    t.dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    t.dword(0);
    for (short value : {10, 10, 50, 14})
        t.words.push_back((WORD)value);
    t.words.push_back(IDOK);
    // The class is given as a lowercase name instead of an ordinal.
    t.text("button");
    t.text("Go");
    // The creation-data size in bytes, then that many bytes (one word), which the reader must skip
    // to find the next item.
    t.words.push_back(2);
    t.words.push_back(0xABCD);
    // Id 0xFFFF, which is read back as -1.
    t.item(WS_TABSTOP, 70, 10, 50, 14, 0xFFFF, 0x0084, "");  // a scroll bar: shown as nothing
    t.item(BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 60, 10, 1000, 0x0080, "Check");
    t.item(SS_LEFT, 80, 30, 60, 10, 1001, 0x0082, "Text");
    t.words.resize(t.words.size() + 64, 0);  // what follows the template is not read
    struct checks {
        static void run(HWND dialog, void*)
        {
            char text[32];
            GetDlgItemText(dialog, IDOK, text, sizeof text);
            EXPECT_STREQ(text, "Go");
            GetDlgItemText(dialog, 1001, text, sizeof text);
            EXPECT_STREQ(text, "Text");
            EXPECT_NE(GetDlgItem(dialog, -1), nullptr) << "the id 0xFFFF is -1";
            EXPECT_EQ(GetDlgItem(dialog, 0), nullptr) << "four controls, no more";
        }
    };
    dialog_script_call(checks::run, nullptr);
    dialog_script_key("Tab", 0);    // over the scroll bar to the check box
    dialog_script_key("Space", 0);  // which checks itself
    dialog_script_call(
        [](HWND dialog, void*) { EXPECT_EQ(IsDlgButtonChecked(dialog, 1000), (UINT)BST_CHECKED); },
        nullptr);
    dialog_script_key("Tab", 0);  // round to Go
    dialog_script_key("Return", 0);
    EXPECT_EQ(
        DialogBoxIndirectParam(nullptr, (const DLGTEMPLATE*)t.words.data(), owner, test_proc, 0),
        11);
    ASSERT_EQ(dialog_shown_count(), 1);
    // 0x20AC has no Latin-1 byte and appears as '?', while 0xFF stays itself.
    EXPECT_STREQ(dialog_shown_caption(0), "C?x\xFF");
    std::vector<std::pair<int, int>> expected = {{1000, BN_CLICKED}, {IDOK, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
    // A null template opens nothing and returns -1.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, nullptr, owner, test_proc, 0), -1);
}

// A caption of more than 1024 characters keeps the first 1024.
TEST_F(Dialogs, TemplateStringsAreCutAt1024Characters)
{
    template_writer t;
    t.dword(WS_POPUP | WS_CAPTION);
    t.dword(0);
    // One item.
    t.words.push_back(1);
    for (short value : {0, 0, 100, 40})
        t.words.push_back((WORD)value);
    t.words.push_back(0);
    t.words.push_back(0);
    // 1100 characters, more than the 1024 that are kept.
    t.text(std::string(1100, 'c').c_str());
    t.item(WS_TABSTOP, 10, 10, 50, 14, IDOK, 0x0080, "OK");
    dialog_script_call(
        [](HWND dialog, void*) {
            char text[16];
            GetDlgItemText(dialog, IDOK, text, sizeof text);
            EXPECT_STREQ(text, "OK") << "the rest of the long string skipped";
        },
        nullptr);
    // Recording starts here so that the font created during the dialog can be found.
    d3d_record_start();
    DialogBoxIndirectParam(nullptr, (const DLGTEMPLATE*)t.words.data(), owner, test_proc, 0);
    ASSERT_EQ(dialog_shown_count(), 1);
    EXPECT_EQ(std::string(dialog_shown_caption(0)), std::string(1024, 'c'));
    // Without a font of its own, the usual 8 points: 13 pixels.
    EXPECT_GE(d3d_record_find("Font.Create  13 400", 0), 0);
}

// Text of a tiny point size is still 8 pixels high.
TEST_F(Dialogs, TextIsNeverSmallerThanEightPixels)
{
    // A point size of 3, below the 8-pixel floor.
    static const platform_dialog_resource tiny = {WS_POPUP | WS_CAPTION, 0, 0,       50, 20, "Tiny",
                                                  "Small Fonts",         3, nullptr, 0};
    platform_register_dialog("TEST_TINY", &tiny);
    d3d_record_start();
    DialogBoxParam(nullptr, "TEST_TINY", owner, test_proc, 0);
    // Both the normal (400) and the bold (700) weights are created at 8 pixels.
    EXPECT_EQ(d3d_record_find("Font.Create Small Fonts 8 400", 0) >= 0, true);
    EXPECT_EQ(d3d_record_find("Font.Create Small Fonts 8 700", 0) >= 0, true);
    // A resource without a point size has the usual 8 points: 13 pixels.
    static const platform_dialog_resource plain = {
        WS_POPUP | WS_CAPTION, 0, 0, 50, 20, "Plain", "Face", 0, nullptr, 0};
    platform_register_dialog("TEST_PLAIN_FONT", &plain);
    DialogBoxParam(nullptr, "TEST_PLAIN_FONT", owner, test_proc, 0);
    EXPECT_EQ(d3d_record_find("Font.Create Face 13 400", 0) >= 0, true);
}

// Latin-1 bytes become the same code points, the terminator counted when
// the length is -1.
TEST(MultiByteToWideChar, WidensLatin1TextByteForByte)
{
    WCHAR wide[8] = {};
    // A null output with size 0 asks for the length needed, terminator included.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xE9", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xE9", -1, wide, 8), 3);
    EXPECT_EQ(wide[0], 'a');
    EXPECT_EQ(wide[1], 0xE9);
    EXPECT_EQ(wide[2], 0);
    // An explicit length of 2 copies 2 characters and no terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 2, wide, 2), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 0, wide, 8), 0) << "nothing to widen";
    // The failed call left the buffer as it was, so 'b' remains from the earlier call.
    EXPECT_EQ(wide[1], 'b');
    // "abcdef" with its terminator needs 7 characters.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 6), 0) << "too small";
    // A null output with a nonzero size fails.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 8), 0);
}

// A dialog opened by a dialog: drawn in the same window, its owner dialog
// disabled while it runs and enabled again after, each ending with its own
// result; the pictures of both shown.
INT_PTR outer_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    int id = LOWORD(wparam);
    seen.commands.push_back({id, HIWORD(wparam)});
    // A click on ID_BOX opens TEST_DIALOG with this dialog as owner. After it returns, three
    // markers are logged: the inner result with code -1, whether more than one overlay was shown
    // meanwhile with -3, and whether this dialog is enabled again with -2.
    if (id == ID_BOX) {
        // Read before opening, so the check afterwards tells whether the inner dialog was shown
        // more than once.
        int shown_before = d3d_recorded_overlay_count();
        INT_PTR inner = DialogBoxParam(nullptr, "TEST_DIALOG", dialog, test_proc, 0);
        seen.commands.push_back({(int)inner, -1});
        seen.commands.push_back({d3d_recorded_overlay_count() > shown_before + 1 ? 1 : 0, -3});
        seen.commands.push_back({IsWindowEnabled(dialog) ? 1 : 0, -2});
        return TRUE;
    }
    // Every other command still returns TRUE. Only OK and Cancel end this dialog, with 33 or 44.
    if (id == IDOK || id == IDCANCEL)
        EndDialog(dialog, id == IDOK ? 33 : 44);
    return TRUE;
}

TEST_F(Dialogs, ADialogOpenedFromADialogRunsOverItAndGivesItBack)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXInitialize(), S_OK);
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, owner, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, &context),
              S_OK);
    struct count {
        static void paint(HWND dialog, void* data)
        {
            // GetParent(dialog) is the outer dialog, and its parent is the owner window. The paint
            // result (expected to be 1), the outer dialog's enabled state and the overlay count
            // are stored in that order.
            std::vector<DWORD> pixels(640 * 480);
            *(int*)data = dialog_paint(GetParent(GetParent(dialog)), pixels.data(), 640, 480);
            ((int*)data)[1] = IsWindowEnabled(GetParent(dialog));
            ((int*)data)[2] = d3d_recorded_overlay_count();
        }
    };
    int inner_state[3] = {};
    dialog_script_click(ID_BOX);  // the outer dialog opens the inner one
    dialog_script_call(count::paint, inner_state);
    dialog_script_key("Return", 0);  // the inner one's OK
    dialog_script_key("Escape", 0);  // the outer one's Cancel
    // Steps play in order across both loops. The click opens the inner dialog, whose loop plays
    // the paint step and Return; Escape then reaches the outer loop and ends it with 44.
    EXPECT_EQ(DialogBoxParam(nullptr, "TEST_DIALOG", owner, outer_proc, 0), 44);
    EXPECT_EQ(inner_state[0], 1) << "both painted over the window";
    EXPECT_EQ(inner_state[1], FALSE) << "the outer dialog waits";
    EXPECT_GE(inner_state[2], 2);
    std::vector<std::pair<int, int>> expected = {
        {ID_BOX, BN_CLICKED},  {IDOK, BN_CLICKED}, {11, -1}, {1, -3}, {1, -2},
        {IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(seen.commands, expected);
    // Both shows are recorded, indexed from 0; indexes outside that range give null.
    ASSERT_EQ(dialog_shown_count(), 2);
    EXPECT_STREQ(dialog_shown_caption(1), "Test Dialog");
    EXPECT_EQ(dialog_shown_caption(2), nullptr);
    EXPECT_EQ(dialog_shown_caption(-1), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));
    context->Release();
    D3DXUninitialize();
}

// With nothing to draw in, nobody can answer: the dialog is cancelled at
// once; an owner that is not a window opens nothing.
TEST_F(Dialogs, ADialogWithoutAWindowIsCancelledAndABadOwnerOpensNothing)
{
    // The click never plays: without a window, the dialog is cancelled right after WM_INITDIALOG.
    dialog_script_click(IDOK);
    EXPECT_EQ(DialogBoxParam(nullptr, "TEST_DIALOG", nullptr, test_proc, 0), 22);
    EXPECT_EQ(seen.init_count, 1);
    HWND gone = test_make_window("Gone Owner", DefWindowProc);
    DestroyWindow(gone);
    // A destroyed owner fails with -1 before any WM_INITDIALOG, so init_count stays at 1.
    EXPECT_EQ(DialogBoxParam(nullptr, "TEST_DIALOG", gone, test_proc, 0), -1);
    EXPECT_EQ(seen.init_count, 1);
    std::vector<DWORD> pixels(640 * 480);
    EXPECT_EQ(dialog_paint(owner, pixels.data(), 640, 480), 0) << "no dialog is open";
}

// The picture is shown again when something changed, and once a second
// when nothing did.
DWORD test_clock_ms = 1000;
// A timer source under test control: the script's wait steps advance test_clock_ms instead of real
// time passing.
DWORD test_clock()
{
    return test_clock_ms;
}

TEST_F(Dialogs, ThePictureIsShownWhenItChangesAndEverySecond)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXInitialize(), S_OK);
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, owner, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, &context),
              S_OK);
    // Reset because this global keeps any time advanced earlier.
    test_clock_ms = 1000;
    platform_timer_set_source(test_clock);
    static std::vector<int> shown;
    shown.clear();
    auto look = [](HWND, void*) { shown.push_back(d3d_recorded_overlay_count()); };
    auto wait = [](HWND, void* ms) { test_clock_ms += *(DWORD*)ms; };
    // 600 + 400 is exactly one second, which does not show the picture again; 1 ms more does.
    DWORD half = 600, rest = 400, one = 1;
    dialog_script_call(look, nullptr);  // shown when it opened
    dialog_script_call(wait, &half);
    dialog_script_call(look, nullptr);  // nothing changed
    dialog_script_call(wait, &rest);
    dialog_script_call(look, nullptr);  // a second, not more
    dialog_script_call(wait, &one);
    dialog_script_call(look, nullptr);  // more than a second passed
    dialog_script_key("Tab", 0);
    dialog_script_call(look, nullptr);  // the focus moved
    // A window without width (or height) shows no picture.
    static POINT flat[2] = {{0, 300}, {300, 0}};
    for (POINT& size : flat) {
        dialog_script_call(
            [](HWND dialog, void* data) {
                POINT* p = (POINT*)data;
                SetWindowPos(GetParent(dialog), nullptr, 0, 0, p->x, p->y, SWP_NOMOVE);
            },
            &size);
        dialog_script_key("Tab", 0);
        dialog_script_call(look, nullptr);
    }
    // Recording restarts so that the font counts below cover this dialog only.
    d3d_record_start();
    run();
    // Restores the default timer source.
    platform_timer_set_source(nullptr);
    ASSERT_EQ(shown.size(), 7u);
    // 1 after opening; unchanged at 600 ms and at 1000 ms; 2 once 1001 ms have passed; at least 3
    // after the focus moved.
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(shown[2], 1);
    EXPECT_EQ(shown[3], 2);
    EXPECT_GE(shown[4], 3);
    EXPECT_EQ(shown[5], shown[4]);
    EXPECT_EQ(shown[6], shown[4]);
    // The dialog's faces, normal and bold, went with it.
    EXPECT_EQ(d3d_record_count_of("Font.Create"), 2);
    EXPECT_EQ(d3d_record_count_of("Font.Destroy"), 2);
    context->Release();
    D3DXUninitialize();
}

// The names of dialog resources: one registered again is the new one; the
// scripted mode forgets what it showed when it ends.
TEST_F(Dialogs, ARegisteredNameTakesTheNewResourceAndTheScriptForgetsWhatItShowed)
{
    // The second registration wins, so TEST_DIALOG now names placed_dialog.
    platform_register_dialog("TEST_DIALOG", &placed_dialog);
    // A null resource leaves the name as it was, and a null name is ignored, so "Placed" is what
    // shows.
    platform_register_dialog("TEST_DIALOG", nullptr);
    platform_register_dialog(nullptr, &test_dialog);
    run();
    ASSERT_EQ(dialog_shown_count(), 1);
    EXPECT_STREQ(dialog_shown_caption(0), "Placed");
    // A null name opens nothing.
    EXPECT_EQ(DialogBoxParam(nullptr, nullptr, owner, test_proc, 0), -1);
    // This step is dropped by the dialog_script_begin that follows.
    dialog_script_key("Return", 0);
    dialog_script_begin();
    EXPECT_EQ(dialog_shown_count(), 0) << "a script begins afresh";
    EXPECT_EQ(run(), 22) << "without the steps given before";
    dialog_script_end();
    EXPECT_EQ(dialog_shown_count(), 0);
    // Ended, the script's steps left are forgotten: without a display the
    // dialog is cancelled all the same.
    dialog_script_key("Return", 0);
    dialog_script_end();
    EXPECT_EQ(run(), 22);
    // A reset of the dialogs ends the script with them.
    dialog_script_begin();
    dialog_script_key("Return", 0);
    // dialog_reset ends the script and drops the queued Return.
    dialog_reset();
    EXPECT_EQ(run(), 22);
    // Leaves a script begun, as TearDown expects to end one.
    dialog_script_begin();
}

}  // namespace

namespace {

// Over a window drawn by the GL back-end the dialog is shown in the window
// and, once it ends, the window's own picture is back where it was.
TEST(DialogsOverTheGame, TheWindowShowsItsPictureAgainOnceTheDialogEnds)
{
    // Not a fixture test. It does its own setup and reset, and selects the GL back-end before the
    // window is made.
    test_reset_state();
    test_use_gl_backend();
    HWND window = test_make_window("GL Dialog Owner", DefWindowProc);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    ASSERT_EQ(D3DXInitialize(), S_OK);
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, &context),
              S_OK);
    // Opaque green; later only the low 24 bits are compared.
    const DWORD green = 0xFF00C000;
    ASSERT_EQ(context->SetClearColor(green), S_OK);
    ASSERT_EQ(context->Clear(D3DCLEAR_TARGET), S_OK);
    // Shows the green frame, so the window has a picture of its own before the dialog opens.
    ASSERT_EQ(context->UpdateFrame(0), S_OK);
    platform_register_dialog("TEST_DIALOG", &test_dialog);
    seen = proc_log();
    dialog_script_begin();
    // Only a Tab is queued; the script then runs out and the dialog is cancelled with 22.
    dialog_script_key("Tab", 0);
    EXPECT_EQ(DialogBoxParam(nullptr, "TEST_DIALOG", window, test_proc, 0), 22);
    dialog_script_end();
    IDirect3DDevice7* device = context->GetD3DDevice();
    DWORD middle = 0;
    // Reads the single pixel at the centre, where the dialog was drawn.
    EXPECT_EQ(d3d_read_render_target(device, 320, 240, 1, 1, &middle), S_OK);
    // With alpha masked off, the colour must be the window's green again.
    EXPECT_EQ(middle & 0xFFFFFF, green & 0xFFFFFF);
    device->Release();
    context->Release();
    D3DXUninitialize();
    win32_reset();
}

}  // namespace
