/*
 * Caches DirectDraw texture surfaces in containers keyed by the lower-cased base file name,
 * loading each on first request and giving a black colour key to names listed in a
 * transparent-texture file. A request goes d3dtextr_load_texture, load_into_cache, then
 * d3dtextr_dx7_load_texture_image, which loads a name with an extension as given or else tries
 * .png, .tga, .bmp and .dds in turn; logged failures are remembered so they are not retried every
 * frame. After d3dtextr_attach_to_frame, d3dxframe calls the invalidate function, which releases
 * surfaces but keeps containers, and the restore function, which reloads them from the stored
 * directory. Cleaning drops containers only the list holds, cleanup drops all of them, and
 * d3dtextr_reset just forgets the globals.
 */
#include "d3dtextr_dx7.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "d3dutil.h"
#include "d3dxframe.h"
#include "debug.h"
#include "file_io.h"
#include "platform/d3dx.h"
#include "png_io.h"
#include "str_util.h"
#include "text_io.h"

// Looked up by name through dlink_find and walked by next_ptr for exactly
// d3dtexr_texture_container_list_size steps.
texture_container* d3dtexr_texture_container_list = nullptr;
int32_t d3dtexr_texture_container_list_size;
// Names read by d3dtextr_load_transparent_texture_list, lower-cased.
transparent_texture* d3dtextr_transparent_texture_list = nullptr;
int32_t d3dtextr_transparent_texture_list_size;
// Each texture added to the cache takes the next value, so the first after d3dtextr_reset is 1.
int32_t d3dtextr_texture_id_counter;
// The container remembered at texture stage 0; set to NULL whenever stage 0 is unbound or all
// textures are invalidated.
texture_container* d3dtextr_current_texture = nullptr;

namespace {

// Directory for reloads when d3dxframe asks for a restore; set by d3dtextr_attach_to_frame.
char restore_directory[D3DTEXTR_PATH_SIZE];

// Releases one reference and clears the pointer, so a second call on the same pointer does
// nothing.
template <typename T>
void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Fits the argument-free restore callback that d3dxframe_set_texture_functs takes.
int restore_from_bitmap_directory(void)
{
    return d3dtextr_restore_all_textures(restore_directory);
}

// Stage 0 holds no texture afterwards, so no binding is remembered either.
void unbind_stage_0(void)
{
    d3dxframe_set_texture(0, nullptr);
    d3dtextr_current_texture = nullptr;
}

// Formats that carry alpha: the renderers blend textures made in them.
bool has_alpha_format(D3DX_SURFACEFORMAT format)
{
    static const D3DX_SURFACEFORMAT alpha_formats[] = {
        D3DX_SF_A8R8G8B8, D3DX_SF_A1R5G5B5, D3DX_SF_A4R4G4B4, D3DX_SF_A8L8, D3DX_SF_A8,
    };
    for (D3DX_SURFACEFORMAT alpha : alpha_formats)
        if (format == alpha)
            return true;
    return false;
}

// Black becomes the source colour key of the container's surface.
void set_black_colour_key(texture_container* container, bool with_notices)
{
    IDirectDrawSurface7* surface = container->texture_container_surface;
    if (!surface)
        return;
    DDCOLORKEY key;
    // A device-context round trip turns black into this surface's own pixel value; low and high
    // are equal, so only that one value is keyed.
    key.dwColorSpaceLowValue = d3dtextr_get_surface_pixel(surface, RGB(0, 0, 0));
    key.dwColorSpaceHighValue = d3dtextr_get_surface_pixel(surface, RGB(0, 0, 0));
    if (with_notices)
        LOG_NOTICE("low value = %ld, high value = %ld.\n", (long)(int32_t)key.dwColorSpaceLowValue,
                   (long)(int32_t)key.dwColorSpaceHighValue);
    if (FAILED(surface->SetColorKey(DDCKEY_SRCBLT, &key)))
        LOG_ERROR("%s\n", "Failed to set colorkey.");
}

// Locks the whole surface, asking again while the device is still drawing.
HRESULT lock_surface(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc)
{
    // Up to 1000 attempts; the description is set up again before each, and the last result,
    // possibly DDERR_WASSTILLDRAWING, is returned.
    HRESULT result;
    int tries = 0;
    do {
        d3dutil_init_surface_desc(desc, 0, 0);
        result = surface->Lock(nullptr, desc, 0, nullptr);
    } while (result == DDERR_WASSTILLDRAWING && ++tries < 1000);
    return result;
}

// Surfaces have at most 32 bits a pixel.
DWORD pixel_bytes(const DDSURFACEDESC2& desc)
{
    // E.g. 16 bits give 2 bytes and 32 give 4, which bounds the copies into the 4-byte buffers of
    // d3dtextr_get_surface_pixel.
    return desc.ddpfPixelFormat.dwRGBBitCount / 8;
}

// Keeps the new texture of a successful load: the container's old surface
// (none after invalidation, or the one being restored) goes.
void take_surface(texture_container* container, IDirectDrawSurface7* surface)
{
    // The old surface is released before the new pointer is stored, so the container keeps only
    // the reference it is given.
    release(container->texture_container_surface);
    container->texture_container_surface = surface;
}

const char* name_of(const texture_container* container)
{
    return container->texture_container_name ? container->texture_container_name : "(null)";
}

// Takes a container out of the cache without its surface. Only the list's
// reference goes: the container is released unless a holder still counts it.
int drop_from_cache(texture_container* container)
{
    // Removal comes first, and the container is freed even when removal fails; the result is 1
    // only when both succeed.
    int ok = remove_from_texture_container_list(&d3dtexr_texture_container_list,
                                                &d3dtexr_texture_container_list_size, container);
    ++container->texture_container_ref_cnt;  // back for free_texture_container to drop
    release(container->texture_container_surface);
    return free_texture_container(container) && ok;
}

// Names whose load failed and was reported. A frame that asks for a missing
// or broken texture asks again every frame: the files are tried, and the
// failure logged, once; the name is tried again only after the cache was
// cleaned (a new level) or emptied.
std::vector<std::string> failing_names;

bool is_failing_name(const char* key)
{
    return std::find(failing_names.begin(), failing_names.end(), key) != failing_names.end();
}

texture_container* load_into_cache(const char* texture_name, const char* key, const char* directory,
                                   void* user_value);

}  // namespace

texture_container* d3dtextr_load_texture(char* texture_name, const char* directory,
                                         void* user_value)
{
    REFUSE_NULL(texture_name, "d3dtextr_load_texture", "texture_name", nullptr);
    // The caller's buffer is lower-cased in place, so cache keys and the paths tried below are all
    // lower case.
    to_lower_case(texture_name);
    const char* base = get_base_filename(texture_name);
    if (!base)
        return nullptr;
    // E.g. a name ending in a separator has an empty base and is refused.
    if (!base[0]) {
        LOG_ERROR("Cannot d3dtextr_load_texture '%s' without a base name.\n", texture_name);
        return nullptr;
    }
    char key[D3DTEXTR_PATH_SIZE];  // the base name's buffer is shared
    if (!STR_CPY(key, sizeof key, base))
        return nullptr;
    // A cached container is returned as is; its reference count is not changed here.
    dlink* cached = dlink_find((dlink*)d3dtexr_texture_container_list, key);
    if (cached)
        return (texture_container*)cached;

    // A name that failed before gives NULL at once, without trying the files or logging again.
    if (is_failing_name(key))
        return nullptr;
    int32_t errors_before = debug_log.error_count;
    texture_container* container = load_into_cache(texture_name, key, directory, user_value);
    // Only a failure that was reported is not tried again (none is under the
    // caller's quiet idiom).
    if (!container && debug_log.error_count > errors_before)
        failing_names.push_back(key);
    return container;
}

namespace {

// A new container for `key` with the image loaded, in the cache; NULL when
// no file of the name loads.
texture_container* load_into_cache(const char* texture_name, const char* key, const char* directory,
                                   void* user_value)
{
    // The container is named by the key, so later lookups by the same base name find it.
    texture_container* container = malloc_texture_container(key);
    if (!container) {
        LOG_ERROR("Failed to allocate memory for the texture container for '%s'.\n", texture_name);
        return nullptr;
    }
    if (!d3dtextr_dx7_load_texture_image(texture_name, directory, container)) {
        LOG_ERROR("Failed d3dtextr_load_texture_image for '%s'.\n", texture_name);
        free_texture_container(container);  // a failed load gave it no surface
        return nullptr;
    }
    container->texture_container_user_value = (intptr_t)user_value;
    // Transparency is decided only here, so the transparent list must be read before a texture
    // first loads for it to count.
    container->texture_container_transparent = dlink_find((dlink*)d3dtextr_transparent_texture_list,
                                                          container->texture_container_name)
                                                   ? 1
                                                   : 0;
    if (container->texture_container_transparent) {
        LOG_NOTICE("Texture %s is transparent.\n", texture_name);
        set_black_colour_key(container, true);
    }
    add_to_texture_container_list(&d3dtexr_texture_container_list,
                                  &d3dtexr_texture_container_list_size, container);
    // Ids are taken only by loads that succeeded.
    container->texture_container_id = ++d3dtextr_texture_id_counter;
    --container->texture_container_ref_cnt;  // the list's reference is the only one
    return container;
}

}  // namespace

int d3dtextr_dx7_load_texture_image(const char* texture_name, const char* directory,
                                    texture_container* container)
{
    REFUSE_NULL(texture_name, "d3dtextr_dx7_load_texture_image", "strFilename", 0);
    if (!container) {
        LOG_ERROR("%s\n",
                  "Cannot d3dtextr_dx7_load_texture_image with NULL texture_container_ptr.");
        return 0;
    }
    LOG_NOTICE("d3dtextr_dx7_load_texture_image called for %s.\n", texture_name);
    // Without initialised D3DX there is no device to load into; 0 comes back without a message.
    if (!d3dx_globals.bInitialized)
        return 0;
    REFUSE_NULL(directory, "d3dtextr_dx7_load_texture_image", "directory", 0);
    // The joined path with an extension added must fit in 259 characters.
    char path[D3DTEXTR_PATH_SIZE];
    // Counts the separator and the four characters of any extension tried, so each STR_CAT below
    // fits the path and file_name buffers.
    if (strlen(directory) + 1 + strlen(texture_name) + 4 >= sizeof path) {
        LOG_ERROR("Texture path too long for '%s'.\n", texture_name);
        return 0;
    }
    STR_CPY(path, sizeof path, directory);
    STR_CAT(path, sizeof path, "\\");
    STR_CAT(path, sizeof path, texture_name);

    // Shared by every attempt: each may write back into them.
    DWORD mipmaps = 0, flags = 0, width = D3DX_DEFAULT, height = D3DX_DEFAULT;
    D3DX_SURFACEFORMAT format = D3DX_SF_UNKNOWN;
    IDirectDrawSurface7* texture = nullptr;
    IDirect3DDevice7* device = d3dx_globals.device;

    // Only the file's own name tells whether it names its extension: a dot in
    // a folder (the data folder's "varnock-1.0") is none.
    if (strchr(debug_base_filename(texture_name), '.')) {
        // A name with its own extension is loaded only as given, with no other extension tried and
        // no alpha check.
        HRESULT result = D3DXCreateTextureFromFile(device, &flags, &width, &height, &format,
                                                   nullptr, &texture, &mipmaps, path,
                                                   D3DX_FT_POINT);
        // A reader that fails makes no texture.
        if (FAILED(result)) {
            LOG_ERROR("Failed to D3DXCreateTextureFromFile %s.\n", path);
            return 0;
        }
        take_surface(container, texture);
        return 1;
    }

    // Tried in this order and the first that loads wins, so a .png hides a .tga, .bmp or .dds of
    // the same name.
    static const char* const extensions[] = {".png", ".tga", ".bmp", ".dds"};
    for (const char* extension : extensions) {
        char file_name[D3DTEXTR_PATH_SIZE];
        STR_CPY(file_name, sizeof file_name, path);
        STR_CAT(file_name, sizeof file_name, extension);
        // The .png is recognised by pointer identity with the first table entry and goes through
        // png_io_load_texture with the global gamma; the rest go to D3DX.
        HRESULT result = extension == extensions[0]
                             ? png_io_load_texture(device, &flags, &width, &height, &format,
                                                   nullptr, &texture, &mipmaps, file_name,
                                                   D3DX_FT_POINT, d3dx_globals.gamma)
                             : D3DXCreateTextureFromFile(device, &flags, &width, &height, &format,
                                                         nullptr, &texture, &mipmaps, file_name,
                                                         D3DX_FT_POINT);
        // A missing or unreadable candidate is skipped silently; only failing all four is logged.
        if (FAILED(result))
            continue;
        LOG_NOTICE("Loaded Texture %s.\n", file_name);
        // The alpha flag is only set here, never cleared.
        if (has_alpha_format(format)) {
            LOG_NOTICE("Texture %s has alpha.\n", file_name);
            container->texture_container_has_alpha = 1;
        }
        take_surface(container, texture);
        return 1;
    }
    LOG_ERROR("Failed to D3DXCreateTextureFromFile %s.\n", texture_name);
    return 0;
}

// Appends each line to the transparent list until the end_of_entries line and returns 1 only when
// that line was reached; entries added before a failure stay, and reading a file again appends its
// names a second time.
int d3dtextr_load_transparent_texture_list(const char* filename)
{
    if (!filename) {
        LOG_ERROR("%s\n", "Cannot d3dtextr_load_transparent_texture_list with NULL "
                          "transparent_texture_filename.");
        return 0;
    }
    LOG_NOTICE("Reading TTW '%s'\n", filename);
    int16_t line_cnt;  // both set by the opening
    int found;
    // On failure, found tells an existing file of the wrong type or version from a missing one.
    FILE* file = file_open_search_verify_version_text(
        filename, &line_cnt, nullptr, FILE_TYPE_TRANSTEX, FILE_VERSION_TRANSTEX, &found);
    if (!file) {
        if (found)
            LOG_ERROR("'%s' found, but bad file type or file version\n", filename);
        else
            LOG_WARNING("Could not find '%s'\n", filename);
        return 0;
    }
    int complete = 0;
    char line[TEXT_LINE_SIZE];
    while (get_text_line(file, &line_cnt, line, sizeof line)) {
        // Lower-cased like the texture keys, so names match whatever case the file uses; the end
        // marker is matched the same way.
        to_lower_case(line);
        if (std::string_view(line) == "end_of_entries") {
            complete = 1;
            break;
        }
        transparent_texture* entry = malloc_transparent_texture(line);
        if (!entry) {
            LOG_ERROR("Could not malloc_transparent_texture for '%s'\n", line);
            // An allocation failure stops the reading and leaves complete at 0.
            break;
        }
        add_to_transparent_texture_list(&d3dtextr_transparent_texture_list,
                                        &d3dtextr_transparent_texture_list_size, entry);
    }
    file_close(file);
    if (!complete)
        LOG_ERROR("There was an error reading %s(%d)\n", filename, (int)line_cnt);
    return complete;
}

int d3dtextr_attach_to_frame(const char* bitmap_directory)
{
    REFUSE_NULL(bitmap_directory, "d3dtextr_attach_to_frame", "bitmap_directory", 0);
    // A directory that cannot be copied leaves the callbacks unregistered.
    if (!STR_CPY(restore_directory, sizeof restore_directory, bitmap_directory))
        return 0;
    d3dxframe_set_texture_functs(d3dtextr_invalidate_all_textures, restore_from_bitmap_directory);
    return 1;
}

// Reloads each cached container from `directory`; the result is 0 in every case, and an empty
// cache does nothing.
int d3dtextr_restore_all_textures(const char* directory)
{
    LOG_NOTICE("%s\n", "d3dtextr_restore_all_textures called.");
    if (!d3dtexr_texture_container_list)
        return 0;
    // Stage 0 is unbound first, since the surfaces it could hold are replaced below.
    unbind_stage_0();
    texture_container* container = d3dtexr_texture_container_list;
    for (int32_t i = 0; i < d3dtexr_texture_container_list_size; ++i) {
        // A surface still present is restored first; a successful reload then releases it for the
        // new one.
        if (container->texture_container_surface)
            container->texture_container_surface->Restore();
        // A container whose image cannot be loaded keeps what it had.
        d3dtextr_dx7_load_texture_image(container->texture_container_name, directory, container);
        // A new surface has no colour key, so transparent ones get black keyed again, quietly.
        if (container->texture_container_transparent == 1)
            set_black_colour_key(container, false);
        container = container->next_ptr;
    }
    return 0;
}

int d3dtextr_invalidate_all_textures(void)
{
    LOG_NOTICE("%s\n", "d3dtextr_invalidate_all_textures called.");
    texture_container* container = d3dtexr_texture_container_list;
    // Containers stay in the cache without surfaces, so d3dtextr_load_texture keeps returning them
    // until a restore reloads them.
    for (int32_t i = 0; container && i < d3dtexr_texture_container_list_size; ++i) {
        d3dtextr_invalidate_texture(container);
        container = container->next_ptr;
    }
    if (d3dx_globals.d3d)
        d3dx_globals.d3d->EvictManagedTextures();
    // The device that held stage 0 is going.
    d3dtextr_current_texture = nullptr;
    return 0;
}

// Releases the surface and unbinds stage 0 if this container was bound there; returns 0, or
// DDERR_NOTFOUND for NULL.
HRESULT d3dtextr_invalidate_texture(texture_container* container)
{
    REFUSE_NULL(container, "d3dtextr_invalidate_texture", "texture_container", DDERR_NOTFOUND);
    LOG_NOTICE("d3dtextr_invalidate_texture called for %s.\n", name_of(container));
    release(container->texture_container_surface);
    if (container == d3dtextr_current_texture)
        unbind_stage_0();
    return 0;
}

int d3dtextr_clean_texture_container_list(void)
{
    LOG_NOTICE("%s\n", "d3dtextr_clean_texture_container_list called.");
    // Stage 0 is unbound before any container may be freed, and the failure list is cleared so
    // every name is tried again.
    unbind_stage_0();
    failing_names.clear();
    int ok = 1;
    texture_container* container = d3dtexr_texture_container_list;
    // The count is read once because each drop shrinks the list, and next is read before a drop
    // that may free the container.
    int32_t visits = d3dtexr_texture_container_list_size;
    for (int32_t i = 0; container && i < visits; ++i) {
        texture_container* next = container->next_ptr;
        // Only containers held by the list alone (count 1 or less) go; ones with other holders
        // stay cached.
        if (container->texture_container_ref_cnt <= 1) {
            LOG_NOTICE("removing texture_container %s from list.\n", name_of(container));
            // Failures are accumulated and the walk goes on, so one bad drop does not stop the
            // rest.
            ok &= drop_from_cache(container);
        }
        container = next;
    }
    return ok;
}

void d3dtextr_cleanup(void)
{
    LOG_NOTICE("%s\n", "d3dtextr_cleanup called.");
    unbind_stage_0();
    failing_names.clear();
    // Drops every container whatever its count; the loop ends only because each removal moves the
    // list head on.
    while (d3dtexr_texture_container_list)
        drop_from_cache(d3dtexr_texture_container_list);
    if (d3dtextr_transparent_texture_list) {
        // Once freed, the list must be read again before later loads can mark textures
        // transparent.
        free_transparent_texture_list(d3dtextr_transparent_texture_list);
        d3dtextr_transparent_texture_list = nullptr;
        d3dtextr_transparent_texture_list_size = 0;
    }
}

// Returns the value `colour` has in the surface's pixel format, or 0xFFFFFFFF when there is no
// surface or the first lock fails.
DWORD d3dtextr_get_surface_pixel(IDirectDrawSurface7* surface, COLORREF colour)
{
    DWORD result = 0xFFFFFFFF;
    if (!surface)
        return result;
    // The pixel at (0,0) is borrowed to let the device context convert the
    // colour; its bytes are put back exactly, alpha included.
    DDSURFACEDESC2 desc;
    uint8_t saved[4] = {};
    if (FAILED(lock_surface(surface, &desc)))
        return result;
    DWORD bytes = pixel_bytes(desc);
    // The lock covers the whole surface, so lpSurface is pixel (0,0); its bytes are kept for
    // putting back.
    memcpy(saved, desc.lpSurface, bytes);
    surface->Unlock(nullptr);

    HDC dc = nullptr;
    if (colour != CLR_INVALID && SUCCEEDED(surface->GetDC(&dc)) && dc) {
        SetPixel(dc, 0, 0, colour);
        surface->ReleaseDC(dc);
    } else {
        // When this step fails the pixel is unchanged, so the read below returns the saved pixel's
        // own value rather than the colour.
        LOG_ERROR("%s\n", "Failed to GetDC or rgb == CLR_INVALID.");
    }

    if (SUCCEEDED(lock_surface(surface, &desc))) {
        DWORD value = {};
        memcpy(&value, desc.lpSurface, bytes);
        DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        // Masked to the pixel's bits, e.g. 24 bits keep 0xFFFFFF; 32 bits are taken whole because
        // shifting 1u by 32 is undefined.
        result = bits < 32 ? value & ((1u << bits) - 1u) : value;
        memcpy(desc.lpSurface, saved, bytes);
        surface->Unlock(nullptr);
    }
    return result;
}

// A system-memory offscreen surface of 24- or 32-bit RGB, red in the high byte and blue in the
// low, with an alpha byte on top only for 4 bytes.
IDirectDrawSurface7* d3dtextr_create_surface_from_memory(int32_t height, int32_t width,
                                                         int32_t bytes_per_pixel)
{
    if (bytes_per_pixel != 3 && bytes_per_pixel != 4) {
        LOG_ERROR("Invalid byte_depth: %ld.  Acceptable values are 3 or 4.\n",
                  (long)bytes_per_pixel);
        return nullptr;
    }
    // Keeps width times height times 4 within int32_t; e.g. with height 1000 the widest accepted
    // is 536870.
    if (height <= 0 || width <= 0 || width > INT32_MAX / 4 / height) {
        LOG_ERROR("%s\n", "Could not allocate surface. Probably out of memory.");
        return nullptr;
    }
    // DirectDraw keeps the zeroed memory, so releasing the surface frees it.
    DDSURFACEDESC2 desc;
    d3dutil_init_surface_desc(&desc,
                              DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT,
                              DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN);
    desc.dwHeight = (DWORD)height;
    desc.dwWidth = (DWORD)width;
    // Rows are packed with no padding: 640 wide at 3 bytes gives a pitch of 1920.
    desc.lPitch = width * bytes_per_pixel;
    DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    format.dwFlags = bytes_per_pixel == 4 ? DDPF_RGB | DDPF_ALPHAPIXELS : (DWORD)DDPF_RGB;
    format.dwRGBBitCount = (DWORD)bytes_per_pixel * 8;
    format.dwRBitMask = 0xFF0000;
    format.dwGBitMask = 0xFF00;
    format.dwBBitMask = 0xFF;
    format.dwRGBAlphaBitMask = bytes_per_pixel == 4 ? 0xFF000000u : 0u;
    IDirectDrawSurface7* surface = nullptr;
    // Without a DirectDraw object the call is not made and the error path runs with
    // DDERR_NOTINITIALIZED.
    HRESULT result = d3dx_globals.ddraw
                         ? d3dx_globals.ddraw->CreateSurface(&desc, &surface, nullptr)
                         : DDERR_NOTINITIALIZED;
    if (FAILED(result)) {
        LOG_ERROR("%s\n", "Failed to CreateSurface.");
        d3dxframe_display_error(result);
        return nullptr;
    }
    return surface;
}

// Forgets all module state without releasing surfaces or freeing containers, so anything still
// listed is no longer reachable from here.
void d3dtextr_reset(void)
{
    d3dtexr_texture_container_list = nullptr;
    d3dtexr_texture_container_list_size = 0;
    d3dtextr_transparent_texture_list = nullptr;
    d3dtextr_transparent_texture_list_size = 0;
    d3dtextr_texture_id_counter = 0;
    d3dtextr_current_texture = nullptr;
    restore_directory[0] = '\0';
    failing_names.clear();
}
