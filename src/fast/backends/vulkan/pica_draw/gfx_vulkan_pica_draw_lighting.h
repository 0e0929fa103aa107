#pragma once

// Surface lighting, shadow reception and effect blocks of a native PICA draw: the 2992-byte surface
// lighting block with the draw path's own members (rim, GI, water, flow, reflections), the
// point-shadow assignment, the directional receiver's light table and the toon effects block. Pure
// functions over their inputs; the backend members in gfx_vulkan.h feed them its frame state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"
#include "fast/pica/pica_water_flow.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/tavro/settings/global_illumination_settings.h"
#include "fast/tavro/settings/reflection_settings.h"
#include "fast/tavro/settings/toon_settings.h"
#include "fast/tavro/shaders/lighting/pica_point_shadow_assignment.h"
#include "fast/tavro/shaders/variants/pica_effect_decisions.h"
#include "fast/tavro/shaders/water/pica_water_ring.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/pica_surface_shadow_receiver.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_view.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast {

// ---- Effects block ----

inline constexpr std::size_t kPicaToonEffectBlockBytes = 128;

// The toon block as 32 floats (byte offset / 4).
std::array<float, 32> BuildPicaToonEffectBlock(const Tavro::ToonSettings& toon);

struct PicaDrawEffectsBlock {
    std::array<std::uint8_t, 160> bytes{};
    std::uint32_t size = kPicaToonEffectBlockBytes;  // 128 for the toon block, 160 for the uber block
};

// The toon block, or for an uber program the packed uber effect block around it.
PicaDrawEffectsBlock BuildPicaDrawEffectsBlock(const Tavro::ToonSettings& toon, bool uberProgram,
                                               const Tavro::PicaEffectDecisions& decisions);

// ---- Point-shadow assignment ----

// None without a usable atlas: an image, a consistent layout and at least one valid row. Rows hold
// the identities of their valid slots; the vectors are (range, strength, face texels, 2.0) and
// (1 / width, 1 / height, 1 / 64, 1.0).
std::optional<Renderer3ds::PicaPointShadowAssignment> BuildPicaDrawPointShadowAssignment(
    const Tavro::NriPointShadowHistorySnapshot& history);

// ---- Surface lighting ----

// The last surface-lighting view, keyed by the 16 matrix floats it was built from. Compared element
// by element, so a matrix holding a NaN never matches and is rebuilt on every draw.
class PicaSurfaceLightingViewCache {
public:
    // The view for `matrix` (built when the key differs), or null when it cannot be built.
    const Renderer3ds::PicaSurfaceLightingView* Resolve(const std::array<float, 16>& matrix);
    const Renderer3ds::PicaSurfaceLightingView* Cached() const { return view_ ? &*view_ : nullptr; }
    std::uint64_t Builds() const { return builds_; }

private:
    std::optional<Renderer3ds::PicaSurfaceLightingView> view_;
    std::array<float, 16> key_{};
    std::uint64_t builds_ = 0;
};

struct PicaDrawSurfaceLightingInputs {
    const Renderer3ds::PicaEnvironmentLighting* environment = nullptr;  // the live environment
    const Renderer3ds::PicaRimLightSettings* rim = nullptr;
    const Tavro::GlobalIlluminationSettings* globalIllumination = nullptr;
    Tavro::ReflectionMode reflections = Tavro::ReflectionMode::Off;
    const Renderer3ds::PicaPointShadowAssignment* pointShadows = nullptr;
};

// The block of a surface-lighting candidate before water (steps 1 to 3, the clear of bytes 2960 to
// 2975, rim, GI and the reflection switch); none when the builder gives no block.
std::optional<Renderer3ds::PicaSurfaceLightingUniforms> BuildPicaDrawSurfaceLighting(
    const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& classification,
    const PicaDrawSurfaceLightingInputs& inputs, PicaSurfaceLightingViewCache& cache);

// After the material step: under NativePBR only a draw with a PBR material keeps its block.
bool PicaSurfaceLightingKeepsBlock(Tavro::SurfaceLightingMode mode, bool pbrMaterial);

// Whether a draw gets the rim light (the environment's rim flag is checked by the caller's copy).
bool PicaDrawReceivesRim(const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& classification,
                         const Renderer3ds::PicaEnvironmentLighting& environment,
                         const Renderer3ds::PicaRimLightSettings& rim);

// Where one draw's water lies, as the water step reads it.
struct PicaDrawWaterInputs {
    std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> bounds;  // world min, max
    bool catalogued = false;
    std::optional<Renderer3ds::PicaSceneWaterBody> fallbackBody;
    std::uint8_t catalogueFlags = 0;
};

// The bodies the water step lights the draw with: the scene's, else the fallback body, else none.
Renderer3ds::PicaSceneWaterBodies PicaDrawWaterBodies(const Renderer3ds::PicaSceneWaterBodies* scene,
                                                      const PicaDrawWaterInputs& water);

// True when the water step applies: bounds, a cached view, and scene bodies or a catalogued surface.
bool PicaDrawWantsWater(const PicaDrawWaterInputs& water, const Renderer3ds::PicaSurfaceLightingView* view,
                        const Renderer3ds::PicaSceneWaterBodies* scene);

// The water step after the ripples were advanced (`rings` null without scene bodies).
void ApplyPicaDrawWater(Renderer3ds::PicaSurfaceLightingUniforms& block, const Renderer3ds::PicaSurfaceLightingView& view,
                        const Renderer3ds::PicaSceneWaterBodies* scene, const PicaDrawWaterInputs& water,
                        float timeSeconds, const std::array<Renderer3ds::PicaWaterRing, 16>* rings);

inline constexpr std::size_t kPicaWaterFlowTrackLimit = 4097;

// The flow step: advances the geometry's track from the texture-coordinate offsets and writes the
// velocity once the track has two samples. True when the velocity was written.
bool ApplyPicaDrawWaterFlow(Renderer3ds::PicaSurfaceLightingUniforms& block,
                            std::unordered_map<std::uint64_t, Renderer3ds::PicaWaterFlowTrack>& tracks,
                            const Renderer3ds::PicaDrawView& view, const Renderer3ds::PicaFrameTemporalSample& sample);

// ---- Directional shadow receiver ----

struct PicaDrawFragmentLight {
    bool present = false;
    bool enabled = false;
    std::array<float, 3> direction{};  // view space
    bool positional = false;
};

// The light table of a receiving draw, or none when it has neither a key light, point lights nor a
// material with fragment lighting. `fragmentLights` are the decoded environment's eight lights.
std::optional<std::array<Tavro::PicaSurfaceShadowLight, Tavro::kPicaSurfaceShadowLightCount>>
BuildPicaSurfaceShadowLightTable(const Renderer3ds::PicaSurfaceLightingUniforms& block, bool materialWithFragmentLighting,
                                 std::span<const PicaDrawFragmentLight, 8> fragmentLights);

// Bit 0 of byte 44: the history is bound; bit 1: the long (two-layout) form is needed.
bool PicaReceiverHistoryBound(const Tavro::PicaDirectionalShadowReceiverUniforms& receiver);
// The bytes to upload: 5728 for the long form, else 2928.
std::size_t PicaReceiverUploadBytes(const Tavro::PicaDirectionalShadowReceiverUniforms& receiver);

}  // namespace Fast
