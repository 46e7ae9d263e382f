/*
 * Converts settings described by table rows into value lines and back. config_value_text renders a
 * row's field as text according to its kind, and config_take_value stores a line into the field
 * only when the whole line fits that kind. The section functions apply these to a section's rows
 * in table order. Rows are matched to lines by position, not by key.
 */
#include "config_section.h"

#include <cstring>

#include "debug.h"
#include "dxinput.h"
#include "file_io.h"
#include "str_util.h"
#include "text_io.h"

namespace {

// Whether `value` is one number and nothing more (blanks aside): a whole
// one, or with `real` a decimal fraction, scanned as every number reader of
// the program scans it.
bool whole_value(const char* value, int32_t* whole, float* real)
{
    // The scan moves `cursor` past the number it took, and the test below accepts only blanks
    // after it, so "12 " passes and "12x" fails.
    const char* cursor = value;
    if (real ? !scan_decimal_float(&cursor, real) : !scan_decimal_long(&cursor, whole))
        return false;
    return cursor[std::strspn(cursor, " \t")] == '\0';
}

}  // namespace

int config_value_text(const config_row& row, char* text, size_t size)
{
    int32_t number = 0;
    switch (row.kind) {
    case CONFIG_LONG:
        number = *(int32_t*)row.field;
        break;
    case CONFIG_SWITCH:
        number = *(int32_t*)row.field == 1;
        break;
    case CONFIG_FLAG:
        number = *(int32_t*)row.field != 0;
        break;
    case CONFIG_FLOAT_SWITCH:
        // The float is compared exactly, so a field at `on` writes 1 and any other value, even a
        // close one, writes 0.
        number = *(float*)row.field == row.on;
        break;
    case CONFIG_FLOAT:
        // snprintf returns the length it needed, so a cut text fails the test: 1.0 gives
        // "1.000000", eight characters, which does not fit a size of 8.
        return std::snprintf(text, size, "%f", (double)*(float*)row.field) < (int)size;
    case CONFIG_STRING:
        return std::snprintf(text, size, "%s", (const char*)row.field) < (int)size;
    case CONFIG_KEY:
        // A key the table lacks is never written: the file always reads
        // back.
        return std::snprintf(text, size, "%s",
                             dxinput_binding_token(*(int32_t*)row.field, row.fallback)) < (int)size;
    }
    return std::snprintf(text, size, "%ld", (long)number) < (int)size;
}

int config_take_value(const config_row& row, const char* value)
{
    int32_t whole = 0;
    float real = 0.0f;
    switch (row.kind) {
    case CONFIG_STRING:
        return value[0] && STR_CPY((char*)row.field, row.size, value);
    case CONFIG_KEY:
        if (!value[0])
            return 0;
        *(int32_t*)row.field = dxinput_get_code_from_token(value);
        return 1;
    case CONFIG_FLOAT:
        if (!whole_value(value, nullptr, &real))
            return 0;
        *(float*)row.field = real;
        return 1;
    case CONFIG_LONG:
    case CONFIG_SWITCH:
    case CONFIG_FLAG:
    case CONFIG_FLOAT_SWITCH:
        break;
    }
    // All four integer kinds take a whole number. Switches and flags then keep 1 only for exactly
    // 1, so a flag holding 5 is written as 1 and reads back as 1, not 5.
    if (!whole_value(value, &whole, nullptr))
        return 0;
    if (row.kind == CONFIG_LONG)
        *(int32_t*)row.field = whole;
    else if (row.kind == CONFIG_FLOAT_SWITCH)
        *(float*)row.field = whole == 1 ? row.on : 0.0f;
    else
        *(int32_t*)row.field = whole == 1 ? 1 : 0;
    return 1;
}

int config_write_section(FILE* session_file, const config_section& section)
{
    REFUSE_NULL(session_file, "config_write_section", "session_file", 0);
    int ok = fprintf(session_file, "\n//  [%s]\n", section.name) >= 0;
    for (size_t i = 0; i < section.count; ++i) {
        const config_row& row = section.rows[i];
        char text[TEXT_LINE_SIZE];
        // The write is evaluated before `&& ok`, so the rows after a failed one are still written,
        // and `ok` only remembers the failure.
        ok = config_value_text(row, text, sizeof text) &&
             file_write_value_line(session_file, text, row.key) && ok;
    }
    return ok ? 1 : 0;
}

int config_read_section(FILE* session_file, int16_t* line_cnt, const config_section& section)
{
    REFUSE_NULL(session_file, "config_read_section", "session_file", 0);
    REFUSE_NULL(line_cnt, "config_read_section", "line_cnt", 0);
    int ok = 1;
    for (size_t i = 0; i < section.count; ++i) {
        char line[TEXT_LINE_SIZE];
        // Row i takes whatever the i-th line holds, and no key is checked here, so the rows must
        // be in the order config_write_section wrote them.
        if (!get_text_line(session_file, line_cnt, line, sizeof line) ||
            !config_take_value(section.rows[i], line))
            ok = 0;
    }
    return ok;
}
