/*
 * Assembles the compute shader that applies ambient occlusion, global illumination, reflections
 * and the outline to the scene colour, and derives cheaper variants of it by text substitution.
 * The general program tests four push-constant switches at run time. For a variant,
 * SceneCompositeProgramSwitchesOf reads those switches from a push block, Index gives the
 * combination a number, and SpecializeSceneCompositeComputeShader turns the tests in the built
 * text into constants. The GLSL push block, CompositeState and the literal test strings therefore
 * depend on one another and must be edited together.
 */
#include "fast/tavro/effects/post/scene_composite_shader.h"

#include "fast/tavro/effects/ao/ambient_occlusion_shader_libraries.h"
#include "fast/tavro/effects/post/linear_scene_color.h"
#include "fast/tavro/shaders/variants/reflection_debug_shader_library.h"
#include "fast/tavro/shaders/variants/toon_outline_shader_library.h"
#include "vorn/utils/StringHelper.h"

namespace Fast::Tavro {
namespace {

// The push block must match CompositeState member for member. A vec3 aligns to 16 bytes, so
// outline_color skips from offset 56 to 64, which the C++ side reproduces with alignas(16), and
// outline_opacity fills the gap after it at 76. The samplerless extension is what lets
// tavro_composite_fetch read a texture2D without a sampler.
constexpr const char* kCompositeHeader = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D scene_color;
layout(set = 0, binding = 1) uniform texture2D ao_visibility;
layout(set = 0, binding = 2) uniform texture2D filtered_reflection;
layout(set = 0, binding = 3) uniform texture2D material_guide;
layout(set = 0, binding = 4) uniform texture2D normal_guide;
layout(set = 0, binding = 5) uniform texture2D depth_guide;
layout(set = 0, binding = 6) uniform texture2D ambient_guide;
layout(set = 0, binding = 7, rgba16f) uniform writeonly image2D composite_output;
layout(set = 0, binding = 8) uniform sampler composite_sampler;
layout(set = 0, binding = 9) uniform texture2D transparent_depth_guide;
layout(set = 0, binding = 10) uniform texture2D fog_guide;
layout(set = 0, binding = 11) uniform utexture2D outline_geometry_guide;
layout(set = 0, binding = 12) uniform texture2D diffuse_illumination;
layout(set = 0, binding = 13) uniform texture2D diffuse_albedo_guide;
layout(push_constant) uniform CompositeState {
    uvec2 extent;
    uint ambient_occlusion;
    uint reflections;
    float reflection_strength;
    uint reflection_debug;
    uint outline;
    uint input_linear;
    vec2 inverse_size;
    float outline_width;
    float outline_depth_sensitivity;
    float outline_normal_sensitivity;
    float outline_softness;
    vec3 outline_color;
    float outline_opacity;
    uint global_illumination;
    float diffuse_intensity;
    uint global_illumination_debug;
    uint ambient_occlusion_debug;
} state;
)";

// The order of effects matters. Occlusion darkens the scene before the bounce is added, and the
// bounce carries its own visibility factor, so it is not darkened twice. Reflections and then the
// outline go over that result, and also over a global illumination debug view; the occlusion debug
// view comes last and replaces everything. The albedo guide is fetched unfiltered because blending
// would corrupt its packed bytes: a channel of 32832 splits into albedo 128 and direct 64. When
// input_linear is 0, the bounce is still added in linear light, by decoding the colour and
// encoding the sum.
constexpr const char* kCompositeMain = R"(
vec4 tavro_composite_sample(texture2D image, vec2 uv) {
    return textureLod(sampler2D(image, composite_sampler), uv, 0.0);
}
// Unfiltered texel at a normalised position, for packed guides of any resolution.
vec4 tavro_composite_fetch(texture2D image, vec2 uv) {
    ivec2 size = textureSize(image, 0);
    return texelFetch(image, clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1), 0);
}
vec3 tavro_composite_encode(vec3 linear_value) {
    return state.input_linear != 0u ? linear_value : tavro_linear_to_srgb(linear_value);
}
vec3 tavro_composite_decode_srgb(vec3 srgb_value) {
    return state.input_linear != 0u ? tavro_srgb_to_linear(srgb_value) : srgb_value;
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, state.extent))) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 color = tavro_composite_sample(scene_color, uv);
    float ao = tavro_composite_sample(ao_visibility, uv).r;
    if (state.ambient_occlusion != 0u) {
        color.rgb *= tavro_scene_ambient_occlusion_visibility(ao, tavro_composite_sample(ambient_guide, uv).a);
    }
    if (state.global_illumination != 0u) {
        vec4 guide = tavro_composite_fetch(diffuse_albedo_guide, uv);
        // Two 8-bit triplets per 16-bit channel: albedo above, direct radiance below (both sRGB).
        uvec3 bits = uvec3(floor(clamp(guide.rgb, 0.0, 1.0) * 65535.0 + 0.5));
        vec3 albedo = vec3(bits / 256u) / 255.0;
        vec3 direct = vec3(bits % 256u) / 255.0;
        vec3 irradiance = max(tavro_composite_sample(diffuse_illumination, uv).rgb, vec3(0.0));
        float coverage = clamp(guide.a, 0.0, 1.0);
        float visibility = state.ambient_occlusion != 0u ? clamp(ao, 0.0, 1.0) : 1.0;
        vec3 bounce = coverage * visibility * state.diffuse_intensity * tavro_srgb_to_linear(albedo) * irradiance;
        if (state.global_illumination_debug != 0u) {
            uint view = state.global_illumination_debug;
            vec3 shown = view == 1u ? tavro_composite_encode(irradiance)
                       : view == 2u ? tavro_composite_decode_srgb(albedo)
                       : view == 3u ? tavro_composite_encode(vec3(coverage))
                       : view == 4u ? tavro_composite_encode(bounce)
                                    : tavro_composite_decode_srgb(direct);
            color = vec4(shown, 1.0);
        } else if (state.input_linear != 0u) {
            color.rgb += bounce;
        } else {
            color.rgb = tavro_linear_to_srgb(tavro_srgb_to_linear(color.rgb) + bounce);
        }
    }
    if (state.reflections != 0u) {
        if (state.reflection_debug != 0u) {
            color.rgb = tavro_reflection_debug_color(state.reflection_debug, tavro_composite_sample(material_guide, uv),
                                                     tavro_composite_sample(filtered_reflection, uv));
        } else {
            vec4 reflection = tavro_composite_sample(filtered_reflection, uv);
            color.rgb = mix(color.rgb, reflection.rgb, clamp(reflection.a * state.reflection_strength, 0.0, 1.0));
        }
    }
    if (state.outline != 0u) {
        // The composite samples at texel centres: a narrower reach would never leave the centre texel.
        float edge = tavro_toon_outline_edge(uv, state.inverse_size, max(state.outline_width, 1.0),
                                             state.outline_depth_sensitivity, state.outline_normal_sensitivity,
                                             state.outline_softness) * state.outline_opacity;
        vec4 fog = tavro_composite_sample(fog_guide, uv);
        vec3 tint = mix(fog.rgb, state.outline_color, fog.a);
        if (state.input_linear != 0u) {
            tint = tavro_srgb_to_linear(tint);
        }
        color.rgb = mix(color.rgb, tint, edge);
    }
    if (state.ambient_occlusion != 0u && state.ambient_occlusion_debug != 0u) {
        // Packed views must not be blended: the texel itself.
        vec3 shown = tavro_ambient_occlusion_debug_color(state.ambient_occlusion_debug,
                                                         tavro_composite_fetch(ao_visibility, uv).r);
        color = vec4(state.input_linear != 0u ? tavro_srgb_to_linear(shown) : shown, 1.0);
    }
    imageStore(composite_output, ivec2(pixel), color);
}
)";

}  // namespace

std::string BuildSceneCompositeComputeShader() {
    // The header goes first because #version must precede all other code, and the main text goes
    // last because GLSL functions must be declared before they are called.
    std::string text = kCompositeHeader;
    text += LinearColorShaderLibrary();
    text += AmbientOcclusionCompositeShaderLibrary();
    text += AmbientOcclusionDebugShaderLibrary();
    text += ReflectionDebugShaderLibrary();
    text += ToonOutlineComputeShaderLibrary();
    text += kCompositeMain;
    return text;
}

std::size_t SceneCompositeProgramSwitches::Index() const {
    // One bit per switch, so the 16 combinations get distinct numbers: ambient occlusion with the
    // outline is 1 + 8 = 9. A fifth switch would need kCount doubled.
    return (ambient_occlusion ? 1u : 0u) | (global_illumination ? 2u : 0u) | (reflections ? 4u : 0u) |
           (outline ? 8u : 0u);
}

SceneCompositeProgramSwitches SceneCompositeProgramSwitchesOf(const CompositeState& state) {
    // The initialisers follow the member order of SceneCompositeProgramSwitches, which differs
    // from that of CompositeState. All four are bools, so a swapped pair would still compile and
    // pick the wrong program.
    return {state.ambient_occlusion != 0, state.global_illumination != 0, state.reflections != 0, state.outline != 0};
}

// Works purely on text, so the strings below must match the tests in kCompositeMain character for
// character; a test spelled differently there stays a run-time branch. The debug tests are not
// touched, since their names continue with _debug before the comparison, and those views remain
// selectable in a specialised program.
std::string SpecializeSceneCompositeComputeShader(std::string text, SceneCompositeProgramSwitches switches) {
    // Each switch's test, exactly as the program writes it, becomes the switch's value.
    const auto settle = [&text](const char* test, bool value) {
        StringHelper::ReplaceOriginal(text, test, value ? "true" : "false");
    };
    // This test occurs three times in the main text: for the darkening, for the bounce's
    // visibility and for the debug view.
    settle("state.ambient_occlusion != 0u", switches.ambient_occlusion);
    settle("state.global_illumination != 0u", switches.global_illumination);
    settle("state.reflections != 0u", switches.reflections);
    settle("state.outline != 0u", switches.outline);
    return text;
}

}  // namespace Fast::Tavro
