// Native PICA pipelines on the software device under a private X display, validation off: a draw whose
// record already holds its pipeline, the creation of a plain Vulkan pipeline, and the prewarm of a
// manifest's pipelines from an ahead-of-time pack.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Measures three costs of the renderer's native pipelines: finding an existing record, making one
// pipeline, and building a manifest's pipelines in one call. Each benchmark runs its body inside
// WithDraw, which brings up a renderer and hands over one small draw with its shader program;
// Acquire turns that pair into a pipeline record. This struct reaches into the renderer for them:
// it resets the pipelines between iterations, and its references to the manifest, the pack and the
// prewarm switch let the prewarm run load its own files straight into the renderer.
struct GfxRenderingAPIVulkanPicaPipelineTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static std::vector<std::uint32_t> Compile(R& r, const std::string& text, bool vertex) {
        return r.CompileShaderSpirv(text, vertex, "pipeline_bench");
    }
    static void ResetPipelines(R& r) { r.DestroyNativePicaPipelines(); }
    static Tavro::PicaGraphicsPipelineManifest& Manifest(R& r) { return r.mPicaPipelines->mNativePicaPipelineManifest; }
    static Tavro::PicaAotShaderPack& Pack(R& r) { return r.mShaderStores->mAotShaderPack; }
    static bool& PrewarmEnabled(R& r) { return r.mPicaPipelines->mNativePicaPrewarmEnabled; }
    static std::uint64_t Created(R& r) { return r.mPicaPipelines->mNativePicaPrewarm.created; }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaPipelineTestAccess;
using Renderer = Fast::GfxRenderingAPIVulkan;

// The identities in the program, the pack and the manifest are computed from this same text, so
// one constant feeds each use. A separate copy that differed by a single space would have another
// length and could be taken for a different shader.
constexpr const char* kVertexText =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
constexpr const char* kFragmentText =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";

// The view refers to binding, attribute and bytes, which are locals of the lambda, so body may use
// the view and the program only during its call and must not keep references to them.
template <typename Body>
void WithDraw(Body body) {
    // Set before the renderer is built inside WithBenchRenderer, so the value is already in place
    // for its initialisation.
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica pipeline bench", [&](Renderer& renderer) {
        std::array<std::uint8_t, 48> bytes{};
        const Fast::Renderer3ds::PicaVertexBindingView binding{0, 16, false, bytes};
        const Fast::Renderer3ds::PicaVertexAttributeView attribute{0, 0, 3, 4, 0};
        Fast::Renderer3ds::PicaDrawView view;
        view.fragment_source = kFragmentText;
        view.vertex_bindings = {&binding, 1};
        view.vertex_attributes = {&attribute, 1};
        view.color_write_mask = 0x0F;
        Renderer::NativePicaShaderProgram program;
        // Only the vertex stage gets its SPIR-V here. The fragment stage is described by the text
        // in the view and by the identity in the program.
        program.vertex_spirv = Access::Compile(renderer, kVertexText, true);
        program.vertex_source = Fast::Tavro::IdentifyPicaAotShaderSource(kVertexText);
        program.fragment_source = Fast::Tavro::IdentifyPicaAotShaderSource(kFragmentText);
        body(renderer, view, program);
        // Drops what the last iteration left behind, since the benchmarks reset before a timed
        // call and not after it.
        Access::ResetPipelines(renderer);
        // The modules belong to this local program and the pipeline reset is not given it, so they
        // are destroyed by hand. Vulkan accepts a null handle here, so a module that was never
        // made needs no test.
        vkDestroyShaderModule(Access::Device(renderer), program.vertex_module, nullptr);
        vkDestroyShaderModule(Access::Device(renderer), program.fragment_module, nullptr);
    });
}

// Both record benchmarks go through this one call, so every argument besides the view and the
// program stays fixed. Asking twice with the same pair therefore leads to the same record until
// the pipelines are reset.
const Fast::Renderer3ds::PicaDevicePipelineRecord* Acquire(Renderer& renderer,
                                                            const Fast::Renderer3ds::PicaDrawView& view,
                                                            Renderer::NativePicaShaderProgram& program) {
    return renderer.GetOrCreateNativePicaPipeline(view, program, false, Fast::Tavro::PicaShaderDomain::Canonical, {},
                                                  {}, false, false, true,
                                                  Renderer::NativePicaPipelineAcquisition::Blocking, nullptr);
}

// One state conversion, one identity build and one lookup.
void BM_ExistingRecord(benchmark::State& state) {
    WithDraw([&](Renderer& renderer, Fast::Renderer3ds::PicaDrawView& view, Renderer::NativePicaShaderProgram& program) {
        // This untimed call makes the record, so the loop below measures only finding it again.
        Acquire(renderer, view, program);
        for (auto _ : state) benchmark::DoNotOptimize(Acquire(renderer, view, program));
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_ExistingRecord)->Unit(benchmark::kNanosecond);

// A new plain Vulkan pipeline per iteration (the table is reset outside the timing).
void BM_CreatePlainPipeline(benchmark::State& state) {
    WithDraw([&](Renderer& renderer, Fast::Renderer3ds::PicaDrawView& view, Renderer::NativePicaShaderProgram& program) {
        // The first call keeps one-time work out of the samples. The reset in the loop does not
        // touch program, so anything this call stores there is still present when the timed calls
        // run.
        Acquire(renderer, view, program);
        for (auto _ : state) {
            state.PauseTiming();
            // Without the reset, the next Acquire would find the record of the call before it and
            // the loop would time a lookup.
            Access::ResetPipelines(renderer);
            state.ResumeTiming();
            benchmark::DoNotOptimize(Acquire(renderer, view, program));
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_CreatePlainPipeline)->Unit(benchmark::kMillisecond);

// A manifest of 16 states (cull mode, depth test and blending), all prewarmed in one call per iteration;
// the pipeline reset before each call is outside the timing.
void BM_PrewarmManifest(benchmark::State& state) {
    constexpr int kPipelines = 16;
    // Must come before WithDraw, which builds the renderer; it is unset once the renderer is gone
    // so that later benchmarks in this process do not inherit it.
    setenv("TAVRO_GRAPHICS_NRI_PICA_PIPELINES", "0", 1);
    WithDraw([&](Renderer& renderer, Fast::Renderer3ds::PicaDrawView&, Renderer::NativePicaShaderProgram&) {
        // The process id keeps two runs of the benchmark at the same time from writing over each
        // other's files.
        const std::filesystem::path directory =
            std::filesystem::temp_directory_path() / ("pica_prewarm_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        // The order matters: the entries below take the vertex identity from index 0 and the
        // fragment identity from index 1.
        const std::vector<Fast::Tavro::PicaAotShaderBinary> binaries{
            {Fast::Tavro::PicaAotShaderStage::Vertex, Fast::Tavro::IdentifyPicaAotShaderSource(kVertexText),
             Access::Compile(renderer, kVertexText, true)},
            {Fast::Tavro::PicaAotShaderStage::Fragment, Fast::Tavro::IdentifyPicaAotShaderSource(kFragmentText),
             Access::Compile(renderer, kFragmentText, false)}};
        std::vector<Fast::Tavro::PicaGraphicsPipelineManifestEntry> entries;
        for (int i = 0; i < kPipelines; ++i) {
            Fast::Tavro::PicaGraphicsPipelineManifestEntry entry;
            // The same 3 is passed to both writers below. Change it in all three places together.
            entry.descriptor_schema_version = 3;
            // Both keys and both identities are the same in every entry, so the entries share one
            // shader pair and the pack needs just two binaries.
            entry.vertex_shader_key = 1;
            entry.fragment_shader_key = 2;
            entry.vertex_source = binaries[0].identity;
            entry.fragment_source = binaries[1].identity;
            entry.cull_mode = static_cast<std::uint8_t>(i % 3);
            entry.depth_test_enabled = (i & 4) != 0;
            entry.blend.enabled = (i & 8) != 0;
            // The remainder is taken first and then multiplied, so the value is 1, 6 or 11; for i
            // = 5 it is 1 + 2 * 5 = 11.
            entry.blend.source_rgb = static_cast<std::uint8_t>(1 + i % 3 * 5);
            entry.vertex_bindings = {{0, 16, false}};
            entry.vertex_attributes = {{0, 0, 3, 4, 0}};
            entry.color_write_mask = 0x0F;
            entries.push_back(entry);
        }
        std::string error;
        // Each file is written before it is loaded, and the chain stops at the first failure, so
        // error holds the message of the step that failed. No return is needed after the skip: a
        // skipped state gives the loop below no iterations, and the directory is still removed.
        if (!Fast::Tavro::WritePicaAotShaderPack(directory / "pack.bin", 3, binaries, &error) ||
            !Access::Pack(renderer).Load(directory / "pack.bin", &error) ||
            !Fast::Tavro::WritePicaGraphicsPipelineManifest(directory / "manifest.json", 3, entries, &error) ||
            !Access::Manifest(renderer).Load(directory / "manifest.json", &error)) {
            state.SkipWithError(error.c_str());
        }
        // Turned on only after the pack and the manifest are loaded, since the prewarm draws on
        // both.
        Access::PrewarmEnabled(renderer) = true;
        for (auto _ : state) {
            state.PauseTiming();
            // Removes the pipelines of the previous iteration, which the next prewarm could
            // otherwise find already made.
            Access::ResetPipelines(renderer);
            state.ResumeTiming();
            renderer.PrewarmNativePicaPipelines();
        }
        // CPU time per prewarmed pipeline.
        state.counters["per_pipeline"] = benchmark::Counter(
            kPipelines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        // Reported next to the time, so a fast result can be checked against the number of
        // pipelines the renderer says it created.
        state.counters["created"] = static_cast<double>(Access::Created(renderer));
        std::filesystem::remove_all(directory);
    });
    unsetenv("TAVRO_GRAPHICS_NRI_PICA_PIPELINES");
}
BENCHMARK(BM_PrewarmManifest)->Unit(benchmark::kMillisecond);

}  // namespace
