// The image file decoders: every layout of TGA, BMP and DDS they take comes
// out as the picture it holds (top row first, 0xAARRGGBB), with its levels,
// its alpha and the format it reports; everything they refuse is refused with
// one line that names the file and says why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "image_writers.h"
#include "platform/d3d.h"
#include "platform/image_file.h"
#include "platform/path.h"
#include "platform/report.h"
#include "platform_support.h"

namespace {

// Error lines reported by the platform, shared by the sink below and the fixture. SetUp and each
// load clear it, so it holds only the current load's lines.
std::vector<std::string> errors;

// Keeps only error reports and drops every other kind, so that a refusal can be required to
// produce exactly one line.
void keep_errors(platform_report_kind kind, const char*, long, const char* text)
{
    if (kind == PLATFORM_REPORT_ERROR)
        errors.push_back(text);
}

// Each test decodes files written into its own temporary directory into one reused image. The
// report sink is installed in SetUp and removed in TearDown.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        errors.clear();
        platform_set_report_sink(keep_errors);
    }
    void TearDown() override
    {
        // Frees whatever the last load left. The image starts zeroed, so this also runs safely
        // when nothing was loaded.
        platform_image_free(&image);
        platform_set_report_sink(nullptr);
        test_reset_state();
    }

    // Decodes `bytes` as the file "picture"; the lines of earlier loads go.
    HRESULT load(const std::string& bytes, platform_image_kind kind = PLATFORM_IMAGE_ANY)
    {
        // Freed first because `image` is reused from load to load and would otherwise keep the
        // previous levels.
        platform_image_free(&image);
        errors.clear();
        // Every load writes the same name, which has no extension. With PLATFORM_IMAGE_ANY, only
        // the file's first bytes choose the decoder.
        path = dir.write("picture", bytes);
        return platform_image_load(path.c_str(), kind, &image);
    }
    Pixels pixels(int index = 0) const
    {
        // Copies width x height words of the level, top row first. The product is taken in size_t
        // so that large levels do not overflow int.
        const platform_image_level& level = image.levels[index];
        return Pixels(level.argb, level.argb + (size_t)level.width * level.height);
    }
    // Loads `bytes`, expected refused with the one line that begins with `why`.
    void expect_refused(const std::string& bytes, const std::string& why,
                        platform_image_kind kind = PLATFORM_IMAGE_ANY)
    {
        // A refusal returns D3DXERR_INVALIDFILEFORMAT, leaves no levels and reports one line. Only
        // the start of that line is compared, so a `why` may stop short of the whole reason, as
        // some cases below do.
        EXPECT_EQ(load(bytes, kind), D3DXERR_INVALIDFILEFORMAT);
        EXPECT_EQ(image.level_count, 0);
        ASSERT_EQ(errors.size(), 1u);
        const std::string line = "The image '" + path + "' is refused: " + why;
        EXPECT_EQ(errors[0].substr(0, line.size()), line);
    }

    TempDir dir;
    std::string path;
    platform_image image = {};
};

// Three by two, top row first. The last entry has channels of unequal value, so a swapped red and
// blue would show.
const Pixels six = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808040};

// Writes `value` as four little-endian bytes over bytes offset to offset + 3, which must already
// exist. For example, put_word(b, 22, (uint32_t)-2) turns a BMP height field into -2.
void put_word(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = (char)(value >> (8 * i));
}

// Shorthand for a run of 32-bit values as ImageBytes writes them; halves below does the same for
// 16-bit values.
std::string words(std::initializer_list<uint32_t> values)
{
    return ImageBytes().words(values).bytes();
}

std::string halves(std::initializer_list<uint16_t> values)
{
    return ImageBytes().halves(values).bytes();
}

// A BMP with an info header of `header_size` bytes (40 and more; `tail` is
// what it holds past the first 40), then `between` (palette or masks), then
// `pixels`, which begin right after.
struct Bmp {
    int32_t width = 2, height = 2;
    int bits = 24;
    uint32_t compression = 0, colours_used = 0, header_size = 40;
    std::string tail, between, pixels;

    // Lays out the 14-byte file header ("BM", file size, a zero reserved word, pixel offset) and
    // the first 40 bytes of the info header. Then come the rest of the header, the bytes between,
    // and the pixels. The pixel offset is 14 + header_size + between.size(), which is 54 for a
    // plain 40-byte header with nothing between.
    std::string bytes() const
    {
        uint32_t offset = 14 + header_size + (uint32_t)between.size();
        ImageBytes out;
        out.raw("BM").word(offset + (uint32_t)pixels.size()).word(0).word(offset);
        out.word(header_size).word((uint32_t)width).word((uint32_t)height);
        // Planes 1, then the bit count, the compression and the size of the pixel bytes.
        out.half(1).half((uint16_t)bits).word(compression).word((uint32_t)pixels.size());
        // Resolutions of 0, the colour count used (0 leaves it to the bit count), and an
        // important-colour count of 0.
        out.word(0).word(0).word(colours_used).word(0);
        // The tail is cut or zero-padded to header_size - 40 bytes, so the header always has its
        // stated size.
        std::string rest = tail;
        rest.resize(header_size - 40, '\0');
        return out.raw(rest).raw(between).raw(pixels).bytes();
    }
};

// The 18 bytes of a TGA header.
std::string tga_header(int type, int width, int height, int bits, int descriptor)
{
    // Byte by byte: ID length 0, no colour map, then the image type; five zero colour-map bytes; x
    // and y origin 0; width and height; bits per pixel and the descriptor. In the descriptor, 0x20
    // puts the top row first, 0x10 stores rows right to left, and the low four bits count alpha
    // bits.
    return ImageBytes()
        .raw(bytes_of({0, 0, type}))
        .raw(std::string(5, '\0'))
        .half(0)
        .half(0)
        .half((uint16_t)width)
        .half((uint16_t)height)
        .raw(bytes_of({bits, descriptor}))
        .bytes();
}

std::string bgr(uint32_t argb)
{
    // Three bytes, blue then green then red, with alpha dropped: 0xFF102030 gives 30 20 10.
    return bytes_of({(int)(argb & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb >> 16 & 0xFF)});
}

}  // namespace

// Each file holds the 3 x 2 picture in one layout. 32-bit and 16-bit pixels keep alpha only when
// the descriptor counts alpha bits; without them alpha becomes 0xFF, which is why the alpha and
// bits16 lists come out opaque in those cases.
TEST_F(ImageFiles, TgaFilesDecodeInEveryLayoutTheyCome)
{
    const Pixels grey = {0xFF101010, 0xFF101010, 0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040};
    const Pixels alpha = {0x80FF0000, 0x00000000, 0xFF0000FF, 0x40404040, 0x40404040, 0x40404040};
    const Pixels opaque = {0xFFFF0000, 0xFF000000, 0xFF0000FF, 0xFF404040, 0xFF404040, 0xFF404040};
    const Pixels bits16 = {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF, 0xFF000000, 0x00080808};
    const Pixels bits16_opaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                  0xFFFFFFFF, 0xFF000000, 0xFF080808};
    // 15 bits per pixel: the top bit is never alpha.
    std::string bits15 = tga_image(3, 2, 16, false, 0x21, bits16);
    // Byte 16 is bits per pixel. Setting it to 15 over the same 16-bit data must give the opaque
    // picture.
    bits15[16] = 15;
    // An image ID of three bytes lies between the header and the pixels.
    std::string with_id = tga_image(3, 2, 24, false, 0, six);
    // Byte 0 is the ID length; the three ID bytes go right after the 18-byte header.
    with_id[0] = 3;
    with_id.insert(18, "id!");
    // A colour map on a true-colour image is skipped.
    std::string with_map = tga_image(3, 2, 24, false, 0, six);
    // Byte 1 marks a colour map, bytes 5 and 6 give its length of 2, and byte 7 its entry size of
    // 24 bits, so 2 x 3 = 6 map bytes follow the header. Image type 2 is still true colour, so
    // those bytes are skipped.
    with_map[1] = 1;
    with_map[5] = 2, with_map[7] = 24;
    with_map.insert(18, std::string(6, '\x55'));
    // Right to left: each row is stored the other way round.
    Pixels mirrored = {six[2], six[1], six[0], six[5], six[4], six[3]};
    struct Case {
        const char* what;
        std::string bytes;
        Pixels expected;
        bool alpha;
    } cases[] = {
        {"24 bits, bottom row first", tga_image(3, 2, 24, false, 0, six), six, false},
        {"24 bits, run-length, top row first", tga_image(3, 2, 24, true, 0x20, six), six, false},
        {"24 bits, right to left", tga_image(3, 2, 24, false, 0x10, mirrored), six, false},
        {"32 bits with alpha, run-length", tga_image(3, 2, 32, true, 0x28, alpha), alpha, true},
        {"32 bits without alpha bits", tga_image(3, 2, 32, false, 0x20, alpha), opaque, false},
        {"grey", tga_image(3, 2, 8, false, 0, grey), grey, false},
        {"grey, run-length", tga_image(3, 2, 8, true, 0, grey), grey, false},
        {"16 bits with one alpha bit", tga_image(3, 2, 16, false, 0x21, bits16), bits16, true},
        {"16 bits without alpha bits", tga_image(3, 2, 16, false, 0x20, bits16), bits16_opaque,
         false},
        {"15 bits", bits15, bits16_opaque, false},
        {"an image ID", with_id, six, false},
        {"an unused colour map", with_map, six, false},
    };
    // Open descriptors are counted once, so each load can be checked to close its file.
    const int files_before = test_open_descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.bytes), D3D_OK);
        EXPECT_EQ(test_open_descriptors(), files_before) << "the file is closed once read";
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(image.level_count, 1);
        EXPECT_EQ(image.levels[0].width, 3u);
        EXPECT_EQ(image.levels[0].height, 2u);
        EXPECT_EQ(pixels(), c.expected);
        EXPECT_EQ(image.has_alpha, c.alpha);
        // A picture without alpha reports X8R8G8B8, and one with alpha reports A8R8G8B8.
        EXPECT_EQ(image.format, c.alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
    }
}

// A packet byte with its top bit set repeats the one pixel after it (low seven bits + 1) times, so
// 0x83 gives four of `a`. Without that bit, the byte is followed by that many raw pixels, so 0x01
// brings b and c. Runs cross row ends. In the bottom-first file, the four `a` fill the bottom row
// and start the top one, which then reads a, b, c.
TEST_F(ImageFiles, TgaRunsGoOnIntoTheNextRowAndTheLeastBytesAreEnough)
{
    // 3 x 2, top row first: a repeated run of four pixels fills the first row
    // and the first of the second, a raw run of two the rest.
    const uint32_t a = 0xFF102030, b = 0xFF405060, c = 0xFF708090;
    ASSERT_EQ(load(tga_header(10, 3, 2, 24, 0x20) + bytes_of({0x83}) + bgr(a) + bytes_of({0x01}) +
                   bgr(b) + bgr(c)),
              D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{a, a, a, a, b, c}));
    // Bottom row first, the same packets.
    ASSERT_EQ(load(tga_header(10, 3, 2, 24, 0) + bytes_of({0x83}) + bgr(a) + bytes_of({0x01}) +
                   bgr(b) + bgr(c)),
              D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{a, b, c, a, a, a}));

    // 128 grey pixels in one packet of two bytes; 129 in two packets.
    ASSERT_EQ(load(tga_header(11, 128, 1, 8, 0) + bytes_of({0xFF, 0x40})), D3D_OK);
    EXPECT_EQ(pixels(), Pixels(128, 0xFF404040));
    ASSERT_EQ(load(tga_header(11, 129, 1, 8, 0) + bytes_of({0xFF, 0x40, 0x00, 0x80})), D3D_OK);
    Pixels expected(129, 0xFF404040);
    expected.back() = 0xFF808080;
    EXPECT_EQ(pixels(), expected);
}

// The entry sizes come from tga_mapped_cases; the extra file afterwards checks the highest index a
// pixel can hold.
TEST_F(ImageFiles, ColourMappedTgaTakesEveryEntrySize)
{
    for (const tga_mapped_case& c : tga_mapped_cases()) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.file), D3D_OK);
        EXPECT_EQ(pixels(), c.pixels);
        EXPECT_EQ(image.has_alpha, c.alpha);
        EXPECT_EQ(image.format, c.alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
    }
    // The last entry a pixel value reaches is 255.
    ASSERT_EQ(
        load(tga_mapped_image(1, 1, 1, 255, 24, bytes_of({1, 2, 3, 4, 5, 6}), 0, bytes_of({255}))),
        D3D_OK);
    // The map begins at entry 255 and holds two entries, so the 8-bit value 255 selects the first.
    // Its bytes 1, 2, 3, read as blue, green, red, give 0xFF030201. The second entry, 256, lies
    // beyond what any pixel value can name.
    EXPECT_EQ(pixels(), Pixels{0xFF030201});
}

TEST_F(ImageFiles, BrokenTgaFilesAreRefusedWithALineThatSaysWhy)
{
    // Built with a map, then byte 1 clears the map type, leaving a colour-mapped image type with
    // no map.
    std::string mapped_type0 = tga_mapped_image(1, 1, 1, 0, 24, bytes_of({1, 2, 3}), 0, "\0");
    mapped_type0[1] = 0;
    // A true-colour image whose byte 1 claims colour map type 2.
    std::string map_type2 = tga_image(3, 2, 24, false, 0, six);
    map_type2[1] = 2;
    const std::string map = bytes_of({1, 2, 3, 4, 5, 6});  // two 24-bit entries
    // How the cases below are built. "colour map cut short" keeps 23 bytes: the 18-byte header and
    // 5 of the 6 map bytes. "pixels cut short by a byte" keeps 17 of the 18 pixel bytes. 0x84
    // repeats 5 grey pixels of the 6 needed, 0x86 repeats seven, and 0xFF asks for 128. Raw packet
    // 0x01 needs two 3-byte pixels but has one. With the map starting at entry 5 and holding two
    // entries, only values 5 and 6 lie inside it.
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"empty", "", "the TGA header is cut short (0 bytes)"},
        {"header cut short", tga_header(2, 1, 1, 24, 0).substr(0, 17),
         "the TGA header is cut short (17 bytes)"},
        {"an unknown type", tga_header(4, 1, 1, 24, 0) + "abc",
         "TGA image type 4 is not taken (1, 2, 3, 9, 10 and 11 are)"},
        {"true colour of 12 bits", tga_header(2, 1, 1, 12, 0) + "abc",
         "a TGA of image type 2 with 12 bits per pixel is not taken"},
        {"grey of 16 bits", tga_header(3, 1, 1, 16, 0) + "abc",
         "a TGA of image type 3 with 16 bits per pixel is not taken"},
        {"grey run-length of 24 bits", tga_header(11, 1, 1, 24, 0) + "abcd",
         "a TGA of image type 11 with 24 bits per pixel is not taken"},
        {"mapped of 16 bits", tga_header(1, 1, 1, 16, 0) + "abc",
         "a TGA of image type 1 with 16 bits per pixel is not taken"},
        {"colour map type 2", map_type2, "TGA colour map type 2 with image type 2 is not taken"},
        {"mapped without a map", mapped_type0, "TGA colour map type 0 with image type 1"},
        {"a map of 8-bit entries", tga_mapped_image(1, 1, 1, 0, 8, bytes_of({1, 2}), 0, "\0"),
         "a TGA colour map of 8-bit entries is not taken (15, 16, 24 and 32 are)"},
        {"no width", tga_header(2, 0, 2, 24, 0) + "abc", "a TGA of 0 x 2 pixels is not taken"},
        {"no height", tga_header(2, 2, 0, 24, 0) + "abc", "a TGA of 2 x 0 pixels is not taken"},
        {"wider than the device's textures", tga_header(3, 2049, 1, 8, 0),
         "a TGA of 2049 x 1 pixels is not taken: the device's textures are at most 2048 x 2048"},
        {"taller than the device's textures", tga_header(3, 1, 2049, 8, 0),
         "a TGA of 1 x 2049 pixels is not taken: the device's textures are at most 2048 x 2048"},
        {"colour map cut short", tga_mapped_image(1, 1, 1, 0, 24, map, 0, "").substr(0, 23),
         "the TGA colour map is cut short"},
        {"pixels cut short by a byte", tga_image(3, 2, 24, false, 0, six).substr(0, 18 + 17),
         "the TGA's pixels are cut short"},
        {"no packets", tga_header(10, 3, 2, 24, 0), "the TGA's run-length packets end before"},
        {"a packet short of the last pixel", tga_header(11, 3, 2, 8, 0) + bytes_of({0x84, 1}),
         "the TGA's run-length packets end before its last pixel"},
        {"a last packet without its pixel", tga_header(11, 3, 2, 8, 0) + bytes_of({0x84, 1, 0x80}),
         "the TGA's pixels are cut short"},
        {"a run past the last pixel", tga_header(10, 3, 2, 24, 0) + bytes_of({0xFF, 1, 2, 3}),
         "a TGA run of 128 pixels goes past the last pixel"},
        {"a run one past the last pixel", tga_header(11, 3, 2, 8, 0) + bytes_of({0x86, 1, 0x80, 1}),
         "a TGA run of 7 pixels goes past the last pixel"},
        {"a raw packet cut short", tga_header(10, 2, 1, 24, 0) + bytes_of({0x01, 1, 2, 3}),
         "the TGA's pixels are cut short"},
        {"a pixel before the map", tga_mapped_image(1, 1, 1, 5, 24, map, 0, bytes_of({4})),
         "a TGA pixel value lies outside the colour map"},
        {"a pixel past the map", tga_mapped_image(1, 1, 1, 5, 24, map, 0, bytes_of({7})),
         "a TGA pixel value lies outside the colour map"},
        {"a repeated pixel past the map",
         tga_mapped_image(9, 1, 1, 5, 24, map, 0, bytes_of({0x80, 7})),
         "a TGA pixel value lies outside the colour map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.bytes, c.why);
    }
}

// Each case is also loaded with PLATFORM_IMAGE_ANY, to show that the "BM" start alone picks the
// BMP decoder. Rows are padded to four bytes and stored bottom first unless the height is
// negative.
TEST_F(ImageFiles, BmpFilesDecodeInEveryLayoutTheyCome)
{
    const uint32_t c0 = 0xFF102030, c1 = 0xFFFF0000, c2 = 0xFF00FF00;
    // Palette entries as 32-bit words whose low three bytes are blue, green, red, so 0x102030 is
    // c0.
    const std::string palette = words({0x102030, 0xFF0000, 0x00FF00});
    // 4 bits: two pixels a byte, the first in the high bits; rows of 4 bytes.
    Bmp four;
    four.width = 3, four.bits = 4, four.colours_used = 3, four.between = palette;
    // High nibble first: row 0 is 2, 0, 1 from 0x20 0x10, and row 1 is 1, 1, 2. With the bottom
    // row stored first, the output begins c1, c1, c2.
    four.pixels = bytes_of({0x20, 0x10, 0, 0, 0x11, 0x20, 0, 0});
    // 1 bit: nine pixels, over two bytes; the colour count left out is 2.
    Bmp one;
    one.width = 9, one.height = 1, one.bits = 1, one.between = words({0, 0xFFFFFF});
    // 0xB0 0x80, read bit by bit from the top, give 1, 0, 1, 1, 0, 0, 0, 0 and then 1: white,
    // black, white, white, four blacks, white.
    one.pixels = bytes_of({0xB0, 0x80, 0, 0});
    // 8 bits, the colour count left out: all 256 colours are there.
    Bmp all;
    all.width = 2, all.height = 1, all.bits = 8;
    // Grey entries of i * 0x010101, so value 255 is white and value 1 is 0x010101.
    for (uint32_t i = 0; i < 256; ++i)
        all.between += words({i * 0x010101});
    all.pixels = bytes_of({255, 1, 0, 0});
    // A count above the one 8 bits reach is the one they reach.
    Bmp more = all;
    // 300 is cut to the 256 colours 8 bits can index, so the 256-entry palette is read and the
    // picture is unchanged.
    more.colours_used = 300;
    Bmp rgb16;
    // Uncompressed 16 bits is 5:5:5 with the top bit ignored. 0x7C00 is full red and 0x801F is
    // full blue, and both come out opaque.
    rgb16.height = 1, rgb16.bits = 16, rgb16.pixels = halves({0x7C00, 0x801F});
    Bmp rgb32;
    // The fourth byte is ignored, so 0x80112233 comes out as 0xFF112233.
    rgb32.height = 1, rgb32.bits = 32, rgb32.pixels = words({0x80112233, 0x00445566});
    // Bit fields: after a 40-byte header, in a 52-byte one, with alpha in a
    // 56-byte one, and in a 108-byte one.
    Bmp fields565;
    // Compression 3 takes separate red, green and blue masks. Here they are 5:6:5, so 0xF800 is
    // red and 0x07E0 is green.
    fields565.height = 1, fields565.bits = 16, fields565.compression = 3;
    fields565.between = words({0xF800, 0x07E0, 0x001F});
    fields565.pixels = halves({0xF800, 0x07E0});
    Bmp fields52 = fields565;
    // The same masks, moved from after the header into the tail of a 52-byte header.
    fields52.header_size = 52, fields52.tail = fields52.between, fields52.between = "";
    Bmp fields56;
    fields56.height = 1, fields56.bits = 32, fields56.compression = 3, fields56.header_size = 56;
    // A 56-byte header holds an alpha mask too, so 0x80112233 keeps its 0x80 alpha and has_alpha
    // becomes true.
    fields56.tail = words({0xFF0000, 0xFF00, 0xFF, 0xFF000000});
    fields56.pixels = words({0x80112233, 0xFF445566});
    Bmp fields108 = fields56;
    fields108.header_size = 108;
    // An alpha mask of 0 in the 108-byte header leaves the pixels opaque, whatever their fourth
    // byte holds.
    fields108.tail = words({0xFF0000, 0xFF00, 0xFF, 0});
    // Top row first: a negative height.
    Bmp top_down;
    top_down.height = -2;
    const std::string pad(2, '\0');
    // Width 2 at 24 bits is 6 bytes, padded by 2 to 8. The rows are the first two pixels of each
    // of six's rows, top row first.
    top_down.pixels = bgr(six[0]) + bgr(six[1]) + pad + bgr(six[3]) + bgr(six[4]) + pad;
    // The oldest header of 12 bytes, with 16-bit sizes and 3-byte palette
    // entries; 1 bit over two colours.
    std::string old = ImageBytes()
                          .raw("BM")
                          .word(26 + 6 + 8)
                          .word(0)
                          .word(26 + 6)
                          .word(12)
                          .halves({2, 2, 1, 1})
                          .raw(bgr(c1) + bgr(c2))
                          .raw(bytes_of({0x80, 0, 0, 0, 0x40, 0, 0, 0}))
                          .bytes();
    // For the 12-byte header: 14 + 12 = 26 header bytes and 6 bytes of three-byte palette give
    // pixel offset 32 and file size 40. Width, height, planes and bits are the 16-bit values 2, 2,
    // 1, 1. The bottom row 0x80 gives c2, c1 and the top row 0x40 gives c1, c2.
    struct Case {
        const char* what;
        std::string bytes;
        DWORD width, height;
        Pixels expected;
        bool alpha;
    } cases[] = {
        {"24 bits, bottom row first", bmp_image(3, 2, six), 3, 2, six, false},
        {"24 bits, top row first", top_down.bytes(), 2, 2, {six[0], six[1], six[3], six[4]}, false},
        {"8 bits over a palette",
         bmp_image(3, 2, {2, 1, 0, 0, 1, 2}, {0x102030, 0xFF0000, 0xFF00}),
         3,
         2,
         {c2, c1, c0, c0, c1, c2},
         false},
        {"4 bits over a palette", four.bytes(), 3, 2, {c1, c1, c2, c2, c0, c1}, false},
        {"1 bit over a palette",
         one.bytes(),
         9,
         1,
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000,
          0xFF000000, 0xFFFFFFFF},
         false},
        {"8 bits over 256 colours", all.bytes(), 2, 1, {0xFFFFFFFF, 0xFF010101}, false},
        {"8 bits, more colours than 8 bits reach",
         more.bytes(),
         2,
         1,
         {0xFFFFFFFF, 0xFF010101},
         false},
        {"16 bits, 5:5:5", rgb16.bytes(), 2, 1, {0xFFFF0000, 0xFF0000FF}, false},
        {"32 bits, the fourth byte unused", rgb32.bytes(), 2, 1, {0xFF112233, 0xFF445566}, false},
        {"16-bit bit fields after the header",
         fields565.bytes(),
         2,
         1,
         {0xFFFF0000, 0xFF00FF00},
         false},
        {"16-bit bit fields in a 52-byte header",
         fields52.bytes(),
         2,
         1,
         {0xFFFF0000, 0xFF00FF00},
         false},
        {"32-bit bit fields with alpha", fields56.bytes(), 2, 1, {0x80112233, 0xFF445566}, true},
        {"32-bit bit fields in a 108-byte header",
         fields108.bytes(),
         2,
         1,
         {0xFF112233, 0xFF445566},
         false},
        {"the 12-byte header", old, 2, 2, {c1, c2, c2, c1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On failure, the first error line is printed to show why the case was refused.
        ASSERT_EQ(load(c.bytes, PLATFORM_IMAGE_BMP), D3D_OK) << (errors.empty() ? "" : errors[0]);
        ASSERT_EQ(image.level_count, 1);
        EXPECT_EQ(image.levels[0].width, c.width);
        EXPECT_EQ(image.levels[0].height, c.height);
        EXPECT_EQ(pixels(), c.expected);
        EXPECT_EQ(image.has_alpha, c.alpha);
        EXPECT_EQ(image.format, c.alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
        // Told by its "BM" when any format is taken.
        ASSERT_EQ(load(c.bytes), D3D_OK);
        EXPECT_EQ(pixels(), c.expected);
    }
}

// In run-length data, a nonzero first byte repeats the next byte's value, with RLE4 alternating
// its two nibbles. 0 then 0 ends the row, 0 then 1 ends the picture, 0 then 2 moves right and up
// by the next two bytes, and 0 then n stores n values padded to an even byte count. Pixels never
// written keep colour 0, and runs past a row's end are dropped.
TEST_F(ImageFiles, RunLengthBmpTakesRunsStoredPixelsMovesAndEnds)
{
    const uint32_t p0 = 0x102030, p1 = 0xFF0000, p2 = 0x00FF00, p3 = 0x0000FF;
    // Palette colours come out with alpha 0xFF.
    auto opaque = [](Pixels colours) {
        for (uint32_t& colour : colours)
            colour |= 0xFF000000u;
        return colours;
    };
    // Derivations for the cases below. RLE4 middle row: 0x32 0x10 0x20 give 3, 2, 1, 0, 2, and
    // those three bytes take one pad byte. "a move up and right": the run of 4 starts at x 1 of a
    // 3-wide top row, so only x 1 and 2 get p1. "ending after the last row's end": the top row
    // gets one p1, then an end-of-row mark moves past the top, which is accepted.
    struct Case {
        const char* what;
        std::string bytes;
        Pixels expected;  // top row first
    } cases[] = {
        // Bottom row: a run of 7 alternating values, 2 past the row's end;
        // middle: 5 stored values and a pad byte; top: a move 2 to the
        // right, a run of 2, the end (the rest keeps colour 0).
        {"RLE4, 5 x 3",
         bmp_rle_image(
             5, 3, 4, {p0, p1, p2, p3},
             bytes_of({7, 0x12, 0, 0, 0, 5, 0x32, 0x10, 0x20, 0, 0, 0, 0, 2, 2, 0, 2, 0x33, 0, 1})),
         opaque({p0, p0, p3, p3, p0, p3, p2, p1, p0, p2, p1, p2, p1, p2, p1})},
        // Bottom row: 3 stored values and a pad byte, the row ended early;
        // top: a move of 1, a run of 2, the end.
        {"RLE8, 4 x 2",
         bmp_rle_image(4, 2, 8, {p0, p1, p2},
                       bytes_of({0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1})),
         opaque({p0, p2, p2, p0, p1, p2, p1, p0})},
        // A move up two rows, then a run: both rows above the top are gone.
        {"RLE8, a move past the top",
         bmp_rle_image(2, 2, 8, {p0, p1}, bytes_of({0, 2, 0, 2, 2, 1})), opaque({p0, p0, p0, p0})},
        // A move up one row and right one, then a run past the row's end.
        {"RLE8, a move up and right",
         bmp_rle_image(3, 2, 8, {p0, p1}, bytes_of({0, 2, 1, 1, 4, 1, 0, 1})),
         opaque({p0, p1, p1, p0, p0, p0})},
        // Stored pixels: RLE4 of 3 (two bytes, no pad), RLE8 of 4 (no pad).
        {"RLE4, three stored", bmp_rle_image(3, 1, 4, {p0, p1, p2}, bytes_of({0, 3, 0x21, 0x10})),
         opaque({p2, p1, p1})},
        {"RLE8, four stored", bmp_rle_image(4, 1, 8, {p0, p1, p2}, bytes_of({0, 4, 2, 1, 0, 2})),
         opaque({p2, p1, p0, p2})},
        // The last row full: the end marks may be left out.
        {"without its end mark", bmp_rle_image(2, 2, 8, {p0, p1}, bytes_of({2, 1, 0, 0, 2, 1})),
         opaque({p1, p1, p1, p1})},
        {"one row, without its end mark", bmp_rle_image(2, 1, 8, {p0, p1}, bytes_of({2, 1})),
         opaque({p1, p1})},
        {"ending after the last row's end",
         bmp_rle_image(2, 2, 8, {p0, p1}, bytes_of({2, 1, 0, 0, 1, 1, 0, 0})),
         opaque({p1, p0, p1, p1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.bytes), D3D_OK) << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(pixels(), c.expected);
        // Every run-length picture is opaque, since its colours come from the palette.
        EXPECT_FALSE(image.has_alpha);
    }
}

// Each case is loaded as PLATFORM_IMAGE_BMP. `base` is 2 x 2 at 24 bits, with 16 bytes of pixels:
// two rows of 6 bytes padded to 8. `with` serialises a changed copy of it.
TEST_F(ImageFiles, BrokenBmpFilesAreRefusedWithALineThatSaysWhy)
{
    Bmp base;
    base.pixels = std::string(16, '\0');
    auto with = [&](auto change) {
        Bmp bmp = base;
        change(bmp);
        return bmp.bytes();
    };
    std::string planes = base.bytes();
    // Byte 26 is the planes field: 14 bytes of file header, then the header size, width and height
    // at four bytes each.
    planes[26] = 2;
    std::string masks_cut = with([&](Bmp& b) { b.compression = 3, b.bits = 16; });
    // Compression 3 with no masks between the header and pixels. Cutting the file to 54 + 8 bytes
    // leaves room for only two of the three masks.
    masks_cut.resize(54 + 8);
    std::string rle_past_end = bmp_rle_image(2, 2, 8, {0, 0xFF}, bytes_of({2, 1}));
    // Byte 10 is the pixel offset, here set to one past the file's end.
    put_word(rle_past_end, 10, (uint32_t)rle_past_end.size() + 1);
    std::string rle_top_down = bmp_rle_image(2, 2, 8, {0, 0xFF}, bytes_of({2, 1, 0, 1}));
    // Byte 22 is the height; -2 makes the run-length file top down.
    put_word(rle_top_down, 22, (uint32_t)-2);
    // One byte short of the 54 that the file header and a 40-byte info header need.
    std::string header_cut = bmp_image(3, 2, six).substr(0, 53);
    std::string header20 = base.bytes();
    // Byte 14 is the info header's size.
    put_word(header20, 14, 20);
    // A two-colour palette, black and white.
    const std::string two = words({0, 0xFFFFFF});
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"no BM", tga_image(3, 2, 24, false, 0, six), "it is no BMP (no \"BM\" and header)"},
        {"cut before its header's size", bmp_image(3, 2, six).substr(0, 25),
         "it is no BMP (no \"BM\" and header)"},
        {"info header cut short", header_cut, "the BMP header of 40 bytes is cut short"},
        {"a header of 20 bytes", header20,
         "a BMP header of 20 bytes is not taken (12, or 40 and more, are)"},
        {"two planes", planes, "a BMP of 2 planes is not taken"},
        {"no width", with([&](Bmp& b) { b.width = 0; }), "a BMP of 0 x 2 pixels is not taken"},
        {"a negative width", with([&](Bmp& b) { b.width = -3; }),
         "a BMP of -3 x 2 pixels is not taken"},
        {"no height", with([&](Bmp& b) { b.height = 0; }), "a BMP of 2 x 0 pixels is not taken"},
        {"wider than the device's textures", with([&](Bmp& b) { b.width = 2049; }),
         "a BMP of 2049 x 2 pixels is not taken: the device's textures are at most 2048 x 2048"},
        {"bit-field masks cut short", masks_cut, "the BMP's bit-field masks are cut short"},
        {"bit fields over 24 bits", with([&](Bmp& b) {
             // Bit fields are taken only over 16 or 32 bits.
             b.compression = 3, b.between = words({0xFF0000, 0xFF00, 0xFF});
         }),
         "BMP bit-field masks 00FF0000 0000FF00 000000FF 00000000 over 24 bits are not taken"},
        {"bit fields without red", with([&](Bmp& b) {
             // Red, green and blue each need a nonzero mask.
             b.compression = 3, b.bits = 16, b.between = words({0, 0x3E0, 0x1F});
         }),
         "BMP bit-field masks 00000000 000003E0 0000001F 00000000 over 16 bits are not taken"},
        {"bit fields without green", with([&](Bmp& b) {
             b.compression = 3, b.bits = 16, b.between = words({0x7C00, 0, 0x1F});
         }),
         "BMP bit-field masks 00007C00 00000000 0000001F 00000000 over 16 bits are not taken"},
        {"bit fields without blue", with([&](Bmp& b) {
             b.compression = 3, b.bits = 16, b.between = words({0x7C00, 0x3E0, 0});
         }),
         "BMP bit-field masks 00007C00 000003E0 00000000 00000000 over 16 bits are not taken"},
        {"a mask with a gap", with([&](Bmp& b) {
             // 0x0101 has its set bits apart, which the mask check refuses.
             b.compression = 3, b.bits = 16, b.between = words({0x0101, 0x3E0, 0x1F});
         }),
         "BMP bit-field masks 00000101 000003E0 0000001F 00000000 over 16 bits are not taken"},
        {"an alpha mask with a gap", with([&](Bmp& b) {
             // Alpha masks are held to the same rule as colour masks.
             b.compression = 3, b.bits = 32, b.header_size = 56;
             b.tail = words({0xFF0000, 0xFF00, 0xFF, 0x0F000F00});
         }),
         "BMP bit-field masks 00FF0000 0000FF00 000000FF 0F000F00 over 32 bits are not taken"},
        {"24 bits run-length", with([&](Bmp& b) { b.compression = 1; }),
         "a BMP of 24 bits per pixel with compression 1 (RLE8) is not taken"},
        {"RLE8 over 4 bits", with([&](Bmp& b) { b.compression = 1, b.bits = 4, b.between = two; }),
         "a BMP of 4 bits per pixel with compression 1 (RLE8) is not taken"},
        {"RLE4 over 8 bits", with([&](Bmp& b) { b.compression = 2, b.bits = 8, b.between = two; }),
         "a BMP of 8 bits per pixel with compression 2 (RLE4) is not taken"},
        {"JPEG", with([&](Bmp& b) { b.compression = 4; }),
         "a BMP of 24 bits per pixel with compression 4 (JPEG) is not taken"},
        {"PNG", with([&](Bmp& b) { b.compression = 5; }),
         "a BMP of 24 bits per pixel with compression 5 (PNG) is not taken"},
        {"compression 6", with([&](Bmp& b) { b.compression = 6; }),
         "a BMP of 24 bits per pixel with compression 6 (unknown) is not taken"},
        {"2 bits", with([&](Bmp& b) { b.bits = 2; }),
         "a BMP of 2 bits per pixel with compression 0 (none) is not taken"},
        {"palette cut short",
         with([&](Bmp& b) { b.bits = 8, b.colours_used = 3, b.between = two, b.pixels = ""; }),
         "the BMP's palette of 3 colours is cut short"},
        {"rows cut short", bmp_image(3, 2, six).substr(0, 54 + 15),
         "the BMP's pixels are cut short"},
        {"a pixel outside the palette", with([&](Bmp& b) {
             // The palette has two colours, so value 2 in the top row is one past it.
             b.bits = 8, b.colours_used = 2, b.between = two,
             b.pixels = bytes_of({0, 1, 0, 0, 1, 2, 0, 0});
         }),
         "a BMP pixel value 2 lies outside its 2 colours"},
        {"run-length pixels past the end", rle_past_end, "the BMP's pixels begin past its end"},
        {"run-length top down", rle_top_down, "a top-down BMP cannot be run-length encoded"},
        {"RLE8 ending in a row", bmp_rle_image(2, 2, 8, {0, 0xFF}, bytes_of({2, 1, 0, 0, 1, 1})),
         "the BMP's RLE8 data ends in row 1 of 2"},
        {"RLE8 ending in the first row", bmp_rle_image(2, 2, 8, {0, 0xFF}, bytes_of({2, 1})),
         "the BMP's RLE8 data ends in row 0 of 2"},
        {"RLE8 ending in a move", bmp_rle_image(2, 2, 8, {0, 0xFF}, bytes_of({0, 2, 1})),
         "the BMP's RLE8 data ends in a move"},
        {"RLE4 run outside the palette", bmp_rle_image(2, 1, 4, {0, 0xFF}, bytes_of({2, 0x12})),
         "a BMP pixel value 2 lies outside its 2 colours"},
        {"RLE8 stored pixel outside the palette",
         bmp_rle_image(2, 1, 8, {0, 0xFF}, bytes_of({0, 3, 1, 5, 1, 0})),
         "a BMP pixel value 5 lies outside its 2 colours"},
        {"RLE4 stored pixels cut short", bmp_rle_image(4, 1, 4, {0, 0xFF}, bytes_of({0, 4, 0x11})),
         "the BMP's RLE4 data ends in a run of 4 pixels"},
        {"RLE8 stored pixels cut short",
         bmp_rle_image(4, 1, 8, {0, 0xFF}, bytes_of({0, 4, 1, 1, 1})),
         "the BMP's RLE8 data ends in a run of 4 pixels"},
    };
    // Run-length cases: {2, 1, 0, 0, 1, 1} fills the bottom row and one pixel of the top, then
    // stops. {0, 2, 1} is a move missing its second byte. RLE4 0x12 alternates 1 and 2. RLE4
    // storing 4 values needs two bytes but has one, and RLE8 storing four values has only three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.bytes, c.why, PLATFORM_IMAGE_BMP);
    }
}

// DXT1 blocks hold two 5:6:5 colours and two bits per texel, row by row. With c0 > c1, the four
// colours are c0, c1, 2/3 c0 + 1/3 c1 and 1/3 c0 + 2/3 c1, so red and blue give 0xAA0055 and
// 0x5500AA. With c0 <= c1, index 2 is the average, 0x7F007F, and index 3 is transparent black.
// has_alpha stays false all the same.
TEST_F(ImageFiles, DdsBlocksDecodeWithTheLevelsTheFileHolds)
{
    // DXT1, 4 x 4 with two smaller levels. The top block uses the four-colour
    // mode; the 2 x 2 level the three-colour mode with its transparent texel;
    // equal colours are the three-colour mode too.
    std::string top = dxt_colour_block(0xF800, 0x001F,
                                       {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2});
    std::string middle = dxt_colour_block(0x001F, 0xF800, {2, 3, 0, 0, 0, 1});
    std::string last = dxt_colour_block(0x07E0, 0x07E0, {3});
    // Each of the three levels, 4 x 4, 2 x 2 and 1 x 1, is one 8-byte block.
    ASSERT_EQ(load(dds_header(4, 4, 3, "DXT1") + top + middle + last), D3D_OK);
    EXPECT_EQ(image.format, D3DX_SF_DXT1);
    EXPECT_FALSE(image.has_alpha);
    ASSERT_EQ(image.level_count, 3);
    const Pixels first = pixels(0);
    EXPECT_EQ((Pixels{first[0], first[1], first[2], first[3], first[4], first[12], first[15]}),
              (Pixels{0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA, 0xFFFF0000, 0xFF0000FF,
                      0xFFAA0055}));
    EXPECT_EQ(image.levels[1].width, 2u);
    EXPECT_EQ(image.levels[1].height, 2u);
    // The 2 x 2 level uses texels 0, 1, 4 and 5 of its block, whose indices are 2, 3, then 0, 1.
    EXPECT_EQ(pixels(1), (Pixels{0xFF7F007F, 0x00000000, 0xFF0000FF, 0xFFFF0000}));
    EXPECT_EQ(image.levels[2].width, 1u);
    // Equal colours take the three-colour mode, so index 3 is transparent.
    EXPECT_EQ(pixels(2), Pixels{0x00000000});

    // DXT3: the explicit alpha half before the colour half, whose colours
    // are always four (c0 < c1 here, texel 3 takes the third of the way).
    std::string colours = dxt_colour_block(0x001F, 0xF800,
                                           {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Four alpha bits per texel, low nibble first. Bytes F0 08 give texels 0 to 3 the alphas 0, F,
    // 8, 0. The top byte of the word gives texel 14 alpha 0 and texel 15 alpha 7. Each nibble
    // times 17 gives 0x00, 0xFF, 0x88 and 0x77.
    std::string dxt3_alpha = ImageBytes().half(0x08F0).half(0).word(0x70000000).bytes();
    ASSERT_EQ(load(dds_header(4, 4, 1, "DXT3") + dxt3_alpha + colours), D3D_OK);
    EXPECT_EQ(image.format, D3DX_SF_DXT3);
    ASSERT_EQ(image.level_count, 1);
    Pixels texels = pixels();
    // Texel 3's colour index 3 gives 1/3 blue + 2/3 red, 0xAA0055, and it is kept even though the
    // texel's alpha is 0.
    EXPECT_EQ((Pixels{texels[0], texels[1], texels[2], texels[3], texels[14], texels[15]}),
              (Pixels{0x000000FF, 0xFF0000FF, 0x880000FF, 0x00AA0055, 0x000000FF, 0x770000FF}));

    // DXT5: eight alphas when a0 > a1, else six with 0 and 255.
    auto dxt5 = [&](int a0, int a1, std::initializer_list<int> indices) {
        uint64_t bits = 0;
        int i = 0;
        for (int index : indices)
            bits |= (uint64_t)index << (3 * i++);
        std::string block = bytes_of({a0, a1}) + std::string((const char*)&bits, 6);
        EXPECT_EQ(load(dds_header(4, 4, 1, "DXT5") + block + dxt_colour_block(0xF800, 0xF800, {0})),
                  D3D_OK);
        EXPECT_EQ(image.format, D3DX_SF_DXT5);
        Pixels alphas;
        for (uint32_t texel : pixels())
            alphas.push_back(texel >> 24);
        return alphas;
    };
    // a0 = 255 > a1 = 0, so index 0 is a0 and index 1 is a1. Indices 2 to 7 step from 6/7 down to
    // 1/7 of the way, with the fraction dropped: 6 x 255 / 7 = 218.57 gives 218.
    EXPECT_EQ(dxt5(255, 0, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 7}),
              (Pixels{255, 0, 218, 182, 145, 109, 72, 36, 255, 255, 255, 255, 255, 255, 255, 36}));
    // a0 <= a1, so indices 2 to 5 step in fifths from 51 to 204, index 6 is 0 and index 7 is 255.
    EXPECT_EQ(dxt5(0, 255, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 6}),
              (Pixels{0, 255, 51, 102, 153, 204, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Equal alphas in six-alpha mode: the interpolated steps are all 100, yet indices 6 and 7 are
    // still 0 and 255.
    EXPECT_EQ(dxt5(100, 100, {0, 2, 6, 7}), (Pixels{100, 100, 0, 255, 100, 100, 100, 100, 100, 100,
                                                    100, 100, 100, 100, 100, 100}));
}

// A 6 x 2 DXT1 needs two blocks across, and the last two columns of the blue block are dropped. A
// 1 x 6 needs two blocks down, keeping column 0 of rows 0 to 3 of the red block and rows 0 and 1
// of the blue.
TEST_F(ImageFiles, DdsBlocksCoverSizesThatAreNoMultipleOfFour)
{
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    std::string red_block = dxt_colour_block(0xF800, 0xF800, {0});
    std::string blue_block = dxt_colour_block(0x001F, 0x001F, {0});
    ASSERT_EQ(load(dds_header(6, 2, 1, "DXT1") + red_block + blue_block), D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{red, red, red, red, blue, blue, red, red, red, red, blue, blue}));
    ASSERT_EQ(load(dds_header(1, 6, 1, "DXT1") + red_block + blue_block), D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{red, red, red, red, blue, blue}));
}

// The header made without a block format describes 32-bit pixels whose alpha is kept, as the first
// load shows.
TEST_F(ImageFiles, UncompressedDdsTakesItsMasksAndItsLevels)
{
    // 32 bits with an alpha mask, and the same without the alpha flag.
    std::string argb = dds_header(2, 1, 1, nullptr) + words({0x80112233, 0x00445566});
    ASSERT_EQ(load(argb), D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{0x80112233, 0x00445566}));
    EXPECT_TRUE(image.has_alpha);
    EXPECT_EQ(image.format, D3DX_SF_A8R8G8B8);
    // Byte 80 is the pixel-format flags. 0x40 leaves only RGB and drops the alpha flag, so alpha
    // becomes 0xFF.
    argb[80] = 0x40;
    ASSERT_EQ(load(argb), D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{0xFF112233, 0xFF445566}));
    EXPECT_FALSE(image.has_alpha);
    EXPECT_EQ(image.format, D3DX_SF_X8R8G8B8);
    // Without the alpha flag, the alpha mask is not even looked at.
    put_word(argb, 104, 0x0F000F00);
    EXPECT_EQ(load(argb), D3D_OK);

    // 24 and 16 bits, two rows each.
    std::string rgb24 = dds_header(2, 2, 1, nullptr) + bgr(0x112233) + bgr(0x445566) +
                        bgr(0x778899) + bgr(0xAABBCC);
    // Byte 88 is the bit count. Rows of 24 bits are 6 bytes with no padding between them.
    rgb24[80] = 0x40, rgb24[88] = 24;
    ASSERT_EQ(load(rgb24), D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}));
    std::string rgb16 = dds_header(2, 2, 1, nullptr) + halves({0xF800, 0x07E0, 0x001F, 0xFFFF});
    rgb16[80] = 0x40, rgb16[88] = 16;
    // The 5:6:5 masks go at 92, 96 and 100, so 0xFFFF is white.
    put_word(rgb16, 92, 0xF800), put_word(rgb16, 96, 0x07E0), put_word(rgb16, 100, 0x001F);
    ASSERT_EQ(load(rgb16), D3D_OK);
    EXPECT_EQ(pixels(), (Pixels{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));

    // 4 x 1 with three levels: each half as wide, never less than a pixel.
    std::string chain = dds_header(4, 1, 3, nullptr) + words({1, 2, 3, 4}) + words({5, 6}) +
                        words({7});
    // Widths 4, 2 and 1 give three levels of 16, 8 and 4 bytes, one after another.
    ASSERT_EQ(load(chain), D3D_OK);
    ASSERT_EQ(image.level_count, 3);
    EXPECT_EQ(pixels(0), (Pixels{1, 2, 3, 4}));
    EXPECT_EQ(pixels(1), (Pixels{5, 6}));
    EXPECT_EQ(pixels(2), Pixels{7});
    EXPECT_EQ(image.levels[2].width, 1u);
    EXPECT_EQ(image.levels[2].height, 1u);
    // 1 x 4: each half as tall, one pixel wide.
    ASSERT_EQ(load(dds_header(1, 4, 3, nullptr) + words({1, 2, 3, 4}) + words({5, 6}) + words({7})),
              D3D_OK);
    ASSERT_EQ(image.level_count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(image.levels[i].width, 1u);
    EXPECT_EQ(pixels(1), (Pixels{5, 6}));
    EXPECT_EQ(pixels(2), Pixels{7});
    // The count is read only with its flag, and 0 is one level.
    std::string unflagged = chain;
    // Byte 8 starts the header flags. 0x1007 keeps the other flags but not the level-count flag,
    // so the count of 3 is ignored.
    put_word(unflagged, 8, 0x1007);
    ASSERT_EQ(load(unflagged), D3D_OK);
    EXPECT_EQ(image.level_count, 1);
    std::string none = chain;
    // Byte 28 is the level count.
    put_word(none, 28, 0);
    ASSERT_EQ(load(none), D3D_OK);
    EXPECT_EQ(image.level_count, 1);
    // A count beyond the chain is bounded by it.
    std::string many = chain;
    // 0x80000000 is cut to 3, the number of levels a 4 x 1 picture has down to one pixel.
    put_word(many, 28, 0x80000000u);
    ASSERT_EQ(load(many), D3D_OK);
    EXPECT_EQ(image.level_count, 3);
}

// `dds` is a one-level DXT1 file holding the single 8-byte block a 4 x 4 level needs, changed by
// the lambda. `rgb` is an uncompressed 1 x 1 file with the bit count at 88 and the red, green,
// blue and alpha masks from 92 to 104.
TEST_F(ImageFiles, BrokenDdsFilesAreRefusedWithALineThatSaysWhy)
{
    const std::string block(8, '\0');
    auto dds = [&](int width, int height, auto change) {
        std::string bytes = dds_header(width, height, 1, "DXT1") + block;
        change(bytes);
        return bytes;
    };
    auto rgb = [&](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        std::string bytes = dds_header(1, 1, 1, nullptr) + std::string(4, '\0');
        put_word(bytes, 88, bits), put_word(bytes, 92, r), put_word(bytes, 96, g);
        put_word(bytes, 100, b), put_word(bytes, 104, a);
        return bytes;
    };
    auto same = [](std::string&) {};
    // 4 bytes of "DDS " and a 124-byte header make 128, so 127 bytes is one short. 131 bytes keeps
    // 3 of a 1 x 1 level's 4 bytes. Byte 4 is the header's size. Setting byte 113 to 2 makes caps2
    // 0x200, and setting byte 114 to 0x20 makes 0x200000: the cube-map and volume flags.
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"header cut short", dds_header(1, 1, 1, "DXT1").substr(0, 127),
         "the DDS header is cut short or not of 124 bytes"},
        {"a header of 100 bytes", dds(1, 1, [](std::string& b) { b[4] = 100; }),
         "the DDS header is cut short or not of 124 bytes"},
        {"no width", dds(0, 4, same), "a DDS of 0 x 4 pixels is not taken"},
        {"no height", dds(4, 0, same), "a DDS of 4 x 0 pixels is not taken"},
        {"taller than the device's textures", dds(4, 2049, same),
         "a DDS of 4 x 2049 pixels is not taken: the device's textures are at most 2048 x 2048"},
        {"a cube map", dds(4, 4, [](std::string& b) { b[113] = 2; }),
         "a DDS cube map is not taken"},
        {"a volume", dds(4, 4, [](std::string& b) { b[114] = 0x20; }), "a DDS volume is not taken"},
        {"block format ATI2", dds(4, 4, [](std::string& b) { b.replace(84, 4, "ATI2"); }),
         "the DDS block format 'ATI2' is not taken (DXT1, DXT3 and DXT5 are)"},
        {"a block format of unprintable bytes",
         dds(4, 4,
             [](std::string& b) {
                 // 0x1F and 0x7F are shown as '?', while the printable space and '~' appear as
                 // they are.
                 b.replace(84, 4, bytes_of({0x1F, 0x20, 0x7E, 0x7F}));
             }),
         "the DDS block format '? ~?' is not taken"},
        {"neither RGB nor blocks",
         dds(4, 4,
             [](std::string& b) {
                 // The flags word at 80 becomes 0x200, which has neither the RGB flag nor the
                 // block-format flag.
                 b[80] = 0;
                 b[81] = 2;
             }),
         "DDS pixels of format flags 0x200 are not taken (RGB or DXT blocks are)"},
        {"8 bits", rgb(8, 0xE0, 0x1C, 0x03, 0),
         "DDS pixels of 8 bits with masks 000000E0 0000001C 00000003 00000000 are not taken"},
        {"no red", rgb(32, 0, 0xFF00, 0xFF, 0), "DDS pixels of 32 bits with masks 00000000"},
        {"no green", rgb(32, 0xFF0000, 0, 0xFF, 0),
         "DDS pixels of 32 bits with masks 00FF0000 0000"},
        {"no blue", rgb(32, 0xFF0000, 0xFF00, 0, 0),
         "DDS pixels of 32 bits with masks 00FF0000 0000FF00 00000000"},
        {"a mask with a gap", rgb(32, 0x00FF0F00, 0xFF00, 0xFF, 0),
         "DDS pixels of 32 bits with masks 00FF0F00"},
        {"an alpha mask with a gap", rgb(32, 0xFF0000, 0xFF00, 0xFF, 0x0F000F00),
         "DDS pixels of 32 bits with masks 00FF0000 0000FF00 000000FF 0F000F00"},
        {"the first level cut short", dds(4, 4, [](std::string& b) { b.pop_back(); }),
         "the DDS level 1 of 1 is cut short"},
        {"no pixels at all", dds_header(4, 4, 1, "DXT1"), "the DDS level 1 of 1 is cut short"},
        {"the second level missing", dds_header(4, 4, 2, "DXT1") + block,
         "the DDS level 2 of 2 is cut short"},
        {"pixels cut short", rgb(32, 0xFF0000, 0xFF00, 0xFF, 0).substr(0, 131),
         "the DDS level 1 of 1 is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.bytes, c.why);
    }
}

// Each file is D3D_MAX_TEXTURE_SIZE pixels long. The DXT1 file holds most / 4 blocks of 8 bytes
// down a 1-wide picture. The BMP holds a single row of most * 3 bytes, already a multiple of four.
// The TGA holds one grey byte per pixel.
TEST_F(ImageFiles, TheLargestPictureIsTakenInEveryFormat)
{
    const int most = D3D_MAX_TEXTURE_SIZE;
    std::string dds = dds_header(1, most, 1, "DXT1") + std::string((size_t)most / 4 * 8, '\0');
    Bmp bmp;
    bmp.width = most, bmp.height = 1, bmp.pixels = std::string((size_t)most * 3, '\x40');
    std::string tga = tga_header(3, most, 1, 8, 0) + std::string((size_t)most, '\x40');
    for (const std::string& bytes : {dds, bmp.bytes(), tga}) {
        ASSERT_EQ(load(bytes), D3D_OK);
        EXPECT_EQ(image.levels[0].width * image.levels[0].height, (DWORD)most);
    }
}

TEST_F(ImageFiles, FilesThatCannotBeReadAreNotFoundAndOnlyStrangeOnesAreReported)
{
    // A file that is not there is the caller's to report: the texture cache
    // looks for several names in turn.
    EXPECT_EQ(platform_image_load(dir.file("missing.tga").c_str(), PLATFORM_IMAGE_ANY, &image),
              DDERR_NOTFOUND);
    // A null path is treated like a missing file: DDERR_NOTFOUND and no line.
    EXPECT_EQ(platform_image_load(nullptr, PLATFORM_IMAGE_ANY, &image), DDERR_NOTFOUND);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(image.level_count, 0);

    // Writing a file inside folder.tga makes folder.tga a directory.
    dir.write("folder.tga/.keep", "");
    dir.fifo("pipe.tga");  // no one opens its other end
    std::string huge = dir.write("huge.tga", tga_image(3, 2, 24, false, 0, six));
    // A byte beyond what is read whole (sparse: it takes no disk).
    ASSERT_EQ(truncate(huge.c_str(), (off_t)PLATFORM_MAX_WHOLE_FILE + 1), 0);
    // Opening a named pipe for reading blocks until a writer comes, so the pipe case finishes only
    // if the loader turns it down without such a wait. The huge file is one byte over
    // PLATFORM_MAX_WHOLE_FILE, which makes 268435457 bytes by the expected line.
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {dir.file("folder.tga"),
         "The image '" + dir.file("folder.tga") + "' is not a file: it is a directory"},
        {dir.file("pipe.tga"),
         "The image '" + dir.file("pipe.tga") + "' is not a file: it is a named pipe"},
        {"/dev/zero", "The image '/dev/zero' is not a file: it is a device"},
        {huge, "The image '" + huge + "' has 268435457 bytes, more than the 268435456 read whole"},
    };
    for (const auto& c : cases) {
        errors.clear();
        // Each strange file gives DDERR_NOTFOUND, like a missing one, but also reports exactly its
        // one line.
        EXPECT_EQ(platform_image_load(c.path.c_str(), PLATFORM_IMAGE_ANY, &image), DDERR_NOTFOUND);
        EXPECT_EQ(errors, std::vector<std::string>{c.line});
        EXPECT_EQ(image.level_count, 0);
    }

    // A PNG is the texture cache's to read.
    PngLayout png;
    png.rows = {bytes_of({1, 2, 3})};
    expect_refused(png_file(png), "it is a PNG file, which the texture cache reads itself for a "
                                  "name given without its extension");
    // The first 8 bytes, the PNG signature, are enough to tell a PNG apart.
    expect_refused(png_file(png).substr(0, 8), "it is a PNG file");
    // Anything else is taken for a TGA.
    expect_refused("DDS", "the TGA header is cut short (3 bytes)");
    // Three bytes cannot hold the four-byte "DDS " magic, nor can one byte hold "BM", so both
    // files fall to the TGA decoder.
    expect_refused("B", "the TGA header is cut short (1 bytes)");
}

// Freeing resets the level count, the first level's pixels and the format, so a second free finds
// nothing left to release.
TEST_F(ImageFiles, FreeingAnImageLeavesItEmpty)
{
    ASSERT_EQ(load(dds_header(4, 4, 3, "DXT1") + std::string(24, '\0')), D3D_OK);
    ASSERT_EQ(image.level_count, 3);
    platform_image_free(&image);
    EXPECT_EQ(image.level_count, 0);
    EXPECT_EQ(image.levels[0].argb, nullptr);
    EXPECT_EQ(image.format, D3DX_SF_UNKNOWN);
    platform_image_free(&image);  // twice is harmless
}

// The count is one more than the number of times the longer side halves down to 1, rounding down,
// capped at 15. 2048 halves 11 times, giving 12. 3 x 3 goes 3 then 1, giving 2. 65536 would give
// 17 but yields 15.
TEST(ImageChain, AFullChainHalvesBothSidesDownToOnePixel)
{
    const struct {
        DWORD width, height;
        int levels;
    } cases[] = {
        {1, 1, 1},
        {2, 1, 2},
        {1, 2, 2},
        {3, 3, 2},
        {4, 4, 3},
        {8, 2, 4},
        {5, 16, 5},
        {2048, 2048, 12},
        {16384, 1, 15},
        {65536, 1, 15},
        {1, 0x80000000u, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform_image_full_chain(c.width, c.height), c.levels)
            << c.width << " x " << c.height;
}
