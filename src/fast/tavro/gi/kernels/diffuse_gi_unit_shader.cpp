/*
 * Joins the shared GLSL math with a small main that runs one input per invocation, so the sector
 * functions can be evaluated over a plain buffer.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_unit_shader.h"

#include "fast/tavro/gi/kernels/diffuse_gi_glsl_pieces.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr const char* kUnitMain = R"(
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(std140, set = 0, binding = 0) uniform UnitParams { uvec4 info; } unit;
layout(std430, set = 0, binding = 1) readonly buffer UnitInputs { vec4 unit_inputs[]; };
layout(std430, set = 0, binding = 2) writeonly buffer UnitOutputs { uvec4 unit_outputs[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= unit.info.x) {
        return;
    }
    vec4 v = unit_inputs[i];
    if (unit.info.z == 0u) {
        uint words[8] = uint[8](0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
        uvec2 range = centre_range(v.x, v.y, unit.info.y);
        set_range(words, range.x, range.y);
        unit_outputs[2u * i] = uvec4(words[0], words[1], words[2], words[3]);
        unit_outputs[2u * i + 1u] = uvec4(words[4], words[5], words[6], words[7]);
    } else {
        unit_outputs[2u * i] = uvec4(floatBitsToUint(analytic_weight(v.x, v.y, v.z, v.w)), 0u, 0u, 0u);
        unit_outputs[2u * i + 1u] = uvec4(0u);
    }
}
)";

}  // namespace

std::string BuildDiffuseGiUnitShader() {
    // The math text goes first because main calls its functions and holds no #version line.
    std::string text = DiffuseGiMathGlsl();
    text.append(kUnitMain);
    return text;
}

}  // namespace Fast::Renderer::DiffuseGi
