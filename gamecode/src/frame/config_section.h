// A section of the configuration file whose lines are plain values, one
// setting a line, described by a table: a module's section is its marker
// ("//  [name]") and its rows, so changing what a module keeps in the file is
// one row. The values are written beside their keys; the file's reader
// (config.h) finds each setting's line by its key and takes its value into
// the row, as the row's kind takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum config_kind {
    CONFIG_LONG,    // an int32_t, as it stands
    CONFIG_SWITCH,  // an int32_t: written 1 when it is exactly 1, else 0
    CONFIG_FLAG,    // an int32_t: written 1 when it is not 0, else 0
    CONFIG_FLOAT,   // a float
    // A float that is either `on` or 0: written 1 when it is `on`, else 0.
    CONFIG_FLOAT_SWITCH,
    // A char array of `size` bytes; a line longer than it is refused (with
    // the copy's error line), not cut.
    CONFIG_STRING,
    // An int32_t key code, written as the key's name (`fallback`'s for a
    // code that names no key) and read back through the key-name table (a
    // name it lacks reads as -1, no key, with the table's error line).
    CONFIG_KEY,
};
// Switches and flags read as 1 (or `on`) only for a line that holds 1.

struct config_row {
    config_kind kind;
    void* field;
    const char* key;
    size_t size = 0;       // CONFIG_STRING
    float on = 0.0f;       // CONFIG_FLOAT_SWITCH
    int32_t fallback = 0;  // CONFIG_KEY
};

struct config_section {
    const char* name;  // the marker's: "//  [name]"
    const config_row* rows;
    size_t count;
};

// The value of the row's field as its line holds it, into `text` (`size`
// bytes); 0 when it does not fit.
int config_value_text(const config_row& row, char* text, size_t size);
// Takes a line's value (trimmed) into the row's field when it is of the
// row's kind: a whole number for the numbers and switches, a decimal number
// for a float, any text for a string or a key name. 1, or 0 with the field as
// it was.
int config_take_value(const config_row& row, const char* value);

// Writes the marker and one line per row: 1, or 0 when a line could not be
// written (the others are written all the same).
int config_write_section(FILE* session_file, const config_section& section);
// Reads one line per row, by position, into its field; a value that cannot
// be taken leaves its field as it was, and reading goes on with the next
// line. 1 when every row was read.
int config_read_section(FILE* session_file, int16_t* line_cnt, const config_section& section);
