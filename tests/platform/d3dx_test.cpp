// The D3DX functions on the recording back-end: contexts and what they are
// made of, display modes with and without a video driver, device
// descriptions, textures made and loaded from surfaces, and error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/d3d.h"
#include "platform/d3d_pixels.h"
#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/dialog_test.h"
#include "platform/report.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

using device_test::uncleared;

// Every test here runs with D3DX started and a window made by the base fixture. The tests use that
// window as `window` and assume the recording back-end is selected, so any test that switches
// back-end switches back before it ends.
class D3dx : public device_test::D3dxStarted {
protected:
    D3dx() : D3dxStarted("D3DX Test Window") {}
    // Passes D3DX_DEFAULT for every choice the test leaves out, so a case only names what it
    // varies. The arguments between the named ones are fixed and the same for every call.
    HRESULT make(ID3DXContext** context, DWORD flags = 0, DWORD colour_bits = D3DX_DEFAULT,
                 DWORD depth_bits = D3DX_DEFAULT, DWORD back_buffers = D3DX_DEFAULT,
                 DWORD width = D3DX_DEFAULT, DWORD height = D3DX_DEFAULT,
                 DWORD device_index = D3DX_DEFAULT)
    {
        // The window is always the fixture's. A windowed context with default sizes therefore
        // takes its size from that window.
        return D3DXCreateContextEx(device_index, flags, window, nullptr, colour_bits, D3DX_DEFAULT,
                                   depth_bits, 0, back_buffers, width, height, D3DX_DEFAULT,
                                   context);
    }
    // The description starts zeroed. If GetSurfaceDesc fails, the expectation records the failure
    // and the zeroed description comes back, so later checks fail instead of reading garbage.
    static DDSURFACEDESC2 desc_of(IDirectDrawSurface7* surface)
    {
        DDSURFACEDESC2 desc = {};
        EXPECT_EQ(surface->GetSurfaceDesc(&desc), S_OK);
        return desc;
    }
};

// A context is made with what it is asked for, the rest from its window
// and the display; what it cannot make it refuses.
TEST_F(D3dx, ContextsAreMadeAsAsked)
{
    // Two modes, the current one 800 x 600 at 32 bits. A context asking for no colour depth takes
    // 32 from it, and a full-screen context must match one of these two modes exactly.
    const D3DX_VIDMODEDESC modes[] = {{640, 480, 16, 60}, {800, 600, 32, 60}};
    d3dx_set_display_modes(modes, 2, &modes[1]);
    // Each case holds the arguments for make, the result expected, and what the context must
    // report. The made_* fields are read only when the result succeeds.
    const struct {
        const char* name;
        DWORD flags, colour_bits, depth_bits, back_buffers, width, height, device_index;
        HRESULT result;
        DWORD made_width, made_height, made_bits, made_depth, made_back_buffers;
    } cases[] = {
        {"defaults", 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
         D3DX_DEFAULT, S_OK, 640, 480, 32, 16, 1},
        {"as asked", 0, 16, 24, 2, 320, 200, 0, S_OK, 320, 200, 16, 24, 2},
        {"no depth", 0, 24, 0, 1, 100, 100, 0, S_OK, 100, 100, 24, 0, 1},
        {"full screen", D3DX_CONTEXT_FULLSCREEN, 16, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
         D3DX_DEFAULT, D3DX_DEFAULT, S_OK, 640, 480, 16, 16, 1},
        {"full screen, a mode", D3DX_CONTEXT_FULLSCREEN, 32, 16, 1, 800, 600, 0, S_OK, 800, 600, 32,
         16, 1},
        {"full screen, no such mode", D3DX_CONTEXT_FULLSCREEN, 32, 16, 1, 640, 480, 0,
         D3DXERR_INVALIDMODE, 0, 0, 0, 0, 0},
        {"full screen, no such size", D3DX_CONTEXT_FULLSCREEN, 32, 16, 1, 800, 601, 0,
         D3DXERR_INVALIDMODE, 0, 0, 0, 0, 0},
        {"8 bits", 0, 8, 16, 1, 100, 100, 0, D3DXERR_INVALIDMODE, 0, 0, 0, 0, 0},
        {"17 bits", 0, 17, 16, 1, 100, 100, 0, D3DXERR_INVALIDMODE, 0, 0, 0, 0, 0},
        {"no width", 0, 32, 16, 1, 0, 100, 0, D3DXERR_INVALIDPARAMETER, 0, 0, 0, 0, 0},
        {"no height", 0, 32, 16, 1, 100, 0, 0, D3DXERR_INVALIDPARAMETER, 0, 0, 0, 0, 0},
        {"no back buffer", 0, 32, 16, 0, 100, 100, 0, D3DXERR_INVALIDPARAMETER, 0, 0, 0, 0, 0},
        {"a second device", 0, 32, 16, 1, 100, 100, 1, D3DXERR_INVALIDD3DXDEVICEINDEX, 0, 0, 0, 0,
         0},
    };
    // Full screen at 640 x 480 is a listed mode only at 16 bits, so asking 32 bits there fails
    // with D3DXERR_INVALIDMODE. 800 x 601 matches no size at all. 8 and 17 bits are refused even
    // in a window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding the out-pointer with a non-null value means a failed creation must actively
        // write nullptr; merely leaving it alone would not pass.
        ID3DXContext* context = (ID3DXContext*)window;  // written over
        ASSERT_EQ(make(&context, c.flags, c.colour_bits, c.depth_bits, c.back_buffers, c.width,
                       c.height, c.device_index),
                  c.result);
        if (FAILED(c.result)) {
            EXPECT_EQ(context, nullptr);
            continue;
        }
        IDirectDrawSurface7 *primary = nullptr, *back = nullptr, *zbuffer = nullptr;
        ASSERT_EQ(context->GetPrimary(&primary), S_OK);
        ASSERT_EQ(context->GetBackBuffer(0, &back), S_OK);
        // `past` starts as a valid surface. Asking for the buffer at index made_back_buffers, one
        // past the last, must both fail and null it.
        IDirectDrawSurface7* past = back;
        EXPECT_EQ(context->GetBackBuffer(c.made_back_buffers, &past), DDERR_INVALIDPARAMS);
        EXPECT_EQ(past, nullptr);
        EXPECT_EQ(context->GetNumBackBuffers(), c.made_back_buffers);
        DDSURFACEDESC2 desc = desc_of(back);
        EXPECT_EQ(desc.dwWidth, c.made_width);
        EXPECT_EQ(desc.dwHeight, c.made_height);
        // Colour bits other than 16 are stored in 32-bit buffers: the "no depth" case asks 24 and
        // its back buffer reports 32.
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.made_bits == 16 ? 16u : 32u);
        // The back buffer must carry DDSCAPS_3DDEVICE, since it is what the device renders into.
        EXPECT_EQ(desc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE, (DWORD)DDSCAPS_3DDEVICE);
        desc = desc_of(primary);
        EXPECT_EQ(desc.dwWidth, c.made_width);
        EXPECT_EQ(desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE, (DWORD)DDSCAPS_PRIMARYSURFACE);
        // A depth of 0 means no z-buffer is made. GetZBuffer then fails with DDERR_INVALIDPARAMS
        // instead of returning one.
        if (c.made_depth) {
            ASSERT_EQ(context->GetZBuffer(&zbuffer), S_OK);
            desc = desc_of(zbuffer);
            EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.made_depth);
            EXPECT_EQ(desc.ddpfPixelFormat.dwFlags, (DWORD)DDPF_ZBUFFER);
            // Besides its depth and the z-buffer flag, the z-buffer's pixel format must have its
            // size field set to 32.
            EXPECT_EQ(desc.ddpfPixelFormat.dwSize, 32u);
            EXPECT_EQ(desc.dwHeight, c.made_height);
            zbuffer->Release();
        } else {
            EXPECT_EQ(context->GetZBuffer(&zbuffer), DDERR_INVALIDPARAMS);
        }
        // A null out-pointer is refused with D3DXERR_NULLPOINTER whether or not the context has a
        // z-buffer.
        EXPECT_EQ(context->GetZBuffer(nullptr), D3DXERR_NULLPOINTER);
        IDirect3DDevice7* device = context->GetD3DDevice();
        DWORD z = 0;
        // The device's z-enable state follows whether a depth buffer was made: D3DZB_TRUE for 16
        // or 24 bits, D3DZB_FALSE for 0.
        ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, &z), S_OK);
        EXPECT_EQ(z, c.made_depth ? (DWORD)D3DZB_TRUE : (DWORD)D3DZB_FALSE);
        // While a full-screen context holds the display, the display is in
        // its mode.
        D3DX_VIDMODEDESC now = {};
        ASSERT_EQ(D3DXGetCurrentVideoMode(D3DX_DEFAULT, &now), S_OK);
        // A windowed context leaves the display in the current mode set above, 800 x 600 at 32
        // bits, whatever the context's own size.
        if (c.flags & D3DX_CONTEXT_FULLSCREEN)
            EXPECT_EQ(std::vector<DWORD>({now.width, now.height, now.bpp}),
                      std::vector<DWORD>({c.made_width, c.made_height, c.made_bits}));
        else
            EXPECT_EQ(std::vector<DWORD>({now.width, now.height, now.bpp}),
                      std::vector<DWORD>({800, 600, 32}));
        // Every interface taken from the context is released first, because the context's own
        // Release must then return 0, its last reference.
        device->Release();
        primary->Release();
        back->Release();
        EXPECT_EQ(context->Release(), 0u);
        // Releasing a full-screen context puts the display back in the mode that was current
        // before it was made.
        ASSERT_EQ(D3DXGetCurrentVideoMode(D3DX_DEFAULT, &now), S_OK);
        EXPECT_EQ(now.width, 800u) << "the display back in the desktop's mode";
    }
    ID3DXContext* context = nullptr;
    // With no place to write the context, creation fails before anything else is looked at.
    EXPECT_EQ(make(nullptr), D3DXERR_NULLPOINTER);
    // No window, with every other value valid, is refused as a bad parameter.
    EXPECT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, nullptr, nullptr, 32, 0, 16, 0, 1, 100, 100, 0,
                                  &context),
              D3DXERR_INVALIDPARAMETER);
    // Once D3DX is uninitialised, creation refuses with its own error. Initialising again
    // afterwards leaves D3DX started for the rest of the test and for the fixture.
    ASSERT_EQ(D3DXUninitialize(), S_OK);
    EXPECT_EQ(make(&context), D3DXERR_D3DXNOTSTARTEDYET);
    ASSERT_EQ(D3DXInitialize(), S_OK);
    // A back-end that does not exist, or does not start.
    d3d_select_backend(7);
    // An unknown back-end and one that cannot start both surface as
    // D3DXERR_NODIRECT3DDEVICEAVAILABLE.
    EXPECT_EQ(make(&context), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
    // The GL back-end cannot start for a window without a display.
    d3d_select_backend(D3D_BACKEND_GL);
    EXPECT_EQ(make(&context), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
    EXPECT_EQ(context, nullptr);
    // The recording back-end is selected again before injecting, since the injected result is
    // taken from that back-end's record.
    d3d_select_backend(D3D_BACKEND_RECORDING);
    // Makes the next creation return D3DXERR_STARTUPFAILED. The same call is used throughout to
    // make one named back-end call fail with a chosen result.
    d3d_inject("D3DXCreateContextEx", D3DXERR_STARTUPFAILED, 0, 1);
    EXPECT_EQ(make(&context), D3DXERR_STARTUPFAILED);
    // None of the failed creations above leaves a live object behind.
    EXPECT_EQ(d3d_live_objects(), 0);
}

// A windowed context takes new buffer sizes; its surfaces and viewport
// follow.
TEST_F(D3dx, WindowedContextsResize)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(make(&context), S_OK);
    // A default windowed context has a depth buffer, so the resize must carry the z-buffer along
    // with the primary and back buffer.
    ASSERT_EQ(context->Resize(320, 200), S_OK);
    IDirectDrawSurface7 *primary = nullptr, *back = nullptr, *zbuffer = nullptr;
    ASSERT_EQ(context->GetPrimary(&primary), S_OK);
    ASSERT_EQ(context->GetBackBuffer(0, &back), S_OK);
    ASSERT_EQ(context->GetZBuffer(&zbuffer), S_OK);
    // All three surfaces, the primary included, report the new 320 x 200 size.
    for (IDirectDrawSurface7* surface : {primary, back, zbuffer}) {
        DDSURFACEDESC2 desc = desc_of(surface);
        EXPECT_EQ(desc.dwWidth, 320u);
        EXPECT_EQ(desc.dwHeight, 200u);
        surface->Release();
    }
    IDirect3DDevice7* device = context->GetD3DDevice();
    D3DVIEWPORT7 viewport = {};
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    // The integer and float viewport fields are compared as one float vector. The viewport must
    // cover the whole new buffer with depth from 0 to 1.
    EXPECT_EQ(std::vector<float>({(float)viewport.dwX, (float)viewport.dwY, (float)viewport.dwWidth,
                                  (float)viewport.dwHeight, viewport.dvMinZ, viewport.dvMaxZ}),
              std::vector<float>({0, 0, 320, 200, 0, 1}));
    // A zero width or height is refused before the back-end is asked.
    EXPECT_EQ(context->Resize(0, 200), D3DXERR_INVALIDPARAMETER);
    EXPECT_EQ(context->Resize(320, 0), D3DXERR_INVALIDPARAMETER);
    // The resize itself fails here, and the viewport read afterwards still shows the 320 width
    // from the last resize that succeeded.
    d3d_inject("Context.Resize", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(context->Resize(100, 100), DDERR_GENERIC);
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    EXPECT_EQ(viewport.dwWidth, 320u) << "a failed resize changes nothing";
    device->Release();
    context->Release();

    // A full-screen context cannot resize at all, and says so with its own error, not a parameter
    // error.
    ASSERT_EQ(make(&context, D3DX_CONTEXT_FULLSCREEN, 32), S_OK);
    EXPECT_EQ(context->Resize(320, 200), D3DXERR_CANNOTRESIZEFULLSCREEN);
    context->Release();
}

// The context's calls reach its back-end, each named in the record.
TEST_F(D3dx, ContextCallsReachTheBackEnd)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(make(&context), S_OK);
    // From here each context call appends one text to the record: the call's name, then its
    // argument in hexadecimal.
    d3d_record_start();
    EXPECT_EQ(context->SetClearColor(0x11223344), S_OK);
    // D3DCLEAR_TARGET is recorded as 0x1, the value of the flag passed.
    EXPECT_EQ(context->Clear(D3DCLEAR_TARGET), S_OK);
    EXPECT_EQ(context->UpdateFrame(0), S_OK);
    // Only UpdateFrame presents, so three calls give one present.
    EXPECT_EQ(d3d_recorded_present_count(), 1);
    EXPECT_STREQ(d3d_record_get(0), "Context.SetClearColor 0x11223344");
    EXPECT_STREQ(d3d_record_get(1), "Context.Clear 0x1");
    EXPECT_STREQ(d3d_record_get(2), "Context.UpdateFrame 0x0");
    // The injected failure reaches the caller unchanged, and a failed UpdateFrame is not counted
    // as a present.
    d3d_inject("Context.UpdateFrame", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(context->UpdateFrame(0), DDERR_SURFACELOST);
    EXPECT_EQ(d3d_recorded_present_count(), 1) << "a failed call does not present";
    d3d_inject("Context.Clear", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(context->Clear(D3DCLEAR_TARGET), DDERR_SURFACELOST);
    // Each surface getter can fail from the back-end with DDERR_SURFACELOST.
    d3d_inject("Context.GetPrimary", DDERR_SURFACELOST, 0, 1);
    IDirectDrawSurface7* surface = nullptr;
    EXPECT_EQ(context->GetPrimary(&surface), DDERR_SURFACELOST);
    d3d_inject("Context.GetBackBuffer", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(context->GetBackBuffer(0, &surface), DDERR_SURFACELOST);
    d3d_inject("Context.GetZBuffer", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(context->GetZBuffer(&surface), DDERR_SURFACELOST);
    // `surface` starts null and every getter here fails, so this shows that none of them wrote a
    // pointer on failure.
    EXPECT_EQ(surface, nullptr);
    // A null out-pointer gives D3DXERR_NULLPOINTER, a different error from the back-end's failures
    // above.
    EXPECT_EQ(context->GetPrimary(nullptr), D3DXERR_NULLPOINTER);
    // A failed clear colour is not kept: the back-end's clear is not
    // visible here, but the record shows the call was refused.
    d3d_inject("Context.SetClearColor", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(context->SetClearColor(0), DDERR_GENERIC);
    // GetDD and GetD3D hand out interfaces the caller must release, before the context as
    // everywhere else.
    IDirectDraw7* ddraw = context->GetDD();
    IDirect3D7* d3d = context->GetD3D();
    ASSERT_TRUE(ddraw && d3d);
    d3d->Release();
    ddraw->Release();
    context->Release();
}

// The display's modes without a video driver: those it was given.
TEST_F(D3dx, DisplayModesAreListedInOrderOnce)
{
    // The default display: seven modes up to 1024 x 768.
    ASSERT_EQ(D3DXGetMaxNumVideoModes(D3DX_DEFAULT, 0), 7u);
    // Reads the seven modes by index, each as width, height, bits and refresh rate, so the whole
    // list compares at once.
    std::vector<std::vector<DWORD>> listed;
    for (DWORD i = 0; i < 7; ++i) {
        D3DX_VIDMODEDESC m = {};
        ASSERT_EQ(D3DXGetVideoMode(D3DX_DEFAULT, 0, i, &m), S_OK);
        listed.push_back({m.width, m.height, m.bpp, m.refreshRate});
    }
    // Modes come sorted by width, height, bits and refresh rate, each once: 640 x 480 at 16 bits
    // is listed at 60 and then at 75.
    EXPECT_EQ(listed, (std::vector<std::vector<DWORD>>{{640, 480, 16, 60},
                                                       {640, 480, 16, 75},
                                                       {640, 480, 32, 60},
                                                       {800, 600, 16, 60},
                                                       {800, 600, 32, 60},
                                                       {1024, 768, 16, 60},
                                                       {1024, 768, 32, 60}}));
    // Replaces the display's modes with two, and makes the second one current.
    const D3DX_VIDMODEDESC given[] = {{320, 240, 16, 60}, {320, 240, 32, 70}};
    const D3DX_VIDMODEDESC current = {320, 240, 32, 70};
    d3dx_set_display_modes(given, 2, &current);
    ASSERT_EQ(D3DXGetMaxNumVideoModes(D3DX_DEFAULT, 0), 2u);
    D3DX_VIDMODEDESC mode = {};
    // Index 1 is the second given mode, the one at 70.
    ASSERT_EQ(D3DXGetVideoMode(D3DX_DEFAULT, 0, 1, &mode), S_OK);
    EXPECT_EQ(mode.refreshRate, 70u);
    // Index 2 is past the two modes and is refused.
    EXPECT_EQ(D3DXGetVideoMode(D3DX_DEFAULT, 0, 2, &mode), D3DXERR_INVALIDPARAMETER);
    // Only device 0 exists. Listing modes for device 1 is a parameter error, while counting them
    // gives 0 rather than an error.
    EXPECT_EQ(D3DXGetVideoMode(1, 0, 0, &mode), D3DXERR_INVALIDPARAMETER);
    EXPECT_EQ(D3DXGetVideoMode(D3DX_DEFAULT, 0, 0, nullptr), D3DXERR_NULLPOINTER);
    EXPECT_EQ(D3DXGetMaxNumVideoModes(1, 0), 0u);
    // Device 0 and D3DX_DEFAULT name the same display. Asking for device 1's current mode gives
    // the device-index error instead.
    ASSERT_EQ(D3DXGetCurrentVideoMode(0, &mode), S_OK);
    EXPECT_EQ(mode.refreshRate, 70u);
    EXPECT_EQ(D3DXGetCurrentVideoMode(1, &mode), D3DXERR_INVALIDD3DXDEVICEINDEX);
    EXPECT_EQ(D3DXGetCurrentVideoMode(0, nullptr), D3DXERR_NULLPOINTER);
    // One mode, a count of none, and the current mode kept when none is
    // given.
    d3dx_set_display_modes(given, 1, nullptr);
    EXPECT_EQ(D3DXGetMaxNumVideoModes(D3DX_DEFAULT, 0), 1u);
    // A new display's modes are handed out without being counted first.
    d3dx_set_display_modes(&given[1], 1, nullptr);
    ASSERT_EQ(D3DXGetVideoMode(D3DX_DEFAULT, 0, 0, &mode), S_OK);
    EXPECT_EQ(mode.bpp, 32u);
    // A negative count gives no modes at all, while the current mode is still the one kept before.
    d3dx_set_display_modes(given, -1, nullptr);
    EXPECT_EQ(D3DXGetMaxNumVideoModes(D3DX_DEFAULT, 0), 0u);
    ASSERT_EQ(D3DXGetCurrentVideoMode(0, &mode), S_OK);
    EXPECT_EQ(mode.width, 320u);
    // With no modes given, the display returns to its default list, whose current mode is 1024 x
    // 768 at 32 bits.
    d3dx_set_display_modes(nullptr, 0, nullptr);
    ASSERT_EQ(D3DXGetCurrentVideoMode(0, &mode), S_OK);
    EXPECT_EQ(std::vector<DWORD>({mode.width, mode.height, mode.bpp, mode.refreshRate}),
              std::vector<DWORD>({1024, 768, 32, 60}));
}

// A dialog is shown through the device of the window it stands over, and
// only that one: over a window without a device it shows through none.
TEST_F(D3dx, DialogsShowThroughTheirWindowsDevice)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(make(&context), S_OK);
    // A second window, with no context and so no device.
    HWND other = test_make_window("D3DX Other Window", DefWindowProc);
    // Shows an empty dialog over `owner` and expects IDCANCEL, even though its procedure handles
    // no message.
    auto show_over = [](HWND owner) {
        dialog_script_begin();
        const DWORD style = WS_POPUP | WS_CAPTION | DS_CENTER;
        // The words follow the DLGTEMPLATE layout: the style in two halves, no extended style, no
        // controls, placed at 0, 0 and 100 by 40 in size, no menu or class, and a one-letter title
        // ending in a zero word.
        const WORD words[] = {
            (WORD)style, (WORD)(style >> 16), 0, 0, 0, 0, 0, 100, 40, 0, 0, 'R', 0};
        EXPECT_EQ(DialogBoxIndirectParam(
                      nullptr, (const DLGTEMPLATE*)words, owner,
                      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0),
                  IDCANCEL);
        dialog_script_end();
    };
    show_over(other);
    // Over the window without a device, nothing is drawn through any device.
    EXPECT_EQ(d3d_recorded_overlay_count(), 0);
    show_over(window);
    // Over the context's window it is drawn through that context's device. Only "at least one"
    // overlay is checked.
    EXPECT_GE(d3d_recorded_overlay_count(), 1);
    context->Release();
}

// The one device: its description and capabilities.
TEST_F(D3dx, TheOneDeviceDescribesItself)
{
    EXPECT_EQ(D3DXGetDeviceCount(), 1u);
    D3DX_DEVICEDESC desc = {};
    ASSERT_EQ(D3DXGetDeviceDescription(0, &desc), S_OK);
    EXPECT_EQ(desc.deviceIndex, 0u);
    // The recording device reports hardware level 1, is the first device, and is on the primary
    // display.
    EXPECT_EQ(desc.hwLevel, 1u);
    EXPECT_STREQ(desc.driverDesc, "Recording device");
    EXPECT_TRUE(desc.onPrimary);
    EXPECT_EQ(D3DXGetDeviceDescription(1, &desc), D3DXERR_INVALIDD3DXDEVICEINDEX);
    EXPECT_EQ(D3DXGetDeviceDescription(0, nullptr), D3DXERR_NULLPOINTER);
    // The GL back-end describes itself without any context being made. rfind with position 0
    // checks that driverDesc begins with "OpenGL device".
    d3d_select_backend(D3D_BACKEND_GL);
    ASSERT_EQ(D3DXGetDeviceDescription(D3DX_DEFAULT, &desc), S_OK);
    EXPECT_EQ(std::string(desc.driverDesc).rfind("OpenGL device", 0), 0u) << desc.driverDesc;
    d3d_select_backend(D3D_BACKEND_RECORDING);

    // The test does not zero these structures. The checks below marked "the rest cleared" rely on
    // D3DXGetDeviceCaps clearing each whole structure before filling it.
    DDCAPS hardware = uncleared<DDCAPS>(), emulation = uncleared<DDCAPS>();
    D3DDEVICEDESC d3d_hardware = uncleared<D3DDEVICEDESC>(),
                  d3d_emulation = uncleared<D3DDEVICEDESC>();
    ASSERT_EQ(D3DXGetDeviceCaps(0, &hardware, &emulation, &d3d_hardware, &d3d_emulation), S_OK);
    EXPECT_EQ(hardware.dwSize, (DWORD)sizeof hardware);
    // The hardware caps add primary gamma to windowed rendering; the emulation caps have windowed
    // rendering only.
    EXPECT_EQ(hardware.dwCaps2, (DWORD)(DDCAPS2_CANRENDERWINDOWED | DDCAPS2_PRIMARYGAMMA));
    EXPECT_EQ(emulation.dwCaps2, (DWORD)DDCAPS2_CANRENDERWINDOWED);
    EXPECT_EQ(hardware.dwCaps, 0u) << "the rest cleared";
    EXPECT_EQ(emulation.dwSize, (DWORD)sizeof emulation);
    EXPECT_EQ(emulation.dwCaps, 0u) << "the rest cleared";
    EXPECT_EQ(d3d_hardware.dcmColorModel, 0u) << "the rest cleared";
    EXPECT_EQ(d3d_hardware.dwSize, (DWORD)sizeof d3d_hardware);
    // The hardware device sets only its colour-model flag, with a colour model of 0. The emulated
    // device sets no flags.
    EXPECT_EQ(d3d_hardware.dwFlags, (DWORD)D3DDD_COLORMODEL);
    EXPECT_EQ(d3d_emulation.dwSize, (DWORD)sizeof d3d_emulation);
    EXPECT_EQ(d3d_emulation.dwFlags, 0u);
    // Every output is optional: with all four null the call still succeeds.
    EXPECT_EQ(D3DXGetDeviceCaps(D3DX_DEFAULT, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(D3DXGetDeviceCaps(1, &hardware, nullptr, nullptr, nullptr),
              D3DXERR_INVALIDD3DXDEVICEINDEX);
    // The caps call can fail from the back-end, and its result is passed through unchanged.
    d3d_inject("D3DXGetDeviceCaps", DDERR_GENERIC, 0, 1);
    EXPECT_EQ(D3DXGetDeviceCaps(0, &hardware, nullptr, nullptr, nullptr), DDERR_GENERIC);
}

// Where the graphics driver lacks OpenGL 3.3 no device starts, and D3DX
// keeps, for the player, what the driver offers instead, until the next
// creation; a failure of another kind keeps nothing.
TEST_F(D3dx, ADriverWithoutOpenGL33SaysWhatItOffersUntilTheNextCreation)
{
    // Static, because the sink is a lambda without captures; only such a lambda converts to the
    // function pointer the sink takes, and it can still reach this vector.
    static std::vector<std::string> reports;
    // Errors are prefixed with "error: " so a case can check the kind of report along with its
    // text.
    platform_set_report_sink([](platform_report_kind kind, const char*, long, const char* text) {
        reports.push_back(std::string(kind == PLATFORM_REPORT_ERROR ? "error: " : "") + text);
    });
    // 300 characters, more than shortfall.offered can hold.
    const std::string long_version(300, '9');
    d3dx_driver_shortfall shortfall = {};
    // Before any creation has fallen short, the call returns 0. It also accepts a null pointer.
    EXPECT_EQ(d3dx_get_driver_shortfall(&shortfall), 0) << "nothing fell short yet";
    EXPECT_EQ(d3dx_get_driver_shortfall(nullptr), 0);
    const struct {
        const char* name;
        const char* version;
        const char* renderer;
        const char* offered;
        const char* offered_on;
        const char* report;
    } cases[] = {
        {"an older OpenGL", "3.0 Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)",
         "OpenGL 3.0 Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)",
         "error: No OpenGL 3.3 context: the recording back-end stands for a driver without it; "
         "the driver offers OpenGL 3.0 Mesa 22.3.6 on llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"no OpenGL at all", nullptr, "no GLX on this display", "no OpenGL", "",
         "error: No OpenGL 3.3 context: the recording back-end stands for a driver without it; "
         "the driver makes no OpenGL context: no GLX on this display"},
        {"no renderer named", "1.1", nullptr, "OpenGL 1.1", "",
         "error: No OpenGL 3.3 context: the recording back-end stands for a driver without it; "
         "the driver offers OpenGL 1.1 on "},
        {"a version too long to keep", long_version.c_str(), "r", nullptr, "r", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // Makes the recording back-end act as a driver without OpenGL 3.3 that offers this version
        // and renderer. A null version means it makes no OpenGL context at all.
        d3d_record_driver_falls_short(c.version, c.renderer);
        ID3DXContext* context = (ID3DXContext*)window;  // written over
        // Falling short surfaces as no device available, and the context is set to null.
        EXPECT_EQ(make(&context), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
        EXPECT_EQ(context, nullptr);
        // Returns 1 once a creation has fallen short. `offered` is "OpenGL " plus the version, or
        // "no OpenGL" when there is none, and a null renderer is kept as an empty string.
        ASSERT_EQ(d3dx_get_driver_shortfall(&shortfall), 1);
        EXPECT_STREQ(shortfall.needed, "OpenGL 3.3");
        if (c.offered) {
            EXPECT_STREQ(shortfall.offered, c.offered);
        } else {
            // A version too long is cut so that "OpenGL " plus the version, with its terminator,
            // fits in `offered`. For example, with 300 nines the text keeps its first sizeof
            // offered - 1 characters.
            EXPECT_EQ(std::string(shortfall.offered),
                      ("OpenGL " + long_version).substr(0, sizeof shortfall.offered - 1));
        }
        EXPECT_STREQ(shortfall.renderer, c.offered_on);
        // The long-version case sets no report, so only the others check the single error text,
        // which names what was offered and on what renderer.
        if (c.report) {
            EXPECT_EQ(reports, std::vector<std::string>{c.report});
        }
        // A creation that falls short leaves no object alive.
        EXPECT_EQ(d3d_live_objects(), 0);
    }
    // The next creation forgets it, whether it fails for another reason or
    // starts a device.
    d3d_inject("D3DXCreateContextEx", D3DXERR_STARTUPFAILED, 0, 1);
    ID3DXContext* context = nullptr;
    EXPECT_EQ(make(&context), D3DXERR_STARTUPFAILED);
    // `needed` is spoiled first, so the empty string read back shows the call cleared the record
    // instead of leaving it untouched.
    shortfall.needed[0] = 'x';
    // A creation that fails for another reason still forgets the earlier shortfall.
    EXPECT_EQ(d3dx_get_driver_shortfall(&shortfall), 0);
    EXPECT_STREQ(shortfall.needed, "") << "the record cleared";
    d3d_record_driver_falls_short("3.0", "r");
    EXPECT_EQ(make(&context), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
    // Clears the shortfall setting, so the next creation starts a device. A creation that succeeds
    // also leaves no shortfall recorded.
    d3d_record_reset();
    ASSERT_EQ(make(&context), S_OK);
    EXPECT_EQ(d3dx_get_driver_shortfall(&shortfall), 0);
    context->Release();
    // Removes the sink, so later tests do not report into this test's vector.
    platform_set_report_sink(nullptr);
}

// Error texts name the result in hexadecimal, cut to the room given.
TEST_F(D3dx, ErrorStringsNameTheResult)
{
    char text[64];
    D3DXGetErrorString(DDERR_SURFACELOST, sizeof text, text);
    // The text gives the result as eight uppercase hexadecimal digits after "DirectX result 0x".
    EXPECT_STREQ(text, "DirectX result 0x887601C2");
    char short_text[8] = "abcdefg";
    // Room for 5 means 4 characters and a terminator. short_text[4] becomes zero while
    // short_text[5] keeps its 'f'.
    D3DXGetErrorString(DDERR_SURFACELOST, 5, short_text);
    EXPECT_STREQ(short_text, "Dire");
    EXPECT_EQ(short_text[5], 'f') << "nothing past the room";
    // No room writes nothing, not even a terminator, so the previous text stays.
    D3DXGetErrorString(DDERR_SURFACELOST, 0, short_text);
    EXPECT_STREQ(short_text, "Dire");
    // A null buffer is accepted, and nothing is written.
    D3DXGetErrorString(DDERR_SURFACELOST, 8, nullptr);
}

// Textures are made at the size asked (256 by default), in A8R8G8B8 when
// the format asked for has alpha, else X8R8G8B8; what was made is written
// back.
TEST_F(D3dx, TexturesAreMadeAsAskedAndSaySo)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(make(&context), S_OK);
    IDirect3DDevice7* device = context->GetD3DDevice();
    // Every format with alpha, whatever its layout, is made as A8R8G8B8. Every other format,
    // unknown and DXT3 included, is made as X8R8G8B8.
    const struct {
        D3DX_SURFACEFORMAT asked, made;
    } formats[] = {
        {D3DX_SF_A8R8G8B8, D3DX_SF_A8R8G8B8}, {D3DX_SF_A1R5G5B5, D3DX_SF_A8R8G8B8},
        {D3DX_SF_A4R4G4B4, D3DX_SF_A8R8G8B8}, {D3DX_SF_A8L8, D3DX_SF_A8R8G8B8},
        {D3DX_SF_A8, D3DX_SF_A8R8G8B8},       {D3DX_SF_R5G6B5, D3DX_SF_X8R8G8B8},
        {D3DX_SF_X8R8G8B8, D3DX_SF_X8R8G8B8}, {D3DX_SF_L8, D3DX_SF_X8R8G8B8},
        {D3DX_SF_UNKNOWN, D3DX_SF_X8R8G8B8},  {D3DX_SF_DXT3, D3DX_SF_X8R8G8B8},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.asked);
        // Each field is both asked and written back. Flags 5 come back 0, width 3 is kept as
        // asked, the default height becomes 256, and 9 mipmaps become 1.
        DWORD flags = 5, width = 3, height = D3DX_DEFAULT, mipmaps = 9;
        D3DX_SURFACEFORMAT format = f.asked;
        IDirectDrawSurface7* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device, &flags, &width, &height, &format, nullptr, &texture,
                                    &mipmaps),
                  S_OK);
        EXPECT_EQ(std::vector<DWORD>({flags, width, height, format, mipmaps}),
                  std::vector<DWORD>({0, 3, 256, f.made, 1}));
        DDSURFACEDESC2 desc = desc_of(texture);
        EXPECT_EQ(desc.dwWidth, 3u);
        EXPECT_EQ(desc.dwHeight, 256u);
        EXPECT_EQ(desc.ddsCaps.dwCaps, (DWORD)DDSCAPS_TEXTURE);
        // The surface's pixel format is the made format's, not the asked one's.
        EXPECT_TRUE(d3d_same_format(desc.ddpfPixelFormat, d3d_pixel_format(f.made)));
        texture->Release();
    }
    // Nothing to write back into, and nothing asked: 256 x 256.
    IDirectDrawSurface7* texture = nullptr;
    // Every in-and-out pointer may be null. Nothing asked then gives 256 by 256.
    ASSERT_EQ(
        D3DXCreateTexture(device, nullptr, nullptr, nullptr, nullptr, nullptr, &texture, nullptr),
        S_OK);
    DDSURFACEDESC2 desc = desc_of(texture);
    EXPECT_EQ(desc.dwWidth, 256u);
    EXPECT_EQ(desc.dwHeight, 256u);
    texture->Release();
    // A width or height of 0 is refused, and the texture pointer is left null.
    DWORD zero = 0, four = 4;
    EXPECT_EQ(D3DXCreateTexture(device, nullptr, &zero, &four, nullptr, nullptr, &texture, nullptr),
              D3DXERR_INVALIDPARAMETER);
    EXPECT_EQ(D3DXCreateTexture(device, nullptr, &four, &zero, nullptr, nullptr, &texture, nullptr),
              D3DXERR_INVALIDPARAMETER);
    EXPECT_EQ(texture, nullptr);
    // The device and the out-pointer are required.
    EXPECT_EQ(
        D3DXCreateTexture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &texture, nullptr),
        D3DXERR_NULLPOINTER);
    EXPECT_EQ(
        D3DXCreateTexture(device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        D3DXERR_NULLPOINTER);
    device->Release();
    context->Release();
}

// A surface loads into a texture converted to its format, whole or a
// rectangle into a rectangle, stretched by the nearest pixel.
TEST_F(D3dx, SurfacesLoadIntoTexturesConvertedAndStretched)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(make(&context), S_OK);
    IDirect3DDevice7* device = context->GetD3DDevice();
    IDirectDraw7* ddraw = context->GetDD();
    // A 4 x 2 source in 24 bits: each pixel's colour tells its place.
    DDSURFACEDESC2 desc = {};
    // 124 is sizeof(DDSURFACEDESC2), set by hand here.
    desc.dwSize = 124;
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 4;
    desc.dwHeight = 2;
    desc.ddpfPixelFormat = d3d_pixel_format(D3DX_SF_R8G8B8);
    IDirectDrawSurface7* source = nullptr;
    ASSERT_EQ(ddraw->CreateSurface(&desc, &source, nullptr), S_OK);
    DDSURFACEDESC2 locked = {};
    ASSERT_EQ(source->Lock(nullptr, &locked, 0, nullptr), S_OK);
    // Each pixel is 3 bytes, and rows step by the locked pitch. Green is 0x10 x + y with full
    // alpha, so pixel (2, 1) holds 0x21.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            d3d_write_pixel(locked.ddpfPixelFormat,
                            (uint8_t*)locked.lpSurface + y * locked.lPitch + x * 3,
                            0xFF000000u | (DWORD)(x * 0x10 + y) << 8);
    ASSERT_EQ(source->Unlock(nullptr), S_OK);
    // Reads back the green byte written above, so each texel names the source pixel it came from.
    auto place = [](DWORD argb) { return (int)((argb >> 8) & 0xFF); };  // 0x10 x + y

    IDirectDrawSurface7* texture = nullptr;
    // 8 by 4 is twice the source each way, in a 32-bit format that texels() reads as whole DWORDs.
    DWORD width = 8, height = 4;
    D3DX_SURFACEFORMAT format = D3DX_SF_X8R8G8B8;
    ASSERT_EQ(
        D3DXCreateTexture(device, nullptr, &width, &height, &format, nullptr, &texture, nullptr),
        S_OK);
    // Locks the texture and returns its 32 texels row by row, each as its source place.
    auto texels = [&] {
        std::vector<int> out;
        DDSURFACEDESC2 d = {};
        EXPECT_EQ(texture->Lock(nullptr, &d, 0, nullptr), S_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                out.push_back(place(((DWORD*)((uint8_t*)d.lpSurface + y * d.lPitch))[x]));
        texture->Unlock(nullptr);
        return out;
    };
    // The whole source doubled: each pixel over 2 x 2 texels.
    ASSERT_EQ(
        D3DXLoadTextureFromSurface(device, texture, 0, source, nullptr, nullptr, D3DX_FT_POINT),
        S_OK);
    EXPECT_EQ(texels(), (std::vector<int>{0x00, 0x00, 0x10, 0x10, 0x20, 0x20, 0x30, 0x30,  //
                                          0x00, 0x00, 0x10, 0x10, 0x20, 0x20, 0x30, 0x30,  //
                                          0x01, 0x01, 0x11, 0x11, 0x21, 0x21, 0x31, 0x31,  //
                                          0x01, 0x01, 0x11, 0x11, 0x21, 0x21, 0x31, 0x31}));
    // Source pixels (1, 0) to (3, 2) into texels (5, 1) to (7, 3), the same
    // size: converted as they are; the rest stays.
    RECT from = {1, 0, 3, 2}, to = {5, 1, 7, 3};
    // A 2 x 2 rectangle into a 2 x 2 rectangle. Texels (5, 1) and (6, 1) become 0x10 and 0x20, and
    // row 2 becomes 0x11 and 0x21.
    ASSERT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, &from, &to, D3DX_FT_POINT),
              S_OK);
    EXPECT_EQ(texels(), (std::vector<int>{0x00, 0x00, 0x10, 0x10, 0x20, 0x20, 0x30, 0x30,  //
                                          0x00, 0x00, 0x10, 0x10, 0x20, 0x10, 0x20, 0x30,  //
                                          0x01, 0x01, 0x11, 0x11, 0x21, 0x11, 0x21, 0x31,  //
                                          0x01, 0x01, 0x11, 0x11, 0x21, 0x21, 0x31, 0x31}));
    // A source row into three texel rows of the last column, each the
    // row's first pixel; three pixels into one, the first of them.
    RECT row = {0, 0, 4, 1}, column = {7, 0, 8, 3};
    // Four columns into one keeps column 0, and one row into three repeats row 0. Texels 7, 15 and
    // 23 become 0x00, while texel 31, below the rectangle, keeps 0x31.
    ASSERT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, &row, &column, D3DX_FT_POINT),
              S_OK);
    std::vector<int> now = texels();
    EXPECT_EQ(std::vector<int>({now[7], now[15], now[23], now[31]}),
              std::vector<int>({0x00, 0x00, 0x00, 0x31}));
    RECT three = {1, 1, 4, 2}, one = {0, 3, 1, 4};
    // Source pixels 0x11, 0x21 and 0x31 go into texel 24, which takes the first, 0x11. Its
    // neighbours 23 and 25 keep 0x00 and 0x01.
    ASSERT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, &three, &one, D3DX_FT_POINT),
              S_OK);
    now = texels();
    EXPECT_EQ(std::vector<int>({now[23], now[24], now[25]}), std::vector<int>({0x00, 0x11, 0x01}));

    // Four pixels into two, the rows alike: every other one.
    RECT four = {0, 0, 4, 1}, two = {2, 3, 4, 4};
    // Four pixels into two take x = 0 and x = 2, that is 0x00 and 0x20 at texels 26 and 27. Texel
    // 28 keeps 0x21.
    ASSERT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, &four, &two, D3DX_FT_POINT),
              S_OK);
    now = texels();
    EXPECT_EQ(std::vector<int>({now[26], now[27], now[28]}), std::vector<int>({0x00, 0x20, 0x21}))
        << "nothing past the rectangle";

    // Each pair has one rectangle outside its surface or empty: past the 4 x 2 source, past the 8
    // x 4 texture, negative, or with right equal to left or bottom equal to top.
    const struct {
        RECT from, to;
    } outside[] = {
        {{-1, 0, 2, 2}, {0, 0, 2, 2}}, {{0, -1, 2, 2}, {0, 0, 2, 2}}, {{0, 0, 5, 2}, {0, 0, 2, 2}},
        {{0, 0, 2, 3}, {0, 0, 2, 2}},  {{0, 0, 2, 2}, {-1, 0, 2, 2}}, {{0, 0, 2, 2}, {0, -1, 2, 2}},
        {{0, 0, 2, 2}, {0, 0, 9, 2}},  {{0, 0, 2, 2}, {0, 0, 2, 5}},  {{2, 0, 2, 2}, {0, 0, 2, 2}},
        {{0, 2, 2, 2}, {0, 0, 2, 2}},  {{0, 0, 2, 2}, {2, 0, 2, 2}},  {{0, 0, 2, 2}, {0, 2, 2, 2}},
    };
    for (const auto& o : outside) {
        RECT a = o.from, b = o.to;
        EXPECT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, &a, &b, D3DX_FT_POINT),
                  D3DXERR_INVALIDPARAMETER)
            << a.left << "," << a.top << "," << a.right << "," << a.bottom << " to " << b.left
            << "," << b.top << "," << b.right << "," << b.bottom;
    }
    // The texture was made with one level, so level 1 does not exist.
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, texture, 1, source, nullptr, nullptr, 0),
              D3DXERR_MIPLEVELABSENT);
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, nullptr, nullptr, nullptr, 0),
              D3DXERR_NULLPOINTER);
    EXPECT_EQ(D3DXLoadTextureFromSurface(nullptr, texture, 0, source, nullptr, nullptr, 0),
              D3DXERR_NULLPOINTER);
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, nullptr, 0, source, nullptr, nullptr, 0),
              D3DXERR_NULLPOINTER);
    IDirectDrawSurface7* target = nullptr;
    ASSERT_EQ(context->GetBackBuffer(0, &target), S_OK);
    // The back buffer is not a texture. It is refused both as the destination and as the source.
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, target, 0, source, nullptr, nullptr, 0),
              D3DXERR_NOTEXTURE);
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, target, nullptr, nullptr, 0),
              D3DXERR_NOTEXTURE);
    // A locked source, or a locked texture, is refused with the same D3DXERR_NOTEXTURE.
    ASSERT_EQ(source->Lock(nullptr, &locked, 0, nullptr), S_OK);
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, nullptr, nullptr, 0),
              D3DXERR_NOTEXTURE);
    source->Unlock(nullptr);
    ASSERT_EQ(texture->Lock(nullptr, &locked, 0, nullptr), S_OK);
    EXPECT_EQ(D3DXLoadTextureFromSurface(device, texture, 0, source, nullptr, nullptr, 0),
              D3DXERR_NOTEXTURE);
    texture->Unlock(nullptr);
    target->Release();
    texture->Release();
    source->Release();
    ddraw->Release();
    device->Release();
    context->Release();
}

// A texture from an image file takes the file's size, pixels and levels, or
// what the caller asks for: another size (sampled by the filter), fewer
// levels, another format; what it made is written back.
TEST_F(D3dx, TexturesFromFilesAreMadeAsAsked)
{
    ID3DXContext* context = nullptr;
    ASSERT_EQ(make(&context), S_OK);
    IDirect3DDevice7* device = context->GetD3DDevice();
    TempDir dir;
    // 2 x 1: black and blue, opaque; 24 and 32 bits.
    const Pixels pixels = {0xFF000000, 0xFF0000FF};
    // Two 2 x 1 TGA files. The 24-bit one holds the opaque pixels; in the 32-bit one the black
    // pixel has alpha 0x80.
    std::string rgb = dir.write("rgb.tga", tga_image(2, 1, 24, false, 0x20, pixels));
    std::string argb = dir.write("argb.tga",
                                 tga_image(2, 1, 32, false, 0x28, {0x80000000, 0xFF0000FF}));
    // A 4 x 4 ARGB file with its 2 x 2 level (not its 1 x 1 one): each
    // texel's red tells its place.
    ImageBytes levels;
    // A header for 4 x 4 with two levels, then 16 top texels and 4 for the 2 x 2 level. Red is
    // 0x10 times the texel's index.
    levels.raw(dds_header(4, 4, 2, nullptr));
    for (uint32_t i = 0; i < 16 + 4; ++i)
        levels.word(0xFF000000u | (0x10u * i) << 16);
    std::vector<DWORD> file_texels;
    for (uint32_t i = 0; i < 16; ++i)
        file_texels.push_back(0xFF000000u | (0x10u * i) << 16);
    std::string dds = dir.write("levels.dds", levels.bytes());
    // Reads a surface's texels at whatever size it reports, row by row through its pitch.
    auto texels = [](IDirectDrawSurface7* surface) {
        std::vector<DWORD> out;
        DDSURFACEDESC2 desc = {};
        EXPECT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), S_OK);
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                out.push_back(((DWORD*)((uint8_t*)desc.lpSurface + y * desc.lPitch))[x]);
        surface->Unlock(nullptr);
        return out;
    };
    // What is asked for, and what is made and written back.
    struct texture_asked {
        DWORD flags, width, height;
        D3DX_SURFACEFORMAT format;
        DWORD mipmaps;
    };
    const DWORD any = D3DX_DEFAULT;
    // D3DX_SF_UNKNOWN asks for the file's own format. A 24-bit file is made as X8R8G8B8 and a
    // 32-bit one as A8R8G8B8.
    const D3DX_SURFACEFORMAT file_s = D3DX_SF_UNKNOWN, argb_s = D3DX_SF_A8R8G8B8,
                             xrgb_s = D3DX_SF_X8R8G8B8;
    const DWORD no_mips = D3DX_TEXTURE_NOMIPMAP;
    // Sizes of 0 or the default take the file's size. A mip count of 0 or the default gives the
    // full chain, so 2 x 1 gives 2 levels and 4 x 2 gives 3. The DDS file keeps its own 2 levels
    // rather than a full chain.
    const struct {
        const char* name;
        const std::string& file;
        texture_asked asked, made;
        D3DX_FILTERTYPE filter;
        std::vector<DWORD> top;  // the top level's texels
    } cases[] = {
        {"24 bits, the file's",
         rgb,
         {0, any, any, file_s, any},
         {0, 2, 1, xrgb_s, 2},
         D3DX_FT_POINT,
         {0x00000000, 0x000000FF}},
        {"32 bits, sizes of 0",
         argb,
         {0, 0, 0, file_s, 0},
         {0, 2, 1, argb_s, 2},
         D3DX_FT_POINT,
         {0x80000000, 0xFF0000FF}},
        {"with alpha asked",
         rgb,
         {0, any, any, D3DX_SF_A4R4G4B4, any},
         {0, 2, 1, argb_s, 2},
         D3DX_FT_POINT,
         {0xFF000000, 0xFF0000FF}},
        {"without alpha asked",
         argb,
         {0, any, any, D3DX_SF_R5G6B5, any},
         {0, 2, 1, xrgb_s, 2},
         D3DX_FT_POINT,
         {0x00000000, 0x000000FF}},
        {"no mipmaps",
         rgb,
         {no_mips | 1, any, any, file_s, 5},
         {no_mips, 2, 1, xrgb_s, 1},
         D3DX_FT_POINT,
         {0x00000000, 0x000000FF}},
        {"doubled, nearest",
         rgb,
         {0, 4, 2, file_s, any},
         {0, 4, 2, xrgb_s, 3},
         D3DX_FT_POINT,
         {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}},
        {"doubled, averaged",
         argb,
         {0, 4, 1, file_s, any},
         {0, 4, 1, argb_s, 3},
         D3DX_FT_LINEAR,
         {0xC0000080, 0xC0000080, 0xFF0000FF, 0xFF0000FF}},
        {"the file's levels",
         dds,
         {0, any, any, file_s, any},
         {0, 4, 4, argb_s, 2},
         D3DX_FT_POINT,
         file_texels},
        {"one of the file's levels",
         dds,
         {0, any, any, file_s, 1},
         {0, 4, 4, argb_s, 1},
         D3DX_FT_POINT,
         file_texels},
        {"the file's levels, scaled",
         dds,
         {0, 1, 2, file_s, any},
         {0, 1, 2, argb_s, 2},
         D3DX_FT_POINT,
         {0xFF000000, 0xFF800000}},
    };
    // X8R8G8B8 texels read back with 0 in the top byte. An asked format with alpha gives 0xFF from
    // an opaque 24-bit file, and one without drops the file's alpha.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD flags = c.asked.flags, width = c.asked.width, height = c.asked.height,
              mipmaps = c.asked.mipmaps;
        D3DX_SURFACEFORMAT format = c.asked.format;
        IDirectDrawSurface7* texture = nullptr;
        // In the linear case, the first two texels mix both pixels evenly and round up: alpha
        // (0x80 + 0xFF) / 2 gives 0xC0 and blue 0xFF / 2 gives 0x80. Scaling the DDS to 1 x 2
        // takes rows 0 and 2 of column 0, reds 0x00 and 0x80.
        ASSERT_EQ(D3DXCreateTextureFromFile(device, &flags, &width, &height, &format, nullptr,
                                            &texture, &mipmaps, c.file.c_str(), c.filter),
                  S_OK);
        // Everything asked is written back as made. D3DX_TEXTURE_NOMIPMAP stays in the flags while
        // the other flag bit is dropped, and it forces a single level.
        EXPECT_EQ(std::vector<DWORD>({flags, width, height, format, mipmaps}),
                  std::vector<DWORD>(
                      {c.made.flags, c.made.width, c.made.height, c.made.format, c.made.mipmaps}));
        DDSURFACEDESC2 desc = desc_of(texture);
        EXPECT_EQ(desc.dwMipMapCount, c.made.mipmaps);
        // DDSCAPS_MIPMAP is set only when more than one level was made.
        EXPECT_EQ(desc.ddsCaps.dwCaps,
                  (DWORD)DDSCAPS_TEXTURE | (c.made.mipmaps > 1 ? (DWORD)DDSCAPS_MIPMAP : 0u));
        EXPECT_EQ(texels(texture), c.top);
        texture->Release();
    }
    IDirectDrawSurface7* texture = nullptr;

    // A missing file gives DDERR_NOTFOUND, and the texture pointer stays null.
    EXPECT_EQ(D3DXCreateTextureFromFile(device, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &texture, nullptr, dir.file("none.tga").c_str(),
                                        D3DX_FT_POINT),
              DDERR_NOTFOUND);
    EXPECT_EQ(texture, nullptr);
    // The file name, the device and the out-pointer are each required.
    EXPECT_EQ(D3DXCreateTextureFromFile(device, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &texture, nullptr, nullptr, D3DX_FT_POINT),
              D3DXERR_NULLPOINTER);
    EXPECT_EQ(D3DXCreateTextureFromFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &texture, nullptr, rgb.c_str(), D3DX_FT_POINT),
              D3DXERR_NULLPOINTER);
    EXPECT_EQ(D3DXCreateTextureFromFile(device, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, rgb.c_str(), D3DX_FT_POINT),
              D3DXERR_NULLPOINTER);
    // Released before the context, so the context goes with the test's last reference to it.
    device->Release();
    context->Release();
}

}  // namespace
