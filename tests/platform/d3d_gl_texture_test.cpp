// Textures on the GL back-end read back from the render target: filters and
// addressing, the pixel formats of surfaces, colour keys, texels changed
// after a draw, and the operations and arguments of texture stage 0.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gl_device.h"
#include "platform/d3d_pixels.h"

using namespace gl_test;

namespace {

class GlTexture : public GlDevice {
protected:
    // A texture surface of any pixel format, made through DirectDraw, its
    // pixels given as 0xAARRGGBB row by row.
    IDirectDrawSurface7* surface_of(const DDPIXELFORMAT& format, DWORD width, DWORD height,
                                    const std::vector<DWORD>& argb)
    {
        IDirectDraw7* ddraw = context->GetDD();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = 124;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddpfPixelFormat = format;
        IDirectDrawSurface7* surface = nullptr;
        EXPECT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), S_OK);
        ddraw->Release();
        if (!surface)
            return nullptr;
        DDSURFACEDESC2 locked = {};
        locked.dwSize = 124;
        EXPECT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), S_OK);
        DWORD bytes = format.dwRGBBitCount / 8;
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                d3d_write_pixel(format, (uint8_t*)locked.lpSurface + y * locked.lPitch + x * bytes,
                                argb[(size_t)y * width + x]);
        EXPECT_EQ(surface->Unlock(nullptr), S_OK);
        return surface;
    }
    // Point sampling of stage 0, its colour taken from the texture alone.
    void set_plain_stage(DWORD filter = D3DTFG_POINT)
    {
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, filter), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), S_OK);
    }
};

// Two texels, black and white, magnified over 80 pixels: point sampling
// keeps each texel's colour to its edge, linear filtering blends them in
// the middle. Minified 4 times, point sampling picks texels, linear
// filtering averages two.
TEST_P(GlTexture, FiltersSampleTheNearestTexelOrBlendThem)
{
    IDirectDrawSurface7* two = texture(2, D3DX_SF_X8R8G8B8,
                                       [](int x, int) -> DWORD { return x ? white : black; });
    // Columns of one texel alternately black and white.
    IDirectDrawSurface7* stripes = texture(
        64, D3DX_SF_X8R8G8B8, [](int x, int) -> DWORD { return x % 2 ? white : black; });
    ASSERT_TRUE(two && stripes);
    begin();
    ASSERT_EQ(device->SetTexture(0, two), S_OK);
    set_plain_stage(D3DTFG_POINT);
    EXPECT_EQ(textured_rect(0, 0, 80, 20, white), S_OK);
    set_plain_stage(D3DTFG_LINEAR);
    EXPECT_EQ(textured_rect(0, 30, 80, 50, white), S_OK);
    // Magnified with one filter, minified with the other.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), S_OK);
    EXPECT_EQ(textured_rect(0, 60, 80, 80, white), S_OK);
    ASSERT_EQ(device->SetTexture(0, stripes), S_OK);
    set_plain_stage(D3DTFG_POINT);
    EXPECT_EQ(textured_rect(100, 0, 116, 16, white), S_OK);
    set_plain_stage(D3DTFG_LINEAR);
    EXPECT_EQ(textured_rect(100, 30, 116, 46, white), S_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), S_OK);
    EXPECT_EQ(textured_rect(100, 60, 116, 76, white), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    end();
    EXPECT_TRUE(looks(38, 10, black)) << "point, left of the middle";
    EXPECT_TRUE(looks(41, 10, white)) << "point, right of the middle";
    EXPECT_TRUE(looks(40, 40, grey, 12)) << "linear, the middle";
    EXPECT_TRUE(looks(40, 70, black) || looks(40, 70, white)) << "magnified by a point filter";
    DWORD point_min = pixel(107, 8);
    EXPECT_TRUE(point_min == 0 || point_min == 0xFFFFFF) << "point, minified: " << point_min;
    EXPECT_TRUE(looks(107, 38, grey, 12)) << "linear, minified";
    DWORD point_min_again = pixel(107, 68);
    EXPECT_TRUE(point_min_again == 0 || point_min_again == 0xFFFFFF)
        << "minified by a point filter";
    two->Release();
    stripes->Release();
}

// Texture coordinates past 0..1 wrap, mirror or clamp, each direction by
// its own state: two texels, red and green, across u from 0 to 2.
TEST_P(GlTexture, CoordinatesOutsideTheTextureWrapMirrorOrClamp)
{
    IDirectDrawSurface7* across = texture(2, D3DX_SF_X8R8G8B8,
                                          [](int x, int) -> DWORD { return x ? green : red; });
    IDirectDrawSurface7* down = texture(2, D3DX_SF_X8R8G8B8,
                                        [](int, int y) -> DWORD { return y ? green : red; });
    ASSERT_TRUE(across && down);
    const struct {
        DWORD mode;
        DWORD quarters[4];  // what each quarter of the rectangle shows
    } cases[] = {
        {D3DTADDRESS_WRAP, {red, green, red, green}},
        {D3DTADDRESS_MIRROR, {red, green, green, red}},
        {D3DTADDRESS_CLAMP, {red, green, green, green}},
        {0, {red, green, red, green}},  // none named: wrap
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.mode);
        begin();
        set_plain_stage();
        ASSERT_EQ(device->SetTexture(0, across), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, test_case.mode), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), S_OK);
        EXPECT_EQ(textured_rect(0, 0, 80, 10, white, 0.0f, 0.0f, 2.0f, 1.0f), S_OK);
        ASSERT_EQ(device->SetTexture(0, down), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSV, test_case.mode), S_OK);
        EXPECT_EQ(textured_rect(100, 0, 110, 80, white, 0.0f, 0.0f, 1.0f, 2.0f), S_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
        end();
        for (int q = 0; q < 4; ++q) {
            EXPECT_TRUE(looks(10 + 20 * q, 5, test_case.quarters[q])) << "u, quarter " << q;
            EXPECT_TRUE(looks(105, 10 + 20 * q, test_case.quarters[q])) << "v, quarter " << q;
        }
        present();
    }
    across->Release();
    down->Release();
}

// Surfaces of every pixel format draw their colours; a format without alpha
// draws opaque whatever its spare bits hold, one with alpha blends by it.
TEST_P(GlTexture, SurfacesOfEveryFormatDrawTheirColours)
{
    const std::vector<DWORD> texels = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0x00FFFFFF};
    const struct {
        const char* name;
        DDPIXELFORMAT format;
        DWORD shown[4];  // over grey, blended by the texels' alpha
    } cases[] = {
        {"X8R8G8B8", d3d_pixel_format(D3DX_SF_X8R8G8B8), {red, green, blue, white}},
        {"A8R8G8B8", d3d_pixel_format(D3DX_SF_A8R8G8B8), {red, green, 0xFF4040C0, grey}},
        {"R8G8B8", d3d_pixel_format(D3DX_SF_R8G8B8), {red, green, blue, white}},
        {"R5G6B5", d3d_pixel_format(D3DX_SF_R5G6B5), {red, green, blue, white}},
        {"A1R5G5B5", d3d_pixel_format(D3DX_SF_A1R5G5B5), {red, green, blue, grey}},
        {"A4R4G4B4", d3d_pixel_format(D3DX_SF_A4R4G4B4), {red, green, 0xFF3C3CC4, grey}},
    };
    // 3 texels a row, whose rows are no whole number of words but in 32
    // bits, and 4.
    for (DWORD width : {3u, 4u})
        for (const auto& test_case : cases) {
            SCOPED_TRACE(::testing::Message() << test_case.name << ", " << width << " wide");
            std::vector<DWORD> padded(2 * width, 0);
            padded[0] = texels[0];
            padded[1] = texels[1];
            padded[width] = texels[2];
            padded[width + 1] = texels[3];
            IDirectDrawSurface7* surface = surface_of(test_case.format, width, 2, padded);
            ASSERT_NE(surface, nullptr);
            begin(grey);
            set_plain_stage();
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), S_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
            ASSERT_EQ(device->SetTexture(0, surface), S_OK);
            EXPECT_EQ(textured_rect(0, 0, 20.0f * width, 40, white), S_OK);
            ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
            end();
            EXPECT_TRUE(looks(10, 10, test_case.shown[0], 3));
            EXPECT_TRUE(looks(30, 10, test_case.shown[1], 3));
            EXPECT_TRUE(looks(10, 30, test_case.shown[2], 3));
            EXPECT_TRUE(looks(30, 30, test_case.shown[3], 3));
            present();
            surface->Release();
        }
}

// Texels reach the card row by row whatever their rows' pitch: a surface
// in the caller's memory whose rows lie farther apart than its width, and
// then one converted, of another width.
TEST_P(GlTexture, TexelRowsReachTheCardWhateverTheirPitch)
{
    DWORD memory[2][2] = {{red, black}, {blue, black}};
    IDirectDraw7* ddraw = context->GetDD();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_LPSURFACE |
                   DDSD_PITCH;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.dwWidth = 1;
    desc.dwHeight = 2;
    desc.lPitch = sizeof memory[0];
    desc.lpSurface = memory;
    desc.ddpfPixelFormat = d3d_pixel_format(D3DX_SF_X8R8G8B8);
    IDirectDrawSurface7* pitched = nullptr;
    ASSERT_EQ(ddraw->CreateSurface(&desc, &pitched, nullptr), S_OK);
    ddraw->Release();
    std::vector<DWORD> rows = {red, red, red, red, blue, blue, blue, blue};
    IDirectDrawSurface7* converted = surface_of(d3d_pixel_format(D3DX_SF_R5G6B5), 4, 2, rows);
    ASSERT_NE(converted, nullptr);
    begin();
    set_plain_stage();
    ASSERT_EQ(device->SetTexture(0, pitched), S_OK);
    EXPECT_EQ(textured_rect(0, 0, 40, 40, white), S_OK);
    ASSERT_EQ(device->SetTexture(0, converted), S_OK);
    EXPECT_EQ(textured_rect(50, 0, 130, 40, white), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    end();
    EXPECT_TRUE(looks(20, 10, red));
    EXPECT_TRUE(looks(20, 30, blue)) << "the second row, a pitch past the first";
    for (int x : {60, 120}) {
        EXPECT_TRUE(looks(x, 10, red)) << x;
        EXPECT_TRUE(looks(x, 30, blue)) << x;
    }
    pitched->Release();
    converted->Release();
}

// A colour key leaves out the texels whose colour lies in its range (its
// bounds in either order, its alpha bits aside) while the device keys
// colours; in a format with alpha the other texels keep theirs.
TEST_P(GlTexture, ColourKeysLeaveOutTheTexelsInTheirRange)
{
    // Four texels: 0x000010, 0x000020, 0x000030 (a quarter opaque where
    // the format has alpha) and red.
    const std::vector<DWORD> texels = {0xFF000010, 0xFF000020, 0x40000030, 0xFFFF0000};
    const struct {
        const char* name;
        D3DX_SURFACEFORMAT format;
        DWORD low, high;
        bool enabled;
        DWORD shown[4];  // over green
    } cases[] = {
        {"one colour", D3DX_SF_X8R8G8B8, 0x10, 0x10, true, {green, 0x000020, 0x000030, red}},
        {"a range", D3DX_SF_X8R8G8B8, 0x10, 0x20, true, {green, green, 0x000030, red}},
        {"bounds the wrong way",
         D3DX_SF_X8R8G8B8,
         0x20,
         0x10,
         true,
         {0x000010, green, 0x000030, red}},
        {"alpha bits in the key",
         D3DX_SF_X8R8G8B8,
         0xFF000020,
         0x77000020,
         true,
         {0x000010, green, 0x000030, red}},
        {"keying off", D3DX_SF_X8R8G8B8, 0x10, 0x30, false, {0x000010, 0x000020, 0x000030, red}},
        {"with alpha", D3DX_SF_A8R8G8B8, 0x20, 0x20, true, {0x000010, green, 0x00BF0C, red}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        IDirectDrawSurface7* surface = surface_of(d3d_pixel_format(test_case.format), 2, 2, texels);
        ASSERT_NE(surface, nullptr);
        DDCOLORKEY key = {test_case.low, test_case.high};
        ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), S_OK);
        begin(green);
        set_plain_stage();
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, test_case.enabled), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
        ASSERT_EQ(device->SetTexture(0, surface), S_OK);
        EXPECT_EQ(textured_rect(0, 0, 40, 40, white), S_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
        end();
        EXPECT_TRUE(looks(10, 10, test_case.shown[0], 3));
        EXPECT_TRUE(looks(30, 10, test_case.shown[1], 3));
        EXPECT_TRUE(looks(10, 30, test_case.shown[2], 3));
        EXPECT_TRUE(looks(30, 30, test_case.shown[3], 3));
        present();
        surface->Release();
    }
}

// Texels written after a draw (through a lock, a device context, a colour
// key or a load from another surface) are drawn by the next draw; the draw
// before keeps the texels it had.
TEST_P(GlTexture, DrawsShowTheTexelsOfTheirTime)
{
    IDirectDrawSurface7* surface = texture(1, D3DX_SF_X8R8G8B8,
                                           [](int, int) -> DWORD { return red; });
    ASSERT_NE(surface, nullptr);
    const std::vector<std::function<void()>> changes = {
        [&] { fill(surface, [](int, int) -> DWORD { return green; }); },
        [&] {
            HDC dc = nullptr;
            ASSERT_EQ(surface->GetDC(&dc), S_OK);
            SetPixel(dc, 0, 0, RGB(0, 0, 255));
            ASSERT_EQ(surface->ReleaseDC(dc), S_OK);
        },
        [&] {
            std::vector<DWORD> yellow_texel = {yellow};
            IDirectDrawSurface7* source = surface_of(d3d_pixel_format(D3DX_SF_R8G8B8), 1, 1,
                                                     yellow_texel);
            ASSERT_EQ(D3DXLoadTextureFromSurface(device, surface, 0, source, nullptr, nullptr,
                                                 D3DX_FT_POINT),
                      S_OK);
            source->Release();
        },
        [&] {
            DDCOLORKEY key = {0xFFFF00, 0xFFFF00};
            ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), S_OK);
        },
    };
    const DWORD after[] = {green, blue, yellow, white};  // the last keyed out, over white
    begin(white);
    set_plain_stage();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetTexture(0, surface), S_OK);
    EXPECT_EQ(textured_rect(0, 0, 20, 20, white), S_OK);
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        EXPECT_EQ(textured_rect(30.0f * (i + 1), 0, 30.0f * (i + 1) + 20, 20, white), S_OK);
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    end();
    EXPECT_TRUE(looks(10, 10, red)) << "the first texels";
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_TRUE(looks(30 * (int)(i + 1) + 10, 10, after[i])) << "after change " << i;
    surface->Release();
}

// Surfaces that have no texels of this device (the render target, a
// surface of another device) draw untextured, with the vertices' colour.
TEST_P(GlTexture, SurfacesWithoutTexelsHereDrawUntextured)
{
    IDirectDrawSurface7* target = nullptr;
    ASSERT_EQ(context->GetBackBuffer(0, &target), S_OK);
    IDirectDraw7* other_ddraw = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &other_ddraw, nullptr), S_OK);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.dwWidth = desc.dwHeight = 2;
    IDirectDrawSurface7* foreign = nullptr;
    ASSERT_EQ(other_ddraw->CreateSurface(&desc, &foreign, nullptr), S_OK);
    begin();
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), S_OK);
    ASSERT_EQ(device->SetTexture(0, target), S_OK);
    EXPECT_EQ(textured_rect(0, 0, 20, 20, yellow), S_OK);
    ASSERT_EQ(device->SetTexture(0, foreign), S_OK);
    EXPECT_EQ(textured_rect(30, 0, 50, 20, blue), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    end();
    EXPECT_TRUE(looks(10, 10, yellow)) << "the render target";
    EXPECT_TRUE(looks(40, 10, blue)) << "another device's surface";
    foreign->Release();
    other_ddraw->Release();
    target->Release();
}

// A draw alike to the one before it in all but its texture samples its
// own: a texture where there was none, none where there was one, or
// another.
TEST_P(GlTexture, DrawsAlikeButForTheirTextureSampleTheirOwn)
{
    IDirectDrawSurface7* reds = texture(1, D3DX_SF_X8R8G8B8, [](int, int) -> DWORD { return red; });
    IDirectDrawSurface7* blues = texture(1, D3DX_SF_X8R8G8B8,
                                         [](int, int) -> DWORD { return blue; });
    ASSERT_TRUE(reds && blues);
    begin();
    IDirectDrawSurface7* in_turn[] = {reds, nullptr, reds, blues};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(device->SetTexture(0, in_turn[i]), S_OK);
        float x = 10.0f + 50.0f * (float)i;
        EXPECT_EQ(textured_rect(x, 10, x + 40, 50, white), S_OK);
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, red));
    EXPECT_TRUE(looks(80, 30, white)) << "untextured";
    EXPECT_TRUE(looks(130, 30, red)) << "the texture again";
    EXPECT_TRUE(looks(180, 30, blue)) << "another texture";
    reds->Release();
    blues->Release();
}

// Stage 0's operations on its arguments: the texel T, the vertices'
// diffuse colour D and the texture factor F; sums and scaled products are
// clamped to 1.
TEST_P(GlTexture, StageOperationsCombineTheirArguments)
{
    const float t[3] = {128 / 255.0f, 64 / 255.0f, 192 / 255.0f};
    const float d[3] = {128 / 255.0f, 192 / 255.0f, 32 / 255.0f};
    const float f[3] = {64 / 255.0f, 1.0f, 128 / 255.0f};
    IDirectDrawSurface7* surface = texture(1, D3DX_SF_X8R8G8B8,
                                           [](int, int) -> DWORD { return 0xFF8040C0; });
    ASSERT_NE(surface, nullptr);
    enum { T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR };
    auto value = [&](DWORD arg, int c) {
        DWORD which = arg & 0xF;
        return which == T ? t[c] : which == F ? f[c] : d[c];
    };
    const struct {
        DWORD op, arg1, arg2;
    } cases[] = {
        {D3DTOP_DISABLE, T, D},    {D3DTOP_SELECTARG1, T, D}, {D3DTOP_SELECTARG1, F, D},
        {D3DTOP_SELECTARG2, T, D}, {D3DTOP_SELECTARG2, T, C}, {D3DTOP_MODULATE, T, D},
        {D3DTOP_MODULATE, T, F},   {D3DTOP_MODULATE2X, T, D}, {D3DTOP_MODULATE4X, T, D},
        {D3DTOP_ADD, T, D},        {D3DTOP_ADD, F, T},        {99, T, D},
        {D3DTOP_SELECTARG1, 9, T},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(::testing::Message() << "op " << test_case.op << " of " << test_case.arg1
                                          << ", " << test_case.arg2);
        float out[3];
        for (int c = 0; c < 3; ++c) {
            float a = value(test_case.arg1, c), b = value(test_case.arg2, c);
            switch (test_case.op) {
            case D3DTOP_DISABLE:
                out[c] = d[c];
                break;
            case D3DTOP_SELECTARG1:
                out[c] = a;
                break;
            case D3DTOP_SELECTARG2:
                out[c] = b;
                break;
            case D3DTOP_MODULATE2X:
                out[c] = 2 * a * b;
                break;
            case D3DTOP_MODULATE4X:
                out[c] = 4 * a * b;
                break;
            case D3DTOP_ADD:
                out[c] = a + b;
                break;
            default:
                out[c] = a * b;
            }
        }
        begin();
        ASSERT_EQ(device->SetTexture(0, surface), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF40FF80), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, test_case.op), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, test_case.arg1), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, test_case.arg2), S_OK);
        EXPECT_EQ(textured_rect(0, 0, 20, 20, 0xFF80C020), S_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
        end();
        EXPECT_TRUE(looks(10, 10, rgb(out[0], out[1], out[2]), 3));
        present();
    }
    surface->Release();
}

// The alpha operation, seen through blending by the source alpha over
// green: the texel's alpha A, the vertices' alpha V; a texture without
// alpha reads as opaque.
TEST_P(GlTexture, StageAlphaOperationsCombineTheirArguments)
{
    IDirectDrawSurface7* with_alpha = texture(1, D3DX_SF_A8R8G8B8,
                                              [](int, int) -> DWORD { return 0x40FF0000; });
    IDirectDrawSurface7* without = texture(1, D3DX_SF_X8R8G8B8, [](int, int) -> DWORD {
        return 0x00FF0000;  // the spare byte is 0
    });
    ASSERT_TRUE(with_alpha && without);
    const float a = 64 / 255.0f, v = 128 / 255.0f, f = 192 / 255.0f;
    const struct {
        IDirectDrawSurface7* surface;
        DWORD op, arg1, arg2;
        float alpha;
    } cases[] = {
        {with_alpha, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, a},
        {with_alpha, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, v},
        {with_alpha, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, f},
        {with_alpha, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, a * v},
        {with_alpha, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, a + v},
        {with_alpha, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 2 * a * v},
        {with_alpha, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, v},
        {without, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 1.0f},
        {without, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, v},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(::testing::Message() << "op " << test_case.op << " of " << test_case.arg1
                                          << ", " << test_case.arg2);
        begin(green);
        ASSERT_EQ(device->SetTexture(0, test_case.surface), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xC0000000), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, test_case.op), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, test_case.arg1), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, test_case.arg2), S_OK);
        EXPECT_EQ(textured_rect(0, 0, 20, 20, 0x80FFFFFF), S_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
        end();
        float alpha = test_case.alpha < 1.0f ? test_case.alpha : 1.0f;
        EXPECT_TRUE(looks(10, 10, rgb(alpha, 1.0f - alpha, 0.0f), 3));
        present();
    }
    with_alpha->Release();
    without->Release();
}

// Vertices all of opaque white draw with a program that leaves the diffuse
// colour out: a draw of other colours after one of white, its states the
// same, shows its own colours, textured or not; a colour given once for
// all vertices counts as every vertex's.
TEST_P(GlTexture, WhiteAndColouredVerticesShowTheirOwnColours)
{
    IDirectDrawSurface7* surface = texture(1, D3DX_SF_X8R8G8B8,
                                           [](int, int) -> DWORD { return green; });
    ASSERT_NE(surface, nullptr);
    begin();
    EXPECT_EQ(rect(0, 0, 20, 20, white), S_OK);
    EXPECT_EQ(rect(30, 0, 50, 20, red), S_OK);
    // White but for its last vertex, and white but for its alpha.
    screen_vertex last_red[4] = {{60, 0, 0.5f, 1, white},
                                 {80, 0, 0.5f, 1, white},
                                 {80, 20, 0.5f, 1, white},
                                 {60, 20, 0.5f, 1, red}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, last_red, 4, 0), S_OK);
    ASSERT_EQ(device->SetTexture(0, surface), S_OK);
    EXPECT_EQ(textured_rect(0, 30, 20, 50, white), S_OK);
    EXPECT_EQ(textured_rect(30, 30, 50, 50, grey), S_OK);
    EXPECT_EQ(textured_rect(60, 30, 80, 50, 0x00FFFFFF), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    float corners[4][4] = {
        {90, 0, 0.5f, 1}, {110, 0, 0.5f, 1}, {110, 20, 0.5f, 1}, {90, 20, 0.5f, 1}};
    for (DWORD one_colour : {white, blue}) {
        D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
        strided.position = {corners, sizeof corners[0]};
        strided.diffuse = {&one_colour, 0};
        WORD quad[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, screen_format, &strided,
                                                      4, quad, 6, 0),
                  S_OK);
        for (float(&corner)[4] : corners)
            corner[1] += 30;
    }
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
    EXPECT_EQ(rect(120, 0, 140, 20, white), S_OK);
    EXPECT_EQ(rect(120, 30, 140, 50, 0x00FFFFFF), S_OK);
    end();
    EXPECT_TRUE(looks(10, 10, white));
    EXPECT_TRUE(looks(40, 10, red));
    EXPECT_LT((pixel(62, 18) >> 8) & 0xFF, 0xC0u) << "near the red vertex";
    EXPECT_TRUE(looks(10, 40, green)) << "texels as they are";
    EXPECT_TRUE(looks(40, 40, 0x008000)) << "texels by grey";
    EXPECT_TRUE(looks(70, 40, green)) << "texels by white of no alpha";
    EXPECT_TRUE(looks(100, 10, white)) << "white given once";
    EXPECT_TRUE(looks(100, 40, blue)) << "blue given once";
    EXPECT_TRUE(looks(130, 10, white)) << "opaque white";
    EXPECT_TRUE(looks(130, 40, black)) << "transparent white";
    surface->Release();
}

INSTANTIATE_TEST_SUITE_P(Targets, GlTexture, ::testing::ValuesIn(window_target()), target_name);

}  // namespace
