// The D3DX context and functions over the device object model.
//
// Devices and display modes are what the program can really use: one device
// (the selected back-end), and the display modes SDL reports for the first
// display, together with the game's classic sizes (640 x 480, 800 x 600,
// 1024 x 768) where they fit on the desktop, since the device draws a full
// screen frame of any size and scales it to the display. Each is offered in
// 16 and 32 bits (the device draws either), in ascending order of width,
// height, depth and refresh rate, as D3DX lists them. Without a video driver
// (headless) the display is the one that d3dx_set_display_modes describes.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d_internal.h"
#include "platform/report.h"
#include "platform/win32_test.h"

namespace {

// Set only when D3DXInitialize succeeds and cleared only when D3DXUninitialize succeeds; while it
// is false, D3DXCreateContextEx refuses with D3DXERR_D3DXNOTSTARTEDYET.
bool d3dx_started = false;

// The display of a machine without a video driver, until a test sets another.
const D3DX_VIDMODEDESC default_headless_modes[] = {
    {640, 480, 16, 60}, {640, 480, 16, 75},  {640, 480, 32, 60},  {800, 600, 16, 60},
    {800, 600, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60},
};
// The current mode reported without video, and the one restored when d3dx_set_display_modes is
// given no modes.
const D3DX_VIDMODEDESC default_headless_current = {1024, 768, 32, 60};

// Process-wide state, reached only through display(); headless_modes starts as a copy of the
// default table.
struct display_state {
    std::vector<D3DX_VIDMODEDESC> headless_modes{std::begin(default_headless_modes),
                                                 std::end(default_headless_modes)};
    D3DX_VIDMODEDESC headless_current = default_headless_current;
    // The cache that known_modes and D3DXGetVideoMode read; enumerate_modes refills it, and
    // d3dx_set_display_modes empties it so the next read enumerates again.
    std::vector<D3DX_VIDMODEDESC> modes;  // as last enumerated
    std::string renderer;
    // Every live d3dx_context, in creation order: each is added by D3DXCreateContextEx and removed
    // by its own destructor, and display_mode_now and d3dx_window_backend search it.
    std::vector<ID3DXContext*> contexts;
    // Why the last context creation failed, when the driver fell short.
    bool driver_short = false;
    // Meaningful only while driver_short is true; d3dx_get_driver_shortfall hands out a zeroed
    // record otherwise.
    d3dx_driver_shortfall shortfall = {};
};

display_state& display()
{
    // Never deleted, so the state stays reachable from any context destructor, however late in
    // shutdown it runs.
    static display_state* s = new display_state();  // lives for the whole run
    return *s;
}

bool has_video(void)
{
    // Video counts only when not headless, the SDL video subsystem is initialised and SDL reports
    // at least one display; otherwise the headless list and current mode are used.
    return !win32_is_headless() && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumVideoDisplays() > 0;
}

D3DX_VIDMODEDESC as_mode(const SDL_DisplayMode& mode, DWORD bits)
{
    // SDL reports 0 for an unknown refresh rate, which is given here as 60.
    return {(DWORD)mode.w, (DWORD)mode.h, bits,
            (DWORD)(mode.refresh_rate > 0 ? mode.refresh_rate : 60)};
}

DWORD bits_of(const SDL_DisplayMode& mode)
{
    // Two-byte formats count as 16 bits; every other format, including 3- and 4-byte ones, counts
    // as 32.
    return SDL_BYTESPERPIXEL(mode.format) == 2 ? 16 : 32;
}

// Strict weak ordering by width, then height, depth and refresh, so {640,480,32,60} sorts before
// {800,600,16,60}.
bool mode_less(const D3DX_VIDMODEDESC& a, const D3DX_VIDMODEDESC& b)
{
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    if (a.bpp != b.bpp)
        return a.bpp < b.bpp;
    return a.refreshRate < b.refreshRate;
}

// Used with std::unique after sorting with mode_less, so only modes equal in all four fields are
// merged.
bool mode_equal(const D3DX_VIDMODEDESC& a, const D3DX_VIDMODEDESC& b)
{
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp &&
           a.refreshRate == b.refreshRate;
}

// Reads the display's modes afresh.
const std::vector<D3DX_VIDMODEDESC>& enumerate_modes(void)
{
    display_state& d = display();
    if (!has_video()) {
        // The headless list is returned as it was set, without sorting or removing duplicates.
        d.modes = d.headless_modes;
        return d.modes;
    }
    d.modes.clear();
    std::vector<SDL_DisplayMode> sizes;
    // A negative count (an SDL error) runs the loop zero times, and a mode that cannot be read is
    // skipped.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            sizes.push_back(mode);
    }
    SDL_DisplayMode desktop;
    // The classic sizes take the desktop's format and refresh rate and are added only if they fit;
    // on a 1280 x 720 desktop, 640 x 480 and 800 x 600 are added but 1024 x 768 is not, since 768
    // > 720.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        for (const auto& classic : {std::pair<int, int>{640, 480}, {800, 600}, {1024, 768}}) {
            SDL_DisplayMode scaled = desktop;
            scaled.w = classic.first;
            scaled.h = classic.second;
            if (scaled.w <= desktop.w && scaled.h <= desktop.h)
                sizes.push_back(scaled);
        }
    }
    // Every size is offered at both 16 and 32 bits, whatever its SDL format.
    for (const SDL_DisplayMode& mode : sizes)
        for (DWORD bits : {16u, 32u})
            d.modes.push_back(as_mode(mode, bits));
    // Sorting first lets unique merge, for example, a classic 800 x 600 that SDL also reports at
    // the same refresh rate.
    std::sort(d.modes.begin(), d.modes.end(), mode_less);
    d.modes.erase(std::unique(d.modes.begin(), d.modes.end(), mode_equal), d.modes.end());
    return d.modes;
}

const std::vector<D3DX_VIDMODEDESC>& known_modes(void)
{
    // Enumerates only when the cache is empty, so a display with no modes is enumerated again on
    // every call.
    return display().modes.empty() ? enumerate_modes() : display().modes;
}

D3DX_VIDMODEDESC current_mode(void)
{
    SDL_DisplayMode mode;
    // The desktop's own depth is reported; when there is no video or the query fails, the headless
    // current mode is used instead.
    if (has_video() && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return as_mode(mode, bits_of(mode));
    return display().headless_current;
}

template <typename T>
void release(T*& object)
{
    // Releases one reference and nulls the pointer; a null pointer is only set to null again.
    if (object)
        object->Release();
    object = nullptr;
}

// The concrete context behind ID3DXContext: it holds one reference to each object it made, and
// every ID3DXContext method reaches these fields through as_context.
struct d3dx_context : ID3DXContext {
    d3d_ddraw* ddraw = nullptr;
    d3d_direct3d* d3d = nullptr;
    d3d_device* device = nullptr;
    d3d_surface* primary = nullptr;
    d3d_surface* back = nullptr;
    d3d_surface* zbuffer = nullptr;
    // The effective creation settings after defaults are applied; Resize later updates width and
    // height.
    d3d_context_params params = {};
    // The colour Clear uses; it is 0 until SetClearColor succeeds.
    D3DCOLOR clear_colour = 0;

    // Removes itself from the list first, so display_mode_now and d3dx_window_backend no longer
    // find it; ddraw, from which the other objects were made, is released last.
    ~d3dx_context() override
    {
        std::vector<ID3DXContext*>& contexts = display().contexts;
        contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
        release(device);
        release(d3d);
        release(primary);
        release(back);
        release(zbuffer);
        release(ddraw);
    }
};

d3dx_context* as_context(ID3DXContext* context)
{
    // Assumes the object is a d3dx_context, as every context that D3DXCreateContextEx makes is.
    return static_cast<d3dx_context*>(context);
}

// The display's mode as D3DX reports it: while a full-screen context holds
// the display, the mode it asked for (the display runs at the desktop's
// refresh rate, and the frame is scaled to it), else the desktop's.
D3DX_VIDMODEDESC display_mode_now(void)
{
    // The first full-screen context in creation order decides the result; for 640 x 480 x 16 on a
    // 60 Hz desktop the result is {640,480,16,60}.
    D3DX_VIDMODEDESC desktop = current_mode();
    for (ID3DXContext* context : display().contexts) {
        const d3d_context_params& params = as_context(context)->params;
        if (params.fullscreen)
            return {params.width, params.height, params.colour_bits, desktop.refreshRate};
    }
    return desktop;
}

bool full_screen_mode_exists(DWORD width, DWORD height, DWORD bits)
{
    // Re-reads the modes on every call; the refresh rate is not compared.
    for (const D3DX_VIDMODEDESC& mode : enumerate_modes())
        if (mode.width == width && mode.height == height && mode.bpp == bits)
            return true;
    return false;
}

// Writes *out before checking the surface, so a caller given DDERR_INVALIDPARAMS sees NULL; a
// reference is added only on success.
HRESULT hand_out(IDirectDrawSurface7* surface, IDirectDrawSurface7** out)
{
    if (!out)
        return D3DXERR_NULLPOINTER;
    *out = surface;
    if (!surface)
        return DDERR_INVALIDPARAMS;
    surface->AddRef();
    return D3D_OK;
}

}  // namespace

bool d3dx_format_has_alpha(D3DX_SURFACEFORMAT format)
{
    // The DXT formats are not in this list.
    return format == D3DX_SF_A8R8G8B8 || format == D3DX_SF_A1R5G5B5 || format == D3DX_SF_A4R4G4B4 ||
           format == D3DX_SF_A8L8 || format == D3DX_SF_A8;
}

// Each out pointer is optional, and a null one is skipped.
void d3dx_write_back(const d3dx_made_texture& made, DWORD* flags, DWORD* width, DWORD* height,
                     D3DX_SURFACEFORMAT* format, DWORD* mipmap_count)
{
    if (flags)
        *flags = made.flags;
    if (width)
        *width = made.width;
    if (height)
        *height = made.height;
    if (format)
        *format = made.format;
    if (mipmap_count)
        *mipmap_count = made.mipmap_count;
}

HRESULT D3DXInitialize(void)
{
    // The started flag changes only when d3d_call reports success, and that result is what the
    // caller gets.
    HRESULT result = d3d_call("D3DXInitialize", "%s", "");
    if (SUCCEEDED(result))
        d3dx_started = true;
    return result;
}

HRESULT D3DXUninitialize(void)
{
    HRESULT result = d3d_call("D3DXUninitialize", "%s", "");
    if (SUCCEEDED(result))
        d3dx_started = false;
    return result;
}

HRESULT D3DXCreateContextEx(DWORD device_index, DWORD flags, HWND window, HWND, DWORD colour_bits,
                            DWORD alpha_bits, DWORD depth_bits, DWORD stencil_bits,
                            DWORD back_buffers, DWORD width, DWORD height, DWORD refresh_rate,
                            ID3DXContext** context)
{
    // Cleared first, so a shortfall from an earlier call does not persist; d3dx_driver_falls_short
    // sets it again if it is called during this creation.
    display().driver_short = false;
    HRESULT result = d3d_call("D3DXCreateContextEx", "%d 0x%x %d %d %d %d %d %d %d %d",
                              (int)device_index, flags, (int)colour_bits, (int)alpha_bits,
                              (int)depth_bits, (int)stencil_bits, (int)back_buffers, (int)width,
                              (int)height, (int)refresh_rate);
    // A failure from d3d_call is returned before any argument check, so *context is left
    // untouched.
    if (FAILED(result))
        return result;
    if (!context)
        return D3DXERR_NULLPOINTER;
    *context = nullptr;
    if (!d3dx_started)
        return D3DXERR_D3DXNOTSTARTEDYET;
    if (!IsWindow(window))
        return D3DXERR_INVALIDPARAMETER;
    // D3DX_DEFAULT and index 0 pass, since the device count is 1.
    if (device_index != D3DX_DEFAULT && device_index >= D3DXGetDeviceCount())
        return D3DXERR_INVALIDD3DXDEVICEINDEX;

    d3d_context_params params = {};
    params.window = window;
    params.fullscreen = (flags & D3DX_CONTEXT_FULLSCREEN) ? TRUE : FALSE;
    RECT client = {};
    GetClientRect(window, &client);
    // Full screen defaults to 640 x 480, and a window to its client area; a zero-size client area
    // gives 0, which is refused below.
    params.width = width != D3DX_DEFAULT ? width : params.fullscreen ? 640 : (DWORD)client.right;
    params.height = height != D3DX_DEFAULT ? height
                    : params.fullscreen    ? 480
                                           : (DWORD)client.bottom;
    // The default depth is the desktop's: 16 or 32 from bits_of, or the headless current depth.
    params.colour_bits = colour_bits != D3DX_DEFAULT ? colour_bits : current_mode().bpp;
    params.depth_bits = depth_bits != D3DX_DEFAULT ? depth_bits : 16;
    params.back_buffers = back_buffers != D3DX_DEFAULT ? back_buffers : 1;
    if (params.width == 0 || params.height == 0 || params.back_buffers == 0)
        return D3DXERR_INVALIDPARAMETER;
    // A depth of 24 passes this check, but a full-screen request at 24 bits fails the next one,
    // because the enumerated modes are only ever 16 or 32 bits.
    if (params.colour_bits != 16 && params.colour_bits != 24 && params.colour_bits != 32)
        return D3DXERR_INVALIDMODE;
    // Full screen needs an exact width, height and depth among the enumerated modes; 1024 x 768 on
    // a 1280 x 720 desktop is not listed and gives D3DXERR_INVALIDMODE.
    if (params.fullscreen &&
        !full_screen_mode_exists(params.width, params.height, params.colour_bits))
        return D3DXERR_INVALIDMODE;

    // A new back-end is made for each context and deleted here if it fails to start; after a
    // successful start it is given to d3d_make_ddraw and reached afterwards as ddraw->backend.
    d3d_backend* backend = d3d_backend_make(d3d_selected_backend());
    if (!backend)
        return D3DXERR_NODIRECT3DDEVICEAVAILABLE;
    HRESULT started = backend->start(params);
    if (FAILED(started)) {
        delete backend;
        return started;
    }
    d3dx_context* made = new d3dx_context();
    // The context is listed before display_mode_now runs, so a new full-screen context reports its
    // own mode, unless an earlier full-screen context is listed ahead of it.
    display().contexts.push_back(made);
    made->params = params;
    made->ddraw = d3d_make_ddraw(backend);
    made->ddraw->display_mode = display_mode_now();
    // 16 bits gives R5G6B5, and 24 or 32 bits gives X8R8G8B8.
    DDPIXELFORMAT format = d3d_pixel_format(params.colour_bits == 16 ? D3DX_SF_R5G6B5
                                                                     : D3DX_SF_X8R8G8B8);
    made->primary = d3d_make_surface(made->ddraw, params.width, params.height,
                                     DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY, format, nullptr,
                                     0);
    // A single back surface is made, whatever back_buffers is.
    made->back = d3d_make_surface(made->ddraw, params.width, params.height,
                                  DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY,
                                  format, nullptr, 0);
    // With depth_bits 0 there is no z-buffer, so GetZBuffer fails and the device is made without
    // depth.
    bool has_depth = params.depth_bits != 0;
    if (has_depth) {
        DDPIXELFORMAT depth = {};
        depth.dwSize = 32;
        // The depth format carries only the flag and the requested bit depth.
        depth.dwFlags = DDPF_ZBUFFER;
        depth.dwRGBBitCount = params.depth_bits;
        made->zbuffer = d3d_make_surface(made->ddraw, params.width, params.height,
                                         DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, depth, nullptr, 0);
    }
    made->d3d = d3d_make_direct3d(made->ddraw);
    made->device = d3d_make_device(made->ddraw, made->back, has_depth);
    *context = made;
    // Returns the success value from d3d_call, not the back-end's start result.
    return result;
}

IDirectDraw7* ID3DXContext::GetDD()
{
    d3dx_context* self = as_context(this);
    // The added reference belongs to the caller, who must release it.
    if (self->ddraw)
        self->ddraw->AddRef();
    return self->ddraw;
}

IDirect3D7* ID3DXContext::GetD3D()
{
    d3dx_context* self = as_context(this);
    // As GetDD: a reference is added for the caller, and NULL is returned without one.
    if (self->d3d)
        self->d3d->AddRef();
    return self->d3d;
}

IDirect3DDevice7* ID3DXContext::GetD3DDevice()
{
    d3dx_context* self = as_context(this);
    // As GetDD, for the device that renders into the back surface.
    if (self->device)
        self->device->AddRef();
    return self->device;
}

HRESULT ID3DXContext::GetPrimary(IDirectDrawSurface7** surface)
{
    HRESULT result = d3d_call("Context.GetPrimary", "%s", "");
    // A null primary gives DDERR_INVALIDPARAMS, with *surface set to NULL.
    return FAILED(result) ? result : hand_out(as_context(this)->primary, surface);
}

HRESULT ID3DXContext::GetBackBuffer(DWORD which, IDirectDrawSurface7** surface)
{
    HRESULT result = d3d_call("Context.GetBackBuffer", "%u", which);
    if (FAILED(result))
        return result;
    d3dx_context* self = as_context(this);
    // Every index below back_buffers yields the same back surface; with two back buffers, index 1
    // gives it and index 2 gives DDERR_INVALIDPARAMS.
    return hand_out(which < self->params.back_buffers ? self->back : nullptr, surface);
}

HRESULT ID3DXContext::GetZBuffer(IDirectDrawSurface7** surface)
{
    HRESULT result = d3d_call("Context.GetZBuffer", "%s", "");
    // Without a depth buffer this gives DDERR_INVALIDPARAMS, with *surface set to NULL.
    return FAILED(result) ? result : hand_out(as_context(this)->zbuffer, surface);
}

DWORD ID3DXContext::GetNumBackBuffers()
{
    // The count as requested, not the number of distinct surfaces.
    return as_context(this)->params.back_buffers;
}

HRESULT ID3DXContext::Resize(DWORD width, DWORD height)
{
    HRESULT result = d3d_call("Context.Resize", "%u %u", width, height);
    if (FAILED(result))
        return result;
    d3dx_context* self = as_context(this);
    if (self->params.fullscreen)
        return D3DXERR_CANNOTRESIZEFULLSCREEN;
    if (width == 0 || height == 0)
        return D3DXERR_INVALIDPARAMETER;
    // The back-end is resized first; if it fails, params and the surface sizes stay as they were.
    HRESULT resized = self->ddraw->backend->resize(width, height);
    if (FAILED(resized))
        return resized;
    self->params.width = width;
    self->params.height = height;
    // The recorded sizes of the primary, back and depth surfaces follow the new size, the depth
    // surface only when it exists.
    for (d3d_surface* surface : {self->primary, self->back, self->zbuffer}) {
        if (surface) {
            surface->width = width;
            surface->height = height;
        }
    }
    // The viewport is reset to the whole new buffer with depth 0 to 1, replacing any viewport that
    // was set.
    self->device->state.viewport = {0, 0, width, height, 0.0f, 1.0f};
    return result;
}

HRESULT ID3DXContext::SetClearColor(D3DCOLOR colour)
{
    HRESULT result = d3d_call("Context.SetClearColor", "0x%08x", colour);
    // Stored only after d3d_call succeeds; the next Clear uses it.
    if (SUCCEEDED(result))
        as_context(this)->clear_colour = colour;
    return result;
}

HRESULT ID3DXContext::Clear(DWORD flags)
{
    HRESULT result = d3d_call("Context.Clear", "0x%x", flags);
    if (FAILED(result))
        return result;
    d3dx_context* self = as_context(this);
    // Clears with the stored colour and a depth of 1.0; an error from the back-end takes
    // precedence over the d3d_call result.
    HRESULT cleared = self->ddraw->backend->clear(flags, self->clear_colour, 1.0f);
    return FAILED(cleared) ? cleared : result;
}

HRESULT ID3DXContext::UpdateFrame(DWORD flags)
{
    HRESULT result = d3d_call("Context.UpdateFrame", "0x%x", flags);
    if (FAILED(result))
        return result;
    // Presenting is left to the back-end, whose error takes precedence.
    HRESULT presented = as_context(this)->ddraw->backend->present();
    return FAILED(presented) ? presented : result;
}

RECT d3dx_frame_rect(DWORD width, DWORD height, int area_width, int area_height)
{
    // Without a size the whole area is returned, even when the area's own extents are zero or
    // negative.
    if (width == 0 || height == 0 || area_width <= 0 || area_height <= 0)
        return {0, 0, area_width, area_height};
    // 640 x 480 in 1920 x 1080: scale = min(3, 2.25) = 2.25, so w = 1440 and h = 1080, x = 240 and
    // y = 0, giving {240, 0, 1680, 1080}.
    double scale = std::min((double)area_width / width, (double)area_height / height);
    // The min keeps a rounded size from exceeding the area.
    LONG w = std::min((LONG)std::lround(width * scale), (LONG)area_width);
    LONG h = std::min((LONG)std::lround(height * scale), (LONG)area_height);
    // Integer halving puts an odd leftover pixel in the right or bottom bar: a width of 1000 in
    // 1001 gives x = 0.
    LONG x = (area_width - w) / 2, y = (area_height - h) / 2;
    return {x, y, x + w, y + h};
}

void D3DXGetErrorString(HRESULT result, DWORD size, char* text)
{
    // Nothing is written when text is null or size is 0; snprintf cuts the text and ends it with a
    // terminator.
    if (text && size > 0)
        snprintf(text, size, "DirectX result 0x%08X", (unsigned)result);
}

DWORD D3DXGetDeviceCount(void)
{
    return 1;
}

HRESULT D3DXGetDeviceDescription(DWORD device_index, D3DX_DEVICEDESC* desc)
{
    HRESULT result = d3d_call("D3DXGetDeviceDescription", "%d", (int)device_index);
    if (FAILED(result))
        return result;
    if (!desc)
        return D3DXERR_NULLPOINTER;
    if (device_index != D3DX_DEFAULT && device_index >= D3DXGetDeviceCount())
        return D3DXERR_INVALIDD3DXDEVICEINDEX;
    // Zeroing first leaves driverDesc terminated and every other field 0.
    memset(desc, 0, sizeof *desc);
    desc->deviceIndex = 0;
    desc->hwLevel = 1;
    // The GL description includes the renderer name given to d3dx_set_renderer_name, when it is
    // not empty.
    if (d3d_selected_backend() != D3D_BACKEND_GL)
        snprintf(desc->driverDesc, sizeof desc->driverDesc, "%s", "Recording device");
    else if (display().renderer.empty())
        snprintf(desc->driverDesc, sizeof desc->driverDesc, "%s", "OpenGL device");
    else
        snprintf(desc->driverDesc, sizeof desc->driverDesc, "OpenGL device (%s)",
                 display().renderer.c_str());
    desc->onPrimary = TRUE;
    return result;
}

// Reads the display's modes afresh; D3DXGetVideoMode hands out this list.
DWORD D3DXGetMaxNumVideoModes(DWORD device_index, DWORD)
{
    if (device_index != D3DX_DEFAULT && device_index >= D3DXGetDeviceCount())
        return 0;
    // Enumerating here refreshes the cache that D3DXGetVideoMode indexes; an invalid device index
    // gives 0 modes.
    return (DWORD)enumerate_modes().size();
}

HRESULT D3DXGetVideoMode(DWORD device_index, DWORD, DWORD mode_index, D3DX_VIDMODEDESC* desc)
{
    HRESULT result = d3d_call("D3DXGetVideoMode", "%d %u", (int)device_index, mode_index);
    if (FAILED(result))
        return result;
    if (!desc)
        return D3DXERR_NULLPOINTER;
    // Reads the cache, so mode_index refers to the list from the last enumeration; it enumerates
    // only if the cache is empty.
    const std::vector<D3DX_VIDMODEDESC>& modes = known_modes();
    // An invalid device index and an invalid mode index both give D3DXERR_INVALIDPARAMETER here.
    if ((device_index != D3DX_DEFAULT && device_index >= D3DXGetDeviceCount()) ||
        mode_index >= modes.size())
        return D3DXERR_INVALIDPARAMETER;
    *desc = modes[mode_index];
    return result;
}

HRESULT D3DXGetCurrentVideoMode(DWORD device_index, D3DX_VIDMODEDESC* desc)
{
    HRESULT result = d3d_call("D3DXGetCurrentVideoMode", "%d", (int)device_index);
    if (FAILED(result))
        return result;
    if (!desc)
        return D3DXERR_NULLPOINTER;
    if (device_index != D3DX_DEFAULT && device_index >= D3DXGetDeviceCount())
        return D3DXERR_INVALIDD3DXDEVICEINDEX;
    *desc = display_mode_now();
    return result;
}

HRESULT D3DXGetDeviceCaps(DWORD device_index, DDCAPS* hardware_caps, DDCAPS* emulation_caps,
                          D3DDEVICEDESC* d3d_hardware_caps, D3DDEVICEDESC* d3d_emulation_caps)
{
    HRESULT result = d3d_call("D3DXGetDeviceCaps", "%d", (int)device_index);
    if (FAILED(result))
        return result;
    if (device_index != D3DX_DEFAULT && device_index >= D3DXGetDeviceCount())
        return D3DXERR_INVALIDD3DXDEVICEINDEX;
    // Each DirectDraw caps structure given is zeroed, sized and marked able to render windowed;
    // null pointers are skipped.
    for (DDCAPS* caps : {hardware_caps, emulation_caps}) {
        if (caps) {
            memset(caps, 0, sizeof *caps);
            caps->dwSize = sizeof *caps;
            caps->dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
        }
    }
    if (hardware_caps)
        hardware_caps->dwCaps2 |= DDCAPS2_PRIMARYGAMMA;
    // The Direct3D descriptions are zeroed and sized, and the hardware one gets only the
    // colour-model flag.
    for (D3DDEVICEDESC* desc : {d3d_hardware_caps, d3d_emulation_caps}) {
        if (desc) {
            memset(desc, 0, sizeof *desc);
            desc->dwSize = sizeof *desc;
        }
    }
    if (d3d_hardware_caps)
        d3d_hardware_caps->dwFlags = D3DDD_COLORMODEL;
    return result;
}

HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                          D3DX_SURFACEFORMAT* format, void*, IDirectDrawSurface7** texture,
                          DWORD* mipmap_count)
{
    // A missing width or height is logged as -1, and a missing format as 0.
    HRESULT result = d3d_call("D3DXCreateTexture", "%d %d %u", width ? (int)*width : -1,
                              height ? (int)*height : -1, format ? *format : 0);
    if (FAILED(result))
        return result;
    if (!device || !texture)
        return D3DXERR_NULLPOINTER;
    *texture = nullptr;
    // A null pointer or D3DX_DEFAULT means 256; an explicit 0 is refused.
    DWORD texture_width = (!width || *width == D3DX_DEFAULT) ? 256 : *width;
    DWORD texture_height = (!height || *height == D3DX_DEFAULT) ? 256 : *height;
    if (texture_width == 0 || texture_height == 0 || texture_width > D3D_MAX_TEXTURE_SIZE ||
        texture_height > D3D_MAX_TEXTURE_SIZE)
        return D3DXERR_INVALIDPARAMETER;
    // Any requested alpha format (for example A4R4G4B4) becomes A8R8G8B8, and anything else
    // (R5G6B5, or a null format) becomes X8R8G8B8.
    D3DX_SURFACEFORMAT made_format = (format && d3dx_format_has_alpha(*format)) ? D3DX_SF_A8R8G8B8
                                                                                : D3DX_SF_X8R8G8B8;
    // Assumes the device is a d3d_device, whose ddraw owns the new surface.
    d3d_device* owner = static_cast<d3d_device*>(device);
    d3d_surface* surface = d3d_make_surface(owner->ddraw, texture_width, texture_height,
                                            DDSCAPS_TEXTURE, d3d_pixel_format(made_format), nullptr,
                                            0);
    if (!surface)
        return D3DXERR_NOMEMORY;
    // The surface records the D3DX format it was made with.
    surface->d3dx_format = made_format;
    // The flags are written back as 0 and the mipmap count as 1.
    d3dx_write_back({0, texture_width, texture_height, made_format, 1}, flags, width, height,
                    format, mipmap_count);
    *texture = surface;
    return result;
}

HRESULT D3DXLoadTextureFromSurface(IDirect3DDevice7* device, IDirectDrawSurface7* texture,
                                   DWORD mip_level, IDirectDrawSurface7* source, RECT* source_rect,
                                   RECT* dest_rect, D3DX_FILTERTYPE filter)
{
    HRESULT result = d3d_call("D3DXLoadTextureFromSurface", "%u %u", mip_level, filter);
    if (FAILED(result))
        return result;
    if (!device || !texture || !source)
        return D3DXERR_NULLPOINTER;
    // Only level 0 exists, since D3DXCreateTexture makes one level.
    if (mip_level != 0)
        return D3DXERR_MIPLEVELABSENT;
    d3d_surface* to = static_cast<d3d_surface*>(texture);
    d3d_surface* from = static_cast<d3d_surface*>(source);
    // Both surfaces need pixel storage, and neither may be locked.
    if (!to->pixels || !from->pixels || to->locked || from->locked)
        return D3DXERR_NOTEXTURE;
    RECT whole_from = {0, 0, (LONG)from->width, (LONG)from->height};
    RECT whole_to = {0, 0, (LONG)to->width, (LONG)to->height};
    const RECT& src = source_rect ? *source_rect : whole_from;
    const RECT& dst = dest_rect ? *dest_rect : whole_to;
    // Both rectangles must lie inside their surfaces and be non-empty, with right and bottom
    // exclusive.
    if (src.left < 0 || src.top < 0 || src.right > whole_from.right ||
        src.bottom > whole_from.bottom || dst.left < 0 || dst.top < 0 ||
        dst.right > whole_to.right || dst.bottom > whole_to.bottom || src.right <= src.left ||
        src.bottom <= src.top || dst.right <= dst.left || dst.bottom <= dst.top)
        return D3DXERR_INVALIDPARAMETER;
    // Bytes per pixel from the bit count: 24 bits gives 3 and 32 gives 4.
    DWORD from_bytes = from->format.dwRGBBitCount / 8;
    DWORD to_bytes = to->format.dwRGBBitCount / 8;
    LONG src_width = src.right - src.left, src_height = src.bottom - src.top;
    LONG dst_width = dst.right - dst.left, dst_height = dst.bottom - dst.top;
    const uint8_t* in = from->pixels + (size_t)src.top * (size_t)from->pitch +
                        (size_t)src.left * from_bytes;
    uint8_t* out = to->pixels + (size_t)dst.top * (size_t)to->pitch + (size_t)dst.left * to_bytes;
    // Equal sizes are converted in one pass, with no sampling.
    if (src_width == dst_width && src_height == dst_height) {
        d3d_convert_pixels(from->format, in, from->pitch, to->format, out, to->pitch,
                           (DWORD)dst_width, (DWORD)dst_height);
    } else {
        // Stretched: the nearest source pixel of each.
        d3d_pixel_layout reader, writer;
        d3d_pixel_layout_make(from->format, &reader);
        d3d_pixel_layout_make(to->format, &writer);
        for (LONG y = 0; y < dst_height; ++y) {
            // Nearest pixel by truncation: a source height of 4 stretched to 8 maps row 5 to row
            // 2; the 64-bit product cannot overflow.
            LONG sy = (LONG)((int64_t)y * src_height / dst_height);
            for (LONG x = 0; x < dst_width; ++x) {
                LONG sx = (LONG)((int64_t)x * src_width / dst_width);
                DWORD argb;
                d3d_pixels_to_argb(reader,
                                   in + (size_t)sy * (size_t)from->pitch + (size_t)sx * from_bytes,
                                   &argb, 1);
                d3d_pixels_from_argb(writer, &argb,
                                     out + (size_t)y * (size_t)to->pitch + (size_t)x * to_bytes, 1);
            }
        }
    }
    // Tells the texture's back-end that its pixels changed.
    to->ddraw->backend->surface_changed(to);
    return result;
}

d3d_backend* d3dx_window_backend(HWND window)
{
    // Returns the back-end of the first context made for the window, or nullptr when none is.
    for (ID3DXContext* context : display().contexts) {
        d3dx_context* made = as_context(context);
        if (made->params.window == window && made->ddraw)
            return made->ddraw->backend;
    }
    return nullptr;
}

void d3dx_set_renderer_name(const char* name)
{
    // A null name is stored as empty, which makes the device description plain "OpenGL device".
    display().renderer = name ? name : "";
}

void d3dx_driver_falls_short(const char* reason, const char* version, const char* renderer)
{
    display_state& d = display();
    d3dx_driver_shortfall& s = d.shortfall;
    snprintf(s.needed, sizeof s.needed, "%s", "OpenGL 3.3");
    // With a version, the offer is "OpenGL <version>" on the given renderer; without one, the
    // offer is "no OpenGL" and the renderer is emptied, while the text given is only logged.
    if (version) {
        snprintf(s.offered, sizeof s.offered, "OpenGL %s", version);
        snprintf(s.renderer, sizeof s.renderer, "%s", renderer ? renderer : "");
        PLATFORM_ERROR("No OpenGL 3.3 context: %s; the driver offers %s on %s", reason, s.offered,
                       s.renderer);
    } else {
        snprintf(s.offered, sizeof s.offered, "%s", "no OpenGL");
        s.renderer[0] = '\0';
        PLATFORM_ERROR("No OpenGL 3.3 context: %s; the driver makes no OpenGL context: %s", reason,
                       renderer ? renderer : "");
    }
    // Stays set until the next D3DXCreateContextEx clears it.
    d.driver_short = true;
}

int d3dx_get_driver_shortfall(d3dx_driver_shortfall* shortfall)
{
    if (!shortfall)
        return 0;
    const display_state& d = display();
    *shortfall = d.driver_short ? d.shortfall : d3dx_driver_shortfall{};
    return d.driver_short ? 1 : 0;
}

void d3dx_set_display_modes(const D3DX_VIDMODEDESC* modes, int count,
                            const D3DX_VIDMODEDESC* current)
{
    display_state& d = display();
    // Null modes restores the default list and the default current mode; with modes given, a null
    // current leaves the current mode as it was.
    if (!modes) {
        d.headless_modes.assign(std::begin(default_headless_modes),
                                std::end(default_headless_modes));
        d.headless_current = default_headless_current;
    } else {
        // The modes are copied, so the caller's array need not outlive the call; a count of 0 or
        // less gives an empty list.
        d.headless_modes.assign(modes, modes + (count > 0 ? count : 0));
        if (current)
            d.headless_current = *current;
    }
    // Empties the cache, so the next known_modes call enumerates the new list.
    d.modes.clear();
}
