// The call gate and the recording back-end: the record of calls, injected
// results, the live-object count, and what the recording back-end keeps of
// the draws, presents and dialogs it is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

class Record : public device_test::DeviceMade {
protected:
    Record() : DeviceMade("Record Test Window") {}
};

// Calls are recorded while recording is on, one line each, and found by
// the start of their line.
TEST_F(Record, CallsAreRecordedWhileRecordingIsOn)
{
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    EXPECT_EQ(d3d_record_count(), 0) << "not recording yet";
    d3d_record_start();
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 2), S_OK);
    EXPECT_EQ(device->BeginScene(), S_OK);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 3), S_OK);
    d3d_record_stop();
    EXPECT_EQ(device->EndScene(), S_OK);
    ASSERT_EQ(d3d_record_count(), 3);
    // Each argument follows the call's name after a space, and a render state is given by its
    // number, so ZBIAS reads as 47.
    EXPECT_STREQ(d3d_record_get(0), "Device.SetRenderState 47 2");
    EXPECT_STREQ(d3d_record_get(1), "Device.BeginScene") << "no arguments, no space";
    EXPECT_STREQ(d3d_record_get(2), "Device.SetRenderState 47 3");
    // An index past the last line, or any negative index, gives nullptr rather than a line.
    EXPECT_EQ(d3d_record_get(3), nullptr);
    EXPECT_EQ(d3d_record_get(-1), nullptr);
    EXPECT_EQ(d3d_record_find("Device.SetRenderState", 0), 0);
    EXPECT_EQ(d3d_record_find("Device.SetRenderState", 1), 2);
    EXPECT_EQ(d3d_record_find("Device.SetRenderState", 3), -1);
    EXPECT_EQ(d3d_record_find("Device.SetRenderState", -5), 0);
    EXPECT_EQ(d3d_record_find("Device.EndScene", 0), -1);
    EXPECT_EQ(d3d_record_find(nullptr, 1), 1) << "no prefix: every line";
    // count_of matches the start of each line, so the prefix can take in arguments too:
    // "Device.SetRenderState 47" matches both SetRenderState lines, and "Device." matches all
    // three.
    EXPECT_EQ(d3d_record_count_of("Device.SetRenderState 47"), 2);
    EXPECT_EQ(d3d_record_count_of("Device."), 3);
    EXPECT_EQ(d3d_record_count_of("Context."), 0);
    d3d_record_reset();
    EXPECT_EQ(d3d_record_count(), 0);
}

// Each call's line names the call and gives its arguments in their order
// (the handle of a texture as whether there is one, a file by its name); an
// argument not given reads as 0, or as the call says.
TEST_F(Record, EachCallsLineGivesItsArguments)
{
    // The DirectDraw object and the surface made by the first case are both released at the end.
    // Later cases lock, key and bind that surface, so the cases must run in their listed order.
    IDirectDraw7* ddraw = context->GetDD();
    ASSERT_NE(ddraw, nullptr);
    IDirectDrawSurface7* surface = nullptr;
    DDSURFACEDESC2 desc = {};
    // A 3 x 2 texture: its CreateSurface line gives width, height and caps, in that order.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 3;
    desc.dwHeight = 2;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_SPOT;
    D3DVIEWPORT7 viewport = {1, 2, 30, 40, 0, 1};
    DDCOLORKEY key = {0x12, 0x34};
    // Two vertices of three floats each. The strided data points at them with a stride of one
    // vertex.
    float points[2][3] = {};
    WORD indices[1] = {0};
    D3DDRAWPRIMITIVESTRIDEDDATA data = {};
    data.position = {points, sizeof points[0]};
    // D3DXCreateTexture takes these sizes by pointer, and its line gives the values pointed at: 8
    // and 4.
    DWORD width = 8, height = 4;
    // Each case gives the call, its expected name, the numbers that follow in order and an
    // optional last word. A nonzero BOOL is recorded as 1 (LightEnable 5 reads 1), and a null
    // struct's fields are recorded as 0.
    const struct {
        std::function<void()> call;
        const char* name;
        std::vector<int64_t> numbers;
        // nullptr means no word is expected after the numbers.
        const char* word = nullptr;  // after the numbers
    } cases[] = {
        {[&] { ddraw->CreateSurface(&desc, &surface, nullptr); },
         "DirectDraw.CreateSurface",
         {3, 2, DDSCAPS_TEXTURE}},
        {[&] { ddraw->CreateSurface(nullptr, nullptr, nullptr); },
         "DirectDraw.CreateSurface",
         {0, 0, 0}},
        {[&] { surface->Lock(nullptr, &desc, 0x21, nullptr); }, "Surface.Lock", {0x21}},
        {[&] { surface->SetColorKey(DDCKEY_SRCBLT, &key); },
         "Surface.SetColorKey",
         {DDCKEY_SRCBLT, 0x12, 0x34}},
        {[&] { surface->SetColorKey(DDCKEY_SRCBLT, nullptr); },
         "Surface.SetColorKey",
         {DDCKEY_SRCBLT, 0, 0}},
        {[&] { surface->GetColorKey(0x10, &key); }, "Surface.GetColorKey", {0x10}},
        {[&] { device->SetTransform(D3DTRANSFORMSTATE_VIEW, nullptr); },
         "Device.SetTransform",
         {D3DTRANSFORMSTATE_VIEW}},
        {[&] { device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, nullptr); },
         "Device.GetTransform",
         {D3DTRANSFORMSTATE_PROJECTION}},
        {[&] { device->SetRenderState(D3DRENDERSTATE_ZBIAS, 9); },
         "Device.SetRenderState",
         {D3DRENDERSTATE_ZBIAS, 9}},
        {[&] { device->GetRenderState(D3DRENDERSTATE_ZBIAS, nullptr); },
         "Device.GetRenderState",
         {D3DRENDERSTATE_ZBIAS}},
        {[&] { device->SetTextureStageState(1, D3DTSS_COLOROP, 4); },
         "Device.SetTextureStageState",
         {1, D3DTSS_COLOROP, 4}},
        {[&] { device->GetTextureStageState(2, D3DTSS_ALPHAOP, nullptr); },
         "Device.GetTextureStageState",
         {2, D3DTSS_ALPHAOP}},
        {[&] { device->SetTexture(3, surface); }, "Device.SetTexture", {3}, "texture"},
        {[&] { device->SetTexture(3, nullptr); }, "Device.SetTexture", {3}, "none"},
        {[&] { device->GetTexture(4, nullptr); }, "Device.GetTexture", {4}},
        {[&] { device->SetLight(5, &light); }, "Device.SetLight", {5, D3DLIGHT_SPOT}},
        {[&] { device->SetLight(6, nullptr); }, "Device.SetLight", {6, 0}},
        {[&] { device->GetLight(7, nullptr); }, "Device.GetLight", {7}},
        {[&] { device->LightEnable(8, 5); }, "Device.LightEnable", {8, 1}},
        {[&] { device->LightEnable(9, FALSE); }, "Device.LightEnable", {9, 0}},
        {[&] { device->GetLightEnable(10, nullptr); }, "Device.GetLightEnable", {10}},
        {[&] { device->SetViewport(&viewport); }, "Device.SetViewport", {1, 2, 30, 40}},
        {[&] { device->SetViewport(nullptr); }, "Device.SetViewport", {0, 0, 0, 0}},
        {[&] { device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_XYZ, points, 2, 0x10); },
         "Device.DrawPrimitive",
         {D3DPT_LINELIST, D3DFVF_XYZ, 2, 0x10}},
        {[&] {
             // The pointers are left out of the line: it keeps the type, format, vertex count,
             // index count and flags.
             device->DrawIndexedPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ, points, 2, indices, 1, 3);
         },
         "Device.DrawIndexedPrimitive",
         {D3DPT_POINTLIST, D3DFVF_XYZ, 2, 1, 3}},
        {[&] {
             device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLEFAN, D3DFVF_XYZ, &data, 2, indices,
                                                 1, 4);
         },
         "Device.DrawIndexedPrimitiveStrided",
         {D3DPT_TRIANGLEFAN, D3DFVF_XYZ, 2, 1, 4}},
        {[&] { context->GetBackBuffer(1, nullptr); }, "Context.GetBackBuffer", {1}},
        {[&] { context->Resize(0, 7); }, "Context.Resize", {0, 7}},
        {[&] { D3DXGetDeviceDescription(2, nullptr); }, "D3DXGetDeviceDescription", {2}},
        {[&] { D3DXGetVideoMode(D3DX_DEFAULT, 0, 3, nullptr); },
         "D3DXGetVideoMode",
         {D3DX_DEFAULT, 3}},
        {[&] { D3DXGetCurrentVideoMode(4, nullptr); }, "D3DXGetCurrentVideoMode", {4}},
        {[&] { D3DXGetDeviceCaps(5, nullptr, nullptr, nullptr, nullptr); },
         "D3DXGetDeviceCaps",
         {5}},
        {[&] {
             // The format is given by pointer and is recorded as the value it holds.
             D3DX_SURFACEFORMAT format = D3DX_SF_R5G6B5;
             D3DXCreateTexture(nullptr, nullptr, &width, &height, &format, nullptr, nullptr,
                               nullptr);
         },
         "D3DXCreateTexture",
         {8, 4, D3DX_SF_R5G6B5}},
        {[&] {
             // With nothing given, the sizes read as D3DX_DEFAULT and the format reads as 0.
             D3DXCreateTexture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
         },
         "D3DXCreateTexture",
         {D3DX_DEFAULT, D3DX_DEFAULT, 0}},
        {[&] { D3DXLoadTextureFromSurface(nullptr, nullptr, 1, nullptr, nullptr, nullptr, 2); },
         "D3DXLoadTextureFromSurface",
         {1, 2}},
        {[&] {
             // A missing file name is written as "(null)", and this call has no numbers before it.
             D3DXCreateTextureFromFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 1);
         },
         "D3DXCreateTextureFromFile",
         {},
         "(null)"},
        {[&] {
             ID3DXContext* made = nullptr;
             D3DXCreateContextEx(D3DX_DEFAULT, 1, nullptr, nullptr, 16, 2, 24, 3, 1, 640, 480, 60,
                                 &made);
         },
         "D3DXCreateContextEx",
         {D3DX_DEFAULT, 1, 16, 2, 24, 3, 1, 640, 480, 60}},
    };
    for (const auto& c : cases) {
        d3d_record_reset();
        d3d_record_start();
        c.call();
        ASSERT_NE(d3d_record_get(0), nullptr) << c.name;
        // The line is split on whitespace: first the name, then one token per expected number.
        std::istringstream line(d3d_record_get(0));
        std::string name, word;
        line >> name;
        EXPECT_EQ(name, c.name);
        for (int64_t number : c.numbers) {
            std::string given;
            line >> given;
            char* end = nullptr;
            // Base 0 accepts decimal and 0x hex. The end pointer must reach the end of the token,
            // so a partly numeric token fails.
            long long value = std::strtoll(given.c_str(), &end, 0);
            EXPECT_TRUE(!given.empty() && *end == '\0') << c.name << ": " << given;
            // Comparing the low 32 bits makes a value printed signed or unsigned match the same
            // expected number.
            EXPECT_EQ((uint32_t)value, (uint32_t)number) << c.name;
        }
        if (c.word) {
            line >> word;
            EXPECT_EQ(word, c.word) << c.name;
        }
        std::string rest;
        // Nothing may follow the expected tokens; any extra argument fails the case.
        EXPECT_FALSE(line >> rest) << c.name << ": " << d3d_record_get(0);
    }
    // The surface was made by the first case and is released here, after every case that used it.
    ASSERT_NE(surface, nullptr);
    surface->Release();
    ddraw->Release();
}

// An injected result waits for its call: the first `skip` calls pass, then
// `times` calls get it (every one for 0); a success is returned after the
// call's work.
TEST_F(Record, InjectedResultsWaitForTheirCall)
{
    // Each row gives skip and times, and the result expected from each of six SetRenderState calls
    // in turn.
    const struct {
        int skip, times;
        std::vector<HRESULT> results;  // of six calls
    } cases[] = {
        {0, 1, {E_FAIL, S_OK, S_OK, S_OK, S_OK, S_OK}},
        {2, 1, {S_OK, S_OK, E_FAIL, S_OK, S_OK, S_OK}},
        {1, 3, {S_OK, E_FAIL, E_FAIL, E_FAIL, S_OK, S_OK}},
        {1, 0, {S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL, E_FAIL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "skip " << c.skip << " times " << c.times);
        // The GetRenderState injection never fires, because only SetRenderState is called, so an
        // injection affects only the call it names.
        d3d_inject("Device.SetRenderState", E_FAIL, c.skip, c.times);
        d3d_inject("Device.GetRenderState", E_FAIL, 0, 1);  // another call's
        std::vector<HRESULT> got;
        for (int i = 0; i < 6; ++i)
            got.push_back(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1));
        EXPECT_EQ(got, c.results);
        // The reset drops any injections left over, including a times-0 one that would otherwise
        // fail every later call. Each row therefore starts clean.
        d3d_record_reset();
    }
    // Two for one call: the first waits out its own.
    d3d_inject("Device.SetRenderState", E_FAIL, 0, 1);
    // Injections for the same call are used in order: the first fails call one, then the second
    // takes call two.
    d3d_inject("Device.SetRenderState", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), E_FAIL);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), DDERR_SURFACELOST);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    // A success code is returned after the work is done.
    d3d_inject("Device.SetRenderState", 7, 0, 1);
    // The injected 7 is returned, yet the call still stored 9, as the GetRenderState below reads
    // back.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 9), 7);
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZBIAS, &value), S_OK);
    EXPECT_EQ(value, 9u);
    // An injection with no name leaves SetRenderState alone: its next call returns S_OK.
    d3d_inject(nullptr, E_FAIL, 0, 0);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    // The reset forgets every injection.
    d3d_inject("Device.SetRenderState", E_FAIL, 0, 0);
    // With times 0 this injection would fail every call; the reset removes it before any call is
    // made.
    d3d_record_reset();
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
}

// The recording back-end keeps the last draw: its vertices expanded, its
// indices and the device state it was drawn with.
TEST_F(Record, TheLastDrawIsKeptWithItsState)
{
    // No draw is kept at the start of this test.
    EXPECT_EQ(d3d_recorded_last_draw(), nullptr);
    ASSERT_EQ(device->BeginScene(), S_OK);
    // The field order matches XYZRHW, DIFFUSE, TEX1: a position with rhw, then a colour, then one
    // uv pair.
    struct {
        float x, y, z, rhw;
        DWORD diffuse;
        float u, v;
    } screen[2] = {{1, 2, 3, 0.5f, 0xAA, 4, 5}, {6, 7, 8, 0.25f, 0xBB, 9, 10}};
    // The flags value 0x10 is kept exactly as given.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                    screen, 2, 0x10),
              S_OK);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->primitive_type, (DWORD)D3DPT_LINELIST);
    EXPECT_EQ(draw->vertex_format, (DWORD)(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    EXPECT_EQ(draw->vertex_count, 2u);
    EXPECT_EQ(draw->flags, 0x10u);
    EXPECT_EQ(draw->index_count, 0u);
    const d3d_recorded_vertex& second = draw->vertices[1];
    EXPECT_EQ(std::vector<float>({second.x, second.y, second.z, second.rhw, second.u, second.v}),
              std::vector<float>({6, 7, 8, 0.25f, 9, 10}));
    EXPECT_EQ(second.diffuse, 0xBBu);

    // World vertices with normals, more than are kept, and indices past
    // those that are kept; the state they are drawn with.
    std::vector<float> lit(100 * 6);
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i] = (float)i;
    std::vector<WORD> indices(700);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = (WORD)(i % 100);
    D3DMATRIX world = {}, view = {}, projection = {};
    world.m[0][0] = 2.0f;
    view.m[1][1] = 3.0f;
    projection.m[2][2] = 4.0f;
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), S_OK);
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), S_OK);
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 5), S_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD), S_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2), S_OK);
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(
        D3DXCreateTexture(device, nullptr, nullptr, nullptr, nullptr, nullptr, &texture, nullptr),
        S_OK);
    ASSERT_EQ(device->SetTexture(0, texture), S_OK);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_NORMAL,
                                           lit.data(), 100, indices.data(), 700, 0),
              S_OK);
    draw = d3d_recorded_last_draw();
    EXPECT_EQ(draw->vertex_count, 100u);
    EXPECT_EQ(draw->index_count, 700u);
    // This is the last vertex kept. Its position starts at 6 times its index, and it reads rhw 1
    // because the format has none. Diffuse and uv read 0 because the format leaves them out.
    const d3d_recorded_vertex& last = draw->vertices[D3D_RECORDED_VERTICES - 1];
    const float first_float = 6.0f * (D3D_RECORDED_VERTICES - 1);
    EXPECT_EQ(std::vector<float>({last.x, last.y, last.z, last.rhw, last.nx, last.ny, last.nz}),
              std::vector<float>({first_float, first_float + 1, first_float + 2, 1.0f,
                                  first_float + 3, first_float + 4, first_float + 5}));
    EXPECT_EQ(last.diffuse, 0u);
    EXPECT_EQ(last.u, 0.0f);
    // Index k holds k % 100, so the last index kept follows the same rule.
    EXPECT_EQ(draw->indices[D3D_RECORDED_INDICES - 1], (D3D_RECORDED_INDICES - 1) % 100);
    // Only the indices the draw has.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_NORMAL,
                                           lit.data(), 100, indices.data() + 1, 3, 0),
              S_OK);
    // The kept draw is overwritten in place. The new draw starts at index 1 with three indices,
    // giving 1, 2, 3, and the slot after them reads 0 rather than the 3 left by the 700-index
    // draw.
    EXPECT_EQ(std::vector<WORD>(draw->indices, draw->indices + 4), (std::vector<WORD>{1, 2, 3, 0}));
    // The device state is copied at draw time: ZBIAS 5, the stage-0 colour op, the bound texture,
    // and all three matrices.
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_ZBIAS], 5u);
    EXPECT_EQ(draw->stage0_states[D3DTSS_COLOROP], (DWORD)D3DTOP_ADD);
    EXPECT_EQ(draw->texture0, texture);
    EXPECT_EQ(draw->world.m[0][0], 2.0f);
    EXPECT_EQ(draw->view.m[1][1], 3.0f);
    EXPECT_EQ(draw->projection.m[2][2], 4.0f);
    // Three draws have been counted since the test began.
    EXPECT_EQ(d3d_recorded_draw_count(), 3);
    // The texture is unbound before its release, so the device no longer holds it.
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    texture->Release();
    ASSERT_EQ(device->EndScene(), S_OK);

    // The reset forgets the draws.
    d3d_record_reset();
    EXPECT_EQ(d3d_recorded_draw_count(), 0);
    EXPECT_EQ(d3d_recorded_last_draw(), nullptr);
}

// Presents and dialog pictures are counted until the reset; the recording
// back-end has no pixels to read.
TEST_F(Record, PresentsAndDialogPicturesAreCounted)
{
    // Each UpdateFrame counts as one present.
    ASSERT_EQ(context->UpdateFrame(0), S_OK);
    ASSERT_EQ(context->UpdateFrame(0), S_OK);
    EXPECT_EQ(d3d_recorded_present_count(), 2);
    d3d_record_reset();
    EXPECT_EQ(d3d_recorded_present_count(), 0);
    DWORD pixel = 0;
    // In bounds, the recording back-end has no pixels to give, so the read returns E_NOTIMPL.
    EXPECT_EQ(d3d_read_render_target(device, 0, 0, 1, 1, &pixel), E_NOTIMPL);
    // Rejected rectangles on a 640 x 480 target: zero width or height, a start at or past an edge,
    // a run past the right or bottom edge, and starts near 2^32 where x + width wraps around.
    const struct {
        DWORD x, y, width, height;
    } outside[] = {{0, 0, 0, 1},   {0, 0, 1, 0},   {640, 0, 1, 1},        {0, 480, 1, 1},
                   {639, 0, 2, 1}, {0, 479, 1, 2}, {0xFFFFFFFF, 0, 2, 1}, {0, 0xFFFFFFFF, 1, 2}};
    for (const auto& o : outside)
        EXPECT_EQ(d3d_read_render_target(device, o.x, o.y, o.width, o.height, &pixel),
                  DDERR_INVALIDPARAMS)
            << o.x << "," << o.y << " " << o.width << "x" << o.height;
    // The last pixel inside the target passes the checks and reaches the back-end, which returns
    // E_NOTIMPL.
    EXPECT_EQ(d3d_read_render_target(device, 639, 479, 1, 1, &pixel), E_NOTIMPL);
    // A null device or a null output buffer is rejected before anything else is looked at.
    EXPECT_EQ(d3d_read_render_target(nullptr, 0, 0, 1, 1, &pixel), DDERR_INVALIDPARAMS);
    EXPECT_EQ(d3d_read_render_target(device, 0, 0, 1, 1, nullptr), DDERR_INVALIDPARAMS);
}

// The back-end chosen and the wait for the vertical blank hold until the
// reset, which goes back to recording with the wait on; objects are
// counted while they live.
TEST_F(Record, ChoicesHoldUntilTheReset)
{
    // The GL choice and the vertical blank wait both hold until the reset. Any nonzero wait, such
    // as 5, reads back as 1.
    d3d_select_backend(D3D_BACKEND_GL);
    EXPECT_EQ(d3d_selected_backend(), D3D_BACKEND_GL);
    d3d_set_vertical_blank_wait(0);
    EXPECT_EQ(d3d_vertical_blank_wait(), 0);
    d3d_set_vertical_blank_wait(5);
    EXPECT_EQ(d3d_vertical_blank_wait(), 1);
    d3d_set_vertical_blank_wait(0);
    // The live count is taken before the reset, and the reset leaves it unchanged.
    int live = d3d_live_objects();
    d3d_record_reset();
    EXPECT_EQ(d3d_selected_backend(), D3D_BACKEND_RECORDING);
    EXPECT_EQ(d3d_vertical_blank_wait(), 1);
    EXPECT_EQ(d3d_live_objects(), live) << "live objects are not the reset's";
    IDirectDraw7* ddraw = nullptr;
    // A new DirectDraw object raises the live count by one, and its release brings the count back
    // down.
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &ddraw, nullptr), S_OK);
    EXPECT_EQ(d3d_live_objects(), live + 1);
    ddraw->Release();
    EXPECT_EQ(d3d_live_objects(), live);
}

}  // namespace
