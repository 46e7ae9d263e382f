#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/path.h"
#include "platform/path_test.h"
#include "platform_support.h"

namespace {

std::string resolve(const std::string& path)
{
    char host[1024];
    if (!platform_resolve_path(path.c_str(), host, sizeof host))
        return "<refused>";
    return host;
}

// A socket bound at `path`: its name stays when the socket is closed.
std::string bound_socket(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int made = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(made, (const sockaddr*)&address, sizeof address), 0) << path;
    close(made);
    return path;
}

}  // namespace

TEST(PathResolver, MatchesComponentsWithoutRegardToCase)
{
    TempDir dir;
    dir.write("Data/Win/Entity/Hero.ENW", "x");
    dir.write("Data/Win/entity.txt", "y");
    EXPECT_EQ(resolve(dir.path() + "\\data\\win\\entity\\hero.enw"),
              dir.path() + "/Data/Win/Entity/Hero.ENW");
    // An exact match wins over a case-insensitive one.
    EXPECT_EQ(resolve(dir.path() + "/Data/Win/entity.txt"), dir.path() + "/Data/Win/entity.txt");
    // What does not exist is kept as written, so files can be created.
    EXPECT_EQ(resolve(dir.path() + "\\DATA\\new\\File.cfg"), dir.path() + "/Data/new/File.cfg");
}

// Directories read for a match are kept while unchanged; a file that comes
// after the reading is found all the same, in a directory changed long ago
// and in one changed a moment before it was read.
TEST(PathResolver, FindsFilesMadeAfterTheirDirectoryWasRead)
{
    TempDir dir;
    dir.write("old/keep.txt", "x");
    dir.write("new/keep.txt", "x");
    struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() + "/old").c_str(), long_ago, 0), 0);
    for (const char* folder : {"old", "new"}) {
        SCOPED_TRACE(folder);
        std::string base = dir.path() + "/" + folder;
        EXPECT_EQ(resolve(base + "/KEEP.TXT"), base + "/keep.txt");
        EXPECT_EQ(resolve(base + "/LATE.TXT"), base + "/LATE.TXT");  // read, and missing
        dir.write(std::string(folder) + "/late.txt", "y");
        EXPECT_EQ(resolve(base + "/LATE.TXT"), base + "/late.txt");
    }

    // A directory whose time is set back after a change (a restore that
    // keeps times) is read again too.
    dir.write("restored/keep.txt", "x");
    std::string restored = dir.path() + "/restored";
    ASSERT_EQ(utimensat(AT_FDCWD, restored.c_str(), long_ago, 0), 0);
    EXPECT_EQ(resolve(restored + "/LATE.TXT"), restored + "/LATE.TXT");
    dir.write("restored/late.txt", "y");
    struct timespec other_day[2] = {{1000086400, 0}, {1000086400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, restored.c_str(), other_day, 0), 0);
    EXPECT_EQ(resolve(restored + "/LATE.TXT"), restored + "/late.txt");

    // A directory put in the place of another, with the same time (a copy
    // that keeps times moved over it), is another listing.
    dir.write("swapped/keep.txt", "x");
    std::string swapped = dir.path() + "/swapped";
    ASSERT_EQ(utimensat(AT_FDCWD, swapped.c_str(), long_ago, 0), 0);
    EXPECT_EQ(resolve(swapped + "/OTHER.TXT"), swapped + "/OTHER.TXT");
    dir.write("incoming/other.txt", "y");
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() + "/incoming").c_str(), long_ago, 0), 0);
    ASSERT_EQ(std::rename(swapped.c_str(), (dir.path() + "/gone").c_str()), 0);
    ASSERT_EQ(std::rename((dir.path() + "/incoming").c_str(), swapped.c_str()), 0);
    EXPECT_EQ(resolve(swapped + "/OTHER.TXT"), swapped + "/other.txt");
}

TEST(PathResolver, ResolvesDotsLexically)
{
    TempDir dir;
    dir.write("win/script/a.scw", "x");
    EXPECT_EQ(resolve(dir.path() + "\\win\\script\\..\\.\\script\\A.SCW"),
              dir.path() + "/win/script/a.scw");
    EXPECT_EQ(resolve("a\\..\\..\\b"), "../b");
    EXPECT_EQ(resolve("/.."), "/");
}

TEST(PathResolver, MapsDriveLetters)
{
    TempDir dir;
    dir.write("data/win/startup.scw", "x");
    ::setenv("VARNOCK_DRIVE_Q", dir.path().c_str(), 1);
    EXPECT_EQ(resolve("q:\\DATA\\win\\STARTUP.scw"), dir.path() + "/data/win/startup.scw");
    EXPECT_EQ(resolve("Q:\\..\\x"), dir.path() + "/x");  // never above the drive's root
    ::unsetenv("VARNOCK_DRIVE_Q");
    EXPECT_EQ(resolve("q:\\data"), "drive_q/data");

    FILE* file = platform_fopen((dir.path() + "/DATA/WIN/startup.SCW").c_str(), "rt");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

// What a player is told names the folder from the root.
TEST(PathResolver, AbsolutePathsStartFromTheWorkingDirectory)
{
    char cwd[4096], absolute[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(platform_absolute_path("drive_c/data", absolute, sizeof absolute), 1);
    EXPECT_EQ(std::string(absolute), std::string(cwd) + "/drive_c/data");
    EXPECT_EQ(platform_absolute_path("/srv/data", absolute, sizeof absolute), 1);
    EXPECT_STREQ(absolute, "/srv/data");
    char small[8];
    EXPECT_EQ(platform_absolute_path("/srv/data", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(platform_absolute_path(nullptr, absolute, sizeof absolute), 0);
    EXPECT_STREQ(absolute, "");
}

TEST(PathResolver, RefusesWhatDoesNotFit)
{
    char host[8];
    EXPECT_EQ(platform_resolve_path("abcdefghij", host, sizeof host), 0);
    EXPECT_EQ(platform_resolve_path(nullptr, host, sizeof host), 0);
}

// The C library opens a directory for reading; the original platform, and so
// the stand-in, does not.
TEST(PathResolver, DirectoriesDoNotOpenAsFiles)
{
    TempDir dir;
    dir.write("Data/x.txt", "x");
    errno = 0;
    int before = test_open_descriptors();
    EXPECT_EQ(platform_fopen(dir.file("data").c_str(), "rb"), nullptr);
    EXPECT_EQ(test_open_descriptors(), before) << "nothing left open";
    EXPECT_EQ(errno, EISDIR);
    char host[4096];
    EXPECT_EQ(platform_directory_error(dir.file("data").c_str(), host, sizeof host), 0);
    EXPECT_EQ(std::string(host), dir.file("Data"));
    EXPECT_EQ(platform_directory_error(dir.file("data/x.txt").c_str(), host, sizeof host), ENOTDIR);
    EXPECT_EQ(platform_directory_error(dir.file("none").c_str(), host, sizeof host), ENOENT);
    EXPECT_EQ(std::string(host), dir.file("none"));

    FILE* file = platform_fopen(dir.file("data/x.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform_file_size(file), 1);
    std::fclose(file);
}

// No open waits for anything: a named pipe whose other end no one opens, a
// link to one, a device, a socket and a directory are refused at once in
// every mode the program opens files with, nothing is left open, and the
// refusal says what the name is.
TEST(PathResolver, OnlyRegularFilesOpenAndNoOpenWaits)
{
    TempDir dir;
    const std::string pipe = dir.fifo("pipe");
    std::filesystem::create_symlink(pipe, dir.file("link"));
    dir.write("folder/x", "x");
    const std::string socket = bound_socket(dir.file("socket"));
    const struct {
        std::string path;
        int error;
        const char* kind;
    } refused[] = {
        {pipe, ENXIO, "a named pipe"},
        {dir.file("link"), ENXIO, "a named pipe"},
        {"/dev/null", ENXIO, "a device"},
        {socket, ENXIO, "a socket"},
        {dir.file("folder"), EISDIR, "a directory"},
    };
    const int before = test_open_descriptors();
    for (const auto& r : refused)
        for (const char* mode : {"rb", "r", "r+b", "wb", "wt", "at+"}) {
            SCOPED_TRACE(r.path + " " + mode);
            errno = 0;
            EXPECT_EQ(platform_fopen(r.path.c_str(), mode), nullptr);
            EXPECT_EQ(errno, r.error);
            EXPECT_STREQ(platform_refused_kind(r.path.c_str(), errno), r.kind);
        }
    EXPECT_EQ(test_open_descriptors(), before) << "nothing left open";
    EXPECT_EQ(platform_open_regular(pipe.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
    // A pipe where a folder should be is not read as one either.
    EXPECT_EQ(platform_fopen((pipe + "/X.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOTDIR);

    // Only a refusal is described.
    const std::string text = dir.write("text.txt", "ab");
    EXPECT_EQ(platform_refused_kind(text.c_str(), ENXIO), nullptr);
    EXPECT_EQ(platform_refused_kind(pipe.c_str(), EACCES), nullptr);
    EXPECT_EQ(platform_refused_kind(dir.file("none").c_str(), EISDIR), nullptr);
}

// A regular file opens in each mode as fopen opens it, and its descriptor
// is an ordinary one: blocking, and closed on exec.
TEST(PathResolver, RegularFilesOpenInEveryMode)
{
    TempDir dir;
    const struct {
        const char* mode;
        const char* after;  // the file "ab" after "c" is written (read, for "rb")
    } cases[] = {{"rb", "ab"}, {"r+b", "cb"}, {"wb", "c"}, {"wt", "c"}, {"at+", "abc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string path = dir.write("file.txt", "ab");
        FILE* file = platform_fopen(dir.file("FILE.txt").c_str(), c.mode);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC, 0);
        if (c.mode[0] != 'r' || c.mode[1] == '+') {
            EXPECT_GE(std::fputs("c", file), 0);
        }
        EXPECT_EQ(std::fclose(file), 0);
        EXPECT_EQ(dir.read("file.txt"), c.after);
    }
    // A file made takes the mode every program's new files take.
    const mode_t mask = umask(022);
    umask(mask);
    FILE* made = platform_fopen(dir.file("new.txt").c_str(), "wt");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    struct stat st;
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    errno = 0;
    EXPECT_EQ(platform_fopen(dir.file("none.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform_fopen(dir.file("new.txt").c_str(), "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(platform_fopen_host(nullptr, "rb"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(PathResolver, ResultsThatExactlyFitAreWrittenWithNothingPastTheirEnd)
{
    struct {
        char host[8];
        char guard;
    } out;
    out.guard = 'G';
    EXPECT_EQ(platform_resolve_path("abcdefg", out.host, sizeof out.host), 1);
    EXPECT_STREQ(out.host, "abcdefg");
    EXPECT_EQ(out.guard, 'G');
    // A bare drive letter names the drive's root.
    TempDir dir;
    ::setenv("VARNOCK_DRIVE_Q", dir.path().c_str(), 1);
    EXPECT_EQ(resolve("q:"), dir.path());
    ::unsetenv("VARNOCK_DRIVE_Q");
}

// The configuration is replaced by a rename after its new text is synced;
// none of it may leave a file open.
TEST(PathResolver, FilesAreRenamedRemovedAndSyncedThroughResolvedPaths)
{
    TempDir dir;
    dir.write("Cfg/Game.cfg", "old");
    dir.write("Cfg/game.tmp", "new");
    int before = test_open_descriptors();
    EXPECT_EQ(platform_rename(dir.file("cfg/GAME.TMP").c_str(), dir.file("cfg/game.CFG").c_str()),
              0);
    EXPECT_EQ(dir.read("Cfg/Game.cfg"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cfg/game.tmp")));

    // A mode of many letters is taken as the C library takes it.
    FILE* long_mode = platform_fopen(dir.file("cfg/GAME.cfg").c_str(), "rbbbbbbbbbbbb");
    ASSERT_NE(long_mode, nullptr);
    std::fclose(long_mode);
    FILE* file = platform_fopen(dir.file("CFG/game.cfg").c_str(), "at");
    ASSERT_NE(file, nullptr);
    std::fputs("er", file);
    EXPECT_EQ(platform_sync_file(file), 1);
    EXPECT_EQ(dir.read("Cfg/Game.cfg"), "newer") << "flushed by the sync";
    std::fclose(file);
    errno = 0;
    EXPECT_EQ(platform_sync_file(nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(test_open_descriptors(), before);

    EXPECT_EQ(platform_remove(dir.file("CFG/GAME.CFG").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cfg/Game.cfg")));
    EXPECT_NE(platform_remove(dir.file("cfg/game.cfg").c_str()), 0);

    // A path longer than any the program makes is refused before the host
    // sees it.
    std::string too_long(5000, 'a');
    errno = 0;
    EXPECT_EQ(platform_remove(too_long.c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(platform_rename(too_long.c_str(), "b"), -1);
    EXPECT_EQ(platform_rename("b", too_long.c_str()), -1);
    EXPECT_EQ(platform_fopen(too_long.c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(platform_fopen(dir.file("x").c_str(), nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(PathResolver, ModificationTimesComeFromTheResolvedFile)
{
    TempDir dir;
    dir.write("Data/Level.scw", "x");
    struct timespec stamp[2] = {{1234567890, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("Data/Level.scw").c_str(), stamp, 0), 0);
    int ok = -1;
    EXPECT_EQ(platform_file_mtime(dir.file("data/LEVEL.SCW").c_str(), &ok), 1234567890);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(platform_file_mtime(dir.file("data/none.scw").c_str(), &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(platform_file_mtime(dir.file("data/none.scw").c_str(), nullptr), 0);

    // Only a regular file has a size.
    FILE* folder = std::fopen(dir.file("Data").c_str(), "r");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(platform_file_size(folder), -1);
    std::fclose(folder);
    EXPECT_EQ(platform_file_size(nullptr), -1);
}

// A folder that may not be read keeps out everything below it, and nothing
// beside it whose name only begins the same.
TEST(PathResolver, ADeniedFolderDeniesWhatLiesBelowIt)
{
    TempDir dir;
    dir.write("data/x.txt", "x");
    dir.write("data2/y.txt", "y");
    path_test_deny_access(dir.file("data").c_str(), EACCES);
    char host[4096];
    EXPECT_EQ(platform_directory_error(dir.file("data").c_str(), host, sizeof host), EACCES);
    EXPECT_EQ(platform_directory_error(dir.file("data/x.txt").c_str(), host, sizeof host), EACCES);
    EXPECT_EQ(platform_directory_error(dir.file("data/none").c_str(), host, sizeof host), EACCES);
    EXPECT_EQ(platform_directory_error(dir.file("data2").c_str(), host, sizeof host), 0);
    EXPECT_EQ(platform_directory_error(dir.file("data2/y.txt").c_str(), host, sizeof host),
              ENOTDIR);
    path_test_deny_access(nullptr, 0);
    EXPECT_EQ(platform_directory_error(dir.file("data").c_str(), host, sizeof host), 0);

    // A host path that does not fit is named by nothing.
    char small[4] = "abc";
    EXPECT_EQ(platform_directory_error(dir.file("data").c_str(), small, sizeof small),
              ENAMETOOLONG);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(platform_directory_error(dir.file("data").c_str(), nullptr, 0), ENAMETOOLONG);
    EXPECT_EQ(platform_directory_error(dir.file("data").c_str(), nullptr, 64), ENAMETOOLONG);
}

TEST(PathResolver, AbsolutePathsFromTheRootFolderAndWhatDoesNotFit)
{
    char start[4096], absolute[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    int made = platform_absolute_path("drive_c", absolute, sizeof absolute);
    ASSERT_EQ(chdir(start), 0);
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(absolute, "/drive_c");

    // Exactly the room of the path and its end, and one less.
    struct {
        char fits[10];
        char guard;
    } exact;
    exact.guard = 'G';
    const char host[] = "/srv/data\0X";  // a byte after the end, not to be copied
    EXPECT_EQ(platform_absolute_path(host, exact.fits, sizeof exact.fits), 1);
    EXPECT_STREQ(exact.fits, "/srv/data");
    EXPECT_EQ(exact.guard, 'G');
    char short_by_one[9];
    EXPECT_EQ(platform_absolute_path("/srv/data", short_by_one, sizeof short_by_one), 0);
    EXPECT_STREQ(short_by_one, "");
    // No room even for the working directory.
    char tiny[2] = "x";
    EXPECT_EQ(platform_absolute_path("data", tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(platform_absolute_path("data", nullptr, 10), 0);
}

// Reading a folder for a match leaves it closed.
TEST(PathResolver, MatchingLeavesNoFolderOpen)
{
    TempDir dir;
    dir.write("Data/A.txt", "x");
    int before = test_open_descriptors();
    for (int i = 0; i < 12; ++i) {
        dir.write("Data/new" + std::to_string(i) + ".txt", "x");
        EXPECT_EQ(resolve(dir.path() + "/data/A.TXT"), dir.path() + "/Data/A.txt");
    }
    EXPECT_EQ(test_open_descriptors(), before);
}
