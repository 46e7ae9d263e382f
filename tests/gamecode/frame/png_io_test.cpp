/*
 * Tests the PNG reader through its two entry points: png_io_load_texture, which turns a file into
 * a device texture and reports its size and format, and png_io_read_png, which decodes an open
 * file into module globals such as png_io_row_pointers, png_io_channels and png_io_width. The
 * PngReader fixture writes the bytes to a file and resets every in/out argument before each load.
 * Its teardown releases the texture and checks that no decoded rows were left behind. After a
 * direct png_io_read_png, a test must call png_io_free_rows itself. Device calls and heap
 * allocations are made to fail on purpose, to check that a failure leaves no rows, objects or open
 * files behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "d3dtextr_dx7.h"
#include "heap.h"
#include "platform/d3d_record.h"
#include "png_io.h"
#include "test_support.h"
#include "texture_support.h"

namespace {

// Rows of 8-bit samples from pixels: RGB or RGBA, as stored in the file.
std::vector<std::string> rgb_rows(int width, const Pixels& pixels, bool alpha)
{
    std::vector<std::string> rows;
    // Steps through the flat pixel vector one image line at a time, so pixels.size() is taken to
    // be a whole number of rows of `width`.
    for (size_t i = 0; i < pixels.size(); i += (size_t)width) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[i + (size_t)x];
            // Splits an ARGB word into red, green and blue bytes in file order, with alpha
            // appended after them. For example, 0x80FF0000 with alpha gives FF 00 00 80.
            row += bytes_of({(int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF)});
            if (alpha)
                row += bytes_of({(int)(p >> 24)});
        }
        rows.push_back(row);
    }
    return rows;
}

PngLayout rgb_png(int width, int height, const Pixels& pixels, bool alpha)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    // These are the PNG colour types: 6 is RGB with alpha and 2 is plain RGB.
    layout.color_type = alpha ? 6 : 2;
    layout.rows = rgb_rows(width, pixels, alpha);
    return layout;
}

class PngReader : public TextureFrameTest {
protected:
    void TearDown() override
    {
        if (texture)
            texture->Release();
        // Every load, whether it passed or failed, must have released its row table by the time
        // the test ends.
        EXPECT_EQ(png_io_row_pointers, nullptr);
        TextureFrameTest::TearDown();
    }

    // Writes the file and loads it as the texture cache does.
    HRESULT load(const std::string& bytes, float gamma = 2.2f)
    {
        // Releasing the previous texture lets one test load several files in a row without leaking
        // textures.
        if (texture)
            texture->Release();
        texture = nullptr;
        std::string path = dir.write("image.png", bytes);
        // Each in/out argument is reset, so a value left by the previous load cannot leak into
        // this one.
        flags = 0;
        width = height = D3DX_DEFAULT;
        format = D3DX_SF_UNKNOWN;
        mipmaps = 0;
        return png_io_load_texture(device(), &flags, &width, &height, &format, nullptr, &texture,
                                   &mipmaps, path.c_str(), D3DX_FT_POINT, gamma);
    }

    IDirectDrawSurface7* texture = nullptr;
    DWORD flags = 0, width = 0, height = 0, mipmaps = 0;
    D3DX_SURFACEFORMAT format = D3DX_SF_UNKNOWN;
};

// All four pixels are opaque; the last mixes three distinct channel values, so a swapped channel
// order would show.
const Pixels four = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030};

}  // namespace

TEST_F(PngReader, ColourImagesLoadInTheMatchingLayout)
{
    const Pixels alpha = {0x80FF0000, 0x00000000, 0xFF0000FF, 0x40102030};
    PngLayout wide = rgb_png(2, 2, alpha, true);
    wide.bit_depth = 16;
    // A 16-bit sample of 0xABAB must come back as 0xAB, so this case expects the same pixels as
    // the 8-bit RGBA one.
    for (std::string& row : wide.rows) {  // each sample twice: 0xAB becomes 0xABAB
        std::string doubled;
        for (char sample : row)
            doubled += std::string(2, sample);
        row = doubled;
    }
    PngLayout interlaced = rgb_png(2, 2, four, false);
    interlaced.interlaced = true;
    struct Case {
        const char* what;
        PngLayout layout;
        Pixels expected;
        D3DX_SURFACEFORMAT format;
    } cases[] = {
        {"RGB", rgb_png(2, 2, four, false), four, D3DX_SF_X8R8G8B8},
        {"RGBA", rgb_png(2, 2, alpha, true), alpha, D3DX_SF_A8R8G8B8},
        {"RGBA, 16 bits a sample", wide, alpha, D3DX_SF_A8R8G8B8},
        {"RGB, interlaced", interlaced, four, D3DX_SF_X8R8G8B8},
    };
    // The descriptor count is taken once before the loop, so each case can show that its file was
    // closed.
    const int files = test_open_descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        ASSERT_EQ(load(png_file(c.layout)), S_OK);
        EXPECT_EQ(test_open_descriptors(), files) << "the file is closed";
        EXPECT_EQ(surface_pixels(texture), c.expected);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(width, 2u);
        EXPECT_EQ(height, 2u);
        EXPECT_EQ(log->notices(),
                  std::vector<std::string>{"opened " + dir.file("image.png") + " as PNG file."});
        EXPECT_TRUE(log->warnings().empty()) << "libpng was set up for what it reads";
    }
    // The last case read is the interlaced 8-bit one, and this global holds that value.
    EXPECT_EQ(png_io_bit_depth, 8);
}

TEST_F(PngReader, AnRgbImageWithATransparentColourGainsAlpha)
{
    PngLayout layout = rgb_png(2, 2, four, false);
    // The key 00FF00 matches only the second pixel, which becomes fully transparent (0x0000FF00)
    // while the others stay opaque. The added alpha switches the format to A8R8G8B8.
    layout.trans_red = 0x00, layout.trans_green = 0xFF, layout.trans_blue = 0x00;
    ASSERT_EQ(load(png_file(layout)), S_OK);
    EXPECT_EQ(format, (D3DX_SURFACEFORMAT)D3DX_SF_A8R8G8B8);
    EXPECT_EQ(surface_pixels(texture), (Pixels{0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0xFF102030}));
}

TEST_F(PngReader, GreyAndPaletteImagesAreRefused)
{
    PngLayout grey;
    grey.color_type = 0;
    grey.rows = {bytes_of({0x80})};
    PngLayout grey_key = grey;
    // For a grey image, the red field of the transparent colour carries the grey level of the key.
    grey_key.trans_red = 0x80;
    PngLayout grey_alpha;
    grey_alpha.color_type = 4;
    grey_alpha.rows = {bytes_of({0x80, 0xFF})};
    PngLayout palette;
    palette.color_type = 3;
    palette.palette = {0xFF0000, 0x00FF00};
    palette.rows = {bytes_of({1})};
    PngLayout palette_alpha = palette;
    palette_alpha.palette_alpha = bytes_of({0, 255});
    PngLayout grey_4_bits = grey;
    grey_4_bits.bit_depth = 4;
    grey_4_bits.rows = {bytes_of({0x80})};
    struct Case {
        const char* what;
        PngLayout layout;
        int color_type;
    } cases[] = {
        {"grey", grey, 0},
        {"grey with a transparent level", grey_key, 0},
        {"grey, 4 bits", grey_4_bits, 0},
        {"grey with alpha", grey_alpha, 4},
        {"palette", palette, 3},
        {"palette with transparency", palette_alpha, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        // Colour types 0, 3 and 4 (grey, palette, grey with alpha) are refused, and the error line
        // names the type.
        EXPECT_EQ(load(png_file(c.layout)), E_FAIL);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(log->errors(), std::vector<std::string>{"Unsupported color_type " +
                                                          std::to_string(c.color_type) + "."});
    }
}

TEST_F(PngReader, GammaFollowsTheFileAndTheScreen)
{
    PngLayout layout = rgb_png(1, 1, {0xFF808080}, false);
    // Passing a gamma of 0 leaves the screen gamma at 2.2. A file without a gamma chunk is read
    // with a file gamma of 0.45455.
    ASSERT_EQ(load(png_file(layout), 0.0f), S_OK);
    EXPECT_EQ(png_io_screen_gamma, 2.2);
    EXPECT_EQ(png_io_file_gamma, 0.45455);
    EXPECT_EQ(surface_pixels(texture), Pixels{0xFF808080});  // 2.2 x 0.45455 is about 1

    // A screen gamma of 1 darkens an untagged image; an sRGB one stays.
    ASSERT_EQ(load(png_file(layout), 1.0f), S_OK);
    // With file gamma 0.45455 and screen gamma 1, a sample is raised to the power 1/0.45455, about
    // 2.2. So 0x80 (0.502) becomes about 0.22, which is 0x38.
    EXPECT_LT(surface_pixels(texture)[0] & 0xFF, 0x50u);
    layout.srgb = true;
    ASSERT_EQ(load(png_file(layout), 1.0f), S_OK);
    // An sRGB chunk leaves the file gamma at 0 and the sample uncorrected, even with a screen
    // gamma of 1.
    EXPECT_EQ(png_io_file_gamma, 0.0);
    EXPECT_EQ(surface_pixels(texture), Pixels{0xFF808080});
    layout.srgb = false;
    // A gamma chunk of 1.0 against a screen of 1.0 gives an exponent of 1, so the sample stays
    // 0x80.
    layout.gamma = 1.0;
    ASSERT_EQ(load(png_file(layout), 1.0f), S_OK);
    EXPECT_EQ(png_io_file_gamma, 1.0);
    EXPECT_EQ(surface_pixels(texture), Pixels{0xFF808080});
}

// The reader hands on 8-bit samples, blue first, whatever the file holds:
// palettes looked up, samples of 1, 2 or 4 bits widened to full bytes, 16-bit
// ones cut, and a transparency chunk made an alpha channel.
TEST_F(PngReader, EveryColourTypeAndDepthIsReadAsByteSamplesBlueFirst)
{
    PngLayout palette;
    palette.color_type = 3;
    palette.width = 2;
    palette.palette = {0x102030, 0x405060};
    palette.rows = {bytes_of({1, 0})};
    PngLayout palette_2_bits = palette;
    palette_2_bits.bit_depth = 2;
    // At 2 bits a sample, 0x40 is 01 00 00 00, so the two pixels take palette indices 1 and 0.
    palette_2_bits.rows = {bytes_of({0x40})};  // 1, then 0
    PngLayout palette_alpha = palette;
    palette_alpha.palette_alpha = bytes_of({0x80, 0xFF});
    PngLayout grey_1_bit;
    grey_1_bit.color_type = 0;
    grey_1_bit.width = 2;
    grey_1_bit.bit_depth = 1;
    grey_1_bit.rows = {bytes_of({0x80})};  // 1, then 0
    PngLayout grey_4_bits = grey_1_bit;
    grey_4_bits.bit_depth = 4;
    // 4-bit samples A and 3 widen by repeating the nibble, giving 0xAA and 0x33.
    grey_4_bits.rows = {bytes_of({0xA3})};
    PngLayout grey_key = grey_1_bit;
    grey_key.bit_depth = 8;
    grey_key.rows = {bytes_of({0x40, 0x80})};
    // Grey 0x40 becomes alpha 0 and grey 0x80 becomes alpha 0xFF, so a second channel appears.
    grey_key.trans_red = 0x40;
    PngLayout grey_16_bits = grey_1_bit;
    grey_16_bits.bit_depth = 16;
    // 0xABCD is cut to 0xAB, not rounded to 0xAC, and 0x1234 is cut to 0x12.
    grey_16_bits.rows = {bytes_of({0xAB, 0xCD, 0x12, 0x34})};
    const struct {
        const char* what;
        PngLayout layout;
        int channels;
        std::string row;
    } cases[] = {
        {"palette", palette, 3, bytes_of({0x60, 0x50, 0x40, 0x30, 0x20, 0x10})},
        {"palette, 2 bits", palette_2_bits, 3, bytes_of({0x60, 0x50, 0x40, 0x30, 0x20, 0x10})},
        {"palette with transparency", palette_alpha, 4,
         bytes_of({0x60, 0x50, 0x40, 0xFF, 0x30, 0x20, 0x10, 0x80})},
        {"grey, 1 bit", grey_1_bit, 1, bytes_of({0xFF, 0x00})},
        {"grey, 4 bits", grey_4_bits, 1, bytes_of({0xAA, 0x33})},
        {"grey with a transparent level", grey_key, 2, bytes_of({0x40, 0x00, 0x80, 0xFF})},
        {"grey, 16 bits", grey_16_bits, 1, bytes_of({0xAB, 0x12})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngLayout layout = c.layout;
        layout.srgb = true;  // no gamma correction: the samples as they stand
        std::string path = dir.write("decoded.png", png_file(layout));
        FILE* file = fopen(path.c_str(), "rb");
        // On success the reader returns 1 and leaves the file open for the caller to close.
        ASSERT_EQ(png_io_read_png(file, 0, 2.2f), 1);
        fclose(file);
        EXPECT_EQ(png_io_channels, c.channels);
        ASSERT_NE(png_io_row_pointers, nullptr);
        EXPECT_EQ(std::string((const char*)png_io_row_pointers[0], c.row.size()), c.row);
        // Freeing the rows here keeps the next case and the teardown check starting from empty.
        png_io_free_rows();
    }
}

// A picture the device cannot take (no surface for it, a surface that will
// not lock, a texture that will not load) fails the load with its line and
// keeps neither rows nor device objects.
TEST_F(PngReader, ADeviceThatCannotTakeThePictureFailsTheLoadCleanly)
{
    const std::string bytes = png_file(rgb_png(2, 2, four, false));
    const struct {
        const char* call;
        HRESULT answer;
        const char* error;  // NULL: the device's own answer
    } cases[] = {
        {"DirectDraw.CreateSurface", DDERR_OUTOFMEMORY, "Failed to create matching surface."},
        {"Surface.Lock", DDERR_SURFACEBUSY, "Failed to Lock surface."},
        {"D3DXLoadTextureFromSurface", DDERR_OUTOFMEMORY, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The count of live device objects is taken per case, so each injected failure must
        // destroy whatever it created.
        const int objects = d3d_live_objects();
        log->clear();
        d3d_inject(c.call, c.answer, 0, 1);
        const HRESULT result = load(bytes);
        // Where no message is listed, the loader passes the device's own HRESULT back unchanged
        // instead of E_FAIL.
        EXPECT_EQ(result, c.error ? E_FAIL : c.answer);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(png_io_row_pointers, nullptr);
        EXPECT_EQ(d3d_live_objects(), objects);
        if (c.error) {
            EXPECT_TRUE(log->contains(c.error));
        }
    }
}

// A caller that read the signature itself says how many bytes of it it
// read, and the reader goes on from there.
TEST_F(PngReader, TheSignatureMayHaveBeenReadAlready)
{
    std::string path = dir.write("signed.png", png_file(rgb_png(2, 2, four, false)));
    // The block count is taken before both reads. It can only match at the end if the second read
    // released the first one's rows.
    const int64_t blocks = heap_live_blocks();
    // Read twice: the second read lets the first one's rows go.
    for (int time = 0; time < 2; ++time) {
        FILE* file = fopen(path.c_str(), "rb");
        char signature[8];
        ASSERT_EQ(fread(signature, 1, 8, file), 8u);
        // The 8 tells the reader that the signature has already been consumed from the stream.
        ASSERT_EQ(png_io_read_png(file, 8, 2.2f), 1);
        fclose(file);
    }
    EXPECT_EQ(png_io_width, 2u);
    EXPECT_EQ(png_io_height, 2u);
    EXPECT_TRUE(log->errors().empty());
    png_io_free_rows();
    EXPECT_EQ(heap_live_blocks(), blocks);
}

// What libpng only warns about (a damaged text chunk) does not keep the
// picture from loading; the warning is one line that names the file, and
// the next file, read without one, says nothing.
TEST_F(PngReader, AWarningOfLibpngIsOneLineAndTheNextFileHasNone)
{
    std::string good = png_file(rgb_png(2, 2, four, false));
    // A text chunk after the header, its check sum wrong.
    std::string text = std::string("\0\0\0\x05tEXtk\0abc", 13) + "\xDE\xAD\xBE\xEF";
    // Offset 33 is the 8-byte signature plus the 25-byte header chunk (4 length, 4 type, 13 data,
    // 4 CRC). The damaged chunk is therefore inserted right after the header.
    std::string damaged = good.substr(0, 33) + text + good.substr(33);
    log->clear();
    ASSERT_EQ(load(damaged), S_OK);
    EXPECT_EQ(surface_pixels(texture), four);
    ASSERT_EQ(log->warnings().size(), 1u);
    EXPECT_EQ(log->warnings()[0].rfind("libpng warning: " + dir.file("image.png") + ": ", 0), 0u)
        << log->warnings()[0];
    log->clear();
    ASSERT_EQ(load(good), S_OK);
    EXPECT_TRUE(log->warnings().empty()) << log->warnings()[0];
}

TEST_F(PngReader, CorruptAndMissingFilesFailCleanly)
{
    std::string good = png_file(rgb_png(2, 2, four, false));
    std::string flipped = good;
    // The end chunk is 12 bytes and the image data's CRC is 4 more. So 20 bytes from the end lands
    // 4 bytes into the compressed data before its CRC.
    flipped[flipped.size() - 20] ^= 0x55;  // inside the image data: its check fails
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a PNG", "GIF89a this is something else entirely"},
        {"cut inside the image data", good.substr(0, good.size() - 30)},
        {"cut before its end chunk", good.substr(0, good.size() - 12)},
        {"damaged image data", flipped},
        {"wider than any texture", png_claiming(rgb_png(1, 1, {0}, false), 20000, 1)},
        {"empty", ""},
    };
    const int files = test_open_descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.bytes), E_FAIL);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(png_io_row_pointers, nullptr);
        EXPECT_EQ(test_open_descriptors(), files) << "the file is closed";
    }
    log->clear();
    std::string missing = dir.file("missing.png");
    EXPECT_EQ(png_io_load_texture(device(), &flags, &width, &height, &format, nullptr, &texture,
                                  &mipmaps, missing.c_str(), D3DX_FT_POINT, 2.2f),
              E_FAIL);
    // A file that cannot be opened fails without logging any line at all.
    EXPECT_TRUE(log->lines().empty());
}

// The device's largest texture is the largest PNG taken: a pixel more either
// way, or a header of a few bytes that claims 16384 x 16384 pixels, is
// refused by its header, in one line that names the file and says why,
// before a row is allocated (the first allocation of the rows would fail).
TEST_F(PngReader, APictureLargerThanTheDevicesLargestTextureIsRefusedByItsHeader)
{
    const int most = D3D_MAX_TEXTURE_SIZE;
    const std::string wide = "Image width exceeds user limit in IHDR";
    const std::string tall = "Image height exceeds user limit in IHDR";
    const struct {
        int width, height;
        std::string file;
        std::string why;  // empty: taken
    } cases[] = {
        {most + 1, 1, "", wide},
        {1, most + 1, "", tall},
        {most, 1, "", ""},
        {1, most, "", ""},
        {16384, 16384, png_claiming(rgb_png(1, 1, {0xFF102030}, false), 16384, 16384),
         wide + "; " + tall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string file = c.file.empty()
                                     ? png_file(rgb_png(
                                           c.width, c.height,
                                           Pixels((size_t)c.width * c.height, 0xFF102030), false))
                                     : c.file;
        log->clear();
        ASSERT_EQ(load(file), c.why.empty() ? S_OK : E_FAIL);
        if (c.why.empty()) {
            EXPECT_EQ(width, (DWORD)c.width);
            EXPECT_EQ(height, (DWORD)c.height);
            continue;
        }
        EXPECT_EQ(texture, nullptr);
        const std::string line = "The image '" + dir.file("image.png") +
                                 "' is refused: libpng: " + c.why + "; Invalid IHDR data";
        EXPECT_EQ(log->errors(), std::vector<std::string>{line});
        EXPECT_EQ(log->lines().size(), 1u) << "one line, no warning beside it";
        // The loader clears the file name after its read, so a later direct read has no name to
        // report.
        EXPECT_EQ(png_io_file_name, nullptr) << "the loader's name is not kept past its read";

        // Read without the loader, the file is named by whatever the caller
        // set, or not at all.
        FILE* read = fopen(dir.file("image.png").c_str(), "rb");
        // Failing the very first allocation proves the header was refused before any row was
        // allocated; if the reader had tried, the fault would have fired.
        heap_fail_nth_allocation(1);
        log->clear();
        EXPECT_EQ(png_io_read_png(read, 0, 2.2f), 0);  // closes the file
        EXPECT_FALSE(heap_fault_fired()) << "no row was allocated";
        // Passing 0 turns the injected failure off again.
        heap_fail_nth_allocation(0);
        EXPECT_EQ(log->errors(), std::vector<std::string>{"The image '(unnamed)' is refused: "
                                                          "libpng: " +
                                                          c.why + "; Invalid IHDR data"});
    }
}

TEST_F(PngReader, EachFailingAllocationOfTheRowsIsRefusedWithoutALeak)
{
    Pixels pixels(16 * 16, 0xFF204060);
    std::string path = dir.write("rows.png", png_file(rgb_png(16, 16, pixels, true)));
    int swept = heap_failure_sweep([&] {
        FILE* file = fopen(path.c_str(), "rb");
        int read = png_io_read_png(file, 0, 2.2f);  // closes the file when it fails
        // Only a successful read leaves the file open; on failure the reader has already closed
        // it.
        if (read)
            fclose(file);
        // A read counts as whole only if it succeeded, produced rows, and has all sixteen of them.
        bool whole = read && png_io_row_pointers && png_io_height == 16;
        png_io_free_rows();
        return whole;
    });
    // One allocation for the row table plus one for each of the 16 rows.
    EXPECT_EQ(swept, 17) << "the row table and its sixteen rows";
}

TEST_F(PngReader, TheCacheTriesTheNextExtensionAfterARefusedPng)
{
    PngLayout grey;
    grey.color_type = 0;
    grey.rows = {bytes_of({0x80})};
    dir.write("grey.png", png_file(grey));
    dir.write("grey.tga", tga_image(1, 1, 24, false, 0, {0xFF405060}));
    dir.write("colour.png",
              png_file(rgb_png(2, 2, {0x80FF0000, 0xFF000000, 0xFF000000, 0xFF000000}, true)));
    char grey_name[] = "Grey";
    // grey.png is refused for its colour type, so the cache goes on to grey.tga under the same
    // name.
    texture_container* container = d3dtextr_load_texture(grey_name, dir.path().c_str(), nullptr);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(surface_pixels(container->texture_container_surface), Pixels{0xFF405060});
    EXPECT_TRUE(log->contains("Loaded Texture " + dir.path() + "\\grey.tga."));

    char colour_name[] = "colour";
    container = d3dtextr_load_texture(colour_name, dir.path().c_str(), nullptr);
    ASSERT_NE(container, nullptr);
    // The first pixel's alpha of 0x80 makes the container report alpha.
    EXPECT_EQ(container->texture_container_has_alpha, 1);
    // Cleaning up the cache releases the textures both loads left in it.
    d3dtextr_cleanup();
}
