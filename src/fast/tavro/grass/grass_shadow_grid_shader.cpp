/*
 * Assembles the GLSL text of the compute shader that samples shadow visibility for the grass. The
 * kernel serves two kinds of points with one index range: coarse points read from a buffer come
 * first, and refined points computed from patches follow. Both kinds end in the same visibility
 * lookup, and the result is stored under the point's own index. The record layouts, bindings and
 * push constants have to stay in step with the C++ side.
 */
#include <string>

#include "fast/tavro/grass/grass_shadow_grid_pass_impl.h"
#include "fast/tavro/grass/grass_shadow_refinement_shader.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"

namespace Fast::Tavro {
namespace {

// The receiver text's contact-shadow helper reads pica_view; the kernel never calls it.
constexpr const char* kShadowGridHeader = R"(#version 450
#define PICA_VSM_LAYOUT_ATLASES
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
vec3 pica_view = vec3(0.0);
)";

// Dispatches run in groups of 64, so surplus invocations leave at the count test. Coarse points
// pack their surface's two patch numbers into one uint: {3, 4} becomes 3 + 4 x 65,536 = 262,147.
// For a refined point, the binary search finds the last patch whose address.x is not above the
// index, so patches must be sorted by it and use the same index base. Patches that share an
// address also share triangle and grid, so either gives the same position. Local point 7 in a grid
// of 5 columns is column 2, row 1. A near-zero normal leaves both tangents zero instead of
// normalizing it.
constexpr const char* kKernel = R"(
struct GrassShadowGridPointRecord {
    vec4 position;  // w: 1
    vec4 normal;    // w: the surface index as raw bits
};

layout(std430, set = 0, binding = 0) readonly buffer GrassShadowGridPoints { GrassShadowGridPointRecord grid_points[]; };
layout(std430, set = 0, binding = 1) writeonly buffer GrassShadowGridVisibility { GrassShadowVisibility grid_visibility[]; };
layout(std430, set = 0, binding = 2) readonly buffer GrassShadowSurfaceRanges { uvec2 surface_ranges[]; };
layout(std430, set = 0, binding = 3) readonly buffer GrassShadowRefinementPatches { GrassShadowPatch refinement_patches[]; };

layout(push_constant) uniform GridDispatch {
    uint count;
    uint first;
    uint coarse_count;
    uint patch_count;
} grid;

// The point of the patch's triangle at plane position q: q itself inside the projected triangle, else
// its nearest point on the edges.
vec3 grass_patch_point(GrassShadowPatch p, vec2 q) {
    uint axis = floatBitsToUint(p.normal.w);
    vec2 s[3] = vec2[3](grass_shadow_plane(p.a.xyz, axis), grass_shadow_plane(p.b.xyz, axis),
                        grass_shadow_plane(p.c.xyz, axis));
    vec3 w[3] = vec3[3](p.a.xyz, p.b.xyz, p.c.xyz);
    vec2 e1 = s[1] - s[0];
    vec2 e2 = s[2] - s[0];
    vec2 d = q - s[0];
    float det = e1.x * e2.y - e1.y * e2.x;
    if (abs(det) <= 1e-12) return (w[0] + w[1] + w[2]) / 3.0;
    float b = (d.x * e2.y - d.y * e2.x) / det;
    float c = (e1.x * d.y - e1.y * d.x) / det;
    if (b >= 0.0 && c >= 0.0 && b + c <= 1.0) return w[0] + b * (w[1] - w[0]) + c * (w[2] - w[0]);
    float best = 3.402823e38;
    vec3 result = w[0];
    for (int e = 0; e < 3; ++e) {
        int f = e == 2 ? 0 : e + 1;
        vec2 edge = s[f] - s[e];
        float length2 = dot(edge, edge);
        float k = length2 > 0.0 ? clamp(dot(q - s[e], edge) / length2, 0.0, 1.0) : 0.0;
        vec2 offset = s[e] + k * edge - q;
        float distance2 = dot(offset, offset);
        if (distance2 < best) {
            best = distance2;
            result = w[e] + k * (w[f] - w[e]);
        }
    }
    return result;
}

void main() {
    uint index = grid.first + gl_GlobalInvocationID.x;
    if (index >= grid.count) return;
    vec3 position;
    vec3 n;
    uint patches = 0u;
    if (index < grid.coarse_count) {
        GrassShadowGridPointRecord point = grid_points[index];
        position = point.position.xyz;
        n = point.normal.xyz;
        // A surface index past the table (a malformed placement) has no refinement.
        uint surface = floatBitsToUint(point.normal.w);
        if (surface < uint(surface_ranges.length())) {
            uvec2 range = surface_ranges[surface];
            patches = range.x | (range.y << 16);
        }
    } else {
        uint low = 0u;
        uint high = grid.patch_count;
        while (low + 1u < high) {
            uint middle = (low + high) / 2u;
            if (refinement_patches[middle].address.x <= index) {
                low = middle;
            } else {
                high = middle;
            }
        }
        GrassShadowPatch p = refinement_patches[low];
        uint local = index - p.address.x;
        uint columns = max(p.address.y, 1u);
        vec2 q = p.grid.xy + vec2(float(local % columns), float(local / columns)) * p.a.w;
        position = grass_patch_point(p, q);
        n = p.normal.xyz;
    }
    vec3 tangent = vec3(0.0);
    vec3 bitangent = vec3(0.0);
    if (dot(n, n) > 1e-12) {
        tangent = normalize(cross(n, abs(n.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0)));
        bitangent = cross(n, tangent);
    }
    grid_visibility[index] = GrassShadowVisibility(pica_vsm_visibility(position, tangent, bitangent, vec3(0.0)), patches);
}
)";

}  // namespace

// The order matters: #version has to open the text, and GLSL needs declarations before their use,
// so the kernel goes last. The text takes no input and is put together anew on each call.
std::string GrassShadowGridShaderText() {
    std::string text = kShadowGridHeader;
    text.append(PicaDirectionalShadowLightingDeclarations());
    text.append(kGrassShadowRefinementShader);
    text.append(kKernel);
    return text;
}

}  // namespace Fast::Tavro
