#pragma once

// GLSL shared by the shadow grid compute shader and the blade vertex shader: the coarse visibility
// record, the refinement patch (seven vectors, the last unsigned) and the plane projection of a
// patch's axis.

namespace Fast::Tavro {

inline constexpr const char* kGrassShadowRefinementShader = R"(
struct GrassShadowVisibility {
    float visibility;
    uint patches;
};

struct GrassShadowPatch {
    vec4 a;          // vertex a, w: grid spacing
    vec4 b;          // vertex b, w: fade distance
    vec4 c;          // vertex c, w: focus index
    vec4 normal;     // w: projection axis as raw bits
    vec4 footprint;  // focus shadow: min u, min v, max u, max v
    vec4 grid;       // origin u, origin v, 1 / spacing, selection score
    uvec4 address;   // first refined point, columns, rows, surface index
};

vec2 grass_shadow_plane(vec3 p, uint axis) {
    if (axis == 0u) return p.yz;
    if (axis == 1u) return vec2(p.z, p.x);
    return p.xy;
}
)";

}  // namespace Fast::Tavro
