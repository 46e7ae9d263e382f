#include "config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "config_section.h"
#include "d3dxframe.h"
#include "debug.h"
#include "dxinput.h"
#include "file_io.h"
#include "gameglobals.h"
#include "platform/path.h"
#include "runtime_services.h"
#include "str_util.h"
#include "text_io.h"

namespace {

// The sections in file order; both directions walk this one table.
const struct {
    int (*write)(FILE* session_file);
    const config_section* (*section)(void);
} sections[] = {
    {gameglobals_write_config, gameglobals_config_section},
    {d3dxframe_write_config, d3dxframe_config_section},
    {sound_write_config, sound_config_section},
    {dxinput_write_config, dxinput_config_section},
};

// A file that could not be read and stays where it is (it could not be set
// aside, or is not the game's to move): it is not written over in this run,
// so none of its settings are lost.
char unreadable_kept_in_place[CONFIG_PATH_SIZE];

// ---- lines read by the names they carry

// Each line of the file carries its setting's name after "//", and the name
// places it: a line inserted, deleted or moved moves no other setting. A line
// without a name (a file edited by hand) takes the setting at its position
// among its section's value lines. Each line's value goes straight into its
// setting's row, as the row's kind takes it. A setting without a line, or
// whose line holds nothing of its kind, keeps its value (the default at
// start-up) with a warning that names it; a line no setting takes is passed
// over with a warning that names the line.

struct config_setting {
    const config_row* row;
    std::string marker;    // its section's marker line's comment: "[name]"
    size_t section_index;  // 1 + its section's place in the section order
};

// A value line of the file: one that holds a value or names a setting.
struct file_line {
    int number;
    std::string value, name;
    size_t section;  // 1 + the place of the marker it follows; 0 before any
    bool cut;        // the file's last line, without its line break
};

// What became of a value line.
enum line_use {
    LINE_TAKEN,             // a setting's line
    LINE_NAMES_NO_SETTING,  // its name is no setting's of its section
    LINE_NAMES_AGAIN,       // an earlier line names the same setting
    LINE_NAMED_ELSEWHERE,   // unnamed; its position's setting has a named line
    LINE_BEYOND,            // unnamed; its position has no setting
};

// A line split at its first "//": the value before it and the comment after
// it, both without the blanks around them.
void split_line(const std::string& line, std::string* value, std::string* comment)
{
    auto trim = [](std::string text) {
        size_t first = text.find_first_not_of(" \t\r");
        size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    size_t marker = line.find("//");
    *value = trim(line.substr(0, marker));
    *comment = marker == std::string::npos ? std::string() : trim(line.substr(marker + 2));
}

// The rest of `file`, line by line, whole and byte for byte (a NUL byte
// too); `cut` tells whether the last line lacks its line break.
std::vector<std::string> rest_of(FILE* file, bool* cut)
{
    std::vector<std::string> lines;
    std::string line;
    for (int c; (c = std::getc(file)) != EOF;) {
        if (c != '\n') {
            line += (char)c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    *cut = !line.empty();
    if (*cut)
        lines.push_back(line);
    return lines;
}

// Takes `value` into the setting when it is of the setting's kind. A line
// the text reader would refuse (too long, or holding a NUL byte) holds no
// value.
bool take(const config_setting& setting, const std::string& value)
{
    return value.size() < TEXT_LINE_SIZE && value.find('\0') == std::string::npos &&
           config_take_value(*setting.row, value.c_str());
}

// Every setting, in file order.
std::vector<config_setting> all_settings(void)
{
    std::vector<config_setting> settings;
    for (size_t s = 0; s < std::size(sections); ++s) {
        const config_section* section = sections[s].section();
        for (size_t i = 0; i < section->count; ++i)
            settings.push_back({&section->rows[i], "[" + std::string(section->name) + "]", s + 1});
    }
    return settings;
}

// A file being read: the settings, the file's value lines, and what became
// of each.
struct reading {
    std::vector<config_setting> settings;
    std::vector<bool> has_marker;  // by section index; [0]: any marker
    std::vector<file_line> lines;
    std::vector<line_use> uses;      // by line
    std::vector<size_t> setting_of;  // by line: the setting it names or stands for
    std::vector<size_t> chosen;      // by setting: its line, or lines.size()
};

// The file's value lines from where it stands, and which section markers it
// has.
void read_value_lines(FILE* session_file, int16_t line_cnt, reading* r)
{
    bool cut = false;
    const std::vector<std::string> lines = rest_of(session_file, &cut);
    size_t section = 0;
    std::string value, comment;
    for (size_t i = 0; i < lines.size(); ++i) {
        split_line(lines[i], &value, &comment);
        size_t marker = 0;
        bool names_setting = false;
        for (const config_setting& setting : r->settings) {
            marker = comment == setting.marker ? setting.section_index : marker;
            names_setting = names_setting || comment == setting.row->key;
        }
        if (value.empty() && marker) {
            section = marker;
            r->has_marker[0] = r->has_marker[marker] = true;
        } else if (!value.empty() || names_setting) {
            r->lines.push_back(
                {line_cnt + (int)i + 1, value, comment, section, cut && i + 1 == lines.size()});
        }
    }
}

// The setting `line` names, or settings.size(): one of its own section, or
// of any section whose marker the file lacks (a file without markers, or one
// whose marker was damaged).
size_t named_setting(const reading& r, const file_line& line)
{
    for (size_t s = 0; s < r.settings.size(); ++s) {
        const config_setting& setting = r.settings[s];
        if (setting.row->key == line.name &&
            (line.section == setting.section_index || !r.has_marker[setting.section_index]))
            return s;
    }
    return r.settings.size();
}

// The setting at `position` among the settings of the section `section` (of
// the whole file when it has no markers), or settings.size().
size_t setting_at(const reading& r, size_t position, size_t section)
{
    for (size_t s = 0; s < r.settings.size(); ++s) {
        if (r.has_marker[0] && r.settings[s].section_index != section)
            continue;
        if (position-- == 0)
            return s;
    }
    return r.settings.size();
}

// Gives `line` to `setting` (settings.size(): none, and then `no_setting`),
// unless that one has a line already (and then `taken`).
void give(reading* r, size_t line, size_t setting, line_use no_setting, line_use taken)
{
    r->setting_of[line] = setting;
    if (setting == r->settings.size())
        r->uses[line] = no_setting;
    else if (r->chosen[setting] < r->lines.size())
        r->uses[line] = taken;
    else
        r->chosen[setting] = line;
}

// Named lines first, each to the setting it names; then each unnamed line
// to the setting at its position among its section's value lines, unless a
// line names that setting.
void choose_lines(reading* r)
{
    const size_t none = r->settings.size();
    r->uses.assign(r->lines.size(), LINE_TAKEN);
    r->setting_of.assign(r->lines.size(), none);
    r->chosen.assign(none, r->lines.size());
    std::vector<bool> unnamed(r->lines.size());
    for (size_t i = 0; i < r->lines.size(); ++i) {
        size_t named = named_setting(*r, r->lines[i]);
        // A cut last line may have lost part of its name: what is left of it
        // is no name unless it names a setting.
        unnamed[i] = r->lines[i].name.empty() || (r->lines[i].cut && named == none);
        if (!unnamed[i])
            give(r, i, named, LINE_NAMES_NO_SETTING, LINE_NAMES_AGAIN);
    }
    std::vector<size_t> positions(r->has_marker.size(), 0);
    for (size_t i = 0; i < r->lines.size(); ++i) {
        size_t section = r->has_marker[0] ? r->lines[i].section : 0;
        size_t position = positions[section]++;
        if (unnamed[i])
            give(r, i, setting_at(*r, position, section), LINE_BEYOND, LINE_NAMED_ELSEWHERE);
    }
}

// A warning for each line passed over, in file order; 0 when there was one.
int warn_passed_over(const reading& r, const char* path)
{
    int none = 1;
    for (size_t i = 0; i < r.lines.size(); ++i) {
        const file_line& line = r.lines[i];
        // A line passed over for another line's sake stands for a setting.
        const auto key = [&r, i] { return r.settings[r.setting_of[i]].row->key; };
        if (r.uses[i] == LINE_NAMES_NO_SETTING)
            LOG_WARNING("Line %d of '%s' names no setting of its section (%s): it is passed "
                        "over.\n",
                        line.number, path, line.name.c_str());
        else if (r.uses[i] == LINE_NAMES_AGAIN)
            LOG_WARNING("Line %d of '%s' names %s again: it is passed over.\n", line.number, path,
                        key());
        else if (r.uses[i] == LINE_NAMED_ELSEWHERE)
            LOG_WARNING("Line %d of '%s' has no name, and %s has a line of its own: it is "
                        "passed over.\n",
                        line.number, path, key());
        else if (r.uses[i] == LINE_BEYOND)
            LOG_WARNING("Line %d of '%s' has no name and belongs to no setting: it is passed "
                        "over.\n",
                        line.number, path);
        none = none && r.uses[i] == LINE_TAKEN;
    }
    return none;
}

// Takes each setting's line of the file from where it stands into the
// setting; 0 when a setting kept its value or a line was passed over.
int take_lines(FILE* session_file, int16_t line_cnt, const char* path)
{
    reading r;
    r.settings = all_settings();
    r.has_marker.assign(std::size(sections) + 1, false);
    read_value_lines(session_file, line_cnt, &r);
    choose_lines(&r);
    int all_read = warn_passed_over(r, path);
    for (size_t s = 0; s < r.settings.size(); ++s) {
        const config_setting& setting = r.settings[s];
        const file_line* line = r.chosen[s] < r.lines.size() ? &r.lines[r.chosen[s]] : nullptr;
        if (line && take(setting, line->value))
            continue;
        char kept[TEXT_LINE_SIZE] = "";
        config_value_text(*setting.row, kept, sizeof kept);
        if (!line)
            LOG_WARNING("'%s' has no line for %s: it keeps its value %s.\n", path, setting.row->key,
                        kept);
        else
            LOG_WARNING("Line %d of '%s' holds no value for %s: it keeps its value %s.\n",
                        line->number, path, setting.row->key, kept);
        all_read = 0;
    }
    return all_read;
}

// The status of the file the game names `path`, following links or not: 0,
// or the errno of a name that cannot be looked at.
int status_of(const char* path, bool follow, struct stat* st)
{
    char host[PATH_MAX];
    if (!platform_resolve_path(path, host, sizeof host))
        return ENAMETOOLONG;
    return (follow ? stat(host, st) : lstat(host, st)) == 0 ? 0 : errno;
}

// Whether the player made the file read-only, or the game may not write it.
bool is_read_only(const char* path, const struct stat& st)
{
    char host[PATH_MAX];
    return !platform_resolve_path(path, host, sizeof host) ||
           file_write_refusal(host, st.st_mode) != 0;
}

// What makes the unreadable file at `path` (`st`, its status through any
// link) stay where it is, as it is, or NULL. What the player made of the file
// stays: a link is not replaced by a plain file, nor a read-only file by a
// writable one, and anything but a plain file is not the game's to move.
const char* left_in_place_as(const char* path, const struct stat& st)
{
    struct stat name;
    if (status_of(path, false, &name) == 0 && S_ISLNK(name.st_mode))
        return "a symbolic link";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (is_read_only(path, st))
        return "read-only";
    return nullptr;
}

}  // namespace

int config_session_path(const char* session_name, char* path, size_t size)
{
    if (!session_name || !path || size == 0)
        return 0;
    path[0] = '\0';
    if (std::strpbrk(session_name, "\\/:")) {
        if (!STR_CPY(path, size, session_name))
            return 0;
    } else {
        // The working directory as the program knows it: at most 149
        // characters. A longer one leaves the name relative, which opens in
        // the same directory. It is the system's path, and the name joins it
        // as the system joins names, so that the log names it as the player
        // finds it.
        char directory[150];
        if (getcwd(directory, sizeof directory) &&
            (!STR_CPY(path, size, directory) || !STR_CAT(path, size, "/")))
            return 0;
        if (!STR_CAT(path, size, session_name))
            return 0;
    }
    if (!set_filename_ext(path, size, "cfg", 1))
        return 0;
    // Only the file's own name is the game's, and lower case: a directory is
    // the system's, as getcwd or the caller give it, and "Games" beside
    // "games" is another folder.
    to_lower_case(get_filename(path));
    return 1;
}

int write_edit_session_file(const char* session_name)
{
    REFUSE_NULL(session_name, "write_edit_session_file", "session_name", 0);
    char path[CONFIG_PATH_SIZE];
    if (!config_session_path(session_name, path, sizeof path))
        return 0;
    LOG_NOTICE("Writing SES '%s'\n", path);
    if (strcmp(path, unreadable_kept_in_place) == 0) {
        LOG_ERROR("Not writing over the unreadable '%s'.\n", path);
        return 0;
    }
    // Written whole or not at all: the player's settings are never lost to
    // a kill or a full disk at exit.
    FILE* session_file = file_open_replace_version_text(path, FILE_TYPE_CONFIG,
                                                        FILE_VERSION_CONFIG);
    if (!session_file)
        return 0;
    int ok = fprintf(session_file, "\n//  %-20s//  Session name\n\n", session_name) >= 0;
    for (const auto& section : sections)
        ok = section.write(session_file) && ok;
    ok = file_close_replace(session_file, path, ok);
    if (!ok) {
        LOG_ERROR("Did not successfully write_edit_session_file '%s'\n", path);
        return 0;
    }
    return 1;
}

int config_read_engine_config_file(const char* session_name)
{
    REFUSE_NULL(session_name, "config_read_engine_config_file", "session_name", CONFIG_NOT_READ);
    char path[CONFIG_PATH_SIZE];
    if (!config_session_path(session_name, path, sizeof path))
        return CONFIG_NOT_READ;
    LOG_NOTICE("Reading SES '%s'\n", path);
    // Looked at before it is opened: a named pipe in its place would hold
    // the start until someone wrote to it.
    struct stat st;
    if (int error = status_of(path, true, &st)) {
        // No file is a first start (or a player's way back to the
        // defaults), which the defaults written serve.
        if (error == ENOENT)
            LOG_NOTICE("Could not find '%s'\n", path);
        else
            LOG_ERROR("'%s' cannot be read (%s)\n", path, std::strerror(error));
        return CONFIG_NOT_READ;
    }
    if (!S_ISREG(st.st_mode)) {
        LOG_ERROR("'%s' cannot be read: it is not a regular file\n", path);
        return CONFIG_NOT_READ;
    }
    int16_t line_cnt = 0;
    int found = 0;
    FILE* session_file = file_open_search_verify_version_text(
        path, &line_cnt, nullptr, FILE_TYPE_CONFIG, FILE_VERSION_CONFIG, &found);
    if (!session_file) {
        if (found)
            LOG_ERROR("'%s' found, but bad file type or file version\n", path);
        else
            LOG_ERROR("'%s' cannot be read (%s)\n", path, std::strerror(errno));
        return CONFIG_NOT_READ;
    }
    int all_read = take_lines(session_file, line_cnt, path);
    file_close(session_file);
    return all_read ? CONFIG_READ : CONFIG_READ_WITH_WARNINGS;
}

int config_keep_unreadable_file(const char* session_name)
{
    REFUSE_NULL(session_name, "config_keep_unreadable_file", "session_name", 0);
    char path[CONFIG_PATH_SIZE];
    if (!config_session_path(session_name, path, sizeof path))
        return 0;
    struct stat st;
    int error = status_of(path, true, &st);
    if (error == ENOENT)
        return 1;
    const char* kind = error ? "out of reach" : left_in_place_as(path, st);
    if (kind) {
        LOG_ERROR("The unreadable '%s' is %s: it is left as it is, and the settings will not be "
                  "saved.\n",
                  path, kind);
        STR_CPY(unreadable_kept_in_place, sizeof unreadable_kept_in_place, path);
        return 0;
    }
    char kept[CONFIG_PATH_SIZE + 4];
    snprintf(kept, sizeof kept, "%s.bad", path);
    // Only an earlier copy is replaced, never what else has its name (a
    // pipe there would hold the game).
    struct stat earlier;
    bool in_the_way = status_of(kept, false, &earlier) == 0 && !S_ISREG(earlier.st_mode);
    if (in_the_way || !rename_file(path, kept)) {
        LOG_ERROR("Unable to keep the unreadable '%s' as '%s'; it is not written over.\n", path,
                  kept);
        STR_CPY(unreadable_kept_in_place, sizeof unreadable_kept_in_place, path);
        return 0;
    }
    LOG_NOTICE("The unreadable '%s' is kept as '%s'.\n", path, kept);
    return 1;
}

void config_reset(void)
{
    unreadable_kept_in_place[0] = '\0';
}

int write_session_3_long(FILE* session_file, int32_t a, int32_t b, int32_t c,
                         const char* comment_str)
{
    REFUSE_NULL(session_file, "write_session_3_long", "session_file", 0);
    REFUSE_NULL(comment_str, "write_session_3_long", "comment_str", 0);
    return fprintf(session_file, "%-4ld %-4ld %-4ld %29s//  %s\n", (long)a, (long)b, (long)c, " ",
                   comment_str) >= 0;
}

int write_session_4_long(FILE* session_file, int32_t a, int32_t b, int32_t c, int32_t d,
                         const char* comment_str)
{
    REFUSE_NULL(session_file, "write_session_4_long", "session_file", 0);
    REFUSE_NULL(comment_str, "write_session_4_long", "comment_str", 0);
    return fprintf(session_file, "%-4ld %-4ld %-4ld %-4ld %24s//  %s\n", (long)a, (long)b, (long)c,
                   (long)d, " ", comment_str) >= 0;
}

int write_session_3_float(FILE* session_file, float a, float b, float c, const char* comment_str)
{
    REFUSE_NULL(session_file, "write_session_3_float", "session_file", 0);
    REFUSE_NULL(comment_str, "write_session_3_float", "comment_str", 0);
    return fprintf(session_file, "%-4.6f %-4.6f %-4.6f %12s//  %s\n", (double)a, (double)b,
                   (double)c, " ", comment_str) >= 0;
}
