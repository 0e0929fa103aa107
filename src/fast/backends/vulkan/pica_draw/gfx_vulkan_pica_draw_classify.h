#pragma once

// Draw classification: which enhancements may touch a native PICA draw, decided once per draw before
// any GPU work, and the per-draw diagnostics (recorders and the two opt-in standard-error traces).
// Everything here is a pure function of its inputs except the process-wide trace state.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/reflection_material_profiles.h"

namespace Fast {

class TavroVulkanDiagnostics;

// What classification reads of the backend's frame state.
struct PicaDrawClassificationContext {
    std::uint8_t schedulePurpose = 0;  // 1 = dependency flush
    bool nativeFidelity = true;
    bool directionalShadowLightingPlanValid = false;
    bool directionalShadowLightingPassEnabled = false;
    bool pointShadowLightingPlanValid = false;
    bool pointShadowLightingPassEnabled = false;
    bool ownedDrawsEnabled = false;
};

// Each flag is false unless its whole condition holds.
struct PicaDrawClassification {
    bool presentation = false;
    bool scene = false;
    bool opaqueWorldScene = false;
    bool world = false;
    bool perspective = false;
    bool perPixelMode = false;
    bool litVertexProgram = false;
    bool lit = false;
    bool additive = false;
    bool unlitPerPixel = false;
    bool isolated = false;
    bool projectedShadowSkip = false;
    bool reflectionProfileWanted = false;
    bool waterCandidate = false;
    bool directionalShadowReceiver = false;
    bool pointShadowLighting = false;
    bool surfaceLightingCandidate = false;
};

// True unless the hook layout's transform registers are usable and the boolean uniform they name is
// clear: a program the generator could not describe is assumed to light its vertices.
bool PicaLitVertexProgram(const Renderer3ds::PicaVertexShaderHookLayout& layout,
                          std::span<const std::uint8_t> vertexUniforms);

// Blending that only adds to the target (colour equation add, destination factor one).
bool PicaAdditiveBlend(const Renderer3ds::PicaDrawView& view);

PicaDrawClassification ClassifyPicaDraw(const Renderer3ds::PicaDrawView& view, const Tavro::EffectsSettings& effects,
                                        const PicaDrawClassificationContext& context);

// The reflection-material profile of a draw: the texture identities it was looked up with and the
// rule that matched, if any.
struct PicaDrawReflectionProfile {
    std::array<Tavro::ReflectionMaterialTextureIdentity, 3> identities{};
    std::uint8_t identityCount = 0;
    std::optional<Tavro::ReflectionMaterialResolution> resolution;
    bool matched = false;  // resolved and applied (the draw is not unlit per-pixel)

    std::span<const Tavro::ReflectionMaterialTextureIdentity> Identities() const {
        return {identities.data(), identityCount};
    }
};

// Units in view order whose base-level hash is known, whose type is 0 and whose slot is below 3.
PicaDrawReflectionProfile ResolvePicaDrawReflectionProfile(const Renderer3ds::PicaDrawView& view,
                                                           std::span<const Tavro::ReflectionMaterialRule> rules,
                                                           bool unlitPerPixel);

inline constexpr std::uint8_t kPicaNoAoReliefUnit = 0xFF;

struct PicaAoReliefResult {
    bool computed = false;  // the draw reached the computation (and is counted)
    std::uint8_t unit = kPicaNoAoReliefUnit;
};

// `excludedUnit` is the unit the fragment feature view excludes, when its flag is set;
// `shadowSlots` has bit n set when slot n samples the shadow buffer.
PicaAoReliefResult ResolvePicaAoReliefUnit(const Renderer3ds::PicaDrawView& view, const Tavro::EffectsSettings& effects,
                                           bool presentation, std::optional<std::uint8_t> excludedUnit,
                                           std::uint8_t shadowSlots);

// ---- Per-draw diagnostics ----

// An environment switch that enables a trace: exactly "1".
bool PicaDrawTraceSwitchOn(const char* value);

struct PicaDrawTraceSwitches {
    bool toon = false;        // "TAVRO_GRAPHICS_TOON_DIAGNOSTICS"
    bool reflection = false;  // "TAVRO_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS"

    static PicaDrawTraceSwitches FromEnvironment();
    // Read at the first call, then fixed for the process.
    static const PicaDrawTraceSwitches& Process();
};

// Draw counters of the two traces; the process-wide pair is never reset.
struct PicaDrawTraceCounters {
    std::uint32_t toonDraws = 0;
    std::uint32_t reflectionDraws = 0;

    static PicaDrawTraceCounters& Process();
};

// What the diagnostics read of the draw's resolved shader pipeline.
struct PicaDrawDiagnosticOutcome {
    std::uint8_t outlineTrace = 0;
    std::uint8_t toonEligibility = 1;
    std::uint8_t toonApplied = 0;
    std::uint32_t appliedFeatures = 0;
    std::uint8_t normalGuide = 0;
    std::uint8_t ambientGuide = 0xFF;  // 0 or 1 when the draw wrote the ambient guide
    std::uint8_t reflectionEligibility = 0;
    std::uint8_t reactiveWorld = 0;
    std::string_view fragmentSource;  // the effective text
};

struct PicaReflectionTextureUsage {
    Tavro::ReflectionMaterialTextureIdentity identity;
    bool matched = false;
    std::uint32_t ruleId = 0;
    std::uint8_t profile = 0;
    float reflectivity = 0.0f;
    float roughness = 1.0f;
};

// The identities reported for eligibility 0, 6, 7 or 8 (none otherwise); an identity matches only for
// eligibility 8 with a matched profile whose hash and slot it carries.
std::array<PicaReflectionTextureUsage, 3> PicaReflectionTextureUsages(const PicaDrawReflectionProfile& profile,
                                                                      std::uint8_t eligibility,
                                                                      std::uint8_t& count);

// The trace lines, newline included.
std::string FormatPicaToonTrace(std::uint32_t draw, const Tavro::ToonMode mode, const Renderer3ds::PicaDrawView& view,
                                std::uint8_t eligibility);
std::string FormatPicaReflectionMaterialTrace(std::uint32_t draw, const Renderer3ds::PicaDrawView& view,
                                              const PicaDrawDiagnosticOutcome& outcome,
                                              const PicaDrawReflectionProfile& profile);

// The toon and reflection trace steps; lines go to `trace`. Counters advance only while the switch
// is on.
void TracePicaToonDraw(const PicaDrawTraceSwitches& switches, PicaDrawTraceCounters& counters, std::FILE* trace,
                       Tavro::ToonMode mode, const Renderer3ds::PicaDrawView& view, std::uint8_t eligibility);
void TracePicaReflectionMaterialDraw(const PicaDrawTraceSwitches& switches, PicaDrawTraceCounters& counters,
                                     std::FILE* trace, const Renderer3ds::PicaDrawView& view,
                                     const PicaDrawDiagnosticOutcome& outcome,
                                     const PicaDrawReflectionProfile& profile);

// Every diagnostic of a drawn draw, in order: outline trace, toon, normal guide, ambient guide,
// reflection materials, reactive world.
void RunPicaDrawDiagnostics(std::uint64_t frameIdentity, const Renderer3ds::PicaDrawView& view,
                            const Tavro::EffectsSettings& effects, const PicaDrawClassification& classification,
                            const PicaDrawReflectionProfile& profile, const PicaDrawDiagnosticOutcome& outcome,
                            TavroVulkanDiagnostics& diagnostics, const PicaDrawTraceSwitches& switches,
                            PicaDrawTraceCounters& counters, std::FILE* trace);

}  // namespace Fast
