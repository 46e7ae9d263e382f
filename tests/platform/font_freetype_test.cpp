// The FreeType font back-end behind the GDI calls: font files through the
// path resolver, the fallback face, sizes and metrics, and text drawn into a
// surface's own pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform_support.h"

namespace {

const char mono_font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

HFONT make_font(int height, const char* face)
{
    return CreateFont(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                      VARIABLE_PITCH | FF_SWISS, face);
}

class FreeTypeFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        platform_font_use(&platform_font_freetype_ops);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &ddraw, nullptr), S_OK);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = 124;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 80;
        desc.dwHeight = 32;
        ASSERT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), S_OK);
        ASSERT_EQ(surface->GetDC(&dc), S_OK);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        start_dir = here;
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(start_dir.c_str()), 0);
        if (dc)
            surface->ReleaseDC(dc);
        if (surface)
            surface->Release();
        if (ddraw)
            ddraw->Release();
        platform_font_use(nullptr);
        EXPECT_EQ(d3d_live_objects(), 0);
    }

    TEXTMETRIC metrics_of(HFONT font)
    {
        TEXTMETRIC metrics = {};
        EXPECT_NE(SelectObject(dc, font), nullptr);
        EXPECT_TRUE(GetTextMetrics(dc, &metrics));
        return metrics;
    }

    IDirectDraw7* ddraw = nullptr;
    IDirectDrawSurface7* surface = nullptr;
    HDC dc = nullptr;
    std::string start_dir;
};

TEST_F(FreeTypeFont, TextLandsInTheSurfacesPixelsInItsColour)
{
    HFONT font = make_font(24, "gamefont.ttf");  // not added: the fallback face
    ASSERT_NE(font, nullptr);
    ASSERT_NE(SelectObject(dc, font), nullptr);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOut(dc, 4, 2, 0, nullptr, "Hi", 2, nullptr));
    int full = 0, outside = 0, other_hue = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 80; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == RGB(0, 0, 0))
                continue;
            if (x < 4 || x >= 40 || y < 2 || y >= 2 + 24)
                ++outside;
            if (GetGValue(c) != 0 || GetBValue(c) != 0)
                ++other_hue;
            else if (GetRValue(c) == 255)
                ++full;
        }
    EXPECT_GT(full, 40);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(other_hue, 0);
    DeleteObject(font);
}

TEST_F(FreeTypeFont, FaceHeightsAreCellHeights)
{
    for (int height : {16, 24, 30, 38}) {
        HFONT font = make_font(height, "gamefont.ttf");
        ASSERT_NE(font, nullptr);
        TEXTMETRIC metrics = metrics_of(font);
        EXPECT_NEAR(metrics.tmHeight, height, 1) << height;
        EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, metrics.tmHeight) << height;
        EXPECT_GT(metrics.tmAveCharWidth, height / 3) << height;
        EXPECT_LT(metrics.tmAveCharWidth, height) << height;
        EXPECT_EQ(metrics.tmWeight, FW_BOLD);
        DeleteObject(font);
    }
}

// The game's font file is found case-blind in the working directory; the
// (proportional) fallback face stands in when it is missing or removed.
TEST_F(FreeTypeFont, AddedFontFilesAreUsedUntilRemoved)
{
    TempDir dir;
    std::filesystem::copy_file(mono_font, dir.file("GameFont.TTF"));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // What is no font file is refused, a named pipe at once, and nothing of
    // it stays open.
    dir.fifo("pipe.ttf");
    dir.write("text.ttf", "no font");
    dir.write("folder.ttf/x", "");
    const int files = test_open_descriptors();
    for (const char* name : {"missing.ttf", "pipe.ttf", "text.ttf", "folder.ttf"})
        EXPECT_EQ(AddFontResource(name), 0) << name;
    EXPECT_EQ(test_open_descriptors(), files);
    ASSERT_EQ(AddFontResource("gamefont.ttf"), 1);

    HFONT mono = make_font(24, "gamefont.ttf");
    TEXTMETRIC metrics = metrics_of(mono);
    EXPECT_EQ(metrics.tmAveCharWidth, metrics.tmMaxCharWidth) << "the monospaced file";
    HFONT by_family = make_font(24, "DejaVu Sans Mono");
    metrics = metrics_of(by_family);
    EXPECT_EQ(metrics.tmAveCharWidth, metrics.tmMaxCharWidth) << "by family name";

    // An added file that became a named pipe is not waited on either.
    std::filesystem::rename(dir.file("GameFont.TTF"), dir.file("kept.ttf"));
    dir.fifo("GameFont.TTF");
    HFONT in_place_of_pipe = make_font(24, "gamefont.ttf");
    metrics = metrics_of(in_place_of_pipe);
    EXPECT_LT(metrics.tmAveCharWidth, metrics.tmMaxCharWidth) << "the fallback face";

    EXPECT_TRUE(RemoveFontResource("gamefont.ttf"));
    EXPECT_FALSE(RemoveFontResource("gamefont.ttf"));
    HFONT fallback = make_font(24, "gamefont.ttf");
    metrics = metrics_of(fallback);
    EXPECT_LT(metrics.tmAveCharWidth, metrics.tmMaxCharWidth) << "the fallback face";

    d3d_inject("Font.Create", E_FAIL, 0, 1);
    EXPECT_EQ(make_font(24, "gamefont.ttf"), nullptr);
    for (HFONT font : {mono, by_family, in_place_of_pipe, fallback})
        DeleteObject(font);
}

// The pixels of a surface as levels of red: 0 none, 1 part, 2 full.
std::vector<std::string> red_rows(HDC dc, int width, int height)
{
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            int red = GetRValue(GetPixel(dc, x, y));
            row += red == 0 ? '0' : red == 255 ? '2' : '1';
        }
        rows.push_back(row);
    }
    return rows;
}

// The inked rows (or, turned, columns) of a picture, from the first inked
// to the last.
std::vector<std::string> inked(std::vector<std::string> rows)
{
    while (!rows.empty() && rows.front().find_first_not_of('0') == std::string::npos)
        rows.erase(rows.begin());
    while (!rows.empty() && rows.back().find_first_not_of('0') == std::string::npos)
        rows.pop_back();
    return rows;
}

std::vector<std::string> turned(const std::vector<std::string>& rows)
{
    std::vector<std::string> columns(rows.empty() ? 0 : rows[0].size());
    for (const std::string& row : rows)
        for (size_t x = 0; x < row.size(); ++x)
            columns[x] += row[x];
    return columns;
}

class FreeTypeText : public FreeTypeFont {
protected:
    void SetUp() override
    {
        FreeTypeFont::SetUp();
        ASSERT_EQ(AddFontResource(mono_font), 1);
        font = make_font(24, mono_font);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(SelectObject(dc, font), nullptr);
        SetTextColor(dc, RGB(255, 0, 0));
    }
    void TearDown() override
    {
        DeleteObject(font);
        RemoveFontResource(mono_font);
        FreeTypeFont::TearDown();
    }
    void clear(DWORD argb = 0)
    {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 80; ++x)
                SetPixel(dc, x, y, RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
    }
    std::vector<std::string> draw(const char* text, int x, int y)
    {
        clear();
        EXPECT_TRUE(ExtTextOut(dc, x, y, 0, nullptr, text, (UINT)strlen(text), nullptr));
        return red_rows(dc, 80, 32);
    }
    int advance(const char* text)
    {
        SIZE size = {};
        EXPECT_TRUE(GetTextExtentPoint32(dc, text, (int)strlen(text), &size));
        return size.cx;
    }

    HFONT font = nullptr;
};

// Hinted, the letters keep their whole symmetric shape: I reads the same
// upside down, H the same mirrored, to the last pixel row and column.
TEST_F(FreeTypeText, LettersKeepTheirWholeShape)
{
    std::vector<std::string> letter = inked(draw("I", 5, 2));
    ASSERT_GT(letter.size(), 10u);
    EXPECT_EQ(letter, std::vector<std::string>(letter.rbegin(), letter.rend()));
    std::vector<std::string> columns = inked(turned(draw("H", 5, 2)));
    ASSERT_GT(columns.size(), 6u);
    EXPECT_EQ(columns, std::vector<std::string>(columns.rbegin(), columns.rend()));
}

// A text is its letters side by side, each a pen's advance after the last;
// the advances add up.
TEST_F(FreeTypeText, TextIsItsLettersSideBySide)
{
    int h = advance("H");
    EXPECT_GT(h, 8);
    EXPECT_EQ(advance("Hi"), h + advance("i"));
    EXPECT_EQ(advance(""), 0);
    std::vector<std::string> whole = draw("Hi", 3, 2);
    draw("H", 3, 2);
    ASSERT_TRUE(ExtTextOut(dc, 3 + h, 2, 0, nullptr, "i", 1, nullptr));
    EXPECT_EQ(red_rows(dc, 80, 32), whole);
    // Only the characters counted are drawn, whatever follows them.
    draw("!", 3, 2);
    EXPECT_EQ(draw("Hi!", 3, 2) == whole, false);
    clear();
    ASSERT_TRUE(ExtTextOut(dc, 3, 2, 0, nullptr, "Hi!", 2, nullptr));
    EXPECT_EQ(red_rows(dc, 80, 32), whole);
    // A space inks nothing and is drawn all the same.
    std::vector<std::string> blank = draw(" ", 3, 2);
    EXPECT_TRUE(inked(blank).empty());
}

// Text over the surface's edges is cut there: what shows is what the same
// text shows inside a larger surface.
TEST_F(FreeTypeText, TextOverTheEdgesIsCut)
{
    std::vector<std::string> inside = draw("Hi", 20, 6);
    struct {
        int dx, dy;
    } moves[] = {{-25, -10}, {45, 12}, {-22, 10}, {50, -9}};
    for (const auto& m : moves) {
        std::vector<std::string> moved = draw("Hi", 20 + m.dx, 6 + m.dy);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 80; ++x) {
                int from_x = x - m.dx, from_y = y - m.dy;
                bool inside_picture = from_x >= 0 && from_x < 80 && from_y >= 0 && from_y < 32;
                char expected = inside_picture ? inside[from_y][from_x] : '0';
                ASSERT_EQ(moved[y][x], expected) << m.dx << "," << m.dy << " at " << x << "," << y;
            }
    }
}

// The coverage blends the text's colour over what was there, channel by
// channel, and keeps the pixel's own alpha.
TEST_F(FreeTypeText, CoverageBlendsTheColourOverThePixel)
{
    IDirectDrawSurface7* tinted = nullptr;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 40;
    desc.dwHeight = 32;
    desc.ddpfPixelFormat = {32,        DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF,
                            0xFF000000};
    ASSERT_EQ(ddraw->CreateSurface(&desc, &tinted, nullptr), S_OK);
    DDSURFACEDESC2 locked = {};
    locked.dwSize = 124;
    ASSERT_EQ(tinted->Lock(nullptr, &locked, 0, nullptr), S_OK);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x)
            ((DWORD*)((uint8_t*)locked.lpSurface + y * locked.lPitch))[x] = 0x400000FF;
    tinted->Unlock(nullptr);
    HDC tinted_dc = nullptr;
    ASSERT_EQ(tinted->GetDC(&tinted_dc), S_OK);
    SelectObject(tinted_dc, font);
    SetTextColor(tinted_dc, RGB(255, 0, 0));
    EXPECT_TRUE(TextOut(tinted_dc, 2, 2, "Wm", 2));
    tinted->ReleaseDC(tinted_dc);
    ASSERT_EQ(tinted->Lock(nullptr, &locked, 0, nullptr), S_OK);
    int blended = 0, covered = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x) {
            DWORD pixel = ((DWORD*)((uint8_t*)locked.lpSurface + y * locked.lPitch))[x];
            EXPECT_EQ(pixel >> 24, 0x40u) << x << "," << y;
            EXPECT_EQ((pixel >> 8) & 0xFF, 0u) << x << "," << y;
            EXPECT_EQ(((pixel >> 16) & 0xFF) + (pixel & 0xFF), 255u) << x << "," << y;
            blended += ((pixel >> 16) & 0xFF) > 0 && ((pixel >> 16) & 0xFF) < 255;
            covered += ((pixel >> 16) & 0xFF) == 255;
        }
    tinted->Unlock(nullptr);
    EXPECT_GT(blended, 20);
    EXPECT_GT(covered, 20);
    tinted->Release();
}

// The context's own font is the regular fallback face, 16 pixels high; a
// height of 0 asks for it too.
TEST_F(FreeTypeFont, TheContextsOwnFontIsTheRegularFaceSixteenHigh)
{
    TEXTMETRIC own = {};
    ASSERT_TRUE(GetTextMetrics(dc, &own));
    EXPECT_EQ(own.tmWeight, FW_NORMAL);
    EXPECT_GE(own.tmHeight, 16);
    for (int height : {16, 0}) {
        HFONT regular = CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                   VARIABLE_PITCH | FF_SWISS, "");
        TEXTMETRIC metrics = metrics_of(regular);
        EXPECT_EQ(metrics.tmHeight, own.tmHeight) << height;
        EXPECT_EQ(metrics.tmAscent, own.tmAscent) << height;
        EXPECT_EQ(metrics.tmAveCharWidth, own.tmAveCharWidth) << height;
        DeleteObject(regular);
    }
    // One pixel is a face of one pixel, not the context's own.
    HFONT tiny = make_font(1, "gamefont.ttf");
    EXPECT_LT(metrics_of(tiny).tmHeight, 8);
    d3d_inject("Font.Metrics", E_FAIL, 0, 1);
    EXPECT_FALSE(GetTextMetrics(dc, &own));
    d3d_inject("Font.Draw", E_FAIL, 0, 1);
    EXPECT_FALSE(TextOut(dc, 0, 0, "x", 1));
    DeleteObject(tiny);
}

// Bold asked of a face that has no bold is made bold, a pixel wider; from
// 600 on a weight is bold; a bold face is used as it is.
TEST_F(FreeTypeFont, BoldIsMadeWhereTheFaceHasNone)
{
    const char* regular_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_EQ(AddFontResource(regular_file), 1);
    auto width_of = [&](int weight, const char* face) {
        HFONT font = CreateFont(24, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                VARIABLE_PITCH | FF_SWISS, face);
        TEXTMETRIC metrics = metrics_of(font);
        SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 80; ++x)
                SetPixel(dc, x, y, 0);
        ExtTextOut(dc, 2, 2, 0, nullptr, "lll", 3, nullptr);
        int ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 80; ++x)
                ink += GetRValue(GetPixel(dc, x, y));
        DeleteObject(font);
        return std::make_pair(metrics.tmAveCharWidth, ink);
    };
    auto regular = width_of(FW_NORMAL, regular_file);
    auto made_bold = width_of(600, regular_file);
    EXPECT_EQ(made_bold.first, regular.first + 1);
    EXPECT_GT(made_bold.second, regular.second + regular.second / 4) << "thicker strokes";
    // The fallback: the bold face from 600 on, the regular one below.
    auto fallback_bold = width_of(600, "none.ttf");
    EXPECT_EQ(fallback_bold.first, width_of(FW_BOLD, "none.ttf").first);
    EXPECT_LT(width_of(599, "none.ttf").first, fallback_bold.first);
    EXPECT_TRUE(RemoveFontResource(regular_file));
}

// A font file added twice is there until removed twice.
TEST_F(FreeTypeFont, AFontFileAddedTwiceStaysUntilRemovedTwice)
{
    ASSERT_EQ(AddFontResource(mono_font), 1);
    ASSERT_EQ(AddFontResource(mono_font), 1);
    EXPECT_TRUE(RemoveFontResource(mono_font));
    HFONT mono = make_font(24, mono_font);
    TEXTMETRIC metrics = metrics_of(mono);
    EXPECT_EQ(metrics.tmAveCharWidth, metrics.tmMaxCharWidth) << "still the monospaced file";
    DeleteObject(mono);
    EXPECT_TRUE(RemoveFontResource(mono_font));
    EXPECT_FALSE(RemoveFontResource(mono_font));
    d3d_record_start();
    HFONT gone = make_font(24, mono_font);
    metrics = metrics_of(gone);
    EXPECT_LT(metrics.tmAveCharWidth, metrics.tmMaxCharWidth) << "the fallback face";
    DeleteObject(gone);
    EXPECT_EQ(d3d_record_count_of("Font.Destroy"), 1);
    EXPECT_EQ(AddFontResource(nullptr), 0);
    d3d_inject("Font.AddResource", E_FAIL, 0, 1);
    EXPECT_EQ(AddFontResource(mono_font), 0);
    d3d_inject("Font.RemoveResource", E_FAIL, 0, 1);
    EXPECT_FALSE(RemoveFontResource(mono_font));
}

}  // namespace
