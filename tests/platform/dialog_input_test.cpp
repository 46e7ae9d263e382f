// The player's keys and mouse in a dialog of many controls: which control
// takes the focus, what Enter, Esc, Space and the arrows press, a long
// combo box's open list under the keyboard, the wheel and the pointer, and
// the close box.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "platform/d3d_record.h"
#include "platform/dialog.h"
#include "platform/dialog_test.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

enum {
    ID_APPLY = 110,
    ID_OFF,
    ID_UNTABBED,
    ID_GROUP,
    ID_ICON,
    ID_RIGHT,
    ID_MIDDLE,
    ID_PLAIN,
    ID_LONG,
    ID_SCROLL,
    ID_FIELD,
};

// No Cancel button: Esc and the close box send IDCANCEL all the same.
const platform_dialog_item wide_items[] = {
    {"BUTTON", "OK", IDOK, 150, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Apply", ID_APPLY, 150, 24, 50, 14, WS_TABSTOP},
    {"BUTTON", "Off", ID_OFF, 150, 41, 50, 14, WS_TABSTOP},
    {"BUTTON", "Untabbed", ID_UNTABBED, 150, 58, 50, 14, 0},
    {"BUTTON", "Options", ID_GROUP, 5, 2, 135, 42, BS_GROUPBOX},
    {"STATIC", "", ID_ICON, 7, 50, 21, 20, SS_ICON},
    {"STATIC", "Right", ID_RIGHT, 40, 50, 100, 8, SS_RIGHT},
    {"STATIC", "Middle", ID_MIDDLE, 40, 60, 100, 8, SS_CENTER},
    {"BUTTON", "Plain", ID_PLAIN, 10, 12, 100, 10, BS_CHECKBOX | WS_TABSTOP},
    {"COMBOBOX", "", ID_LONG, 10, 26, 100, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"SCROLLBAR", "", ID_SCROLL, 40, 70, 100, 8, WS_TABSTOP},
    {"COMBOBOX", "", ID_FIELD, 10, 80, 100, 60, CBS_DROPDOWN | WS_TABSTOP},
};
const platform_dialog_resource wide_dialog = {
    WS_POPUP | WS_CAPTION | DS_CENTER,       0, 0, 210, 100, "Wide Dialog", nullptr, 0, wide_items,
    sizeof wide_items / sizeof wide_items[0]};
const int long_items = 12;

struct command_seen {
    int id;
    int code;
    bool from_control;
    bool operator==(const command_seen& other) const
    {
        return id == other.id && code == other.code && from_control == other.from_control;
    }
};
std::vector<command_seen> commands;

std::string describe(const std::vector<command_seen>& seen)
{
    std::string text;
    for (const command_seen& c : seen)
        text += std::to_string(c.id) + "/" + std::to_string(c.code) +
                (c.from_control ? "" : " (no control)") + " ";
    return text;
}

// OK and the other buttons only say that they were pressed; Esc, the close
// box and the end of the script end the dialog.
INT_PTR wide_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        EnableWindow(GetDlgItem(dialog, ID_OFF), FALSE);
        for (int i = 0; i < long_items; ++i) {
            std::string name = "entry " + std::to_string(i);
            SendDlgItemMessage(dialog, ID_LONG, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        }
        SendDlgItemMessage(dialog, ID_LONG, CB_SETEXTENDEDUI, TRUE, 0);
        SendDlgItemMessage(dialog, ID_FIELD, CB_ADDSTRING, 0, (LPARAM) "first");
        SendDlgItemMessage(dialog, ID_FIELD, CB_ADDSTRING, 0, (LPARAM) "second");
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    int id = LOWORD(wparam);
    commands.push_back({id, HIWORD(wparam), lparam != 0});
    if (id == IDCANCEL) {
        EndDialog(dialog, id);
        return TRUE;
    }
    return FALSE;
}

// Steps that look at the dialog or feed it input, kept while the script
// runs.
std::list<std::function<void(HWND)>> calls;
void run_call(HWND dialog, void* data)
{
    (*(std::function<void(HWND)>*)data)(dialog);
}
void call(std::function<void(HWND)> step)
{
    calls.push_back(std::move(step));
    dialog_script_call(run_call, &calls.back());
}

RECT rect_of(HWND dialog, int id)
{
    RECT rect = {};
    EXPECT_TRUE(dialog_control_rect(dialog, id, &rect)) << id;
    return rect;
}

void feed_mouse(HWND dialog, int kind, int x, int y, int wheel = 0)
{
    platform_event event = {};
    event.kind = kind;
    event.data1 = kind == PLATFORM_EVENT_WHEEL ? wheel : x;
    event.data2 = y;
    event.button = 1;
    event.clicks = 1;
    ASSERT_EQ(win32_feed_event(GetParent(dialog), &event), 1);
}

// A press and a release of the left button, the pointer moved to each.
void click_at(HWND dialog, int x, int y, int release_x, int release_y)
{
    feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, x, y);
    feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, y);
    feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, release_x, release_y);
    feed_mouse(dialog, PLATFORM_EVENT_BUTTON_UP, release_x, release_y);
}

class DialogInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        commands.clear();
        calls.clear();
        platform_register_dialog("TEST_WIDE", &wide_dialog);
        owner = test_make_window("Wide Dialog Owner", DefWindowProc);
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOWNORMAL);
        dialog_script_begin();
    }
    void TearDown() override
    {
        dialog_script_end();
        calls.clear();
        win32_reset();
    }
    INT_PTR run() { return DialogBoxParam(nullptr, "TEST_WIDE", owner, wide_proc, 0); }
    // Space presses the focused control: its command says which it is.
    void press_focused() { dialog_script_key("Space", 0); }

    HWND owner = nullptr;
};

const command_seen cancelled = {IDCANCEL, BN_CLICKED, false};

TEST_F(DialogInput, TabSkipsWhatCannotTakeTheFocusAndWrapsAround)
{
    // From OK: Apply, then over the disabled, untabbed and inert controls
    // to the check box, the list and the field, and round to OK.
    press_focused();
    for (int i = 0; i < 5; ++i) {
        dialog_script_key("Tab", 0);
        press_focused();
    }
    // Backwards from OK over the field and the list to the check box.
    for (int i = 0; i < 3; ++i)
        dialog_script_key("Tab", PLATFORM_MOD_SHIFT);
    press_focused();
    // The arrows move the focus as Tab does, outside a combo box; in one
    // they change its choice.
    dialog_script_key("Left", 0);
    press_focused();
    dialog_script_key("Down", 0);
    dialog_script_key("Right", 0);
    dialog_script_key("Up", 0);
    call([](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessage(dialog, ID_LONG, CB_GETCURSEL, 0, 0), 0) << "its first";
    });
    EXPECT_EQ(run(), IDCANCEL);
    std::vector<command_seen> expected = {
        {IDOK, BN_CLICKED, true},       {ID_APPLY, BN_CLICKED, true},
        {ID_PLAIN, BN_CLICKED, true},   {IDOK, BN_CLICKED, true},
        {ID_PLAIN, BN_CLICKED, true},   {ID_APPLY, BN_CLICKED, true},
        {ID_LONG, CBN_SELCHANGE, true}, cancelled,
    };
    EXPECT_EQ(commands, expected) << describe(commands);
}

// Space presses when it goes down and clicks when it comes up; the key's
// repeats while held press nothing more.
TEST_F(DialogInput, SpaceClicksWhenItComesUp)
{
    call([](HWND dialog) {
        platform_event down = {PLATFORM_EVENT_KEY_DOWN, 0, 0, "Space", 0, 0, 0, 0};
        platform_event again = {PLATFORM_EVENT_KEY_DOWN, 0, 0, "Space", 0, 1, 0, 0};
        win32_feed_event(GetParent(dialog), &down);
        win32_feed_event(GetParent(dialog), &again);
        win32_feed_event(GetParent(dialog), &again);
    });
    call([](HWND) { EXPECT_TRUE(commands.empty()) << describe(commands); });
    call([](HWND dialog) {
        platform_event up = {PLATFORM_EVENT_KEY_UP, 0, 0, "Space", 0, 0, 0, 0};
        win32_feed_event(GetParent(dialog), &up);
        win32_feed_event(GetParent(dialog), &up);
    });
    run();
    std::vector<command_seen> expected = {{IDOK, BN_CLICKED, true}, cancelled};
    EXPECT_EQ(commands, expected) << describe(commands);
}

// Alt+Enter is the game's full-screen key and presses nothing here; Alt+F4
// and Esc cancel, also without a Cancel button.
TEST_F(DialogInput, AltEnterPressesNothingAndAltF4Cancels)
{
    dialog_script_key("Return", PLATFORM_MOD_ALT);
    dialog_script_key("Space", PLATFORM_MOD_ALT);
    dialog_script_key("F4", PLATFORM_MOD_ALT);
    dialog_script_key("Return", 0);  // never reached
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(commands, std::vector<command_seen>{cancelled}) << describe(commands);
}

// Enter presses the focused push button; on any other control the default
// button.
TEST_F(DialogInput, EnterPressesTheFocusedButtonOrTheDefaultOne)
{
    dialog_script_key("Tab", 0);
    dialog_script_key("Return", 0);
    dialog_script_key("Tab", 0);
    dialog_script_key("Return", 0);
    dialog_script_key("Escape", 0);
    dialog_script_key("Return", 0);  // never reached
    run();
    std::vector<command_seen> expected = {
        {ID_APPLY, BN_CLICKED, true}, {IDOK, BN_CLICKED, true}, cancelled};
    EXPECT_EQ(commands, expected) << describe(commands);
}

// The long list (twelve entries, eight shown) under the keyboard: with the
// extended interface Down opens it, F4 does not; in the open list the
// arrows, the page keys, Home and End move the highlight, Enter, Alt+Up and
// Tab choose it, Esc closes without a choice.
TEST_F(DialogInput, TheOpenListFollowsTheKeyboard)
{
    struct list_state {
        LRESULT selection, dropped;
    };
    static std::vector<list_state> states;
    states.clear();
    auto look = [] {
        call([](HWND dialog) {
            states.push_back({SendDlgItemMessage(dialog, ID_LONG, CB_GETCURSEL, 0, 0),
                              SendDlgItemMessage(dialog, ID_LONG, CB_GETDROPPEDSTATE, 0, 0)});
        });
    };
    dialog_script_key("Tab", 0);
    dialog_script_key("Tab", 0);
    dialog_script_key("Tab", 0);  // the list
    dialog_script_key("F4", 0);
    look();  // 0: still closed
    dialog_script_key("Down", 0);
    look();  // 1: open, nothing chosen
    dialog_script_key("End", 0);
    dialog_script_key("Return", 0);
    look();  // 2: the last
    dialog_script_key("Down", 0);
    dialog_script_key("PageUp", 0);
    dialog_script_key("Up", 0);
    dialog_script_key("Return", 0);
    look();  // 3: 11 - 8 - 1
    dialog_script_key("Down", PLATFORM_MOD_ALT);
    dialog_script_key("Home", 0);
    dialog_script_key("Return", 0);
    look();  // 4: the first
    dialog_script_key("Down", 0);
    dialog_script_key("Up", 0);  // stays on the first
    dialog_script_key("PageDown", 0);
    dialog_script_key("Down", 0);
    dialog_script_key("Up", PLATFORM_MOD_ALT);
    look();  // 5: 0 + 8 + 1
    dialog_script_key("Down", 0);
    dialog_script_key("PageDown", 0);
    dialog_script_key("PageDown", 0);  // stays on the last
    dialog_script_key("Escape", 0);
    look();  // 6: closed, unchanged
    dialog_script_key("Down", 0);
    dialog_script_key("Up", 0);
    dialog_script_key("Tab", 0);   // chooses, and on to the field
    look();                        // 6
    dialog_script_key("Down", 0);  // the field: its first entry
    dialog_script_key("Down", 0);  // its second
    dialog_script_key("Down", 0);  // no third
    dialog_script_key("Up", 0);    // back to the first
    dialog_script_key("Up", 0);    // none before it
    dialog_script_key("F4", 0);    // the field opens with F4
    dialog_script_key("Down", 0);
    dialog_script_key("F4", 0);
    run();
    ASSERT_EQ(states.size(), 8u);
    LRESULT expected[8][2] = {{CB_ERR, 0}, {CB_ERR, 1}, {11, 0}, {2, 0},
                              {0, 0},      {9, 0},      {9, 0},  {8, 0}};
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].selection, expected[i][0]) << i;
        EXPECT_EQ(states[i].dropped, expected[i][1]) << i;
    }
    std::vector<command_seen> choices = {
        {ID_LONG, CBN_SELCHANGE, true},  {ID_LONG, CBN_SELCHANGE, true},
        {ID_LONG, CBN_SELCHANGE, true},  {ID_LONG, CBN_SELCHANGE, true},
        {ID_LONG, CBN_SELCHANGE, true},  {ID_FIELD, CBN_SELCHANGE, true},
        {ID_FIELD, CBN_SELCHANGE, true}, {ID_FIELD, CBN_SELCHANGE, true},
        {ID_FIELD, CBN_SELCHANGE, true}, cancelled};
    EXPECT_EQ(commands, choices) << describe(commands);
}

// The entries an open list shows, top first, the highlighted one marked.
std::vector<std::string> rows_shown(HWND dialog)
{
    std::vector<DWORD> pixels(640 * 480);
    d3d_record_start();
    int first = d3d_record_count();
    dialog_paint(GetParent(dialog), pixels.data(), 640, 480);
    d3d_record_stop();
    std::vector<std::string> rows;
    for (int i = first; i < d3d_record_count(); ++i) {
        std::string line = d3d_record_get(i);
        size_t at = line.find(" entry ");
        if (line.rfind("Font.Draw", 0) == 0 && at != std::string::npos)
            rows.push_back(line.substr(at + 1) +
                           (line.find("0xffffff") != std::string::npos ? "*" : ""));
    }
    // The rows come last, after the field's own text.
    if (rows.size() > 8)
        rows.erase(rows.begin(), rows.end() - 8);
    return rows;
}

// The wheel scrolls the open list three entries a notch, the scroll strip
// one a click, never past its ends; the pointer highlights the entry under
// it, a click chooses it, and a click outside closes the list.
TEST_F(DialogInput, TheOpenListScrollsAndFollowsThePointer)
{
    static std::vector<std::vector<std::string>> shown;
    shown.clear();
    auto look = [] { call([](HWND dialog) { shown.push_back(rows_shown(dialog)); }); };
    dialog_script_click(ID_LONG);
    look();  // 0
    call([](HWND dialog) {
        RECT field = rect_of(dialog, ID_LONG);
        feed_mouse(dialog, PLATFORM_EVENT_WHEEL, 0, 0, -1);
        feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, field.left + 5, field.bottom + 1 + 17 + 8);
    });
    look();  // 1: from 3, the second row highlighted
    call([](HWND dialog) {
        RECT field = rect_of(dialog, ID_LONG);
        feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, field.left + 5, field.bottom + 2);
    });
    look();  // the first row under the pointer
    call([](HWND dialog) {
        RECT field = rect_of(dialog, ID_LONG);
        feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, field.left + 5, field.bottom + 1 + 17 + 8);
    });
    call([](HWND dialog) { feed_mouse(dialog, PLATFORM_EVENT_WHEEL, 0, 0, -5); });
    look();  // 2: from the last page
    call([](HWND dialog) { feed_mouse(dialog, PLATFORM_EVENT_WHEEL, 0, 0, 1); });
    look();  // 3: from 1
    call([](HWND dialog) {
        // The strip: its upper half up a row, its lower half down.
        RECT field = rect_of(dialog, ID_LONG);
        int x = field.right - 4, top = field.bottom, bottom = field.bottom + 8 * 17 + 2;
        int middle = (top + bottom) / 2;  // the first row of the lower half
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, middle - 1);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_UP, x, middle - 1);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, top + 20);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, middle);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, bottom - 20);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, top + 20);
    });
    look();  // 4: from 1 again
    call([](HWND dialog) {
        RECT field = rect_of(dialog, ID_LONG);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, field.left + 5, field.bottom + 1 + 3 * 17);
    });
    call([](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessage(dialog, ID_LONG, CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(SendDlgItemMessage(dialog, ID_LONG, CB_GETDROPPEDSTATE, 0, 0), 0);
    });
    dialog_script_click(ID_LONG);
    call([](HWND dialog) {
        RECT field = rect_of(dialog, ID_LONG);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, field.right + 40, field.bottom + 5);
    });
    call([](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessage(dialog, ID_LONG, CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(SendDlgItemMessage(dialog, ID_LONG, CB_GETDROPPEDSTATE, 0, 0), 0);
    });
    // Moving the highlight past the last row shown scrolls a row at a time.
    dialog_script_click(ID_LONG);
    for (int i = 0; i < 5; ++i)
        dialog_script_key("Down", 0);
    look();  // 5: one row past the last shown: from 2
    for (int i = 0; i < 4; ++i)
        dialog_script_key("Up", 0);
    look();  // 6: inside what is shown: no scrolling
    for (int i = 0; i < 5; ++i)
        dialog_script_key("Up", 0);
    look();  // 7: up to the first
    run();
    auto page = [](int top, int hot) {
        std::vector<std::string> rows;
        for (int i = top; i < top + 8; ++i)
            rows.push_back("entry " + std::to_string(i) + (i == hot ? "*" : ""));
        return rows;
    };
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], page(0, 0));
    EXPECT_EQ(shown[1], page(3, 4));
    EXPECT_EQ(shown[2], page(3, 3));
    shown.erase(shown.begin() + 2);
    EXPECT_EQ(shown[2], page(4, 4));
    EXPECT_EQ(shown[3], page(1, 4));
    EXPECT_EQ(shown[4], page(1, 4));
    EXPECT_EQ(shown[5], page(2, 9));
    EXPECT_EQ(shown[6], page(2, 5));
    EXPECT_EQ(shown[7], page(0, 0));
}

// A push button clicks when the button comes up over it; one pressed and
// left, or a disabled one, does not. The close box cancels the same way.
TEST_F(DialogInput, ButtonsAndTheCloseBoxClickOnlyWhenReleasedOverThem)
{
    call([](HWND dialog) {
        RECT apply = rect_of(dialog, ID_APPLY);
        int x = (apply.left + apply.right) / 2, y = (apply.top + apply.bottom) / 2;
        click_at(dialog, x, y, x + 200, y);  // left before the release
        feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, x, y);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, x, y);
        feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, x + 200, y);
        feed_mouse(dialog, PLATFORM_EVENT_MOUSE_MOTION, x, y);  // and back
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_UP, x, y);
    });
    dialog_script_click(ID_OFF);
    dialog_script_click(ID_SCROLL);
    dialog_script_click(ID_RIGHT);
    call([](HWND dialog) {
        // The close box: the right end of the caption above the client.
        RECT ok = rect_of(dialog, IDOK);
        int client_right = ok.left - 150 * 7 / 4 + 210 * 7 / 4;
        int caption_top = ok.top - 7 * 14 / 8 - 22;
        int x = client_right - 11, y = caption_top + 10;
        click_at(dialog, x, y, x - 40, y);  // left: nothing
        EXPECT_TRUE(commands.size() == 1u) << describe(commands);
        click_at(dialog, x, y, x, y);
    });
    dialog_script_key("Return", 0);  // never reached
    EXPECT_EQ(run(), IDCANCEL);
    std::vector<command_seen> expected = {{ID_APPLY, BN_CLICKED, true}, cancelled};
    EXPECT_EQ(commands, expected) << describe(commands);
}

// The editable field takes typed text, up to 255 characters, and Backspace;
// not while its list is open, and no other control does.
TEST_F(DialogInput, TheFieldTakesTypedTextUpToItsLimit)
{
    static std::vector<std::string> texts;
    texts.clear();
    auto look = [] {
        call([](HWND dialog) {
            char text[300];
            GetDlgItemText(dialog, ID_FIELD, text, sizeof text);
            texts.push_back(text);
        });
    };
    dialog_script_text("no");  // the focus is on OK
    dialog_script_key("Tab", PLATFORM_MOD_SHIFT);
    dialog_script_text("level");
    dialog_script_key("Backspace", 0);
    dialog_script_text("\xC3\xA9");
    look();
    dialog_script_key("F4", 0);
    dialog_script_text("x");
    dialog_script_key("Escape", 0);
    look();
    for (int i = 0; i < 10; ++i)
        dialog_script_text(std::string(30, 'a').c_str());
    look();
    for (int i = 0; i < 256; ++i)
        dialog_script_key("Backspace", 0);
    look();
    run();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "leve\xE9");
    EXPECT_EQ(texts[1], "leve\xE9");
    EXPECT_EQ(texts[2], "leve\xE9" + std::string(250, 'a'));
    EXPECT_EQ(texts[3], "");
}

}  // namespace
