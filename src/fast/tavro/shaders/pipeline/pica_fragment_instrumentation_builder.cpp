/*
 * Translates the cache's input into the variant builder's request, runs that builder once and
 * copies its answer back into the cache's output type. The mapping is written out field by field
 * in both directions, so a new value crosses this seam only when a line for it is added here.
 */
#include "fast/tavro/shaders/pipeline/pica_fragment_instrumentation_builder.h"

#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"

namespace Fast::Tavro {

PicaFragmentInstrumentationOutput BuildPicaFragmentInstrumentation(const PicaFragmentInstrumentationInput& input) {
    PicaFragmentInstrumentationRequest request;
    request.source = input.source;
    request.base_key = input.shader_identity;
    request.features = input.features;
    request.fragment_operation_mode = input.fragment_operation_mode;
    request.depth_test = input.depth_test;
    request.depth_write = input.depth_write;
    request.blend = input.blend;
    request.color_write_mask = input.color_write_mask;
    request.color_target = input.color_target;
    request.outline_canvas = input.outline_canvas;
    request.outline_canvas_toon = input.outline_canvas_toon;
    request.isolated = input.isolated;
    request.scene_domain = {input.scene_domain_ambient, input.scene_domain_normal, input.scene_domain_albedo};
    // Declared outside the branch because the request keeps its address until the build call
    // further down. Inside the branch it would be gone by then and the pointer would dangle.
    ReflectionMaterialParameters reflection;
    if (input.reflection_material != nullptr) {
        reflection = {input.reflection_material->strength, input.reflection_material->roughness};
        request.reflection_material = &reflection;
    }
    request.hooks = input.hooks;
    request.toon_mode = input.toon_mode;
    request.toon_style = input.toon_style;
    request.toon_enabled = input.toon_enabled;
    // The four entries are passed by position, so their order has to match the order in which the
    // input's material word is filled.
    request.pbr_options = {input.material_word[0], input.material_word[1], input.material_word[2],
                           input.material_word[3]};
    request.surface_normal_input = input.surface_normal_input;
    request.relief_texture = input.relief_unit;
    request.relief_strength = input.relief_strength;
    request.clip_motion_inputs = input.clip_motion_inputs;
    request.normal_quaternion_input = input.normal_quaternion_input;
    request.view_vector_input = input.view_vector_input;

    const PicaFragmentInstrumentationVariant variant = BuildPicaFragmentInstrumentationVariant(request);
    PicaFragmentInstrumentationOutput output;
    output.source = variant.source;
    output.shader_identity = variant.key;
    output.applied_features = variant.features;
    output.toon_classification = variant.toon_status;
    output.toon_application = variant.toon_detail;
    output.hooks_supplied = variant.hooks_supplied;
    output.outcome.ambient_guide = variant.ambient_status;
    output.outcome.reflection_eligibility = variant.reflection_class;
    output.outcome.output_layout = variant.output_layout;
    // The same word is also inside the decisions copied next. This separate copy lets the uber
    // program's lookup use it alone.
    output.outcome.effect_decisions = variant.decisions.interface_flags;
    output.outcome.decisions = variant.decisions;
    return output;
}

}  // namespace Fast::Tavro
