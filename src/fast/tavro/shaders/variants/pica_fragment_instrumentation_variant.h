#pragma once

// The instrumented form of a generated fragment program: the guide outputs, the surface lighting,
// physically based, shadow, toon, reflection and reactive splices, and the variant key that changes
// whenever the text does. Pure; any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fast/rendering/gfx_rendering_types.h"
#include "fast/tavro/settings/reflection_material_profiles.h"
#include "fast/tavro/settings/toon_settings.h"
#include "fast/tavro/shaders/variants/pica_effect_decisions.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_output_layout.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

// Which scene-domain overlays a draw asks for.
struct PicaSceneDomainGuideFeatures {
    std::uint8_t ambient = 0;
    std::uint8_t normal = 0;
    std::uint8_t albedo = 0;
};

struct PicaFragmentInstrumentationRequest {
    std::string_view source;  // generated fragment GLSL
    std::uint64_t base_key = 0;
    std::uint32_t features = 0;  // wanted PicaShaderInstrumentationFeature bits
    std::uint32_t reserved = 0;  // copied from the pipeline request, not read here
    std::uint8_t fragment_operation_mode = 0;  // 0 default, 3 shadow
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    Renderer3ds::NativeBlendState blend;
    std::uint8_t color_write_mask = 0;  // bits 0 to 2 red, green, blue
    std::uint8_t color_target = 0;
    std::uint8_t outline_canvas = 0;       // the draw clears the outline canvas
    std::uint8_t outline_canvas_toon = 0;  // toon may still apply to such a draw
    std::uint8_t isolated = 0;             // black ambient, no albedo
    PicaSceneDomainGuideFeatures scene_domain;
    const ReflectionMaterialParameters* reflection_material = nullptr;
    const Renderer3ds::PicaShaderHookLayout* hooks = nullptr;
    ToonMode toon_mode = ToonMode::Off;
    const ToonStyleSettings* toon_style = nullptr;  // null: toon unavailable
    std::uint8_t toon_enabled = 1;
    Renderer3ds::PicaPbrShaderOptions pbr_options;
    std::uint8_t surface_normal_input = 0;  // the vertex variant exports pica_surface_normal
    std::uint8_t relief_texture = 0;
    float relief_strength = 0.0f;
    std::uint8_t clip_motion_inputs = 0;  // the vertex variant exports both clip positions
    // What the draw's vertex program maps: an unmapped normal quaternion reads as all ones and an
    // unmapped view vector as a constant, neither of which describes the surface.
    std::uint8_t normal_quaternion_input = 1;
    std::uint8_t view_vector_input = 1;
};

struct PicaFragmentInstrumentationVariant {
    std::string source;  // empty: no variant, the caller keeps the generated program
    std::uint64_t key = 0;
    std::uint32_t features = 0;  // applied bits
    Renderer3ds::PicaShaderHookLayout hooks;
    std::uint8_t directional_shadow_status = 0;
    std::uint8_t ambient_status = 2;
    std::uint8_t scene_domain_status = 2;
    std::uint8_t reflection_class = 1;
    std::uint8_t toon_status = 1;
    std::uint8_t toon_detail = 0;
    std::uint8_t reactive_coverage = 0;
    std::uint8_t reactive_written = 0;
    std::uint8_t rigid_motion_written = 0;
    std::uint8_t hooks_supplied = 0;
    std::uint8_t typed_normal = 0;
    PicaFragmentInstrumentationOutputLayout output_layout;
    PicaEffectDecisions decisions;  // interface flags and where each guide's content comes from
};

PicaFragmentInstrumentationVariant BuildPicaFragmentInstrumentationVariant(
    const PicaFragmentInstrumentationRequest& request);

// The texture relief texts, shared with the uber program. `strength` is the printed literal.
std::string PicaTextureReliefDeclarations(std::string_view strength);
std::string PicaTextureReliefPrologue(std::string_view texture, std::string_view coordinate);

}  // namespace Fast::Tavro
