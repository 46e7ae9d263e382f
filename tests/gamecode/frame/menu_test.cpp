#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d3dtextr_dx7.h"
#include "d3dutil.h"
#include "d3dxframe.h"
#include "gameglobals.h"
#include "heap.h"
#include "menu.h"
#include "platform/d3d_record.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "runtime_services.h"
#include "service_doubles.h"
#include "test_support.h"
#include "texture_container.h"
#include "winmain2.h"
#include "world_services.h"

namespace {

// What the screen's callback was asked to do.
std::vector<int32_t> activated;
void record_activation(int32_t button_id)
{
    activated.push_back(button_id);
}

// The middle of a button, in the window's client pixels at 640 x 480.
LPARAM middle_of(int32_t id, int scale = 1)
{
    const menu_visual* v = menu_screens[0].buttons[id].normal;
    return MAKELPARAM((v->left + v->right) / 2 * scale, (v->top + v->bottom) / 2 * scale);
}

int32_t selected_id()
{
    return menu_screens[0].selected ? menu_screens[0].selected->id : -1;
}

// The menu built over the demo's names, every picture a 2 x 2 image but
// "exit_hi", which is missing; the window and device on the recording
// back-end.
class Menu : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        activated.clear();
        log = std::make_unique<LogCapture>();
        ImageBytes tga;
        tga.raw(std::string("\0\0\2\0\0\0\0\0\0\0\0\0", 12)).half(2).half(2).raw("\x20\x28");
        for (int i = 0; i < 4; ++i)
            tga.word(0xFF8040C0);
        std::vector<std::string> names = {"menu background", "splash_screen"};
        for (const char* name : menu_button_textures) {
            names.push_back(name);
            names.push_back(std::string(name) + "_hi");
        }
        for (const std::string& name : names)
            if (name != "exit_hi")
                bitmaps.write("bitmap/" + name + ".tga", tga.bytes());
        strcpy(game_globals.bitmaps_pathname, bitmaps.file("bitmap").c_str());

        window = test_open_game_window(winmain_class_name, winmain_splash_wnd_proc);
        ASSERT_NE(window, nullptr);
        winmain_set_game_state(GAME_MODE_MENU);
        menu_build_main_menu();
    }
    void TearDown() override
    {
        menu_free_all_screens();
        varnock_final_cleanup();
        d3dxframe_unitialize();
        win32_reset();
    }
    // Takes the callback over, so activation records instead of acting.
    void record() { menu_screens[0].activate_button = record_activation; }

    TempDir bitmaps;
    HWND window = nullptr;
    std::unique_ptr<LogCapture> log;
};

TEST_F(Menu, TheMainScreenHasSixButtonsAndTheFirstIsHighlighted)
{
    const menu_screen& screen = menu_screens[0];
    ASSERT_EQ(screen.num_buttons, 6);
    ASSERT_NE(screen.background, nullptr);
    EXPECT_EQ(screen.background->right, 639);
    EXPECT_EQ(screen.background->bottom, 479);
    const int32_t rects[6][4] = {{41, 106, 145, 136}, {41, 156, 230, 188}, {41, 205, 285, 238},
                                 {40, 255, 291, 287}, {39, 305, 288, 338}, {41, 406, 95, 434}};
    for (int32_t id = 0; id < 6; ++id) {
        const menu_button& button = screen.buttons[id];
        EXPECT_EQ(button.id, id);
        const int32_t got[4] = {button.normal->left, button.normal->top, button.normal->right,
                                button.normal->bottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], rects[id][i]) << "button " << id;
        EXPECT_EQ(button.highlight->left, button.normal->left);
        EXPECT_EQ(button.normal->shown, id == 0 ? 0 : 1) << "button " << id;
        EXPECT_EQ(button.highlight->shown, id == 0 ? 1 : 0) << "button " << id;
    }
    EXPECT_EQ(selected_id(), 0);
    // Each picture counted by the cache and the menu; names given as
    // constants stay as they are (the loader gets copies to lower-case).
    ASSERT_NE(screen.background->texture, nullptr);
    EXPECT_EQ(screen.background->texture->texture_container_ref_cnt, 2);
    EXPECT_STREQ(menu_background_texture, "Menu background");
    EXPECT_EQ(screen.buttons[5].highlight->texture, nullptr);
    EXPECT_EQ(log->errors().back(), "Unable to d3dtextr_load_texture exit_hi.");
}

TEST_F(Menu, UpAndDownMoveTheHighlightRoundAndEnterActivates)
{
    record();
    struct {
        std::vector<WORD> keys;
        int32_t selected;
    } cases[] = {
        {{VK_UP}, 5},    // from the first to exit
        {{VK_DOWN}, 0},  // and round again
        {{VK_DOWN, VK_DOWN, VK_DOWN}, 3},
        {{VK_UP, VK_LEFT, 'A'}, 2},  // other keys do nothing
    };
    for (const auto& c : cases) {
        for (WORD key : c.keys) {
            const bool menu_key = key == VK_UP || key == VK_DOWN;
            EXPECT_EQ(menu_handle_message(WM_KEYDOWN, key, 0), menu_key ? 1 : 0) << key;
        }
        EXPECT_EQ(selected_id(), c.selected);
        for (int32_t id = 0; id < 6; ++id)
            EXPECT_EQ(menu_screens[0].buttons[id].highlight->shown, id == c.selected ? 1 : 0);
    }
    EXPECT_EQ(menu_handle_message(WM_KEYDOWN, VK_RETURN, 0), 1);
    EXPECT_EQ(activated, std::vector<int32_t>{2});
}

TEST_F(Menu, ThePointerSelectsWhatItHoversAndAClickActivatesOnlyTheSelection)
{
    record();
    EXPECT_EQ(menu_handle_message(WM_MOUSEMOVE, 0, middle_of(3)), 1);
    EXPECT_EQ(selected_id(), 3);
    EXPECT_EQ(menu_handle_message(WM_MOUSEMOVE, 0, MAKELPARAM(600, 20)), 0) << "over no button";
    EXPECT_EQ(selected_id(), 3);
    // A click over another button the pointer did not hover does nothing.
    EXPECT_EQ(menu_handle_message(WM_LBUTTONDOWN, MK_LBUTTON, middle_of(1)), 0);
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(menu_handle_message(WM_LBUTTONDOWN, MK_LBUTTON, middle_of(3)), 1);
    // Hovering, then Enter.
    menu_handle_message(WM_MOUSEMOVE, 0, middle_of(4));
    menu_handle_message(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(activated, (std::vector<int32_t>{3, 4}));
    // Edges belong to the rectangle.
    const menu_visual* exit = menu_screens[0].buttons[5].normal;
    EXPECT_TRUE(menu_point_in_rect(exit->left, exit->top, exit));
    EXPECT_TRUE(menu_point_in_rect(exit->right, exit->bottom, exit));
    EXPECT_FALSE(menu_point_in_rect(exit->right + 1, exit->bottom, exit));
}

TEST_F(Menu, PointerPositionsAreScaledToTheScreenAndKeptInsideIt)
{
    // The buffers keep their size; the picture fills the larger window.
    SetWindowPos(window, nullptr, 0, 0, 1280, 960, SWP_NOMOVE);
    ASSERT_EQ(d3dxframe_get_render_width(), 640);
    menu_handle_message(WM_MOUSEMOVE, 0, middle_of(2, 2));
    EXPECT_EQ(selected_id(), 2);
    // Left of and below the window (the mouse held by the window): the edge
    // of the screen, where no button is.
    menu_handle_message(WM_MOUSEMOVE, 0, MAKELPARAM(-40, 5000));
    EXPECT_EQ(selected_id(), 2);
    // The window's last column and row, and right of and below it: the
    // screen's last pixel, which a button in that corner covers.
    menu_free_button(&menu_screens[0].buttons[5]);
    ASSERT_EQ(menu_init_button(&menu_screens[0], 5, 600, 440, 39, 39, "exit", "exit_hi", 0), 1);
    for (LPARAM corner : {MAKELPARAM(1279, 959), MAKELPARAM(3000, 2000)}) {
        menu_handle_message(WM_MOUSEMOVE, 0, middle_of(2, 2));
        menu_handle_message(WM_MOUSEMOVE, 0, corner);
        EXPECT_EQ(selected_id(), 5) << LOWORD(corner) << "," << HIWORD(corner);
    }
    menu_handle_message(WM_MOUSEMOVE, 0, middle_of(2, 2));
    // No render size (a minimised window): nothing to scale by, so the
    // pointer neither chooses nor clicks, even over a button that covers the
    // screen's corner.
    record();
    menu_free_button(&menu_screens[0].buttons[0]);
    ASSERT_EQ(menu_init_button(&menu_screens[0], 0, 0, 0, 100, 100, "prologue", "prologue_hi", 0),
              1);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE);
    EXPECT_EQ(menu_handle_message(WM_MOUSEMOVE, 0, middle_of(4)), 0);
    EXPECT_EQ(menu_handle_message(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)), 0);
    EXPECT_EQ(selected_id(), 2);
    menu_handle_message(WM_KEYDOWN, VK_UP, 0);
    menu_handle_message(WM_KEYDOWN, VK_UP, 0);
    ASSERT_EQ(selected_id(), 0);
    EXPECT_EQ(menu_handle_message(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)), 0);
    EXPECT_TRUE(activated.empty());
}

// Buffers of another shape than the window (a 1000 x 500 mode, and the
// window resized to 640 x 480 since): the picture shows at 640 x 320 between
// bars, and the pointer takes the button drawn under it.
TEST_F(Menu, APictureOfAnotherSizeTakesThePointerWhereItShows)
{
    d3dxframe_unitialize();
    d3dx_globals.windowed_width = 1000;
    d3dx_globals.windowed_height = 500;
    ASSERT_EQ(d3dxframe_initialize(window), S_OK);
    ASSERT_EQ(d3dxframe_get_render_width(), 1000);
    ASSERT_EQ(d3dxframe_get_render_height(), 500);
    for (int32_t id : {4, 1}) {
        const menu_visual* v = menu_screens[0].buttons[id].normal;
        int32_t x = (v->left + v->right) / 2, y = (v->top + v->bottom) / 2;
        menu_handle_message(WM_MOUSEMOVE, 0, MAKELPARAM(x, 80 + y * 2 / 3));
        EXPECT_EQ(selected_id(), id);
    }
    // Where the unscaled window would have a button, the picture has none.
    menu_handle_message(WM_MOUSEMOVE, 0, middle_of(4));
    EXPECT_EQ(selected_id(), 1);
}

TEST_F(Menu, EscReturnsToTheGameItCameFromAndPutsTheSelectionFirst)
{
    struct {
        int32_t from;
        int32_t state_after;
    } cases[] = {
        {GAME_MODE_SPLASH, GAME_MODE_MENU},
        {GAME_MODE_EXPLORATION, GAME_MODE_EXPLORATION},
        {GAME_MODE_CAMERA_LOOK, GAME_MODE_CAMERA_LOOK},
    };
    for (const auto& c : cases) {
        winmain_set_game_state(c.from);
        winmain_set_game_state(GAME_MODE_MENU);
        menu_handle_message(WM_KEYDOWN, VK_UP, 0);
        int cursor = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        // Other commands and messages mean nothing to the menu.
        EXPECT_EQ(menu_handle_message(WM_COMMAND, MAKEWPARAM(IDM_HELP, 1), 0), 0);
        EXPECT_EQ(menu_handle_message(WM_KEYUP, VK_UP, 0), 0);
        EXPECT_EQ(selected_id(), 5);
        EXPECT_EQ(menu_handle_message(WM_COMMAND, MAKEWPARAM(IDM_EXIT, 1), 0), 1);
        EXPECT_EQ(game_globals.game_state, c.state_after) << "from " << c.from;
        EXPECT_EQ(selected_id(), 0);
        int hidden = c.state_after == GAME_MODE_MENU ? 0 : 1;
        EXPECT_EQ(ShowCursor(TRUE) - 1, cursor - hidden) << "from " << c.from;
        ShowCursor(FALSE);
    }
}

// Esc highlights the first button, even the only one of a screen whose
// button was made without its highlight.
TEST_F(Menu, EscHighlightsTheOnlyButtonOfAScreen)
{
    menu_free_all_screens();
    ASSERT_EQ(
        menu_init_screen(&menu_screens[0], record_activation, "splash_screen", 0, 0, 639, 479, 1),
        1);
    ASSERT_EQ(menu_init_button(&menu_screens[0], 0, 41, 106, 104, 30, "prologue", "prologue_hi", 0),
              1);
    ASSERT_EQ(menu_screens[0].buttons[0].highlight->shown, 0);
    EXPECT_EQ(menu_handle_message(WM_COMMAND, IDM_EXIT, 0), 1);
    EXPECT_EQ(menu_screens[0].buttons[0].highlight->shown, 1);
    EXPECT_EQ(menu_screens[0].buttons[0].normal->shown, 0);
}

TEST_F(Menu, ScreensNeverBuiltAreSkipped)
{
    // Set to a screen never built, the menu still shows and answers screen 0.
    game_globals.menu_screen = 3;
    int draws = d3d_recorded_draw_count();
    EXPECT_EQ(menu_draw_current(), 1);
    EXPECT_EQ(d3d_recorded_draw_count() - draws, 7);
    menu_handle_message(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(selected_id(), 1);
    menu_handle_message(WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(game_globals.menu_screen, 0);
    // A screen that was built is shown; without buttons nothing is selected
    // on it, none can be set up, and keys mean nothing there.
    log->clear();
    EXPECT_EQ(menu_init_screen(&menu_screens[1], record_activation, "prologue", 0, 0, 639, 479, 0),
              1);
    EXPECT_TRUE(log->errors().empty());
    EXPECT_EQ(menu_screens[1].selected, nullptr);
    EXPECT_EQ(menu_init_button(&menu_screens[1], 0, 0, 0, 10, 10, "prologue", "prologue_hi", 0), 0);
    game_globals.menu_screen = 1;
    draws = d3d_recorded_draw_count();
    EXPECT_EQ(menu_draw_current(), 1);
    EXPECT_EQ(d3d_recorded_draw_count() - draws, 1) << "its picture alone";
    for (WPARAM key : {VK_DOWN, VK_UP, VK_RETURN})
        EXPECT_EQ(menu_handle_message(WM_KEYDOWN, key, 0), 0) << key;
    EXPECT_TRUE(activated.empty());
}

// Memory that runs out while a screen is made leaves a screen without what
// could not be had: no picture, or no buttons (and then it says it failed),
// and nothing held.
TEST_F(Menu, EachFailingAllocationOfAScreenKeepsNothing)
{
    EXPECT_GT(heap_failure_sweep([] {
                  menu_screen screen = {};
                  const int made = menu_init_screen(&screen, record_activation, "splash_screen", 0,
                                                    0, 639, 479, 3);
                  EXPECT_EQ(made, screen.buttons ? 1 : 0);
                  EXPECT_EQ(screen.num_buttons, screen.buttons ? 3 : 0);
                  EXPECT_EQ(screen.selected, screen.buttons);
                  const bool whole = made && screen.background && screen.background->texture;
                  menu_free_screen(&screen);
                  d3dtextr_clean_texture_container_list();
                  return whole;
              }),
              1);
}

// A screen's buttons are empty until each is set up: nothing is drawn or// A screen's buttons are empty until each is set up: nothing is drawn or
// freed for the others.
TEST_F(Menu, AScreensButtonsAreEmptyUntilSetUp)
{
    menu_free_all_screens();
    ASSERT_EQ(
        menu_init_screen(&menu_screens[0], record_activation, "splash_screen", 0, 0, 639, 479, 4),
        1);
    for (int32_t id = 0; id < 4; ++id) {
        EXPECT_EQ(menu_screens[0].buttons[id].id, 0);
        EXPECT_EQ(menu_screens[0].buttons[id].normal, nullptr);
        EXPECT_EQ(menu_screens[0].buttons[id].highlight, nullptr);
    }
    ASSERT_EQ(menu_init_button(&menu_screens[0], 2, 41, 106, 104, 30, "prologue", "prologue_hi", 0),
              1);
    int draws = d3d_recorded_draw_count();
    EXPECT_EQ(menu_draw_current(), 1);
    EXPECT_EQ(d3d_recorded_draw_count() - draws, 2) << "the picture and the one button";
    menu_free_all_screens();
    EXPECT_EQ(d3dtextr_clean_texture_container_list(), 1);
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr);
}

TEST_F(Menu, AFrameDrawsThePictureAndEveryShownButtonInOneScene)
{
    d3d_record_start();
    log->clear();
    int draws = d3d_recorded_draw_count();
    EXPECT_EQ(menu_draw_current(), 1);
    EXPECT_EQ(d3d_record_count_of("Device.BeginScene"), 1);
    EXPECT_EQ(d3d_record_count_of("Device.EndScene"), 1);
    EXPECT_EQ(d3d_recorded_draw_count() - draws, 7);
    const d3d_recorded_draw* last = d3d_recorded_last_draw();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->texture0,
              menu_screens[0].buttons[5].normal->texture->texture_container_surface);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(last->vertices[i].diffuse, 0xFFFFFFFFu);
    // The highlighted exit has no picture: an untextured quad.
    menu_handle_message(WM_KEYDOWN, VK_UP, 0);
    menu_draw_current();
    EXPECT_EQ(d3d_recorded_last_draw()->texture0, nullptr);
    EXPECT_TRUE(log->errors().empty());
}

// A scene the device will not begin or end is no frame drawn.
TEST_F(Menu, ASceneThatCannotBeginOrEndIsNoMenuDrawn)
{
    d3d_inject("Device.BeginScene", DDERR_SURFACELOST, 0, 1);
    const int draws = d3d_recorded_draw_count();
    EXPECT_EQ(menu_draw_current(), 0);
    EXPECT_EQ(d3d_recorded_draw_count(), draws);
    d3d_inject("Device.EndScene", DDERR_SURFACELOST, 0, 1);
    log->clear();
    EXPECT_EQ(menu_draw_current(), 0);
    EXPECT_TRUE(log->contains("Unable to EndScene."));
}

// Building the menu again (each return to the start) holds each picture
// once, as the first build did.
TEST_F(Menu, BuildingTheMenuAgainHoldsEachPictureOnce)
{
    const int64_t blocks = heap_live_blocks();
    menu_build_main_menu();
    EXPECT_EQ(heap_live_blocks(), blocks);
    EXPECT_EQ(menu_screens[0].background->texture->texture_container_ref_cnt, 2);
}

// The screen is drawn as the level's screens are: from no texture on stage
// 0, the identity world and the camera's view.
TEST_F(Menu, AFrameStartsFromNoTextureTheIdentityWorldAndTheCameraView)
{
    d3dutil_set_identity_matrix(&game_globals.view_matrix);
    game_globals.view_matrix.m[3][2] = 5.0f;
    game_globals.world_matrix.m[3][0] = 9.0f;
    ASSERT_EQ(d3dxframe_set_world_transform(&game_globals.world_matrix), 1);  // a level's last
    d3d_record_start();
    ASSERT_EQ(menu_draw_current(), 1);
    const int begin = d3d_record_find("Device.BeginScene", 0);
    ASSERT_GE(begin, 0);
    EXPECT_EQ(d3d_record_find("Device.SetTexture", begin),
              d3d_record_find("Device.SetTexture 0 none", begin));
    EXPECT_LT(d3d_record_find("Device.SetTexture", begin),
              d3d_record_find("Device.DrawPrimitive", begin));
    win_matrix44 world = {}, identity = {};
    d3dutil_set_identity_matrix(&identity);
    ASSERT_EQ(d3dxframe_get_world_transform(&world), 1);
    EXPECT_EQ(std::memcmp(&world, &identity, sizeof world), 0);
    EXPECT_EQ(std::memcmp(&game_globals.world_matrix, &identity, sizeof identity), 0);
    D3DMATRIX view = {};
    ASSERT_EQ(d3dx_globals.device->GetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
    EXPECT_EQ(view.m[3][2], 5.0f);
}

TEST_F(Menu, AnEpisodeButtonClearsTheLevelAndStartsItsScript)
{
    // In full screen the level takes the pointer away.
    ASSERT_EQ(d3dxframe_toggle_fullscreen(), 1);
    const int cursor = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    int presents = d3d_recorded_present_count();
    // What the level left: its player and his things, a close-up, the item
    // list, a held action, a parked entity.
    win_entity left_behind = {};
    game_globals.player_character = &left_behind;
    game_globals.current_weapon = &left_behind;
    game_globals.current_item = &left_behind;
    game_globals.display_closeup = 1;
    game_globals.browse_mode = 1;
    game_globals.action_button_pressed = 1;
    game_globals.parked_child_list = &left_behind;
    game_globals.parked_child_list_size = 3;
    game_globals.parked_entity_flag = 1;
    game_globals.parked_acceleration = {2.0f, 3.0f, 4.0f};
    menu_handle_message(WM_KEYDOWN, VK_DOWN, 0);
    log->clear();
    menu_handle_message(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(game_globals.game_state, GAME_MODE_EXPLORATION);
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor - 1);
    ShowCursor(FALSE);
    EXPECT_EQ(game_globals.player_character, nullptr);
    EXPECT_EQ(game_globals.current_weapon, nullptr);
    EXPECT_EQ(game_globals.current_item, nullptr);
    EXPECT_EQ(game_globals.display_closeup, 0);
    EXPECT_EQ(game_globals.browse_mode, 0);
    EXPECT_EQ(game_globals.action_button_pressed, 0);
    EXPECT_EQ(game_globals.parked_child_list, nullptr);
    EXPECT_EQ(game_globals.parked_child_list_size, 0);
    EXPECT_EQ(game_globals.parked_entity_flag, 0);
    EXPECT_EQ(game_globals.parked_acceleration.x, 0.0f);
    EXPECT_EQ(game_globals.parked_acceleration.y, 1.0f);
    EXPECT_EQ(game_globals.parked_acceleration.z, 0.0f);
    EXPECT_TRUE(service_called("script_cleanup_script_list()"));
    EXPECT_TRUE(service_called("entity_unload_all(1)"));
    EXPECT_TRUE(service_called("varnock_set_action_button_script(none)"));
    EXPECT_TRUE(service_called("varnock_set_letterbox(0)"));
    EXPECT_TRUE(service_called("varnock_clear_display_text()"));
    EXPECT_TRUE(service_called("script_initiate_script(episode2_harbour_se)"));
    EXPECT_TRUE(log->errors().empty());
    EXPECT_EQ(d3d_recorded_present_count(), presents + 1);
    EXPECT_EQ(d3dx_globals.bActive, 1);

    // Each episode button starts its own script, the first one too.
    for (int32_t button = 0; button < MAIN_MENU_BUTTON_COUNT; ++button) {
        service_calls.clear();
        menu_main_menu_activate(button);
        EXPECT_EQ(service_calls_of("script_initiate_script"),
                  std::vector<std::string>{"script_initiate_script(" +
                                           std::string(menu_episode_scripts[button]) + ")"});
    }
}

// The chooser of the main screen's buttons, which no screen calls today:
// the first starts the game from its start-up script and hides the pointer,
// the others open their screen when it has been built, and an id outside the
// buttons does nothing.
TEST_F(Menu, TheMainScreenChooserStartsTheGameOrOpensABuiltScreen)
{
    strcpy(game_globals.startup_script_filename, "startup");
    game_globals.menu_screen = 0;
    for (int32_t outside : {-1, (int32_t)MAIN_MENU_BUTTON_COUNT}) {
        service_calls.clear();
        menu_select_main_menu_button(outside);
        EXPECT_EQ(game_globals.game_state, GAME_MODE_MENU) << outside;
        EXPECT_EQ(game_globals.menu_screen, 0) << outside;
        EXPECT_TRUE(service_calls_of("script_initiate_script").empty()) << outside;
    }

    menu_select_main_menu_button(2);
    EXPECT_EQ(game_globals.menu_screen, 0) << "screen 2 was never built";
    menu_screens[3].num_buttons = 1;
    menu_select_main_menu_button(3);
    menu_screens[3].num_buttons = 0;
    EXPECT_EQ(game_globals.menu_screen, 3);
    game_globals.menu_screen = 0;

    const int cursor = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    service_calls.clear();
    menu_select_main_menu_button(0);
    EXPECT_EQ(game_globals.game_state, GAME_MODE_EXPLORATION);
    EXPECT_EQ(service_calls_of("script_initiate_script"),
              std::vector<std::string>{"script_initiate_script(startup)"});
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor - 1);
    ShowCursor(FALSE);
}

// Every picture's reference goes back with the screens, so the cache can let
// the textures go when the next level cleans it.
TEST_F(Menu, FreeingTheScreensGivesBackEveryPicture)
{
    ASSERT_GT(d3dtexr_texture_container_list_size, 0);
    // A button freed on its own is marked so, and the screen's release
    // later passes it over.
    menu_button& exit = menu_screens[0].buttons[5];
    menu_free_button(&exit);
    EXPECT_EQ(exit.id, -1);
    EXPECT_EQ(exit.normal, nullptr);
    EXPECT_EQ(exit.highlight, nullptr);
    menu_free_all_screens();
    EXPECT_EQ(menu_screens[0].num_buttons, 0);
    EXPECT_EQ(d3dtextr_clean_texture_container_list(), 1);
    EXPECT_EQ(d3dtexr_texture_container_list, nullptr);
    EXPECT_EQ(d3dtexr_texture_container_list_size, 0);
}

TEST_F(Menu, TheExitButtonEndsTheProgram)
{
    char previous[512];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    TempDir here;
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    win32_message_box_script(1, IDOK);  // the missing picture's error is reported
    menu_handle_message(WM_KEYDOWN, VK_UP, 0);
    menu_handle_message(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_TRUE(log->contains("winmain_cleanup called."));
    EXPECT_FALSE(read_host_file(here.file("varnock.cfg")).empty());
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
