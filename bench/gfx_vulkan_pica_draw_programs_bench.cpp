// The per-draw cost of the texture and shader stages of native draws over a warm 1,000-draw frame of
// 100 programs: texture slots and lookup table, the material search, the request with its guide roles,
// the cache resolution, the program table lookup and the pipeline choice. Records, runtime and pipeline
// lookup are stand-ins, so only the stages' own work is measured.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

namespace Fast {
namespace {

using Renderer3ds::PicaDrawView;

// Frame prepares the draws, and runFrame takes each one through the stages in their fixed order:
// texture slots, lookup table, material, shader request, cache, program and pipeline. Each later
// stage builds on an earlier one, since the cache result selects the program and both go into the
// pipeline choice. The cache, the program tables and the counters live outside runFrame, so the
// first pass fills them and the timed passes find their entries. Callbacks that return fixed
// values take the place of texture creation, shader compilation and pipeline creation.
constexpr std::size_t kDraws = 1000;
constexpr std::size_t kPrograms = 100;

struct Texture {
    std::uint64_t packRequestId = 0;
};
struct Bundle {
    std::array<Texture, 5> maps{};
};

struct Frame {
    std::vector<std::string> vertex;
    std::vector<std::string> fragment;
    std::vector<Renderer3ds::PicaShaderHookLayout> hooks;
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(6112, 0);
    std::array<Renderer3ds::PicaTextureView, 2> units{};
    std::vector<PicaDrawView> draws;
    Tavro::EffectsSettings effects;

    Frame() {
        // These settings reach both the request builder and the cache, so every draw asks for its
        // shaders under the same effects.
        effects.SurfaceLighting = Tavro::SurfaceLightingMode::PerPixelPBR;
        effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
        // The slot number is also the index into the two records of the benchmark, so a third unit
        // would need a third record.
        units[0].slot = 0;
        units[1].slot = 1;
        for (std::size_t i = 0; i < kPrograms; ++i) {
            vertex.push_back("layout(location=0) in vec4 a;\nvoid main() {\n    gl_Position = a * " + std::to_string(i) +
                             ".0;\n}\n");
            fragment.push_back("layout(location=0) out vec4 pica_color;\nvoid main() {\n    pica_color = vec4(" +
                               std::to_string(i) + ".0);\n}\n");
        }
        for (std::size_t i = 0; i < kDraws; ++i) {
            // Each program serves ten draws of a frame: program 7 is used by draws 7, 107, 207 and
            // so on.
            const std::size_t p = i % kPrograms;
            PicaDrawView view;
            view.vertex_source = vertex[p];
            view.vertex_shader_key = 0x1000 + p;
            view.fragment_source = fragment[p];
            view.fragment_shader_key = 0x2000 + p;
            // The identities are worked out while the frame is built, which keeps their cost out
            // of the timed passes.
            view.vertex_source_identity = Tavro::IdentifyPicaAotShaderSource(vertex[p]);
            view.fragment_source_identity = Tavro::IdentifyPicaAotShaderSource(fragment[p]);
            view.width = 400;
            view.height = 240;
            view.composition_domain = 1;
            // Every fourth draw is blended, on layer 2 and without depth writes. As 4 divides 100,
            // the remainder belongs to the program too: draws 4, 104 and 204 all use program 4 and
            // are all blended. A program therefore never appears with both states, and changing
            // either constant could break that.
            view.composition_layer = i % 4 == 0 ? 2 : 1;
            view.blend_enabled = i % 4 == 0;
            view.depth_test_enabled = true;
            view.depth_write_enabled = i % 4 != 0;
            view.color_write_mask = 0xF;
            view.fragment_uniform_bytes = uniforms;
            view.textures = units;
            view.identity.schema_version = 3;
            draws.push_back(view);
        }
    }
};

// Appends a line: the instrumented text differs from the canonical one, as the real builder's does.
Tavro::PicaFragmentInstrumentationOutput Builder(const Tavro::PicaFragmentInstrumentationInput& input) {
    Tavro::PicaFragmentInstrumentationOutput output;
    output.source = std::string(input.source) + "// instrumented\n";
    // Flipping fixed bits gives an identity that always differs from the input and keeps different
    // inputs apart: 0x2003 would become 0x7A59.
    output.shader_identity = input.shader_identity ^ 0x5A5A;
    // Every requested feature is reported as applied, so no request is answered with a reduced
    // set.
    output.applied_features = input.features;
    return output;
}

void BM_NativePicaDrawTextureAndShaderStages(benchmark::State& state) {
    Frame frame;
    Texture fallback;
    std::array<Texture, 2> records{};
    // The same two ids are passed to the material search below as constants; change them in both
    // places.
    records[0].packRequestId = 0xA0;
    records[1].packRequestId = 0xA1;
    const auto create = [&](const Renderer3ds::PicaTextureView& unit, std::string*) { return &records[unit.slot]; };
    // The resolver returns a default result at once, so the search is timed without a material
    // lookup behind it.
    const NativePicaMaterialRuntime runtime{
        [](std::uint64_t, std::uint64_t) { return ::Tavro::Renderer::RaziziMaterialResolveResult{}; }, {}};

    Tavro::PicaShaderPipelineCache cache(Builder);
    // The frame is begun once only, so the warm pass and all timed passes run within the same
    // cache frame.
    cache.BeginFrame(1);
    Renderer3ds::NativePicaProgramTables tables;
    NativePicaProgramCounters programCounters;
    NativePicaProgramServices programServices;
    programServices.resolve = [](std::string_view, Tavro::PicaAotShaderStage, bool, const char*) {
        // The words are the SPIR-V magic number and four zeros, the length of a module header with
        // no instructions. Nothing is compiled.
        return std::vector<std::uint32_t>{0x07230203u, 0, 0, 0, 0};
    };
    Renderer3ds::PicaDevicePipelineRecord record;
    NativePicaPipelineServices pipelineServices;
    pipelineServices.adopt = [](Renderer3ds::NativePicaShaderProgram&, bool) { return true; };
    // The record is captured by reference and its address is returned, so it has to outlive the
    // services.
    pipelineServices.pipeline = [&record](const PicaDrawView&, Renderer3ds::NativePicaShaderProgram&,
                                          const NativePicaPipelineAsk&, bool* pending) {
        // The caller may pass null for pending; otherwise it is told that the pipeline is ready
        // now.
        if (pending != nullptr) *pending = false;
        return &record;
    };
    NativePicaPipelineCounters pipelineCounters;
    NativePicaShaderDrawInputs inputs;
    inputs.perspective = true;
    inputs.surface_lighting_built = true;

    std::uint64_t sink = 0;
    const auto runFrame = [&] {
        for (const PicaDrawView& view : frame.draws) {
            // Slots and timings are new for each draw, so nothing is carried over from the draw
            // before.
            NativePicaTextureSlots<Texture> slots;
            NativePicaTextureTimings timings;
            ResolveNativePicaTextureSlots(view.textures, fallback, create, slots, timings, nullptr);
            bool present = false;
            const auto lut = [&](const Renderer3ds::PicaLightingLutView&, std::string*) { return &fallback; };
            ResolveNativePicaLookupTable(view.lighting_luts, fallback, lut, present, nullptr);
            const auto candidate = FindNativePicaMaterial(view, std::nullopt, {0xA0, 0xA1, 0}, {false, false, false},
                                                          1, runtime);
            const auto request = BuildNativePicaShaderPipelineRequest(view, inputs, frame.effects);
            // The result is held by reference and used only within this draw, before the next call
            // to Resolve.
            const Tavro::PicaShaderPipelineResult& result = cache.Resolve(request, frame.effects);
            auto& program = FindOrCreateNativePicaDrawProgram(tables, view, result, programServices, programCounters);
            // The pipeline choice receives both the draw as submitted and this view, which also
            // takes the shader result into account.
            const PicaDrawView pipelineView = NativePicaPipelineView(view, result);
            const NativePicaPipelineChoice choice =
                ChooseNativePicaDrawPipeline(view, pipelineView, result, program, pipelineServices, pipelineCounters);
            // Adding the pipeline address and the material outcome to a sum that is read later
            // keeps the compiler from dropping the work.
            sink += reinterpret_cast<std::uintptr_t>(choice.pipeline) + (candidate ? 1 : 0);
        }
    };
    runFrame();  // warm: every canonical entry, variant and program exists
    for (auto _ : state) {
        runFrame();
        benchmark::DoNotOptimize(sink);
    }
    // Items are draws, not frames: 50 iterations count as 50,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDraws));
    // Seconds per draw, printed with an SI prefix ("u" for microseconds).
    state.counters["per_draw"] =
        benchmark::Counter(static_cast<double>(kDraws) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NativePicaDrawTextureAndShaderStages)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Fast
