// The look of the dialogs, pixel by pixel where it matters to the player: a
// raised grey frame with a drop shadow, a blue caption with its close box,
// 3D push buttons with the default frame and the focus dots, check boxes
// and their tick, combo boxes with their arrow and open list, group boxes,
// the emblem and aligned text. Text goes through the recording font, which
// draws no glyphs and records where each text went, in which colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d_record.h"
#include "platform/dialog.h"
#include "platform/dialog_test.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

constexpr DWORD FACE = 0xFFD4D0C8, LIGHT = 0xFFFFFFFF, SHADOW = 0xFF808080, DARK = 0xFF404040,
                BLACK = 0xFF000000, WHITE = 0xFFFFFFFF, SELECTED = 0xFF0A246A;

enum {
    ID_BOX = 100,
    ID_LIST,
    ID_FIELD,
    ID_GROUP,
    ID_ICON,
    ID_LEFT,
    ID_MIDDLE,
    ID_RIGHT,
    ID_LONG,
};

const platform_dialog_item look_items[] = {
    {"BUTTON", "OK", IDOK, 150, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 150, 26, 50, 14, WS_TABSTOP},
    {"BUTTON", "Remember", ID_BOX, 7, 7, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"COMBOBOX", "", ID_LIST, 7, 22, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"COMBOBOX", "", ID_FIELD, 7, 40, 120, 60, CBS_DROPDOWN | WS_TABSTOP},
    {"BUTTON", "Options", ID_GROUP, 7, 60, 100, 40, BS_GROUPBOX},
    {"STATIC", "", ID_ICON, 110, 60, 21, 20, SS_ICON},
    {"STATIC", "Left", ID_LEFT, 150, 60, 60, 8, SS_LEFT},
    {"STATIC", "Mid", ID_MIDDLE, 150, 70, 60, 8, SS_CENTER},
    {"STATIC", "Right", ID_RIGHT, 150, 80, 60, 8, SS_RIGHT},
    {"COMBOBOX", "", ID_LONG, 150, 95, 60, 60, CBS_DROPDOWNLIST},
};
const platform_dialog_resource look_dialog = {
    WS_POPUP | WS_CAPTION | DS_CENTER,       0, 0, 220, 120, "Look", "MS Sans Serif", 8, look_items,
    sizeof look_items / sizeof look_items[0]};
// 220 x 120 units: a client of 385 x 210 pixels in a frame of 391 x 238,
// in the middle of the 640 x 480 window.
const int frame_left = (640 - 391) / 2, frame_top = (480 - 238) / 2;
const int frame_right = frame_left + 391, frame_bottom = frame_top + 238;
// The faces are 13 pixels high (8 points) and, recorded, 6 pixels a
// character.
const int face_height = 13, char_width = 6;

INT_PTR look_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        for (const char* item : {"alpha", "beta", "gamma"})
            SendDlgItemMessage(dialog, ID_LIST, CB_ADDSTRING, 0, (LPARAM)item);
        SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, 1, 0);
        SendDlgItemMessage(dialog, ID_FIELD, CB_ADDSTRING, 0, (LPARAM) "one");
        SendDlgItemMessage(dialog, ID_FIELD, WM_SETTEXT, 0, (LPARAM) "typed");
        for (int i = 0; i < 12; ++i) {
            std::string name = "row " + std::to_string(i);
            SendDlgItemMessage(dialog, ID_LONG, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// A text the recording font was asked to draw.
struct drawn {
    int x = -1, y = -1;
    unsigned colour = 0;
};

// The dialog as the window shows it, and the texts drawn into it.
struct picture {
    std::vector<DWORD> pixels = std::vector<DWORD>(640 * 480);
    std::vector<std::pair<std::string, drawn>> texts;
    DWORD at(int x, int y) const { return pixels[(size_t)y * 640 + x]; }
    drawn text(const std::string& wanted) const
    {
        for (const auto& t : texts)
            if (t.first == wanted)
                return t.second;
        ADD_FAILURE() << "no text \"" << wanted << "\"";
        return {};
    }
};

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

void paint(HWND dialog, picture* into)
{
    HWND window = GetParent(dialog);
    while (GetParent(window))
        window = GetParent(window);
    d3d_record_start();
    int first = d3d_record_count();
    ASSERT_EQ(dialog_paint(window, into->pixels.data(), 640, 480), 1);
    d3d_record_stop();
    for (int i = first; i < d3d_record_count(); ++i) {
        const char* line = d3d_record_get(i);
        drawn text;
        int height = 0, skip = 0;
        if (sscanf(line, "Font.Draw %d %d %d 0x%x %n", &height, &text.x, &text.y, &text.colour,
                   &skip) == 4)
            into->texts.push_back({line + skip, text});
    }
}

RECT rect_of(HWND dialog, int id)
{
    RECT rect = {};
    EXPECT_TRUE(dialog_control_rect(dialog, id, &rect)) << id;
    return rect;
}

void feed_mouse(HWND dialog, int kind, int x, int y)
{
    platform_event event = {};
    event.kind = kind;
    event.data1 = x;
    event.data2 = y;
    event.button = 1;
    event.clicks = 1;
    ASSERT_EQ(win32_feed_event(GetParent(dialog), &event), 1);
}

class DialogLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        calls.clear();
        platform_register_dialog("TEST_LOOK", &look_dialog);
        owner = test_make_window("Look Owner", DefWindowProc);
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
    // Paints the dialog into `into` at this step of the script, and keeps
    // the rectangle of every control.
    void look(picture* into)
    {
        call([this, into](HWND dialog) {
            paint(dialog, into);
            for (int id :
                 {(int)IDOK, (int)IDCANCEL, (int)ID_BOX, (int)ID_LIST, (int)ID_FIELD, (int)ID_GROUP,
                  (int)ID_ICON, (int)ID_LEFT, (int)ID_MIDDLE, (int)ID_RIGHT, (int)ID_LONG})
                rects[id] = rect_of(dialog, id);
        });
    }
    INT_PTR run() { return DialogBoxParam(nullptr, "TEST_LOOK", owner, look_proc, 0); }

    HWND owner = nullptr;
    std::map<int, RECT> rects;
};

TEST_F(DialogLook, TheFrameIsRaisedWithADropShadowAndABlueCaption)
{
    picture p;
    std::fill(p.pixels.begin(), p.pixels.end(), 0xDEADBEEF);  // all of it is painted
    look(&p);
    run();
    int mid_y = (frame_top + frame_bottom) / 2;
    // Light above and left, dark below and right, each edge two pixels.
    EXPECT_EQ(p.at(frame_left, mid_y), LIGHT);
    EXPECT_EQ(p.at(frame_left + 1, mid_y), FACE);
    EXPECT_EQ(p.at(frame_left + 2, mid_y), FACE);
    EXPECT_EQ(p.at(frame_right - 1, mid_y), DARK);
    EXPECT_EQ(p.at(frame_right - 2, mid_y), SHADOW);
    EXPECT_EQ(p.at(frame_left + 20, frame_top), LIGHT);
    EXPECT_EQ(p.at(frame_right - 2, frame_top), LIGHT) << "up to the dark corner";
    EXPECT_EQ(p.at(frame_left, frame_bottom - 2), LIGHT);
    EXPECT_EQ(p.at(frame_left + 20, frame_bottom - 1), DARK);
    EXPECT_EQ(p.at(frame_left + 20, frame_bottom - 2), SHADOW);
    EXPECT_EQ(p.at(frame_right - 1, frame_top), DARK) << "the dark edge holds the corner";
    // A translucent shadow five pixels down and right, over nothing.
    EXPECT_EQ(p.at(frame_right + 2, mid_y), 0x60000000u);
    EXPECT_EQ(p.at(frame_right + 4, frame_top + 5), 0x60000000u);
    EXPECT_EQ(p.at(frame_right + 2, frame_top + 4), 0u);
    EXPECT_EQ(p.at(frame_left + 4, frame_bottom + 2), 0u);
    EXPECT_EQ(p.at(frame_left + 5, frame_bottom + 4), 0x60000000u);
    EXPECT_EQ(p.at(frame_right + 5, mid_y), 0u);
    EXPECT_EQ(p.at(frame_left - 1, mid_y), 0u);

    // The caption: 20 pixels from dark to light blue, left to right, its
    // title in white at its left, the close box at its right.
    int caption_left = frame_left + 3, caption_right = frame_right - 3;
    int caption_top = frame_top + 3, caption_bottom = frame_top + 23;
    EXPECT_EQ(p.at(caption_left, caption_top), 0xFF0A246Au);
    EXPECT_EQ(p.at(caption_left, caption_bottom - 1), 0xFF0A246Au);
    EXPECT_EQ(p.at(caption_left + 192, caption_top + 1), 0xFF214887u) << "half way";
    EXPECT_EQ(p.at(caption_left, caption_bottom), FACE);
    EXPECT_EQ(p.at(caption_left - 1, caption_top), FACE);
    EXPECT_EQ(p.at(caption_right - 21, caption_top), 0xFF3769A1u) << "nearly light";
    EXPECT_EQ(p.at(caption_right, caption_top), FACE);
    drawn title = p.text("Look");
    EXPECT_EQ(title.x, caption_left + 4);
    EXPECT_EQ(title.y, (caption_top + caption_bottom - face_height) / 2);
    EXPECT_EQ(title.colour, 0xFFFFFFu);

    // The close box: raised, 18 x 16 pixels, a black cross in its middle.
    int close_left = caption_right - 20, close_top = caption_top + 2;
    int close_right = caption_right - 2, close_bottom = caption_top + 18;
    EXPECT_EQ(p.at(close_left, close_top + 5), LIGHT);
    EXPECT_EQ(p.at(close_left - 1, close_top + 5), 0xFF3769A1u);
    EXPECT_EQ(p.at(close_right - 1, close_top + 5), DARK);
    EXPECT_EQ(p.at(close_left + 5, close_bottom - 1), DARK);
    EXPECT_EQ(p.at(close_left + 2, close_top + 2), FACE);
    int cx = (close_left + close_right) / 2, cy = (close_top + close_bottom) / 2;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p.at(cx - 4 + i, cy - 3 + i), BLACK) << i;
        EXPECT_EQ(p.at(cx - 3 + i, cy - 3 + i), BLACK) << i;
        EXPECT_EQ(p.at(cx - 4 + i, cy + 3 - i), BLACK) << i;
    }
    EXPECT_EQ(p.at(cx - 5, cy - 3), FACE);
    EXPECT_EQ(p.at(cx - 2, cy - 3), FACE) << "strokes two pixels wide";
    EXPECT_EQ(p.at(cx + 3, cy + 2), FACE);
    EXPECT_EQ(p.at(cx + 4, cy - 3), FACE);
    EXPECT_EQ(p.at(cx - 4, cy - 4), FACE);
    EXPECT_EQ(p.at(cx - 4, cy + 4), FACE);
}

// Held down, the close box is flat.
TEST_F(DialogLook, TheCloseBoxHeldDownIsFlat)
{
    picture held;
    call([](HWND dialog) {
        RECT ok = rect_of(dialog, IDOK);
        int client_right = ok.left - 150 * 7 / 4 + 220 * 7 / 4;
        int caption_top = ok.top - 7 * 14 / 8 - 22;
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, client_right - 11, caption_top + 10);
    });
    look(&held);
    run();
    int close_left = frame_right - 3 - 20, close_top = frame_top + 3 + 2;
    EXPECT_EQ(held.at(close_left, close_top + 5), SHADOW);
    EXPECT_EQ(held.at(close_left + 5, close_top), SHADOW);
    EXPECT_EQ(held.at(close_left + 17, close_top + 5), SHADOW);
    EXPECT_EQ(held.at(close_left + 1, close_top + 5), FACE);
}

// A label in the middle of its rectangle, as the recording font measures it.
void expect_centred(const drawn& text, const RECT& r, int characters, int shift = 0)
{
    EXPECT_EQ(text.x, (r.left + r.right - characters * char_width) / 2 + shift);
    EXPECT_EQ(text.y, (r.top + r.bottom - face_height) / 2 + shift);
    EXPECT_EQ(text.colour, 0u);
}

// The default button wears a black frame; the focused one the dots inside;
// a pressed one a flat shadow with its label a pixel down and right.
TEST_F(DialogLook, PushButtonsShowTheDefaultTheFocusAndThePress)
{
    picture start, moved, pressed;
    look(&start);
    dialog_script_key("Tab", 0);  // the focus to Cancel
    look(&moved);
    call([](HWND dialog) {
        RECT cancel = rect_of(dialog, IDCANCEL);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, cancel.left + 3, cancel.top + 3);
    });
    look(&pressed);
    run();
    RECT ok = rects[IDOK], cancel = rects[IDCANCEL];
    int ok_y = (ok.top + ok.bottom) / 2, cancel_y = (cancel.top + cancel.bottom) / 2;
    // OK at first: default and focused.
    EXPECT_EQ(start.at(ok.left, ok_y), BLACK);
    EXPECT_EQ(start.at(ok.right - 1, ok_y), BLACK);
    EXPECT_EQ(start.at(ok.left + 1, ok_y), LIGHT);
    EXPECT_EQ(start.at(ok.left + 2, ok_y), FACE);
    EXPECT_EQ(start.at(ok.right - 2, ok_y), DARK);
    EXPECT_EQ(start.at(ok.right - 3, ok_y), SHADOW);
    EXPECT_EQ(start.at(ok.left + 4, ok.top + 4), BLACK) << "the focus dots";
    EXPECT_EQ(start.at(ok.left + 5, ok.top + 4), FACE);
    EXPECT_EQ(start.at(ok.left + 6, ok.top + 4), BLACK);
    EXPECT_EQ(start.at(ok.left + 4, ok.top + 6), BLACK);
    EXPECT_EQ(start.at(ok.left + 4, ok.top + 5), FACE);
    EXPECT_EQ(start.at(ok.right - 5, ok.top + 6), BLACK);
    EXPECT_EQ(start.at(ok.left + 6, ok.bottom - 5), BLACK);
    EXPECT_EQ(start.at(ok.left + 4, ok.top + 3), FACE);
    EXPECT_EQ(start.at(ok.right - 4, ok.top + 6), FACE);
    expect_centred(start.text("OK"), ok, 2);
    // Cancel at first: neither.
    EXPECT_EQ(start.at(cancel.left, cancel_y), LIGHT);
    EXPECT_EQ(start.at(cancel.left + 1, cancel_y), FACE);
    EXPECT_EQ(start.at(cancel.right - 1, cancel_y), DARK);
    EXPECT_EQ(start.at(cancel.right - 2, cancel_y), SHADOW);
    EXPECT_EQ(start.at(cancel.left + 4, cancel.top + 4), FACE);
    expect_centred(start.text("Cancel"), cancel, 6);

    // The focus on Cancel: it shows the frame and the dots; OK stays the
    // default but loses the dots.
    EXPECT_EQ(moved.at(cancel.left, cancel_y), BLACK);
    EXPECT_EQ(moved.at(cancel.left + 4, cancel.top + 4), BLACK);
    EXPECT_EQ(moved.at(ok.left, ok_y), BLACK);
    EXPECT_EQ(moved.at(ok.left + 4, ok.top + 4), FACE);

    // Pressed: a flat shadow inside the black frame, the label moved.
    EXPECT_EQ(pressed.at(cancel.left, cancel_y), BLACK);
    EXPECT_EQ(pressed.at(cancel.left + 1, cancel_y), SHADOW);
    EXPECT_EQ(pressed.at(cancel.right - 2, cancel_y), SHADOW);
    EXPECT_EQ(pressed.at(cancel.left + 2, cancel_y), FACE);
    expect_centred(pressed.text("Cancel"), cancel, 6, 1);
}

// A white sunken box, the tick when checked, the face inside while pressed;
// the label beside it, cut with "..." where it does not fit, and framed by
// the focus dots.
TEST_F(DialogLook, CheckBoxesShowTheirTickAndTheirLabel)
{
    picture unchecked, checked, held;
    look(&unchecked);
    dialog_script_click(ID_BOX);
    call([](HWND dialog) {
        std::string long_label(40, 'w');
        SendDlgItemMessage(dialog, ID_BOX, WM_SETTEXT, 0, (LPARAM)long_label.c_str());
    });
    look(&checked);  // the click gave it the focus
    call([](HWND dialog) {
        RECT box = rect_of(dialog, ID_BOX);
        feed_mouse(dialog, PLATFORM_EVENT_BUTTON_DOWN, box.left + 3, box.top + 3);
    });
    look(&held);
    run();
    RECT r = rects[ID_BOX];
    int top = (r.top + r.bottom - 13) / 2, left = r.left;
    // The box: shadow and dark above and left, light and face below and
    // right, white inside.
    EXPECT_EQ(unchecked.at(left, top + 6), SHADOW);
    EXPECT_EQ(unchecked.at(left + 1, top + 6), DARK);
    EXPECT_EQ(unchecked.at(left + 6, top), SHADOW);
    EXPECT_EQ(unchecked.at(left + 12, top + 6), LIGHT);
    EXPECT_EQ(unchecked.at(left + 11, top + 6), FACE);
    EXPECT_EQ(unchecked.at(left + 6, top + 12), LIGHT);
    EXPECT_EQ(unchecked.at(left + 13, top + 6), FACE) << "the box is 13 pixels wide";
    for (int x = left + 2; x < left + 11; ++x)
        for (int y = top + 2; y < top + 11; ++y)
            EXPECT_EQ(unchecked.at(x, y), WHITE) << x - left << "," << y - top;
    drawn label = unchecked.text("Remember");
    EXPECT_EQ(label.x, left + 13 + 5);
    EXPECT_EQ(label.y, (r.top + r.bottom - face_height) / 2);
    EXPECT_EQ(label.colour, 0u);
    // The tick: three pixels high, down to the middle and up to the right.
    const int rise[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(checked.at(left + 3 + i, top + 3 + rise[i] + y), BLACK) << i << "," << y;
    EXPECT_EQ(checked.at(left + 3, top + 4), WHITE);
    EXPECT_EQ(checked.at(left + 3, top + 8), WHITE);
    EXPECT_EQ(checked.at(left + 10, top + 3), WHITE);
    // 40 characters do not fit in 175 - 18 pixels: 23 and "...".
    std::string cut = std::string(23, 'w') + "...";
    drawn long_label = checked.text(cut);
    EXPECT_EQ(long_label.x, left + 18);
    int label_top = (r.top + r.bottom - face_height) / 2;
    EXPECT_EQ(checked.at(left + 16, label_top), BLACK) << "the focus dots around the label";
    EXPECT_EQ(checked.at(left + 17, label_top), FACE);
    EXPECT_EQ(checked.at(left + 16, label_top + 2), BLACK);
    int label_right = left + 18 + 26 * char_width + 2;
    EXPECT_EQ(checked.at(label_right - 1, label_top + 2), BLACK);
    EXPECT_EQ(checked.at(label_right, label_top + 2), FACE);
    EXPECT_EQ(unchecked.at(left + 16, label_top), FACE);
    // Held down: the face inside the box.
    EXPECT_EQ(held.at(left + 2, top + 2), FACE);
    EXPECT_EQ(held.at(left + 10, top + 10), FACE);
}

// A combo box is a sunken white field with a raised arrow button; the
// focused list shows its choice highlighted, the focused field a caret; an
// open list lies below in a black frame, the highlighted row in blue.
TEST_F(DialogLook, ComboBoxesShowTheirChoiceArrowAndOpenList)
{
    picture start, focused, typing, open;
    look(&start);
    dialog_script_key("Tab", PLATFORM_MOD_SHIFT);  // the field
    look(&typing);
    dialog_script_key("Tab", PLATFORM_MOD_SHIFT);  // the list
    look(&focused);
    dialog_script_key("F4", 0);
    dialog_script_key("Down", 0);
    look(&open);
    run();
    RECT r = rects[ID_LIST];
    int mid_y = (r.top + r.bottom) / 2;
    EXPECT_EQ(start.at(r.left, mid_y), SHADOW);
    EXPECT_EQ(start.at(r.left + 1, mid_y), DARK);
    EXPECT_EQ(start.at(r.left + 2, mid_y), WHITE);
    EXPECT_EQ(start.at(r.right - 1, mid_y), LIGHT);
    // The button: 16 pixels wide inside the field's edge, raised.
    int button_left = r.right - 2 - 16;
    EXPECT_EQ(start.at(button_left, mid_y - 5), LIGHT);
    EXPECT_EQ(start.at(button_left - 1, mid_y - 5), WHITE);
    EXPECT_EQ(start.at(r.right - 3, mid_y - 5), DARK);
    EXPECT_EQ(start.at(button_left + 1, r.top + 2), LIGHT);
    EXPECT_EQ(start.at(button_left + 1, r.top + 3), FACE);
    EXPECT_EQ(start.at(button_left + 2, r.bottom - 3), DARK);
    // Its arrow: four rows narrowing downward from seven pixels to one.
    int ax = (button_left + r.right - 2) / 2, ay = (r.top + 2 + r.bottom - 2) / 2;
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(start.at(ax - 3 + row, ay - 2 + row), BLACK) << row;
        EXPECT_EQ(start.at(ax + 3 - row, ay - 2 + row), BLACK) << row;
        EXPECT_EQ(start.at(ax - 4 + row, ay - 2 + row), FACE) << row;
        EXPECT_EQ(start.at(ax + 4 - row, ay - 2 + row), FACE) << row;
    }
    EXPECT_EQ(start.at(ax, ay - 3), FACE);
    EXPECT_EQ(start.at(ax, ay + 2), FACE);
    drawn choice = start.text("beta");
    EXPECT_EQ(choice.x, r.left + 5);
    EXPECT_EQ(choice.y, (r.top + r.bottom - face_height) / 2);
    EXPECT_EQ(choice.colour, 0u);
    EXPECT_EQ(start.at(r.left + 4, mid_y), WHITE);

    // Focused: the field blue, the choice white.
    EXPECT_EQ(focused.at(r.left + 3, r.top + 3), SELECTED);
    EXPECT_EQ(focused.at(button_left - 2, r.bottom - 4), SELECTED);
    EXPECT_EQ(focused.at(button_left - 1, mid_y), WHITE);
    EXPECT_EQ(focused.at(r.left + 2, mid_y), WHITE);
    EXPECT_EQ(focused.at(r.left + 3, r.top + 1), DARK);
    EXPECT_EQ(focused.at(r.left + 3, r.top + 2), WHITE);
    EXPECT_EQ(focused.text("beta").colour, 0xFFFFFFu);

    // The editable field keeps white, with a caret after its text.
    RECT f = rects[ID_FIELD];
    drawn typed = typing.text("typed");
    EXPECT_EQ(typed.x, f.left + 5);
    EXPECT_EQ(typed.colour, 0u);
    int caret = f.left + 5 + 5 * char_width;
    EXPECT_EQ(typing.at(caret, f.top + 4), BLACK);
    EXPECT_EQ(typing.at(caret, f.bottom - 5), BLACK);
    EXPECT_EQ(typing.at(caret, f.top + 3), WHITE);
    EXPECT_EQ(typing.at(caret, f.bottom - 4), WHITE);
    EXPECT_EQ(typing.at(caret + 1, f.top + 6), WHITE);
    EXPECT_EQ(typing.at(caret - 1, f.top + 6), WHITE);
    EXPECT_EQ(start.at(caret, f.top + 6), WHITE) << "no caret without the focus";

    // Open: the button flat, the list of three rows below in a black frame,
    // the second row (the one chosen, moved down to) highlighted.
    EXPECT_EQ(open.at(button_left, mid_y - 5), SHADOW);
    EXPECT_EQ(open.at(r.right - 3, mid_y - 5), SHADOW);
    EXPECT_EQ(open.at(r.left, r.bottom), BLACK);
    EXPECT_EQ(open.at(r.right - 1, r.bottom + 20), BLACK);
    EXPECT_EQ(open.at(r.left + 10, r.bottom + 3 * 17 + 1), BLACK);
    EXPECT_EQ(open.at(r.left + 10, r.bottom + 3 * 17 + 2), start.at(r.left + 10, r.bottom + 54));
    EXPECT_EQ(open.at(r.left + 1, r.bottom + 1), WHITE);
    EXPECT_EQ(open.at(r.right - 2, r.bottom + 17), WHITE);
    EXPECT_EQ(open.at(r.left + 1, r.bottom + 1 + 2 * 17), SELECTED);
    EXPECT_EQ(open.at(r.right - 2, r.bottom + 1 + 3 * 17 - 1), SELECTED);
    EXPECT_EQ(open.at(r.left + 1, r.bottom + 1 + 2 * 17 - 1), WHITE);
    const char* rows[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        drawn row = open.texts.back().second;
        for (auto it = open.texts.rbegin(); it != open.texts.rend(); ++it)
            if (it->first == rows[i]) {
                row = it->second;
                break;
            }
        EXPECT_EQ(row.x, r.left + 4) << i;
        EXPECT_EQ(row.y, r.bottom + 1 + i * 17 + 2) << i;
        EXPECT_EQ(row.colour, i == 2 ? 0xFFFFFFu : 0u) << i;
    }
}

// A long list has a scroll strip: arrow buttons at its ends and a thumb
// whose place and length are the rows shown in the whole list.
TEST_F(DialogLook, ALongListShowsWhereItsRowsLie)
{
    picture top, scrolled;
    dialog_script_click(ID_LONG);
    look(&top);
    dialog_script_key("End", 0);
    look(&scrolled);
    run();
    RECT r = rects[ID_LONG];
    int list_top = r.bottom, list_bottom = r.bottom + 8 * 17 + 2;
    if (list_bottom > 480) {  // above the field where there is no room below
        list_bottom = r.top;
        list_top = r.top - 8 * 17 - 2;
    }
    int strip_left = r.right - 1 - 16, strip_right = r.right - 1;
    int strip_top = list_top + 1, strip_bottom = list_bottom - 1;
    constexpr DWORD TRACK = 0xFFE8E6E0;
    // The buttons, raised, with their arrows up and down.
    EXPECT_EQ(top.at(strip_left, strip_top + 5), LIGHT);
    EXPECT_EQ(top.at(strip_right - 1, strip_top + 5), DARK);
    EXPECT_EQ(top.at(strip_left + 5, strip_top + 15), DARK);
    EXPECT_EQ(top.at(strip_left + 5, strip_bottom - 16), LIGHT);
    EXPECT_EQ(top.at(strip_left + 5, strip_bottom - 1), DARK);
    int mid_x = (strip_left + strip_right) / 2, up_y = strip_top + 8, down_y = strip_bottom - 8;
    EXPECT_EQ(top.at(mid_x, up_y - 2), BLACK) << "the point of the up arrow";
    EXPECT_EQ(top.at(mid_x - 3, up_y + 1), BLACK);
    EXPECT_EQ(top.at(mid_x - 3, up_y - 2), FACE);
    EXPECT_EQ(top.at(mid_x, down_y + 1), BLACK) << "the point of the down arrow";
    EXPECT_EQ(top.at(mid_x - 3, down_y - 2), BLACK);
    // The track of 136 - 32 pixels: the thumb over the first 8 of 12 rows,
    // then over the last 8.
    int track_top = strip_top + 16, track = 136 - 32;
    int thumb = track * 8 / 12;
    EXPECT_EQ(top.at(strip_left, track_top), LIGHT);
    EXPECT_EQ(top.at(strip_left + 5, track_top + 10), FACE) << "the thumb's face";
    EXPECT_EQ(top.at(strip_left + 5, track_top + thumb - 1), DARK);
    EXPECT_EQ(top.at(strip_left + 5, track_top + thumb), TRACK);
    EXPECT_EQ(top.at(strip_left + 5, track_top + track - 1), TRACK);
    int scrolled_top = track_top + track * 4 / 12;
    EXPECT_EQ(scrolled.at(strip_left + 5, scrolled_top - 1), TRACK);
    EXPECT_EQ(scrolled.at(strip_left, scrolled_top), LIGHT);
    EXPECT_EQ(scrolled.at(strip_left + 5, track_top + track - 2), DARK);
    EXPECT_EQ(scrolled.at(strip_left + 5, track_top + track - 1), TRACK) << "rounded down";
    // The rows stop at the strip: the highlight of the last row too.
    EXPECT_EQ(scrolled.at(strip_left - 1, list_bottom - 2), SELECTED);
    EXPECT_EQ(scrolled.at(strip_left, list_bottom - 2), DARK);
}

// A group box is an etched line around its controls broken by its label; the
// emblem is a red tile with a light and a dark edge and a white initial;
// text stands left, centred or right.
TEST_F(DialogLook, GroupsTheEmblemAndTextStandWhereTheyBelong)
{
    picture p;
    look(&p);
    run();
    RECT g = rects[ID_GROUP];
    int line = g.top + face_height / 2;
    EXPECT_EQ(p.at(g.left, line + 10), SHADOW);
    EXPECT_EQ(p.at(g.left + 1, line + 10), LIGHT);
    EXPECT_EQ(p.at(g.right - 1, line + 10), LIGHT);
    EXPECT_EQ(p.at(g.right - 2, line + 10), SHADOW);
    EXPECT_EQ(p.at(g.left + 10, g.bottom - 1), LIGHT);
    EXPECT_EQ(p.at(g.left + 10, g.bottom - 2), SHADOW);
    EXPECT_EQ(p.at(g.left + 10, line + 1), FACE) << "the gap of the label";
    EXPECT_EQ(p.at(g.left + 5, line), SHADOW);
    EXPECT_EQ(p.at(g.left + 6, line), FACE);
    int gap_end = g.left + 10 + 7 * char_width;
    EXPECT_EQ(p.at(gap_end - 1, line), FACE);
    EXPECT_EQ(p.at(gap_end, line), SHADOW);
    EXPECT_EQ(p.at(gap_end, line + 1), LIGHT);
    drawn label = p.text("Options");
    EXPECT_EQ(label.x, g.left + 8);
    EXPECT_EQ(label.y, g.top);

    RECT e = rects[ID_ICON];
    EXPECT_EQ(p.at(e.left, e.top + 5), 0xFFE08080u);
    EXPECT_EQ(p.at(e.left + 5, e.top), 0xFFE08080u);
    EXPECT_EQ(p.at(e.left + 31, e.top + 5), 0xFF300808u);
    EXPECT_EQ(p.at(e.left + 5, e.top + 31), 0xFF300808u);
    EXPECT_EQ(p.at(e.left + 32, e.top + 5), FACE) << "32 pixels square";
    EXPECT_EQ(p.at(e.left + 5, e.top + 32), FACE);
    EXPECT_EQ(p.at(e.left + 5, e.top + 1), 0xFFAD2020u) << "red at the top";
    EXPECT_EQ(p.at(e.left + 5, e.top + 16), 0xFF801818u) << "darker down the tile";
    EXPECT_EQ(p.at(e.left + 5, e.top + 30), 0xFF561111u);
    drawn initial = p.text("V");
    EXPECT_EQ(initial.x, (2 * e.left + 32 - char_width) / 2);
    EXPECT_EQ(initial.y, (2 * e.top + 32 - face_height) / 2);
    EXPECT_EQ(initial.colour, 0xFFFFFFu);

    RECT left = rects[ID_LEFT], middle = rects[ID_MIDDLE], right = rects[ID_RIGHT];
    EXPECT_EQ(p.text("Left").x, left.left);
    EXPECT_EQ(p.text("Left").y, left.top);
    EXPECT_EQ(p.text("Mid").x, (middle.left + middle.right - 3 * char_width) / 2);
    EXPECT_EQ(p.text("Right").x, right.right - 5 * char_width);
    EXPECT_EQ(p.text("Right").y, right.top);
}

// Without a default button, OK wears the default frame while no push button
// has the focus; a focused push button wears it in its place.
TEST_F(DialogLook, OkIsTheDefaultWhileNoPushButtonHasTheFocus)
{
    static const platform_dialog_item plain_items[] = {
        {"BUTTON", "Cancel", IDCANCEL, 10, 10, 50, 14, WS_TABSTOP},
        {"BUTTON", "OK", IDOK, 10, 30, 50, 14, WS_TABSTOP},
        {"BUTTON", "Check", ID_BOX, 10, 50, 50, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    };
    static const platform_dialog_resource plain_dialog = {
        WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 100, 70, "Plain", nullptr, 0, plain_items, 3};
    platform_register_dialog("TEST_PLAIN", &plain_dialog);
    static picture cancel_focused, check_focused;
    static RECT ok, cancel;
    call([](HWND dialog) {
        paint(dialog, &cancel_focused);
        ok = rect_of(dialog, IDOK);
        cancel = rect_of(dialog, IDCANCEL);
    });
    dialog_script_key("Tab", 0);
    dialog_script_key("Tab", 0);
    call([](HWND dialog) { paint(dialog, &check_focused); });
    DialogBoxParam(nullptr, "TEST_PLAIN", owner, look_proc, 0);
    int ok_y = (ok.top + ok.bottom) / 2, cancel_y = (cancel.top + cancel.bottom) / 2;
    EXPECT_EQ(cancel_focused.at(cancel.left, cancel_y), BLACK);
    EXPECT_EQ(cancel_focused.at(ok.left, ok_y), LIGHT);
    EXPECT_EQ(check_focused.at(cancel.left, cancel_y), LIGHT);
    EXPECT_EQ(check_focused.at(ok.left, ok_y), BLACK);
}

// A combo box shows its choice whole while it fits the field, 4 pixels
// short of the arrow button.
TEST_F(DialogLook, AChoiceFillsTheFieldUpToTheButton)
{
    // 128 units: 224 pixels, of which 224 - 22 - 4 = 198 for the text: 33
    // characters of 6 pixels.
    static const platform_dialog_item combo_items[] = {
        {"COMBOBOX", "", ID_LIST, 5, 5, 128, 60, CBS_DROPDOWNLIST}};
    static const platform_dialog_resource combo_dialog = {
        WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 140, 40, "Combo", nullptr, 0, combo_items, 1};
    platform_register_dialog("TEST_COMBO", &combo_dialog);
    static picture shown, long_list;
    static RECT combo_rect;
    call([](HWND dialog) {
        for (const char* item :
             {"thirty-three characters fit whole", "thirty-four characters are cut off",
              "in the list, thirty-six fit the rows"})
            SendDlgItemMessage(dialog, ID_LIST, CB_ADDSTRING, 0, (LPARAM)item);
        SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, 0, 0);
        paint(dialog, &shown);
        SendDlgItemMessage(dialog, ID_LIST, CB_SETCURSEL, 1, 0);
        SendDlgItemMessage(dialog, ID_LIST, CB_SHOWDROPDOWN, TRUE, 0);
        // A list that shows all its rows does not scroll.
        platform_event wheel = {PLATFORM_EVENT_WHEEL, -1, 0, nullptr, 0, 0, 0, 0};
        win32_feed_event(GetParent(dialog), &wheel);
    });
    call([](HWND dialog) {
        paint(dialog, &shown);
        for (int i = 3; i < 200; ++i)
            SendDlgItemMessage(dialog, ID_LIST, CB_ADDSTRING, 0, (LPARAM) "more");
        paint(dialog, &long_list);
        combo_rect = rect_of(dialog, ID_LIST);
    });
    DialogBoxParam(
        nullptr, "TEST_COMBO", owner,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0);
    shown.text("thirty-three characters fit whole");
    shown.text("thirty-four characters are cut...");
    // The rows of the open list: 224 - 2 - 6 pixels, 36 characters.
    drawn first_row = shown.text("thirty-three characters fit whole");
    for (const auto& t : shown.texts)
        if (t.first == "thirty-three characters fit whole")
            first_row = t.second;  // the last drawn: the list's first row
    EXPECT_EQ(first_row.y, combo_rect.bottom + 1 + 2);
    shown.text("in the list, thirty-six fit the rows");
    // In a list of 200 the thumb keeps 6 pixels of its 104-pixel track.
    RECT r = combo_rect;
    int track_top = r.bottom + 1 + 16, strip_left = r.right - 1 - 16;
    EXPECT_EQ(long_list.at(strip_left, track_top), LIGHT);
    EXPECT_EQ(long_list.at(strip_left + 5, track_top + 5), DARK);
    EXPECT_EQ(long_list.at(strip_left + 5, track_top + 6), 0xFFE8E6E0u);
}

// The title takes the caption up to 8 pixels before the close box, and is
// cut with "..." beyond.
TEST_F(DialogLook, TheTitleFillsTheCaptionUpToTheCloseBox)
{
    // 222 units: a client of 388 pixels, 388 - 20 - 8 = 360 for the title:
    // 60 characters of 6 pixels.
    static const platform_dialog_resource titled[] = {
        {WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 222, 40,
         "Sixty characters of title exactly fill the space it may take", nullptr, 0, nullptr, 0},
        {WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 222, 40,
         "A title of sixty-one characters is cut short at the close box", nullptr, 0, nullptr, 0}};
    ASSERT_EQ(strlen(titled[0].caption), 60u);
    ASSERT_EQ(strlen(titled[1].caption), 61u);
    static picture fits, cut;
    for (int i = 0; i < 2; ++i) {
        platform_register_dialog("TEST_TITLE", &titled[i]);
        call([i](HWND dialog) { paint(dialog, i == 0 ? &fits : &cut); });
        DialogBoxParam(nullptr, "TEST_TITLE", owner, look_proc, 0);
    }
    fits.text(titled[0].caption);
    cut.text(std::string(titled[1].caption).substr(0, 57) + "...");
}

// A dialog over another casts its shadow on it: the face darkened.
TEST_F(DialogLook, AShadowDarkensTheDialogBelow)
{
    static const platform_dialog_item small_items[] = {
        {"BUTTON", "OK", IDOK, 5, 5, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}};
    static const platform_dialog_resource small_dialog = {
        WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 60, 40, "Small", nullptr, 0, small_items, 1};
    platform_register_dialog("TEST_SMALL", &small_dialog);
    static picture both;
    auto open_small = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            paint(dialog, &both);
            return TRUE;
        }
        return FALSE;
    };
    call([open_small](HWND dialog) {
        DialogBoxParam(nullptr, "TEST_SMALL", dialog, open_small, 0);
    });
    run();
    // The small dialog: 60 x 40 units, 111 x 98 pixels with its frame, in
    // the middle; its shadow over the face of the one below.
    int right = (640 - 111) / 2 + 111, bottom = (480 - 98) / 2 + 98;
    EXPECT_EQ(both.at(right + 2, bottom - 10), 0xFF84827Du);
    EXPECT_EQ(both.at(right + 6, bottom - 10), FACE);
    EXPECT_EQ(both.at(right - 1, bottom - 10), DARK);
}

}  // namespace
