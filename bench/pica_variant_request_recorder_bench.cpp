// The variant recorder's cost per draw while it records: a draw already written costs its request key
// and one hash-set lookup (the frame's settings are recognised by address and revision).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/shaders/recording/pica_variant_request_recorder.h"

namespace {

using namespace Fast::Tavro;

PicaShaderPipelineRequest SceneRequest() {
    PicaShaderPipelineRequest request;
    request.vertex_shader_identity = 0x0123456789ABCDEFull;
    request.fragment_shader_identity = 0xFEDCBA9876543210ull;
    request.framebuffer_width = 800;
    request.framebuffer_height = 480;
    request.depth_test = 1;
    request.depth_write = 1;
    request.blend = {1, 0, 0, 6, 7, 1, 0, {0.0f, 0.0f, 0.0f, 1.0f}};
    request.color_write_mask = 0xF;
    request.perspective = 1;
    request.composition_domain = 1;
    request.composition_layer = 1;
    request.vertex_source_identity = {0x1001, 0x1002, 4096};
    request.fragment_source_identity = {0x2001, 0x2002, 8192};
    return request;
}

void Observe(benchmark::State& state, bool reflection) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("variant_requests_" + std::to_string(getpid()) + ".jsonl");
    // The settings document is not part of this build: a small document stands in for it.
    PicaVariantRequestRecorder recorder([](const EffectsSettings& effects, const GraphicsSettings&) {
        return nlohmann::json{{"Effects", {{"Strength", effects.AO.Strength}}}};
    });
    std::string error;
    if (!recorder.Configure(path, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    PicaShaderPipelineRequest request = SceneRequest();
    request.reflection_material_present = reflection ? 1 : 0;
    PicaShaderPipelineResult result;
    result.vertex_source_identity = {0x3001, 0x3002, 4200};
    result.fragment_source_identity = {0x4001, 0x4002, 9000};
    const GraphicsSettings settings;
    recorder.Observe(7, request, settings.Effects, settings, 1, result);
    for (auto _ : state) {
        recorder.Observe(7, request, settings.Effects, settings, 1, result);
        benchmark::ClobberMemory();
    }
    std::filesystem::remove(path);
}

void BM_ObserveRecordedDraw(benchmark::State& state) { Observe(state, false); }
void BM_ObserveRecordedReflectiveDraw(benchmark::State& state) { Observe(state, true); }

BENCHMARK(BM_ObserveRecordedDraw);
BENCHMARK(BM_ObserveRecordedReflectiveDraw);

}  // namespace
