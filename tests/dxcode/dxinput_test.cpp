/*
 * These tests exercise the dxinput module against a simulated DirectInput platform. They cover
 * key-name lookups in both directions, reading and writing the key-binding config section,
 * building the device list (keyboard, mouse, joysticks), and choosing and acquiring the current
 * device. They also check how each device's state becomes an action bitmask. Each test starts from
 * test_reset_state and captures log lines with LogCapture. Failures are forced by injecting an
 * HRESULT into a named platform call with d3d_inject, where the third argument is how many
 * matching calls pass before the failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dxinput.h"
#include "platform/d3d_record.h"
#include "platform/dinput_test.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "test_support.h"

namespace {

// Every case must map both ways: the token gives the code, and the code gives back exactly the
// same token.
TEST(KeyNames, TokensAndCodes)
{
    test_reset_state();
    LogCapture log;
    struct {
        const char* token;
        int32_t code;
    } cases[] = {{"1", 0x02},     {"0", 0x0B},    {"ENTER", 0x1C},     {"-", 0x0C},
                 {"SPACE", 0x39}, {"DOWN", 0xD0}, {"RIGHT WIN", 0xDC}, {"F12", 0x58}};
    for (const auto& c : cases) {
        EXPECT_EQ(dxinput_get_code_from_token(c.token), c.code) << c.token;
        EXPECT_STREQ(dxinput_get_token_string(c.code), c.token);
    }
    // Keypad keys share main-keyboard names: their token reads back as the
    // main key, their own code still has its name.
    EXPECT_STREQ(dxinput_get_display_string(0x9C), "ENTER");
    // None of the successful lookups may log an error; the failures below are checked against the
    // log afterwards.
    EXPECT_TRUE(log.errors().empty());

    // Token lookup is case-sensitive, so lowercase "enter" is not found and returns -1.
    EXPECT_EQ(dxinput_get_code_from_token("enter"), -1);
    // The error message prints the code in decimal, so 0x54 shows up as 84.
    EXPECT_EQ(dxinput_get_display_string(0x54), nullptr);
    EXPECT_EQ(dxinput_get_token_string(-1), nullptr);
    // Each failed lookup logs exactly one error, in call order, so the three messages must match
    // this sequence.
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{"Could not find directx constant for string enter.",
                                        "Could not find display string for code 84.",
                                        "Could not find token string for code -1."}));
}

TEST(KeyNames, AnUnknownKeyIsUnboundAndWrittenBackAsItsDefault)
{
    test_reset_state();
    LogCapture log;
    std::string section;
    // The twelfth name, at binding index 11, is not in the key table; the rest are ordinary names,
    // each followed by a trailing comment that the reader must skip.
    for (const char* key : {"UP", "LEFT", "RIGHT", "DOWN", "A", "B", "C", "X", "Y", "Z", "L",
                            "NOSUCHKEY", "M", "ENTER"})
        section += std::string(key) + "   //  a key\n";
    FILE* file = file_with_bytes(section);
    int16_t line_cnt = 0;
    // One unknown name does not fail the section: the read still returns 1, that binding becomes
    // -1, and exactly one error is logged.
    EXPECT_EQ(dxinput_read_config(file, &line_cnt), 1);
    fclose(file);
    EXPECT_EQ(dxinput_key_bindings[0], 0xC8);
    EXPECT_EQ(dxinput_key_bindings[11], -1);
    EXPECT_EQ(log.errors().size(), 1u);

    // Written lines pad the key name to 44 columns: "R" plus 43 spaces, or "UP" plus 42 spaces,
    // then "//  " and the binding's name. Binding 11 was unbound, yet it is written as R.
    std::string written = written_bytes(dxinput_write_config);
    EXPECT_NE(written.find("R" + std::string(43, ' ') + "//  scroll_inventory_down\n"),
              std::string::npos);
    EXPECT_NE(written.find("UP" + std::string(42, ' ') + "//  down_key\n"), std::string::npos);

    // A section that ends early fails, keeping what it read.
    dxinput_reset();
    file = file_with_bytes("SPACE\n");
    EXPECT_EQ(dxinput_read_config(file, &line_cnt), 0);
    fclose(file);
    EXPECT_EQ(dxinput_key_bindings[0], 0x39);
    EXPECT_EQ(dxinput_key_bindings[1], 0xCB);
}

// A session file that takes only part of the section is not written.
TEST(KeyNames, ASectionThatDoesNotFitIsNotWritten)
{
    test_reset_state();
    char room[200];
    // The 200-byte memory stream is too small for the whole section. With buffering off, each
    // write hits the limit at once instead of at fclose, so dxinput_write_config itself sees the
    // failure.
    FILE* file = fmemopen(room, sizeof room, "w");
    ASSERT_NE(file, nullptr);
    setvbuf(file, nullptr, _IONBF, 0);
    EXPECT_EQ(dxinput_write_config(file), 0);
    fclose(file);
}

// Every key in the table must have identical display and token names. Its token must resolve to
// the first table entry with that name.
TEST(KeyNames, EveryKeyAndEveryBindingReadsBackFromItsName)
{
    test_reset_state();
    LogCapture log;
    for (const dxinput_key& key : dxinput_key_table) {
        EXPECT_STREQ(key.display_str, key.token_str);
        // A keypad key named like a main key reads back as the main key,
        // which comes first.
        int32_t code = dxinput_get_code_from_token(key.token_str);
        const dxinput_key* first = nullptr;
        for (const dxinput_key& other : dxinput_key_table)
            if (!first && std::strcmp(other.token_str, key.token_str) == 0)
                first = &other;
        EXPECT_EQ(code, first->code) << key.token_str;
        // A token may resolve to a different code only for entries at 0x47 and above; below that,
        // every name is unique.
        EXPECT_TRUE(code == key.code || key.code >= 0x47) << key.token_str;
    }
    // Fourteen distinct keys fill every binding, so the round trip checks each slot independently.
    const int32_t bindings[DXINPUT_BINDING_COUNT] = {
        DIK_S,   DIK_A, DIK_D,     DIK_W,     DIK_LSHIFT, DIK_SPACE, DIK_LCONTROL,
        DIK_F12, DIK_1, DIK_SLASH, DIK_PRIOR, DIK_NEXT,   DIK_TAB,   DIK_RMENU};
    std::memcpy(dxinput_key_bindings, bindings, sizeof bindings);
    std::string written = written_bytes(dxinput_write_config);
    dxinput_reset();
    // The offset of 14 is the length of "//  [dxinput]\n", so the reader gets only the lines after
    // the section header.
    FILE* file = file_with_bytes(written.substr(written.find("//  [dxinput]\n") + 14));
    int16_t line_cnt = 0;
    EXPECT_EQ(dxinput_read_config(file, &line_cnt), 1);
    fclose(file);
    for (int i = 0; i < DXINPUT_BINDING_COUNT; ++i)
        EXPECT_EQ(dxinput_key_bindings[i], bindings[i]) << i;
    EXPECT_TRUE(log.errors().empty());
}

// A shown window (it has the focus) on the test machine, which has a keyboard
// and a mouse and as many joysticks as a test attaches.
class Devices : public ::testing::Test {
protected:
    // The live-object count is taken after the window exists, so TearDown checks only what dxinput
    // creates. The log is cleared so window setup messages do not count.
    void SetUp() override
    {
        test_reset_state();
        window = test_make_window("Device Test Window", DefWindowProc);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        live = d3d_live_objects();
        log.clear();
    }
    void TearDown() override
    {
        // Releasing devices must bring the live DirectInput objects back to the baseline, so any
        // test that leaks a device or interface fails here.
        dxinput_release_devices();
        EXPECT_EQ(d3d_live_objects(), live);
        win32_reset();
    }
    std::vector<DWORD> kinds()
    {
        // Only the first device_count entries of device_type are meaningful.
        return std::vector<DWORD>(dxinput_globals.device_type,
                                  dxinput_globals.device_type + dxinput_globals.device_count);
    }
    void focus(int kind)
    {
        platform_event event = {};
        event.kind = kind;
        // The event is posted to the window, and the queue is pumped so the window procedure has
        // handled the focus change before the test continues.
        ASSERT_EQ(win32_feed_event(window, &event), 1);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    HWND window = nullptr;
    int live = 0;
    LogCapture log;
};

TEST_F(Devices, TheKeyboardTheMouseAndEveryJoystickAreListedAndTheKeyboardIsCurrent)
{
    // With two joysticks, the list is keyboard, mouse, then the joysticks in that order, and init
    // makes index 0 current.
    dinput_test_set_joystick_count(2);
    EXPECT_EQ(dxinput_init(nullptr, window), 1);
    EXPECT_EQ(kinds(), (std::vector<DWORD>{DIDEVTYPE_KEYBOARD, DIDEVTYPE_MOUSE, DIDEVTYPE_JOYSTICK,
                                           DIDEVTYPE_JOYSTICK}));
    EXPECT_EQ(dxinput_is_current_device(0), 1);
    EXPECT_EQ(dxinput_is_current_device(1), 0);
    // Both -1 and DXINPUT_MAX_DEVICES are out of range and report 0 rather than failing.
    EXPECT_EQ(dxinput_is_current_device(-1), 0);
    EXPECT_EQ(dxinput_is_current_device(DXINPUT_MAX_DEVICES), 0);
    EXPECT_EQ(log.notices(), (std::vector<std::string>{
                                 "Initializing Direct Input.",
                                 "Input Device Found and added to list of available devices.",
                                 "Input Device Found and added to list of available devices.",
                                 "Input Device Found and added to list of available devices.",
                                 "Input Device Found and added to list of available devices.",
                                 "dxinput_reacquire_device - input device re-acquired."}));
    EXPECT_TRUE(log.errors().empty());
    // After release, the list is empty and there is no current device, so a read yields no action.
    dxinput_release_devices();
    EXPECT_EQ(dxinput_globals.device_count, 0);
    EXPECT_EQ(dxinput_globals.current_device, nullptr);
    EXPECT_EQ(dxinput_read_current_device(), 0);
}

TEST_F(Devices, TheActionMaskOfEachDevice)
{
    // With one joystick, device 2 is that joystick.
    dinput_test_set_joystick_count(1);
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    struct {
        int device;
        std::function<void()> hold;
        int32_t mask;
    } cases[] = {
        {0, [] {}, 0},
        {0, [] { dinput_test_set_key(DIK_UP, 1), dinput_test_set_key(DIK_DOWN, 1); },
         ACTION_UP | ACTION_DOWN},
        {0, [] { dinput_test_set_key(DIK_RETURN, 1); }, ACTION_START_BUTTON},
        {0, [] { dinput_test_set_key(DIK_NUMPADENTER, 1); }, 0},
        {0,
         [] {
             for (int32_t key : {DIK_A, DIK_B, DIK_C, DIK_X, DIK_Y, DIK_Z, DIK_L, DIK_R, DIK_M})
                 dinput_test_set_key(key, 1);
         },
         0x1FF0},
        {1, [] { dinput_test_move_mouse(-1, 0); }, ACTION_LEFT},
        {1, [] { dinput_test_move_mouse(0, 2); }, ACTION_DOWN},
        {1, [] { dinput_test_move_mouse(0, 1); }, ACTION_DOWN},
        {1, [] { dinput_test_move_mouse(1, 0); }, ACTION_RIGHT},
        {1, [] { dinput_test_move_mouse(5, -1); }, ACTION_RIGHT | ACTION_UP},
        {1,
         [] {
             for (int button = 0; button < 4; ++button)
                 dinput_test_set_mouse_button(button, 1);
         },
         ACTION_A_BUTTON | ACTION_B_BUTTON | ACTION_C_BUTTON},
        {2, [] { dinput_test_set_joystick_axes(0, -32768, 0); }, ACTION_LEFT},
        {2, [] { dinput_test_set_joystick_axes(0, 0, 32767); }, ACTION_DOWN},
        {2, [] { dinput_test_set_joystick_axes(0, 12000, -12000); }, 0},  // inside the dead zone
        // The dead zone is half the travel: at half the stick is still in
        // the middle, just past it it counts.
        {2, [] { dinput_test_set_joystick_axes(0, 16384, 0); }, 0},
        {2, [] { dinput_test_set_joystick_axes(0, 16393, 0); }, ACTION_RIGHT},
        {2, [] { dinput_test_set_joystick_axes(0, 0, -16393); }, ACTION_UP},
        {2, [] { dinput_test_set_joystick_button(0, 8, 1); }, ACTION_START_BUTTON},
        {2, [] { dinput_test_set_joystick_button(0, 9, 1); }, ACTION_M_BUTTON},
        {2,
         [] {
             for (int button = 0; button < 8; ++button)
                 dinput_test_set_joystick_button(0, button, 1);
             dinput_test_set_joystick_button(0, 10, 1);
         },
         0x0FF0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case first switches devices and clears all simulated input, so one case's state
        // cannot leak into the next.
        ASSERT_EQ(dxinput_pick_device(c.device), 1);
        dinput_test_release_all();
        c.hold();
        EXPECT_EQ(dxinput_read_current_device(), c.mask) << "case " << n;
        ++n;
    }
    // Mouse motion is a press for the frame it happened in only.
    dxinput_pick_device(1);
    dinput_test_move_mouse(-1, 0);
    EXPECT_EQ(dxinput_read_current_device(), ACTION_LEFT);
    // A second read with no new motion returns 0, even though nothing was released in between.
    EXPECT_EQ(dxinput_read_current_device(), 0);

    // A device that cannot be read gives no action.
    dinput_test_set_key(DIK_UP, 1);
    dinput_test_set_mouse_button(0, 1);
    dinput_test_set_joystick_button(0, 0, 1);
    // Each device fails its state read once and reports no action. The next read succeeds and
    // shows the inputs held above, because the injection covers a single call.
    for (int device : {0, 1, 2}) {
        dxinput_pick_device(device);
        d3d_inject("InputDevice.GetDeviceState", DIERR_NOTACQUIRED, 0, 1);
        EXPECT_EQ(dxinput_read_current_device(), 0) << device;
        EXPECT_NE(dxinput_read_current_device(), 0) << device;
    }

    // A joystick reports what it was polled for: every read polls it first.
    dxinput_pick_device(2);
    d3d_record_start();
    dxinput_read_current_device();
    // The poll must be recorded before the state read on the same joystick.
    int poll = d3d_record_find("InputDevice.Poll joystick", 0);
    EXPECT_GE(poll, 0);
    EXPECT_GT(d3d_record_find("InputDevice.GetDeviceState joystick", 0), poll);
}

TEST_F(Devices, TheKeyboardKeepsItsMaskAndNeverReadsAnUnboundKey)
{
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    // The read recomputes the direction bits, so the preset LEFT is replaced by the held UP, while
    // END_OF_ANIM and STRAFE are carried over.
    dxinput_globals.keyboard_action_mask = ACTION_END_OF_ANIM | ACTION_STRAFE | ACTION_LEFT;
    dinput_test_set_key(DIK_UP, 1);
    EXPECT_EQ(dxinput_read_current_device(), ACTION_END_OF_ANIM | ACTION_STRAFE | ACTION_UP);
    dxinput_key_bindings[3] = -1;  // up: a key name the table did not know
    // 4096 is outside any key code. With binding 3 unbound as well, the read must skip both, and
    // the held UP no longer registers.
    dxinput_key_bindings[2] = 4096;
    EXPECT_EQ(dxinput_read_current_device(), ACTION_END_OF_ANIM | ACTION_STRAFE);
}

TEST_F(Devices, WithoutAKeyboardThereAreNoDevicesAndNothingIsRead)
{
    const std::string no_keyboard = "dxinput_init - Keyboard Initialization FAILED.";
    struct {
        const char* call;
        std::vector<std::string> errors;
    } cases[] = {
        {"DirectInputCreate", {"dxinput_init - DirectInputCreate 3.0 FAILED."}},
        {"DirectInput.CreateDevice", {"dxinput_init_keyboard - CreateDevice FAILED.", no_keyboard}},
        {"InputDevice.SetDataFormat",
         {"dxinput_init_keyboard - SetDataFormat FAILED.", no_keyboard}},
        {"InputDevice.SetCooperativeLevel",
         {"dxinput_init_keyboard - SetCooperativeLevel FAILED.", no_keyboard}},
        {"InputDevice.SetProperty",
         {"dxinput_init_keyboard - SetProperty(DIPH_DEVICE) FAILED.", no_keyboard}},
        {"InputDevice.GetDeviceInfo",
         {"dxinput_init_keyboard - GetDeviceInfo FAILED.", no_keyboard}},
    };
    // Each keyboard setup step in turn fails once. Init then returns 0, logs that step's error
    // plus the keyboard failure, and leaves no devices and no leaked objects.
    for (const auto& c : cases) {
        log.clear();
        d3d_inject(c.call, E_FAIL, 0, 1);
        EXPECT_EQ(dxinput_init(nullptr, window), 0) << c.call;
        EXPECT_EQ(log.errors(), c.errors) << c.call;
        EXPECT_EQ(dxinput_globals.device_count, 0);
        EXPECT_EQ(d3d_live_objects(), live) << c.call;
    }
    // Nothing to pick, read or re-acquire, and no endless fall-back.
    log.clear();
    // With an empty list, picking index 0 fails; "(>0)" shows the device count of zero.
    EXPECT_EQ(dxinput_pick_device(0), 0);
    EXPECT_EQ(dxinput_read_current_device(), 0);
    // Both re-acquire calls log the same "no current device" notice instead of falling back to a
    // device that does not exist.
    EXPECT_EQ(dxinput_reacquire_current_device(), 0);
    EXPECT_EQ(dxinput_reacquire_device_by_index(0), 0);
    const std::string no_device = "dxinput_reacquire_device - no current device for re-acquiring.";
    EXPECT_EQ(log.notices(),
              (std::vector<std::string>{"dxinput_pick_device - failed input device pick 0.(>0)",
                                        no_device, no_device}));
}

TEST_F(Devices, MouseAndJoystickFailuresOnlyLeaveThemOut)
{
    struct {
        const char* call;
        int skip;
        std::vector<DWORD> kinds;
        std::vector<std::string> errors;
        const char* notice;
    } cases[] = {
        // No DirectInput 7: the keyboard alone.
        {"DirectInputCreate",
         1,
         {DIDEVTYPE_KEYBOARD},
         {},
         "dxinput_init - DirectInputCreate 5.0 FAILED. No joystick support."},
        {"InputDevice.SetCooperativeLevel",
         1,
         {DIDEVTYPE_KEYBOARD, DIDEVTYPE_JOYSTICK, DIDEVTYPE_JOYSTICK, DIDEVTYPE_JOYSTICK},
         {"dxinput_init_mouse - SetCooperativeLevel FAILED."},
         nullptr},
        // A joystick that cannot be set up is skipped ...
        {"InputDevice.SetDataFormat",
         2,
         {DIDEVTYPE_KEYBOARD, DIDEVTYPE_MOUSE, DIDEVTYPE_JOYSTICK, DIDEVTYPE_JOYSTICK},
         {},
         "dxinput_init_joystick - SetDataFormat FAILED."},
        // ... one whose axes cannot be set ends the enumeration: the keyboard's
        // buffer, four axis settings of the first joystick, the second's x range.
        {"InputDevice.SetProperty",
         6,
         {DIDEVTYPE_KEYBOARD, DIDEVTYPE_MOUSE, DIDEVTYPE_JOYSTICK},
         {"dxinput_init_joystick - SetProperty(DIPH_RANGE Y) FAILED."},
         nullptr},
    };
    for (const auto& c : cases) {
        dinput_test_set_joystick_count(3);
        log.clear();
        d3d_inject(c.call, E_FAIL, c.skip, 1);
        EXPECT_EQ(dxinput_init(nullptr, window), 1) << c.call;
        EXPECT_EQ(kinds(), c.kinds) << c.call;
        EXPECT_EQ(log.errors(), c.errors) << c.call;
        if (c.notice) {
            EXPECT_TRUE(log.contains(c.notice)) << c.call;
        }
        // Devices are released between cases so each init starts from an empty list.
        dxinput_release_devices();
    }
}

TEST_F(Devices, AJoystickInTheMousesSlotIsReadAsAJoystick)
{
    dinput_test_set_joystick_count(1);
    // Skip 1 lets the keyboard's CreateDevice pass, so only the mouse is missing and the joystick
    // moves to index 1.
    d3d_inject("DirectInput.CreateDevice", E_FAIL, 1, 1);
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"dxinput_init_mouse - CreateDevice FAILED."});
    ASSERT_EQ(dxinput_pick_device(1), 1);
    dinput_test_move_mouse(-4, 0);
    dinput_test_set_joystick_button(0, 8, 1);
    // Mouse motion is ignored here: the slot is read by its own device kind, and joystick button 8
    // gives START.
    EXPECT_EQ(dxinput_read_current_device(), ACTION_START_BUTTON);
}

TEST_F(Devices, PickingADeviceMovesTheAcquisition)
{
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    d3d_record_start();
    // Picking the mouse unacquires the keyboard and captures the mouse.
    EXPECT_EQ(dxinput_pick_device(1), 1);
    EXPECT_EQ(dxinput_globals.current_device_index, 1);
    EXPECT_EQ(dinput_test_mouse_captured(), 1);
    EXPECT_GE(d3d_record_find("InputDevice.Unacquire keyboard", 0), 0);
    log.clear();
    // With only keyboard, mouse and no joysticks, index 2 is out of range: the pick fails, reverts
    // to the keyboard and releases the mouse capture.
    EXPECT_EQ(dxinput_pick_device(2), 0);
    EXPECT_EQ(dxinput_globals.current_device_index, 0);
    EXPECT_EQ(dxinput_is_current_device(0), 1);
    EXPECT_EQ(dinput_test_mouse_captured(), 0);
    EXPECT_EQ(log.notices()[0], "dxinput_pick_device - failed input device pick 2.(>2)");
    // A negative index also leaves the keyboard current.
    EXPECT_EQ(dxinput_pick_device(-1), 0);
    EXPECT_EQ(dxinput_is_current_device(0), 1);
}

// A device index kept from before (the F4 choice) that no device has any more
// falls back to the keyboard, even when it is the only device.
TEST_F(Devices, AStaleDeviceIndexFallsBackToTheKeyboard)
{
    dxinput_globals.current_device_index = 3;
    // The second DirectInput creation fails, leaving the keyboard as the only device.
    d3d_inject("DirectInputCreate", E_FAIL, 1, 1);  // no mouse, no joysticks
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    EXPECT_EQ(kinds(), std::vector<DWORD>{DIDEVTYPE_KEYBOARD});
    // Init replaces the stale index 3 with 0, so the keyboard is both current and readable.
    EXPECT_EQ(dxinput_globals.current_device_index, 0);
    EXPECT_EQ(dxinput_is_current_device(0), 1);
    dinput_test_set_key(DIK_LEFT, 1);
    EXPECT_EQ(dxinput_read_current_device(), ACTION_LEFT);
}

// A device is listed by its second interface; one without it is not.
TEST_F(Devices, ADeviceWithoutItsSecondInterfaceIsNotListed)
{
    LPDIRECTINPUT direct_input = nullptr;
    ASSERT_EQ(DirectInputCreate(nullptr, 0x0700, &direct_input, nullptr), DI_OK);
    LPDIRECTINPUTDEVICE keyboard = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    // The injected QueryInterface failure applies only to the first add, which therefore lists
    // nothing and returns 0.
    d3d_inject("InputDevice.QueryInterface", DIERR_NOINTERFACE, 0, 1);
    EXPECT_EQ(dxinput_add_device(keyboard, DIDEVTYPE_KEYBOARD), 0);
    EXPECT_EQ(dxinput_globals.device_count, 0);
    // The second add passes QueryInterface, and the stored kind drops the 0x100 part.
    EXPECT_EQ(dxinput_add_device(keyboard, DIDEVTYPE_KEYBOARD | 0x100), 1);
    EXPECT_EQ(kinds(), std::vector<DWORD>{DIDEVTYPE_KEYBOARD}) << "the type without its sub-type";
    // These references were created by the test itself, so they must be released for TearDown's
    // live-object count to match.
    keyboard->Release();
    direct_input->Release();
}

TEST_F(Devices, TheListHoldsTenDevices)
{
    // The maximum number of simulated joysticks, plus keyboard and mouse, fills the list to
    // DXINPUT_MAX_DEVICES.
    dinput_test_set_joystick_count(DINPUT_TEST_MAX_JOYSTICKS);
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    EXPECT_EQ(dxinput_globals.device_count, DXINPUT_MAX_DEVICES);
    // With the list full, the add is refused before the null device is used.
    EXPECT_EQ(dxinput_add_device(nullptr, DIDEVTYPE_JOYSTICK), 0);
}

TEST_F(Devices, ALostDeviceReadsEmptyUntilTheFocusBringsItBack)
{
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    dinput_test_set_key(DIK_LEFT, 1);
    EXPECT_EQ(dxinput_read_current_device(), ACTION_LEFT);
    // Losing the focus makes the next read fail to re-acquire, so it returns 0 and logs the notice
    // once.
    focus(PLATFORM_EVENT_FOCUS_LOST);
    log.clear();
    EXPECT_EQ(dxinput_read_current_device(), 0);
    EXPECT_EQ(log.notices(), std::vector<std::string>{"dxinput_reacquire_device - input device "
                                                      "re-acquisition failed or device already "
                                                      "acquired."});
    EXPECT_EQ(dxinput_read_current_device(), 0);
    // Re-acquiring by index fails as well while the window lacks the focus.
    EXPECT_EQ(dxinput_reacquire_device_by_index(0), 0) << "not while another window has the focus";
    focus(PLATFORM_EVENT_FOCUS_GAINED);
    EXPECT_EQ(dxinput_reacquire_current_device(), 1);  // what the focus message does
    // Once re-acquired, the key that was held the whole time reads as LEFT again.
    EXPECT_EQ(dxinput_read_current_device(), ACTION_LEFT);
}

}  // namespace
