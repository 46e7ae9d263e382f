// Draws of the GL back-end read back from the render target: every primitive
// type, indexed and strided vertices, the depth test, blending, culling,
// fill modes and the viewport, each as the Direct3D device would draw them.
#include <gtest/gtest.h>

#include <vector>

#include "gl_device.h"
#include "platform/font.h"
#include "platform/gdi.h"

using namespace gl_test;

namespace {

class GlDraw : public GlDevice {
protected:
    // A rectangle in the world with identity transforms, given by its
    // pixels: its clip coordinates follow from the target's size.
    HRESULT world_rect(float x0, float y0, float x1, float y1, float z, DWORD colour)
    {
        struct {
            float x, y, z;
            DWORD diffuse;
        } corners[4] = {{clip_x(x0), clip_y(y0), z, colour},
                        {clip_x(x1), clip_y(y0), z, colour},
                        {clip_x(x1), clip_y(y1), z, colour},
                        {clip_x(x0), clip_y(y1), z, colour}};
        return device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_XYZ | D3DFVF_DIFFUSE, corners, 4, 0);
    }
    float clip_x(float x) const { return x / (float)GetParam().width * 2.0f - 1.0f; }
    float clip_y(float y) const { return 1.0f - y / (float)GetParam().height * 2.0f; }
    // Unlit world draws through identity transforms.
    void set_world_defaults()
    {
        D3DMATRIX identity = {};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1.0f;
        for (DWORD type :
             {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
            ASSERT_EQ(device->SetTransform((D3DTRANSFORMSTATETYPE)type, &identity), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), S_OK);
    }
};

// Each primitive type, drawn in a place of its own.
TEST_P(GlDraw, EveryPrimitiveTypeDrawsItsShape)
{
    begin();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), S_OK);
    screen_vertex points[2] = {{10, 10, 0.5f, 1, red}, {14, 10, 0.5f, 1, green}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, screen_format, points, 2, 0), S_OK);
    screen_vertex alone = {18, 10, 0.5f, 1, blue};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, screen_format, &alone, 1, 0), S_OK);
    // Two lines, the second's end one past its last pixel.
    screen_vertex lines[4] = {{20, 20, 0.5f, 1, blue},
                              {60, 20, 0.5f, 1, blue},
                              {20, 30, 0.5f, 1, yellow},
                              {60, 30, 0.5f, 1, yellow}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, screen_format, lines, 4, 0), S_OK);
    screen_vertex strip[3] = {
        {80, 20, 0.5f, 1, white}, {120, 20, 0.5f, 1, white}, {120, 60, 0.5f, 1, white}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINESTRIP, screen_format, strip, 3, 0), S_OK);
    // Triangles: a list of two, a strip of two and a fan of two, each a
    // square of 40 pixels.
    screen_vertex list[6] = {{20, 80, 0.5f, 1, red},  {60, 80, 0.5f, 1, red},
                             {60, 120, 0.5f, 1, red}, {20, 80, 0.5f, 1, red},
                             {60, 120, 0.5f, 1, red}, {20, 120, 0.5f, 1, red}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screen_format, list, 6, 0), S_OK);
    screen_vertex tri_strip[4] = {{80, 80, 0.5f, 1, green},
                                  {120, 80, 0.5f, 1, green},
                                  {80, 120, 0.5f, 1, green},
                                  {120, 120, 0.5f, 1, green}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, screen_format, tri_strip, 4, 0), S_OK);
    EXPECT_EQ(rect(140, 80, 180, 120, blue), S_OK);
    end();

    EXPECT_TRUE(looks(10, 10, red)) << "a point";
    EXPECT_TRUE(looks(14, 10, green)) << "the second point";
    EXPECT_TRUE(looks(12, 10, black)) << "between the points";
    EXPECT_TRUE(looks(18, 10, blue)) << "a point drawn alone";
    EXPECT_TRUE(looks(40, 20, blue)) << "the first line";
    EXPECT_TRUE(looks(40, 30, yellow)) << "the second line";
    EXPECT_TRUE(looks(40, 25, black)) << "between the lines";
    // Read as one column, the rows come top first.
    DWORD column[11];
    ASSERT_EQ(d3d_read_render_target(device, 40, 20, 1, 11, column), S_OK);
    EXPECT_EQ(column[0] & 0xFFFFFF, blue & 0xFFFFFF);
    EXPECT_EQ(column[5] & 0xFFFFFF, 0u);
    EXPECT_EQ(column[10] & 0xFFFFFF, yellow & 0xFFFFFF);
    EXPECT_TRUE(looks(100, 20, white)) << "the strip's first line";
    EXPECT_TRUE(looks(120, 40, white)) << "the strip's second line";
    EXPECT_TRUE(looks(100, 40, black)) << "no line closes the strip";
    for (int x : {25, 55})
        for (int y : {85, 115}) {
            EXPECT_TRUE(looks(x, y, red)) << "the list at " << x << ", " << y;
            EXPECT_TRUE(looks(x + 60, y, green)) << "the strip at " << x + 60 << ", " << y;
            EXPECT_TRUE(looks(x + 120, y, blue)) << "the fan at " << x + 120 << ", " << y;
        }
}

// Indexed draws, from interleaved and from strided vertices, draw the
// vertices their indices name and no others; the indices of a draw may
// start anywhere in its vertices.
TEST_P(GlDraw, IndexedAndStridedDrawsUseTheVerticesTheirIndicesName)
{
    begin();
    // Vertices 0..3 a red square no index names, 4..7 a green one.
    screen_vertex interleaved[8] = {{100, 10, 0.5f, 1, red},  {140, 10, 0.5f, 1, red},
                                    {140, 50, 0.5f, 1, red},  {100, 50, 0.5f, 1, red},
                                    {10, 10, 0.5f, 1, green}, {50, 10, 0.5f, 1, green},
                                    {50, 50, 0.5f, 1, green}, {10, 50, 0.5f, 1, green}};
    WORD second[6] = {4, 5, 6, 4, 6, 7};
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screen_format, interleaved, 8,
                                           second, 6, 0),
              S_OK);
    // Positions, colours and texture coordinates in arrays of their own;
    // the indices use vertices 1..4, a blue square.
    float positions[5][4] = {{200, 100, 0.5f, 1},
                             {10, 60, 0.5f, 1},
                             {50, 60, 0.5f, 1},
                             {50, 100, 0.5f, 1},
                             {10, 100, 0.5f, 1}};
    DWORD colours[5] = {red, blue, blue, blue, blue};
    D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
    strided.position = {positions, sizeof positions[0]};
    strided.diffuse = {colours, sizeof colours[0]};
    WORD middle[6] = {1, 2, 3, 1, 3, 4};
    EXPECT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, screen_format, &strided, 5,
                                                  middle, 6, 0),
              S_OK);
    // One colour for every vertex (a stride of 0).
    float corners[4][4] = {
        {60, 60, 0.5f, 1}, {100, 60, 0.5f, 1}, {100, 100, 0.5f, 1}, {60, 100, 0.5f, 1}};
    DWORD one_colour = yellow;
    strided.position = {corners, sizeof corners[0]};
    strided.diffuse = {&one_colour, 0};
    WORD quad[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, screen_format, &strided, 4,
                                                  quad, 6, 0),
              S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, green)) << "interleaved, vertices 4..7";
    EXPECT_TRUE(looks(120, 30, black)) << "vertices no index names";
    EXPECT_TRUE(looks(30, 80, blue)) << "strided, vertices 1..4";
    EXPECT_TRUE(looks(80, 80, yellow)) << "one colour for all";
    EXPECT_TRUE(looks(150, 80, black));
}

// Vertex components the format names come from the vertices, those it
// leaves out are not read: each layout of interleaved vertices is drawn
// from its own offsets.
TEST_P(GlDraw, InterleavedVerticesAreReadAtTheirFormatsOffsets)
{
    IDirectDrawSurface7* surface = texture(2, D3DX_SF_X8R8G8B8,
                                           [](int x, int) -> DWORD { return x ? blue : green; });
    ASSERT_NE(surface, nullptr);
    begin();
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), S_OK);
    ASSERT_EQ(device->SetTexture(0, surface), S_OK);
    // Position, specular, two texture sets: the first set picks the texel.
    struct {
        float x, y, z, rhw;
        DWORD specular;
        float u0, v0, u1, v1;
    } spec_two_sets[4] = {{10, 10, 0.5f, 1, red, 0.75f, 0.5f, 0.25f, 0.5f},
                          {50, 10, 0.5f, 1, red, 0.75f, 0.5f, 0.25f, 0.5f},
                          {50, 50, 0.5f, 1, red, 0.75f, 0.5f, 0.25f, 0.5f},
                          {10, 50, 0.5f, 1, red, 0.75f, 0.5f, 0.25f, 0.5f}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN,
                                    D3DFVF_XYZRHW | D3DFVF_SPECULAR | D3DFVF_TEX2, spec_two_sets, 4,
                                    0),
              S_OK);
    // Diffuse and one texture set.
    EXPECT_EQ(textured_rect(60, 10, 100, 50, white, 0.25f, 0.5f, 0.25f, 0.5f), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, blue)) << "the first texture set, after the specular colour";
    EXPECT_TRUE(looks(80, 30, green)) << "after the diffuse colour";
    surface->Release();
}

// The depth test of world draws: the second of two rectangles, nearer,
// level or farther, shows as the function compares.
TEST_P(GlDraw, WorldDrawsPassTheDepthTestAsItsFunctionCompares)
{
    const struct {
        DWORD func;
        DWORD nearer, level, farther;  // what shows
    } cases[] = {
        {D3DCMP_NEVER, red, red, red},
        {D3DCMP_LESS, green, red, red},
        {D3DCMP_EQUAL, red, green, red},
        {D3DCMP_LESSEQUAL, green, green, red},
        {D3DCMP_GREATER, red, red, green},
        {D3DCMP_NOTEQUAL, green, red, green},
        {D3DCMP_GREATEREQUAL, red, green, green},
        {D3DCMP_ALWAYS, green, green, green},
        {0, green, green, red},  // no function: less or equal
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.func);
        begin();
        set_world_defaults();
        const float depths[3] = {0.25f, 0.5f, 0.75f};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(world_rect(10.0f + 50 * i, 10, 50.0f + 50 * i, 50, 0.5f, red), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, test_case.func), S_OK);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(world_rect(10.0f + 50 * i, 10, 50.0f + 50 * i, 50, depths[i], green), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL), S_OK);
        end();
        EXPECT_TRUE(looks(30, 30, test_case.nearer)) << "nearer";
        EXPECT_TRUE(looks(80, 30, test_case.level)) << "level";
        EXPECT_TRUE(looks(130, 30, test_case.farther)) << "farther";
        present();
    }
}

// Without the depth test, or with depth writes off, a farther draw is not
// hidden; a buffer made without depth has no test at all.
TEST_P(GlDraw, DepthTestAndWritesFollowTheirStates)
{
    begin();
    set_world_defaults();
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.25f, red), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), S_OK);
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.75f, green), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE), S_OK);
    EXPECT_EQ(world_rect(60, 10, 100, 50, 0.25f, red), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE), S_OK);
    EXPECT_EQ(world_rect(60, 10, 100, 50, 0.75f, green), S_OK);
    // Screen-space draws alike.
    EXPECT_EQ(rect(110, 10, 150, 50, red, 0.25f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), S_OK);
    EXPECT_EQ(rect(110, 10, 150, 50, green, 0.75f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE), S_OK);
    EXPECT_EQ(rect(160, 10, 200, 50, red, 0.25f), S_OK);
    EXPECT_EQ(rect(160, 10, 200, 50, green, 0.75f), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, green)) << "no depth test";
    EXPECT_TRUE(looks(80, 30, green)) << "no depth written";
    EXPECT_TRUE(looks(130, 30, green)) << "screen space, no depth test";
    EXPECT_TRUE(looks(180, 30, red)) << "screen space, hidden";
    present();

    ASSERT_EQ(make_context(GetParam().width, GetParam().height, 0, 0), S_OK);
    begin();
    set_world_defaults();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE), S_OK);
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.25f, red), S_OK);
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.75f, green), S_OK);
    EXPECT_EQ(rect(60, 10, 100, 50, red, 0.25f), S_OK);
    EXPECT_EQ(rect(60, 10, 100, 50, green, 0.75f), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, green)) << "without a depth buffer";
    EXPECT_TRUE(looks(80, 30, green)) << "screen space, without a depth buffer";
}

// Each blend factor, as source and as destination, over a known colour:
// source (0.25, 0.5, 1) of alpha 0.25 over (1, 0.5, 0) of alpha 0.75.
TEST_P(GlDraw, EveryBlendFactorMixesAsItSays)
{
    // The window's framebuffer may keep no alpha: then the destination's
    // alpha reads as 1, as the read-back says.
    begin();
    EXPECT_EQ(rect(0, 0, 200, 100, 0xC0FF8000), S_OK);
    end();
    DWORD kept = 0;
    ASSERT_EQ(d3d_read_render_target(device, 10, 10, 1, 1, &kept), S_OK);
    const float s[4] = {0.25f, 0.5f, 1.0f, 0.25f},
                d[4] = {1.0f, 0.5f, 0.0f, (float)(kept >> 24) / 255.0f};
    // Each factor's value for the colour channels, given s and d.
    auto factor = [&](DWORD which, int c) -> float {
        switch (which) {
        case D3DBLEND_ZERO:
            return 0.0f;
        case D3DBLEND_ONE:
            return 1.0f;
        case D3DBLEND_SRCCOLOR:
            return s[c];
        case D3DBLEND_INVSRCCOLOR:
            return 1.0f - s[c];
        case D3DBLEND_SRCALPHA:
            return s[3];
        case D3DBLEND_INVSRCALPHA:
            return 1.0f - s[3];
        case D3DBLEND_DESTALPHA:
            return d[3];
        case D3DBLEND_INVDESTALPHA:
            return 1.0f - d[3];
        case D3DBLEND_DESTCOLOR:
            return d[c];
        case D3DBLEND_INVDESTCOLOR:
            return 1.0f - d[c];
        }
        return -1.0f;
    };
    const DWORD source = 0x404080FF, dest = 0xC0FF8000;
    for (DWORD f = D3DBLEND_ZERO; f <= D3DBLEND_INVDESTCOLOR; ++f) {
        SCOPED_TRACE(f);
        begin();
        EXPECT_EQ(rect(0, 0, 200, 100, dest), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
        // As source factor with ONE as destination; as destination with ZERO
        // as source.
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, f), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO), S_OK);
        EXPECT_EQ(rect(10, 10, 50, 50, source, 0.4f), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, f), S_OK);
        EXPECT_EQ(rect(60, 10, 100, 50, source, 0.4f), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE), S_OK);
        end();
        EXPECT_TRUE(
            looks(30, 30, rgb(s[0] * factor(f, 0), s[1] * factor(f, 1), s[2] * factor(f, 2)), 3))
            << "as source";
        EXPECT_TRUE(
            looks(80, 30, rgb(d[0] * factor(f, 0), d[1] * factor(f, 1), d[2] * factor(f, 2)), 3))
            << "as destination";
        present();
    }
    // A factor the device does not know blends as ONE for the source and
    // ZERO for the destination.
    begin();
    EXPECT_EQ(rect(0, 0, 200, 100, dest), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, 0), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, 99), S_OK);
    EXPECT_EQ(rect(10, 10, 50, 50, source, 0.4f), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, source));
}

// Direct3D's fronts are clockwise on the screen; culling leaves out the
// faces its mode names, in the window as in the frame object.
TEST_P(GlDraw, CullingLeavesOutTheFacesItsModeNames)
{
    const struct {
        DWORD mode;
        bool clockwise_shows, counter_clockwise_shows;
    } cases[] = {
        {D3DCULL_NONE, true, true},
        {D3DCULL_CW, false, true},
        {D3DCULL_CCW, true, false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.mode);
        begin();
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, test_case.mode), S_OK);
        EXPECT_EQ(rect(10, 10, 50, 50, red), S_OK);
        screen_vertex backwards[4] = {{60, 10, 0.5f, 1, green},
                                      {60, 50, 0.5f, 1, green},
                                      {100, 50, 0.5f, 1, green},
                                      {100, 10, 0.5f, 1, green}};
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, backwards, 4, 0), S_OK);
        // The same from world vertices.
        set_world_defaults();
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, test_case.mode), S_OK);
        EXPECT_EQ(world_rect(110, 10, 150, 50, 0.5f, blue), S_OK);
        EXPECT_EQ(world_rect(160, 50, 200, 10, 0.5f, yellow), S_OK);  // upside down
        end();
        EXPECT_TRUE(looks(30, 30, test_case.clockwise_shows ? red : black));
        EXPECT_TRUE(looks(80, 30, test_case.counter_clockwise_shows ? green : black));
        EXPECT_TRUE(looks(130, 30, test_case.clockwise_shows ? blue : black));
        EXPECT_TRUE(looks(180, 30, test_case.counter_clockwise_shows ? yellow : black));
        present();
    }
}

// Solid, wireframe and point fills of the same rectangle.
TEST_P(GlDraw, FillModesDrawTheInsideTheEdgesOrTheCorners)
{
    begin();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME), S_OK);
    EXPECT_EQ(rect(10, 10, 50, 50, red), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_POINT), S_OK);
    EXPECT_EQ(rect(60, 10, 100, 50, green), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID), S_OK);
    EXPECT_EQ(rect(110, 10, 150, 50, blue), S_OK);
    end();
    EXPECT_TRUE(looks(30, 10, red)) << "the top edge";
    EXPECT_TRUE(looks(40, 20, black)) << "inside the wireframe";
    EXPECT_TRUE(looks(60, 10, green)) << "a corner";
    EXPECT_TRUE(looks(80, 10, black)) << "between the corners";
    EXPECT_TRUE(looks(130, 30, blue)) << "solid";
}

// World draws land in the viewport; screen-space draws ignore it.
TEST_P(GlDraw, WorldDrawsLandInTheViewport)
{
    begin();
    set_world_defaults();
    D3DVIEWPORT7 viewport = {40, 20, 80, 60, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), S_OK);
    // The whole clip square: the viewport.
    struct {
        float x, y, z;
        DWORD diffuse;
    } whole[4] = {{-1, 1, 0.5f, red}, {1, 1, 0.5f, red}, {1, -1, 0.5f, red}, {-1, -1, 0.5f, red}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_XYZ | D3DFVF_DIFFUSE, whole, 4, 0),
              S_OK);
    EXPECT_EQ(rect(200, 100, 240, 140, green), S_OK);
    end();
    EXPECT_TRUE(looks(42, 22, red)) << "the viewport's top left";
    EXPECT_TRUE(looks(117, 77, red)) << "its bottom right";
    EXPECT_TRUE(looks(38, 22, black)) << "left of it";
    EXPECT_TRUE(looks(42, 18, black)) << "above it";
    EXPECT_TRUE(looks(122, 77, black)) << "right of it";
    EXPECT_TRUE(looks(117, 82, black)) << "below it";
    EXPECT_TRUE(looks(220, 120, green)) << "screen space, outside the viewport";
}

// Screen draws sure to pass the depth test are drawn without it and their
// depth written later, before a draw tests depth: that draw finds what each
// would have written, with its culling, fill, colour key, bias and indices.
TEST_P(GlDraw, DepthTestsFindTheDepthOfScreenDrawsDrawnBefore)
{
    IDirectDrawSurface7* keyed = texture(2, D3DX_SF_X8R8G8B8, [](int x, int y) -> DWORD {
        return x == 0 && y == 0 ? black : green;
    });
    ASSERT_NE(keyed, nullptr);
    DDCOLORKEY key = {0, 0};
    ASSERT_EQ(keyed->SetColorKey(DDCKEY_SRCBLT, &key), S_OK);
    begin();
    // The buffer's clear made by a first draw that tests depth, elsewhere.
    set_world_defaults();
    EXPECT_EQ(world_rect(300, 200, 310, 210, 0.5f, white), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), S_OK);
    // H: more draws than are kept at once (made at once when they are
    // too many), each a column of its own.
    for (int i = 0; i < 300; ++i) {
        float x = 110.0f + (float)(i % 40);
        EXPECT_EQ(rect(x, 60, x + 1, 100, red, 0.0f), S_OK);
    }
    // A: at depth 0, over anything.
    EXPECT_EQ(rect(10, 10, 50, 50, red, 0.0f), S_OK);
    // B: a colour-keyed texture; its keyed texel writes no depth.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetTexture(0, keyed), S_OK);
    EXPECT_EQ(textured_rect(60, 10, 100, 50, white, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE), S_OK);
    // C: wound the other way, culled: nothing drawn, no depth.
    screen_vertex backwards[4] = {{110, 10, 0.0f, 1, red},
                                  {110, 50, 0.0f, 1, red},
                                  {150, 50, 0.0f, 1, red},
                                  {150, 10, 0.0f, 1, red}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, backwards, 4, 0), S_OK);
    // D: a wireframe: depth on its edges only.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME), S_OK);
    EXPECT_EQ(rect(160, 10, 200, 50, red, 0.0f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID), S_OK);
    // E: in front of a cleared buffer at depth 0.5, brought nearer by a z
    // bias, which its depth keeps.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    EXPECT_EQ(rect(210, 10, 250, 50, red, 0.5f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 0), S_OK);
    // F: indexed, vertices 2..5 of six.
    screen_vertex six[6] = {{0, 0, 0.0f, 1, blue},   {5, 0, 0.0f, 1, blue},
                            {10, 60, 0.0f, 1, red},  {50, 60, 0.0f, 1, red},
                            {50, 100, 0.0f, 1, red}, {10, 100, 0.0f, 1, red}};
    WORD quad[6] = {2, 3, 4, 2, 4, 5};
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screen_format, six, 6, quad, 6, 0),
              S_OK);
    // G: written without depth, the last before the test: nothing kept,
    // and the depth of those before it still written.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE), S_OK);
    EXPECT_EQ(rect(60, 60, 100, 100, red, 0.0f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE), S_OK);
    // Text between them and the test.
    platform_font_use(&platform_font_freetype_ops);
    IDirectDrawSurface7* target = nullptr;
    ASSERT_EQ(context->GetBackBuffer(0, &target), S_OK);
    HDC dc = nullptr;
    ASSERT_EQ(target->GetDC(&dc), S_OK);
    SetTextColor(dc, RGB(255, 255, 255));
    EXPECT_TRUE(TextOut(dc, 200, 200, "Varnock", 7));
    ASSERT_EQ(target->ReleaseDC(dc), S_OK);
    target->Release();
    platform_font_use(nullptr);

    // Behind them all, tested: yellow where no depth was written.
    set_world_defaults();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), S_OK);
    EXPECT_EQ(world_rect(0, 0, 260, 55, 0.5f, yellow), S_OK);
    EXPECT_EQ(world_rect(0, 55, 160, 105, 0.5f, yellow), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, red)) << "A";
    EXPECT_TRUE(looks(10, 30, red)) << "A's first column";
    EXPECT_TRUE(looks(50, 30, yellow)) << "past A's last column";
    EXPECT_TRUE(looks(55, 30, yellow)) << "beside A";
    EXPECT_TRUE(looks(70, 20, yellow)) << "B, the keyed texel";
    EXPECT_TRUE(looks(90, 20, green)) << "B, a texel";
    EXPECT_TRUE(looks(90, 40, green)) << "B, another texel";
    EXPECT_TRUE(looks(130, 30, yellow)) << "C, culled";
    EXPECT_TRUE(looks(190, 20, yellow)) << "D, inside the wireframe";
    EXPECT_TRUE(looks(180, 10, red)) << "D, its top edge";
    EXPECT_TRUE(looks(230, 30, red)) << "E, biased";
    EXPECT_TRUE(looks(30, 80, red)) << "F";
    EXPECT_TRUE(looks(2, 57, yellow)) << "F, vertices no index names";
    EXPECT_TRUE(looks(80, 80, yellow)) << "G";
    EXPECT_TRUE(looks(130, 80, red)) << "H";

    // A screen draw's depth, once written, is not written again over what
    // nearer draws wrote after it.
    begin();
    EXPECT_EQ(rect(10, 10, 50, 50, red, 0.5f), S_OK);
    set_world_defaults();
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.3f, green), S_OK);
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.4f, blue), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, green));
    keyed->Release();
}

// The depth of screen draws that waits outlasts a present: a frame that
// clears only its colour tests against the last frame's depth, and one that
// clears its depth does not.
TEST_P(GlDraw, WaitingDepthOutlastsAPresent)
{
    begin();
    EXPECT_EQ(rect(10, 10, 50, 50, red, 0.2f), S_OK);
    end();
    present();
    ASSERT_EQ(device->BeginScene(), S_OK);
    ASSERT_EQ(context->Clear(D3DCLEAR_TARGET), S_OK);
    EXPECT_EQ(rect(0, 0, 60, 60, green, 0.5f), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, black)) << "behind the last frame's draw";
    EXPECT_TRUE(looks(55, 55, green)) << "beside it";
    present();
    begin();
    EXPECT_EQ(rect(0, 0, 60, 60, green, 0.5f), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, green)) << "the depth cleared";
}

// Equal depths compare exactly as their function says, the first draw's
// depth written later than it was drawn.
TEST_P(GlDraw, EqualDepthsCompareAsTheirFunctionSays)
{
    const struct {
        float z;
        DWORD func;
        DWORD seen;
    } cases[] = {
        {0.0f, D3DCMP_LESSEQUAL, green}, {0.0f, D3DCMP_LESS, red},
        {0.5f, D3DCMP_LESSEQUAL, green}, {0.5f, D3DCMP_LESS, red},
        {1.0f, D3DCMP_LESSEQUAL, green}, {1.0f, D3DCMP_LESS, black},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(::testing::Message() << "z " << test_case.z << ", func " << test_case.func);
        begin();
        if (test_case.z < 1.0f) {
            EXPECT_EQ(rect(10, 10, 50, 50, red, test_case.z), S_OK);
        }
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, test_case.func), S_OK);
        EXPECT_EQ(rect(10, 10, 50, 50, green, test_case.z), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL), S_OK);
        end();
        EXPECT_TRUE(looks(30, 30, test_case.seen));
        present();
    }
}

// A z bias brings world draws nearer too: of two coplanar rectangles the
// biased one, drawn first, stays in front; the bias counts up to 16 levels.
TEST_P(GlDraw, AZBiasBringsDrawsNearer)
{
    begin();
    set_world_defaults();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.5f, red), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 0), S_OK);
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.5f, green), S_OK);
    // 16 levels of bias and more: nearer by 16 levels, not by 17.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 40), S_OK);
    EXPECT_EQ(world_rect(60, 10, 100, 50, 0.5f, red), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 0), S_OK);
    const float level = 2.0f / 65536.0f;  // in window depth
    EXPECT_EQ(world_rect(60, 10, 80, 50, 0.5f - 16.5f * level, green), S_OK);
    EXPECT_EQ(world_rect(80, 10, 100, 50, 0.5f - 15.0f * level, green), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, red)) << "biased";
    EXPECT_TRUE(looks(70, 30, green)) << "nearer than 16 levels";
    EXPECT_TRUE(looks(90, 30, red)) << "farther than 16 levels";
}

// Draws land on Direct3D's pixels: an edge a quarter of a pixel past a
// pixel's middle leaves that pixel out, in the world and on the screen.
TEST_P(GlDraw, EdgesLandOnDirect3DsPixels)
{
    begin();
    set_world_defaults();
    EXPECT_EQ(world_rect(10.25f, 10.25f, 20.25f, 20.25f, 0.5f, red), S_OK);
    EXPECT_EQ(rect(30.25f, 10.25f, 40.25f, 20.25f, green), S_OK);
    // The same in a viewport of its own, moved by (100, 50).
    D3DVIEWPORT7 viewport = {100, 50, 100, 50, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), S_OK);
    struct {
        float x, y, z;
        DWORD diffuse;
    } corners[4] = {{-1.0f + 2 * 10.25f / 100, 1.0f - 2 * 10.25f / 50, 0.5f, blue},
                    {-1.0f + 2 * 20.25f / 100, 1.0f - 2 * 10.25f / 50, 0.5f, blue},
                    {-1.0f + 2 * 20.25f / 100, 1.0f - 2 * 20.25f / 50, 0.5f, blue},
                    {-1.0f + 2 * 10.25f / 100, 1.0f - 2 * 20.25f / 50, 0.5f, blue}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_XYZ | D3DFVF_DIFFUSE, corners, 4, 0),
              S_OK);
    end();
    for (int i = 0; i < 3; ++i) {
        int x0 = i == 0 ? 10 : i == 1 ? 30 : 110, y0 = i == 2 ? 60 : 10;
        DWORD colour = i == 0 ? red : i == 1 ? green : blue;
        SCOPED_TRACE(i);
        EXPECT_TRUE(looks(x0, y0 + 5, black)) << "left";
        EXPECT_TRUE(looks(x0 + 1, y0 + 5, colour)) << "first column";
        EXPECT_TRUE(looks(x0 + 10, y0 + 5, colour)) << "last column";
        EXPECT_TRUE(looks(x0 + 11, y0 + 5, black)) << "right";
        EXPECT_TRUE(looks(x0 + 5, y0, black)) << "above";
        EXPECT_TRUE(looks(x0 + 5, y0 + 1, colour)) << "first row";
        EXPECT_TRUE(looks(x0 + 5, y0 + 10, colour)) << "last row";
        EXPECT_TRUE(looks(x0 + 5, y0 + 11, black)) << "below";
    }
}

// Frames in a row write their vertices into two stream buffers in turn,
// and a draw larger than the buffer grows it: every draw keeps its own
// vertices, frame after frame.
TEST_P(GlDraw, DrawsKeepTheirVerticesAcrossFramesAndLargeDraws)
{
    const DWORD colours[] = {red, green, blue, yellow, white};
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        begin();
        // First a draw of more vertices each frame, its quad the last four,
        // so that the draws after it lie elsewhere than two frames before.
        std::vector<screen_vertex> growing((size_t)(4 + 1000 * frame),
                                           screen_vertex{0, 0, 0.5f, 1, black});
        const WORD last = (WORD)(growing.size() - 4);
        const float corners[4][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
        for (int i = 0; i < 4; ++i)
            growing[last + i] = {corners[i][0], corners[i][1], 0.5f, 1, colours[frame]};
        WORD quad[6] = {last, (WORD)(last + 1), (WORD)(last + 2),
                        last, (WORD)(last + 2), (WORD)(last + 3)};
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screen_format, growing.data(),
                                               (DWORD)growing.size(), quad, 6, 0),
                  S_OK);
        EXPECT_EQ(rect(60, 10, 100, 50, colours[frame + 1]), S_OK);
        end();
        EXPECT_TRUE(looks(30, 30, colours[frame]));
        EXPECT_TRUE(looks(80, 30, colours[frame + 1]));
        present();
    }
    // An indexed draw of 65,004 vertices (a degenerate triangle at the
    // first makes it send them all), then 240,000 points, more than the
    // stream buffer holds, then a fan in the grown buffer.
    std::vector<screen_vertex> huge(65536, screen_vertex{0, 0, 0.5f, 1, black});
    const WORD corners[4] = {65000, 65001, 65002, 65003};
    const float places[4][2] = {{110, 10}, {150, 10}, {150, 50}, {110, 50}};
    for (int i = 0; i < 4; ++i)
        huge[corners[i]] = {places[i][0], places[i][1], 0.5f, 1, blue};
    WORD indices[9] = {0, 0, 0, 65000, 65001, 65002, 65000, 65002, 65003};
    for (int frame = 0; frame < 2; ++frame) {
        begin();
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screen_format, huge.data(),
                                               65536, indices, 9, 0),
                  S_OK);
        EXPECT_EQ(rect(160, 10, 200, 50, green), S_OK);
        std::vector<screen_vertex> all(240000, screen_vertex{0, 0, 0.5f, 1, black});
        all[239996] = {210, 10, 0.5f, 1, yellow};
        all[239997] = {250, 10, 0.5f, 1, yellow};
        all[239998] = {250, 50, 0.5f, 1, yellow};
        all[239999] = {210, 50, 0.5f, 1, yellow};
        // Without indices every vertex is sent: 4.8 MB.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, screen_format, all.data(), 239996, 0),
                  S_OK);
        EXPECT_EQ(
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, all.data() + 239996, 4, 0),
            S_OK);
        end();
        EXPECT_TRUE(looks(130, 30, blue)) << "the large draw";
        EXPECT_TRUE(looks(180, 30, green)) << "after it";
        EXPECT_TRUE(looks(230, 30, yellow)) << "a fan";
        present();
    }
}

// A draw as large as a whole stream buffer, after another draw of the same
// frame, starts new storage and fills it: the back-end's first buffer holds
// 4 MiB, which a draw of 262,142 screen points of 16 bytes fills to the byte
// with the room it keeps to align them (a vertex) and their indices (16
// bytes). The draws one point shorter and one longer, and each frame's
// first draw, are drawn as well.
TEST_P(GlDraw, ADrawThatFillsTheStreamBufferAfterAnotherIsDrawn)
{
    const DWORD filling = 262142;
    struct point {
        float x, y, z, rhw;
    };
    // Drawn without a colour: white. All but the last point lie on one
    // pixel, the last on its own.
    std::vector<point> points(filling + 1, point{20, 20, 0.5f, 1});
    for (DWORD count : {filling - 1, filling, filling + 1}) {
        SCOPED_TRACE(count);
        points[count - 1] = {30, 20, 0.5f, 1};
        begin();
        EXPECT_EQ(rect(40, 10, 60, 30, red), S_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_XYZRHW, points.data(), count, 0),
                  S_OK);
        EXPECT_EQ(rect(70, 10, 90, 30, green), S_OK);
        end();
        EXPECT_TRUE(looks(50, 20, red)) << "the draw before";
        EXPECT_TRUE(looks(20, 20, white)) << "the large draw";
        EXPECT_TRUE(looks(30, 20, white)) << "its last point";
        EXPECT_TRUE(looks(80, 20, green)) << "the draw after";
        present();
        points[count - 1] = {20, 20, 0.5f, 1};
    }
}

// The depth a screen draw leaves for later is written as the draw was
// drawn, whatever the draws between left set: its culling, and its colour
// key only where keying is on, read through texture stage 0.
TEST_P(GlDraw, KeptDepthIsWrittenAsItsDrawWasDrawn)
{
    IDirectDrawSurface7* keyed = texture(2, D3DX_SF_X8R8G8B8, [](int x, int y) -> DWORD {
        return x == 0 && y == 0 ? black : green;
    });
    ASSERT_NE(keyed, nullptr);
    DDCOLORKEY key = {0, 0};
    ASSERT_EQ(keyed->SetColorKey(DDCKEY_SRCBLT, &key), S_OK);
    screen_vertex backwards[4] = {
        {0, 0, 0.0f, 1, red}, {0, 40, 0.0f, 1, red}, {40, 40, 0.0f, 1, red}, {40, 0, 0.0f, 1, red}};
    auto draw_backwards = [&](float x, float y) {
        screen_vertex moved[4];
        for (int i = 0; i < 4; ++i)
            moved[i] = {backwards[i].x + x, backwards[i].y + y, 0.0f, 1, red};
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, moved, 4, 0), S_OK);
    };
    begin();
    // F: in front of the depth cleared, brought nearer by a z bias.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 1), S_OK);
    EXPECT_EQ(rect(260, 10, 300, 50, red, 0.5f), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 0), S_OK);
    // A: wound against the viewer, culled: no depth.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), S_OK);
    draw_backwards(10, 10);
    // B: the same winding, shown where the other winding is culled.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), S_OK);
    draw_backwards(60, 10);
    // C: colour keys on, without a texture.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE), S_OK);
    EXPECT_EQ(rect(110, 10, 150, 50, red, 0.0f), S_OK);
    // D: a keyed texture clamped by stage 0, its coordinates reaching past
    // its edge where wrapping would bring the keyed texel back.
    ASSERT_EQ(device->SetTexture(0, keyed), S_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), S_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), S_OK);
    EXPECT_EQ(textured_rect(160, 10, 200, 50, white, 0.5f, 0.5f, 1.5f, 1.5f, 0.0f), S_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), S_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), S_OK);
    // E: the keyed texture with colour keys off: its black texel is drawn.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE), S_OK);
    EXPECT_EQ(textured_rect(210, 10, 250, 50, white, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f), S_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
    // Elsewhere, without depth, writes or culling and of another depth
    // function, last before the test.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE), S_OK);
    EXPECT_EQ(rect(300, 200, 310, 210, white), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE), S_OK);

    set_world_defaults();
    EXPECT_EQ(world_rect(0, 0, 310, 60, 0.5f, yellow), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, yellow)) << "A, culled";
    EXPECT_TRUE(looks(80, 30, red)) << "B";
    EXPECT_TRUE(looks(130, 30, red)) << "C";
    EXPECT_TRUE(looks(170, 20, green)) << "D, clamped";
    EXPECT_TRUE(looks(190, 40, green)) << "D, past the texture's edge";
    EXPECT_TRUE(looks(220, 20, black)) << "E, the keyed texel";
    EXPECT_TRUE(looks(240, 40, green)) << "E";
    EXPECT_TRUE(looks(280, 30, red)) << "F, biased";
    keyed->Release();
}

// The depth buffer's clear waiting for a test is made when depth writes
// were left off.
TEST_P(GlDraw, ADepthClearIsMadeWithDepthWritesOff)
{
    begin();
    set_world_defaults();
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.25f, red), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE), S_OK);
    EXPECT_EQ(world_rect(60, 10, 100, 50, 0.25f, red), S_OK);
    end();
    present();
    begin();
    EXPECT_EQ(world_rect(10, 10, 50, 50, 0.5f, green), S_OK);
    end();
    EXPECT_TRUE(looks(30, 30, green)) << "behind the last frame's depth";
}

// Draws of no vertices, or of indices without any, draw nothing.
TEST_P(GlDraw, EmptyDrawsDrawNothing)
{
    // Cleared before any clear colour is given: black.
    ASSERT_EQ(device->BeginScene(), S_OK);
    ASSERT_EQ(context->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), S_OK);
    screen_vertex corners[4] = {{10, 10, 0.5f, 1, red},
                                {50, 10, 0.5f, 1, red},
                                {50, 50, 0.5f, 1, red},
                                {10, 50, 0.5f, 1, red}};
    WORD quad[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screen_format, corners, 4, quad, 0, 0),
        S_OK);
    D3DDRAWPRIMITIVESTRIDEDDATA none = {};
    EXPECT_EQ(device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, screen_format, &none, 0,
                                                  nullptr, 0, 0),
              S_OK);
    end();
    EXPECT_EQ(pixel(30, 30), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, GlDraw, ::testing::ValuesIn(targets()), target_name);

}  // namespace
