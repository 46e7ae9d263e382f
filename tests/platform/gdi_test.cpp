// The graphics-device calls: fonts and text through the font interface (here
// its recording back-end, which measures every face half as wide as high),
// device contexts of surfaces and of memory, single pixels, and bitmaps made
// in memory and loaded from BMP files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform_support.h"

namespace {

// Builds a font of the given height and weight, with every other field at its default. Each font
// it makes counts as one live device object until DeleteObject. It returns null when the font
// back-end's creation fails.
HFONT make_font(int height, int weight)
{
    return CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                      VARIABLE_PITCH | FF_SWISS, "Game Face");
}

// A 4 x 3 surface of 32-bit pixels in the program's memory, and its context.
class Gdi : public ::testing::Test {
protected:
    // Resets platform state first and notes the live object count, so TearDown can show that each
    // test freed what it made. The surface wraps `memory` rather than holding pixels of its own,
    // which lets the pixel test read bytes straight from the array. The context is taken last
    // because it needs the surface.
    void SetUp() override
    {
        test_reset_state();
        live = d3d_live_objects();
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &ddraw, nullptr), S_OK);
        DDSURFACEDESC2 desc = {};
        // 124 is the size of DDSURFACEDESC2, which the surface call expects in dwSize.
        desc.dwSize = 124;
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE |
                       DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 4;
        desc.dwHeight = 3;
        // 16 bytes a row is 4 pixels of 4 bytes with no padding. Row y therefore starts at y * 16,
        // and the 3 rows fill the 48 bytes of `memory`.
        desc.lPitch = 16;
        desc.lpSurface = memory;
        // 32 bits with the red, green and blue masks from the high byte down. On a little-endian
        // machine a pixel's bytes lie blue, green, red, then an unused byte, which is how the
        // pixel test reads them.
        desc.ddpfPixelFormat = {32, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        ASSERT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), S_OK);
        ASSERT_EQ(surface->GetDC(&dc), S_OK);
    }
    // Undoes SetUp in reverse: context, then surface, then device object, each only if SetUp got
    // that far. It then checks that the live count is back where the test began, which catches
    // fonts, bitmaps and contexts left undeleted.
    void TearDown() override
    {
        if (dc)
            surface->ReleaseDC(dc);
        if (surface)
            surface->Release();
        if (ddraw)
            ddraw->Release();
        EXPECT_EQ(d3d_live_objects(), live);
    }
    // Searches the record from index 0 and again from just after each hit, keeping the text of the
    // last hit. An empty string means no record began with `prefix`. With Font.Draw records at 2
    // and 5, it returns the one at 5.
    std::string last_record(const char* prefix)
    {
        std::string found;
        for (int i = d3d_record_find(prefix, 0); i >= 0; i = d3d_record_find(prefix, i + 1))
            found = d3d_record_get(i);
        return found;
    }

    // Zeroed, so every pixel that is never written reads as black.
    uint8_t memory[3 * 16] = {};
    IDirectDraw7* ddraw = nullptr;
    IDirectDrawSurface7* surface = nullptr;
    HDC dc = nullptr;
    int live = 0;
};

// The context's own font is 16 high, ascent 13 plus descent 3, and its average width is half its
// height, 8; "abc" therefore measures 3 x 8 = 24 wide. The font of height -20 gives a 20-high cell
// split 16 and 4, with width 10, so "abcd" is 40 wide.
TEST_F(Gdi, FontsMeasureByTheirHeightAndTheContextsOwnFontIsSixteenHigh)
{
    TEXTMETRIC metrics = {};
    ASSERT_TRUE(GetTextMetrics(dc, &metrics));
    EXPECT_EQ(metrics.tmHeight, 16);
    EXPECT_EQ(metrics.tmAscent, 13);
    EXPECT_EQ(metrics.tmDescent, 3);
    EXPECT_EQ(metrics.tmAveCharWidth, 8);
    EXPECT_EQ(metrics.tmMaxCharWidth, 16);
    EXPECT_EQ(metrics.tmWeight, FW_NORMAL);
    SIZE size = {};
    ASSERT_TRUE(GetTextExtentPoint32(dc, "abc", 3, &size));
    EXPECT_EQ(size.cx, 24);
    EXPECT_EQ(size.cy, 16);

    // A negative height asks for the same cell height.
    int before = d3d_live_objects();
    HFONT font = make_font(-20, FW_BOLD);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(d3d_live_objects(), before + 1);
    // SelectObject returns what the context held before. The first time that is the context's own
    // font; when the same font is selected again, it is that font itself.
    HGDIOBJ previous = SelectObject(dc, font);
    EXPECT_NE(previous, nullptr) << "the context's own font";
    EXPECT_NE(previous, (HGDIOBJ)font);
    EXPECT_EQ(SelectObject(dc, font), (HGDIOBJ)font);
    ASSERT_TRUE(GetTextMetrics(dc, &metrics));
    EXPECT_EQ(metrics.tmHeight, 20);
    EXPECT_EQ(metrics.tmAscent, 16);
    EXPECT_EQ(metrics.tmDescent, 4);
    EXPECT_EQ(metrics.tmAveCharWidth, 10);
    EXPECT_EQ(metrics.tmMaxCharWidth, 20);
    EXPECT_EQ(metrics.tmWeight, FW_BOLD);
    ASSERT_TRUE(GetTextExtentPoint32(dc, "abcd", 4, &size));
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 20);
    // A null string with a count of zero measures 0 wide and succeeds, while the same pointer with
    // a count of 1 fails below.
    ASSERT_TRUE(GetTextExtentPoint32(dc, nullptr, 0, &size));
    EXPECT_EQ(size.cx, 0);

    // What is not a font, or no context, selects nothing.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), nullptr);
    EXPECT_EQ(SelectObject(nullptr, font), nullptr);
    // A negative count fails here, although TextOut in the next test takes -1 as nothing to draw.
    EXPECT_FALSE(GetTextExtentPoint32(dc, "ab", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32(dc, nullptr, 1, &size));
    EXPECT_FALSE(GetTextExtentPoint32(dc, "ab", 2, nullptr));
    EXPECT_FALSE(GetTextMetrics(nullptr, &metrics));
    EXPECT_FALSE(GetTextMetrics(dc, nullptr));
    // One injection of two failures is expected to fail both calls below, so measuring an extent
    // also goes through Font.Metrics.
    d3d_inject("Font.Metrics", E_FAIL, 0, 2);
    EXPECT_FALSE(GetTextMetrics(dc, &metrics));
    EXPECT_FALSE(GetTextExtentPoint32(dc, "ab", 2, &size));

    // Recording starts here so that the count below sees only this deletion's Font.Destroy.
    d3d_record_start();
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(d3d_record_count_of("Font.Destroy"), 1);
    EXPECT_EQ(d3d_live_objects(), before);
    EXPECT_FALSE(DeleteObject(font)) << "deleted once";
    // A stock brush is not one of the fonts or bitmaps made here, yet deleting it reports success.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    // With font creation failing, CreateFont returns null and leaves no live object behind.
    d3d_inject("Font.Create", E_FAIL, 0, 1);
    EXPECT_EQ(make_font(20, FW_NORMAL), nullptr);
    EXPECT_EQ(d3d_live_objects(), before);
}

// The Font.Draw record holds, in order, a first field, then x, y, the text colour, and the text
// cut to its count. The first field is 0 with the context's own font and 20 once the font made 20
// high is selected. RGB(0x10, 0x20, 0x30) is recorded as 0x302010 because RGB puts red in the
// lowest byte.
TEST_F(Gdi, TextIsDrawnAtItsPlaceInTheContextsColour)
{
    HFONT font = make_font(20, FW_NORMAL);
    d3d_record_start();
    EXPECT_TRUE(TextOut(dc, 5, 6, "Hi", 2)) << "the context's own font";
    EXPECT_EQ(last_record("Font.Draw"), "Font.Draw 0 5 6 0x000000 Hi");
    SelectObject(dc, font);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0)) << "black at first";
    EXPECT_EQ(SetTextColor(dc, RGB(0x10, 0x20, 0x30)), RGB(1, 2, 3));
    // SetBkMode returns the mode it replaced; a fresh context starts OPAQUE.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_TRUE(ExtTextOut(dc, -3, 7, 0, nullptr, "Hello", 4, nullptr));
    EXPECT_EQ(last_record("Font.Draw"), "Font.Draw 20 -3 7 0x302010 Hell");
    EXPECT_TRUE(TextOut(dc, 1, 2, "Hi", -1)) << "nothing to draw";
    EXPECT_EQ(last_record("Font.Draw"), "Font.Draw 20 1 2 0x302010 ");
    EXPECT_TRUE(ExtTextOut(dc, 1, 2, 0, nullptr, nullptr, 0, nullptr));
    // Counted here so the two failing calls below can be shown to record no draw: a null string
    // with a nonzero count, and no context at all.
    int draws = d3d_record_count_of("Font.Draw");
    EXPECT_FALSE(ExtTextOut(dc, 1, 2, 0, nullptr, nullptr, 1, nullptr));
    EXPECT_FALSE(TextOut(nullptr, 1, 2, "Hi", 2));
    EXPECT_EQ(d3d_record_count_of("Font.Draw"), draws);
    // When the back-end's draw fails, TextOut fails too.
    d3d_inject("Font.Draw", E_FAIL, 0, 1);
    EXPECT_FALSE(TextOut(dc, 1, 2, "Hi", 2));
    // With no context, SetTextColor returns CLR_INVALID and SetBkMode returns 0, instead of a
    // previous value.
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
    DeleteObject(font);
}

// AddFontResource reports one font added for a name, and 0 for no name or when the back-end fails.
// RemoveFontResource gives the matching TRUE or FALSE.
TEST_F(Gdi, FontFilesAreAddedAndRemovedByName)
{
    EXPECT_EQ(AddFontResource("gamefont.ttf"), 1);
    EXPECT_EQ(AddFontResource(nullptr), 0);
    EXPECT_TRUE(RemoveFontResource("gamefont.ttf"));
    EXPECT_FALSE(RemoveFontResource(nullptr));
    d3d_inject("Font.AddResource", E_FAIL, 0, 1);
    d3d_inject("Font.RemoveResource", E_FAIL, 0, 1);
    EXPECT_EQ(AddFontResource("gamefont.ttf"), 0);
    EXPECT_FALSE(RemoveFontResource("gamefont.ttf"));
}

// Pixel (3, 2) starts at byte 2 * 16 + 3 * 4 = 44, and pixel (1, 0) at byte 4. SetPixel returns
// the colour it stored, which here is exactly the one asked for.
TEST_F(Gdi, PixelsAreReadAndWrittenInsideTheSurfaceOnly)
{
    EXPECT_EQ(SetPixel(dc, 3, 2, RGB(0x11, 0x22, 0x33)), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(SetPixel(dc, 1, 0, RGB(0x44, 0x55, 0x66)), RGB(0x44, 0x55, 0x66));
    // Blue, green, red and alpha bytes at the pixel's own place.
    EXPECT_EQ(memory[2 * 16 + 12], 0x33);
    EXPECT_EQ(memory[2 * 16 + 13], 0x22);
    EXPECT_EQ(memory[2 * 16 + 14], 0x11);
    // Byte 4 is the blue of pixel (1, 0) and byte 6 is its red.
    EXPECT_EQ(memory[4], 0x66);
    EXPECT_EQ(memory[6], 0x44);
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    // One step past each edge: x runs 0 to 3 and y runs 0 to 2, so -1, 4 and 3 all fall outside.
    struct {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}};
    for (const auto& at : outside) {
        EXPECT_EQ(GetPixel(dc, at.x, at.y), CLR_INVALID) << at.x << "," << at.y;
        EXPECT_EQ(SetPixel(dc, at.x, at.y, 0), CLR_INVALID) << at.x << "," << at.y;
    }
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
}

// A compatible context counts as one live object but has no surface, so the pixel calls return
// CLR_INVALID and TextOut fails. It goes away only through DeleteDC, which refuses both the
// surface's context and null.
TEST_F(Gdi, AMemoryContextHasNoPixelsNorTextAndIsDeletedItself)
{
    int before = d3d_live_objects();
    HDC memory_dc = CreateCompatibleDC(dc);
    ASSERT_NE(memory_dc, nullptr);
    EXPECT_EQ(d3d_live_objects(), before + 1);
    EXPECT_EQ(GetPixel(memory_dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(memory_dc, 0, 0, 0), CLR_INVALID);
    EXPECT_FALSE(TextOut(memory_dc, 0, 0, "Hi", 2));
    EXPECT_FALSE(DeleteDC(dc)) << "a surface's context goes back through ReleaseDC";
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_TRUE(DeleteDC(memory_dc));
    EXPECT_EQ(d3d_live_objects(), before);
}

// Fills the header of an uncompressed BITMAPINFO of one plane. Palette, image size and resolutions
// stay zero, and the tests change single fields from here.
BITMAPINFO bitmap_info(LONG width, LONG height, WORD bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// 24-bit rows of 5 pixels take 15 bytes, rounded up to 16, so the 3 rows hold 48 zeroed bytes.
// 32-bit rows of 3 pixels take 12 bytes, which is already a multiple of four.
TEST_F(Gdi, BitmapsHoldZeroedRowsPaddedToFourBytes)
{
    int before = d3d_live_objects();
    BITMAPINFO info = bitmap_info(5, 3, 24);
    void* bits = nullptr;
    HBITMAP first = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(d3d_live_objects(), before + 1);
    BITMAP description;
    ASSERT_EQ(GetObject(first, sizeof description, &description), (int)sizeof description);
    EXPECT_EQ(description.bmType, 0);
    EXPECT_EQ(description.bmWidth, 5);
    EXPECT_EQ(description.bmHeight, 3);
    EXPECT_EQ(description.bmWidthBytes, 16);
    EXPECT_EQ(description.bmPlanes, 1);
    EXPECT_EQ(description.bmBitsPixel, 24);
    EXPECT_EQ(description.bmBits, bits);
    EXPECT_EQ(std::string((const char*)bits, 48), std::string(48, '\0'));

    // Top-down rows (a negative height) make a bitmap of that height.
    info = bitmap_info(3, -2, 32);
    // A null pointer for the bits is accepted; the bitmap is still made, but the caller gets no
    // pointer to its pixels.
    HBITMAP second = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(GetObject(second, sizeof description, &description), (int)sizeof description);
    EXPECT_EQ(description.bmHeight, 2);
    EXPECT_EQ(description.bmWidthBytes, 12);
    // GetObject returns 0 for a buffer one byte short of BITMAP, for a null buffer, for a deleted
    // bitmap and for a handle that is not a bitmap.
    EXPECT_EQ(GetObject(second, sizeof description - 1, &description), 0);
    EXPECT_EQ(GetObject(second, sizeof description, nullptr), 0);
    EXPECT_EQ(GetObject(dc, sizeof description, &description), 0) << "not a bitmap";

    // Each is deleted once, the other staying.
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_FALSE(DeleteObject(second));
    EXPECT_EQ(GetObject(second, sizeof description, &description), 0);
    ASSERT_EQ(GetObject(first, sizeof description, &description), (int)sizeof description);
    EXPECT_EQ(description.bmWidth, 5);
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_EQ(d3d_live_objects(), before);
}

// Only uncompressed RGB colours of one plane at 24 or 32 bits are made. Usage 1 asks for palette
// indices. A height of INT32_MIN is refused because it has no positive counterpart to flip to.
TEST_F(Gdi, BitmapsOfAnotherKindAreRefused)
{
    struct {
        const char* what;
        UINT usage;
        DWORD compression;
        WORD planes, bits;
        LONG height;
    } cases[] = {
        {"palette usage", 1, BI_RGB, 1, 24, 2},
        {"bit fields", DIB_RGB_COLORS, BI_BITFIELDS, 1, 32, 2},
        {"two planes", DIB_RGB_COLORS, BI_RGB, 2, 24, 2},
        {"16 bits", DIB_RGB_COLORS, BI_RGB, 1, 16, 2},
        {"8 bits", DIB_RGB_COLORS, BI_RGB, 1, 8, 2},
        {"the height without a positive", DIB_RGB_COLORS, BI_RGB, 1, 24, INT32_MIN},
    };
    int before = d3d_live_objects();
    for (const auto& c : cases) {
        BITMAPINFO info = bitmap_info(2, c.height, c.bits);
        info.bmiHeader.biCompression = c.compression;
        info.bmiHeader.biPlanes = c.planes;
        // Set to a non-null value first, so the check below shows that a refusal writes null to
        // the caller's pointer.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, c.usage, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    BITMAPINFO info = bitmap_info(2, 2, 24);
    // A well-formed request also fails when the creation call itself is made to fail.
    d3d_inject("GDI.CreateDIBSection", E_FAIL, 0, 1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(d3d_live_objects(), before);
}

// A BMP file becomes a 32-bit bitmap with its bottom row first, blue, green,
// red and a zero byte to a pixel.
TEST_F(Gdi, BmpFilesLoadAsBottomUpBitmaps)
{
    // The file is written as Splash.bmp and loaded as SPLASH.BMP, so the lookup must match the
    // name regardless of case. The list gives the top row first. The loaded bits hold the row
    // 0xA0B0C0, 0xD0E0F0, 0x010203 first, each pixel as blue, green, red with the 0xFF alpha
    // replaced by zero, at 12 bytes a row for 3 pixels.
    TempDir dir;
    std::string path = dir.write(
        "Splash.bmp",
        bmp_image(3, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203}));
    HANDLE loaded = LoadImage(nullptr, dir.file("SPLASH.BMP").c_str(), IMAGE_BITMAP, 0, 0,
                              LR_LOADFROMFILE);
    ASSERT_NE(loaded, nullptr);
    BITMAP description;
    ASSERT_EQ(GetObject(loaded, sizeof description, &description), (int)sizeof description);
    EXPECT_EQ(description.bmWidth, 3);
    EXPECT_EQ(description.bmHeight, 2);
    EXPECT_EQ(description.bmBitsPixel, 32);
    EXPECT_EQ(description.bmWidthBytes, 12);
    const uint8_t* bits = (const uint8_t*)description.bmBits;
    const uint8_t expected[24] = {0xC0, 0xB0, 0xA0, 0, 0xF0, 0xE0, 0xD0, 0, 0x03, 0x02, 0x01, 0,
                                  0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0};
    EXPECT_EQ(std::memcmp(bits, expected, sizeof expected), 0);
    EXPECT_TRUE(DeleteObject(loaded));

    // Only a bitmap from a file that is there.
    EXPECT_EQ(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadImage(nullptr, path.c_str(), 1, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImage(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImage(nullptr, dir.file("none.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
              nullptr);
    d3d_inject("GDI.LoadImage", E_FAIL, 0, 1);
    EXPECT_EQ(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

}  // namespace
