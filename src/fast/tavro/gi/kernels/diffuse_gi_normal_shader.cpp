/*
 * Builds the kernel that gives each viewport pixel of geometry a unit normal turned towards the
 * viewer with w = 1, or zero where none can be found. The bit of value 4 in p.modes.w selects the
 * supplied face normal; without it the normal is rebuilt from neighbouring depths. In the shading
 * variant the bit of value 16 also has the shading normals flipped to the side of that result, so
 * the result has to be worked out first.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"

#include "fast/tavro/gi/kernels/diffuse_gi_glsl_pieces.h"
#include "fast/tavro/gi/kernels/diffuse_gi_shading_define.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Depth is compared as 1/z, which is linear across a flat surface in screen space, so the second
// differences in error vanish on a plane: with 0.5 here, 0.6 at the x neighbour, 0.5 at the y
// neighbour and 0.6 on the diagonal, 0.6 - 0.6 - 0.5 + 0.5 = 0. A quadrant needs both direct
// neighbours; one that lacks the diagonal gets rank 1 and loses to any that has it. Multiplying
// the tangents by best_sx and best_sy points them to +x and +y in each quadrant. The final flip
// tests against the view position, whose origin is the viewer.
constexpr const char* kNormalMain = R"(
bool finite3(vec3 v) { return !any(isnan(v)) && !any(isinf(v)); }

// The quadrant whose neighbours fit one plane in 1/z best; ties within the band go to the quadrant
// with more verifying texels, full ties to the earlier one.
vec4 reconstruct_normal(int x, int y, float z0) {
    float w0 = 1.0 / z0;
    float tie = 4.0e-6 * w0;
    bool found = false;
    int best_rank = 0;
    float best_error = 0.0;
    int best_verified = 0;
    int best_sx = 0;
    int best_sy = 0;
    float best_zx = 0.0;
    float best_zy = 0.0;
    for (int q = 0; q < 4; ++q) {
        int sx = (q & 1) == 0 ? 1 : -1;
        int sy = q < 2 ? 1 : -1;
        float zx;
        float zy;
        if (!geometry_at(x + sx, y, zx) || !geometry_at(x, y + sy, zy)) {
            continue;
        }
        float wx = 1.0 / zx;
        float wy = 1.0 / zy;
        int rank = 1;
        float error = abs(wx - w0) + abs(wy - w0);
        float zd;
        if (geometry_at(x + sx, y + sy, zd)) {
            rank = 0;
            error = abs(1.0 / zd - wx - wy + w0);
        }
        int verified = 0;
        float z2;
        if (geometry_at(x + 2 * sx, y, z2)) {
            error += abs(w0 - 2.0 * wx + 1.0 / z2);
            verified += 1;
        }
        if (geometry_at(x, y + 2 * sy, z2)) {
            error += abs(w0 - 2.0 * wy + 1.0 / z2);
            verified += 1;
        }
        bool better = !found || rank < best_rank ||
                      (rank == best_rank &&
                       (error < best_error - tie || (error <= best_error + tie && verified > best_verified)));
        if (better) {
            found = true;
            best_rank = rank;
            best_error = error;
            best_verified = verified;
            best_sx = sx;
            best_sy = sy;
            best_zx = zx;
            best_zy = zy;
        }
    }
    if (!found) {
        return vec4(0.0);
    }
    vec3 p0 = ray(float(x) + 0.5, float(y) + 0.5) * z0;
    vec3 px = ray(float(x + best_sx) + 0.5, float(y) + 0.5) * best_zx;
    vec3 py = ray(float(x) + 0.5, float(y + best_sy) + 0.5) * best_zy;
    vec3 tx = (px - p0) * float(best_sx);
    vec3 ty = (py - p0) * float(best_sy);
    vec3 n = vnormalize(vcross(tx, ty));
    if (vdot(n, p0) > 0.0) {
        n = -n;
    }
    return vdot(n, n) > 0.0 ? vec4(n, 1.0) : vec4(0.0);
}

void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (!inside(x, y)) {
        return;
    }
    uint i = buffer_index(x, y);
    float z0;
    uint c = texel_class(x, y, z0);
    vec4 result = vec4(0.0);
    if (c == 1u || c == 2u) {
        if ((p.modes.w & 4u) != 0u) {
            vec3 n = vnormalize(normal_values[i].xyz);
            // A face normal with an infinite member normalises to NaN: treat it as none.
            if (!finite3(n)) {
                n = vec3(0.0);
            }
            if (vdot(n, ray(float(x) + 0.5, float(y) + 0.5) * z0) > 0.0) {
                n = -n;
            }
            if (vdot(n, n) > 0.0) {
                result = vec4(n, 1.0);
            }
        } else {
            result = reconstruct_normal(x, y, z0);
        }
    }
#ifdef DGI_SHADING
    if ((p.modes.w & 16u) != 0u) {
        vec4 shading = vec4(0.0);
        if (result.w != 0.0) {
            vec3 s = vnormalize(shading_values[i].xyz);
            if (!finite3(s)) {
                s = vec3(0.0);
            }
            if (vdot(s, result.xyz) < 0.0) {
                s = -s;
            }
            if (vdot(s, s) > 0.0) {
                shading = vec4(s, 1.0);
            }
        }
        shading_values[i] = shading;
    }
#endif
    normal_values[i] = result;
}
)";

}  // namespace

// The math text has to come first, since it opens with the #version line. The define then becomes
// the second line, ahead of the DGI_SHADING blocks in the inputs and the main.
std::string BuildDiffuseGiNormalShader(bool shading) {
    std::string text = DiffuseGiMathGlsl();
    text.append(DiffuseGiGatherInputsGlsl());
    text.append(kNormalMain);
    return shading ? WithShadingDefine(text) : text;
}

}  // namespace Fast::Renderer::DiffuseGi
