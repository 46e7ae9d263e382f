// Device-independent bitmaps: made in memory, loaded from BMP files,
// described and deleted.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d_internal.h"
#include "platform/gdi.h"
#include "platform/image_file.h"

// The object behind each HBITMAP made here. The handle is a pointer to this struct. `bits` is the
// same buffer that `description.bmBits` points at. The struct owns that buffer, and
// gdi_bitmap_delete frees it.
struct platform_bitmap {
    BITMAP description;
    uint8_t* bits;
};

namespace {

std::vector<HBITMAP>& bitmaps()
{
    static std::vector<HBITMAP>* made = new std::vector<HBITMAP>();  // lives for the whole run
    return *made;
}

// Searches the list of bitmaps one by one and returns the handle's index, or -1. A handle that was
// never made here, or was already deleted, gives -1, so gdi_bitmap_delete and GetObject turn it
// away.
long find(HGDIOBJ object)
{
    std::vector<HBITMAP>& made = bitmaps();
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i] == object)
            return (long)i;
    return -1;
}

HBITMAP make_bitmap(LONG width, LONG height, WORD bits_per_pixel)
{
    if (width <= 0 || height <= 0 || width > GDI_MAX_BITMAP_SIZE || height > GDI_MAX_BITMAP_SIZE ||
        (bits_per_pixel != 24 && bits_per_pixel != 32))
        return nullptr;
    // Each row is padded to a whole 32-bit word. For example, width 3 at 24 bits gives (72 + 31) /
    // 32 * 4 = 12 bytes.
    LONG stride = (width * bits_per_pixel + 31) / 32 * 4;
    // The size is computed in size_t and the memory comes back zero-filled. The width and height
    // were already capped at GDI_MAX_BITMAP_SIZE above.
    uint8_t* bits = (uint8_t*)calloc((size_t)stride * (size_t)height, 1);
    if (!bits)
        return nullptr;
    // These are BITMAP's fields in order: type 0, width, height, bytes per row, one plane, bits
    // per pixel, and the pixel pointer.
    HBITMAP bitmap = new platform_bitmap{{0, width, height, stride, 1, bits_per_pixel, bits}, bits};
    bitmaps().push_back(bitmap);
    // This is matched by d3d_live_add(-1) in gdi_bitmap_delete.
    d3d_live_add(1);
    return bitmap;
}

}  // namespace

bool gdi_bitmap_delete(HGDIOBJ object)
{
    long index = find(object);
    if (index < 0)
        return false;
    HBITMAP bitmap = bitmaps()[(size_t)index];
    // The handle leaves the list before its memory is freed, so find never returns a freed handle.
    bitmaps().erase(bitmaps().begin() + index);
    free(bitmap->bits);
    delete bitmap;
    d3d_live_add(-1);
    return true;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD)
{
    const BITMAPINFOHEADER* header = info ? &info->bmiHeader : nullptr;
    // If the call is refused, the function returns at once, and `*bits` keeps whatever the caller
    // had put in it.
    if (FAILED(d3d_call("GDI.CreateDIBSection", "%d %d %u", header ? (int)header->biWidth : 0,
                        header ? (int)header->biHeight : 0, header ? header->biBitCount : 0)))
        return nullptr;
    if (bits)
        *bits = nullptr;
    // INT32_MIN is turned away because negating it would overflow. A negative height only gives
    // the size; whether rows run top-down is not kept.
    if (!header || usage != DIB_RGB_COLORS || header->biCompression != BI_RGB ||
        header->biPlanes != 1 || header->biHeight == INT32_MIN)
        return nullptr;
    HBITMAP bitmap = make_bitmap(header->biWidth,
                                 header->biHeight < 0 ? -header->biHeight : header->biHeight,
                                 header->biBitCount);
    // `*bits` is set only when a bitmap was made. After the cleared pointer above, every later
    // failure leaves it null.
    if (bitmap && bits)
        *bits = bitmap->bits;
    return bitmap;
}

int GetObject(HGDIOBJ object, int size, void* buffer)
{
    long index = find(object);
    // The buffer must hold a whole BITMAP. On success the return value is the number of bytes
    // copied.
    if (index < 0 || !buffer || size < (int)sizeof(BITMAP))
        return 0;
    memcpy(buffer, &bitmaps()[(size_t)index]->description, sizeof(BITMAP));
    return (int)sizeof(BITMAP);
}

HANDLE LoadImage(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags)
{
    if (FAILED(d3d_call("GDI.LoadImage", "%s 0x%x", name ? name : "(null)", flags)))
        return nullptr;
    if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE))
        return nullptr;
    platform_image image;
    if (FAILED(platform_image_load(name, PLATFORM_IMAGE_BMP, &image)))
        return nullptr;
    const platform_image_level& level = image.levels[0];
    // The bitmap always has 32 bits per pixel, so each row is exactly width * 4 bytes, with no
    // padding.
    HBITMAP bitmap = make_bitmap((LONG)level.width, (LONG)level.height, 32);
    // The loop also checks `bitmap`, so if make_bitmap fails the copy is skipped, but the image is
    // still freed below.
    for (DWORD y = 0; bitmap && y < level.height; ++y) {
        // Bottom-up: the image's last row is the bitmap's first.
        size_t stride = (size_t)bitmap->description.bmWidthBytes;
        // With a height of 3, image row 0 lands in bitmap row 2, and image row 2 in row 0.
        uint8_t* row = bitmap->bits + (size_t)(level.height - 1 - y) * stride;
        for (DWORD x = 0; x < level.width; ++x) {
            DWORD argb = level.argb[(size_t)y * level.width + x];
            // Each pixel is written as blue, green and red bytes. The fourth byte is always 0, so
            // the image's alpha is dropped.
            row[4 * x] = (uint8_t)argb;
            row[4 * x + 1] = (uint8_t)(argb >> 8);
            row[4 * x + 2] = (uint8_t)(argb >> 16);
            row[4 * x + 3] = 0;
        }
    }
    // The pixels were copied, so the bitmap does not depend on the image freed here.
    platform_image_free(&image);
    return bitmap;
}
