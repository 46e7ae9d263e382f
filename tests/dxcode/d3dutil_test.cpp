/*
 * Checks the d3dutil and d3dmath helpers: error-code names, matrix builders, inversion, point
 * transforms, view and projection matrices, record initialisers and queries of the device and
 * DirectDraw. The error tests match single codes to names, then scan whole code ranges so that
 * each name is counted once. The matrix tests compare every entry against expected numbers or
 * against another builder. The record tests fill each structure with junk bytes first, so a field
 * left unset shows. The device tests open the game window, read d3dx_globals, tear down with
 * d3dxframe_unitialize and win32_reset, and expect d3d_live_objects to be back at 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d3dmath.h"
#include "d3dutil.h"
#include "d3dxframe.h"
#include "platform/d3d_record.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "test_support.h"
#include <cstring>

namespace {

// A known code gives its constant's name. Any other code gives a fixed text followed by eight
// lowercase hex digits: 0xC8770BDC prints as "c8770bdc".
TEST(ErrorNames, KnownCodesHaveTheirNamesAndOthersAHexText)
{
    // Codes are held as DWORD and cast to HRESULT, because values such as 0x80070057 are negative
    // as a signed HRESULT.
    const struct {
        DWORD code;
        const char* name;
    } cases[] = {
        {0x00000000, "D3D_OK"},
        {0x00000001, "DD_FALSE"},
        {0x80070057, "DDERR_INVALIDPARAMS"},
        {0x887601C2, "DDERR_SURFACELOST"},
        {0x8876024B, "DDERR_WRONGMODE"},
        {0x88760818, "D3DERR_WRONGTEXTUREFORMAT"},
        {0x88760826, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
        {0xC8770BB8, "D3DXERR_NOMEMORY"},
        {0xC8770BDB, "D3DXERR_NOMATCHFOUND"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(d3dutil_get_error_string((HRESULT)c.code), c.name);
    // 0x88760003 lies in a range the scan below covers but has no entry, so it gets the hex
    // fallback.
    EXPECT_STREQ(d3dutil_get_error_string((HRESULT)0x88760003),
                 "Unrecognized D3D error code = 88760003");
    EXPECT_STREQ(d3dutil_get_error_string((HRESULT)0xC8770BDC),
                 "Unrecognized D3D error code = c8770bdc");
}

// A result and the name of its constant.
struct named {
    HRESULT result;
    const char* name;
};
named named_result(HRESULT result, const char* name)
{
    return {result, name};
}
// #result turns the argument's text into a string, so NAMED(DDERR_GENERIC) yields both the value
// and "DDERR_GENERIC". An entry whose value is right but whose text is not fails.
#define NAMED(result) named_result(result, #result)

// Every result the platform can give is named after its constant in the log.
TEST(ErrorNames, EveryResultOfThePlatformIsNamedAfterItsConstant)
{
    const named results[] = {
        NAMED(D3D_OK),
        NAMED(DD_FALSE),
        NAMED(DDERR_GENERIC),
        NAMED(DDERR_UNSUPPORTED),
        NAMED(DDERR_OUTOFMEMORY),
        NAMED(DDERR_INVALIDPARAMS),
        NAMED(DDERR_NOTINITIALIZED),
        NAMED(DDERR_INVALIDOBJECT),
        NAMED(DDERR_INVALIDPIXELFORMAT),
        NAMED(DDERR_INVALIDRECT),
        NAMED(DDERR_NOEXCLUSIVEMODE),
        NAMED(DDERR_NOTFOUND),
        NAMED(DDERR_SURFACEBUSY),
        NAMED(DDERR_CANTLOCKSURFACE),
        NAMED(DDERR_SURFACELOST),
        NAMED(DDERR_WASSTILLDRAWING),
        NAMED(DDERR_EXCLUSIVEMODEALREADYSET),
        NAMED(DDERR_NOTLOCKED),
        NAMED(DDERR_CANTCREATEDC),
        NAMED(DDERR_WRONGMODE),
        NAMED(DDERR_DCALREADYCREATED),
        NAMED(D3DERR_INVALIDPRIMITIVETYPE),
        NAMED(D3DERR_SCENE_IN_SCENE),
        NAMED(D3DERR_SCENE_NOT_IN_SCENE),
        NAMED(D3DERR_INVALIDVERTEXFORMAT),
        NAMED(D3DERR_INVALIDMATRIX),
        NAMED(D3DXERR_NOMEMORY),
        NAMED(D3DXERR_NULLPOINTER),
        NAMED(D3DXERR_NODIRECTDRAWAVAILABLE),
        NAMED(D3DXERR_INVALIDMODE),
        NAMED(D3DXERR_INVALIDPARAMETER),
        NAMED(D3DXERR_STARTUPFAILED),
        NAMED(D3DXERR_CANNOTRESIZEFULLSCREEN),
        NAMED(D3DXERR_UNSUPPORTEDFILEFORMAT),
        NAMED(D3DXERR_NOTEXTURE),
        NAMED(D3DXERR_MIPLEVELABSENT),
        NAMED(D3DXERR_INVALIDFILEFORMAT),
    };
    for (const named& r : results)
        EXPECT_STREQ(d3dutil_get_error_string(r.result), r.name);
}

// The 223 results the game knows each have a name, found by the look-up
// (which halves the table, so a name out of place is lost), once, under a
// code of its family: DirectDraw's below 0x88760000 + 700, Direct3D's from
// there, D3DX's from 0xC8770BB8.
TEST(ErrorNames, EachKnownResultIsFoundOnceUnderACodeOfItsFamily)
{
    // Collects every name the scan returns. A second code that gives the same name makes insert
    // report false.
    std::set<std::string> found;
    auto look_up = [&](DWORD code, const std::vector<std::string>& families) {
        std::string name = d3dutil_get_error_string((HRESULT)code);
        // Unnamed codes are skipped, so only the names found count towards the total below.
        if (name.starts_with("Unrecognized"))
            return;
        EXPECT_TRUE(
            std::any_of(families.begin(), families.end(),
                        [&](const std::string& family) { return name.starts_with(family); }))
            << std::hex << code << " " << name;
        EXPECT_TRUE(found.insert(name).second) << name << " twice";
    };
    for (DWORD code : {0x00000000u, 0x00000001u})
        look_up(code, {"D3D_OK", "DD_FALSE"});
    for (DWORD code : {0x80004001u, 0x80004005u, 0x800401F0u, 0x8007000Eu, 0x80070057u})
        look_up(code, {"DDERR_"});
    // Scans 4096 codes. The split at 0x88760000 + 700 = 0x887602BC puts DDERR_WRONGMODE
    // (0x8876024B) in the DirectDraw family and D3DERR_WRONGTEXTUREFORMAT (0x88760818) in the
    // Direct3D one.
    for (DWORD code = 0x88760000u; code <= 0x88760FFFu; ++code)
        look_up(code, {code < 0x88760000u + 700 ? "DDERR_" : "D3DERR_"});
    // No name starts with "none", so any name returned below 0xC8770BB8 fails the prefix check.
    for (DWORD code = 0xC8770B00u; code <= 0xC8770CFFu; ++code)
        look_up(code, {code >= 0xC8770BB8u ? "D3DXERR_" : "none"});
    // The sum over all scanned ranges. A name the look-up cannot reach lowers it.
    EXPECT_EQ(found.size(), 223u);
}

// Builds an affine matrix with no zero entries in its 3x3 part: a rotation about (1, 2, 3), then
// about x, with the translation (4, -5, 6) in row 3. Row 3 holds the translation because points
// are row vectors.
D3DMATRIX rotation_and_translation()
{
    D3DMATRIX m, r;
    D3DVECTOR axis = {1.0f, 2.0f, 3.0f};
    d3dutil_set_rotation_matrix(&m, &axis, 0.7f);
    d3dutil_set_rotate_x_matrix(&r, 0.3f);
    // m is both the output and the first input of the multiply.
    d3dmath_matrix_multiply(&m, &r, &m);
    m.m[3][0] = 4.0f;
    m.m[3][1] = -5.0f;
    m.m[3][2] = 6.0f;
    return m;
}

TEST(MatrixHelpers, TheIdentityIsExactlyTheIdentity)
{
    D3DMATRIX device_matrix;
    win_matrix44 game_matrix;
    // 0x7F bytes make each float a huge value, so an entry the setter skips can equal neither 0
    // nor 1.
    memset(&device_matrix, 0x7F, sizeof device_matrix);
    memset(&game_matrix, 0x7F, sizeof game_matrix);
    // The same setter is called for both matrix types, the device's and the game's.
    d3dutil_set_identity_matrix(&device_matrix);
    d3dutil_set_identity_matrix(&game_matrix);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(device_matrix.m[row][column], row == column ? 1.0f : 0.0f);
            EXPECT_EQ(game_matrix.m[row][column], row == column ? 1.0f : 0.0f);
        }
}

// Every entry of the projection: zero but for the scales, the depth mapping
// and w taken from z.
TEST(MatrixHelpers, TheProjectionMapsDepthFromNearToFar)
{
    D3DMATRIX projection;
    memset(&projection, 0x7F, sizeof projection);
    // Field of view 1.0, x scale 0.75, near 2, far 10.
    ASSERT_EQ(d3dutil_set_projection_matrix(&projection, 1.0f, 0.75f, 2.0f, 10.0f), S_OK);
    // s = sin(0.5) ≈ 0.479 and q = 10·s/8 ≈ 0.599. At z = 2: z' = 2q − 2q = 0. At z = 10: z' = 8q
    // = 10s, and w = z·s = 10s, so the depth is 1.
    const float c = std::cos(0.5f), s = std::sin(0.5f), q = 10.0f * s / 8.0f;
    const float expected[4][4] = {
        {c * 0.75f, 0, 0, 0}, {0, c, 0, 0}, {0, 0, q, s}, {0, 0, -q * 2.0f, 0}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(projection.m[row][column], expected[row][column])
                << row << "," << column;
    // Planes 0.01 apart are far enough.
    EXPECT_EQ(d3dutil_set_projection_matrix(&projection, 1.0f, 1.0f, 0.0f, 0.01f), S_OK);
}

TEST(MatrixHelpers, AffineInverseUndoesTheMatrixAndProjectionsAreRefused)
{
    D3DMATRIX m = rotation_and_translation();
    D3DMATRIX inverse, product;
    // m is affine, so the inverse must give the identity within 1e-5.
    ASSERT_EQ(d3dmath_matrix_invert(&inverse, &m), S_OK);
    d3dmath_matrix_multiply(&product, &m, &inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5) << i << j;

    D3DMATRIX projection;
    ASSERT_EQ(d3dutil_set_projection_matrix(&projection, 1.0f, 1.0f, 1.0f, 100.0f), S_OK);
    // A refused inversion must leave the output exactly as it was.
    D3DMATRIX untouched = inverse;
    EXPECT_EQ(d3dmath_matrix_invert(&inverse, &projection), E_INVALIDARG);
    EXPECT_EQ(memcmp(&inverse, &untouched, sizeof inverse), 0);
    // The last column must be (0, 0, 0, 1), each entry within 0.001.
    D3DMATRIX scaled_w = m;
    // Only the last column is checked, and a w entry of 2 falls outside it.
    scaled_w.m[3][3] = 2.0f;
    EXPECT_EQ(d3dmath_matrix_invert(&inverse, &scaled_w), E_INVALIDARG);
    D3DMATRIX near_affine = m;
    // 0.001 sits on the tolerance and is accepted. 0.0011 is just past it and is refused.
    near_affine.m[2][3] = 0.001f;
    EXPECT_EQ(d3dmath_matrix_invert(&inverse, &near_affine), S_OK);
    near_affine.m[2][3] = 0.0011f;
    EXPECT_EQ(d3dmath_matrix_invert(&inverse, &near_affine), E_INVALIDARG);
}

TEST(MatrixHelpers, PointsAreDividedByWAndTinyWIsRefused)
{
    D3DMATRIX m;
    d3dutil_set_identity_matrix(&m);
    // w = 0.000009 is below the smallest w taken, so the call fails and out keeps its 7s.
    m.m[3][3] = 0.000009f;
    D3DVECTOR v = {1.0f, 2.0f, 3.0f}, out = {7, 7, 7};
    EXPECT_EQ(d3dmath_vector_matrix_multiply(&out, &v, &m), E_INVALIDARG);
    EXPECT_EQ(out.x, 7.0f);
    m.m[3][3] = 0.00001f;  // the smallest w taken
    EXPECT_EQ(d3dmath_vector_matrix_multiply(&out, &v, &m), S_OK);
    // (1, 2, 3, 1) through the identity gives w = −0.5, so dividing gives (−2, −4, −6). v is both
    // the input and the output.
    m.m[3][3] = -0.5f;
    ASSERT_EQ(d3dmath_vector_matrix_multiply(&v, &v, &m), S_OK);
    EXPECT_FLOAT_EQ(v.x, -2.0f);
    EXPECT_FLOAT_EQ(v.z, -6.0f);

    // Every entry counts: a point through a matrix of sixteen different numbers.
    D3DMATRIX full;
    // Entries 1 to 16 row by row, so a swapped row or column gives other sums.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            full.m[row][column] = (float)(1 + row * 4 + column);
    D3DVECTOR point = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(d3dmath_vector_matrix_multiply(&point, &point, &full), S_OK);
    // (1 2 3 1) times the rows: x 1+10+27+13, y 2+12+30+14, z 3+14+33+15, w 4+16+36+16.
    EXPECT_FLOAT_EQ(point.x, 51.0f / 72.0f);
    EXPECT_FLOAT_EQ(point.y, 58.0f / 72.0f);
    EXPECT_FLOAT_EQ(point.z, 65.0f / 72.0f);

    D3DMATRIX moved = rotation_and_translation();
    D3DVECTOR in[2] = {{0, 0, 0}, {0, 0, 1}}, pair[2];
    // The first vector is a point and takes the translation (x becomes 4). The second is a
    // direction and takes only rows 0 to 2, so (0, 0, 1) becomes row 2.
    ASSERT_EQ(d3dmath_transform_point_and_direction(pair, in, &moved), S_OK);
    EXPECT_FLOAT_EQ(pair[0].x, 4.0f);
    EXPECT_FLOAT_EQ(pair[1].x, moved.m[2][0]);  // no translation for the direction
    // The call must not alter the matrix it reads.
    EXPECT_EQ(moved.m[3][0], 4.0f);
}

// Looking down z from the origin the look-at part is the identity, so each
// turn alone is its rotation: yaw about y, pitch and roll the other way round.
TEST(MatrixHelpers, ViewMatrixTurnsByYawPitchAndRoll)
{
    // The view direction is +z and up is +y, so with no turns the view matrix is the identity.
    const D3DVECTOR from = {0, 0, 0}, at = {0, 0, 5}, up = {0, 1, 0};
    D3DMATRIX expected[3];
    d3dutil_set_rotate_y_matrix(&expected[0], 0.3f);
    d3dutil_set_rotate_x_matrix(&expected[1], -0.4f);
    d3dutil_set_rotate_z_matrix(&expected[2], -0.5f);
    // Each row sets one turn, in the call's argument order roll, yaw, pitch. Yaw 0.3 matches
    // rotate_y(0.3), pitch 0.4 matches rotate_x(−0.4) and roll 0.5 matches rotate_z(−0.5).
    const float turns[3][3] = {{0, 0.3f, 0}, {0, 0, 0.4f}, {0.5f, 0, 0}};  // roll, yaw, pitch
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        D3DMATRIX view;
        ASSERT_EQ(
            d3dutil_set_view_matrix(&view, &from, &at, &up, turns[i][0], turns[i][1], turns[i][2]),
            S_OK);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(view.m[row][column], expected[i].m[row][column], 1e-6)
                    << row << "," << column;
    }
}

TEST(MatrixHelpers, ViewMatrixFallsBackToAnotherUpVector)
{
    // Collects the error lines logged during this test, checked at the end.
    LogCapture log;
    D3DMATRIX view;
    D3DVECTOR from = {0, 0, 0}, at = {0, 0, 5}, up = {0, 0, 1};
    // Up (0, 0, 1) is parallel to the view (0, 0, 5). The result still succeeds, and the diagonal
    // shows that (0, 1, 0) took its place.
    ASSERT_EQ(d3dutil_set_view_matrix(&view, &from, &at, &up, 0, 0, 0), S_OK);
    EXPECT_FLOAT_EQ(view.m[1][1], 1.0f);  // (0, 1, 0) stood in for the parallel up
    EXPECT_FLOAT_EQ(view.m[2][2], 1.0f);
    // An up that is not parallel is used as given, made a unit: x up,
    // looking down z.
    D3DVECTOR x_up = {3, 0, 0};
    // (3, 0, 0) is scaled to unit length. x becomes the camera's up, giving m[0][1] = 1 and
    // m[1][0] = −1.
    ASSERT_EQ(d3dutil_set_view_matrix(&view, &from, &at, &x_up, 0, 0, 0), S_OK);
    EXPECT_FLOAT_EQ(view.m[0][1], 1.0f);
    EXPECT_FLOAT_EQ(view.m[1][0], -1.0f);
    D3DVECTOR above = {0, 5, 0}, y_up = {0, 1, 0};
    // Looking along +y with up +y is parallel again. m[2][1] = 1 shows the next fallback.
    ASSERT_EQ(d3dutil_set_view_matrix(&view, &from, &above, &y_up, 0, 0, 0), S_OK);
    EXPECT_FLOAT_EQ(view.m[2][1], 1.0f);  // then (0, 0, 1)
    // from equals at: the view vector has zero length, so the call is refused and logs the first
    // expected line.
    EXPECT_EQ(d3dutil_set_view_matrix(&view, &from, &from, &y_up, 0, 0, 0), E_INVALIDARG);
    D3DMATRIX projection;
    // The planes are 0.005 apart, under the 0.01 accepted above, so the call is refused and logs
    // the second line.
    EXPECT_EQ(d3dutil_set_projection_matrix(&projection, 1.0f, 1.0f, 10.0f, 10.005f), E_INVALIDARG);
    std::vector<std::string> expected = {"Magnitude of View vector < 1e-6f.",
                                         "Far Plane to Near Plane distance too small."};
    // Exactly these two lines in this order: the up fallbacks log no error.
    EXPECT_EQ(log.errors(), expected);
}

// The axis form rotates the other way round for row vectors: each rotation
// about x, y or z is the axis form's about that axis by the opposite angle.
TEST(MatrixHelpers, RotationsAboutTheAxesMatchTheAxisForm)
{
    const struct {
        void (*rotate)(D3DMATRIX*, float);
        D3DVECTOR axis;
    } cases[] = {{d3dutil_set_rotate_x_matrix, {1, 0, 0}},
                 {d3dutil_set_rotate_y_matrix, {0, 1, 0}},
                 {d3dutil_set_rotate_z_matrix, {0, 0, 1}}};
    for (const auto& c : cases) {
        D3DMATRIX about_axis, general;
        c.rotate(&about_axis, 0.4f);
        // Same axis, opposite angle: the per-axis builders rotate the other way round from the
        // axis form.
        d3dutil_set_rotation_matrix(&general, &c.axis, -0.4f);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(about_axis.m[row][column], general.m[row][column], 1e-6)
                    << c.axis.x << c.axis.y << c.axis.z << " at " << row << "," << column;
    }
}

// About any axis: the axis stays where it is, and lengths and angles are
// kept (the matrix times its transpose is the identity).
TEST(MatrixHelpers, ARotationAboutAnyAxisKeepsTheAxisAndIsOrthonormal)
{
    // The axis passed in is not a unit vector. It is normalised only afterwards, for the check.
    D3DVECTOR axis = {1.0f, 2.0f, 3.0f};
    D3DMATRIX r;
    d3dutil_set_rotation_matrix(&r, &axis, 0.7f);
    d3dutil_vector_normalize(&axis);
    // The unit axis times the 3x3 part must give the axis back, so the axis is the fixed
    // direction.
    for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(axis.x * r.m[0][column] + axis.y * r.m[1][column] + axis.z * r.m[2][column],
                    column == 0   ? axis.x
                    : column == 1 ? axis.y
                                  : axis.z,
                    1e-6);
    // Each pair of rows has a dot product of 1 with itself and 0 with any other, across all four
    // rows.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float dot = 0.0f;
            for (int k = 0; k < 4; ++k)
                dot += r.m[i][k] * r.m[j][k];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-6) << i << "," << j;
        }
}

TEST(RecordHelpers, InitialisersAndQueries)
{
    D3DVIEWPORT2 viewport;
    // Every byte starts as 0xAB, so each field checked as 0 must have been written.
    memset(&viewport, 0xAB, sizeof viewport);
    d3dutil_init_viewport(&viewport, 640, 480);
    EXPECT_EQ(viewport.dwSize, 44u);
    EXPECT_EQ(viewport.dwX, 0u);
    EXPECT_EQ(viewport.dwWidth, 640u);
    EXPECT_EQ(viewport.dwHeight, 480u);
    const float clip[6] = {viewport.dvClipX,      viewport.dvClipY, viewport.dvClipWidth,
                           viewport.dvClipHeight, viewport.dvMinZ,  viewport.dvMaxZ};
    // The clip box runs from x −1, y 1 over width and height 2, with depth 0 to 1.
    const float full_clip[6] = {-1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(clip[i], full_clip[i]) << i;
    D3DLIGHT light;
    memset(&light, 0xAB, sizeof light);
    // The three numbers are expected in both the position and the direction.
    d3dutil_init_light(&light, D3DLIGHT_SPOT, 1, 2, 3);
    EXPECT_EQ(light.dwSize, 80u);
    EXPECT_EQ(light.dltType, (DWORD)D3DLIGHT_SPOT);
    EXPECT_EQ(light.dvPosition.x, 1.0f);
    EXPECT_EQ(light.dvPosition.y, 2.0f);
    EXPECT_EQ(light.dvPosition.z, 3.0f);
    EXPECT_EQ(light.dvDirection.x, 1.0f);
    EXPECT_EQ(light.dvDirection.y, 2.0f);
    EXPECT_EQ(light.dvDirection.z, 3.0f);
    EXPECT_EQ(light.dcvColor.b, 1.0f);
    EXPECT_EQ(light.dcvColor.a, 0.0f);
    EXPECT_EQ(light.dvRange, 0.0f);
    D3DMATERIAL material;
    memset(&material, 0xAB, sizeof material);
    // The three values are checked in both the diffuse and the ambient colour. Alpha and specular
    // stay 0 and the ramp size is 16.
    d3dutil_init_material(&material, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(material.dwSize, 80u);
    EXPECT_EQ(material.dwRampSize, 16u);
    EXPECT_EQ(material.diffuse.g, 0.5f);
    EXPECT_EQ(material.ambient.b, 0.75f);
    EXPECT_EQ(material.ambient.a, 0.0f);
    EXPECT_EQ(material.specular.r, 0.0f);
    // 0xF0F0 has two set nibbles, so 8 bits.
    EXPECT_EQ(d3dutil_count_bits(0xF0F0), 8);
    EXPECT_EQ(d3dutil_count_bits(0xFFFFFFFF), 32);
    // Descriptions handed to the device: sized, and empty but for what is
    // asked, whatever the memory held before.
    D3DDEVICEDESC device_desc;
    memset(&device_desc, 0xAB, sizeof device_desc);
    d3dutil_init_device_desc(&device_desc);
    // Each record inside holds its own size, as a device that checks it
    // expects.
    EXPECT_EQ(device_desc.dwSize, 252u);
    EXPECT_EQ(device_desc.dtcTransformCaps.dwSize, sizeof device_desc.dtcTransformCaps);
    EXPECT_EQ(device_desc.dlcLightingCaps.dwSize, sizeof device_desc.dlcLightingCaps);
    EXPECT_EQ(device_desc.dpcLineCaps.dwSize, sizeof device_desc.dpcLineCaps);
    EXPECT_EQ(device_desc.dpcTriCaps.dwSize, sizeof device_desc.dpcTriCaps);
    EXPECT_EQ(device_desc.dwFlags, 0u);
    EXPECT_EQ(device_desc.dwMaxTextureWidth, 0u);
    DDSURFACEDESC2 surface_desc;
    memset(&surface_desc, 0xAB, sizeof surface_desc);
    // Only the given flags and caps are set. The nested pixel format gets its own size of 32, and
    // the size fields stay 0.
    d3dutil_init_surface_desc(&surface_desc, DDSD_CAPS, DDSCAPS_TEXTURE);
    EXPECT_EQ(surface_desc.dwSize, 124u);
    EXPECT_EQ(surface_desc.dwFlags, (DWORD)DDSD_CAPS);
    EXPECT_EQ(surface_desc.ddsCaps.dwCaps, (DWORD)DDSCAPS_TEXTURE);
    EXPECT_EQ(surface_desc.ddpfPixelFormat.dwSize, 32u);
    EXPECT_EQ(surface_desc.dwWidth, 0u);

    test_reset_state();
    // With no DirectDraw object given, the queries create one themselves (the failure cases below
    // inject DirectDrawCreateEx for these very calls). The live-object check shows it is released
    // again.
    EXPECT_EQ(d3dutil_get_display_depth(nullptr), 32u);
    EXPECT_EQ(d3dutil_detect_gamma_ramp_support(nullptr), 1);
    EXPECT_EQ(d3dutil_get_device_memory_type(nullptr), 0u);
    EXPECT_EQ(d3d_live_objects(), 0);
}

// The device's own description decides where textures go: the device of the
// frame describes itself in its hardware description, not in the emulated one.
TEST(RecordHelpers, TheFramesDeviceTakesTexturesInVideoMemory)
{
    test_reset_state();
    ASSERT_NE(test_open_game_window("Util Test Window", DefWindowProc), nullptr);
    // Opening the game window leaves a device in d3dx_globals, and its caps place textures in
    // video memory.
    EXPECT_EQ(d3dutil_get_device_memory_type(d3dx_globals.device), (DWORD)DDSCAPS_VIDEOMEMORY);
    // The returned DirectDraw object carries a reference the caller releases. Without the Release,
    // the live count below would stay above 0.
    IDirectDraw7* ddraw = d3dutil_get_direct_draw_from_device(d3dx_globals.device);
    EXPECT_EQ(ddraw, d3dx_globals.ddraw);
    if (ddraw)
        ddraw->Release();
    // The frame is torn down before the platform reset, and afterwards no Direct3D object may
    // remain alive.
    d3dxframe_unitialize();
    win32_reset();
    EXPECT_EQ(d3d_live_objects(), 0);
}

// A query whose DirectDraw or device call fails answers "none" (0, or no
// object) and keeps no reference.
TEST(RecordHelpers, FailedQueriesAnswerNone)
{
    test_reset_state();
    ASSERT_NE(test_open_game_window("Util Test Window", DefWindowProc), nullptr);
    IDirect3DDevice7* device = d3dx_globals.device;
    const struct {
        const char* call;
        // Both integer and pointer answers are widened to uintptr_t, so one comparison against 0
        // covers each case.
        uintptr_t (*query)(IDirect3DDevice7*);
        // nullptr here means the failure must log nothing.
        const char* error;
    } cases[] = {
        {"DirectDrawCreateEx",
         [](IDirect3DDevice7*) -> uintptr_t { return d3dutil_get_display_depth(nullptr); },
         nullptr},
        {"DirectDrawCreateEx",
         [](IDirect3DDevice7*) -> uintptr_t {
             return (uintptr_t)d3dutil_detect_gamma_ramp_support(nullptr);
         },
         nullptr},
        {"DirectDraw.GetDisplayMode",
         [](IDirect3DDevice7*) -> uintptr_t {
             // Passing the frame's DirectDraw object skips creation, so the failure lands on
             // GetDisplayMode.
             return d3dutil_get_display_depth(d3dx_globals.ddraw);
         },
         nullptr},
        {"DirectDraw.GetCaps",
         [](IDirect3DDevice7*) -> uintptr_t {
             return (uintptr_t)d3dutil_detect_gamma_ramp_support(d3dx_globals.ddraw);
         },
         nullptr},
        {"Device.GetCaps",
         [](IDirect3DDevice7* d) -> uintptr_t { return d3dutil_get_device_memory_type(d); },
         "Unable to get d3d device caps."},
        {"Device.GetRenderTarget",
         [](IDirect3DDevice7* d) -> uintptr_t {
             // Same query as the next case, but a different call fails: a failed GetRenderTarget
             // logs a line, a failed GetDDInterface stays silent.
             return (uintptr_t)d3dutil_get_direct_draw_from_device(d);
         },
         "Failed to GetRenderTarget for pd3dDevice."},
        {"Surface.GetDDInterface",
         [](IDirect3DDevice7* d) -> uintptr_t {
             return (uintptr_t)d3dutil_get_direct_draw_from_device(d);
         },
         nullptr},
    };
    // The frame's own objects; each failed query must leave this count unchanged.
    const int live = d3d_live_objects();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        LogCapture log;
        // Makes the named call return DDERR_GENERIC.
        d3d_inject(c.call, DDERR_GENERIC, 0, 1);
        EXPECT_EQ(c.query(device), 0u);
        EXPECT_EQ(log.errors(),
                  c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_EQ(d3d_live_objects(), live);
    }
    d3dxframe_unitialize();
    win32_reset();
    EXPECT_EQ(d3d_live_objects(), 0);
}

}  // namespace
