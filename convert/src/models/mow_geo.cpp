/*
 * Checks that a model's counts, arrays and indices agree, so that code walking the model by its
 * counts stays inside its arrays. mow_geo_validate_mow_model runs model_ok, which checks the
 * top-level arrays, then joint parents, clusters, meshes with their shader groups, and appendages,
 * in that order. Joint indices are compared against mow_geo_pose_count. Every check stops at the
 * first fault: fault() writes its text into the one shared model_fault and returns false, so each
 * check can end in `return fault(...)`. The caller prints that single line with the model's name
 * and returns 0, or returns 1 when nothing was found.
 */
#include "mow_geo.h"

#include <cstdarg>
#include <cstdio>

#include "debug.h"
#include "platform/d3d.h"

namespace {

// The first fault the validation finds, in words for its one log line.
struct model_fault {
    // vsnprintf stops at this size, so a longer message is cut short but still ends in a
    // terminator.
    char text[200];
};

// The format attribute has the compiler check the variadic arguments (from argument 3) against the
// format string (argument 2).
__attribute__((format(printf, 2, 3))) bool fault(model_fault* found, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(found->text, sizeof found->text, format, args);
    va_end(args);
    return false;
}

// An array that a consumer walks by its count: a count above 0 needs the
// array (the reader takes a stored count beside a zero presence word as 0,
// after an error line, so a model read from a file passes here).
bool walked_array_ok(model_fault* found, int32_t count, const void* array, const char* count_name)
{
    // A zero or negative count passes with or without an array; only a positive count with a NULL
    // array is a fault.
    if (count > 0 && !array)
        return fault(found, "%s = %ld without its array", count_name, (long)count);
    return true;
}

// The elements of an array that are really there.
int32_t present_count(int32_t count, const void* array)
{
    // A NULL array or a count of 0 or less both give 0, so loops bounded by this never touch a
    // missing array.
    return array && count > 0 ? count : 0;
}

// A joint index that a consumer reads the pose array with.
bool pose_index_ok(model_fault* found, int32_t joint_idx, int32_t pose_count, const char* what,
                   long which)
{
    // Both bounds are checked: index 5 against 5 poses fails, and so does -1.
    if (joint_idx < 0 || joint_idx >= pose_count)
        return fault(found, "%s %ld has joint index %ld of %ld poses", what, which, (long)joint_idx,
                     (long)pose_count);
    return true;
}

// A vertex stream read for every vertex of a draw: present and long enough.
bool stream_ok(model_fault* found, long mesh, long group, const char* name, int32_t size,
               const void* array, int32_t vertex_count)
{
    // The stream may be longer than the vertex count but not shorter. Size 3 for 4 vertices fails,
    // and so does a NULL stream.
    if (vertex_count > 0 && present_count(size, array) < vertex_count)
        return fault(found, "mesh %ld group %ld has %ld of %ld vertices in %s", mesh, group,
                     (long)present_count(size, array), (long)vertex_count, name);
    return true;
}

bool shader_group_ok(model_fault* found, long mesh, long g, const mow_shader_group* group,
                     bool clustered)
{
    // The vertex-format bits decide which of the optional streams, normals, diffuse colours and
    // texture coordinates, must be present.
    int32_t fvf = group->mow_shader_group_fvf;
    int32_t vertex_count;
    if (clustered) {
        // Positions and normals are gathered through the skin slots.
        vertex_count = group->mow_translate_vtx_array_size;
        if (!walked_array_ok(found, vertex_count, group->mow_translate_vtx_array,
                             "mow_translate_vtx_array_size") ||
            !stream_ok(found, mesh, g, "mow_translate_norm_array",
                       group->mow_translate_norm_array_size, group->mow_translate_norm_array,
                       vertex_count))
            return false;
    } else {
        vertex_count = group->mow_vtx_array_size;
        if (!walked_array_ok(found, vertex_count, group->mow_vtx_array, "mow_vtx_array_size") ||
            ((fvf & D3DFVF_NORMAL) &&
             !stream_ok(found, mesh, g, "mow_norm_array", group->mow_norm_array_size,
                        group->mow_norm_array, vertex_count)))
            return false;
    }
    if (((fvf & D3DFVF_DIFFUSE) &&
         !stream_ok(found, mesh, g, "mow_diffuse_array", group->mow_diffuse_array_size,
                    group->mow_diffuse_array, vertex_count)) ||
        ((fvf & D3DFVF_TEXCOUNT_MASK) &&
         !stream_ok(found, mesh, g, "mow_uv_array", group->mow_uv_array_size, group->mow_uv_array,
                    vertex_count)) ||
        !walked_array_ok(found, group->mow_vtx_idx_array_size, group->mow_vtx_idx_array,
                         "mow_vtx_idx_array_size"))
        return false;
    // A negative vertex count becomes 0, so any stored index meets the bound below and fails.
    int32_t vertices = vertex_count > 0 ? vertex_count : 0;
    // The loop is bounded by present_count, so a NULL index array is never read even when its
    // count is positive; walked_array_ok above has already failed that case.
    for (int32_t i = 0; i < present_count(group->mow_vtx_idx_array_size, group->mow_vtx_idx_array);
         ++i)
        if (group->mow_vtx_idx_array[i] >= vertices)
            return fault(found, "mesh %ld group %ld has index %ld = %ld of %ld vertices", mesh, g,
                         (long)i, (long)group->mow_vtx_idx_array[i], (long)vertices);
    return true;
}

bool meshes_ok(model_fault* found, const mow_model* model, int32_t pose_count)
{
    const int32_t meshes = present_count(model->mow_mesh_array_size, model->mow_mesh_array);
    for (int32_t m = 0; m < meshes; ++m) {
        const mow_mesh* mesh = &model->mow_mesh_array[m];
        bool clustered = mesh->mow_mesh_clustered != 0;
        // Only segmented meshes are tied to one joint; clustered meshes skip the joint index
        // check.
        if ((!clustered &&
             !pose_index_ok(found, mesh->mow_mesh_joint_idx, pose_count, "segmented mesh", m)) ||
            !walked_array_ok(found, mesh->mow_shader_group_array_size, mesh->mow_shader_group_array,
                             "mow_shader_group_array_size"))
            return false;
        const int32_t groups = present_count(mesh->mow_shader_group_array_size,
                                             mesh->mow_shader_group_array);
        for (int32_t g = 0; g < groups; ++g)
            if (!shader_group_ok(found, m, g, &mesh->mow_shader_group_array[g], clustered))
                return false;
    }
    return true;
}

bool appendages_ok(model_fault* found, const mow_model* model, int32_t pose_count)
{
    const int32_t appendages = model->mow_appendage_array_size;
    // With no appendages the chain array is not looked at.
    if (appendages <= 0)
        return true;
    const int32_t chains = present_count(model->mow_appendage_info_array_size,
                                         model->mow_appendage_info_array);
    // Each appendage needs its own chain; extra chains are accepted. Three appendages with two
    // chains is a fault.
    if (appendages > chains)
        return fault(found, "mow_appendage_array_size = %ld with %ld appendage chains",
                     (long)appendages, (long)chains);
    for (int32_t a = 0; a < appendages; ++a) {
        const mow_appendage_info* chain = &model->mow_appendage_info_array[a];
        if (!walked_array_ok(found, chain->mow_segment_info_array_size,
                             chain->mow_segment_info_array, "mow_segment_info_array_size"))
            return false;
        const int32_t segments = present_count(chain->mow_segment_info_array_size,
                                               chain->mow_segment_info_array);
        for (int32_t s = 0; s < segments; ++s) {
            const mow_segment_info* segment = &chain->mow_segment_info_array[s];
            // A segment starts at its joint's pose; the second joint is read
            // only when it is not negative.
            if (segment->mow_segment_joint_idx < 0 ||
                segment->mow_segment_joint_idx >= pose_count ||
                segment->mow_segment_second_joint_idx >= pose_count)
                return fault(found, "appendage %ld segment %ld has joints %ld, %ld of %ld poses",
                             (long)a, (long)s, (long)segment->mow_segment_joint_idx,
                             (long)segment->mow_segment_second_joint_idx, (long)pose_count);
        }
    }
    return true;
}

bool model_ok(model_fault* found, const mow_model* model)
{
    if (!walked_array_ok(found, model->mow_joint_array_size, model->mow_joint_array,
                         "mow_joint_array_size") ||
        !walked_array_ok(found, model->mow_cluster_array_size, model->mow_cluster_array,
                         "mow_cluster_array_size") ||
        !walked_array_ok(found, model->mow_mesh_array_size, model->mow_mesh_array,
                         "mow_mesh_array_size") ||
        !walked_array_ok(found, model->mow_shader_filename_array_size,
                         model->mow_shader_filename_array, "mow_shader_filename_array_size"))
        return false;
    const int32_t joints = present_count(model->mow_joint_array_size, model->mow_joint_array);
    // Computed once and shared by the cluster, mesh and appendage checks below.
    const int32_t pose_count = mow_geo_pose_count(model);
    // A parent later in the array is posed from its previous pose; a negative
    // parent is a root.
    for (int32_t j = 0; j < joints; ++j)
        if (model->mow_joint_array[j].mow_joint_parent_idx >= joints)
            return fault(found, "joint %ld has mow_joint_parent_idx = %ld of %ld joints", (long)j,
                         (long)model->mow_joint_array[j].mow_joint_parent_idx, (long)joints);
    const int32_t clusters = present_count(model->mow_cluster_array_size, model->mow_cluster_array);
    for (int32_t c = 0; c < clusters; ++c) {
        const mow_cluster* cluster = &model->mow_cluster_array[c];
        if (!pose_index_ok(found, cluster->mow_cluster_joint_idx, pose_count, "cluster", c) ||
            !walked_array_ok(found, cluster->mow_cluster_vtx_array_size,
                             cluster->mow_cluster_vtx_array, "mow_cluster_vtx_array_size"))
            return false;
    }
    // && stops at the first failing check, so the meshes are checked before the appendages and
    // only one fault text is ever written.
    return meshes_ok(found, model, pose_count) && appendages_ok(found, model, pose_count);
}

}  // namespace

int32_t mow_geo_pose_count(const mow_model* mow_model_ptr)
{
    if (!mow_model_ptr)
        return 0;
    int32_t joints = present_count(mow_model_ptr->mow_joint_array_size,
                                   mow_model_ptr->mow_joint_array);
    // A model without joints still has one pose: 0 joints give 1, and 5 give 5.
    return joints > 0 ? joints : 1;
}

int mow_geo_validate_mow_model(const mow_model* mow_model_ptr)
{
    REFUSE_NULL(mow_model_ptr, "mow_geo_validate_mow_model", "mow_model_ptr", 0);
    // Every false result from model_ok comes through fault(), so found.text has been filled by the
    // time it is printed.
    model_fault found = {};
    if (!model_ok(&found, mow_model_ptr)) {
        const char* name = mow_model_ptr->mow_model_name;
        // A NULL name prints as empty quotes instead of being passed to the format.
        LOG_ERROR("Bad mow_model '%s': %s\n", name ? name : "", found.text);
        return 0;
    }
    return 1;
}
