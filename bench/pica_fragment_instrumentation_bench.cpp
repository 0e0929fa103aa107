// Building one instrumented fragment variant with every feature over a 40 KB program. The pipeline
// cache keeps the result, so this runs once per combination it has not seen.

#include <benchmark/benchmark.h>

#include <string>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"

namespace {

using namespace Fast::Tavro;

std::string LargeProgram() {
    // The text grows in two stages: helper functions up to 38 KB, then repeated statements inside
    // main up to 40 KB, so both the part before main and its body have some length. The limits are
    // tested before each append, so the result ends slightly above 40,960 bytes.
    std::string text =
        "#version 450\n"
        "layout(location=0) in vec4 pica_primary_color;\n"
        "layout(location=1) in vec2 pica_texcoord0;\n"
        "layout(location=5) in vec4 pica_normquat;\n"
        "layout(location=6) in vec3 pica_view;\n"
        "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
        "layout(location=0) out vec4 pica_color;\n";
    // The counter goes into the name, so no helper is defined twice; pica_helper_3 returns v * 3.0
    // + vec4(0.5). The loop has no bound on i, only on the text size.
    for (int i = 0; text.size() < 38 * 1024; ++i)
        text += "vec4 pica_helper_" + std::to_string(i) + "(vec4 v) { return v * " + std::to_string(i) + ".0 + vec4(0.5); }\n";
    text += "void main() {\n"
            "    vec4 rounded_primary_color = pica_primary_color;\n"
            "    vec4 combiner_output = texture(pica_texture0, pica_texcoord0) * rounded_primary_color;\n";
    while (text.size() < 40 * 1024) text += "    combiner_output = clamp(combiner_output, vec4(0.0), vec4(1.0));\n";
    text += "    pica_color = combiner_output;\n}\n";
    return text;
}

void BM_BuildAllFeatures(benchmark::State& state) {
    const std::string source = LargeProgram();
    // The hooks are found once, before the loop, so the timing covers building the variant but not
    // analysing the source.
    const auto hooks = AnalyzePicaFragmentShaderHooks(source);
    const ToonStyleSettings style{};
    const ReflectionMaterialParameters material{0.5f, 0.25f};
    PicaFragmentInstrumentationRequest request;
    request.source = source;
    request.base_key = 0x1234;
    // Sets the 18 lowest bits. A feature placed at bit 18 or higher would stay out of this
    // measurement until the mask is widened.
    request.features = 0x3FFFFu;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    request.scene_domain = {1, 1, 1};
    // The request stores the addresses of hooks, material and style, so these locals have to
    // outlive its last use in the loop.
    request.hooks = &hooks;
    request.reflection_material = &material;
    request.toon_mode = ToonMode::PicaMaterial;
    request.toon_style = &style;
    request.surface_normal_input = 1;
    request.relief_strength = 2.0f;
    request.clip_motion_inputs = 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The request does not change between iterations, so each one builds the same variant from
        // the original source and never from an already instrumented text.
        const auto variant = BuildPicaFragmentInstrumentationVariant(request);
        bytes = variant.source.size();
        benchmark::DoNotOptimize(variant.key);
    }
    // Set beside source_bytes, this shows how much longer the instrumented text is than the
    // program it started from.
    state.counters["variant_bytes"] = static_cast<double>(bytes);
    state.counters["source_bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_BuildAllFeatures)->Unit(benchmark::kMicrosecond);

}  // namespace
