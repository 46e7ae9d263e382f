#include "txtrload.h"

#include <cstdio>
#include <cstring>

#include "debug.h"
#include "file_io.h"
#include "heap.h"
#include "platform/d3d.h"
#include "str_util.h"

namespace {

// Where a PPM image is read from: an open file and its name, or bytes in
// memory.
struct ppm_source {
    FILE* file;
    const uint8_t* data;
    const uint8_t* end;
    const char* name;  // NULL in memory
};

// A picture no larger than the device's largest texture, as every image
// reader takes it, checked before anything is allocated for its pixels;
// else one line that names it and says why. `what` is the kind of picture.
bool fits_a_texture(const char* what, const char* name, long width, long height)
{
    if (width <= D3D_MAX_TEXTURE_SIZE && height <= D3D_MAX_TEXTURE_SIZE)
        return true;
    LOG_ERROR("The %s %s%s%s of %ld x %ld pixels is refused: the device's textures are at most "
              "%d x %d\n",
              what, name ? "'" : "", name ? name : "in memory", name ? "'" : "", width, height,
              D3D_MAX_TEXTURE_SIZE, D3D_MAX_TEXTURE_SIZE);
    return false;
}

int raw_char(ppm_source* source)
{
    if (source->file)
        return fgetc(source->file);
    return source->data < source->end ? *source->data++ : EOF;
}

// The next character, a comment ("#" to the end of its line) folded into
// the line end that closes it.
int txtrload_ppm_get_char(ppm_source* source)
{
    int c = raw_char(source);
    if (c == '#') {
        do
            c = raw_char(source);
        while (c != '\n' && c != '\r' && c != EOF);
    }
    return c;
}

// The next decimal number, modulo 65536; the character after it is consumed.
// 0 at the end of the source, before any digit.
int txtrload_ppm_get_int(ppm_source* source, uint16_t* value)
{
    int c;
    do
        c = txtrload_ppm_get_char(source);
    while (c != EOF && (c < '0' || c > '9'));
    if (c == EOF)
        return 0;
    uint16_t number = 0;
    for (; c >= '0' && c <= '9'; c = txtrload_ppm_get_char(source))
        number = (uint16_t)(number * 10 + (c - '0'));
    *value = number;
    return 1;
}

// "P6", width, height and maximum value (not used); afterwards the source
// stands at the first pixel byte. A header that ends before its three
// numbers fails.
int txtrload_ppm_read_header(ppm_source* source, uint16_t* width, uint16_t* height)
{
    uint16_t maximum = 0;
    if (raw_char(source) != 'P' || raw_char(source) != '6' ||
        !txtrload_ppm_get_int(source, width) || !txtrload_ppm_get_int(source, height) ||
        !txtrload_ppm_get_int(source, &maximum))
        return 0;
    int c;
    do
        c = raw_char(source);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c == EOF)
        return 1;  // no pixels: the pixel read fails
    if (source->file)
        ungetc(c, source->file);
    else
        --source->data;
    return 1;
}

// The bytes from the source's position to its end.
size_t bytes_left(const ppm_source* source)
{
    if (source->file)
        return (size_t)file_bytes_left(source->file);
    return (size_t)(source->end - source->data);
}

HRESULT load_ppm(ppm_source* source, HBITMAP* bitmap)
{
    uint16_t width, height;
    if (!txtrload_ppm_read_header(source, &width, &height) ||
        !fits_a_texture("PPM image", source->name, width, height))
        return E_FAIL;
    // Pixels the input cannot hold fail before a bitmap is made for them: a
    // header of a few bytes may claim 65535 x 65535.
    if ((size_t)width * height * 3 > bytes_left(source))
        return E_FAIL;
    // Bottom-up rows of 32 bits, zeroed when made.
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER),  width, height, 1, 32, BI_RGB,
                      (DWORD)width * height * 4, 4000,  4000,   0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, {});
    DeleteDC(dc);
    if (!made)  // a bitmap made has its bits
        return E_FAIL;
    uint8_t* pixel = (uint8_t*)bits;
    // The input holds every pixel (above).
    for (size_t i = 0; i < (size_t)width * height; ++i, pixel += 4) {
        int red = raw_char(source), green = raw_char(source), blue = raw_char(source);
        pixel[0] = (uint8_t)blue;
        pixel[1] = (uint8_t)green;
        pixel[2] = (uint8_t)red;
        pixel[3] = 0;
    }
    *bitmap = made;
    return 0;
}

// Why a side of a bitmap is not written, or NULL: it is a power of two from
// 2 up to the largest side the readers take back.
const char* side_fault(LONG value)
{
    if (value < 2 || (value & (value - 1)) != 0)
        return "not power of 2";
    return value > D3D_MAX_TEXTURE_SIZE ? "more than the device's largest texture" : nullptr;
}

}  // namespace

HRESULT txtrload_load_ppm_file(const char* file_name, HBITMAP* bitmap)
{
    if (!file_name || !bitmap)
        return E_INVALIDARG;
    LOG_NOTICE("Reading PPM '%s'\n", file_name);
    FILE* file = file_open(file_name, FILE_MODE_READ_BIN);
    if (!file)
        return DDERR_NOTFOUND;
    ppm_source source = {file, nullptr, nullptr, file_name};
    HRESULT result = load_ppm(&source, bitmap);
    file_close(file);
    return result;
}

HRESULT txtrload_load_ppm_from_memory(const uint8_t* data, size_t size, HBITMAP* bitmap)
{
    if (!data || !bitmap)
        return E_INVALIDARG;
    ppm_source source = {nullptr, data, data + size, nullptr};
    return load_ppm(&source, bitmap);
}

HRESULT txtrload_load_bmp_file(const char* name, HBITMAP* bitmap)
{
    if (!name || !bitmap)
        return E_INVALIDARG;
    LOG_NOTICE("Reading BMP '%s'\n", name);
    *bitmap = (HBITMAP)LoadImage(GetModuleHandle(nullptr), name, IMAGE_BITMAP, 0, 0,
                                 LR_CREATEDIBSECTION);
    if (!*bitmap)
        *bitmap = (HBITMAP)LoadImage(nullptr, name, IMAGE_BITMAP, 0, 0,
                                     LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    return *bitmap ? 0 : DDERR_NOTFOUND;
}

int SaveVKBFile(const char* bitmap_name, HBITMAP* colour_bitmap, HBITMAP* alpha_bitmap,
                const char* directory)
{
    REFUSE_NULL(bitmap_name, "SaveVKBFile", "bitmapname", 0);
    REFUSE_NULL(colour_bitmap, "SaveVKBFile", "pvkm", 0);
    REFUSE_NULL(directory, "SaveVKBFile", "directory", 0);
    LOG_NOTICE("Saving VKB file %s.\n", bitmap_name);
    BITMAP colour = {}, alpha = {};
    if (!GetObject(*colour_bitmap, sizeof colour, &colour)) {
        LOG_ERROR("Could not GetObject for bitmap %s.\n", bitmap_name);
        return 0;
    }
    // Each file pixel takes the first three bytes of its source pixel (GDI's
    // bitmaps have 24 or 32 bits a pixel).
    LONG colour_bytes = colour.bmPlanes * colour.bmBitsPixel / 8;
    if (const char* fault = side_fault(colour.bmWidth)) {
        LOG_ERROR("Bad bitmap width = %ld (%s) for '%s'\n", (long)colour.bmWidth, fault,
                  bitmap_name);
        return 0;
    }
    if (const char* fault = side_fault(colour.bmHeight)) {
        LOG_ERROR("Bad bitmap height = %ld (%s) for '%s'\n", (long)colour.bmHeight, fault,
                  bitmap_name);
        return 0;
    }
    if (alpha_bitmap && (!GetObject(*alpha_bitmap, sizeof alpha, &alpha) ||
                         alpha.bmWidth != colour.bmWidth || alpha.bmHeight != colour.bmHeight)) {
        LOG_ERROR("Bad alpha bitmap width = %ld for '%s'\n", (long)alpha.bmWidth, bitmap_name);
        return 0;
    }
    LONG alpha_bytes = alpha.bmPlanes * alpha.bmBitsPixel / 8;  // 0 without an alpha bitmap
    int32_t width = colour.bmWidth, height = colour.bmHeight;
    int32_t pitch = (alpha_bitmap ? 4 : 3) * width;
    uint8_t* pixels = (uint8_t*)MALLOC((size_t)height * (size_t)pitch);
    if (!pixels) {
        LOG_ERROR("Failed to allocate memory for vk_bitmap %s.\n", bitmap_name);
        return 0;
    }
    // Source rows lie bmWidthBytes apart (rows are padded to 4 bytes).
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* out = pixels + (size_t)r * pitch;
        const uint8_t* in = (const uint8_t*)colour.bmBits + (size_t)r * colour.bmWidthBytes;
        const uint8_t* in_alpha = alpha_bitmap ? (const uint8_t*)alpha.bmBits +
                                                     (size_t)r * alpha.bmWidthBytes
                                               : nullptr;
        for (int32_t c = 0; c < width; ++c) {
            const uint8_t* pixel = in + (size_t)c * colour_bytes;
            *out++ = pixel[0];
            *out++ = pixel[1];
            *out++ = pixel[2];
            if (in_alpha)
                *out++ = in_alpha[(size_t)c * alpha_bytes];
        }
    }

    char path[1024];
    const char* base = get_base_filename(bitmap_name);
    int ok = base && STR_CPY(path, sizeof path, directory) && STR_CAT(path, sizeof path, "\\") &&
             STR_CAT(path, sizeof path, base) && STR_CAT(path, sizeof path, ".vkb");
    if (!ok) {
        FREE(pixels);
        return 0;
    }
    LOG_NOTICE("Saving VKB '%s'\n", path);
    FILE* file = file_open(path, FILE_MODE_WRITE_BIN);
    if (!file) {
        LOG_ERROR("Unable to open file to save bitmap %s.\n", path);
        FREE(pixels);
        return 0;
    }
    char name[VKB_NAME_SIZE] = {};  // zero-padded, so files are reproducible
    snprintf(name, sizeof name, "%s", base);
    int32_t has_alpha = alpha_bitmap ? 1 : 0;
    ok = file_write(file, name, sizeof name) && file_write(file, &width, 4) &&
         file_write(file, &height, 4) && file_write(file, &pitch, 4) &&
         file_write(file, &has_alpha, 4) && file_write(file, pixels, height * pitch);
    ok = file_close(file) && ok;
    FREE(pixels);
    return ok ? 1 : 0;
}

vk_bitmap* LoadVKBFile(const char* file_name)
{
    REFUSE_NULL(file_name, "LoadVKBFile", "bitmapname", nullptr);
    LOG_NOTICE("Opening varnock format bitmap '%s'\n", file_name);
    FILE* file = file_open(file_name, FILE_MODE_READ_BIN);
    if (!file) {
        LOG_ERROR("Unable to open file to load bitmap %s.\n", file_name);
        return nullptr;
    }
    char name[VKB_NAME_SIZE];
    int32_t words[4];
    if (!file_read(file, name, sizeof name) || !file_read(file, words, sizeof words) ||
        !fits_a_texture("VKB bitmap", file_name, words[0], words[1])) {
        file_close(file);
        return nullptr;
    }
    name[sizeof name - 1] = '\0';
    vk_bitmap* bitmap = malloc_vk_bitmap(name);
    if (!bitmap) {
        LOG_ERROR("Unable to allocate memory for new bitmap %s.\n", file_name);
        file_close(file);
        return nullptr;
    }
    bitmap->vk_bitmap_width = words[0];
    bitmap->vk_bitmap_height = words[1];
    bitmap->vk_bitmap_pitch = words[2];
    bitmap->vk_bitmap_has_alpha = words[3];
    int32_t bytes = vk_bitmap_pixel_bytes(bitmap);
    if (bytes < 0 || bytes > file_bytes_left(file)) {
        LOG_ERROR("Bad VKB header in %s: width = %ld, height = %ld, pitch = %ld, has alpha = %ld\n",
                  file_name, (long)words[0], (long)words[1], (long)words[2], (long)words[3]);
        free_vk_bitmap(bitmap);
        file_close(file);
        return nullptr;
    }
    bitmap->vk_bitmap_pixels = (uint8_t*)MALLOC((size_t)bytes);
    if (!bitmap->vk_bitmap_pixels) {
        LOG_ERROR("Unable to allocate memory for new bitmap %s pixels.\n", file_name);
        free_vk_bitmap(bitmap);
        file_close(file);
        return nullptr;
    }
    int ok = file_read(file, bitmap->vk_bitmap_pixels, bytes);
    file_close(file);
    if (!ok) {
        free_vk_bitmap(bitmap);
        return nullptr;
    }
    LOG_NOTICE("%s\n", "Succeeded.");
    return bitmap;
}
