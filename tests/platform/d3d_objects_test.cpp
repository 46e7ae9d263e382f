// The DirectDraw and Direct3D objects on the recording back-end: surfaces
// as callers describe and lock them, the checks of every call before it
// reaches the back-end, the device's state store and its defaults, and
// reference counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/d3d.h"
#include "platform/d3d_pixels.h"
#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace {

using device_test::uncleared;

// Fixture for every test below. The tests use its ddraw, context, device and window. They show its
// render target to be 640 by 480 and its display 1024 by 768 at 32 bits, and the viewport and
// back-buffer checks depend on those sizes.
class Objects : public device_test::DeviceMade {
protected:
    // The only thing this fixture adds to its base is the window title it passes on.
    Objects() : DeviceMade("Objects Test Window") {}

    // A surface of `width` x `height` of the caps, with its own pixels.
    IDirectDrawSurface7* plain_surface(DWORD width, DWORD height, DWORD caps = DDSCAPS_TEXTURE)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = 124;
        // No DDSD_PIXELFORMAT is sent, so the surface takes the default 32-bit format and its
        // pitch is width times 4. A 4 by 3 surface therefore has a pitch of 16.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = width;
        desc.dwHeight = height;
        IDirectDrawSurface7* surface = nullptr;
        // This is EXPECT_EQ, not ASSERT_EQ, because gtest's fatal assertions only work in
        // functions returning void. After a failed create the null surface is still returned, and
        // each caller checks it with ASSERT_NE before use.
        EXPECT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), S_OK);
        return surface;
    }
};

// What CreateSurface takes and refuses, and what the surface it makes
// describes of itself.
TEST_F(Objects, SurfacesAreMadeAsTheirDescriptionSays)
{
    // no_rgb clears the format flags, and eight_bits keeps them but asks for 8 bits. Both are
    // refused with DDERR_INVALIDPIXELFORMAT.
    const DDPIXELFORMAT rgb565 = d3d_pixel_format(D3DX_SF_R5G6B5);
    DDPIXELFORMAT no_rgb = rgb565;
    no_rgb.dwFlags = 0;
    DDPIXELFORMAT eight_bits = rgb565;
    eight_bits.dwRGBBitCount = 8;
    // Caller-owned pixels for the two cases that pass DDSD_LPSURFACE. With a pitch of 16 and 2
    // rows they need 32 bytes, which fits in 64.
    uint8_t memory[64] = {};
    // pitch_seen is the lPitch GetSurfaceDesc must report. When the caller gives none it is bytes
    // per pixel times width: 32 bits gives 3 * 4 = 12, 16 bits gives 3 * 2 = 6, 24 bits gives 3 *
    // 3 = 9. A caller's pitch of 16 is kept, and caller pixels without a pitch fall back to 12.
    const struct {
        const char* name;
        DWORD flags, width, height, caps;
        DDPIXELFORMAT format;
        void* pixels;
        LONG pitch;
        HRESULT result;
        DWORD pitch_seen;
    } cases[] = {
        {"the default format", DDSD_WIDTH | DDSD_HEIGHT, 3, 2, 0, {}, nullptr, 0, S_OK, 12},
        {"16 bits", DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 3, 2, 0, rgb565, nullptr, 0, S_OK,
         6},
        {"24 bits", DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 3, 2, 0,
         d3d_pixel_format(D3DX_SF_R8G8B8), nullptr, 0, S_OK, 9},
        {"the caller's pixels",
         DDSD_WIDTH | DDSD_HEIGHT | DDSD_LPSURFACE | DDSD_PITCH,
         3,
         2,
         0,
         {},
         memory,
         16,
         S_OK,
         16},
        {"the caller's pixels, no pitch",
         DDSD_WIDTH | DDSD_HEIGHT | DDSD_LPSURFACE,
         3,
         2,
         0,
         {},
         memory,
         0,
         S_OK,
         12},
        {"no width", DDSD_HEIGHT, 3, 2, 0, {}, nullptr, 0, DDERR_INVALIDPARAMS, 0},
        {"no height", DDSD_WIDTH, 3, 2, 0, {}, nullptr, 0, DDERR_INVALIDPARAMS, 0},
        {"a width of 0", DDSD_WIDTH | DDSD_HEIGHT, 0, 2, 0, {}, nullptr, 0, DDERR_INVALIDPARAMS, 0},
        {"a height of 0",
         DDSD_WIDTH | DDSD_HEIGHT,
         3,
         0,
         0,
         {},
         nullptr,
         0,
         DDERR_INVALIDPARAMS,
         0},
        {"not RGB", DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 3, 2, 0, no_rgb, nullptr, 0,
         DDERR_INVALIDPIXELFORMAT, 0},
        {"8 bits", DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 3, 2, 0, eight_bits, nullptr, 0,
         DDERR_INVALIDPIXELFORMAT, 0},
        {"no pixels given",
         DDSD_WIDTH | DDSD_HEIGHT | DDSD_LPSURFACE,
         3,
         2,
         0,
         {},
         nullptr,
         0,
         DDERR_INVALIDPARAMS,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = 124;
        // DDSD_CAPS is added only for a nonzero caps value. Every case passes 0, so the surface
        // always reports the default caps checked below.
        desc.dwFlags = c.flags | (c.caps ? (DWORD)DDSD_CAPS : 0u);
        desc.dwWidth = c.width;
        desc.dwHeight = c.height;
        desc.ddsCaps.dwCaps = c.caps;
        desc.ddpfPixelFormat = c.format;
        desc.lpSurface = c.pixels;
        desc.lPitch = c.pitch;
        IDirectDrawSurface7* surface = (IDirectDrawSurface7*)&desc;  // written over
        // ASSERT stops the whole test on a wrong result, since the checks after it would then read
        // a surface that does or does not exist against the case's expectation.
        ASSERT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), c.result);
        if (FAILED(c.result)) {
            // The pointer started out as &desc, so finding nullptr here proves that a refused
            // create writes the out pointer rather than leaving it untouched.
            EXPECT_EQ(surface, nullptr);
            continue;
        }
        // Starting from uncleared<> rather than {} gives the "rest cleared" checks their meaning.
        // Those zeros must have come from GetSurfaceDesc itself.
        DDSURFACEDESC2 got = uncleared<DDSURFACEDESC2>();
        ASSERT_EQ(surface->GetSurfaceDesc(&got), S_OK);
        EXPECT_EQ(got.lpSurface, nullptr) << "the rest cleared";
        EXPECT_EQ(got.ddckCKSrcBlt.dwColorSpaceLowValue, 0u);
        EXPECT_EQ(got.dwSize, 124u);
        // The reported flags are the same for every case whatever was passed. DDSD_LPSURFACE is
        // never among them, even when the caller supplied the memory.
        EXPECT_EQ(got.dwFlags,
                  (DWORD)(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_PITCH));
        EXPECT_EQ(got.dwWidth, c.width);
        EXPECT_EQ(got.dwHeight, c.height);
        EXPECT_EQ((DWORD)got.lPitch, c.pitch_seen);
        EXPECT_EQ(got.dwMipMapCount, 1u);
        EXPECT_EQ(got.ddsCaps.dwCaps, (DWORD)DDSCAPS_OFFSCREENPLAIN) << "the default caps";
        // Without DDSD_PIXELFORMAT the surface reports the 32-bit default.
        EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount,
                  (c.flags & DDSD_PIXELFORMAT) ? (DWORD)c.format.dwRGBBitCount : (DWORD)32);
        DDSURFACEDESC2 locked = {};
        // A lock with no rectangle covers the whole surface. For caller memory it hands back the
        // caller's own pointer, so writes through the lock land in that buffer.
        ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), S_OK);
        if (c.pixels) {
            EXPECT_EQ(locked.lpSurface, c.pixels);
        }
        EXPECT_TRUE(locked.dwFlags & DDSD_LPSURFACE);
        ASSERT_EQ(surface->Unlock(nullptr), S_OK);
        // A count of 0 here shows that create handed out exactly one reference and that neither
        // the description nor the lock kept another.
        EXPECT_EQ(surface->Release(), 0u);
    }
    IDirectDrawSurface7* surface = nullptr;
    // A null description and a null out pointer are each refused before anything is made.
    EXPECT_EQ(ddraw->CreateSurface(nullptr, &surface, nullptr), DDERR_INVALIDPARAMS);
    DDSURFACEDESC2 desc = {};
    EXPECT_EQ(ddraw->CreateSurface(&desc, nullptr, nullptr), DDERR_INVALIDPARAMS);
}

// A lock hands out the pixels of the whole surface or of a rectangle
// inside it, once at a time and never while a device context is out.
TEST_F(Objects, LocksHandOutThePixelsOfTheirRectangle)
{
    // This is 4 by 3 at the default 32 bits, so rows are 16 bytes apart, as the pitch check
    // confirms.
    IDirectDrawSurface7* surface = plain_surface(4, 3);
    ASSERT_NE(surface, nullptr);
    DDSURFACEDESC2 whole = {};
    ASSERT_EQ(surface->Lock(nullptr, &whole, 0, nullptr), S_OK);
    uint8_t* base = (uint8_t*)whole.lpSurface;
    EXPECT_EQ(whole.lPitch, 16);
    DDSURFACEDESC2 again = {};
    // Only one lock may be out at a time. While it is held, GetDC is refused too, and once
    // unlocked a second Unlock reports DDERR_NOTLOCKED.
    EXPECT_EQ(surface->Lock(nullptr, &again, 0, nullptr), DDERR_SURFACEBUSY);
    HDC dc = nullptr;
    EXPECT_EQ(surface->GetDC(&dc), DDERR_SURFACEBUSY);
    ASSERT_EQ(surface->Unlock(nullptr), S_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);

    // Accepted rectangles lie within 0..4 by 0..3 with right above left and bottom above top;
    // {3,2,4,3} is the single last pixel. Refused ones step one past an edge, are empty, like
    // {2,0,2,2} and {0,1,2,1}, or have right before left.
    const struct {
        RECT rect;
        HRESULT result;
    } rects[] = {
        {{1, 2, 3, 3}, S_OK},
        {{0, 0, 4, 3}, S_OK},
        {{3, 2, 4, 3}, S_OK},
        {{-1, 0, 2, 2}, DDERR_INVALIDRECT},
        {{0, -1, 2, 2}, DDERR_INVALIDRECT},
        {{0, 0, 5, 2}, DDERR_INVALIDRECT},
        {{0, 0, 2, 4}, DDERR_INVALIDRECT},
        {{2, 0, 2, 2}, DDERR_INVALIDRECT},
        {{0, 1, 2, 1}, DDERR_INVALIDRECT},
        {{3, 0, 2, 2}, DDERR_INVALIDRECT},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(::testing::Message() << r.rect.left << "," << r.rect.top << " to "
                                          << r.rect.right << "," << r.rect.bottom);
        RECT rect = r.rect;
        DDSURFACEDESC2 part = {};
        // A refused rectangle must leave the surface unlocked, or the next case's Lock would fail
        // with DDERR_SURFACEBUSY instead.
        ASSERT_EQ(surface->Lock(&rect, &part, 0, nullptr), r.result);
        if (FAILED(r.result))
            continue;
        // A rectangle lock points into the same memory as the whole lock: top times pitch plus
        // left times 4 bytes. For {1,2,3,3} that is base + 2 * 16 + 1 * 4 = base + 36.
        // Unlock(nullptr) also ends a rectangle lock.
        EXPECT_EQ((uint8_t*)part.lpSurface, base + rect.top * 16 + rect.left * 4);
        ASSERT_EQ(surface->Unlock(nullptr), S_OK);
    }
    // A lock with no description to fill is refused even while the surface is free.
    EXPECT_EQ(surface->Lock(nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS);

    ASSERT_EQ(surface->GetDC(&dc), S_OK);
    HDC second = nullptr;
    // Only one device context may be out, and the surface cannot be locked while it is.
    EXPECT_EQ(surface->GetDC(&second), DDERR_DCALREADYCREATED);
    EXPECT_EQ(surface->Lock(nullptr, &whole, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->ReleaseDC(nullptr), DDERR_INVALIDPARAMS);
    // ReleaseDC takes only the context this surface handed out; null or any other handle is
    // refused, and so is the same handle once released.
    EXPECT_EQ(surface->ReleaseDC((HDC)&whole), DDERR_INVALIDPARAMS);
    ASSERT_EQ(surface->ReleaseDC(dc), S_OK);
    EXPECT_EQ(surface->ReleaseDC(dc), DDERR_INVALIDPARAMS) << "released already";
    EXPECT_EQ(surface->GetDC(nullptr), DDERR_INVALIDPARAMS);
    // A context still out when the surface goes is freed with it.
    ASSERT_EQ(surface->GetDC(&dc), S_OK);
    // The surface is released with its context still out, which the surface must tolerate.
    surface->Release();

    // The device's buffers have no pixels of their own to lock.
    IDirectDrawSurface7* target = nullptr;
    // GetBackBuffer hands out a reference, which is released once the checks are done.
    ASSERT_EQ(context->GetBackBuffer(0, &target), S_OK);
    EXPECT_EQ(target->Lock(nullptr, &whole, 0, nullptr), DDERR_CANTLOCKSURFACE);
    DDSURFACEDESC2 desc = {};
    ASSERT_EQ(target->GetSurfaceDesc(&desc), S_OK);
    // The flag says there is no pitch, yet lPitch still holds 640 pixels times 4 bytes.
    EXPECT_FALSE(desc.dwFlags & DDSD_PITCH) << "no pixels, no pitch";
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.lPitch, 640 * 4);
    // A null description is refused here as well.
    EXPECT_EQ(target->GetSurfaceDesc(nullptr), DDERR_INVALIDPARAMS);
    target->Release();
}

// A colour key is kept by the surface, reported by its description and
// dropped by a null key; only source keys are taken.
TEST_F(Objects, ColourKeysAreKeptUntilDropped)
{
    IDirectDrawSurface7* surface = plain_surface(2, 2);
    ASSERT_NE(surface, nullptr);
    // Distinct low and high values, so a swap of the two would show in the checks.
    DDCOLORKEY key = {0x10, 0x20};
    DDCOLORKEY got = {};
    // MAKE_DDHRESULT(215) is the code the surface returns while it has no source key. The same
    // code is expected again once the key is dropped, and in the injected-failure test.
    EXPECT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &got), MAKE_DDHRESULT(215)) << "no colour key";
    // Flags of 0 are refused for both setting and getting a key; DDCKEY_SRCBLT is the only flag
    // these calls are shown to take.
    EXPECT_EQ(surface->SetColorKey(0, &key), DDERR_INVALIDPARAMS);
    ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), S_OK);
    ASSERT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &got), S_OK);
    EXPECT_EQ(got.dwColorSpaceLowValue, 0x10u);
    EXPECT_EQ(got.dwColorSpaceHighValue, 0x20u);
    EXPECT_EQ(surface->GetColorKey(0, &got), DDERR_INVALIDPARAMS);
    EXPECT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, nullptr), DDERR_INVALIDPARAMS);
    DDSURFACEDESC2 desc = {};
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), S_OK);
    // A kept key also appears in the surface description, under DDSD_CKSRCBLT with its values.
    EXPECT_TRUE(desc.dwFlags & DDSD_CKSRCBLT);
    EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceHighValue, 0x20u);
    // Setting a null key drops the key: GetColorKey reports none again and the description loses
    // DDSD_CKSRCBLT.
    ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, nullptr), S_OK);
    EXPECT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &got), MAKE_DDHRESULT(215));
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), S_OK);
    EXPECT_FALSE(desc.dwFlags & DDSD_CKSRCBLT);
    surface->Release();
}

// Objects live while anybody holds them: each reference given out is one
// more to release, and a surface holds its DirectDraw object.
TEST_F(Objects, ReferencesCountEveryHolder)
{
    // This counts whatever the fixture already holds, so the checks below compare against it
    // rather than against absolute numbers.
    int before = d3d_live_objects();
    IDirectDrawSurface7* surface = plain_surface(2, 2);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(d3d_live_objects(), before + 1);
    // AddRef and Release return the count after the change: 1 becomes 2, then goes back to 1.
    EXPECT_EQ(surface->AddRef(), 2u);
    EXPECT_EQ(surface->Release(), 1u);
    // held is the DirectDraw count plus one. After the paired Release the standing count is held -
    // 1: a count of 3 gives held = 4.
    ULONG held = ddraw->AddRef();
    ddraw->Release();  // held - 1 references now
    IDirectDraw7* owner = nullptr;
    ASSERT_EQ(surface->GetDDInterface(&owner), S_OK);
    EXPECT_EQ(owner, ddraw);
    EXPECT_EQ(surface->GetDDInterface(nullptr), DDERR_INVALIDPARAMS);
    // GetDDInterface added one reference, so releasing it returns the standing count of held - 1.
    EXPECT_EQ(owner->Release(), held - 1) << "one reference more while it was held";
    // Binding a texture takes a reference, raising the surface's count to 2. GetTexture adds a
    // third, which bound->Release drops back to 2.
    ASSERT_EQ(device->SetTexture(0, surface), S_OK);
    IDirectDrawSurface7* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), S_OK);
    EXPECT_EQ(bound, surface);
    EXPECT_EQ(bound->Release(), 2u);
    EXPECT_EQ(device->GetTexture(0, nullptr), DDERR_INVALIDPARAMS);
    // Texture stages run from 0 to 7; stage 8 is refused for both get and set.
    EXPECT_EQ(device->GetTexture(8, &bound), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetTexture(8, surface), DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->SetTexture(7, surface), S_OK);
    // Stage 7 took a third reference, and this Release drops the one create handed out, leaving
    // the two stage bindings.
    EXPECT_EQ(surface->Release(), 2u) << "both stages hold it";
    // Unbinding both stages lets the surface go without any further Release from the test, which
    // is why the live count returns to before.
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    ASSERT_EQ(device->GetTexture(0, &bound), S_OK);
    EXPECT_EQ(bound, nullptr);
    ASSERT_EQ(device->SetTexture(7, nullptr), S_OK);
    EXPECT_EQ(d3d_live_objects(), before);

    IDirectDrawSurface7* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&target), S_OK);
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(context->GetBackBuffer(0, &back), S_OK);
    // The device's render target and the context's back buffer are one object, each handed out
    // with its own reference.
    EXPECT_EQ(target, back);
    EXPECT_EQ(device->GetRenderTarget(nullptr), DDERR_INVALIDPARAMS);
    target->Release();
    back->Release();
    IDirect3D7* d3d = context->GetD3D();
    ASSERT_NE(d3d, nullptr);
    // GetD3D handed out a reference; a count of 1 after releasing it shows one other holder
    // remains.
    EXPECT_EQ(d3d->Release(), 1u);

    // The Direct3D object and the device outlive their context, with what
    // they hold: the DirectDraw object, and the device's render target.
    d3d = context->GetD3D();
    IDirect3DDevice7* held_device = context->GetD3DDevice();
    // Each fixture pointer is cleared as its reference is given up, leaving d3d and held_device as
    // the test's only references.
    device->Release();
    device = nullptr;
    ddraw->Release();
    ddraw = nullptr;
    context->Release();
    context = nullptr;
    // The Direct3D object, the device, its render target and the DirectDraw
    // object they hold.
    EXPECT_EQ(d3d_live_objects(), 4);
    // Releasing the last device reference also frees its render target, taking the live count from
    // 4 to 2.
    EXPECT_EQ(held_device->Release(), 0u);
    EXPECT_EQ(d3d_live_objects(), 2) << "the Direct3D and DirectDraw objects";
    // The DirectDraw object goes with the last Direct3D reference, which brings the live count to
    // 0.
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(d3d_live_objects(), 0);
}

// Transforms, render states and stage states of the types the device has
// are kept and read back; others are refused.
TEST_F(Objects, StatesOfKnownTypesAreKept)
{
    // Only m[3][0] is set, so reading back 5 shows the given matrix was stored rather than an
    // identity.
    D3DMATRIX matrix = {};
    matrix.m[3][0] = 5.0f;
    // These are the accepted transform types.
    for (DWORD type : {1u, 2u, 3u, 16u, 23u}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(device->SetTransform((D3DTRANSFORMSTATETYPE)type, &matrix), S_OK);
        D3DMATRIX got = {};
        ASSERT_EQ(device->GetTransform((D3DTRANSFORMSTATETYPE)type, &got), S_OK);
        EXPECT_EQ(got.m[3][0], 5.0f);
    }
    // Each refused type sits just outside an accepted run: 0 below 1, 4 after 3, 15 before 16, 24
    // after 23.
    for (DWORD type : {0u, 4u, 15u, 24u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(device->SetTransform((D3DTRANSFORMSTATETYPE)type, &matrix), DDERR_INVALIDPARAMS);
        EXPECT_EQ(device->GetTransform((D3DTRANSFORMSTATETYPE)type, &matrix), DDERR_INVALIDPARAMS);
    }
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), DDERR_INVALIDPARAMS);

    // Render states 1 and 255 are the ends of the accepted range; 0 and 256 just outside it are
    // refused.
    for (DWORD type : {1u, 255u}) {
        ASSERT_EQ(device->SetRenderState((D3DRENDERSTATETYPE)type, 77), S_OK);
        DWORD value = 0;
        ASSERT_EQ(device->GetRenderState((D3DRENDERSTATETYPE)type, &value), S_OK);
        EXPECT_EQ(value, 77u) << type;
    }
    EXPECT_EQ(device->SetRenderState((D3DRENDERSTATETYPE)0, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetRenderState((D3DRENDERSTATETYPE)256, 1), DDERR_INVALIDPARAMS);
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState((D3DRENDERSTATETYPE)256, &value), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, nullptr), DDERR_INVALIDPARAMS);

    // Stage states accept stages 0 to 7 and types 1 to 31. Each refused row steps one past exactly
    // one of those limits.
    const struct {
        DWORD stage, type;
        bool valid;
    } stage_states[] = {{0, 1, true},  {7, 31, true},  {8, 1, false},
                        {0, 0, false}, {0, 32, false}, {7, 0, false}};
    for (const auto& s : stage_states) {
        SCOPED_TRACE(::testing::Message() << "stage " << s.stage << " type " << s.type);
        // Set and get give the same verdict for a stage and type, and only accepted pairs are
        // checked for the stored 9.
        HRESULT expected = s.valid ? S_OK : DDERR_INVALIDPARAMS;
        EXPECT_EQ(device->SetTextureStageState(s.stage, (D3DTEXTURESTAGESTATETYPE)s.type, 9),
                  expected);
        value = 0;
        EXPECT_EQ(device->GetTextureStageState(s.stage, (D3DTEXTURESTAGESTATETYPE)s.type, &value),
                  expected);
        if (s.valid) {
            EXPECT_EQ(value, 9u);
        }
    }
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, nullptr), DDERR_INVALIDPARAMS);
}

// Lights: each index up to the device's 32 keeps its light and whether it
// shines; enabling one never set gives the default white directional light.
TEST_F(Objects, LightsAreKeptByIndex)
{
    // A spot light with a recognisable range, so the read-back can tell it from the default light.
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_SPOT;
    light.dvRange = 7.0f;
    D3DLIGHT7 got = {};
    BOOL on = TRUE;
    // An index never set has no light to report; both get calls are refused rather than returning
    // a default.
    EXPECT_EQ(device->GetLight(3, &got), DDERR_INVALIDPARAMS) << "never set";
    EXPECT_EQ(device->GetLightEnable(3, &on), DDERR_INVALIDPARAMS) << "never set";
    // 31 is the last index; 32 is refused for every light call below.
    ASSERT_EQ(device->SetLight(31, &light), S_OK);
    ASSERT_EQ(device->GetLight(31, &got), S_OK);
    EXPECT_EQ(got.dvRange, 7.0f);
    ASSERT_EQ(device->GetLightEnable(31, &on), S_OK);
    EXPECT_FALSE(on) << "set, not enabled";
    EXPECT_EQ(device->SetLight(32, &light), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetLight(32, &got), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetLight(0, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetLight(31, nullptr), DDERR_INVALIDPARAMS);
    // Types 0 and 4 are refused, while 1 and 3 are taken, as is the spot type set above, so the
    // accepted types run from 1 to 3.
    for (DWORD type : {0u, 4u}) {
        light.dltType = type;
        EXPECT_EQ(device->SetLight(0, &light), DDERR_INVALIDPARAMS) << type;
    }
    for (DWORD type : {1u, 3u}) {
        light.dltType = type;
        EXPECT_EQ(device->SetLight(0, &light), S_OK) << type;
    }

    // Enabling an index that was never set creates the default light there: directional, white
    // diffuse and pointing along +z.
    ASSERT_EQ(device->LightEnable(5, TRUE), S_OK);
    ASSERT_EQ(device->GetLight(5, &got), S_OK);
    EXPECT_EQ(got.dltType, (DWORD)D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(got.dcvDiffuse.r, 1.0f);
    EXPECT_EQ(got.dcvDiffuse.b, 1.0f);
    EXPECT_EQ(got.dvDirection.z, 1.0f);
    ASSERT_EQ(device->GetLightEnable(5, &on), S_OK);
    EXPECT_TRUE(on);
    // Disabling a light keeps its data and only clears its enable flag.
    ASSERT_EQ(device->LightEnable(5, FALSE), S_OK);
    ASSERT_EQ(device->GetLightEnable(5, &on), S_OK);
    EXPECT_FALSE(on);
    // Enabling a light that was set keeps it.
    ASSERT_EQ(device->LightEnable(31, 2), S_OK);
    ASSERT_EQ(device->GetLight(31, &got), S_OK);
    EXPECT_EQ(got.dvRange, 7.0f);
    ASSERT_EQ(device->GetLightEnable(31, &on), S_OK);
    EXPECT_EQ(on, TRUE);
    EXPECT_EQ(device->LightEnable(32, TRUE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetLightEnable(32, &on), DDERR_INVALIDPARAMS);
    // A null out pointer is refused.
    EXPECT_EQ(device->GetLightEnable(31, nullptr), DDERR_INVALIDPARAMS);
}

// The material and the viewport are kept; a viewport must lie inside the
// render target.
TEST_F(Objects, MaterialAndViewportAreKept)
{
    D3DMATERIAL7 material = {};
    material.power = 12.0f;
    ASSERT_EQ(device->SetMaterial(&material), S_OK);
    D3DMATERIAL7 got = {};
    ASSERT_EQ(device->GetMaterial(&got), S_OK);
    EXPECT_EQ(got.power, 12.0f);
    EXPECT_EQ(device->SetMaterial(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetMaterial(nullptr), DDERR_INVALIDPARAMS);

    // The target is 640 by 480. {600,400,40,80} touches the far corner exactly, while
    // {1,0,640,480} overruns by one and zero sizes are refused. In 0xFFFFFFFF + 2 the sum wraps to
    // 1 in a DWORD, and the device still refuses it.
    const struct {
        D3DVIEWPORT7 viewport;
        HRESULT result;
    } cases[] = {
        {{0, 0, 640, 480, 0, 1}, S_OK},
        {{600, 400, 40, 80, 0, 1}, S_OK},
        {{0, 0, 0, 480, 0, 1}, DDERR_INVALIDPARAMS},
        {{0, 0, 640, 0, 0, 1}, DDERR_INVALIDPARAMS},
        {{1, 0, 640, 480, 0, 1}, DDERR_INVALIDPARAMS},
        {{0, 1, 640, 480, 0, 1}, DDERR_INVALIDPARAMS},
        {{0xFFFFFFFF, 0, 2, 480, 0, 1}, DDERR_INVALIDPARAMS},
        {{0, 0xFFFFFFFF, 640, 2, 0, 1}, DDERR_INVALIDPARAMS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewport.dwX << "," << c.viewport.dwY << " "
                                          << c.viewport.dwWidth << "x" << c.viewport.dwHeight);
        D3DVIEWPORT7 viewport = c.viewport;
        // Cases run in order, so every refused case after the second leaves the 600,400 viewport
        // in place. That is the x the check below expects.
        ASSERT_EQ(device->SetViewport(&viewport), c.result);
        D3DVIEWPORT7 kept = {};
        ASSERT_EQ(device->GetViewport(&kept), S_OK);
        // A refused viewport leaves the last one taken.
        EXPECT_EQ(kept.dwX, SUCCEEDED(c.result) ? c.viewport.dwX : 600u);
    }
    EXPECT_EQ(device->SetViewport(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetViewport(nullptr), DDERR_INVALIDPARAMS);
}

// The device starts with the Direct3D 7 default of every state.
TEST_F(Objects, TheDeviceStartsWithEveryDefault)
{
    // Float render states are kept as the bit pattern of the float in a DWORD; memcpy copies those
    // bits without a type-punning cast.
    auto float_bits = [](float value) {
        DWORD bits;
        memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    const struct {
        DWORD type, value;
    } render_states[] = {
        {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE},
        {D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
        {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID},
        {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
        {D3DRENDERSTATE_LASTPIXEL, TRUE},
        {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
        {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
        {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},
        {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRENDERSTATE_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRENDERSTATE_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRENDERSTATE_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRENDERSTATE_STENCILMASK, 0xFFFFFFFF},
        {D3DRENDERSTATE_STENCILWRITEMASK, 0xFFFFFFFF},
        {D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRENDERSTATE_CLIPPING, TRUE},
        {D3DRENDERSTATE_LIGHTING, TRUE},
        {D3DRENDERSTATE_COLORVERTEX, TRUE},
        {D3DRENDERSTATE_LOCALVIEWER, TRUE},
        {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRENDERSTATE_FOGSTART, 0},
        {D3DRENDERSTATE_FOGEND, float_bits(1.0f)},
        {D3DRENDERSTATE_FOGDENSITY, float_bits(1.0f)},
        {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
        {D3DRENDERSTATE_COLORKEYENABLE, FALSE},
        {D3DRENDERSTATE_AMBIENT, 0},
        {D3DRENDERSTATE_FOGENABLE, FALSE},
    };
    for (const auto& state : render_states) {
        // The 0xDEAD start would show through if GetRenderState returned S_OK without writing the
        // value.
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState((D3DRENDERSTATETYPE)state.type, &value), S_OK);
        EXPECT_EQ(value, state.value) << "render state " << state.type;
    }
    DWORD none = 0;
    EXPECT_EQ(device->GetRenderState((D3DRENDERSTATETYPE)0, &none), DDERR_INVALIDPARAMS);
    // Every stage has the same defaults except two. Only stage 0 has its colour and alpha
    // operations on, and each stage's texture coordinate index equals its own number.
    for (DWORD stage = 0; stage < 8; ++stage) {
        const struct {
            DWORD type, value;
        } stage_states[] = {
            {D3DTSS_COLOROP, stage == 0 ? (DWORD)D3DTOP_MODULATE : (DWORD)D3DTOP_DISABLE},
            {D3DTSS_COLORARG1, D3DTA_TEXTURE},
            {D3DTSS_COLORARG2, D3DTA_CURRENT},
            {D3DTSS_ALPHAOP, stage == 0 ? (DWORD)D3DTOP_SELECTARG1 : (DWORD)D3DTOP_DISABLE},
            {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
            {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
            {D3DTSS_TEXCOORDINDEX, stage},
            {D3DTSS_ADDRESS, D3DTADDRESS_WRAP},
            {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
            {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
            {D3DTSS_MAGFILTER, D3DTFG_POINT},
            {D3DTSS_MINFILTER, D3DTFN_POINT},
            {D3DTSS_MIPFILTER, D3DTFP_NONE},
            {D3DTSS_MAXANISOTROPY, 1},
        };
        for (const auto& state : stage_states) {
            DWORD value = 0xDEAD;
            ASSERT_EQ(
                device->GetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state.type, &value),
                S_OK);
            EXPECT_EQ(value, state.value) << "stage " << stage << " state " << state.type;
        }
    }
    // Each transform the device accepts starts as the identity matrix.
    for (DWORD type : {1u, 2u, 3u, 16u, 23u}) {
        D3DMATRIX matrix;
        ASSERT_EQ(device->GetTransform((D3DTRANSFORMSTATETYPE)type, &matrix), S_OK);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(matrix.m[row][column], row == column ? 1.0f : 0.0f)
                    << "transform " << type << " " << row << ", " << column;
    }
    // The default viewport covers the whole 640 by 480 target, with depth from 0 to 1.
    D3DVIEWPORT7 viewport;
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    EXPECT_EQ(std::vector<float>({(float)viewport.dwX, (float)viewport.dwY, (float)viewport.dwWidth,
                                  (float)viewport.dwHeight, viewport.dvMinZ, viewport.dvMaxZ}),
              std::vector<float>({0, 0, 640, 480, 0, 1}));
    // A context without a depth buffer starts with the depth test off.
    ID3DXContext* flat = nullptr;
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                  0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, &flat),
              S_OK);
    IDirect3DDevice7* flat_device = flat->GetD3DDevice();
    DWORD z = 0xDEAD;
    ASSERT_EQ(flat_device->GetRenderState(D3DRENDERSTATE_ZENABLE, &z), S_OK);
    EXPECT_EQ(z, (DWORD)D3DZB_FALSE);
    IDirectDrawSurface7* zbuffer = nullptr;
    // Asking for the missing depth buffer is refused, and the out pointer stays null.
    EXPECT_EQ(flat->GetZBuffer(&zbuffer), DDERR_INVALIDPARAMS);
    EXPECT_EQ(zbuffer, nullptr);
    // GetD3DDevice handed out a reference, which is dropped before the context it came from.
    flat_device->Release();
    flat->Release();
}

// Draws are checked against the scene, their type, vertex format, data and
// indices before they reach the back-end, which hears of the vertices they
// use.
TEST_F(Objects, DrawsAreCheckedBeforeTheBackEndHearsOfThem)
{
    // One interleaved vertex of the full format: position, normal, diffuse and one texture set.
    // The strided pointers below all step by its size.
    struct vertex {
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
        float u, v;
    } vertices[4] = {{0, 0, 0, 0, 0, 1, 1, 0.1f, 0.2f},
                     {1, 0, 0, 0, 0, 1, 2, 0.3f, 0.4f},
                     {0, 1, 0, 0, 0, 1, 3, 0.5f, 0.6f},
                     {1, 1, 0, 0, 0, 1, 4, 0.7f, 0.8f}};
    const DWORD full = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
    strided.position = {&vertices[0].x, sizeof(vertex)};
    strided.normal = {&vertices[0].nx, sizeof(vertex)};
    strided.diffuse = {&vertices[0].diffuse, sizeof(vertex)};
    strided.textureCoords[0] = {&vertices[0].u, sizeof(vertex)};
    // All three indices fall below the 4 vertices passed.
    WORD indices[3] = {1, 2, 3};
    // The draws below run inside a scene, which is closed at the end.
    ASSERT_EQ(device->BeginScene(), S_OK);
    const struct {
        const char* name;
        DWORD type, format;
        void (*change)(D3DDRAWPRIMITIVESTRIDEDDATA&);
        DWORD index_count;
        HRESULT result;
    } cases[] = {
        {"all there", D3DPT_TRIANGLELIST, full, nullptr, 3, S_OK},
        {"points", D3DPT_POINTLIST, full, nullptr, 3, S_OK},
        {"a fan", D3DPT_TRIANGLEFAN, full, nullptr, 3, S_OK},
        {"type 0", 0, full, nullptr, 3, D3DERR_INVALIDPRIMITIVETYPE},
        {"type 7", 7, full, nullptr, 3, D3DERR_INVALIDPRIMITIVETYPE},
        {"no position", D3DPT_TRIANGLELIST, full & ~D3DFVF_XYZ, nullptr, 3,
         D3DERR_INVALIDVERTEXFORMAT},
        {"two positions", D3DPT_TRIANGLELIST, full | D3DFVF_XYZRHW, nullptr, 3,
         D3DERR_INVALIDVERTEXFORMAT},
        {"position missing", D3DPT_TRIANGLELIST, full,
         [](D3DDRAWPRIMITIVESTRIDEDDATA& d) { d.position = {}; }, 3, DDERR_INVALIDPARAMS},
        {"normal missing", D3DPT_TRIANGLELIST, full,
         [](D3DDRAWPRIMITIVESTRIDEDDATA& d) { d.normal = {}; }, 3, DDERR_INVALIDPARAMS},
        {"diffuse missing", D3DPT_TRIANGLELIST, full,
         [](D3DDRAWPRIMITIVESTRIDEDDATA& d) { d.diffuse = {}; }, 3, DDERR_INVALIDPARAMS},
        {"texture coordinates missing", D3DPT_TRIANGLELIST, full,
         [](D3DDRAWPRIMITIVESTRIDEDDATA& d) { d.textureCoords[0] = {}; }, 3, DDERR_INVALIDPARAMS},
        {"a second set missing", D3DPT_TRIANGLELIST, full | D3DFVF_TEX2, nullptr, 3,
         DDERR_INVALIDPARAMS},
        {"indices past the vertices", D3DPT_TRIANGLELIST, full, [](D3DDRAWPRIMITIVESTRIDEDDATA&) {},
         4, DDERR_INVALIDPARAMS},
    };
    // The 4 here equals the vertex count, so it lies one past the last vertex and the draw must be
    // refused.
    WORD past[4] = {1, 2, 3, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DDRAWPRIMITIVESTRIDEDDATA data = strided;
        if (c.change)
            c.change(data);
        // The back-end records a draw only when the call succeeds, so the count rises by exactly
        // one or not at all.
        int before = d3d_recorded_draw_count();
        EXPECT_EQ(device->DrawIndexedPrimitiveStrided(c.type, c.format, &data, 4,
                                                      c.index_count == 4 ? past : indices,
                                                      c.index_count, 0),
                  c.result);
        EXPECT_EQ(d3d_recorded_draw_count(), before + (SUCCEEDED(c.result) ? 1 : 0));
    }
    // Components the format leaves out do not reach the back-end.
    ASSERT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, D3DFVF_XYZ, &strided, 4,
                                                  indices, 3, 0),
              S_OK);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    // The data has a z normal of 1, a diffuse of 2 and a u of 0.3 for vertex 1, but the XYZ-only
    // format sends only the position. The other components reach the back-end as zeros.
    EXPECT_EQ(draw->vertices[1].x, 1.0f);
    EXPECT_EQ(draw->vertices[1].nz, 0.0f);
    EXPECT_EQ(draw->vertices[1].diffuse, 0u);
    EXPECT_EQ(draw->vertices[1].u, 0.0f);
    EXPECT_EQ(draw->index_count, 3u);
    // Indices given without a count are not read; a count without indices
    // is refused, with no vertices anything goes.
    EXPECT_EQ(
        device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, full, &strided, 4, indices, 0, 0),
        S_OK);
    // A nonzero index count with no index array is refused.
    EXPECT_EQ(
        device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, full, &strided, 4, nullptr, 3, 0),
        DDERR_INVALIDPARAMS);
    // With one vertex the position pointer must be present.
    D3DDRAWPRIMITIVESTRIDEDDATA none = {};
    EXPECT_EQ(
        device->DrawIndexedPrimitiveStrided(D3DPT_POINTLIST, D3DFVF_XYZ, &none, 1, nullptr, 0, 0),
        DDERR_INVALIDPARAMS)
        << "one vertex, no position";
    // With no vertices, empty strided data is accepted.
    EXPECT_EQ(
        device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, full, &none, 0, nullptr, 0, 0),
        S_OK);
    // The data, or the vertex array, must not be null.
    EXPECT_EQ(
        device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, full, nullptr, 4, indices, 3, 0),
        DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, full, nullptr, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, full, nullptr, 4, indices, 3, 0),
              DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->EndScene(), S_OK);
}

// Interleaved vertices are read at the offsets their format gives each
// component, whatever comes before it.
TEST_F(Objects, InterleavedVerticesAreReadAtTheirFormatsOffsets)
{
    // Every float of the vertex numbered from 1, as many as the format has.
    const struct {
        // The expected value of each component is its float's index plus one, because every float
        // is filled that way below.
        const char* name;
        DWORD format;
        float x, rhw, nz, u, v;  // 0 where the format has none
        int diffuse_at;          // the float index of the diffuse colour, -1 for none
    } cases[] = {
        {"position and texture", D3DFVF_XYZ | D3DFVF_TEX1, 1, 1, 0, 4, 5, -1},
        {"screen position", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 1, 4, 0, 6, 7, 4},
        {"normal", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 1, 1, 6, 7, 8, -1},
        {"a reserved word", D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_TEX1, 1, 1, 0,
         6, 7, 4},
        {"specular", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 1, 1, 0, 6, 7, 3},
    };
    // All draws here are made inside one scene.
    ASSERT_EQ(device->BeginScene(), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Float i holds i + 1, so any value read back names the slot it came from.
        float vertices[2][16];
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < 16; ++i)
                vertices[v][i] = (float)(i + 1);
        // The diffuse slot is overwritten with fixed bytes, whose expected DWORD is given at the
        // diffuse check below.
        if (c.diffuse_at >= 0)
            for (auto& vertex : vertices)
                memcpy(&vertex[c.diffuse_at], "\x11\x22\x33\x44", 4);
        // Two vertices of the format's size: the second one's x tells the
        // stride.
        DWORD size = ((c.format & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 16 : 12) +
                     (c.format & D3DFVF_NORMAL ? 12 : 0) + (c.format & D3DFVF_RESERVED1 ? 4 : 0) +
                     (c.format & D3DFVF_DIFFUSE ? 4 : 0) + (c.format & D3DFVF_SPECULAR ? 4 : 0) +
                     8 * ((c.format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
        // The buffer holds exactly two vertices of the computed size. In the normal case that is
        // 12 + 12 + 8 = 32 bytes each, so the second starts at byte 32.
        std::vector<uint8_t> buffer(2 * size);
        memcpy(buffer.data(), vertices[0], size);
        float second_x = 100.0f;
        memcpy(buffer.data() + size, vertices[1], size);
        // The second vertex's first float is overwritten with 100. vertices[1].x is 100 only if
        // the device stepped by exactly the format's size.
        memcpy(buffer.data() + size, &second_x, 4);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, c.format, buffer.data(), 2, 0), S_OK);
        const d3d_recorded_draw* draw = d3d_recorded_last_draw();
        ASSERT_NE(draw, nullptr);
        // In the screen-position case, x is float 0 = 1 and rhw is float 3 = 4. Diffuse is float
        // 4, and u and v are floats 5 and 6 = 6 and 7. The table's rhw is 1 for the XYZ formats.
        EXPECT_EQ(draw->vertices[0].x, c.x);
        EXPECT_EQ(draw->vertices[0].rhw, c.rhw);
        EXPECT_EQ(draw->vertices[0].nz, c.nz);
        EXPECT_EQ(draw->vertices[0].u, c.u);
        EXPECT_EQ(draw->vertices[0].v, c.v);
        // In the specular case, diffuse is float 3 and specular float 4. The second texture set
        // lies after the first and does not move u and v from floats 5 and 6.
        EXPECT_EQ(draw->vertices[0].diffuse, c.diffuse_at >= 0 ? 0x44332211u : 0u);
        EXPECT_EQ(draw->vertices[1].x, 100.0f) << "the next vertex";
        // The indexed path over the same buffer must step by the same stride, seen through the x
        // of the second recorded vertex.
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_POINTLIST, c.format, buffer.data(), 2,
                                               (WORD*)"\x01\x00", 1, 0),
                  S_OK);
        EXPECT_EQ(d3d_recorded_last_draw()->vertices[1].x, 100.0f) << "indexed";
    }
    ASSERT_EQ(device->EndScene(), S_OK);
}

// DirectDraw's own answers: the display mode, its capabilities, and the
// calls that only pass the gate.
TEST_F(Objects, DirectDrawDescribesTheDisplay)
{
    // Starting from uncleared<> is what lets the zero pitch prove GetDisplayMode cleared the
    // fields it does not set.
    DDSURFACEDESC2 mode = uncleared<DDSURFACEDESC2>();
    ASSERT_EQ(ddraw->GetDisplayMode(&mode), S_OK);
    EXPECT_EQ(mode.lPitch, 0) << "the rest cleared";
    EXPECT_EQ(mode.dwSize, 124u);
    EXPECT_EQ(mode.dwWidth, 1024u);
    EXPECT_EQ(mode.dwHeight, 768u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_EQ(ddraw->GetDisplayMode(nullptr), DDERR_INVALIDPARAMS);
    DDCAPS hardware = uncleared<DDCAPS>(), emulation = uncleared<DDCAPS>();
    ASSERT_EQ(ddraw->GetCaps(&hardware, &emulation), S_OK);
    EXPECT_EQ(hardware.dwCaps, 0u) << "the rest cleared";
    EXPECT_EQ(emulation.dwCaps, 0u) << "the rest cleared";
    EXPECT_EQ(emulation.dwSize, (DWORD)sizeof emulation);
    EXPECT_EQ(hardware.dwSize, (DWORD)sizeof hardware);
    // Hardware caps add primary gamma; both report windowed rendering.
    EXPECT_EQ(hardware.dwCaps2, (DWORD)(DDCAPS2_PRIMARYGAMMA | DDCAPS2_CANRENDERWINDOWED));
    EXPECT_EQ(emulation.dwCaps2, (DWORD)DDCAPS2_CANRENDERWINDOWED);
    // DirectDraw's GetCaps accepts null for both outputs, unlike the device's GetCaps below, which
    // refuses a null emulation description.
    EXPECT_EQ(ddraw->GetCaps(nullptr, nullptr), S_OK);

    D3DDEVICEDESC hardware_desc = uncleared<D3DDEVICEDESC>(),
                  emulation_desc = uncleared<D3DDEVICEDESC>();
    ASSERT_EQ(device->GetCaps(&hardware_desc, &emulation_desc), S_OK);
    EXPECT_EQ(hardware_desc.dwDevCaps, 0u) << "the rest cleared";
    EXPECT_EQ(emulation_desc.dwFlags, 0u) << "the rest cleared";
    EXPECT_EQ(hardware_desc.dwSize, (DWORD)sizeof hardware_desc);
    EXPECT_EQ(emulation_desc.dwSize, (DWORD)sizeof emulation_desc);
    EXPECT_EQ(hardware_desc.dwFlags, (DWORD)D3DDD_COLORMODEL);
    // The hardware description fills the colour model and lights: 32 lights and one texture stage,
    // matching the 32 light indices the lights test accepts.
    EXPECT_EQ(hardware_desc.dcmColorModel, 2u);
    EXPECT_EQ(hardware_desc.dlcLightingCaps.dwNumLights, 32u);
    EXPECT_EQ(hardware_desc.wMaxTextureBlendStages, 1);
    EXPECT_EQ(hardware_desc.wMaxSimultaneousTextures, 1);
    EXPECT_EQ(device->GetCaps(&hardware_desc, nullptr), DDERR_INVALIDPARAMS);

    // A DirectDraw object of its own draws on the recording back-end, and
    // knows the display it was made for.
    IDirectDraw7* own = nullptr;
    // A DirectDraw object made outside any context reports the same 1024 by 768 display; a null
    // out pointer is refused.
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &own, nullptr), S_OK);
    ASSERT_EQ(own->GetDisplayMode(&mode), S_OK);
    EXPECT_EQ(mode.dwWidth, 1024u);
    own->Release();
    EXPECT_EQ(DirectDrawCreateEx(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);

    // A 16-bit display is described in 16 bits.
    const D3DX_VIDMODEDESC sixteen = {800, 600, 16, 60};
    // From here a context is made for an 800 by 600 display at 16 bits.
    d3dx_set_display_modes(&sixteen, 1, &sixteen);
    ID3DXContext* other = nullptr;
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, &other),
              S_OK);
    // GetDD handed out a reference, which is released before the context.
    IDirectDraw7* other_ddraw = other->GetDD();
    ASSERT_EQ(other_ddraw->GetDisplayMode(&mode), S_OK);
    EXPECT_EQ(mode.dwWidth, 800u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    other_ddraw->Release();
    other->Release();

    // Recording starts here, so each call below is counted once.
    d3d_record_start();
    IDirectDrawSurface7* surface = plain_surface(1, 1);
    IDirect3D7* d3d = context->GetD3D();
    EXPECT_EQ(ddraw->TestCooperativeLevel(), S_OK);
    EXPECT_EQ(ddraw->FlipToGDISurface(), S_OK);
    EXPECT_EQ(surface->Restore(), S_OK);
    EXPECT_EQ(surface->IsLost(), S_OK);
    EXPECT_EQ(d3d->EvictManagedTextures(), S_OK);
    // Each of these calls does nothing but reach the back-end, and each reaches it exactly once.
    for (const char* name : {"DirectDraw.TestCooperativeLevel", "DirectDraw.FlipToGDISurface",
                             "Surface.Restore", "Surface.IsLost", "Direct3D.EvictManagedTextures"})
        EXPECT_EQ(d3d_record_count_of(name), 1) << name;
    // After this injection, IsLost returns the injected error in place of S_OK.
    d3d_inject("Surface.IsLost", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(surface->IsLost(), DDERR_SURFACELOST);
    d3d->Release();
    surface->Release();
}

// A failure injected into a call skips its work.
TEST_F(Objects, AnInjectedFailureSkipsTheCallsWork)
{
    // The surface is made before the injections, so CreateSurface's injected failure does not stop
    // it.
    IDirectDrawSurface7* surface = plain_surface(2, 2);
    ASSERT_NE(surface, nullptr);
    const char* const calls[] = {
        "DirectDraw.CreateSurface",
        "DirectDraw.GetDisplayMode",
        "DirectDraw.GetCaps",
        "DirectDrawCreateEx",
        "Surface.Lock",
        "Surface.Unlock",
        "Surface.GetDC",
        "Surface.ReleaseDC",
        "Surface.SetColorKey",
        "Surface.GetColorKey",
        "Surface.GetSurfaceDesc",
        "Surface.GetDDInterface",
        "Device.BeginScene",
        "Device.EndScene",
        "Device.SetTransform",
        "Device.GetTransform",
        "Device.SetRenderState",
        "Device.GetRenderState",
        "Device.SetTextureStageState",
        "Device.GetTextureStageState",
        "Device.SetTexture",
        "Device.GetTexture",
        "Device.SetLight",
        "Device.GetLight",
        "Device.LightEnable",
        "Device.GetLightEnable",
        "Device.SetMaterial",
        "Device.GetMaterial",
        "Device.SetViewport",
        "Device.GetViewport",
        "Device.DrawPrimitive",
        "Device.DrawIndexedPrimitive",
        "Device.DrawIndexedPrimitiveStrided",
        "Device.GetRenderTarget",
        "Device.GetCaps",
    };
    // An injected failure makes every listed call return DDERR_GENERIC, whatever its arguments.
    for (const char* name : calls)
        d3d_inject(name, DDERR_GENERIC, 0, 0);
    const HRESULT failed = DDERR_GENERIC;
    DDSURFACEDESC2 desc = {};
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 1;
    IDirectDrawSurface7* made = nullptr;
    // Failed creates must make no objects, which is checked by this count.
    int live = d3d_live_objects();
    EXPECT_EQ(ddraw->CreateSurface(&desc, &made, nullptr), failed);
    EXPECT_EQ(ddraw->GetDisplayMode(&desc), failed);
    DDCAPS caps = {};
    EXPECT_EQ(ddraw->GetCaps(&caps, nullptr), failed);
    // A zero size shows GetCaps left the struct untouched.
    EXPECT_EQ(caps.dwSize, 0u);
    IDirectDraw7* other = nullptr;
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &other, nullptr), failed);
    EXPECT_EQ(d3d_live_objects(), live);
    EXPECT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), failed);
    EXPECT_EQ(surface->Unlock(nullptr), failed);
    HDC dc = nullptr;
    EXPECT_EQ(surface->GetDC(&dc), failed);
    EXPECT_EQ(surface->ReleaseDC(dc), failed);
    DDCOLORKEY key = {1, 1};
    EXPECT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), failed);
    EXPECT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &key), failed);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), failed);
    IDirectDraw7* owner = nullptr;
    EXPECT_EQ(surface->GetDDInterface(&owner), failed);
    // Failed calls leave their out pointers and values as given: owner stays null, the matrix
    // stays zero and value stays 0.
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(device->BeginScene(), failed);
    EXPECT_EQ(device->EndScene(), failed);
    D3DMATRIX matrix = {};
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &matrix), failed);
    EXPECT_EQ(device->GetTransform(D3DTRANSFORMSTATE_WORLD, &matrix), failed);
    EXPECT_EQ(matrix.m[0][0], 0.0f);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 3), failed);
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_ZBIAS, &value), failed);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, 3), failed);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &value), failed);
    EXPECT_EQ(value, 0u);
    // A failed SetTexture takes no reference, which the final Release count of 0 bears out.
    EXPECT_EQ(device->SetTexture(0, surface), failed);
    IDirectDrawSurface7* bound = nullptr;
    EXPECT_EQ(device->GetTexture(0, &bound), failed);
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_POINT;
    EXPECT_EQ(device->SetLight(0, &light), failed);
    EXPECT_EQ(device->GetLight(0, &light), failed);
    EXPECT_EQ(device->LightEnable(0, TRUE), failed);
    BOOL on = FALSE;
    EXPECT_EQ(device->GetLightEnable(0, &on), failed);
    D3DMATERIAL7 material = {};
    EXPECT_EQ(device->SetMaterial(&material), failed);
    EXPECT_EQ(device->GetMaterial(&material), failed);
    D3DVIEWPORT7 viewport = {0, 0, 10, 10, 0, 1};
    EXPECT_EQ(device->SetViewport(&viewport), failed);
    EXPECT_EQ(device->GetViewport(&viewport), failed);
    float points[3] = {0, 0, 0};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ, points, 1, 0), failed);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ, points, 1, nullptr, 0, 0),
              failed);
    D3DDRAWPRIMITIVESTRIDEDDATA data = {};
    EXPECT_EQ(
        device->DrawIndexedPrimitiveStrided(D3DPT_POINTLIST, D3DFVF_XYZ, &data, 0, nullptr, 0, 0),
        failed);
    EXPECT_EQ(device->GetRenderTarget(&bound), failed);
    EXPECT_EQ(bound, nullptr);
    D3DDEVICEDESC hardware = {}, emulation = {};
    EXPECT_EQ(device->GetCaps(&hardware, &emulation), failed);
    EXPECT_EQ(hardware.dwSize, 0u);
    // After the reset the same calls succeed again, which the checks below rely on.
    d3d_record_reset();

    // Nothing the failed calls were given was kept.
    value = 0;
    // The ZBIAS of 3 was not kept; the state still reads its starting 0.
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZBIAS, &value), S_OK);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &value), S_OK);
    // Stage 0's colour operation is still the default, not the 3 that was passed.
    EXPECT_EQ(value, (DWORD)D3DTOP_MODULATE);
    // Light 0 was never set, because the failed SetLight and LightEnable stored nothing.
    EXPECT_EQ(device->GetLight(0, &light), DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    EXPECT_EQ(viewport.dwWidth, 640u);
    ASSERT_EQ(device->GetTexture(0, &bound), S_OK);
    EXPECT_EQ(bound, nullptr);
    // The failed SetColorKey left the surface without a key.
    EXPECT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &key), MAKE_DDHRESULT(215));
    EXPECT_EQ(surface->Release(), 0u);
    // The injected BeginScene did not enter a scene, so a real BeginScene and EndScene pair
    // succeeds.
    EXPECT_EQ(device->BeginScene(), S_OK) << "not in a scene";
    EXPECT_EQ(device->EndScene(), S_OK);
}

}  // namespace
