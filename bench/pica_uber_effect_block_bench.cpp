// Every uber draw asks whether the uber program reproduces its decisions and packs its block. The
// support test reads three facts from the program text: scanned on every call when the request
// carries no source identity (its cost grows with the source: a 16 KB and a 40 KB program that
// contain none of the searched texts, the longest scans), found once per program with one.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"

namespace {

using namespace Fast::Tavro;

std::string Program(std::size_t size) {
    std::string text =
        "#version 450\n"
        "layout(location=0) in vec4 pica_primary_color;\n"
        "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
        "layout(location=0) out vec4 pica_color;\n";
    for (int i = 0; text.size() + 200 < size; ++i)
        text += "vec4 pica_helper_" + std::to_string(i) + "(vec4 v) { return v * " + std::to_string(i) + ".0 + vec4(0.5); }\n";
    text += "void main() {\n    pica_color = pica_primary_color;\n}\n";
    return text;
}

void SupportsAndPack(benchmark::State& state, bool identified) {
    const std::string source = Program(static_cast<std::size_t>(state.range(0)));
    PicaUberEffectProgramRequest request;
    request.source = source;
    request.hooks.version = Fast::Renderer3ds::kPicaShaderHookLayoutVersion;
    request.hooks.source_size = source.size();
    request.hooks.main_offset = source.find("void main()");
    request.hooks.main_end_offset = source.size() - 2;
    request.hooks.output_contract = {1, 1, 0, 1, 0, 0};
    request.surface_normal_input = true;
    request.seams_available = true;
    if (identified) {
        request.source_identity = Fast::Renderer3ds::IdentifyPicaShaderSource(
            std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    }
    PicaEffectDecisions decisions;
    // A lit, guided draw: surface lighting, normal, geometry, albedo, ambient, material and motion.
    decisions.interface_flags = 0x1 | 0x8 | 0x20 | 0x80 | 0x200 | 0x8000 | 0x1000000 | 0x10000000 | 0x80000000u;
    decisions.normal_source = 1;
    decisions.normal_writer = PicaEffectDecisions::NormalWriter::NormalGuide;
    decisions.albedo_source = 2;
    decisions.ambient_source = 2;
    std::array<float, 32> toon{};
    toon.fill(0.5f);
    for (auto _ : state) {
        const bool supported = PicaUberEffectSupports(decisions, request);
        benchmark::DoNotOptimize(supported);
        PicaUberEffectBlock block = PackPicaUberEffectBlock(decisions, toon);
        benchmark::DoNotOptimize(block);
    }
    state.SetLabel(std::to_string(source.size()) + " source bytes");
}

// No identity: every call scans.
void BM_SupportsAndPack(benchmark::State& state) { SupportsAndPack(state, false); }
BENCHMARK(BM_SupportsAndPack)->Arg(16 * 1024)->Arg(40 * 1024);

// The draw's program identity: after the first call the facts come from the table (a warm draw).
void BM_SupportsAndPackKnownProgram(benchmark::State& state) { SupportsAndPack(state, true); }
BENCHMARK(BM_SupportsAndPackKnownProgram)->Arg(16 * 1024)->Arg(40 * 1024);

}  // namespace
