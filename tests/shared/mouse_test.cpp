/*
 * Tests how mouse_translate_msg turns Win32 mouse messages for a test window into calls of the
 * global button and move callbacks, with client points converted to screen points. The fixture
 * makes the window, records the screen point of its client origin, and installs a recorder that
 * writes each button call as text; TearDown restores the default callbacks and resets mouse and
 * window state. Buttons show as 0 for left, 1 for middle and 2 for right, and some pairs of left
 * presses read as the middle button.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mouse.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "test_support.h"

namespace {

// This is global because the callbacks are plain function pointers with nowhere to keep a
// recorder's state.
std::vector<std::string> events;

int record_button(int button, int state, int32_t x, int32_t y)
{
    events.push_back(std::to_string(button) + (state ? " press " : " release ") +
                     std::to_string(x) + "," + std::to_string(y));
    return 1;
}

LRESULT plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProc(window, message, wparam, lparam);
}

class Mouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        mouse_reset();
        window = test_make_window("Mouse Test Window", plain_proc, 30, 40);
        ASSERT_NE(window, nullptr);
        POINT origin = {0, 0};
        // This is the client origin in screen points; at() adds it, so at(5, 6) is what a press at
        // client (5, 6) reports.
        ClientToScreen(window, &origin);
        origin_x = origin.x;
        origin_y = origin.y;
        events.clear();
        mouse_button_funct = record_button;
    }
    void TearDown() override
    {
        // The callbacks are globals, so a recorder left installed would carry into the next test.
        mouse_button_funct = def_mouse_button_funct;
        mouse_move_funct = def_mouse_move_funct;
        mouse_reset();
        win32_reset();
    }
    // Clears the queue of what window creation left in it.
    void drain()
    {
        MSG msg;
        while (PeekMessage(&msg, window, 0, 0, PM_REMOVE)) {
        }
    }
    std::string at(int x, int y) const
    {
        return std::to_string(origin_x + x) + "," + std::to_string(origin_y + y);
    }

    HWND window = nullptr;
    int32_t origin_x = 0, origin_y = 0;
};

}  // namespace

TEST_F(Mouse, QuickSecondLeftPressIsAMiddleButton)
{
    drain();
    // A release and a second press are queued behind the press being translated; both are taken,
    // and the pair counts as one middle press.
    PostMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
    PostMessage(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(mouse_translate_msg(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6)), 1);
    MSG msg;
    EXPECT_EQ(PeekMessage(&msg, window, 0, 0, PM_NOREMOVE), 0);  // both taken
    // Capture is held while the middle button is down and is let go at its release below.
    EXPECT_EQ(GetCapture(), window);
    // The release comes with the left flag clear: it is the middle one's.
    mouse_translate_msg(window, WM_LBUTTONUP, 0, MAKELPARAM(7, 8));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"1 press " + at(5, 6), "1 release " + at(7, 8)}));
}

// A press with only a release behind it is a press of its own.
TEST_F(Mouse, APressFollowedOnlyByItsReleaseIsALeftPress)
{
    drain();
    PostMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
    mouse_translate_msg(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
    MSG msg;
    // The lone release is left in the queue for its own turn.
    EXPECT_NE(PeekMessage(&msg, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE), 0);
    EXPECT_EQ(events, std::vector<std::string>{"0 press " + at(5, 6)});
}

TEST_F(Mouse, DoubleClicksBecomePresses)
{
    drain();
    mouse_translate_msg(window, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    PostMessage(window, WM_LBUTTONUP, 0, 0);
    PostMessage(window, WM_LBUTTONDOWN, 0, 0);
    // After a left press, a double click with a release and a press queued becomes a middle press
    // and empties the queue; right and middle double clicks become presses of buttons 2 and 1.
    mouse_translate_msg(window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(1, 1));
    MSG msg;
    EXPECT_EQ(PeekMessage(&msg, window, 0, 0, PM_NOREMOVE), 0);
    mouse_translate_msg(window, WM_RBUTTONDBLCLK, 0, MAKELPARAM(2, 3));
    mouse_translate_msg(window, WM_RBUTTONUP, 0, MAKELPARAM(2, 3));
    mouse_translate_msg(window, WM_MBUTTONDBLCLK, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(events, (std::vector<std::string>{"0 press " + at(1, 1), "1 press " + at(1, 1),
                                                "2 press " + at(2, 3), "2 release " + at(2, 3),
                                                "1 press " + at(4, 4)}));
}

TEST_F(Mouse, NegativeClientCoordinatesComeOutRight)
{
    // Coordinates are signed 16-bit halves of lparam, so (WORD)-5 must come back as -5, not 65531.
    mouse_translate_msg(window, WM_RBUTTONDOWN, 0, MAKELPARAM((WORD)-5, (WORD)-7));
    // The window's own corner, 30 and 40 left of and above its client area.
    mouse_translate_msg(window, WM_RBUTTONUP, 0, MAKELPARAM((WORD)-30, (WORD)-40));
    EXPECT_EQ(events,
              (std::vector<std::string>{"2 press " + at(-5, -7), "2 release " + at(-30, -40)}));
}

TEST_F(Mouse, AMoveReachesTheMoveCallbackAtItsScreenPoint)
{
    mouse_move_funct = [](int32_t x, int32_t y) {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        return 2;
    };
    // Whatever the move callback answers is what mouse_translate_msg answers.
    EXPECT_EQ(mouse_translate_msg(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 9)), 2);
    EXPECT_EQ(events, std::vector<std::string>{"move " + at(5, 9)});
}

TEST_F(Mouse, DefaultsAndUnexpectedMessages)
{
    LogCapture log;
    EXPECT_EQ(mouse_reset(), 1);
    // A message that is no press or release reaches no callback.
    EXPECT_EQ(mouse_button_event(window, WM_MOUSEMOVE, 1, 2), 0);
    EXPECT_TRUE(events.empty());
    mouse_button_funct = def_mouse_button_funct;
    // The default button callback answers 0 with one warning; a key message is logged as an
    // unexpected message with its number.
    EXPECT_EQ(mouse_translate_msg(window, WM_RBUTTONDOWN, 0, 0), 0);
    EXPECT_EQ(mouse_translate_msg(window, WM_MOUSEMOVE, 0, 0), 0);
    EXPECT_EQ(mouse_translate_msg(window, WM_KEYDOWN, 0, 0), 0);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"def_mouse_button_funct"});
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Unexpected mouse msg = " + std::to_string(WM_KEYDOWN)});
}
