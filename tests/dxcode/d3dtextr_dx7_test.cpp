/*
 * Tests the DirectX 7 texture cache: loading a named image into a shared, reference-counted
 * texture_container, the list of names that get black as their colour key, cleaning and cleanup of
 * the cache, and the invalidate and restore pass that runs on device loss. The Cache fixture
 * routes each request through d3dtextr_load_texture with the test's temporary folder and keeps the
 * caller's string. At tear-down it checks that d3dtextr_cleanup leaves the container list empty
 * with size zero. Failures are forced with d3d_inject and DirectX calls are counted with
 * d3d_record_start and d3d_record_count_of. Live DirectX objects, heap blocks and open descriptors
 * are compared before and after to show that nothing is left behind. Log text is matched exactly,
 * so changing a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "d3dtextr_dx7.h"
#include "d3dxframe.h"
#include "debug.h"
#include "heap.h"
#include "platform/d3d_record.h"
#include "platform/win32_test.h"
#include "test_support.h"
#include "texture_support.h"

namespace {

// Header for every transparent-texture list file written here: a comment line, then the file type
// and file version that the reader accepts.
const char transtex_header[] = "// textures keyed on black\n"
                               "47                                          //  file_type\n"
                               "101                                         //  file_version\n";

class Cache : public TextureFrameTest {
protected:
    void SetUp() override
    {
        TextureFrameTest::SetUp();
        // Taken after the base SetUp, so objects the frame makes for itself are not counted as
        // leaks by later comparisons.
        live_at_start = d3d_live_objects();
    }
    void TearDown() override
    {
        // TearDown runs cleanup itself, so every test ends with an empty cache even after a failed
        // assertion. The two checks then show that cleanup left no list behind.
        d3dtextr_cleanup();
        EXPECT_EQ(d3dtexr_texture_container_list, nullptr);
        EXPECT_EQ(d3dtexr_texture_container_list_size, 0);
        TextureFrameTest::TearDown();
    }

    // A 2 x 2 texture file whose top-left pixel is `first`.
    void write_tga(const std::string& name, uint32_t first = 0xFF102030, int bits = 24)
    {
        // The four pixels are first, black, white and grey. Callers ask for 32 bits when they need
        // an alpha channel, as glass and skull do.
        dir.write(name, tga_image(2, 2, bits, false, bits == 32 ? 0x28 : 0x20,
                                  {first, 0xFF000000, 0xFFFFFFFF, 0xFF808080}));
    }
    texture_container* load(const char* name, const std::string& directory = "")
    {
        // The name is stored in names before the call because the loader lower-cases the string it
        // is given, and tests read that string afterwards. An empty directory means the fixture's
        // own folder.
        names.push_back(name);
        return d3dtextr_load_texture(names.back().data(),
                                     (directory.empty() ? dir.path() : directory).c_str(), nullptr);
    }
    // Copies the surface's source-blit colour key into key. Returns true only when DDSD_CKSRCBLT
    // is set, so a zero key on a 24-bit surface is told apart from no key at all.
    static bool has_colour_key(texture_container* container, DDCOLORKEY* key)
    {
        DDSURFACEDESC2 desc = {};
        // dwSize must hold the structure's size before GetSurfaceDesc will fill it.
        desc.dwSize = 124;
        container->texture_container_surface->GetSurfaceDesc(&desc);
        *key = desc.ddckCKSrcBlt;
        return (desc.dwFlags & DDSD_CKSRCBLT) != 0;
    }

    std::vector<std::string> names;  // the callers' strings, lower-cased in place
    int live_at_start = 0;
};

}  // namespace

TEST_F(Cache, EveryFormOfANameSharesOneContainer)
{
    write_tga("skull.tga");
    // "Skull" is lower-cased both in the container's name and in the caller's string. The first
    // container gets id 1 and one reference, which the cache holds.
    texture_container* skull = load("Skull");
    ASSERT_NE(skull, nullptr);
    EXPECT_STREQ(skull->texture_container_name, "skull");
    EXPECT_EQ(names.back(), "skull");
    EXPECT_EQ(skull->texture_container_ref_cnt, 1);
    EXPECT_EQ(skull->texture_container_id, 1);
    EXPECT_EQ(skull->texture_container_user_value, 0);
    EXPECT_EQ(surface_pixels(skull->texture_container_surface)[0], 0xFF102030u);

    d3d_record_start();
    // Extension, folder prefix and case are all dropped before the lookup, so each form finds the
    // same container. A hit adds no reference and reads no file, as the zero count of
    // D3DXCreateTextureFromFile shows.
    for (const char* name : {"skull.png", "textures\\SKULL.TGA", "SKULL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(name), skull);
        EXPECT_EQ(skull->texture_container_ref_cnt, 1);
    }
    EXPECT_EQ(names[1], "skull.png");
    EXPECT_EQ(d3d_record_count_of("D3DXCreateTextureFromFile"), 0);
    EXPECT_EQ(d3dtexr_texture_container_list_size, 1);
    EXPECT_TRUE(log->errors().empty());

    // A folder plus an extension leaves no base name to look up, so it is refused with an error.
    EXPECT_EQ(load("textures\\.tga"), nullptr);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{
                  "Cannot d3dtextr_load_texture 'textures\\.tga' without a base name."});
}

// The image is loaded into the container given; a texture gets its whole
// chain of smaller images.
TEST_F(Cache, AnImageIsLoadedIntoTheContainerGiven)
{
    write_tga("rock.tga");
    texture_container* container = malloc_texture_container("rock");
    ASSERT_NE(container, nullptr);
    // Returns 1 and fills only the container given. The list stays empty because only
    // d3dtextr_load_texture adds to the cache.
    EXPECT_EQ(d3dtextr_dx7_load_texture_image("rock", dir.path().c_str(), container), 1);
    ASSERT_NE(container->texture_container_surface, nullptr);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    container->texture_container_surface->GetSurfaceDesc(&desc);
    EXPECT_EQ(desc.dwMipMapCount, 2u) << "2 x 2 and 1 x 1";
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr) << "not put in the cache";
    // The surface is released and cleared before the container is freed, since this container was
    // filled outside the cache.
    container->texture_container_surface->Release();
    container->texture_container_surface = nullptr;
    EXPECT_EQ(free_texture_container(container), 1);

    EXPECT_EQ(d3dtextr_dx7_load_texture_image("rock", dir.path().c_str(), nullptr), 0);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{
                  "Cannot d3dtextr_dx7_load_texture_image with NULL texture_container_ptr."});
}

TEST_F(Cache, HeldContainersStayAndIdsAreNeverReused)
{
    write_tga("a.tga");
    write_tga("b.tga");
    texture_container* a = load("a");
    texture_container* b = load("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->texture_container_id, 2);
    ++b->texture_container_ref_cnt;  // a holder keeps b

    log->clear();
    // A clean drops only containers whose count is the cache's own reference. So a goes, and b,
    // with a count of 2, stays with its surface. The call returns 1 either way.
    EXPECT_EQ(d3dtextr_clean_texture_container_list(), 1);
    EXPECT_EQ(log->notices(),
              (std::vector<std::string>{"d3dtextr_clean_texture_container_list called.",
                                        "removing texture_container a from list."}));
    EXPECT_EQ(d3dtexr_texture_container_list, b);
    EXPECT_EQ(d3dtexr_texture_container_list_size, 1);
    EXPECT_NE(b->texture_container_surface, nullptr);
    EXPECT_EQ(d3dtextr_clean_texture_container_list(), 1);  // every one held: nothing goes

    // A failed load uses no id: the counter stays at 2, so a, loaded again, gets 3 rather than
    // reusing 1.
    EXPECT_EQ(load("missing"), nullptr);
    EXPECT_EQ(d3dtextr_texture_id_counter, 2);
    EXPECT_EQ(load("a")->texture_container_id, 3);

    // The holder gives b back; the next clean drops it and a with their surfaces.
    EXPECT_EQ(free_texture_container(b), 1);
    // Once b's extra reference is given back, both containers hold only the cache's reference.
    // This clean therefore empties the list, and live objects return to the starting count.
    EXPECT_EQ(d3dtextr_clean_texture_container_list(), 1);
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr);
    EXPECT_EQ(d3d_live_objects(), live_at_start);
}

TEST_F(Cache, AFailedLoadCachesNothingAndLeavesNothingBehind)
{
    const int64_t blocks = heap_live_blocks();
    // With no file under any extension, two errors are logged, both naming the lower-cased name.
    // The heap check shows the container made for the attempt was freed.
    EXPECT_EQ(load("Wall"), nullptr);
    EXPECT_EQ(heap_live_blocks(), blocks) << "no container is kept";
    EXPECT_EQ(log->errors(),
              (std::vector<std::string>{"Failed to D3DXCreateTextureFromFile wall.",
                                        "Failed d3dtextr_load_texture_image for 'wall'."}));
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr);

    // The PNG reader made its texture before D3DX failed to fill it.
    d3dtextr_clean_texture_container_list();
    PngLayout png;
    png.rows = {bytes_of({1, 2, 3})};
    dir.write("wall.png", png_file(png));
    // D3DXLoadTextureFromSurface is made to fail after the PNG reader has made its texture. The
    // live-object check shows that texture is released.
    d3d_inject("D3DXLoadTextureFromSurface", E_FAIL, 0, 1);
    EXPECT_EQ(load("wall"), nullptr);
    EXPECT_EQ(d3d_live_objects(), live_at_start);

    // Nothing was cached; once the cache is cleaned the next request reads
    // the files again.
    d3dtextr_clean_texture_container_list();
    // The PNG holds one row of three bytes, which is one RGB pixel read back as 0xFF010203 with
    // full alpha. Its id is 1 because neither failed attempt took an id.
    texture_container* wall = load("wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(surface_pixels(wall->texture_container_surface), Pixels{0xFF010203});
    EXPECT_EQ(wall->texture_container_id, 1);
}

TEST_F(Cache, WithoutADeviceNothingLoadsAndNothingIsCached)
{
    write_tga("wall.tga");
    // With the frame uninitialized there is no device, so the load fails and no container is
    // cached.
    d3dxframe_unitialize();
    EXPECT_EQ(load("wall"), nullptr);
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr);
}

// A caller that expects a texture to be missing asks quietly: the failure is
// not remembered, and the texture loads as soon as its file is there.
TEST_F(Cache, AQuietFailureIsTriedAgain)
{
    // Between debug_quiet_begin and debug_quiet_end a failure is neither logged nor remembered, so
    // the request made after the file appears reads it.
    debug_quiet_begin();
    EXPECT_EQ(load("late"), nullptr);
    debug_quiet_end();
    write_tga("late.tga");
    EXPECT_NE(load("late"), nullptr);
    EXPECT_TRUE(log->errors().empty());
}

// The folder, a backslash, the name and an extension fit in 259 characters.
TEST_F(Cache, APathOfTheLongestLengthLoadsAndALongerOneIsRefused)
{
    // Worked example: for a 40-character folder, room is 259 - 40 - 1 - 4 = 214. Then fits makes a
    // path of exactly 259 characters and too_long one of 260.
    const size_t room = 259 - dir.path().size() - std::strlen("\\") - std::strlen(".tga");
    const std::string fits(room, 'f'), too_long(room + 1, 'g');
    write_tga(fits + ".tga");
    write_tga(too_long + ".tga");
    EXPECT_NE(load(fits.c_str()), nullptr);
    EXPECT_TRUE(log->errors().empty());
    EXPECT_EQ(load(too_long.c_str()), nullptr);
    ASSERT_FALSE(log->errors().empty());
    // The refusal is logged with the name as given.
    EXPECT_EQ(log->errors()[0], "Texture path too long for '" + too_long + "'.");
}

// A frame asks for a missing texture every frame: its files are tried, and
// its failure logged, once, until the cache is cleaned for the next level.
TEST_F(Cache, AFailedTextureIsNotTriedAgainUntilTheCacheIsCleaned)
{
    const std::vector<std::string> failure = {"Failed to D3DXCreateTextureFromFile wall.",
                                              "Failed d3dtextr_load_texture_image for 'wall'."};
    // Only the first of the three requests reads files and logs its two errors. floor's own first
    // failure adds two more, for four in all in both the log and debug_log.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(load("wall"), nullptr);
    EXPECT_EQ(load("floor"), nullptr);
    EXPECT_EQ(log->errors(), (std::vector<std::string>{failure[0], failure[1],
                                                       "Failed to D3DXCreateTextureFromFile floor.",
                                                       "Failed d3dtextr_load_texture_image for "
                                                       "'floor'."}));
    EXPECT_EQ(debug_log.error_count, 4);
    std::vector<std::string> notices = log->notices();
    // The loader's notice for wall appears once, so the repeated requests never reach the image
    // reader.
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         "d3dtextr_dx7_load_texture_image called for wall."),
              1);

    // A directory where the image should be is refused once, too.
    dir.write("door.tga/.keep", "");
    log->clear();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(load("door"), nullptr);
    EXPECT_EQ(log->errors().size(), 3u);
    EXPECT_TRUE(log->contains("is not a file: it is a directory"));

    // So is a named pipe in place of a PNG or of any other image, at once:
    // no one opens its other end.
    dir.fifo("gate.png");
    // Opening a FIFO for reading blocks until a writer opens it. Both pipes must therefore be
    // recognised without opening them, or this load would hang.
    dir.fifo("gate.tga");
    log->clear();
    EXPECT_EQ(load("gate"), nullptr);
    EXPECT_TRUE(log->contains("gate.png' is not a file: it is a named pipe"));
    EXPECT_TRUE(log->contains("gate.tga' is not a file: it is a named pipe"));

    // The file is written after wall failed, but the remembered failure holds until the clean.
    // After the clean, the same name loads.
    write_tga("wall.tga");
    EXPECT_EQ(load("wall"), nullptr) << "not tried again within the level";
    d3dtextr_clean_texture_container_list();
    ASSERT_NE(load("wall"), nullptr);

    // Failing again after the cache was cleaned is news again.
    d3dtextr_clean_texture_container_list();
    std::remove(dir.file("wall.tga").c_str());
    log->clear();
    EXPECT_EQ(load("wall"), nullptr);
    EXPECT_EQ(load("wall"), nullptr);
    // After the removal and a clean, the first failure logs both errors again and the second
    // request logs nothing.
    EXPECT_EQ(log->errors(), failure);
}

TEST_F(Cache, ExtensionsAreTriedInOrderAndANameWithADotOnce)
{
    // Both pic.bmp and pic.dds exist and the BMP is the one loaded, so BMP is tried before DDS.
    dir.write("pic.bmp", bmp_image(1, 1, {0xFFFF0000}));
    dir.write("pic.dds", dds_header(4, 4, 1, "DXT1") + dxt_colour_block(0x07E0, 0x07E0, {0}));
    texture_container* pic = load("pic");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(surface_pixels(pic->texture_container_surface), Pixels{0xFFFF0000});
    EXPECT_TRUE(log->contains("Loaded Texture " + dir.path() + "\\pic.bmp."));
    EXPECT_EQ(pic->texture_container_has_alpha, 0);

    // The eight zero bytes are the alpha half of the DXT5 block, placed before its colour half.
    dir.write("blocks.dds", dds_header(4, 4, 1, "DXT5") + std::string(8, '\0') +
                                dxt_colour_block(0x07E0, 0x07E0, {0}));
    texture_container* blocks = load("blocks");
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->texture_container_has_alpha, 0);  // block formats do not count as alpha

    // The first pixel's alpha of 0x80 makes this 32-bit image count as having alpha, and the
    // finding is logged with the full path.
    write_tga("glass.tga", 0x80FFFFFF, 32);
    log->clear();
    texture_container* glass = load("Glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->texture_container_has_alpha, 1);
    EXPECT_TRUE(log->contains("Texture " + dir.path() + "\\glass.tga has alpha."));

    // Given with its extension: loaded as it stands, no alpha test.
    write_tga("window.tga", 0x80FFFFFF, 32);
    // With an extension given, the file is loaded under that exact name and the alpha check is
    // skipped. So the same image as glass reports no alpha.
    texture_container* window = load("window.tga");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->texture_container_has_alpha, 0);
    PngLayout png;
    png.rows = {bytes_of({1, 2, 3})};
    dir.write("door.png", png_file(png));
    log->clear();
    // A bad PNG named with its extension fails without other extensions being tried. The error
    // names the full path.
    EXPECT_EQ(load("door.png"), nullptr);
    EXPECT_TRUE(log->contains("Failed to D3DXCreateTextureFromFile " + dir.path() + "\\door.png."));

    // A dot in a folder is no extension: the data folder's, or one the name
    // goes through; only the file's own name is looked at.
    std::string dotted = dir.path() + "/varnock-1.0";
    write_tga("varnock-1.0/tree.tga");
    write_tga("varnock-1.0/v1.2/bush.tga");
    log->clear();
    // Both the data folder and the subfolder in the name contain dots, yet .tga is still appended.
    ASSERT_NE(load("tree", dotted), nullptr);
    EXPECT_TRUE(log->contains("Loaded Texture " + dotted + "\\tree.tga."));
    ASSERT_NE(load("v1.2\\bush", dotted), nullptr);
    EXPECT_TRUE(log->contains("Loaded Texture " + dotted + "\\v1.2\\bush.tga."));
    EXPECT_EQ(log->errors().size(), 0u);
}

TEST_F(Cache, ListedTexturesGetBlackAsTheirColourKey)
{
    std::string list = dir.write("transtex.ttw",
                                 std::string(transtex_header) +
                                     "Skull\n// a comment line\nPLAIN\nend_of_entries\n");
    // Entries are stored lower-cased in file order, so the second node is plain. The comment line
    // is skipped, leaving two entries.
    EXPECT_EQ(d3dtextr_load_transparent_texture_list(list.c_str()), 1);
    EXPECT_EQ(d3dtextr_transparent_texture_list_size, 2);
    EXPECT_STREQ(d3dtextr_transparent_texture_list->next_ptr->transparent_texture_name, "plain");

    // skull is 32-bit with alpha 0x80 on its first pixel, plain is 24-bit, and other is not on the
    // list.
    write_tga("skull.tga", 0x80FF0000, 32);
    write_tga("plain.tga", 0xFF102030, 24);
    write_tga("other.tga");
    log->clear();
    texture_container* skull = load("skull");
    ASSERT_NE(skull, nullptr);
    EXPECT_EQ(skull->texture_container_transparent, 1);
    DDCOLORKEY key = {};
    ASSERT_TRUE(has_colour_key(skull, &key));
    EXPECT_EQ(key.dwColorSpaceLowValue, 0xFF000000u);  // black as an A8R8G8B8 pixel
    EXPECT_EQ(key.dwColorSpaceHighValue, 0xFF000000u);
    EXPECT_TRUE(log->contains("Texture skull is transparent."));
    // The log prints the key as a signed number: 0xFF000000 read as a 32-bit int is -16777216.
    EXPECT_TRUE(log->contains("low value = -16777216, high value = -16777216."));
    // The borrowed pixel is back as it was, alpha included.
    EXPECT_EQ(surface_pixels(skull->texture_container_surface)[0], 0x80FF0000u);

    texture_container* plain = load("plain");
    ASSERT_TRUE(has_colour_key(plain, &key));
    // Black in the 24-bit plain image has no alpha byte, so its key is 0. has_colour_key tells
    // this apart from other, which has no key.
    EXPECT_EQ(key.dwColorSpaceLowValue, 0u);
    texture_container* other = load("other");
    EXPECT_EQ(other->texture_container_transparent, 0);
    EXPECT_FALSE(has_colour_key(other, &key));
}

TEST_F(Cache, TransparentListFilesThatEndEarlyOrDoNotFit)
{
    // Descriptors are counted so the failing reads can be shown to close their files.
    const int files = test_open_descriptors();
    std::string cut = dir.write("cut.ttw", std::string(transtex_header) + "one\ntwo\n");
    // This file stops after two names with no end_of_entries. The call returns 0 and logs a read
    // error, and the two names read are kept.
    EXPECT_EQ(d3dtextr_load_transparent_texture_list(cut.c_str()), 0);
    EXPECT_EQ(test_open_descriptors(), files) << "the file is closed";
    EXPECT_EQ(d3dtextr_transparent_texture_list_size, 2);  // the names read stay
    EXPECT_EQ(log->errors(), std::vector<std::string>{"There was an error reading " + cut + "(5)"});

    log->clear();
    std::string missing = dir.file("none.ttw");
    EXPECT_EQ(d3dtextr_load_transparent_texture_list(missing.c_str()), 0);
    // A missing file gives only a warning, not an error.
    EXPECT_EQ(log->warnings(), std::vector<std::string>{"Could not find '" + missing + "'"});

    log->clear();
    std::string wrong = dir.write("wrong.ttw", "47\n100\nend_of_entries\n");
    // A file whose version line is 100 fails the header check. The list keeps the two entries it
    // already had.
    EXPECT_EQ(d3dtextr_load_transparent_texture_list(wrong.c_str()), 0);
    EXPECT_EQ(log->errors().back(), "'" + wrong + "' found, but bad file type or file version");
    EXPECT_EQ(d3dtextr_transparent_texture_list_size, 2);
    EXPECT_EQ(d3dtextr_load_transparent_texture_list(nullptr), 0);
    EXPECT_EQ(test_open_descriptors(), files);
}

TEST_F(Cache, CleanupEmptiesTheCacheWhileHoldersKeepTheirContainers)
{
    const int64_t blocks = heap_live_blocks();
    write_tga("a.tga");
    write_tga("b.tga");
    std::string list = dir.write("t.ttw", std::string(transtex_header) + "a\nend_of_entries\n");
    d3dtextr_load_transparent_texture_list(list.c_str());
    load("a");
    texture_container_ptr* holder = malloc_texture_container_ptr();
    *holder = load("b");
    // The extra reference stands for the holder, so cleanup must leave b's container alive.
    ++(*holder)->texture_container_ref_cnt;

    // Cleanup empties both the cache and the transparent list. b keeps the holder's single
    // reference but loses its surface, so releasing the holder frees the rest and every count
    // returns to where it started.
    d3dtextr_cleanup();
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr);
    EXPECT_EQ(d3dtextr_transparent_texture_list, nullptr);
    EXPECT_EQ(d3dtextr_transparent_texture_list_size, 0);
    EXPECT_EQ((*holder)->texture_container_ref_cnt, 1);
    EXPECT_EQ((*holder)->texture_container_surface, nullptr);
    EXPECT_EQ(free_texture_container_ptr(holder), 1);  // the holder's release frees it
    EXPECT_EQ(d3d_live_objects(), live_at_start);
    EXPECT_EQ(heap_live_blocks(), blocks) << "the list of transparent textures is released";
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(Cache, TheWholeDeviceLossSequence)
{
    std::string list = dir.write("t.ttw", std::string(transtex_header) + "key\nend_of_entries\n");
    d3dtextr_load_transparent_texture_list(list.c_str());
    write_tga("wall.tga", 0xFF405060);
    write_tga("key.tga", 0xFF112233);
    write_tga("gone.tga");
    // Stores dir.path as the folder textures are reloaded from, and returns 1.
    ASSERT_EQ(d3dtextr_attach_to_frame(dir.path().c_str()), 1);
    texture_container* wall = load("wall");
    texture_container* key = load("key");
    texture_container* gone = load("gone");
    ASSERT_TRUE(wall && key && gone);
    // gone's file is removed after it loaded, so its reload during the restore fails.
    std::remove(dir.file("gone.tga").c_str());
    // wall is marked current and bound to stage 0 so the test can see the binding forgotten after
    // the loss.
    d3dtextr_current_texture = wall;
    d3dxframe_set_texture(0, wall->texture_container_surface);
    // A bitmap folder too long to keep leaves the one before.
    EXPECT_EQ(d3dtextr_attach_to_frame(std::string(300, 'f').c_str()), 0);

    log->clear();
    d3d_record_start();
    // UpdateFrame is made to report DDERR_SURFACELOST. d3dxframe_update_frame returns that code,
    // and the notices show one invalidate-all and one restore-all.
    d3d_inject("Context.UpdateFrame", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(d3dxframe_update_frame(0), DDERR_SURFACELOST);
    std::vector<std::string> notices = log->notices();
    EXPECT_EQ(
        std::count(notices.begin(), notices.end(), "d3dtextr_invalidate_all_textures called."), 1);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "d3dtextr_restore_all_textures called."),
              1);
    auto count_of = [&notices](const char* start) {
        return std::count_if(notices.begin(), notices.end(), [start](const std::string& notice) {
            return notice.rfind(start, 0) == 0;
        });
    };
    EXPECT_EQ(count_of("d3dtextr_invalidate_texture called for"), 3) << "each texture once";
    EXPECT_EQ(count_of("d3dtextr_dx7_load_texture_image called"), 3) << "each texture once";
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed to D3DXCreateTextureFromFile gone."});
    EXPECT_EQ(d3d_record_count_of("Direct3D.EvictManagedTextures"), 1);

    // The same three containers stay cached with their ids. wall's pixel is reloaded and key's
    // colour key is set again from the transparent list. gone keeps a null surface and the current
    // texture is cleared.
    EXPECT_EQ(d3dtexr_texture_container_list_size, 3);
    EXPECT_EQ(d3dtextr_current_texture, nullptr);
    EXPECT_EQ((std::vector<int32_t>{wall->texture_container_id, key->texture_container_id,
                                    gone->texture_container_id}),
              (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(surface_pixels(wall->texture_container_surface)[0], 0xFF405060u);
    DDCOLORKEY colour_key = {};
    EXPECT_TRUE(has_colour_key(key, &colour_key));
    EXPECT_FALSE(has_colour_key(wall, &colour_key));
    EXPECT_EQ(gone->texture_container_surface, nullptr);

    // A container without a surface draws untextured; the full-screen
    // switch restores once more.
    ASSERT_EQ(d3dxframe_begin_scene(0), 1);
    EXPECT_EQ(d3dxframe_draw_screen_quad(gone, ~0u, ~0u, ~0u, ~0u, 0, 0, 10, 10), 1);
    EXPECT_EQ(d3dxframe_end_scene(), 1);
    log->clear();
    // Switching full-screen runs restore-all again, which gives key a surface again.
    EXPECT_EQ(d3dxframe_toggle_fullscreen(), 1);
    EXPECT_TRUE(log->contains("d3dtextr_restore_all_textures called."));
    EXPECT_NE(key->texture_container_surface, nullptr);

    // Restored once more, as after the device dialog: the surfaces there are
    // restored before their images load again.
    const int restores = d3d_record_count_of("Surface.Restore");
    EXPECT_EQ(d3dtextr_restore_all_textures(dir.path().c_str()), 0);
    EXPECT_EQ(d3d_record_count_of("Surface.Restore"), restores + 2)
        << "wall and key; gone has none";
}

TEST_F(Cache, StaleBindingsAreForgotten)
{
    write_tga("a.tga");
    write_tga("b.tga");
    texture_container* a = load("a");
    texture_container* b = load("b");
    d3dtextr_current_texture = a;
    // Binding on stage 0 a's own surface keeps a current. A different surface or a null one on
    // stage 0 clears it, and stage 1 never affects it.
    EXPECT_EQ(d3dxframe_set_texture(0, a->texture_container_surface), 1);
    EXPECT_EQ(d3dtextr_current_texture, a);
    EXPECT_EQ(d3dxframe_set_texture(1, b->texture_container_surface), 1);
    EXPECT_EQ(d3dtextr_current_texture, a);  // another stage
    d3dxframe_set_texture(0, b->texture_container_surface);
    EXPECT_EQ(d3dtextr_current_texture, nullptr);
    d3dtextr_current_texture = a;
    d3dxframe_set_texture(0, nullptr);
    EXPECT_EQ(d3dtextr_current_texture, nullptr);

    d3dtextr_current_texture = a;
    d3d_record_start();
    // Invalidating the bound texture releases its surface, clears the current texture and unbinds
    // stage 0 exactly once.
    EXPECT_EQ(d3dtextr_invalidate_texture(a), 0);
    EXPECT_EQ(a->texture_container_surface, nullptr);
    EXPECT_EQ(d3dtextr_current_texture, nullptr);
    EXPECT_EQ(d3d_record_count_of("Device.SetTexture 0 none"), 1);
    EXPECT_EQ(d3dtextr_invalidate_texture(b), 0);  // not bound: stage 0 left alone
    EXPECT_EQ(d3d_record_count_of("Device.SetTexture"), 1);

    // A null container gives DDERR_NOTFOUND and an error.
    EXPECT_EQ(d3dtextr_invalidate_texture(nullptr), DDERR_NOTFOUND);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{
                  "Cannot d3dtextr_invalidate_texture with NULL texture_container."});

    // Restored surfaces are new: nothing is bound to them yet.
    d3dxframe_set_texture(0, b->texture_container_surface);
    d3dtextr_current_texture = b;
    // Restore-all, invalidate-all and clean each clear the current texture.
    EXPECT_EQ(d3dtextr_restore_all_textures(dir.path().c_str()), 0);
    EXPECT_EQ(d3dtextr_current_texture, nullptr);

    d3dtextr_current_texture = b;
    EXPECT_EQ(d3dtextr_invalidate_all_textures(), 0);
    EXPECT_EQ(d3dtextr_current_texture, nullptr);
    EXPECT_EQ(a->texture_container_surface, nullptr);
    EXPECT_EQ(b->texture_container_surface, nullptr);

    d3dtextr_current_texture = b;
    d3dtextr_clean_texture_container_list();
    EXPECT_EQ(d3dtextr_current_texture, nullptr);
}

TEST_F(Cache, RestoringAnEmptyCacheDoesNothing)
{
    d3d_record_start();
    // With an empty cache, restore logs only its own notice and makes no DirectX call.
    EXPECT_EQ(d3dtextr_restore_all_textures(dir.path().c_str()), 0);
    EXPECT_EQ(log->notices(), std::vector<std::string>{"d3dtextr_restore_all_textures called."});
    EXPECT_EQ(d3d_record_count(), 0);
}

TEST_F(Cache, SurfacesFromMemoryAndTheirPixelValues)
{
    // The arguments are height, width and bytes per pixel. A 1 x 2 surface at 3 bytes per pixel
    // has a pitch of 6.
    IDirectDrawSurface7* rgb = d3dtextr_create_surface_from_memory(1, 2, 3);
    ASSERT_NE(rgb, nullptr);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = 124;
    ASSERT_EQ(rgb->Lock(nullptr, &desc, 0, nullptr), S_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 24u);
    EXPECT_EQ(desc.lPitch, 6);
    std::memcpy(desc.lpSurface, "\x01\x02\x03\x04\x05\x06", 6);
    rgb->Unlock(nullptr);
    // The result is the given colour in the surface's own format: red in 24 bits is 0xFF0000.
    EXPECT_EQ(d3dtextr_get_surface_pixel(rgb, RGB(255, 0, 0)), 0xFF0000u);
    // With CLR_INVALID the pixel already there is read back instead: bytes 01 02 03 in
    // little-endian order give 0x030201, and an error is logged.
    EXPECT_EQ(d3dtextr_get_surface_pixel(rgb, CLR_INVALID), 0x030201u);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed to GetDC or rgb == CLR_INVALID."});
    rgb->Release();

    IDirectDrawSurface7* argb = d3dtextr_create_surface_from_memory(2, 2, 4);
    ASSERT_NE(argb, nullptr);
    // Blue comes back in 32 bits as 0xFF0000FF with full alpha. The surface is all zeros
    // afterwards, so the pixel used for the conversion is put back.
    EXPECT_EQ(d3dtextr_get_surface_pixel(argb, RGB(0, 0, 255)), 0xFF0000FFu);
    EXPECT_EQ(surface_pixels(argb), Pixels(4, 0));
    argb->Release();

    log->clear();
    // Only 3 or 4 bytes per pixel are accepted.
    EXPECT_EQ(d3dtextr_create_surface_from_memory(2, 2, 2), nullptr);
    EXPECT_EQ(log->errors(),
              std::vector<std::string>{"Invalid byte_depth: 2.  Acceptable values are 3 or 4."});
    const struct {
        int32_t height, width;
    } no_memory[] = {{0, 2}, {2, 0}, {-1, 2}, {0x10000, 0x10000}};
    for (const auto& size : no_memory) {
        log->clear();
        EXPECT_EQ(d3dtextr_create_surface_from_memory(size.height, size.width, 4), nullptr);
        EXPECT_EQ(log->errors(),
                  std::vector<std::string>{"Could not allocate surface. Probably out of memory."});
    }
    EXPECT_EQ(d3d_live_objects(), live_at_start);
}

// Without DirectDraw no surface is made, and a box says why.
TEST_F(Cache, ASurfaceWithoutDirectDrawIsRefusedInABox)
{
    d3dxframe_unitialize();
    // One message box is scripted to be answered with IDOK so the test does not wait on it. The
    // script is reset at the end.
    win32_message_box_script(1, IDOK);
    EXPECT_EQ(d3dtextr_create_surface_from_memory(2, 2, 4), nullptr);
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Failed to CreateSurface."});
    ASSERT_EQ(win32_message_box_count(), 1);
    const char* caption = nullptr;
    win32_message_box_get(0, nullptr, nullptr, &caption, nullptr);
    EXPECT_STREQ(caption, "D3DX Error");
    win32_message_box_script(0, 0);
}

// A surface the device is still drawing is asked for again, up to 1000 times.
TEST_F(Cache, APixelIsReadOnceTheDeviceHasDrawn)
{
    IDirectDrawSurface7* argb = d3dtextr_create_surface_from_memory(1, 1, 4);
    ASSERT_NE(argb, nullptr);
    // With 999 busy answers a later try succeeds and the green pixel reads as 0xFF00FF00. With
    // 1000, every try is refused and the result is all ones.
    d3d_inject("Surface.Lock", DDERR_WASSTILLDRAWING, 0, 999);
    EXPECT_EQ(d3dtextr_get_surface_pixel(argb, RGB(0, 255, 0)), 0xFF00FF00u);
    d3d_inject("Surface.Lock", DDERR_WASSTILLDRAWING, 0, 1000);
    EXPECT_EQ(d3dtextr_get_surface_pixel(argb, RGB(0, 255, 0)), 0xFFFFFFFFu);
    d3d_record_reset();
    argb->Release();
}
