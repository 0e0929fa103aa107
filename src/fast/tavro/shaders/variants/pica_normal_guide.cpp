// The normal guide, its writer and the texture relief that perturbs it.

#include <bit>
#include <cmath>
#include <string>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"
#include "fast/tavro/shaders/variants/pica_fragment_guide_texts.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"

namespace Fast::Tavro {
namespace Instrumentation {
namespace {

using Renderer3ds::kPicaShaderOffsetNone;
using Feature = PicaShaderInstrumentationFeature;
namespace Flag = PicaShaderHookFlag;

// Rotates the z axis by the quaternion, so (0, 0, 0, 1) gives (0, 0, 1). The length test comes
// before the division, and a quaternion close to zero also gives (0, 0, 1).
constexpr std::string_view kRotateZ =
    "vec3 tavro_normal_guide_rotate_z(vec4 q) {\n"
    "    float qlen = dot(q, q);\n"
    "    if (qlen < 0.000001) return vec3(0.0, 0.0, 1.0);\n"
    "    q *= inversesqrt(qlen);\n"
    "    return vec3(2.0 * (q.x * q.z + q.w * q.y), 2.0 * (q.y * q.z - q.w * q.x),\n"
    "                1.0 - 2.0 * (q.x * q.x + q.y * q.y));\n"
    "}\n";

constexpr std::string_view kSurfaceComment =
    "// Vertex-lit PICA programs can disable the normal-quaternion output while their view vector still\n"
    "// describes geometry in the same camera basis.\n";

// Completes two different function heads, both of which must name their parameters q and to_eye
// and declare geometric. A usable quaternion wins. Otherwise the face normal is normalised and
// turned toward the eye, and a triangle with no measurable area gives (0, 0, 1). Passing a zero q
// therefore selects the geometric path.
constexpr std::string_view kSurfaceTail =
    "    float area = dot(geometric, geometric);\n"
    "    if (dot(q, q) >= 0.000001) return tavro_normal_guide_rotate_z(q);\n"
    "    if (area <= 1.0e-20) return vec3(0.0, 0.0, 1.0);\n"
    "    geometric = normalize(geometric);\n"
    "    return dot(geometric, to_eye) < 0.0 ? -geometric : geometric;\n"
    "}\n";

// An authored normal of zero length falls back to the native one instead of being normalised into
// NaN. A NaN input fails the comparison and falls back too.
constexpr std::string_view kTyped =
    "vec3 tavro_normal_guide_typed(vec3 authored, vec3 native_normal) {\n"
    "    return dot(authored, authored) > 1.0e-20 ? normalize(authored) : native_normal;\n"
    "}\n";

// Declares the two names that the epilogue statements of the normal guide and of the geometry
// guide's face normal read.
constexpr std::string_view kViewDerivatives =
    "\n    vec3 tavro_view_dx = dFdx(pica_view), tavro_view_dy = dFdy(pica_view);\n";

}  // namespace

std::string_view NormalGuideRotateZ() { return kRotateZ; }

std::string NormalGuideSurfaceFromDerivatives() {
    std::string text(kSurfaceComment);
    text += "vec3 tavro_normal_guide_surface(vec4 q, vec3 to_eye, vec3 to_eye_dx, vec3 to_eye_dy) {\n"
            "    vec3 geometric = cross(to_eye_dx, to_eye_dy);\n";
    text += kSurfaceTail;
    return text;
}

std::string_view NormalGuideTyped() { return kTyped; }

std::string_view ViewDerivativesLine() { return kViewDerivatives; }

// Does not test for a body offset or an earlier insertion, so callers must know that the offset
// exists and that the line is not there yet. The flag is what tells the geometry guide to reuse
// these variables.
void InsertViewDerivatives(Build& build) {
    build.Insert(build.variant.hooks.body_offset, std::string(kViewDerivatives));
    build.view_derivatives_inserted = true;
}

// Writes the guide once for whichever stage asks first; that stage stays recorded as the writer
// and later calls just return true. A false result leaves the text untouched. The branches below
// run from the most specific normal to the least: PBR, surface lighting, the lighting's own
// normal, then one built from the vertex inputs.
bool WriteNormalGuide(Build& build, PicaEffectDecisions::NormalWriter writer) {
    if (build.normal_guide_present) return true;
    if (!build.usable ||
        !(build.HasFlag(Flag::kNormalQuaternion) || build.HasFlag(Flag::kNormalValue) || build.lit) ||
        !build.LocationFree(1))
        return false;
    auto& variant = build.variant;
    auto& decisions = variant.decisions;
    build.declarations += "layout(location=1) out vec4 pica_normal_guide;\n";
    build.Flag(0x20);
    decisions.normal_writer = writer;
    // Every generated program declares the quaternion and the view vector; whether they carry the
    // surface is the vertex program's to say. The lighting's `normal` is the quaternion's too.
    const bool quaternion = build.request.normal_quaternion_input != 0;
    // The hook alone is not enough: an unmapped quaternion reads as a constant, and a normal
    // computed from it would look valid while describing nothing.
    const bool normal_value = build.HasFlag(Flag::kNormalValue) && quaternion;
    const bool typed = !normal_value && !build.lit;
    const bool surface_input = typed && build.request.surface_normal_input == 1;
    const bool view = build.HasFlag(Flag::kViewVector);
    // Keeps two questions apart: view says that the program has the variable, view_geometry that
    // the variable follows the surface. Only the second justifies a normal made from derivatives
    // alone.
    const bool view_geometry = view && build.request.view_vector_input != 0;
    if (build.pbr) {
        decisions.normal_source = 0;
        // Components from -1 to 1 are stored as 0 to 1, so (0, 0, 1) becomes (0.5, 0.5, 1).
        // Readers undo this with * 2 - 1, and the other normals below use the same mapping.
        build.epilogue += "    pica_normal_guide = vec4(pbr_normal * 0.5 + 0.5, 1.0);\n";
    } else if (build.lit) {
        decisions.normal_source = 1;
        build.epilogue += "    pica_normal_guide = vec4(pica_surface_unit(pica_surface_normal) * 0.5 + 0.5, 1.0);\n";
    } else if (normal_value) {
        decisions.normal_source = 2;
        build.epilogue += "    pica_normal_guide = vec4(normal * 0.5 + 0.5, 1.0);\n";
    } else if (!surface_input && !quaternion && !view_geometry) {
        // Nothing describes the surface (a draw in clip space): the guide says so, and its readers
        // leave the pixel to the depth alone.
        decisions.normal_source = 7;
        build.epilogue += NormalGuideNoNormalStatement();
        build.Salt("TAVRO_NORMAL_GUIDE_NONE_V1");
    } else {
        // Without the quaternion the surface comes from the view vector's derivatives alone.
        const std::string q = surface_input || quaternion ? "pica_normquat" : "vec4(0.0)";
        // 3 is an authored normal with a fallback, 4 the quaternion with the view vector in
        // reserve, 5 the quaternion alone and 6 the view vector alone. Reaching 6 implies that
        // view_geometry holds, so the zero quaternion never meets the branch without a view
        // vector.
        decisions.normal_source = surface_input ? 3 : (quaternion ? (view ? 4 : 5) : 6);
        if (surface_input) build.declarations += "layout(location=9) in vec3 pica_surface_normal;\n";
        build.declarations += kRotateZ;
        std::string expression;
        if (!view) {
            expression = "tavro_normal_guide_rotate_z(" + q + ")";
        } else if (variant.hooks.body_offset == kPicaShaderOffsetNone) {
            // Without a body offset there is no place to insert the shared derivative line, so the
            // function takes the derivatives itself.
            build.declarations += kSurfaceComment;
            build.declarations += "vec3 tavro_normal_guide_surface(vec4 q, vec3 to_eye) {\n"
                                  "    vec3 geometric = cross(dFdx(to_eye), dFdy(to_eye));\n";
            build.declarations += kSurfaceTail;
            expression = "tavro_normal_guide_surface(" + q + ", pica_view)";
        } else {
            build.declarations += NormalGuideSurfaceFromDerivatives();
            InsertViewDerivatives(build);
            // This text differs from the form that takes its own derivatives, so it needs its own
            // mark in the key.
            build.Salt("TAVRO_NORMAL_GUIDE_VIEW_DERIVATIVES_V1");
            expression = "tavro_normal_guide_surface(" + q + ", pica_view, tavro_view_dx, tavro_view_dy)";
        }
        if (decisions.normal_source == 6) build.Salt("TAVRO_NORMAL_GUIDE_VIEW_GEOMETRY_V1");
        if (surface_input) {
            // The quaternion or view expression becomes the fallback for pixels whose authored
            // normal is zero.
            build.declarations += kTyped;
            build.epilogue += "    pica_normal_guide = vec4(tavro_normal_guide_typed(pica_surface_normal, " +
                              expression + ") * 0.5 + 0.5, 1.0);\n";
            build.Salt("TAVRO_PICA_TYPED_NORMAL_GUIDE_V1");
            variant.typed_normal = 1;
        } else {
            build.epilogue += "    pica_normal_guide = vec4(" + expression + " * 0.5 + 0.5, 1.0);\n";
        }
    }
    build.normal_guide_present = true;
    return true;
}

// Relief comes second because it modifies a guide that must already exist. It does not depend on
// the NormalGuide feature itself: a guide written earlier for another stage serves as well.
void NormalGuideStage(Build& build) {
    if (build.Wants(Feature::NormalGuide) && WriteNormalGuide(build, PicaEffectDecisions::NormalWriter::NormalGuide)) {
        build.Salt("TAVRO_PICA_NORMAL_GUIDE_V1");
        build.Apply(Feature::NormalGuide);
    }
    if (build.Wants(Feature::TextureRelief)) TextureReliefStage(build);
}

// Reads height from one texture's brightness and tilts the stored normal by its slope. Every test
// comes before the first change, so a refused draw keeps its text and key.
void TextureReliefStage(Build& build) {
    const auto& request = build.request;
    auto& variant = build.variant;
    const std::uint8_t unit = request.relief_texture;
    // The relief perturbs the normal guide: without one its statement has nothing to write.
    if (unit > 2 || !build.normal_guide_present) return;
    const auto& entry = variant.hooks.texture_coordinates[unit];
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(request.relief_strength);
    // The prologue flips y, so only flipped lookups qualify, and it reads pica_view at the start
    // of the body, hence the last two tests. The integer range on bits accepts exactly the
    // positive finite floats: 0.5 is 0x3F000000 and passes, while zero, -0.5 (0xBF000000),
    // infinity and NaN do not.
    if (entry.coordinate > 2 || entry.mode != kPicaTextureLookupFlipped || build.pbr ||
        request.source.find("usampler2D pica_texture" + std::to_string(unit)) != std::string_view::npos ||
        bits < 1 || bits > 0x7F7FFFFFu || variant.hooks.body_offset == kPicaShaderOffsetNone ||
        !build.HasFlag(Flag::kViewVector))
        return;
    const std::string strength = LiteralText(request.relief_strength);
    build.declarations += PicaTextureReliefDeclarations(strength);
    build.Insert(variant.hooks.body_offset,
                 "\n    // TAVRO_AO_TEXTURE_RELIEF\n" +
                     PicaTextureReliefPrologue(std::to_string(unit), "pica_texcoord" + std::to_string(entry.coordinate)));
    // Reads the guide and writes it back, so it has to run after the epilogue statement that first
    // fills the guide.
    build.late_epilogue +=
        "    pica_normal_guide.rgb = tavro_relief_normal(pica_normal_guide.rgb * 2.0 - 1.0,\n"
        "        tavro_relief_slope, tavro_relief_dpdx, tavro_relief_dpdy, tavro_relief_duvdx,\n"
        "        tavro_relief_duvdy) * 0.5 + 0.5;\n";
    build.Flag(0x40);
    variant.decisions.relief_texture = unit;
    variant.decisions.relief_coordinate = entry.coordinate;
    variant.decisions.relief_strength = LiteralValue(request.relief_strength);
    // Unit and coordinate name variables in the generated text, so both go into the key. Each is
    // at most 2 here and fits a char.
    const char bytes[2] = {static_cast<char>(unit), static_cast<char>(entry.coordinate)};
    variant.key = KeyContinuation(variant.key, "TAVRO_AO_TEXTURE_RELIEF_V1", {bytes, 2});
    const std::uint32_t stated = std::bit_cast<std::uint32_t>(request.relief_strength);
    // The strength is a literal in the text, so two strengths are two programs and need two keys.
    variant.key = (variant.key ^ stated) * kFnvPrime;
    build.Apply(Feature::TextureRelief);
}

}  // namespace Instrumentation

std::string PicaTextureReliefDeclarations(std::string_view strength) {
    // The axes are the directions in which u and v grow across the surface. Only the determinant's
    // sign is applied, since normalising removes the scale anyway. Both axes are then flattened
    // into the plane of n, and a degenerate mapping returns the normal without relief. With u
    // along x, v along y, n = (0, 0, 1), slope (0.2, 0) and strength 1, the result is (-0.2, 0, 1)
    // normalised: the normal leans away from rising height.
    std::string text =
        "float tavro_relief_height(vec4 texel) {\n"
        "    // Relative contrast, so dark and bright textures carry the same relief; the offset bounds\n"
        "    // near-black texels.\n"
        "    return log2(dot(texel.rgb, vec3(0.2126, 0.7152, 0.0722)) + 0.0625);\n"
        "}\n"
        "vec3 tavro_relief_normal(vec3 n, vec2 slope, vec3 dpdx, vec3 dpdy, vec2 duvdx, vec2 duvdy) {\n"
        "    float determinant = duvdx.x * duvdy.y - duvdx.y * duvdy.x;\n"
        "    float length2 = dot(n, n);\n"
        "    if (abs(determinant) <= 1.0e-20 || length2 <= 1.0e-12) return n;\n"
        "    n = normalize(n);\n"
        "    vec3 axis_u = (dpdx * duvdy.y - dpdy * duvdx.y) * sign(determinant);\n"
        "    vec3 axis_v = (dpdy * duvdx.x - dpdx * duvdy.x) * sign(determinant);\n"
        "    axis_u -= n * dot(axis_u, n);\n"
        "    axis_v -= n * dot(axis_v, n);\n"
        "    if (dot(axis_u, axis_u) <= 1.0e-20 || dot(axis_v, axis_v) <= 1.0e-20) return n;\n"
        "    return normalize(n - ";
    text += strength;
    text += " * (slope.x * normalize(axis_u) + slope.y * normalize(axis_v)));\n}\n";
    return text;
}

std::string PicaTextureReliefPrologue(std::string_view texture, std::string_view coordinate) {
    const std::string sampler = "pica_texture" + std::string(texture);
    const std::string c(coordinate);
    // An unfinished call: each use below adds its own offset and closes the parentheses.
    const std::string h = "tavro_relief_height(textureLod(" + sampler + ", tavro_relief_uv ";
    // Takes central differences one texel apart at the chosen mip level: for a 256-texel side at
    // level 1 the step is 2/256. Halving the difference gives the height change per step. The view
    // vector points toward the eye and so shrinks as the position advances, which is why its
    // derivatives are negated to give those of the position.
    return "    vec2 tavro_relief_uv = vec2(" + c + ".x, 1.0 - " + c + ".y);\n" +
           "    vec2 tavro_relief_size = vec2(textureSize(" + sampler + ", 0));\n" +
           "    float tavro_relief_lod = max(pica_texture_lod(tavro_relief_uv, tavro_relief_size) + "
           "fragment_uniforms.texture_lod_bias[" + std::string(texture) + "], 0.0);\n" +
           "    vec2 tavro_relief_step = exp2(tavro_relief_lod) / tavro_relief_size;\n" +
           "    vec2 tavro_relief_slope = 0.5 * vec2(\n" +
           "        " + h + "+ vec2(tavro_relief_step.x, 0.0), tavro_relief_lod)) -\n" +
           "        " + h + "- vec2(tavro_relief_step.x, 0.0), tavro_relief_lod)),\n" +
           "        " + h + "+ vec2(0.0, tavro_relief_step.y), tavro_relief_lod)) -\n" +
           "        " + h + "- vec2(0.0, tavro_relief_step.y), tavro_relief_lod)));\n" +
           "    vec3 tavro_relief_dpdx = -dFdx(pica_view);\n" +
           "    vec3 tavro_relief_dpdy = -dFdy(pica_view);\n" +
           "    vec2 tavro_relief_duvdx = dFdx(tavro_relief_uv);\n" +
           "    vec2 tavro_relief_duvdy = dFdy(tavro_relief_uv);\n";
}

}  // namespace Fast::Tavro
