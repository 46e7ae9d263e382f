// Every open by name of a file that may be there already ends here, so that
// none can hold the program: open(2) waits on a named pipe until its other
// end is opened, which may be never, and a read from a pipe or a device may
// wait as long. Only regular files are taken; anything else is refused at
// once.
#include "platform/path.h"
#include "platform/path_test.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The device that path_test_take_device has the opens take for a file.
bool device_taken = false;
dev_t taken_device;

bool regular(const struct stat& st)
{
    return S_ISREG(st.st_mode) ||
           (device_taken && S_ISCHR(st.st_mode) && st.st_rdev == taken_device);
}

// What a name is when it is no regular file, in words for an error line;
// NULL for a regular file.
const char* kind_of(mode_t mode)
{
    static const struct {
        mode_t type;
        const char* kind;
    } kinds[] = {{S_IFDIR, "a directory"}, {S_IFIFO, "a named pipe"}, {S_IFSOCK, "a socket"}};
    for (const auto& k : kinds)
        if ((mode & S_IFMT) == k.type)
            return k.kind;
    return S_ISREG(mode) ? nullptr : "a device";  // the rest: character or block
}

// -1 with the errno of a refused kind: a directory says so, as open(2) does
// for one opened to be written; the rest are what the system answers for a
// pipe without its other end or a socket.
int refused(mode_t mode)
{
    errno = S_ISDIR(mode) ? EISDIR : ENXIO;
    return -1;
}

// Closes a descriptor that is not handed out: -1, errno kept.
int close_failed(int descriptor)
{
    int error = errno;
    close(descriptor);
    errno = error;
    return -1;
}

// The flags of open(2) for a mode of fopen(3); false for a mode it refuses.
bool open_flags(const char* mode, int* flags)
{
    static const struct {
        char first;
        int plain, update;  // without and with "+"
    } modes[] = {
        {'r', O_RDONLY, O_RDWR},
        {'w', O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC},
        {'a', O_WRONLY | O_CREAT | O_APPEND, O_RDWR | O_CREAT | O_APPEND},
    };
    for (const auto& m : modes)
        if (mode[0] == m.first) {
            *flags = std::strchr(mode, '+') ? m.update : m.plain;
            return true;
        }
    return false;
}

}  // namespace

int platform_open_regular(const char* host_path, int flags)
{
    if (!host_path) {
        errno = EINVAL;
        return -1;
    }
    // Without waiting, the open of a named pipe ends at once: for reading it
    // opens, for writing it fails (ENXIO) while no one reads. What opened is
    // looked at before anything is read or written, and closed unused when
    // it is no regular file.
    int descriptor = open(host_path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return -1;
    struct stat st;
    if (fstat(descriptor, &st) != 0)
        return close_failed(descriptor);
    if (!regular(st)) {
        close(descriptor);
        return refused(st.st_mode);
    }
    // Reads and writes of a regular file never wait in any case; the flag
    // goes so that the descriptor is an ordinary one.
    int status = fcntl(descriptor, F_GETFL);
    if (status == -1 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1)
        return close_failed(descriptor);
    return descriptor;
}

FILE* platform_fopen_host(const char* host_path, const char* mode)
{
    int flags = 0;
    if (!host_path || !mode || !open_flags(mode, &flags)) {
        errno = EINVAL;
        return nullptr;
    }
    int descriptor = platform_open_regular(host_path, flags);
    if (descriptor < 0)
        return nullptr;
    // The C library on Linux makes no difference between text and binary
    // streams: the stream takes "r", "w" or "a" and "+" from the mode and
    // passes over the rest ("b", "t").
    FILE* file = fdopen(descriptor, mode);
    if (!file)
        close_failed(descriptor);
    return file;
}

const char* platform_refused_kind(const char* path, int error)
{
    char host[PATH_MAX];
    struct stat st;
    int kept = errno;  // for the caller's line, after this one
    const char* kind = (error == EISDIR || error == ENXIO) &&
                               platform_resolve_path(path, host, sizeof host) &&
                               stat(host, &st) == 0
                           ? kind_of(st.st_mode)
                           : nullptr;
    errno = kept;
    return kind;
}

void path_test_take_device(const char* host_path)
{
    struct stat st;
    device_taken = host_path && stat(host_path, &st) == 0 && S_ISCHR(st.st_mode);
    taken_device = device_taken ? st.st_rdev : 0;
}
