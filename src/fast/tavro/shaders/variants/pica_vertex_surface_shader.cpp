/*
 * Writes GLSL that recomputes a vertex's view-space normal and tint from the guest program's own
 * uniforms and inputs. The byte layouts say which registers, booleans and inputs to name, and
 * small text helpers turn them into expressions. The body carries one normal through the model
 * matrix, or through a weighted sum of bones when skinning is on, then through the view matrix,
 * and normalizes it last. It calls a function that the declarations text defines, so the two
 * pieces must be used together.
 */
#include "fast/tavro/shaders/variants/pica_vertex_surface_shader.h"

#include <fmt/format.h>

#include <string_view>

namespace Fast::Renderer3ds {

namespace PicaVertexSurfaceText {

// GLSL's mat3 constructor takes columns while the registers hold rows, hence the transpose.
// Register 4, not relative, gives transpose(mat3(uniforms.f[4].xyz, uniforms.f[5].xyz,
// uniforms.f[6].xyz)).
std::string Matrix(std::uint8_t register_index, bool relative) {
    std::string text = "transpose(mat3(";
    for (int row = 0; row < 3; ++row) {
        if (row != 0) text += ", ";
        const int r = register_index + row;
        text += relative ? fmt::format("get_offset_register({}, pica_bone_offset).xyz", r)
                         : fmt::format("uniforms.f[{}].xyz", r);
    }
    return text + "))";
}

std::string Enabled(std::uint8_t boolean) {
    // Keeps the shift below in range and yields a constant condition, so the guarded branch is
    // never taken. Index 3 would give the mask 8u.
    if (boolean >= 16) return "false";
    return fmt::format("((uniforms.b & {}u) != 0u)", 1u << boolean);
}

std::string Scalar(PicaVertexUniformComponent component) {
    return fmt::format("uniforms.f[{}].{}", component.register_index, "xyzw"[component.component & 3]);
}

}  // namespace PicaVertexSurfaceText

namespace {

using namespace PicaVertexSurfaceText;

// The inverse transpose keeps normals perpendicular under non-uniform scale; a singular matrix
// transforms by itself.
constexpr std::string_view kVertexSurfaceDeclarations =
    "layout(location=9) out vec3 pica_surface_normal;\n"
    "layout(location=10) out vec4 pica_surface_tint;\n"
    "vec3 pica_surface_transform_normal(mat3 linear, vec3 normal) {\n"
    "    mat3 cofactor = mat3(cross(linear[1], linear[2]), cross(linear[2], linear[0]), cross(linear[0], linear[1]));\n"
    "    float determinant = dot(linear[0], cofactor[0]);\n"
    "    if (abs(determinant) > 1e-20) {\n"
    "        return (cofactor * normal) / determinant;\n"
    "    }\n"
    "    return linear * normal;\n"
    "}\n";

// Surface layout bytes: first input, lighting boolean, diffuse and ambient registers, tint boolean,
// tint input, tint scale, light select, three light registers, then the skinned-normal components:
// bone offset scale, bone weight scale, normal scale, an unread pair, bone limit, two comparisons.
PicaVertexUniformComponent Component(const PicaVertexSurfaceLayout& surface, std::size_t first) {
    return {surface.bytes[first], surface.bytes[first + 1]};
}

// Emits a block that runs only when the skinning boolean is set; otherwise the model-matrix normal
// computed before it stands. The block discards that normal and sums the bones' results from zero,
// starting from the scaled source normal.
std::string SkinnedNormal(const PicaVertexSkeletonLayout& skeleton, const PicaVertexSurfaceLayout& surface) {
    const auto& k = skeleton.bytes;  // kind, skinning, multiple bones, base, rows, index, weight, bones
    const PicaVertexUniformComponent offset_scale = Component(surface, 13);
    const PicaVertexUniformComponent weight_scale = Component(surface, 15);
    const PicaVertexUniformComponent normal_scale = Component(surface, 17);
    const PicaVertexUniformComponent bone_limit = Component(surface, 21);
    std::string text = fmt::format("        if ({}) {{\n", Enabled(k[1]));
    text += fmt::format("            pica_source_normal *= {};\n", Scalar(normal_scale));
    text += "            pica_corrected_normal = vec3(0.0);\n";
    text += fmt::format("            bool pica_multiple_bones = {};\n", Enabled(k[2]));
    for (int bone = 0; bone < k[7]; ++bone) {
        // One input component serves one bone, so the bone count must not exceed four.
        const char axis = "xyzw"[bone];
        std::string condition = bone == 0 ? "true" : "pica_multiple_bones";
        // The first bone is unconditional and the second needs only the multiple-bones boolean.
        // Later ones also compare a uniform with the bone limit: bone 2 reads its component from
        // bytes 23 and 24, bone 3 from 25 and 26.
        if (bone >= 2) {
            condition += fmt::format(" && {} <= {}", Scalar(Component(surface, 23 + 2 * (bone - 2))), Scalar(bone_limit));
        }
        text += fmt::format("            if ({}) {{\n", condition);
        // The name pica_bone_offset is fixed, because the relative form of Matrix refers to it
        // below.
        text += fmt::format("                int pica_bone_offset = int({} * pica_input{}.{});\n", Scalar(offset_scale),
                            k[5], axis);
        text += fmt::format("                float pica_bone_weight = pica_multiple_bones ? {} * pica_input{}.{} : 1.0;\n",
                            Scalar(weight_scale), k[6], axis);
        text += fmt::format(
            "                pica_corrected_normal += pica_surface_transform_normal({}, pica_source_normal) * "
            "pica_bone_weight;\n",
            Matrix(k[3], true));
        text += "            }\n";
    }
    return text + "        }\n";
}

}  // namespace

PicaVertexSurfaceShader BuildPicaVertexSurfaceShader(const PicaVertexShaderHookLayout& layout) {
    const PicaVertexSurfaceLayout& surface = layout.surface;
    if (!layout.transform.Available() || !surface.Available()) return {};
    const bool skinned = layout.skeleton.Available();
    // A skinned program without these components is refused whole, rather than given normals that
    // ignore its bones.
    if (skinned && !surface.SkinnedNormalsAvailable()) return {};

    const auto& t = layout.transform.bytes;  // kind, projection, rows, view, rows, model, rows, position, normal
    // The braces scope the local names, so they do not clash with those of the surrounding
    // program.
    std::string body = "    {\n";
    body += fmt::format("        vec3 pica_source_normal = pica_input{}.xyz;\n", t[8]);
    body += fmt::format("        vec3 pica_corrected_normal = pica_surface_transform_normal({}, pica_source_normal);\n",
                        Matrix(t[5], false));
    if (skinned) body += SkinnedNormal(layout.skeleton, surface);
    // Must follow the skinning block, so that both the skinned and the unskinned normal pass
    // through the view matrix.
    body += fmt::format("        pica_corrected_normal = pica_surface_transform_normal({}, pica_corrected_normal);\n",
                        Matrix(t[3], false));
    body += "        float pica_normal_length2 = dot(pica_corrected_normal, pica_corrected_normal);\n";
    // A normal of nearly zero length becomes the zero vector instead of being divided by almost
    // nothing.
    body += "        pica_surface_normal = pica_normal_length2 > 1e-20 ? pica_corrected_normal * "
            "inversesqrt(pica_normal_length2) : vec3(0.0);\n";
    // Without an enabled tint boolean the output is white, which leaves a multiplied colour
    // unchanged.
    body += fmt::format("        pica_surface_tint = {} ? pica_input{} * {} : vec4(1.0);\n", Enabled(surface.bytes[4]),
                        surface.bytes[5], Scalar(Component(surface, 6)));
    body += "    }\n";
    return {std::string(kVertexSurfaceDeclarations), std::move(body), true};
}

}  // namespace Fast::Renderer3ds
