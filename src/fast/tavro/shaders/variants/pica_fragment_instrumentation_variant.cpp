/*
 * Builds an instrumented copy of a native fragment program by splicing text into it at known
 * offsets. Stages share one Build: they append global declarations, body insertions and epilogue
 * statements, and record flags, features and a chained key in the variant. Lighting is decided
 * first because later stages ask for lit and pbr, and Compose joins the pieces only after the last
 * stage. Stage order matters twice, since statements run in the order they were appended and each
 * salt hashes the key left by the one before. A build that applies no feature or cannot be spliced
 * returns an empty source with the base key.
 */
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <locale>
#include <sstream>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/analysis/pica_glsl_text_scan.h"
#include "fast/tavro/shaders/analysis/pica_shader_hook_layout_usability.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"
#include "fast/tavro/shaders/variants/pica_reactive_mask_variant.h"
#include "fast/tavro/shaders/variants/pica_reflection_material_variant.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fast/tavro/shaders/variants/pica_toon_variant.h"

namespace Fast::Tavro {
namespace Instrumentation {
namespace {

// Every key made through HashKey starts here, so a new value changes all salted keys.
constexpr std::uint64_t kOffsetBasis = 0x14650FB0739D0383ull;
using Renderer3ds::kPicaShaderOffsetNone;
using Feature = PicaShaderInstrumentationFeature;
namespace Flag = PicaShaderHookFlag;

// The cast to an unsigned byte matters where char is signed: a byte such as 0xE9 would otherwise
// be sign-extended and flip the upper bits of the hash as well.
std::uint64_t HashBytes(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * kFnvPrime;
    return hash;
}

// Feeds the key lowest byte first by shifting, so the result does not depend on the host's byte
// order. Key 0x0102 is hashed as 02, 01 and then six zero bytes.
std::uint64_t HashKey(std::uint64_t key) {
    std::uint64_t hash = kOffsetBasis;
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((key >> (8 * i)) & 0xFFu)) * kFnvPrime;
    return hash;
}

// The re-run of the native combiners starts from these inputs; the lit block and the albedo block
// differ only in what the three lighting colours are.
constexpr std::string_view kCombinerReset =
    "        vec4 combiner_buffer = vec4(0.0);\n"
    "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
    "        combiner_output = vec4(0.0);\n";

// Copies the native lighting colours before the spliced lighting code can change them. Both re-run
// blocks below read these copies, so this text has to precede them in main.
constexpr std::string_view kNativeSave =
    "\n    vec4 surface_native_primary = rounded_primary_color;\n"
    "    vec4 surface_native_fragment = primary_fragment_color;\n"
    "    vec4 surface_native_secondary = secondary_fragment_color;\n";

// The inner declarations hide the outer colours, so the repeated combiner code sees the native
// values while the outer ones stay untouched. combiner_output is not redeclared, hence the lit rgb
// is kept aside and put back after the run; only the alpha of the native run survives.
constexpr std::string_view kLitOpening =
    "\n    {\n        vec3 surface_lit_rgb = combiner_output.rgb;\n"
    "        vec4 rounded_primary_color = surface_native_primary;\n"
    "        vec4 primary_fragment_color = surface_native_fragment;\n"
    "        vec4 secondary_fragment_color = surface_native_secondary;\n";

// With white primary and fragment light and black secondary light, the combiners yield the surface
// colour without its lighting. The native alphas stay, as combiner stages may use them. The whole
// of combiner_output is saved, because this run must leave no trace in it.
constexpr std::string_view kAlbedoOpening =
    "\n    vec3 surface_gi_albedo;\n    {\n        vec4 surface_gi_saved = combiner_output;\n"
    "        vec4 rounded_primary_color = vec4(1.0, 1.0, 1.0, surface_native_primary.a);\n"
    "        vec4 primary_fragment_color = vec4(1.0, 1.0, 1.0, surface_native_fragment.a);\n"
    "        vec4 secondary_fragment_color = vec4(0.0, 0.0, 0.0, surface_native_secondary.a);\n";

// The lights read the visibility that one evaluation ahead of the lighting code leaves (the receiver
// is a pure function of the fragment): every call site of a function is inlined, and a device that
// runs both sides of a branch would otherwise run the whole map lookup once per light.
constexpr std::string_view kDirectionalShadowSwitch =
    "\nvec3 pica_surface_shadow(int slot) {\n    uint selected = uint(pica_vsm.receiver.w);\n"
    "    if (slot < 0) return vec3(1.0);\n    return (selected & (1u << uint(slot))) != 0u\n"
    "        ? tavro_directional_shadow_value : vec3(1.0);\n}\n";
constexpr std::string_view kDirectionalShadowEvaluation =
    "\n    if (uint(pica_vsm.receiver.w) != 0u) tavro_directional_shadow_visibility(pica_surface_normal);\n";
constexpr std::string_view kConstantShadowSwitch = "\nvec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n";
constexpr std::string_view kConstantPointShadow =
    "\nfloat pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n";

// The z parameter weighs the native fog: 0 gives the colour before fog, 1 the fully fogged colour.
// surface_before_fog exists only when SurfaceLightingStage had a colour output to capture for.
constexpr std::string_view kWaterFogTail =
    "\n    // Water keeps its native fog (its native colour is its appearance;\n"
    "    // far water meets the native horizon).\n"
    "    if (pica_surface.environment_parameters.w != 0.0 && !pica_surface_water_fragment)\n"
    "        pica_color.rgb = mix(surface_before_fog, pica_color.rgb, pica_surface.environment_parameters.z);\n";

// Takes the caller's hooks only if they are usable and were made for a source of the same size;
// otherwise the source is analysed here. Equal size is the only link tested, so the caller must
// pass hooks belonging to this very text.
void InitialiseLayout(Build& build) {
    const auto& request = build.request;
    auto& variant = build.variant;
    if (request.hooks != nullptr && PicaShaderHookLayoutUsable(*request.hooks) &&
        request.hooks->source_size == request.source.size()) {
        variant.hooks = *request.hooks;
        variant.hooks_supplied = 1;
    } else {
        variant.hooks = AnalyzePicaFragmentShaderHooks(request.source);
    }
    build.usable = PicaShaderHookLayoutUsable(variant.hooks);
    // Blending that adds source times one to destination times zero replaces the colour, so it
    // counts as opaque although it is enabled. Only the colour factors are looked at.
    const auto& blend = request.blend;
    build.opaque = blend.enabled == 0 ||
                   (blend.color_equation == 0 && blend.source_color_factor == 1 && blend.destination_color_factor == 0);
}

// Surface lighting needs caller-supplied hooks; a layout analysed by InitialiseLayout never turns
// it on. The offset tests guarantee that the substr in SurfaceLightingStage gets an ordered range
// inside the source. pbr can hold a value only when lit is true, which later stages rely on.
void DecideLighting(Build& build) {
    const auto& hooks = build.variant.hooks;
    build.lit = build.Wants(Feature::SurfaceLighting) && build.variant.hooks_supplied != 0 &&
                hooks.lighting_offset != kPicaShaderOffsetNone && hooks.lighting_end_offset != kPicaShaderOffsetNone &&
                hooks.lighting_offset <= hooks.lighting_end_offset &&
                hooks.lighting_end_offset <= build.request.source.size() && build.HasFlag(Flag::kPrimaryColor) &&
                build.HasFlag(Flag::kViewVector);
    if (build.lit && build.Wants(Feature::Pbr)) build.pbr = Renderer3ds::BuildPicaPbrShader(hooks, build.request.pbr_options);
}

// Several pieces go in at lighting_end_offset, and Compose keeps pieces with equal offsets in the
// order of these calls. They run as: combiner re-run, then the material body or water shading,
// then the capture before fog, then the albedo re-run.
void SurfaceLightingStage(Build& build) {
    const auto& hooks = build.variant.hooks;
    const auto& options = build.request.pbr_options;
    // The native combiner code between the two offsets. It stays in place and is also repeated
    // inside the added blocks.
    const std::string_view region =
        build.request.source.substr(hooks.lighting_offset, hooks.lighting_end_offset - hooks.lighting_offset);
    build.Flag(0x1);
    build.declarations += Renderer3ds::PicaSurfaceLightingDeclarations();
    build.Insert(hooks.lighting_offset,
                 std::string(kNativeSave) + (build.pbr ? build.pbr->prelude : std::string(Renderer3ds::PicaSurfaceLightingBody())));
    std::string lit(kLitOpening);
    lit += kCombinerReset;
    if (build.pbr) lit += build.pbr->coordinate_line;
    lit += region;
    lit += "\n        combiner_output.rgb = surface_lit_rgb;\n    }\n";
    build.Insert(hooks.lighting_end_offset, std::move(lit));
    if (!build.pbr) build.Insert(hooks.lighting_end_offset, std::string(Renderer3ds::PicaSurfaceLightingWaterShading()));
    build.Salt("PICA_NATIVE_PER_PIXEL_LIGHTING_V20_WATER_NATIVE_FOG");
    build.Apply(Feature::SurfaceLighting);
    if (build.pbr) {
        build.declarations += build.pbr->declarations;
        build.Insert(hooks.lighting_end_offset, build.pbr->body);
        // The options alter the generated text, so they must be part of the key. The explicit
        // length of four keeps zero bytes in the hash, where a C string would stop at the first
        // one.
        const char bytes[4] = {static_cast<char>(options.texture_slot), static_cast<char>(options.fragment_lighting),
                               static_cast<char>(options.spot), static_cast<char>(options.seams)};
        build.variant.key = KeyContinuation(build.variant.key, "PICA_PBR_GGX_V12_GI_SOURCES", {bytes, 4});
        build.Apply(Feature::Pbr);
        build.Flag(0x2);
        auto& decisions = build.variant.decisions;
        // Guards the array index: a slot above 2 has no coordinate entry here, and the two
        // decisions keep their zero defaults.
        if (options.texture_slot <= 2) {
            const auto& entry = hooks.texture_coordinates[options.texture_slot];
            decisions.pbr_texture_coordinate = entry.coordinate;
            decisions.pbr_texture_projective = entry.mode == kPicaTextureLookupProjective ? 1 : 0;
        }
        decisions.pbr_selectors = {options.fragment_lighting, options.spot, options.seams};
    }
    // Placed after the material body or water shading so that it holds the finished lit colour.
    // EpilogueTail reads it under the same colour output flag; the two conditions must stay in
    // step.
    if (build.HasFlag(Flag::kColorOutput))
        build.Insert(hooks.lighting_end_offset, "\n    vec3 surface_before_fog = combiner_output.rgb;\n");
    // The physically based path takes its albedo from pbr_albedo, so the extra combiner run is
    // spent only on plain surface lighting.
    if (!build.pbr && build.Wants(Feature::DiffuseAlbedoGuide)) {
        build.Flag(0x4);
        std::string albedo(kAlbedoOpening);
        albedo += kCombinerReset;
        albedo += region;
        albedo += "\n        surface_gi_albedo = clamp(combiner_output.rgb, 0.0, 1.0);\n"
                  "        combiner_output = surface_gi_saved;\n    }\n";
        build.Insert(hooks.lighting_end_offset, std::move(albedo));
    }
}

// Each path defines pica_surface_shadow exactly once, and the point shadow gets either the
// receiver or a constant. A missing definition or a second one would break compilation, so a new
// branch must add one too.
void ShadowReceiverStage(Build& build) {
    if (build.Wants(Feature::DirectionalShadow)) {
        const auto receiver = BuildPicaDirectionalShadowLightingInstrumentation(build.variant.key, true, build.variant.hooks);
        build.variant.directional_shadow_status = receiver.status;
        // Other statuses leave key and features alone but still fall back to the constant
        // visibility of 1.
        if (receiver.status == 2 || receiver.status == 3) {
            build.declarations += receiver.source;
            build.variant.key = receiver.key;
            build.Apply(Feature::DirectionalShadow);
            build.Flag(0x400);
            build.declarations += kDirectionalShadowSwitch;
            // First among the pieces spliced at the lighting point, ahead of every light.
            build.insertions.insert(build.insertions.begin(),
                                    {build.variant.hooks.lighting_offset, std::string(kDirectionalShadowEvaluation)});
        } else {
            build.declarations += kConstantShadowSwitch;
        }
    } else {
        build.declarations += kConstantShadowSwitch;
    }
    if (build.Wants(Feature::PointShadow)) {
        build.Flag(0x800);
        build.declarations += Renderer3ds::PointShadowReceiverShader();
        build.Salt("PICA_POINT_SHADOW_V1");
        build.Apply(Feature::PointShadow);
    } else {
        build.declarations += kConstantPointShadow;
    }
}

// Translates the toon builder's hook number into a source offset, so the array order is a contract
// with that numbering: 3 is the depth line, 6 the end of lighting. A number of 7 or more gives the
// none offset, whose insertion Compose drops.
std::uint64_t LayoutOffset(const Renderer3ds::PicaShaderHookLayout& hooks, std::uint8_t index) {
    const std::uint64_t offsets[7] = {hooks.main_offset,       hooks.body_offset,       hooks.lighting_offset,
                                      hooks.depth_line_offset, hooks.color_line_offset, hooks.main_end_offset,
                                      hooks.lighting_end_offset};
    return index < 7 ? offsets[index] : kPicaShaderOffsetNone;
}

void ToonStage(Build& build) {
    const auto& request = build.request;
    auto& variant = build.variant;
    // Opaque draws on an outline canvas that test and write depth skip toon shading unless
    // outline_canvas_toon asks for it. Status 3 reports this case.
    if (request.outline_canvas != 0 && build.opaque && request.fragment_operation_mode == 0 && request.depth_test != 0 &&
        request.depth_write != 0 && request.outline_canvas_toon == 0) {
        variant.toon_status = 3;
        return;
    }
    if (request.toon_style == nullptr) {
        variant.toon_status = 6;
        return;
    }
    const PicaToonDrawInfo info{request.color_target, request.depth_test, request.depth_write, request.blend.enabled,
                                request.color_write_mask};
    const auto toon = BuildPicaToonInstrumentation(variant.key, info, request.toon_mode, *request.toon_style,
                                                   variant.hooks, request.toon_enabled != 0);
    variant.toon_status = toon.eligibility;
    variant.toon_detail = toon.material_point;
    // Only eligibility 0 changes the program; any other value is kept in toon_status for the
    // caller.
    if (toon.eligibility != 0) return;
    // The material point lands on bit 13, so point 1 gives 0x1000 + 0x2000 = 0x3000. Bit 14 is
    // already used by the next flag, which leaves room for a single bit.
    build.Flag(0x1000u | (static_cast<std::uint32_t>(toon.material_point) << 13));
    if (build.HasFlag(Flag::kRoundedPrimaryReused)) build.Flag(0x4000);
    build.declarations += toon.declarations;
    build.Insert(LayoutOffset(variant.hooks, toon.hook_offset), toon.body);
    variant.key = toon.key;
    build.Apply(Feature::Toon);
}

void ReactiveMaskStage(Build& build) {
    const auto& request = build.request;
    const PicaReactiveDrawInfo info{request.blend, request.color_target, request.fragment_operation_mode,
                                    request.depth_test, request.color_write_mask};
    const auto plan = ResolvePicaReactiveMaskPlan(info);
    if (plan == PicaReactiveMaskPlan::None) return;
    if (plan == PicaReactiveMaskPlan::DestinationDependent || build.HasFlag(Flag::kColorOutput)) {
        // The guide has to be declared, with its baseline write, before the mask assignment is
        // appended, or the baseline would overwrite the mask. If it cannot be declared, the stage
        // ends with nothing recorded.
        if (!build.material_guide_present && !MakeMaterialGuidePresent(build, PicaEffectDecisions::MaterialWriter::ReactiveMask))
            return;
    }
    auto& variant = build.variant;
    build.Flag(0x8000000);
    variant.decisions.reactive_plan = static_cast<std::uint8_t>(plan);
    build.epilogue += BuildPicaReactiveMaskAssignment(plan);
    variant.key = ResolvePicaReactiveFragmentKey(variant.key, plan);
    variant.reactive_coverage = static_cast<std::uint8_t>(plan);
    variant.reactive_written = 1;
    build.Apply(Feature::ReactiveMask);
}

// Must run after all guide stages, because these statements have to follow every guide write and
// the water marker depends on whether some stage made the material guide present.
void EpilogueTail(Build& build) {
    build.epilogue += build.late_epilogue;
    if (build.lit && build.HasFlag(Flag::kColorOutput)) {
        build.Flag(0x20000000);
        build.epilogue += kWaterFogTail;
    }
    // The material's debug views replace the final colour, so they come after fog.
    if (build.pbr && build.HasFlag(Flag::kColorOutput)) build.epilogue += build.pbr->debug_view;
    if (build.lit && !build.pbr && build.material_guide_present) build.epilogue += Renderer3ds::PicaSurfaceLightingWaterMarker();
}

// Puts back the base key along with the cleared features, so a result without source never carries
// the key of an instrumented program. Hooks and stage statuses are kept, so the caller can still
// see how far the build came.
void ResetVariant(PicaFragmentInstrumentationVariant& variant, std::uint64_t base_key) {
    variant.source.clear();
    variant.decisions = PicaEffectDecisions{};
    variant.features = 0;
    variant.key = base_key;
    variant.reactive_coverage = 0;
    variant.reactive_written = 0;
    variant.rigid_motion_written = 0;
    variant.typed_normal = 0;
}

// Splices the pieces into the source; empty when an edit falls outside main or overlaps another.
std::string Compose(const Build& build) {
    const std::string_view source = build.request.source;
    const auto& hooks = build.variant.hooks;
    if (hooks.main_offset > hooks.main_end_offset || hooks.main_end_offset > source.size()) return {};
    std::vector<const Insertion*> edits;
    for (const auto& insertion : build.insertions)
        if (insertion.offset != kPicaShaderOffsetNone && !insertion.text.empty()) edits.push_back(&insertion);
    // The sort must be stable: many pieces share an offset, and a piece may use locals declared by
    // the one before it.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Insertion* a, const Insertion* b) { return a->offset < b->offset; });
    // Checks all edits before any text is built. With main from 100 to 900, an edit at 90 rejects
    // the whole build, while one at 900 is accepted and lands just ahead of the epilogue.
    std::uint64_t cursor = hooks.main_offset;
    for (const auto* edit : edits) {
        if (edit->offset < cursor || edit->offset > hooks.main_end_offset) return {};
        cursor = edit->offset;
    }
    std::string result;
    std::size_t size = source.size() + build.declarations.size() + build.epilogue.size();
    for (const auto* edit : edits) size += edit->text.size();
    result.reserve(size);
    result.append(source.substr(0, hooks.main_offset));
    // Declarations go in front of main, at global scope, since outputs and functions cannot be
    // declared inside a function body.
    result += build.declarations;
    cursor = hooks.main_offset;
    for (const auto* edit : edits) {
        result.append(source.substr(cursor, edit->offset - cursor));
        result += edit->text;
        cursor = edit->offset;
    }
    result.append(source.substr(cursor, hooks.main_end_offset - cursor));
    // Comes after every insertion, including those at the end of main, so epilogue statements can
    // read the locals that insertions declare at the top level of main.
    result += build.epilogue;
    result.append(source.substr(hooks.main_end_offset));
    return result;
}

}  // namespace

std::uint64_t SaltedVariantKey(std::uint64_t key, std::string_view tag) { return HashBytes(HashKey(key), tag); }

std::uint64_t KeyContinuation(std::uint64_t key, std::string_view tag, std::string_view bytes) {
    return HashBytes(HashBytes(HashKey(key), tag), bytes);
}

// The albedo byte is hashed only when albedo is set, so keys without it depend on just the three
// bytes above.
std::uint64_t SceneDomainVariantKey(std::uint64_t key, const PicaSceneDomainGuideFeatures& features, bool blended) {
    const char bytes[3] = {static_cast<char>(features.ambient), static_cast<char>(features.normal),
                           static_cast<char>(blended ? 1 : 0)};
    std::uint64_t hash = KeyContinuation(key, "TAVRO_PICA_SCENE_DOMAIN_GUIDE_V1", {bytes, 3});
    if (features.albedo != 0) hash = HashBytes(hash, "\x03");
    return hash;
}

// Fixed notation in the classic locale keeps the text valid GLSL whatever the global locale is; a
// decimal comma would split the number in two. 0.1f becomes 0.100000.
std::string LiteralText(float value) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(6);
    stream << value;
    return stream.str();
}

// Gives the value the shader really sees after rounding to six decimals, so recorded decisions
// match the program text. An input of 0.0000001 prints as 0.000000 and therefore reads back as 0.
float LiteralValue(float value) {
    std::istringstream stream(LiteralText(value));
    stream.imbue(std::locale::classic());
    float read = 0.0f;
    stream >> read;
    return read;
}

// Looks at the native source only. Outputs that this build has already declared are not seen, so
// two stages sharing a location have to coordinate through the Build flags.
bool Build::LocationFree(std::uint32_t location) const {
    return !HasOutputAtLocation(request.source, location, {});
}

}  // namespace Instrumentation

PicaFragmentInstrumentationVariant BuildPicaFragmentInstrumentationVariant(
    const PicaFragmentInstrumentationRequest& request) {
    using namespace Instrumentation;
    PicaFragmentInstrumentationVariant variant;
    variant.key = request.base_key;
    Build build(request, variant);
    InitialiseLayout(build);
    DecideLighting(build);
    // Set ahead of the guide stages because WritesDepth answers from this bit.
    if (AnalyzePicaFragmentOutputContract(request.source).depth_output == 2) build.Flag(0x40000000);
    if (build.lit) SurfaceLightingStage(build);
    // These start from what the native program declares; stages that add an output have to raise
    // them so that it is not declared twice.
    build.normal_guide_present = build.HasFlag(Flag::kNormalGuideOutput);
    build.ambient_declared = build.HasFlag(Flag::kAmbientGuideOutput);
    build.material_guide_present = build.HasFlag(Flag::kMaterialGuideOutput);
    // Settled before the guide stages although its own stage runs near the end, so that earlier
    // stages can take the claim on location 3 into account.
    build.rigid_motion_wanted = build.Wants(Feature::RigidMotionGuide) && build.usable &&
                                !ContainsIdentifier(request.source, "pica_rigid_motion_guide") && build.LocationFree(3);
    FogGuideStage(build);
    NormalGuideStage(build);
    GeometryGuideStage(build);
    DiffuseAlbedoGuideStage(build);
    if (build.lit) ShadowReceiverStage(build);
    if (build.Wants(Feature::Toon) && !build.pbr) ToonStage(build);
    AmbientGuideStage(build);
    SceneDomainStage(build);
    if (build.Wants(Feature::ReflectionMaterial)) ReflectionMaterialGuide(build);
    if (build.Wants(Feature::ReactiveMask)) ReactiveMaskStage(build);
    BaselineMaterialGuideStage(build);
    if (build.rigid_motion_wanted) RigidMotionGuideStage(build);
    EpilogueTail(build);
    // With no applied feature the source stays empty, so an untouched program and a failed splice
    // both leave through the reset below.
    if (variant.features != 0) variant.source = Compose(build);
    if (variant.source.empty()) {
        ResetVariant(variant, request.base_key);
        return variant;
    }
    // Scans the finished text, so native outputs count as well as added guides. Outputs at 4 and 7
    // give 0x10 + 0x80 = 0x90; location 0 is never recorded.
    for (std::uint32_t location = 1; location <= 7; ++location)
        if (HasOutputAtLocation(variant.source, location, {}))
            variant.decisions.written_locations |= static_cast<std::uint8_t>(1u << location);
    return variant;
}

}  // namespace Fast::Tavro
