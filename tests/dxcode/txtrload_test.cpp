/*
 * Tests the image loaders. PPM images from files and memory, and BMP files, become 32-bit GDI
 * bitmaps; VKB files are saved from a colour bitmap and an optional alpha bitmap and loaded back
 * into vk_bitmap records. Failures are checked by return code and by the exact logged lines. Many
 * tests also check that no DIB section is created, no heap block is kept and no file descriptor is
 * left open. The fixture resets shared state before each test and requires every D3D object to be
 * gone after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "heap.h"
#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/gdi.h"
#include "platform/path_test.h"
#include "test_support.h"
#include "texture_support.h"
#include "txtrload.h"

namespace {

// The memory rows of a bitmap: width x height pixels of `bytes` bytes.
std::string bitmap_bytes(HBITMAP bitmap)
{
    // GetObject fills in bmBits and bmWidthBytes for a DIB section. Only width × bits / 8 bytes of
    // each row are kept, so any padding up to the row stride is dropped.
    BITMAP description = {};
    GetObject(bitmap, sizeof description, &description);
    std::string bytes;
    for (LONG row = 0; row < description.bmHeight; ++row)
        bytes.append((const char*)description.bmBits + row * description.bmWidthBytes,
                     (size_t)description.bmWidth * description.bmBitsPixel / 8);
    return bytes;
}

// A zeroed DIB of 24 or 32 bits whose pixel bytes are 1, 2, 3, ... row by row.
HBITMAP numbered_bitmap(LONG width, LONG height, WORD bits)
{
    BITMAPINFO info = {};
    // 40 is the size of BITMAPINFOHEADER. A positive height with BI_RGB makes an uncompressed,
    // bottom-up DIB.
    info.bmiHeader = {40, width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    BITMAP description = {};
    // The stride comes from GetObject because 24-bit rows are padded to four bytes: 2 pixels take
    // 6 bytes, but each row starts 8 apart.
    GetObject(bitmap, sizeof description, &description);
    // Values run on across rows and wrap past 255 through the uint8_t cast, while padding bytes
    // keep their zero.
    int value = 1;
    for (LONG row = 0; row < height; ++row)
        for (LONG i = 0; i < width * bits / 8; ++i)
            ((uint8_t*)memory)[row * description.bmWidthBytes + i] = (uint8_t)value++;
    return bitmap;
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { test_reset_state(); }
    // The test fails if any D3D object made during it is still alive.
    void TearDown() override { EXPECT_EQ(d3d_live_objects(), 0); }

    TempDir dir;
    LogCapture log;
};

}  // namespace

TEST_F(ImageFiles, PpmImagesReadTheSameFromFilesAndMemory)
{
    // Taken first so the end of the test can show every file read was closed.
    const int files = test_open_descriptors();
    const std::string pixels = bytes_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Each RGB pixel comes back as B, G, R and a zero byte, so the first pixel 1, 2, 3 becomes 3,
    // 2, 1, 0.
    const std::string expected = bytes_of({3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0});
    // The second header mixes comment lines, a comment after a number and CRLF endings. The third
    // uses spaces alone and a width that must reduce to 2.
    for (const std::string& header :
         {std::string("P6\n2 2\n255\n"), std::string("P6\n# made by hand\n2 # two\n2\r\n255\r\n"),
          std::string("P6 589826 2 255 ")}) {  // 589826 is 2 modulo 65536
        SCOPED_TRACE(header);
        std::string path = dir.write("image.ppm", header + pixels);
        HBITMAP from_file = nullptr, from_memory = nullptr;
        ASSERT_EQ(txtrload_load_ppm_file(path.c_str(), &from_file), 0);
        std::string image = header + pixels;
        ASSERT_EQ(
            txtrload_load_ppm_from_memory((const uint8_t*)image.data(), image.size(), &from_memory),
            0);
        EXPECT_EQ(bitmap_bytes(from_file), expected);  // the first row at the start of memory
        EXPECT_EQ(bitmap_bytes(from_memory), expected);
        DeleteObject(from_file);
        DeleteObject(from_memory);
    }
    // The last notice names the file read on the final pass.
    EXPECT_EQ(log.notices().back(), "Reading PPM '" + dir.file("image.ppm") + "'");
    EXPECT_EQ(test_open_descriptors(), files) << "the file is closed";
}

TEST_F(ImageFiles, BrokenPpmImagesAreRefused)
{
    HBITMAP bitmap = nullptr;
    // Refused: the plain-text P3 form, a wrong magic, a header with no height, and a zero width.
    for (const std::string& image :
         {std::string("P3\n1 1\n255\nabc"), std::string("Q6\n1 1\n255\nabc"),
          std::string("P6\n2 # no height"), std::string("P6 0 1 255 ")}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(
            txtrload_load_ppm_from_memory((const uint8_t*)image.data(), image.size(), &bitmap),
            E_FAIL);
        std::string path = dir.write("broken.ppm", image);
        EXPECT_EQ(txtrload_load_ppm_file(path.c_str(), &bitmap), E_FAIL);
    }
    // Pixels the input cannot hold fail before a bitmap is asked for: a
    // header of a few bytes may claim 65535 x 65535 pixels. So does a header
    // that ends before its three numbers, even where they would claim none.
    d3d_record_start();
    // Traced: 4 pixels need 12 bytes but 3 are given, 16384 × 16384 × 3 bytes are claimed against
    // 12, and 65535 × 65535 × 3 against 3. The last three are a bare "P6", "P6 1 0" with no
    // maximum, and a comment running to the end where the maximum belongs.
    for (const std::string& image :
         {std::string("P6\n2 2\n255\n\x01\x02\x03"), "P6 16384 16384 255\n" + std::string(12, 'x'),
          std::string("P6 65535 65535 255 abc"), std::string("P6"), std::string("P6 1 0"),
          std::string("P6 0 1 # the maximum cut off")}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(
            txtrload_load_ppm_from_memory((const uint8_t*)image.data(), image.size(), &bitmap),
            E_FAIL);
        std::string path = dir.write("short.ppm", image);
        EXPECT_EQ(txtrload_load_ppm_file(path.c_str(), &bitmap), E_FAIL);
    }
    // The recorder shows that none of these cases reached CreateDIBSection.
    EXPECT_EQ(d3d_record_count_of("GDI.CreateDIBSection"), 0);
    d3d_record_stop();
    std::string good = "P6 1 1 255 abc";
    // With CreateDIBSection made to fail, a valid 1 × 1 image still returns E_FAIL.
    d3d_inject("GDI.CreateDIBSection", E_FAIL, 0, 1);
    EXPECT_EQ(txtrload_load_ppm_from_memory((const uint8_t*)good.data(), good.size(), &bitmap),
              E_FAIL);
    // A missing file gives DDERR_NOTFOUND, distinct from E_FAIL for a bad image, and null input
    // gives E_INVALIDARG.
    EXPECT_EQ(txtrload_load_ppm_file(dir.file("missing.ppm").c_str(), &bitmap), DDERR_NOTFOUND);
    EXPECT_EQ(txtrload_load_ppm_file(nullptr, &bitmap), E_INVALIDARG);
    EXPECT_EQ(txtrload_load_ppm_from_memory(nullptr, 0, &bitmap), E_INVALIDARG);
}

// No picture larger than the device's largest texture is read, whether the
// file holds its pixels or not: one line names it, before a bitmap is asked
// for. One of the largest size is read.
TEST_F(ImageFiles, PpmImagesLargerThanTheLargestTextureAreRefusedWithALine)
{
    const int most = D3D_MAX_TEXTURE_SIZE;
    const std::string at_most = " pixels is refused: the device's textures are at most 2048 x 2048";
    const struct {
        int width, height;
    } sizes[] = {{4096, 4096}, {most + 1, 1}, {1, most + 1}};
    d3d_record_start();
    for (const auto& size : sizes) {
        const std::string pixels = std::to_string(size.width) + " x " +
                                   std::to_string(size.height) + at_most;
        SCOPED_TRACE(pixels);
        std::string image = "P6 " + std::to_string(size.width) + " " + std::to_string(size.height) +
                            " 255\n";
        // Every image carries all width × height × 3 pixel bytes, so only the size can cause the
        // refusal; 4096 × 4096 needs 50331648 of them.
        image.resize(image.size() + (size_t)size.width * size.height * 3, '\x40');
        HBITMAP bitmap = nullptr;
        log.clear();
        EXPECT_EQ(
            txtrload_load_ppm_from_memory((const uint8_t*)image.data(), image.size(), &bitmap),
            E_FAIL);
        std::string path = dir.write("large.ppm", image);
        EXPECT_EQ(txtrload_load_ppm_file(path.c_str(), &bitmap), E_FAIL);
        // Each loader logs one line, and the memory reader names no path.
        EXPECT_EQ(log.errors(),
                  (std::vector<std::string>{"The PPM image in memory of " + pixels,
                                            "The PPM image '" + path + "' of " + pixels}));
        EXPECT_EQ(bitmap, nullptr);
    }
    EXPECT_EQ(d3d_record_count_of("GDI.CreateDIBSection"), 0);
    d3d_record_stop();
    log.clear();
    for (const char* header : {"P6 2048 1 255\n", "P6 1 2048 255\n"}) {
        SCOPED_TRACE(header);
        // A side of exactly 2048 with the other side 1 loads, so the limit includes the largest
        // size itself.
        std::string path = dir.write("largest.ppm", header + std::string(most * 3, '\x40'));
        HBITMAP bitmap = nullptr;
        ASSERT_EQ(txtrload_load_ppm_file(path.c_str(), &bitmap), 0);
        DeleteObject(bitmap);
    }
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(ImageFiles, BmpFilesBecomeBitmaps)
{
    std::string path = dir.write("pic.bmp", bmp_image(2, 1, {0xFF010203, 0xFF040506}));
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(txtrload_load_bmp_file(path.c_str(), &bitmap), 0);
    // Each pixel comes back with a zero fourth byte, in the same order the PPM loader gives.
    EXPECT_EQ(bitmap_bytes(bitmap), bytes_of({3, 2, 1, 0, 6, 5, 4, 0}));
    DeleteObject(bitmap);
    // Missing and null paths give the same codes as the PPM file reader.
    EXPECT_EQ(txtrload_load_bmp_file(dir.file("none.bmp").c_str(), &bitmap), DDERR_NOTFOUND);
    EXPECT_EQ(txtrload_load_bmp_file(nullptr, &bitmap), E_INVALIDARG);
}

TEST_F(ImageFiles, VkbFilesAreWrittenAndReadBack)
{
    // 24 bits, 2 wide: rows of 6 bytes padded to 8 in the bitmap.
    HBITMAP colour = numbered_bitmap(2, 2, 24);
    HBITMAP alpha = numbered_bitmap(2, 2, 32);
    // The saved name drops the folder and extension of the source name, so the file is Rock.vkb in
    // the given folder.
    ASSERT_EQ(SaveVKBFile("c:\\art\\Rock.ppm", &colour, &alpha, dir.path().c_str()), 1);
    std::string bytes = dir.read("Rock.vkb");
    // The name field is 256 bytes: the four letters, then zeros.
    std::string name = std::string("Rock") + std::string(252, '\0');
    // Traced: each pixel is the colour pixel's three bytes, then the first byte of the matching
    // alpha pixel. Row 0 gives 1, 2, 3 with alpha 1, then 4, 5, 6 with alpha 5. Row 1 gives 7, 8,
    // 9, 9, then 10, 11, 12, 13. Rows are 8 bytes with no padding, matching the pitch word 8 = 4 ×
    // width.
    std::string rows = bytes_of({1, 2, 3, 1, 4, 5, 6, 5, 7, 8, 9, 9, 10, 11, 12, 13});
    EXPECT_EQ(bytes, name + ImageBytes().word(2).word(2).word(8).word(1).bytes() + rows);

    vk_bitmap* read = LoadVKBFile(dir.file("Rock.vkb").c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->vk_bitmap_name, "Rock");
    EXPECT_EQ(read->vk_bitmap_pitch, 8);
    EXPECT_EQ(read->vk_bitmap_has_alpha, 1);
    EXPECT_EQ(std::string((const char*)read->vk_bitmap_pixels, 16), rows);
    EXPECT_EQ(log.notices().back(), "Succeeded.");
    free_vk_bitmap(read);

    // Without alpha, 256 name bytes and four 4-byte words make 272. Two rows of 6 bytes follow, at
    // pitch 3 × width, with none of the DIB padding.
    ASSERT_EQ(SaveVKBFile("plain", &colour, nullptr, dir.path().c_str()), 1);
    EXPECT_EQ(dir.read("plain.vkb").size(), 272u + 2 * 6);
    DeleteObject(colour);
    DeleteObject(alpha);
}

// Memory that runs out while a VKB file is saved or read refuses it, and
// keeps neither a block nor the file open.
TEST_F(ImageFiles, AFailedAllocationKeepsNothingAndClosesTheFile)
{
    HBITMAP colour = numbered_bitmap(2, 2, 24);
    const int files = test_open_descriptors();
    // Each run checks the descriptor count, so a save that fails part way must still have closed
    // its file.
    EXPECT_GT(heap_failure_sweep([&] {
                  int saved = SaveVKBFile("Rock", &colour, nullptr, dir.path().c_str());
                  EXPECT_EQ(test_open_descriptors(), files);
                  return saved == 1;
              }),
              0);
    // A failed load must return null with no file open. A successful one is freed at once so that
    // no block outlives the run.
    EXPECT_GT(heap_failure_sweep([&] {
                  vk_bitmap* read = LoadVKBFile(dir.file("Rock.vkb").c_str());
                  EXPECT_EQ(test_open_descriptors(), files);
                  if (!read)
                      return false;
                  free_vk_bitmap(read);
                  return true;
              }),
              1);
    DeleteObject(colour);
}

// The bytes fit the stream's buffer, so only the close finds the disk full.
TEST_F(ImageFiles, AVkbFileTheDiskCannotTakeIsNotSaved)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // The target is a link to a device that takes no data. The 2 × 2 image fits in the stream
    // buffer, so the failure appears only at close, which SaveVKBFile reports as 0 with "Error
    // closing".
    std::filesystem::create_symlink("/dev/full", dir.file("full.vkb"));
    path_test_take_device("/dev/full");  // a disk that is always full
    HBITMAP colour = numbered_bitmap(2, 2, 24);
    EXPECT_EQ(SaveVKBFile("full", &colour, nullptr, dir.path().c_str()), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Error closing"});
    log.clear();
    const std::string missing = dir.file("missing");
    // A folder that does not exist fails at open, with a message joining the folder, a backslash
    // and the file name.
    EXPECT_EQ(SaveVKBFile("full", &colour, nullptr, missing.c_str()), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Unable to open file to save bitmap " +
                                                     missing + "\\full.vkb."});
    DeleteObject(colour);
}

// The folder, a backslash, the name and ".vkb" fit in 1023 characters; a
// path with room for the extension but not for the name is not saved.
TEST_F(ImageFiles, AVkbFileWhosePathDoesNotFitIsNotSaved)
{
    HBITMAP colour = numbered_bitmap(2, 2, 24);
    // Traced: a 1015-character folder plus a backslash, "longername" and ".vkb" comes to 1015 + 1
    // + 10 + 4 = 1030, past 1023. The extension alone would end at 1020.
    const std::string folder = dir.path() + "/" + std::string(1014 - dir.path().size(), 'd');
    ASSERT_EQ(folder.size(), 1015u);
    const int64_t live = heap_live_blocks();
    EXPECT_EQ(SaveVKBFile("longername", &colour, nullptr, folder.c_str()), 0);
    EXPECT_EQ(heap_live_blocks(), live) << "the pixels are not kept";
    // The refusal comes before any file is opened.
    EXPECT_FALSE(log.contains("Saving VKB '")) << "no file is opened";
    // Nor in a folder that is not there.
    EXPECT_EQ(SaveVKBFile("b", &colour, nullptr, dir.file("none").c_str()), 0);
    EXPECT_EQ(heap_live_blocks(), live) << "the pixels are not kept";
    DeleteObject(colour);
}

// A VKB file is written only where the reader takes it back: no side
// larger than the device's largest texture.
TEST_F(ImageFiles, VkbSizesMustBePowersOfTwoUpToTheLargestTexture)
{
    // Widths 1 and 6 are not powers of two, and 4096 and 8192 pass the largest texture, 2048.
    // Heights 1 and 4096 fail the same checks. A side of 2048 is saved and read back by
    // LoadVKBFile.
    struct Case {
        LONG width, height;
        const char* error;  // NULL: written
    } cases[] = {
        {1, 2, "Bad bitmap width = 1 (not power of 2) for 'b'"},
        {6, 2, "Bad bitmap width = 6 (not power of 2) for 'b'"},
        {8192, 2, "Bad bitmap width = 8192 (more than the device's largest texture) for 'b'"},
        {4096, 2, "Bad bitmap width = 4096 (more than the device's largest texture) for 'b'"},
        {2, 1, "Bad bitmap height = 1 (not power of 2) for 'b'"},
        {2, 4096, "Bad bitmap height = 4096 (more than the device's largest texture) for 'b'"},
        {2048, 2, nullptr},
        {2, 2048, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        log.clear();
        HBITMAP bitmap = numbered_bitmap(c.width, c.height, 32);
        EXPECT_EQ(SaveVKBFile("b", &bitmap, nullptr, dir.path().c_str()), c.error ? 0 : 1);
        if (c.error) {
            EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
        } else {
            vk_bitmap* read = LoadVKBFile(dir.file("b.vkb").c_str());
            EXPECT_NE(read, nullptr) << "read back";
            free_vk_bitmap(read);
        }
        DeleteObject(bitmap);
    }
    HBITMAP none = nullptr;
    log.clear();
    // A null handle fails at GetObject, and the message carries the name.
    EXPECT_EQ(SaveVKBFile("b", &none, nullptr, dir.path().c_str()), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Could not GetObject for bitmap b."});

    HBITMAP colour = numbered_bitmap(4, 4, 24), small_alpha = numbered_bitmap(2, 4, 24);
    log.clear();
    // An alpha bitmap 2 wide against a colour bitmap 4 wide is refused by its width.
    EXPECT_EQ(SaveVKBFile("b", &colour, &small_alpha, dir.path().c_str()), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Bad alpha bitmap width = 2 for 'b'"});
    DeleteObject(colour);
    DeleteObject(small_alpha);
}

TEST_F(ImageFiles, VkbFilesWithBadHeadersAreRefused)
{
    // The 256 bytes fill the whole name field with no terminator, yet the valid file below still
    // loads, with a name cut to 255 characters.
    std::string name = std::string(256, 'n');  // no terminator of its own
    const std::string bad_header = "Bad VKB header in " + dir.file("bad.vkb") + ": ";
    struct Case {
        const char* what;
        std::string bytes;
        // An empty value means only that the first error must not come from the header check.
        std::string error;  // the first error line
    } cases[] = {
        {"pitch not 3 x width",
         name + ImageBytes().word(2).word(1).word(8).word(0).bytes() + std::string(8, 'x'),
         bad_header + "width = 2, height = 1, pitch = 8, has alpha = 0"},
        {"has alpha neither 0 nor 1",
         name + ImageBytes().word(2).word(1).word(6).word(2).bytes() + std::string(6, 'x'),
         bad_header + "width = 2, height = 1, pitch = 6, has alpha = 2"},
        {"negative height", name + ImageBytes().word(2).word(-1).word(6).word(0).bytes(),
         bad_header + "width = 2, height = -1, pitch = 6, has alpha = 0"},
        {"more pixels than the file holds",
         name + ImageBytes().word(2).word(2).word(6).word(0).bytes() + std::string(6, 'x'),
         bad_header + "width = 2, height = 2, pitch = 6, has alpha = 0"},
        {"huge size",
         name + ImageBytes().word(0x10000000).word(0x10000000).word(0x30000000).word(0).bytes(),
         "The VKB bitmap '" + dir.file("bad.vkb") +
             "' of 268435456 x 268435456 pixels is refused: the device's textures are at most "
             "2048 x 2048"},
        // Larger than the largest texture, every pixel there.
        {"4096 x 4096",
         name + ImageBytes().word(4096).word(4096).word(12288).word(0).bytes() +
             std::string(4096 * 12288, 'x'),
         "The VKB bitmap '" + dir.file("bad.vkb") +
             "' of 4096 x 4096 pixels is refused: the device's textures are at most 2048 x 2048"},
        {"one past the largest width",
         name + ImageBytes().word(2049).word(1).word(6147).word(0).bytes() + std::string(6147, 'x'),
         "The VKB bitmap '" + dir.file("bad.vkb") +
             "' of 2049 x 1 pixels is refused: the device's textures are at most 2048 x 2048"},
        {"one past the largest height",
         name + ImageBytes().word(1).word(2049).word(3).word(0).bytes() + std::string(6147, 'x'),
         "The VKB bitmap '" + dir.file("bad.vkb") +
             "' of 1 x 2049 pixels is refused: the device's textures are at most 2048 x 2048"},
        {"header cut short", name.substr(0, 100), ""},
        {"sizes cut short", name + ImageBytes().word(2).word(1).bytes(), ""},
    };
    // Traced: 2 × 1 without alpha needs pitch 6, not 8, and 2 × 2 needs 12 pixel bytes, not 6.
    // 0x10000000 per side is 268435456, named by the size line first. 4096 × 4096 carries all 4096
    // × 12288 bytes yet is refused. 2049 is one past 2048, with pitch 6147 = 3 × 2049.
    const int files = test_open_descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        std::string path = dir.write("bad.vkb", c.bytes);
        // Counted per case, so each refusal must free everything it allocated.
        const int64_t live = heap_live_blocks();
        EXPECT_EQ(LoadVKBFile(path.c_str()), nullptr);
        EXPECT_EQ(heap_live_blocks(), live) << "nothing of the refused file is kept";
        EXPECT_EQ(test_open_descriptors(), files) << "the file is closed";
        ASSERT_FALSE(log.errors().empty());
        if (!c.error.empty()) {
            EXPECT_EQ(log.errors()[0], c.error);
        } else {
            // A file cut short is refused by a different check than the header one.
            EXPECT_NE(log.errors()[0].rfind("Bad VKB header", 0), 0u) << "refused as cut short";
        }
    }
    std::string good = name + ImageBytes().word(2).word(1).word(6).word(0).bytes() +
                       std::string(6, 'x');
    vk_bitmap* read = LoadVKBFile(dir.write("good.vkb", good).c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::strlen(read->vk_bitmap_name), 255u);
    free_vk_bitmap(read);
    // A missing file returns null, and its open failure is the last error logged.
    EXPECT_EQ(LoadVKBFile(dir.file("none.vkb").c_str()), nullptr);
    EXPECT_EQ(log.errors().back(),
              "Unable to open file to load bitmap " + dir.file("none.vkb") + ".");
}
