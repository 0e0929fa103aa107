/*
 * Decides, for each PICA draw, which effects may touch it, and reports those decisions. The
 * backend members gather frame state and pass it to free functions that work only on their
 * arguments; ClassifyPicaDraw produces the flags that the reflection and relief lookups and the
 * diagnostics then consult. The reflection lookup hashes textures and matches them against
 * material rules, while the relief lookup searches the combiner program for a single usable
 * texture unit. Diagnostics run last, because they need the outcome codes of the finished draw.
 * Trace switches and counters are shared by the whole process.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"

#include <spdlog/spdlog.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "fast/pica/pica_outline_draw_trace.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "fast/pica_perspective_projection.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/settings/pica_toon_telemetry.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {

namespace {

constexpr std::uint8_t kOpaqueWorldLayer = 1;
constexpr std::uint8_t kTransparentWorldLayer = 2;
constexpr std::uint8_t kDependencyFlushPurpose = 1;
constexpr std::size_t kSurfaceLightingUniformBytes = 80;
// The relief lookup checks that the uniforms reach the end offset before copying a combiner
// program from the start offset. The range is 2224 - 2112 = 112 bytes, so the copied struct has to
// fit in 112 bytes for that check to cover it.
constexpr std::size_t kCombinerProgramOffset = 2112;
constexpr std::size_t kCombinerProgramEnd = 2224;
constexpr std::uint32_t kToonTraceDraws = 24;
constexpr std::uint32_t kReflectionTraceDraws = 24;
// Number of recorded toon draws at which the summary is logged.
constexpr std::uint64_t kToonTelemetryReport = 512;
// These two masks are tested against the outcome's appliedFeatures, so they must stay in step with
// the bit positions used there.
constexpr std::uint32_t kNormalGuideFeature = 1u << 8;
constexpr std::uint32_t kTextureReliefFeature = 1u << 15;

bool PerPixelMode(Tavro::SurfaceLightingMode mode) {
    return mode == Tavro::SurfaceLightingMode::PerPixel || mode == Tavro::SurfaceLightingMode::PerPixelPBR;
}

// Gives the %u conversions in the trace lines an argument of exactly the type they expect.
unsigned Flag(bool value) { return value ? 1u : 0u; }

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

// Tests one bit of the boolean word that opens the vertex uniforms; surface->bytes[1] is the bit
// number and must be below 32 for the shift to be defined. With bit number 3 and a word of 0x08,
// 0x08 >> 3 is 1 and the program counts as lit.
bool PicaLitVertexProgram(const Renderer3ds::PicaVertexShaderHookLayout& layout,
                          std::span<const std::uint8_t> vertexUniforms) {
    const Renderer3ds::PicaVertexSurfaceLayout* surface = layout.SurfaceProgram();
    // Without a surface layout or a full boolean word there is nothing to test, and the program is
    // assumed lit. ClassifyPicaDraw thus never calls such a draw unlit on this ground.
    if (surface == nullptr || vertexUniforms.size() < 4) return true;
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, vertexUniforms.data(), sizeof(booleans));
    return ((booleans >> surface->bytes[1]) & 1u) != 0;
}

// Looks only at the colour equation and the destination factor. The source factor and the alpha
// blend state have no influence on the answer.
bool PicaAdditiveBlend(const Renderer3ds::PicaDrawView& view) {
    return view.blend_enabled && view.blend_color_equation == 0 && view.blend_destination_color == 1;
}

// Builds the flags from top to bottom, and later ones read earlier ones, so the order of the
// assignments matters. The result depends only on the arguments, and nothing is recorded here.
PicaDrawClassification ClassifyPicaDraw(const Renderer3ds::PicaDrawView& view, const Tavro::EffectsSettings& effects,
                                        const PicaDrawClassificationContext& context) {
    using Tavro::SurfaceLightingMode;
    PicaDrawClassification c;
    // Draws replayed for a dependency flush are not presentation draws, which switches off every
    // effect flag below that requires it.
    c.presentation = context.schedulePurpose != kDependencyFlushPurpose;
    c.scene = view.composition_domain == kPicaDrawSceneDomain;
    c.opaqueWorldScene = c.scene && view.composition_layer == kOpaqueWorldLayer;
    // World membership looks at the layer alone, whatever the composition domain; users that also
    // need the scene domain test c.scene themselves.
    c.world = view.composition_layer == kOpaqueWorldLayer || view.composition_layer == kTransparentWorldLayer;
    c.perspective = Tavro::UsesPicaPerspectiveProjection(view.vertex_uniform_bytes);
    c.perPixelMode = PerPixelMode(effects.SurfaceLighting);
    c.litVertexProgram = PicaLitVertexProgram(view.temporal_vertex_program.hook_layout, view.vertex_uniform_bytes);
    c.lit = c.litVertexProgram || view.fragment_features.fragment_lighting;
    c.additive = PicaAdditiveBlend(view);
    // Stays false outside the per-pixel modes. Within them an additive draw counts as unlit even
    // when its program is lit.
    c.unlitPerPixel = c.perPixelMode && (c.additive || !c.lit);
    c.isolated = c.presentation && view.isolated_lighting && c.perPixelMode;
    // Marks draws carrying the game's own projected shadow, in per-pixel modes only and never
    // under native fidelity.
    c.projectedShadowSkip =
        c.presentation && c.scene && !context.nativeFidelity && view.native_projected_shadow && c.perPixelMode;
    // Specular global illumination needs reflection material data too, so a profile can be wanted
    // while reflections are off. Neither the scene domain nor native fidelity is considered.
    c.reflectionProfileWanted =
        c.presentation && (effects.Reflections.Mode != Tavro::ReflectionMode::Off ||
                           (effects.GlobalIllumination.Mode == Tavro::GlobalIlluminationMode::BrixelizerGI &&
                            effects.GlobalIllumination.Specular));
    // With per-pixel mode required, being lit and not additive is the same as not being
    // unlitPerPixel.
    c.waterCandidate = c.presentation && !context.nativeFidelity && c.lit && !c.additive && c.perPixelMode &&
                       c.scene && c.perspective && c.world;
    // Needs both a valid barrier plan and an enabled pass, as either can be missing on its own.
    // Unlike the point shadow test below, this one does not look at native fidelity or owned
    // draws.
    c.directionalShadowReceiver = c.presentation && !c.isolated && !c.unlitPerPixel && c.perPixelMode &&
                                  context.directionalShadowLightingPlanValid &&
                                  context.directionalShadowLightingPassEnabled && c.perspective;
    c.pointShadowLighting = c.presentation && !context.nativeFidelity && !c.isolated && !c.unlitPerPixel &&
                            effects.PointShadows.Mode == Tavro::PointShadowMode::CubeMaps && c.perPixelMode &&
                            context.pointShadowLightingPlanValid && context.pointShadowLightingPassEnabled &&
                            context.ownedDrawsEnabled && c.perspective;
    // Accepts any mode but Native, so it is wider than the per-pixel tests. In a mode that is not
    // per-pixel, unlitPerPixel is false and additive or unlit draws remain candidates. The size
    // check requires at least 80 bytes of vertex uniforms.
    c.surfaceLightingCandidate = c.presentation && !context.nativeFidelity &&
                                 effects.SurfaceLighting != SurfaceLightingMode::Native && c.scene && c.perspective &&
                                 c.world && view.fragment_operation_mode != 3 &&
                                 view.vertex_uniform_bytes.size() >= kSurfaceLightingUniformBytes && !c.unlitPerPixel;
    return c;
}

// Collects the content hashes of the bound textures in the order of view.textures and lets the
// rules pick a profile from them.
PicaDrawReflectionProfile ResolvePicaDrawReflectionProfile(const Renderer3ds::PicaDrawView& view,
                                                           std::span<const Tavro::ReflectionMaterialRule> rules,
                                                           bool unlitPerPixel) {
    PicaDrawReflectionProfile profile;
    for (const Renderer3ds::PicaTextureView& unit : view.textures) {
        // Checked before each append, so the write below cannot run past the identity array;
        // further textures are ignored.
        if (profile.identityCount == profile.identities.size()) break;
        // Only type 0 textures on the first three slots can identify a material.
        if (unit.type != 0 || unit.slot >= 3) continue;
        const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(unit);
        // A texture whose base level yields no hash is skipped without using up an identity entry.
        if (!hash) continue;
        profile.identities[profile.identityCount++] = {
            .contentHash = *hash, .width = unit.width, .height = unit.height, .mapperSlot = unit.slot};
    }
    profile.resolution = Tavro::ResolveReflectionMaterialProfile(rules, profile.Identities());
    // The resolution is kept even when an unlit draw is barred from using it, so readers have to
    // check matched and not just whether a resolution exists.
    profile.matched = profile.resolution.has_value() && !unlitPerPixel;
    return profile;
}

// Finds the one texture unit that can supply relief for ambient occlusion. The result separates
// two failures: computed stays false when the draw or settings rule relief out, and is true
// without a unit when the search ran but found no single suitable texture.
PicaAoReliefResult ResolvePicaAoReliefUnit(const Renderer3ds::PicaDrawView& view, const Tavro::EffectsSettings& effects,
                                           bool presentation, std::optional<std::uint8_t> excludedUnit,
                                           std::uint8_t shadowSlots) {
    PicaAoReliefResult result;
    if (!presentation || view.composition_domain != kPicaDrawSceneDomain || !view.depth_write_enabled ||
        effects.AO.Mode == Tavro::AmbientOcclusionMode::Off ||
        effects.AO.TextureRelief == Tavro::AmbientOcclusionRelief::Off ||
        view.fragment_uniform_bytes.size() < kCombinerProgramEnd) {
        return result;
    }
    result.computed = true;
    Renderer3ds::PicaTevProgram program;
    std::memcpy(&program, view.fragment_uniform_bytes.data() + kCombinerProgramOffset, sizeof(program));
    // Each step narrows a three-bit set of units. If the program uses units 0 and 1 the mask is
    // 0b011; excluding unit 0 leaves 0b010, whose popcount is 1 and whose lowest set bit gives
    // unit 1. Without the exclusion two candidates remain, the choice is ambiguous, and no unit is
    // reported.
    std::uint8_t mask = Renderer3ds::PicaTevMaterialTextureMask(program) & 0x7u;
    // The bound keeps an excluded unit outside the three-bit range from forming a needless or
    // oversized shift.
    if (excludedUnit && *excludedUnit < 3) mask &= static_cast<std::uint8_t>(~(1u << *excludedUnit));
    mask &= static_cast<std::uint8_t>(~shadowSlots);
    if (std::popcount(mask) != 1) return result;
    const auto unit = static_cast<std::uint8_t>(std::countr_zero(mask));
    const Renderer3ds::PicaShaderTextureCoordinate& route = view.fragment_hook_layout.texture_coordinates[unit];
    // The unit is accepted only if its coordinate is routed, with 0xFF marking none, and its mode
    // is exactly 1.
    if (route.coordinate != 0xFF && route.mode != 0 && route.mode == 1) result.unit = unit;
    return result;
}

// Only the exact string "1" enables a switch. An unset variable, an empty one or a word such as
// "true" leaves it off.
bool PicaDrawTraceSwitchOn(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

PicaDrawTraceSwitches PicaDrawTraceSwitches::FromEnvironment() {
    return {.toon = PicaDrawTraceSwitchOn(std::getenv("TAVRO_GRAPHICS_TOON_DIAGNOSTICS")),
            .reflection = PicaDrawTraceSwitchOn(std::getenv("TAVRO_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS"))};
}

const PicaDrawTraceSwitches& PicaDrawTraceSwitches::Process() {
    // The environment is read on the first call only; changing the variables later has no effect
    // on this process.
    static const PicaDrawTraceSwitches switches = FromEnvironment();
    return switches;
}

PicaDrawTraceCounters& PicaDrawTraceCounters::Process() {
    // One instance for the whole process, so the trace limits count draws across frames and do not
    // restart with each one.
    static PicaDrawTraceCounters counters;
    return counters;
}

// Pairs each identity of the profile with what the draw made of it. The caller's count is always
// reset, and it is the number of valid entries at the front of the array; the rest are default
// values.
std::array<PicaReflectionTextureUsage, 3> PicaReflectionTextureUsages(const PicaDrawReflectionProfile& profile,
                                                                      std::uint8_t eligibility,
                                                                      std::uint8_t& count) {
    std::array<PicaReflectionTextureUsage, 3> usages{};
    count = 0;
    // Any other code means no texture usage is reported, and count stays 0.
    if (eligibility != 0 && eligibility != 6 && eligibility != 7 && eligibility != 8) return usages;
    for (const Tavro::ReflectionMaterialTextureIdentity& identity : profile.Identities()) {
        PicaReflectionTextureUsage& usage = usages[count++];
        usage.identity = identity;
        const auto& r = profile.resolution;
        // Comparing the slot as well as the hash singles out the binding the rule matched: if one
        // texture sits in slots 0 and 1 and the rule resolved to slot 1, only the second entry is
        // marked. The test of r comes before it is dereferenced.
        usage.matched = eligibility == 8 && profile.matched && r && identity.contentHash == r->contentHash &&
                        identity.mapperSlot == r->mapperSlot;
        if (usage.matched) {
            usage.ruleId = r->ruleId;
            usage.profile = static_cast<std::uint8_t>(r->profile);
            usage.reflectivity = r->reflectivity;
            usage.roughness = r->roughness;
        }
    }
    return usages;
}

std::string FormatPicaToonTrace(std::uint32_t draw, const Tavro::ToonMode mode, const Renderer3ds::PicaDrawView& view,
                                std::uint8_t eligibility) {
    char line[256];
    // snprintf cuts an overlong line to 255 characters plus the terminator, so the buffer cannot
    // overflow.
    std::snprintf(line, sizeof(line),
                  "TAVRO_TOON draw=%u mode=%u target=%ux%u depth=%u/%u blend=%u mask=%02x eligibility=%u applied=%u\n",
                  draw, static_cast<unsigned>(mode), unsigned{view.width}, unsigned{view.height},
                  Flag(view.depth_test_enabled), Flag(view.depth_write_enabled), Flag(view.blend_enabled),
                  unsigned{view.color_write_mask}, unsigned{eligibility}, Flag(eligibility == 0));
    return line;
}

std::string FormatPicaReflectionMaterialTrace(std::uint32_t draw, const Renderer3ds::PicaDrawView& view,
                                              const PicaDrawDiagnosticOutcome& outcome,
                                              const PicaDrawReflectionProfile& profile) {
    const std::string_view text = outcome.fragmentSource;
    // Only the first identity is printed; a draw without any shows sixteen zeros.
    const unsigned long long texture = profile.identityCount > 0 ? profile.identities[0].contentHash : 0;
    char line[512];
    // The guide, signal, marker and secondary fields are plain substring searches in the fragment
    // source. They show that a name occurs in the text, not that the code using it runs.
    std::snprintf(line, sizeof(line),
                  "TAVRO_REFLECTION_MATERIAL draw=%u eligibility=%u target=%ux%u depth=%u/%u mask=%02x guide=%u "
                  "signal=%u marker=%u secondary=%u profile_matched=%u profile_applied=%u texture=%016llx\n",
                  draw, unsigned{outcome.reflectionEligibility}, unsigned{view.width}, unsigned{view.height},
                  Flag(view.depth_test_enabled), Flag(view.depth_write_enabled), unsigned{view.color_write_mask},
                  Flag(Contains(text, "pica_material_guide")), Flag(Contains(text, "tavro_specular_signal")),
                  Flag(Contains(text, "TAVRO_PICA_MATERIAL_TOON_POINT")),
                  Flag(Contains(text, "secondary_fragment_color")), Flag(profile.matched),
                  Flag(outcome.reflectionEligibility == 8), texture);
    return line;
}

void TracePicaToonDraw(const PicaDrawTraceSwitches& switches, PicaDrawTraceCounters& counters, std::FILE* trace,
                       Tavro::ToonMode mode, const Renderer3ds::PicaDrawView& view, std::uint8_t eligibility) {
    if (!switches.toon) return;
    // Draws are counted even past the limit or without an output stream. The printed number is the
    // count after the increment, so the lines run from draw=1 to draw=24.
    const std::uint32_t before = counters.toonDraws++;
    if (before >= kToonTraceDraws || trace == nullptr) return;
    const std::string line = FormatPicaToonTrace(counters.toonDraws, mode, view, eligibility);
    std::fputs(line.c_str(), trace);
}

void TracePicaReflectionMaterialDraw(const PicaDrawTraceSwitches& switches, PicaDrawTraceCounters& counters,
                                     std::FILE* trace, const Renderer3ds::PicaDrawView& view,
                                     const PicaDrawDiagnosticOutcome& outcome,
                                     const PicaDrawReflectionProfile& profile) {
    if (!switches.reflection) return;
    const std::uint32_t before = counters.reflectionDraws++;
    // A matched profile is exempt from the 24-draw limit, so such a draw is still traced late in a
    // run; a missing stream stops the output in either case.
    if ((before >= kReflectionTraceDraws && !profile.matched) || trace == nullptr) return;
    const std::string line = FormatPicaReflectionMaterialTrace(counters.reflectionDraws, view, outcome, profile);
    std::fputs(line.c_str(), trace);
}

// Sends one finished draw's outcome to the traces, telemetry and counters. The switches, counters
// and stream are parameters, so a caller can supply its own instead of the process-wide ones. It
// changes nothing about the draw itself.
void RunPicaDrawDiagnostics(std::uint64_t frameIdentity, const Renderer3ds::PicaDrawView& view,
                            const Tavro::EffectsSettings& effects, const PicaDrawClassification& classification,
                            const PicaDrawReflectionProfile& profile, const PicaDrawDiagnosticOutcome& outcome,
                            TavroVulkanDiagnostics& diagnostics, const PicaDrawTraceSwitches& switches,
                            PicaDrawTraceCounters& counters, std::FILE* trace) {
    Tavro::TraceOutlineDraw(frameIdentity, view, classification.perspective, outcome.outlineTrace != 0);

    // Called whatever the toon mode, since the line prints the mode; the telemetry below runs only
    // when toon shading is on.
    TracePicaToonDraw(switches, counters, trace, effects.Toon.Mode, view, outcome.toonEligibility);
    if (effects.Toon.Mode != Tavro::ToonMode::Off) {
        Tavro::PicaToonTelemetry& telemetry = Tavro::PicaToonTelemetry::Instance();
        const std::uint64_t total =
            telemetry.Record(static_cast<Tavro::PicaToonEligibility>(outcome.toonEligibility));
        // Code 0 means the draw was eligible. Whether the effect really took place is a separate
        // value, passed on here.
        if (outcome.toonEligibility == 0) diagnostics.RecordToonDraw(outcome.toonApplied != 0);
        // The comparison is for equality, so the summary is logged when the total is exactly 512
        // and not again as it grows.
        if (total == kToonTelemetryReport) {
            using E = Tavro::PicaToonEligibility;
            const auto& n = telemetry.Snapshot().Counters;
            const auto at = [&n](E e) { return n[static_cast<std::size_t>(e)]; };
            spdlog::info(
                "PICA toon classifier: applied={}, outside-scene={}, no-depth={}, blended={}, no-rgb={}, "
                "unsupported={}",
                at(E::Applied), at(E::OutsideScene), at(E::NoDepth), at(E::Blended), at(E::NoRgb), at(E::Unsupported));
        }
    }

    if ((outcome.appliedFeatures & kNormalGuideFeature) != 0) {
        diagnostics.RecordNormalGuideDraw(outcome.normalGuide != 0,
                                          (outcome.appliedFeatures & kTextureReliefFeature) != 0);
    }
    // The guide is recorded for two codes only, with 0 reported as true and 1 as false. Any other
    // value records nothing.
    if (outcome.ambientGuide == 0 || outcome.ambientGuide == 1) {
        diagnostics.RecordAmbientOcclusionAmbientGuideDraw(outcome.ambientGuide == 0);
    }

    if (classification.reflectionProfileWanted) {
        const std::uint8_t e = outcome.reflectionEligibility;
        // The four flags overlap: code 8 sets the first two, code 0 only the first, code 7 the
        // third and code 6 the last. Other codes are still recorded, with all four false.
        diagnostics.RecordReflectionMaterialDraw(e == 0 || e == 8, e == 8, e == 7, e == 6);
        std::uint8_t count = 0;
        const auto usages = PicaReflectionTextureUsages(profile, e, count);
        for (std::uint8_t i = 0; i < count; ++i) {
            const PicaReflectionTextureUsage& u = usages[i];
            diagnostics.RecordReflectionTextureUsage(u.identity.contentHash, u.identity.width, u.identity.height,
                                                     u.identity.mapperSlot, u.matched, u.ruleId, u.profile,
                                                     u.reflectivity, u.roughness);
        }
        TracePicaReflectionMaterialDraw(switches, counters, trace, view, outcome, profile);
    }

    // Only the value 1 counts; other nonzero values are ignored.
    if (outcome.reactiveWorld == 1) diagnostics.RecordReactiveWorldDraw();
}

// ---- Backend members ----

PicaDrawClassificationContext VulkanPicaDrawSteps::NativePicaDrawClassificationContext(
    const FrameSettingsStep& frameSettings, const Renderer3ds::PicaCompositionSchedule& schedule,
    const VulkanPicaPipelineTables& pipelines) {
    const FrameSettingsStep& frame = frameSettings;
    // Plan validity and pass enablement are copied as separate values because ClassifyPicaDraw
    // demands both for either kind of shadow.
    return {.schedulePurpose = schedule.Purpose(),
            .nativeFidelity = frame.features.nativeFidelity,
            .directionalShadowLightingPlanValid = frame.directionalShadowBarriers.Valid(),
            .directionalShadowLightingPassEnabled =
                Tavro::PicaExtensionPassEnabled(frame.graph, Tavro::PicaExtensionPass::DirectionalShadowLighting),
            .pointShadowLightingPlanValid = frame.pointShadowBarriers.Valid(),
            .pointShadowLightingPassEnabled =
                Tavro::PicaExtensionPassEnabled(frame.graph, Tavro::PicaExtensionPass::PointShadowLighting),
            .ownedDrawsEnabled = pipelines.mNriPicaPipelineBridge.OwnedDrawsEnabled()};
}

// Reads the current frame settings, schedule and pipeline tables from the backend, so the frame's
// settings must be in place before draws are classified.
PicaDrawClassification VulkanPicaDrawStages::ClassifyNativePicaDraw(const GfxRenderingAPIVulkan& r,
                                                                    const Renderer3ds::PicaDrawView& view) {
    return ClassifyPicaDraw(view, r.mFrameSettings->settings.Effects,
                            VulkanPicaDrawSteps::NativePicaDrawClassificationContext(
                                *r.mFrameSettings, *r.mPicaCompositionSchedule, *r.mPicaPipelines));
}

PicaDrawReflectionProfile VulkanPicaDrawSteps::ResolveNativePicaReflectionProfile(
    const GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
    const PicaDrawClassification& classification) {
    // Returning early spares the texture hashing when no effect needs a profile. The empty result
    // has no identities, so no texture usages are reported for it.
    if (!classification.reflectionProfileWanted) return {};
    return ResolvePicaDrawReflectionProfile(view, r.mFrameSettings->settings.Effects.Reflections.Materials,
                                            classification.unlitPerPixel);
}

// Wraps ResolvePicaAoReliefUnit with the backend's settings and records the result.
PicaAoReliefResult VulkanPicaDrawStages::ResolveNativePicaAoRelief(GfxRenderingAPIVulkan& r,
                                                                   const Renderer3ds::PicaDrawView& view,
                                                                   const PicaDrawClassification& classification) {
    // The packed shadow texture is only ever bound as type 2.
    std::uint8_t shadowSlots = 0;
    for (const Renderer3ds::PicaTextureView& unit : view.textures) {
        // Builds the bit set of units to leave out: a type 2 texture in slot 1 sets 0b010. The
        // slot bound keeps the set within the three units the relief search considers.
        if (unit.type == 2 && unit.slot < 3) shadowSlots |= static_cast<std::uint8_t>(1u << unit.slot);
    }
    const PicaAoReliefResult result =
        ResolvePicaAoReliefUnit(view, r.mFrameSettings->settings.Effects, classification.presentation,
                                view.fragment_features.ExcludedUnit(), shadowSlots);
    // Only a search that really ran is counted, as a hit when it returned a unit below 3 and as a
    // miss otherwise.
    if (result.computed) r.mDiagnostics->RecordAoReliefDraw(result.unit < 3);
    return result;
}

void VulkanPicaDrawSteps::RecordNativePicaDrawDiagnostics(const VulkanFrameRecording& frameRecording,
                                                          const FrameSettingsStep& frameSettings,
                                                          TavroVulkanDiagnostics& diagnostics,
                                                          const Renderer3ds::PicaDrawView& view,
                                                          const PicaDrawClassification& classification,
                                                          const PicaDrawReflectionProfile& profile,
                                                          const PicaDrawDiagnosticOutcome& outcome) {
    // Supplies the process-wide switches and counters, with stderr as the trace stream. The frame
    // counter serves as the frame identity for the outline trace.
    RunPicaDrawDiagnostics(frameRecording.mFrameCounter, view, frameSettings.settings.Effects, classification, profile,
                           outcome, diagnostics, PicaDrawTraceSwitches::Process(), PicaDrawTraceCounters::Process(),
                           stderr);
}

}  // namespace Fast
