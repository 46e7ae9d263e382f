#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "d3dxframe.h"
#include "dxinput.h"
#include "file_io.h"
#include "gameglobals.h"
#include "service_doubles.h"
#include "test_support.h"

namespace {

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The value lines of the file (the text before "//"), trimmed, in order;
// comment-only and empty lines dropped, as the reader sees them.
std::vector<std::string> values_of(const std::string& text)
{
    std::vector<std::string> values;
    for (std::string line : split_lines(text)) {
        line = line.substr(0, line.find("//"));
        line.erase(line.find_last_not_of(" \t") + 1);
        if (!line.empty())
            values.push_back(line);
    }
    return values;
}

std::string replace_line(const std::string& text, const std::string& key, const std::string& value)
{
    std::string out;
    for (const std::string& line : split_lines(text)) {
        if (line.find("//  " + key) != std::string::npos && line.rfind("//", 0) != 0)
            out += value + "//  " + key + "\n";
        else
            out += line + "\n";
    }
    return out;
}

class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        gameglobals_init();
        d3dxframe_set_defaults();
        session = dir.path() + "/varnock";
    }
    // The file's path as the program names it.
    std::string cfg() const { return session + ".cfg"; }
    std::string file() const { return read_host_file(dir.path() + "/varnock.cfg"); }
    void put(const std::string& text) const { dir.write("varnock.cfg", text); }

    TempDir dir;
    LogCapture log;
    std::string session;
};

// No file is a first start, not a fault: a notice, and the defaults.
TEST_F(Config, WithoutAFileTheDefaultsAreWrittenInSectionOrder)
{
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_NOT_READ);
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
    EXPECT_EQ(log.warnings(), std::vector<std::string>{});
    EXPECT_EQ(log.notices().back(), "Could not find '" + cfg() + "'");
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);

    std::string text = file();
    std::vector<std::string> expected = {"21",
                                         "124",
                                         "c:\\data\\win\\entity",
                                         "c:\\data\\win\\model",
                                         "c:\\data\\win\\anim",
                                         "c:\\data\\win\\animtab",
                                         "c:\\data\\win\\script",
                                         "c:\\data\\win\\collision",
                                         "c:\\data\\win\\shader",
                                         "c:\\data\\win\\bitmap",
                                         "c:\\data\\win\\sound",
                                         "c:\\data\\win\\ai",
                                         "c:\\data\\win\\collision_tab",
                                         "c:\\data\\win",
                                         "startup",
                                         "1",
                                         "0",
                                         "0",
                                         "1",
                                         "1",
                                         "0",
                                         "0",
                                         "0.000000",
                                         "0.000000",
                                         "3.000000",
                                         "100.000000"};
    std::vector<std::string> values = values_of(text);
    ASSERT_GE(values.size(), expected.size() + 12 + 1 + 14);
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + (long)expected.size()),
              expected);
    // d3dxframe's 12 values, then sound's one, then the 14 key names.
    EXPECT_EQ(values[expected.size() + 12], "0");
    std::vector<std::string> keys(values.end() - 14, values.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"DOWN", "LEFT", "RIGHT", "UP", "A", "B", "C", "X",
                                              "Y", "Z", "L", "R", "M", "ENTER"}));
    EXPECT_EQ(values.size(), expected.size() + 12 + 1 + 14);

    size_t game = text.find("//  [gameglobals]"), frame = text.find("//  [d3dxframe]");
    size_t sound = text.find("//  [sound]"), input = text.find("//  [dxinput]");
    EXPECT_TRUE(game < frame && frame < sound && sound < input && input != std::string::npos);
    char session_line[CONFIG_PATH_SIZE + 40];
    snprintf(session_line, sizeof session_line, "\n\n//  %-20s//  Session name\n\n",
             session.c_str());
    EXPECT_NE(text.find(session_line), std::string::npos) << "the session-name line";
    EXPECT_NE(text.find(std::string("c:\\data\\win\\entity") + std::string(44 - 18, ' ') +
                        "//  game_globals.entity_pathname\n"),
              std::string::npos)
        << "values are left-aligned in 44 columns";
}

TEST_F(Config, EverySectionReadsBack)
{
    std::strcpy(game_globals.entity_pathname, "d:\\tree\\entity");
    std::strcpy(game_globals.startup_script_filename, "intro");
    game_globals.bShowStats = 0;
    game_globals.skip_splash = 1;
    game_globals.hide_gui = 1;
    game_globals.gravity = 0.0f;
    game_globals.z_wind = -2.5f;
    game_globals.debug_mouse_speed = 12.25f;
    d3dx_globals.windowed_width = 800;
    d3dx_globals.gamma = 1.5f;
    service_double_sound_enable_3d = 1;
    dxinput_key_bindings[13] = 0x39;  // start on SPACE
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);

    gameglobals_init();
    d3dxframe_set_defaults();
    service_double_sound_enable_3d = 0;
    dxinput_reset();
    const int files = test_open_descriptors();
    ASSERT_EQ(config_read_engine_config_file(session.c_str()), 1);
    EXPECT_EQ(test_open_descriptors(), files) << "the file is closed";
    EXPECT_STREQ(game_globals.entity_pathname, "d:\\tree\\entity");
    EXPECT_STREQ(game_globals.model_pathname, "c:\\data\\win\\model");
    EXPECT_STREQ(game_globals.startup_script_filename, "intro");
    EXPECT_EQ(game_globals.bShowStats, 0);
    EXPECT_EQ(game_globals.skip_splash, 1);
    EXPECT_EQ(game_globals.hide_gui, 1);
    EXPECT_EQ(game_globals.sound_enable, 1);
    EXPECT_EQ(game_globals.gravity, 0.0f);
    EXPECT_EQ(game_globals.z_wind, -2.5f);
    EXPECT_EQ(game_globals.debug_mouse_speed, 12.25f);
    EXPECT_EQ(d3dx_globals.windowed_width, 800);
    EXPECT_EQ(d3dx_globals.gamma, 1.5f);
    EXPECT_EQ(service_double_sound_enable_3d, 1);
    EXPECT_EQ(dxinput_key_bindings[13], 0x39);
    EXPECT_EQ(dxinput_key_bindings[0], 0xD0);
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(Config, ReadingNeedsNoHeapSoNoAllocationCanFailIt)
{
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    EXPECT_EQ(heap_failure_sweep([&] { return config_read_engine_config_file(session.c_str()); }),
              0);
}

TEST_F(Config, OnlyTheGravityConstantIsWrittenAsOn)
{
    game_globals.gravity = -386.4f;
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    EXPECT_NE(file().find(std::string("1") + std::string(43, ' ') + "//  game_globals.gravity"),
              std::string::npos);
    game_globals.gravity = -386.5f;
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    EXPECT_NE(file().find(std::string("0") + std::string(43, ' ') + "//  game_globals.gravity"),
              std::string::npos);
}

// A file of another kind or version is not read at all; one cut short, or
// with text where a number belongs, is read with warnings: what it holds is
// read, the rest keeps its value.
TEST_F(Config, AForeignFileIsRefusedAndAShortOneKeepsWhatWasRead)
{
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    std::string good = file();

    // Another version.
    std::string old = good;
    old.replace(old.find("124"), 3, "123");
    put(old);
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_NOT_READ);
    EXPECT_TRUE(log.contains("'" + cfg() + "' found, but bad file type or file version"));

    // A file that ends inside the gameglobals section: what was read stays.
    log.clear();
    std::string text = replace_line(good, "game_globals.entity_pathname", "e:\\short");
    put(text.substr(0, text.find("game_globals.animation_pathname")));
    game_globals.bShowStats = 0;
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_READ_WITH_WARNINGS);
    EXPECT_STREQ(game_globals.entity_pathname, "e:\\short");
    EXPECT_EQ(game_globals.bShowStats, 0);

    // Text where a number belongs: that reader fails, the number stays.
    text = replace_line(good, "game_globals.x_wind", "windy");
    put(text);
    game_globals.x_wind = 4.0f;
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_READ_WITH_WARNINGS);
    EXPECT_EQ(game_globals.x_wind, 4.0f);
}

// The lines of a file whose settings are all away from their defaults, and
// what reading an edited copy of it must give.
class ConfigLines : public Config {
protected:
    struct read_case {
        const char* what;
        std::string text;
        std::vector<std::string> warnings;
        // The settings that do not read as the player wrote them: the value
        // each is written back with.
        std::vector<std::pair<std::string, std::string>> changed;
    };

    void SetUp() override
    {
        Config::SetUp();
        std::strcpy(game_globals.entity_pathname, "d:\\tree\\entity");
        std::strcpy(game_globals.model_pathname, "d:\\tree\\model");
        game_globals.skip_splash = 1;
        game_globals.debug_mouse_sensitivity = 7.5f;
        d3dx_globals.device_index = 2;
        d3dx_globals.windowed_width = 800;
        d3dx_globals.gamma = 1.5f;
        service_double_sound_enable_3d = 1;
        std::memcpy(dxinput_key_bindings, custom_keys, sizeof custom_keys);
        EXPECT_EQ(write_edit_session_file(session.c_str()), 1);
        good = file();
        defaults();
    }
    static void defaults(void)
    {
        gameglobals_init();
        d3dxframe_set_defaults();
        service_double_sound_enable_3d = 0;
        dxinput_reset();
    }
    // "Line N of 'path' rest", N the line of `text` that is `line`, or that
    // carries the name `line` after its value.
    std::string line_warning(const std::string& text, const std::string& line,
                             const std::string& rest) const
    {
        std::vector<std::string> all = split_lines(text);
        size_t i = 0;
        while (i < all.size() && all[i] != line &&
               !(all[i].size() > line.size() + 4 && all[i].rfind("//", 0) != 0 &&
                 all[i].compare(all[i].size() - line.size() - 4, std::string::npos,
                                "//  " + line) == 0))
            ++i;
        EXPECT_LT(i, all.size()) << line;
        return "Line " + std::to_string(i + 1) + " of '" + cfg() + "' " + rest;
    }
    // Reads each case's file over the defaults and writes the settings
    // back: the log holds the case's warnings and no error, and the file
    // written is the player's, but for the settings the case changes.
    void expect_read_and_written_back(const std::vector<read_case>& cases)
    {
        for (const read_case& c : cases) {
            SCOPED_TRACE(c.what);
            put(c.text);
            defaults();
            log.clear();
            EXPECT_EQ(config_read_engine_config_file(session.c_str()),
                      c.warnings.empty() ? CONFIG_READ : CONFIG_READ_WITH_WARNINGS);
            EXPECT_EQ(log.warnings(), c.warnings);
            EXPECT_EQ(log.errors(), std::vector<std::string>{});
            std::string expected = good;
            for (const auto& [key, value] : c.changed)
                expected = replace_line(expected, key, written_value(value));
            ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
            EXPECT_EQ(timeless(file()), timeless(expected));
        }
    }
    // `value` as the writers pad it.
    static std::string written_value(const std::string& value)
    {
        return value.size() >= 44 ? value + " " : value + std::string(44 - value.size(), ' ');
    }
    // The file but for its third line, the time it was written.
    static std::string timeless(const std::string& text)
    {
        std::vector<std::string> lines = split_lines(text);
        if (lines.size() > 2)
            lines.erase(lines.begin() + 2);
        return joined(lines);
    }
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
    static bool names(const std::string& line, const std::string& key)
    {
        return line.rfind("//", 0) != 0 && line.size() >= key.size() + 4 &&
               line.compare(line.size() - key.size() - 4, std::string::npos, "//  " + key) == 0;
    }
    // `text` with `line` inserted before the line that names `key`.
    static std::string inserted(const std::string& text, const std::string& key,
                                const std::string& line)
    {
        std::vector<std::string> lines = split_lines(text);
        for (size_t i = 0; i < lines.size(); ++i)
            if (names(lines[i], key)) {
                lines.insert(lines.begin() + (long)i, line);
                break;
            }
        return joined(lines);
    }
    // `text` without the lines `drop` picks.
    static std::string without(const std::string& text,
                               const std::function<bool(const std::string&)>& drop)
    {
        std::vector<std::string> kept;
        for (const std::string& line : split_lines(text))
            if (!drop(line))
                kept.push_back(line);
        return joined(kept);
    }
    // `text` with the lines that name `a` and `b` (or are `a` and `b`)
    // exchanged.
    static std::string exchanged(const std::string& text, const std::string& a,
                                 const std::string& b)
    {
        std::vector<std::string> lines = split_lines(text);
        size_t first = lines.size(), second = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            first = names(lines[i], a) || lines[i] == a ? i : first;
            second = names(lines[i], b) || lines[i] == b ? i : second;
        }
        EXPECT_TRUE(first < lines.size() && second < lines.size());
        std::swap(lines[first], lines[second]);
        return joined(lines);
    }
    // `text` with the value lines `pick` picks cut down to their values.
    static std::string unnamed(const std::string& text,
                               const std::function<bool(const std::string&)>& pick)
    {
        std::vector<std::string> lines = split_lines(text);
        for (std::string& line : lines)
            if (line.rfind("//", 0) != 0 && line.find("//") != std::string::npos && pick(line)) {
                line.erase(line.find("//"));
                line.erase(line.find_last_not_of(' ') + 1);
            }
        return joined(lines);
    }
    // The section `marker` ("[sound]") cut out of `text`, with its empty line.
    static std::string section_of(const std::string& text, const std::string& marker,
                                  std::string* rest)
    {
        size_t start = text.find("\n//  " + marker + "\n");
        size_t end = text.find("\n//  [", start + 1);
        end = end == std::string::npos ? text.size() : end;
        *rest = text.substr(0, start) + text.substr(end);
        return text.substr(start, end - start);
    }

    static constexpr int32_t custom_keys[DXINPUT_BINDING_COUNT] = {
        0x1F, 0x24, 0x25, 0x17, 0x2A, 0x12, 0x39, 0x10, 0x11, 0x13, 0x14, 0x15, 0x16, 0x1E};
    std::string good;
};

// A line inserted, deleted or moved once moved every setting after it: a
// junk line before the gravity drew the level in wire frames, a deleted key
// turned the keys round. Each line is now read by the name it carries.
TEST_F(ConfigLines, ALineInsertedDeletedOrMovedMovesNoOtherSetting)
{
    std::string no_sound, sound = section_of(good, "[sound]", &no_sound);
    std::string nul_marker = good;
    nul_marker.replace(nul_marker.find("[sound]"), 7, std::string("[so\0und]", 8));
    const std::string junk(400, 'x');
    std::string crlf;
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    expect_read_and_written_back({
        {"a junk line before the first setting",
         inserted(good, "game_globals.entity_pathname", "junk"),
         {line_warning(inserted(good, "game_globals.entity_pathname", "junk"), "junk",
                       "has no name, and game_globals.entity_pathname has a line of its own: it "
                       "is passed over.")},
         {}},
        {"a junk line before the gravity",
         inserted(good, "game_globals.gravity", "junk"),
         {line_warning(inserted(good, "game_globals.gravity", "junk"), "junk",
                       "has no name, and game_globals.gravity has a line of its own: it is "
                       "passed over.")},
         {}},
        {"the left key's line deleted",
         without(good, [](const std::string& line) { return names(line, "left_key"); }),
         {"'" + cfg() + "' has no line for left_key: it keeps its value LEFT."},
         {{"left_key", "LEFT"}}},
        {"the up and left keys' lines exchanged", exchanged(good, "up_key", "left_key"), {}, {}},
        {"two directories' lines exchanged",
         exchanged(good, "game_globals.entity_pathname", "game_globals.model_pathname"),
         {},
         {}},
        {"the sound section after the keys", no_sound + sound, {}, {}},
        {"the frame's marker deleted",
         without(good, [](const std::string& line) { return line == "//  [d3dxframe]"; }),
         {},
         {}},
        {"the sound marker damaged by a NUL byte", nul_marker, {}, {}},
        {"a long junk line before the frame's first setting",
         inserted(good, "d3dx_globals.device_index", junk),
         {line_warning(inserted(good, "d3dx_globals.device_index", junk), junk,
                       "has no name, and d3dx_globals.device_index has a line of its own: it "
                       "is passed over.")},
         {}},
        {"the file cut inside the last line's name", good.substr(0, good.size() - 7), {}, {}},
        {"line ends of CR and LF", crlf, {}, {}},
        {"an editor's UTF-8 byte-order mark first", "\xEF\xBB\xBF" + crlf, {}, {}},
    });
}

TEST_F(ConfigLines, ALineNoSettingTakesIsPassedOverWithAWarning)
{
    std::string misnamed = inserted(good, "Windowed Width", "1   //  Windowed Widht");
    std::string other_section = inserted(good, "game_globals.gravity", "0   //  enable_3d");
    std::string twice = inserted(good, "right_key", "UP  //  left_key");
    std::string width = "800";
    width[1] = '\0';
    std::string nul_value = replace_line(good, "Windowed Width", width);
    expect_read_and_written_back({
        {"a name of no setting",
         misnamed,
         {line_warning(misnamed, "Windowed Widht",
                       "names no setting of its section (Windowed Widht): it is passed over.")},
         {}},
        {"another section's setting named",
         other_section,
         {line_warning(other_section, "0   //  enable_3d",
                       "names no setting of its section (enable_3d): it is passed over.")},
         {}},
        {"a setting named twice: the first line gives its value",
         twice,
         {line_warning(twice, "UP  //  left_key", "names left_key again: it is passed over.")},
         {}},
        {"a named line holding nothing",
         replace_line(good, "left_key", std::string(44, ' ')),
         {line_warning(good, "left_key", "holds no value for left_key: it keeps its value LEFT.")},
         {{"left_key", "LEFT"}}},
        {"text where a number belongs",
         replace_line(good, "Windowed Width", "wide"),
         {line_warning(good, "Windowed Width",
                       "holds no value for Windowed Width: it keeps its value 640.")},
         {{"Windowed Width", "640"}}},
        {"a sign without digits where a number belongs",
         replace_line(good, "Windowed Width", "-"),
         {line_warning(good, "Windowed Width",
                       "holds no value for Windowed Width: it keeps its value 640.")},
         {{"Windowed Width", "640"}}},
        {"a NUL byte in a value",
         nul_value,
         {line_warning(good, "Windowed Width",
                       "holds no value for Windowed Width: it keeps its value 640.")},
         {{"Windowed Width", "640"}}},
        {"the sound section deleted",
         without(good,
                 [](const std::string& line) {
                     return line == "//  [sound]" || names(line, "enable_3d");
                 }),
         {"'" + cfg() + "' has no line for enable_3d: it keeps its value 0."},
         {{"enable_3d", "0"}}},
    });
}

// A line without a name (a file edited by hand) takes the setting at its
// position among its section's value lines, unless a line names that one.
TEST_F(ConfigLines, ALineWithoutANameTakesTheSettingAtItsPosition)
{
    auto directories = [](const std::string& line) {
        return line.find("_pathname") != std::string::npos;
    };
    auto keys = [](const std::string& line) { return line.find("_key") != std::string::npos; };
    auto any = [](const std::string&) { return true; };
    auto marker = [](const std::string& line) { return line.rfind("//  [", 0) == 0; };
    std::string keys_unnamed = unnamed(good, keys) + "M   //  run_key\n";
    std::string windy = inserted(good, "game_globals.x_wind", "5");
    windy = replace_line(windy, "game_globals.x_wind", "windy");
    std::string no_sound, sound = section_of(good, "[sound]", &no_sound);
    // Lines before the first marker belong to no section: one of them
    // without a name is no setting's.
    std::string first_unmarked = unnamed(
        without(good, [](const std::string& line) { return line == "//  [gameglobals]"; }),
        [](const std::string& line) {
            return names(line, "game_globals.debug_mouse_sensitivity");
        });
    std::string deleted_then_unnamed = unnamed(
        without(
            good,
            [](const std::string& line) { return names(line, "game_globals.debug_mouse_speed"); }),
        keys);
    expect_read_and_written_back({
        {"the first marker deleted, unnamed lines in a later section",
         unnamed(without(good, [](const std::string& line) { return line == "//  [gameglobals]"; }),
                 keys),
         {},
         {}},
        {"a line deleted in one section, unnamed lines in a later one",
         deleted_then_unnamed,
         {"'" + cfg() +
          "' has no line for game_globals.debug_mouse_speed: it keeps its value 100.000000."},
         {}},
        {"an unnamed line before the first marker",
         first_unmarked,
         {line_warning(first_unmarked, "7.500000",
                       "has no name and belongs to no setting: it is passed over."),
          "'" + cfg() +
              "' has no line for game_globals.debug_mouse_sensitivity: it keeps its value "
              "3.000000."},
         {{"game_globals.debug_mouse_sensitivity", "3.000000"}}},
        {"unnamed directories exchanged exchange their directories",
         exchanged(unnamed(good, directories), "d:\\tree\\entity", "d:\\tree\\model"),
         {},
         {{"game_globals.entity_pathname", "d:\\tree\\model"},
          {"game_globals.model_pathname", "d:\\tree\\entity"}}},
        {"an unnamed line where a named one stands",
         keys_unnamed,
         {line_warning(keys_unnamed, "LEFT SHIFT",
                       "has no name, and run_key has a line of its own: it is passed over.")},
         {{"run_key", "M"}}},
        {"a named line holding text wins over the unnamed one at its place",
         windy,
         {line_warning(windy, "5",
                       "has no name, and game_globals.x_wind has a line of its own: it is "
                       "passed over."),
          line_warning(windy, "game_globals.x_wind",
                       "holds no value for game_globals.x_wind: it keeps its value 0.000000.")},
         {}},
        {"switches read only 1 as on",
         replace_line(replace_line(good, "game_globals.bShowStats", "2"), "game_globals.gravity",
                      "7"),
         {},
         {{"game_globals.bShowStats", "0"}, {"game_globals.gravity", "0"}}},
        {"no section markers, the sections in another order",
         without(no_sound + sound, marker),
         {},
         {}},
        {"no section markers and no names", unnamed(without(good, marker), any), {}, {}},
        {"the values alone, one a line, from the first line on",
         unnamed(without(good,
                         [](const std::string& line) {
                             return line.empty() || line.rfind("//", 0) == 0;
                         }),
                 any),
         {},
         {}},
    });
}

// What stands at `name`: a link's text, a folder, a pipe, or a file's mode
// and bytes; "nothing" where nothing is.
std::string what_is_at(const std::string& name)
{
    struct stat st;
    if (lstat(name.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "a link to " + std::filesystem::read_symlink(name).string();
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISFIFO(st.st_mode))
        return "a pipe";
    return "mode " + std::to_string(st.st_mode & 07777) + ": " + read_host_file(name);
}

// Whether `run` ends in a child of its own (one that would wait forever on
// a pipe does not: the alarm ends it).
bool ends(const std::function<void()>& run)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(30);
        run();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
}

// A file that cannot be read may still hold the player's key bindings: it
// is set aside before the defaults replace it, or else left alone.
TEST_F(Config, AnUnreadableFileIsKeptAsBadBeforeItIsReplaced)
{
    EXPECT_EQ(config_keep_unreadable_file(session.c_str()), 1) << "no file, nothing to keep";
    EXPECT_TRUE(log.errors().empty());

    put("21\n124\ncustom bindings, damaged\n");
    dir.write("varnock.cfg.bad", "an older damaged file\n");
    EXPECT_EQ(config_keep_unreadable_file(session.c_str()), 1);
    EXPECT_EQ(read_host_file(dir.file("varnock.cfg.bad")), "21\n124\ncustom bindings, damaged\n");
    EXPECT_TRUE(log.contains("The unreadable '" + cfg() + "' is kept as '" + cfg() + ".bad'."));
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);

    // Where it cannot be set aside (something else has the name, a folder
    // or a pipe, which is never opened), nothing writes over it in this run.
    std::remove(dir.file("varnock.cfg.bad").c_str());
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a folder");
        put("custom bindings again\n");
        if (pipe)
            ASSERT_EQ(mkfifo(dir.file("varnock.cfg.bad").c_str(), 0644), 0);
        else
            dir.write("varnock.cfg.bad/in_the_way", "");
        const std::string name = session;
        ASSERT_TRUE(ends([&name] { config_keep_unreadable_file(name.c_str()); }));
        config_reset();
        log.clear();
        EXPECT_EQ(config_keep_unreadable_file(session.c_str()), 0);
        EXPECT_EQ(write_edit_session_file(session.c_str()), 0);
        EXPECT_EQ(file(), "custom bindings again\n");
        EXPECT_TRUE(log.contains("Unable to keep the unreadable '" + cfg() + "' as '" + cfg() +
                                 ".bad'; it is not written over."));
        EXPECT_TRUE(log.contains("Not writing over the unreadable '" + cfg() + "'."));
        std::filesystem::remove_all(dir.file("varnock.cfg.bad"));
        config_reset();
    }

    // A name no path can hold names no file to keep.
    const std::string too_long = "d:\\" + std::string(CONFIG_PATH_SIZE, 'n');
    EXPECT_EQ(config_keep_unreadable_file(too_long.c_str()), 0);
}

// An unreadable file that the player made something of (a symbolic link, a
// read-only file) or that is no file at all (a pipe, a folder) is neither
// set aside nor written over: it stays as it is, and the error line says
// that the settings will not be saved. Nothing opens a pipe, which would
// hold the game until someone wrote to it.
TEST_F(Config, AnUnreadableFileThePlayerMadeSomethingOfIsLeftAsItIs)
{
    const std::string damaged = "21\n999\ncustom bindings\n";
    enum read_error { DAMAGED, NO_FILE, LINK_LOOP };
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        read_error error;
        std::string kind;
    } cases[] = {
        {"a link to a damaged file",
         [&](const TempDir& d) {
             d.write("dotfiles/varnock.cfg", damaged);
             std::filesystem::create_symlink("dotfiles/varnock.cfg", d.file("varnock.cfg"));
         },
         DAMAGED, "a symbolic link"},
        {"a damaged read-only file",
         [&](const TempDir& d) { chmod(d.write("varnock.cfg", damaged).c_str(), 0444); }, DAMAGED,
         "read-only"},
        {"a named pipe", [](const TempDir& d) { mkfifo(d.file("varnock.cfg").c_str(), 0644); },
         NO_FILE, "not a regular file"},
        {"a link to a named pipe",
         [](const TempDir& d) {
             mkfifo(d.file("pipe").c_str(), 0644);
             std::filesystem::create_symlink("pipe", d.file("varnock.cfg"));
         },
         NO_FILE, "a symbolic link"},
        {"a folder", [&](const TempDir& d) { d.write("varnock.cfg/settings", damaged); }, NO_FILE,
         "not a regular file"},
        {"a link to itself",
         [](const TempDir& d) {
             std::filesystem::create_symlink("varnock.cfg", d.file("varnock.cfg"));
         },
         LINK_LOOP, "out of reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        c.make(here);
        session = here.path() + "/varnock";
        auto everything = [&here] {
            std::string found;
            for (const char* name : {"varnock.cfg", "varnock.cfg.bad", "dotfiles/varnock.cfg",
                                     "dotfiles/varnock.cfg.bad", "pipe"})
                found += std::string(name) + " " + what_is_at(here.file(name)) + "\n";
            return found;
        };
        const std::string before = everything();
        const std::string name = session;
        auto read_keep_and_write = [&name] {
            config_read_engine_config_file(name.c_str());
            config_keep_unreadable_file(name.c_str());
            write_edit_session_file(name.c_str());
        };
        ASSERT_TRUE(ends(read_keep_and_write)) << "it waited on a pipe";

        config_reset();
        log.clear();
        EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_NOT_READ);
        EXPECT_EQ(config_keep_unreadable_file(session.c_str()), 0);
        EXPECT_EQ(write_edit_session_file(session.c_str()), 0);
        std::vector<std::string> errors;
        if (c.error == DAMAGED)
            errors = {"Wrong file version in '" + cfg() + "', found 999 expected 124",
                      "'" + cfg() + "' found, but bad file type or file version"};
        else if (c.error == NO_FILE)
            errors = {"'" + cfg() + "' cannot be read: it is not a regular file"};
        else
            errors = {"'" + cfg() + "' cannot be read (Too many levels of symbolic links)"};
        errors.push_back("The unreadable '" + cfg() + "' is " + c.kind +
                         ": it is left as it is, and the settings will not be saved.");
        errors.push_back("Not writing over the unreadable '" + cfg() + "'.");
        EXPECT_EQ(log.errors(), errors);
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(before.find(damaged) != std::string::npos, c.error == DAMAGED) << before;
    }
    config_reset();

    // A link to a file not made yet is a first start: the settings are
    // written where it points.
    TempDir here;
    std::filesystem::create_symlink("dotfiles/varnock.cfg", here.file("varnock.cfg"));
    std::filesystem::create_directory(here.file("dotfiles"));
    const std::string name = here.path() + "/varnock";
    EXPECT_EQ(config_read_engine_config_file(name.c_str()), CONFIG_NOT_READ);
    EXPECT_EQ(config_keep_unreadable_file(name.c_str()), 1);
    EXPECT_EQ(write_edit_session_file(name.c_str()), 1);
    EXPECT_EQ(what_is_at(here.file("varnock.cfg")), "a link to dotfiles/varnock.cfg");
    EXPECT_NE(what_is_at(here.file("dotfiles/varnock.cfg")).find("//  [dxinput]"),
              std::string::npos);
}

// The player's settings survive a write that fails (a full disk at exit)
// and a kill at the write: the previous file stays whole, and the log says so.
TEST_F(Config, AWriteThatFailsOrIsKilledLeavesThePreviousFileWhole)
{
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    const std::string previous = file();
    game_globals.wireframe_mode = !game_globals.wireframe_mode;

    static const char* step;
    step = "sync";
    file_io_set_replace_hook([](const char* at) { return std::strcmp(at, step) != 0 ? 1 : 0; });
    log.clear();
    EXPECT_EQ(write_edit_session_file(session.c_str()), 0);
    EXPECT_EQ(file(), previous);
    EXPECT_TRUE(log.contains("Could not write '" + cfg() +
                             "': writing to the disk failed (No "
                             "space left on device); the previous file is kept."));
    file_io_set_replace_hook(nullptr);

    // Killed once the settings are written and before they reach the disk:
    // the moment a kill used to leave the file empty.
    step = "write";
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        file_io_set_replace_hook([](const char* at) {
            if (std::strcmp(at, step) == 0)
                raise(SIGKILL);
            return 1;
        });
        write_edit_session_file(session.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(file(), previous);
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), 1);
}

// A settings file the player keeps elsewhere through a symbolic link stays
// linked and private to him; one he made read-only is not written.
TEST_F(Config, ALinkedOrReadOnlyFileIsWrittenAsThePlayerKeepsIt)
{
    const std::string kept = dir.write("dotfiles/varnock.cfg", "");
    chmod(kept.c_str(), 0600);
    std::filesystem::create_symlink(kept, dir.file("varnock.cfg"));
    game_globals.wireframe_mode = 1;
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    std::error_code no_link;
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("varnock.cfg"), no_link), kept);
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    game_globals.wireframe_mode = 0;
    ASSERT_EQ(config_read_engine_config_file(session.c_str()), 1);
    EXPECT_EQ(game_globals.wireframe_mode, 1) << "the linked file holds the new settings";

    const std::string previous = read_host_file(kept);
    chmod(kept.c_str(), 0444);
    game_globals.wireframe_mode = 0;
    log.clear();
    EXPECT_EQ(write_edit_session_file(session.c_str()), 0);
    EXPECT_EQ(read_host_file(kept), previous);
    EXPECT_TRUE(log.contains("Could not write '" + cfg() +
                             "': it is read-only (Permission denied); the previous file is kept."));
}

// Whether a line's value fits its setting is the setting's kind: a name or
// a key that happens to be a number now still takes a word, a float takes a
// whole number, and a number takes no word, whatever it holds now.
TEST_F(Config, AValueFitsBySettingsKindNotByTheTextOfItsValueNow)
{
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    std::string text = replace_line(file(), "game_globals.startup_script_filename", "intro");
    text = replace_line(text, "aim_key", "X");
    text = replace_line(text, "Gamma Correction", "2");
    text = replace_line(text, "Windowed Width", "800");
    text = replace_line(text, "Windowed Height", "tall");
    put(text);
    std::strcpy(game_globals.startup_script_filename, "1999");
    dxinput_key_bindings[7] = 0x02;  // the key "1"
    d3dx_globals.gamma = 1.5f;
    d3dx_globals.windowed_height = 600;
    log.clear();
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_READ_WITH_WARNINGS);
    EXPECT_STREQ(game_globals.startup_script_filename, "intro");
    EXPECT_EQ(dxinput_key_bindings[7], 0x2D);
    EXPECT_EQ(d3dx_globals.gamma, 2.0f);
    EXPECT_EQ(d3dx_globals.windowed_width, 800);
    EXPECT_EQ(d3dx_globals.windowed_height, 600);
    EXPECT_EQ(log.warnings().size(), 1u);
    EXPECT_TRUE(log.contains("holds no value for Windowed Height: it keeps its value 600."));
}

TEST_F(Config, ADirectoryLongerThanItsFieldIsRefusedNotCut)
{
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    std::string long_path = "c:\\" + std::string(160, 'a');
    put(replace_line(file(), "game_globals.script_pathname", long_path));
    log.clear();
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_READ_WITH_WARNINGS);
    EXPECT_STREQ(game_globals.script_pathname, "c:\\data\\win\\script");
    EXPECT_STREQ(game_globals.collision_pathname, "c:\\data\\win\\collision");
    EXPECT_EQ(log.errors().size(), 1u);
}

// Whatever was read is written so that it reads back to the same values.
TEST_F(Config, WhatIsReadIsWrittenBackAsItWasRead)
{
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    std::string good = file();
    // A directory of 44 characters or more ending in "/" used to run into the
    // comment marker ("...///  key") and lose its "/" on every save.
    std::string directory = "c:/" + std::string(41, 'd') + "/";
    std::string text = replace_line(good, "game_globals.entity_pathname", directory + " ");
    // A float beyond the float range used to become infinity, which was then
    // written as "inf" and refused at the next start; now it is refused like
    // any bad number and the setting keeps its value.
    text = replace_line(text, "Gamma Correction", "1" + std::string(40, '0') + ".5");
    put(text);
    EXPECT_EQ(config_read_engine_config_file(session.c_str()), CONFIG_READ_WITH_WARNINGS);
    EXPECT_EQ(std::string(game_globals.entity_pathname), directory);
    EXPECT_EQ(d3dx_globals.gamma, 2.2f);

    // The largest float and the long directory survive a save and a read.
    game_globals.x_wind = -FLT_MAX;
    ASSERT_EQ(write_edit_session_file(session.c_str()), 1);
    EXPECT_NE(file().find(directory + " //  game_globals.entity_pathname"), std::string::npos);
    gameglobals_init();
    log.clear();
    ASSERT_EQ(config_read_engine_config_file(session.c_str()), 1);
    EXPECT_EQ(std::string(game_globals.entity_pathname), directory);
    EXPECT_EQ(game_globals.x_wind, -FLT_MAX);
    EXPECT_TRUE(log.errors().empty());
}

// The working directory is the system's and keeps its case; only the file's
// own name is lower case.
TEST_F(Config, ThePathIsTheWorkingDirectoryAsItStandsAndALowerCaseName)
{
    TempDir upper;
    std::string directory = upper.path() + "/Game Dir";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    char previous[512];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    char path[CONFIG_PATH_SIZE];
    int made = config_session_path("VarNock", path, sizeof path);
    int written = write_edit_session_file("VarNock");
    // A path that does not fit the space given is no path.
    char cut[CONFIG_PATH_SIZE];
    int without_directory = config_session_path("VarNock", cut, 16);
    int without_name = config_session_path("VarNock", cut, directory.size() + 4);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(without_directory, 0);
    EXPECT_EQ(without_name, 0);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(path, directory + "/varnock.cfg");
    EXPECT_EQ(written, 1);
    EXPECT_FALSE(read_host_file(directory + "/varnock.cfg").empty());

    ASSERT_EQ(config_session_path("D:\\Saves\\Mine.ini", path, sizeof path), 1);
    EXPECT_STREQ(path, "D:\\Saves\\mine.cfg");

    // A working directory longer than the program knows leaves the name
    // relative, which opens there all the same.
    std::string deep = upper.path();
    while (deep.size() <= 160) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    std::memset(path, 'x', sizeof path);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    made = config_session_path("VarNock", path, sizeof path);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(path, "varnock.cfg");

    // A name no path can hold is refused, and nothing is written or read;
    // so is one that fits but for its extension.
    const std::string too_long = "d:\\" + std::string(CONFIG_PATH_SIZE, 'n');
    EXPECT_EQ(config_session_path(too_long.c_str(), path, sizeof path), 0);
    EXPECT_EQ(write_edit_session_file(too_long.c_str()), 0);
    EXPECT_EQ(config_read_engine_config_file(too_long.c_str()), 0);
    const std::string no_room = "d:\\" + std::string(CONFIG_PATH_SIZE - 4, 'n');
    EXPECT_EQ(config_session_path(no_room.c_str(), path, sizeof path), 0);
    // Nor is there a path without a name or without room.
    EXPECT_EQ(config_session_path(nullptr, path, sizeof path), 0);
    EXPECT_EQ(config_session_path("varnock", nullptr, sizeof path), 0);
    EXPECT_EQ(config_session_path("varnock", path, 0), 0);
}

// A "Games" folder beside a "games" one: each reads and writes its own
// varnock.cfg, and the log names the file as it is.
TEST_F(Config, AWorkingFolderWithCapitalsBesideItsLowerCaseTwinKeepsItsOwnFile)
{
    TempDir root;
    const std::string folders[] = {root.path() + "/Games", root.path() + "/games"};
    const int32_t widths[] = {800, 1024};
    char previous[512];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    for (const std::string& folder : folders)
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    int written[2] = {}, read[2] = {};
    int32_t read_widths[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(chdir(folders[i].c_str()), 0);
        d3dx_globals.windowed_width = widths[i];
        written[i] = write_edit_session_file("varnock");
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(chdir(folders[i].c_str()), 0);
        d3dxframe_set_defaults();
        read[i] = config_read_engine_config_file("varnock");
        read_widths[i] = d3dx_globals.windowed_width;
    }
    ASSERT_EQ(chdir(previous), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(folders[i]);
        EXPECT_EQ(written[i], 1);
        EXPECT_EQ(read[i], 1);
        EXPECT_EQ(read_widths[i], widths[i]);
        EXPECT_NE(read_host_file(folders[i] + "/varnock.cfg")
                      .find("//  " + folders[i] + "/varnock.cfg written at"),
                  std::string::npos);
        EXPECT_TRUE(log.contains("Reading SES '" + folders[i] + "/varnock.cfg'"));
    }
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(Config, NullArgumentsAreRefusedWithTheirLines)
{
    int16_t line_cnt = 0;
    FILE* file = tmpfile();
    struct {
        int result;
        const char* message;
    } cases[] = {
        {write_edit_session_file(nullptr),
         "Cannot write_edit_session_file with NULL session_name."},
        {config_read_engine_config_file(nullptr),
         "Cannot config_read_engine_config_file with NULL session_name."},
        {gameglobals_write_config(nullptr),
         "Cannot gameglobals_write_config with NULL session_file."},
        {gameglobals_read_config(nullptr, &line_cnt),
         "Cannot gameglobals_read_config with NULL session_file."},
        {gameglobals_read_config(file, nullptr),
         "Cannot gameglobals_read_config with NULL line_cnt."},
        {dxinput_write_config(nullptr), "Cannot dxinput_write_config with NULL session_file."},
        {dxinput_read_config(nullptr, &line_cnt),
         "Cannot dxinput_read_config with NULL session_file."},
        {write_session_3_long(file, 1, 2, 3, nullptr),
         "Cannot write_session_3_long with NULL comment_str."},
        {write_session_4_long(nullptr, 1, 2, 3, 4, "x"),
         "Cannot write_session_4_long with NULL session_file."},
    };
    fclose(file);
    std::vector<std::string> errors = log.errors();
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].result, 0) << cases[i].message;
        EXPECT_EQ(errors[i], cases[i].message);
    }
}

TEST_F(Config, SeveralNumberLineWriters)
{
    std::string text = written_bytes([](FILE* file) {
        return write_session_3_long(file, 1, -2, 300, "three") &&
               write_session_4_long(file, 1, 2, 3, 4, "four") &&
               write_session_3_float(file, 0.5f, 1.0f, -2.0f, "floats");
    });
    // Each line pads its numbers to the 44 columns of the value lines.
    EXPECT_EQ(text, "1    -2   300  " + std::string(29, ' ') + "//  three\n" +
                        "1    2    3    4    " + std::string(24, ' ') + "//  four\n" +
                        "0.500000 1.000000 -2.000000 " + std::string(12, ' ') + "//  floats\n");
}

}  // namespace
