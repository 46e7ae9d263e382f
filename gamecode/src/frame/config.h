// The configuration file: one text file in the working directory named after
// the session ("varnock" gives "varnock.cfg"), read once at start-up and
// written at exit. Each module with settings writes its own section, a marker
// line ("//  [dxinput]") and one line per setting, its value and, after
// "//", the setting's name; and reads the same values back in the same order:
// gameglobals, d3dxframe, sound, dxinput.
//
// A line is read by the name it carries, wherever it stands in its section,
// so a line inserted, deleted or moved moves no other setting:
// - a line named after a setting of its section gives that setting its
//   value; in a file without section markers, or for a section whose marker
//   is missing (damaged), the name of that section's setting counts
//   wherever the line stands;
// - a line whose name is no setting of its section is passed over with a
//   warning that names the line; so is a second line naming the same
//   setting (the first one gives the value, even when it holds none);
// - a line without a name (a file edited by hand, or the last line of a cut
//   file, whose name may be cut) takes the setting at its position among its
//   section's value lines (among all of them in a file without markers),
//   unless a line names that setting: then it is passed over with a
//   warning;
// - a setting without a line, or whose line holds nothing of the kind it
//   takes (erased, text where a number belongs, a NUL byte, longer than a
//   line may be), keeps its value with a warning that names it.
// A file written by the game reads back the same, without a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { CONFIG_PATH_SIZE = 300 };

// The file's path: the session name when it has a directory part, else the
// working directory, a "/" and the session name; extension "cfg"; the
// file's name lower case, its directory as it stands. Returns 0 when it does
// not fit `size`.
int config_session_path(const char* session_name, char* path, size_t size);

int write_edit_session_file(const char* session_name);

// What reading the file came to.
enum {
    // Nothing was read: the file is missing (a first start, with a notice),
    // or after an error line it is foreign or cannot be read (not a regular
    // file, no permission).
    CONFIG_NOT_READ = 0,
    CONFIG_READ = 1,  // every setting was read
    // The file was read, and a line was passed over or a setting kept its
    // value (with a warning that says which): it is the player's file all
    // the same, and the settings are written back into it.
    CONFIG_READ_WITH_WARNINGS = 2,
};
int config_read_engine_config_file(const char* session_name);
// Before defaults are written over a file that could not be read, the file
// is kept beside it with ".bad" added (a previous one is replaced). A file
// the player made something of (a symbolic link, a read-only file) and
// anything but a regular file stays where it is, as it is. Returns 1 when it
// was kept or there is none; 0 when it stays where it is (after an error
// line that says the settings will not be saved), and then
// write_edit_session_file leaves it alone for the rest of the run.
int config_keep_unreadable_file(const char* session_name);
// Forgets a file left in place (for tests).
void config_reset(void);

// Line writers for sections with several numbers on a line.
int write_session_3_long(FILE* session_file, int32_t a, int32_t b, int32_t c,
                         const char* comment_str);
int write_session_4_long(FILE* session_file, int32_t a, int32_t b, int32_t c, int32_t d,
                         const char* comment_str);
int write_session_3_float(FILE* session_file, float a, float b, float c, const char* comment_str);
