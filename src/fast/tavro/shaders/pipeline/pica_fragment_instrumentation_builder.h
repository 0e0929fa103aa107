#pragma once

// The seam between the pipeline cache and the fragment instrumentation builder: the cache hands the
// builder these values and copies its outcome into the cached result.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fast/rendering/gfx_rendering_types.h"
#include "fast/tavro/settings/toon_settings.h"
#include "fast/tavro/shaders/variants/pica_effect_decisions.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_output_layout.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

struct PicaReflectionMaterialValues {
    float strength = 0.0f;
    float roughness = 0.0f;
};

struct PicaFragmentInstrumentationInput {
    std::string_view source;
    std::uint64_t shader_identity = 0;
    std::uint32_t features = 0;
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    Renderer3ds::NativeBlendState blend;
    std::uint8_t color_write_mask = 0;
    std::uint8_t color_target = 1;
    std::uint8_t outline_canvas = 0;
    std::uint8_t outline_canvas_toon = 0;
    std::uint8_t isolated = 0;
    std::uint8_t scene_domain_ambient = 0;
    std::uint8_t scene_domain_normal = 0;
    std::uint8_t scene_domain_albedo = 0;
    std::uint8_t composition_domain = 0;
    std::uint8_t depth_compare = 0;
    std::uint8_t perspective = 0;
    std::uint8_t water = 0;
    std::uint8_t ambient_occlusion = 0;  // AO mode non-zero
    std::uint8_t toon_outline = 0;       // toon mode and outline both on
    std::uint8_t global_illumination = 0;
    const PicaReflectionMaterialValues* reflection_material = nullptr;
    const Renderer3ds::PicaShaderHookLayout* hooks = nullptr;
    ToonMode toon_mode = ToonMode::Off;
    const ToonStyleSettings* toon_style = nullptr;
    std::uint8_t toon_enabled = 1;
    std::array<std::uint8_t, 4> material_word{};
    std::uint8_t surface_normal_input = 0;  // the vertex variant exports the surface normal
    std::uint8_t relief_unit = 0;
    float relief_strength = 0.0f;
    std::uint8_t clip_motion_inputs = 0;  // the vertex variant exports current and previous clip positions
    std::uint8_t normal_quaternion_input = 1;  // the vertex program maps the normal quaternion
    std::uint8_t view_vector_input = 1;        // the vertex program maps the view vector
};

// The builder's decisions that the cache keeps unchanged with the result.
struct PicaFragmentBuilderOutcome {
    std::uint8_t ambient_guide = 0;
    std::array<std::uint8_t, 2> temporal_modes{};
    std::uint8_t reflection_eligibility = 0;  // 0-8
    std::uint8_t reactive_world = 0;
    std::uint8_t outline_trace = 0;
    std::uint8_t outline_coverage = 0;
    PicaFragmentInstrumentationOutputLayout output_layout;
    std::uint32_t effect_decisions = 0;  // the uber program's decision word
    PicaEffectDecisions decisions;       // all of them, for the uber program's support test

    bool operator==(const PicaFragmentBuilderOutcome&) const = default;
};

struct PicaFragmentInstrumentationOutput {
    std::string source;  // empty: nothing applied, the canonical text stays
    std::uint64_t shader_identity = 0;
    std::uint32_t applied_features = 0;
    std::uint8_t toon_classification = 1;
    std::uint8_t toon_application = 0;
    std::uint8_t hooks_supplied = 0;  // the builder used the layout it was given
    PicaFragmentBuilderOutcome outcome;
};

using PicaFragmentInstrumentationBuilder =
    std::function<PicaFragmentInstrumentationOutput(const PicaFragmentInstrumentationInput&)>;

// The instrumented fragment variant builder in the cache's terms.
PicaFragmentInstrumentationOutput BuildPicaFragmentInstrumentation(const PicaFragmentInstrumentationInput& input);

}  // namespace Fast::Tavro
