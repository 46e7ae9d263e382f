/*
 * Tests of the emulated Win32 window and message layer, driven by feeding platform events to a
 * window and checking the messages it receives. win32_feed_event turns an event into messages,
 * either queued or sent at once. pump and direct PeekMessage calls take them from the queue. Every
 * message that reaches recording_proc (or refusing_proc) is appended to the shared `seen` vector,
 * which each test clears and then compares against an expected list in order. The Messages fixture
 * resets all state, makes one window with its client at 30,40, and calls win32_reset afterwards.
 * Tests of once-per-process state (the cursor counter, signal handling, the video driver) run in
 * threadsafe death-test children, so they start from a fresh process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3dx.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

// One message as a window procedure received it. operator== compares all three values, so a
// std::vector<seen_message> can be compared whole with EXPECT_EQ, including the order and the
// number of messages.
struct seen_message {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const seen_message& other) const
    {
        // A message with the right number but a different wparam or lparam counts as a different
        // message, so the expected lists also check parameters such as SIZE_RESTORED and the
        // packed client size.
        return message == other.message && wparam == other.wparam && lparam == other.lparam;
    }
};

// Shared by every test in the program and never cleared on its own: fixture tests rely on SetUp
// clearing it, other tests clear it themselves before the part they check.
std::vector<seen_message> seen;

// Records before handing on to DefWindowProc, so default handling still happens. Messages that
// DefWindowProc sends back to the window come through here again and are recorded too; this is why
// a close shows WM_CLOSE followed by WM_DESTROY.
LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    seen.push_back({message, wparam, lparam});
    // Returning DefWindowProc's result keeps answers such as WM_GETTEXTLENGTH working through
    // SendMessage in the text tests.
    return DefWindowProc(window, message, wparam, lparam);
}

// Records nothing and answers 7 to everything, so a result of 7 from SendMessage or
// DispatchMessage proves this procedure, not recording_proc, handled the message.
LRESULT other_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 7;
}

// Renders messages as decimal "message(wparam,lparam) " entries; streamed after a failed
// expectation, it shows what actually arrived.
std::string describe(const std::vector<seen_message>& messages)
{
    std::string text;
    for (const seen_message& m : messages)
        text += std::to_string(m.message) + "(" + std::to_string(m.wparam) + "," +
                std::to_string(m.lparam) + ") ";
    return text;
}

// Fixture for the tests that need a window with recording_proc behind it; `seen` starts empty in
// each test body.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first means windows, queued messages, focus and scripted boxes left by an
        // earlier test cannot leak into this one.
        test_reset_state();
        // No size is passed; the tests below find a 640 by 480 client, placed at 30,40 on the
        // screen.
        window = test_make_window("Message Test Window", recording_proc, 30, 40);
        // A fatal failure in SetUp skips the test body, so no test runs against a null window.
        ASSERT_NE(window, nullptr);
        // Cleared after creation so that WM_CREATE and anything else sent while the window was
        // made is not part of what a test compares.
        seen.clear();
    }
    // win32_reset drops the windows, the queue, the boxes shown, focus, capture and a pending
    // termination request; later tests show each of these being forgotten.
    void TearDown() override { win32_reset(); }

    // Every event a test feeds through here must be accepted (result 1). Events that
    // win32_feed_event refuses, such as a key the window system cannot name, a type of -1 or a
    // null event, return 0, so those tests call it directly instead.
    void feed(platform_event event) { ASSERT_EQ(win32_feed_event(window, &event), 1); }
    // Runs the message loop until the queue is empty, as the main loop does.
    void pump(HACCEL accelerators = nullptr)
    {
        MSG msg;
        // PM_REMOVE takes each message off the queue; the loop ends when the queue is empty, so
        // everything fed before the call is delivered.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT ends the loop without being dispatched, as a main loop would; anything
            // queued behind it stays queued.
            if (msg.message == WM_QUIT)
                break;
            // Accelerators are tried first: a matching key press becomes WM_COMMAND and is neither
            // translated nor dispatched as a key. With a null table TranslateAccelerator returns
            // 0, so every message falls through to TranslateMessage and DispatchMessage.
            if (!TranslateAccelerator(window, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }

    // Some tests destroy this window themselves; TearDown's reset copes with it being gone.
    HWND window = nullptr;
};

TEST_F(Messages, ShowingTheWindowSendsActivationThenSizeAndMove)
{
    // The window starts hidden, so this first show produces the whole sequence: visibility,
    // application and window activation, focus, then the client size and the client's screen
    // origin.
    ShowWindow(window, SW_SHOWNORMAL);
    std::vector<seen_message> expected = {
        {WM_SHOWWINDOW, TRUE, 0},
        {WM_ACTIVATEAPP, TRUE, 0},
        {WM_ACTIVATE, WA_ACTIVE, 0},
        {WM_SETFOCUS, 0, 0},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)},
        {WM_MOVE, 0, MAKELPARAM(30, 40)},
    };
    // MAKELPARAM packs width and height (or x and y) into the low and high words, so 640,480 and
    // 30,40 are compared as one value each.
    EXPECT_EQ(seen, expected) << describe(seen);

    seen.clear();
    // ShowWindow compares against the current state: a second SW_SHOW of a shown window changes
    // nothing and so sends nothing.
    ShowWindow(window, SW_SHOW);  // already shown: nothing changes
    EXPECT_TRUE(seen.empty()) << describe(seen);
}

TEST_F(Messages, WindowEventsBecomeMessagesInOrder)
{
    // Shown first so that activation and focus exist; the messages of showing are then cleared
    // away.
    ShowWindow(window, SW_SHOW);
    seen.clear();
    // The event's fields in order, as these tests use them: type, two numbers (position, size, or
    // wheel notches), key name, modifier flags, a repeat flag, a button number and a click count.
    feed({PLATFORM_EVENT_MOVED, 100, 50, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_SIZE_CHANGED, 800, 600, nullptr, 0, 0, 0, 0});
    // The size is already 800 by 600, so this event is dropped; the expected list therefore holds
    // only one restored WM_SIZE before the minimise.
    feed({PLATFORM_EVENT_SIZE_CHANGED, 800, 600, nullptr, 0, 0, 0, 0});  // no change: no message
    // A minimised window reports SIZE_MINIMIZED with an lparam of 0, not its client size.
    feed({PLATFORM_EVENT_MINIMIZED, 0, 0, nullptr, 0, 0, 0, 0});
    // Losing focus deactivates the window, then the application, then sends WM_KILLFOCUS; gaining
    // it reverses the order of the first two.
    feed({PLATFORM_EVENT_FOCUS_LOST, 0, 0, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_RESTORED, 0, 0, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_FOCUS_GAINED, 0, 0, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_MAXIMIZED, 0, 0, nullptr, 0, 0, 0, 0});
    // Nothing fed above reaches the procedure until here, so the order in `seen` is the order the
    // events were queued.
    pump();
    std::vector<seen_message> expected = {
        {WM_MOVE, 0, MAKELPARAM(100, 50)},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
        {WM_SIZE, SIZE_MINIMIZED, 0},
        {WM_ACTIVATE, WA_INACTIVE, 0},
        {WM_ACTIVATEAPP, FALSE, 0},
        {WM_KILLFOCUS, 0, 0},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
        {WM_ACTIVATEAPP, TRUE, 0},
        {WM_ACTIVATE, WA_ACTIVE, 0},
        {WM_SETFOCUS, 0, 0},
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600)},
    };
    EXPECT_EQ(seen, expected) << describe(seen);
    RECT client;
    GetClientRect(window, &client);
    // The client rectangle follows the size events: 800 by 600 after the maximise, the size it
    // held when maximised.
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(Messages, KeysAndMouseArePostedWithTheirParameters)
{
    // The sixth field, the repeat flag, is 0 here and 1 in the next event; it decides bit 30 of
    // lparam.
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F2", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F2", 0, 1, 0, 0});
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "F2", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Return", PLATFORM_MOD_ALT, 0, 0, 0});
    feed({PLATFORM_EVENT_MOUSE_MOTION, 12, 34, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_BUTTON_DOWN, 5, 6, nullptr, 0, 0, 1, 1});
    feed(
        {PLATFORM_EVENT_BUTTON_DOWN, 5, 6, nullptr, 0, 0, 1, 2});  // the class has no double clicks
    feed({PLATFORM_EVENT_BUTTON_UP, 5, 6, nullptr, 0, 0, 3, 1});
    pump();
    // Eight events, eight messages: each key and button event gives exactly one message.
    ASSERT_EQ(seen.size(), 8u) << describe(seen);
    EXPECT_EQ(seen[0].message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(seen[0].wparam, (WPARAM)VK_F2);
    // The low word of a key message's lparam is the repeat count, always 1 here.
    EXPECT_EQ(seen[0].lparam & 0xFFFF, 1);
    EXPECT_EQ(seen[0].lparam & ((LPARAM)1 << 30), 0);
    EXPECT_NE(seen[1].lparam & ((LPARAM)1 << 30), 0);  // auto-repeat: was down before
    EXPECT_EQ(seen[2].message, (UINT)WM_KEYUP);
    // Bit 31 marks a release; it is set on every key-up message.
    EXPECT_NE(seen[2].lparam & ((LPARAM)1 << 31), 0);
    EXPECT_EQ(seen[3].message, (UINT)WM_SYSKEYDOWN);  // Alt held
    EXPECT_EQ(seen[3].wparam, (WPARAM)VK_RETURN);
    // Alt held turns the key into WM_SYSKEYDOWN and sets bit 29 of lparam.
    EXPECT_NE(seen[3].lparam & ((LPARAM)1 << 29), 0);
    // The motion comes before any button is pressed, so wparam holds no MK_ flags.
    EXPECT_EQ(seen[4], (seen_message{WM_MOUSEMOVE, 0, MAKELPARAM(12, 34)}));
    EXPECT_EQ(seen[5], (seen_message{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6)}));
    // A click count of 2 on a class without CS_DBLCLKS still gives a plain WM_LBUTTONDOWN; button
    // 1 is the left button, 3 the right.
    EXPECT_EQ(seen[6].message, (UINT)WM_LBUTTONDOWN);
    EXPECT_EQ(seen[7].message, (UINT)WM_RBUTTONUP);
}

TEST_F(Messages, AcceleratorsTurnKeysIntoCommands)
{
    // Command ids may repeat: Escape and Alt+X both map to 40001. Each entry carries FVIRTKEY, so
    // the key is matched by its virtual key.
    const ACCEL table[] = {
        {FVIRTKEY | FNOINVERT, VK_ESCAPE, 40001},
        {FVIRTKEY | FNOINVERT, VK_F2, 40010},
        {FVIRTKEY | FALT | FNOINVERT, VK_RETURN, 40011},
        {FVIRTKEY | FALT | FNOINVERT, 'X', 40001},
    };
    // Registers the table under a name, and LoadAccelerators finds it by that name with a null
    // instance.
    platform_register_accelerators("TEST_ACCEL", table, 4);
    HACCEL accelerators = LoadAccelerators(nullptr, "TEST_ACCEL");
    ASSERT_NE(accelerators, nullptr);
    // Alt+Return matches the FALT entry and becomes command 40011. The same key without Alt below
    // matches nothing and is dispatched as WM_KEYDOWN; the same holds for X without Alt.
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Return", PLATFORM_MOD_ALT, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Return", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "X", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "X", PLATFORM_MOD_ALT, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Escape", 0, 0, 0, 0});
    pump(accelerators);
    std::vector<UINT> messages;
    // A WM_COMMAND is recorded as its command id (its low word) so that commands and key messages
    // fit one list; the ids used here do not clash with the message numbers.
    for (const seen_message& m : seen)
        messages.push_back(m.message == WM_COMMAND ? (UINT)LOWORD(m.wparam) : m.message);
    std::vector<UINT> expected = {40011, WM_KEYDOWN, WM_KEYDOWN, 40001, 40001};
    EXPECT_EQ(messages, expected) << describe(seen);
}

TEST_F(Messages, ATerminationRequestClosesTheWindowAsItsCloseButtonWould)
{
    // The termination event makes the window close as its close button would. recording_proc
    // passes WM_CLOSE to DefWindowProc, which destroys the window and so sends WM_DESTROY.
    feed({PLATFORM_EVENT_QUIT, 0, 0, nullptr, 0, 0, 0, 0});
    pump();
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_EQ(seen[0].message, (UINT)WM_CLOSE);
    EXPECT_EQ(seen[1].message, (UINT)WM_DESTROY);
}

TEST_F(Messages, CloseDestroysTheWindowAndQuitComesAfterQueuedMessages)
{
    // The close event behaves like the termination event for a single window: closed, destroyed,
    // no longer a window.
    feed({PLATFORM_EVENT_CLOSE, 0, 0, nullptr, 0, 0, 0, 0});
    pump();
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_EQ(seen[0].message, (UINT)WM_CLOSE);
    EXPECT_EQ(seen[1].message, (UINT)WM_DESTROY);
    EXPECT_FALSE(IsWindow(window));

    // The quit is posted before WM_USER, yet WM_USER comes out first: the quit message is handed
    // out only when nothing else is queued.
    PostQuitMessage(3);
    PostMessage(nullptr, WM_USER, 1, 2);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    // PM_NOREMOVE leaves the quit message in place, so the next PM_REMOVE returns it again, with
    // PostQuitMessage's code in wParam.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, (WPARAM)3);
    // After the quit message is taken, the queue is empty.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, PeekFiltersByMessageRange)
{
    // A second window of the same class, so both use recording_proc; only queue filtering is
    // tested here.
    HWND other = CreateWindow("Message Test Window", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    PostMessage(other, WM_LBUTTONDOWN, 0, 0);
    MSG other_msg;
    // A window filter excludes messages posted to any other window.
    EXPECT_FALSE(PeekMessage(&other_msg, window, 0, 0, PM_NOREMOVE)) << "another window's";
    ASSERT_TRUE(PeekMessage(&other_msg, other, 0, 0, PM_REMOVE));
    PostMessage(window, WM_LBUTTONDOWN, 0, 0);
    PostMessage(window, WM_LBUTTONUP, 0, 0);
    MSG msg;
    // A range that holds only WM_LBUTTONUP picks it past the WM_LBUTTONDOWN posted before it,
    // without removing it.
    ASSERT_TRUE(PeekMessage(&msg, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_LBUTTONUP);
    EXPECT_FALSE(PeekMessage(&msg, window, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_NOREMOVE));
    // An unfiltered remove then returns the earlier WM_LBUTTONDOWN, showing that the filtered peek
    // left the order intact.
    ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_LBUTTONDOWN);
}

TEST_F(Messages, WindowProcedureSwapAndWindowPlacement)
{
    // Setting GWL_WNDPROC returns the procedure in place before, which is what line up the restore
    // below.
    LONG_PTR previous = SetWindowLong(window, GWL_WNDPROC, (LONG_PTR)other_proc);
    EXPECT_EQ(previous, (LONG_PTR)recording_proc);
    // SendMessage calls the current procedure at once and returns its answer, 7 from other_proc.
    EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 7);
    SetWindowLong(window, GWL_WNDPROC, previous);

    ShowWindow(window, SW_SHOW);
    seen.clear();
    // On a shown window, a new size and a new place give WM_SIZE then WM_MOVE. The client takes
    // the full 320 by 200 because no frame has been set on this window.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 320, 200, SWP_FRAMECHANGED);
    std::vector<seen_message> expected = {{WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 200)},
                                          {WM_MOVE, 0, 0}};
    EXPECT_EQ(seen, expected) << describe(seen);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right, 320);
    POINT point = {5, 6};
    ClientToScreen(window, &point);
    // With no frame and the window at 0,0, a client point keeps its coordinates on the screen.
    EXPECT_EQ(point.x, 5);

    // The frame and the screen around the window are the window system's to
    // draw: asking for them succeeds and calls on no window procedure.
    seen.clear();
    // Both calls report success, and the pump afterwards delivers nothing, so neither queues or
    // sends a message.
    EXPECT_TRUE(RedrawWindow(window, nullptr, nullptr, RDW_FRAME));
    EXPECT_TRUE(InvalidateRect(nullptr, nullptr, TRUE));
    pump();
    EXPECT_TRUE(seen.empty()) << describe(seen);
}

// With a window manager the window crept 1 pixel right and 20 down on every
// trip to full screen and back: GetWindowRect gave the client's origin and
// SetWindowPos put the frame there. Both speak of the frame, as on the
// original platform, so that what one gives the other takes unchanged.
TEST_F(Messages, WindowRectsAreTheFrameAroundTheClient)
{
    ShowWindow(window, SW_SHOW);
    // The frame's widths are left, top, right and bottom, as the checks below work out: left 30 -
    // 1 = 29, top 40 - 20 = 20, right 30 + 640 + 1, bottom 40 + 480 + 1.
    win32_set_window_frame(window, 1, 20, 1, 1);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 29);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 30 + 640 + 1);
    EXPECT_EQ(rect.bottom, 40 + 480 + 1);

    // Full screen: a window without a caption has no frame.
    SetWindowLong(window, GWL_STYLE, WS_POPUP | WS_BORDER | WS_SYSMENU);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 640, 480, SWP_FRAMECHANGED);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(client.right, 640);

    // And back, where GetWindowRect found the window.
    SetWindowLong(window, GWL_STYLE, WS_OVERLAPPEDWINDOW);
    // The rectangle from GetWindowRect (29,20, 642 by 501 with the frame) is given back unchanged.
    // Taking the frame off again leaves the client at 30,40, 640 wide (642 - 1 - 1) and 480 high
    // (501 - 20 - 1).
    SetWindowPos(window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    origin = {0, 0};
    ClientToScreen(window, &origin);
    GetClientRect(window, &client);
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 40);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    RECT again;
    GetWindowRect(window, &again);
    // Reading the rectangle again gives the same corner, so a trip to full screen and back leaves
    // the window where it was.
    EXPECT_EQ(again.left, rect.left);
    EXPECT_EQ(again.top, rect.top);
}

// The stock cursor and icon the window class names, and the module.
TEST(Cursor, StockResourcesAreThere)
{
    // The stock arrow and application icon exist without any resource being loaded.
    HCURSOR cursor = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_NE(cursor, nullptr);
    HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
    EXPECT_NE(icon, nullptr);
    // CopyIcon gives back the same handle for the stock icon.
    EXPECT_EQ(CopyIcon(icon), icon);
    // Destroying a stock cursor reports success; a null handle reports failure.
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(DestroyCursor(nullptr));
    EXPECT_NE(GetModuleHandle(nullptr), nullptr);
}

TEST(Cursor, CounterShowsWhileNotNegative)
{
    test_reset_state();
    // The counter starts at 0 after the reset; each call returns the new count, FALSE lowering it
    // and TRUE raising it by one.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

// A program's first hide hides the cursor (in a process of its own, where
// nothing ran before).
TEST(Cursor, TheFirstHideOfAProgramHidesIt)
{
    // The threadsafe style starts the child afresh, so no earlier test has moved the counter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if its very first hide returns -1, meaning the counter started
    // at 0.
    EXPECT_EXIT(std::exit(ShowCursor(FALSE) == -1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(MessageBoxes, ScriptedBoxesAnswerAtOnceAndAreKept)
{
    test_reset_state();
    // With a first argument of 1, boxes are answered at once with the given id and recorded. Later
    // tests show that calling it with 0 empties the record.
    win32_message_box_script(1, IDOK);
    EXPECT_EQ(MessageBoxEx(nullptr, "There was an error", "Error During Session", 0x51010, 0),
              IDOK);
    // Each box shown while scripted is kept, with its owner, text, caption and type.
    ASSERT_EQ(win32_message_box_count(), 1);
    const char* text = nullptr;
    const char* caption = nullptr;
    UINT type = 0;
    // Fetches box 0; a null out pointer skips that value. An index at or past the count, or below
    // 0, returns false.
    ASSERT_TRUE(win32_message_box_get(0, nullptr, &text, &caption, &type));
    EXPECT_STREQ(text, "There was an error");
    EXPECT_STREQ(caption, "Error During Session");
    // The type is kept as given, bits and all, without being interpreted.
    EXPECT_EQ(type, 0x51010u);
    EXPECT_FALSE(win32_message_box_get(1, nullptr, &text, &caption, &type));
    // Not a fixture test, so it resets itself: the boxes kept would otherwise remain for later
    // tests.
    win32_reset();
}

// Each key the game can read arrives as its virtual key; a key it cannot
// name arrives as nothing.
TEST_F(Messages, KeysArriveAsTheirVirtualKeys)
{
    // Letters and digits arrive as their ASCII codes, the keypad digits as VK_NUMPAD0 plus the
    // digit. Left and right Shift or Ctrl share one virtual key, and Keypad Enter shares VK_RETURN
    // with Return.
    struct {
        const char* key;
        WPARAM vk;
    } keys[] = {
        {"A", 'A'},
        {"M", 'M'},
        {"Z", 'Z'},
        {"1", '1'},
        {"9", '9'},
        {"0", '0'},
        {"F1", VK_F1},
        {"F11", VK_F11},
        {"F12", VK_F12},
        {"Keypad 1", VK_NUMPAD0 + 1},
        {"Keypad 9", VK_NUMPAD0 + 9},
        {"Keypad 0", VK_NUMPAD0},
        {"Backspace", VK_BACK},
        {"Tab", VK_TAB},
        {"Return", VK_RETURN},
        {"Keypad Enter", VK_RETURN},
        {"Left Shift", VK_SHIFT},
        {"Right Shift", VK_SHIFT},
        {"Left Ctrl", VK_CONTROL},
        {"Right Ctrl", VK_CONTROL},
        {"Pause", VK_PAUSE},
        {"CapsLock", VK_CAPITAL},
        {"Escape", VK_ESCAPE},
        {"Space", VK_SPACE},
        {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT},
        {"End", VK_END},
        {"Home", VK_HOME},
        {"Left", VK_LEFT},
        {"Up", VK_UP},
        {"Right", VK_RIGHT},
        {"Down", VK_DOWN},
        {"Insert", VK_INSERT},
        {"Delete", VK_DELETE},
        {"Keypad *", VK_MULTIPLY},
        {"Keypad +", VK_ADD},
        {"Keypad -", VK_SUBTRACT},
        {"Keypad .", VK_DECIMAL},
        {"Keypad /", VK_DIVIDE},
    };
    // Cleared for each key, so indexes 0 and 1 are always this key's press and release.
    for (const auto& k : keys) {
        seen.clear();
        feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, k.key, 0, 0, 0, 0});
        feed({PLATFORM_EVENT_KEY_UP, 0, 0, k.key, 0, 0, 0, 0});
        pump();
        ASSERT_EQ(seen.size(), 2u) << k.key << ": " << describe(seen);
        EXPECT_EQ(seen[0].message, (UINT)WM_KEYDOWN) << k.key;
        EXPECT_EQ(seen[0].wparam, k.vk) << k.key;
        EXPECT_EQ(seen[1].message, (UINT)WM_KEYUP) << k.key;
        EXPECT_EQ(seen[1].wparam, k.vk) << k.key;
    }
    seen.clear();
    // These names are fed through `feed`, so win32_feed_event accepts them (returns 1) yet posts
    // nothing; a name the window system does not know is refused with 0 instead.
    for (const char* unnamed : {"F13", "PrintScreen", "Left GUI"})
        feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, unnamed, 0, 0, 0, 0});
    pump();
    EXPECT_TRUE(seen.empty()) << describe(seen);
}

// The bits of a key message: the repeat count 1, the key's scan code (its USB
// usage), Alt in bit 29, the key down before in bit 30, a release in bit 31.
// Alt itself, and F10, are system keys.
TEST_F(Messages, KeyMessagesCarryTheKeysStateInTheirBits)
{
    // 'A' pressed without Alt gives WM_KEYDOWN with lparam 1 | (4 << 16), which is 262145.
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "A", 0, 0, 0, 0});
    // Pressing Alt itself gives WM_SYSKEYDOWN with bit 29 set, although the event carries no
    // modifier flags.
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Alt", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "Left Alt", PLATFORM_MOD_ALT, 0, 0, 0});
    // F10 is a system key even without Alt: WM_SYSKEYDOWN with no bit 29.
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F10", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "F10", 0, 0, 0, 0});
    // 'A' was pressed as a plain key but is released while Alt is held, so the release is
    // WM_SYSKEYUP with bit 29; the message follows Alt at the time of each event.
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "A", PLATFORM_MOD_ALT, 0, 0, 0});
    pump();
    // The three state bits of a key message's lparam, combined in the expected values below.
    const LPARAM alt = (LPARAM)1 << 29, before = (LPARAM)1 << 30, release = (LPARAM)1 << 31;
    std::vector<seen_message> expected = {
        {WM_KEYDOWN, 'A', 1 | (4 << 16)},
        {WM_SYSKEYDOWN, VK_MENU, 1 | (226 << 16) | alt},
        {WM_SYSKEYUP, VK_MENU, 1 | (226 << 16) | alt | before | release},
        {WM_SYSKEYDOWN, VK_F10, 1 | (67 << 16)},
        {WM_SYSKEYUP, VK_F10, 1 | (67 << 16) | before | release},
        {WM_SYSKEYUP, 'A', 1 | (4 << 16) | alt | before | release},
    };
    EXPECT_EQ(seen, expected) << describe(seen);
}

// GetAsyncKeyState follows the window system at once; GetKeyState follows
// the messages taken from the queue, so a key message reads the keys held
// with it.
TEST_F(Messages, KeyStateFollowsTheMessagesTakenAndTheWindowSystem)
{
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Shift", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_BUTTON_DOWN, 5, 6, nullptr, 0, 0, 1, 1});
    // The feed alone leaves the key state untouched: before the queue is looked at, even the
    // asynchronous state reads 0.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0) << "not yet seen";
    MSG msg;
    // A peek that removes nothing still takes in the window system's events, after which
    // GetAsyncKeyState reads both Shift and the left button as held (negative).
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    // GetKeyState changes only as messages are removed; the Shift message is still in the queue.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "its message is still queued";
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // Removing the Shift message sets the high bit, 0x8000, read as a negative short; the button,
    // whose message is still queued, still reads 0.
    EXPECT_EQ(GetKeyState(VK_SHIFT), (short)0x8000);
    EXPECT_EQ(GetKeyState(VK_LBUTTON), 0);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetKeyState(VK_LBUTTON), (short)0x8000);

    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "Left Shift", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Alt", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_BUTTON_UP, 5, 6, nullptr, 0, 0, 1, 1});
    // Button 3 maps to VK_RBUTTON and button 2 to VK_MBUTTON, as the checks after the pump show.
    feed({PLATFORM_EVENT_BUTTON_DOWN, 5, 6, nullptr, 0, 0, 3, 1});
    feed({PLATFORM_EVENT_BUTTON_DOWN, 5, 6, nullptr, 0, 0, 2, 1});
    pump();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    // Alt arrived as a system key message, yet it is still counted as held.
    EXPECT_LT(GetKeyState(VK_MENU), 0) << "a system key";
    EXPECT_EQ(GetKeyState(VK_LBUTTON), 0);
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
    EXPECT_LT(GetKeyState(VK_MBUTTON), 0);
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "Left Alt", PLATFORM_MOD_ALT, 0, 0, 0});
    feed({PLATFORM_EVENT_BUTTON_UP, 5, 6, nullptr, 0, 0, 3, 1});
    feed({PLATFORM_EVENT_BUTTON_UP, 5, 6, nullptr, 0, 0, 2, 1});
    pump();
    EXPECT_EQ(GetKeyState(VK_MENU), 0);
    EXPECT_EQ(GetKeyState(VK_RBUTTON), 0);
    EXPECT_EQ(GetKeyState(VK_MBUTTON), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
    // A virtual key outside 0 to 255 reads 0 from both functions.
    for (int outside : {-1, 256}) {
        EXPECT_EQ(GetKeyState(outside), 0);
        EXPECT_EQ(GetAsyncKeyState(outside), 0);
    }
}

// Mouse messages carry the buttons and modifier keys held; a class that
// asks for double clicks gets them.
TEST_F(Messages, MouseMessagesCarryTheButtonsAndKeysHeld)
{
    // Right then middle are pressed; each down message's wparam includes its own button along with
    // those already held.
    feed({PLATFORM_EVENT_BUTTON_DOWN, 1, 2, nullptr, 0, 0, 3, 1});
    feed({PLATFORM_EVENT_BUTTON_DOWN, 1, 2, nullptr, 0, 0, 2, 1});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Ctrl", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Shift", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_BUTTON_DOWN, 3, 4, nullptr, 0, 0, 1, 1});
    feed({PLATFORM_EVENT_MOUSE_MOTION, 7, 8, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_BUTTON_UP, 1, 2, nullptr, 0, 0, 2, 1});
    // Button 4 is accepted (feed asserts 1) but produces no message, so seven messages are
    // expected, not eight.
    feed({PLATFORM_EVENT_BUTTON_DOWN, 1, 2, nullptr, 0, 0, 4, 1});  // a button without a message
    pump();
    // Every button and modifier held at the time of the left press and the motion: left, right and
    // middle buttons, Shift and Ctrl.
    const WPARAM all = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL;
    std::vector<seen_message> expected = {
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 2)},
        {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, MAKELPARAM(1, 2)},
        {WM_KEYDOWN, VK_CONTROL, seen.size() > 2 ? seen[2].lparam : 0},
        {WM_KEYDOWN, VK_SHIFT, seen.size() > 3 ? seen[3].lparam : 0},
        {WM_LBUTTONDOWN, all, MAKELPARAM(3, 4)},
        {WM_MOUSEMOVE, all, MAKELPARAM(7, 8)},
        {WM_MBUTTONUP, all & ~(WPARAM)MK_MBUTTON, MAKELPARAM(1, 2)},
    };
    EXPECT_EQ(seen, expected) << describe(seen);

    WNDCLASS clicks = {};
    // CS_DBLCLKS makes a click count of 2 give a DBLCLK message for each of the three buttons,
    // while a count of 1 stays a plain down.
    clicks.style = CS_DBLCLKS;
    clicks.lpfnWndProc = recording_proc;
    clicks.lpszClassName = "Double Click Window";
    ASSERT_NE(RegisterClass(&clicks), 0);
    HWND other = CreateWindow("Double Click Window", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    seen.clear();
    platform_event events[] = {{PLATFORM_EVENT_BUTTON_DOWN, 1, 1, nullptr, 0, 0, 1, 2},
                               {PLATFORM_EVENT_BUTTON_DOWN, 1, 1, nullptr, 0, 0, 3, 2},
                               {PLATFORM_EVENT_BUTTON_DOWN, 1, 1, nullptr, 0, 0, 2, 2},
                               {PLATFORM_EVENT_BUTTON_DOWN, 1, 1, nullptr, 0, 0, 1, 1}};
    for (const platform_event& event : events)
        ASSERT_EQ(win32_feed_event(other, &event), 1);
    pump();
    std::vector<UINT> messages;
    for (const seen_message& m : seen)
        messages.push_back(m.message);
    std::vector<UINT> expected_messages = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK,
                                           WM_LBUTTONDOWN};
    EXPECT_EQ(messages, expected_messages) << describe(seen);
    // RegisterClass fails on a name already registered, so the class is removed here, where a
    // later run of the same code could otherwise not register it.
    UnregisterClass("Double Click Window", nullptr);
}

// The wheel: the notches times WHEEL_DELTA in the high word, the buttons and
// keys held in the low one, the pointer in screen coordinates.
TEST_F(Messages, TheWheelTurnsInNotchesOfWheelDelta)
{
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Shift", 0, 0, 0, 0});
    // The event's first number is the notch count: 2 notches become 2 * WHEEL_DELTA in the high
    // word of wparam, and the held Shift becomes MK_SHIFT in the low word.
    feed({PLATFORM_EVENT_WHEEL, 2, 0, nullptr, 0, 0, 0, 0});
    feed({PLATFORM_EVENT_WHEEL, -1, 0, nullptr, 0, 0, 0, 0});
    pump();
    ASSERT_EQ(seen.size(), 3u) << describe(seen);
    // No motion was fed, so the pointer sits at the client's origin, which on the screen is 30,40.
    EXPECT_EQ(seen[1], (seen_message{WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 2 * WHEEL_DELTA),
                                     MAKELPARAM(30, 40)}));
    EXPECT_EQ(seen[2].message, (UINT)WM_MOUSEWHEEL);
    // A negative count is kept by reading the high word as a signed short: -1 notch gives
    // -WHEEL_DELTA.
    EXPECT_EQ((short)HIWORD(seen[2].wparam), -WHEEL_DELTA);
}

// Typed text arrives one Latin-1 character a message; what the program's
// 8-bit texts cannot hold, and control characters, do not.
TEST_F(Messages, TypedTextArrivesAsLatin1Characters)
{
    // The text is UTF-8; each character that fits in Latin-1 arrives as one WM_CHAR with lparam 1.
    // Characters past Latin-1, control characters and the unfinished sequence at the end give
    // nothing.
    feed({PLATFORM_EVENT_TEXT, 0, 0,
          "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
          "b~\x7F\x01\xC3",
          0, 0, 0, 0});
    pump();
    std::vector<seen_message> expected = {
        {WM_CHAR, 'a', 1}, {WM_CHAR, 0xE9, 1}, {WM_CHAR, 'b', 1}, {WM_CHAR, '~', 1}};
    EXPECT_EQ(seen, expected) << describe(seen);
    // TranslateMessage rejects a null message.
    EXPECT_FALSE(TranslateMessage(nullptr));
}

// What a key message is for TranslateMessage, and where DispatchMessage
// sends.
TEST_F(Messages, TranslationKnowsKeyMessagesAndDispatchGoesToTheWindow)
{
    // The four key messages are the ones TranslateMessage takes; others return FALSE.
    for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
        MSG msg = {window, message, 0, 0, 0, {}};
        EXPECT_TRUE(TranslateMessage(&msg)) << message;
    }
    for (UINT message : {WM_MOUSEMOVE, WM_COMMAND, WM_ACTIVATE}) {
        MSG msg = {window, message, 0, 0, 0, {}};
        EXPECT_FALSE(TranslateMessage(&msg)) << message;
    }
    SetWindowLong(window, GWL_WNDPROC, (LONG_PTR)other_proc);
    MSG msg = {window, WM_USER, 0, 0, 0, {}};
    // Dispatch goes to the window's current procedure and returns its result.
    EXPECT_EQ(DispatchMessage(&msg), 7);
    msg.hwnd = nullptr;
    // A message without a window, or no message at all, dispatches to nothing and returns 0.
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_EQ(DispatchMessage(nullptr), 0);
    // The recording procedure is put back before TearDown so that anything sent while resetting
    // goes where the fixture expects.
    SetWindowLong(window, GWL_WNDPROC, (LONG_PTR)recording_proc);
    // PeekMessage with no message to fill returns FALSE.
    EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));
}

// Alt+F4 closes the window through DefWindowProc; F4 alone does not.
TEST_F(Messages, AltF4ClosesTheWindow)
{
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F4", 0, 0, 0, 0});
    pump();
    // F4 without Alt is an ordinary key and closes nothing.
    EXPECT_TRUE(IsWindow(window));
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F4", PLATFORM_MOD_ALT, 0, 0, 0});
    pump();
    EXPECT_FALSE(IsWindow(window));
    // seen[0] is the first F4 press, seen[1] the Alt+F4 WM_SYSKEYDOWN, and seen[2] the WM_CLOSE
    // that DefWindowProc sends in answer to it.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[2], (seen_message{WM_CLOSE, 0, 0}));
}

TEST_F(Messages, AcceleratorsMatchTheirModifiersAndOnlyKeyPresses)
{
    const ACCEL first[] = {{FVIRTKEY, 'Q', 1}};
    const ACCEL table[] = {
        {FNOINVERT, 'A', 10},  // not a virtual key: never matched
        {FVIRTKEY | FSHIFT, 'S', 20},
        {FVIRTKEY | FCONTROL, 'C', 30},
        {FVIRTKEY, VK_F5, 40},
    };
    platform_register_accelerators("TEST_KEYS", first, 1);
    // A second table under the same name replaces the first, so 'Q' is no longer a command.
    platform_register_accelerators("TEST_KEYS", table, 4);  // takes the name over
    // A table of 0 entries registers nothing, and a null name is ignored; neither makes a table
    // that LoadAccelerators can find.
    platform_register_accelerators("TEST_NONE", table, 0);
    platform_register_accelerators(nullptr, table, 4);
    EXPECT_EQ(LoadAccelerators(nullptr, "TEST_NONE"), nullptr);
    EXPECT_EQ(LoadAccelerators(nullptr, "TEST_OTHER"), nullptr);
    EXPECT_EQ(LoadAccelerators(nullptr, nullptr), nullptr);
    HACCEL accelerators = LoadAccelerators(nullptr, "TEST_KEYS");
    ASSERT_NE(accelerators, nullptr);
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Q", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "A", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "S", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Shift", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "S", PLATFORM_MOD_SHIFT, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "C", PLATFORM_MOD_SHIFT, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "Left Shift", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "Left Ctrl", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "C", PLATFORM_MOD_CTRL, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "Left Ctrl", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_UP, 0, 0, "F5", 0, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F5", PLATFORM_MOD_ALT, 0, 0, 0});
    feed({PLATFORM_EVENT_KEY_DOWN, 0, 0, "F5", 0, 0, 0, 0});
    pump(accelerators);
    std::vector<std::string> messages;
    for (const seen_message& m : seen)
        messages.push_back(m.message == WM_COMMAND
                               ? "command " + std::to_string(LOWORD(m.wparam)) + "/" +
                                     std::to_string(HIWORD(m.wparam))
                               : std::to_string(m.message) + " " + std::to_string(m.wparam));
    // The trace: 256 is WM_KEYDOWN, 257 WM_KEYUP and 260 WM_SYSKEYDOWN. Q, A and plain S pass
    // through; Shift+S gives command 20, and the 1 in the high word marks a command that came from
    // an accelerator. C with only Shift passes (67); Ctrl+C gives 30. The F5 release and Alt+F5
    // (no FALT in its entry) pass through, and a plain F5 press gives 40.
    std::vector<std::string> expected = {
        "256 81", "256 65",       "256 83", "256 16",  "command 20/1", "256 67",      "257 16",
        "256 17", "command 30/1", "257 17", "257 116", "260 116",      "command 40/1"};
    EXPECT_EQ(messages, expected);
    MSG up = {window, WM_KEYUP, VK_F5, 0, 0, {}};
    // Only key presses are matched: a release returns 0, and so does any call with a null table.
    EXPECT_EQ(TranslateAccelerator(window, accelerators, &up), 0);
    EXPECT_EQ(TranslateAccelerator(window, nullptr, &up), 0);
}

// The termination request is seen before the messages are taken, and a box
// that nobody is scripted to answer goes to standard error without a
// display.
TEST_F(Messages, TerminationIsSeenAtOnceAndUnansweredBoxesGoToStandardError)
{
    // No request is pending at the start of a fixture test.
    EXPECT_EQ(platform_termination_requested(), 0);
    testing::internal::CaptureStderr();
    // With no answer scripted and no display, the box becomes one line on standard error,
    // "caption: text", and returns IDOK at once.
    EXPECT_EQ(MessageBox(window, "The data folder is missing.", "Game Data Not Found",
                         MB_OK | MB_ICONHAND),
              IDOK);
    // A null text and caption print as empty strings, which gives the ": " line.
    EXPECT_EQ(MessageBoxEx(nullptr, nullptr, nullptr, MB_OK, 0), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Game Data Not Found: The data folder is missing.\n: \n");
    feed({PLATFORM_EVENT_QUIT, 0, 0, nullptr, 0, 0, 0, 0});
    // The request is seen as soon as the event is fed, before any message is taken, and reading it
    // does not clear it.
    EXPECT_EQ(platform_termination_requested(), 1);
    EXPECT_EQ(platform_termination_requested(), 1);
    pump();
    EXPECT_EQ(platform_termination_requested(), 1) << "also once the request was taken";
    win32_reset();
    // Only the reset clears the request.
    EXPECT_EQ(platform_termination_requested(), 0) << "the request went with the reset";
}

TEST(MessageBoxes, ScriptedBoxesKeepTheirOwnerAndGiveTheScriptedAnswer)
{
    test_reset_state();
    // The owner window uses DefWindowProc, so nothing is recorded for it.
    HWND owner = test_make_window("Box Owner", DefWindowProc);
    win32_message_box_script(1, IDCANCEL);
    EXPECT_EQ(MessageBox(owner, "Keep?", "Question", MB_OKCANCEL), IDCANCEL);
    HWND seen_owner = nullptr;
    const char* text = nullptr;
    UINT type = 0;
    // The owner is kept with the box; the caption is skipped by passing null.
    ASSERT_TRUE(win32_message_box_get(0, &seen_owner, &text, nullptr, &type));
    EXPECT_EQ(seen_owner, owner);
    EXPECT_STREQ(text, "Keep?");
    EXPECT_EQ(type, (UINT)MB_OKCANCEL);
    // All out pointers may be null; the call still reports that box 0 exists.
    EXPECT_TRUE(win32_message_box_get(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(win32_message_box_get(-1, nullptr, &text, nullptr, nullptr));
    // Scripting with 0 empties the kept boxes, so the count drops to 0.
    win32_message_box_script(0, IDOK);
    EXPECT_EQ(win32_message_box_count(), 0);
    // The reset forgets the boxes shown and the messages queued.
    win32_message_box_script(1, IDOK);
    MessageBox(owner, "Again", "Question", MB_OK);
    PostMessage(owner, WM_USER, 0, 0);
    win32_reset();
    EXPECT_EQ(win32_message_box_count(), 0);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Counts every message other than WM_CREATE, so it stays 0 if the refused window is never told
// anything after refusing.
int refused_told = 0;  // messages to a refused window after its WM_CREATE
// Returning -1 to WM_CREATE refuses the creation; every message is recorded in `seen` as well.
LRESULT refusing_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != WM_CREATE)
        ++refused_told;
    seen.push_back({message, wparam, lparam});
    return message == WM_CREATE ? -1 : DefWindowProc(window, message, wparam, lparam);
}

TEST(Windows, ClassesAreRegisteredOnceAndWindowsMadeOnlyOfThem)
{
    test_reset_state();
    WNDCLASS made = {};
    made.lpfnWndProc = recording_proc;
    made.lpszClassName = "Lifecycle Window";
    // A class registered for the first time gets a nonzero atom.
    ATOM atom = RegisterClass(&made);
    EXPECT_NE(atom, 0);
    // Registering the same name again, a null name or no class at all returns 0.
    EXPECT_EQ(RegisterClass(&made), 0) << "registered already";
    WNDCLASS nameless = made;
    nameless.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClass(&nameless), 0);
    EXPECT_EQ(RegisterClass(nullptr), 0);
    WNDCLASS second = made;
    second.lpszClassName = "Lifecycle Window 2";
    // Atoms are handed out one after another, so the next class gets atom + 1.
    EXPECT_EQ(RegisterClass(&second), atom + 1);
    EXPECT_EQ(
        CreateWindow("No Such Class", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(CreateWindow(nullptr, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);

    // Default places and sizes; the extended style kept.
    seen.clear();
    // With CW_USEDEFAULT for place and size, the window gets a 640 by 480 client at 0,0. The
    // extended style given is kept as it is.
    HWND window = CreateWindowEx(0x8, "Lifecycle Window 2", "Title", WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Made without WS_VISIBLE, the window gets only WM_CREATE.
    EXPECT_EQ(seen, (std::vector<seen_message>{{WM_CREATE, 0, 0}})) << describe(seen);
    RECT rect;
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    POINT origin = {0, 0};
    ASSERT_TRUE(ClientToScreen(window, &origin));
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(GetWindowLong(window, GWL_EXSTYLE), 0x8);
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE), (LONG_PTR)WS_OVERLAPPEDWINDOW);
    // SetWindowLong returns the value it replaces.
    EXPECT_EQ(SetWindowLong(window, GWL_EXSTYLE, 0x20), 0x8);
    EXPECT_EQ(GetWindowLong(window, GWL_EXSTYLE), 0x20);
    // Index 5 is one of no known fields: it reads 0, and setting it returns 0.
    EXPECT_EQ(GetWindowLong(window, 5), 0);
    EXPECT_EQ(SetWindowLong(window, 5, 1), 0);
    EXPECT_EQ(GetParent(window), nullptr);
    char title[16];
    // GetWindowText returns the number of characters copied, without the terminator.
    EXPECT_EQ(GetWindowText(window, title, sizeof title), 5);
    EXPECT_STREQ(title, "Title");

    // Made visible: created, then shown.
    seen.clear();
    // WS_VISIBLE at creation shows the window after WM_CREATE, running the whole showing sequence
    // through to WM_MOVE, and gives it the focus.
    HWND shown = CreateWindow("Lifecycle Window", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 3, 4, 50,
                              60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(shown, nullptr);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, (UINT)WM_CREATE);
    EXPECT_EQ(seen[1], (seen_message{WM_SHOWWINDOW, TRUE, 0}));
    EXPECT_EQ(seen.back(), (seen_message{WM_MOVE, 0, MAKELPARAM(3, 4)}));
    EXPECT_EQ(GetWindowLong(shown, GWL_STYLE), (LONG_PTR)(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    // CreateWindow itself passes no extended style, so the value reads 0.
    EXPECT_EQ(GetWindowLong(shown, GWL_EXSTYLE), 0) << "CreateWindow makes no extended style";
    EXPECT_EQ(GetFocus(), shown);

    // A class without a procedure makes windows that answer nothing.
    WNDCLASS silent = made;
    silent.lpszClassName = "Silent Window";
    // A class without a procedure: its windows are made, answer 0 to any message and can be
    // destroyed.
    silent.lpfnWndProc = nullptr;
    RegisterClass(&silent);
    HWND quiet = CreateWindow("Silent Window", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(SendMessage(quiet, WM_USER, 0, 0), 0);
    EXPECT_TRUE(DestroyWindow(quiet));

    // A window whose procedure refuses its creation is not made.
    WNDCLASS refusing = made;
    refusing.lpszClassName = "Refusing Window";
    refusing.lpfnWndProc = refusing_proc;
    RegisterClass(&refusing);
    refused_told = 0;
    seen.clear();
    // Creation fails and only WM_CREATE reaches the procedure; no WM_DESTROY or other message
    // follows.
    EXPECT_EQ(CreateWindow("Refusing Window", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(seen, (std::vector<seen_message>{{WM_CREATE, 0, 0}})) << describe(seen);
    // Nothing of it is left to be told of the program's end.
    seen.clear();
    platform_event quit = {PLATFORM_EVENT_QUIT, 0, 0, nullptr, 0, 0, 0, 0};
    // A termination request closes every top-level window, the hidden one as well as the shown
    // one. refused_told staying 0 shows that the refused window is not among them.
    ASSERT_EQ(win32_feed_event(shown, &quit), 1);
    MSG msg;
    // Dispatched without the fixture's pump, since this test has no fixture; the loop runs until
    // the queue is empty.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(refused_told, 0);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_FALSE(IsWindow(window));

    // Removing a class succeeds only once; a null name fails.
    EXPECT_TRUE(UnregisterClass("Lifecycle Window", nullptr));
    EXPECT_FALSE(UnregisterClass("Lifecycle Window", nullptr));
    EXPECT_FALSE(UnregisterClass(nullptr, nullptr));
    // No window can be made of a removed class, while other classes are unaffected.
    EXPECT_EQ(
        CreateWindow("Lifecycle Window", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_NE(
        CreateWindow("Lifecycle Window 2", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr)
        << "the other class stays";
    // The reset removes the windows, but the classes are unregistered one by one after it; this
    // keeps them out of later tests' RegisterClass calls.
    win32_reset();
    for (const char* name : {"Lifecycle Window 2", "Silent Window", "Refusing Window"})
        UnregisterClass(name, nullptr);
}

// Destroying a shown window hides it first (it loses the focus), then tells
// it; what was queued for it, its focus and its capture go with it.
TEST_F(Messages, ADestroyedWindowIsHiddenToldAndForgotten)
{
    ShowWindow(window, SW_SHOW);
    PostMessage(window, WM_USER, 1, 0);
    PostMessage(nullptr, WM_USER, 2, 0);
    // SetCapture returns the previous holder, here none.
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    seen.clear();
    // Destroying a shown window hides it first (hidden, deactivated, the application deactivated,
    // focus lost), then sends WM_DESTROY.
    EXPECT_TRUE(DestroyWindow(window));
    std::vector<seen_message> expected = {
        {WM_SHOWWINDOW, FALSE, 0},  {WM_ACTIVATE, WA_INACTIVE, 0},
        {WM_ACTIVATEAPP, FALSE, 0}, {WM_KILLFOCUS, 0, 0},
        {WM_DESTROY, 0, 0},
    };
    EXPECT_EQ(seen, expected) << describe(seen);
    EXPECT_FALSE(IsWindow(window));
    // A second destroy of the same handle fails.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // Posting to a destroyed window fails.
    EXPECT_FALSE(PostMessage(window, WM_USER, 3, 0)) << "no window";
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // The message posted to the window is gone with it; the one posted with a null window, a
    // thread message, is still queued.
    EXPECT_EQ(msg.wParam, 2u) << "the queued message of the window went with it";
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // A window that is gone answers nothing.
    RECT rect;
    POINT point = {};
    char text[4] = "abc";
    // Each call below on the dead handle fails or returns 0, except InvalidateRect with a null
    // window, which means the whole screen.
    EXPECT_FALSE(GetClientRect(window, &rect));
    EXPECT_FALSE(GetWindowRect(window, &rect));
    EXPECT_FALSE(ClientToScreen(window, &point));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(window, nullptr, 0, 0, 1, 1, 0));
    EXPECT_FALSE(UpdateWindow(window));
    EXPECT_FALSE(RedrawWindow(window, nullptr, nullptr, 0));
    EXPECT_FALSE(InvalidateRect(window, nullptr, TRUE));
    EXPECT_TRUE(InvalidateRect(nullptr, nullptr, TRUE)) << "the whole screen";
    EXPECT_EQ(GetWindowText(window, text, sizeof text), 0);
    // GetWindowText on a dead window still writes an empty string into a buffer it is given.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE), 0);
    EXPECT_EQ(SetWindowLong(window, GWL_STYLE, 0), 0);
    EXPECT_FALSE(EnableWindow(window, TRUE));
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(DefWindowProc(window, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(DefWindowProc(window, WM_GETTEXT, sizeof text, (LPARAM)text), 0);
    EXPECT_FALSE(DefWindowProc(window, WM_SETTEXT, 0, (LPARAM) "x"));
    // Capture cannot be given to a dead window, and no earlier holder is reported.
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Messages, ShowingMinimisedMaximisedAndHidingSendWhatChanged)
{
    // ShowWindow returns the earlier visibility. Shown minimised from hidden, the window is made
    // visible and sized and placed, but never activated.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWMINIMIZED)) << "it was hidden";
    std::vector<seen_message> minimised = {
        {WM_SHOWWINDOW, TRUE, 0}, {WM_SIZE, SIZE_MINIMIZED, 0}, {WM_MOVE, 0, MAKELPARAM(30, 40)}};
    EXPECT_EQ(seen, minimised) << describe(seen);
    EXPECT_EQ(GetFocus(), nullptr) << "a minimised window is not activated";

    seen.clear();
    // Already visible, so no WM_SHOWWINDOW and no WM_MOVE, but activation, focus and a maximised
    // WM_SIZE with the 640 by 480 client.
    EXPECT_TRUE(ShowWindow(window, SW_SHOWMAXIMIZED));
    std::vector<seen_message> maximised = {{WM_ACTIVATEAPP, TRUE, 0},
                                           {WM_ACTIVATE, WA_ACTIVE, 0},
                                           {WM_SETFOCUS, 0, 0},
                                           {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480)}};
    EXPECT_EQ(seen, maximised) << describe(seen);

    seen.clear();
    // Hiding sends the same sequence as a destroy, without WM_DESTROY, and clears WS_VISIBLE from
    // the style.
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    std::vector<seen_message> hidden = {{WM_SHOWWINDOW, FALSE, 0},
                                        {WM_ACTIVATE, WA_INACTIVE, 0},
                                        {WM_ACTIVATEAPP, FALSE, 0},
                                        {WM_KILLFOCUS, 0, 0}};
    EXPECT_EQ(seen, hidden) << describe(seen);
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE) & WS_VISIBLE, 0);
    seen.clear();
    // A second hide reports that the window was already hidden, and sends nothing.
    EXPECT_FALSE(ShowWindow(window, SW_HIDE));
    EXPECT_TRUE(seen.empty()) << describe(seen);

    // Restored: its size said again, its place not, since it did not move.
    ShowWindow(window, SW_RESTORE);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], (seen_message{WM_SHOWWINDOW, TRUE, 0}));
    EXPECT_EQ(seen.back(), (seen_message{WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)}));
}

// Losing the focus to another window of the program keeps the program
// active only in what the other window is told.
TEST_F(Messages, FocusMovesBetweenWindows)
{
    ShowWindow(window, SW_SHOW);
    HWND other = CreateWindow("Message Test Window", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    seen.clear();
    // Focus goes to the second window, of the same recording class. The application is already
    // active, so only WM_ACTIVATE and WM_SETFOCUS arrive, and the first window is told nothing.
    ASSERT_EQ(
        win32_feed_event(other, &(const platform_event&)platform_event{PLATFORM_EVENT_FOCUS_GAINED,
                                                                       0, 0, nullptr, 0, 0, 0, 0}),
        1);
    pump();
    // The application stays active: only the window activation moves.
    std::vector<seen_message> expected = {{WM_ACTIVATE, WA_ACTIVE, 0}, {WM_SETFOCUS, 0, 0}};
    EXPECT_EQ(seen, expected) << describe(seen);
    EXPECT_EQ(GetFocus(), other);
    seen.clear();
    // Focus-lost is fed to the window that no longer holds the focus: it gets only WM_ACTIVATEAPP
    // FALSE, and the focus stays where it was.
    feed({PLATFORM_EVENT_FOCUS_LOST, 0, 0, nullptr, 0, 0, 0, 0});
    pump();
    std::vector<seen_message> deactivated = {{WM_ACTIVATEAPP, FALSE, 0}};
    EXPECT_EQ(seen, deactivated) << "the window without the focus is told the program lost it";
    EXPECT_EQ(GetFocus(), other);
}

TEST_F(Messages, PlacementFlagsKeepThePlaceTheSizeOrTheVisibility)
{
    // SWP_NOMOVE keeps the place (30,40) and ignores 5,6, but takes the new size of 100 by 50.
    SetWindowPos(window, nullptr, 5, 6, 100, 50, SWP_NOMOVE);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 40);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 50);
    EXPECT_TRUE(seen.empty()) << "a hidden window is told nothing: " << describe(seen);

    // SWP_NOSIZE ignores the 1 by 1 and keeps 100 by 50. The move to 5,6 and SWP_SHOWWINDOW then
    // show the window with the full activation sequence, followed by its size and place.
    SetWindowPos(window, nullptr, 5, 6, 1, 1, SWP_NOSIZE | SWP_SHOWWINDOW);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 100);
    std::vector<seen_message> shown = {{WM_SHOWWINDOW, TRUE, 0},
                                       {WM_ACTIVATEAPP, TRUE, 0},
                                       {WM_ACTIVATE, WA_ACTIVE, 0},
                                       {WM_SETFOCUS, 0, 0},
                                       {WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50)},
                                       {WM_MOVE, 0, MAKELPARAM(5, 6)}};
    EXPECT_EQ(seen, shown) << describe(seen);

    seen.clear();
    // A negative size is clamped to 0 by 0. SWP_HIDEWINDOW hides the window, and the first message
    // it gets says so.
    SetWindowPos(window, nullptr, 0, 0, -5, -5, SWP_NOMOVE | SWP_HIDEWINDOW);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 0) << "no size below nothing";
    EXPECT_EQ(client.bottom, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], (seen_message{WM_SHOWWINDOW, FALSE, 0}));
    EXPECT_EQ(GetFocus(), nullptr);
}

// A move along one axis is a move; a key the window system cannot name is
// not fed.
TEST_F(Messages, AMoveAlongOneAxisIsReportedAndUnnamedKeysAreNotFed)
{
    ShowWindow(window, SW_SHOW);
    seen.clear();
    // Only x changes from 30 to 31, yet a WM_MOVE is sent; the next call changes only y, and
    // another follows.
    SetWindowPos(window, nullptr, 31, 40, 0, 0, SWP_NOSIZE);
    SetWindowPos(window, nullptr, 31, 41, 0, 0, SWP_NOSIZE);
    std::vector<seen_message> expected = {{WM_MOVE, 0, MAKELPARAM(31, 40)},
                                          {WM_MOVE, 0, MAKELPARAM(31, 41)}};
    EXPECT_EQ(seen, expected) << describe(seen);
    platform_event unnamed = {PLATFORM_EVENT_KEY_DOWN, 0, 0, "No Such Key", 0, 0, 0, 0};
    // A key name the window system does not know is refused with 0, unlike names it knows but the
    // game cannot, which are accepted and dropped.
    EXPECT_EQ(win32_feed_event(window, &unnamed), 0);
    // An unknown event type and a null event are refused as well.
    platform_event nothing = {-1, 0, 0, nullptr, 0, 0, 0, 0};
    EXPECT_EQ(win32_feed_event(window, &nothing), 0);
    EXPECT_EQ(win32_feed_event(window, nullptr), 0);
}

TEST_F(Messages, WindowTextIsCutToTheBuffer)
{
    // WM_SETTEXT through SendMessage reaches DefWindowProc by way of recording_proc, which stores
    // the text.
    EXPECT_TRUE(SendMessage(window, WM_SETTEXT, 0, (LPARAM) "Varnock"));
    EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 7);
    char text[8] = "xxxxxxx";
    // A buffer of 4 holds 3 characters and the terminator; the return value counts the characters
    // copied, 3.
    EXPECT_EQ(GetWindowText(window, text, 4), 3);
    EXPECT_STREQ(text, "Var");
    EXPECT_EQ(GetWindowText(window, text, sizeof text), 7);
    EXPECT_STREQ(text, "Varnock");
    // A buffer of 1 has room only for the terminator, so the result is an empty string and 0.
    EXPECT_EQ(GetWindowText(window, text, 1), 0);
    EXPECT_STREQ(text, "");
    text[0] = 'x';
    EXPECT_EQ(GetWindowText(window, text, 0), 0);
    EXPECT_EQ(text[0], 'x') << "no room: nothing written";
    // A null buffer, or WM_GETTEXT with a null lparam, copies nothing and returns 0.
    EXPECT_EQ(GetWindowText(window, nullptr, 8), 0);
    EXPECT_EQ(DefWindowProc(window, WM_GETTEXT, 8, 0), 0);
    // Setting a null text empties it, so the length becomes 0.
    EXPECT_TRUE(SendMessage(window, WM_SETTEXT, 0, 0));
    EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 0);
    // What DefWindowProc answers to the rest: 0.
    for (UINT message : {(UINT)WM_SYSKEYDOWN, (UINT)WM_USER, (UINT)WM_PAINT})
        EXPECT_EQ(DefWindowProc(window, message, VK_F5, 0), 0) << message;
    EXPECT_EQ(DefWindowProc(window, WM_CLOSE, 0, 0), 0) << "and the window is gone";
    EXPECT_FALSE(IsWindow(window));
}

// A disabled window (the owner of a modal dialog) gets its close request
// through the queue, after the dialog had its turn.
TEST_F(Messages, ADisabledWindowsCloseRequestWaitsInTheQueue)
{
    EXPECT_TRUE(IsWindowEnabled(window));
    // EnableWindow returns TRUE only if the window was disabled before, so FALSE here and TRUE
    // when it is enabled again.
    EXPECT_FALSE(EnableWindow(window, FALSE)) << "it was enabled";
    EXPECT_FALSE(IsWindowEnabled(window));
    // A close request for a disabled window is queued as WM_CLOSE for that window instead of being
    // sent; the procedure has seen nothing so far.
    feed({PLATFORM_EVENT_CLOSE, 0, 0, nullptr, 0, 0, 0, 0});
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_TRUE(seen.empty()) << describe(seen);
    EXPECT_TRUE(EnableWindow(window, TRUE)) << "it was disabled";
    EXPECT_TRUE(IsWindowEnabled(window));
    // Once the window is enabled again, pumping delivers the queued WM_CLOSE and DefWindowProc
    // destroys the window.
    pump();
    EXPECT_FALSE(IsWindow(window));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], (seen_message{WM_CLOSE, 0, 0}));
}

TEST_F(Messages, CaptureIsHeldUntilReleased)
{
    EXPECT_EQ(SetCapture(window), nullptr);
    // Capturing again returns the window itself as the previous holder.
    EXPECT_EQ(SetCapture(window), window);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    SetCapture(window);
    ShowWindow(window, SW_SHOW);
    ASSERT_EQ(GetFocus(), window);
    // The reset clears both the capture and the focus, along with the windows.
    win32_reset();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr) << "the reset's windows take their focus with them";
}

// A termination request closes every top-level window; a quit message comes
// only when its range is asked for.
TEST_F(Messages, TerminationClosesEveryWindowAndQuitKeepsToItsRange)
{
    HWND other = CreateWindow("Message Test Window", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    seen.clear();
    // The termination request closes both top-level windows, the hidden one included.
    feed({PLATFORM_EVENT_QUIT, 0, 0, nullptr, 0, 0, 0, 0});
    pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(other));

    PostQuitMessage(5);
    MSG msg;
    // A quit message lies outside the key range, so a peek limited to that range does not return
    // it.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    // Asking for WM_QUIT's own range returns it, carrying PostQuitMessage's code 5.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // With the queue empty and no window left, WaitMessage still returns TRUE here.
    EXPECT_TRUE(WaitMessage());
}

// With a video driver each top-level window is a window of the window
// system, made where it was asked for (SDL's offscreen driver here).
TEST(WindowsWithVideo, AreMadeWhereAskedAndMovedByTheirFrame)
{
    test_reset_state();
    // Switches to SDL windows; test_reset_state comes first so no earlier window remains.
    test_use_gl_backend();
    HWND window = test_make_window("Video Window", recording_proc, 30, 40);
    ASSERT_NE(window, nullptr);
    // On success the failure text is an empty string, not null.
    EXPECT_STREQ(platform_window_failure(), "");
    // The window gets its device, as the game's does: GL windows that never
    // had a context leave the GL library's display behind when SDL unloads
    // the library, which the Sanitize build's leak check reports.
    ASSERT_EQ(D3DXInitialize(), S_OK);
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, &context),
              S_OK);
    context->Release();
    // Released and shut down before the window is moved, so the rest of the test runs without a
    // device.
    D3DXUninitialize();
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 40);
    // Frame widths are left 2, top 20, right 2 and bottom 2. Placing the frame at 100,120 with 644
    // by 502 puts the client at 102,140, 640 wide (644 - 2 - 2) and 480 high (502 - 20 - 2).
    win32_set_window_frame(window, 2, 20, 2, 2);
    SetWindowPos(window, HWND_NOTOPMOST, 100, 120, 644, 502, SWP_NOZORDER);
    origin = {0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 102);
    EXPECT_EQ(origin.y, 140);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);

    // A window without a frame is no full-screen window: it stays where made.
    HWND popup = CreateWindow("Video Window", "", WS_POPUP, 30, 40, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    origin = {0, 0};
    ClientToScreen(popup, &origin);
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 40);

    // A window left to the window system's placement is inside the display.
    HWND placed = CreateWindow("Video Window", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(placed, nullptr);
    origin = {0, 0};
    ClientToScreen(placed, &origin);
    EXPECT_GE(origin.x, 0);
    EXPECT_GE(origin.y, 0);

    // Asked to end, the program shows no box that would wait.
    platform_event quit = {PLATFORM_EVENT_QUIT, 0, 0, nullptr, 0, 0, 0, 0};
    // Once termination has been asked for, a box writes to standard error and answers IDOK at
    // once, so nothing waits on the player.
    ASSERT_EQ(win32_feed_event(window, &quit), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(window, "Configuration kept.", "Warning During Session", MB_ICONWARNING),
              IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning During Session: Configuration kept.\n");
    // WaitMessage returns at once here as well.
    EXPECT_TRUE(WaitMessage());
    win32_reset();
}

// From the first window on, SIGINT and SIGTERM are requests to end, which
// the program sees and answers in order, not signals that kill it (in a
// process of its own, where nothing else started the window system yet).
TEST(WindowsWithVideo, SignalsToEndAreRequestsOnceAWindowIsMade)
{
    // Each signal runs in a child started afresh, so signal handlers set up by making a window in
    // one run do not carry into the next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each pass raises the signal after a window exists; the child exits 0 only if it survived,
    // its window was made, and the request was recorded.
    for (int signal_number : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                // As a program started from a terminal has it (one started in
                // the background of a script inherits the signal ignored).
                signal(signal_number, SIG_DFL);
                win32_set_headless(1);
                HWND window = test_make_window("Signalled Window", DefWindowProc);
                raise(signal_number);
                std::exit(window && platform_termination_requested() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << signal_number;
    }
}

// A box that could not be shown (the offscreen driver has none) hands the
// signals back as they were: SIGINT after it is still a request to end.
TEST(WindowsWithVideo, SignalsToEndAreRequestsAgainAfterABox)
{
    // The child installs the default SIGINT action, makes a GL window and shows a box that cannot
    // be displayed, which prints "Box: Kept." to standard error. It then raises SIGINT and must
    // still survive with the request recorded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_DFL);
            test_use_gl_backend();
            HWND window = test_make_window("Boxed Window", DefWindowProc);
            MessageBox(window, "Kept.", "Box", MB_OK);
            raise(SIGINT);
            std::exit(window && platform_termination_requested() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Box: Kept.");
}

// A video driver named in SDL_VIDEODRIVER that does not start leaves the
// program without windows, and says why (in a process of its own, since
// the driver is started once).
TEST(WindowsWithVideo, ANamedDriverThatDoesNotStartMakesNoWindowAndSaysWhy)
{
    // The driver named in SDL_VIDEODRIVER cannot start, so the first window is not made, and the
    // failure is reported as an error and kept in platform_window_failure. The child then names
    // the offscreen driver and must make a window whose success empties that text; it exits 0 only
    // if the first window is null, the second made and the failure text empty.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "varnock-none", 1);
            win32_set_headless(0);
            HWND window = test_make_window("No Video Window", DefWindowProc);
            fprintf(stderr, "window %s; %s\n", window ? "made" : "none", platform_window_failure());
            // A window made since says nothing failed.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            HWND later = test_make_window("Video Window Later", DefWindowProc);
            std::exit(window || !later || *platform_window_failure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "error: No video: SDL could not start its video driver: .*\nwindow none; SDL could not "
        "start its video driver: ");
}

}  // namespace
