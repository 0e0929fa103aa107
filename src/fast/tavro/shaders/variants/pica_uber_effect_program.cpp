/*
 * Assembles one fragment program that holds the branches of the effect layers a request allows and
 * selects among them at run time through the bits of a uniform block. The source is cut at the
 * layout's offsets and its slices are copied in order; between them go declarations, relief and
 * lighting preludes, extra combiner passes, the toon step and the guide outputs. Later pieces read
 * names and guides that earlier ones set, so their order must be kept. The result is empty when
 * the layout, its offsets or the shadow receiver text do not fit.
 */
#include "fast/tavro/shaders/variants/pica_uber_effect_program.h"

#include <array>
#include <cstdint>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"
#include "fast/tavro/shaders/variants/pica_fragment_guide_texts.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"
#include "fast/tavro/shaders/variants/pica_glsl_declaration_hoisting.h"
#include "fast/tavro/shaders/variants/pica_pbr_uber_shader.h"
#include "fast/tavro/shaders/variants/pica_reactive_mask_variant.h"
#include "fast/tavro/shaders/variants/pica_rigid_motion.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fast/tavro/shaders/variants/pica_toon_variant.h"

namespace Fast::Tavro {

namespace UberEffect {

namespace {

using Renderer3ds::kPicaShaderOffsetNone;
using Writer = PicaEffectDecisions::MaterialWriter;

// The receiver's function is renamed by swapping this header for the next one, which frees the
// name pica_point_shadow for a wrapper that tests the layer's bit. The text has to match the
// receiver's header exactly.
constexpr std::string_view kPointShadowHeader =
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {";
constexpr std::string_view kPointShadowReceiverHeader =
    "float pica_point_shadow_receiver(float slot, vec3 light_to_fragment, float radius) {";

// OutputPiece reads these five after the relief branches have closed, so they have to be declared
// outside them.
constexpr std::array<std::string_view, 5> kReliefNames{"tavro_relief_slope", "tavro_relief_dpdx", "tavro_relief_dpdy",
                                                        "tavro_relief_duvdx", "tavro_relief_duvdy"};

// Bit(0x40) gives TAVRO_U(64u). The macro's expansion is parenthesised, so callers may put ! in
// front of it or join terms with &&.
std::string Bit(std::uint32_t bit) { return "TAVRO_U(" + std::to_string(bit) + "u)"; }

// The 4-bit field of control.y at `shift` equals `value`.
std::string Field(std::uint32_t shift, std::uint32_t value) {
    return "(((tavro_uber.control.y >> " + std::to_string(shift) + "u) & 15u) == " + std::to_string(value) + "u)";
}

// Four spaces before "if" and the closing brace whatever the nesting: the prebuilt text is indented so.
std::string Guarded(const std::string& condition, std::string_view text) {
    // The closing brace follows the text directly, so a text that ends in a line comment needs its
    // own newline. Names declared in the text end with the branch.
    std::string out = "    if (" + condition + ") {\n";
    out.append(text).append("    }\n");
    return out;
}

// The branches test one field for different values, so at most one runs. A branch whose inputs the
// program does not declare must not be written at all, since an undeclared name fails to compile
// even in a branch that is never taken. That is why surface and normal_value are decided here and
// not by a uniform.
std::string NormalWrite(bool surface, bool normal_value) {
    const std::string e = "tavro_normal_guide_surface(pica_normquat, pica_view, tavro_view_dx, tavro_view_dy)";
    std::string out;
    if (surface) {
        out += Guarded(Field(0, 0), "    pica_normal_guide = vec4(pbr_normal * 0.5 + 0.5, 1.0);\n");
        out += Guarded(Field(0, 1),
                       "    pica_normal_guide = vec4(pica_surface_unit(pica_surface_normal) * 0.5 + 0.5, 1.0);\n");
    }
    if (normal_value) out += Guarded(Field(0, 2), "    pica_normal_guide = vec4(normal * 0.5 + 0.5, 1.0);\n");
    if (surface) {
        out += Guarded(Field(0, 3), "    pica_normal_guide = vec4(tavro_normal_guide_typed(pica_surface_normal, " + e +
                                        ") * 0.5 + 0.5, 1.0);\n");
    }
    out += Guarded(Field(0, 4), "    pica_normal_guide = vec4(" + e + " * 0.5 + 0.5, 1.0);\n");
    out += Guarded(Field(0, 5),
                   "    pica_normal_guide = vec4(tavro_normal_guide_rotate_z(pica_normquat) * 0.5 + 0.5, 1.0);\n");
    // A vertex program without the quaternion: the view vector's geometry, or no normal at all.
    out += Guarded(Field(0, 6), "    pica_normal_guide = vec4(tavro_normal_guide_surface(vec4(0.0), pica_view, "
                                "tavro_view_dx, tavro_view_dy) * 0.5 + 0.5, 1.0);\n");
    out += Guarded(Field(0, 7), NormalGuideNoNormalStatement());
    return out;
}

// OutputPiece writes this at three points, once per writer, and the material field picks the one
// that clears. A clear wipes what was written before it, so each baseline stands in front of its
// own writer's statements.
std::string MaterialBaseline(Writer writer) {
    return Guarded(Field(8, static_cast<std::uint32_t>(writer)),
                   "    pica_material_guide = vec4(0.0); // TAVRO material guide baseline\n");
}

std::string ReliefPrologue(bool skip_texture0) {
    std::string hoisted;
    std::string branches;
    for (std::uint32_t t = skip_texture0 ? 1 : 0; t <= 2; ++t) {
        const std::string unit = std::to_string(t);
        const bool first = hoisted.empty();
        // Every unit hoists the same five declarations; the first unit's are kept.
        std::string unit_hoisted;
        const std::string body = Renderer3ds::HoistPicaGlslDeclarations(
            PicaTextureReliefPrologue(unit, "tavro_relief_coordinate"), kReliefNames, unit_hoisted);
        if (first) hoisted = std::move(unit_hoisted);
        branches += first ? "        if" : "        else if";
        branches += " ((tavro_uber.control.w & 3u) == " + unit + "u) {\n" + body + "        }\n";
    }
    // The hoisted declarations go in front of the guard, so the five names exist even while the
    // relief layer is off.
    return "\n    // TAVRO_AO_TEXTURE_RELIEF\n" + hoisted +
           Guarded(Bit(0x40),
                   "    uint tavro_relief_index = (tavro_uber.control.w >> 2u) & 3u;\n"
                   "    vec2 tavro_relief_coordinate = tavro_relief_index == 0u ? pica_texcoord0 :\n"
                   "        tavro_relief_index == 1u ? pica_texcoord1 : pica_texcoord2;\n" +
                       branches);
}

// Mirrors the packing of control.z: coordinate in bits 0 and 1, projective in bit 2, the three
// selectors in bits 3 to 5. Coordinate 2, projective 1 and selectors 1, 0, 1 pack to 2 + 4 + 8 +
// 32 = 46.
Renderer3ds::PicaPbrUberControls PbrControls() {
    return {Bit(2),
            "(tavro_uber.control.z & 3u)",
            "((tavro_uber.control.z & 4u) != 0u)",
            "((tavro_uber.control.z & 8u) != 0u)",
            "((tavro_uber.control.z & 16u) != 0u)",
            "((tavro_uber.control.z & 32u) != 0u)"};
}

// The chain follows the order in which BuildProgram cuts the source and ends with its length.
// Equal neighbours are fine and give an empty slice. A reversed pair has to be caught here: with
// 900 before 800 the unsigned length 800 - 900 would wrap to a huge number and copy the rest of
// the text.
bool OffsetsInOrder(const Renderer3ds::PicaShaderHookLayout& h, std::uint64_t n) {
    const std::uint64_t chain[] = {h.main_offset,         h.body_offset,       h.lighting_offset, h.lighting_end_offset,
                                   h.depth_line_offset,   h.main_end_offset,   n};
    for (std::uint64_t offset : chain)
        if (offset == kPicaShaderOffsetNone) return false;
    for (std::size_t i = 1; i < std::size(chain); ++i)
        if (chain[i - 1] > chain[i]) return false;
    return true;
}

std::string Declarations(const PicaUberEffectProgramRequest& request, bool surface, std::string_view point_switch,
                         const Renderer3ds::PicaPbrUberShader& pbr) {
    // The macro names tavro_uber before the block is declared. That works because a macro expands
    // where it is used, and the uses written here follow the block.
    std::string out = "\n// TAVRO always-available effect layer\n#define TAVRO_U(bit) ((tavro_uber.control.x & (bit)) != 0u)\n";
    out += '\n';
    out += Instrumentation::GeometryNormalFunctions();
    out += "layout(location=1) out vec4 pica_normal_guide;\n"
           "layout(location=2) out vec4 pica_material_guide;\n"
           "layout(location=4) out vec4 pica_ambient_guide;\n"
           "layout(location=5) out vec4 pica_fog_guide;\n"
           "layout(location=6) out uvec4 pica_geometry_guide;\n"
           "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n";
    // The rigid motion guide and the transparent depth guide share location 3.
    out += "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
           "#define pica_transparent_depth_guide pica_rigid_motion_guide\n"
           "layout(push_constant) uniform TavroDrawState { vec4 rigid_motion; vec4 jitter; } tavro_draw;\n";
    // Input and output locations are numbered separately, so input 7 does not collide with the
    // albedo output at 7.
    if (request.clip_motion_inputs)
        out += "layout(location=7) in vec4 tavro_current_clip;\nlayout(location=8) in vec4 tavro_previous_clip;\n";
    // The member order matches PicaUberEffectBlock: the toon struct takes eight vec4, 128 bytes,
    // so control starts at 128 and values at 144. The block has to precede the relief text, which
    // is given values.x.
    out += PicaToonUberDeclarations("layout(set=0,binding=15,std140) uniform TavroUberEffects {\n"
                                    "    ToonSurfaceParameters toon;\n    uvec4 control;\n    vec4 values;\n} tavro_uber;\n",
                                    Bit(0x4000) + " ? 1.0 : 0.0");
    out += PicaTextureReliefDeclarations("tavro_uber.values.x");
    // One newline more after the rotation than the dedicated variant writes.
    out += '\n';
    out += Instrumentation::NormalGuideRotateZ();
    out += '\n';
    out += '\n';
    out += Instrumentation::NormalGuideSurfaceFromDerivatives();
    out += Instrumentation::ReflectionWeightFunctions();
    if (surface) {
        out += Renderer3ds::PicaSurfaceLightingDeclarations();
        out += Instrumentation::NormalGuideTyped();
        out += PicaDirectionalShadowLightingDeclarations();
        // Slots are bits of receiver.w: with a value of 5, slots 0 and 2 take the evaluated shadow
        // and slot 1 stays at 1.0. A negative slot returns before the shift, whose result would be
        // undefined.
        out += "\nvec3 pica_surface_shadow(int slot) {\n    if (!" + Bit(0x400) +
               ") return vec3(1.0);\n    uint selected = uint(pica_vsm.receiver.w);\n    if (slot < 0) return vec3(1.0);\n"
               "    return (selected & (1u << uint(slot))) != 0u\n"
               "        ? tavro_directional_shadow_value : vec3(1.0);\n}\n";
        out += point_switch;
        out += "\nfloat pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {\n    return " + Bit(0x800) +
               " ? pica_point_shadow_receiver(slot, light_to_fragment, radius) : 1.0;\n}\n";
        out += pbr.declarations;
    }
    return out;
}

std::string LightingPiece(bool surface, bool normal_value, const Renderer3ds::PicaPbrUberShader& pbr) {
    std::string out;
    if (surface) {
        // Saved before a layer changes the lighting, because the passes in CombinerEndPiece start
        // again from these native values.
        out += "\n    vec4 surface_native_primary = rounded_primary_color;\n"
               "    vec4 surface_native_fragment = primary_fragment_color;\n"
               "    vec4 surface_native_secondary = secondary_fragment_color;\n";
        for (int c = 0; c < 3; ++c)
            out += "    vec2 tavro_native_texcoord" + std::to_string(c) + " = pica_texcoord" + std::to_string(c) + ";\n";
        // Local copies the physically based text may move while the native values stay available.
        for (int c = 0; c < 3; ++c)
            out += "    vec2 pica_texcoord" + std::to_string(c) + " = tavro_native_texcoord" + std::to_string(c) + ";\n";
        // The lights read the visibility evaluated here once (see the dedicated variant).
        out += Guarded(Bit(0x400), "\n    if (uint(pica_vsm.receiver.w) != 0u) "
                                   "tavro_directional_shadow_visibility(pica_surface_normal);\n");
        // Appended outside a guard, so what these texts declare at this level stays visible to the
        // later pieces of main.
        out += pbr.hoisted;
        out += pbr.prelude;
        out += Guarded(Bit(1) + " && !" + Bit(2), Renderer3ds::PicaSurfaceLightingBody());
    }
    // Follows the saved copies, so the first combiner pass sees the banded light while the
    // repeated passes still start from native values. The rim reads normal, so the branch is
    // written only when the program computes it.
    if (normal_value) {
        out += Guarded(Bit(0x2000),
                       "\n    primary_fragment_color.rgb = tavro_material_bands(primary_fragment_color.rgb, true);\n"
                       "    secondary_fragment_color.rgb = clamp(tavro_material_bands(secondary_fragment_color.rgb, "
                       "false) + tavro_material_rim(normal), 0.0, 1.0);\n");
    }
    return out;
}

std::string CombinerEndPiece(std::string_view combiners, const Renderer3ds::PicaPbrUberShader& pbr) {
    // Repeats the combiners with the native light to get the native alpha. The inner braces let
    // light colours, buffers and coordinates be redeclared without touching the outer ones, while
    // combiner_output stays the outer variable. Afterwards the lit rgb is put back: a lit result
    // of (0.8, 0.6, 0.4, 0.5) and a native alpha of 0.9 leave (0.8, 0.6, 0.4, 0.9).
    std::string lit = "\n    {\n        vec3 surface_lit_rgb = combiner_output.rgb;\n"
                      "        vec4 rounded_primary_color = surface_native_primary;\n"
                      "        vec4 primary_fragment_color = surface_native_fragment;\n"
                      "        vec4 secondary_fragment_color = surface_native_secondary;\n"
                      "        vec4 combiner_buffer = vec4(0.0);\n"
                      "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
                      "        combiner_output = vec4(0.0);\n"
                      "        vec2 pica_texcoord0 = tavro_native_texcoord0;\n"
                      "        vec2 pica_texcoord1 = tavro_native_texcoord1;\n"
                      "        vec2 pica_texcoord2 = tavro_native_texcoord2;\n";
    lit.append(combiners);
    lit += "\n        combiner_output.rgb = surface_lit_rgb;\n    }\n";
    // Runs the combiners with white primary light, no secondary light and native alphas, so rgb
    // ends up as the surface's colour without its lighting. combiner_output is saved and restored
    // whole, so the pass leaves just surface_gi_albedo changed.
    std::string albedo = "\n    {\n        vec4 surface_gi_saved = combiner_output;\n"
                         "        vec4 rounded_primary_color = vec4(vec3(1.0), surface_native_primary.a);\n"
                         "        vec4 primary_fragment_color = vec4(vec3(1.0), surface_native_fragment.a);\n"
                         "        vec4 secondary_fragment_color = vec4(vec3(0.0), surface_native_secondary.a);\n"
                         "        vec4 combiner_buffer = vec4(0.0);\n"
                         "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
                         "        combiner_output = vec4(0.0);\n";
    albedo.append(combiners);
    albedo += "\n        surface_gi_albedo = clamp(combiner_output.rgb, 0.0, 1.0);\n        combiner_output = surface_gi_saved;\n    }\n";

    std::string out = Guarded(Bit(1), lit);
    out += Guarded(Bit(1) + " && !" + Bit(2), Renderer3ds::PicaSurfaceLightingWaterShading());
    out += pbr.body;
    // Declared outside the guard, so the albedo also exists, as black, when bit 4 is off.
    out += "\n    vec3 surface_before_fog = combiner_output.rgb;\n    vec3 surface_gi_albedo = vec3(0.0);\n";
    out += Guarded(Bit(4), albedo);
    return out;
}

std::string OutputPiece(const PicaUberEffectProgramRequest& request, const UberProgramCapabilities& facts,
                        const Renderer3ds::PicaPbrUberShader& pbr) {
    const bool s = request.surface_normal_input;
    // A program that writes gl_FragDepth may end with another depth than gl_FragCoord.z, so the
    // guides take the value it wrote.
    const std::string depth = facts.fragment_depth ? "gl_FragDepth" : "gl_FragCoord.z";
    std::string out;
    // A specialised program without fog declares no fog factor to read.
    if ((request.hooks.flags & PicaShaderHookFlag::kFogFactor) != 0)
        out += Guarded(Bit(8) + " && " + Bit(0x10), "    pica_fog_guide = vec4(fragment_uniforms.fog_color.rgb, fog_factor);\n");
    out += Guarded(Bit(8) + " && !" + Bit(0x10), "    pica_fog_guide = vec4(0.0, 0.0, 0.0, 1.0);\n");
    // Both normal writers write at this one point.
    const std::string normal = NormalWrite(s, facts.normal_value);
    out += Guarded(Field(4, 1), normal);
    out += Guarded(Field(4, 2), normal);
    // The last channel holds a depth as the bits of a float; 0x3F800000 is 1.0, which stays when
    // no depth line runs.
    out += "    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n";
    const std::string depth_line = "    pica_geometry_guide.a = floatBitsToUint(" + depth + ");\n";
    // Reads the normal guide back, so it has to follow the normal writers. The guide holds n * 0.5
    // + 0.5, which * 2.0 - 1.0 undoes.
    out += Guarded(Bit(0x80) + " && !" + Bit(0x100) + " && !" + Bit(2),
                   "    pica_geometry_guide.r = pica_geometry_encode_normal(pica_normal_guide.rgb * 2.0 - 1.0);\n" + depth_line);
    if (s) {
        out += Guarded(Bit(0x80) + " && !" + Bit(0x100) + " && " + Bit(2),
                       "    pica_geometry_guide.r = pica_geometry_encode_normal(pbr_geometric_normal);\n" + depth_line);
    }
    out += Guarded(Bit(0x80000000u), "    pica_geometry_guide.g = pica_geometry_encode_normal(\n"
                                     "        pica_geometry_face_normal(pica_view, tavro_view_dx, tavro_view_dy));\n"
                                     "    pica_geometry_guide.b = 1u;\n");

    const std::string coverage = "tavro_albedo_coverage";
    std::string albedo = "    float tavro_albedo_coverage = " + Field(12, 0) + " ? 1.0 : " + Field(12, 1) +
                         " ? 0.0 : clamp(pica_color.a, 0.0, 1.0);\n";
    albedo += Guarded(Field(16, 0), "    pica_diffuse_albedo_guide = vec4(0.0);\n");
    if (s) {
        albedo += Guarded(Field(16, 1), Instrumentation::PbrDiffuseAlbedoLine(coverage));
        albedo += Guarded(Field(16, 2), Instrumentation::SurfaceDiffuseAlbedoLine(coverage));
    }
    out += Guarded(Bit(0x200), albedo);

    const auto ambient = [&](std::uint32_t source, std::string_view text) {
        out += Guarded(Bit(0x8000) + " && " + Field(20, source), text);
    };
    ambient(2, "\n    pica_ambient_guide = vec4(1.0, 1.0, 1.0, 1.0);\n");
    ambient(3, "\n    pica_ambient_guide = vec4(0.0, 0.0, 0.0, 1.0);\n");
    if (s) ambient(0, "\n    pica_ambient_guide = vec4(pbr_ao_response, 1.0);\n");
    if (facts.ambient_occlusion_ready)
        ambient(1, "\n    pica_ambient_guide = vec4(clamp(tavro_ao_response_rgb, vec3(0.0), vec3(1.0)), 1.0);\n");

    // This guide is the same output as pica_rigid_motion_guide, so the clear has to come before
    // the rigid motion is written or it would erase it.
    out += Guarded(Bit(0x10000), "    pica_transparent_depth_guide = vec4(0.0);\n");
    // The nested writes replace what earlier steps stored: the first touches just the alpha of the
    // normal guide, the other two overwrite the whole ambient and albedo guides. Placed earlier,
    // they would be overwritten in turn.
    out += Guarded(Bit(0x20000), "    float tavro_scene_alpha = " + Bit(0x100000) + " ? pica_color.a : 0.0;\n" +
                                     Guarded(Bit(0x200000), "    pica_normal_guide.a = tavro_scene_alpha;\n") +
                                     Guarded(Bit(0x400000), "    pica_ambient_guide = vec4(1.0, 1.0, 1.0, tavro_scene_alpha);\n") +
                                     Guarded(Bit(0x800000),
                                             "    pica_diffuse_albedo_guide = vec4(0.0, 0.0, 0.0, tavro_scene_alpha);\n"));

    out += MaterialBaseline(Writer::ReflectionMaterial);
    if (s) {
        out += Guarded(Bit(0x1000000) + " && " + Bit(0x4000000),
                       "    pica_material_guide = vec4(pbr_reflectivity, pbr_roughness, "
                       "pica_encode_reflection_weight(pbr_material.specular_reflection_weight.y), 0.0);\n");
    }
    // Stands behind the physically based write, so it wins when both 0x2000000 and 0x4000000 are
    // set.
    out += Guarded(Bit(0x1000000) + " && " + Bit(0x2000000),
                   "    pica_material_guide = vec4(tavro_uber.values.y, tavro_uber.values.z, (127.0 / 255.0), 0.0);\n");
    out += Guarded(Bit(0x1000000) + " && !" + Bit(0x2000000) + " && !" + Bit(0x4000000),
                   Instrumentation::CalibratedSpecularMaterial());
    // When the material field names this writer, the clear also discards the reflection material
    // written above.
    out += MaterialBaseline(Writer::ReactiveMask);
    std::string reactive;
    for (std::uint32_t plan = 1; plan <= 3; ++plan)
        reactive += Guarded(Field(24, plan), BuildPicaReactiveMaskAssignment(static_cast<PicaReactiveMaskPlan>(plan)));
    out += Guarded(Bit(0x8000000), reactive);
    out += MaterialBaseline(Writer::Baseline);
    if (s) out += Guarded(Bit(1) + " && !" + Bit(2), Renderer3ds::PicaSurfaceLightingWaterMarker());

    if (request.clip_motion_inputs) {
        out += Guarded(Bit(0x10000000), PicaRigidMotionGuideBlock());
    } else {
        out += Guarded(Bit(0x10000000), "    pica_rigid_motion_guide = vec4(tavro_draw.rigid_motion.xyz, 0.0);\n");
    }
    // Runs after the geometry guide was encoded, so relief changes the normal guide while the
    // geometry normal stays without it.
    out += Guarded(Bit(0x40), "    pica_normal_guide.rgb = tavro_relief_normal(pica_normal_guide.rgb * 2.0 - 1.0,\n"
                              "        tavro_relief_slope, tavro_relief_dpdx, tavro_relief_dpdy, tavro_relief_duvdx,\n"
                              "        tavro_relief_duvdy) * 0.5 + 0.5;\n");
    // With 0x80000 the rigid motion written above keeps its colour channels.
    out += Guarded(Bit(0x40000), Guarded("!" + Bit(0x80000), "    pica_transparent_depth_guide.rgb = vec3(0.0);\n") +
                                     "    pica_transparent_depth_guide.a = pica_color.a > 0.0039215686 ? clamp(1.0 - " +
                                     depth + ", 0.0000152588, 1.0) : 0.0;\n");
    if (s) {
        // A mix factor of 0 gives the colour saved before fog, and 1 keeps the finished colour.
        out += Guarded(Bit(0x20000000),
                       "\n    // Water keeps its native fog (its native colour is its appearance;\n"
                       "    // far water meets the native horizon).\n"
                       "    if (pica_surface.environment_parameters.w != 0.0 && !pica_surface_water_fragment)\n"
                       "        pica_color.rgb = mix(surface_before_fog, pica_color.rgb, pica_surface.environment_parameters.z);\n");
        out += Guarded(Bit(2), pbr.debug_view);
    }
    return out;
}

}  // namespace

std::string BuildProgram(const PicaUberEffectProgramRequest& request, std::string_view point_receiver) {
    const Renderer3ds::PicaShaderHookLayout& h = request.hooks;
    const std::string_view source = request.source;
    const std::uint64_t n = source.size();
    // Has to precede the slicing: the substr calls below rely on offsets that are in order and
    // within the source.
    if (!LayoutServesSource(request) || !OffsetsInOrder(h, n)) return {};

    const UberProgramCapabilities facts = Capabilities(request, h);
    const bool surface = request.surface_normal_input;
    std::string point_switch;
    Renderer3ds::PicaPbrUberShader pbr;
    if (surface) {
        // The text around the header is kept and just the header is replaced. Without it the
        // wrapper would have no function to call, so no program is returned.
        const std::size_t header = point_receiver.find(kPointShadowHeader);
        if (header == std::string_view::npos) return {};
        point_switch.append(point_receiver.substr(0, header)).append(kPointShadowReceiverHeader);
        point_switch.append(point_receiver.substr(header + kPointShadowHeader.size()));
        pbr = Renderer3ds::BuildPicaPbrUberShader(PbrControls(), facts.fragment_lighting, request.seams_available);
    }
    // This span is written up to three times, once in place and twice in the guarded passes of
    // CombinerEndPiece, which the reserve of 3 * n allows for.
    const std::string_view combiners = source.substr(h.lighting_offset, h.lighting_end_offset - h.lighting_offset);

    const std::string declarations = Declarations(request, surface, point_switch, pbr);
    const std::string output = OutputPiece(request, facts, pbr);
    const auto slice = [&](std::uint64_t from, std::uint64_t to) { return source.substr(from, to - from); };

    // Each slice of the source is appended once and in order; the pieces in between add text and
    // remove nothing.
    std::string text;
    text.reserve(declarations.size() + 3 * n + output.size());
    text.append(slice(0, h.main_offset));
    text += declarations;
    text.append(slice(h.main_offset, h.body_offset));
    text.append(Instrumentation::ViewDerivativesLine());
    text += ReliefPrologue(facts.unsigned_texture0);
    text.append(slice(h.body_offset, h.lighting_offset));
    text += '\n';
    text += LightingPiece(surface, facts.normal_value, pbr);
    text.append(combiners);
    text += '\n';
    if (surface) text += CombinerEndPiece(combiners, pbr);
    text.append(slice(h.lighting_end_offset, h.depth_line_offset));
    text += '\n';
    // With 0x2000 the light was already banded before the combiners, so the finished colour must
    // not be banded a second time.
    text += Guarded(Bit(0x1000) + " && !" + Bit(0x2000), "    combiner_output.rgb = tavro_apply_toon(combiner_output.rgb);\n");
    text.append(slice(h.depth_line_offset, h.main_end_offset));
    text += '\n';
    text += output;
    text.append(source.substr(h.main_end_offset));
    return text;
}

}  // namespace UberEffect

// An empty string means that no program could be built, so callers need to test for it.
std::string BuildPicaUberEffectProgram(const PicaUberEffectProgramRequest& request) {
    return UberEffect::BuildProgram(request, Renderer3ds::PointShadowReceiverShader());
}

}  // namespace Fast::Tavro
