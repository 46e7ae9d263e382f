// A device on the GL back-end for the platform's own tests: a D3DX context
// for a 640 x 480 window, drawn by Mesa's software renderer through SDL's
// offscreen driver (test_use_gl_backend), so the pixels are the same on every
// machine. Its buffers are the window's size, drawn into the window's own
// framebuffer, or 320 x 240, drawn into the back-end's frame object and
// scaled to the window when presented; every picture of the tests lies in
// the top left 320 x 240 pixels, so the two see the same.
//
// Where no GL context can be made (the platform reports so) the tests are
// skipped, except under CI, where that is a failure; a back-end that does
// not start for another reason fails them, as does any error it reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/gl_api.h"
#include "platform/report.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace gl_test {

const DWORD black = 0xFF000000, red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF,
            white = 0xFFFFFFFF, yellow = 0xFFFFFF00, grey = 0xFF808080;

struct target {
    const char* name;
    DWORD width, height;  // of the buffers, in a 640 x 480 window
};

struct screen_vertex {
    float x, y, z, rhw;
    DWORD diffuse;
};
const DWORD screen_format = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct textured_vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
const DWORD textured_format = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The largest difference of the red, green and blue channels.
inline int colour_distance(DWORD a, DWORD b)
{
    int most = 0;
    for (int shift : {0, 8, 16}) {
        int d = std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF));
        most = d > most ? d : most;
    }
    return most;
}

inline DWORD rgb(float r, float g, float b)
{
    auto channel = [](float v) {
        return (DWORD)(v <= 0.0f ? 0 : v >= 1.0f ? 255 : (int)(v * 255.0f + 0.5f));
    };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The platform's error reports since the fixture began.
inline std::vector<std::string>& reported_errors()
{
    static std::vector<std::string> errors;
    return errors;
}

inline void keep_errors(platform_report_kind kind, const char*, long, const char* text)
{
    if (kind == PLATFORM_REPORT_ERROR)
        reported_errors().push_back(text);
}

class GlDevice : public ::testing::TestWithParam<target> {
protected:
    void SetUp() override
    {
        test_reset_state();
        reported_errors().clear();
        platform_set_report_sink(keep_errors);
        test_use_gl_backend();
        d3d_set_vertical_blank_wait(0);
        window = test_make_window("GL Device Test Window", DefWindowProc);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        ASSERT_EQ(D3DXInitialize(), S_OK);
        HRESULT made = make_context(GetParam().width, GetParam().height, 16, 0);
        if (FAILED(made)) {
            bool no_gl = reported_errors().size() == 1 &&
                         reported_errors()[0].rfind("No OpenGL 3.3 context", 0) == 0;
            if (!no_gl || getenv("CI"))
                FAIL() << "the GL back-end did not start: " << std::hex << made;
            GTEST_SKIP() << "no GL context could be made";
        }
    }
    void TearDown() override
    {
        if (context) {
            EXPECT_EQ(gl.GetError(), (GLenum)GL_NO_ERROR) << "the back-end made a faulty GL call";
        }
        drop_context();
        D3DXUninitialize();
        EXPECT_EQ(d3d_live_objects(), 0) << "device objects left";
        win32_reset();
        platform_set_report_sink(nullptr);
        if (!IsSkipped()) {
            EXPECT_EQ(reported_errors(), std::vector<std::string>()) << "errors reported";
        }
    }

    // Makes the context and its device, the fixture's dropped first.
    HRESULT make_context(DWORD width, DWORD height, DWORD depth_bits, DWORD flags)
    {
        drop_context();
        HRESULT made = D3DXCreateContextEx(D3DX_DEFAULT, flags, window, nullptr, 32, D3DX_DEFAULT,
                                           depth_bits, D3DX_DEFAULT, 1, width, height, D3DX_DEFAULT,
                                           &context);
        if (FAILED(made)) {
            context = nullptr;
            return made;
        }
        device = context->GetD3DDevice();
        return made;
    }
    void drop_context()
    {
        if (device)
            device->Release();
        device = nullptr;
        if (context)
            context->Release();
        context = nullptr;
    }

    // A scene begun on buffers cleared to `colour` and depth 1.
    void begin(DWORD colour = black)
    {
        ASSERT_EQ(context->SetClearColor(colour), S_OK);
        ASSERT_EQ(device->BeginScene(), S_OK);
        ASSERT_EQ(context->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), S_OK);
    }
    void end() { ASSERT_EQ(device->EndScene(), S_OK); }
    void present() { ASSERT_EQ(context->UpdateFrame(0), S_OK); }

    // A screen rectangle of one colour at depth z, wound clockwise (its
    // front faces the viewer).
    HRESULT rect(float x0, float y0, float x1, float y1, DWORD colour, float z = 0.5f)
    {
        screen_vertex corners[4] = {{x0, y0, z, 1.0f, colour},
                                    {x1, y0, z, 1.0f, colour},
                                    {x1, y1, z, 1.0f, colour},
                                    {x0, y1, z, 1.0f, colour}};
        return device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, corners, 4, 0);
    }
    // The same with texture coordinates from (u0, v0) at the top left to
    // (u1, v1) at the bottom right.
    HRESULT textured_rect(float x0, float y0, float x1, float y1, DWORD colour, float u0 = 0.0f,
                          float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f, float z = 0.5f)
    {
        textured_vertex corners[4] = {{x0, y0, z, 1.0f, colour, u0, v0},
                                      {x1, y0, z, 1.0f, colour, u1, v0},
                                      {x1, y1, z, 1.0f, colour, u1, v1},
                                      {x0, y1, z, 1.0f, colour, u0, v1}};
        return device->DrawPrimitive(D3DPT_TRIANGLEFAN, textured_format, corners, 4, 0);
    }

    // The render target as the back-end drew it: 0x00RRGGBB.
    DWORD pixel(int x, int y)
    {
        DWORD value = 0;
        EXPECT_EQ(d3d_read_render_target(device, (DWORD)x, (DWORD)y, 1, 1, &value), S_OK);
        return value & 0xFFFFFF;
    }
    ::testing::AssertionResult looks(int x, int y, DWORD colour, int tolerance = 2)
    {
        DWORD got = pixel(x, y);
        if (colour_distance(got, colour) <= tolerance)
            return ::testing::AssertionSuccess();
        char text[80];
        snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X", x, y, got,
                 colour & 0xFFFFFF);
        return ::testing::AssertionFailure() << text;
    }

    // A texture of `size` x `size` texels of the format, filled by
    // `texel(x, y)` as 0xAARRGGBB.
    IDirectDrawSurface7* texture(DWORD size, D3DX_SURFACEFORMAT format, DWORD (*texel)(int, int))
    {
        IDirectDrawSurface7* surface = nullptr;
        DWORD width = size, height = size;
        EXPECT_EQ(D3DXCreateTexture(device, nullptr, &width, &height, &format, nullptr, &surface,
                                    nullptr),
                  S_OK);
        if (!surface)
            return nullptr;
        fill(surface, texel);
        return surface;
    }
    static void fill(IDirectDrawSurface7* surface, DWORD (*texel)(int, int))
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = 124;
        ASSERT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), S_OK);
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                ((DWORD*)((uint8_t*)desc.lpSurface + y * desc.lPitch))[x] = texel((int)x, (int)y);
        ASSERT_EQ(surface->Unlock(nullptr), S_OK);
    }

    HWND window = nullptr;
    ID3DXContext* context = nullptr;
    IDirect3DDevice7* device = nullptr;
};

inline std::string target_name(const ::testing::TestParamInfo<target>& info)
{
    return info.param.name;
}

// The window's own framebuffer, and the back-end's frame object.
inline std::vector<target> targets()
{
    return {{"Window", 640, 480}, {"FrameObject", 320, 240}};
}
// The window's alone, for what is drawn alike in both (lighting, fog,
// textures), which a frame object would only make slower to present.
inline std::vector<target> window_target()
{
    return {targets()[0]};
}

}  // namespace gl_test
