/*
 * Builds test files byte by byte. ImageBytes appends little-endian words, halves, floats, string
 * records and raw bytes, and each call returns the object so calls can be chained. The TGA, BMP,
 * DDS and DXT writers use that chaining to lay out a header and then append pixel bytes. png_file
 * instead drives libpng, whose write callback appends to a heap string. png_claiming takes that
 * output and overwrites the header's size fields and check sum in place. The last two functions
 * read whole files from disk.
 */
#include "image_writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <sstream>

#include <png.h>
#include <zlib.h>

// Appends four bytes, lowest first: 0x11223344 becomes 44 33 22 11.
ImageBytes& ImageBytes::word(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back((char)(value >> shift & 0xff));
    return *this;
}

ImageBytes& ImageBytes::real(float value)
{
    // memcpy reinterprets the float's bit pattern without aliasing casts: 1.0f gives 0x3F800000,
    // stored as 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return word(bits);
}

ImageBytes& ImageBytes::half(uint16_t value)
{
    bytes_.push_back((char)(value & 0xff));
    bytes_.push_back((char)(value >> 8));
    return *this;
}

ImageBytes& ImageBytes::words(std::initializer_list<uint32_t> values)
{
    for (uint32_t value : values)
        word(value);
    return *this;
}

ImageBytes& ImageBytes::reals(std::initializer_list<float> values)
{
    for (float value : values)
        real(value);
    return *this;
}

ImageBytes& ImageBytes::halves(std::initializer_list<uint16_t> values)
{
    for (uint16_t value : values)
        half(value);
    return *this;
}

ImageBytes& ImageBytes::str(const std::string& text)
{
    // The length counts the terminating zero. "ab" gives the word 3, then 'a', 'b', 0 and one
    // padding zero. "abc" gives 4 and needs no padding.
    word((uint32_t)text.size() + 1);
    bytes_ += text;
    bytes_.push_back('\0');
    // The padding counts from the string's own length, not from its offset.
    for (size_t length = text.size() + 1; length % 4 != 0; ++length)
        bytes_.push_back('\0');
    return *this;
}

ImageBytes& ImageBytes::raw(const std::string& bytes)
{
    bytes_ += bytes;
    return *this;
}

std::string bytes_of(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back((char)value);
    return bytes;
}

std::string tga_image(int width, int height, int bits, bool rle, int descriptor,
                      const Pixels& pixels)
{
    // These are the TGA image type codes: 3 grey and 2 true colour uncompressed, 11 and 10 their
    // run-length forms.
    int type = bits == 8 ? (rle ? 11 : 3) : (rle ? 10 : 2);
    ImageBytes out;
    // ID length 0, no colour map, the type, five zero bytes of colour-map fields, then x and y
    // origin 0.
    out.raw(bytes_of({0, 0, type})).raw(std::string(5, '\0')).half(0).half(0);
    out.half((uint16_t)width).half((uint16_t)height).raw(bytes_of({bits, descriptor}));
    auto pixel = [&](uint32_t argb) {
        if (bits == 8)
            return bytes_of({(int)(argb & 0xFF)});
        if (bits == 16) {
            // Keeps alpha's top bit as bit 15 and the top five bits of red, green and blue. For
            // example, 0xFFFF0000 gives 0x8000 | 31 << 10 = 0xFC00, stored as 00 FC.
            int value = (int)((argb >> 31) << 15 | ((argb >> 19) & 31) << 10 |
                              ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31));
            return bytes_of({value & 0xFF, value >> 8});
        }
        // True-colour pixels are stored blue, green, red; 32 bits adds the alpha byte.
        std::string bgr = bytes_of(
            {(int)(argb & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb >> 16 & 0xFF)});
        return bits == 32 ? bgr + bytes_of({(int)(argb >> 24)}) : bgr;
    };
    for (int row = 0; row < height; ++row) {
        // Without descriptor bit 0x20 the file is bottom-up, so the last row of `pixels` is
        // written first.
        int y = (descriptor & 0x20) ? row : height - 1 - row;
        const uint32_t* line = &pixels[(size_t)y * width];
        // A uniform row becomes one run packet whose header holds the count minus one with bit 7
        // set: width 4 gives 0x83 and a single pixel.
        if (rle && std::count(line, line + width, line[0]) == width) {
            out.raw(bytes_of({0x80 | (width - 1)})).raw(pixel(line[0]));
            continue;
        }
        // Otherwise one raw packet, header width - 1, followed by every pixel of the row.
        if (rle)
            out.raw(bytes_of({width - 1}));
        for (int x = 0; x < width; ++x)
            out.raw(pixel(line[x]));
    }
    return out.bytes();
}

std::string bmp_image(int width, int height, const Pixels& pixels, const Pixels& palette)
{
    int bits = palette.empty() ? 24 : 8;
    // Rounds a row's bits up to whole 32-bit words. For example, width 3 at 24 bits is 72 bits,
    // which makes 3 words, so 12 bytes: 9 of pixels and 3 of padding.
    int stride = (width * bits + 31) / 32 * 4;
    int palette_bytes = (int)palette.size() * 4;
    ImageBytes out;
    // The 14-byte file header plus the 40-byte info header make 54. The pixel data starts after
    // the palette.
    out.raw("BM").word(54 + palette_bytes + stride * height).word(0).word(54 + palette_bytes);
    // A negative height marks the 8-bit form as top-down, which matches the row order chosen
    // below.
    out.word(40).word((uint32_t)width).word((uint32_t)(bits == 8 ? -height : height));
    // One plane, the bit count, compression 0, image size 0, and both resolutions 0.
    out.half(1).half((uint16_t)bits).word(0).word(0).word(0).word(0);
    out.word((uint32_t)palette.size()).word(0);
    // Each entry is written as a little-endian word of 0xRRGGBB, so its bytes are blue, green, red
    // and a zero.
    for (uint32_t colour : palette)
        out.word(colour & 0xFFFFFF);
    for (int row = 0; row < height; ++row) {
        int y = bits == 8 ? row : height - 1 - row;
        std::string line;
        for (int x = 0; x < width; ++x) {
            uint32_t value = pixels[(size_t)y * width + x];
            line += bits == 8 ? bytes_of({(int)value})
                              : bytes_of({(int)(value & 0xFF), (int)(value >> 8 & 0xFF),
                                          (int)(value >> 16 & 0xFF)});
        }
        // Pads each row with zeros to the stride.
        line.resize((size_t)stride, '\0');
        out.raw(line);
    }
    return out.bytes();
}

std::string tga_mapped_image(int type, int width, int height, int first, int map_bits,
                             const std::string& map, int descriptor, const std::string& pixels)
{
    // Rounds the entry size up to bytes: 15 bits gives 2, 24 gives 3.
    int entry_bytes = (map_bits + 7) / 8;
    ImageBytes out;
    // Colour-map type 1, then the index of the first entry, the entry count (map bytes / entry
    // bytes) and the entry size.
    out.raw(bytes_of({0, 1, type})).half((uint16_t)first);
    out.half((uint16_t)(map.size() / entry_bytes)).raw(bytes_of({map_bits}));
    out.half(0).half(0).half((uint16_t)width).half((uint16_t)height);
    // Pixel depth is fixed at 8; the colour map comes before the pixel values.
    return out.raw(bytes_of({8, descriptor})).raw(map).raw(pixels).bytes();
}

std::vector<tga_mapped_case> tga_mapped_cases()
{
    // Two entries from pixel value 5 on; the pixels are 5, 6, 6, 5, top row
    // first.
    const std::string pixels = bytes_of({5, 6, 6, 5});
    auto picture = [](uint32_t five, uint32_t six) { return Pixels{five, six, six, five}; };
    // As 15-bit entries, 0xFC00 is full red and 0x03E0 full green. As 16-bit entries, the top bit
    // of 0xFC00 makes red opaque, while 0x03E0 leaves green with alpha 0.
    const std::string halves = ImageBytes().halves({0xFC00, 0x03E0}).bytes();
    // The run-length pixels decode as a raw packet (0x00) holding one 5, a run (0x81) of two 6s,
    // then a raw packet holding one 5. The 24-bit entries are stored blue, green, red: 30 20 10
    // gives 0xFF102030.
    return {
        // The descriptor's alpha bit does not give 15-bit entries alpha.
        {"15-bit entries", tga_mapped_image(1, 2, 2, 5, 15, halves, 0x21, pixels),
         picture(0xFFFF0000, 0xFF00FF00), false},
        {"16-bit entries with an alpha bit", tga_mapped_image(1, 2, 2, 5, 16, halves, 0x21, pixels),
         picture(0xFFFF0000, 0x0000FF00), true},
        {"24-bit entries, run-length",
         tga_mapped_image(9, 2, 2, 5, 24, bytes_of({0x30, 0x20, 0x10, 0x60, 0x50, 0x40}), 0x20,
                          bytes_of({0x00, 5, 0x81, 6, 0x00, 5})),
         picture(0xFF102030, 0xFF405060), false},
        {"32-bit entries with alpha",
         tga_mapped_image(1, 2, 2, 5, 32,
                          bytes_of({0x30, 0x20, 0x10, 0x80, 0x60, 0x50, 0x40, 0xFF}), 0x28, pixels),
         picture(0x80102030, 0xFF405060), true},
    };
}

std::string bmp_rle_image(int width, int height, int bits, const Pixels& palette,
                          const std::string& pixels)
{
    // 14-byte file header, 40-byte info header and 4 bytes per palette entry.
    uint32_t offset = 14 + 40 + 4 * (uint32_t)palette.size();
    ImageBytes out;
    out.raw("BM").word(offset + (uint32_t)pixels.size()).word(0).word(offset).word(40);
    out.word((uint32_t)width).word((uint32_t)height).half(1).half((uint16_t)bits);
    // Compression 1 is RLE8 and 2 is RLE4. The image size is the number of encoded bytes.
    out.word(bits == 8 ? 1 : 2).word((uint32_t)pixels.size()).word(0).word(0);
    out.word((uint32_t)palette.size()).word(0);
    for (uint32_t colour : palette)
        out.word(colour & 0xFFFFFF);
    return out.raw(pixels).bytes();
}

std::string dds_header(int width, int height, int levels, const char* code)
{
    ImageBytes out;
    // Flags 0x1007 announce caps, height, width and pixel format; 0x20000 adds the mipmap count.
    out.raw("DDS ").word(124).word(0x1007 | (levels > 1 ? 0x20000 : 0)).word((uint32_t)height);
    out.word((uint32_t)width).word(0).word(0).word((uint32_t)levels);
    // The 11 reserved words of the DDS header.
    for (int i = 0; i < 11; ++i)
        out.word(0);
    // The pixel format is 32 bytes long; flag 0x4 means a FourCC code, 0x41 means RGB with alpha.
    out.word(32).word(code ? 0x4 : 0x41);
    if (code)
        out.raw(code).word(0).word(0).word(0).word(0).word(0);
    else
        out.word(0).word(32).word(0xFF0000).word(0xFF00).word(0xFF).word(0xFF000000);
    // Caps 0x1000 marks a texture; the remaining caps and the reserved word are zero.
    out.word(0x1000).word(0).word(0).word(0).word(0);
    return out.bytes();
}

std::string dxt_colour_block(int c0, int c1, std::initializer_list<int> indices)
{
    uint32_t bits = 0;
    int i = 0;
    for (int index : indices)
        bits |= (uint32_t)index << (2 * i++);
    return ImageBytes().half((uint16_t)c0).half((uint16_t)c1).word(bits).bytes();
}

namespace {

// libpng's write callback appends each chunk of output to the string registered as its I/O
// pointer.
void append(png_structp png, png_bytep data, png_size_t length)
{
    ((std::string*)png_get_io_ptr(png))->append((const char*)data, length);
}

// There is nothing to flush, since the output is kept in memory.
void flush(png_structp) {}

}  // namespace

std::string png_file(const PngLayout& layout)
{
    // Everything with a destructor is made before libpng may jump back.
    std::string* out = new std::string();
    std::vector<png_color> palette;
    for (uint32_t colour : layout.palette)
        palette.push_back({(png_byte)(colour >> 16), (png_byte)(colour >> 8), (png_byte)colour});
    std::vector<png_bytep> rows;
    for (const std::string& row : layout.rows)
        rows.push_back((png_bytep)row.data());
    png_color_16 trans = {};
    trans.red = (png_uint_16)layout.trans_red;
    trans.green = (png_uint_16)layout.trans_green;
    trans.blue = (png_uint_16)layout.trans_blue;
    // A grey image takes its transparent level from trans_red.
    trans.gray = (png_uint_16)layout.trans_red;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error; the function then frees what it made and returns an
    // empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        delete out;
        return std::string();
    }
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, (png_uint_32)layout.width, (png_uint_32)layout.height, layout.bit_depth,
                 layout.color_type, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), (int)palette.size());
    // A palette's alpha takes precedence over a transparent colour.
    if (!layout.palette_alpha.empty())
        png_set_tRNS(png, info, (png_const_bytep)layout.palette_alpha.data(),
                     (int)layout.palette_alpha.size(), nullptr);
    else if (layout.trans_red >= 0)
        png_set_tRNS(png, info, nullptr, 0, &trans);
    if (layout.gamma > 0.0)
        png_set_gAMA(png, info, layout.gamma);
    if (layout.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Copies the output before freeing the heap string that libpng wrote into.
    std::string bytes = *out;
    delete out;
    return bytes;
}

std::string png_claiming(const PngLayout& layout, uint32_t width, uint32_t height)
{
    std::string bytes = png_file(layout);
    // The signature (8 bytes), the header chunk's length and "IHDR", then
    // its 13 bytes, the first eight the size, and their check sum.
    const size_t type = 12, size = 16, sum = 29;
    // The size fields are big-endian: a width of 0x12345678 becomes 12 34 56 78 at offsets 16 to
    // 19.
    for (int i = 0; i < 4; ++i) {
        bytes[size + i] = (char)(width >> (24 - 8 * i));
        bytes[size + 4 + i] = (char)(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // big-endian right after them, at 16 + 13 = 29.
    uLong crc = crc32(0, (const Bytef*)bytes.data() + type, 4 + 13);
    for (int i = 0; i < 4; ++i)
        bytes[sum + i] = (char)(crc >> (24 - 8 * i));
    return bytes;
}

std::string read_host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // If the file did not open, nothing is copied, so the result is empty.
    out << in.rdbuf();
    return out.str();
}

std::string read_test_data(const std::string& relative)
{
    return read_host_file(std::string(VARNOCK_TEST_DATA) + "/" + relative);
}
