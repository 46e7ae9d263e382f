#include "platform/d3d_gl_repeat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Five lit vertices (position, normal) with one diffuse colour for all; the
// indices use vertices 1 to 3.
struct lit_draw {
    std::vector<float> positions, normals;
    DWORD colour = 0xFF336699;
    WORD indices[3] = {3, 1, 2};
    d3d_draw_call call = {};

    lit_draw()
    {
        for (int v = 0; v < 5; ++v) {
            positions.insert(positions.end(), {(float)v, 2.0f * v, 3.0f * v});
            normals.insert(normals.end(), {0.0f, 0.0f, (float)v});
        }
        call.primitive_type = D3DPT_TRIANGLELIST;
        call.vertex_format = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
        call.vertex_count = 5;
        call.data.position = {positions.data(), 3 * sizeof(float)};
        call.data.normal = {normals.data(), 3 * sizeof(float)};
        call.data.diffuse = {&colour, 0};
        call.indices = indices;
        call.index_count = 3;
        call.first_vertex = 1;
        call.last_vertex = 3;
    }
};

d3d_device_state lit_state()
{
    d3d_device_state state = {};
    state.render_states[D3DRENDERSTATE_LIGHTING] = 1;
    state.render_states[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
    state.lights[0] = {{}, TRUE, TRUE};
    state.lights[0].light.dvRange = 3.0f;
    state.lights[4] = {{}, TRUE, TRUE};
    state.lights[4].light.dltType = D3DLIGHT_POINT;
    state.lights[6] = {{}, TRUE, FALSE};  // set, not enabled: no draw reads it
    state.transforms[D3DTRANSFORMSTATE_WORLD].m[3][0] = 7.0f;
    state.viewport.dwWidth = 640;
    return state;
}

}  // namespace

// A held draw is made from the record alone: the vertices its indices use,
// packed, the indices counted from the first of them, a colour given once
// for all vertices, and the lights that shine in their slots.
TEST(GlRepeat, ARecordedDrawComesBackAsItWasGiven)
{
    gl_repeat_record record;
    gl_repeat_start(&record);
    lit_draw draw;
    d3d_device_state state = lit_state();
    ASSERT_TRUE(gl_repeat_clear(&record, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f));
    ASSERT_TRUE(gl_repeat_draw(&record, state, draw.call, 9, true));

    size_t at = 0;
    gl_repeat_call call;
    ASSERT_TRUE(gl_repeat_next(record, &at, &call));
    EXPECT_FALSE(call.is_draw);
    EXPECT_EQ(call.clear_flags, (DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    ASSERT_TRUE(gl_repeat_next(record, &at, &call));
    ASSERT_TRUE(call.is_draw);
    const d3d_draw_call& got = call.draw;
    EXPECT_EQ(got.first_vertex, 0u);
    EXPECT_EQ(got.last_vertex, 2u);
    ASSERT_EQ(got.index_count, 3u);
    EXPECT_EQ(std::vector<WORD>(got.indices, got.indices + 3), (std::vector<WORD>{2, 0, 1}));
    for (DWORD v = 0; v < 3; ++v) {
        const float* position = (const float*)d3d_draw_component(got.data.position, v);
        EXPECT_EQ(std::vector<float>(position, position + 3),
                  (std::vector<float>{v + 1.0f, 2.0f * (v + 1), 3.0f * (v + 1)}));
        EXPECT_EQ(((const float*)d3d_draw_component(got.data.normal, v))[2], v + 1.0f);
    }
    EXPECT_EQ(got.data.diffuse.dwStride, 0u);
    EXPECT_EQ(*(const DWORD*)got.data.diffuse.lpvData, draw.colour);
    EXPECT_EQ(got.data.specular.lpvData, nullptr);
    EXPECT_EQ(call.state.transforms[D3DTRANSFORMSTATE_WORLD].m[3][0], 7.0f);
    EXPECT_EQ(call.state.viewport.dwWidth, 640u);
    EXPECT_TRUE(call.state.lights[0].enabled);
    EXPECT_EQ(call.state.lights[0].light.dvRange, 3.0f);
    EXPECT_TRUE(call.state.lights[4].enabled);
    EXPECT_EQ(call.state.lights[4].light.dltType, (DWORD)D3DLIGHT_POINT);
    EXPECT_FALSE(call.state.lights[6].set) << "not read by the draw";
    EXPECT_FALSE(gl_repeat_next(record, &at, &call)) << "past the last call";
}

// A frame is held only after frames that follow from their calls alone
// repeated; each frame here is drawn after three alike with the lit draw.
TEST(GlRepeat, OnlyFramesWhosePictureFollowsFromTheirCallsAreHeld)
{
    const struct {
        const char* name;
        DWORD clear;       // before the draw
        bool depth;        // the target has a depth buffer
        int draws;         // of the lit draw
        uint64_t version;  // of the texels
        bool held;
    } cases[] = {
        {"alike", D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, true, 1, 9, true},
        {"the colour not cleared", D3DCLEAR_ZBUFFER, true, 1, 9, false},
        {"depth tested, not cleared", D3DCLEAR_TARGET, true, 1, 9, false},
        {"no depth buffer to clear", D3DCLEAR_TARGET, false, 1, 9, true},
        {"other texels", D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, true, 1, 10, false},
        {"past the record's room", D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, true, 200, 9, false},
    };
    lit_draw draw;
    d3d_device_state state = lit_state();
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        gl_repeat_record record;
        gl_repeat_start(&record);
        for (int frame = 0; frame < GL_REPEAT_FRAMES; ++frame) {
            gl_repeat_clear(&record, test_case.clear, 0xFF000000, 1.0f);
            for (int i = 0; i < test_case.draws; ++i)
                gl_repeat_draw(&record, state, draw.call, 9, test_case.depth);
            gl_repeat_presented(&record, true);
        }
        gl_repeat_clear(&record, test_case.clear, 0xFF000000, 1.0f);
        for (int i = 0; i < test_case.draws; ++i)
            gl_repeat_draw(&record, state, draw.call, test_case.version, test_case.depth);
        EXPECT_EQ(record.holding && gl_repeat_same(record), test_case.held);
    }
}

// A frame that outgrew the record (a level's) is followed by frames that
// record nothing, and a screen standing still after them is held again.
TEST(GlRepeat, FramesAfterOneThatOutgrewTheRecordRestBeforeTheyAreRecorded)
{
    lit_draw draw;
    d3d_device_state state = lit_state();
    gl_repeat_record record;
    gl_repeat_start(&record);
    const DWORD clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    gl_repeat_clear(&record, clear, 0xFF000000, 1.0f);
    bool recorded = true;
    while (recorded)
        recorded = gl_repeat_draw(&record, state, draw.call, 9, true);
    gl_repeat_presented(&record, true);
    for (int frame = 0; frame < GL_REPEAT_REST_FRAMES; ++frame) {
        EXPECT_FALSE(gl_repeat_clear(&record, clear, 0xFF000000, 1.0f)) << frame;
        EXPECT_FALSE(gl_repeat_draw(&record, state, draw.call, 9, true)) << frame;
        gl_repeat_presented(&record, true);
        EXPECT_FALSE(record.holding) << frame;
    }
    for (int frame = 0; frame < GL_REPEAT_FRAMES; ++frame) {
        EXPECT_TRUE(gl_repeat_clear(&record, clear, 0xFF000000, 1.0f)) << frame;
        EXPECT_TRUE(gl_repeat_draw(&record, state, draw.call, 9, true)) << frame;
        gl_repeat_presented(&record, true);
    }
    EXPECT_TRUE(record.holding);
}

// The record knows the surfaces its draws sample, once each, until the
// frame is presented; an unlit draw, or one in screen space, keeps no
// lights, and every field of the call comes back.
TEST(GlRepeat, TheRecordKnowsWhatItsDrawsRead)
{
    gl_repeat_record record;
    gl_repeat_start(&record);
    ASSERT_TRUE(gl_repeat_clear(&record, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f));
    lit_draw draw;
    draw.call.flags = 0x10;
    d3d_device_state state = lit_state();
    IDirectDrawSurface7* a = (IDirectDrawSurface7*)&draw;
    IDirectDrawSurface7* b = (IDirectDrawSurface7*)&state;
    for (IDirectDrawSurface7* texture : {a, a, b, a}) {
        state.textures[0] = texture;
        ASSERT_TRUE(gl_repeat_draw(&record, state, draw.call, 1, true));
    }
    EXPECT_TRUE(gl_repeat_uses(record, a));
    EXPECT_TRUE(gl_repeat_uses(record, b));
    EXPECT_FALSE(gl_repeat_uses(record, &record));
    EXPECT_EQ(record.textures.size(), 3u) << "a texture drawn with again in a row counts once";
    // Unlit, then in screen space.
    state.render_states[D3DRENDERSTATE_LIGHTING] = 0;
    ASSERT_TRUE(gl_repeat_draw(&record, state, draw.call, 1, true));
    state.render_states[D3DRENDERSTATE_LIGHTING] = 1;
    d3d_draw_call screen = draw.call;
    screen.vertex_format = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    screen.data.normal = {};
    std::vector<float> corners(5 * 4, 1.0f);
    screen.data.position = {corners.data(), 4 * sizeof(float)};
    ASSERT_TRUE(gl_repeat_draw(&record, state, screen, 1, true));
    size_t at = 0;
    gl_repeat_call call;
    ASSERT_TRUE(gl_repeat_next(record, &at, &call));  // the clear
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(gl_repeat_next(record, &at, &call));
        EXPECT_EQ(call.draw.flags, 0x10u);
        EXPECT_EQ(call.draw.vertex_count, 5u);
        EXPECT_EQ(call.draw.primitive_type, (DWORD)D3DPT_TRIANGLELIST);
        EXPECT_EQ(call.draw.vertex_format, draw.call.vertex_format);
        EXPECT_TRUE(call.state.lights[0].enabled) << "lit";
    }
    ASSERT_TRUE(gl_repeat_next(record, &at, &call));
    EXPECT_FALSE(call.state.lights[0].enabled) << "unlit";
    ASSERT_TRUE(gl_repeat_next(record, &at, &call));
    EXPECT_FALSE(call.state.lights[0].enabled) << "in screen space";
    EXPECT_EQ(((const float*)call.draw.data.position.lpvData)[3], 1.0f) << "1/w kept";
    EXPECT_EQ(call.draw.data.position.dwStride, 4 * sizeof(float));
    EXPECT_FALSE(gl_repeat_next(record, &at, &call));
    gl_repeat_presented(&record, true);
    EXPECT_FALSE(gl_repeat_uses(record, a)) << "a new frame";
}

// Each frame presented counts: drawn alike, the run grows; drawn otherwise,
// it starts again (at 0 for a frame whose picture does not follow from its
// record); shown again, it grows and is counted as such. Frames are held
// from the third alike on, and forgetting ends it.
TEST(GlRepeat, RunsOfFramesAlikeAreCounted)
{
    lit_draw draw;
    d3d_device_state state = lit_state();
    gl_repeat_record record;
    gl_repeat_start(&record);
    auto frame = [&](DWORD clear, DWORD colour) {
        gl_repeat_clear(&record, clear, colour, 1.0f);
        gl_repeat_draw(&record, state, draw.call, 1, true);
    };
    const DWORD both = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    std::vector<int> runs;
    std::vector<bool> held;
    for (DWORD colour : {1u, 1u, 1u, 2u, 2u, 2u}) {
        frame(both, colour);
        runs.push_back(gl_repeat_run(record, true));
        gl_repeat_presented(&record, true);
        held.push_back(record.holding);
    }
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(held, (std::vector<bool>{false, false, true, false, false, true}));
    // Shown again: the run grows, and it is counted.
    uint64_t shown = gl_repeat_frames_shown_again();
    frame(both, 2);
    EXPECT_TRUE(gl_repeat_same(record));
    EXPECT_EQ(gl_repeat_run(record, false), 4);
    gl_repeat_presented(&record, false);
    EXPECT_EQ(gl_repeat_frames_shown_again() - shown, 1u);
    EXPECT_TRUE(record.holding);
    // A frame that does not clear the colour: the run ends at 0.
    frame(D3DCLEAR_ZBUFFER, 2);
    EXPECT_FALSE(gl_repeat_same(record));
    EXPECT_EQ(gl_repeat_run(record, true), 0);
    gl_repeat_presented(&record, true);
    EXPECT_FALSE(record.holding);
    // Forgotten: nothing repeats the frame before.
    for (int i = 0; i < 3; ++i) {
        frame(both, 3);
        gl_repeat_presented(&record, true);
    }
    ASSERT_TRUE(record.holding);
    gl_repeat_forget(&record);
    EXPECT_FALSE(record.holding);
    EXPECT_FALSE(gl_repeat_clear(&record, both, 3, 1.0f)) << "the rest of the frame";
    gl_repeat_presented(&record, true);
    frame(both, 3);
    EXPECT_FALSE(gl_repeat_same(record)) << "the last frame is forgotten";
    EXPECT_EQ(gl_repeat_run(record, true), 1);
    // Spoiled (text drawn): this frame repeats nothing and records nothing.
    gl_repeat_spoil(&record);
    EXPECT_FALSE(gl_repeat_clear(&record, both, 3, 1.0f));
    EXPECT_FALSE(gl_repeat_draw(&record, state, draw.call, 1, true));
    EXPECT_EQ(gl_repeat_run(record, true), 0);
}
