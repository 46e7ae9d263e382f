#include "debug.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "platform/path.h"
#include "platform/report.h"
#include "str_util.h"

debug_log_record debug_log;

namespace {

// The held log's text (open_memstream) and the name of the log's file, for
// the line that says it could not be written.
char* held_text = nullptr;
size_t held_size;  // set with held_text
char log_name[256] = "";

// 1 when the entry reached the file.
bool write_entry(FILE* file, const char* tag, const char* source_path, long line,
                 const char* format, va_list args)
{
    std::fprintf(file, "%s%18s(%4ld): ", tag, debug_base_filename(source_path), line);
    std::vfprintf(file, format, args);
    std::fflush(file);  // a failed flush leaves the stream's error too
    return !std::ferror(file);
}

// A file that takes no more entries (a full disk) is said once, where the
// player sees it, as an error of its own; errors and warnings follow it
// there.
void writing_failed(void)
{
    if (debug_log.errors_to_stderr || debug_log.held)
        return;
    int error = errno;
    debug_log.errors_to_stderr = 1;
    LOG_ERROR("Could not write debugging file '%s': %s\n", log_name, std::strerror(error));
}

bool writing(void)
{
    return debug_log.debug_master_level >= 0 && debug_log.debug_file;
}

// Errors and warnings: counted whenever their own level allows, written
// while a log is open, and to standard error too while the log cannot take
// them.
void counted_entry(int32_t level, int32_t* count, const char* tag, const char* source_path,
                   long line, const char* format, va_list args)
{
    if (level < 0)
        return;
    *count += 1;
    if (writing()) {
        va_list copy;
        va_copy(copy, args);
        if (!write_entry(debug_log.debug_file, tag, source_path, line, format, copy))
            writing_failed();
        va_end(copy);
    }
    if (debug_log.errors_to_stderr)
        write_entry(stderr, tag, source_path, line, format, args);
}

// The platform's reports, written as the log's own entries.
void platform_report_to_log(platform_report_kind kind, const char* source_path, long line,
                            const char* text)
{
    if (kind == PLATFORM_REPORT_ERROR)
        debug_error(source_path, line, "%s\n", text);
    else if (kind == PLATFORM_REPORT_WARNING)
        debug_warning(source_path, line, "%s\n", text);
    else
        debug_notice(source_path, line, "%s\n", text);
}

void reset_levels(void)
{
    debug_log.debug_master_level = DEBUG_LEVEL_WRITING;
    debug_log.error_count = 0;
    debug_log.warning_count = 0;
    debug_log.error_level = 0;
    debug_log.warning_level = 0;
    debug_log.notice_level = 0;
    debug_log.errors_to_stderr = 0;
}

void close_file(void)
{
    if (debug_log.debug_file)
        std::fclose(debug_log.debug_file);
    debug_log.debug_file = nullptr;
    debug_log.held = 0;
}

// Takes the held text from the log (the caller frees it); empty when none
// was held.
std::string_view take_held(char** text)
{
    *text = nullptr;
    if (!debug_log.held)
        return {};
    close_file();
    *text = held_text;
    std::string_view taken(held_text, held_size);  // the closed stream's buffer is always there
    held_text = nullptr;
    return taken;
}

// The held errors and warnings, which reached no file.
void print_held_errors(std::string_view text)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end == text.npos ? text.size() : end + 1);
        if (line.starts_with("ERROR   ") || line.starts_with("WARNING "))
            std::fprintf(stderr, "%.*s", (int)line.size(), line.data());
        text.remove_prefix(line.size());
    }
}

// Nothing will be written where a user looks for it, so the reason, and
// every error and warning from then on, go where a user starting the
// program sees them.
void file_not_opened(const char* filename, int error)
{
    debug_log.debug_file = nullptr;
    debug_log.debug_master_level = DEBUG_LEVEL_OFF;
    debug_log.errors_to_stderr = 1;
    // A name that is no regular file (a named pipe, a device) is said to be
    // what it is, as the system says "Is a directory" of a directory.
    const char* kind = platform_refused_kind(filename, error);
    LOG_ERROR("Could not open debugging file '%s': %s%s\n", filename, kind ? "Is " : "",
              kind ? kind : std::strerror(error));
}

// Starts writing the log into `file`, keeping the counts and levels.
void file_opened(FILE* file)
{
    debug_log.debug_file = file;
    debug_log.debug_master_level = DEBUG_LEVEL_WRITING;
    LOG_NOTICE("%s opened at %s\n", log_name, debug_time_str());
    LOG_NOTICE("\n");
}

FILE* open_file(const char* filename, int append_flag)
{
    std::snprintf(log_name, sizeof log_name, "%s", filename);
    platform_set_report_sink(platform_report_to_log);
    return platform_fopen(filename, append_flag ? "at+" : "wt");
}

}  // namespace

int debug_open(const char* filename, int append_flag)
{
    platform_set_report_sink(nullptr);
    char* held = nullptr;
    take_held(&held);
    std::free(held);
    close_file();
    reset_levels();
    if (!filename) {
        debug_log.debug_master_level = DEBUG_LEVEL_OFF;
        return 1;
    }
    FILE* file = open_file(filename, append_flag);
    if (!file) {
        file_not_opened(filename, errno);
        return 0;
    }
    file_opened(file);
    return 1;
}

int debug_open_held(void)
{
    debug_open(nullptr, 0);
    // Without memory for it, entries are counted as with a log turned off.
    debug_log.debug_file = open_memstream(&held_text, &held_size);
    if (debug_log.debug_file) {
        debug_log.held = 1;
        debug_log.debug_master_level = DEBUG_LEVEL_WRITING;
        platform_set_report_sink(platform_report_to_log);
    }
    return 1;
}

int debug_write_held(const char* filename, int append_flag)
{
    if (!debug_log.held)
        return debug_open(filename, append_flag);
    char* held = nullptr;
    std::string_view text = take_held(&held);
    FILE* file = open_file(filename, append_flag);
    if (!file) {
        int error = errno;
        print_held_errors(text);
        file_not_opened(filename, error);
    } else {
        file_opened(file);
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
            writing_failed();
        // A file that cannot take the log (a full disk) leaves the held errors
        // and warnings to standard error, where every later one goes.
        if (debug_log.errors_to_stderr)
            print_held_errors(text);
    }
    std::free(held);
    return file ? 1 : 0;
}

void debug_drop_held(void)
{
    char* held = nullptr;
    std::string_view text = take_held(&held);
    std::fprintf(stderr, "%.*s", (int)text.size(), text.data());
    std::free(held);
    debug_log.debug_master_level = DEBUG_LEVEL_OFF;
    debug_log.errors_to_stderr = 1;
}

int debug_close(void)
{
    if (debug_log.held)
        debug_drop_held();
    if (debug_log.warning_count + debug_log.error_count > 0)
        LOG_NOTICE("\n");
    if (debug_log.warning_count > 0)
        LOG_NOTICE("Warning(s): %ld\n", (long)debug_log.warning_count);
    if (debug_log.error_count > 0)
        LOG_NOTICE("Error(s): %ld\n", (long)debug_log.error_count);
    LOG_NOTICE("\n");
    LOG_NOTICE("Terminating at %s\n", debug_time_str());
    close_file();
    debug_log.debug_master_level = DEBUG_LEVEL_OFF;
    platform_set_report_sink(nullptr);
    return 1;
}

int debug_log_written(void)
{
    return debug_log.debug_file && !debug_log.held && !debug_log.errors_to_stderr &&
                   !std::ferror(debug_log.debug_file)
               ? 1
               : 0;
}

const char* debug_time_str(void)
{
    static char buffer[TIME_TEXT_SIZE];
    return format_local_time(std::time(nullptr), buffer, sizeof buffer);
}

const char* debug_base_filename(const char* path)
{
    if (!path)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        path = slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        path = backslash + 1;
    return path;
}

void debug_error(const char* source_path, long line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    counted_entry(debug_log.error_level, &debug_log.error_count, "ERROR   ", source_path, line,
                  format, args);
    va_end(args);
}

void debug_warning(const char* source_path, long line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    counted_entry(debug_log.warning_level, &debug_log.warning_count, "WARNING ", source_path, line,
                  format, args);
    va_end(args);
}

void debug_notice(const char* source_path, long line, const char* format, ...)
{
    if (debug_log.notice_level < 0 || !writing())
        return;
    va_list args;
    va_start(args, format);
    if (!write_entry(debug_log.debug_file, "NOTICE  ", source_path, line, format, args))
        writing_failed();
    va_end(args);
}

void debug_invariant_failed(const char* source_path, long line, const char* condition)
{
    debug_error(source_path, line, "Invariant failed: %s\n", condition);
    std::fprintf(stderr, "%s(%ld): Invariant failed: %s\n", debug_base_filename(source_path), line,
                 condition);
    debug_close();
    std::abort();
}

void debug_quiet_begin(void)
{
    debug_log.error_level -= 1;
}

void debug_quiet_end(void)
{
    if (debug_log.error_level < 0)
        debug_log.error_level += 1;
}

void debug_mute_begin(void)
{
    debug_log.error_level -= 1;
    debug_log.warning_level -= 1;
    debug_log.notice_level -= 1;
}

void debug_mute_end(void)
{
    for (int32_t* level :
         {&debug_log.error_level, &debug_log.warning_level, &debug_log.notice_level})
        if (*level < 0)
            *level += 1;
}
