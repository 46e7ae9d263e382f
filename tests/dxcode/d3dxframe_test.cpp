/*
 * Drives the d3dxframe layer through a recording Direct3D/D3DX layer. Each test reads back the
 * calls that layer logged (d3d_record_*) and makes chosen calls fail (d3d_inject) to check device
 * creation, retries, rebuilds after lost surfaces, full-screen switches, window messages, lights,
 * text and configuration I/O. The Frame fixture gives every test a fresh state, a window wired to
 * frame_proc and defaults set before recording starts. Teardown checks that no Direct3D object
 * outlives the frame. The shared counters and the message queue act as the observable side effects
 * of frame failures and texture callbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d3dutil.h"
#include "d3dxframe.h"
#include "debug.h"
#include "platform/d3d_record.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "test_support.h"
#include "texture_container.h"

namespace {

// The part of the game's window procedure that reaches the frame.
LRESULT frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Activation, size and move reach the frame handlers; every message, those three included,
    // then goes on to DefWindowProc.
    switch (message) {
    case WM_ACTIVATEAPP:
        d3dxframe_on_activate((int32_t)wparam);
        break;
    case WM_SIZE:
        d3dxframe_on_size((int32_t)wparam, (int32_t)lparam);
        break;
    case WM_MOVE:
        // WM_MOVE packs the client x into the low word and y into the high word of lparam; the
        // handler takes them split.
        d3dxframe_on_move(LOWORD(lparam), HIWORD(lparam));
        break;
    default:
        break;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

// Reset to zero in SetUp after the defaults are set; the tests read them to learn how often the
// frame called each texture callback.
int invalidated = 0;
int restored = 0;
// Handed to d3dxframe_set_texture_functs as the first of the pair; returns the running count after
// the call.
int count_invalidate()
{
    return ++invalidated;
}
// The second callback of the pair; tests expect it once per device made anew.
int count_restore()
{
    return ++restored;
}

// A quit message waits, with the exit code 0 that every failure of the
// frame posts.
bool quit_posted()
{
    // Every pending message is removed, not only the quit, so anything queued before WM_QUIT is
    // discarded; a test should call this once per failure it expects.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT)
            return msg.wParam == 0;
    return false;
}

class Frame : public ::testing::Test {
protected:
    // The order matters: state is reset before the window is made, defaults are set before the
    // window is handed over, and recording starts last.
    void SetUp() override
    {
        test_reset_state();
        log = std::make_unique<LogCapture>();
        window = test_make_window("Frame Test Window", frame_proc, 20, 10);
        ASSERT_NE(window, nullptr);
        // Both calls report success with 1; the window is registered only after the defaults,
        // which keep the window field.
        EXPECT_EQ(d3dxframe_set_defaults(), 1);
        EXPECT_EQ(d3dxframe_set_hwnd(window), 1);
        invalidated = restored = 0;
        d3dxframe_set_texture_functs(count_invalidate, count_restore);
        // Recording begins only after setup, so counts such as one D3DXCreateContextEx cover only
        // calls made in the test body.
        d3d_record_start();
    }
    void TearDown() override
    {
        // The frame must release cleanly whether it was never initialised, failed, or was released
        // already, since many tests end in one of those states.
        EXPECT_EQ(d3dxframe_unitialize(), 1);
        // Zero live objects means every interface the frame or the test took was released, which
        // is why tests that take references release them before ending.
        EXPECT_EQ(d3d_live_objects(), 0) << "objects left after the frame was released";
        win32_reset();
    }

    void start()
    {
        // The window is shown before initialising, as every test that creates a device does.
        ShowWindow(window, SW_SHOW);
        ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    }
    DWORD render_state(DWORD type)
    {
        // Preset so that a failed GetRenderState leaves an obviously wrong value instead of
        // matching an expectation by chance.
        DWORD value = 0xDEAD;
        d3dx_globals.device->GetRenderState(type, &value);
        return value;
    }
    DWORD stage_state(DWORD type)
    {
        // Same sentinel for texture stage 0 reads.
        DWORD value = 0xDEAD;
        d3dx_globals.device->GetTextureStageState(0, type, &value);
        return value;
    }
    void feed(platform_event event)
    {
        // win32_feed_event must accept the event; the loop then dispatches every pending message
        // so frame_proc has reached the frame before the assertions that follow.
        ASSERT_EQ(win32_feed_event(window, &event), 1);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    HWND window = nullptr;
    std::unique_ptr<LogCapture> log;
};

TEST_F(Frame, InitializeMakesTheDeviceWithTheDefaultStates)
{
    start();
    EXPECT_EQ(d3dx_globals.bInitialized, 1);
    // A device made and initialised counts as ready for frames.
    EXPECT_EQ(d3dxframe_is_ready(), 1);
    ASSERT_NE(d3dx_globals.device, nullptr);
    EXPECT_EQ(render_state(D3DRENDERSTATE_LIGHTING), 1u);
    EXPECT_EQ(render_state(D3DRENDERSTATE_SHADEMODE), (DWORD)D3DSHADE_GOURAUD);
    EXPECT_EQ(render_state(D3DRENDERSTATE_SPECULARENABLE), 0u);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(render_state(D3DRENDERSTATE_TEXTUREPERSPECTIVE), 1u);
    EXPECT_EQ(render_state(D3DRENDERSTATE_CULLMODE), (DWORD)D3DCULL_CCW);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ANTIALIAS), (DWORD)D3DANTIALIAS_NONE);
    EXPECT_EQ(stage_state(D3DTSS_MAGFILTER), (DWORD)D3DTFG_LINEAR);
    EXPECT_EQ(stage_state(D3DTSS_MINFILTER), (DWORD)D3DTFN_LINEAR);
    // One texture stage, the texture modulated by the diffuse colour.
    EXPECT_EQ(stage_state(D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(stage_state(D3DTSS_COLORARG1), (DWORD)D3DTA_TEXTURE);
    EXPECT_EQ(stage_state(D3DTSS_COLORARG2), (DWORD)D3DTA_DIFFUSE);
    DWORD second = 0;
    d3dx_globals.device->GetTextureStageState(1, D3DTSS_COLOROP, &second);
    // Stage 1's colour operation is disabled, so only stage 0 takes part.
    EXPECT_EQ(second, (DWORD)D3DTOP_DISABLE);
    D3DMATERIAL7 material;
    d3dx_globals.device->GetMaterial(&material);
    // The default material: power 50 with full green specular.
    EXPECT_EQ(material.power, 50.0f);
    EXPECT_EQ(material.specular.g, 1.0f);
    // A fresh initialise turns light allocation on.
    EXPECT_EQ(d3dx_globals.bAllocateLights, 1);
    // Every default is set on the device, in its order, whatever a new
    // device may hold already.
    std::vector<std::string> settings;
    // Scans from the first clear-colour set to the end of the record, keeping only clear-colour
    // and device Set lines; comparing whole vectors checks the order and that nothing else was set
    // in between.
    for (int i = d3d_record_find("Context.SetClearColor", 0); i >= 0 && i < d3d_record_count();
         ++i) {
        const std::string line = d3d_record_get(i);
        if (line.rfind("Context.SetClearColor", 0) == 0 || line.rfind("Device.Set", 0) == 0)
            settings.push_back(line);
    }
    const std::vector<std::string> expected = {
        "Context.SetClearColor 0x00000000",   "Device.SetRenderState 137 1",
        "Device.SetRenderState 29 0",         "Device.SetRenderState 7 1",
        "Device.SetRenderState 4 1",          "Device.SetRenderState 9 2",
        "Device.SetRenderState 22 3",         "Device.SetRenderState 2 0",
        "Device.SetTextureStageState 0 16 2", "Device.SetTextureStageState 0 17 2",
        "Device.SetTextureStageState 0 2 2",  "Device.SetTextureStageState 0 3 0",
        "Device.SetTextureStageState 0 1 4",  "Device.SetMaterial"};
    EXPECT_EQ(settings, expected);
    // The exact argument line for the default windowed 640 x 480 creation; the full-screen
    // creation later differs in the second field and in the size.
    EXPECT_EQ(d3d_record_count_of("D3DXCreateContextEx -1 0x0 16 -1 -1 0 -1 640 480 -1"), 1);
    // The game font's resource is added once per initialise.
    EXPECT_EQ(d3d_record_count_of("Font.AddResource gamefont.ttf"), 1);
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(Frame, AContextThatCannotBeMadeIsRetriedOnceWithTheDefaults)
{
    ShowWindow(window, SW_SHOW);
    d3dx_globals.m_bIsFullscreen = 1;
    // No display mode has this width, so the first creation fails with D3DXERR_INVALIDMODE.
    d3dx_globals.fullscreen_width = 1000;  // no such display mode
    d3dx_globals.fullscreen_bitdepth = 32;
    d3dx_globals.gamma = 1.5f;
    // A height left from a larger mode, which the retry must put back.
    d3dx_globals.font_height = 38;  // a font made for 1024 x 768
    // Initialise still succeeds because the retry with defaults works; only the log shows the
    // first failure.
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    std::vector<std::string> expected = {
        "Failed D3DXCreateContextEx - retrying with default values. ",
        "\tError text was D3DXERR_INVALIDMODE"};
    EXPECT_EQ(log->errors(), expected);
    // Every setting touched above is back at its default: windowed, 640 wide, 16 bits, gamma 2.2
    // and a font height of 24 for a height of 480.
    EXPECT_EQ(d3dx_globals.m_bIsFullscreen, 0);
    EXPECT_EQ(d3dx_globals.fullscreen_width, 640);
    EXPECT_EQ(d3dx_globals.fullscreen_bitdepth, 16);
    EXPECT_FLOAT_EQ(d3dx_globals.gamma, 2.2f);
    EXPECT_EQ(d3dx_globals.font_height, 24);
    // Exactly two attempts are made: the configured one and a single retry.
    EXPECT_EQ(d3d_record_count_of("D3DXCreateContextEx"), 2);
}

// Windowed Width/Height of 1 1 in the configuration made one flat square: a
// window too small to show the game is refused as 0 x 0 and negative sizes
// are, with a line, and the frame falls back to its defaults.
TEST_F(Frame, BuffersTooSmallToShowTheGameAreRefused)
{
    ShowWindow(window, SW_SHOW);
    const struct {
        int32_t width, height;
        const char* error;
    } cases[] = {
        {1, 1, "Buffers of 1 x 1 are too small to show the game (at least 320 x 200)."},
        {319, 480, "Buffers of 319 x 480 are too small to show the game (at least 320 x 200)."},
        {640, 199, "Buffers of 640 x 199 are too small to show the game (at least 320 x 200)."},
        {0, 0, "Buffers of 0 x 0 are too small to show the game (at least 320 x 200)."},
        {-5, 480, "Buffers of -5 x 480 are too small to show the game (at least 320 x 200)."},
        {100000, 600, "Buffers of 100000 x 600 are too large to make (at most 8192 x 8192)."},
        {800, 8193, "Buffers of 800 x 8193 are too large to make (at most 8192 x 8192)."},
    };
    for (const auto& c : cases) {
        // Log and defaults are reset each round so the previous case's retry cannot leak its
        // values into this one.
        log->clear();
        d3dxframe_set_defaults();
        d3dx_globals.windowed_width = c.width;
        d3dx_globals.windowed_height = c.height;
        ASSERT_EQ(d3dxframe_initialize(window), S_OK) << c.width;
        // Three lines per case: the size refusal, the failed creation it turns into (reported as
        // D3DXERR_INVALIDPARAMETER), then the retry.
        EXPECT_EQ(log->errors(),
                  (std::vector<std::string>{
                      c.error, "Failed D3DXCreateContextEx - retrying with default values. ",
                      "\tError text was D3DXERR_INVALIDPARAMETER"}));
        // After the retry the buffers are the default 640 x 480 whatever size was refused.
        EXPECT_EQ(d3dxframe_get_render_width(), 640) << c.width;
        EXPECT_EQ(d3dxframe_get_render_height(), 480) << c.width;
        // Released so the next case starts from nothing.
        d3dxframe_unitialize();
    }
    d3dxframe_set_defaults();
    d3dx_globals.windowed_width = 320;
    d3dx_globals.windowed_height = 200;
    log->clear();
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    EXPECT_TRUE(log->errors().empty()) << "the smallest size shows the game";
    // The smallest accepted size reaches creation unchanged as 320 x 200.
    EXPECT_GE(d3d_record_find("D3DXCreateContextEx -1 0x0 16 -1 -1 0 -1 320 200", 0), 0);
}

TEST_F(Frame, ASecondFailureIsReturned)
{
    // Two failures in a row cover the first attempt and its retry.
    d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
    // With both attempts failed, initialise returns the creation error itself rather than S_OK.
    EXPECT_EQ(d3dxframe_initialize(window), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
    // Four lines: the two retry lines, then the two abort lines checked below.
    ASSERT_EQ(log->errors().size(), 4u);
    EXPECT_EQ(log->errors()[2], "Failed D3DXCreateContextEx with default values - aborting.... ");
    EXPECT_EQ(log->errors()[3], "\tError text was D3DXERR_NODIRECT3DDEVICEAVAILABLE");
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
    EXPECT_EQ(d3d_record_count_of("D3DXCreateContextEx"), 2);
}

TEST_F(Frame, LostSurfacesRecreateTheDeviceWithTexturesProjectionAndFont)
{
    start();
    win_matrix44 projection;
    // The projection is set before the loss so the rebuild can be checked for restoring it.
    d3dxframe_build_projection_matrix(&projection, 1.0f, 0.75f, 1.0f, 4000.0f);
    d3dxframe_set_projection_transform(&projection);
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_POINT;
    // Takes light index 0 as a new light.
    d3dxframe_set_dynamic_light_color(light, -1);
    // With allocation off, the rebuild is expected to keep index 0 in use rather than hand out
    // indices afresh.
    d3dxframe_set_light_allocation(0);
    IDirect3DDevice7* old_device = d3dx_globals.device;

    // A normal frame returns 0 and presents once.
    EXPECT_EQ(d3dxframe_update_frame(1), 0);
    EXPECT_EQ(d3d_recorded_present_count(), 1);
    EXPECT_EQ(d3d_record_count_of("Context.UpdateFrame 0x0"), 1)
        << "presented as D3DX does by default";

    // ShowCursor returns the new count, so hiding and adding one reads the current count; showing
    // again puts it back.
    const int cursor = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    d3d_inject("Context.UpdateFrame", DDERR_SURFACELOST, 0, 1);
    // The lost-surface error is returned to the caller even though the device is rebuilt within
    // the same call.
    EXPECT_EQ(d3dxframe_update_frame(0), DDERR_SURFACELOST);
    // The count is the earlier one plus one shown by the rebuild, plus one for this ShowCursor
    // call.
    EXPECT_EQ(ShowCursor(TRUE), cursor + 2) << "the window shows the pointer again";
    // One creation for start and one for the rebuild.
    EXPECT_EQ(d3d_record_count_of("D3DXCreateContextEx"), 2);
    EXPECT_NE(d3dx_globals.device, nullptr);
    // Each texture callback runs exactly once for the one rebuild.
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(restored, 1);
    D3DMATRIX now;
    d3dx_globals.device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &now);
    // A built projection has -1 at this entry, where the identity has 0, so the projection set
    // before the loss is on the new device.
    EXPECT_EQ(now.m[2][3], -1.0f);
    EXPECT_NE(d3dx_globals.hFont, nullptr);
    EXPECT_EQ(d3dx_globals.bAllocateLights, 0) << "the lights keep their indices";
    EXPECT_EQ(d3dx_globals.light_in_use[0], 1);
    (void)old_device;

    // With no injected failure left, the next frame presents as normal.
    EXPECT_EQ(d3dxframe_update_frame(0), 0);  // the next frame presents normally
    EXPECT_EQ(d3d_recorded_present_count(), 2);
}

// Whichever way another program holds the display, the cursor is shown
// (windowed) or hidden (full screen) as after a rebuild, yet nothing is
// rebuilt.
TEST_F(Frame, LostSurfacesWhileAnotherProgramHoldsTheDisplayRebuildNothing)
{
    start();
    // Reads the cursor display count and leaves it unchanged.
    auto cursor_count = [] {
        int count = ShowCursor(FALSE) + 1;
        ShowCursor(TRUE);
        return count;
    };
    for (int full_screen : {0, 1}) {
        if (full_screen) {
            ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
        }
        ASSERT_EQ(d3dx_globals.m_bIsFullscreen, full_screen);
        // Both cooperative-level results mean another program holds the display, and each is tried
        // in both modes.
        for (HRESULT held : {DDERR_NOEXCLUSIVEMODE, DDERR_EXCLUSIVEMODEALREADYSET}) {
            SCOPED_TRACE(std::string(full_screen ? "full screen, " : "windowed, ") +
                         d3dutil_get_error_string(held));
            int contexts = d3d_record_count_of("D3DXCreateContextEx");
            int cursor = cursor_count();
            // A busy surface makes the frame ask the cooperative level, which then reports the
            // display as held.
            d3d_inject("Context.UpdateFrame", DDERR_SURFACEBUSY, 0, 1);
            d3d_inject("DirectDraw.TestCooperativeLevel", held, 0, 1);
            // The frame swallows the error and returns 0 without rebuilding.
            EXPECT_EQ(d3dxframe_update_frame(0), 0);
            EXPECT_EQ(d3d_record_count_of("D3DXCreateContextEx"), contexts);
            EXPECT_EQ(d3dx_globals.bInitialized, 1);
            // The count moves by exactly one: down in full screen, up in a window.
            EXPECT_EQ(cursor_count(), cursor + (full_screen ? -1 : 1)) << "the cursor";
        }
    }
}

TEST_F(Frame, AFailedRecreationEndsTheProgram)
{
    start();
    d3d_inject("Context.UpdateFrame", DDERR_SURFACELOST, 0, 1);
    // Both the rebuild and its retry fail.
    d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
    // The creation error is returned and the frame is left without a device.
    EXPECT_EQ(d3dxframe_update_frame(0), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
    EXPECT_TRUE(quit_posted());
    // Without a device update_frame returns 0 and presents nothing.
    EXPECT_EQ(d3dxframe_update_frame(0), 0);  // nothing to present

    // The same for a switch to full screen whose device cannot be made.
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    log->clear();
    d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
    // The switch reports failure with 0 once both creations fail.
    EXPECT_EQ(d3dxframe_toggle_fullscreen(), 0);
    EXPECT_EQ(log->errors().back(), "Failed to initialize D3DX.");
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
    EXPECT_FALSE(d3dxframe_is_ready());
    EXPECT_TRUE(quit_posted());
}

TEST_F(Frame, ToggleFullScreenRecreatesTheDeviceAndPlacesTheWindow)
{
    // Before initialising, the switch reports success and changes no mode.
    EXPECT_EQ(d3dxframe_toggle_fullscreen(), 1);  // not initialised: nothing changes
    EXPECT_EQ(d3dx_globals.m_bIsFullscreen, 0);

    start();
    d3dx_globals.fullscreen_width = 800;
    d3dx_globals.fullscreen_height = 600;
    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    EXPECT_EQ(d3dx_globals.m_bIsFullscreen, 1);
    // WS_VISIBLE is masked off so that only the style chosen for full screen is compared.
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE) & ~(LONG_PTR)WS_VISIBLE,
              (LONG_PTR)(WS_POPUP | WS_BORDER | WS_SYSMENU));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 640);  // the window is 640 x 480 whatever the mode
    // The creation line now carries 0x1 in its second field and the 800 x 600 mode.
    EXPECT_EQ(d3d_record_find("D3DXCreateContextEx -1 0x1 16 -1 -1 0 -1 800 600", 0) >= 0, true);
    EXPECT_EQ(d3dxframe_get_render_width(), 800);
    // The font height follows the 600-pixel mode: 600 / 20 = 30, as 480 gives 24.
    EXPECT_EQ(d3dx_globals.font_height, 30);
    // The restore callback ran once, for the one new device.
    EXPECT_EQ(restored, 1);

    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    EXPECT_EQ(d3dx_globals.m_bIsFullscreen, 0);
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE) & ~(LONG_PTR)WS_VISIBLE,
              (LONG_PTR)WS_OVERLAPPEDWINDOW);
    GetWindowRect(window, &rect);
    // The window returns to its place from before full screen: x 20 as test_make_window placed it,
    // and 20 + 640 = 660 on the right.
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.right, 660);
    EXPECT_EQ(d3dxframe_get_render_width(), 640);
    EXPECT_TRUE(log->errors().empty());
}

// A game that started full screen has no window place yet: back in a window,
// the window takes the windowed size where it stands, its frame around it.
TEST_F(Frame, AGameStartedFullScreenOpensItsWindowAtTheWindowedSize)
{
    ShowWindow(window, SW_SHOW);
    // Gives the window a frame, so the client matches the windowed size only if the window is
    // sized as client plus frame.
    win32_set_window_frame(window, 4, 24, 4, 4);
    d3dx_globals.m_bIsFullscreen = 1;
    // An empty rectangle means no window place has been remembered.
    d3dx_globals.window_rect = {};
    d3dx_globals.windowed_width = 700;
    d3dx_globals.windowed_height = 500;
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 700);
    EXPECT_EQ(client.bottom, 500);
    EXPECT_EQ(d3dxframe_get_render_width(), 700);
}

TEST_F(Frame, AFailedClearBeforeTheSwitchEndsTheProgram)
{
    start();
    // The switch clears the buffers first; one failed clear is enough to stop it.
    d3d_inject("Context.Clear", D3DXERR_NOTEXTURE, 0, 1);
    EXPECT_EQ(d3dxframe_toggle_fullscreen(), 0);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed Clear call."});
    // The frame is left inactive and without a device, and a quit is posted.
    EXPECT_EQ(d3dx_globals.bActive, 0);
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
    EXPECT_TRUE(quit_posted());
}

// A D3DX error is shown in a box over the desktop; the game goes on after it.
TEST_F(Frame, ADirectXErrorIsShownInABoxAndTheGameGoesOn)
{
    start();
    // Scripts one message box to be answered with IDOK.
    win32_message_box_script(1, IDOK);
    // Full screen, so the flip to the desktop surface is needed for the box to show.
    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    int cursor = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    EXPECT_EQ(d3dxframe_display_error(DDERR_OUTOFMEMORY), 1);
    ASSERT_EQ(win32_message_box_count(), 1);
    const char* text = nullptr;
    const char* caption = nullptr;
    ASSERT_NE(win32_message_box_get(0, nullptr, &text, &caption, nullptr), 0);
    EXPECT_STREQ(caption, "D3DX Error");
    // The text carries the HRESULT in hex; DDERR_OUTOFMEMORY has the value of E_OUTOFMEMORY,
    // 0x8007000E.
    EXPECT_STREQ(text, "DirectX result 0x8007000E");
    EXPECT_EQ(d3d_record_count_of("DirectDraw.FlipToGDISurface"), 1) << "the box over the desktop";
    // After the box the frame is ready for frames again.
    EXPECT_TRUE(d3dxframe_is_ready());
    EXPECT_EQ(ShowCursor(TRUE), cursor + 1) << "shown for the box, hidden again after it";
    // Clears the script so later boxes are not answered from it.
    win32_message_box_script(0, 0);
}

// A resized window keeps the buffers' size and shape: the picture shows
// between bars, and the pointer maps through the rectangle it fills.
TEST_F(Frame, SizeMessagesKeepTheBuffersAndMinimisingStopsFrames)
{
    start();
    // Font count after start; later counts are measured from it.
    int fonts_made = d3d_record_count_of("Font.Create");
    feed({PLATFORM_EVENT_SIZE_CHANGED, 1024, 600, nullptr, 0, 0, 0, 0});
    // The buffers are shown again at their own 640 x 480 rather than resized to the client.
    EXPECT_EQ(d3d_record_count_of("Context.Resize 640 480"), 1) << "shown anew, same size";
    EXPECT_EQ(d3d_record_count_of("Context.Resize 1024 600"), 0);
    EXPECT_EQ(d3dxframe_get_render_width(), 640);
    EXPECT_EQ(d3dxframe_get_render_height(), 480);
    // A size message does not change the configured windowed size.
    EXPECT_EQ(d3dx_globals.windowed_width, 640) << "the size the next start opens at";
    EXPECT_EQ(d3dx_globals.windowed_height, 480);
    EXPECT_EQ(d3dx_globals.font_height, 24);
    RECT remembered = d3dx_globals.window_rect;
    // The remembered window place takes the new 1024 width even though the buffers keep theirs.
    EXPECT_EQ(remembered.right - remembered.left, 1024);
    // 640 x 480 fills 800 x 600 of the 1024 x 600 client, from x 112.
    const struct {
        int32_t x, y, render_x, render_y;
    } points[] = {{112, 0, 0, 0}, {512, 300, 320, 240}, {911, 599, 639, 479}, {50, 10, -49, 8}};
    for (const auto& p : points) {
        int32_t x = p.x, y = p.y;
        ASSERT_EQ(d3dxframe_client_to_render(&x, &y), 1);
        EXPECT_EQ(x, p.render_x) << p.x << "," << p.y;
        EXPECT_EQ(y, p.render_y) << p.x << "," << p.y;
    }
    // A move message is accepted with 1.
    EXPECT_EQ(d3dxframe_on_move(30, 40), 1);

    feed({PLATFORM_EVENT_MINIMIZED, 0, 0, nullptr, 0, 0, 0, 0});
    // Minimised, the frame is not ready for frames.
    EXPECT_FALSE(d3dxframe_is_ready());
    EXPECT_EQ(d3dxframe_on_size(SIZE_MINIMIZED, 0), 1);
    // The font count is one above the start, from the resize, and minimising made none.
    EXPECT_EQ(d3d_record_count_of("Font.Create"), fonts_made + 1);  // not made again

    feed({PLATFORM_EVENT_RESTORED, 0, 0, nullptr, 0, 0, 0, 0});
    EXPECT_TRUE(d3dxframe_is_ready());
    // Restoring shows the buffers again at 640 x 480, a second time.
    EXPECT_EQ(d3d_record_count_of("Context.Resize 640 480"), 2);

    int resizes = d3d_record_count_of("Context.Resize");
    // A client of zero width leaves the buffers alone and keeps the frame active.
    EXPECT_EQ(d3dxframe_on_size(SIZE_RESTORED, MAKELPARAM(0, 600)), 1);
    EXPECT_EQ(d3d_record_count_of("Context.Resize"), resizes);
    EXPECT_EQ(d3dx_globals.bActive, 1);
    EXPECT_EQ(d3d_record_count_of("Font.Create"), fonts_made + 3);

    d3d_inject("Context.Resize", D3DXERR_INVALIDPARAMETER, 0, 1);
    // A resize failure returns 0, logs one line, releases the device and posts a quit.
    EXPECT_EQ(d3dxframe_on_size(SIZE_RESTORED, MAKELPARAM(700, 500)), 0);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed Resize call."});
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
    EXPECT_TRUE(quit_posted());
}

// Before the device, in full screen, the render size is the configured mode:
// a pointer cannot be mapped onto a mode of no size, and is onto one of a
// single pixel's width or height.
TEST_F(Frame, APointerIsNotMappedOntoNoPicture)
{
    ShowWindow(window, SW_SHOW);
    d3dx_globals.m_bIsFullscreen = 1;
    const struct {
        int32_t width, height;
        int mapped;
    } modes[] = {{0, 480, 0}, {640, 0, 0}, {1, 480, 1}, {640, 1, 1}, {640, 480, 1}};
    for (const auto& mode : modes) {
        d3dx_globals.fullscreen_width = mode.width;
        d3dx_globals.fullscreen_height = mode.height;
        int32_t x = 100, y = 50;
        // The mapping reports 1 when done and 0 when refused.
        EXPECT_EQ(d3dxframe_client_to_render(&x, &y), mode.mapped)
            << mode.width << " x " << mode.height;
        // A refused mapping leaves the coordinates untouched.
        if (!mode.mapped) {
            EXPECT_EQ(x, 100);
            EXPECT_EQ(y, 50);
        }
    }

    // Nor onto a window of no width or no height.
    start();
    for (int side : {0, 1}) {
        // Side 0 makes a window of zero width, side 1 one of zero height.
        SetWindowPos(window, nullptr, 0, 0, side ? 640 : 0, side ? 0 : 480, SWP_NOMOVE);
        RECT client = {};
        GetClientRect(window, &client);
        // Confirms that the client really has no size on that side before the mapping is checked.
        ASSERT_EQ(side ? client.bottom : client.right, 0);
        int32_t x = 100, y = 50;
        EXPECT_EQ(d3dxframe_client_to_render(&x, &y), 0) << side;
    }
}

TEST_F(Frame, TheWindowOpensAtTheWindowedSizeWhereThatCanBeShown)
{
    // The setter stores the size as given.
    EXPECT_EQ(d3dxframe_set_windowed_size(800, 600), 1);
    EXPECT_EQ(d3dx_globals.windowed_width, 800);
    const struct {
        int32_t fullscreen, width, height, opens_width, opens_height;
    } cases[] = {{0, 800, 600, 800, 600},  {0, 1000, 500, 1000, 500},  {1, 800, 600, 640, 480},
                 {0, 100, 600, 640, 480},  {0, 800, 100, 640, 480},    {0, 100000, 600, 640, 480},
                 {0, 800, -600, 640, 480}, {0, 800, 100000, 640, 480}, {0, 8192, 8192, 8192, 8192},
                 {0, 8193, 600, 640, 480}, {0, 320, 200, 320, 200}};
    for (const auto& c : cases) {
        d3dx_globals.m_bIsFullscreen = c.fullscreen;
        d3dx_globals.windowed_width = c.width;
        d3dx_globals.windowed_height = c.height;
        // Pre-zeroed so a call that writes nothing shows up as a mismatch.
        int32_t width = 0, height = 0;
        d3dxframe_get_window_size(&width, &height);
        EXPECT_EQ(width, c.opens_width) << c.width << " x " << c.height;
        EXPECT_EQ(height, c.opens_height) << c.width << " x " << c.height;
    }
}

TEST_F(Frame, ActivationMattersOnlyInFullScreen)
{
    start();
    // Activated in a window, the game shows the pointer.
    auto cursor = [] {
        // Reads the count from the shown side and puts it back, the mirror of the lambdas in the
        // tests above.
        int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        return count;
    };
    const int shown = cursor();
    // Activating in a window shows the pointer once.
    EXPECT_EQ(d3dxframe_activate(), 1);
    EXPECT_EQ(cursor(), shown + 1);
    EXPECT_EQ(d3dxframe_on_activate(0), 1);
    // In a window, a deactivation message leaves the pointer as it was.
    EXPECT_EQ(cursor(), shown + 1) << "windowed: activation changes nothing";
    feed({PLATFORM_EVENT_FOCUS_LOST, 0, 0, nullptr, 0, 0, 0, 0});
    // Losing focus in a window does not stop frames.
    EXPECT_TRUE(d3dxframe_is_ready());  // windowed: frames go on

    feed({PLATFORM_EVENT_FOCUS_GAINED, 0, 0, nullptr, 0, 0, 0, 0});
    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    feed({PLATFORM_EVENT_FOCUS_LOST, 0, 0, nullptr, 0, 0, 0, 0});
    // In full screen, losing focus stops frames and flips once to the desktop surface.
    EXPECT_FALSE(d3dxframe_is_ready());
    EXPECT_EQ(d3d_record_count_of("DirectDraw.FlipToGDISurface"), 1);
    feed({PLATFORM_EVENT_FOCUS_GAINED, 0, 0, nullptr, 0, 0, 0, 0});
    // Gaining focus again makes the frame ready.
    EXPECT_TRUE(d3dxframe_is_ready());

    // In full screen a size message (a minimised window) stops no frames
    // and resizes nothing.
    int resizes = d3d_record_count_of("Context.Resize");
    EXPECT_EQ(d3dxframe_on_size(SIZE_MINIMIZED, 0), 1);
    EXPECT_TRUE(d3dxframe_is_ready());
    EXPECT_EQ(d3dxframe_on_size(SIZE_RESTORED, MAKELPARAM(800, 600)), 1);
    // Neither size message resized the buffers in full screen.
    EXPECT_EQ(d3d_record_count_of("Context.Resize"), resizes);
    EXPECT_EQ(d3dxframe_deactivate(), 1);
    // An explicit deactivate stops frames even in full screen.
    EXPECT_FALSE(d3dxframe_is_ready());
}

TEST_F(Frame, FontHeightFollowsTheRenderSize)
{
    // A device made and released: its buffers no longer size anything.
    start();
    // With the device gone, the font height comes from the window's size.
    d3dxframe_unitialize();
    const struct {
        int width, height, font_height;
    } cases[] = {{640, 480, 24}, {800, 600, 30}, {1024, 768, 38}};
    for (const auto& c : cases) {
        SetWindowPos(window, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE);
        d3dxframe_create_game_font();
        EXPECT_EQ(d3dx_globals.font_height, c.font_height) << c.width;
    }
    const int removed = d3d_record_count_of("Font.RemoveResource gamefont.ttf");
    const int ended = d3d_record_count_of("D3DXUninitialize");
    // Releasing a frame that was released already still removes the font resource and ends D3DX
    // once more, and forgets the font.
    d3dxframe_unitialize();
    EXPECT_EQ(d3dx_globals.hFont, nullptr);
    EXPECT_EQ(d3d_record_count_of("Font.RemoveResource gamefont.ttf"), removed + 1);
    EXPECT_EQ(d3d_record_count_of("D3DXUninitialize"), ended + 1);
}

TEST_F(Frame, DynamicLightsTakeTheLowestFreeIndex)
{
    start();
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_PARALLELPOINT;
    light.dcvDiffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    light.dvAttenuation0 = 5.0f;
    // Ten lights take indices 0 through 9 in order.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, -1), i);
    // An eleventh finds no free index, returns -1 and logs once.
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, -1), -1);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{"Unable to set dynamic light color - all lights in use! "});

    D3DLIGHT7 set = {};
    // The stored light differs from the one given: a point light with attenuation 1 and zero
    // diffuse alpha, though a parallel point light with attenuation 5 and alpha 1 was passed.
    d3dx_globals.device->GetLight(9, &set);
    EXPECT_EQ(set.dltType, (DWORD)D3DLIGHT_POINT);
    EXPECT_EQ(set.dvAttenuation0, 1.0f);
    EXPECT_EQ(set.dcvDiffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(set.dcvDiffuse.r, 0.8f);  // a new light is not scaled

    EXPECT_EQ(d3dxframe_disable_dynamic_light(3), 1);
    BOOL enabled = TRUE;
    d3dx_globals.device->GetLightEnable(3, &enabled);
    EXPECT_FALSE(enabled);
    // Indices run 0 to 9, so 10 and -1 are refused with a log line.
    EXPECT_EQ(d3dxframe_disable_dynamic_light(10), 0);
    EXPECT_EQ(log->errors().back(), "invalid index: 10");
    EXPECT_EQ(d3dxframe_disable_dynamic_light(-1), 0);
    EXPECT_EQ(log->errors().back(), "invalid index: -1");
    // A light the device will not turn off stays in use.
    d3d_inject("Device.LightEnable", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(d3dxframe_disable_dynamic_light(4), 0);
    EXPECT_EQ(log->errors().back(), "Failed LightEnable.");
    EXPECT_EQ(d3dx_globals.light_in_use[4], 1);

    // Allocation off and diffuse colours scaled by half from here on.
    d3dxframe_set_light_allocation(0);
    d3dxframe_set_light_scale(0.5f);
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, 5), 5);  // an update keeps its index
    // Index 3, freed above, is the lowest free one.
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, -1), 3) << "a new light, the free index";
    d3dxframe_disable_dynamic_light(3);
    // One the device will not turn on is not handed out; its index stays taken.
    d3d_inject("Device.LightEnable", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, -1), -1);
    EXPECT_EQ(log->errors().back(), "Failed LightEnable.");
    EXPECT_EQ(d3dx_globals.light_in_use[3], 1);
    // Frees index 3 again.
    d3dxframe_disable_dynamic_light(3);
    d3dx_globals.device->GetLight(5, &set);
    // The update of light 5 was scaled: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(set.dcvDiffuse.r, 0.4f);

    // SetLight failure; only the start of the message is compared.
    d3d_inject("Device.SetLight", MAKE_DDHRESULT(750), 0, 1);
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, 5), -1);
    EXPECT_EQ(log->errors().back().rfind("Failed d3dxframe_set_dynamic_light_color. ", 0), 0u);

    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);  // the lights keep their indices
    // The switch keeps allocation off.
    EXPECT_EQ(d3dx_globals.bAllocateLights, 0);
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, 7), 7);
    // Index 3, freed after the failed enable, stays free across the rebuild.
    EXPECT_EQ(d3dx_globals.light_in_use[3], 0);

    // A device made from nothing has every light free.
    d3dxframe_unitialize();
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, -1), 0);
    EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, -1), 1);
}

// A device made anew (Alt+Enter, F2, lost surfaces) has everything the scene
// had set on the old one: a level script sets its ambient light and fog once,
// and the yard went dark after a switch to full screen.
TEST_F(Frame, TheScenesStatesAndLightsOutliveTheDevice)
{
    const struct {
        const char* how;
        std::function<void()> make_anew;
    } ways[] = {
        {"full screen and back",
         [] { d3dxframe_toggle_fullscreen(), d3dxframe_toggle_fullscreen(); }},
        {"lost surfaces",
         [] {
             d3d_inject("Context.UpdateFrame", DDERR_SURFACELOST, 0, 1);
             d3dxframe_update_frame(0);
         }},
    };
    start();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Each state below is set on the old device before it is replaced.
        d3dxframe_set_ambient_light(40, 50, 60);
        d3dxframe_set_render_state(D3DRENDERSTATE_FOGENABLE, 1);
        d3dxframe_set_render_state(D3DRENDERSTATE_FOGCOLOR, 0x123456);
        // The first and the last state the device has are kept too.
        d3dxframe_set_render_state(1, 0x11);
        d3dxframe_set_render_state(D3D_RENDER_STATE_COUNT - 1, 0x22);
        D3DLIGHT7 light = {};
        light.dltType = D3DLIGHT_DIRECTIONAL;
        light.dcvDiffuse = {0.5f, 0.25f, 1.0f, 1.0f};
        // Lights start from index 0 because the previous round freed them.
        ASSERT_EQ(d3dxframe_set_dynamic_light_color(light, -1), 0);
        ASSERT_EQ(d3dxframe_set_dynamic_light_color(light, -1), 1);
        // Light 1 stays allocated but disabled, to check that a disabled light comes back
        // disabled.
        d3dxframe_disable_dynamic_light(1);
        d3dxframe_set_light_allocation(0);
        // Baseline, so the check below proves that a device was made anew.
        int made = d3d_record_count_of("D3DXCreateContextEx");

        way.make_anew();
        ASSERT_GT(d3d_record_count_of("D3DXCreateContextEx"), made);
        // (40, 50, 60) at scale 1 packs as 0x28, 0x32, 0x3C under a full 0xFF alpha.
        EXPECT_EQ(render_state(D3DRENDERSTATE_AMBIENT), 0xFF28323Cu);
        EXPECT_EQ(render_state(D3DRENDERSTATE_FOGENABLE), 1u);
        EXPECT_EQ(render_state(D3DRENDERSTATE_FOGCOLOR), 0x123456u);
        EXPECT_EQ(render_state(1), 0x11u);
        EXPECT_EQ(render_state(D3D_RENDER_STATE_COUNT - 1), 0x22u);
        EXPECT_EQ(render_state(D3DRENDERSTATE_LIGHTING), 1u) << "as the settings say";
        D3DLIGHT7 kept = {};
        // Each flag starts opposite to what is expected, so a read that writes nothing fails the
        // checks.
        BOOL enabled[2] = {TRUE, FALSE};
        ASSERT_EQ(d3dx_globals.device->GetLight(0, &kept), D3D_OK);
        EXPECT_FLOAT_EQ(kept.dcvDiffuse.g, 0.25f);
        ASSERT_EQ(d3dx_globals.device->GetLight(1, &kept), D3D_OK);
        EXPECT_FLOAT_EQ(kept.dcvDiffuse.g, 0.25f);
        d3dx_globals.device->GetLightEnable(0, &enabled[0]);
        d3dx_globals.device->GetLightEnable(1, &enabled[1]);
        EXPECT_TRUE(enabled[0]);
        EXPECT_FALSE(enabled[1]);
        EXPECT_EQ(d3dxframe_set_dynamic_light_color(light, 0), 0) << "the light keeps its index";
        // Frees light 0 and turns allocation back on so the next round gets indices 0 and 1 again.
        d3dxframe_disable_dynamic_light(0);
        d3dxframe_set_light_allocation(1);
    }
    EXPECT_TRUE(log->errors().empty());
}

// A state the old device would not give is left as the new device has it.
TEST_F(Frame, AStateThatCouldNotBeReadIsNotGivenBack)
{
    start();
    // Zero differs from the 1 a new device gets, so a restored value would show.
    d3dxframe_set_render_state(D3DRENDERSTATE_ZENABLE, 0);
    // The failure is aimed past D3DRENDERSTATE_ZENABLE - 1 earlier reads, at the read of ZENABLE
    // while the old device's states are taken.
    d3d_inject("Device.GetRenderState", DDERR_GENERIC, D3DRENDERSTATE_ZENABLE - 1, 1);
    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ZENABLE), 1u) << "as a new device has it";
}

TEST_F(Frame, AmbientLightIsScaledAndSetOnlyWhenItChanges)
{
    start();
    d3dxframe_set_light_scale(0.5f);
    EXPECT_EQ(d3dxframe_set_ambient_light(200, 100, 50), 1);
    // 200, 100, 50 at half scale become 100, 50, 25, which pack as 0x64, 0x32, 0x19 under alpha
    // 0xFF.
    EXPECT_EQ(render_state(D3DRENDERSTATE_AMBIENT), 0xFF643219u);
    EXPECT_EQ(log->notices().back(), "Setting ambient light to r=100, g=50, b=25.");
    // Counts the recorded sets so the repeat can be shown to add none.
    int sets = d3d_record_count_of("Device.SetRenderState 139");
    // The same colour again returns 1 without setting the device.
    EXPECT_EQ(d3dxframe_set_ambient_light(200, 100, 50), 1);
    EXPECT_EQ(d3d_record_count_of("Device.SetRenderState 139"), sets);

    // The current ambient is read first; when that read fails, nothing is set.
    d3d_inject("Device.GetRenderState", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(d3dxframe_set_ambient_light(1, 2, 3), 0);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed to get ambient light state."});
    d3d_inject("Device.SetRenderState", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(d3dxframe_set_ambient_light(1, 2, 3), 0);
    EXPECT_EQ(log->errors().back(), "Failed to set ambient light.");
    // After the failed set, the device keeps the ambient set earlier.
    EXPECT_EQ(render_state(D3DRENDERSTATE_AMBIENT), 0xFF643219u);
}

TEST_F(Frame, WrappersRefuseWithoutADeviceAndLogDeviceFailures)
{
    win_matrix44 matrix = {};
    DWORD value = 0;
    WORD index = 0;
    const struct {
        const char* what;
        std::function<int()> call;
    } without_device[] = {
        {"set render state", [] { return d3dxframe_set_render_state(D3DRENDERSTATE_ZENABLE, 1); }},
        {"get render state",
         [&] { return d3dxframe_get_render_state(D3DRENDERSTATE_ZENABLE, &value); }},
        {"set stage state",
         [] { return d3dxframe_set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE); }},
        {"get stage state",
         [&] { return d3dxframe_get_texture_stage_state(0, D3DTSS_COLOROP, &value); }},
        {"set world", [&] { return d3dxframe_set_world_transform(&matrix); }},
        {"get world", [&] { return d3dxframe_get_world_transform(&matrix); }},
        {"set view", [&] { return d3dxframe_set_view_transform(&matrix); }},
        {"set projection", [&] { return d3dxframe_set_projection_transform(&matrix); }},
        {"begin scene", [] { return d3dxframe_begin_scene(0); }},
        {"end scene", [] { return d3dxframe_end_scene(); }},
        {"set texture", [] { return d3dxframe_set_texture(0, nullptr); }},
        {"set viewport", [] { return d3dxframe_set_viewport(640, 480); }},
        {"draw",
         [&] { return d3dxframe_draw_primitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ, &matrix, 3, 0); }},
        {"draw indexed",
         [&] {
             return d3dxframe_draw_indexed_primitive_strided(D3DPT_TRIANGLELIST, D3DFVF_XYZ,
                                                             nullptr, 3, &index, 1, 0);
         }},
        {"ambient light", [] { return d3dxframe_set_ambient_light(1, 2, 3); }},
        {"disable light", [] { return d3dxframe_disable_dynamic_light(0); }},
        {"light", [] { return d3dxframe_set_dynamic_light_color(D3DLIGHT7{}, -1) + 1; }},
    };
    for (const auto& c : without_device)
        EXPECT_EQ(c.call(), 0) << c.what;
    // Refusing without a device is silent: nothing is logged.
    EXPECT_TRUE(log->errors().empty());
    // No quit is posted either, since missing the device is not a failure that ends the program.
    EXPECT_FALSE(quit_posted());

    start();
    const struct {
        const char* call;
        int (*run)();
        const char* message;
    } failures[] = {
        {"Device.SetRenderState", [] { return d3dxframe_set_render_state(27, 1); },
         "Failed to set renderstate_type 27 to flag 1."},
        {"Device.GetRenderState",
         [] {
             DWORD v;
             return d3dxframe_get_render_state(27, &v);
         },
         "Failed to get renderstate_type 27 to flag."},
        {"Device.SetTextureStageState", [] { return d3dxframe_set_texture_stage_state(0, 1, 4); },
         "Failed to set texture stage state_type 1 to flag 4."},
        {"Device.GetTextureStageState",
         [] {
             DWORD v;
             return d3dxframe_get_texture_stage_state(2, 16, &v);
         },
         "Failed to get texture stage state_type 16 for stage 2."},
        {"Device.SetTransform",
         [] {
             win_matrix44 m = {};
             return d3dxframe_set_view_transform(&m);
         },
         "Failed to set the view transform."},
        {"Device.GetTransform",
         [] {
             win_matrix44 m = {};
             return d3dxframe_get_world_transform(&m);
         },
         "Failed to get the world transform."},
        {"Device.DrawPrimitive",
         [] { return d3dxframe_draw_primitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ, nullptr, 0, 0); },
         "Failed to d3dxframe_draw_primitive."},
        {"Device.SetViewport", [] { return d3dxframe_set_viewport(640, 480); },
         "Failed SetViewport call."},
    };
    for (const auto& failure : failures) {
        // One failure for each wrapper's device call; each returns 0 and logs its own line.
        d3d_inject(failure.call, DDERR_GENERIC, 0, 1);
        EXPECT_EQ(failure.run(), 0) << failure.call;
        EXPECT_EQ(log->errors().back(), failure.message);
    }

    // A translation entry marks the matrix, so the read back shows it came from the device.
    matrix.m[3][0] = 5.0f;
    matrix.m[0][0] = 1.0f;
    ASSERT_EQ(d3dxframe_set_world_transform(&matrix), 1);
    win_matrix44 read_back = {};
    ASSERT_EQ(d3dxframe_get_world_transform(&read_back), 1);
    EXPECT_EQ(read_back.m[3][0], 5.0f);
    // Z buffering is on by default, as set at initialise.
    ASSERT_EQ(d3dxframe_get_render_state(D3DRENDERSTATE_ZENABLE, &value), 1);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(d3dxframe_set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), 1);
    ASSERT_EQ(d3dxframe_get_texture_stage_state(0, D3DTSS_COLOROP, &value), 1);
    EXPECT_EQ(value, (DWORD)D3DTOP_SELECTARG1);

    // The viewport starts at the origin and ends at the last pixel.
    ASSERT_EQ(d3dxframe_set_viewport(320, 200), 1);
    // Every field is preset to 9 so any field the device leaves unwritten shows up.
    D3DVIEWPORT7 viewport = {9, 9, 9, 9, 9.0f, 9.0f};
    d3dx_globals.device->GetViewport(&viewport);
    EXPECT_EQ(viewport.dwX, 0u);
    EXPECT_EQ(viewport.dwY, 0u);
    // Width and height are one less than the size asked for: 320 gives 319 and 200 gives 199.
    EXPECT_EQ(viewport.dwWidth, 319u);
    EXPECT_EQ(viewport.dwHeight, 199u);
    EXPECT_EQ(viewport.dvMinZ, 0.0f);
    EXPECT_EQ(viewport.dvMaxZ, 1.0f);
}

TEST_F(Frame, TheTextureFilterMagnifiesAndMinifiesAlike)
{
    start();
    const struct {
        int32_t flag;
        DWORD filter;
    } cases[] = {{0, D3DTFG_POINT}, {1, D3DTFG_LINEAR}, {2, D3DTFG_POINT}};
    for (const auto& c : cases) {
        EXPECT_EQ(d3dxframe_set_texture_filter(c.flag), 1);
        EXPECT_EQ(stage_state(D3DTSS_MAGFILTER), c.filter) << c.flag;
        EXPECT_EQ(stage_state(D3DTSS_MINFILTER), c.filter) << c.flag;
    }
}

TEST_F(Frame, LinearFilteringIsRefusedSilentlyWhileBilinearFilteringIsOff)
{
    // Turned off before the device exists, so initialise sets point filters.
    d3dx_globals.bBilinearFiltering = 0;
    start();
    EXPECT_EQ(stage_state(D3DTSS_MAGFILTER), (DWORD)D3DTFG_POINT);
    int sets = d3d_record_count_of("Device.SetTextureStageState");
    // Both requests report success with 1.
    EXPECT_EQ(d3dxframe_set_texture_filter(1), 1);
    EXPECT_EQ(d3dxframe_set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), 1);
    // Neither request reached the device: no stage-state set was recorded.
    EXPECT_EQ(d3d_record_count_of("Device.SetTextureStageState"), sets);
    EXPECT_EQ(stage_state(D3DTSS_MINFILTER), (DWORD)D3DTFN_POINT);
}

TEST_F(Frame, ScenesClearAndFailedScenesEndTheProgram)
{
    start();
    ASSERT_EQ(d3dxframe_begin_scene(0), 1);
    // Beginning a scene clears the buffers first.
    EXPECT_GE(d3d_record_find("Context.Clear 0x3", 0), 0);
    ASSERT_EQ(d3dxframe_end_scene(), 1);

    // A failed BeginScene returns 0, logs, releases the device and posts a quit.
    d3d_inject("Device.BeginScene", MAKE_DDHRESULT(762), 0, 1);
    EXPECT_EQ(d3dxframe_begin_scene(0), 0);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed BeginScene call."});
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
    EXPECT_TRUE(quit_posted());
}

TEST_F(Frame, ScreenQuadsAreScaledFromTheVirtualScreen)
{
    // The render size is 800 x 600, so virtual-screen coordinates are scaled to it.
    d3dx_globals.windowed_width = 800;
    d3dx_globals.windowed_height = 600;
    start();
    ASSERT_EQ(d3dxframe_begin_scene(0), 1);
    // The four colours are followed by a corner and a size; 0, 0 with 639 x 479 spans the whole
    // virtual screen.
    ASSERT_EQ(d3dxframe_draw_screen_quad(nullptr, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                                         0.0f, 0.0f, 639.0f, 479.0f),
              1);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->primitive_type, (DWORD)D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw->vertex_format, 0x144u);
    // The far corner scales from 639 to 800 and from 479 to 600.
    EXPECT_FLOAT_EQ(draw->vertices[2].x, 800.0f);
    EXPECT_FLOAT_EQ(draw->vertices[2].y, 600.0f);
    EXPECT_FLOAT_EQ(draw->vertices[3].v, 1.0f);
    EXPECT_EQ(draw->texture0, nullptr);
    // An opaque quad without a texture does not turn blending on.
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_ALPHABLENDENABLE], 0u);  // opaque: as it was

    // A quad that leaves the virtual screen is not drawn.
    EXPECT_EQ(d3dxframe_draw_screen_quad(nullptr, 0, 0, 0, 0, 1.0f, 0.0f, 639.0f, 479.0f), 0);
    EXPECT_EQ(d3dxframe_draw_screen_quad(nullptr, 0, 0, 0, 0, 0.0f, 1.0f, 639.0f, 479.0f), 0);
    // Only the first quad was drawn.
    EXPECT_EQ(d3d_recorded_draw_count(), 1);

    // Translucent colours blend for this quad only; a container binds its
    // surface with its colour key.
    IDirectDrawSurface7* surface = nullptr;
    DWORD size = 8;
    D3DX_SURFACEFORMAT format = D3DX_SF_A8R8G8B8;
    ASSERT_EQ(D3DXCreateTexture(d3dx_globals.device, nullptr, &size, &size, &format, nullptr,
                                &surface, nullptr),
              S_OK);
    texture_container container = {};
    container.texture_container_surface = surface;
    container.texture_container_transparent = 1;
    container.texture_container_has_alpha = 1;
    // The first colour has alpha 0x80, so the quad blends.
    ASSERT_EQ(d3dxframe_draw_screen_quad(&container, 0x80FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                         100.0f, 100.0f, 50.0f, 50.0f),
              1);
    draw = d3d_recorded_last_draw();
    EXPECT_EQ(draw->texture0, surface);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_COLORKEYENABLE], 1u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_SRCBLEND], (DWORD)D3DBLEND_SRCALPHA);
    // 100 on the 639-wide virtual screen maps to 100 / 639 * 800.
    EXPECT_FLOAT_EQ(draw->vertices[0].x, 100.0f / 639.0f * 800.0f);
    // The device's own states come back after the quad.
    EXPECT_EQ(render_state(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(render_state(D3DRENDERSTATE_COLORKEYENABLE), 0u);

    // A texture with alpha blends by its alpha even under opaque colours.
    d3dxframe_set_render_state(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d3dxframe_set_render_state(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    container.texture_container_transparent = 0;
    ASSERT_EQ(d3dxframe_draw_screen_quad(&container, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                         10.0f, 10.0f, 50.0f, 50.0f),
              1);
    draw = d3d_recorded_last_draw();
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_COLORKEYENABLE], 0u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_SRCBLEND], (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_DESTBLEND], (DWORD)D3DBLEND_INVSRCALPHA);

    // States that were on are on again after an opaque quad without colour key.
    d3dxframe_set_render_state(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    d3dxframe_set_render_state(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    container.texture_container_transparent = 0;
    container.texture_container_has_alpha = 0;
    ASSERT_EQ(d3dxframe_draw_screen_quad(&container, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                         10.0f, 10.0f, 50.0f, 50.0f),
              1);
    draw = d3d_recorded_last_draw();
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_COLORKEYENABLE], 0u);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ALPHABLENDENABLE), (DWORD)TRUE);
    EXPECT_EQ(render_state(D3DRENDERSTATE_COLORKEYENABLE), (DWORD)TRUE);
    // Unbound first, so the device holds no reference when the test releases its own.
    d3dxframe_set_texture(0, nullptr);
    surface->Release();
    d3dxframe_end_scene();
}

// Every sphere counts as seen; the frame culls nothing itself.
TEST_F(Frame, EverySphereIsVisible)
{
    const win_vect3 centre = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(d3dxframe_is_visible(&centre, 0.5f), 1);
    // A null centre is refused with a log line.
    EXPECT_EQ(d3dxframe_is_visible(nullptr, 0.5f), 0);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{"Cannot d3dxframe_is_visible with NULL sphere_center."});
}

TEST_F(Frame, TheRenderTargetIsTheDevicesWithItsReference)
{
    // No device means no render target.
    EXPECT_EQ(d3dxframe_get_render_target(), nullptr);
    start();
    // Count taken before the call, so the release below can be checked against it.
    const int live = d3d_live_objects();
    IDirectDrawSurface7* target = d3dxframe_get_render_target();
    ASSERT_NE(target, nullptr);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    ASSERT_EQ(target->GetSurfaceDesc(&desc), S_OK);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    target->Release();
    // The returned reference is the caller's; releasing it brings the count back.
    EXPECT_EQ(d3d_live_objects(), live);
    d3d_inject("Device.GetRenderTarget", DDERR_GENERIC, 0, 1);
    // A failed GetRenderTarget also returns null.
    EXPECT_EQ(d3dxframe_get_render_target(), nullptr);
}

// The third surface of a context with three back buffers, asked whether it
// is lost; none without it.
TEST_F(Frame, TheThirdBackBufferIsThereUnlessLost)
{
    EXPECT_EQ(d3dxframe_query_back_buffer(), 0);
    start();
    EXPECT_EQ(d3dxframe_query_back_buffer(), 0) << "D3DX made one back buffer";
    // The frame's own context is saved so it can be put back before teardown.
    ID3DXContext* own = d3dx_globals.context;
    ID3DXContext* three = nullptr;
    // The ninth argument asks for three back buffers.
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, 16, D3DX_DEFAULT, D3DX_DEFAULT,
                                  0, 3, 640, 480, D3DX_DEFAULT, &three),
              S_OK);
    d3dx_globals.context = three;
    const int live = d3d_live_objects();
    EXPECT_EQ(d3dxframe_query_back_buffer(), 1);
    // The surface reports that it is lost, so the query returns 0.
    d3d_inject("Surface.IsLost", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(d3dxframe_query_back_buffer(), 0);
    // The surface obtained for the query is released on the failure path too.
    EXPECT_EQ(d3d_live_objects(), live) << "the surface is given back";
    // Put back before the release so teardown releases the frame's own context, not the freed one.
    d3dx_globals.context = own;
    three->Release();
}

// The settings of the rendering-options dialog keep what is set; dynamic
// lighting takes effect on the device at once.
TEST_F(Frame, RenderingOptionsKeepTheirFlags)
{
    start();
    const struct {
        const char* name;
        int (*set)(int32_t);
        int32_t (*get)(void);
    } options[] = {
        {"bilinear filtering", d3dxframe_set_bilinear_filtering, d3dxframe_get_bilinear_filtering},
        {"anti-alias", d3dxframe_set_anti_alias, d3dxframe_get_anti_alias},
        {"triple buffer", d3dxframe_set_triple_buffer, d3dxframe_get_triple_buffer},
        {"dynamic lighting", d3dxframe_set_dynamic_lighting, d3dxframe_get_dynamic_lighting},
    };
    for (const auto& option : options) {
        for (int32_t flag : {0, 1}) {
            // Each setter returns 1, and the getter then reads back the flag just set.
            EXPECT_EQ(option.set(flag), 1) << option.name;
            EXPECT_EQ(option.get(), flag) << option.name;
        }
    }
    d3dxframe_set_dynamic_lighting(0);
    // Turning dynamic lighting off turns device lighting off at once.
    EXPECT_EQ(render_state(D3DRENDERSTATE_LIGHTING), 0u);
    EXPECT_EQ(d3dxframe_set_light_allocation(0), 0);
    // The setter returns the scale it was given.
    EXPECT_EQ(d3dxframe_set_light_scale(0.5f), 0.5f);
}

TEST_F(Frame, TextGoesToTheRenderTargetInTheGameFont)
{
    start();
    EXPECT_EQ(d3dxframe_create_game_font(), 1);
    // Alpha 0x80 with red and green full and no blue.
    DWORD yellow = 0x80FFFF00;
    d3dxframe_unitialize();
    // Without a device, text is refused.
    EXPECT_EQ(d3dxframe_draw_text(3, 4, "no device", &yellow), 0);
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    EXPECT_EQ(d3dxframe_create_game_font(), 1);
    EXPECT_EQ(d3dxframe_draw_text(3, 4, nullptr, &yellow), 0);
    EXPECT_EQ(d3dxframe_draw_text(3, 4, "12.00 fps", nullptr), 0);
    // Null text and null colour are each refused with their own line.
    EXPECT_EQ(log->errors(),
              (std::vector<std::string>{"Cannot d3dxframe_draw_text with NULL text.",
                                        "Cannot d3dxframe_draw_text with NULL colour."}));
    log->clear();
    ASSERT_EQ(d3dxframe_draw_text(3, 4, "12.00 fps", &yellow), 1);
    // The colour reaches the font as a COLORREF, 0x00BBGGRR, with alpha dropped: red and green
    // 0xFF with blue 0 give 0x00ffff, at font height 24.
    EXPECT_GE(d3d_record_find("Font.Draw 24 3 4 0x00ffff 12.00 fps", 0), 0);
    // Every character of the recording font is 12 pixels wide at this size.
    EXPECT_EQ(d3dxframe_get_char_width(), 12);

    // Without the target's device context nothing is drawn or measured.
    d3d_inject("Surface.GetDC", DDERR_GENERIC, 0, 2);
    EXPECT_EQ(d3dxframe_draw_text(3, 4, "lost", &yellow), 0);
    EXPECT_EQ(d3dxframe_get_text_width("lost"), 0);
    EXPECT_EQ(d3d_record_count_of("Font.Draw 24 3 4 0x00ffff lost"), 0);
    // The third GetDC succeeds, so measuring works again.
    EXPECT_GT(d3dxframe_get_text_width("lost"), 0);

    DeleteObject(d3dx_globals.hFont);
    // With the font deleted and forgotten, selecting it fails and is logged.
    d3dx_globals.hFont = nullptr;
    d3dxframe_draw_text(0, 0, "x", &yellow);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"unable to SelectObject for the hFont."});
}

// Lines are broken at the last space after a word that fits, and a word
// wider than the room after its last character that fits; a room below one
// character takes nothing, and an empty text is an empty line, whatever the
// room. The recording font's characters are all 12 pixels wide at this size.
TEST_F(Frame, TextIsBrokenIntoLinesThatFitBetweenWords)
{
    const char* text = "one two three";
    size_t length = 99;
    // Before a font exists nothing is measured: the whole text is one line, 13 characters long,
    // and the next line starts at its end.
    EXPECT_STREQ(d3dxframe_fit_text(text, 10, &length), "") << "no font yet: all of it";
    EXPECT_EQ(length, 13u);
    start();
    d3dxframe_create_game_font();
    ASSERT_EQ(d3dxframe_get_text_width("x"), 12);
    const struct {
        const char* text;
        int32_t room;
        size_t length;
        const char* next;
    } cases[] = {
        {"one two three", 156, 13, ""},
        {"one two three", 155, 7, "three"},
        {"one two three", 84, 7, "three"},
        {"one two three", 83, 3, "two three"},
        {"one  two", 60, 3, "two"},
        {"wordwithoutspaces", 24, 2, "rdwithoutspaces"},
        {"one twothreefour", 60, 3, "twothreefour"},
        {"one twothreefour", 36, 3, "twothreefour"},
        {"one two ", 84, 7, ""},
        {"  one", 36, 3, "ne"},
        {"     ", 24, 2, ""},
        {"one", 12, 1, "ne"},
        {"one", 11, 0, "one"},
        {"one", 0, 0, "one"},
        {"one", -1, 0, "one"},
        {"one", INT32_MIN, 0, "one"},
        {"", 0, 0, ""},
        {"", -1, 0, ""},
        {"", INT32_MIN, 0, ""},
    };
    for (const auto& c : cases) {
        length = 99;
        const char* next = d3dxframe_fit_text(c.text, c.room, &length);
        EXPECT_STREQ(next, c.next) << c.text << " " << c.room;
        EXPECT_EQ(length, c.length) << c.text << " " << c.room;
        // When nothing is taken, the returned pointer is the text itself, not a copy.
        if (length == 0) {
            EXPECT_EQ(next, c.text) << "nothing taken: " << c.text << " " << c.room;
        }
    }
    // A measure that fails counts nothing, as a missing render target does.
    d3d_inject("Font.Metrics", DDERR_GENERIC, 0, 1);
    // One failed measure makes the whole "one" fit, even in a room of 0.
    EXPECT_STREQ(d3dxframe_fit_text("one", 0, &length), "");
    EXPECT_EQ(length, 3u);
    // Null text and null length each return null and log a line.
    EXPECT_EQ(d3dxframe_fit_text(nullptr, 10, &length), nullptr);
    EXPECT_EQ(d3dxframe_fit_text(text, 10, nullptr), nullptr);
    EXPECT_EQ(log->errors(),
              (std::vector<std::string>{"Cannot d3dxframe_fit_text with NULL text.",
                                        "Cannot d3dxframe_fit_text with NULL length."}));
}

TEST_F(Frame, ConfigurationRoundTripsAndOnlyExactlyOneTurnsAFlagOn)
{
    TempDir dir;
    d3dx_globals.device_index = 2;
    // Any nonzero flag is written as 1, as the check below shows.
    d3dx_globals.bBilinearFiltering = 5;
    d3dx_globals.gamma = 1.8f;
    FILE* file = fopen(dir.file("frame.cfg").c_str(), "w");
    ASSERT_EQ(d3dxframe_write_config(file), 1);
    fclose(file);
    std::string text = dir.read("frame.cfg");
    // The section opens with a newline, the header line, then the device index first.
    EXPECT_EQ(text.rfind("\n//  [d3dxframe]\n2", 0), 0u);
    EXPECT_NE(text.find("1                                           //  Bilinear Filtering\n"),
              std::string::npos);
    EXPECT_NE(text.find("1.800000                                    //  Gamma Correction\n"),
              std::string::npos);

    // Twelve values, one per line: device index, full screen, triple buffer, anti-alias, bilinear
    // filtering, dynamic lighting, full-screen width, height and depth, windowed width and height,
    // gamma.
    dir.write("read.cfg", "-1\n2\n1\n0\n0\n1\n800\n600\n32\n1024\n768\n2.5\n");
    d3dxframe_set_defaults();
    file = fopen(dir.file("read.cfg").c_str(), "r");
    int16_t line_cnt = 0;
    ASSERT_EQ(d3dxframe_read_config(file, &line_cnt), 1);
    fclose(file);
    // Only exactly 1 turns a flag on, so 2 reads as off.
    EXPECT_EQ(d3dx_globals.m_bIsFullscreen, 0);  // 2 is not on
    EXPECT_EQ(d3dx_globals.bTripleBuffer, 1);
    EXPECT_EQ(d3dx_globals.bBilinearFiltering, 0);
    EXPECT_EQ(d3dx_globals.fullscreen_bitdepth, 32);
    EXPECT_EQ(d3dx_globals.windowed_height, 768);
    EXPECT_FLOAT_EQ(d3dx_globals.gamma, 2.5f);
    // Every line read is counted, one per value.
    EXPECT_EQ(line_cnt, 12);

    EXPECT_EQ(d3dxframe_write_config(nullptr), 0);
    // A null file is refused by either call, with a line each.
    EXPECT_EQ(d3dxframe_read_config(nullptr, &line_cnt), 0);
    std::vector<std::string> expected = {"Cannot d3dxframe_write_config with NULL session_file.",
                                         "Cannot d3dxframe_read_config with NULL session_file."};
    EXPECT_EQ(log->errors(), expected);
}

// The defaults give every field of the frame's record its value, whatever it
// held: only the window and its remembered place are kept, and the font,
// which goes when it is made again. The interfaces are forgotten, not
// released.
TEST_F(Frame, TheDefaultsSetEveryFieldButTheWindow)
{
    d3dx_globals_record& g = d3dx_globals;
    const RECT place = {10, 20, 650, 500};
    // Every byte is filled with 0x5A first, so a field the defaults skip still holds that pattern.
    memset(&g, 0x5A, sizeof g);
    g.hwnd = window;
    g.window_rect = place;
    // Cleared so the defaults do not act on a patterned font handle.
    g.hFont = nullptr;
    g.m_bIsFullscreen = 1;
    ASSERT_EQ(d3dxframe_set_defaults(), 1);
    // True when every byte of the field is zero.
    const auto zeroed = [](const void* field, size_t size) {
        const uint8_t* bytes = (const uint8_t*)field;
        return std::all_of(bytes, bytes + size, [](uint8_t byte) { return byte == 0; });
    };
    EXPECT_EQ(g.device_index, -1);
    EXPECT_EQ(g.bInitialized, 0);
    EXPECT_EQ(g.m_bIsFullscreen, 0);
    // A window is never inactive, so the defaults make the frame active.
    EXPECT_EQ(g.bActive, 1) << "not full screen";
    EXPECT_EQ(g.hwnd, window);
    EXPECT_EQ(memcmp(&g.window_rect, &place, sizeof place), 0);
    EXPECT_EQ(g.device, nullptr);
    EXPECT_EQ(g.d3d, nullptr);
    EXPECT_EQ(g.ddraw, nullptr);
    EXPECT_EQ(g.context, nullptr);
    EXPECT_TRUE(zeroed(&g.viewport, sizeof g.viewport));
    EXPECT_TRUE(zeroed(&g.material, sizeof g.material));
    EXPECT_TRUE(zeroed(g.light_in_use, sizeof g.light_in_use)) << "every light index free";
    EXPECT_EQ(g.light_scale, 1.0f);
    EXPECT_EQ(g.gamma, 2.2f);
    EXPECT_EQ(g.font_height, 24);
    EXPECT_EQ(g.bTripleBuffer, 0);
    EXPECT_EQ(g.bAntiAlias, 0);
    EXPECT_EQ(g.bBilinearFiltering, 1);
    EXPECT_EQ(g.bDynamicLighting, 1);
    EXPECT_EQ(g.fullscreen_width, 640);
    EXPECT_EQ(g.fullscreen_height, 480);
    EXPECT_EQ(g.fullscreen_bitdepth, 16);
    EXPECT_EQ(g.windowed_height, 480);
    EXPECT_EQ(g.windowed_width, 640);
    EXPECT_EQ(g.bAllocateLights, 0);
}

// A first start writes the defaults into a new configuration: a window of
// 640 x 480 on D3DX's own choice of device, bilinear filtering and dynamic
// lights on, the other switches off.
TEST_F(Frame, TheDefaultsAreWhatANewConfigurationHolds)
{
    TempDir dir;
    // Every switch starts opposite to its default, so the file shows the defaults took hold.
    d3dx_globals.bTripleBuffer = d3dx_globals.bAntiAlias = d3dx_globals.m_bIsFullscreen = 1;
    d3dx_globals.bBilinearFiltering = d3dx_globals.bDynamicLighting = 0;
    d3dx_globals.bActive = 0;
    d3dxframe_set_defaults();
    // The defaults make the frame windowed, and therefore active.
    EXPECT_EQ(d3dx_globals.bActive, 1) << "windowed, which is never inactive";
    FILE* file = fopen(dir.file("frame.cfg").c_str(), "w");
    ASSERT_EQ(d3dxframe_write_config(file), 1);
    fclose(file);
    std::string text = dir.read("frame.cfg");
    const char* lines[] = {"-1",  "0",   "0",  "0",   "1",   "1",
                           "640", "480", "16", "640", "480", "2.200000"};
    size_t at = text.find("[d3dxframe]\n");
    ASSERT_NE(at, std::string::npos);
    // Skips the 12 characters of "[d3dxframe]" and its newline.
    at += 12;
    for (const char* line : lines) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << line;
        // Each value runs up to the first space; the rest of the line is padding and a label.
        EXPECT_EQ(text.substr(at, text.find(' ', at) - at), line) << text.substr(at, end - at);
        at = end + 1;
    }
    // Nothing follows the twelfth line.
    EXPECT_EQ(at, text.size()) << "one line a setting";
}

TEST_F(Frame, ProjectionAndLookAtMatrices)
{
    start();
    win_matrix44 projection;
    // With a field of view of a quarter turn, the vertical scale is 1 and the horizontal one is
    // the aspect, 0.75.
    d3dxframe_build_projection_matrix(&projection, 1.5707964f, 0.75f, 1.0f, 4000.0f);
    EXPECT_NEAR(projection.m[0][0], 0.75f, 1e-6);
    EXPECT_NEAR(projection.m[1][1], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(projection.m[2][2], 4000.0f / (1.0f - 4000.0f));
    EXPECT_EQ(projection.m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(projection.m[3][2], 4000.0f / (1.0f - 4000.0f));
    // Every entry off the diagonal is zero except the two depth entries checked above.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (row != column && !(row == 2 && column == 3) && !(row == 3 && column == 2)) {
                EXPECT_EQ(projection.m[row][column], 0.0f) << row << "," << column;
            }
    EXPECT_EQ(projection.m[3][3], 0.0f);
    // A null matrix still returns 1.
    EXPECT_EQ(d3dxframe_build_projection_matrix(nullptr, 1.0f, 1.0f, 1.0f, 2.0f), 1);
    // The aspect is the render height over its width: 480 / 640 = 0.75.
    EXPECT_FLOAT_EQ(d3dxframe_get_aspect_ratio(), 0.75f);

    win_matrix44 view;
    win_vect3 eye = {0, 0, 10}, at = {0, 0, 0}, up = {0, 1, 0};
    // Filled first so entries the call leaves unwritten show up.
    memset(&view, 0x7F, sizeof view);
    ASSERT_EQ(d3dxframe_matrix_look_at(&view, &eye, &at, &up), 1);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view.m[row][3], row == 3 ? 1.0f : 0.0f) << row;
    EXPECT_EQ(view.m[0][1], 0.0f);
    EXPECT_FLOAT_EQ(view.m[2][2], 1.0f);    // z column is eye - at
    EXPECT_FLOAT_EQ(view.m[3][2], -10.0f);  // -z . eye
    EXPECT_FLOAT_EQ(view.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(view.m[0][0], -1.0f);  // x column is z cross up
    D3DMATRIX device_view;
    // Building the view also sets it on the device.
    d3dx_globals.device->GetTransform(D3DTRANSFORMSTATE_VIEW, &device_view);
    EXPECT_FLOAT_EQ(device_view.m[3][2], -10.0f);

    // Any null argument is refused with 0 and one log line.
    EXPECT_EQ(d3dxframe_matrix_look_at(&view, &eye, nullptr, &up), 0);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{"Cannot d3dxframe_matrix_look_at with NULL argument."});
}

}  // namespace
