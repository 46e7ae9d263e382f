#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gameglobals.h"
#include "heap.h"
#include "test_support.h"

// A start (and each restart) of the game's record puts back the state a new
// game begins in, whatever the last run left: the splash behind an opaque
// overlay, statistics and sound on, attacks allowed, the stock physics and
// debug camera, no action-button script, the stock folders.
TEST(GameGlobals, AStartBeginsFromTheGamesDefaultsWhateverCameBefore)
{
    game_globals_record& g = game_globals;
    g.game_state = GAME_MODE_MENU;
    g.bShowStats = 0;
    g.sound_enable = 0;
    g.gravity = 0.0f;
    g.x_wind = 3.0f;
    g.skip_splash = 1;
    g.overlay_alpha = 0.25f;
    g.attack_enabled = 0;
    g.debug_mouse_sensitivity = 9.0f;
    g.debug_mouse_speed = 1.0f;
    g.camera_look_at_point = {1.0f, 2.0f, 3.0f};
    g.parked_acceleration = {4.0f, 5.0f, 6.0f};
    g.action_button_script = (char*)MALLOC(8);
    ASSERT_NE(g.action_button_script, nullptr);
    std::strcpy(g.action_button_script, "door");
    std::strcpy(g.bitmaps_pathname, "d:\\elsewhere");
    std::strcpy(g.startup_script_filename, "level2");

    LogCapture log;
    gameglobals_init();
    EXPECT_EQ(log.notices(), std::vector<std::string>{"Initializing game_globals."});
    EXPECT_EQ(g.game_state, GAME_MODE_SPLASH);
    EXPECT_EQ(g.bShowStats, 1);
    EXPECT_EQ(g.sound_enable, 1);
    EXPECT_EQ(g.gravity, GAMEGLOBALS_GRAVITY);
    EXPECT_EQ(g.x_wind, 0.0f);
    EXPECT_EQ(g.skip_splash, 0);
    EXPECT_EQ(g.overlay_alpha, 1.0f);
    EXPECT_EQ(g.attack_enabled, 1) << "an attack starts only when it is exactly 1";
    EXPECT_EQ(g.debug_mouse_sensitivity, 3.0f);
    EXPECT_EQ(g.debug_mouse_speed, 100.0f);
    EXPECT_EQ(g.camera_look_at_point.x, 0.0f);
    EXPECT_EQ(g.camera_look_at_point.y, 0.0f);
    EXPECT_EQ(g.camera_look_at_point.z, -1.0f);
    EXPECT_EQ(g.parked_acceleration.x, 0.0f);
    EXPECT_EQ(g.parked_acceleration.y, 1.0f);
    EXPECT_EQ(g.parked_acceleration.z, 0.0f);
    EXPECT_EQ(g.action_button_script, nullptr) << "the old script is freed, not kept";
    EXPECT_STREQ(g.bitmaps_pathname, "c:\\data\\win\\bitmap");
    EXPECT_STREQ(g.startup_script_filename, "startup");
    EXPECT_EQ(std::string(g.title).rfind("Varnock: DEBUG version ", 0), 0u) << g.title;
}
