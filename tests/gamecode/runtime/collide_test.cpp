/*
 * Exercises the collision module through gtest: wall and plane geometry; sphere, segment and point
 * queries against line and convex polygon blocks; swept sphere motion with push-out, stopping and
 * bouncing; entity checks against the current environment; line of sight; the reference-counted
 * global hull list; and debug drawing whose Direct3D calls are recorded by d3d_record. Hulls come
 * from helpers such as wall_hull, floor_hull, room_hull and make_hull, and HullHolder or
 * EntityHolder release them at scope end. Tests that change a block's type or a hull's counts
 * therefore put them back before that release. Each fixture resets global state in SetUp:
 * CollideEntity installs a level as game_globals.current_environment, CollideList points the
 * collision path at a temporary directory and checks the list ends empty, and CollideDraw opens a
 * window and begins a recorded scene. LogCapture collects errors, warnings and notices so that
 * exact messages can be matched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "collide.h"
#include "collide_support.h"
#include "d3dxframe.h"
#include "entity_io.h"
#include "file_io.h"
#include "gameglobals.h"
#include "heap.h"
#include "list_fault.h"
#include "platform/d3d_record.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "test_support.h"
#include "win_math.h"
#include "winmain2.h"

namespace {

// Reinterprets block b's untyped data as a line block. The caller must know that block b is a line
// block, because nothing here checks win_block_type or b against win_block_array_size.
const win_line_block* line_of(const win_collision* hull, int32_t b = 0)
{
    return (const win_line_block*)hull->win_block_array[b].win_block_data;
}

// Does the same unchecked cast as line_of, for convex polygon blocks.
const win_convex_poly_block* poly_of(const win_collision* hull, int32_t b = 0)
{
    return (const win_convex_poly_block*)hull->win_block_array[b].win_block_data;
}

// Compares each axis with a tolerance scaled by the wanted value's size once that size exceeds 1.
// For want.z = 800 and tolerance 1e-3 the allowed error is 0.8; for want.z = 0.5 it stays 1e-3.
void expect_near(const win_vect3& got, const win_vect3& want, float tolerance = 1e-3f)
{
    EXPECT_NEAR(got.x, want.x, tolerance * std::fmax(1.0f, std::fabs(want.x)));
    EXPECT_NEAR(got.y, want.y, tolerance * std::fmax(1.0f, std::fabs(want.y)));
    EXPECT_NEAR(got.z, want.z, tolerance * std::fmax(1.0f, std::fabs(want.z)));
}

// Builds an otherwise zeroed entity whose local matrix turns by turn_y about y and translates to
// (x, y, z).
win_entity entity_at(float x, float y, float z, float turn_y = 0.0f)
{
    win_entity entity = {};
    win_math_set_rot_trans_matrix43(&entity.local_matrix, 0.0f, turn_y, 0.0f, x, y, z);
    return entity;
}

}  // namespace

// ---- Walls ----

TEST(CollideWall, PlanesOfASegment)
{
    HullHolder wall(wall_hull());
    collide_wall w;
    // Builds segment 0 of the line block; 1 means its three planes were filled. Planes are written
    // as n·p = d, as the floor below shows with {0, 1, 0, 2} for y = 2. So end plane b, {-1, 0, 0,
    // -100}, is x = 100 facing back toward x = 0, and the wall runs from x = 0 to x = 100 on z =
    // 0.
    ASSERT_EQ(collide_calc_wall(&w, wall.hull, line_of(wall.hull), 0), 1);
    // The front is +z; the ends' normals point into the segment.
    const win_plane expected[3] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {-1, 0, 0, -100}};
    const win_plane* got[3] = {&w.wall_plane, &w.end_plane_a, &w.end_plane_b};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect_near({got[i]->nx, got[i]->ny, got[i]->nz},
                    {expected[i].nx, expected[i].ny, expected[i].nz});
        EXPECT_NEAR(got[i]->d, expected[i].d, 1e-4f);
    }

    // A segment standing on one spot in x and z is no wall.
    LogCapture log;
    // The post's two corners differ only in y, so projected onto x and z they coincide. Segment 0
    // fails with the co-incident report. Segment 1 lies beyond the block's single segment and
    // fails with the bad segment report.
    HullHolder post(make_hull("post", {{5, 1, 7}, {5, 9, 7}}, {}, {{WIN_BLOCK_TYPE_LINE, {0, 1}}}));
    EXPECT_EQ(collide_calc_wall(&w, post.hull, line_of(post.hull), 0), 0);
    EXPECT_EQ(collide_calc_wall(&w, post.hull, line_of(post.hull), 1), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "co-incident points detected. x=5.000000, y=1.000000, z=7.000000.",
                                "Bad segment = 1 of a win_line_block in win_collision post"}));
}

TEST(CollideWall, PushOutOfAPlane)
{
    const win_plane floor = {0, 1, 0, 2};  // y = 2, facing up
    struct Case {
        const char* what;
        win_vect3 src;
        float radius, offset;
        win_vect3 expected;
    };
    // Whichever side the source starts on, the result lies radius + 0.001 above the plane: 2 + 10
    // + 0.001 = 12.001. With an offset, the reach is the radius of the circle the sphere cuts at
    // that distance from its centre: sqrt(10² − 6²) = 8, so 2 + 8 + 0.001 = 10.001.
    const Case cases[] = {
        {"touching the plane", {3, 5, 4}, 10, 0, {3, 12.001f, 4}},
        {"from behind", {3, -5, 4}, 10, 0, {3, 12.001f, 4}},
        {"touching an edge 6 away", {3, 5, 4}, 10, 6, {3, 10.001f, 4}},
        {"already clear", {3, 20, 4}, 10, 0, {3, 12.001f, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_vect3 dst;
        EXPECT_EQ(collide_push_point_out_of_plane(&dst, &c.src, c.radius, &floor, c.offset), 1);
        expect_near(dst, c.expected, 1e-5f);
    }
    // In place; an edge beyond the radius gives no NaN.
    LogCapture log;
    win_vect3 p = {0, 0, 0};
    // The offset 2 exceeds the radius 1, so the square root would be of 1 − 4. The expected reach
    // is 0, with one warning, leaving p at 2 + 0 + 0.001.
    collide_push_point_out_of_plane(&p, &p, 1.0f, &floor, 2.0f);
    expect_near(p, {0, 2.001f, 0}, 1e-5f);
    EXPECT_EQ(log.warnings().size(), 1u);
}

// ---- Spheres, segments and points against blocks ----

TEST(CollideBlocks, SphereAgainstPolygon)
{
    HullHolder floor(floor_hull());
    struct Case {
        const char* what;
        win_vect3 centre;
        float depth;
    };
    // The expected depth is 0 while the centre projects onto the face, on either side of it.
    // Otherwise it is the distance beyond the farthest edge the centre lies outside of. It is −1
    // once that distance exceeds the radius of the circle the sphere cuts in the face's plane, or
    // once the centre is more than the radius above the face. At (108, 6, 50) the circle's radius
    // is sqrt(100 − 36) = 8, equal to the 8 beyond the edge, so 8 is returned. At (109, 5, 50) it
    // reaches sqrt(75) ≈ 8.66 < 9, so −1.
    const Case cases[] = {
        {"resting inside", {50, 5, 50}, 0.0f},
        {"below the face", {50, -5, 50}, 0.0f},
        {"beyond an edge, still reaching it", {105, 5, 50}, 5.0f},
        {"beyond a corner: the farther edge counts", {105, 5, 104}, 5.0f},
        {"beyond an edge farther than its circle reaches", {109, 5, 50}, -1.0f},
        {"beyond an edge exactly as far as its circle reaches", {108, 6, 50}, 8.0f},
        {"above the face by more than the radius", {50, 10.5f, 50}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(
            collide_calc_sphere_poly_depth(&c.centre, 10.0f, poly_of(floor.hull), floor.hull),
            c.depth, 1e-5f);
    }
}

TEST(CollideBlocks, SegmentAgainstPolygon)
{
    HullHolder floor(floor_hull());
    struct Case {
        const char* what;
        win_vect3 tail, head;
        float radius;
        int touches;
        win_vect3 point;
    };
    // out receives the point where the segment's line meets the face's plane even when the answer
    // is 0, as the past-an-edge and stopping-short cases show. A segment parallel to the face
    // leaves its tail in out. The radius widens the face past its edges: at x = 105, 5 beyond the
    // edge, radius 6 touches. Ending exactly 10 above with radius 10 does not touch.
    const Case cases[] = {
        {"through the middle", {50, 30, 50}, {50, -30, 50}, 0, 1, {50, 0, 50}},
        {"past an edge", {150, 30, 50}, {150, -30, 50}, 0, 0, {150, 0, 50}},
        {"past an edge within the radius", {105, 30, 50}, {105, -30, 50}, 6, 1, {105, 0, 50}},
        {"stopping short of the face", {50, 30, 50}, {50, 20, 50}, 0, 0, {50, 0, 50}},
        {"ending within the radius of the face", {50, 30, 50}, {50, 5, 50}, 10, 1, {50, 0, 50}},
        {"ending the radius above the face", {50, 30, 50}, {50, 10, 50}, 10, 0, {50, 0, 50}},
        {"starting the radius above the face", {50, 10, 50}, {50, 30, 50}, 10, 0, {50, 0, 50}},
        {"parallel, within the radius", {10, 5, 50}, {90, 5, 50}, 10, 1, {10, 5, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_vect3 out = {-1, -1, -1};
        EXPECT_EQ(collide_check_line_poly(&c.tail, &c.head, c.radius, poly_of(floor.hull),
                                          floor.hull, &out),
                  c.touches);
        expect_near(out, c.point, 1e-4f);
    }
    // Parallel at height 20 with radius 10 misses the face by 10. out is not compared here.
    win_vect3 out;
    const win_vect3 tail = {10, 20, 50}, head = {90, 20, 50};
    EXPECT_EQ(collide_check_line_poly(&tail, &head, 10, poly_of(floor.hull), floor.hull, &out), 0)
        << "parallel and farther than the radius";
}

TEST(CollideBlocks, PointInsideOutlinesAndPrisms)
{
    HullHolder room(room_hull());
    HullHolder floor(floor_hull());
    // Below: a planar block first, which decides nothing; the prism decides.
    HullHolder layered(
        make_hull("layered", {}, floor_planes,
                  {{WIN_BLOCK_TYPE_PLANAR, {0}}, {WIN_BLOCK_TYPE_CONVEX_POLY, {0, 1, 2, 3, 4}}}));
    HullHolder flat(make_hull("flat", {}, floor_planes, {{WIN_BLOCK_TYPE_PLANAR, {0}}}));
    HullHolder empty(make_hull("empty", {}, floor_planes, {}));
    struct Case {
        const char* what;
        const win_collision* hull;
        win_vect3 point;
        int inside;
    };
    // Outlines and prisms decide by x and z alone, so the room at y = 999 and the floor at y = 500
    // are still inside. A point exactly over the floor's edge at x = 100 also counts as inside.
    // The layered hull's point is 50 below the face and still inside: its planar block is passed
    // over and its prism reaches down as well as up.
    const Case cases[] = {
        {"room: the middle, at any height", room.hull, {50, 999, 50}, 1},
        {"room: beyond a wall", room.hull, {150, 0, 50}, 0},
        {"room: beside it in z", room.hull, {50, 0, -1}, 0},
        // A corner exactly level with the point counts as above it: the top
        // edge is crossed once, the bottom edge not at all.
        {"room: on the far wall's line", room.hull, {50, 0, 100}, 1},
        {"room: on the near wall's line", room.hull, {50, 0, 0}, 0},
        {"floor: over the square, far above it", floor.hull, {50, 500, 50}, 1},
        {"floor: beside the square", floor.hull, {50, 0, 150}, 0},
        {"floor: over its edge exactly", floor.hull, {100, 5, 50}, 1},
        {"the first deciding block decides", layered.hull, {50, -50, 50}, 1},
        {"no deciding block: outside", flat.hull, {50, 0, 50}, 0},
        {"no block at all: outside", empty.hull, {50, 0, 50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(collide_point_inside_win_collision(&c.point, c.hull), c.inside);
    }

    // The entity's position is its local matrix's translation; a hull that is
    // switched off still decides.
    room.hull->win_collision_enabled = 0;
    // The turn does not move the tested point. (20, 0, 30) lies within the room's outline and
    // (−20, 0, 30) outside it.
    win_entity inside = entity_at(20, 0, 30, 1.0f);
    win_entity outside = entity_at(-20, 0, 30);
    EXPECT_EQ(collide_check_inside_collision(&inside, room.hull), 1);
    EXPECT_EQ(collide_check_inside_collision(&outside, room.hull), 0);
    // The convex test with a radius keeps to the slab about the face; a
    // radius of 0 to the face itself.
    const win_vect3 high = {50, 20, 50}, on = {50, 0, 50};
    // (50, 20, 50) is 20 above the face. Radius 25 covers it and radius 10 does not. With radius 0
    // only a point lying on the face, such as (50, 0, 50), is inside.
    EXPECT_EQ(collide_inside_convex_poly(&high, 25.0f, poly_of(floor.hull), floor.hull), 1);
    EXPECT_EQ(collide_inside_convex_poly(&high, 10.0f, poly_of(floor.hull), floor.hull), 0);
    EXPECT_EQ(collide_inside_convex_poly(&high, 0.0f, poly_of(floor.hull), floor.hull), 0);
    EXPECT_EQ(collide_inside_convex_poly(&on, 0.0f, poly_of(floor.hull), floor.hull), 1);

    // Only the blocks the hull counts are looked at.
    HullHolder counted(
        make_hull("counted", {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}, {},
                  {{WIN_BLOCK_TYPE_PLANAR, {}}, {WIN_BLOCK_TYPE_LINE, {0, 1, 2, 3, 0}}}));
    // With the count at 1 only the planar block is seen, and it decides nothing, so the middle of
    // the square outline answers 0. The count then goes back to the two blocks the hull was made
    // with.
    counted.hull->win_block_array_size = 1;
    const win_vect3 middle = {50, 0, 50};
    EXPECT_EQ(collide_point_inside_win_collision(&middle, counted.hull), 0);
    counted.hull->win_block_array_size = 2;
}

TEST(CollideBlocks, AnOutlineOfAnyNumberOfCorners)
{
    // A regular outline of 300 corners about (0, 0) with radius 100.
    std::vector<win_vect3> corners;
    std::vector<int32_t> indexes;
    for (int i = 0; i < 300; ++i) {
        double angle = 2.0 * M_PI * i / 300.0;
        corners.push_back({(float)(100.0 * std::cos(angle)), 0, (float)(100.0 * std::sin(angle))});
        indexes.push_back(i);
    }
    // Repeating index 0 closes the outline, so the last edge runs from corner 299 back to corner
    // 0.
    indexes.push_back(0);
    HullHolder round(make_hull("round", corners, {}, {{WIN_BLOCK_TYPE_LINE, indexes}}));
    // The outline is an inscribed 300-gon, so its edges come in to 100·cos(π/300) ≈ 99.9945 from
    // the centre. (99.9, 0, 0.5) projects to about 99.90 on the nearest edge's normal and lies
    // inside; (101, 0, 0) lies beyond every corner.
    const win_vect3 centre = {1, 0, 2}, rim = {99.9f, 0, 0.5f}, out = {101, 0, 0};
    EXPECT_EQ(collide_inside_win_line_block(&centre, round.hull, line_of(round.hull)), 1);
    EXPECT_EQ(collide_inside_win_line_block(&rim, round.hull, line_of(round.hull)), 1);
    EXPECT_EQ(collide_inside_win_line_block(&out, round.hull, line_of(round.hull)), 0);

    // Outlines of one index or none enclose nothing.
    for (std::vector<int32_t> few : {std::vector<int32_t>{0}, std::vector<int32_t>{}}) {
        HullHolder dot(make_hull("dot", {{0, 0, 0}}, {}, {{WIN_BLOCK_TYPE_LINE, few}}));
        EXPECT_EQ(collide_inside_win_line_block(&centre, dot.hull, line_of(dot.hull)), 0);
    }

    LogCapture log;
    // Each null argument is reported once and the answer is 1, the same as for a point inside, so
    // a 1 alone does not tell the two apart.
    EXPECT_EQ(collide_inside_win_line_block(nullptr, round.hull, line_of(round.hull)), 1);
    EXPECT_EQ(collide_inside_win_line_block(&centre, nullptr, line_of(round.hull)), 1);
    EXPECT_EQ(collide_inside_win_line_block(&centre, round.hull, nullptr), 1);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Cannot collide_inside_win_line_block with NULL intersect_vtx.",
                                "Cannot collide_inside_win_line_block with NULL win_collision.",
                                "Cannot collide_inside_win_line_block with NULL win_line_block."}));
}

// A slanted edge is crossed where the line through the point meets it: a
// triangle with its long side from (100, 0) to (0, 100).
TEST(CollideBlocks, AnOutlineWithASlantedSide)
{
    HullHolder corner(make_hull("corner", {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}}, {},
                                {{WIN_BLOCK_TYPE_LINE, {0, 1, 2, 0}}}));
    // The long side is x + z = 100. (90, 0, 5) sums to 95 and is inside; (5, 0, 98) sums to 103
    // and is outside. (50, 0, 50) lies exactly on the side and counts as outside. (−5, 0, 50) is
    // beyond the side on x = 0.
    const struct {
        win_vect3 point;
        int inside;
    } cases[] = {
        {{40, 0, 40}, 1}, {{60, 0, 60}, 0}, {{90, 0, 5}, 1},  {{50, 0, 50}, 0},  // on the side
        {{5, 0, 98}, 0},  {{10, 0, 85}, 1}, {{-5, 0, 50}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collide_inside_win_line_block(&c.point, corner.hull, line_of(corner.hull)),
                  c.inside)
            << c.point.x << " " << c.point.z;
}

// Blocks without data are passed over, and so are blocks of a type no test
// knows (reported); an outline naming a corner the hull lacks holds nothing.
TEST(CollideBlocks, PointsInsideHullsWithFaultyBlocks)
{
    LogCapture log;
    // Block 0 has the unknown type 9 and no indexes, block 1 is planar, and block 2 is the closed
    // square outline that decides.
    HullHolder odd(
        make_hull("odd", {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}, {},
                  {{9, {}}, {WIN_BLOCK_TYPE_PLANAR, {}}, {WIN_BLOCK_TYPE_LINE, {0, 1, 2, 3, 0}}}));
    // The planar block's data taken away: it is passed over as empty.
    free_win_planar_block((win_planar_block*)odd.hull->win_block_array[1].win_block_data);
    odd.hull->win_block_array[1].win_block_data = nullptr;
    // Block 1 is retyped as a line, so the queries meet a line block with null data. Each of the
    // two queries reports block 0's unknown type once, which gives the two identical errors.
    odd.hull->win_block_array[1].win_block_type = WIN_BLOCK_TYPE_LINE;
    const win_vect3 in = {50, 0, 50}, out = {150, 0, 50};
    EXPECT_EQ(collide_point_inside_win_collision(&in, odd.hull), 1);
    EXPECT_EQ(collide_point_inside_win_collision(&out, odd.hull), 0);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{"Unknown win_block_type: 9", "Unknown win_block_type: 9"}));
    odd.hull->win_block_array[0].win_block_type = WIN_BLOCK_TYPE_PLANAR;  // to be released

    log.clear();
    // Each outline names a corner beyond the three the hull has: 9 in the first, 8 in the second.
    // Each query reports the bad index and answers 0 instead of reading past the array.
    HullHolder stray(
        make_hull("stray", {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}}, {},
                  {{WIN_BLOCK_TYPE_LINE, {0, 9, 2, 0}}, {WIN_BLOCK_TYPE_LINE, {8, 1, 2, 8}}}));
    const win_vect3 near = {10, 0, 10};
    EXPECT_EQ(collide_inside_win_line_block(&near, stray.hull, line_of(stray.hull)), 0);
    EXPECT_EQ(collide_inside_win_line_block(&near, stray.hull, line_of(stray.hull, 1)), 0);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Bad vtx_idx = 9 in win_collision stray with win_vtx_array_size = 3",
                  "Bad vtx_idx = 8 in win_collision stray with win_vtx_array_size = 3"}));
}

TEST(CollideBlocks, RayToSphere)
{
    const win_vect3 origin = {0, 0, 0}, along_x = {1, 0, 0};
    struct Case {
        const char* what;
        win_vect3 centre;
        float radius_squared, distance;
    };
    // The distance is along − sqrt(r² − perp²), where along is the centre's projection on the ray
    // and perp is its distance from the ray. For (10, 1, 0) and r² = 4 that gives 10 − sqrt(3).
    // The centre must lie strictly ahead (along > 0), and perp² equal to r² counts as a miss, as
    // the grazed case at (10, 2, 0) shows. Starting inside the sphere gives a negative distance,
    // such as 0.001 − 2.
    const Case cases[] = {
        {"ahead", {10, 0, 0}, 4, 8},
        {"ahead, off the axis but hit", {10, 1, 0}, 4, 10 - std::sqrt(3.0f)},
        {"behind", {-10, 0, 0}, 4, -1},
        {"passed by", {10, 5, 0}, 4, -1},
        {"beside the origin: not ahead", {0, 1, 0}, 4, -1},
        {"just far enough ahead to count", {0.001f, 0, 0}, 4, 0.001f - 2},
        {"grazed: no way in", {10, 2, 0}, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(collide_calc_ray_sphere_dist(&origin, &along_x, &c.centre, c.radius_squared),
                    c.distance, 1e-5f);
    }
    LogCapture log;
    // Each null pointer gives −1 with its own error, so −1 covers both a miss and refused input.
    EXPECT_EQ(collide_calc_ray_sphere_dist(nullptr, &along_x, &origin, 4), -1.0f);
    EXPECT_EQ(collide_calc_ray_sphere_dist(&origin, nullptr, &origin, 4), -1.0f);
    EXPECT_EQ(collide_calc_ray_sphere_dist(&origin, &along_x, nullptr, 4), -1.0f);
    EXPECT_TRUE(log.contains("Cannot collide_calc_ray_sphere_dist with NULL origin."));
    EXPECT_TRUE(log.contains("Cannot collide_calc_ray_sphere_dist with NULL unit_dir."));
    EXPECT_TRUE(log.contains("Cannot collide_calc_ray_sphere_dist with NULL centre."));
}

TEST(CollideBlocks, FacingArc)
{
    struct Case {
        const char* what;
        float turn, heading, tolerance;
        int within;
    };
    // An entity is within the arc when its turn about y is no more than the tolerance from the
    // heading, in either direction. With tolerance 0 only the exact heading passes. Turns of 0.4
    // and −0.4 pass against 0.5, while 0.6 and −0.6 fail.
    const Case cases[] = {
        {"exactly the heading, no tolerance", 0.0f, 0.0f, 0.0f, 1},
        {"off the heading, no tolerance", 0.0f, 0.5f, 0.0f, 0},
        {"any facing with a tolerance of pi", 2.5f, 0.0f, 3.1415927f, 1},
        {"turned within the arc", 0.4f, 0.0f, 0.5f, 1},
        {"turned within it the other way", -0.4f, 0.0f, 0.5f, 1},
        {"turned past it", 0.6f, 0.0f, 0.5f, 0},
        {"turned past it the other way", -0.6f, 0.0f, 0.5f, 0},
        {"a quarter turn toward a quarter-turn heading", 1.5707964f, 1.5707964f, 0.1f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_entity entity = entity_at(0, 0, 0, c.turn);
        const win_rot facing = {0, c.heading, 0}, tolerance = {0, c.tolerance, 0};
        EXPECT_EQ(collide_check_facing_arc(&entity, &facing, &tolerance), c.within);
    }
}

// ---- A sphere moving among hulls ----

TEST(CollideMove, PushStopAndBounceByBlockKind)
{
    // Radius 10, bounce factor 0.5; a step of 0.1 s unless said otherwise.
    struct Case {
        const char* what;
        win_collision* (*hull)();
        win_vect3 start, goal, velocity;
        float seconds;
        win_vect3 want_start, want_goal, want_velocity;
        int changed;
        std::vector<std::string> notices;
    };
    // In this table notices appear only when the sphere starts inside a block and is pushed out,
    // one per block. Bounces and stops log nothing.
    const std::string pushed_2d = "pushing entity crate out of 2d collision data.";
    const std::string pushed_3d =
        "pushing entity crate out of 3d collision data. radius = 10.000000";
    // A slow step ending inside a block bounces. The velocity is mirrored and scaled by the bounce
    // factor and by the step's speed: a step of 4 in 0.1 s (speed 40) with velocity −40 gives 40 ×
    // 40 × 0.5 = 800. If the step's speed plus the velocity's size is at most the threshold 1, the
    // sphere stops instead, for example 0.5 + 0.5 = 1. A step right through, from z = 30 to −30,
    // stops 0.001 in front of the crossing and is mirrored by the bounce factor alone: 600 × 0.5 =
    // 300.
    const Case cases[] = {
        // Walls.
        {"standing in a wall: pushed out in front, stopped",
         wall_hull,
         {50, 10, 5},
         {50, 10, 5},
         {7, 0, 0},
         0.1f,
         {50, 10, 10.001f},
         {50, 10, 10.001f},
         {0, 0, 0},
         1,
         {pushed_2d}},
        {"slow into a wall: pushed out, bounced (scaled by its speed)",
         wall_hull,
         {50, 10, 12},
         {50, 10, 8},
         {0, 0, -40},
         0.1f,
         {50, 10, 12},
         {50, 10, 10.001f},
         {0, 0, 800},
         1,
         {}},
        {"a step of half the radius is still slow: bounced by its speed",
         wall_hull,
         {50, 10, 12},
         {50, 10, 7},
         {0, 0, -40},
         0.1f,
         {50, 10, 12},
         {50, 10, 10.001f},
         {0, 0, 800},
         1,
         {}},
        {"slow and gentle into a wall: stopped where it stood, pushed clear",
         wall_hull,
         {50, 10, 10.5f},
         {50, 10, 9.5f},
         {0, 0, 0},
         1.0f,
         {50, 10, 10.5f},
         {50, 10, 10.001f},
         {0, 0, 0},
         1,
         {}},
        {"slow, its speeds adding up to the bounce threshold exactly: stopped",
         wall_hull,
         {50, 10, 10.25f},
         {50, 10, 9.75f},
         {0, 0, -0.5f},
         1.0f,
         {50, 10, 10.25f},
         {50, 10, 10.001f},
         {0, 0, 0},
         1,
         {}},
        {"fast through a wall: stopped in front at the crossing, mirrored",
         wall_hull,
         {50, 10, 30},
         {50, 10, -30},
         {0, 0, -600},
         0.1f,
         {50, 10, 30},
         {50, 10, 10.001f},
         {0, 0, 300},
         1,
         {}},
        {"fast through a wall from behind: passes",
         wall_hull,
         {50, 10, -30},
         {50, 10, 30},
         {0, 0, 600},
         0.1f,
         {50, 10, -30},
         {50, 10, 30},
         {0, 0, 600},
         0,
         {}},
        {"slow to just inside the wall's reach by its tolerance: free",
         wall_hull,
         {50, 10, 12},
         {50, 10, 10.0f - 0.001f},
         {0, 0, -40},
         0.1f,
         {50, 10, 12},
         {50, 10, 10.0f - 0.001f},
         {0, 0, -40},
         0,
         {}},
        {"slowly away from a wall: free",
         wall_hull,
         {50, 10, 11},
         {50, 10, 13},
         {0, 0, 20},
         0.1f,
         {50, 10, 11},
         {50, 10, 13},
         {0, 0, 20},
         0,
         {}},
        {"slow against a wall's end: pushed by the cut circle",
         wall_hull,
         {-6, 10, 9},
         {-6, 10, 5},
         {0, 0, -40},
         0.1f,
         {-6, 10, 9},
         {-6, 10, 8.001f},
         {0, 0, 800},
         1,
         {}},
        {"standing where the cut circle just touches a wall's end: not pushed out, but held "
         "clear",
         wall_hull,
         {-8, 10, 6},
         {-8, 10, 6},
         {0, 0, 0},
         0.1f,
         {-8, 10, 6},
         {-8, 10, 6.001f},
         {0, 0, 0},
         1,
         {}},
        {"standing 0.001 in front of a wall: pushed out",
         wall_hull,
         {50, 10, 0.001f},
         {50, 10, 0.001f},
         {0, 0, 0},
         0.1f,
         {50, 10, 10.001f},
         {50, 10, 10.001f},
         {0, 0, 0},
         1,
         {pushed_2d}},
        {"fast through a wall's line just a radius past its end: stopped",
         wall_hull,
         {-10, 10, 30},
         {-10, 10, -30},
         {0, 0, -600},
         0.1f,
         {-10, 10, 30},
         {-10, 10, 10.001f},
         {0, 0, 300},
         1,
         {}},
        {"standing beside a wall's end: free",
         wall_hull,
         {-12, 10, 5},
         {-12, 10, 5},
         {0, 0, 0},
         0.1f,
         {-12, 10, 5},
         {-12, 10, 5},
         {0, 0, 0},
         0,
         {}},
        {"standing in a corner: pushed out of both walls",
         room_hull,
         {5, 10, 6},
         {5, 10, 6},
         {0, 0, 0},
         0.1f,
         {10.001f, 10, 10.001f},
         {10.001f, 10, 10.001f},
         {0, 0, 0},
         1,
         {pushed_2d, pushed_2d}},
        // Convex polygons.
        {"standing in a floor: pushed up, stopped",
         floor_hull,
         {50, 5, 50},
         {50, 5, 50},
         {0, -3, 0},
         0.1f,
         {50, 10.001f, 50},
         {50, 10.001f, 50},
         {0, 0, 0},
         1,
         {pushed_3d}},
        {"resting on a floor: left alone",
         floor_hull,
         {50, 10.001f, 50},
         {50, 10.001f, 50},
         {0, 0, 0},
         0.1f,
         {50, 10.001f, 50},
         {50, 10.001f, 50},
         {0, 0, 0},
         0,
         {}},
        {"standing past a floor's corner: pushed up by the cut circle",
         floor_hull,
         {105, 5, 104},
         {105, 5, 104},
         {0, 0, 0},
         0.1f,
         {105, 8.661f, 104},
         {105, 8.661f, 104},
         {0, 0, 0},
         1,
         {pushed_3d}},
        {"slow onto a floor: bounced",
         floor_hull,
         {50, 13, 50},
         {50, 9, 50},
         {0, -40, 0},
         0.1f,
         {50, 13, 50},
         {50, 10.001f, 50},
         {0, 800, 0},
         1,
         {}},
        {"fast through a floor: stopped above the crossing, mirrored",
         floor_hull,
         {50, 30, 50},
         {50, -30, 50},
         {0, -600, 0},
         0.1f,
         {50, 30, 50},
         {50, 10.001f, 50},
         {0, 300, 0},
         1,
         {}},
        {"fast past a floor's edge: free",
         floor_hull,
         {150, 30, 50},
         {150, -30, 50},
         {0, -600, 0},
         0.1f,
         {150, 30, 50},
         {150, -30, 50},
         {0, -600, 0},
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Past an end or corner only the circle the sphere cuts reaches. At x = −6 the end is 6
        // away, so the reach is sqrt(100 − 36) = 8 and the goal settles at z = 8.001. At x = −8
        // the reach is 6, exactly the sphere's z, so it is only held to 6.001. At x = −12 it is
        // free. The floor corner (105, 5, 104) lifts the sphere to sqrt(75) + 0.001 ≈ 8.661.
        HullHolder hull(c.hull());
        win_collision* hulls[] = {hull.hull, nullptr};
        // The motion carries the start, the goal, the velocity, radius 10, bounce factor 0.5,
        // bounce speed threshold 1, the step's seconds and the name used in notices. The hull
        // array ends in a null slot, which is passed over.
        collide_motion motion = {c.start, c.goal, c.velocity, 10.0f,
                                 0.5f,    1.0f,   c.seconds,  "crate"};
        LogCapture log;
        // start is rewritten only when the sphere starts inside a block; otherwise only goal and
        // velocity can change. A goal at z = 9.999, inside the radius by exactly the 0.001
        // tolerance, still counts as free.
        EXPECT_EQ(collide_move_sphere(&motion, hulls, 2), c.changed);
        expect_near(motion.start, c.want_start);
        expect_near(motion.goal, c.want_goal);
        expect_near(motion.velocity, c.want_velocity);
        EXPECT_EQ(log.notices(), c.notices);
        EXPECT_TRUE(log.errors().empty());
    }
}

TEST(CollideMove, SwitchedOffHullsAndStepsWithoutTimeOrDirection)
{
    HullHolder wall(wall_hull());
    win_collision* hulls[] = {wall.hull};
    collide_motion into = {{50, 10, 12}, {50, 10, 8}, {0, 0, -40}, 10, 0.5f, 1, 0.1f, "crate"};

    // With the hull switched off the move passes it over, so the goal stays at z = 8 and the
    // answer is 0.
    wall.hull->win_collision_enabled = 0;
    collide_motion motion = into;
    EXPECT_EQ(collide_move_sphere(&motion, hulls, 1), 0);
    expect_near(motion.goal, into.goal);

    // No time passed: the step has no speed and the slow contact stops it
    // (the speed is not infinite).
    wall.hull->win_collision_enabled = 1;
    motion = into;
    // The velocity 0.5 plus a step speed of 0 is 0.5, below the threshold 1, so the sphere stops
    // at 10.001 with zero velocity.
    motion.velocity = {0, 0, -0.5f};
    motion.frame_seconds = 0.0f;
    EXPECT_EQ(collide_move_sphere(&motion, hulls, 1), 1);
    expect_near(motion.goal, {50, 10, 10.001f});
    expect_near(motion.velocity, {0, 0, 0});

    // Standing still in a wall has no direction: it faces every wall.
    motion = into;
    // Start and goal both sit at z = 5, inside the wall's reach, and with no time passed the
    // sphere is still pushed out in front.
    motion.start = motion.goal = {50, 10, 5};
    motion.frame_seconds = 0.0f;
    EXPECT_EQ(collide_move_sphere(&motion, hulls, 1), 1);
    expect_near(motion.goal, {50, 10, 10.001f});
    // A null hull array, or a count of 0, changes nothing and answers 0.
    EXPECT_EQ(collide_move_sphere(&motion, nullptr, 1), 0);
    EXPECT_EQ(collide_move_sphere(&motion, hulls, 0), 0);
}

TEST(CollideLineOfSight, ThroughAndPastBlocks)
{
    HullHolder wall(wall_hull());
    HullHolder floor(floor_hull());
    win_collision* hulls[] = {wall.hull, nullptr, floor.hull};
    struct Case {
        const char* what;
        win_vect3 from, to;
        int blocked;
    };
    // Sight is blocked by a line block at any height and from either side. That includes a sight
    // line through its very end at x = 0 and one ending exactly on its plane. A sight line along z
    // = 5, or one stopping at z = 10, is not blocked. The null slot in the hull array is skipped.
    const Case cases[] = {
        {"through the wall", {50, 10, 30}, {50, 10, -30}, 1},
        {"through the wall from behind, far above it", {50, 900, -30}, {50, 900, 30}, 1},
        {"past the wall's end", {-10, 10, 30}, {-10, 10, -30}, 0},
        {"through the wall's very end", {0, 10, 30}, {0, 10, -30}, 1},
        {"along the wall", {0, 10, 5}, {100, 10, 5}, 0},
        {"short of the wall", {50, 10, 30}, {50, 10, 10}, 0},
        {"ending on the wall", {50, 10, 30}, {50, 10, 0}, 1},
        {"down through the floor", {50, 30, 50}, {50, -30, 50}, 1},
        {"down past the floor's edge", {150, 30, 50}, {150, -30, 50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(collide_check_line_of_sight_hulls(&c.from, &c.to, hulls, 3), c.blocked);
    }
    // Switched-off hulls still block sight.
    wall.hull->win_collision_enabled = 0;
    EXPECT_EQ(collide_check_line_of_sight_hulls(&cases[0].from, &cases[0].to, hulls, 3), 1);
    // A null hull array with count 0 blocks nothing.
    EXPECT_EQ(collide_check_line_of_sight_hulls(&cases[0].from, &cases[0].to, nullptr, 0), 0);
}

// ---- Entities among the hulls of the current environment ----

namespace {

// A frame of 0.1 s in the level "level", its hulls a wall and a floor.
class CollideEntity : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        // frame_delta_time is in milliseconds here: 100 gives the 0.1 s frame that the cases'
        // speeds are worked from.
        frame_delta_time = 100.0f;
        wall = wall_hull();
        floor = floor_hull();
        // The level's hull slots hold the wall, an empty slot and the floor. TearDown frees only
        // level, so the wall and floor are not released separately.
        level = make_environment("level", {wall, nullptr, floor});
        game_globals.current_environment = level;
    }
    void TearDown() override
    {
        // The global is cleared before the level is freed, so it never points at a released
        // entity.
        game_globals.current_environment = nullptr;
        free_win_entity(level);
    }
    // The matrix an entity wants to move to: its own, translated to `to`.
    static win_matrix43 move_of(const win_entity* entity, win_vect3 to)
    {
        // Keeps the rotation rows and attrib bits, overwrites row 3 with the target and marks it
        // translated, so collide_check_entity sees a request to move without turning.
        win_matrix43 m = entity->local_matrix;
        m.m[3][0] = to.x;
        m.m[3][1] = to.y;
        m.m[3][2] = to.z;
        m.attrib |= WIN_ATTRIB_TRANSLATE;
        return m;
    }
    // Reads the translation row of a 4×3 matrix.
    static win_vect3 position(const win_matrix43& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

    win_collision* wall = nullptr;
    win_collision* floor = nullptr;
    win_entity* level = nullptr;
};

}  // namespace

TEST_F(CollideEntity, MovesAgainstWallsAndFloorsByKind)
{
    // Characters have a model sphere of radius 10 and bounce factor 0.5;
    // anything else is a point of radius 0.001 that loses its speed in a
    // bounce. Positions are the entity's origin, the sphere rests on it.
    struct Case {
        const char* what;
        int32_t type;
        win_vect3 from, to, velocity;
        float bounce_speed_threshold;
        win_vect3 want, want_velocity;
        int result;
    };
    // A point of radius 0.001 stops 0.002 in front of the wall: its radius plus the 0.001 margin.
    // A character stepping 12 → 8 in 0.1 s has speed 40, and with velocity −40 and factor 0.5 it
    // bounces to 800. With threshold 20, a step of 1 in 0.1 s (speed 10) and velocity 0 stops
    // instead. The floor is y = 0, so an origin at y = 0 touches it and is lifted to 0.001.
    const Case cases[] = {
        {"a lamp through a wall: stops 0.002 in front at the crossing, loses its speed",
         WIN_ENTITY_TYPE_LIGHT,
         {50, 5, 5},
         {50, 5, -5},
         {0, 0, -100},
         1,
         {50, 5, 0.002f},
         {0, 0, 0},
         1},
        {"a character into a wall: pushed out, bounced by its speed and bounce factor",
         WIN_ENTITY_TYPE_CHARACTER,
         {50, 5, 12},
         {50, 5, 8},
         {0, 0, -40},
         1,
         {50, 5, 10.001f},
         {0, 0, 800},
         1},
        {"a character nudging a wall below its bounce threshold: stops where it stood",
         WIN_ENTITY_TYPE_CHARACTER,
         {50, 5, 10.5f},
         {50, 5, 9.5f},
         {0, 0, 0},
         20,
         {50, 5, 10.001f},
         {0, 0, 0},
         1},
        {"a character at the wall's back: passes",
         WIN_ENTITY_TYPE_CHARACTER,
         {50, 5, -12},
         {50, 5, -8},
         {0, 0, 40},
         1,
         {50, 5, -8},
         {0, 0, 40},
         0},
        {"a character past the wall's end: passes",
         WIN_ENTITY_TYPE_CHARACTER,
         {130, 5, 12},
         {130, 5, 8},
         {0, 0, -40},
         1,
         {130, 5, 8},
         {0, 0, -40},
         0},
        {"a sphere resting on the floor: free",
         WIN_ENTITY_TYPE_CHARACTER,
         {50, 0.001f, 50},
         {50, 0.001f, 50},
         {0, 0, 0},
         1,
         {50, 0.001f, 50},
         {0, 0, 0},
         0},
        {"a sphere touching the floor: lifted clear of it",
         WIN_ENTITY_TYPE_CHARACTER,
         {50, 0, 50},
         {50, 0, 50},
         {0, -5, 0},
         1,
         {50, 0.001f, 50},
         {0, 0, 0},
         1},
        {"a sphere falling onto the floor: put on it, bounced up",
         WIN_ENTITY_TYPE_CHARACTER,
         {50, 3, 50},
         {50, -1, 50},
         {0, -40, 0},
         1,
         {50, 0.001f, 50},
         {0, 800, 0},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts a fresh budget, since every call to collide_check_entity counts toward
        // COLLIDE_MAX_CHECKS.
        collide_reset_check_count();
        EntityHolder mover(make_mover("crate", c.type, c.from, 10.0f));
        // Only characters are given the bounce factor 0.5.
        if (win_character* character = win_entity_character(mover.entity))
            character->bounce_factor = 0.5f;
        mover->velocity = c.velocity;
        mover->bounce_speed_threshold = c.bounce_speed_threshold;
        win_matrix43 m = move_of(mover.entity, c.to);
        EXPECT_EQ(collide_check_entity(&m, mover.entity, level), c.result);
        expect_near(position(m), c.want);
        expect_near(mover->velocity, c.want_velocity);
        // The rotation rows are the entity's own still.
        EXPECT_EQ(std::memcmp(m.m, mover->local_matrix.m, sizeof(float) * 9), 0);
    }
}

TEST_F(CollideEntity, TheUpdateLoopEndsWithinTheBudget)
{
    // The entity update checks again while the answer is 1. A sphere that
    // touches the floor where it stands keeps touching it (its start does
    // not move), so only the budget of ten checks ends the loop; the
    // eleventh answers 0 and leaves the matrix alone.
    EntityHolder ball(make_mover("ball", WIN_ENTITY_TYPE_CHARACTER, {50, 0, 50}, 10.0f));
    win_matrix43 m = move_of(ball.entity, {50, 0, 50});
    // calls includes the final call. COLLIDE_MAX_CHECKS calls answer 1 and the next answers 0,
    // which leaves m where the last correcting call put it.
    int calls = 1;
    while (collide_check_entity(&m, ball.entity, level))
        ++calls;
    EXPECT_EQ(calls, COLLIDE_MAX_CHECKS + 1);
    expect_near(position(m), {50, 0.001f, 50});

    // A new entity update starts a new budget.
    collide_reset_check_count();
    m = move_of(ball.entity, {50, 0, 50});
    EXPECT_EQ(collide_check_entity(&m, ball.entity, level), 1);
}

TEST_F(CollideEntity, WhatIsNotMovedAndWhatStartsElsewhere)
{
    // Clear of the floor (y = 5), walls decide. Without collision flags the
    // entity goes through, but the check counts.
    EntityHolder ghost(make_mover("ghost", WIN_ENTITY_TYPE_CHARACTER, {50, 5, 12}, 10.0f));
    // With both collision flags cleared, the step from z = 12 to −8 through the wall goes through
    // unchanged. These calls still use up the budget, so the reset after the loop is needed before
    // the crate's check can answer 1 again.
    ghost->win_entity_flag &= ~(ENTITY_FLAG_ENVIRONMENT_COLLISION |
                                ENTITY_FLAG_CHARACTER_COLLISION);
    for (int i = 0; i < COLLIDE_MAX_CHECKS; ++i) {
        win_matrix43 m = move_of(ghost.entity, {50, 5, -8});
        EXPECT_EQ(collide_check_entity(&m, ghost.entity, level), 0);
        expect_near(position(m), {50, 5, -8});
    }
    collide_reset_check_count();

    // A switched-off hull stops nothing.
    EntityHolder crate(make_mover("crate", WIN_ENTITY_TYPE_CHARACTER, {50, 5, 12}, 10.0f));
    // The flag is set back afterward so the later checks in this test meet the wall again.
    wall->win_collision_enabled = 0;
    win_matrix43 m = move_of(crate.entity, {50, 5, 8});
    EXPECT_EQ(collide_check_entity(&m, crate.entity, level), 0);
    expect_near(position(m), {50, 5, 8});
    wall->win_collision_enabled = 1;

    // A held melee weapon starts where its holder carries it (its world
    // matrix): from there its path crosses the wall; from its local position
    // the path would pass the wall's end.
    EntityHolder sword(make_mover("sword", WIN_ENTITY_TYPE_CHARACTER, {200, 5, 12}));
    // From the world matrix at (50, 5, 12), the path to (50, 5, −8) crosses the wall and stops
    // 0.002 in front. From the local (200, 5, 12), the path meets z = 0 at x = 200 − 150 × 0.6 =
    // 110, past the wall's end at 100.
    sword->win_entity_flag |= ENTITY_FLAG_MELEE_1;
    sword->parent_joint_idx = 0;
    win_math_set_translate_matrix43_inline(&sword->world_matrix, 50, 5, 12);
    m = move_of(sword.entity, {50, 5, -8});
    EXPECT_EQ(collide_check_entity(&m, sword.entity, level), 1);
    expect_near(position(m), {50, 5, 0.002f});
    sword->parent_joint_idx = -1;  // not held: it starts from its local position
    m = move_of(sword.entity, {50, 5, -8});
    EXPECT_EQ(collide_check_entity(&m, sword.entity, level), 0);

    // A frame that took no time gives the step no speed: a slow contact
    // stops instead of bouncing at infinite speed.
    frame_delta_time = 0.0f;
    m = move_of(crate.entity, {50, 5, 9.5f});
    EXPECT_EQ(collide_check_entity(&m, crate.entity, level), 1);
    expect_near(position(m), {50, 5, 10.001f});
    expect_near(crate->velocity, {0, 0, 0});
}

// A character colliding with characters is offered to every entity of the
// ring of loaded entities, the last included.
TEST_F(CollideEntity, CharactersAreOfferedToTheWholeRing)
{
    // Two characters without models, whose limbs always touch: the mover
    // steps next to the other, clear of the level's hulls.
    EntityHolder mover(make_mover("mover", WIN_ENTITY_TYPE_CHARACTER, {50, 50, 40}));
    // The two origins are 12 apart in z, and the requested step closes that to 2.
    // world_sphere_center is set to each origin by hand.
    EntityHolder other(make_mover("other", WIN_ENTITY_TYPE_CHARACTER, {50, 50, 52}));
    other->u.win_character->world_sphere_center = {50, 50, 52};
    mover->u.win_character->world_sphere_center = {50, 50, 40};
    // Both are added to the global ring that character collision walks, and they are taken off it
    // before their holders release them at the end of the test.
    add_to_win_entity_list(&entity_io_global_win_entity_list,
                           &entity_io_global_win_entity_list_size, mover.entity);
    add_to_win_entity_list(&entity_io_global_win_entity_list,
                           &entity_io_global_win_entity_list_size, other.entity);
    win_matrix43 m = move_of(mover.entity, {50, 50, 50});
    EXPECT_EQ(collide_check_entity(&m, mover.entity, level), 1);
    // Pushed apart along z: the other on, the mover back.
    EXPECT_GT(other->local_matrix.m[3][2], 52.0f);
    EXPECT_LT(position(m).z, 50.0f);
    remove_from_win_entity_list(&entity_io_global_win_entity_list,
                                &entity_io_global_win_entity_list_size, other.entity);
    remove_from_win_entity_list(&entity_io_global_win_entity_list,
                                &entity_io_global_win_entity_list_size, mover.entity);
}

TEST_F(CollideEntity, AMatrixWithoutPartsGetsATranslation)
{
    // The default matrix of a new entity is all zeros without parts: the
    // identity at the origin, which lies on the floor's corner. Lifted off
    // the floor, the matrix becomes a translation, not a collapse to a
    // point.
    EntityHolder ball(make_mover("ball", WIN_ENTITY_TYPE_CHARACTER, {0, 0, 0}, 10.0f));
    // Zeroing the local matrix clears its attrib bits as well as its rows.
    ball->local_matrix = {};
    win_matrix43 m = {};
    // m is all zeros too, so the requested position is the origin. The sphere resting there
    // touches the floor and is lifted by 0.001.
    EXPECT_EQ(collide_check_entity(&m, ball.entity, level), 1);
    win_matrix43 want;
    win_math_set_translate_matrix43_inline(&want, 0, 0.001f, 0);
    // attrib must match exactly what win_math_set_translate_matrix43_inline sets for a translation
    // in y only.
    EXPECT_EQ(m.attrib, want.attrib);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(m.m[row][column], want.m[row][column], 1e-6f) << row << ", " << column;
}

// The corrected matrix keeps its rotation and carries the translation parts
// it has: a move to x = 0 gives no x translation part.
TEST_F(CollideEntity, TheCorrectedMatrixCarriesTheTranslationItHas)
{
    EntityHolder crate(make_mover("crate", WIN_ENTITY_TYPE_CHARACTER, {0, 5, 12}, 10.0f));
    win_math_set_rotate_y_matrix43(&crate->local_matrix, 0.5f);
    // rotation keeps the attrib bits that win_math_set_rotate_y_matrix43 set. Writing row 3 by
    // hand adds no translate bit.
    const int32_t rotation = crate->local_matrix.attrib;
    crate->local_matrix.m[3][0] = 0.0f;
    crate->local_matrix.m[3][1] = 5.0f;
    crate->local_matrix.m[3][2] = 12.0f;
    // The desired matrix: the rotation, the goal in its rows, no parts for it.
    win_matrix43 m = crate->local_matrix;
    m.m[3][2] = 8.0f;
    // The step 12 → 8 ends inside the wall's reach, and the crate is held 0.001 in front of its
    // radius.
    EXPECT_EQ(collide_check_entity(&m, crate.entity, level), 1);
    expect_near(position(m), {0, 5, 10.001f});
    EXPECT_EQ(m.attrib, rotation | WIN_ATTRIB_TRANSLATE_Y | WIN_ATTRIB_TRANSLATE_Z);
    // Out in the open, at z = 0: no z part either.
    m = crate->local_matrix;
    m.m[3][0] = -50.0f;
    m.m[3][2] = 0.0f;
    // Even an answer of 0 rewrites attrib: x = −50 and y = 5 get their bits, and z = 0 does not.
    EXPECT_EQ(collide_check_entity(&m, crate.entity, level), 0);
    EXPECT_EQ(m.attrib, rotation | WIN_ATTRIB_TRANSLATE_X | WIN_ATTRIB_TRANSLATE_Y);
}

TEST_F(CollideEntity, RefusalsAndEnvironmentsWithoutHulls)
{
    EntityHolder crate(make_mover("crate", WIN_ENTITY_TYPE_CHARACTER, {50, 0, 12}, 10.0f));
    win_matrix43 m = move_of(crate.entity, {50, 0, 8});
    LogCapture log;
    // Nulls are checked in argument order, and each logs its own error.
    EXPECT_EQ(collide_check_entity(nullptr, crate.entity, level), 0);
    EXPECT_EQ(collide_check_entity(&m, nullptr, level), 0);
    EXPECT_EQ(collide_check_entity(&m, crate.entity, nullptr), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Cannot collide_check_entity with NULL desired_spatial_matrix.",
                                "Cannot collide_check_entity with NULL movable_entity.",
                                "Cannot collide_check_entity with NULL entity."}));

    // Silently 0: the environment itself, one without hulls, and an entity
    // of another type made the environment.
    log.clear();
    win_matrix43 own = level->local_matrix;
    EXPECT_EQ(collide_check_entity(&own, level, level), 0);
    EntityHolder bare(make_environment("bare", {}));
    EXPECT_EQ(collide_check_entity(&m, crate.entity, bare.entity), 0);
    EntityHolder lamp(make_mover("lamp", WIN_ENTITY_TYPE_LIGHT, {0, 0, 0}));
    EXPECT_EQ(collide_check_entity(&m, crate.entity, lamp.entity), 0);
    // None of these refusals touched m, which still asks for (50, 0, 8).
    expect_near(position(m), {50, 0, 8});
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(CollideEntity, LineOfSightThroughTheCurrentEnvironment)
{
    // Through the wall, and across its line beyond its end (at x = -10).
    const win_vect3 front = {50, 10, 30}, back = {50, 10, -30}, aside = {-70, 10, -30};
    EXPECT_EQ(collide_check_line_of_sight(&front, &back), 1);
    EXPECT_EQ(collide_check_line_of_sight(&front, &aside), 0);
    wall->win_collision_enabled = 0;  // switched off, it still blocks sight
    EXPECT_EQ(collide_check_line_of_sight(&front, &back), 1);

    EntityHolder lamp(make_mover("lamp", WIN_ENTITY_TYPE_LIGHT, {0, 0, 0}));
    // A light entity as the environment, and a null environment, both leave no hull to block
    // sight. level is put back before TearDown.
    game_globals.current_environment = lamp.entity;
    EXPECT_EQ(collide_check_line_of_sight(&front, &back), 0);
    game_globals.current_environment = nullptr;
    EXPECT_EQ(collide_check_line_of_sight(&front, &back), 0);
    game_globals.current_environment = level;
}

TEST(CollideHostileHulls, BlocksNamingWhatTheHullLacksArePassedOver)
{
    // Each block names a corner or plane the hull does not have, or has its
    // indexes missing: every query reports and passes over it, and reads
    // nothing outside the arrays (AddressSanitizer).
    HullHolder bad(make_hull("bad", {{0, 0, 0}, {100, 0, 0}}, {{0, 1, 0, 0}, {1, 0, 0, 100}},
                             {{WIN_BLOCK_TYPE_LINE, {0, 7}},
                              {WIN_BLOCK_TYPE_CONVEX_POLY, {0, 9}},
                              {WIN_BLOCK_TYPE_CONVEX_POLY, {-3}},
                              {WIN_BLOCK_TYPE_CONVEX_POLY, {}},
                              {WIN_BLOCK_TYPE_LINE, {0, 1, 0}},
                              {5, {}}}));
    // Block 4's index array is freed while its count stays 3, so every query has to meet a line
    // block whose indexes are missing.
    auto* empty_line = (win_line_block*)bad.hull->win_block_array[4].win_block_data;
    FREE(empty_line->win_vtx_idx_array);
    empty_line->win_vtx_idx_array = nullptr;  // its count says 3
    win_collision* hulls[] = {bad.hull};

    LogCapture log;
    const win_vect3 p = {50, 5, 50}, q = {50, -5, -50};
    collide_motion motion = {p, q, {0, 0, -1}, 10, 0.5f, 1, 0.1f, "crate"};
    // Two moves, a long one through y = 0 and then a short one to (50, 5, 48), both answer 0: no
    // bad block stops the sphere.
    EXPECT_EQ(collide_move_sphere(&motion, hulls, 1), 0);
    motion.goal = {50, 5, 48};
    EXPECT_EQ(collide_move_sphere(&motion, hulls, 1), 0);
    EXPECT_EQ(collide_check_line_of_sight_hulls(&p, &q, hulls, 1), 0);
    EXPECT_EQ(collide_point_inside_win_collision(&p, bad.hull), 0);
    // Blocks 1 to 3 are the convex polygons with a bad plane index, a negative one, and none at
    // all. For each, the depth query answers −1 and the other two queries answer 0.
    for (int32_t b = 1; b <= 3; ++b) {
        win_vect3 out;
        EXPECT_EQ(collide_calc_sphere_poly_depth(&p, 10, poly_of(bad.hull, b), bad.hull), -1.0f);
        EXPECT_EQ(collide_check_line_poly(&p, &q, 10, poly_of(bad.hull, b), bad.hull, &out), 0);
        EXPECT_EQ(collide_inside_convex_poly(&p, -1, poly_of(bad.hull, b), bad.hull), 0);
    }
    // A line block with no index array counts as holding no walls.
    EXPECT_EQ(collide_wall_count(empty_line), 0);
    collide_wall w;
    // Segment 0 of block 0 names corner 7 of a hull with only 2, so no wall is built.
    EXPECT_EQ(collide_calc_wall(&w, bad.hull, line_of(bad.hull, 0), 0), 0);
    std::vector<std::string> errors = log.errors();
    // Other errors may be logged as well, so only these messages are searched for.
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Bad vtx_idx = 7 in win_collision bad with win_vtx_array_size = 2"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Bad plane_idx = 9 in win_collision bad with win_plane_array_size = 2"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Bad plane_idx = -3 in win_collision bad with win_plane_array_size = 2"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Unknown win_block_type: 5"), errors.end());

    // A hull without its corners says it has none.
    HullHolder cornerless(make_hull("cornerless", {}, {}, {{WIN_BLOCK_TYPE_LINE, {0, 1}}}));
    log.clear();
    win_collision* cornerless_hulls[] = {cornerless.hull};
    EXPECT_EQ(collide_check_line_of_sight_hulls(&p, &q, cornerless_hulls, 1), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Bad vtx_idx = 0 in win_collision cornerless "
                                                     "with win_vtx_array_size = 0"});

    // A plane the block does not name.
    log.clear();
    // Block 1 names two planes, so only positions 0 and 1 are accepted.
    EXPECT_EQ(collide_poly_plane(poly_of(bad.hull, 1), bad.hull, 2), nullptr);
    EXPECT_EQ(collide_poly_plane(poly_of(bad.hull, 1), bad.hull, -1), nullptr);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Bad plane 2 of a win_convex_poly_block with 2 planes in win_collision bad",
                  "Bad plane -1 of a win_convex_poly_block with 2 planes in win_collision bad"}));

    // A hull without its planes says it has none.
    win_plane* planes = bad.hull->win_plane_array;
    // With the plane array null, the report gives a size of 0 whatever win_plane_array_size holds.
    // The array is put back afterward so the hull can be released.
    bad.hull->win_plane_array = nullptr;
    log.clear();
    EXPECT_EQ(collide_poly_plane(poly_of(bad.hull, 1), bad.hull, 0), nullptr);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Bad plane_idx = 0 in win_collision bad "
                                                     "with win_plane_array_size = 0"});
    bad.hull->win_plane_array = planes;
    bad.hull->win_block_array[5].win_block_type = WIN_BLOCK_TYPE_PLANAR;  // to be released
}

// ---- The hull list ----

namespace {

class CollideList : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        // Hull files are looked up under this path, inside the fixture's temporary directory.
        std::strcpy(game_globals.collision_pathname, dir.file("collision").c_str());
    }
    void TearDown() override
    {
        // Each test must leave the global list empty, releasing and sweeping every hull it listed.
        EXPECT_EQ(game_globals.win_collision_list, nullptr) << "a test left hulls listed";
    }
    // Writes the collision file of `hull` as "<name>.cow" and releases the hull.
    void write_cow(const char* name, win_collision* hull, int32_t type = FILE_TYPE_COLLISION)
    {
        // An empty file is first written at the same path through the temporary directory, so the
        // path exists before file_open_write_version_bin opens it.
        dir.write(std::string("collision/") + name + ".cow", "");
        // The header carries the given file type and the collision version. Passing another type
        // writes a file whose header the loader rejects.
        FILE* out = file_open_write_version_bin(
            dir.file(std::string("collision/") + name + ".cow").c_str(), type,
            FILE_VERSION_COLLISION);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(write_win_collision_bin(out, hull), 1);
        file_close(out);
        // The hull is released once written, so only the file holds its data.
        free_win_collision(hull);
    }
    std::string path_of(const char* name) const
    {
        // Paths are joined with a backslash, matching the loader's own messages.
        return std::string(game_globals.collision_pathname) + "\\" + name + ".cow";
    }
    TempDir dir;
};

}  // namespace

TEST_F(CollideList, HullsAreSharedByNameAndSweptWhenUnused)
{
    write_cow("wall", wall_hull());
    LogCapture log;
    // Loading lists the hull and gives the caller a reference of its own, so the count is 2.
    win_collision* first = collide_load_win_collision("wall");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->win_collision_ref_cnt, 2) << "the list's and the caller's";
    EXPECT_EQ(game_globals.win_collision_list, first);
    EXPECT_EQ(game_globals.win_collision_list_size, 1);

    // A second load shares the listed hull without reading the file again.
    std::remove(dir.file("collision/wall.cow").c_str());
    EXPECT_EQ(collide_load_win_collision("wall"), first);
    EXPECT_EQ(first->win_collision_ref_cnt, 3);
    EXPECT_EQ(log.notices(), (std::vector<std::string>{"Loading collision data wall.",
                                                       "Loading collision data wall."}));

    // While a user holds it, the sweep passes it over.
    free_win_collision(first);
    EXPECT_EQ(collide_remove_win_collision(), 1);
    EXPECT_EQ(game_globals.win_collision_list_size, 1);
    free_win_collision(first);
    log.clear();
    EXPECT_EQ(collide_remove_win_collision(), 1);
    EXPECT_EQ(game_globals.win_collision_list, nullptr);
    EXPECT_EQ(game_globals.win_collision_list_size, 0);
    EXPECT_EQ(log.notices(), std::vector<std::string>{"removing win_collision wall from list."});
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(CollideList, TheSweepKeepsHullsInUseAndRemovesTheRest)
{
    const char* names[] = {"used", "spare_1", "spare_2", "also_used", "spare_3"};
    win_collision* hulls[5];
    for (int i = 0; i < 5; ++i) {
        // Hulls are listed in order. The three spares are released at once, so the list holds
        // their only reference, while used and also_used keep a second reference.
        hulls[i] = malloc_win_collision(names[i]);
        add_to_win_collision_list(&game_globals.win_collision_list,
                                  &game_globals.win_collision_list_size, hulls[i]);
        if (names[i][0] == 's')
            free_win_collision(hulls[i]);  // only the list holds it
    }
    LogCapture log;
    EXPECT_EQ(collide_remove_win_collision(), 1);
    EXPECT_EQ(game_globals.win_collision_list_size, 2);
    EXPECT_EQ(game_globals.win_collision_list, hulls[0]);
    // The kept hulls stay linked in their listed order, with the spares between them cut out.
    EXPECT_EQ(hulls[0]->next_ptr, hulls[3]);
    EXPECT_EQ(log.notices(),
              (std::vector<std::string>{"removing win_collision spare_1 from list.",
                                        "removing win_collision spare_2 from list.",
                                        "removing win_collision spare_3 from list."}));
    // The users let go; the next sweep empties the list.
    free_win_collision(hulls[0]);
    free_win_collision(hulls[3]);
    EXPECT_EQ(collide_remove_win_collision(), 1);
    EXPECT_EQ(game_globals.win_collision_list, nullptr);
}

TEST_F(CollideList, FilesThatCannotBeLoadedGiveNoHull)
{
    // odd holds a valid hull under the entity file type, so the header check rejects it.
    write_cow("odd", wall_hull(), FILE_TYPE_ENTITY);
    {
        // A header of the right kind followed by half a hull.
        win_collision* hull = wall_hull();
        write_cow("cut", hull);
        std::string bytes = read_host_file(dir.file("collision/cut.cow"));
        // Dropping the last 6 bytes leaves a correct header followed by a truncated hull.
        dir.write("collision/cut.cow", bytes.substr(0, bytes.size() - 6));
    }
    write_cow("refused", wall_hull());
    struct Case {
        const char* name;
        std::string error;
        bool list_refuses = false;  // the hull list does not take what was read
    };
    const std::string long_name(400, 'x');  // the path would not fit
    // A path of 400 characters leaves no room for its end in 400 bytes.
    const std::string just_too_long(395 - std::strlen(game_globals.collision_pathname), 'y');
    ASSERT_EQ(path_of(just_too_long.c_str()).size(), 400u);
    // Names too long to join are reported bare, not as the joined path.
    const Case cases[] = {
        {"missing", "Could not find '" + path_of("missing") + "' for reading"},
        {"odd", "Bad file type or file version '" + path_of("odd") + "'"},
        {"cut", "Could not read-to-verify win_collision file 'cut'"},
        {long_name.c_str(), "Could not find '" + long_name + "' for reading"},
        {just_too_long.c_str(), "Could not find '" + just_too_long + "' for reading"},
        {"refused", "Unable to add win_collision refused to global list.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The number of live heap blocks must be the same after the load, so a failed load frees
        // whatever it read.
        const int64_t live = heap_live_blocks();
        // The next add to the win_collision list fails, so the hull read from the file has to be
        // dropped.
        if (c.list_refuses)
            list_fault_fail_next_add("win_collision");
        EXPECT_EQ(collide_load_win_collision(c.name), nullptr);
        std::vector<std::string> errors = log.errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), c.error);
        EXPECT_EQ(game_globals.win_collision_list, nullptr);
        EXPECT_EQ(heap_live_blocks(), live) << "what was read is freed";
    }
}

// ---- Debug drawing ----

namespace {

class CollideDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        // A game window is opened with DefWindowProc, recording of Direct3D calls starts, and a
        // scene begins before each test draws.
        window = test_open_game_window("Collide Test Window", DefWindowProc);
        ASSERT_NE(window, nullptr);
        d3d_record_start();
        ASSERT_NE(d3dxframe_begin_scene(0), 0);
    }
    void TearDown() override
    {
        // The scene is ended and the device torn down before the win32 state is reset.
        d3dxframe_end_scene();
        d3dxframe_unitialize();
        win32_reset();
    }
    DWORD render_state(int32_t state)
    {
        // Reads the device's current render state, not a recorded one, to see what
        // collide_draw_end left.
        DWORD value = 0;
        d3dxframe_get_render_state(state, &value);
        return value;
    }
    HWND window = nullptr;
};

// The positions, normals and colours of the last draw.
std::vector<d3d_recorded_vertex> last_vertices()
{
    // Gives an empty vector when nothing has been drawn yet.
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    if (!draw)
        return {};
    return std::vector<d3d_recorded_vertex>(draw->vertices, draw->vertices + draw->vertex_count);
}

}  // namespace

TEST_F(CollideDraw, WallsAreUprightQuadsAndPolygonsFans)
{
    HullHolder wall(wall_hull());
    HullHolder floor(floor_hull());
    win_matrix43 place;
    // place moves the drawing by (5, 6, 7), so the recorded world matrix must carry that
    // translation in row 3.
    win_math_set_translate_matrix43_inline(&place, 5, 6, 7);
    // A texture the scene left bound is taken off.
    IDirectDrawSurface7* surface = nullptr;
    DWORD size = 8;
    D3DX_SURFACEFORMAT format = D3DX_SF_A8R8G8B8;
    ASSERT_EQ(D3DXCreateTexture(d3dx_globals.device, nullptr, &size, &size, &format, nullptr,
                                &surface, nullptr),
              S_OK);
    d3dxframe_set_texture(0, surface);
    LogCapture log;
    int draws = d3d_recorded_draw_count();
    // collide_draw_begin answers 1, and the draws below record no culling and a z bias of 16 while
    // drawing.
    ASSERT_EQ(collide_draw_begin(&place), 1);

    collide_draw_win_collision(wall.hull, &collide_environment_style);
    EXPECT_EQ(d3d_recorded_draw_count() - draws, 1);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->primitive_type, (DWORD)D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw->vertex_format, 0x52u);
    EXPECT_EQ(draw->flags, 0u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_ZBIAS], 16u);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_CULLMODE], (DWORD)D3DCULL_NONE);
    EXPECT_EQ(draw->texture0, nullptr);
    EXPECT_EQ(draw->world.m[3][0], 5.0f);
    EXPECT_EQ(draw->world.m[3][2], 7.0f);
    struct Corner {
        win_vect3 at;
        DWORD colour;
    };
    const Corner quad[4] = {{{0, 0, 0}, 0xFF0000FF},
                            {{100, 0, 0}, 0xFFFFFFFF},
                            {{100, 16, 0}, 0xFFFFFFFF},
                            {{0, 16, 0}, 0xFF0000FF}};
    std::vector<d3d_recorded_vertex> got = last_vertices();
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expect_near({got[i].x, got[i].y, got[i].z}, quad[i].at, 1e-5f);
        expect_near({got[i].nx, got[i].ny, got[i].nz}, {0, 0, 1}, 1e-5f);  // the wall's front
        EXPECT_EQ(got[i].diffuse, quad[i].colour);
    }

    // The floor: its four corners, closed by the first again, grey.
    const int64_t blocks = heap_live_blocks();
    collide_draw_win_collision(floor.hull, &collide_environment_style);
    EXPECT_EQ(heap_live_blocks(), blocks) << "the fan's vertices are released";
    got = last_vertices();
    const win_vect3 corners[5] = {
        {100, 0, 100}, {0, 0, 100}, {0, 0, 0}, {100, 0, 0}, {100, 0, 100}};
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        expect_near({got[i].x, got[i].y, got[i].z}, corners[i], 1e-5f);
        expect_near({got[i].nx, got[i].ny, got[i].nz}, {0, 1, 0}, 1e-5f);
        EXPECT_EQ(got[i].diffuse, 0x80808080u);
    }

    // Without memory for its corners a polygon is left out, after a line.
    draws = d3d_recorded_draw_count();
    // The first allocation from here, the fan's vertex array, fails. The setting goes back to 0 at
    // once so later allocations succeed.
    heap_fail_nth_allocation(1);
    collide_draw_win_collision(floor.hull, &collide_environment_style);
    heap_fail_nth_allocation(0);
    EXPECT_EQ(d3d_recorded_draw_count(), draws);
    EXPECT_EQ(log.errors(), std::vector<std::string>{
                                "Could not malloc 5 vertices to draw a win_convex_poly_block"});
    log.clear();

    // Trigger volumes: low green quads lit from above, polygons left out.
    draws = d3d_recorded_draw_count();
    collide_draw_win_collision(floor.hull, &collide_trigger_style);
    EXPECT_EQ(d3d_recorded_draw_count(), draws);
    collide_draw_win_collision(wall.hull, &collide_trigger_style);
    got = last_vertices();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].y, 4.0f);
    EXPECT_EQ(got[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(got[1].diffuse, 0xFF00FF00u);
    EXPECT_EQ(got[0].ny, 1.0f);

    // collide_draw_end answers 1 and puts back counter-clockwise culling and a zero z bias.
    EXPECT_EQ(collide_draw_end(), 1);
    EXPECT_EQ(render_state(D3DRENDERSTATE_CULLMODE), (DWORD)D3DCULL_CCW);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ZBIAS), 0u);
    EXPECT_TRUE(log.errors().empty());
    // The test releases the surface it created for the bound texture.
    surface->Release();
}

TEST_F(CollideDraw, ShapesThatCannotBeFoundAreLeftOut)
{
    // A polygon whose neighbouring edges are parallel has no corner there; a
    // wall standing on one spot is no wall; an identity matrix without parts
    // is the identity, not a collapse to a point.
    HullHolder odd(make_hull("odd", {{1, 0, 1}, {1, 5, 1}},
                             {{0, 1, 0, 0}, {1, 0, 0, 100}, {-1, 0, 0, 0}, {0, 0, 1, 100}},
                             {{WIN_BLOCK_TYPE_CONVEX_POLY, {0, 1, 2, 3}},
                              {WIN_BLOCK_TYPE_LINE, {0, 1}},
                              {WIN_BLOCK_TYPE_PLANAR, {0}},
                              {WIN_BLOCK_TYPE_CONVEX_POLY, {0}},
                              {WIN_BLOCK_TYPE_CONVEX_POLY, {}},
                              {WIN_BLOCK_TYPE_CONVEX_POLY, {0, 1}}}));
    // The matrix is all zeros, attrib included, and is drawn as the identity.
    win_matrix43 none = {};
    LogCapture log;
    int draws = d3d_recorded_draw_count();
    collide_draw_begin(&none);
    collide_draw_win_collision(odd.hull, &collide_environment_style);
    collide_draw_end();
    EXPECT_EQ(d3d_recorded_draw_count(), draws);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "planes are parallel. Unable to calculate intersection point.",
                                "co-incident points detected. x=1.000000, y=0.000000, z=1.000000.",
                                "planes are parallel. Unable to calculate intersection point."}));

    HullHolder wall(wall_hull());
    collide_draw_begin(&none);
    // The camzone style draws the wall 8 high. With the zero matrix the recorded world is the
    // identity, so m[0][0] and m[3][3] are 1.
    collide_draw_win_collision(wall.hull, &collide_camzone_style);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->world.m[0][0], 1.0f);
    EXPECT_EQ(draw->world.m[3][3], 1.0f);
    EXPECT_EQ(draw->vertices[3].y, 8.0f);
    EXPECT_EQ(draw->vertices[0].diffuse, 0xFFFFFF00u);
    collide_draw_end();
}

TEST_F(CollideDraw, AnEnvironmentDrawsItsHullsThenZonesThenTriggers)
{
    // Each source is a wall (one quad) or a floor (one fan, drawn for the
    // environment's own hulls only); empty slots are passed over.
    EntityHolder level(make_environment("level", {wall_hull(), nullptr, floor_hull()}));
    // The second explore cam has no hull and is passed over.
    give_explore_cams(level.entity, {{"hall", wall_hull()}, {"none", nullptr}});
    win_trigger* triggers = give_triggers(level.entity, 2);
    // Both triggers get a hull and no second argument. Only the door's wall is drawn, because
    // trigger polygons are left out.
    set_trigger(&triggers[0], "door", wall_hull(), nullptr);
    set_trigger(&triggers[1], "pad", floor_hull(), nullptr);
    // The environment's local matrix moves all of its drawing 30 along z, as each draw's world
    // matrix shows.
    win_math_set_translate_matrix43_inline(&level->local_matrix, 0, 0, 30);

    LogCapture log;
    int before = d3d_recorded_draw_count();
    collide_draw_collision_data(level.entity);
    // The wall and the floor, the zone, the door's quad last.
    EXPECT_EQ(d3d_recorded_draw_count() - before, 4);
    const d3d_recorded_draw* draw = d3d_recorded_last_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->vertex_count, 4u);
    EXPECT_EQ(draw->vertices[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(draw->vertices[2].y, 4.0f);
    EXPECT_EQ(draw->world.m[3][2], 30.0f);
    EXPECT_EQ(draw->render_states[D3DRENDERSTATE_CULLMODE], (DWORD)D3DCULL_NONE);
    // After drawing, the device's culling and z bias are back to counter-clockwise and 0, though
    // the draws themselves used no culling.
    EXPECT_EQ(render_state(D3DRENDERSTATE_CULLMODE), (DWORD)D3DCULL_CCW);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ZBIAS), 0u);

    // Without the door's volume the zone comes last.
    free_win_collision(triggers[0].win_trigger_collision);
    triggers[0].win_trigger_collision = nullptr;
    before = d3d_recorded_draw_count();
    collide_draw_collision_data(level.entity);
    EXPECT_EQ(d3d_recorded_draw_count() - before, 3);
    draw = d3d_recorded_last_draw();
    EXPECT_EQ(draw->vertices[0].diffuse, 0xFFFFFF00u);
    EXPECT_EQ(draw->vertices[2].y, 8.0f);

    // Only the records the environment counts are drawn: counts one short
    // of each array leave out its last record (a floor, a zone, a door).
    win_environment* payload = level->u.win_environment;
    free_win_collision(triggers[1].win_trigger_collision);
    // The pad now holds a wall, which would draw a quad if its trigger were counted.
    triggers[1].win_trigger_collision = wall_hull();
    payload->win_collision_ptr_array_size = 2;
    payload->win_explore_cam_array_size = 0;
    payload->win_trigger_array_size = 1;
    before = d3d_recorded_draw_count();
    collide_draw_collision_data(level.entity);
    EXPECT_EQ(d3d_recorded_draw_count() - before, 1);
    // The counts go back to the arrays' real lengths.
    payload->win_collision_ptr_array_size = 3;
    payload->win_explore_cam_array_size = 2;
    payload->win_trigger_array_size = 2;

    // One hull slot is drawn like many.
    EntityHolder single(make_environment("single", {wall_hull()}));
    before = d3d_recorded_draw_count();
    collide_draw_collision_data(single.entity);
    EXPECT_EQ(d3d_recorded_draw_count() - before, 1);

    // Without hull slots, or for an entity that is not an environment,
    // nothing is drawn and no state changes.
    EntityHolder bare(make_environment("bare", {}));
    give_triggers(bare.entity, 1);
    EntityHolder lamp(make_mover("lamp", WIN_ENTITY_TYPE_LIGHT, {0, 0, 0}));
    // Setting the z bias to 3 first shows that calls which draw nothing leave render state as they
    // found it.
    d3dxframe_set_render_state(D3DRENDERSTATE_ZBIAS, 3);
    before = d3d_recorded_draw_count();
    collide_draw_collision_data(bare.entity);
    collide_draw_collision_data(lamp.entity);
    // A null entity is passed over without an error, as the empty error log confirms.
    collide_draw_collision_data(nullptr);
    EXPECT_EQ(d3d_recorded_draw_count(), before);
    EXPECT_EQ(render_state(D3DRENDERSTATE_ZBIAS), 3u);
    EXPECT_TRUE(log.errors().empty());
}
