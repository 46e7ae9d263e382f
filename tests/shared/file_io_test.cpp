#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_io.h"
#include "heap.h"
#include "platform/path.h"
#include "test_support.h"

namespace {

std::string le32(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = (char)(((uint32_t)value >> (8 * i)) & 0xff);
    return bytes;
}

std::string header(int32_t type, int32_t version)
{
    std::string bytes(FILE_HDR_SIZE, '\0');
    bytes.replace(64, 4, le32(type));
    bytes.replace(68, 4, le32(version));
    return bytes;
}

// Gives the file at `path` the size `size` (sparse: it takes no disk);
// false when this process may not have a file that large (a run under a
// file-size limit, as `ulimit -f` sets).
bool grow_sparse(const std::string& path, off_t size)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (rlim_t)size))
        return false;
    return truncate(path.c_str(), size) == 0;
}

class FileIo : public ::testing::Test {
protected:
    void SetUp() override { test_reset_state(); }
    TempDir dir;
    LogCapture log;
};

}  // namespace

TEST_F(FileIo, BinaryHeaderRoundTripAndBanner)
{
    std::string path = dir.file("a.enw");
    FILE* out = file_open_write_version_bin(path.c_str(), 13, 155);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(file_write(out, "data", 4), 1);
    EXPECT_EQ(file_close(out), 1);
    std::string bytes = dir.read("a.enw");
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(bytes.substr(0, 18), "ZORLANDI SOFTWORKS");
    EXPECT_EQ(std::strlen(bytes.c_str()), 38u);
    EXPECT_EQ(bytes.substr(38, 26), std::string(26, '\0'));
    EXPECT_EQ(bytes.substr(64, 8), le32(13) + le32(155));
    EXPECT_EQ(bytes.substr(72, 28), std::string(28, '\0'));

    int found = -1;
    FILE* in = file_open_search_verify_version_bin(path.c_str(), nullptr, 13, 155, &found);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::ftell(in), 100);
    file_close(in);
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(FileIo, BinaryHeaderRefusals)
{
    struct Case {
        const char* name;
        std::string content;
        int32_t type_found, version_found;
        std::string error;  // before and after the path
        std::string error_end;
    } cases[] = {
        {"short", std::string(99, 'x'), 0, 0, "Unable to read file_hdr for '", "'"},
        {"type", header(11, 999), 11, 0, "Wrong file type in '", "', found 11 expected 13"},
        {"version", header(13, 154), 13, 154, "Wrong file version in '",
         "', found 154 expected 155"},
    };
    for (const Case& c : cases) {
        log.clear();
        std::string path = dir.write(c.name, c.content);
        int found = -1;
        const int open_files = test_open_descriptors();
        EXPECT_EQ(file_open_search_verify_version_bin(path.c_str(), nullptr, 13, 155, &found),
                  nullptr);
        EXPECT_EQ(test_open_descriptors(), open_files) << c.name << ": a refused file is closed";
        EXPECT_EQ(found, 1) << c.name;
        EXPECT_EQ(file_hdr_type_found, c.type_found) << c.name;
        EXPECT_EQ(file_hdr_version_found, c.version_found) << c.name;
        std::string expected = c.error + path + c.error_end;
        EXPECT_EQ(log.errors(), std::vector<std::string>{expected});

        // The whole-file load refuses the same files the same way, and
        // keeps no block of them.
        log.clear();
        const int64_t blocks = heap_live_blocks();
        EXPECT_EQ(file_mem_load_search_verify_version_bin(path.c_str(), nullptr, 13, 155, &found),
                  nullptr);
        EXPECT_EQ(heap_live_blocks(), blocks) << c.name;
        EXPECT_EQ(test_open_descriptors(), open_files) << c.name;
        EXPECT_EQ(file_hdr_type_found, c.type_found) << c.name;
        EXPECT_EQ(log.errors(), std::vector<std::string>{expected});
    }

    // A missing file found no header: the values of the last one go, in
    // both forms.
    int found = -1;
    EXPECT_EQ(
        file_open_search_verify_version_bin(dir.file("missing").c_str(), nullptr, 13, 155, &found),
        nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(file_hdr_type_found, 0);
    EXPECT_EQ(file_hdr_version_found, 0);
    file_close(file_open_search_verify_version_bin(dir.write("good", header(13, 155)).c_str(),
                                                   nullptr, 13, 155, &found));
    EXPECT_EQ(file_mem_load_search_verify_version_bin(dir.file("missing").c_str(), nullptr, 13, 155,
                                                      &found),
              nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(file_hdr_type_found, 0);
    EXPECT_EQ(file_hdr_version_found, 0);
}

namespace {

// One kind of versioned record file for the loader helper: its record is
// one word after the header; its reports say what they were given.
std::vector<std::string> versioned_reports;
const versioned_record_file word_file = {
    13,
    155,
    [](FILE* file) -> void* {
        int32_t word = 0;
        if (!file_read(file, &word, 4))
            return nullptr;
        int32_t* record = (int32_t*)MALLOC(sizeof word);
        *record = word;
        return record;
    },
    [](const char* path, int32_t found) {
        versioned_reports.push_back("header " + std::string(path) + " " + std::to_string(found));
    },
    [](const char* name) { versioned_reports.push_back("record " + std::string(name)); },
};

}  // namespace

// The helper opens, checks, reads one record and closes; each failure gets
// one report, the one its kind gives, and the file is not left open.
TEST_F(FileIo, VersionedRecordFilesReadOneRecordOrReportWhy)
{
    struct Case {
        const char* name;
        std::string content;
        int32_t word;  // the record read; 0: none
        std::string report;
        bool missing;
    } cases[] = {
        {"good", header(13, 155) + le32(42), 42, "", false},
        {"version", header(13, 154) + le32(42), 0, "header PATH 154", false},
        {"type", header(11, 155) + le32(42), 0, "header PATH 0", false},
        {"record", header(13, 155) + "ab", 0, "record shown", false},
        {"missing", "", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        versioned_reports.clear();
        std::string path = c.missing ? dir.file(c.name) : dir.write(c.name, c.content);
        int open_files = test_open_descriptors();
        int32_t* record = (int32_t*)file_read_versioned_record(path.c_str(), "shown", &word_file);
        EXPECT_EQ(test_open_descriptors(), open_files) << "the file is closed whatever the outcome";
        EXPECT_EQ(record ? *record : 0, c.word);
        if (record)
            FREE(record);
        std::string report = c.report;
        if (size_t at = report.find("PATH"); at != std::string::npos)
            report.replace(at, 4, path);
        EXPECT_EQ(versioned_reports,
                  report.empty() ? std::vector<std::string>{} : std::vector<std::string>{report});
        if (c.missing) {
            EXPECT_EQ(log.errors(),
                      std::vector<std::string>{"Could not find '" + path + "' for reading"});
        }
    }
}

TEST_F(FileIo, WholeFileLoad)
{
    std::string path = dir.write("good", header(60, 105) + "abcd");
    int32_t size = 0;
    char* block = file_mem_load_search_verify_version_bin(path.c_str(), nullptr, 60, 105, nullptr,
                                                          &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 104);
    EXPECT_EQ(std::string(block + 100, 4), "abcd");
    FREE(block);

    std::string empty = dir.write("empty", "");
    EXPECT_EQ(file_mem_load_search_verify_version_bin(empty.c_str(), nullptr, 60, 105, nullptr),
              nullptr);
    auto errors = log.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].substr(0, 26), "Attempting to malloc 0 byt");
    EXPECT_EQ(errors[1], "Could not malloc 0 bytes for '" + empty + "'");
}

// A directory, or a file of 2 GiB or more (sparse here: it takes no disk),
// where a whole file is expected: its size is taken in full and refused
// before anything is allocated for it, with one line that says why.
TEST_F(FileIo, WholeFileLoadRefusesDirectoriesAndHugeFiles)
{
    dir.write("folder/.keep", "");
    std::string folder = dir.file("folder");
    int found = -1;
    EXPECT_EQ(file_mem_load_search_verify_version_bin(folder.c_str(), nullptr, 60, 105, &found),
              nullptr);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"'" + folder + "' is not a file: it is a directory"});
    EXPECT_EQ(found, 0);

    // 2 GiB, one past what a 32-bit count holds, and 4 GiB and 104 bytes,
    // with a good header: cut to 32 bits it would pass for a file of 104
    // bytes. Where files are bounded at 2 GiB only the first can be made.
    const long long sizes[] = {1LL << 31, (1LL << 32) + 104};
    for (long long size : sizes) {
        std::string path = dir.write("huge", header(60, 105) + "abcd");
        if (!grow_sparse(path, (off_t)size)) {
            ASSERT_GT(size, 1LL << 31) << "a file of 2 GiB can always be made";
            continue;
        }
        FILE* file = file_open(path.c_str(), FILE_MODE_READ_BIN);
        EXPECT_EQ(fsize(file), size);
        EXPECT_EQ(file_bytes_left(file), INT32_MAX) << "as many as a count can say";
        file_close(file);
        log.clear();
        const int open_files = test_open_descriptors();
        EXPECT_EQ(file_mem_load_search_verify_version_bin(path.c_str(), nullptr, 60, 105, &found),
                  nullptr);
        EXPECT_EQ(test_open_descriptors(), open_files) << "a refused file is closed";
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{"'" + path + "' has " + std::to_string(size) +
                                           " bytes, more than the 268435456 read "
                                           "whole"});
        EXPECT_EQ(found, 1);
    }
}

// What is no regular file is no file to the game's readers and writers: a
// named pipe whose other end no one opens, a device and a directory are
// refused at once in every mode, with one line that says what the name is,
// and nothing is left open. A level's files, read whole or as text, meet
// the same.
TEST_F(FileIo, WhatIsNoRegularFileIsRefusedAtOnce)
{
    dir.write("folder/.keep", "");
    const struct {
        std::string path;
        const char* kind;
    } names[] = {
        {dir.fifo("pipe.bin"), "a named pipe"},
        {"/dev/null", "a device"},
        {dir.file("folder"), "a directory"},
    };
    const int open_files = test_open_descriptors();
    for (const auto& n : names) {
        SCOPED_TRACE(n.path);
        const std::vector<std::string> line = {"'" + n.path + "' is not a file: it is " + n.kind};
        for (int32_t mode : {FILE_MODE_READ_BIN, FILE_MODE_READ_TEXT, FILE_MODE_WRITE_BIN,
                             FILE_MODE_WRITE_TEXT, FILE_MODE_UPDATE_BIN}) {
            log.clear();
            EXPECT_EQ(file_open(n.path.c_str(), mode), nullptr) << mode;
            EXPECT_EQ(log.errors(), line) << mode;
        }
        log.clear();
        int found = -1;
        EXPECT_EQ(file_mem_load_search_verify_version_bin(n.path.c_str(), nullptr, 60, 105, &found),
                  nullptr);
        EXPECT_EQ(found, 0);
        int16_t lines = -1;
        EXPECT_EQ(
            file_open_search_verify_version_text(n.path.c_str(), &lines, nullptr, 60, 105, &found),
            nullptr);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(log.errors(), std::vector<std::string>({line[0], line[0]}));
    }
    EXPECT_EQ(test_open_descriptors(), open_files) << "nothing is left open";
}

// A file of exactly the bound is still read whole; a byte more is refused.
TEST_F(FileIo, WholeFileLoadTakesAFileOfExactlyTheBound)
{
    std::string path = dir.write("bound", header(60, 105) + "abcd");
    ASSERT_TRUE(grow_sparse(path, (off_t)PLATFORM_MAX_WHOLE_FILE));
    int32_t size = 0;
    char* block = file_mem_load_search_verify_version_bin(path.c_str(), nullptr, 60, 105, nullptr,
                                                          &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, PLATFORM_MAX_WHOLE_FILE);
    EXPECT_EQ(std::string(block + 100, 4), "abcd");
    EXPECT_EQ(block[size - 1], '\0');
    FREE(block);
    EXPECT_TRUE(log.errors().empty());

    ASSERT_TRUE(grow_sparse(path, (off_t)PLATFORM_MAX_WHOLE_FILE + 1));
    EXPECT_EQ(file_mem_load_search_verify_version_bin(path.c_str(), nullptr, 60, 105, nullptr),
              nullptr);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"'" + path +
                                                     "' has 268435457 bytes, more than the "
                                                     "268435456 read whole"});
}

TEST_F(FileIo, SearchPathFindsFileInListedDirectory)
{
    dir.write("sub/x.txt", "x");
    const int64_t blocks = heap_live_blocks();
    dlink* paths = nullptr;
    ASSERT_NE(add_pathname(&paths, (dir.path() + "/nowhere\\\\").c_str()), nullptr);
    ASSERT_NE(add_pathname(&paths, (dir.path() + "/sub").c_str()), nullptr);
    // Every trailing backslash goes, a lone one too: the root is "".
    dlink* root = nullptr;
    ASSERT_NE(add_pathname(&root, "\\"), nullptr);
    EXPECT_STREQ(root->dlink_key_str, "");
    EXPECT_EQ(free_pathname_list(root), 1);
    std::string upper_dir = dir.path();
    for (char& ch : upper_dir)
        ch = (char)std::toupper((unsigned char)ch);
    EXPECT_EQ(std::string(paths->dlink_key_str), upper_dir + "/NOWHERE");
    // The same directory again gives the node it already has.
    EXPECT_EQ(add_pathname(&paths, (dir.path() + "/SUB").c_str()), paths->next_ptr);
    EXPECT_EQ(dlink_count(paths), 2u);
    // Keys are upper-cased; the resolver matches them without regard to case.
    FILE* file = file_open_search("x.txt", FILE_MODE_READ_BIN, paths);
    ASSERT_NE(file, nullptr);
    file_close(file);
    const char* found = file_search("x.txt", paths);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), upper_dir + "/SUB\\x.txt");
    // A name found in no folder of the list is not found, after one round.
    EXPECT_EQ(file_open_search("y.txt", FILE_MODE_READ_BIN, paths), nullptr);
    EXPECT_EQ(file_search("y.txt", paths), nullptr);
    EXPECT_EQ(free_pathname_list(paths), 1);
    EXPECT_EQ(heap_live_blocks(), blocks);  // every node and key released

    // A name is found as given only while it fits the name buffer of 1024
    // bytes; a longer one is not cut.
    std::string folder = dir.path();
    while (folder.size() < 900)
        folder += "/" + std::string(std::min<size_t>(100, 900 - folder.size()), 'd');
    std::filesystem::create_directories(folder);
    for (size_t length : {1023u, 1024u}) {
        std::string name = folder + "/" + std::string(length - folder.size() - 1, 'f');
        ASSERT_EQ(name.size(), length);
        std::FILE* made = std::fopen(name.c_str(), "w");
        ASSERT_NE(made, nullptr);
        std::fclose(made);
        found = file_search(name.c_str(), nullptr);
        EXPECT_EQ(found ? std::string(found) : "", length < 1024 ? name : "") << length;
    }

    // A path that cannot be had (its key, or its node) is refused whole.
    EXPECT_EQ(heap_failure_sweep([&] {
                  dlink* list = nullptr;
                  dlink* node = add_pathname(&list, "c:\\data");
                  if (list)
                      free_pathname_list(list);
                  return node != nullptr;
              }),
              2);
}

TEST_F(FileIo, TextHeaderRoundTripAndComments)
{
    std::string path = dir.file("varnock.cfg");
    FILE* out = file_open_write_version_text(path.c_str(), 21, 124);
    ASSERT_NE(out, nullptr);
    file_close(out);
    std::string text = dir.read("varnock.cfg");
    EXPECT_NE(text.find("//  ZORLANDI SOFTWORKS"), std::string::npos);
    char type_line[160];
    std::snprintf(type_line, sizeof type_line, "\n%-44d//  file_type\n%-44d//  file_version\n", 21,
                  124);
    EXPECT_TRUE(text.ends_with(type_line));

    int16_t line_cnt = -5;
    int found = 0;
    FILE* in = file_open_search_verify_version_text(path.c_str(), &line_cnt, nullptr, 21, 124,
                                                    &found);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(line_cnt, 7);
    file_close(in);

    std::string hand = dir.write("hand.txt", "21   // type\r\n\r\n  124\r\n");
    in = file_open_search_verify_version_text(hand.c_str(), &line_cnt, nullptr, 21, 124, &found);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(line_cnt, 3);
    file_close(in);
    // An editor's UTF-8 byte-order mark before the first line, a comment or
    // the type.
    for (const char* text : {"\xEF\xBB\xBF// saved by an editor\n21\n124\n", "\xEF\xBB\xBF"
                                                                             "21\n124\n"}) {
        std::string marked = dir.write("marked.txt", text);
        in = file_open_search_verify_version_text(marked.c_str(), &line_cnt, nullptr, 21, 124,
                                                  &found);
        EXPECT_NE(in, nullptr) << text;
        file_close(in);
    }

    // Each refusal after a good header, so that every value found is the
    // refused file's own: a header that cannot be read found neither.
    struct Refusal {
        std::string path;
        int found;
        int32_t type_found, version_found;
        std::vector<std::string> errors;
    };
    std::string wrong = dir.write("wrong.txt", "21\n125\n");
    std::string nothing = dir.write("nothing.txt", "// only a comment\n");
    std::string no_version = dir.write("no_version.txt", "21\n");
    std::string other_type = dir.write("other_type.txt", "11\n124\n");
    // Only a whole mark, and only at the start, is passed over.
    std::string mark_alone = dir.write("mark_alone.txt", "\xEF\xBB\xBF");
    std::string part_mark = dir.write("part_mark.txt", "\xEF\xBB"
                                                       "21\n124\n");
    std::string late_mark = dir.write("late_mark.txt", "21\n\xEF\xBB\xBF"
                                                       "124\n");
    const std::string unread = "Unable to read an int at line 1";
    const std::string could_not = "Could not file_open_search_verify_version_text for '";
    const Refusal refusals[] = {
        {wrong, 1, 21, 125, {"Wrong file version in '" + wrong + "', found 125 expected 124"}},
        {nothing, 1, 0, 0, {unread, could_not + nothing + "'"}},
        {no_version, 1, 0, 0, {unread, could_not + no_version + "'"}},
        {other_type, 1, 11, 0, {"Wrong file type in '" + other_type + "', found 11 expected 21"}},
        {mark_alone, 1, 0, 0, {"Unable to read an int at line 0", could_not + mark_alone + "'"}},
        {part_mark, 1, 0, 0, {"Invalid character in line 1", could_not + part_mark + "'"}},
        {late_mark, 1, 0, 0, {"Invalid character in line 2", could_not + late_mark + "'"}},
        {dir.file("missing.txt"), 0, 0, 0, {}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.path);
        file_close(file_open_search_verify_version_text(hand.c_str(), &line_cnt, nullptr, 21, 124,
                                                        &found));
        log.clear();
        int open_files = test_open_descriptors();
        EXPECT_EQ(file_open_search_verify_version_text(r.path.c_str(), &line_cnt, nullptr, 21, 124,
                                                       &found),
                  nullptr);
        EXPECT_EQ(test_open_descriptors(), open_files) << "a refused file is closed";
        EXPECT_EQ(found, r.found);
        EXPECT_EQ(file_hdr_type_found, r.type_found);
        EXPECT_EQ(file_hdr_version_found, r.version_found);
        EXPECT_EQ(log.errors(), r.errors);
    }
}

// A value line puts its comment at the 45th column, or a blank after a
// value that reaches it.
TEST_F(FileIo, ValueLinesPutTheCommentAtItsColumn)
{
    const std::string full(44, 'v');
    std::string path = dir.file("lines.txt");
    FILE* out = file_open(path.c_str(), FILE_MODE_WRITE_TEXT);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(file_write_value_line(out, "7 8", "two"), 1);
    EXPECT_EQ(file_write_value_line(out, full.substr(1).c_str(), "short of it"), 1);
    EXPECT_EQ(file_write_value_line(out, full.c_str(), "full"), 1);
    EXPECT_EQ(file_write_value_line(out, (full + "w").c_str(), "past it"), 1);
    EXPECT_EQ(file_write_long_line(out, -2147483647 - 1, "least"), 1);
    EXPECT_EQ(file_write_float_line(out, -1.5f, "a float"), 1);
    file_close(out);
    EXPECT_EQ(dir.read("lines.txt"), "7 8" + std::string(41, ' ') + "//  two\n" + full.substr(1) +
                                         " //  short of it\n" + full + " //  full\n" + full +
                                         "w //  past it\n" + "-2147483648" + std::string(33, ' ') +
                                         "//  least\n" + "-1.500000" + std::string(35, ' ') +
                                         "//  a float\n");
}

TEST_F(FileIo, StringRecordsPadToTheBoundary)
{
    struct Case {
        const char* text;
        int32_t length;
        size_t record_size;
    } cases[] = {{"abc", 4, 8}, {"abcd", 5, 12}, {"abcde", 6, 12}, {"", 1, 8}};
    for (const Case& c : cases) {
        std::string path = dir.file("str.bin");
        FILE* out = file_open(path.c_str(), FILE_MODE_WRITE_BIN);
        ASSERT_EQ(write_str_bin(out, c.text, 4), 1);
        file_close(out);
        std::string bytes = dir.read("str.bin");
        ASSERT_EQ(bytes.size(), c.record_size) << c.text;
        EXPECT_EQ(bytes.substr(0, 4), le32(c.length));
        EXPECT_EQ(bytes.substr(4 + c.length), std::string(c.record_size - 4 - c.length, '\0'));

        FILE* in = file_open(path.c_str(), FILE_MODE_READ_BIN);
        char* read_back = read_str_bin(in, 4);
        ASSERT_NE(read_back, nullptr);
        EXPECT_STREQ(read_back, c.text);
        EXPECT_EQ(std::ftell(in), (long)c.record_size);
        FREE(read_back);
        file_close(in);

        data_cursor cursor = {bytes.data(), bytes.data() + bytes.size()};
        char* linked = link_str(&cursor, 4);
        ASSERT_NE(linked, nullptr);
        EXPECT_EQ(linked, bytes.data() + 4);  // points into the image
        EXPECT_EQ(cursor.data, bytes.data() + c.record_size);
    }
    EXPECT_TRUE(log.errors().empty());
}

// A stream that takes only so many bytes (an unbuffered stream over a fixed
// buffer): the string record fails at the part that does not fit, with its
// own line.
TEST_F(FileIo, AStringRecordThatCannotBeWrittenWholeFails)
{
    struct Case {
        size_t room;
        int result;
        const char* error;  // "" for none
    } cases[] = {
        {3, 0, "Unable to write 4 bytes|Could not NULL write_str_bin."},
        {6, 0, "Unable to write 3 bytes|Could not write_geo_str 'ab'"},
        {7, 0, "Unable to write 1 bytes|Could not write_str_bin junk char."},
        {8, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        log.clear();
        std::string room(c.room, '\0');
        FILE* file = fmemopen(room.data(), room.size(), "w");
        ASSERT_NE(file, nullptr);
        std::setvbuf(file, nullptr, _IONBF, 0);
        EXPECT_EQ(write_str_bin(file, "ab", 4), c.result);
        std::fclose(file);
        std::string errors;
        for (const std::string& error : log.errors())
            errors += (errors.empty() ? "" : "|") + error;
        EXPECT_EQ(errors, c.error);
    }
}

// A string record pads with zeros to its boundary: none on a boundary of 1,
// up to the next multiple otherwise, whether the boundary is a power of two
// (the records' 4, taken without a division) or not. Both forms read it back
// and stop just after the padding.
TEST_F(FileIo, StringRecordsPadToTheirBoundary)
{
    const struct {
        const char* text;
        int16_t boundary;
        int pad;
    } cases[] = {
        {"ab", 1, 0},      {"ab", 4, 1}, {"abc", 4, 0}, {"abcd", 4, 3}, {"ab", 8, 5},
        {"abcdefg", 8, 0}, {"ab", 3, 0}, {"abc", 3, 2}, {"abcd", 3, 1}, {"ab", 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + std::to_string(c.boundary));
        const int32_t length = (int32_t)std::strlen(c.text) + 1;
        std::string bytes = written_bytes(
            [&](FILE* file) { return write_str_bin(file, c.text, c.boundary); });
        EXPECT_EQ(bytes, le32(length) + std::string(c.text, (size_t)length) +
                             std::string((size_t)c.pad, '\0'));
        FILE* in = file_with_bytes(bytes + "next");
        char* text = read_str_bin(in, c.boundary);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(std::ftell(in), 4 + length + c.pad);
        FREE(text);
        std::fclose(in);
        data_cursor cursor = {bytes.data(), bytes.data() + bytes.size()};
        EXPECT_STREQ(link_str(&cursor, c.boundary), c.text);
        EXPECT_EQ(cursor.data, bytes.data() + bytes.size());
    }
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(FileIo, AStringReadLeavesTheStreamJustAfterItsRecord)
{
    // The reader takes more of the file than the record at once; what it
    // took beyond the record goes back.
    std::string tail(5000, 't');
    std::string path = dir.write("strings.bin", le32(3) + std::string("ab\0", 3) + '\0' + tail);
    FILE* in = file_open(path.c_str(), FILE_MODE_READ_BIN);
    char* text = read_str_bin(in, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    FREE(text);
    EXPECT_EQ(std::ftell(in), 8);
    std::string rest(tail.size(), '\0');
    EXPECT_EQ(std::fread(rest.data(), 1, rest.size(), in), tail.size());
    EXPECT_EQ(rest, tail);
    file_close(in);
}

TEST_F(FileIo, AStringWhoseLengthTheWindowCannotGrowForIsRefused)
{
    // The first window of a source takes the padding whole; the string's
    // length lies just past it, and the larger window it needs cannot be had.
    std::string path = dir.write("window.bin",
                                 std::string(256, 'p') + le32(3) + "ab" + '\0' + '\0');
    FILE* in = file_open(path.c_str(), FILE_MODE_READ_BIN);
    file_source src;
    file_source_open(&src, in);
    char padding[256];
    ASSERT_EQ(file_source_read(&src, padding, 256), 1);
    heap_fail_nth_allocation(1);
    EXPECT_EQ(file_source_str(&src, 4), nullptr);
    heap_fail_nth_allocation(0);
    EXPECT_EQ(log.errors().back(), "Unable to read actual_len.");
    char* text = file_source_str(&src, 4);  // the heap back, it reads
    EXPECT_STREQ(text, "ab");
    FREE(text);
    file_source_close(&src);
    file_close(in);
}

TEST_F(FileIo, StringRecordLengthZeroIsNull)
{
    std::string bytes = le32(0) + "rest";
    data_cursor cursor = {bytes.data(), bytes.data() + bytes.size()};
    EXPECT_EQ(link_str(&cursor, 4), nullptr);
    EXPECT_EQ(cursor.data, bytes.data() + 4);

    std::string path = dir.write("zero.bin", bytes);
    FILE* in = file_open(path.c_str(), FILE_MODE_READ_BIN);
    EXPECT_EQ(read_str_bin(in, 4), nullptr);
    file_close(in);
    EXPECT_TRUE(log.errors().empty());
}

// A source hands out the stream's bytes in order whatever the sizes asked
// for: reads that end a byte short of the window, reads of the window's
// size, reads larger than a block, and the end of the stream.
TEST_F(FileIo, ASourceHandsOutTheStreamInOrderWhateverTheReadSizes)
{
    struct Case {
        int size;
        std::vector<int> reads;
    } cases[] = {
        {300, {255, 10, 35}},
        {300, {256, 44}},
        {300, {1, 299}},
        {70000, {300, 65536, 4163, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reads));
        std::string bytes(c.size, '\0');
        for (int i = 0; i < c.size; ++i)
            bytes[i] = (char)(i * 7 + i / 256);
        FILE* in = file_with_bytes(bytes);
        file_source src;
        file_source_open(&src, in);
        int at = 0;
        for (int n : c.reads) {
            std::string got(n, '\0');
            ASSERT_EQ(file_source_read(&src, got.data(), n), 1) << at;
            EXPECT_EQ(got, bytes.substr(at, n)) << at;
            at += n;
        }
        char beyond;
        EXPECT_EQ(file_source_read(&src, &beyond, 0), 1) << "nothing is there to the end";
        EXPECT_EQ(file_source_read(&src, &beyond, 1), 0);
        EXPECT_EQ(file_source_read(&src, &beyond, -1), 0);
        file_source_close(&src);
        std::fclose(in);
    }
}

// A read the window cannot grow for fails and takes nothing; the heap back,
// the same read takes the bytes where they were.
TEST_F(FileIo, ASourceReadTheWindowCannotGrowForTakesNothing)
{
    std::string bytes(2000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i % 251);
    FILE* in = file_with_bytes(bytes);
    file_source src;
    file_source_open(&src, in);
    std::string got(256, '\0');
    ASSERT_EQ(file_source_read(&src, got.data(), 256), 1);
    heap_fail_nth_allocation(1);
    EXPECT_EQ(file_source_read(&src, got.data(), 10), 0);
    heap_fail_nth_allocation(0);
    got.assign(10, '\0');
    ASSERT_EQ(file_source_read(&src, got.data(), 10), 1);
    EXPECT_EQ(got, bytes.substr(256, 10));
    file_source_close(&src);
    std::fclose(in);
}

// A read whose bytes fit in the window beside what it still holds reuses it:
// it needs nothing of the heap.
TEST_F(FileIo, ASourceReadThatFitsTheWindowNeedsNoMemory)
{
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i % 251);
    FILE* in = file_with_bytes(bytes);
    file_source src;
    file_source_open(&src, in);
    std::string got(44, '\0');
    ASSERT_EQ(file_source_read(&src, got.data(), 44), 1);  // a window of 256, 212 of them left
    heap_fail_nth_allocation(1);
    got.assign(256, '\0');
    EXPECT_EQ(file_source_read(&src, got.data(), 256), 1) << "the last 44 bytes fill it exactly";
    heap_fail_nth_allocation(0);
    EXPECT_EQ(got, bytes.substr(44));
    file_source_close(&src);
    std::fclose(in);
}

// A source reads ahead a block of the stream at a time: the first within
// the stream's own buffer, each later one twice as large, up to 64 KB.
TEST_F(FileIo, ASourceReadsAheadInDoublingBlocksUpTo64K)
{
    std::string bytes(300000, 'b');
    FILE* in = file_with_bytes(bytes);
    file_source src;
    file_source_open(&src, in);
    std::vector<long> positions;
    char byte;
    for (size_t taken = 0; taken < bytes.size(); ++taken) {
        ASSERT_EQ(file_source_read(&src, &byte, 1), 1);
        if (positions.empty() || positions.back() != std::ftell(in))
            positions.push_back(std::ftell(in));
    }
    EXPECT_EQ(positions, (std::vector<long>{256, 768, 1792, 3840, 7936, 16128, 32512, 65280, 130816,
                                            196352, 261888, 300000}));
    file_source_close(&src);
    std::fclose(in);
}

TEST_F(FileIo, CorruptStringRecordsAreRefused)
{
    // The stream form's line, then the link form's.
    const struct {
        std::string bytes;
        std::vector<std::string> errors;
    } cases[] = {
        {le32(-4) + "abcd",
         {"Bad string length -4 with 4 bytes left", "Bad string length -4 with 4 bytes left"}},
        {le32(1000) + "abcd",
         {"Bad string length 1000 with 4 bytes left", "Bad string length 1000 with 4 bytes left"}},
        {le32(4) + "abcd",
         {"String of length 4 is not zero-terminated",
          "String of length 4 is not zero-terminated"}},
        {le32(5) + std::string("abcd\0", 5),  // padding missing
         {"Could not read_str_bin junk char.", "Bad string length 5 with 5 bytes left"}},
        {std::string("\x01\x00", 2),  // length cut short
         {"Unable to read actual_len.", "Cannot link_str length with 2 bytes left"}},
    };
    for (const auto& [bytes, errors] : cases) {
        log.clear();
        std::string path = dir.write("bad.bin", bytes);
        FILE* in = file_open(path.c_str(), FILE_MODE_READ_BIN);
        const int64_t blocks = heap_live_blocks();
        EXPECT_EQ(read_str_bin(in, 4), nullptr);
        EXPECT_EQ(heap_live_blocks(), blocks);  // nothing of it is kept
        file_close(in);
        std::string copy = bytes;
        data_cursor cursor = {copy.data(), copy.data() + copy.size()};
        EXPECT_EQ(link_str(&cursor, 4), nullptr);
        EXPECT_EQ(cursor.data, copy.data());
        EXPECT_EQ(log.errors(), errors);
    }
}

TEST_F(FileIo, StringRecordArgumentRefusals)
{
    data_cursor empty = {nullptr, nullptr};
    EXPECT_EQ(link_str(nullptr, 4), nullptr);
    EXPECT_EQ(link_str(&empty, 4), nullptr);
    EXPECT_EQ(write_str_bin(nullptr, "a", 4), 0);
    EXPECT_EQ(read_str_bin(nullptr, 4), nullptr);
    std::string bytes = le32(0);
    data_cursor cursor = {bytes.data(), bytes.data() + 4};
    EXPECT_EQ(link_str(&cursor, 0), nullptr);
    FILE* file = file_with_bytes(bytes);
    EXPECT_EQ(read_str_bin(file, 0), nullptr);
    EXPECT_EQ(write_str_bin(file, "a", 0), 0);
    EXPECT_EQ(std::ftell(file), 0L) << "nothing read or written";
    std::fclose(file);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Cannot link_str from NULL data_hdl.",
                                "Cannot link_str from NULL * data_hdl.",
                                "Cannot write_str_bin with NULL str_file.",
                                "Cannot read_str_bin from NULL str_file.",
                                "Bad byte_boundary = 0",
                                "Bad byte_boundary = 0",
                                "Bad byte_boundary = 0",
                            }));
}

TEST_F(FileIo, OpenModes)
{
    EXPECT_EQ(file_open("x", FILE_MODE_READ_WRITE_BIN), nullptr);
    EXPECT_EQ(log.notices(),
              (std::vector<std::string>{"Open for read_write binary: x", "Not yet implemented"}));
    EXPECT_EQ(file_open("x", 7), nullptr);
    EXPECT_EQ(file_open("", 0), nullptr);
    EXPECT_EQ(file_open(nullptr, 0), nullptr);
    EXPECT_EQ(file_open(dir.file("missing").c_str(), 0), nullptr);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{"Error opening x", "Bad file_mode: 7",
                                        "Illegal filename ''", "Cannot open a NULL filename"}));
}

TEST_F(FileIo, ReadWriteAndSize)
{
    std::string path = dir.write("data", "0123456789");
    FILE* file = file_open(path.c_str(), FILE_MODE_READ_BIN);
    char buffer[16];
    EXPECT_EQ(fsize(file), 10);
    EXPECT_EQ(file_seek(file, 6), 1);
    EXPECT_EQ(file_bytes_left(file), 4);
    EXPECT_EQ(file_read(file, buffer, 4), 1);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file_bytes_left(file), 0);
    EXPECT_EQ(file_read(file, buffer, 1), 0);
    EXPECT_EQ(file_read(file, buffer, 0), 0);
    EXPECT_EQ(file_read(file, nullptr, 1), 0);
    EXPECT_EQ(file_read(nullptr, buffer, 1), 0);
    EXPECT_EQ(file_write(file, nullptr, 1), 0);
    EXPECT_EQ(file_write(nullptr, buffer, 1), 0);
    EXPECT_EQ(file_write(file, buffer, 0), 0);
    EXPECT_EQ(file_close(file), 1);
    EXPECT_EQ(file_close(nullptr), 0);
    EXPECT_EQ(file_seek(nullptr, 0), 0);
    EXPECT_EQ(fsize(nullptr), 0);
    EXPECT_EQ(file_bytes_left(nullptr), 0);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Unable to read 1 bytes", "Cannot read 0 bytes from file",
                  "Cannot read to a NULL data_ptr", "Cannot read from a NULL file",
                  "Cannot write from a NULL data_ptr", "Cannot write from a NULL file",
                  "Cannot write 0 bytes to file", "Cannot close a NULL file",
                  "Cannot fseek a NULL file", "Cannot get fsize a NULL file"}));

    // A stream that cannot tell where it is (a pipe) has nothing left to count on.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE* pipe_in = fdopen(ends[0], "rb");
    EXPECT_EQ(file_bytes_left(pipe_in), 0);
    std::fclose(pipe_in);
    close(ends[1]);

    // A stream with no file behind it is measured by seeking, and left where it was.
    char bytes[] = "0123456789";
    FILE* memory = fmemopen(bytes, 10, "rb");
    ASSERT_EQ(std::fseek(memory, 3, SEEK_SET), 0);
    EXPECT_EQ(file_bytes_left(memory), 7);
    EXPECT_EQ(std::ftell(memory), 3);
    std::fclose(memory);
}

TEST_F(FileIo, AppendCopiesWholeBlocksAndTheRest)
{
    FILE* some = std::tmpfile();
    EXPECT_EQ(file_append(nullptr, some), 0);
    EXPECT_EQ(file_append(some, nullptr), 0);
    std::fclose(some);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"Can't file_append with NULL target",
                                                      "Can't file_append with NULL file to "
                                                      "append"}));
    log.clear();

    for (size_t size : {0u, 5u, 300u, 600u, 601u}) {
        std::string content(size, 'x');
        for (size_t i = 0; i < size; ++i)
            content[i] = (char)('a' + i % 26);
        std::string source_path = dir.write("source", content);
        std::string target_path = dir.write("target", "head");
        FILE* target = std::fopen(target_path.c_str(), "ab");
        FILE* source = file_open(source_path.c_str(), FILE_MODE_READ_BIN);
        EXPECT_EQ(file_append(target, source), 1) << size;
        file_close(source);
        file_close(target);
        EXPECT_EQ(dir.read("target"), "head" + content) << size;
    }
    EXPECT_TRUE(log.errors().empty());

    // A target that takes nothing fails the append, for whole blocks and the rest.
    for (size_t size : {5u, 300u}) {
        std::string source_path = dir.write("source", std::string(size, 's'));
        FILE* target = std::fopen(dir.write("target", "").c_str(), "rb");
        FILE* source = file_open(source_path.c_str(), FILE_MODE_READ_BIN);
        std::setvbuf(target, nullptr, _IONBF, 0);
        EXPECT_EQ(file_append(target, source), 0) << size;
        file_close(source);
        file_close(target);
    }
}

TEST_F(FileIo, ExistsRemoveRenameAndTime)
{
    std::string a = dir.write("a", "A");
    std::string b = dir.write("b", "B");
    std::string c = dir.file("c");
    EXPECT_EQ(file_exists(a.c_str()), 1);
    EXPECT_GT(file_time(a.c_str()), 0);
    EXPECT_EQ(rename_file(a.c_str(), c.c_str()), 1);  // onto a missing name
    EXPECT_EQ(file_exists(a.c_str()), 0);
    EXPECT_EQ(rename_file(c.c_str(), b.c_str()), 1);  // replaces b
    EXPECT_EQ(dir.read("b"), "A");
    EXPECT_TRUE(log.errors().empty());

    EXPECT_EQ(rename_file(b.c_str(), b.c_str()), 0);
    EXPECT_EQ(rename_file(a.c_str(), b.c_str()), 0);
    const std::string nowhere = dir.file("missing/b");  // a directory that is not there
    EXPECT_EQ(rename_file(b.c_str(), nowhere.c_str()), 0);
    EXPECT_EQ(dir.read("b"), "A");
    EXPECT_EQ(remove_file(b.c_str()), 1);
    EXPECT_EQ(remove_file(b.c_str()), 0);
    EXPECT_EQ(file_time(b.c_str()), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Cannot rename a file to the same name: " + b + "!",
                                "Could not find source file \"" + a + "\"",
                                "Could not rename '" + b + "' to '" + nowhere + "', errno = 2",
                                "'" + b + "' does not exist for removing.",
                                "Could not get file_time for '" + b + "'",
                            }));

    // A destination that is there but cannot be removed (the kernel's own
    // file, even for root) keeps the source where it was.
    std::string d = dir.write("d", "D");
    log.clear();
    EXPECT_EQ(rename_file(d.c_str(), "/proc/self/status"), 0);
    EXPECT_EQ(dir.read("d"), "D");
    EXPECT_EQ(log.errors().back(),
              "Could not remove previously existing destination file '/proc/self/status'");
}

namespace {

// What a test hook does at one step of a replacement: fail it, or kill the
// process there.
const char* step_to_fail = "";
int fail_step(const char* step)
{
    return std::strcmp(step, step_to_fail) != 0;
}
int kill_at_step(const char* step)
{
    if (std::strcmp(step, step_to_fail) == 0)
        raise(SIGKILL);
    return 1;
}

// Replaces `path` with a text header and `text`: the helper's result (0
// when the open failed).
int replace(const std::string& path, const std::string& text)
{
    FILE* file = file_open_replace_version_text(path.c_str(), 21, 124);
    if (!file)
        return 0;
    int written = std::fputs(text.c_str(), file) >= 0;
    return file_close_replace(file, path.c_str(), written);
}

// Lines larger than the stream's buffer, so that some reach the file before
// the close.
const std::string new_text(100000, 'n');

}  // namespace

// Whatever step fails, the old file stays whole, the temporary file goes and
// one line says so; a replacement that fails nowhere leaves only the new file.
TEST_F(FileIo, AFileIsReplacedWholeOrNotAtAll)
{
    const std::string path = dir.write("varnock.cfg", "old settings\n");
    for (const char* step : {"open", "write", "sync", "rename"}) {
        SCOPED_TRACE(step);
        step_to_fail = step;
        file_io_set_replace_hook(fail_step);
        log.clear();
        EXPECT_EQ(replace(path, new_text), 0);
        EXPECT_EQ(dir.read("varnock.cfg"), "old settings\n");
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
        std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Could not write '" + path + "': ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("(No space left on device); the previous file is kept."),
                  std::string::npos)
            << errors[0];
    }
    file_io_set_replace_hook(nullptr);

    // The caller's own writes failed.
    FILE* file = file_open_replace_version_text(path.c_str(), 21, 124);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_close_replace(file, path.c_str(), 0), 0);
    EXPECT_EQ(dir.read("varnock.cfg"), "old settings\n");

    // A stream opened otherwise is closed and replaces nothing.
    log.clear();
    int open_files = test_open_descriptors();
    file = file_open(dir.write("other.txt", "other\n").c_str(), FILE_MODE_WRITE_TEXT);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_close_replace(file, path.c_str(), 1), 0);
    EXPECT_EQ(test_open_descriptors(), open_files);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Cannot file_close_replace a file "
                                                     "file_open_replace_version_text did not "
                                                     "open."});
    EXPECT_EQ(dir.read("varnock.cfg"), "old settings\n");

    log.clear();
    EXPECT_EQ(replace(path, new_text), 1);
    std::string replaced = dir.read("varnock.cfg");
    EXPECT_EQ(replaced.rfind("//  ZORLANDI SOFTWORKS", 0), 0u);
    EXPECT_NE(replaced.find("//  " + path + " written at "), std::string::npos)
        << "the header names the file, not the temporary one";
    EXPECT_EQ(replaced.substr(replaced.size() - new_text.size()), new_text);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_TRUE(log.errors().empty());
}

// A failure of the file system itself: a file that can grow no further, as
// on a full disk (the process's file size limit, in a child of its own).
TEST_F(FileIo, AFileSystemThatFailsLeavesTheOldFileWhole)
{
    const std::string path = dir.write("varnock.cfg", "old settings\n");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = new_text.size() / 2;
        setrlimit(RLIMIT_FSIZE, &limit);
        log.clear();
        int result = replace(path, new_text);
        std::vector<std::string> expected = {"Could not write '" + path +
                                             "': writing failed (File too large); the previous "
                                             "file is kept."};
        _exit(result == 0 && log.errors() == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure and its line";
    EXPECT_EQ(dir.read("varnock.cfg"), "old settings\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

namespace {

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : (mode_t)-1;
}

std::string link_text(const std::string& path)
{
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

// The names in `folder` that end in ".tmp".
std::vector<std::string> temporary_files(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            found.push_back(entry.path().string());
    return found;
}

}  // namespace

// A settings file kept elsewhere through a symbolic link (a dotfiles folder)
// stays linked: the file at the end of the chain takes the new text and
// keeps its mode, and a link to a file not yet made makes it there.
TEST_F(FileIo, ASymbolicLinkStaysAndTheFileItNamesIsReplaced)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it names
        const char* target;
        bool target_exists;
    } cases[] = {
        {"relative, into another folder",
         {{"varnock.cfg", "dotfiles/game.cfg"}},
         "dotfiles/game.cfg",
         true},
        {"absolute", {{"varnock.cfg", "@/dotfiles/game.cfg"}}, "dotfiles/game.cfg", true},
        {"a chain, each read from its own folder",
         {{"varnock.cfg", "links/game.cfg"}, {"links/game.cfg", "../dotfiles/game.cfg"}},
         "dotfiles/game.cfg",
         true},
        {"to a file not yet made",
         {{"varnock.cfg", "dotfiles/new.cfg"}},
         "dotfiles/new.cfg",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        std::filesystem::create_directories(home.file("dotfiles"));
        std::filesystem::create_directories(home.file("links"));
        if (c.target_exists) {
            home.write(c.target, "old settings\n");
            chmod(home.file(c.target).c_str(), 0600);
        }
        for (const auto& [name, names] : c.links) {
            std::string to = names[0] == '@' ? home.path() + names.substr(1) : names;
            std::filesystem::create_symlink(to, home.file(name));
        }
        log.clear();
        EXPECT_EQ(replace(home.file("varnock.cfg"), "new settings\n"), 1);
        for (const auto& [name, names] : c.links)
            EXPECT_EQ(link_text(home.file(name)),
                      names[0] == '@' ? home.path() + names.substr(1) : names)
                << name;
        std::string replaced = home.read(c.target);
        EXPECT_EQ(replaced.substr(replaced.size() - 13), "new settings\n");
        if (c.target_exists) {
            EXPECT_EQ(mode_of(home.file(c.target)), 0600u);
        }
        EXPECT_EQ(temporary_files(home.path()), std::vector<std::string>{});
        EXPECT_TRUE(log.errors().empty());
    }

    // A chain as long as the C library follows is followed to its end; one
    // link more is refused as a loop would be.
    for (int links : {40, 41}) {
        SCOPED_TRACE(links);
        TempDir home;
        home.write("end.cfg", "old settings\n");
        for (int i = links; i > 0; --i)
            std::filesystem::create_symlink(
                i == links ? "end.cfg" : "link" + std::to_string(i + 1),
                home.file(i == 1 ? "varnock.cfg" : "link" + std::to_string(i)));
        log.clear();
        EXPECT_EQ(replace(home.file("varnock.cfg"), "new settings\n"), links == 40 ? 1 : 0);
        EXPECT_EQ(home.read("end.cfg").ends_with("new settings\n"), links == 40);
    }

    // A chain that leads nowhere, a loop or a name longer than a path may
    // be: nothing is written, the links stay.
    struct Bad {
        std::string link, back, error;
    } bad[] = {
        {"loop.cfg", "varnock.cfg", "Too many levels of symbolic links"},
        {std::string(4090, 'x'), "", "File name too long"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.error);
        TempDir home;
        std::filesystem::create_symlink(b.link, home.file("varnock.cfg"));
        if (!b.back.empty())
            std::filesystem::create_symlink(b.back, home.file(b.link));
        log.clear();
        EXPECT_EQ(replace(home.file("varnock.cfg"), "new settings\n"), 0);
        EXPECT_EQ(link_text(home.file("varnock.cfg")), b.link);
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{"Could not write '" + home.file("varnock.cfg") +
                                           "': its name cannot be followed (" + b.error +
                                           "); the previous file is kept."});
    }
}

// The new file keeps the old one's mode, whatever the process's mask. A file
// without any write bit is the player's "do not change it", for root (who
// runs the tests) too: it is left as it was, bytes and mode, with one line.
TEST_F(FileIo, TheModeIsKeptAndAReadOnlyFileIsLeftAsItWas)
{
    const std::string path = dir.file("varnock.cfg");
    const mode_t mask = umask(077);  // a mask that would narrow all but 0600 and 0700
    for (mode_t mode : {0600, 0640, 0666, 0700}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        dir.write("varnock.cfg", "old settings\n");
        chmod(path.c_str(), mode);
        EXPECT_EQ(replace(path, "new settings\n"), 1);
        EXPECT_EQ(mode_of(path), mode);
    }
    umask(mask);
    for (mode_t mode : {0444, 0400, 0555}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        chmod(path.c_str(), 0600);
        dir.write("varnock.cfg", "old settings\n");
        chmod(path.c_str(), mode);
        log.clear();
        EXPECT_EQ(replace(path, "new settings\n"), 0);
        EXPECT_EQ(dir.read("varnock.cfg"), "old settings\n");
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(log.errors(), std::vector<std::string>{"Could not write '" + path +
                                                         "': it is read-only (Permission denied); "
                                                         "the previous file is kept."});
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    // A write bit of anyone's is no "do not change it": whether the file is
    // written is then the system's answer, yes for root.
    chmod(path.c_str(), 0600);
    dir.write("varnock.cfg", "old settings\n");
    chmod(path.c_str(), 0460);
    const bool root = geteuid() == 0;
    EXPECT_EQ(replace(path, "new settings\n"), root ? 1 : 0);
    EXPECT_EQ(dir.read("varnock.cfg").ends_with("\nnew settings\n"), root);
    EXPECT_EQ(mode_of(path), 0460u);

    // Only a file is replaced: a link to anything else leaves it as it is.
    chmod(path.c_str(), 0600);
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    std::filesystem::create_symlink("pipe", path);
    log.clear();
    EXPECT_EQ(replace(path, "new settings\n"), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe")));
    EXPECT_EQ(link_text(path), "pipe");
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Could not write '" + path + "': '" + dir.file("pipe") +
                                       "' is not a regular file; it is left as it "
                                       "is."});
}

// Whatever holds the temporary name beforehand, a link someone planted, the
// file of a run killed before its rename, a folder, is the replacement's
// neither to write through nor to remove: it goes on under another name.
TEST_F(FileIo, ANameInTheTemporaryFilesPlaceIsNeverFollowed)
{
    const std::string path = dir.file("varnock.cfg");
    const std::string temp = path + ".tmp";
    const std::string players = dir.write("players_own.txt", "the player's own\n");
    struct Case {
        const char* what;
        void (*plant)(const std::string& temp, const std::string& players);
    } cases[] = {
        {"a link to a file of the player's",
         [](const std::string& temp, const std::string& players) {
             std::filesystem::create_symlink(players, temp);
         }},
        {"a link to a name that does not exist",
         [](const std::string& temp, const std::string& players) {
             std::filesystem::create_symlink(players + ".made", temp);
         }},
        {"a read-only file of a killed run",
         [](const std::string& temp, const std::string&) {
             FILE* stale = std::fopen(temp.c_str(), "w");
             std::fputs("stale", stale);
             std::fclose(stale);
             chmod(temp.c_str(), 0444);
         }},
        {"a folder", [](const std::string& temp,
                        const std::string&) { std::filesystem::create_directory(temp); }},
    };
    // What stands at `name`: the text a link holds, a file's bytes and mode.
    auto what_is_at = [](const std::string& name) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0)
            return std::string("nothing");
        if (S_ISLNK(st.st_mode))
            return "a link to " + link_text(name);
        if (S_ISDIR(st.st_mode))
            return std::string("a folder");
        return read_host_file(name) + " mode " + std::to_string(st.st_mode & 07777);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("varnock.cfg", "old settings\n");
        c.plant(temp, players);
        const std::string planted = what_is_at(temp);
        log.clear();
        EXPECT_EQ(replace(path, "new settings\n"), 1);
        std::string replaced = dir.read("varnock.cfg");
        EXPECT_EQ(replaced.substr(replaced.size() - 13), "new settings\n");
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(dir.read("players_own.txt"), "the player's own\n");
        EXPECT_FALSE(std::filesystem::exists(players + ".made"));
        EXPECT_EQ(what_is_at(temp), planted) << "not the write's to remove";
        EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{temp})
            << "the write's own temporary file is gone";
        EXPECT_TRUE(log.errors().empty());
        std::filesystem::remove(temp);
    }

    // Every name taken: nothing is written, nothing removed.
    dir.write("varnock.cfg", "old settings\n");
    dir.write("varnock.cfg.tmp", "taken\n");
    for (int n = 1; n < 100; ++n)
        dir.write("varnock.cfg." + std::to_string(n) + ".tmp", "taken\n");
    log.clear();
    EXPECT_EQ(replace(path, "new settings\n"), 0);
    EXPECT_EQ(dir.read("varnock.cfg"), "old settings\n");
    EXPECT_EQ(temporary_files(dir.path()).size(), 100u);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Could not write '" + path + "': opening '" + path +
                                       ".99.tmp' failed (File exists); the previous "
                                       "file is kept."});
    // One name free, the last: it is taken.
    std::filesystem::remove(path + ".99.tmp");
    EXPECT_EQ(replace(path, "new settings\n"), 1);
    EXPECT_EQ(temporary_files(dir.path()).size(), 99u);
}

// A process killed at any step of a replacement leaves the old file whole,
// or, once the rename is done, the new one.
TEST_F(FileIo, AKillAtAnyStepLeavesTheOldOrTheNewFileWhole)
{
    const std::string path = dir.write("varnock.cfg", "old settings\n");
    for (const char* step : {"open", "write", "sync", "rename", "renamed"}) {
        SCOPED_TRACE(step);
        dir.write("varnock.cfg", "old settings\n");
        step_to_fail = step;
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            file_io_set_replace_hook(kill_at_step);
            replace(path, new_text);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        std::string after = dir.read("varnock.cfg");
        if (std::strcmp(step, "renamed") == 0)
            EXPECT_EQ(after.substr(after.size() - new_text.size()), new_text);
        else
            EXPECT_EQ(after, "old settings\n");
        // What the killed run left in the way does not stop the next one,
        // which leaves it as it is.
        const std::vector<std::string> left = temporary_files(dir.path());
        EXPECT_EQ(replace(path, "next settings\n"), 1);
        EXPECT_EQ(temporary_files(dir.path()), left);
        for (const std::string& name : left)
            std::filesystem::remove(name);
    }
}

TEST(FileNames, ExtensionsAndParts)
{
    struct Case {
        const char* name;
        const char* ext;
        int replace;
        int result;
        const char* out;
    } cases[] = {
        {"a.b.c", "d", 1, 1, "a.b.d"},
        {"a.b.c", "", 1, 1, "a.b"},
        {"a.b.c", "d", 0, 0, "a.b.c"},
        {"abc", "d", 0, 1, "abc.d"},
        {"abc", "", 1, 0, "abc"},
        {"c:\\data.old\\varnock", "cfg", 1, 1, "c:\\data.old\\varnock.cfg"},
        {"dir.x/name", "cfg", 1, 1, "dir.x/name.cfg"},
    };
    for (const Case& c : cases) {
        char name[64];
        std::strcpy(name, c.name);
        EXPECT_EQ(set_filename_ext(name, sizeof name, c.ext, c.replace), c.result) << c.name;
        EXPECT_STREQ(name, c.out) << c.name;
    }

    LogCapture log;
    char small[8] = "abcdef";
    EXPECT_EQ(set_filename_ext(small, sizeof small, "xyz", 1), 0);
    EXPECT_STREQ(small, "abcdef");
    EXPECT_EQ(log.errors().size(), 1u);
    char exact[6] = "abc";  // "abc.d" and its terminator fill it
    EXPECT_EQ(set_filename_ext(exact, sizeof exact, "d", 1), 1);
    EXPECT_STREQ(exact, "abc.d");

    // The name is what follows the last separator of either kind.
    struct Parts {
        const char* full;
        const char* name;
        const char* path;
        const char* ext;
        const char* base;
    } parts[] = {
        {"c:\\data\\win/x\\a.b.c", "a.b.c", "c:\\data\\win/x", "b.c", "a"},
        {"data/win/sky.tga", "sky.tga", "data/win/", "tga", "sky"},
        {"x\\a.b.c", "a.b.c", "x", "b.c", "a"},
        {"bare.txt", "bare.txt", "", "txt", "bare"},
        {"noext", "noext", "", "", "noext"},
        {"\\root.txt", "root.txt", "", "txt", "root"},
    };
    for (const Parts& c : parts) {
        char full[64];
        std::strcpy(full, c.full);
        EXPECT_STREQ(get_filename(full), c.name) << c.full;
        EXPECT_STREQ(get_pathname(full), c.path) << c.full;
        EXPECT_STREQ(get_filename_ext(full), c.ext) << c.full;
        EXPECT_STREQ(get_base_filename(full), c.base) << c.full;
    }

    // A folder with its separator, or a base name, of up to 1023 characters
    // is given whole; a longer one is refused with a line, never cut.
    for (size_t length : {1023u, 1024u}) {
        SCOPED_TRACE(length);
        log.clear();
        std::string folder(length - 1, 'f');
        std::string name = folder + "\\" + std::string(length, 'b') + ".txt";
        const char* path = get_pathname(name.c_str());
        const char* base = get_base_filename(name.c_str());
        if (length == 1023) {
            EXPECT_EQ(std::string(path), folder);
            EXPECT_EQ(std::string(base), std::string(length, 'b'));
        } else {
            EXPECT_EQ(path, nullptr);
            EXPECT_EQ(base, nullptr);
            EXPECT_EQ(log.errors().size(), 2u);
        }
    }
}
