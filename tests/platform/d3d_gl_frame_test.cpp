// Frames of the GL back-end: what the window shows after a present (the
// frame itself, or the frame object scaled to fit between black bars),
// frames that repeat shown again without being drawn until their picture
// changes, text blended into the target, dialogs over the window, new
// buffer sizes, and presents paced to the display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "gl_device.h"
#include "platform/d3d_gl_repeat.h"
#include "platform/dialog_test.h"
#include "platform/font.h"
#include "platform/gdi.h"

using namespace gl_test;

namespace {

class GlFrames : public GlDevice {
protected:
    // What the window's own framebuffer holds, top row first, as 0xRRGGBB:
    // the offscreen driver's window keeps it after the swap.
    std::vector<DWORD> window_pixels(int& width, int& height)
    {
        width = 640;
        height = 480;
        std::vector<DWORD> pixels((size_t)width * height);
        GLint bound = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)bound);
        std::vector<DWORD> rows(pixels.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rows[(size_t)y * width + x] = pixels[(size_t)(height - 1 - y) * width + x] &
                                              0xFFFFFF;
        return rows;
    }
    // The frame drawn in all the tests of repeats: a red square and a
    // green one.
    void draw_still_frame(const std::function<void()>& after = nullptr)
    {
        begin();
        EXPECT_EQ(rect(10, 10, 50, 50, red), S_OK);
        EXPECT_EQ(rect(60, 10, 100, 50, green), S_OK);
        if (after)
            after();
        end();
        present();
    }
    // Text of the back buffer's device context, or of another surface's, in
    // the FreeType face of 24 pixels.
    void draw_text(int x, int y, const char* text, COLORREF colour,
                   IDirectDrawSurface7* target = nullptr)
    {
        if (target)
            target->AddRef();
        else
            ASSERT_EQ(context->GetBackBuffer(0, &target), S_OK);
        HDC dc = nullptr;
        ASSERT_EQ(target->GetDC(&dc), S_OK);
        HFONT font = CreateFont(24, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, colour);
        SetBkMode(dc, TRANSPARENT);
        EXPECT_TRUE(TextOut(dc, x, y, text, (int)strlen(text)));
        SelectObject(dc, old);
        DeleteObject(font);
        ASSERT_EQ(target->ReleaseDC(dc), S_OK);
        target->Release();
    }
};

// The window shows the frame presented: drawn in it, as it is; drawn in
// the frame object, scaled to the window keeping its shape, between black
// bars.
TEST_P(GlFrames, TheWindowShowsTheFramePresented)
{
    if (GetParam().width != 640) {
        ASSERT_EQ(make_context(320, 120, 16, 0), S_OK);  // wider than the window
    }
    begin(blue);
    EXPECT_EQ(rect(0, 0, 20, 20, red), S_OK);
    end();
    int width, height;
    std::vector<DWORD> shown = window_pixels(width, height);
    auto at = [&](int x, int y) { return shown[(size_t)y * width + x]; };
    // A window of the buffers' size is drawn into as the frame is drawn.
    if (GetParam().width == 640) {
        EXPECT_EQ(at(10, 10), red & 0xFFFFFF) << "before the present";
    }
    present();
    shown = window_pixels(width, height);
    if (GetParam().width == 640) {
        EXPECT_EQ(at(10, 10), red & 0xFFFFFF);
        EXPECT_EQ(at(30, 10), blue & 0xFFFFFF);
        EXPECT_EQ(at(630, 470), blue & 0xFFFFFF);
    } else {
        // 320 x 120 doubled: 640 x 240, from row 120 to 360.
        EXPECT_EQ(at(320, 100), black & 0xFFFFFF) << "the bar above";
        EXPECT_EQ(at(320, 380), black & 0xFFFFFF) << "the bar below";
        EXPECT_EQ(at(20, 140), red & 0xFFFFFF) << "the frame's top left";
        EXPECT_EQ(at(60, 140), blue & 0xFFFFFF);
        EXPECT_EQ(at(630, 350), blue & 0xFFFFFF) << "the frame's bottom right";
        // Scaled smoothly: the window pixel at the square's edge mixes both.
        DWORD edge = at(39, 140);
        EXPECT_GT(edge & 0xFF, 0x20u) << std::hex << edge;
        EXPECT_GT((edge >> 16) & 0xFF, 0x80u) << std::hex << edge;
    }
    // Narrower than the window: doubled to 320 x 480 between black bars
    // left and right, over what the window showed.
    ASSERT_EQ(context->Resize(160, 240), S_OK);
    begin(blue);
    end();
    present();
    shown = window_pixels(width, height);
    EXPECT_EQ(at(100, 240), black & 0xFFFFFF) << "the bar on the left";
    EXPECT_EQ(at(540, 240), black & 0xFFFFFF) << "the bar on the right";
    EXPECT_EQ(at(320, 240), blue & 0xFFFFFF);
}

// Frames drawn alike are presented without being drawn after the first
// few; what the frame's picture follows from, changed in a held frame, has
// it drawn with the texels and states each call had, and the picture
// presented is the frame's. The picture is read after the present.
TEST_P(GlFrames, FramesThatRepeatAreShownAgainUntilTheirPictureChanges)
{
    IDirectDrawSurface7* surface = nullptr;
    auto set_texel = [&](DWORD colour) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = 124;
        ASSERT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), S_OK);
        *(DWORD*)desc.lpSurface = colour;
        ASSERT_EQ(surface->Unlock(nullptr), S_OK);
    };
    auto textured = [&] {
        ASSERT_EQ(device->SetTexture(0, surface), S_OK);
        EXPECT_EQ(textured_rect(110, 10, 150, 50, white), S_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    };
    const struct {
        const char* name;
        DWORD clear;                   // the frame's clear colour
        std::function<void()> before;  // before its draws
        std::function<void()> after;   // after them
        int x, y;                      // where the picture shows
        DWORD seen;
        bool shown_again;
    } cases[] = {
        {"nothing changes", black, nullptr, nullptr, 30, 30, red, true},
        {"pixels read", black, nullptr, [&] { EXPECT_TRUE(looks(80, 30, green)); }, 30, 30, red,
         false},
        {"texels changed before the draw", black, [&] { set_texel(blue); }, nullptr, 130, 30, blue,
         false},
        {"texels changed after the draw", black, nullptr, [&] { set_texel(blue); }, 130, 30, yellow,
         false},
        {"another clear colour", blue, nullptr, nullptr, 200, 200, blue, false},
        {"another draw", black, nullptr, [&] { EXPECT_EQ(rect(180, 180, 220, 220, white), S_OK); },
         200, 200, white, false},
        {"a transform changed", black, nullptr,
         [&] {
             D3DMATRIX shifted = {};
             for (int i = 0; i < 4; ++i)
                 shifted.m[i][i] = 1.0f;
             shifted.m[3][0] = 0.5f;
             ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &shifted), S_OK);
             EXPECT_EQ(rect(10, 60, 50, 100, white), S_OK);
         },
         30, 80, white, false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        surface = texture(1, D3DX_SF_X8R8G8B8, [](int, int) -> DWORD { return yellow; });
        ASSERT_NE(surface, nullptr);
        uint64_t shown = gl_repeat_frames_shown_again();
        for (int frame = 0; frame < GL_REPEAT_FRAMES + 2; ++frame)
            draw_still_frame(textured);
        ASSERT_EQ(gl_repeat_frames_shown_again() - shown, 2u) << "frames held";
        EXPECT_TRUE(looks(30, 30, red)) << "shown again";
        EXPECT_TRUE(looks(130, 30, yellow)) << "the texture, shown again";

        shown = gl_repeat_frames_shown_again();
        begin(test_case.clear);
        if (test_case.before)
            test_case.before();
        EXPECT_EQ(rect(10, 10, 50, 50, red), S_OK);
        EXPECT_EQ(rect(60, 10, 100, 50, green), S_OK);
        textured();
        if (test_case.after)
            test_case.after();
        end();
        present();
        EXPECT_EQ(gl_repeat_frames_shown_again() - shown, test_case.shown_again ? 1u : 0u);
        EXPECT_TRUE(looks(test_case.x, test_case.y, test_case.seen));
        surface->Release();
        surface = nullptr;
        // The next case starts from frames that do not repeat.
        begin(white);
        end();
        present();
    }
}

// A held frame that differs from the last only in its texture coordinates
// is drawn; one that draws before it clears, or without clearing, draws
// over the picture the frames before it left.
TEST_P(GlFrames, HeldFramesShowWhatTheirCallsChanged)
{
    IDirectDrawSurface7* halves = texture(
        2, D3DX_SF_X8R8G8B8, [](int, int y) -> DWORD { return y == 0 ? blue : yellow; });
    ASSERT_NE(halves, nullptr);
    auto textured = [&](float v0) {
        return [&, v0] {
            ASSERT_EQ(device->SetTexture(0, halves), S_OK);
            EXPECT_EQ(textured_rect(110, 10, 150, 50, white, 0.0f, v0, 1.0f, v0 + 0.5f), S_OK);
            ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
        };
    };
    for (int frame = 0; frame < GL_REPEAT_FRAMES + 1; ++frame)
        draw_still_frame(textured(0.0f));
    EXPECT_TRUE(looks(130, 30, blue));
    uint64_t shown = gl_repeat_frames_shown_again();
    draw_still_frame(textured(0.5f));
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "drawn";
    EXPECT_TRUE(looks(130, 30, yellow)) << "the other half of the texture";

    for (bool clears_after : {false, true}) {
        SCOPED_TRACE(clears_after);
        for (int frame = 0; frame < GL_REPEAT_FRAMES + 1; ++frame)
            draw_still_frame();
        ASSERT_EQ(device->BeginScene(), S_OK);
        EXPECT_EQ(rect(180, 180, 220, 220, white), S_OK);
        if (clears_after) {
            ASSERT_EQ(context->Clear(D3DCLEAR_ZBUFFER), S_OK);
        }
        end();
        present();
        EXPECT_TRUE(looks(200, 200, white)) << "the draw";
        EXPECT_TRUE(looks(30, 30, red)) << "the picture before";
    }
    halves->Release();
}

// Drawn in the window, whose back buffer holds nothing defined after a
// swap (here made so: painted over), a frame shown again is given the
// picture the frames before it drew.
TEST_P(GlFrames, AFrameShownAgainIsGivenItsPicture)
{
    // The still frame, then another picture that repeats in its turn.
    auto other_frame = [&] {
        begin(blue);
        EXPECT_EQ(rect(10, 10, 50, 50, yellow), S_OK);
        end();
        present();
    };
    for (int frame = 0; frame < GL_REPEAT_FRAMES; ++frame)
        draw_still_frame();
    int width = 0, height = 0;
    const std::vector<DWORD> still = window_pixels(width, height);
    for (int frame = 0; frame < 4; ++frame) {
        if (frame == 2)
            for (int i = 0; i < GL_REPEAT_FRAMES; ++i)
                other_frame();
        GLint bound = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)bound);
        uint64_t shown = gl_repeat_frames_shown_again();
        if (frame < 2)
            draw_still_frame();
        else
            other_frame();
        EXPECT_EQ(gl_repeat_frames_shown_again() - shown, 1u);
        std::vector<DWORD> window = window_pixels(width, height);
        if (frame < 2) {
            EXPECT_TRUE(window == still) << frame << ": the picture moved";
        }
        int scale = GetParam().width == 640 ? 1 : 2;
        EXPECT_EQ(window[(size_t)(30 * scale) * width + 30 * scale],
                  (frame < 2 ? red : yellow) & 0xFFFFFF)
            << frame;
        EXPECT_EQ(window[(size_t)(30 * scale) * width + 80 * scale],
                  (frame < 2 ? green : blue) & 0xFFFFFF)
            << frame;
    }
}

// A held frame whose calls differ from the last is drawn from its record
// at the present, every call with its own states, and the window shows it.
TEST_P(GlFrames, AHeldFrameThatChangedIsDrawnAtThePresent)
{
    for (int frame = 0; frame < GL_REPEAT_FRAMES; ++frame)
        draw_still_frame();
    uint64_t shown = gl_repeat_frames_shown_again();
    begin();
    EXPECT_EQ(rect(10, 10, 50, 50, red), S_OK);
    EXPECT_EQ(rect(60, 10, 100, 50, blue), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
    EXPECT_EQ(rect(30, 30, 80, 80, 0x80FFFFFF, 0.25f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE), S_OK);
    end();
    present();
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "drawn, not shown again";
    int width, height;
    std::vector<DWORD> window = window_pixels(width, height);
    if (GetParam().width == 640) {
        EXPECT_EQ(window[(size_t)20 * width + 20], red & 0xFFFFFF);
        EXPECT_EQ(window[(size_t)20 * width + 90], blue & 0xFFFFFF);
    }
    EXPECT_TRUE(looks(20, 20, red));
    EXPECT_TRUE(looks(90, 20, blue));
    EXPECT_TRUE(looks(40, 40, 0xFF8080)) << "blended over red";
    EXPECT_TRUE(looks(70, 40, 0x8080FF)) << "blended over blue";
    EXPECT_TRUE(looks(70, 70, grey)) << "blended over the clear colour";
}

// A frame that outgrows the record (a level's hundreds of draws) is never
// held, nor are the frames after it for a while; a screen that stands
// still after them is held again.
TEST_P(GlFrames, FramesTooLargeToRecordAreAlwaysDrawn)
{
    // Past the record's room after some 45 draws.
    auto large_frame = [&] {
        begin();
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(rect(10, 10, 50, 50, i % 2 ? red : green), S_OK);
        end();
        present();
    };
    for (int frame = 0; frame < GL_REPEAT_FRAMES; ++frame)
        draw_still_frame();
    uint64_t shown = gl_repeat_frames_shown_again();
    large_frame();
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "a held frame that outgrew the record";
    EXPECT_TRUE(looks(30, 30, red));
    for (int frame = 0; frame < (int)GL_REPEAT_REST_FRAMES + (int)GL_REPEAT_FRAMES; ++frame)
        draw_still_frame();
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "resting, then repeating";
    draw_still_frame();
    EXPECT_EQ(gl_repeat_frames_shown_again() - shown, 1u);
    EXPECT_TRUE(looks(30, 30, red));
}

// Text goes into the target over what was drawn, in its colour, blended
// by its glyphs' coverage; a frame with text is drawn every time, and the
// frame after it shows the text only when it draws it. Text drawn after a
// wireframe draw is filled, and the draws after it land.
TEST_P(GlFrames, TextIsBlendedIntoTheTarget)
{
    platform_font_use(&platform_font_freetype_ops);
    for (int frame = 0; frame < GL_REPEAT_FRAMES + 1; ++frame)
        draw_still_frame();
    uint64_t shown = gl_repeat_frames_shown_again();
    draw_still_frame([&] {
        draw_text(20, 100, "Varnock", RGB(255, 255, 0));
        EXPECT_EQ(rect(150, 10, 190, 50, white), S_OK);
    });
    EXPECT_TRUE(looks(170, 30, white)) << "a draw after the text";
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "a frame with text is drawn";
    std::vector<DWORD> cell(200 * 40);
    ASSERT_EQ(d3d_read_render_target(device, 10, 95, 200, 40, cell.data()), S_OK);
    // The text's pixels: in full colour inside its line, none outside, and
    // within the box they span the background shows between the letters.
    int inked = 0, stray = 0, left = 200, right = 0, top = 40, bottom = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            DWORD c = cell[(size_t)y * 200 + x] & 0xFFFFFF;
            bool inside = x >= 8 && y >= 3 && y < 5 + 28;
            inked += c == 0xFFFF00;
            stray += !inside && c != 0;
            if (c) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    EXPECT_GT(inked, 100) << "text pixels in full colour";
    EXPECT_EQ(stray, 0) << "text pixels outside its line";
    int background = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            background += (cell[(size_t)y * 200 + x] & 0xFFFFFF) == 0;
    EXPECT_GT(background, (right - left) * (bottom - top) / 4) << "between the letters";
    EXPECT_TRUE(looks(30, 30, red)) << "the draws before it";

    // The frame after it, without the text, is drawn: no text is left.
    draw_still_frame();
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "drawn";
    ASSERT_EQ(d3d_read_render_target(device, 10, 95, 200, 40, cell.data()), S_OK);
    inked = 0;
    for (DWORD c : cell)
        inked += (c & 0xFFFFFF) != 0;
    EXPECT_EQ(inked, 0) << "the text is gone";

    // After a wireframe draw, and before a draw.
    draw_still_frame([&] {
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME), S_OK);
        EXPECT_EQ(rect(200, 10, 240, 50, white), S_OK);
        draw_text(20, 100, "Varnock", RGB(255, 255, 0));
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID), S_OK);
        EXPECT_EQ(rect(150, 10, 190, 50, white), S_OK);
    });
    ASSERT_EQ(d3d_read_render_target(device, 10, 95, 200, 40, cell.data()), S_OK);
    inked = 0;
    for (DWORD c : cell)
        inked += (c & 0xFFFFFF) == 0xFFFF00;
    EXPECT_GT(inked, 100) << "text pixels in full colour";
    EXPECT_TRUE(looks(170, 30, white)) << "a draw after it";

    // After a draw that tests depth, and culls either winding.
    for (DWORD cull : {D3DCULL_CW, D3DCULL_CCW}) {
        SCOPED_TRACE(cull);
        draw_still_frame([&] {
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER), S_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, cull), S_OK);
            EXPECT_EQ(rect(200, 10, 240, 50, white), S_OK);
            draw_text(20, 100, "Varnock", RGB(255, 255, 0));
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL), S_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), S_OK);
        });
        ASSERT_EQ(d3d_read_render_target(device, 10, 95, 200, 40, cell.data()), S_OK);
        inked = 0;
        for (DWORD c : cell)
            inked += (c & 0xFFFFFF) == 0xFFFF00;
        EXPECT_GT(inked, 100) << "text pixels in full colour";
    }
    platform_font_use(nullptr);
}

// Text drawn on the device's target is the text a surface with pixels of
// its own gets: the same glyphs in the same places, blended alike.
TEST_P(GlFrames, TextOnTheTargetIsTextOnASurface)
{
    platform_font_use(&platform_font_freetype_ops);
    IDirectDraw7* ddraw = context->GetDD();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 203;
    desc.dwHeight = 40;
    IDirectDrawSurface7* surface = nullptr;
    ASSERT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), S_OK);
    ddraw->Release();
    draw_text(10, 5, "Varnock & text", RGB(255, 200, 100), surface);
    begin();
    draw_text(10, 105, "Varnock & text", RGB(255, 200, 100));
    end();
    std::vector<DWORD> target(203 * 40);
    ASSERT_EQ(d3d_read_render_target(device, 0, 100, 203, 40, target.data()), S_OK);
    DDSURFACEDESC2 locked = {};
    ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), S_OK);
    int inked = 0, apart = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 203; ++x) {
            DWORD expected = ((DWORD*)((uint8_t*)locked.lpSurface + y * locked.lPitch))[x];
            DWORD got = target[(size_t)y * 203 + x];
            inked += (expected & 0xFFFFFF) != 0;
            apart += colour_distance(expected, got) > 2;
        }
    surface->Unlock(nullptr);
    surface->Release();
    EXPECT_GT(inked, 200);
    EXPECT_EQ(apart, 0) << "pixels unlike the surface's";
    platform_font_use(nullptr);
}

// A dialog over the window shows the frame it covers, with its own picture
// over it; once it is gone the next present shows the window as it was,
// and a frame that repeats is drawn afresh.
TEST_P(GlFrames, ADialogShowsOverTheFrameAndLeavesIt)
{
    // The frames end on a wireframe draw; the dialog's picture is filled.
    auto wire = [&] {
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME), S_OK);
        EXPECT_EQ(rect(200, 10, 240, 50, white), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID), S_OK);
    };
    for (int frame = 0; frame < GL_REPEAT_FRAMES + 1; ++frame)
        draw_still_frame(wire);
    int width = 0, height = 0;
    std::vector<DWORD> before = window_pixels(width, height);
    dialog_script_begin();
    // What the window shows while the dialog is up, and the dialog's own
    // picture.
    struct shown_dialog {
        HWND owner;
        std::vector<DWORD> window, painted;
    } up = {window, {}, {}};
    const int seen_width = 640, seen_height = 480;
    dialog_script_call(
        [](HWND, void* data) {
            shown_dialog& up = *(shown_dialog*)data;
            std::vector<DWORD> pixels((size_t)seen_width * seen_height);
            GLint bound = 0;
            gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            gl.ReadPixels(0, 0, seen_width, seen_height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)bound);
            up.window.resize(pixels.size());
            for (int y = 0; y < seen_height; ++y)
                for (int x = 0; x < seen_width; ++x)
                    up.window[(size_t)y * seen_width + x] =
                        pixels[(size_t)(seen_height - 1 - y) * seen_width + x] & 0xFFFFFF;
            up.painted.resize(pixels.size());
            EXPECT_EQ(dialog_paint(up.owner, up.painted.data(), seen_width, seen_height), 1);
        },
        &up);
    const DWORD style = WS_POPUP | WS_CAPTION | DS_CENTER;
    const WORD words[] = {(WORD)style, (WORD)(style >> 16), 0, 0, 0, 0, 0, 100, 40, 0, 0, 'R', 0};
    EXPECT_EQ(DialogBoxIndirectParam(
                  nullptr, (const DLGTEMPLATE*)words, window,
                  [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0),
              IDCANCEL);
    dialog_script_end();
    ASSERT_FALSE(up.window.empty()) << "the dialog was shown";
    int scale = GetParam().width == 640 ? 1 : 2;
    EXPECT_EQ(up.window[(size_t)(30 * scale) * seen_width + 30 * scale], red & 0xFFFFFF)
        << "the frame under the dialog";
    // Where the dialog's picture is opaque, the window shows it.
    int opaque = 0, unlike = 0;
    for (size_t i = 0; i < up.painted.size(); ++i) {
        if ((up.painted[i] >> 24) != 0xFF)
            continue;
        ++opaque;
        unlike += colour_distance(up.painted[i], up.window[i]) > 1;
    }
    EXPECT_GT(opaque, 1000) << "the dialog";
    EXPECT_EQ(unlike, 0) << "pixels unlike the dialog's picture";
    // The window as it was, in the buffer the next present shows.
    EXPECT_TRUE(window_pixels(width, height) == before) << "the window shows the dialog still";
    EXPECT_TRUE(looks(30, 30, red)) << "after the dialog";
    EXPECT_TRUE(looks(80, 30, green)) << "after the dialog";
    uint64_t shown = gl_repeat_frames_shown_again();
    draw_still_frame(wire);
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown) << "drawn afresh";
    EXPECT_TRUE(looks(30, 30, red));

    // The first clear after another dialog clears the frame's buffer.
    dialog_script_begin();
    dialog_script_call([](HWND, void*) {}, nullptr);
    EXPECT_EQ(DialogBoxIndirectParam(
                  nullptr, (const DLGTEMPLATE*)words, window,
                  [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0),
              IDCANCEL);
    dialog_script_end();
    begin(blue);
    end();
    EXPECT_TRUE(looks(200, 200, blue)) << "the clear after the dialog";
}

// New buffer sizes draw at their size, and a picture held before them is
// not shown again.
TEST_P(GlFrames, BuffersResizedDrawAtTheirNewSize)
{
    for (int frame = 0; frame < GL_REPEAT_FRAMES + 1; ++frame)
        draw_still_frame();
    ASSERT_EQ(context->Resize(200, 100), S_OK);
    uint64_t shown = gl_repeat_frames_shown_again();
    draw_still_frame();
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown);
    EXPECT_TRUE(looks(30, 30, red));
    EXPECT_TRUE(looks(80, 30, green));
    EXPECT_TRUE(looks(199, 99, black));
    DWORD outside = 0;
    EXPECT_EQ(d3d_read_render_target(device, 200, 0, 1, 1, &outside), DDERR_INVALIDPARAMS);
    // Depth is tested in the new buffer.
    begin();
    EXPECT_EQ(rect(150, 50, 190, 90, red, 0.25f), S_OK);
    EXPECT_EQ(rect(150, 50, 190, 90, green, 0.75f), S_OK);
    end();
    EXPECT_TRUE(looks(170, 70, red));
    // Larger than the buffers were made.
    ASSERT_EQ(context->Resize(400, 300), S_OK);
    begin();
    EXPECT_EQ(rect(330, 250, 390, 290, yellow), S_OK);
    end();
    EXPECT_TRUE(looks(360, 270, yellow));
    // Back at the window's size.
    ASSERT_EQ(context->Resize(640, 480), S_OK);
    draw_still_frame();
    EXPECT_TRUE(looks(30, 30, red));
    EXPECT_TRUE(looks(600, 400, black));
    // Made anew at the same size, the buffers hold no picture to show
    // again.
    for (int frame = 0; frame < GL_REPEAT_FRAMES + 1; ++frame)
        draw_still_frame();
    shown = gl_repeat_frames_shown_again();
    ASSERT_EQ(context->Resize(640, 480), S_OK);
    draw_still_frame();
    EXPECT_EQ(gl_repeat_frames_shown_again(), shown);
    EXPECT_TRUE(looks(30, 30, red));
}

INSTANTIATE_TEST_SUITE_P(Targets, GlFrames, ::testing::ValuesIn(targets()), target_name);

// What does not depend on where the frame is drawn, in the window alone.
class GlBackEnd : public GlFrames {};

// Buffers without depth, and a full-screen context, show their frames
// alike: cleared, drawn and read back.
TEST_P(GlBackEnd, BuffersOfEveryKindShowTheirFrame)
{
    const struct {
        const char* name;
        DWORD depth_bits, flags;
    } cases[] = {
        {"without depth", 0, 0},
        {"full screen", 16, D3DX_CONTEXT_FULLSCREEN},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        ASSERT_EQ(make_context(GetParam().width, GetParam().height, test_case.depth_bits,
                               test_case.flags),
                  S_OK);
        begin(blue);
        EXPECT_EQ(rect(0, 0, 20, 20, red), S_OK);
        end();
        EXPECT_TRUE(looks(10, 10, red));
        EXPECT_TRUE(looks(100, 100, blue)) << "the clear";
        present();
        drop_context();
    }
}

// With the wait for the vertical blank on, presents come no faster than
// the display refreshes (the offscreen display counts as 60 a second).
TEST_P(GlBackEnd, PresentsWaitForTheDisplayWhenAsked)
{
    d3d_set_vertical_blank_wait(1);
    ASSERT_EQ(make_context(GetParam().width, GetParam().height, 16, 0), S_OK);
    draw_still_frame();
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 3; ++frame)
        draw_still_frame();
    auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 3 * 1000 / 61);
}

// With a video driver, the display's modes are SDL's and the classic sizes
// that fit on its desktop, each in 16 and 32 bits, in order and once each.
TEST_P(GlBackEnd, DisplayModesAreTheVideoDriversInOrderOnce)
{
    // The modes a display without a video driver would have do not apply.
    const D3DX_VIDMODEDESC headless = {800, 600, 16, 75};
    d3dx_set_display_modes(&headless, 1, &headless);
    DWORD count = D3DXGetMaxNumVideoModes(D3DX_DEFAULT, 0);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(D3DXGetMaxNumVideoModes(D3DX_DEFAULT, 0), count) << "read afresh, the same";
    std::vector<D3DX_VIDMODEDESC> modes(count);
    for (DWORD i = 0; i < count; ++i)
        ASSERT_EQ(D3DXGetVideoMode(D3DX_DEFAULT, 0, i, &modes[i]), S_OK);
    D3DX_VIDMODEDESC desktop = {};
    ASSERT_EQ(D3DXGetCurrentVideoMode(D3DX_DEFAULT, &desktop), S_OK);
    EXPECT_GT(desktop.refreshRate, 0u);
    EXPECT_NE(desktop.refreshRate, headless.refreshRate) << "the mode without a video driver";
    auto has = [&](DWORD width, DWORD height, DWORD bits) {
        for (const D3DX_VIDMODEDESC& m : modes)
            if (m.width == width && m.height == height && m.bpp == bits)
                return true;
        return false;
    };
    for (DWORD bits : {16u, 32u}) {
        EXPECT_TRUE(has(desktop.width, desktop.height, bits)) << "the desktop in " << bits;
        for (const auto& classic : {std::pair<DWORD, DWORD>{640, 480}, {800, 600}, {1024, 768}})
            EXPECT_EQ(has(classic.first, classic.second, bits),
                      classic.first <= desktop.width && classic.second <= desktop.height)
                << classic.first << "x" << classic.second << " in " << bits;
    }
    for (DWORD i = 1; i < count; ++i) {
        const D3DX_VIDMODEDESC &a = modes[i - 1], &b = modes[i];
        bool ascending = a.width != b.width     ? a.width < b.width
                         : a.height != b.height ? a.height < b.height
                         : a.bpp != b.bpp       ? a.bpp < b.bpp
                                                : a.refreshRate < b.refreshRate;
        EXPECT_TRUE(ascending) << "mode " << i;
    }
}

// A back-end of a kind that does not exist makes no device.
TEST_P(GlBackEnd, AnUnknownBackEndMakesNoDevice)
{
    d3d_select_backend(D3D_BACKEND_GL + 1);
    EXPECT_EQ(make_context(640, 480, 16, 0), D3DXERR_NODIRECT3DDEVICEAVAILABLE);
}

// The device description names the renderer the context got.
TEST_P(GlBackEnd, TheDeviceIsNamedAfterItsRenderer)
{
    D3DX_DEVICEDESC desc = {};
    ASSERT_EQ(D3DXGetDeviceDescription(D3DX_DEFAULT, &desc), S_OK);
    EXPECT_EQ(std::string(desc.driverDesc).rfind("OpenGL device (", 0), 0u) << desc.driverDesc;
    EXPECT_NE(std::string(desc.driverDesc).find("llvmpipe"), std::string::npos) << desc.driverDesc;
}

// A program is built from its two shaders; one that does not compile or
// link is none, and the compiler's or linker's text says why, cut to the
// room given.
TEST_P(GlBackEnd, ProgramsThatDoNotBuildSayWhy)
{
    const char vertex[] = "#version 330 core\nout vec4 v;\n"
                          "void main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n";
    const char fragment[] = "#version 330 core\nin vec4 v;\nout vec4 c;\n"
                            "void main() { c = v; }\n";
    const char unlinked[] = "#version 330 core\nout vec4 c;\nvec4 f();\n"
                            "void main() { c = f(); }\n";
    const char broken[] = "#version 330 core\nvoid main() { nothing; }\n";
    char log[512];
    GLuint program = gl_api_build_program(vertex, fragment, log, (int)sizeof log);
    EXPECT_NE(program, 0u);
    EXPECT_STREQ(log, "") << "nothing to say";
    gl.DeleteProgram(program);
    const struct {
        const char *name, *vertex, *fragment;
    } cases[] = {
        {"the vertex shader", broken, fragment},
        {"the fragment shader", vertex, broken},
        {"linking", vertex, unlinked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memset(log, 'x', sizeof log);
        EXPECT_EQ(gl_api_build_program(c.vertex, c.fragment, log, (int)sizeof log), 0u);
        EXPECT_GT(strlen(log), 0u);
        EXPECT_LT(strlen(log), sizeof log);
        char one[1] = {'x'};
        EXPECT_EQ(gl_api_build_program(c.vertex, c.fragment, one, 1), 0u);
        EXPECT_EQ(one[0], '\0') << "room for the end alone";
        EXPECT_EQ(gl_api_build_program(c.vertex, c.fragment, nullptr, 0), 0u);
        one[0] = 'x';
        EXPECT_EQ(gl_api_build_program(c.vertex, c.fragment, one, 0), 0u);
        EXPECT_EQ(one[0], 'x') << "no room: nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, GlBackEnd, ::testing::ValuesIn(window_target()), target_name);

// A driver that offers less than OpenGL 3.3 (here Mesa told to offer 3.0)
// starts no device, and is asked what it offers, for the player: its version
// and renderer. In a process of its own, since the driver reads the override
// once. The process ends with 0 when all is as it should be, 3 where this
// machine makes no GL context at all (which, as for the other GL tests, only
// CI may not lack), else 1.
TEST(GlStart, ADriverWithoutOpenGL33IsAskedWhatItOffers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto asked = [](int status) {
        return WIFEXITED(status) &&
               (WEXITSTATUS(status) == 0 || (WEXITSTATUS(status) == 3 && !getenv("CI")));
    };
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
            test_use_gl_backend();
            HWND window = test_make_window("Old Driver Window", DefWindowProc);
            ShowWindow(window, SW_SHOW);
            D3DXInitialize();
            ID3DXContext* context = nullptr;
            HRESULT made = D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, 32, D3DX_DEFAULT,
                                               16, D3DX_DEFAULT, 1, 640, 480, D3DX_DEFAULT,
                                               &context);
            d3dx_driver_shortfall shortfall = {};
            int fell_short = d3dx_get_driver_shortfall(&shortfall);
            fprintf(stderr, "result %x; needs %s; offers %s on %s\n", (unsigned)made,
                    shortfall.needed, shortfall.offered, shortfall.renderer);
            if (std::string(shortfall.offered) == "no OpenGL")
                std::exit(3);
            bool told = made == D3DXERR_NODIRECT3DDEVICEAVAILABLE && !context && fell_short &&
                        std::string(shortfall.needed) == "OpenGL 3.3" &&
                        std::string(shortfall.offered).rfind("OpenGL 3.0 ", 0) == 0 &&
                        shortfall.renderer[0] != '\0';
            std::exit(told ? 0 : 1);
        },
        asked, "error: No OpenGL 3\\.3 context: ");
}

}  // namespace
