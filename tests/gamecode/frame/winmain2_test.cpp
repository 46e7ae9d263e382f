#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "d3dtextr_dx7.h"
#include "d3dxframe.h"
#include "debug.h"
#include "dialogs.h"
#include "dlink.h"
#include "dxinput.h"
#include "file_io.h"
#include "gameglobals.h"
#include "gametime.h"
#include "menu.h"
#include "models_services.h"
#include "platform/d3d_record.h"
#include "platform/dialog_test.h"
#include "platform/dinput_test.h"
#include "platform/path.h"
#include "platform/path_test.h"
#include "platform/timer.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "rand_util.h"
#include "runtime_services.h"
#include "service_doubles.h"
#include "test_support.h"
#include "texture_container.h"
#include "texture_support.h"
#include "winmain2.h"
#include "world_services.h"

namespace {

// Runs the test inside a fresh directory, as the program runs in its own.
struct InTempDir {
    InTempDir()
    {
        char path[512];
        previous = getcwd(path, sizeof path) ? path : ".";
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~InTempDir() { EXPECT_EQ(chdir(previous.c_str()), 0); }
    std::string file(const char* name) const { return read_host_file(dir.file(name)); }
    TempDir dir;
    std::string previous;
};

// A 2 x 2 true-colour TGA image: the splash screen of the tests.
void write_splash(const TempDir& dir)
{
    ImageBytes tga;
    tga.raw(std::string("\0\0\2\0\0\0\0\0\0\0\0\0", 12)).half(2).half(2).raw("\x20\x28");
    for (int i = 0; i < 4; ++i)
        tga.word(0xFF8040C0);
    dir.write("bitmap/splash_screen.tga", tga.bytes());
    std::strcpy(game_globals.bitmaps_pathname, dir.file("bitmap").c_str());
}

DWORD clock_ms = 0;
DWORD test_clock()
{
    return clock_ms;
}

class FrameClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        clock_ms = 0;
        platform_timer_set_source(test_clock);
        log.clear();
    }
    // One frame's clock steps at `now` milliseconds.
    void tick(DWORD now)
    {
        clock_ms = now;
        winmain_update_frame_clock();
    }
    LogCapture log;
};

TEST_F(FrameClock, ALongFrameCountsAsTheMaximum)
{
    tick(100);
    EXPECT_EQ(frame_delta_time, 100.0f);
    tick(3100);
    EXPECT_EQ(frame_delta_time, 250.0f);
    EXPECT_EQ(game_time, 3100.0f);
    EXPECT_EQ(last_frame_time, 2850.0f);
    ASSERT_EQ(log.notices().size(), 1u);
    EXPECT_EQ(log.notices()[0], "frame_delta_time exceeded MAX_FRAME_DELTA_TIME = 3000.000000");
    EXPECT_EQ(log.warnings().size(), 0u);
    // A frame of the maximum itself is no stall.
    tick(3350);
    EXPECT_EQ(frame_delta_time, 250.0f);
    EXPECT_EQ(log.notices().size(), 1u);
}

TEST_F(FrameClock, AClockBehindGameTimeGivesNoTimeNotANegativeDelta)
{
    tick(1000);
    game_time = 1500.0f;  // scripts advanced the clock past the timer
    tick(1200);
    EXPECT_EQ(frame_delta_time, 0.0f);
}

TEST_F(FrameClock, TheRateRingAveragesTheLast150Frames)
{
    tick(0);  // no time at all yet: no rate, rather than an infinite one
    EXPECT_EQ(fps, 0.0f);
    test_reset_state();
    platform_timer_set_source(test_clock);
    tick(20);
    EXPECT_EQ(fps_frame_counter, 1);
    // One sample of 20 ms over a ring of zeros reads as 7500 fps.
    EXPECT_FLOAT_EQ(fps, 150.0f / 20.0f * 1000.0f);
    for (DWORD frame = 2; frame <= 400; ++frame)
        tick(frame * 20);
    EXPECT_FLOAT_EQ(fps, 50.0f);
    EXPECT_FLOAT_EQ(fps_delta_sum, 3000.0f);
}

TEST_F(FrameClock, ScriptTimeComesOutOfTheFrame)
{
    struct {
        float frame, script, delta, game_time;
        bool warned;
    } cases[] = {
        {20.0f, 5.0f, 15.0f, 1025.0f, false},
        {20.0f, 400.0f, 0.0f, 1420.0f, true},
        {20.0f, 0.0f, 20.0f, 1020.0f, false},
        {20.0f, 20.0f, 0.0f, 1040.0f, false},  // the whole frame: none left, nothing wrong
    };
    for (const auto& c : cases) {
        test_reset_state();
        platform_timer_set_source(test_clock);
        log.clear();
        tick(1000);
        tick(1000 + (DWORD)c.frame);
        int counter = fps_frame_counter;
        winmain_correct_frame_clock(c.script);
        EXPECT_EQ(frame_delta_time, c.delta);
        EXPECT_EQ(game_time, c.game_time);
        EXPECT_EQ(fps_frame_counter, counter) << "the correction does not count a frame";
        EXPECT_EQ(fps_ring[counter % 150], c.delta) << "the sample is replaced";
        EXPECT_FLOAT_EQ(fps_delta_sum, 250.0f + c.delta);
        EXPECT_EQ(log.warnings().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(log.warnings()[0],
                      "frame_delta_time went negative = -380.000000, script_time = 400.000000");
        }
    }
}

TEST_F(FrameClock, ACorrectedDeltaAboveTheMaximumIsClamped)
{
    tick(1000);
    tick(1100);
    winmain_correct_frame_clock(-200.0f);
    EXPECT_EQ(frame_delta_time, 250.0f);
    EXPECT_EQ(last_frame_time, game_time - 250.0f);
    EXPECT_EQ(log.warnings().size(), 1u);
    // The maximum itself is within bounds.
    tick(2000);
    tick(2100);
    log.clear();
    winmain_correct_frame_clock(-150.0f);
    EXPECT_EQ(frame_delta_time, 250.0f);
    EXPECT_TRUE(log.warnings().empty());
}

// The window, the device and the frame as WinMain leaves them, on the
// recording back-end.
class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        platform_timer_set_source(test_clock);
        clock_ms = 1000;
        log = std::make_unique<LogCapture>();
        write_splash(bitmaps);
        window = test_open_game_window(winmain_class_name, winmain_splash_wnd_proc);
        ASSERT_NE(window, nullptr);
        pump();
        platform_register_accelerators("IDR_MAIN_ACCEL", winmain_main_accel, WINMAIN_ACCEL_COUNT);
        accelerators = LoadAccelerators(nullptr, "IDR_MAIN_ACCEL");
        ASSERT_NE(accelerators, nullptr);
        d3d_record_start();
        log->clear();
    }
    void TearDown() override
    {
        d3dxframe_unitialize();
        win32_reset();
    }
    void pump()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAccelerator(window, accelerators, &msg))
                DispatchMessage(&msg);
    }
    // A key as the player presses it, through the accelerator table.
    void press(const char* key, int mod = 0)
    {
        platform_event event = {};
        event.kind = PLATFORM_EVENT_KEY_DOWN;
        event.key = key;
        event.mod = mod;
        ASSERT_EQ(win32_feed_event(window, &event), 1);
        pump();
    }
    void click()
    {
        platform_event event = {};
        event.kind = PLATFORM_EVENT_BUTTON_DOWN;
        event.button = 1;
        event.clicks = 1;
        event.data1 = 320;
        event.data2 = 240;
        ASSERT_EQ(win32_feed_event(window, &event), 1);
        pump();
    }
    WNDPROC procedure() { return (WNDPROC)GetWindowLong(window, GWL_WNDPROC); }

    TempDir bitmaps;
    HWND window = nullptr;
    HACCEL accelerators = nullptr;
    std::unique_ptr<LogCapture> log;
};

TEST_F(MainLoop, EachStateHasItsProcedure)
{
    for (int32_t state : {1, 2, 3, 4, 0}) {
        int32_t before = game_globals.game_state;
        winmain_set_game_state(state);
        EXPECT_EQ(game_globals.game_state, state);
        EXPECT_EQ(game_globals.previous_game_state, before);
        EXPECT_EQ(procedure(), winmain_wnd_proc_table[state]);
    }
    // A state outside the table keeps the procedure; the frame reports it.
    winmain_set_game_state(7);
    EXPECT_EQ(procedure(), winmain_splash_wnd_proc);
    winmain_run_frame();
    EXPECT_EQ(log->errors(), std::vector<std::string>{"Unknown game_state = 7"});
}

TEST_F(MainLoop, TheSplashIgnoresEscAndAltXAndAClickOpensTheMenu)
{
    press("Escape");
    press("X", PLATFORM_MOD_ALT);
    EXPECT_EQ(game_globals.game_state, GAME_MODE_SPLASH);
    int presents = d3d_recorded_present_count();
    int cursor = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    click();
    EXPECT_EQ(game_globals.game_state, GAME_MODE_MENU);
    EXPECT_EQ(procedure(), winmain_menu_wnd_proc);
    EXPECT_EQ(d3d_recorded_present_count(), presents + 1);
    EXPECT_EQ(ShowCursor(FALSE) + 1, cursor + 1) << "the cursor is shown";
}

TEST_F(MainLoop, KeysActByState)
{
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    press("F5");  // nothing in exploration
    EXPECT_EQ(game_globals.game_state, GAME_MODE_EXPLORATION);
    // Esc shows the menu at once, drawn and presented, with the pointer.
    int cursor = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    int scenes = d3d_record_count_of("Device.BeginScene");
    int shown = d3d_recorded_present_count();
    press("Escape");
    EXPECT_EQ(game_globals.game_state, GAME_MODE_MENU);
    EXPECT_EQ(d3d_record_count_of("Device.BeginScene"), scenes + 1);
    EXPECT_EQ(d3d_recorded_present_count(), shown + 1);
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor + 1) << "the pointer shows";
    ShowCursor(FALSE);

    winmain_set_game_state(GAME_MODE_CAMERA_LOOK);
    game_time = 5.0f;
    int presents = d3d_recorded_present_count();
    press("F5");
    EXPECT_EQ(game_globals.game_state, GAME_MODE_EXPLORATION);
    EXPECT_EQ(game_time, 1000.0f) << "the clock restarts";
    EXPECT_EQ(d3d_recorded_present_count(), presents) << "without a present";
    EXPECT_TRUE(log->contains("IDM_DEBUG key pressed."));

    winmain_set_game_state(GAME_MODE_CAMERA_LOOK);
    press("X", PLATFORM_MOD_ALT);
    EXPECT_EQ(game_globals.game_state, GAME_MODE_MENU);

    // F7 starts the script "cheat" in exploration; the frame goes on from
    // the picture it showed, with the clock started again.
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    log->clear();
    game_time = 5.0f;
    presents = d3d_recorded_present_count();
    press("F7");
    EXPECT_TRUE(log->contains("IDM_TEST_SCRIPT key pressed."));
    EXPECT_TRUE(service_called("script_initiate_script(cheat)"));
    EXPECT_EQ(game_time, 1000.0f);
    EXPECT_EQ(d3d_recorded_present_count(), presents + 1);

    // From the menu Esc goes back to the level it came from.
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    press("Escape");
    ASSERT_EQ(game_globals.game_state, GAME_MODE_MENU);
    press("Escape");
    EXPECT_EQ(game_globals.game_state, GAME_MODE_EXPLORATION);

    // Movie and menu: Esc does not leave them.
    for (int32_t state : {GAME_MODE_PLAYING_MOVIE, GAME_MODE_MENU}) {
        winmain_set_game_state(state);
        press("Escape");
        press("F7");
        EXPECT_EQ(game_globals.game_state, state);
    }
}

TEST_F(MainLoop, FunctionKeysOpenTheDialogsOfTheirState)
{
    dialogs_register_resources();
    struct {
        int32_t state;
        const char* key;
        const char* caption;  // NULL: no dialog
    } cases[] = {
        {GAME_MODE_EXPLORATION, "F1", "About/Help"},
        {GAME_MODE_CAMERA_LOOK, "F1", "About/Help"},
        {GAME_MODE_MENU, "F1", "About/Help"},
        {GAME_MODE_MENU, "F2", "Select New Direct3D Driver"},
        {GAME_MODE_EXPLORATION, "F2", "Select New Direct3D Driver"},
        {GAME_MODE_PLAYING_MOVIE, "F2", "Select New Direct3D Driver"},
        {GAME_MODE_SPLASH, "F1", nullptr},
        {GAME_MODE_SPLASH, "F2", nullptr},
        {GAME_MODE_PLAYING_MOVIE, "F1", nullptr},
        {GAME_MODE_EXPLORATION, "F3", nullptr},
        {GAME_MODE_MENU, "F3", nullptr},
        {GAME_MODE_EXPLORATION, "F6", nullptr},
        {GAME_MODE_MENU, "F6", nullptr},
    };
    for (const auto& c : cases) {
        winmain_set_game_state(c.state);
        dialog_script_begin();  // each dialog is cancelled at once
        game_time = 1.0f;
        int presents = d3d_recorded_present_count();
        int scenes = d3d_record_count_of("Device.BeginScene");
        press(c.key);
        ASSERT_EQ(dialog_shown_count(), c.caption ? 1 : 0) << c.key << " in state " << c.state;
        if (c.caption) {
            EXPECT_STREQ(dialog_shown_caption(0), c.caption);
            // The menu shows itself again after the dialog.
            if (c.state == GAME_MODE_MENU) {
                EXPECT_GT(d3d_record_count_of("Device.BeginScene"), scenes) << c.key;
            }
            // After the dialog the picture is shown again and the clock
            // restarts, so the time it was open is no frame's time.
            EXPECT_GT(d3d_recorded_present_count(), presents) << c.key << " in state " << c.state;
            EXPECT_EQ(game_time, 1000.0f) << c.key << " in state " << c.state;
        }
        EXPECT_EQ(game_globals.game_state, c.state);
        EXPECT_TRUE(d3dxframe_is_ready()) << "the frame runs again after " << c.key;
    }
    dialog_script_end();
}

// In full screen the level hides the pointer; a dialog (F1's, F2's) shows
// it while it is open and hides it again after, however often one opens.
TEST_F(MainLoop, ADialogInFullScreenShowsThePointerWhileItIsOpen)
{
    dialogs_register_resources();
    press("Return", PLATFORM_MOD_ALT);
    ASSERT_EQ(d3dx_globals.m_bIsFullscreen, 1);
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    static int shown_in_dialog = 0;
    const auto cursor_count = [] {
        const int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        return count;
    };
    const int hidden = cursor_count();
    for (const char* key : {"F1", "F1", "F2"}) {
        SCOPED_TRACE(key);
        dialog_script_begin();
        shown_in_dialog = 0;
        dialog_script_call(
            [](HWND, void*) {
                shown_in_dialog = ShowCursor(TRUE) > 0;
                ShowCursor(FALSE);
            },
            nullptr);
        press(key);
        ASSERT_EQ(dialog_shown_count(), 1);
        EXPECT_EQ(shown_in_dialog, 1);
        EXPECT_EQ(cursor_count(), hidden);
    }
    dialog_script_end();
}

TEST_F(MainLoop, TheMenuTakesTheKeysAndThePointer)
{
    menu_build_main_menu();
    winmain_set_game_state(GAME_MODE_MENU);
    press("Down");
    EXPECT_EQ(menu_screens[0].selected, &menu_screens[0].buttons[1]);
    platform_event move = {};
    move.kind = PLATFORM_EVENT_MOUSE_MOTION;
    move.data1 = 50;
    move.data2 = 420;  // over the exit button
    ASSERT_EQ(win32_feed_event(window, &move), 1);
    pump();
    EXPECT_EQ(menu_screens[0].selected, &menu_screens[0].buttons[5]);
    // A window that changed shows the menu drawn again, not the last frame.
    int draws = d3d_recorded_draw_count(), presents = d3d_recorded_present_count();
    winmain_menu_wnd_proc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    EXPECT_EQ(d3d_recorded_draw_count(), draws + 7);
    EXPECT_EQ(d3d_recorded_present_count(), presents + 1);
    // Coming back to the game shows the pointer for the menu.
    int cursor = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    winmain_menu_wnd_proc(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor + 1);
    ShowCursor(FALSE);
    menu_free_all_screens();
}

TEST_F(MainLoop, AltEnterTogglesFullScreenInEveryState)
{
    for (int32_t state = 0; state <= 4; ++state) {
        winmain_set_game_state(state);
        log->clear();
        service_calls.clear();
        int32_t fullscreen = d3dx_globals.m_bIsFullscreen;
        const int cursor = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        game_time = 1.0f;
        const int presents = d3d_recorded_present_count();
        press("Return", PLATFORM_MOD_ALT);
        EXPECT_EQ(d3dx_globals.m_bIsFullscreen, !fullscreen) << "state " << state;
        // The new mode shows a picture at once, and the time the change took
        // is no frame's time.
        EXPECT_GT(d3d_recorded_present_count(), presents) << "state " << state;
        EXPECT_EQ(game_time, 1000.0f) << "state " << state;
        if (state == GAME_MODE_MENU) {
            EXPECT_EQ(ShowCursor(TRUE) - 1, cursor) << "the menu keeps its pointer";
            ShowCursor(FALSE);
        }
        EXPECT_EQ(service_called("varnock_render_splash()"), state == GAME_MODE_SPLASH)
            << "the splash is drawn anew";
        EXPECT_TRUE(log->contains("IDM_TOGGLEFULLSCREEN key pressed.")) << "state " << state;
        EXPECT_EQ(game_globals.game_state, state);
    }
}

TEST_F(MainLoop, FramesDoTheWorkOfTheirState)
{
    // The menu draws itself; the scene module (a double here) draws the rest.
    struct {
        int32_t state;
        int scenes;
        std::vector<std::string> calls;
    } cases[] = {
        {GAME_MODE_SPLASH, 0, {"varnock_render_splash()"}},
        {GAME_MODE_EXPLORATION,
         0,
         {"script_update_script()", "entity_update_all()", "varnock_update_screen_fade()",
          "varnock_update_overlay_fade()", "varnock_render_scene()", "varnock_draw_text()"}},
        {GAME_MODE_CAMERA_LOOK,
         0,
         {"entity_update_all()", "varnock_render_scene()", "varnock_draw_text()"}},
        {GAME_MODE_PLAYING_MOVIE, 0, {}},
        {GAME_MODE_MENU, 1, {}},
    };
    for (const auto& c : cases) {
        winmain_set_game_state(c.state);
        int presents = d3d_recorded_present_count();
        int scenes = d3d_record_count_of("Device.BeginScene");
        service_calls.clear();
        clock_ms += 20;
        winmain_run_frame();
        EXPECT_EQ(d3d_recorded_present_count() - presents, 1) << "state " << c.state;
        EXPECT_EQ(d3d_record_count_of("Device.BeginScene") - scenes, c.scenes)
            << "state " << c.state;
        EXPECT_EQ(service_calls, c.calls) << "state " << c.state;
    }
}

// The start key on the splash opens the menu and shows the picture at once;
// the same frame then draws the menu and shows it.
TEST_F(MainLoop, TheStartKeyOnTheSplashShowsTheMenuInItsFrame)
{
    menu_build_main_menu();
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    dinput_test_set_key(DIK_RETURN, 1);
    const int presents = d3d_recorded_present_count();
    const int scenes = d3d_record_count_of("Device.BeginScene");
    clock_ms += 20;
    winmain_run_frame();
    EXPECT_EQ(game_globals.game_state, GAME_MODE_MENU);
    EXPECT_EQ(d3d_record_count_of("Device.BeginScene"), scenes + 1);
    EXPECT_EQ(d3d_recorded_present_count(), presents + 2);
    dinput_test_release_all();
    dxinput_release_devices();
    menu_free_all_screens();
}

TEST_F(MainLoop, TheSplashIsDrawnByTheSceneModuleAndPresentedEachFrame)
{
    service_calls.clear();
    int presents = d3d_recorded_present_count();
    clock_ms += 20;
    winmain_run_frame();
    clock_ms += 20;
    winmain_run_frame();
    EXPECT_EQ(service_calls_of("varnock_render_splash").size(), 2u);
    EXPECT_EQ(d3d_recorded_present_count() - presents, 2);
    EXPECT_EQ(game_globals.game_state, GAME_MODE_SPLASH) << "drawing does not change the state";
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(MainLoop, EachFrameRunAppendsItsNumberToTheFrameLogTheEnvironmentNames)
{
    TempDir dir;
    std::string path = dir.file("frames.txt");
    // Without the variable nothing is written.
    unsetenv("VARNOCK_FRAME_LOG");
    ASSERT_EQ(winmain_open_frame_log(), 1);
    winmain_run_frame();
    EXPECT_FALSE(std::ifstream(path).good());

    setenv("VARNOCK_FRAME_LOG", path.c_str(), 1);
    ASSERT_EQ(winmain_open_frame_log(), 1);
    EXPECT_EQ(dir.read("frames.txt"), "") << "no frame has run yet";
    for (int frame = 0; frame < 3; ++frame) {
        clock_ms += 20;
        winmain_run_frame();
        // Each line is there as soon as its frame has run.
        EXPECT_EQ(dir.read("frames.txt").size(), 2u * (frame + 1));
    }
    EXPECT_EQ(dir.read("frames.txt"), "1\n2\n3\n");
    // A frame of a state the game does not know still ran.
    winmain_set_game_state(7);
    winmain_run_frame();
    EXPECT_EQ(dir.read("frames.txt"), "1\n2\n3\n4\n");

    // A file that cannot be written is an error, and the game runs on; a
    // named pipe is refused so, at once.
    for (const std::string& name :
         {dir.file("no/such/directory/frames.txt"), dir.fifo("pipe.txt")}) {
        setenv("VARNOCK_FRAME_LOG", name.c_str(), 1);
        log->clear();
        EXPECT_EQ(winmain_open_frame_log(), 0) << name;
        EXPECT_EQ(log->errors().size(), 1u) << name;
    }
    winmain_set_game_state(GAME_MODE_SPLASH);
    winmain_run_frame();

    // Opened again (a second start in one process), the log counts from the
    // first frame again.
    setenv("VARNOCK_FRAME_LOG", dir.file("again.txt").c_str(), 1);
    ASSERT_EQ(winmain_open_frame_log(), 1);
    winmain_run_frame();
    EXPECT_EQ(dir.read("again.txt"), "1\n");
    unsetenv("VARNOCK_FRAME_LOG");
}

TEST_F(MainLoop, AnExplorationFrameDrawsTheStatisticsLine)
{
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    clock_ms += 40;
    winmain_run_frame();
    char text[128];
    winmain_format_statistics(text, sizeof text);
    EXPECT_STREQ(text, "3750.00 fps (640x480) PC AnimIdx:-1 debugcam off");
    EXPECT_EQ(fps_frame_counter, 1);
    winmain_set_game_state(GAME_MODE_CAMERA_LOOK);
    winmain_format_statistics(text, sizeof text);
    EXPECT_NE(std::string(text).find("debugcam on"), std::string::npos);
    // The line never runs past its buffer.
    fps = 1e30f;
    winmain_format_statistics(text, 20);
    EXPECT_EQ(std::string(text).size(), 19u);
}

TEST_F(MainLoop, TheStatisticsLineShowsThePlayersStateOrTheTwoPositions)
{
    win_ast table = {};
    table.current_anim_index = 4;
    win_entity player = {}, camera = {};
    player.win_ast = &table;
    // Each position's x, y and z (the rows of a placement, whose last
    // element is 1).
    const float player_row[4] = {1.5f, 3.0f, -4.25f, 1.0f},
                camera_row[4] = {-12.5f, 2.25f, 7.75f, 1.0f};
    std::memcpy(player.local_matrix.m[3], player_row, sizeof player_row);
    std::memcpy(camera.local_matrix.m[3], camera_row, sizeof camera_row);
    game_globals.player_character = &player;
    game_globals.current_camera = &camera;
    char text[128];
    winmain_format_statistics(text, sizeof text);
    EXPECT_NE(std::string(text).find("PC AnimIdx:4 debugcam on"), std::string::npos);
    game_globals.debug_camera = 1;
    winmain_format_statistics(text, sizeof text);
    EXPECT_STREQ(text,
                 "camera:  -12.50    2.25    7.75 player:    1.50    3.00   -4.25 debugcam on");
}

// F5 shows or hides the statistics line in a level; the configuration
// keeps what it was left at.
TEST_F(MainLoop, F5ShowsAndHidesTheStatisticsLine)
{
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    game_globals.bShowStats = 0;
    press("F5");
    EXPECT_EQ(game_globals.bShowStats, 1);
    press("F5");
    EXPECT_EQ(game_globals.bShowStats, 0);
}

// The statistics stand left of the heads-up display's panel, which covers
// the screen's right from x 511 of 640, and above its health bar (from y 457
// of 480): the long lines are broken into lines that fit there, a line of
// the font apart (the recording font is 24 pixels high, each character 12
// wide).
TEST_F(MainLoop, TheStatisticsStandLeftOfThePanel)
{
    const auto words = [](const std::string& text) {
        std::istringstream in(text);
        return std::vector<std::string>(std::istream_iterator<std::string>(in), {});
    };
    win_entity player = {}, camera = {};
    game_globals.player_character = &player;
    game_globals.current_camera = &camera;
    game_globals.bShowStats = 1;
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    for (int32_t debug_camera : {0, 1}) {
        game_globals.debug_camera = debug_camera;
        const int before = d3d_record_count();
        clock_ms += 20;
        winmain_run_frame();
        char whole[128];  // as the frame drew it
        winmain_format_statistics(whole, sizeof whole);
        std::string said;
        int last_y = -100;
        for (const test_text_draw& draw : test_text_draws_since(before)) {
            if (draw.colour != 0x00ffff)  // yellow, as GDI orders it
                continue;
            EXPECT_EQ(draw.x, 0) << "each line starts at the screen's left edge: " << draw.text;
            EXPECT_LE(draw.x + 12 * (int)draw.text.size(), 500) << draw.text;
            EXPECT_GE(draw.y, last_y + draw.height) << draw.text;
            EXPECT_LE(draw.y + draw.height, 457) << draw.text;
            last_y = draw.y;
            said += (said.empty() ? "" : " ") + draw.text;
        }
        EXPECT_EQ(last_y + 24, 452) << "the last line ends just above the bar";
        EXPECT_EQ(words(said), words(whole)) << "every word of the line is shown";
    }
    // On a screen far taller than wide, whose font is as tall as its lines
    // are few, a word wider than the room (250 of 320 pixels) is broken where
    // the room ends, not drawn past the panel and the window's edge: the
    // first eight lines are shown.
    d3dxframe_unitialize();
    d3dx_globals.windowed_width = 320;
    d3dx_globals.windowed_height = 4000;
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    d3dxframe_create_game_font();
    const int before = d3d_record_count();
    clock_ms += 20;
    winmain_run_frame();
    std::vector<std::string> lines;
    for (const test_text_draw& draw : test_text_draws_since(before))
        if (draw.colour == 0x00ffff) {
            lines.push_back(draw.text);
            EXPECT_LE(draw.height / 2 * (int)draw.text.size(), 250) << draw.text;
        }
    char whole[128];
    winmain_format_statistics(whole, sizeof whole);
    std::string shown, said;
    for (const std::string& line : lines)
        for (const std::string& word : words(line))
            shown += word;
    for (const std::string& word : words(whole))
        said += word;
    EXPECT_EQ(lines.size(), 8u);
    EXPECT_EQ(said.substr(0, shown.size()), shown) << "no character lost";
    EXPECT_EQ(lines.front(), "came") << "camera: in 53-pixel characters";
    game_globals.player_character = nullptr;
    game_globals.current_camera = nullptr;
}

// At any size the statistics fill each line as far as the room left of the
// panel (500 of 640 units) goes: no line runs into the panel, and none could
// have taken the next word.
TEST_F(MainLoop, TheStatisticsFillTheRoomLeftOfThePanelAtAnySize)
{
    win_entity player = {}, camera = {};
    game_globals.player_character = &player;
    game_globals.current_camera = &camera;
    game_globals.debug_camera = 1;
    game_globals.bShowStats = 1;
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    const struct {
        int32_t width, height;
    } sizes[] = {{640, 480}, {349, 300}, {357, 480}, {320, 600}, {800, 600}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        d3dxframe_unitialize();
        d3dx_globals.windowed_width = size.width;
        d3dx_globals.windowed_height = size.height;
        ASSERT_EQ(d3dxframe_initialize(window), S_OK);
        d3dxframe_create_game_font();
        const int32_t room = 500 * size.width / 640;
        const int before = d3d_record_count();
        clock_ms += 20;
        winmain_run_frame();
        std::vector<std::string> lines;
        for (const test_text_draw& draw : test_text_draws_since(before))
            if (draw.colour == 0x00ffff)
                lines.push_back(draw.text);
        ASSERT_GT(lines.size(), 1u);
        char whole[128];
        winmain_format_statistics(whole, sizeof whole);
        const std::string text = whole;
        size_t at = 0;
        for (const std::string& line : lines) {
            at = text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line;
            EXPECT_LE(d3dxframe_get_text_width(line.c_str()), room) << line;
            // The line with the next word, as the text has it.
            const size_t next = text.find_first_not_of(' ', at + line.size());
            if (next != std::string::npos) {
                const std::string longer = text.substr(at, text.find(' ', next) - at);
                EXPECT_GT(d3dxframe_get_text_width(longer.c_str()), room) << longer;
            }
            at += line.size();
        }
    }
    game_globals.player_character = nullptr;
    game_globals.current_camera = nullptr;
}

TEST_F(MainLoop, F4CyclesTheInputDevicesAsFarAsTheyExist)
{
    struct {
        int joysticks;
        bool mouse;
        std::vector<int32_t> cycle;
        std::vector<std::string> said;  // the line each press shows
    } cases[] = {
        {0, true, {1, 0, 1}, {"mouse", "keyboard", "mouse"}},
        {1, true, {1, 2, 0}, {"mouse", "joystick", "keyboard"}},
        {1, false, {1, 0}, {"joystick", "keyboard"}},  // the joystick in the mouse's slot
        {0, false, {0}, {"keyboard"}},
    };
    winmain_set_game_state(GAME_MODE_EXPLORATION);
    for (const auto& c : cases) {
        dxinput_reset();
        dinput_test_set_joystick_count(c.joysticks);
        if (!c.mouse)
            d3d_inject("DirectInput.CreateDevice", E_FAIL, 1, 1);
        game_globals.input_device = 0;
        ASSERT_EQ(dxinput_init(nullptr, window), 1);
        std::vector<int32_t> cycle;
        std::vector<std::string> said;
        for (size_t i = 0; i < c.cycle.size(); ++i) {
            service_calls.clear();
            game_time = 1.0f;
            press("F4");
            EXPECT_EQ(game_time, 1000.0f) << "the clock restarts";
            cycle.push_back(game_globals.input_device);
            EXPECT_EQ(dxinput_is_current_device(dxinput_globals.current_device_index), 1);
            // "varnock_display_text(24, 40, 220, 220, 220, 3, Control: mouse)"
            for (const std::string& call : service_calls_of("varnock_display_text")) {
                const size_t at = call.find("Control: ");
                said.push_back(
                    at == std::string::npos ? call : call.substr(at + 9, call.size() - at - 10));
            }
        }
        EXPECT_EQ(cycle, c.cycle) << c.joysticks << " joysticks, mouse " << c.mouse;
        EXPECT_EQ(said, c.said) << c.joysticks << " joysticks, mouse " << c.mouse;
    }
    EXPECT_TRUE(log->contains("IDM_KEYJOY key pressed."));
}

TEST_F(MainLoop, TheFocusAcquiresTheInputDeviceAgain)
{
    ASSERT_EQ(dxinput_init(nullptr, window), 1);
    dinput_test_set_key(DIK_UP, 1);
    platform_event event = {};
    event.kind = PLATFORM_EVENT_FOCUS_LOST;
    ASSERT_EQ(win32_feed_event(window, &event), 1);
    pump();
    EXPECT_EQ(dxinput_read_current_device(), 0);
    event.kind = PLATFORM_EVENT_FOCUS_GAINED;
    ASSERT_EQ(win32_feed_event(window, &event), 1);
    pump();
    EXPECT_EQ(dxinput_read_current_device(), ACTION_UP);
}

TEST_F(MainLoop, WindowChangesPresentAndRestartTheClock)
{
    for (WNDPROC proc : winmain_wnd_proc_table) {
        const struct {
            UINT message;
            WPARAM wparam;
            LPARAM lparam;
        } changes[] = {{WM_MOVE, 0, MAKELPARAM(10, 10)},
                       {WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)},
                       {WM_ACTIVATEAPP, TRUE, 0}};
        for (const auto& change : changes) {
            game_time = 1.0f;
            int presents = d3d_recorded_present_count();
            service_calls.clear();
            proc(window, change.message, change.wparam, change.lparam);
            EXPECT_GT(d3d_recorded_present_count(), presents) << change.message;
            EXPECT_EQ(game_time, 1000.0f) << change.message;
            // The splash shows itself again, not what the window last held.
            EXPECT_EQ(service_called("varnock_render_splash()"), proc == winmain_splash_wnd_proc)
                << change.message;
        }
        // The frame hears of them in every state: minimised, no frames run.
        proc(window, WM_SIZE, SIZE_MINIMIZED, 0);
        EXPECT_FALSE(d3dxframe_is_ready());
        proc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
        EXPECT_TRUE(d3dxframe_is_ready());
    }
}

// Every command is answered with 0, in every state, as the window system
// expects of a command a window takes or lets pass.
TEST_F(MainLoop, EveryCommandIsAnsweredWithZeroInEveryState)
{
    dialogs_register_resources();
    const WORD commands[] = {
        IDM_EXIT,         IDM_OPTIONS,          IDM_KEYJOY,        IDM_DEBUG,
        IDM_LOAD_SCRIPT,  IDM_TEST_SCRIPT,      IDM_TEST_SCRIPT_2, IDM_TEST_SCRIPT_3,
        IDM_CHANGEDEVICE, IDM_TOGGLEFULLSCREEN, IDM_HELP};
    for (int32_t state = 0; state <= 4; ++state) {
        for (WORD command : commands) {
            winmain_set_game_state(state);
            dialog_script_begin();  // a dialog it opens is cancelled at once
            EXPECT_EQ(SendMessage(window, WM_COMMAND, MAKEWPARAM(command, 1), 0), 0)
                << "command " << command << " in state " << state;
            dialog_script_end();
        }
    }
    menu_free_all_screens();
}

// A window the player moved comes back where it was put after full screen,
// whichever state took the move.
TEST_F(MainLoop, AMovedWindowComesBackThereAfterFullScreen)
{
    for (int32_t state = 0; state <= 4; ++state) {
        SCOPED_TRACE(state);
        winmain_set_game_state(state);
        const int x = 40 + 10 * state, y = 30 + 5 * state;
        ASSERT_TRUE(SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        pump();
        press("Return", PLATFORM_MOD_ALT);
        ASSERT_EQ(d3dx_globals.m_bIsFullscreen, 1);
        press("Return", PLATFORM_MOD_ALT);
        ASSERT_EQ(d3dx_globals.m_bIsFullscreen, 0);
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, x);
        EXPECT_EQ(rect.top, y);
    }
    menu_free_all_screens();
}

// In full screen the game stops while another program has the display, in
// every state, and goes on when it comes back.
TEST_F(MainLoop, InFullScreenEveryStateStopsWhileAnotherProgramIsActive)
{
    press("Return", PLATFORM_MOD_ALT);
    ASSERT_EQ(d3dx_globals.m_bIsFullscreen, 1);
    for (WNDPROC proc : winmain_wnd_proc_table) {
        proc(window, WM_ACTIVATEAPP, FALSE, 0);
        EXPECT_FALSE(d3dxframe_is_ready());
        proc(window, WM_ACTIVATEAPP, TRUE, 0);
        EXPECT_TRUE(d3dxframe_is_ready());
    }
}

// Shut-down, with the session report box answered at once.
class Cleanup : public MainLoop {
protected:
    void SetUp() override
    {
        MainLoop::SetUp();
        win32_message_box_script(1, IDOK);
    }
    std::string box_text(int index)
    {
        const char* text = nullptr;
        const char* caption = nullptr;
        UINT type = 0;
        HWND owner = nullptr;
        win32_message_box_get(index, &owner, &text, &caption, &type);
        EXPECT_EQ(type, 0x51010u);
        EXPECT_EQ(owner, window);
        return std::string(caption) + ": " + text;
    }
    InTempDir here;
};

TEST_F(Cleanup, RunsInOrderAndWritesTheConfiguration)
{
    service_calls.clear();
    winmain_cleanup(window);
    std::vector<std::string> notices = log->notices();
    std::vector<std::string> order = {"winmain_cleanup called.", "Writing SES",
                                      "d3dxframe_unitialize called.", "Varnock - exiting...."};
    size_t at = 0;
    for (const std::string& notice : notices)
        if (at < order.size() && notice.rfind(order[at], 0) == 0)
            ++at;
    EXPECT_EQ(at, order.size()) << "notices out of order";
    EXPECT_EQ(service_calls,
              (std::vector<std::string>{"varnock_final_cleanup()", "vk_tail_free()",
                                        "mow_rend_cleanup()", "sound_write_config()"}));
    EXPECT_FALSE(here.file("varnock.cfg").empty());
    EXPECT_EQ(win32_message_box_count(), 0) << "no box without errors or warnings";
    EXPECT_EQ(d3dx_globals.bInitialized, 0);
}

TEST_F(Cleanup, TheSessionReportCountsErrorsFirstThenWarnings)
{
    struct {
        int errors, warnings;
        const char* box;
    } cases[] = {
        {1, 5,
         "Error During Session: There was an error during this session.  Check the debug file."},
        {3, 0,
         "Error During Session: There were 3 errors during this session.  Check the debug file."},
        {0, 1,
         "Warning During Session: There was a warning during this session.  Check the debug file."},
        {0, 2,
         "Warning During Session: There were 2 warnings during this session.  Check the debug "
         "file."},
    };
    for (const auto& c : cases) {
        log->clear();
        win32_message_box_script(1, IDOK);
        for (int i = 0; i < c.errors; ++i)
            LOG_ERROR("%s\n", "an error");
        for (int i = 0; i < c.warnings; ++i)
            LOG_WARNING("%s\n", "a warning");
        winmain_cleanup(window);
        ASSERT_EQ(win32_message_box_count(), 1);
        EXPECT_EQ(box_text(0), c.box);
        EXPECT_EQ(debug_log.error_level, 0) << "error logging is back after the box";
    }
}

// A log that could not be made, or that lost entries (a full disk), is no
// place to send the player: its errors and warnings went to stderr, and the
// box says so. Settings that could not be written at exit are said to be
// lost; the box of the normal case stays as it is.
TEST_F(Cleanup, TheReportSaysWhereTheErrorsWentAndThatTheSettingsWereNotSaved)
{
    // The box does not break lines: the longer texts come in short ones.
    const std::string unwritten = "\n\nThe debug file could not be written:\nsee the standard "
                                  "error output.";
    const std::string not_saved = "\n\nThe settings were not saved.";
    struct {
        const char* log;
        bool saved;
        std::string box;
    } cases[] = {
        {"missing/debug.txt", true,
         "Error During Session: There was an error during this session." + unwritten},
        // The lost write is an error of its own.
        {"/dev/full", true,
         "Error During Session: There was an error during this session." + unwritten},
        {"debug.txt", false, ".  Check the debug file." + not_saved},
        {"missing/debug.txt", false, "." + unwritten + not_saved},
    };
    path_test_take_device("/dev/full");  // a disk that is always full
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.log) + (c.saved ? ", saved" : ", not saved"));
        if (c.log[0] == '/' && !std::ifstream(c.log).good())
            continue;  // no full device here
        win32_message_box_script(1, IDOK);
        testing::internal::CaptureStderr();
        debug_open(c.log, 0);
        if (c.saved)
            LOG_WARNING("%s\n", "lost");
        else
            file_io_set_replace_hook([](const char* step) { return strcmp(step, "open"); });
        winmain_cleanup(window);
        file_io_set_replace_hook(nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(win32_message_box_count(), 1);
        std::string box = box_text(0);
        if (c.saved)
            EXPECT_EQ(box, c.box);
        else
            EXPECT_TRUE(box.starts_with("Error During Session: There were ") &&
                        box.ends_with(" errors during this session" + c.box))
                << box;
        if (c.log[0] != 'd') {
            EXPECT_NE(said.find(c.saved ? "): lost\n" : "): Unable to write config file.\n"),
                      std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said, "") << "the errors are in the debug file";
            EXPECT_NE(here.file("debug.txt").find("Unable to write config file."),
                      std::string::npos);
        }
    }
}

TEST_F(Cleanup, ListsStillHeldAreWarnedAboutBeforeTheBox)
{
    dlink node = {};
    node.prev_ptr = node.next_ptr = &node;
    service_double_host.ring = (win_entity*)&node;
    winmain_cleanup(window);
    service_double_host.ring = nullptr;
    EXPECT_EQ(log->warnings(), std::vector<std::string>{
                                   "entity_io_global_win_entity_list is not NULL with 1 members"});
    ASSERT_EQ(win32_message_box_count(), 1);
    EXPECT_EQ(
        box_text(0),
        "Warning During Session: There was a warning during this session.  Check the debug file.");
}

// The whole program on the recording back-end: start-up, frames until a
// close request, shut-down.
// WinMain registers the window class and its keys itself: another table
// stands under the keys' name before it starts.
void start_program_test()
{
    test_reset_state();
    UnregisterClass(winmain_class_name, nullptr);
    static const ACCEL other_keys[] = {{FVIRTKEY, VK_F12, IDM_HELP}};
    platform_register_accelerators("IDR_MAIN_ACCEL", other_keys, 1);
}

// The game's data folders where the program looks for them, empty.
void write_data_folders(const TempDir& dir)
{
    for (const char* folder : {"entity", "model", "anim", "animtab", "script", "collision",
                               "shader", "bitmap", "sound", "ai"})
        dir.write(std::string("drive_c/data/win/") + folder + "/.keep", "");
}

// Every file below `directory`, by its path there, with its bytes.
std::map<std::string, std::string> files_below(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        files[entry.path().string().substr(directory.size())] =
            entry.is_regular_file() ? read_host_file(entry.path().string()) : "(folder)";
    return files;
}

TEST(WinMain, StartsRunsFramesAndEndsOnClose)
{
    start_program_test();
    InTempDir here;
    write_data_folders(here.dir);
    here.dir.write("debug.txt", "the last run's log\n");
    // Without a configuration the game and the frame start from their own
    // defaults, whatever they held before (another wind and gamma here).
    game_globals.x_wind = 4.0f;
    d3dxframe_set_defaults();
    d3dx_globals.gamma = 1.5f;
    static int frames = 0;
    static int32_t menu_buttons = 0;
    frames = 0;
    menu_buttons = 0;
    platform_timer_set_source([]() -> DWORD {
        // The frame clock reads the timer once per frame; after a few frames
        // the player closes the window. The menu waits, built, behind the
        // splash.
        if (++frames == 5) {
            menu_buttons = menu_screens[0].num_buttons;
            PostMessage(d3dx_globals.hwnd, WM_CLOSE, 0, 0);
        }
        return (DWORD)(frames * 20);
    });
    win32_message_box_script(1, IDOK);
    rand_util_srand(1);
    int result = WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
    platform_timer_set_source(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_GE(frames, 5);
    EXPECT_EQ(menu_buttons, MENU_MAIN_BUTTON_TOTAL);
    // Each run draws its own random numbers: the generator starts from the
    // clock, not from the seed it has before any start.
    std::vector<int> drawn, unseeded;
    for (int i = 0; i < 3; ++i)
        drawn.push_back(rand_util_rand());
    rand_util_srand(1);
    for (int i = 0; i < 3; ++i)
        unseeded.push_back(rand_util_rand());
    EXPECT_NE(drawn, unseeded);
    std::string debug = here.file("debug.txt");
    // The log, held until the data was found, begins as it always began.
    std::istringstream lines(debug);
    std::string line[4];
    for (std::string& text : line)
        std::getline(lines, text);
    EXPECT_NE(line[0].find("): debug.txt opened at "), std::string::npos)
        << "each run's log replaces the last: " << debug;
    EXPECT_TRUE(line[1].ends_with("): ")) << debug;
    EXPECT_TRUE(line[2].ends_with("): Varnock - starting up....")) << debug;
    EXPECT_TRUE(line[3].ends_with("): Initializing globals...")) << debug;
    for (const char* notice :
         {"Varnock - starting up....", "Initializing globals...", "Reading SES", "Writing SES",
          "Initializing Direct Input.", "winmain_cleanup called.", "Varnock - exiting....",
          "Terminating at "})
        EXPECT_NE(debug.find(notice), std::string::npos) << notice;
    for (const char* call :
         {"varnock_one_time_scene_init()", "vk_tail_load()", "mow_rend_init()",
          "varnock_render_splash()", "varnock_final_cleanup()", "mow_rend_cleanup()"})
        EXPECT_TRUE(service_called(call)) << call;
    // The model renderer is set up last, once everything it draws with is.
    auto at = [](const char* call) {
        return std::find(service_calls.begin(), service_calls.end(), call) - service_calls.begin();
    };
    EXPECT_EQ(at("mow_rend_init()"), at("vk_tail_load()") + 1);
    // No configuration yet, a first start: written at start-up and again at
    // exit, and no error.
    const size_t not_found = debug.find("Could not find");
    ASSERT_NE(not_found, std::string::npos);
    EXPECT_EQ(debug.compare(debug.rfind('\n', not_found) + 1, 6, "NOTICE"), 0) << debug;
    // A name the log quotes is the system's, with "/", or the game's, with
    // "\\" as configured; never both.
    std::istringstream quoted(debug);
    for (std::string name; std::getline(quoted, name, '\'') && std::getline(quoted, name, '\'');)
        EXPECT_FALSE(name.find('/') != std::string::npos && name.find('\\') != std::string::npos)
            << name;
    std::istringstream all(debug);
    for (std::string line; std::getline(all, line);)
        EXPECT_FALSE(line.starts_with("ERROR") && (line.find("varnock.cfg") != std::string::npos ||
                                                   line.find("config file") != std::string::npos))
            << line;
    EXPECT_NE(here.file("varnock.cfg").find("2.200000" + std::string(36, ' ') + "//  Gamma "),
              std::string::npos);
    EXPECT_NE(here.file("varnock.cfg")
                  .find("0.000000" + std::string(36, ' ') + "//  game_globals.x_wind"),
              std::string::npos);
    EXPECT_EQ(win32_message_box_count(), 1) << "the session report of the pictures not found";
    EXPECT_EQ(d3d_live_objects(), 0);
}

// A windowed mode chosen with F2 sizes the window and goes into the
// configuration at exit; the next start opens the window at that size, with
// buffers of that size (no picture between bars).
TEST(WinMain, AWindowedModeChosenWithF2SizesTheWindowAndOutlivesARestart)
{
    static int frames = 0;
    static RECT client = {};
    static int32_t render_width = 0;
    static bool looked = false;
    auto run = [](DWORD (*clock)()) {
        start_program_test();
        frames = 0;
        client = {};
        render_width = 0;
        looked = false;
        platform_timer_set_source(clock);
        win32_message_box_script(1, IDOK);
        WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
        platform_timer_set_source(nullptr);
    };
    // Once: posting a message reads the clock again.
    auto look_and_close = [] {
        if (looked)
            return;
        looked = true;
        GetClientRect(d3dx_globals.hwnd, &client);
        render_width = d3dxframe_get_render_width();
        PostMessage(d3dx_globals.hwnd, WM_CLOSE, 0, 0);
    };
    InTempDir here;
    write_data_folders(here.dir);
    static void (*look)() = nullptr;
    look = look_and_close;
    run([]() -> DWORD {
        // A click opens the menu, where F2 opens the device dialog.
        if (++frames == 3)
            PostMessage(d3dx_globals.hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(320, 240));
        if (frames == 6) {
            dialog_script_begin();
            dialog_script_click(1002);
            dialog_script_click_item(1002, 3);  // 800 x 600 x 32
            dialog_script_click(IDOK);
            PostMessage(d3dx_globals.hwnd, WM_KEYDOWN, VK_F2, 0);
        }
        // Once the dialog's choice is taken (the frame clock runs while
        // the dialog is open too), or at the latest after 200 frames.
        if ((frames > 6 && d3dx_globals.device_index == 0 && d3dxframe_is_ready()) || frames == 200)
            look();
        return (DWORD)(frames * 20);
    });
    dialog_script_end();
    EXPECT_NE(here.file("debug.txt").find("Changing 3d environment."), std::string::npos);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(render_width, 800);
    std::string config = here.file("varnock.cfg");
    EXPECT_NE(config.find("800" + std::string(41, ' ') + "//  Windowed Width"), std::string::npos)
        << config;
    EXPECT_NE(config.find("600" + std::string(41, ' ') + "//  Windowed Height"), std::string::npos);

    run([]() -> DWORD {
        if (++frames == 3)
            look();
        return (DWORD)(frames * 20);
    });
    EXPECT_EQ(client.right, 800) << "the window opens at the mode";
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(render_width, 800);
    EXPECT_EQ(d3d_live_objects(), 0);
}

// The game brings its own dialogs: F1 in the menu of a started game opens
// the game's help, even where a dialog of that name was known before.
TEST(WinMain, TheStartedGameOpensItsOwnDialogs)
{
    start_program_test();
    static const platform_dialog_resource other = {0,       0, 0,       100, 50, "Not the game's",
                                                   nullptr, 8, nullptr, 0};
    platform_register_dialog("IDD_ABOUT", &other);
    InTempDir here;
    write_data_folders(here.dir);
    static int frames = 0;
    static bool closed = false;
    frames = 0;
    closed = false;
    platform_timer_set_source([]() -> DWORD {
        // A click opens the menu, where F1 opens the help; once it has been
        // shown (at the latest after 200 frames) the player closes the game,
        // once: posting a message reads the clock again.
        if (++frames == 3)
            PostMessage(d3dx_globals.hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(320, 240));
        if (frames == 6)
            PostMessage(d3dx_globals.hwnd, WM_KEYDOWN, VK_F1, 0);
        if (!closed && ((frames > 6 && dialog_shown_count() > 0) || frames >= 200)) {
            closed = true;
            PostMessage(d3dx_globals.hwnd, WM_CLOSE, 0, 0);
        }
        return (DWORD)(frames * 20);
    });
    dialog_script_begin();  // the help is closed at once
    win32_message_box_script(1, IDOK);
    EXPECT_EQ(WinMain(nullptr, nullptr, (char*)"", SW_SHOW), 0);
    platform_timer_set_source(nullptr);
    ASSERT_EQ(dialog_shown_count(), 1);
    EXPECT_STREQ(dialog_shown_caption(0), "About/Help");
    dialog_script_end();
}

TEST(WinMain, AnUnreadableConfigurationIsKeptBesideTheNewOne)
{
    start_program_test();
    InTempDir here;
    write_data_folders(here.dir);
    const std::string damaged = "21\n999\ne:\\my data\nnot a line of this file\n";
    here.dir.write("varnock.cfg", damaged);
    win32_message_box_script(1, IDOK);
    d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
    WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
    EXPECT_EQ(here.file("varnock.cfg.bad"), damaged);
    EXPECT_NE(here.file("varnock.cfg").find("//  [dxinput]"), std::string::npos);
    EXPECT_NE(here.file("debug.txt").find("varnock.cfg.bad'."), std::string::npos);
}

// The texts of the boxes the game showed.
std::vector<std::string> box_texts(void)
{
    std::vector<std::string> texts;
    for (int i = 0; i < win32_message_box_count(); ++i) {
        const char* text = nullptr;
        if (win32_message_box_get(i, nullptr, &text, nullptr, nullptr))
            texts.push_back(text);
    }
    return texts;
}

// Starts the game on a player's varnock.cfg kept in a dotfiles folder
// through a symbolic link, holding `text` (the whole file when `whole`, else
// after the game's own file, with Q as the run key, is written), with a
// device that cannot be made, so that the game ends at once. Whatever the
// file held, the link stays and no copy of it is set aside. The text of the
// linked file after the run.
std::string start_on_a_linked_file(const InTempDir& here, const std::string& text, bool whole)
{
    start_program_test();
    write_data_folders(here.dir);
    std::string file = text;
    if (!whole) {
        dxinput_key_bindings[4] = 0x10;
        EXPECT_EQ(write_edit_session_file("varnock"), 1);
        dxinput_reset();
        file = here.file("varnock.cfg");
        file.insert(file.find("//  [sound]\n") + 12, text);
        std::remove(here.dir.file("varnock.cfg").c_str());
    }
    here.dir.write("dotfiles/varnock.cfg", file);
    std::filesystem::create_symlink("dotfiles/varnock.cfg", here.dir.file("varnock.cfg"));
    win32_message_box_script(1, IDOK);
    d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
    WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(here.dir.file("varnock.cfg"), error),
              "dotfiles/varnock.cfg");
    EXPECT_FALSE(std::filesystem::exists(here.dir.file("varnock.cfg.bad")));
    EXPECT_FALSE(std::filesystem::exists(here.dir.file("dotfiles/varnock.cfg.bad")));
    return here.file("dotfiles/varnock.cfg");
}

// A file read with warnings (here a line of a setting a later version no
// longer has) is the player's file still: it stays where and what it is, a
// link stays a link, and the file it names takes the session's settings.
TEST(WinMain, AFileReadWithWarningsStaysThePlayersAndTakesTheSettings)
{
    InTempDir here;
    const std::string settings = start_on_a_linked_file(
        here, "1                                           //  enable_eax\n", false);
    EXPECT_EQ(settings.find("enable_eax"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Q" + std::string(43, ' ') + "//  run_key"), std::string::npos)
        << settings;
    const std::string debug = here.file("debug.txt");
    EXPECT_NE(debug.find("names no setting of its section (enable_eax): it is passed over."),
              std::string::npos)
        << debug;
    EXPECT_EQ(debug.find("Unable to read or write config file."), std::string::npos) << debug;
}

// A linked file that cannot be read is left as it is, link and target, as a
// read-only one is; the log and the session report say that the settings
// were not saved.
TEST(WinMain, AnUnreadableLinkedFileIsLeftAsItIs)
{
    InTempDir here;
    const std::string damaged = "21\n999\ne:\\my data\n";
    EXPECT_EQ(start_on_a_linked_file(here, damaged, true), damaged);
    EXPECT_NE(here.file("debug.txt")
                  .find("is a symbolic link: it is left as it is, and the settings will not be "
                        "saved."),
              std::string::npos);
    const std::vector<std::string> boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].ends_with("The settings were not saved.")) << boxes[0];
}

// The boxes that told of missing or unreadable data, as "caption: text",
// each checked to stand over the game's window.
std::vector<std::string> missing_data_boxes(void)
{
    std::vector<std::string> boxes;
    for (int i = 0; i < win32_message_box_count(); ++i) {
        HWND owner = nullptr;
        const char *text = nullptr, *caption = nullptr;
        if (win32_message_box_get(i, &owner, &text, &caption, nullptr) &&
            (std::string(caption) == "Game Data Not Found" ||
             std::string(caption) == "Game Data Cannot Be Read")) {
            boxes.push_back(std::string(caption) + ": " + text);
            EXPECT_NE(owner, nullptr) << "over the game's window";
        }
    }
    return boxes;
}

// A game that went on without its data would run frames until it was
// closed: a few frames in, it is.
int frames_gone_on = 0;
void close_if_it_goes_on(void)
{
    frames_gone_on = 0;
    platform_timer_set_source([]() -> DWORD {
        if (++frames_gone_on == 5)
            PostMessage(d3dx_globals.hwnd, WM_CLOSE, 0, 0);
        return (DWORD)(frames_gone_on * 20);
    });
}

// Started where the game's data is not, the game says once, on stderr and in
// a box over its window, which data directory it did not find and where it
// looked, and ends with a code that says it failed. It writes nothing in a
// folder that is not its own: no log, no configuration (not even over a file
// it cannot read), and what was there stays as it was. What it logged goes
// to stderr.
TEST(WinMain, WithoutItsDataTheGameSaysWhereItLookedAndEndsWritingNothing)
{
    struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"an empty folder", {}},
        {"a folder of other files",
         {{"varnock.cfg", "[another program's settings]\nvolume = 3\n"},
          {"debug.txt", "another program's log\n"},
          {"drive_c/data/readme.txt", "not the game's\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_program_test();
        InTempDir here;
        for (const auto& [name, bytes] : c.files)
            here.dir.write(name, bytes);
        const auto before = files_below(here.dir.path());
        win32_message_box_script(1, IDOK);
        close_if_it_goes_on();
        testing::internal::CaptureStderr();
        int result = WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
        std::string said = testing::internal::GetCapturedStderr();
        platform_timer_set_source(nullptr);
        EXPECT_EQ(result, -1) << "the code of a start that failed";
        EXPECT_EQ(files_below(here.dir.path()), before);

        std::vector<std::string> boxes = missing_data_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Game Data Not Found: ", 0), 0u) << boxes[0];
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_NE(boxes[0].find(std::string("\n") + cwd + "/drive_c/data/win/entity\n"),
                  std::string::npos)
            << "the folder from the root: " << boxes[0];
        EXPECT_TRUE(boxes[0].ends_with("\n\nThe game ends now.")) << boxes[0];

        const std::string line = "The data directory 'c:\\data\\win\\entity' was not found; the "
                                 "game looked for it at '";
        size_t at = said.find("varnock: the data directory 'c:\\data\\win\\entity' was not found");
        EXPECT_EQ(at, 0u) << said;
        // Then the log of the run, which reached no file.
        size_t logged = said.find("ERROR   ");
        ASSERT_NE(logged, std::string::npos) << said;
        EXPECT_NE(said.find("NOTICE  "), std::string::npos) << said;
        EXPECT_NE(said.find("): Varnock - starting up....\n"), std::string::npos) << said;
        size_t error = said.find("): " + line);
        ASSERT_NE(error, std::string::npos) << said;
        EXPECT_EQ(said.find(line, error + line.size()), std::string::npos) << "logged once";
        EXPECT_NE(said.find("drive_c/data/win/entity'.\n", error), std::string::npos);
        EXPECT_FALSE(service_called("varnock_one_time_scene_init()")) << "the game does not go on";
        EXPECT_EQ(d3d_live_objects(), 0);
        EXPECT_FALSE(IsWindow(d3dx_globals.hwnd)) << "the window went with the box";
    }

    // With its data the game starts as ever: nothing said, no box, its log.
    start_program_test();
    InTempDir here;
    write_data_folders(here.dir);
    win32_message_box_script(1, IDOK);
    d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
    testing::internal::CaptureStderr();
    WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("data directory"), std::string::npos) << said;
    EXPECT_TRUE(missing_data_boxes().empty());
    EXPECT_EQ(here.file("debug.txt").find("data directory"), std::string::npos);
    EXPECT_NE(here.file("debug.txt").find("Varnock - exiting...."), std::string::npos);
}

// A data folder that is there but may not be read (mode 000), or that lies in
// one such, is not called missing: the game says it cannot be read, and ends
// as without its data. Root reads such folders all the same, so there the
// denial is also injected.
TEST(WinMain, AnUnreadableDataFolderIsSaidToBeUnreadable)
{
    for (const char* denied : {"drive_c/data/win/entity", "drive_c/data/win"}) {
        SCOPED_TRACE(denied);
        start_program_test();
        InTempDir here;
        write_data_folders(here.dir);
        ASSERT_EQ(chmod(denied, 0), 0);
        if (geteuid() == 0) {
            char host[1024];
            ASSERT_TRUE(platform_resolve_path(std::string(denied) == "drive_c/data/win"
                                                  ? "c:\\data\\win"
                                                  : "c:\\data\\win\\entity",
                                              host, sizeof host));
            path_test_deny_access(host, EACCES);
        }
        win32_message_box_script(1, IDOK);
        close_if_it_goes_on();
        testing::internal::CaptureStderr();
        int result = WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
        std::string said = testing::internal::GetCapturedStderr();
        platform_timer_set_source(nullptr);
        path_test_deny_access(nullptr, 0);
        ASSERT_EQ(chmod(denied, 0755), 0);
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(std::ifstream("debug.txt").good()) << "nothing is written";
        EXPECT_FALSE(std::ifstream("varnock.cfg").good()) << "nothing is written";
        EXPECT_EQ(said.find("was not found"), std::string::npos) << said;
        EXPECT_EQ(said.find("varnock: the data directory 'c:\\data\\win\\entity' at '"), 0u)
            << said;
        EXPECT_NE(said.find("' cannot be read: Permission denied\n"), std::string::npos) << said;
        const std::string line = "): The data directory 'c:\\data\\win\\entity' at '";
        size_t at = said.find(line);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find("drive_c/data/win/entity' cannot be read: Permission denied.", at),
                  std::string::npos)
            << said;
        std::vector<std::string> boxes = missing_data_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Game Data Cannot Be Read: ", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("cannot be read: Permission denied"), std::string::npos)
            << boxes[0];
        EXPECT_EQ(boxes[0].find("was not found"), std::string::npos) << boxes[0];
        EXPECT_TRUE(boxes[0].ends_with("\n\nThe game ends now.")) << boxes[0];
    }
}

// The start takes from the bitmap folder the textures keyed on black and
// the folder the textures come back from when the device loses them, and
// turns the sound on as the settings say.
TEST(WinMain, TheStartSetsUpTexturesAndSoundFromTheSettings)
{
    for (int32_t sound : {1, 0}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        test_reset_state();
        LogCapture log;
        TempDir dir;
        dir.write("bitmap/transtex.ttw", "47\n101\nGlass\nend_of_entries\n");
        dir.write("bitmap/glass.tga", tga_image(1, 1, 24, false, 0x20, {0xFF405060}));
        std::strcpy(game_globals.bitmaps_pathname, dir.file("bitmap").c_str());
        game_globals.sound_enable = sound;
        HWND window = test_make_window(winmain_class_name, winmain_splash_wnd_proc);
        ASSERT_NE(window, nullptr);
        d3dxframe_set_hwnd(window);
        ASSERT_EQ(winmain_initialize(nullptr, window), 1);
        EXPECT_EQ(service_called("sound_set_enabled()"), sound == 1);
        EXPECT_TRUE(service_called("sound_init()"));

        char name[] = "glass";
        texture_container* glass = d3dtextr_load_texture(name, game_globals.bitmaps_pathname,
                                                         nullptr);
        ASSERT_NE(glass, nullptr);
        EXPECT_EQ(glass->texture_container_transparent, 1);
        log.clear();
        d3d_inject("Context.UpdateFrame", DDERR_SURFACELOST, 0, 1);
        d3dxframe_update_frame(0);
        EXPECT_TRUE(log.contains("d3dtextr_restore_all_textures called."));
        ASSERT_NE(glass->texture_container_surface, nullptr);
        EXPECT_EQ(surface_pixels(glass->texture_container_surface), Pixels{0xFF405060});
        EXPECT_TRUE(log.errors().empty());
        d3dtextr_cleanup();
        d3dxframe_unitialize();
        win32_reset();
    }
}

// A window class of the game's name that is not the game's (another copy's,
// say) leaves the game no window: it says so and ends with a failure.
TEST(WinMain, AWindowClassThatCannotBeRegisteredEndsTheProgram)
{
    start_program_test();
    InTempDir here;
    write_data_folders(here.dir);
    WNDCLASS taken = {};
    taken.lpfnWndProc = DefWindowProc;
    taken.lpszClassName = winmain_class_name;
    ASSERT_NE(RegisterClass(&taken), 0);
    win32_message_box_script(1, IDOK);
    close_if_it_goes_on();
    EXPECT_EQ(WinMain(nullptr, nullptr, (char*)"", SW_SHOW), -1);
    platform_timer_set_source(nullptr);
    debug_close();
    EXPECT_NE(here.file("debug.txt").find("Unable to RegisterClass."), std::string::npos);
    EXPECT_FALSE(service_called("varnock_one_time_scene_init()")) << "the game does not go on";
    UnregisterClass(winmain_class_name, nullptr);
}

// A device that cannot be made ends the program in order, with a code that
// says it failed. Where the graphics driver lacks the OpenGL the device draws
// with, the player learns so where he looks, on stderr and in a box over the
// window, with what the driver offers. That box stands for the session's
// report, which counts nothing logged before it (the failed start's errors,
// the warning of the missing transparent-texture list) but still tells of an
// error after it.
TEST(WinMain, AFrameLayerThatCannotStartEndsTheProgram)
{
    const std::string needs = "The game needs OpenGL 3.3 to draw.\n\nThe graphics driver offers ";
    const struct {
        const char* name;
        bool driver_short;  // else the creation fails for another reason
        const char* version;
        const char* renderer;
        bool error_after;  // an error logged after the box, at the clean-up
        const char* said;  // on stderr, "" nothing
        std::vector<std::string> boxes;
    } cases[] = {
        {"another failure",
         false,
         nullptr,
         nullptr,
         false,
         "",
         {"Error During Session: There were 6 errors during this session.  Check the debug "
          "file."}},
        {"a driver of OpenGL 3.0",
         true,
         "3.0 Mesa 22.3.6",
         "llvmpipe (LLVM 15.0.6, 256 bits)",
         false,
         "varnock: the game needs OpenGL 3.3; the graphics driver offers OpenGL 3.0 Mesa 22.3.6 "
         "on llvmpipe (LLVM 15.0.6, 256 bits)\n",
         {"OpenGL 3.3 Not Available: " + needs +
          "OpenGL 3.0 Mesa 22.3.6\non llvmpipe (LLVM 15.0.6, 256 bits).\n\nThe game ends now."}},
        {"a driver without OpenGL",
         true,
         nullptr,
         "no GLX on this display",
         false,
         "varnock: the game needs OpenGL 3.3; the graphics driver offers no OpenGL\n",
         {"OpenGL 3.3 Not Available: " + needs + "no OpenGL.\n\nThe game ends now."}},
        {"an error after the box",
         true,
         "2.1",
         "a card",
         true,
         "varnock: the game needs OpenGL 3.3; the graphics driver offers OpenGL 2.1 on a card\n",
         {"OpenGL 3.3 Not Available: " + needs + "OpenGL 2.1\non a card.\n\nThe game ends now.",
          "Error During Session: There was an error during this session.  Check the debug "
          "file."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_program_test();
        InTempDir here;
        write_data_folders(here.dir);
        // A configuration to start from, as a failed start writes it, so
        // that the errors counted are the failed start's own.
        win32_message_box_script(1, IDOK);
        d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
        WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
        start_program_test();
        win32_message_box_script(1, IDOK);
        if (c.driver_short)
            d3d_record_driver_falls_short(c.version, c.renderer);
        else
            d3d_inject("D3DXCreateContextEx", D3DXERR_NODIRECT3DDEVICEAVAILABLE, 0, 2);
        if (c.error_after)
            service_double_host.on_call = [](const std::string& call) {
                if (call == "varnock_final_cleanup()")
                    LOG_ERROR("%s", "An error after the box.\n");
            };
        testing::internal::CaptureStderr();
        int result = WinMain(nullptr, nullptr, (char*)"", SW_SHOW);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(said, c.said);
        std::vector<std::string> boxes;
        for (int i = 0; i < win32_message_box_count(); ++i) {
            HWND owner = nullptr;
            const char *text = nullptr, *caption = nullptr;
            ASSERT_TRUE(win32_message_box_get(i, &owner, &text, &caption, nullptr));
            boxes.push_back(std::string(caption) + ": " + text);
            if (i == 0 && c.driver_short) {
                EXPECT_EQ(owner, d3dx_globals.hwnd) << "over the game's window";
            }
        }
        EXPECT_EQ(boxes, c.boxes) << here.file("debug.txt");
        std::string debug = here.file("debug.txt");
        size_t driver = debug.find("No OpenGL 3.3 context: ");
        size_t retried = debug.find("Failed D3DXCreateContextEx - retrying with default values.");
        size_t failed = debug.find("Failed to initialize D3DX.");
        size_t reported = debug.find("winmain_initialize failed.");
        size_t exiting = debug.find("Varnock - exiting....");
        EXPECT_EQ(driver != std::string::npos, c.driver_short) << debug;
        if (c.driver_short) {
            EXPECT_LT(driver, retried) << debug;
        }
        EXPECT_TRUE(retried < failed && failed < reported && reported < exiting &&
                    exiting != std::string::npos)
            << debug;
        EXPECT_EQ(d3d_live_objects(), 0);
    }
}

}  // namespace
