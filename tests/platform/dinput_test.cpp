/*
 * Tests a DirectInput device layer on a simulated machine whose keys, mouse, joysticks and focus
 * the dinput_test_* calls set directly, and then, with the test mode switched off, on virtual SDL
 * joysticks. Each fixture makes a shown window and a version 7 DirectInput object, and every
 * device it makes goes into `made` so that TearDown releases it. A device must get a data format,
 * then a cooperative level for that window, then be acquired before GetDeviceState reads it, which
 * is what `open` and `open_joystick` do in that order. The tests then feed input through the hooks
 * and compare the returned HRESULTs and state structures with the expected ones. The InputDevices
 * fixture also checks the live object count, and the record and inject calls check how calls are
 * recorded and how forced return codes come back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d_record.h"
#include "platform/dinput.h"
#include "platform/dinput_test.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

// A shown window (it has the focus) and a DirectInput object of version 7
// on the test machine.
class InputDevices : public ::testing::Test {
protected:
    // Resets the simulated machine first, so joystick counts, held keys and injected codes from an
    // earlier test do not carry over.
    void SetUp() override
    {
        test_reset_state();
        window = test_make_window("Input Test Window", DefWindowProc);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        // The live count is taken after the window exists but before DirectInput is made, so
        // TearDown's comparison catches any DirectInput object or device the test left unreleased.
        live = d3d_live_objects();
        ASSERT_EQ(DirectInputCreate(nullptr, 0x0700, &direct_input, nullptr), DI_OK);
    }
    void TearDown() override
    {
        // Only devices pushed into `made` are released here; a test that releases a device itself
        // must not also add it, or it would be released twice.
        for (LPDIRECTINPUTDEVICE device : made)
            device->Release();
        direct_input->Release();
        win32_reset();
        // Compared after everything is released and the window system is reset, so equality means
        // the test ended with the same number of live objects it began with.
        EXPECT_EQ(d3d_live_objects(), live);
    }
    // A device ready to read: data format, cooperative level, acquired.
    LPDIRECTINPUTDEVICE open(const GUID& guid, const DIDATAFORMAT* format, DWORD level)
    {
        // On a failed creation the device stays null and nothing is pushed, so TearDown never
        // releases a null pointer; the later steps are only EXPECTs, so a failure there still
        // returns the device.
        LPDIRECTINPUTDEVICE device = nullptr;
        EXPECT_EQ(direct_input->CreateDevice(guid, &device, nullptr), DI_OK);
        if (!device)
            return nullptr;
        made.push_back(device);
        EXPECT_EQ(device->SetDataFormat(format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(window, level), DI_OK);
        EXPECT_EQ(device->Acquire(), DI_OK);
        return device;
    }
    // Feeds one platform event of `kind` to the window, then drains the message queue so the focus
    // change reaches the window procedure and the devices before the next call.
    void feed(int kind)
    {
        platform_event event = {};
        event.kind = kind;
        ASSERT_EQ(win32_feed_event(window, &event), 1);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    HWND window = nullptr;
    LPDIRECTINPUT direct_input = nullptr;
    // Devices the fixture owns one reference to, released in order in TearDown.
    std::vector<LPDIRECTINPUTDEVICE> made;
    int live = 0;
};

// EnumDevices callback that copies every offered instance into the vector passed as `ref` and asks
// for the rest.
BOOL collect(LPCDIDEVICEINSTANCE instance, void* ref)
{
    static_cast<std::vector<DIDEVICEINSTANCE>*>(ref)->push_back(*instance);
    return DIENUM_CONTINUE;
}

TEST_F(InputDevices, JoysticksAreEnumeratedAndMadeByTheirInstance)
{
    // Two joysticks make two distinct instances; the second one's instance GUID is then used to
    // create a device directly.
    dinput_test_set_joystick_count(2);
    std::vector<DIDEVICEINSTANCE> found;
    ASSERT_EQ(direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, DIEDFL_ATTACHEDONLY),
              DI_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].dwDevType & 0xFF, (DWORD)DIDEVTYPE_JOYSTICK);
    EXPECT_STREQ(found[1].tszInstanceName, "Joystick 2");
    EXPECT_NE(std::memcmp(&found[0].guidInstance, &found[1].guidInstance, sizeof(GUID)), 0);

    LPDIRECTINPUTDEVICE device = nullptr;
    // This device is not put in `made`, so it is released by hand below once its description has
    // been checked against the enumerated instance.
    EXPECT_EQ(direct_input->CreateDevice(found[1].guidInstance, &device, nullptr), DI_OK);
    ASSERT_NE(device, nullptr);
    DIDEVICEINSTANCE info = {};
    info.dwSize = sizeof info;
    EXPECT_EQ(device->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(std::memcmp(&info.guidInstance, &found[1].guidInstance, sizeof(GUID)), 0);
    device->Release();

    // A joystick that went away, or never was, is not there to be made.
    dinput_test_set_joystick_count(1);
    EXPECT_EQ(direct_input->CreateDevice(found[1].guidInstance, &device, nullptr),
              DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
}

TEST_F(InputDevices, TheDeviceRefusesWhatDoesNotFitIt)
{
    LPDIRECTINPUTDEVICE mouse = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    made.push_back(mouse);
    // Acquire needs a data format first, and a mouse takes only the mouse format, not the
    // keyboard's.
    EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    // The exclusive and non-exclusive flags together are refused, and so is a foreground level
    // with no window to follow.
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    DIPROPRANGE range = {{sizeof range, sizeof(DIPROPHEADER), DIJOFS_X, DIPH_BYOFFSET}, -10, 10};
    // Axis ranges belong to joysticks; asked of a mouse, the property is unsupported rather than
    // invalid.
    EXPECT_EQ(mouse->SetProperty(DIPROP_RANGE, &range.diph), DIERR_UNSUPPORTED);
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    // A second Acquire while already acquired reports DI_NOEFFECT rather than an error.
    EXPECT_EQ(mouse->Acquire(), DI_NOEFFECT);
    DIMOUSESTATE state;
    // A buffer four bytes short of DIMOUSESTATE is refused, and the data format cannot change
    // while the device is acquired.
    EXPECT_EQ(mouse->GetDeviceState(sizeof state - 4, &state), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DIERR_ACQUIRED);
}

TEST_F(InputDevices, TheMouseReportsMotionSinceTheLastReadAndHoldsThePointer)
{
    LPDIRECTINPUTDEVICE mouse = open(GUID_SysMouse, &c_dfDIMouse,
                                     DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_NE(mouse, nullptr);
    // Acquiring an exclusive foreground mouse captures the pointer of the simulated machine.
    EXPECT_EQ(dinput_test_mouse_captured(), 1);
    dinput_test_move_mouse(-3, 2);
    dinput_test_move_mouse(1, 0);
    dinput_test_set_mouse_button(1, 1);
    DIMOUSESTATE state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // Motion adds up between reads: -3 + 1 gives -2 on X, 2 + 0 gives 2 on Y; a held button reads
    // 0x80.
    EXPECT_EQ(state.lX, -2);
    EXPECT_EQ(state.lY, 2);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // The read consumes the motion, so the next read starts again from 0; unacquiring lets the
    // pointer go.
    EXPECT_EQ(state.lX, 0) << "the motion was taken";
    EXPECT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_EQ(dinput_test_mouse_captured(), 0);
}

TEST_F(InputDevices, ForegroundDevicesFollowTheFocus)
{
    LPDIRECTINPUTDEVICE keyboard = open(GUID_SysKeyboard, &c_dfDIKeyboard,
                                        DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    LPDIRECTINPUTDEVICE mouse = open(GUID_SysMouse, &c_dfDIMouse,
                                     DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_TRUE(keyboard && mouse);
    dinput_test_set_key(DIK_UP, 1);
    BYTE keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_UP], 0x80);
    EXPECT_EQ(keys[DIK_DOWN], 0);

    // Losing the focus takes foreground devices away: the first read reports the input lost, later
    // reads report not acquired, and Acquire is refused while another window has the focus.
    feed(PLATFORM_EVENT_FOCUS_LOST);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    DIMOUSESTATE state;
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_INPUTLOST);
    EXPECT_EQ(dinput_test_mouse_captured(), 0) << "the pointer is let go";

    // Once the focus is back, the same device can be acquired again and read without being
    // recreated.
    feed(PLATFORM_EVENT_FOCUS_GAINED);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
}

TEST_F(InputDevices, JoystickAxesReadInTheirRangeWithTheDeadZoneAtTheCentre)
{
    dinput_test_set_joystick_count(1);
    std::vector<DIDEVICEINSTANCE> found;
    direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(found.size(), 1u);
    LPDIRECTINPUTDEVICE joystick = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(found[0].guidInstance, &joystick, nullptr), DI_OK);
    made.push_back(joystick);
    ASSERT_EQ(joystick->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(joystick->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Both X and Y get the range -1000..1000 and a dead zone of 5000, half of the 10000 scale, so
    // the inner half of each stick's travel reads 0.
    for (DWORD axis : {DIJOFS_X, DIJOFS_Y}) {
        DIPROPRANGE range = {
            {sizeof range, sizeof(DIPROPHEADER), axis, DIPH_BYOFFSET}, -1000, 1000};
        EXPECT_EQ(joystick->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
        DIPROPDWORD zone = {{sizeof zone, sizeof(DIPROPHEADER), axis, DIPH_BYOFFSET}, 5000};
        EXPECT_EQ(joystick->SetProperty(DIPROP_DEADZONE, &zone.diph), DI_OK);
    }
    // Offset 2 falls inside X's four bytes rather than at the start of an axis, so no object is
    // found for it.
    DIPROPRANGE bad = {{sizeof bad, sizeof(DIPROPHEADER), 2, DIPH_BYOFFSET}, -1, 1};
    EXPECT_EQ(joystick->SetProperty(DIPROP_RANGE, &bad.diph), DIERR_OBJECTNOTFOUND);
    ASSERT_EQ(joystick->Acquire(), DI_OK);

    struct {
        int raw;
        LONG read;
    } cases[] = {{0, 0},          {16000, 0},   {-16383, 0},   {32767, 1000},
                 {-32768, -1000}, {24575, 500}, {-24576, -500}};
    for (const auto& c : cases) {
        // Y gets the negated raw value, and -32768 and 32767 are not mirror images, so Y is only
        // required to be within one of -read.
        dinput_test_set_joystick_axes(0, c.raw, -c.raw);
        DIJOYSTATE state;
        // Poll goes through the second interface, which the device object also implements.
        EXPECT_EQ(static_cast<IDirectInputDevice2*>(joystick)->Poll(), DI_OK);
        ASSERT_EQ(joystick->GetDeviceState(sizeof state, &state), DI_OK);
        EXPECT_EQ(state.lX, c.read) << c.raw;
        EXPECT_NEAR(state.lY, -c.read, 1) << c.raw;
        EXPECT_EQ(state.lZ, 32768) << "an axis left alone keeps the whole range";
    }
}

TEST_F(InputDevices, InjectedFailuresComeBackFromTheCall)
{
    // The injected failure comes back from the first Acquire only; the next one, with nothing
    // injected left, succeeds.
    d3d_inject("InputDevice.Acquire", DIERR_OTHERAPPHASPRIO, 0, 1);
    LPDIRECTINPUTDEVICE keyboard = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    made.push_back(keyboard);
    // The data format is set so that the second Acquire can really succeed; its result is not
    // checked here.
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
}

// Returns a new device for the first attached joystick, or null when none is attached or creation
// fails; the caller owns the reference.
LPDIRECTINPUTDEVICE first_joystick(LPDIRECTINPUT direct_input)
{
    std::vector<DIDEVICEINSTANCE> found;
    direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, DIEDFL_ATTACHEDONLY);
    LPDIRECTINPUTDEVICE joystick = nullptr;
    if (!found.empty())
        direct_input->CreateDevice(found[0].guidInstance, &joystick, nullptr);
    return joystick;
}

// Keeps only the first offered instance and stops the enumeration there.
BOOL take_first(LPCDIDEVICEINSTANCE instance, void* ref)
{
    static_cast<std::vector<DIDEVICEINSTANCE>*>(ref)->push_back(*instance);
    return DIENUM_STOP;
}

// Every device of the machine is offered once, of the type asked for, in the
// order keyboard, mouse, joysticks, with its instance and product named.
TEST_F(InputDevices, EnumerationOffersTheDevicesOfTheTypeAskedFor)
{
    std::vector<DIDEVICEINSTANCE> found;
    // With no joystick attached, asking for joysticks enumerates nothing and still returns DI_OK.
    ASSERT_EQ(direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, 0), DI_OK);
    EXPECT_TRUE(found.empty()) << "no joystick at first";

    dinput_test_set_joystick_count(2);
    // Type 0 asks for every kind of device; each device's product GUID equals its instance GUID,
    // and the keyboard and mouse instances are the system GUIDs.
    ASSERT_EQ(direct_input->EnumDevices(0, collect, &found, DIEDFL_ALLDEVICES), DI_OK);
    struct {
        DWORD type;
        const char* name;
    } expected[] = {{DIDEVTYPE_KEYBOARD, "Keyboard"},
                    {DIDEVTYPE_MOUSE, "Mouse"},
                    {DIDEVTYPE_JOYSTICK, "Joystick 1"},
                    {DIDEVTYPE_JOYSTICK, "Joystick 2"}};
    ASSERT_EQ(found.size(), 4u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].dwDevType & 0xFF, expected[i].type) << i;
        EXPECT_STREQ(found[i].tszInstanceName, expected[i].name) << i;
        EXPECT_STREQ(found[i].tszProductName, expected[i].name) << i;
        EXPECT_EQ(std::memcmp(&found[i].guidProduct, &found[i].guidInstance, sizeof(GUID)), 0);
    }
    EXPECT_EQ(std::memcmp(&found[0].guidInstance, &GUID_SysKeyboard, sizeof(GUID)), 0);
    EXPECT_EQ(std::memcmp(&found[1].guidInstance, &GUID_SysMouse, sizeof(GUID)), 0);

    for (DWORD type : {DIDEVTYPE_KEYBOARD, DIDEVTYPE_MOUSE}) {
        found.clear();
        ASSERT_EQ(direct_input->EnumDevices(type, collect, &found, 0), DI_OK);
        ASSERT_EQ(found.size(), 1u) << type;
        EXPECT_EQ(found[0].dwDevType & 0xFF, type);
    }
    // The callback stops the enumeration.
    found.clear();
    // Stopping early is not an error, and exactly one instance comes back whatever type was asked
    // for; a null callback is refused.
    ASSERT_EQ(direct_input->EnumDevices(0, take_first, &found, 0), DI_OK);
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    ASSERT_EQ(direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, take_first, &found, 0), DI_OK);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(direct_input->EnumDevices(0, nullptr, nullptr, 0), DIERR_INVALIDPARAM);

    // The test machine holds twelve joysticks at most.
    for (int count : {-1, 20}) {
        // A negative count is treated as zero joysticks, and 20 is cut down to the maximum the
        // test machine holds.
        dinput_test_set_joystick_count(count);
        found.clear();
        direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, 0);
        EXPECT_EQ(found.size(), count < 0 ? 0u : (size_t)DINPUT_TEST_MAX_JOYSTICKS);
    }
}

TEST_F(InputDevices, DeviceInformationIsTheWholeDescriptionAndOnlyTheSecondInterface)
{
    LPDIRECTINPUTDEVICE mouse = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    made.push_back(mouse);
    DIDEVICEINSTANCE info;
    // Filling with 0xAB makes any field that GetDeviceInfo left unwritten show, so the zero wUsage
    // and force feedback GUID prove the whole description was written.
    std::memset(&info, 0xAB, sizeof info);
    info.dwSize = sizeof info;
    ASSERT_EQ(mouse->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(info.dwDevType, (DWORD)DIDEVTYPE_MOUSE);
    EXPECT_STREQ(info.tszProductName, "Mouse");
    EXPECT_EQ(info.wUsage, 0);
    EXPECT_EQ(info.guidFFDriver.Data1, 0u);
    EXPECT_EQ(mouse->GetDeviceInfo(nullptr), DIERR_INVALIDPARAM);
    // Only the exact size of DIDEVICEINSTANCE is accepted.
    info.dwSize = 100;
    EXPECT_EQ(mouse->GetDeviceInfo(&info), DIERR_INVALIDPARAM) << "a description of another size";

    // The second interface is the same device, and holds it: released first,
    // the device stays until the second goes too.
    int before = d3d_live_objects();
    LPDIRECTINPUTDEVICE held = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &held, nullptr), DI_OK);
    void* second = nullptr;
    // The second interface is the same object at the same address, and it holds its own reference:
    // after the first release one object is still live, and after the second none is.
    ASSERT_EQ(held->QueryInterface(IID_IDirectInputDevice2A, &second), DI_OK);
    EXPECT_EQ(second, static_cast<void*>(static_cast<IDirectInputDevice2*>(held)));
    held->Release();
    EXPECT_EQ(d3d_live_objects(), before + 1);
    static_cast<IDirectInputDevice2*>(second)->Release();
    EXPECT_EQ(d3d_live_objects(), before);

    void* other = &info;
    // A failed QueryInterface nulls the out pointer, even though it held a pointer before the
    // call.
    EXPECT_EQ(mouse->QueryInterface(GUID_SysMouse, &other), DIERR_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(mouse->QueryInterface(IID_IDirectInputDeviceA, &other), DI_OK);
    ASSERT_EQ(other, static_cast<void*>(static_cast<IDirectInputDevice2*>(mouse)));
    // The successful QueryInterface added a reference, released here so the mouse in `made` is
    // left with one.
    static_cast<IDirectInputDevice*>(other)->Release();
    EXPECT_EQ(mouse->QueryInterface(IID_IDirectInputDeviceA, nullptr), DIERR_INVALIDPARAM);

    LPDIRECTINPUTDEVICE none = mouse;
    // An interface ID is not a device GUID; creation fails and nulls the out pointer it was given.
    EXPECT_EQ(direct_input->CreateDevice(IID_IDirectInputDeviceA, &none, nullptr),
              DIERR_DEVICENOTREG);
    EXPECT_EQ(none, nullptr);
    // A null out pointer and a non-null outer object are both refused.
    EXPECT_EQ(direct_input->CreateDevice(GUID_SysMouse, nullptr, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(direct_input->CreateDevice(GUID_SysMouse, &none, direct_input), DIERR_INVALIDPARAM);
}

// Versions 3 to 7 are made, without a word on the terminal; earlier and
// later ones are refused.
TEST_F(InputDevices, VersionsThreeToSevenAreMadeQuietlyAndOthersRefused)
{
    // The test machine has no window system's joysticks, and says nothing
    // of them.
    testing::internal::CaptureStderr();
    LPDIRECTINPUT quiet = nullptr;
    // Standard error is captured while a version 7 object is made, and it must come back empty.
    ASSERT_EQ(DirectInputCreate(nullptr, 0x0700, &quiet, nullptr), DI_OK);
    quiet->Release();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    struct {
        DWORD version;
        HRESULT result;
    } cases[] = {{0x02FF, DIERR_BETADIRECTINPUTVERSION},
                 {0x0300, DI_OK},
                 {0x0500, DI_OK},
                 {0x0701, DIERR_OLDDIRECTINPUTVERSION},
                 {0x0800, DIERR_OLDDIRECTINPUTVERSION}};
    for (const auto& c : cases) {
        LPDIRECTINPUT made_input = nullptr;
        EXPECT_EQ(DirectInputCreate(nullptr, c.version, &made_input, nullptr), c.result)
            << c.version;
        EXPECT_EQ(made_input != nullptr, c.result == DI_OK) << c.version;
        if (made_input)
            made_input->Release();
    }
    LPDIRECTINPUT made_input = nullptr;
    // A non-null outer object and a null out pointer are refused whatever the version.
    EXPECT_EQ(DirectInputCreate(nullptr, 0x0700, &made_input, direct_input), DIERR_INVALIDPARAM);
    EXPECT_EQ(DirectInputCreate(nullptr, 0x0700, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST_F(InputDevices, CooperativeLevelsNeedOneOfEachPairAndAWindowToHoldIt)
{
    LPDIRECTINPUTDEVICE keyboard = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    made.push_back(keyboard);
    struct {
        DWORD flags;
        bool with_window;
        HRESULT result;
    } cases[] = {
        {DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, false, DI_OK},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, true, DI_OK},
        {DISCL_EXCLUSIVE | DISCL_BACKGROUND, true, DI_OK},
        {DISCL_EXCLUSIVE | DISCL_BACKGROUND, false, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, false, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, true, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, true, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE, true, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_BACKGROUND | 0x10, true, DIERR_INVALIDPARAM},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyboard->SetCooperativeLevel(c.with_window ? window : nullptr, c.flags),
                  c.result)
            << std::hex << c.flags << " " << c.with_window;

    // Once the device is acquired, even a valid level is refused with DIERR_ACQUIRED.
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
              DIERR_ACQUIRED);
}

// Only an exclusive mouse holds the pointer, from its acquiring (the motion
// made before is not its own) until it is let go or released.
TEST_F(InputDevices, OnlyTheAcquiredExclusiveMouseHoldsThePointer)
{
    LPDIRECTINPUTDEVICE keyboard = open(GUID_SysKeyboard, &c_dfDIKeyboard,
                                        DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    LPDIRECTINPUTDEVICE shared = open(GUID_SysMouse, &c_dfDIMouse,
                                      DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_TRUE(keyboard && shared);
    EXPECT_EQ(dinput_test_mouse_captured(), 0);
    DIMOUSESTATE state;
    // The 0x5A fill shows any field left unwritten; a non-exclusive mouse captures nothing and
    // reads zeros before anything moves.
    std::memset(&state, 0x5A, sizeof state);
    ASSERT_EQ(shared->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0) << "nothing moved yet";
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[0], 0);

    // This motion happens before the exclusive mouse is acquired, so that mouse's first read must
    // not include it.
    dinput_test_move_mouse(5, 5);
    LPDIRECTINPUTDEVICE mouse = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_EQ(dinput_test_mouse_captured(), 1);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0) << "moved before the acquiring";

    // A second exclusive mouse that was never acquired lets go of nothing.
    LPDIRECTINPUTDEVICE idle = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysMouse, &idle, nullptr), DI_OK);
    ASSERT_EQ(idle->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Unacquiring a mouse that was never acquired has no effect and leaves the pointer held by the
    // other mouse.
    EXPECT_EQ(idle->Unacquire(), DI_NOEFFECT);
    idle->Release();
    EXPECT_EQ(dinput_test_mouse_captured(), 1);

    // Released while acquired, the mouse lets the pointer go.
    mouse->Release();
    EXPECT_EQ(dinput_test_mouse_captured(), 0);
}

TEST_F(InputDevices, TheTestMachinesKeysAndButtonsAreHeldAndLetGo)
{
    LPDIRECTINPUTDEVICE keyboard = open(GUID_SysKeyboard, &c_dfDIKeyboard,
                                        DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    LPDIRECTINPUTDEVICE mouse = open(GUID_SysMouse, &c_dfDIMouse,
                                     DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_TRUE(keyboard && mouse);
    // Keys 0, DIK_ESCAPE (1), DIK_APPS (221) and 255 mark the ends and the middle of the 256 key
    // table; Q is pressed and let go, so it must not show.
    for (int32_t key : {0, (int)DIK_ESCAPE, (int)DIK_APPS, 255})
        dinput_test_set_key(key, 1);
    dinput_test_set_key(DIK_Q, 1);
    dinput_test_set_key(DIK_Q, 0);
    // Indices outside 0..255 must be ignored without touching other state, which the mouse's zero
    // motion below checks.
    for (int32_t beyond : {-1, 256, 260, 264, 300})
        dinput_test_set_key(beyond, 1);
    for (int button : {0, 3})
        dinput_test_set_mouse_button(button, 1);
    // Button 2 is pressed and let go; 4 and -1 lie outside the mouse's four buttons and are
    // ignored.
    dinput_test_set_mouse_button(2, 1);
    dinput_test_set_mouse_button(2, 0);
    dinput_test_set_mouse_button(4, 1);
    dinput_test_set_mouse_button(-1, 1);
    dinput_test_set_joystick_axes(-1, 1000, 1000);  // no such joystick
    // The joystick index equal to the maximum and the negative indices name no joystick and must
    // be ignored.
    dinput_test_set_joystick_axes(DINPUT_TEST_MAX_JOYSTICKS, 1000, 1000);
    dinput_test_set_joystick_button(-1, 0, 1);
    BYTE keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    std::string held;
    for (int key = 0; key < 256; ++key)
        if (keys[key])
            held += std::to_string(key) + "=" + std::to_string(keys[key]) + " ";
    EXPECT_EQ(held, "0=128 1=128 221=128 255=128 ");
    DIMOUSESTATE state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0) << "keys beyond the keyboard touch nothing";
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    EXPECT_EQ(state.rgbButtons[1], 0);
    EXPECT_EQ(state.rgbButtons[2], 0);
    EXPECT_EQ(state.rgbButtons[3], 0x80);

    // Everything let go at once, the mouse's motion not read dropped.
    dinput_test_move_mouse(3, 4);
    // Releasing everything lets go of held keys and buttons and also drops the 3, 4 of motion that
    // was never read.
    dinput_test_release_all();
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_ESCAPE], 0);
    EXPECT_EQ(keys[255], 0);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.rgbButtons[0], 0);
}

// Polling is a joystick's: another acquired device answers that it does
// nothing, one let go that it is not acquired; letting go twice does nothing.
TEST_F(InputDevices, PollingIsAJoysticksAndAcquiredDevicesAreLetGoOnce)
{
    LPDIRECTINPUTDEVICE keyboard = open(GUID_SysKeyboard, &c_dfDIKeyboard,
                                        DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_NE(keyboard, nullptr);
    // A keyboard does not need polling, so Poll reports no effect while it is acquired and not
    // acquired once it has been let go.
    EXPECT_EQ(static_cast<IDirectInputDevice2*>(keyboard)->Poll(), DI_NOEFFECT);
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(static_cast<IDirectInputDevice2*>(keyboard)->Poll(), DIERR_NOTACQUIRED);
}

TEST_F(InputDevices, JoystickButtonsAndTheRestOfItsStateRead)
{
    dinput_test_set_joystick_count(1);
    LPDIRECTINPUTDEVICE joystick = first_joystick(direct_input);
    ASSERT_NE(joystick, nullptr);
    made.push_back(joystick);
    ASSERT_EQ(joystick->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(joystick->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(joystick->Acquire(), DI_OK);
    // Buttons 0 and 31 stay held; 5 is pressed and let go, button 32 is past the 32 in DIJOYSTATE,
    // and joystick 1 is not attached, so none of these three show.
    for (int button : {0, 31})
        dinput_test_set_joystick_button(0, button, 1);
    dinput_test_set_joystick_button(0, 5, 1);
    dinput_test_set_joystick_button(0, 5, 0);
    dinput_test_set_joystick_button(0, 32, 1);
    dinput_test_set_joystick_button(1, 2, 1);  // a joystick not attached
    // Both values lie outside -32768..32767, so X reads the bottom and Y the top of the default
    // range of 0 to 65535.
    dinput_test_set_joystick_axes(0, -32769, 40000);
    DIJOYSTATE state;
    std::memset(&state, 0x5A, sizeof state);
    ASSERT_EQ(joystick->GetDeviceState(sizeof state, &state), DI_OK);
    std::string held;
    for (int button = 0; button < 32; ++button)
        if (state.rgbButtons[button])
            held += std::to_string(button) + "=" + std::to_string(state.rgbButtons[button]) + " ";
    EXPECT_EQ(held, "0=128 31=128 ");
    // The stick beyond its travel reads at the ends of the whole range.
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 65535);
    EXPECT_EQ(state.rglSlider[0], 0);
    EXPECT_EQ(state.rglSlider[1], 0);
    // A point-of-view control with nothing to report reads 0xFFFFFFFF, which is DirectInput's
    // centred value.
    for (DWORD pov : state.rgdwPOV)
        EXPECT_EQ(pov, 0xFFFFFFFFu) << "centred";

    dinput_test_release_all();
    ASSERT_EQ(joystick->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0);
    // Once the stick is let go, X returns to the centre of the default range.
    EXPECT_EQ(state.lX, 32768) << "centred";
}

// Properties: the buffer size of any device, the range and dead zone of a
// joystick's axes, one axis by its offset or all of them.
TEST_F(InputDevices, PropertiesAreCheckedAndTakeEffectOnTheirAxes)
{
    dinput_test_set_joystick_count(1);
    LPDIRECTINPUTDEVICE joystick = first_joystick(direct_input);
    ASSERT_NE(joystick, nullptr);
    made.push_back(joystick);
    ASSERT_EQ(joystick->SetDataFormat(&c_dfDIJoystick), DI_OK);

    // The buffer size belongs to the whole device, so it takes DIPH_DEVICE with object 0.
    DIPROPDWORD buffer = {{sizeof buffer, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    EXPECT_EQ(joystick->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    // In turn: a by-offset header, a non-zero object with DIPH_DEVICE, a structure size other than
    // DIPROPDWORD's, and a wrong header size, each refused as invalid.
    DIPROPDWORD bad_buffer[] = {
        {{sizeof buffer, sizeof(DIPROPHEADER), 0, DIPH_BYOFFSET}, 16},
        {{sizeof buffer, sizeof(DIPROPHEADER), 4, DIPH_DEVICE}, 16},
        {{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16},
        {{sizeof buffer, sizeof(DIPROPHEADER) + 4, 0, DIPH_DEVICE}, 16},
    };
    for (DIPROPDWORD& bad : bad_buffer)
        EXPECT_EQ(joystick->SetProperty(DIPROP_BUFFERSIZE, &bad.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(joystick->SetProperty(DIPROP_BUFFERSIZE, nullptr), DIERR_INVALIDPARAM);
    // A property number this device does not handle is unsupported rather than invalid.
    EXPECT_EQ(joystick->SetProperty(7, &buffer.diph), DIERR_UNSUPPORTED);

    // The whole device's range, then the dead zone of Y alone.
    DIPROPRANGE range = {{sizeof range, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -100, 100};
    EXPECT_EQ(joystick->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    DIPROPDWORD zone = {{sizeof zone, sizeof(DIPROPHEADER), DIJOFS_Y, DIPH_BYOFFSET}, 10000};
    EXPECT_EQ(joystick->SetProperty(DIPROP_DEADZONE, &zone.diph), DI_OK);
    struct {
        DIPROPERTY property;
        DWORD size, offset, how;
        LONG low, high;
        HRESULT result;
    } refused[] = {
        {DIPROP_RANGE, sizeof(DIPROPRANGE), 0, DIPH_DEVICE, 5, 5, DIERR_INVALIDPARAM},
        {DIPROP_RANGE, sizeof(DIPROPDWORD), 0, DIPH_DEVICE, -5, 5, DIERR_INVALIDPARAM},
        {DIPROP_RANGE, sizeof(DIPROPRANGE), 4, DIPH_DEVICE, -5, 5, DIERR_INVALIDPARAM},
        {DIPROP_RANGE, sizeof(DIPROPRANGE), 0, 2, -5, 5, DIERR_INVALIDPARAM},
        {DIPROP_RANGE, sizeof(DIPROPRANGE), 24, DIPH_BYOFFSET, -5, 5, DIERR_OBJECTNOTFOUND},
        {DIPROP_RANGE, sizeof(DIPROPRANGE), 6, DIPH_BYOFFSET, -5, 5, DIERR_OBJECTNOTFOUND},
        {DIPROP_DEADZONE, sizeof(DIPROPDWORD), 0, DIPH_DEVICE, 10001, 0, DIERR_INVALIDPARAM},
        {DIPROP_DEADZONE, sizeof(DIPROPRANGE), 0, DIPH_DEVICE, 100, 0, DIERR_INVALIDPARAM},
    };
    for (const auto& r : refused) {
        DIPROPRANGE bad = {{r.size, sizeof(DIPROPHEADER), r.offset, r.how}, r.low, r.high};
        EXPECT_EQ(joystick->SetProperty(r.property, &bad.diph), r.result)
            << r.property << " " << r.size << " " << r.offset << " " << r.how;
    }

    ASSERT_EQ(joystick->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(joystick->Acquire(), DI_OK);
    // The buffer size cannot change while the device is acquired, though the range and dead zone
    // set before still apply.
    EXPECT_EQ(joystick->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DIERR_ACQUIRED);
    dinput_test_set_joystick_axes(0, 32767, 32767);
    DIJOYSTATE state;
    ASSERT_EQ(joystick->GetDeviceState(sizeof state, &state), DI_OK);
    // Full travel reads the top of -100..100 on X; Y's dead zone of 10000 covers all of its
    // travel, and Z, untouched by raw input, reads the centre of the device-wide range, 0.
    EXPECT_EQ(state.lX, 100);
    EXPECT_EQ(state.lY, 0) << "all dead zone";
    EXPECT_EQ(state.lZ, 0) << "the whole device's range";
}

// An injected success code comes back from a call that succeeded, never from
// one that failed.
TEST_F(InputDevices, InjectedSuccessCodesComeBackOnlyFromCallsThatSucceeded)
{
    LPDIRECTINPUTDEVICE keyboard = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    made.push_back(keyboard);
    // 7 has the top bit clear, so it counts as a success code.
    const HRESULT noted = (HRESULT)0x00000007;
    d3d_inject("InputDevice.Acquire", noted, 0, 2);
    // The Acquire that fails for lack of a data format returns its own error; the injected code
    // comes back from the next Acquire, which succeeds.
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM) << "no data format";
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), noted);
    // The earlier Acquire really acquired the device, so this one reports no effect.
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT) << "it was acquired";
}

// Each call is recorded under the kind of its device.
TEST_F(InputDevices, CallsAreRecordedByTheirDevicesKind)
{
    dinput_test_set_joystick_count(1);
    LPDIRECTINPUTDEVICE keyboard = nullptr, mouse = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    LPDIRECTINPUTDEVICE joystick = first_joystick(direct_input);
    ASSERT_NE(joystick, nullptr);
    made.insert(made.end(), {keyboard, mouse, joystick});
    // Only the three Unacquire calls fall between start and stop, and each is recorded with its
    // device's kind even though none of the devices was acquired.
    d3d_record_start();
    for (LPDIRECTINPUTDEVICE device : {keyboard, mouse, joystick})
        device->Unacquire();
    d3d_record_stop();
    ASSERT_EQ(d3d_record_count(), 3);
    EXPECT_STREQ(d3d_record_get(0), "InputDevice.Unacquire keyboard");
    EXPECT_STREQ(d3d_record_get(1), "InputDevice.Unacquire mouse");
    EXPECT_STREQ(d3d_record_get(2), "InputDevice.Unacquire joystick");
}

}  // namespace

namespace {

// Outside the test mode the devices read SDL: here its virtual joysticks,
// found among whatever else the machine has by their names.
class SdlDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        window = test_make_window("SDL Input Window", DefWindowProc);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        // Test mode is switched off before DirectInput is made so that the object reads SDL;
        // TearDown switches it back on and detaches the virtual joysticks for the tests that
        // follow.
        dinput_set_test_mode(0);
        ASSERT_EQ(DirectInputCreate(nullptr, 0x0700, &direct_input, nullptr), DI_OK);
    }
    void TearDown() override
    {
        for (LPDIRECTINPUTDEVICE device : made)
            device->Release();
        // SetUp may stop at a failed assertion before DirectInput exists, so the release is
        // guarded.
        if (direct_input)
            direct_input->Release();
        dinput_set_test_mode(1);
        dinput_test_detach_sdl_joysticks();
        win32_reset();
    }
    // The acquired device of the joystick named `name`.
    LPDIRECTINPUTDEVICE open_joystick(const char* name)
    {
        std::vector<DIDEVICEINSTANCE> found;
        direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, DIEDFL_ATTACHEDONLY);
        for (const DIDEVICEINSTANCE& instance : found) {
            if (std::string(instance.tszInstanceName) != name)
                continue;
            EXPECT_STREQ(instance.tszProductName, name);
            LPDIRECTINPUTDEVICE device = nullptr;
            EXPECT_EQ(direct_input->CreateDevice(instance.guidInstance, &device, nullptr), DI_OK);
            if (!device)
                return nullptr;
            made.push_back(device);
            EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
            EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
                      DI_OK);
            EXPECT_EQ(device->Acquire(), DI_OK);
            return device;
        }
        ADD_FAILURE() << "no joystick named " << name;
        return nullptr;
    }
    // Fills the state with 0x5A so any field the read leaves unwritten shows, then polls and reads
    // once.
    DIJOYSTATE read(LPDIRECTINPUTDEVICE device)
    {
        DIJOYSTATE state;
        std::memset(&state, 0x5A, sizeof state);
        EXPECT_EQ(static_cast<IDirectInputDevice2*>(device)->Poll(), DI_OK);
        EXPECT_EQ(device->GetDeviceState(sizeof state, &state), DI_OK);
        return state;
    }
    // Lists each held button of the 32 as "index=value " in index order, giving an empty string
    // when none is held.
    static std::string held(const DIJOYSTATE& state)
    {
        std::string text;
        for (int button = 0; button < 32; ++button)
            if (state.rgbButtons[button])
                text += std::to_string(button) + "=" + std::to_string(state.rgbButtons[button]) +
                        " ";
        return text;
    }

    HWND window = nullptr;
    LPDIRECTINPUT direct_input = nullptr;
    std::vector<LPDIRECTINPUTDEVICE> made;
};

// A game controller is a joystick: its left stick the x and y axes, its
// right stick the x and y rotations, its buttons in the order A, B, X, Y,
// the triggers (held past half way), the shoulders, start, back and the
// sticks pressed.
TEST_F(SdlDevices, AGameControllerReadsAsAJoystick)
{
    // The attach call returns a negative value on failure, which the next line checks.
    int pad = dinput_test_attach_sdl_joystick("Varnock Test Pad", 1, 0, 0);
    ASSERT_GE(pad, 0);
    LPDIRECTINPUTDEVICE joystick = open_joystick("Varnock Test Pad");
    ASSERT_NE(joystick, nullptr);
    DIJOYSTATE state = read(joystick);
    // At rest every axis reads the centre of the default range of 0 to 65535, no button is held
    // and the hat is centred.
    EXPECT_EQ(state.lX, 32768);
    EXPECT_EQ(held(state), "");
    EXPECT_EQ(state.rglSlider[0], 0);
    EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);

    enum { LEFT_X, LEFT_Y, RIGHT_X, RIGHT_Y, LEFT_TRIGGER, RIGHT_TRIGGER };
    dinput_test_set_sdl_axis(pad, LEFT_X, 32767);
    dinput_test_set_sdl_axis(pad, LEFT_Y, -32768);
    dinput_test_set_sdl_axis(pad, RIGHT_X, -32768);
    dinput_test_set_sdl_axis(pad, RIGHT_Y, 32767);
    state = read(joystick);
    EXPECT_EQ(state.lX, 65535);
    EXPECT_EQ(state.lY, 0);
    // Z and Rz have no stick here, so they stay at the centre while the two sticks read at their
    // ends.
    EXPECT_EQ(state.lZ, 32768);
    EXPECT_EQ(state.lRx, 0);
    EXPECT_EQ(state.lRy, 65535);
    EXPECT_EQ(state.lRz, 32768);

    struct {
        int button;
        const char* reads;
    } buttons[] = {{0, "0=128 "},  {1, "1=128 "}, {2, "2=128 "}, {3, "3=128 "},
                   {4, "9=128 "},  {5, ""},       {6, "8=128 "}, {7, "10=128 "},
                   {8, "11=128 "}, {9, "6=128 "}, {10, "7=128 "}};
    for (const auto& b : buttons) {
        dinput_test_set_sdl_button(pad, b.button, 1);
        EXPECT_EQ(held(read(joystick)), b.reads) << b.button;
        dinput_test_set_sdl_button(pad, b.button, 0);
    }
    // The triggers' travel, from -32768 released to 32767 pulled: held past
    // half way, from 3 on (SDL reads 2 as 16384 of its 32767, 3 as 16385).
    struct {
        int value;
        const char* reads;
    } pulls[] = {{-32768, ""}, {2, ""}, {3, "4=128 5=128 "}, {32767, "4=128 5=128 "}};
    for (const auto& p : pulls) {
        dinput_test_set_sdl_axis(pad, LEFT_TRIGGER, p.value);
        dinput_test_set_sdl_axis(pad, RIGHT_TRIGGER, p.value);
        EXPECT_EQ(held(read(joystick)), p.reads) << p.value;
    }
}

// A plain joystick reads its first six axes and 32 buttons in order.
TEST_F(SdlDevices, APlainJoystickReadsItsAxesAndButtonsInOrder)
{
    // The loop below drives seven axes and 33 buttons, one more of each than DIJOYSTATE holds.
    int stick = dinput_test_attach_sdl_joystick("Varnock Test Stick", 0, 7, 33);
    ASSERT_GE(stick, 0);
    LPDIRECTINPUTDEVICE joystick = open_joystick("Varnock Test Stick");
    ASSERT_NE(joystick, nullptr);
    for (int axis = 0; axis < 7; ++axis) {
        dinput_test_set_sdl_axis(stick, axis, 32767);
        DIJOYSTATE state = read(joystick);
        // lX through lRz lie one after another in DIJOYSTATE, so they are read as an array of six.
        const LONG* axes = &state.lX;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(axes[i], i == axis ? 65535 : 32768) << axis << " " << i;
        EXPECT_EQ(state.rglSlider[0], 0) << axis;
        // Each axis returns to 0 before the next one is driven, so only one axis reads 65535 at a
        // time.
        dinput_test_set_sdl_axis(stick, axis, 0);
    }
    for (int button : {0, 17, 31, 32}) {
        dinput_test_set_sdl_button(stick, button, 1);
        EXPECT_EQ(held(read(joystick)), button < 32 ? std::to_string(button) + "=128 " : "")
            << button;
        dinput_test_set_sdl_button(stick, button, 0);
    }
    // Taken away, it is no longer there to be made.
    std::vector<DIDEVICEINSTANCE> found;
    direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, DIEDFL_ATTACHEDONLY);
    // The instances are collected before the joysticks are detached, so the stick's GUID is still
    // at hand to be refused afterwards.
    dinput_test_detach_sdl_joysticks();
    for (const DIDEVICEINSTANCE& instance : found) {
        if (std::string(instance.tszInstanceName) != "Varnock Test Stick")
            continue;
        LPDIRECTINPUTDEVICE device = nullptr;
        EXPECT_EQ(direct_input->CreateDevice(instance.guidInstance, &device, nullptr),
                  DIERR_DEVICENOTREG);
    }
}

// With no key nor button held on the machine, the keyboard and the mouse of
// the window system read nothing.
TEST_F(SdlDevices, TheKeyboardAndMouseOfAnIdleMachineReadNothing)
{
    // Neither device gets a cooperative level, and both still acquire and read with the data
    // format alone.
    LPDIRECTINPUTDEVICE keyboard = nullptr, mouse = nullptr;
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    made.push_back(keyboard);
    ASSERT_EQ(direct_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    made.push_back(mouse);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    BYTE keys[256];
    // The 0x5A fill makes sure the all-zero keys read below were written by the call rather than
    // left over.
    std::memset(keys, 0x5A, sizeof keys);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(std::string((const char*)keys, 256), std::string(256, '\0'));
    DIMOUSESTATE state;
    std::memset(&state, 0x5A, sizeof state);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    for (BYTE button : state.rgbButtons)
        EXPECT_EQ(button, 0);
}

}  // namespace
