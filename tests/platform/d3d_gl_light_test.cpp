// Lighting and fog of the GL back-end read back from the render target:
// directional, point and spot lights in the view's space, the material's
// colours and their sources, specular highlights, the lights that shine,
// world transforms that scale normals, and fog by each formula and source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "gl_device.h"

using namespace gl_test;

namespace {

D3DMATRIX identity()
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

DWORD float_bits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct colour3 {
    float r, g, b;
};

class GlLight : public GlDevice {
protected:
    // Identity transforms: eye space is clip space, the quads' corners
    // given in pixels.
    void set_scene()
    {
        D3DMATRIX m = identity();
        for (DWORD type :
             {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
            ASSERT_EQ(device->SetTransform((D3DTRANSFORMSTATETYPE)type, &m), S_OK);
        D3DMATERIAL7 material = {};
        material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        ASSERT_EQ(device->SetMaterial(&material), S_OK);
    }
    float eye_x(float x) const { return x / (float)GetParam().width * 2.0f - 1.0f; }
    float eye_y(float y) const { return 1.0f - y / (float)GetParam().height * 2.0f; }

    // A quad over the pixels (x, y) to (x + size, y + size) at depth z, its
    // normal n, with vertex colours when given (0: the format has none).
    HRESULT lit_quad(float x, float y, float size, D3DVECTOR n, DWORD diffuse = 0,
                     DWORD specular = 0, float z = 0.5f)
    {
        float positions[4][3] = {{eye_x(x), eye_y(y), z},
                                 {eye_x(x + size), eye_y(y), z},
                                 {eye_x(x + size), eye_y(y + size), z},
                                 {eye_x(x), eye_y(y + size), z}};
        D3DDRAWPRIMITIVESTRIDEDDATA data = {};
        data.position = {positions, sizeof positions[0]};
        data.normal = {&n, 0};
        DWORD format = D3DFVF_XYZ | D3DFVF_NORMAL;
        if (diffuse) {
            data.diffuse = {&diffuse, 0};
            format |= D3DFVF_DIFFUSE;
        }
        if (specular) {
            data.specular = {&specular, 0};
            format |= D3DFVF_SPECULAR;
        }
        WORD indices[6] = {0, 1, 2, 0, 2, 3};
        return device->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, format, &data, 4, indices, 6,
                                                   0);
    }
    // The eye position of the middle of a quad of lit_quad.
    D3DVECTOR middle(float x, float y, float size, float z = 0.5f) const
    {
        return {eye_x(x + size / 2), eye_y(y + size / 2), z};
    }
    void light(DWORD index, const D3DLIGHT7& light)
    {
        D3DLIGHT7 copy = light;
        ASSERT_EQ(device->SetLight(index, &copy), S_OK);
        ASSERT_EQ(device->LightEnable(index, TRUE), S_OK);
    }
    ::testing::AssertionResult looks_at(float x, float y, float size, colour3 c, int tolerance = 3)
    {
        return looks((int)(x + size / 2), (int)(y + size / 2), rgb(c.r, c.g, c.b), tolerance);
    }
};

D3DLIGHT7 directional(D3DVECTOR direction, D3DCOLORVALUE diffuse)
{
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = diffuse;
    light.dvDirection = direction;
    return light;
}

D3DLIGHT7 point(D3DVECTOR position, D3DCOLORVALUE diffuse)
{
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_POINT;
    light.dcvDiffuse = diffuse;
    light.dvPosition = position;
    light.dvRange = 100.0f;
    light.dvAttenuation0 = 1.0f;
    return light;
}

// A directional light shades by the angle between the normal and the way
// to the light; faces turned away get none of it.
TEST_P(GlLight, DirectionalLightsShadeByTheAngleToThem)
{
    begin();
    set_scene();
    light(0, directional({0.0f, 0.0f, 1.0f}, {1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.0f, -1.0f}), S_OK);
    EXPECT_EQ(lit_quad(40, 10, 20, {0.0f, 0.8660254f, -0.5f}), S_OK);
    EXPECT_EQ(lit_quad(70, 10, 20, {0.0f, 0.0f, 1.0f}), S_OK);
    end();
    EXPECT_TRUE(looks_at(10, 10, 20, {1.0f, 0.5f, 0.25f})) << "facing the light";
    EXPECT_TRUE(looks_at(40, 10, 20, {0.5f, 0.25f, 0.125f})) << "at 60 degrees";
    EXPECT_TRUE(looks_at(70, 10, 20, {0.0f, 0.0f, 0.0f})) << "turned away";
}

// Lights are placed by the view, and normals turned by the world and the
// view: a view turned a quarter about z and moved, and a world that undoes
// it, leave each quad lit as with no transforms at all.
TEST_P(GlLight, LightsAndNormalsFollowTheViewAndTheWorld)
{
    // The view: a quarter turn about z (x to y), then moved by t.
    const float t[3] = {0.25f, -0.5f, 0.125f};
    D3DMATRIX view = {};
    view.m[0][1] = 1.0f;
    view.m[1][0] = -1.0f;
    view.m[2][2] = 1.0f;
    view.m[3][3] = 1.0f;
    for (int i = 0; i < 3; ++i)
        view.m[3][i] = t[i];
    // The world undoes it: a quarter turn back after moving by -t.
    D3DMATRIX world = {};
    world.m[0][1] = -1.0f;
    world.m[1][0] = 1.0f;
    world.m[2][2] = 1.0f;
    world.m[3][3] = 1.0f;
    world.m[3][0] = -t[1];
    world.m[3][1] = t[0];
    world.m[3][2] = -t[2];

    begin();
    set_scene();
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), S_OK);
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), S_OK);
    // Seen in the view, the directional light shines along (0, -0.6, 0.8):
    // it lights the first quad fully, the second at 0.28.
    light(0, directional({-0.6f, 0.0f, 0.8f}, {1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.6f, -0.8f}), S_OK);
    EXPECT_EQ(lit_quad(40, 10, 20, {0.0f, -0.6f, -0.8f}), S_OK);
    ASSERT_EQ(device->LightEnable(0, FALSE), S_OK);
    // A point light 0.5 in front of the third quad, as the view places it;
    // it reaches the quad at distance 0.5 and the fourth beyond its range.
    D3DVECTOR at = middle(70, 10, 20);
    D3DVECTOR in_view = {at.x, at.y, at.z - 0.5f};
    D3DLIGHT7 lamp = point({in_view.y - t[1], -(in_view.x - t[0]), in_view.z - t[2]},
                           {0.5f, 0.5f, 0.5f, 1.0f});
    lamp.dvRange = 0.6f;
    light(1, lamp);
    EXPECT_EQ(lit_quad(70, 10, 20, {0.0f, 0.0f, -1.0f}), S_OK);
    EXPECT_EQ(lit_quad(70, 150, 20, {0.0f, 0.0f, -1.0f}), S_OK);
    end();
    EXPECT_TRUE(looks_at(10, 10, 20, {1.0f, 1.0f, 1.0f})) << "facing the light";
    EXPECT_TRUE(looks_at(40, 10, 20, {0.28f, 0.28f, 0.28f})) << "at an angle";
    EXPECT_TRUE(looks_at(70, 10, 20, {0.5f, 0.5f, 0.5f})) << "before the lamp";
    EXPECT_TRUE(looks_at(70, 150, 20, {0.0f, 0.0f, 0.0f})) << "out of the lamp's range";
}

// A point light fades by its attenuation, 1 / (a0 + a1 d + a2 d^2), and
// ends at its range: each quad is lit by a lamp 2 before it.
TEST_P(GlLight, PointLightsFadeWithDistanceAndEndAtTheirRange)
{
    const struct {
        float a0, a1, a2, range;
        float lit;  // of the lamp's 0.5
    } cases[] = {
        {1.0f, 0.0f, 0.0f, 100.0f, 0.5f},      {0.0f, 1.0f, 0.0f, 100.0f, 0.25f},
        {0.0f, 0.0f, 1.0f, 100.0f, 0.125f},    {0.5f, 0.0f, 0.0f, 100.0f, 1.0f},
        {0.25f, 0.25f, 0.0625f, 100.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 100.0f, 0.5f},
        {1.0f, 0.0f, 0.0f, 1.9f, 0.0f},        {1.0f, 0.0f, 0.0f, 2.1f, 0.5f},
    };
    begin();
    set_scene();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        float x = 10.0f + 30.0f * (float)(i % 5), y = 10.0f + 30.0f * (float)(i / 5);
        D3DVECTOR at = middle(x, y, 10);
        D3DLIGHT7 lamp = point({at.x, at.y, at.z - 2.0f}, {0.5f, 0.5f, 0.5f, 1.0f});
        lamp.dvAttenuation0 = c.a0;
        lamp.dvAttenuation1 = c.a1;
        lamp.dvAttenuation2 = c.a2;
        lamp.dvRange = c.range;
        light(0, lamp);
        EXPECT_EQ(lit_quad(x, y, 10, {0.0f, 0.0f, -1.0f}), S_OK);
    }
    end();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        float x = 10.0f + 30.0f * (float)(i % 5), y = 10.0f + 30.0f * (float)(i / 5);
        float lit = cases[i].lit;
        EXPECT_TRUE(looks_at(x, y, 10, {lit, lit, lit})) << "case " << i;
    }
}

// A spot light lights its inner cone fully, nothing outside its outer
// cone, and between them fades by its falloff; the quads lie at 10, 30 and
// 50 degrees from its axis, a lamp 0.5 before them.
TEST_P(GlLight, SpotLightsLightTheirConeAndFadeToItsEdge)
{
    const float pi = 3.14159265f;
    const float angles[3] = {10.0f, 30.0f, 50.0f};
    const float inner = 40.0f * pi / 180.0f, outer = 80.0f * pi / 180.0f;
    begin();
    set_scene();
    // The spot at the middle of the target, 0.5 before the quads.
    D3DLIGHT7 spot = {};
    spot.dltType = D3DLIGHT_SPOT;
    spot.dcvDiffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    spot.dvPosition = {0.0f, 0.0f, 0.0f};
    spot.dvDirection = {0.0f, 0.0f, 1.0f};
    spot.dvRange = 100.0f;
    spot.dvAttenuation0 = 1.0f;
    spot.dvTheta = inner;
    spot.dvPhi = outer;
    const float falloffs[2] = {1.0f, 2.0f};
    float expected[2][3];
    for (int f = 0; f < 2; ++f) {
        spot.dvFalloff = falloffs[f];
        light(0, spot);
        for (int a = 0; a < 3; ++a) {
            float angle = angles[a] * pi / 180.0f;
            // The quad's middle at this angle to the right of the axis (and
            // below it for the second falloff).
            float ex = 0.5f * std::tan(angle) * (f ? -1.0f : 1.0f);
            float px = (ex + 1.0f) / 2.0f * (float)GetParam().width;
            float py = (float)GetParam().height / 2.0f;
            EXPECT_EQ(lit_quad(px - 2, py - 2, 4, {0.0f, 0.0f, -1.0f}), S_OK);
            float rho = std::cos(angle), c_in = std::cos(inner / 2), c_out = std::cos(outer / 2);
            float strength = rho <= c_out  ? 0.0f
                             : rho >= c_in ? 1.0f
                                           : std::pow((rho - c_out) / (c_in - c_out), falloffs[f]);
            expected[f][a] = strength * rho;  // the light comes in at the angle
        }
    }
    end();
    for (int f = 0; f < 2; ++f)
        for (int a = 0; a < 3; ++a) {
            float angle = angles[a] * pi / 180.0f;
            float ex = 0.5f * std::tan(angle) * (f ? -1.0f : 1.0f);
            int px = (int)((ex + 1.0f) / 2.0f * (float)GetParam().width);
            int py = (int)((float)GetParam().height / 2.0f);
            float e = expected[f][a];
            EXPECT_TRUE(looks(px, py, rgb(e, e, e), 6))
                << "falloff " << falloffs[f] << ", " << angles[a] << " degrees";
        }
}

// The material's colours, or the vertices' where the sources say so and
// colour-vertex is on, with the ambient light and a full directional light:
// emissive + ambient * ambient material + light * diffuse material.
TEST_P(GlLight, MaterialColoursComeFromTheirSources)
{
    const colour3 material_diffuse = {0.5f, 0.0f, 0.0f}, material_ambient = {0.0f, 1.0f, 0.0f},
                  material_emissive = {0.0f, 0.0f, 0.25f};
    const colour3 ambient = {0.25f, 0.25f, 0.25f};
    const DWORD vertex_diffuse = 0xFF004080, vertex_specular = 0xFF400000;
    const colour3 vd = {0.0f, 64 / 255.0f, 128 / 255.0f}, vs = {64 / 255.0f, 0.0f, 0.0f};
    const struct {
        const char* name;
        DWORD diffuse_source, ambient_source, emissive_source, colour_vertex;
        bool has_diffuse, has_specular;
        colour3 md, ma, me;
    } cases[] = {
        {"the material", D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, TRUE, false, false,
         material_diffuse, material_ambient, material_emissive},
        {"the vertex diffuse", D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, TRUE, true, true,
         vd, material_ambient, material_emissive},
        {"ambient from the diffuse", D3DMCS_COLOR1, D3DMCS_COLOR1, D3DMCS_MATERIAL, TRUE, true,
         false, vd, vd, material_emissive},
        {"emissive from the specular", D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR2, TRUE, true,
         true, material_diffuse, material_ambient, vs},
        {"diffuse from the specular", D3DMCS_COLOR2, D3DMCS_MATERIAL, D3DMCS_MATERIAL, TRUE, true,
         true, vs, material_ambient, material_emissive},
        {"no specular to take", D3DMCS_COLOR2, D3DMCS_MATERIAL, D3DMCS_MATERIAL, TRUE, true, false,
         material_diffuse, material_ambient, material_emissive},
        {"colour-vertex off", D3DMCS_COLOR1, D3DMCS_COLOR1, D3DMCS_COLOR2, FALSE, true, true,
         material_diffuse, material_ambient, material_emissive},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        begin();
        set_scene();
        D3DMATERIAL7 material = {};
        material.diffuse = {material_diffuse.r, material_diffuse.g, material_diffuse.b, 1.0f};
        material.ambient = {material_ambient.r, material_ambient.g, material_ambient.b, 1.0f};
        material.emissive = {material_emissive.r, material_emissive.g, material_emissive.b, 1.0f};
        ASSERT_EQ(device->SetMaterial(&material), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x404040), S_OK);
        ASSERT_EQ(
            device->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, test_case.diffuse_source),
            S_OK);
        ASSERT_EQ(
            device->SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, test_case.ambient_source),
            S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE,
                                         test_case.emissive_source),
                  S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORVERTEX, test_case.colour_vertex),
                  S_OK);
        light(0, directional({0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}));
        EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.0f, -1.0f},
                           test_case.has_diffuse ? vertex_diffuse : 0,
                           test_case.has_specular ? vertex_specular : 0),
                  S_OK);
        end();
        colour3 lit = {test_case.me.r + ambient.r * test_case.ma.r + test_case.md.r,
                       test_case.me.g + ambient.g * test_case.ma.g + test_case.md.g,
                       test_case.me.b + ambient.b * test_case.ma.b + test_case.md.b};
        EXPECT_TRUE(looks_at(10, 10, 20, lit));
        present();
    }
}

// A light's ambient colour lights by the ambient material whatever the
// angle; the ambient render state does so without any light.
TEST_P(GlLight, AmbientLightIgnoresTheAngle)
{
    begin();
    set_scene();
    D3DMATERIAL7 material = {};
    material.ambient = {1.0f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(device->SetMaterial(&material), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x204060), S_OK);
    EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.0f, 1.0f}), S_OK);
    D3DLIGHT7 glow = directional({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    glow.dcvAmbient = {0.5f, 0.5f, 0.0f, 1.0f};
    light(0, glow);
    EXPECT_EQ(lit_quad(40, 10, 20, {0.0f, 0.0f, 1.0f}), S_OK);
    end();
    colour3 state = {32 / 255.0f, 32 / 255.0f, 96 / 255.0f};
    EXPECT_TRUE(looks_at(10, 10, 20, state)) << "the ambient state alone";
    EXPECT_TRUE(looks_at(40, 10, 20, {state.r + 0.5f, state.g + 0.25f, state.b}))
        << "with the light's ambient";
}

// Only the enabled lights shine, the first ten of them by index: ten dim
// red lights add up, an eleventh green one is left out; a light set but
// not enabled, or enabled and turned off again, lights nothing.
TEST_P(GlLight, TheFirstTenEnabledLightsShine)
{
    begin();
    set_scene();
    D3DLIGHT7 unused = directional({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_EQ(device->SetLight(0, &unused), S_OK);
    light(1, unused);
    ASSERT_EQ(device->LightEnable(1, FALSE), S_OK);
    for (DWORD i = 2; i < 12; ++i)
        light(i, directional({0.0f, 0.0f, 1.0f}, {0.05f, 0.0f, 0.0f, 1.0f}));
    light(12, directional({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.0f, -1.0f}), S_OK);
    end();
    EXPECT_TRUE(looks_at(10, 10, 20, {0.5f, 0.0f, 0.0f}));
}

// Lights of the three kinds together each light as they do alone.
TEST_P(GlLight, LightsOfEveryKindAddUp)
{
    begin();
    set_scene();
    D3DVECTOR at = middle(10, 10, 20);
    D3DLIGHT7 spot = point({at.x, at.y, at.z - 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f});
    spot.dltType = D3DLIGHT_SPOT;
    spot.dvDirection = {0.0f, 0.0f, 1.0f};
    spot.dvTheta = 0.5f;
    spot.dvPhi = 1.0f;
    spot.dvFalloff = 1.0f;
    light(0, spot);
    light(1, point({at.x, at.y, at.z - 1.0f}, {0.0f, 0.25f, 0.0f, 1.0f}));
    light(2, directional({0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 1.0f}));
    light(3, point({at.x, at.y, at.z - 1.0f}, {0.25f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.0f, -1.0f}), S_OK);
    end();
    EXPECT_TRUE(looks_at(10, 10, 20, {0.75f, 0.25f, 0.5f}));
}

// Specular highlights, where specular is on: the light's specular colour by
// the specular material, by the power of the cosine between the normal and
// the half-way vector to the viewer; the viewer is at the eye with a local
// viewer, else far away along the projection's view.
TEST_P(GlLight, SpecularHighlightsFollowTheViewer)
{
    // The light comes in at (0, 0.6, -0.8); the normal faces -z.
    const float distant = std::pow(0.9486833f, 10.0f);  // viewer along -z
    const struct {
        const char* name;
        bool specular, local;
        float projection_w;  // of the projection's z row: its sign says the view
        float x;             // the quad's left
        float seen;
    } cases[] = {
        {"off", false, false, 0.0f, 150, 0.0f},
        {"distant viewer", true, false, 0.0f, 150, distant},
        {"distant, looking down +z", true, false, 0.001f, 150, distant},
        {"distant, looking down -z", true, false, -0.001f, 150, 0.0f},
        {"local viewer, off the axis", true, true, 0.0f, 280, -1.0f},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        begin();
        set_scene();
        D3DMATRIX projection = identity();
        projection.m[2][3] = test_case.projection_w;
        ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), S_OK);
        D3DMATERIAL7 material = {};
        material.specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.power = 10.0f;
        ASSERT_EQ(device->SetMaterial(&material), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, test_case.specular), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LOCALVIEWER, test_case.local), S_OK);
        D3DLIGHT7 sun = directional({0.0f, -0.6f, 0.8f}, {0.0f, 0.0f, 0.0f, 1.0f});
        sun.dcvSpecular = {0.5f, 1.0f, 0.5f, 1.0f};
        light(0, sun);
        EXPECT_EQ(lit_quad(test_case.x, 100, 20, {0.0f, 0.0f, -1.0f}), S_OK);
        end();
        float seen = test_case.seen;
        if (seen < 0.0f) {
            // The way to the eye from the quad's middle.
            D3DVECTOR at = middle(test_case.x, 100, 20);
            float length = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
            float h[3] = {-at.x / length, 0.6f - at.y / length, -0.8f - at.z / length};
            float h_length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            seen = std::pow(-h[2] / h_length, 10.0f);
        }
        EXPECT_TRUE(looks_at(test_case.x, 100, 20, {0.5f * seen, seen, 0.5f * seen}, 4));
        present();
    }
}

// Screen-space vertices are not lit; with specular on their specular
// colour is added to what the stage gives.
TEST_P(GlLight, ScreenVerticesAddTheirSpecularColour)
{
    struct {
        float x, y, z, rhw;
        DWORD diffuse, specular;
    } corners[4] = {{10, 10, 0.5f, 1, red, 0xFF00FF00},
                    {30, 10, 0.5f, 1, red, 0xFF00FF00},
                    {30, 30, 0.5f, 1, red, 0xFF00FF00},
                    {10, 30, 0.5f, 1, red, 0xFF00FF00}};
    begin();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE), S_OK);
    const DWORD format = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, format, corners, 4, 0), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE), S_OK);
    for (auto& corner : corners)
        corner.x += 30;
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, format, corners, 4, 0), S_OK);
    end();
    EXPECT_TRUE(looks(20, 20, red)) << "specular off";
    EXPECT_TRUE(looks(50, 20, yellow)) << "specular on";
}

// Normals are turned by the inverse transpose of the world and view, and
// scaled with it unless they are normalised; a world that flattens
// everything leaves the normals as it makes them. A head-on light of 1.
TEST_P(GlLight, NormalsFollowTheInverseOfTheWorldAndAreNormalisedWhenAsked)
{
    const struct {
        const char* name;
        float scale[3];
        D3DVECTOR normal;
        bool normalise;
        float lit;
    } cases[] = {
        {"unscaled", {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, false, 1.0f},
        {"scaled up", {2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, -1.0f}, false, 0.5f},
        {"scaled up, normalised", {2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, -1.0f}, true, 1.0f},
        {"a short normal", {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -0.25f}, false, 0.25f},
        {"a short normal, normalised", {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -0.25f}, true, 1.0f},
        // Wider in x: a normal leaning in x leans less.
        {"stretched",
         {4.0f, 1.0f, 1.0f},
         {0.8f, 0.0f, -0.6f},
         true,
         0.6f / std::sqrt(0.04f + 0.36f)},
        {"flattened", {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, false, 0.0f},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        begin();
        set_scene();
        D3DMATRIX world = identity();
        for (int i = 0; i < 3; ++i)
            world.m[i][i] = test_case.scale[i];
        ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, test_case.normalise),
                  S_OK);
        light(0, directional({0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}));
        // The quad is given in world units: its pixels are scaled.
        float positions[4][3];
        const float pixels[4][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        for (int v = 0; v < 4; ++v) {
            positions[v][0] = eye_x(pixels[v][0]) / test_case.scale[0];
            positions[v][1] = eye_y(pixels[v][1]) / test_case.scale[1];
            positions[v][2] = test_case.scale[2] ? 0.5f / test_case.scale[2] : 0.5f;
        }
        D3DVECTOR normal = test_case.normal;
        D3DDRAWPRIMITIVESTRIDEDDATA data = {};
        data.position = {positions, sizeof positions[0]};
        data.normal = {&normal, 0};
        WORD indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_EQ(device->DrawIndexedPrimitiveStrided(
                      D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_NORMAL, &data, 4, indices, 6, 0),
                  S_OK);
        end();
        EXPECT_TRUE(looks(20, 20, rgb(test_case.lit, test_case.lit, test_case.lit), 3));
        present();
    }
}

// A world turned a quarter about y and scaled twice turns normals with it
// and shortens them by its scale: a quad of the plane x = -0.25 seen head
// on, its normal +x, lit by half unless normals are normalised.
TEST_P(GlLight, TurnedAndScaledWorldsTurnNormalsWithThem)
{
    for (bool normalise : {false, true}) {
        SCOPED_TRACE(normalise);
        begin();
        set_scene();
        D3DMATRIX world = {};
        world.m[0][2] = -2.0f;
        world.m[1][1] = 2.0f;
        world.m[2][0] = 2.0f;
        world.m[3][3] = 1.0f;
        ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, normalise), S_OK);
        light(0, directional({0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}));
        // (x, y, z) lands at (2z, 2y, -2x).
        float positions[4][3];
        const float pixels[4][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        for (int v = 0; v < 4; ++v) {
            positions[v][0] = -0.25f;
            positions[v][1] = eye_y(pixels[v][1]) / 2.0f;
            positions[v][2] = eye_x(pixels[v][0]) / 2.0f;
        }
        D3DVECTOR normal = {1.0f, 0.0f, 0.0f};
        D3DDRAWPRIMITIVESTRIDEDDATA data = {};
        data.position = {positions, sizeof positions[0]};
        data.normal = {&normal, 0};
        WORD indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), S_OK);
        EXPECT_EQ(device->DrawIndexedPrimitiveStrided(
                      D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_NORMAL, &data, 4, indices, 6, 0),
                  S_OK);
        end();
        float lit = normalise ? 1.0f : 0.5f;
        EXPECT_TRUE(looks(20, 20, rgb(lit, lit, lit)));
        present();
    }
}

// The diffuse material's alpha is the lit vertices' alpha.
TEST_P(GlLight, TheDiffuseMaterialsAlphaIsTheVerticesAlpha)
{
    begin(green);
    set_scene();
    D3DMATERIAL7 material = {};
    material.diffuse = {1.0f, 1.0f, 1.0f, 0.25f};
    ASSERT_EQ(device->SetMaterial(&material), S_OK);
    light(0, directional({0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
    EXPECT_EQ(lit_quad(10, 10, 20, {0.0f, 0.0f, -1.0f}), S_OK);
    end();
    EXPECT_TRUE(looks_at(10, 10, 20, {0.25f, 1.0f, 0.25f}));
}

// Lighting on, a draw without normals gets the ambient light alone, and a
// screen-space draw is not lit at all.
TEST_P(GlLight, DrawsWithoutNormalsOrInScreenSpaceGetNoLight)
{
    begin();
    set_scene();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x404040), S_OK);
    light(0, directional({0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}));
    D3DMATERIAL7 material = {};
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {1.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_EQ(device->SetMaterial(&material), S_OK);
    struct {
        float x, y, z;
    } corners[4] = {{eye_x(10), eye_y(10), 0.5f},
                    {eye_x(30), eye_y(10), 0.5f},
                    {eye_x(30), eye_y(30), 0.5f},
                    {eye_x(10), eye_y(30), 0.5f}};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_XYZ, corners, 4, 0), S_OK);
    EXPECT_EQ(rect(40, 10, 60, 30, blue), S_OK);
    end();
    EXPECT_TRUE(looks(20, 20, rgb(0.25f, 0.0f, 0.0f)));
    EXPECT_TRUE(looks(50, 20, blue));
}

// Fog mixes the fog colour in by the share the formula leaves at the
// distance: vertex fog by the depth along the view (1 through an identity
// projection) or the distance from the eye, table fog by the depth, which
// wins over vertex fog; screen-space vertices bring their fog in their
// specular alpha, or their depth as 1/w. White quads, blue fog.
TEST_P(GlLight, FogMixesInTheFogColourByItsFormula)
{
    const float middle_distance = 0.5f;  // of a quad at the middle of the target
    const struct {
        const char* name;
        DWORD vertex_mode, table_mode;
        bool range, screen, specular;
        float start, end, density, rhw;
        float left;  // the quad's own colour left
    } cases[] = {
        {"vertex, linear", D3DFOG_LINEAR, D3DFOG_NONE, false, false, false, 0.5f, 2.5f, 9.0f, 1.0f,
         0.75f},
        {"vertex, linear, by range", D3DFOG_LINEAR, D3DFOG_NONE, true, false, false, 0.0f, 2.0f,
         9.0f, 1.0f, 1.0f - middle_distance / 2.0f},
        {"vertex, exponential", D3DFOG_EXP, D3DFOG_NONE, false, false, false, 0.5f, 2.5f, 0.5f,
         1.0f, std::exp(-0.5f)},
        {"vertex, squared", D3DFOG_EXP2, D3DFOG_NONE, false, false, false, 0.5f, 2.5f, 0.5f, 1.0f,
         std::exp(-0.25f)},
        {"vertex, none", D3DFOG_NONE, D3DFOG_NONE, false, false, false, 0.5f, 2.5f, 0.5f, 1.0f,
         1.0f},
        {"table, linear", D3DFOG_EXP, D3DFOG_LINEAR, false, false, false, 0.5f, 2.5f, 9.0f, 1.0f,
         0.75f},
        {"table, squared", D3DFOG_LINEAR, D3DFOG_EXP2, false, false, false, 0.5f, 2.5f, 0.5f, 1.0f,
         std::exp(-0.25f)},
        {"table, no range, before its end", D3DFOG_NONE, D3DFOG_LINEAR, false, false, false, 2.0f,
         2.0f, 9.0f, 1.0f, 1.0f},
        {"table, no range, past its end", D3DFOG_NONE, D3DFOG_LINEAR, false, false, false, 0.5f,
         0.5f, 9.0f, 1.0f, 0.0f},
        {"screen, table", D3DFOG_NONE, D3DFOG_LINEAR, false, true, false, 0.0f, 4.0f, 9.0f, 0.5f,
         0.5f},
        {"screen, specular alpha", D3DFOG_NONE, D3DFOG_NONE, false, true, true, 0.0f, 4.0f, 9.0f,
         1.0f, 0.25f},
        {"screen, no specular", D3DFOG_EXP, D3DFOG_NONE, false, true, false, 0.0f, 4.0f, 9.0f, 1.0f,
         1.0f},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        begin();
        set_scene();
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x0000FF), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, test_case.vertex_mode),
                  S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, test_case.table_mode), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, test_case.range), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGSTART, float_bits(test_case.start)),
                  S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGEND, float_bits(test_case.end)), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGDENSITY, float_bits(test_case.density)),
                  S_OK);
        float x = (float)GetParam().width / 2 - 5, y = (float)GetParam().height / 2 - 5;
        if (test_case.screen) {
            // Corners at 1/w of rhw, their places multiplied back.
            struct {
                float x, y, z, rhw;
                DWORD diffuse, specular;
            } corners[4] = {{x, y, 0.5f, test_case.rhw, white, 0x40000000},
                            {x + 10, y, 0.5f, test_case.rhw, white, 0x40000000},
                            {x + 10, y + 10, 0.5f, test_case.rhw, white, 0x40000000},
                            {x, y + 10, 0.5f, test_case.rhw, white, 0x40000000}};
            screen_vertex plain[4];
            for (int v = 0; v < 4; ++v)
                plain[v] = {corners[v].x, corners[v].y, 0.5f, corners[v].rhw, white};
            if (test_case.specular)
                EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format | D3DFVF_SPECULAR,
                                                corners, 4, 0),
                          S_OK);
            else
                EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, screen_format, plain, 4, 0),
                          S_OK);
        } else {
            EXPECT_EQ(lit_quad(x, y, 10, {0.0f, 0.0f, -1.0f}, white), S_OK);
        }
        end();
        float f = test_case.left;
        EXPECT_TRUE(looks_at(x, y, 10, {f, f, 1.0f}, 3));
        present();
    }
}

// A draw whose states differ from the draw before it in one part, the two
// placed apart by their world transforms alone, shows its own states: lit
// 0.5 by a grey light, then the change.
TEST_P(GlLight, ADrawDifferingFromTheLastInOnePartShowsIt)
{
    IDirectDrawSurface7* white_texels = texture(1, D3DX_SF_X8R8G8B8,
                                                [](int, int) -> DWORD { return white; });
    IDirectDrawSurface7* red_texels = texture(1, D3DX_SF_X8R8G8B8,
                                              [](int, int) -> DWORD { return red; });
    ASSERT_TRUE(white_texels && red_texels);
    // Seen from the view, the light comes in along the normal (-0.6, 0,
    // -0.8); turned half about z, at 0.28 of it.
    D3DMATRIX half_turn = identity();
    half_turn.m[0][0] = half_turn.m[1][1] = -1.0f;
    const struct {
        const char* name;
        std::function<void()> change;
        colour3 seen;
    } cases[] = {
        {"nothing", [] {}, {0.5f, 0.5f, 0.5f}},
        {"a render state",
         [&] { ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x404040), S_OK); },
         {0.75f, 0.75f, 0.75f}},
        {"lighting off",
         [&] { ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), S_OK); },
         {1.0f, 1.0f, 1.0f}},
        {"the texture",
         [&] { ASSERT_EQ(device->SetTexture(0, red_texels), S_OK); },
         {0.5f, 0.0f, 0.0f}},
        {"a stage state",
         [&] {
             ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), S_OK);
         },
         {1.0f, 1.0f, 1.0f}},
        {"the material",
         [&] {
             D3DMATERIAL7 material = {};
             material.diffuse = {1.0f, 0.0f, 1.0f, 1.0f};
             material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
             ASSERT_EQ(device->SetMaterial(&material), S_OK);
         },
         {0.5f, 0.0f, 0.5f}},
        {"the light's colour",
         [&] {
             light(0, directional({0.6f, 0.0f, 0.8f}, {0.0f, 0.5f, 0.0f, 1.0f}));
         },
         {0.0f, 0.5f, 0.0f}},
        {"the light off", [&] { ASSERT_EQ(device->LightEnable(0, FALSE), S_OK); }, {0, 0, 0}},
        {"another light",
         [&] {
             light(9, directional({0.6f, 0.0f, 0.8f}, {0.5f, 0.5f, 0.5f, 1}));
         },
         {1.0f, 1.0f, 1.0f}},
        {"another light, not on",
         [&] {
             D3DLIGHT7 other = directional({0.6f, 0.0f, 0.8f}, {0.5f, 0.5f, 0.5f, 1});
             ASSERT_EQ(device->SetLight(9, &other), S_OK);
         },
         {0.5f, 0.5f, 0.5f}},
        {"the view",
         [&] { ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &half_turn), S_OK); },
         {0.14f, 0.14f, 0.14f}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        begin();
        set_scene();
        D3DMATERIAL7 material = {};
        material.diffuse = material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        ASSERT_EQ(device->SetMaterial(&material), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE), S_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), S_OK);
        light(0, directional({0.6f, 0.0f, 0.8f}, {0.5f, 0.5f, 0.5f, 1.0f}));
        ASSERT_EQ(device->LightEnable(9, FALSE), S_OK);
        ASSERT_EQ(device->SetTexture(0, white_texels), S_OK);
        // Two quads about the middle, moved to (20, 20) and (60, 20) by
        // their world transforms; the second undoes the view's turn.
        float cx = (float)GetParam().width / 2, cy = (float)GetParam().height / 2;
        for (int i = 0; i < 2; ++i) {
            if (i == 1)
                test_case.change();
            D3DMATRIX world = identity();
            D3DMATRIX view;
            ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_VIEW, &view), S_OK);
            float sign = view.m[0][0];  // the view's half turn, undone
            world.m[0][0] = world.m[1][1] = sign;
            world.m[3][0] = sign * (eye_x(20.0f + 40.0f * i) - eye_x(cx));
            world.m[3][1] = sign * (eye_y(20) - eye_y(cy));
            ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), S_OK);
            D3DVECTOR normal = {-0.6f, 0.0f, -0.8f};
            EXPECT_EQ(lit_quad(cx - 8, cy - 8, 16, normal, 0, 0), S_OK);
        }
        ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
        end();
        EXPECT_TRUE(looks(20, 20, rgb(0.5f, 0.5f, 0.5f))) << "the first draw";
        EXPECT_TRUE(looks(60, 20, rgb(test_case.seen.r, test_case.seen.g, test_case.seen.b)))
            << "the second";
        present();
    }
    white_texels->Release();
    red_texels->Release();
}

INSTANTIATE_TEST_SUITE_P(Targets, GlLight, ::testing::ValuesIn(window_target()), target_name);

}  // namespace
