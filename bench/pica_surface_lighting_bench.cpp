// CPU time to record the surface lighting atlas for 16 requests whose pipelines are already built,
// and the heap allocations of a frame after the first (the pass preallocates its sets and atlas).

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/pica_surface_lighting_pass.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Renderer3ds;

constexpr std::uint32_t kRequests = 16;
constexpr std::uint32_t kVertices = 1024;
constexpr std::uint32_t kStride = 32;

void BM_PrepareSixteenRequests(benchmark::State& state) {
    // Checked before any Vulkan object exists, so this return leaves nothing to release.
    if (!bench_allocations::CounterInEffect(state)) return;
    tavro_test::PrepareGpuTestEnvironment();
    tavro_test::VulkanTestOptions options;
    // Validation layers would add their own CPU time and allocations to the figures.
    options.validation = false;
    options.maintenance4 = true;
    // Declared before the compiler and the pass, so it is destroyed after them and the device
    // outlives whatever they hold.
    tavro_test::VulkanTestContext context(options);
    Fast::Renderer::CachedPassShaderCompiler compiler;
    PicaSurfaceLightingPass pass;
    if (!pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, state.range(0) != 0, VK_NULL_HANDLE)) {
        state.SkipWithError("the surface lighting pass did not initialise");
        return;
    }

    const auto draw = pica_vertex_test::PassThroughDraw();
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    if (!TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The records point to this program and to the layout below, so both must stay in place until
    // the last Prepare. Sharing one program and one layout is what lets a single pipeline serve
    // all 16 requests.
    PicaSceneShaderProgram vertexProgram;
    vertexProgram.shader_identity = 77;
    vertexProgram.source = shader.source;
    vertexProgram.vertex_hooks = shader.temporal_program->hook_layout;
    PicaResolvedVertexLayout layout;
    layout.key = 5;
    layout.bindings.push_back({0, kStride, false});
    for (std::uint32_t location = 0; location < 3; ++location) {
        layout.attributes.push_back({location, 0, location == 1 ? 16u : 0u, 0, 4, 0});
    }

    // One zeroed buffer serves every draw: each record uses the same 1,616 bytes from offset 0,
    // well within the 4,096.
    tavro_test::VulkanTestBuffer uniforms = context.CreateHostBuffer(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    std::memset(uniforms.mapped, 0, 4096);
    tavro_test::VulkanTestBuffer vertices =
        context.CreateHostBuffer(VkDeviceSize(kVertices) * kStride * kRequests, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    std::memset(vertices.mapped, 0, vertices.size);

    // Sixteen draws of one program and layout, each with its own stream and submission.
    std::vector<PicaResolvedDrawRecord> records(kRequests);
    std::vector<PicaSceneVertexBufferBinding> streams(kRequests);
    std::vector<PicaSurfaceLightingRequest> requests(kRequests);
    for (std::uint32_t i = 0; i < kRequests; ++i) {
        // Stream i covers its own 32,768 bytes. Stream 15 starts at 491,520 and ends at 524,288,
        // exactly the size of the vertex buffer.
        streams[i] = {0, VkDeviceSize(i) * kVertices * kStride, VkDeviceSize(kVertices) * kStride, kStride};
        PicaResolvedDrawRecord& r = records[i];
        r.draw_identity = 1000 + i;
        r.submission_id = 2000 + i;
        r.translation_status = {1, 0};
        r.native_vertex_program = &vertexProgram;
        r.vertex_layout = &layout;
        r.uniform_buffer = uniforms.buffer;
        r.uniform_buffer_size = uniforms.size;
        r.vertex_uniforms = {0, 1616};
        r.vertex_buffer = vertices.buffer;
        r.vertex_buffer_size = vertices.size;
        // Index into streams, where each record has exactly one entry, so this must follow the
        // order in which streams is filled.
        r.vertex_binding_first = i;
        r.vertex_binding_count = 1;
        // The request repeats both identities of its record, and these are unique per draw, so a
        // request corresponds to one record only.
        requests[i].drawIdentity = r.draw_identity;
        requests[i].submissionId = r.submission_id;
        requests[i].vertexCount = kVertices;
    }
    PicaResolvedDrawStreamView stream;
    stream.draws = records;
    stream.vertex_bindings = streams;

    std::uint64_t serial = 1;
    std::uint64_t allocations = 0;
    std::uint64_t allocated = 0;
    // Records one frame. The allocation counts are read outside the two clock readings, and the
    // command buffer is begun before and ended after all four, so the figures cover Prepare alone.
    const auto prepare = [&](bool timed) {
        VkCommandBuffer cb = context.BeginOneTimeCommands();
        const std::uint64_t before = bench_allocations::Count();
        const auto start = std::chrono::steady_clock::now();
        // The low bit of serial alternates the frame slot: serial 1 uses slot 1, serial 2 slot 0.
        // The two untimed calls therefore visit both slots before timing starts.
        const bool ok = pass.Prepare(cb, std::uint32_t(serial & 1), serial, stream, requests, {0.0f, -1.0f, 0.0f});
        const auto stop = std::chrono::steady_clock::now();
        const std::uint64_t after = bench_allocations::Count();
        context.EndOneTimeCommands(cb);
        ++serial;
        // Thrown only after the command buffer has been ended, so a failure does not leave it
        // open.
        if (!ok) throw std::runtime_error("the surface lighting pass is not initialised");
        if (timed) {
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
            allocations += after - before;
            // Reset for each frame, so the reported value is the number of requests allocated in
            // the last timed frame, whereas allocations adds up and is averaged over the
            // iterations.
            allocated = 0;
            for (const PicaSurfaceLightingRequest& request : requests) allocated += request.allocated ? 1 : 0;
        }
    };
    // Catching here turns a failure into a skipped benchmark and still lets the shutdown and
    // buffer releases below run.
    try {
        prepare(false);  // builds the one pipeline
        prepare(false);  // the other slot's first frame
        for (auto _ : state) prepare(true);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["allocated_requests"] = static_cast<double>(allocated);
    // The pass is shut down before the buffers that its recorded draws refer to are destroyed.
    pass.Shutdown();
    context.DestroyBuffer(vertices);
    context.DestroyBuffer(uniforms);
}
// Manual time makes the library use the value given to SetIterationTime; otherwise beginning and
// ending the command buffer would count too. The argument, 0 or 1, becomes the flag passed to
// Initialize.
BENCHMARK(BM_PrepareSixteenRequests)->ArgName("three_outputs")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
