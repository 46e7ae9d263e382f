// The input devices on SDL2, and the test machine that stands in for them.

#include "platform/dinput.h"
#include "platform/d3d_internal.h"
#include "platform/dinput_test.h"
#include "platform/report.h"
#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>

// Emulates the DirectInput keyboard, mouse and joystick interfaces on SDL2, or on a test machine
// whose keys, mouse and joysticks are set by the dinput_test_ functions when test mode is on.
// DirectInputCreate hands out an IDirectInput whose CreateDevice turns a device GUID into a
// di_device of one kind. The caller then gives that device its exact data format with
// SetDataFormat and calls Acquire, after which GetDeviceState fills the caller's buffer from SDL
// or from the test state. All objects share one process-wide dinput_state: the test mode flag,
// whether SDL's game-controller subsystem is up, and the test machine's inputs. Each interface
// call first passes a gate fed by d3d_call, which can inject a result.
const GUID GUID_SysKeyboard = {
    0x6B657962, 0x6F61, 0x7264, {0x76, 0x61, 0x72, 0x6E, 0x6F, 0x63, 0x6B, 0x01}};
const GUID GUID_SysMouse = {
    0x6D6F7573, 0x6500, 0x0000, {0x76, 0x61, 0x72, 0x6E, 0x6F, 0x63, 0x6B, 0x02}};
const GUID IID_IDirectInputDeviceA = {
    0x69646576, 0x0001, 0x0000, {0x76, 0x61, 0x72, 0x6E, 0x6F, 0x63, 0x6B, 0x03}};
const GUID IID_IDirectInputDevice2A = {
    0x69646576, 0x0002, 0x0000, {0x76, 0x61, 0x72, 0x6E, 0x6F, 0x63, 0x6B, 0x03}};

// Formats are told apart by address only, and dwDataSize is the buffer size GetDeviceState
// demands: 256 bytes for the keyboard, sizeof(DIMOUSESTATE) for the mouse, sizeof(DIJOYSTATE) for
// a joystick.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 0, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIJOYSTATE), 0, nullptr};

namespace {

enum { JOYSTICK_AXES = 6 };  // x, y, z, rx, ry, rz: the first six longs of DIJOYSTATE

// One test joystick: x and y use SDL's raw scale, and a button reads as held when its byte is
// 0x80.
struct test_joystick {
    int x, y;
    BYTE buttons[32];
};

struct dinput_state {
    bool test_mode = false;
    bool sdl_joysticks = false;  // SDL's game-controller subsystem runs
    // The test machine.
    BYTE keys[256] = {};
    // Test mouse motion adds up here until the next mouse read takes it and zeroes it.
    LONG mouse_dx = 0, mouse_dy = 0;
    BYTE mouse_buttons[4] = {};
    // True while an acquired exclusive mouse holds the pointer, in test mode and on SDL alike;
    // dinput_test_mouse_captured reports it.
    bool mouse_captured = false;
    // Kept within 0 .. DINPUT_TEST_MAX_JOYSTICKS by dinput_test_set_joystick_count.
    int joystick_count = 0;
    test_joystick joysticks[DINPUT_TEST_MAX_JOYSTICKS] = {};
};

dinput_state& state()
{
    // The object is never deleted, so devices destroyed late in the run can still reach it.
    static dinput_state* s = new dinput_state();  // lives for the whole run
    return *s;
}

// Passes the call gate: an injected failure is returned before the call's
// work, an injected success code after it.
struct gate {
    // S_OK means nothing is injected; a failure code is returned in place of the call, and a
    // success code replaces the call's own success.
    HRESULT injected;
    bool failed() const { return FAILED(injected); }
    HRESULT done(HRESULT result) const
    {
        // With injected S_FALSE, a call ending in DI_OK returns S_FALSE, while a call ending in a
        // real failure still returns that failure.
        return injected != S_OK && SUCCEEDED(result) ? injected : result;
    }
};

// Joystick instance GUIDs carry the joystick's index in the last byte.
GUID joystick_guid(int index)
{
    GUID guid = {0x6A6F7973, 0x7469, 0x636B, {0x76, 0x61, 0x72, 0x6E, 0x6F, 0x63, 0x6B, 0x10}};
    // Index 2 gives last byte 0x12; every other byte is the same for all joysticks.
    guid.Data4[7] = (BYTE)(0x10 + index);
    return guid;
}

bool same_guid(const GUID& a, const GUID& b)
{
    // Compares all bytes, so GUIDs are equal only when every field matches.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

int joystick_count(void)
{
    dinput_state& s = state();
    if (s.test_mode)
        return s.joystick_count;
    if (!s.sdl_joysticks)
        return 0;
    int count = SDL_NumJoysticks();
    // Capped at 0xEF so the last index, 0xEE, gives a GUID byte of 0x10 + 0xEE = 0xFE, which still
    // fits in a byte.
    return count < 0 ? 0 : count > 0xEF ? 0xEF : count;
}

// The joystick index of a joystick instance GUID, or -1.
int joystick_of(const GUID& guid)
{
    // The count is asked anew on each pass, so only GUIDs of joysticks present now are found.
    for (int i = 0; i < joystick_count(); ++i)
        if (same_guid(guid, joystick_guid(i)))
            return i;
    return -1;
}

// SDL scan codes of the keys that have a DirectInput scan code.
struct key_map {
    SDL_Scancode scancode;
    int32_t dik;
};
// clang-format off
const key_map key_maps[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4}, {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0}, {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS}, {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB}, {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_R, DIK_R}, {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P}, {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET}, {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL}, {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D}, {SDL_SCANCODE_F, DIK_F}, {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H}, {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L}, {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE}, {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT}, {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z}, {SDL_SCANCODE_X, DIK_X}, {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V}, {SDL_SCANCODE_B, DIK_B}, {SDL_SCANCODE_N, DIK_N},
    {SDL_SCANCODE_M, DIK_M}, {SDL_SCANCODE_COMMA, DIK_COMMA}, {SDL_SCANCODE_PERIOD, DIK_PERIOD},
    {SDL_SCANCODE_SLASH, DIK_SLASH}, {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY}, {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2}, {SDL_SCANCODE_F3, DIK_F3},
    {SDL_SCANCODE_F4, DIK_F4}, {SDL_SCANCODE_F5, DIK_F5}, {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8}, {SDL_SCANCODE_F9, DIK_F9},
    {SDL_SCANCODE_F10, DIK_F10}, {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL}, {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT}, {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5}, {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD}, {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2}, {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102}, {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE}, {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_RALT, DIK_RMENU}, {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT}, {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN}, {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_INSERT, DIK_INSERT}, {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
};
// clang-format on

// A game controller seen as a joystick: the stick is the x and y axes, and
// the buttons are numbered in this order.
const SDL_GameControllerButton controller_buttons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,  // the triggers
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};
const SDL_GameControllerAxis controller_trigger_buttons[2] = {SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                                                              SDL_CONTROLLER_AXIS_TRIGGERRIGHT};

enum device_kind { KIND_KEYBOARD, KIND_MOUSE, KIND_JOYSTICK };

struct di_device final : IDirectInputDevice2 {
    // Set once by CreateDevice, and indexes the formats table in SetDataFormat, so the enum order
    // must stay keyboard, mouse, joystick.
    int kind = KIND_KEYBOARD;
    int joystick = -1;  // index of a joystick device
    // Null until SetDataFormat succeeds; Acquire and GetDeviceState both refuse to work without
    // it.
    const DIDATAFORMAT* format = nullptr;
    HWND window = nullptr;
    DWORD cooperative_level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool acquired = false;
    // Each axis defaults to the range 0 .. 65535, so a centred stick reads 32768 after rounding.
    LONG range_min[JOYSTICK_AXES] = {0, 0, 0, 0, 0, 0};
    LONG range_max[JOYSTICK_AXES] = {65535, 65535, 65535, 65535, 65535, 65535};
    // In ten-thousandths of the travel, 0 .. 10000, as SetProperty allows and scale_axis divides.
    DWORD dead_zone[JOYSTICK_AXES] = {};
    SDL_Joystick* sdl_joystick = nullptr;
    SDL_GameController* sdl_controller = nullptr;

    ~di_device() override
    {
        // Gives back the pointer if an acquired exclusive mouse is destroyed without Unacquire.
        release_pointer();
        // An SDL joystick device has only one of the two handles set, chosen by CreateDevice, so
        // only that one is closed.
        if (sdl_controller)
            SDL_GameControllerClose(sdl_controller);
        else if (sdl_joystick)
            SDL_JoystickClose(sdl_joystick);
    }
    const char* kind_name() const
    {
        return kind == KIND_KEYBOARD ? "keyboard" : kind == KIND_MOUSE ? "mouse" : "joystick";
    }
    bool exclusive_mouse() const
    {
        return kind == KIND_MOUSE && (cooperative_level & DISCL_EXCLUSIVE);
    }
    bool in_foreground() const
    {
        // Devices without DISCL_FOREGROUND count as always in the foreground; otherwise their
        // window must hold the focus.
        return !(cooperative_level & DISCL_FOREGROUND) || (window && GetFocus() == window);
    }
    void take_pointer()
    {
        // Only an exclusive mouse captures the pointer; other devices acquire without touching it.
        if (!exclusive_mouse())
            return;
        state().mouse_captured = true;
        if (state().test_mode) {
            // In test mode the capture starts with no pending motion, just as the SDL branch drops
            // older motion.
            state().mouse_dx = state().mouse_dy = 0;
        } else {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            SDL_GetRelativeMouseState(nullptr, nullptr);  // motion before the acquire is not ours
        }
    }
    void release_pointer()
    {
        // Returns early unless acquired, so callers must run this before clearing acquired.
        if (!acquired || !exclusive_mouse())
            return;
        state().mouse_captured = false;
        if (!state().test_mode)
            SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    void read_keyboard(BYTE* keys) const;
    void read_mouse(DIMOUSESTATE* mouse) const;
    void read_joystick(DIJOYSTATE* joy) const;
    LONG scale_axis(int axis, int raw) const;
};

di_device* self(IDirectInputDevice* device)
{
    // Valid because every device this code hands out is created as a di_device by CreateDevice.
    return static_cast<di_device*>(device);
}

void di_device::read_keyboard(BYTE* keys) const
{
    dinput_state& s = state();
    if (s.test_mode) {
        // The test keys are copied as they stand, 256 bytes with 0x80 for held.
        std::memcpy(keys, s.keys, sizeof s.keys);
        return;
    }
    // Cleared first, so keys missing from key_maps always read as released.
    std::memset(keys, 0, 256);
    int count = 0;
    const Uint8* held = SDL_GetKeyboardState(&count);
    // A scan code beyond the array SDL returns is taken as not held.
    for (const key_map& map : key_maps)
        if (held && (int)map.scancode < count && held[map.scancode])
            keys[map.dik] = 0x80;
}

void di_device::read_mouse(DIMOUSESTATE* mouse) const
{
    dinput_state& s = state();
    std::memset(mouse, 0, sizeof *mouse);
    if (s.test_mode) {
        mouse->lX = s.mouse_dx;
        mouse->lY = s.mouse_dy;
        // Test motion is consumed, so a second read with no new movement gives zero deltas.
        s.mouse_dx = s.mouse_dy = 0;
        std::memcpy(mouse->rgbButtons, s.mouse_buttons, sizeof mouse->rgbButtons);
        return;
    }
    int dx = 0, dy = 0;
    // SDL returns the motion since its previous call, which gives DirectInput's relative mouse
    // deltas.
    Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    mouse->lX = dx;
    mouse->lY = dy;
    const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK,
                             SDL_BUTTON_X1MASK};
    // Buttons 0 to 3 are left, right, middle and the first extra button.
    for (int i = 0; i < 4; ++i)
        mouse->rgbButtons[i] = (buttons & masks[i]) ? 0x80 : 0;
}

// A raw SDL axis (-32768 .. 32767) in the axis's range: the centre within
// the dead zone, the rest of the travel spread over the half range.
LONG di_device::scale_axis(int axis, int raw) const
{
    // Negative values divide by 32768 and positive by 32767, so both ends land on exactly -1 and
    // 1.
    double value = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    double zone = dead_zone[axis] / 10000.0;
    double centre = (range_min[axis] + (double)range_max[axis]) / 2.0;
    double half = ((double)range_max[axis] - range_min[axis]) / 2.0;
    double magnitude = std::fabs(value);
    // A dead zone of 10000 makes zone 1.0 and every value returns here, so the division below
    // never sees zero.
    if (magnitude <= zone)
        return (LONG)std::lround(centre);
    // With zone 0.2 and the default range, raw -16384 gives value -0.5, travel 0.375 and 32767.5 -
    // 0.375 * 32767.5 = 20479.6875, which rounds to 20480; raw -6000 lies in the zone and gives
    // 32768.
    double travel = (magnitude - zone) / (1.0 - zone);
    return (LONG)std::lround(centre + std::copysign(travel, value) * half);
}

void di_device::read_joystick(DIJOYSTATE* joy) const
{
    dinput_state& s = state();
    std::memset(joy, 0, sizeof *joy);
    // Every POV entry is filled with all bits set, since no device here reports a point-of-view
    // hat.
    for (DWORD& pov : joy->rgdwPOV)
        pov = 0xFFFFFFFF;
    int raw[JOYSTICK_AXES] = {};
    if (s.test_mode) {
        // The test joystick only sets x and y; the other four raw axes stay 0 and scale to their
        // range's centre.
        const test_joystick& test = s.joysticks[joystick];
        raw[0] = test.x;
        raw[1] = test.y;
        std::memcpy(joy->rgbButtons, test.buttons, sizeof joy->rgbButtons);
    } else if (sdl_controller) {
        // The left stick fills x and y and the right stick fills rx and ry; z and rz stay at
        // centre.
        raw[0] = SDL_GameControllerGetAxis(sdl_controller, SDL_CONTROLLER_AXIS_LEFTX);
        raw[1] = SDL_GameControllerGetAxis(sdl_controller, SDL_CONTROLLER_AXIS_LEFTY);
        raw[3] = SDL_GameControllerGetAxis(sdl_controller, SDL_CONTROLLER_AXIS_RIGHTX);
        raw[4] = SDL_GameControllerGetAxis(sdl_controller, SDL_CONTROLLER_AXIS_RIGHTY);
        // The invalid slots 4 and 5 are skipped here and filled from the triggers below.
        for (size_t i = 0; i < sizeof controller_buttons / sizeof controller_buttons[0]; ++i)
            if (controller_buttons[i] != SDL_CONTROLLER_BUTTON_INVALID)
                joy->rgbButtons[i] =
                    SDL_GameControllerGetButton(sdl_controller, controller_buttons[i]) ? 0x80 : 0;
        // A trigger pulled past half way is a held button.
        for (int i = 0; i < 2; ++i)
            joy->rgbButtons[4 + i] = SDL_GameControllerGetAxis(
                                         sdl_controller, controller_trigger_buttons[i]) > 16384
                                         ? 0x80
                                         : 0;
    } else if (sdl_joystick) {
        int axes = SDL_JoystickNumAxes(sdl_joystick);
        // Plain joysticks map their first six axes and first 32 buttons in SDL's order; extra ones
        // are dropped.
        for (int i = 0; i < JOYSTICK_AXES && i < axes; ++i)
            raw[i] = SDL_JoystickGetAxis(sdl_joystick, i);
        int buttons = SDL_JoystickNumButtons(sdl_joystick);
        for (int i = 0; i < 32 && i < buttons; ++i)
            joy->rgbButtons[i] = SDL_JoystickGetButton(sdl_joystick, i) ? 0x80 : 0;
    }
    LONG* axes = &joy->lX;  // lX .. lRz are six consecutive longs
    // Every axis is scaled with that axis's own range and dead zone, even when it had no input.
    for (int i = 0; i < JOYSTICK_AXES; ++i)
        axes[i] = scale_axis(i, raw[i]);
}

struct di_object final : IDirectInput {};

void describe(DIDEVICEINSTANCE* instance, int kind, int joystick)
{
    // The caller's dwSize survives the clearing, and everything else starts at zero.
    DWORD size = instance->dwSize;
    std::memset(instance, 0, sizeof *instance);
    instance->dwSize = size;
    if (kind == KIND_KEYBOARD) {
        instance->guidInstance = instance->guidProduct = GUID_SysKeyboard;
        instance->dwDevType = DIDEVTYPE_KEYBOARD;
        std::snprintf(instance->tszInstanceName, sizeof instance->tszInstanceName, "Keyboard");
    } else if (kind == KIND_MOUSE) {
        instance->guidInstance = instance->guidProduct = GUID_SysMouse;
        instance->dwDevType = DIDEVTYPE_MOUSE;
        std::snprintf(instance->tszInstanceName, sizeof instance->tszInstanceName, "Mouse");
    } else {
        instance->guidInstance = instance->guidProduct = joystick_guid(joystick);
        instance->dwDevType = DIDEVTYPE_JOYSTICK;
        // In test mode the name always comes from the joystick number: index 0 is named "Joystick
        // 1".
        const char* name = state().test_mode ? nullptr : SDL_JoystickNameForIndex(joystick);
        if (name)
            std::snprintf(instance->tszInstanceName, sizeof instance->tszInstanceName, "%s", name);
        else
            std::snprintf(instance->tszInstanceName, sizeof instance->tszInstanceName,
                          "Joystick %d", joystick + 1);
    }
    // The product name is a copy of the instance name.
    std::memcpy(instance->tszProductName, instance->tszInstanceName,
                sizeof instance->tszProductName);
}

bool valid_axis_offset(DWORD offset, int* axis)
{
    // Offsets must land on one of the six LONG axes: offset 8 gives axis 2, while 6 is misaligned
    // and 24 is past rz.
    if (offset % sizeof(LONG) != 0 || offset / sizeof(LONG) >= JOYSTICK_AXES)
        return false;
    *axis = (int)(offset / sizeof(LONG));
    return true;
}

}  // namespace

// ---- the DirectInput object

HRESULT DirectInputCreate(HINSTANCE, DWORD version, LPDIRECTINPUT* direct_input, IUnknown* outer)
{
    if (!direct_input)
        return DIERR_INVALIDPARAM;
    *direct_input = nullptr;
    // The version goes only to the gate; the real checks follow it.
    gate g = {d3d_call("DirectInputCreate", "0x%04x", (unsigned)version)};
    if (g.failed())
        return g.injected;
    if (outer)
        return DIERR_INVALIDPARAM;
    // Only versions 0x0300 to 0x0700 are accepted; below is too old and above too new.
    if (version < 0x0300)
        return DIERR_BETADIRECTINPUTVERSION;
    if (version > 0x0700)
        return DIERR_OLDDIRECTINPUTVERSION;
    dinput_state& s = state();
    // SDL's game-controller subsystem is started once it succeeds; after a failure each later
    // create tries again and warns again.
    if (!s.test_mode && !s.sdl_joysticks)
        s.sdl_joysticks = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!s.test_mode && !s.sdl_joysticks)
        PLATFORM_WARNING("No joysticks: %s", SDL_GetError());
    *direct_input = new di_object();
    // The object carries no state of its own; devices read the shared state.
    return g.done(DI_OK);
}

HRESULT IDirectInput::CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE* device, IUnknown* outer)
{
    if (!device)
        return DIERR_INVALIDPARAM;
    *device = nullptr;
    gate g = {d3d_call("DirectInput.CreateDevice", "%08x", (unsigned)guid.Data1)};
    if (g.failed())
        return g.injected;
    if (outer)
        return DIERR_INVALIDPARAM;
    // The GUID is matched as keyboard, then mouse, then a present joystick; anything else is not
    // registered.
    int kind = KIND_KEYBOARD;
    int joystick = -1;
    if (same_guid(guid, GUID_SysKeyboard))
        kind = KIND_KEYBOARD;
    else if (same_guid(guid, GUID_SysMouse))
        kind = KIND_MOUSE;
    else if ((joystick = joystick_of(guid)) >= 0)
        kind = KIND_JOYSTICK;
    else
        return DIERR_DEVICENOTREG;
    di_device* made = new di_device();
    made->kind = kind;
    made->joystick = joystick;
    // Test joysticks need no SDL handle; their input comes from the shared state.
    if (kind == KIND_JOYSTICK && !state().test_mode) {
        // Devices SDL recognises as game controllers are opened through the controller API so the
        // fixed button and axis mapping applies.
        if (SDL_IsGameController(joystick))
            made->sdl_controller = SDL_GameControllerOpen(joystick);
        else
            made->sdl_joystick = SDL_JoystickOpen(joystick);
        if (!made->sdl_controller && !made->sdl_joystick) {
            // Releasing here disposes of the half-made device before the failure is returned, and
            // *device stays null.
            made->Release();
            return DIERR_DEVICENOTREG;
        }
    }
    *device = made;
    return g.done(DI_OK);
}

HRESULT IDirectInput::EnumDevices(DWORD device_type, LPDIENUMDEVICESCALLBACK callback, void* ref,
                                  DWORD flags)
{
    gate g = {
        d3d_call("DirectInput.EnumDevices", "%u 0x%x", (unsigned)device_type, (unsigned)flags)};
    if (g.failed())
        return g.injected;
    if (!callback)
        return DIERR_INVALIDPARAM;
    // Every device of this machine is attached, so the flags change nothing.
    DIDEVICEINSTANCE instance;
    // Each device is described into the same instance, and a DIENUM_STOP from the callback ends
    // the whole walk.
    auto offer = [&](int kind, int joystick) {
        instance.dwSize = sizeof instance;
        describe(&instance, kind, joystick);
        return callback(&instance, ref) != DIENUM_STOP;
    };
    bool go_on = true;
    // Type 0 offers every kind; the order is keyboard, mouse, then joysticks by index.
    if (device_type == 0 || device_type == DIDEVTYPE_KEYBOARD)
        go_on = offer(KIND_KEYBOARD, -1);
    if (go_on && (device_type == 0 || device_type == DIDEVTYPE_MOUSE))
        go_on = offer(KIND_MOUSE, -1);
    // The loop checks go_on too, so a stop from the keyboard or mouse also skips every joystick.
    if (device_type == 0 || device_type == DIDEVTYPE_JOYSTICK)
        for (int i = 0; go_on && i < joystick_count(); ++i)
            go_on = offer(KIND_JOYSTICK, i);
    return g.done(DI_OK);
}

// ---- devices

HRESULT IDirectInputDevice::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    gate g = {d3d_call("InputDevice.QueryInterface", "%s", self(this)->kind_name())};
    if (g.failed())
        return g.injected;
    // Both device interfaces lead to the same object, so either one is served by a single
    // di_device.
    if (!same_guid(iid, IID_IDirectInputDeviceA) && !same_guid(iid, IID_IDirectInputDevice2A))
        return DIERR_NOINTERFACE;
    // The reference is added before the pointer is handed out, so the caller must release it.
    AddRef();
    *out = static_cast<IDirectInputDevice2*>(self(this));
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::SetDataFormat(const DIDATAFORMAT* format)
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.SetDataFormat", "%s %u", d->kind_name(),
                       format ? (unsigned)format->dwDataSize : 0u)};
    if (g.failed())
        return g.injected;
    // The format must be the very global for the device's kind; a copy of c_dfDIKeyboard with the
    // same contents is rejected.
    const DIDATAFORMAT* fits[] = {&c_dfDIKeyboard, &c_dfDIMouse, &c_dfDIJoystick};
    if (format != fits[d->kind])
        return DIERR_INVALIDPARAM;
    // The format cannot change while acquired, because GetDeviceState checks sizes against it.
    if (d->acquired)
        return DIERR_ACQUIRED;
    d->format = format;
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::SetCooperativeLevel(HWND window, DWORD flags)
{
    di_device* d = self(this);
    gate g = {
        d3d_call("InputDevice.SetCooperativeLevel", "%s 0x%x", d->kind_name(), (unsigned)flags)};
    if (g.failed())
        return g.injected;
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    // Exactly one of exclusive and nonexclusive and one of foreground and background must be set,
    // with no bits beyond the low four; DISCL_NONEXCLUSIVE | DISCL_BACKGROUND passes.
    if (exclusive == shared || foreground == background || (flags & ~0xFu))
        return DIERR_INVALIDPARAM;
    // A nonexclusive background device may go without a window, since in_foreground never looks at
    // it.
    if ((exclusive || foreground) && !IsWindow(window))
        return DIERR_INVALIDPARAM;
    if (d->acquired)
        return DIERR_ACQUIRED;
    d->window = window;
    d->cooperative_level = flags;
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::SetProperty(DIPROPERTY property, const DIPROPHEADER* header)
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.SetProperty", "%s %u %u %u", d->kind_name(), (unsigned)property,
                       header ? (unsigned)header->dwHow : 0u,
                       header ? (unsigned)header->dwObj : 0u)};
    if (g.failed())
        return g.injected;
    // Every property begins with a full DIPROPHEADER, and its dwSize then tells which larger
    // structure follows.
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER))
        return DIERR_INVALIDPARAM;
    if (property == DIPROP_BUFFERSIZE) {
        // The buffer size applies only to the whole device and must come in a DIPROPDWORD.
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || header->dwObj)
            return DIERR_INVALIDPARAM;
        // Devices are read by their immediate state only: the buffer's size
        // is taken and has nothing to size.
        if (d->acquired)
            return DIERR_ACQUIRED;
        return g.done(DI_OK);
    }
    if (property != DIPROP_RANGE && property != DIPROP_DEADZONE)
        return DIERR_UNSUPPORTED;
    if (d->kind != KIND_JOYSTICK)
        return DIERR_UNSUPPORTED;
    // By default the property covers all six axes; DIPH_BYOFFSET narrows it to the axis at that
    // offset.
    int first = 0, last = JOYSTICK_AXES - 1;
    if (header->dwHow == DIPH_BYOFFSET) {
        if (!valid_axis_offset(header->dwObj, &first))
            return DIERR_OBJECTNOTFOUND;
        last = first;
    } else if (header->dwHow != DIPH_DEVICE || header->dwObj) {
        return DIERR_INVALIDPARAM;
    }
    if (property == DIPROP_RANGE) {
        const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
        // The range must be non-empty: lMin 0 with lMax 0 is refused.
        if (header->dwSize != sizeof(DIPROPRANGE) || range->lMin >= range->lMax)
            return DIERR_INVALIDPARAM;
        for (int axis = first; axis <= last; ++axis) {
            d->range_min[axis] = range->lMin;
            d->range_max[axis] = range->lMax;
        }
    } else {
        const DIPROPDWORD* zone = reinterpret_cast<const DIPROPDWORD*>(header);
        // A dead zone above 10000 is refused, which keeps scale_axis from dividing by zero.
        if (header->dwSize != sizeof(DIPROPDWORD) || zone->dwData > 10000)
            return DIERR_INVALIDPARAM;
        for (int axis = first; axis <= last; ++axis)
            d->dead_zone[axis] = zone->dwData;
    }
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::GetDeviceInfo(DIDEVICEINSTANCE* instance)
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.GetDeviceInfo", "%s", d->kind_name())};
    if (g.failed())
        return g.injected;
    // Unlike EnumDevices, the caller must set dwSize to the full DIDEVICEINSTANCE size first.
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCE))
        return DIERR_INVALIDPARAM;
    describe(instance, d->kind, d->joystick);
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::Acquire()
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.Acquire", "%s", d->kind_name())};
    if (g.failed())
        return g.injected;
    // The data format must be set before acquiring; a device without one cannot be read.
    if (!d->format)
        return DIERR_INVALIDPARAM;
    // A foreground device whose window lacks the focus cannot be acquired.
    if (!d->in_foreground())
        return DIERR_OTHERAPPHASPRIO;
    // A second Acquire changes nothing and does not capture the pointer twice.
    if (d->acquired)
        return g.done(DI_NOEFFECT);
    d->acquired = true;
    // Runs after acquired is set, mirroring release_pointer, which does nothing unless the device
    // is acquired.
    d->take_pointer();
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::Unacquire()
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.Unacquire", "%s", d->kind_name())};
    if (g.failed())
        return g.injected;
    if (!d->acquired)
        return g.done(DI_NOEFFECT);
    // Must come before acquired is cleared, or release_pointer would return early and leave the
    // pointer captured.
    d->release_pointer();
    d->acquired = false;
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice::GetDeviceState(DWORD size, void* data)
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.GetDeviceState", "%s %u", d->kind_name(), (unsigned)size)};
    if (g.failed())
        return g.injected;
    // The size must equal the set format's dwDataSize: 256 for a keyboard, for example.
    if (!data || !d->format || size != d->format->dwDataSize)
        return DIERR_INVALIDPARAM;
    if (!d->acquired)
        return DIERR_NOTACQUIRED;
    // Losing the focus unacquires the device, so after this call further reads return
    // DIERR_NOTACQUIRED until Acquire succeeds again.
    if (!d->in_foreground()) {
        // The window lost the focus: the device lets go and says so once.
        d->release_pointer();
        d->acquired = false;
        return DIERR_INPUTLOST;
    }
    if (d->kind == KIND_KEYBOARD)
        d->read_keyboard(static_cast<BYTE*>(data));
    else if (d->kind == KIND_MOUSE)
        d->read_mouse(static_cast<DIMOUSESTATE*>(data));
    else
        d->read_joystick(static_cast<DIJOYSTATE*>(data));
    return g.done(DI_OK);
}

HRESULT IDirectInputDevice2::Poll()
{
    di_device* d = self(this);
    gate g = {d3d_call("InputDevice.Poll", "%s", d->kind_name())};
    if (g.failed())
        return g.injected;
    if (!d->acquired)
        return DIERR_NOTACQUIRED;
    // Only joysticks need polling; keyboard and mouse report no effect.
    if (d->kind != KIND_JOYSTICK)
        return g.done(DI_NOEFFECT);
    // Asks SDL to refresh every open joystick's state before the next GetDeviceState reads it.
    if (!state().test_mode)
        SDL_JoystickUpdate();
    return g.done(DI_OK);
}

// ---- the test machine

void dinput_set_test_mode(int on)
{
    dinput_state& s = state();
    // The flag is carried across the reset because SDL's subsystem stays started whatever mode is
    // set.
    bool sdl_joysticks = s.sdl_joysticks;
    // Turning test mode on or off clears all test inputs, the joystick count and the capture flag.
    s = dinput_state();
    s.sdl_joysticks = sdl_joysticks;
    s.test_mode = on != 0;
}

void dinput_test_set_joystick_count(int count)
{
    // Out-of-range counts are clamped: -1 gives 0, and a count above the maximum gives the
    // maximum.
    state().joystick_count = count < 0                           ? 0
                             : count > DINPUT_TEST_MAX_JOYSTICKS ? DINPUT_TEST_MAX_JOYSTICKS
                                                                 : count;
}

void dinput_test_set_key(int32_t scan_code, int down)
{
    // Scan codes outside 0 .. 255 are ignored.
    if (scan_code >= 0 && scan_code < 256)
        state().keys[scan_code] = down ? 0x80 : 0;
}

void dinput_test_move_mouse(LONG dx, LONG dy)
{
    // Motion adds up until a mouse read takes it, so two moves of 3 then 4 read as 7.
    state().mouse_dx += dx;
    state().mouse_dy += dy;
}

void dinput_test_set_mouse_button(int button, int down)
{
    if (button >= 0 && button < 4)
        state().mouse_buttons[button] = down ? 0x80 : 0;
}

void dinput_test_set_joystick_axes(int joystick, int x, int y)
{
    if (joystick < 0 || joystick >= DINPUT_TEST_MAX_JOYSTICKS)
        return;
    // Values are held to SDL's raw axis range before scale_axis sees them.
    auto clamp = [](int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; };
    state().joysticks[joystick].x = clamp(x);
    state().joysticks[joystick].y = clamp(y);
}

void dinput_test_set_joystick_button(int joystick, int button, int down)
{
    if (joystick >= 0 && joystick < DINPUT_TEST_MAX_JOYSTICKS && button >= 0 && button < 32)
        state().joysticks[joystick].buttons[button] = down ? 0x80 : 0;
}

void dinput_test_release_all(void)
{
    dinput_state& s = state();
    // Releases every test input but keeps test mode, the joystick count and the capture flag.
    std::memset(s.keys, 0, sizeof s.keys);
    s.mouse_dx = s.mouse_dy = 0;
    std::memset(s.mouse_buttons, 0, sizeof s.mouse_buttons);
    std::memset(s.joysticks, 0, sizeof s.joysticks);
}

int dinput_test_mouse_captured(void)
{
    return state().mouse_captured ? 1 : 0;
}

int dinput_test_attach_sdl_joystick(const char* name, int game_controller, int axes, int buttons)
{
    // Returns -1 when SDL's game-controller subsystem cannot be started.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return -1;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = game_controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    // A game-controller joystick gets SDL's full controller axis and button counts, and the axes
    // and buttons arguments are not used.
    desc.naxes = (Uint16)(game_controller ? SDL_CONTROLLER_AXIS_MAX : axes);
    desc.nbuttons = (Uint16)(game_controller ? SDL_CONTROLLER_BUTTON_MAX : buttons);
    desc.name = name;
    // Returns the new joystick's SDL device index, or -1 on failure.
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The virtual joystick is opened for the change: SDL keeps what was set
// while it stays attached.
void dinput_test_set_sdl_axis(int index, int axis, int value)
{
    // An index that cannot be opened is ignored.
    if (SDL_Joystick* joystick = SDL_JoystickOpen(index)) {
        SDL_JoystickSetVirtualAxis(joystick, axis, (Sint16)value);
        SDL_JoystickClose(joystick);
    }
}

void dinput_test_set_sdl_button(int index, int button, int down)
{
    if (SDL_Joystick* joystick = SDL_JoystickOpen(index)) {
        SDL_JoystickSetVirtualButton(joystick, button, (Uint8)(down ? 1 : 0));
        SDL_JoystickClose(joystick);
    }
}

void dinput_test_detach_sdl_joysticks(void)
{
    // With no joystick subsystem there is nothing to detach, and SDL_NumJoysticks is not called.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return;
    // Walking from the top keeps the remaining indices valid as joysticks are removed.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
        if (SDL_JoystickIsVirtual(i))
            SDL_JoystickDetachVirtual(i);
}
