// The console's messages, as a level's script gives them: the input is the
// message command's numbers and its text, shown and drawn in the game font on
// a 640 x 480 window of the recording back-end. The first 16 bytes are x and
// y (32 bits each, little-endian, any value), red, green, blue, a byte of
// flags (bit 0 a cut-scene's letterbox, bit 1 the interface hidden, bits 2
// and 3 the seconds: 5, forever, 0 or -1) and a room in pixels (32 bits) for
// a line fitted on its own; the rest, up to a NUL byte, is the text.
//
// What must hold: the text is split at "~" into at most four lines of at most
// 127 characters; every line drawn stands whole inside the window, shadow
// included, over its black shadow; and the lines drawn are the text itself,
// in order, each as long as its room allows, broken only at the spaces after
// a word or, in a word wider than the room, between its characters. Nothing
// is left out but the spaces at a break, the rest of a line of which not one
// character fits, and the lines below the window's bottom.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3dxframe.h"
#include "fuzz_support.h"
#include "gameglobals.h"
#include "platform/d3d_record.h"
#include "platform/font.h"
#include "runtime_services.h"
#include "varnock.h"

namespace {

const int32_t shadow_offset = 2;
// Where a line ends, in the 640 x 480 units: before the panel, which starts
// at 511, or before the screen's edge when the panel is hidden, 8 short.
const int32_t panel_left = 511, screen_right = 640, margin = 8;

void start_frame(void)
{
    fuzz_open_frame();
    FUZZ_CHECK(d3dxframe_get_render_width() == 640 && d3dxframe_get_render_height() == 480);
    d3dxframe_create_game_font();
    // A machine without the game font's faces measures in the recording
    // font, so that the layout is still measured and checked.
    if (d3dxframe_get_line_height() <= 0) {
        platform_font_use(nullptr);
        d3dxframe_create_game_font();
    }
    FUZZ_CHECK(d3dxframe_get_line_height() > 0);
}

uint32_t word_at(const uint8_t* data)
{
    return (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
           (uint32_t)data[3] << 24;
}

int32_t width_of(const std::string& text, size_t from, size_t count)
{
    return d3dxframe_get_text_width(text.substr(from, count).c_str());
}

// A line fitted on its own: only spaces are passed over, what is taken fits,
// and nothing is taken only where not one character fits.
void check_fit(const std::string& text, int32_t room)
{
    size_t length = 99;
    const char* next = d3dxframe_fit_text(text.c_str(), room, &length);
    FUZZ_CHECK(next != nullptr && length <= text.size());
    const size_t at = (size_t)(next - text.c_str());
    FUZZ_CHECK(at >= length && at <= text.size());
    FUZZ_CHECK(text.find_first_not_of(' ', length) >= at);
    if (length > 0)
        FUZZ_CHECK(width_of(text, 0, length) <= room);
    else
        FUZZ_CHECK(at == 0 && (text.empty() || width_of(text, 0, 1) > room));
}

struct draw {
    int x, y;
    unsigned colour;
    std::string text;
};

// The lines of text drawn since the record started, from the device's record.
std::vector<draw> text_draws(void)
{
    std::vector<draw> draws;
    for (int i = 0; i < d3d_record_count(); ++i) {
        draw d = {};
        int height = 0, end = 0;
        const char* line = d3d_record_get(i);
        if (std::sscanf(line, "Font.Draw %d %d %d 0x%x%n", &height, &d.x, &d.y, &d.colour, &end) <
            4)
            continue;
        FUZZ_CHECK(line[end] == ' ');
        d.text = line + end + 1;
        draws.push_back(d);
    }
    return draws;
}

// The lines as the message command splits its text.
void check_lines(const std::string& text)
{
    std::vector<std::string> expected(1);
    for (char c : text) {
        if (c != '~')
            expected.back() += c;
        else if (expected.size() < VARNOCK_TEXT_LINES)
            expected.emplace_back();
        else
            break;
    }
    FUZZ_CHECK(varnock_scene.text_line_count == (int32_t)expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(varnock_scene.text_lines[i] ==
                   expected[i].substr(0, VARNOCK_TEXT_LINE_SIZE - 1));
}

// The drawn lines against the message's lines, place by place.
void check_layout(const std::vector<draw>& lines, int32_t room)
{
    const int32_t step = d3dxframe_get_line_height();
    const int32_t bottom = 480 - step - shadow_offset;
    int32_t y = varnock_scene.text_y;
    size_t drawn = 0;
    for (int i = 0; i < varnock_scene.text_line_count && y <= bottom; ++i) {
        const std::string line = varnock_scene.text_lines[i];
        size_t at = 0;
        do {
            if (drawn == lines.size() || lines[drawn].y != y) {
                // No line at this place: the line ended, or not one character
                // fits; the rest of it is left out.
                FUZZ_CHECK(at == line.size() || width_of(line, at, 1) > room);
                y += step;
                break;
            }
            const std::string& piece = lines[drawn++].text;
            FUZZ_CHECK(!piece.empty() && line.compare(at, piece.size(), piece) == 0);
            FUZZ_CHECK(width_of(line, at, piece.size()) <= room);
            const size_t end = at + piece.size();
            const size_t word = line.find_first_not_of(' ', end);
            if (end < line.size() && line[end] != ' ') {
                // Broken inside the first word: the next character would not
                // fit, and no word of it ended before.
                FUZZ_CHECK(width_of(line, at, piece.size() + 1) > room);
                for (size_t c = at + 1; c < end; ++c)
                    FUZZ_CHECK(!(line[c] == ' ' && line[c - 1] != ' '));
            } else if (word != std::string::npos) {
                // Broken at spaces: the next word would not have fitted.
                size_t word_end = line.find(' ', word);
                word_end = word_end == std::string::npos ? line.size() : word_end;
                FUZZ_CHECK(width_of(line, at, word_end - at) > room);
            }
            at = word == std::string::npos ? line.size() : word;
            y += step;
        } while (at < line.size() && y <= bottom);
    }
    FUZZ_CHECK(drawn == lines.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (start_frame(), true);
    (void)started;
    if (size < 16)
        return 0;
    const uint32_t x = word_at(data), y = word_at(data + 4);
    const uint8_t red = data[8], green = data[9], blue = data[10], flags = data[11];
    const int32_t room = (int32_t)word_at(data + 12);
    const std::string text(
        (const char*)data + 16,
        strnlen((const char*)data + 16, size - 16));  // a script's text holds no NUL
    check_fit(text.substr(0, 512), room);

    const int32_t seconds_of[] = {5, INT32_MIN, 0, -1};
    const int32_t seconds = seconds_of[(flags >> 2) & 3];
    varnock_scene.letterbox_on = flags & 1;
    game_globals.hide_gui = (flags >> 1) & 1;
    varnock_scene.text_time_left = 0.0f;  // nothing of the last input
    const bool accepted = x < 640 && y < 480;
    FUZZ_CHECK(varnock_display_text(x, y, red, green, blue, seconds, text.c_str()) ==
               (accepted ? 1 : 0));
    if (accepted)
        check_lines(text);

    d3d_record_reset();
    d3d_record_start();
    varnock_draw_text();
    d3d_record_stop();
    const std::vector<draw> draws = text_draws();
    d3d_record_reset();
    if (!accepted || seconds == 0 || seconds == -1) {
        FUZZ_CHECK(draws.empty());
        return 0;
    }
    // Each line over its shadow, both whole inside the window.
    const unsigned colour = (unsigned)blue << 16 | (unsigned)green << 8 | red;
    const int32_t height = d3dxframe_get_line_height();
    FUZZ_CHECK(draws.size() % 2 == 0);
    std::vector<draw> lines;
    for (size_t i = 0; i < draws.size(); i += 2) {
        const draw& shadow = draws[i];
        const draw& line = draws[i + 1];
        FUZZ_CHECK(shadow.colour == 0 && line.colour == colour && shadow.text == line.text);
        FUZZ_CHECK(shadow.x == line.x + shadow_offset && shadow.y == line.y + shadow_offset);
        FUZZ_CHECK(line.x == (int)x && line.y >= 0);
        FUZZ_CHECK(shadow.x + d3dxframe_get_text_width(line.text.c_str()) <= 640);
        FUZZ_CHECK(shadow.y + height <= 480);
        lines.push_back(line);
    }
    const bool panel = !varnock_scene.letterbox_on && !game_globals.hide_gui;
    check_layout(lines, (panel ? panel_left : screen_right) - margin - (int32_t)x);
    return 0;
}

void fuzz_write_seeds(void)
{
    const auto seed = [](const char* name, uint32_t x, uint32_t y, uint8_t flags, int32_t room,
                         const std::string& text) {
        std::string bytes;
        for (uint32_t word : {x, y})
            for (int shift = 0; shift < 32; shift += 8)
                bytes += (char)(word >> shift);
        bytes += std::string("\xFF\xEC\xC8", 3);
        bytes += (char)flags;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += (char)((uint32_t)room >> shift);
        fuzz_seed(name, bytes + text);
    };
    const std::string long_word(127, 'W');
    // The demo's messages, and the faults the console met: an empty line
    // beyond the panel, an empty last line, an empty text.
    seed("hint", 24, 40, 0, 300, "Hint: he is close: turn to face him,~and strike with C.");
    seed("lost", 150, 220, 1, 0, "You have fallen. The Prologue is lost.");
    seed("empty_line_beyond_panel", 600, 40, 0, -1, "first~~third");
    seed("empty_last_line", 24, 40, 0, 0, "Hello~");
    seed("empty_text_last_column", 639, 479, 4, -1, "");
    // The panel's edge: room for one character and for less; no panel.
    seed("one_character", 491, 40, 0, 12, "a bc~de");
    seed("less_than_one", 492, 40, 0, 11, "a bc");
    seed("no_panel_right_edge", 620, 40, 2, 2147483647, "first second~x");
    // Words wider than the room, spaces only, spaces at the ends, tildes.
    seed("long_word", 0, 40, 1, 100, "A " + long_word + " word");
    seed("long_word_panel", 300, 0, 0, -2147483647 - 1, long_word + "~" + long_word);
    seed("spaces", 24, 40, 0, 30, "     ~ ~  x  y  ~   z");
    seed("tildes", 24, 40, 0, 5, "~~~~~~");
    seed("five_lines_long", 0, 0, 0, 60, std::string(200, 'a') + "~b c~d~e~f");
    // The window's bottom: the last row, the lowest line that fits.
    seed("last_row", 24, 479, 0, 0, "Hello");
    seed("near_bottom", 24, 440, 0, 0, "one two three four five six seven eight nine ten eleven");
    // Refused: x 640, y 480, a negative number from a script; a time of 0.
    seed("x_640", 640, 40, 0, 0, "no");
    seed("y_480", 24, 480, 0, 0, "no");
    seed("x_negative", 0xFFFFFFFF, 40, 0, 0, "no");
    seed("time_0", 24, 40, 8, 0, "not shown");
    // Bytes above 127 and control characters, as a level's text may hold.
    seed("latin1", 24, 40, 0, 50, "\xC6thelst\xE6n \x01\x7F\t\xFF\xA0 end");
}
