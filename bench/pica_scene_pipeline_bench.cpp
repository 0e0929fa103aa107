// The per-draw costs of the shader pipeline cache and the scene frame: a cache hit, one Record in a
// 2,000-draw frame, the first frame after a settings revision (every variant rebuilt), and the
// catalogue bytes after 100 frames of the same draws.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

namespace {

using namespace Fast::Tavro;
using namespace Fast::Renderer3ds;

// 2,000 draws over 200 programs means that draws i and i + 200 share a program, so each program
// serves ten draws of a frame.
constexpr std::size_t kDraws = 2000;
constexpr std::size_t kPrograms = 200;

// The index goes into the text itself, so no two programs share a source: i = 7 gives "a * 7.0".
// FragmentText does the same for the colour.
std::string VertexText(std::size_t i) {
    return "layout(location=0) in vec4 a;\nvoid main() {\n    gl_Position = a * " + std::to_string(i) + ".0;\n}\n";
}

std::string FragmentText(std::size_t i) {
    return "layout(location=0) out vec4 pica_color;\nvoid main() {\n    pica_color = vec4(" + std::to_string(i) +
           ".0);\n}\n";
}

// Stands in for the fragment instrumentation builder: one text copy per variant.
PicaFragmentInstrumentationOutput AppendingBuilder(const PicaFragmentInstrumentationInput& input) {
    PicaFragmentInstrumentationOutput output;
    // The concatenation builds a new string, so the returned source does not depend on the
    // lifetime of the input's text.
    output.source = std::string(input.source) + "// instrumented\n";
    // XOR with a constant is reversible, so distinct inputs keep distinct identities and none
    // equals its canonical one: 0x2000 becomes 0x7A5A.
    output.shader_identity = input.shader_identity ^ 0x5A5A;
    output.applied_features = input.features;
    return output;
}

// The four vectors run in parallel: index p in each belongs to the same program, so an entry must
// be added to all of them together.
struct Programs {
    Programs() {
        for (std::size_t i = 0; i < kPrograms; ++i) {
            vertex.push_back(VertexText(i));
            fragment.push_back(FragmentText(i));
            // The identity is worked out once, from the stored string. Request then hands out this
            // result, so a change to a text after this point would leave its identity stale.
            vertexIdentity.push_back(IdentifyPicaAotShaderSource(vertex.back()));
            fragmentIdentity.push_back(IdentifyPicaAotShaderSource(fragment.back()));
        }
    }

    // Any draw index is accepted and wrapped onto a program: i = 1234 gives p = 34, with shader
    // identities 0x1022 and 0x2022. All other state is the same in each request, so there are
    // exactly kPrograms different requests.
    PicaShaderPipelineRequest Request(std::size_t i) const {
        PicaShaderPipelineRequest request;
        const std::size_t p = i % kPrograms;
        request.vertex_source = vertex[p];
        // Vertex identities run from 0x1000 to 0x10C7 and fragment identities from 0x2000 to
        // 0x20C7, so the two ranges never meet. More than 0x1000 programs would make them overlap.
        request.vertex_shader_identity = 0x1000 + p;
        request.fragment_source = fragment[p];
        request.fragment_shader_identity = 0x2000 + p;
        request.framebuffer_width = 400;
        request.framebuffer_height = 240;
        request.depth_test = 1;
        request.depth_write = 1;
        request.color_write_mask = 0xF;
        request.perspective = 1;
        request.composition_domain = 1;
        request.composition_layer = 1;
        // The generators supply identities, so a hit hashes no text.
        request.vertex_source_identity = vertexIdentity[p];
        request.fragment_source_identity = fragmentIdentity[p];
        return request;
    }

    std::vector<std::string> vertex;
    std::vector<std::string> fragment;
    std::vector<PicaShaderSourceIdentity> vertexIdentity;
    std::vector<PicaShaderSourceIdentity> fragmentIdentity;
};

// Only the toon mode departs from the default settings. The benchmarks use it to ask for
// instrumented variants rather than canonical ones.
EffectsSettings ToonEffects() {
    EffectsSettings effects;
    effects.Toon.Mode = ToonMode::PicaMaterial;
    return effects;
}

// Argument 0 resolves with default effects and 1 with the toon effects. The requests are built
// before timing starts, so the loop measures the lookup and not the filling of a request.
void BM_PipelineCacheResolveHit(benchmark::State& state) {
    const Programs programs;
    PicaShaderPipelineCache cache(AppendingBuilder);
    const EffectsSettings effects = state.range(0) != 0 ? ToonEffects() : EffectsSettings{};
    cache.BeginFrame(1);
    std::vector<PicaShaderPipelineRequest> requests;
    for (std::size_t i = 0; i < kPrograms; ++i) {
        requests.push_back(programs.Request(i));
        // This untimed pass resolves each program once. Without it the first 200 timed calls would
        // be first sights rather than hits. The timed loop must keep the same effects and must not
        // begin a frame with another revision.
        cache.Resolve(requests.back(), effects);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&cache.Resolve(requests[i], effects));
        // Stepping through all the programs makes consecutive lookups ask for different entries,
        // so the same one is not found over and over.
        i = (i + 1) % kPrograms;
    }
    state.SetLabel(state.range(0) != 0 ? "instrumented" : "canonical");
}
BENCHMARK(BM_PipelineCacheResolveHit)->Arg(0)->Arg(1);

void BM_PipelineCacheFirstFrameAfterRevision(benchmark::State& state) {
    const Programs programs;
    PicaShaderPipelineCache cache(AppendingBuilder);
    const EffectsSettings effects = ToonEffects();
    std::uint64_t revision = 1;
    for (auto _ : state) {
        // The pre-increment gives each iteration a revision not seen before, starting at 2. The
        // first 200 resolves after it meet each program for the first time under that revision,
        // and the other 1,800 repeat them. Building the requests is part of the measured time
        // here.
        cache.BeginFrame(++revision);
        for (std::size_t i = 0; i < kDraws; ++i) benchmark::DoNotOptimize(&cache.Resolve(programs.Request(i), effects));
    }
    state.counters["variants_rebuilt"] = static_cast<double>(cache.Stats().instrumented_entries);
}
BENCHMARK(BM_PipelineCacheFirstFrameAfterRevision)->Unit(benchmark::kMillisecond);

struct SceneDraws {
    // The fields declared below have their initialisers run before this body, so the bindings,
    // textures and uniform bytes are already filled when the descriptions take them.
    SceneDraws() {
        for (std::size_t i = 0; i < kDraws; ++i) {
            PicaSceneDrawRecordDesc desc;
            const std::size_t p = i % kPrograms;
            desc.draw_identity = i;
            desc.composition_domain = 1;
            desc.composition_layer = 1;
            desc.raster.resolved = 1;
            desc.target.resolved = 1;
            desc.material.resolved = 1;
            desc.native_vertex = {0x1000 + p, programs.vertex[p]};
            desc.native_fragment = {0x2000 + p, programs.fragment[p]};
            desc.pipeline_vertex = desc.native_vertex;
            desc.pipeline_fragment = desc.native_fragment;
            desc.native_vertex_identity = desc.pipeline_vertex_identity = programs.vertexIdentity[p];
            desc.native_fragment_identity = desc.pipeline_fragment_identity = programs.fragmentIdentity[p];
            desc.packed_bindings = bindings;
            desc.packed_attributes = attributes;
            // The handles in these descriptions are small non-null integers cast to pointers, not
            // Vulkan objects. Recording may store or compare them, but nothing may dereference
            // them or pass them to a device.
            desc.uniform_buffer = reinterpret_cast<VkBuffer_T*>(std::uintptr_t{0x10});
            desc.uniform_buffer_size = 1 << 20;
            // The vertex uniforms cycle through 64 offsets, the last being 63 * 256 = 16128, so
            // they end at 16384, well before the fragment uniforms at 524288.
            desc.vertex_uniforms = {256 * (i % 64), 256};
            desc.fragment_uniforms = {1 << 19, 128};
            desc.vertex_buffer = reinterpret_cast<VkBuffer_T*>(std::uintptr_t{0x20});
            desc.vertex_buffer_size = 1 << 20;
            desc.vertex_bindings = vertexBindings;
            desc.indexed = 1;
            desc.index_offset = 4096;
            desc.draw_count = 36;
            desc.textures = textures;
            desc.perspective = 1;
            desc.vertex_uniform_bytes = vertexUniforms;
            desc.fragment_uniform_bytes = fragmentUniforms;
            descs.push_back(desc);
        }
    }

    // The caller owns the frame, which carries its state from one call to the next. Ids must be
    // passed in rising order by the caller. The first argument alternates with the id: 1 gives 1,
    // 2 gives 0.
    void Frame(PicaSceneFrame& frame, std::uint64_t id) const {
        frame.BeginFrame(static_cast<std::uint32_t>(id % 2), id);
        for (const PicaSceneDrawRecordDesc& desc : descs) benchmark::DoNotOptimize(frame.Record(desc));
    }

    Programs programs;
    std::vector<PicaNriPackedVertexBinding> bindings{{0, 48, false}};
    std::vector<PicaNriPackedVertexAttribute> attributes{{0, 0, 0, 0, 4, 0}, {1, 0, 16, 0, 3, 12}, {2, 0, 32, 0, 2, 24}};
    std::vector<PicaSceneVertexBufferBinding> vertexBindings{{0, 0, 4096, 48}};
    std::vector<PicaSceneTextureBinding> textures = [] {
        PicaSceneTextureBinding texture;
        texture.image = reinterpret_cast<VkImage_T*>(std::uintptr_t{0x30});
        texture.width = texture.height = 128;
        texture.mip_levels = 1;
        texture.bound = 1;
        return std::vector<PicaSceneTextureBinding>{texture};
    }();
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(80 + 16 * 96, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(1024, 0);
    std::vector<PicaSceneDrawRecordDesc> descs;
};

void BM_SceneFrameRecord2000Draws(benchmark::State& state) {
    const SceneDraws draws;
    // One frame object serves all iterations, so only the first one starts from an empty object.
    PicaSceneFrame frame;
    std::uint64_t id = 0;
    for (auto _ : state) draws.Frame(frame, ++id);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDraws));
    // The rate flag scales the 2,000 records by the iteration count and divides by time, and the
    // invert flag turns that into seconds per record: a frame of 1 ms gives 0.5 microseconds.
    state.counters["seconds_per_record"] = benchmark::Counter(
        kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneFrameRecord2000Draws)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameCatalogueAfter100Frames(benchmark::State& state) {
    const SceneDraws draws;
    for (auto _ : state) {
        // A new object per iteration makes frame 1 start empty each time.
        PicaSceneFrame frame;
        draws.Frame(frame, 1);
        // The statistics are copied here, so the 99 further frames cannot alter the first reading.
        // Equal counters mean that repeating the same draws added no catalogue bytes.
        const PicaSceneFrameStats first = frame.Stats();
        for (std::uint64_t id = 2; id <= 100; ++id) draws.Frame(frame, id);
        const PicaSceneFrameStats last = frame.Stats();
        state.counters["catalogue_bytes_frame_1"] =
            static_cast<double>(first.shader_catalog_bytes + first.vertex_layout_catalog_bytes);
        state.counters["catalogue_bytes_frame_100"] =
            static_cast<double>(last.shader_catalog_bytes + last.vertex_layout_catalog_bytes);
    }
}
// Each iteration records 100 * 2,000 = 200,000 draws, and the counters are overwritten each time,
// so a small fixed count is enough.
BENCHMARK(BM_SceneFrameCatalogueAfter100Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
