/*
 * These tests run the device through its call gate on the recording back-end. Injected results
 * skip and then fail the calls they name, with each call still recorded. Draws are checked for
 * scene, primitive type, vertex format and index range before the back-end keeps them. Reference
 * counts keep textures alive while the device binds them. A system-memory surface's bytes are
 * followed through a lock, a device context and a point-filtered texture load. A frame is fitted
 * into its window area keeping its shape.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device_fixture.h"
#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/gdi.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

// Device fixture: each test gets a device and context under its own window title.
class Device : public device_test::DeviceMade {
protected:
    Device() : DeviceMade("Device Test Window") {}
};

// With skip 1 and times 2, the first call passes, calls two and three fail, and the fourth passes.
TEST_F(Device, InjectionSkipsThenFailsTheNamedCall)
{
    // Recording is on, so failed calls are recorded too: all four SetRenderState lines appear.
    d3d_record_start();
    d3d_inject("Device.SetRenderState", DDERR_SURFACELOST, 1, 2);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 2), DDERR_SURFACELOST);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 3), DDERR_SURFACELOST);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 4), S_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRENDERSTATE_ZBIAS, &value);
    EXPECT_EQ(value, 4u);  // the failed calls changed nothing
    EXPECT_EQ(d3d_record_count_of("Device.SetRenderState 47"), 4);
    // The line after the first SetRenderState is the second call, recorded with its argument 2
    // even though it failed.
    EXPECT_STREQ(d3d_record_get(d3d_record_find("Device.SetRenderState", 0) + 1),
                 "Device.SetRenderState 47 2");
}

TEST_F(Device, DrawsAreCheckedBeforeTheyReachTheBackEnd)
{
    float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A draw outside BeginScene and EndScene is rejected.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ, triangle, 3, 0),
              D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), S_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    // Primitive type 9 is rejected, and so is a format with a normal but no position.
    EXPECT_EQ(device->DrawPrimitive(9, D3DFVF_XYZ, triangle, 3, 0), D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_NORMAL, triangle, 3, 0),
              D3DERR_INVALIDVERTEXFORMAT);

    // A strided batch whose format leaves out the normal does not send it.
    struct vertex {
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
    } vertices[3] = {{0, 0, 0, 9, 9, 9, 0xFF0000FF},
                     {1, 0, 0, 9, 9, 9, 0xFF00FF00},
                     {0, 1, 0, 9, 9, 9, 0xFFFF0000}};
    D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
    strided.position = {&vertices[0].x, sizeof(vertex)};
    strided.normal = {&vertices[0].nx, sizeof(vertex)};
    strided.diffuse = {&vertices[0].diffuse, sizeof(vertex)};
    WORD indices[3] = {2, 1, 0};
    // The format names only XYZ and DIFFUSE, so the strided normal of 9s is not read and the kept
    // nx stays 0.
    ASSERT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                                  &strided, 3, indices, 3, 0),
              S_OK);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->vertices[1].x, 1.0f);
    EXPECT_EQ(draw->vertices[1].diffuse, 0xFF00FF00u);
    EXPECT_EQ(draw->vertices[1].nx, 0.0f);
    // The indices are kept in the order given: 2, 1, 0.
    EXPECT_EQ(draw->indices[0], 2);

    WORD bad_indices[3] = {0, 1, 3};
    // Index 3 is out of range for three vertices. The draw is rejected, and, like the other
    // rejected draws, it never reaches the back-end, so the count stays 1.
    EXPECT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, D3DFVF_XYZ, &strided, 3,
                                                  bad_indices, 3, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(d3d_recorded_draw_count(), 1);
    EXPECT_EQ(device->EndScene(), S_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
}

TEST_F(Device, ReferencesKeepObjectsAliveUntilTheLastRelease)
{
    // This baseline lets the test count only the texture it makes.
    int before = d3d_live_objects();
    IDirectDrawSurface7* texture = nullptr;
    DWORD width = 4, height = 4;
    D3DX_SURFACEFORMAT format = D3DX_SF_A8R8G8B8;
    ASSERT_EQ(
        D3DXCreateTexture(device, nullptr, &width, &height, &format, nullptr, &texture, nullptr),
        S_OK);
    EXPECT_EQ(d3d_live_objects(), before + 1);
    ASSERT_EQ(device->SetTexture(0, texture), S_OK);
    // SetTexture took a reference, so this release leaves a count of 1 and the texture stays
    // alive.
    EXPECT_EQ(texture->Release(), 1u);  // the device still holds it
    EXPECT_EQ(d3d_live_objects(), before + 1);
    // Unbinding drops the last reference, and the live count returns to its baseline.
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    EXPECT_EQ(d3d_live_objects(), before);
}

TEST_F(Device, SurfacesKeepTheirPixelsThroughLocksContextsAndLoads)
{
    IDirectDraw7* ddraw = context->GetDD();
    // A 2 x 2 surface at 24 bits with pitch 6: row 0 is bytes 0..5 and row 1 is bytes 6..11, so
    // pixel (0,0) is 10 20 30 and pixel (1,1) is FF FF FF.
    uint8_t memory[2 * 2 * 3] = {0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE |
                   DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = desc.dwHeight = 2;
    desc.lPitch = 6;
    desc.lpSurface = memory;
    // 24-bit RGB with red at 0xFF0000. Read little-endian, byte 0 of each pixel is blue and byte 2
    // is red.
    desc.ddpfPixelFormat = {32, DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    IDirectDrawSurface7* source = nullptr;
    ASSERT_EQ(ddraw->CreateSurface(&desc, &source, nullptr), S_OK);

    DDSURFACEDESC2 locked = {};
    locked.dwSize = 124;
    ASSERT_EQ(source->Lock(nullptr, &locked, 0, nullptr), S_OK);
    // The lock returns the caller's memory itself, not a copy.
    EXPECT_EQ(locked.lpSurface, (void*)memory);
    HDC dc = nullptr;
    // A device context cannot be taken while the surface is locked.
    EXPECT_EQ(source->GetDC(&dc), DDERR_SURFACEBUSY);
    ASSERT_EQ(source->Unlock(nullptr), S_OK);

    ASSERT_EQ(source->GetDC(&dc), S_OK);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x30, 0x20, 0x10));  // bytes are blue, green, red
    // Pixel (1,0) is bytes 3..5, written as blue 3, green 2, red 1. The checks after ReleaseDC
    // read them back from the memory.
    SetPixel(dc, 1, 0, RGB(1, 2, 3));
    // x = 2 is past the 2-pixel width, so the read gives CLR_INVALID.
    EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);
    ASSERT_EQ(source->ReleaseDC(dc), S_OK);
    EXPECT_EQ(memory[3], 3);
    EXPECT_EQ(memory[5], 1);

    IDirectDrawSurface7* texture = nullptr;
    // D3DX_DEFAULT sizes come back as 256, and R8G8B8 is replaced by X8R8G8B8.
    DWORD width = D3DX_DEFAULT, height = D3DX_DEFAULT;
    D3DX_SURFACEFORMAT format = D3DX_SF_R8G8B8;
    ASSERT_EQ(
        D3DXCreateTexture(device, nullptr, &width, &height, &format, nullptr, &texture, nullptr),
        S_OK);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(format, (D3DX_SURFACEFORMAT)D3DX_SF_X8R8G8B8);
    // The point filter stretches 2 x 2 to 256 x 256, so each source pixel fills a 128 x 128
    // quarter.
    ASSERT_EQ(
        D3DXLoadTextureFromSurface(device, texture, 0, source, nullptr, nullptr, D3DX_FT_POINT),
        S_OK);
    ASSERT_EQ(texture->Lock(nullptr, &locked, 0, nullptr), S_OK);
    const uint32_t* texels = (const uint32_t*)locked.lpSurface;
    // The mask drops the X byte, whose value is not checked.
    EXPECT_EQ(texels[0] & 0xFFFFFF, 0x302010u);                // top left quarter from pixel (0, 0)
    EXPECT_EQ(texels[255 * 256 + 255] & 0xFFFFFF, 0xFFFFFFu);  // bottom right from pixel (1, 1)
    texture->Unlock(nullptr);
    texture->Release();
    source->Release();
    ddraw->Release();
}

// A frame of another size than its window fills the window keeping its
// shape, centred between black bars.
TEST(FrameRect, FitsKeepingTheShapeAndCentres)
{
    // Each case gives a frame size, an area size and the expected rectangle (left, top, right,
    // bottom).
    struct {
        DWORD width, height;
        int area_width, area_height;
        RECT shown;
    } cases[] = {
        {800, 600, 640, 480, {0, 0, 640, 480}},      // the same shape: all of it
        {1000, 500, 640, 480, {0, 80, 640, 400}},    // wider: bars above and below
        {640, 480, 1280, 720, {160, 0, 1120, 720}},  // narrower: bars beside
        {640, 480, 641, 481, {0, 0, 641, 481}},      // rounding keeps it inside
        {0, 480, 640, 480, {0, 0, 640, 480}},        // no frame: the whole area
        {640, 480, 0, 0, {0, 0, 0, 0}},
    };
    // Worked example: a 1000 x 500 frame in 640 x 480 scales by 640/1000 to a height of 320,
    // leaving bars of (480-320)/2 = 80, so it spans 80..400. A 640 x 480 frame in 1280 x 720
    // scales by 1.5 to a width of 960, spanning 160..1120. A zero-width frame fills the whole
    // area, and a zero area gives an empty rectangle.
    for (const auto& c : cases) {
        RECT shown = d3dx_frame_rect(c.width, c.height, c.area_width, c.area_height);
        EXPECT_EQ(std::vector<LONG>({shown.left, shown.top, shown.right, shown.bottom}),
                  std::vector<LONG>({c.shown.left, c.shown.top, c.shown.right, c.shown.bottom}))
            << c.width << "x" << c.height << " in " << c.area_width << "x" << c.area_height;
    }
}

}  // namespace
