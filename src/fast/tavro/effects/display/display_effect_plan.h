#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/graph/effect_pass.h"
#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/settings/ambient_occlusion_settings.h"
#include "fast/tavro/settings/anti_aliasing_settings.h"
#include "fast/tavro/settings/reflection_settings.h"
#include "fast/tavro/settings/toon_settings.h"

// Which post-effect passes run on one displayed image, what each reads and writes, and their order.
namespace Fast::Tavro {

enum class DisplayEffectPass : std::uint8_t {
    Guides = 0,
    AmbientOcclusion = 1,
    HiZ = 2,
    Reflections = 3,
    Outline = 4,
    Composite = 5,
    Motion = 6,
    TAA = 7,
    TemporalUpscaler = 8,
    NIS = 9,
    SMAA = 10,
    Scanout = 11,
    WorkingColor = 12,
    SceneComposition = 13,
    GlobalIllumination = 14,
};

// The pass's name in the effect graph; empty for a value that names no pass.
std::string_view DisplayEffectPassName(DisplayEffectPass pass);

// Scene: the stages up to Composition; Presentation: TargetEnd and later.
enum class DisplayEffectDomain : std::uint8_t {
    Scene = 0,
    Presentation = 1,
};

// What the frame knows about one display transfer. A boolean byte counts as set only when it is 1.
struct DisplayEffectPlanInput {
    std::uint8_t direct_presentation = 0;
    std::uint8_t scene_image = 0;
    std::uint8_t camera_present = 0;
    std::uint8_t camera_view_valid = 0;
    std::uint8_t smaa_available = 0;
    std::uint8_t force_taa = 0;
    std::uint8_t force_motion = 0;
    AmbientOcclusionMode ambient_occlusion_mode = AmbientOcclusionMode::Off;
    std::uint8_t mxao_temporal = 0;
    std::uint8_t mxao_geometry_normals = 0;
    ReflectionMode reflection_mode = ReflectionMode::Off;
    std::uint8_t global_illumination_available = 0;
    std::uint8_t global_illumination_specular = 0;
    std::uint8_t screen_space_global_illumination = 0;
    ToonMode toon_mode = ToonMode::Off;
    std::uint8_t toon_outline = 0;
    AntiAliasingMode antialiasing_mode = AntiAliasingMode::Off;
    UpscalerProvider upscaler_provider = UpscalerProvider::NIS;
    std::uint8_t upscaler_available = 0;
    std::uint8_t guide_diagnostic_view = 0;
    std::uint8_t copy_destination = 0;
    std::uint8_t copy_temporal_allowed = 0;
    std::uint8_t scene_fully_resolved = 0;
    std::uint8_t scene_target_color_available = 0;
    std::uint8_t composition_purpose = 0;  // any non-zero value suppresses every scene effect
};
static_assert(sizeof(DisplayEffectPlanInput) == 25);

// A plain value owning its compiled graph; the flags let frame code test passes without name lookups.
struct DisplayEffectPlan {
    ReflectionMode reflection_mode = ReflectionMode::Off;
    UpscalerProvider upscaler_provider = UpscalerProvider::NIS;
    EffectResource display_color = EffectResource::DisplayColor;
    bool ambient_occlusion = false;
    bool outline = false;
    bool reflections = false;
    bool global_illumination = false;
    bool specular_gi_reflections = false;
    bool hiz_reflections_with_gi_specular = false;
    bool sssr_reflections = false;
    bool scene_camera_valid = false;
    bool temporal_aa = false;
    bool smaa = false;
    bool nis = false;
    bool fsr = false;
    bool dlss = false;
    bool temporal_upscaler = false;
    bool upscale_reads_scene_target = false;
    bool motion_vectors = false;
    bool writes_guides = false;
    CompiledEffectGraph graph;  // its error is empty on success

    // Null when the pass is not in the compiled graph (disabled passes never are).
    const CompiledEffectPass* FindPass(DisplayEffectPass pass) const;
    bool Enabled(DisplayEffectPass pass) const;
    // The compiled pass's uses in declaration order; empty when the pass is absent.
    std::span<const EffectResourceUse> Bindings(DisplayEffectPass pass) const;
    std::uint64_t DeclaredBindingCount() const;
};

// Declares, compiles and, for a resolved scene or a copy destination, cuts the graph down to one
// domain. Never throws: a failed compilation leaves its message in the plan's graph.
DisplayEffectPlan BuildDisplayEffectPlan(const DisplayEffectPlanInput& input);

// The passes of the domain, with every read of a requested resource redirected to the substitute and
// the dependencies rebuilt from producers. Empty for a graph with an error.
std::vector<EffectPass> ProjectDisplayEffectPasses(const CompiledEffectGraph& graph, DisplayEffectDomain domain,
                                                   std::span<const EffectResource> requested,
                                                   EffectResource substitute);

}  // namespace Fast::Tavro
