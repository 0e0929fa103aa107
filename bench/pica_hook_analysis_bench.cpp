// µs per hook analysis (output contract, offsets, flags and texture facts) of a 40 KB fragment
// program: the shader pipeline resolution runs it once per distinct program.
#include <benchmark/benchmark.h>

#include <string>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"

namespace {

// A program of the generated shape: inputs, samplers, the uniform block, then a long main with the
// lighting marker, texture lookups, combiner lines, the depth line and the colour write.
std::string FortyKilobyteProgram() {
    std::string text =
        "#version 450\n"
        "layout(location=0) in vec4 pica_primary_color;\n"
        "layout(location=1) in vec2 pica_texcoord0;\n"
        "layout(location=2) in vec2 pica_texcoord1;\n"
        "layout(location=3) in vec2 pica_texcoord2;\n"
        "layout(location=4) in float pica_texcoord0_w;\n"
        "layout(location=5) in vec4 pica_normquat;\n"
        "layout(location=6) in vec3 pica_view;\n"
        "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
        "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
        "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
        "layout(location=0) out vec4 pica_color;\n"
        "void main() {\n"
        "    vec4 rounded_primary_color = pica_primary_color;\n"
        "    vec4 primary_fragment_color = vec4(0.0);\n"
        "    vec4 secondary_fragment_color = vec4(0.0);\n"
        "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT\n"
        "    vec4 texcolor0 = pica_sample_texture0(vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n"
        "    vec4 texcolor1 = texture(pica_texture1, vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y));\n"
        "    vec4 combiner_output = rounded_primary_color;\n";
    while (text.size() < 40 * 1024 - 256) {
        text += "    combiner_output = clamp(vec4(combiner_output.rgb * texcolor0.rgb, combiner_output.a), "
                "vec4(0.0), vec4(1.0)); // stage {\n";
    }
    text +=
        "    float pica_z_over_w = -gl_FragCoord.z;\n"
        "    pica_color = vec4(combiner_output.rgb, combiner_output.a);\n"
        "}\n";
    return text;
}

void BM_AnalyzePicaFragmentShaderHooks(benchmark::State& state) {
    const std::string program = FortyKilobyteProgram();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fast::Tavro::AnalyzePicaFragmentShaderHooks(program));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_AnalyzePicaFragmentShaderHooks)->Unit(benchmark::kMicrosecond);

}  // namespace
