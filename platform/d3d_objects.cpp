// The DirectDraw and Direct3D objects: reference counting, the state store
// with its Direct3D 7 defaults, surfaces with their pixels, and validation of
// the calls before they reach the back-end.
#include <cstdlib>
#include <cstring>

#include "platform/d3d_internal.h"

// ---- reference counting

IUnknown::IUnknown() : ref_count_(1)
{
    // Each object starts with one reference, held by its maker, and raises the live-object tally
    // by one; the destructor lowers it by the same amount, so the tally goes back to where it was
    // only when every object made has been deleted.
    d3d_live_add(1);
}

IUnknown::~IUnknown()
{
    d3d_live_add(-1);
}

ULONG IUnknown::AddRef()
{
    return ++ref_count_;
}

ULONG IUnknown::Release()
{
    // The decremented count is kept in a local before the delete, so the return value never reads
    // `ref_count_` from an object that has already been freed.
    ULONG count = --ref_count_;
    if (count == 0)
        delete this;
    return count;
}

namespace {

template <typename T>
void release(T*& object)
{
    // Takes the pointer by reference and nulls it afterwards, so a field released here cannot be
    // released a second time; a null pointer is allowed and does nothing.
    if (object)
        object->Release();
    object = nullptr;
}

DWORD bytes_per_pixel(const DDPIXELFORMAT& format)
{
    // Whole bytes per pixel: 16 bits give 2, 24 give 3, 32 give 4. These are the only depths
    // CreateSurface accepts when the caller names a pixel format.
    return format.dwRGBBitCount / 8;
}

D3DMATRIX identity()
{
    D3DMATRIX matrix = {};
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

DWORD float_bits(float value)
{
    // Float render states (fog end, fog density) are kept as their bit pattern in a DWORD slot;
    // memcpy copies the bits without converting the value, so 1.0f is stored as 0x3F800000.
    DWORD bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

void fill_desc(const d3d_surface* surface, DDSURFACEDESC2* desc)
{
    // Everything not written below stays zero, so the caller's description never keeps values from
    // before the call.
    memset(desc, 0, sizeof *desc);
    desc->dwSize = 124;
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // Buffers the back-end keeps have no pixels to lock. Their pitch is still computed and copied,
    // but it is not flagged as valid.
    if (surface->pixels)
        desc->dwFlags |= DDSD_PITCH;
    desc->dwWidth = surface->width;
    desc->dwHeight = surface->height;
    desc->lPitch = surface->pitch;
    // The reported count is the chain length, raised to `mip_levels` when that is larger. A chain
    // of 3 levels with `mip_levels` 5 reports 5; with `mip_levels` 0 it reports 3.
    desc->dwMipMapCount = 1;
    for (const d3d_surface* level = surface->mip_next; level; level = level->mip_next)
        ++desc->dwMipMapCount;
    if (surface->mip_levels > desc->dwMipMapCount)
        desc->dwMipMapCount = surface->mip_levels;
    desc->ddpfPixelFormat = surface->format;
    desc->ddsCaps.dwCaps = surface->caps;
    // The source-blit key appears in the description only after SetColorKey has set one.
    if (surface->has_colour_key) {
        desc->dwFlags |= DDSD_CKSRCBLT;
        desc->ddckCKSrcBlt = surface->colour_key;
    }
}

d3d_surface* as_surface(IDirectDrawSurface7* surface)
{
    // Assumes every IDirectDrawSurface7 handed in was made by d3d_make_surface, which is the only
    // place in this document that makes one.
    return static_cast<d3d_surface*>(surface);
}

// Component layout of interleaved vertices of a vertex format.
void interleaved_layout(DWORD format, void* vertices, D3DDRAWPRIMITIVESTRIDEDDATA* data)
{
    // Offsets follow the FVF order: position, normal, the reserved DWORD, diffuse, specular, then
    // texture sets. For XYZ|DIFFUSE|TEX1, diffuse sits at 12, set 0 at 16, and the stride is 24.
    memset(data, 0, sizeof *data);
    uint8_t* base = (uint8_t*)vertices;
    DWORD offset = 0;
    data->position.lpvData = base;
    // XYZRHW carries four floats (16 bytes) and XYZ carries three (12). submit refuses any other
    // position kind, so this guess is never used for one.
    offset += (format & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 16 : 12;
    if (format & D3DFVF_NORMAL) {
        data->normal.lpvData = base + offset;
        offset += 12;
    }
    // The reserved DWORD takes up room in the vertex but has no component of its own, so only the
    // offset moves past it.
    if (format & D3DFVF_RESERVED1)
        offset += 4;
    if (format & D3DFVF_DIFFUSE) {
        data->diffuse.lpvData = base + offset;
        offset += 4;
    }
    if (format & D3DFVF_SPECULAR) {
        data->specular.lpvData = base + offset;
        offset += 4;
    }
    DWORD texture_sets = (format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Each texture set is two floats (8 bytes). Sets beyond D3DDP_MAXTEXCOORD are never laid out,
    // though the stride would still leave out their room.
    for (DWORD i = 0; i < texture_sets && i < D3DDP_MAXTEXCOORD; ++i) {
        data->textureCoords[i].lpvData = base + offset;
        offset += 8;
    }
    // In an interleaved buffer every component steps by the whole vertex size. Sets the format
    // leaves out also get that stride, but their data pointer stays null.
    data->position.dwStride = data->normal.dwStride = data->diffuse.dwStride =
        data->specular.dwStride = offset;
    for (D3DDP_PTRSTRIDE& set : data->textureCoords)
        set.dwStride = offset;
}

}  // namespace

// ---- state defaults

void d3d_default_state(d3d_device_state* state, bool has_depth, DWORD width, DWORD height)
{
    // States left out of the table below default to zero. This covers every light (not set,
    // disabled), the material, the bound textures (none) and `in_scene` (outside a scene).
    memset(state, 0, sizeof *state);
    static const struct {
        DWORD type, value;
    } render_defaults[] = {
        {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE},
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
    };
    // Each table type is used as a direct index into `render_states`, so every entry must be below
    // D3D_RENDER_STATE_COUNT.
    for (const auto& entry : render_defaults)
        state->render_states[entry.type] = entry.value;
    // Depth testing starts on only when the device was made with a depth buffer.
    state->render_states[D3DRENDERSTATE_ZENABLE] = has_depth ? D3DZB_TRUE : D3DZB_FALSE;
    state->render_states[D3DRENDERSTATE_FOGEND] = float_bits(1.0f);
    state->render_states[D3DRENDERSTATE_FOGDENSITY] = float_bits(1.0f);

    for (DWORD stage = 0; stage < D3D_TEXTURE_STAGE_COUNT; ++stage) {
        DWORD* states = state->stage_states[stage];
        // Stage 0 multiplies the texture colour with the current colour and takes the texture's
        // alpha. Every later stage starts disabled, so a fresh device samples at most one texture.
        states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage n reads texture coordinate set n until the caller changes it.
        states[D3DTSS_TEXCOORDINDEX] = stage;
        states[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        states[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        states[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        states[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        states[D3DTSS_MINFILTER] = D3DTFN_POINT;
        states[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        states[D3DTSS_MAXANISOTROPY] = 1;
    }
    for (D3DMATRIX& matrix : state->transforms)
        matrix = identity();
    // The viewport covers the whole target with a depth range of 0 to 1. The fields go in the
    // order x, y, width, height, min z, max z.
    state->viewport = {0, 0, width, height, 0.0f, 1.0f};
}

// ---- DirectDraw

d3d_ddraw* d3d_make_ddraw(d3d_backend* backend)
{
    // The DirectDraw object takes ownership of `backend` and deletes it in its destructor. The
    // display mode is fixed at 1024 by 768 at 32 bits, and GetDisplayMode reports that.
    d3d_ddraw* ddraw = new d3d_ddraw();
    ddraw->backend = backend;
    ddraw->display_mode = {1024, 768, 32, 60};
    return ddraw;
}

d3d_ddraw::~d3d_ddraw()
{
    // Surfaces, devices and Direct3D objects each hold a reference to this object, so the back-end
    // outlives everything that can still call into it.
    delete backend;
}

HRESULT IDirectDraw7::TestCooperativeLevel()
{
    // These calls do no work of their own; their result is the gate's verdict.
    return d3d_call("DirectDraw.TestCooperativeLevel", "%s", "");
}

HRESULT IDirectDraw7::FlipToGDISurface()
{
    return d3d_call("DirectDraw.FlipToGDISurface", "%s", "");
}

HRESULT IDirectDraw7::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown*)
{
    // The gate records and decides before any argument is checked, so a null description is
    // recorded as zeros.
    HRESULT result = d3d_call("DirectDraw.CreateSurface", "%u %u 0x%x", desc ? desc->dwWidth : 0,
                              desc ? desc->dwHeight : 0, desc ? desc->ddsCaps.dwCaps : 0);
    if (FAILED(result))
        return result;
    // `*surface` is cleared only once it is known to be writable, so every later failure hands the
    // caller a null surface.
    if (!desc || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    DWORD needed = DDSD_WIDTH | DDSD_HEIGHT;
    // Both width and height must be flagged and nonzero. The pixel format falls back to X8R8G8B8
    // when none is given.
    if ((desc->dwFlags & needed) != needed || desc->dwWidth == 0 || desc->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT format = d3d_pixel_format(D3DX_SF_X8R8G8B8);
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
        format = desc->ddpfPixelFormat;
        DWORD bits = format.dwRGBBitCount;
        // Only RGB formats of 16, 24 or 32 bits are accepted, the depths bytes_per_pixel divides
        // evenly.
        if (!(format.dwFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32))
            return DDERR_INVALIDPIXELFORMAT;
    }
    void* user_pixels = (desc->dwFlags & DDSD_LPSURFACE) ? desc->lpSurface : nullptr;
    LONG pitch = (desc->dwFlags & DDSD_PITCH) ? desc->lPitch : 0;
    // Asking for caller-supplied pixels with a null pointer is refused rather than taken as
    // "allocate for me". Without DDSD_PITCH, the pitch of 0 lets d3d_make_surface compute it.
    if ((desc->dwFlags & DDSD_LPSURFACE) && !user_pixels)
        return DDERR_INVALIDPARAMS;
    DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    *surface = d3d_make_surface(static_cast<d3d_ddraw*>(this), desc->dwWidth, desc->dwHeight, caps,
                                format, user_pixels, pitch);
    // d3d_make_surface returns null only when its pixel allocation fails.
    return *surface ? result : DDERR_OUTOFMEMORY;
}

HRESULT IDirectDraw7::GetDisplayMode(DDSURFACEDESC2* desc)
{
    HRESULT result = d3d_call("DirectDraw.GetDisplayMode", "%s", "");
    if (FAILED(result))
        return result;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    const D3DX_VIDMODEDESC& mode = static_cast<d3d_ddraw*>(this)->display_mode;
    memset(desc, 0, sizeof *desc);
    desc->dwSize = 124;
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc->dwWidth = mode.width;
    desc->dwHeight = mode.height;
    // A 16-bit mode is described as R5G6B5; any other depth is described as X8R8G8B8.
    desc->ddpfPixelFormat = d3d_pixel_format(mode.bpp == 16 ? D3DX_SF_R5G6B5 : D3DX_SF_X8R8G8B8);
    return result;
}

HRESULT IDirectDraw7::GetCaps(DDCAPS* driver_caps, DDCAPS* emulation_caps)
{
    HRESULT result = d3d_call("DirectDraw.GetCaps", "%s", "");
    if (FAILED(result))
        return result;
    // Either caps block may be null and is then skipped. Only the driver block reports primary
    // gamma.
    if (driver_caps) {
        memset(driver_caps, 0, sizeof *driver_caps);
        driver_caps->dwSize = sizeof *driver_caps;
        driver_caps->dwCaps2 = DDCAPS2_PRIMARYGAMMA | DDCAPS2_CANRENDERWINDOWED;
    }
    if (emulation_caps) {
        memset(emulation_caps, 0, sizeof *emulation_caps);
        emulation_caps->dwSize = sizeof *emulation_caps;
        emulation_caps->dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    }
    return result;
}

HRESULT DirectDrawCreateEx(void*, IDirectDraw7** ddraw, IUnknown*)
{
    // Objects made this way always get the recording back-end, so they draw nothing on screen.
    HRESULT result = d3d_call("DirectDrawCreateEx", "%s", "");
    if (FAILED(result))
        return result;
    if (!ddraw)
        return DDERR_INVALIDPARAMS;
    *ddraw = d3d_make_ddraw(d3d_backend_make(D3D_BACKEND_RECORDING));
    return result;
}

// ---- surfaces

d3d_surface* d3d_make_surface(d3d_ddraw* ddraw, DWORD width, DWORD height, DWORD caps,
                              const DDPIXELFORMAT& format, void* user_pixels, LONG user_pitch)
{
    d3d_surface* surface = new d3d_surface();
    surface->ddraw = ddraw;
    // Each surface holds a reference to its DirectDraw object, dropped last in its destructor, so
    // the back-end it tells stays alive.
    ddraw->AddRef();
    surface->width = width;
    surface->height = height;
    surface->caps = caps;
    surface->format = format;
    surface->d3dx_format = D3DX_SF_UNKNOWN;
    surface->dc = nullptr;
    surface->locked = false;
    surface->has_colour_key = false;
    surface->colour_key = {};
    surface->backend_data = nullptr;
    surface->mip_next = nullptr;
    surface->mip_levels = 0;
    // Render targets, depth buffers and primary surfaces keep their pixels in the back-end, so
    // Lock refuses them.
    bool device_buffer = (caps & (DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER | DDSCAPS_PRIMARYSURFACE)) !=
                         0;
    // Caller pixels take precedence even for a device buffer. They are never freed here, and a
    // zero pitch means tightly packed rows: 640 pixels at 16 bits give 1280.
    if (user_pixels) {
        surface->pixels = (uint8_t*)user_pixels;
        surface->pitch = user_pitch ? user_pitch : (LONG)(width * bytes_per_pixel(format));
        surface->own_pixels = false;
    } else if (device_buffer) {
        surface->pixels = nullptr;
        surface->pitch = (LONG)(width * bytes_per_pixel(format));
        surface->own_pixels = false;
    } else {
        surface->pitch = (LONG)(width * bytes_per_pixel(format));
        // The size is computed in size_t so that pitch times height does not wrap in 32 bits.
        // calloc starts the pixels at zero.
        surface->pixels = (uint8_t*)calloc((size_t)surface->pitch * height, 1);
        surface->own_pixels = true;
        // Release runs the destructor with `own_pixels` set and `pixels` null; freeing null is
        // harmless, and the back-end still hears surface_destroyed.
        if (!surface->pixels) {
            surface->Release();
            return nullptr;
        }
    }
    return surface;
}

d3d_surface::~d3d_surface()
{
    // The next mip level is released first, so the whole chain goes down level by level. The
    // back-end hears of the destruction while the pixels still exist, and the DirectDraw
    // reference, which owns the back-end, is dropped only after that.
    release(mip_next);
    if (dc)
        d3d_dc_free(dc);
    if (ddraw->backend)
        ddraw->backend->surface_destroyed(this);
    if (own_pixels)
        free(pixels);
    ddraw->Release();
}

HRESULT IDirectDrawSurface7::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE)
{
    HRESULT result = d3d_call("Surface.Lock", "0x%x", flags);
    if (FAILED(result))
        return result;
    d3d_surface* surface = as_surface(this);
    if (!desc)
        return DDERR_INVALIDPARAMS;
    // Surfaces without pixels (back-end buffers) cannot be locked.
    if (!surface->pixels)
        return DDERR_CANTLOCKSURFACE;
    // Pixels have one user at a time: a lock and a handed-out device context exclude each other,
    // and a second lock is refused.
    if (surface->locked || surface->dc)
        return DDERR_SURFACEBUSY;
    // Right and bottom are exclusive, so the rectangle must be non-empty and lie inside the
    // surface.
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right > (LONG)surface->width ||
                 rect->bottom > (LONG)surface->height || rect->left >= rect->right ||
                 rect->top >= rect->bottom))
        return DDERR_INVALIDRECT;
    fill_desc(surface, desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = surface->pixels;
    // `lpSurface` points at the rectangle's top-left pixel, while width and height still describe
    // the whole surface. For left 10, top 2, pitch 2560 at 4 bytes per pixel, that is 2*2560 +
    // 10*4 = 5160 bytes in.
    if (rect)
        desc->lpSurface = surface->pixels + (size_t)rect->top * (size_t)surface->pitch +
                          (size_t)rect->left * bytes_per_pixel(surface->format);
    surface->locked = true;
    return result;
}

HRESULT IDirectDrawSurface7::Unlock(RECT*)
{
    HRESULT result = d3d_call("Surface.Unlock", "%s", "");
    if (FAILED(result))
        return result;
    d3d_surface* surface = as_surface(this);
    // The rectangle argument is ignored; the whole surface counts as written.
    if (!surface->locked)
        return DDERR_NOTLOCKED;
    surface->locked = false;
    // The back-end copies the pixels only after the lock is cleared, so a copy on the graphics
    // card always follows the finished write.
    surface->ddraw->backend->surface_changed(surface);
    return result;
}

HRESULT IDirectDrawSurface7::GetDC(HDC* dc)
{
    HRESULT result = d3d_call("Surface.GetDC", "%s", "");
    if (FAILED(result))
        return result;
    d3d_surface* surface = as_surface(this);
    if (!dc)
        return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // A surface hands out one device context at a time, and never while it is locked; `*dc` is
    // cleared first so every failure returns null.
    if (surface->dc)
        return DDERR_DCALREADYCREATED;
    if (surface->locked)
        return DDERR_SURFACEBUSY;
    surface->dc = d3d_dc_make(surface);
    if (!surface->dc)
        return DDERR_CANTCREATEDC;
    *dc = surface->dc;
    return result;
}

HRESULT IDirectDrawSurface7::ReleaseDC(HDC dc)
{
    HRESULT result = d3d_call("Surface.ReleaseDC", "%s", "");
    if (FAILED(result))
        return result;
    d3d_surface* surface = as_surface(this);
    // Only the context this surface handed out is accepted. After it is freed, the back-end hears
    // that the pixels changed, since drawing through the context wrote them.
    if (!dc || dc != surface->dc)
        return DDERR_INVALIDPARAMS;
    d3d_dc_free(surface->dc);
    surface->dc = nullptr;
    surface->ddraw->backend->surface_changed(surface);
    return result;
}

HRESULT IDirectDrawSurface7::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    HRESULT result = d3d_call("Surface.SetColorKey", "0x%x 0x%x 0x%x", flags,
                              key ? key->dwColorSpaceLowValue : 0,
                              key ? key->dwColorSpaceHighValue : 0);
    if (FAILED(result))
        return result;
    // Only source-blit keys are kept. A null key clears the key, and either way the back-end hears
    // of the change.
    if (!(flags & DDCKEY_SRCBLT))
        return DDERR_INVALIDPARAMS;
    d3d_surface* surface = as_surface(this);
    surface->has_colour_key = key != nullptr;
    surface->colour_key = key ? *key : DDCOLORKEY{};
    surface->ddraw->backend->surface_changed(surface);
    return result;
}

HRESULT IDirectDrawSurface7::GetColorKey(DWORD flags, DDCOLORKEY* key)
{
    HRESULT result = d3d_call("Surface.GetColorKey", "0x%x", flags);
    if (FAILED(result))
        return result;
    d3d_surface* surface = as_surface(this);
    if (!key || !(flags & DDCKEY_SRCBLT))
        return DDERR_INVALIDPARAMS;
    if (!surface->has_colour_key)
        return MAKE_DDHRESULT(215);  // no colour key
    *key = surface->colour_key;
    return result;
}

HRESULT IDirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    HRESULT result = d3d_call("Surface.GetSurfaceDesc", "%s", "");
    if (FAILED(result))
        return result;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    fill_desc(as_surface(this), desc);
    return result;
}

HRESULT IDirectDrawSurface7::Restore()
{
    // Surfaces here are never lost, so Restore and IsLost return only the gate's verdict.
    return d3d_call("Surface.Restore", "%s", "");
}

HRESULT IDirectDrawSurface7::IsLost()
{
    return d3d_call("Surface.IsLost", "%s", "");
}

HRESULT IDirectDrawSurface7::GetDDInterface(IDirectDraw7** ddraw)
{
    HRESULT result = d3d_call("Surface.GetDDInterface", "%s", "");
    if (FAILED(result))
        return result;
    if (!ddraw)
        return DDERR_INVALIDPARAMS;
    *ddraw = as_surface(this)->ddraw;
    (*ddraw)->AddRef();
    return result;
}

// ---- Direct3D

d3d_direct3d* d3d_make_direct3d(d3d_ddraw* ddraw)
{
    d3d_direct3d* d3d = new d3d_direct3d();
    d3d->ddraw = ddraw;
    // Holds the DirectDraw object until this Direct3D object is deleted.
    ddraw->AddRef();
    return d3d;
}

d3d_direct3d::~d3d_direct3d()
{
    ddraw->Release();
}

HRESULT IDirect3D7::EvictManagedTextures()
{
    return d3d_call("Direct3D.EvictManagedTextures", "%s", "");
}

// ---- the device

d3d_device* d3d_make_device(d3d_ddraw* ddraw, d3d_surface* target, bool has_depth)
{
    d3d_device* device = new d3d_device();
    device->ddraw = ddraw;
    // The device holds both the DirectDraw object and the render target. Its default viewport
    // covers the target's full size.
    ddraw->AddRef();
    device->target = target;
    target->AddRef();
    device->has_depth = has_depth;
    d3d_default_state(&device->state, has_depth, target->width, target->height);
    return device;
}

d3d_device::~d3d_device()
{
    // Bound textures are dropped first and the DirectDraw object last, so the back-end outlives
    // the surfaces whose release may tell it they are going.
    for (IDirectDrawSurface7*& texture : state.textures)
        release(texture);
    release(target);
    release(ddraw);
}

namespace {

d3d_device_state& device_state(IDirect3DDevice7* device)
{
    return static_cast<d3d_device*>(device)->state;
}

bool valid_transform(D3DTRANSFORMSTATETYPE type)
{
    // Types between PROJECTION and TEXTURE0, and any below WORLD, are refused, because the type
    // indexes `transforms` directly.
    return (type >= D3DTRANSFORMSTATE_WORLD && type <= D3DTRANSFORMSTATE_PROJECTION) ||
           (type >= D3DTRANSFORMSTATE_TEXTURE0 && type < D3D_TRANSFORM_STATE_COUNT);
}

bool valid_render_state(D3DRENDERSTATETYPE type)
{
    // Type 0 is refused; every accepted type indexes `render_states` directly.
    return type > 0 && type < D3D_RENDER_STATE_COUNT;
}

bool valid_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    // Both the stage and the state type are bounds-checked before they index `stage_states`.
    return stage < D3D_TEXTURE_STAGE_COUNT && type > 0 && type < D3D_TEXTURE_STAGE_STATE_COUNT;
}

// Checks a batch against the device and the vertex format, then hands it to
// the back-end.
HRESULT submit(IDirect3DDevice7* device, d3d_draw_call& call)
{
    d3d_device* self = static_cast<d3d_device*>(device);
    // Draws are accepted only between BeginScene and EndScene.
    if (!self->state.in_scene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (call.primitive_type < D3DPT_POINTLIST || call.primitive_type > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    DWORD position = call.vertex_format & D3DFVF_POSITION_MASK;
    // Only untransformed (XYZ) and pre-transformed (XYZRHW) positions are accepted.
    if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW)
        return D3DERR_INVALIDVERTEXFORMAT;
    // Components the format leaves out are not sent.
    if (!(call.vertex_format & D3DFVF_NORMAL))
        call.data.normal = {};
    if (!(call.vertex_format & D3DFVF_DIFFUSE))
        call.data.diffuse = {};
    if (!(call.vertex_format & D3DFVF_SPECULAR))
        call.data.specular = {};
    DWORD texture_sets = (call.vertex_format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Sets past the format's count are emptied, so the back-end never reads coordinates the format
    // does not declare.
    for (DWORD i = texture_sets; i < D3DDP_MAXTEXCOORD; ++i)
        call.data.textureCoords[i] = {};
    // With vertices to draw, the position, a declared normal or diffuse colour, and every declared
    // texture set must have data. With zero vertices, no pointer is checked.
    if (call.vertex_count > 0) {
        bool missing = !call.data.position.lpvData ||
                       ((call.vertex_format & D3DFVF_NORMAL) && !call.data.normal.lpvData) ||
                       ((call.vertex_format & D3DFVF_DIFFUSE) && !call.data.diffuse.lpvData);
        for (DWORD i = 0; i < texture_sets && i < D3DDP_MAXTEXCOORD; ++i)
            missing = missing || !call.data.textureCoords[i].lpvData;
        if (missing)
            return DDERR_INVALIDPARAMS;
    }
    if (call.index_count > 0 && !call.indices)
        return DDERR_INVALIDPARAMS;
    call.first_vertex = 0;
    // Without indices the range is every vertex. With zero vertices, both ends are 0.
    call.last_vertex = call.vertex_count > 0 ? call.vertex_count - 1 : 0;
    if (call.indices && call.index_count > 0) {
        // Each index must name an existing vertex, and the range shrinks to the ones used. Indices
        // {4, 2, 7} with 8 vertices give first 2, last 7; an index of 8 refuses the whole draw.
        DWORD low = 0xFFFF, high = 0;
        for (DWORD i = 0; i < call.index_count; ++i) {
            DWORD index = call.indices[i];
            if (index >= call.vertex_count)
                return DDERR_INVALIDPARAMS;
            low = index < low ? index : low;
            high = index > high ? index : high;
        }
        call.first_vertex = low;
        call.last_vertex = high;
    }
    // The back-end receives the device's current state as it stands at this moment, with the call
    // checked and trimmed.
    return self->ddraw->backend->draw(self->state, call);
}

}  // namespace

HRESULT IDirect3DDevice7::BeginScene()
{
    HRESULT result = d3d_call("Device.BeginScene", "%s", "");
    if (FAILED(result))
        return result;
    d3d_device_state& state = device_state(this);
    // Scenes do not nest; a second BeginScene without an EndScene is refused.
    if (state.in_scene)
        return D3DERR_SCENE_IN_SCENE;
    state.in_scene = TRUE;
    return result;
}

HRESULT IDirect3DDevice7::EndScene()
{
    HRESULT result = d3d_call("Device.EndScene", "%s", "");
    if (FAILED(result))
        return result;
    d3d_device_state& state = device_state(this);
    if (!state.in_scene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    state.in_scene = FALSE;
    return result;
}

HRESULT IDirect3DDevice7::SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    HRESULT result = d3d_call("Device.SetTransform", "%u", type);
    if (FAILED(result))
        return result;
    if (!matrix || !valid_transform(type))
        return DDERR_INVALIDPARAMS;
    device_state(this).transforms[type] = *matrix;
    return result;
}

HRESULT IDirect3DDevice7::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    HRESULT result = d3d_call("Device.GetTransform", "%u", type);
    if (FAILED(result))
        return result;
    if (!matrix || !valid_transform(type))
        return DDERR_INVALIDPARAMS;
    *matrix = device_state(this).transforms[type];
    return result;
}

HRESULT IDirect3DDevice7::SetRenderState(D3DRENDERSTATETYPE type, DWORD value)
{
    HRESULT result = d3d_call("Device.SetRenderState", "%u %u", type, value);
    if (FAILED(result))
        return result;
    if (!valid_render_state(type))
        return DDERR_INVALIDPARAMS;
    // Any value is stored as given; only the type is checked.
    device_state(this).render_states[type] = value;
    return result;
}

HRESULT IDirect3DDevice7::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value)
{
    HRESULT result = d3d_call("Device.GetRenderState", "%u", type);
    if (FAILED(result))
        return result;
    if (!value || !valid_render_state(type))
        return DDERR_INVALIDPARAMS;
    *value = device_state(this).render_states[type];
    return result;
}

HRESULT IDirect3DDevice7::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                               DWORD value)
{
    HRESULT result = d3d_call("Device.SetTextureStageState", "%u %u %u", stage, type, value);
    if (FAILED(result))
        return result;
    if (!valid_stage_state(stage, type))
        return DDERR_INVALIDPARAMS;
    device_state(this).stage_states[stage][type] = value;
    return result;
}

HRESULT IDirect3DDevice7::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                               DWORD* value)
{
    HRESULT result = d3d_call("Device.GetTextureStageState", "%u %u", stage, type);
    if (FAILED(result))
        return result;
    if (!value || !valid_stage_state(stage, type))
        return DDERR_INVALIDPARAMS;
    *value = device_state(this).stage_states[stage][type];
    return result;
}

HRESULT IDirect3DDevice7::SetTexture(DWORD stage, IDirectDrawSurface7* texture)
{
    HRESULT result = d3d_call("Device.SetTexture", "%u %s", stage, texture ? "texture" : "none");
    if (FAILED(result))
        return result;
    if (stage >= D3D_TEXTURE_STAGE_COUNT)
        return DDERR_INVALIDPARAMS;
    // The new texture gains its reference before the old one is released. Setting the texture
    // already bound therefore never drops its count to zero in between.
    if (texture)
        texture->AddRef();
    IDirectDrawSurface7*& bound = device_state(this).textures[stage];
    release(bound);
    bound = texture;
    return result;
}

HRESULT IDirect3DDevice7::GetTexture(DWORD stage, IDirectDrawSurface7** texture)
{
    HRESULT result = d3d_call("Device.GetTexture", "%u", stage);
    if (FAILED(result))
        return result;
    if (!texture || stage >= D3D_TEXTURE_STAGE_COUNT)
        return DDERR_INVALIDPARAMS;
    *texture = device_state(this).textures[stage];
    // A bound texture comes back with an added reference. An empty stage returns null and still
    // succeeds.
    if (*texture)
        (*texture)->AddRef();
    return result;
}

HRESULT IDirect3DDevice7::SetLight(DWORD index, D3DLIGHT7* light)
{
    HRESULT result = d3d_call("Device.SetLight", "%u %u", index, light ? light->dltType : 0);
    if (FAILED(result))
        return result;
    // Only point, spot and directional lights are accepted. Setting a light marks the slot as set
    // but leaves its enabled flag as it was.
    if (!light || index >= D3D_MAX_LIGHTS || light->dltType < D3DLIGHT_POINT ||
        light->dltType > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    d3d_light_slot& slot = device_state(this).lights[index];
    slot.light = *light;
    slot.set = TRUE;
    return result;
}

HRESULT IDirect3DDevice7::GetLight(DWORD index, D3DLIGHT7* light)
{
    HRESULT result = d3d_call("Device.GetLight", "%u", index);
    if (FAILED(result))
        return result;
    // Slots never set or enabled are refused rather than returning the all-zero slot.
    if (!light || index >= D3D_MAX_LIGHTS || !device_state(this).lights[index].set)
        return DDERR_INVALIDPARAMS;
    *light = device_state(this).lights[index].light;
    return result;
}

HRESULT IDirect3DDevice7::LightEnable(DWORD index, BOOL enable)
{
    HRESULT result = d3d_call("Device.LightEnable", "%u %d", index, enable ? 1 : 0);
    if (FAILED(result))
        return result;
    if (index >= D3D_MAX_LIGHTS)
        return DDERR_INVALIDPARAMS;
    d3d_light_slot& slot = device_state(this).lights[index];
    if (!slot.set) {
        // Enabling an index never set gives it the default white directional
        // light, as the device does (the slot is all zero until set).
        slot.light.dltType = D3DLIGHT_DIRECTIONAL;
        slot.light.dcvDiffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.dvDirection = {0.0f, 0.0f, 1.0f};
        slot.set = TRUE;
    }
    // Any nonzero `enable` is stored as TRUE.
    slot.enabled = enable ? TRUE : FALSE;
    return result;
}

HRESULT IDirect3DDevice7::GetLightEnable(DWORD index, BOOL* enable)
{
    HRESULT result = d3d_call("Device.GetLightEnable", "%u", index);
    if (FAILED(result))
        return result;
    // Asking about a slot never set or enabled is refused.
    if (!enable || index >= D3D_MAX_LIGHTS || !device_state(this).lights[index].set)
        return DDERR_INVALIDPARAMS;
    *enable = device_state(this).lights[index].enabled;
    return result;
}

HRESULT IDirect3DDevice7::SetMaterial(D3DMATERIAL7* material)
{
    HRESULT result = d3d_call("Device.SetMaterial", "%s", "");
    if (FAILED(result))
        return result;
    if (!material)
        return DDERR_INVALIDPARAMS;
    // The material is stored without checks on its values.
    device_state(this).material = *material;
    return result;
}

HRESULT IDirect3DDevice7::GetMaterial(D3DMATERIAL7* material)
{
    HRESULT result = d3d_call("Device.GetMaterial", "%s", "");
    if (FAILED(result))
        return result;
    if (!material)
        return DDERR_INVALIDPARAMS;
    *material = device_state(this).material;
    return result;
}

HRESULT IDirect3DDevice7::SetViewport(D3DVIEWPORT7* viewport)
{
    HRESULT result = d3d_call("Device.SetViewport", "%u %u %u %u", viewport ? viewport->dwX : 0,
                              viewport ? viewport->dwY : 0, viewport ? viewport->dwWidth : 0,
                              viewport ? viewport->dwHeight : 0);
    if (FAILED(result))
        return result;
    d3d_device* self = static_cast<d3d_device*>(this);
    // The viewport must be non-empty and fit inside the render target. The sums are taken in 64
    // bits so that, for example, x 0xFFFFFFFF plus width 2 cannot wrap to 1 and pass.
    if (!viewport || viewport->dwWidth == 0 || viewport->dwHeight == 0 ||
        (uint64_t)viewport->dwX + viewport->dwWidth > self->target->width ||
        (uint64_t)viewport->dwY + viewport->dwHeight > self->target->height)
        return DDERR_INVALIDPARAMS;
    self->state.viewport = *viewport;
    return result;
}

HRESULT IDirect3DDevice7::GetViewport(D3DVIEWPORT7* viewport)
{
    HRESULT result = d3d_call("Device.GetViewport", "%s", "");
    if (FAILED(result))
        return result;
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = device_state(this).viewport;
    return result;
}

HRESULT IDirect3DDevice7::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertex_format, void* vertices,
                                        DWORD vertex_count, DWORD flags)
{
    HRESULT result = d3d_call("Device.DrawPrimitive", "%u 0x%x %u %u", type, vertex_format,
                              vertex_count, flags);
    if (FAILED(result))
        return result;
    // Fields in order: type, format, count, flags, stride data, no indices, zero index count, and
    // a vertex range that submit fills in.
    d3d_draw_call call = {type, vertex_format, vertex_count, flags, {}, nullptr, 0, 0, 0};
    interleaved_layout(vertex_format, vertices, &call.data);
    // A null buffer leaves the position pointer null. submit then refuses the draw whenever there
    // are vertices, and lets a zero-vertex draw through.
    if (!vertices)
        call.data.position.lpvData = nullptr;
    HRESULT drawn = submit(this, call);
    // A successful draw returns the gate's result rather than the back-end's.
    return FAILED(drawn) ? drawn : result;
}

HRESULT IDirect3DDevice7::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertex_format,
                                               void* vertices, DWORD vertex_count, WORD* indices,
                                               DWORD index_count, DWORD flags)
{
    HRESULT result = d3d_call("Device.DrawIndexedPrimitive", "%u 0x%x %u %u %u", type,
                              vertex_format, vertex_count, index_count, flags);
    if (FAILED(result))
        return result;
    // Identical to DrawPrimitive except that the caller's indices travel with the batch, so submit
    // checks them and narrows the vertex range to the ones used.
    d3d_draw_call call = {type, vertex_format, vertex_count, flags, {}, indices, index_count, 0, 0};
    interleaved_layout(vertex_format, vertices, &call.data);
    if (!vertices)
        call.data.position.lpvData = nullptr;
    HRESULT drawn = submit(this, call);
    return FAILED(drawn) ? drawn : result;
}

HRESULT IDirect3DDevice7::DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD vertex_format,
                                                      D3DDRAWPRIMITIVESTRIDEDDATA* data,
                                                      DWORD vertex_count, WORD* indices,
                                                      DWORD index_count, DWORD flags)
{
    HRESULT result = d3d_call("Device.DrawIndexedPrimitiveStrided", "%u 0x%x %u %u %u", type,
                              vertex_format, vertex_count, index_count, flags);
    if (FAILED(result))
        return result;
    // The stride description is copied into the call, so submit's clearing of left-out components
    // never touches the caller's structure.
    if (!data)
        return DDERR_INVALIDPARAMS;
    d3d_draw_call call = {type, vertex_format, vertex_count, flags, *data, indices, index_count, 0,
                          0};
    HRESULT drawn = submit(this, call);
    return FAILED(drawn) ? drawn : result;
}

HRESULT IDirect3DDevice7::GetRenderTarget(IDirectDrawSurface7** surface)
{
    HRESULT result = d3d_call("Device.GetRenderTarget", "%s", "");
    if (FAILED(result))
        return result;
    if (!surface)
        return DDERR_INVALIDPARAMS;
    *surface = static_cast<d3d_device*>(this)->target;
    (*surface)->AddRef();
    return result;
}

HRESULT IDirect3DDevice7::GetCaps(D3DDEVICEDESC* hardware_desc, D3DDEVICEDESC* emulation_desc)
{
    HRESULT result = d3d_call("Device.GetCaps", "%s", "");
    if (FAILED(result))
        return result;
    // Both descriptions are required, unlike DirectDraw's GetCaps, which accepts either one null.
    if (!hardware_desc || !emulation_desc)
        return DDERR_INVALIDPARAMS;
    memset(hardware_desc, 0, sizeof *hardware_desc);
    memset(emulation_desc, 0, sizeof *emulation_desc);
    hardware_desc->dwSize = emulation_desc->dwSize = sizeof(D3DDEVICEDESC);
    hardware_desc->dwFlags = D3DDD_COLORMODEL;
    hardware_desc->dcmColorModel = 2;  // RGB
    hardware_desc->dlcLightingCaps.dwNumLights = D3D_MAX_LIGHTS;
    hardware_desc->dwMaxTextureWidth = hardware_desc->dwMaxTextureHeight = D3D_MAX_TEXTURE_SIZE;
    // The caps report one blend stage and one texture at a time, though the state store keeps
    // D3D_TEXTURE_STAGE_COUNT stages.
    hardware_desc->wMaxTextureBlendStages = hardware_desc->wMaxSimultaneousTextures = 1;
    return result;
}
