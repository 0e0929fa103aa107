// Directional shadow map executions on a headless lavapipe device without validation.
// BM_RecordConstruction512: the CPU recording of a frame that draws every page of 512 casters (the history
// dropped before each one); scene recording and the GPU work are outside the timing.
// BM_SteadyTwoBoxes / BM_EmptySubmission: a frame of two boxes on a plane whose pages are all cached,
// recorded, submitted and waited for, against the same submission without the pass.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "directional_shadow_scene_kit.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;
using namespace Fast::Renderer3ds;

using shadow_scene_kit::kNamespace;
using shadow_scene_kit::kTarget;
// Room for 512 casters of 30 vertices, or 10 triangles, each: 15360 vertices of 64 bytes. The
// meshes given to SetScene must fit in this total together, as it writes straight into the mapped
// buffer.
constexpr std::uint32_t kMaximumVertices = 512 * 30;
using shadow_scene_kit::Box;
using shadow_scene_kit::Square;
using shadow_scene_kit::Triangle;

// Owns the device, the interop context, the shadow pass and one scene. SetScene fills the vertex
// buffer and the draw descriptions, BeginFrame records them and opens a command buffer, ExecuteMap
// records the pass into it, and the caller then closes it with EndOneTimeCommands.
struct ShadowBench {
    ShadowBench() {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        options.maintenance4 = true;
        options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
        options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME};
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        // The context wraps the test device's handles and the pass is built on the context, so the
        // three are set up in this order; a failure throws with the reason given.
        if (!context.Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(), vulkan->QueueFamily(),
                                true, true, true, true, false, nullptr, false)) {
            throw std::runtime_error(context.UnavailableReason());
        }
        if (!pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), context)) {
            throw std::runtime_error(pass.UnavailableReason());
        }
        // Has to come before the hook changes below, because it overwrites hooks with the layout
        // of the generated program.
        Program();
        uniforms = vulkan->CreateHostBuffer(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        vertices = vulkan->CreateHostBuffer(std::uint64_t{kMaximumVertices} * 64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        // Clears the whole block first, so the identity rows below need to set only their ones.
        std::memset(uniforms.mapped, 0, 4096);
        hooks.flags |= PicaVertexHookFlag::kTransform;
        hooks.transform.bytes = {1, 0, 4, 4, 3, 8, 3, 0, 1};
        // The float registers start at byte 80, four floats each. Component 1 of register 5, for
        // example, is float 21, at byte 164.
        auto* registers = reinterpret_cast<float*>(static_cast<std::uint8_t*>(uniforms.mapped) + 80);
        // Registers 0 to 3 become the rows of a 4x4 identity.
        for (std::uint32_t r : {0u, 1u, 2u, 3u}) registers[4 * r + r] = 1.0f;
        // Registers 4 to 6 and 8 to 10 each become the three rows of a 3x4 identity; register 7
        // stays zero.
        for (std::uint32_t r : {0u, 1u, 2u}) registers[4 * (4 + r) + r] = registers[4 * (8 + r) + r] = 1.0f;
        barriers = shadow_scene_kit::ShadowBarriers();
    }
    ~ShadowBench() {
        // The pass goes first because it uses the context. The context then drops its knowledge of
        // both buffers before they are destroyed, and shuts down while the device still exists.
        pass.Shutdown();
        context.ForgetBuffer(uniforms.buffer);
        context.ForgetBuffer(vertices.buffer);
        vulkan->DestroyBuffer(vertices);
        vulkan->DestroyBuffer(uniforms);
        context.Shutdown();
    }

    void Program() {
        shadow_scene_kit::CasterProgram program = shadow_scene_kit::MakeCasterProgram();
        if (!program.error.empty()) throw std::runtime_error(program.error);
        source = std::move(program.source);
        hooks = program.hooks;
    }

    // One caster per mesh; the meshes' vertices follow each other in the vertex buffer.
    void SetScene(const std::vector<std::vector<Triangle>>& meshes) {
        draws.clear();
        ranges.clear();
        // The draw descriptions view elements of ranges instead of copying them. Reserving up
        // front keeps the vector from reallocating, which would leave the views of earlier draws
        // dangling.
        ranges.reserve(meshes.size());
        auto* out = static_cast<float*>(vertices.mapped);
        std::uint64_t first = 0;
        for (std::size_t m = 0; m < meshes.size(); ++m) {
            ShadowBounds bounds;
            bounds.valid = true;
            // The bounds start inverted, so the first vertex replaces both ends.
            bounds.min = {1e30f, 1e30f, 1e30f};
            bounds.max = {-1e30f, -1e30f, -1e30f};
            for (const Triangle& triangle : meshes[m]) {
                for (const auto& p : triangle) {
                    float* vertex = out + (first + 0) * 16;
                    for (int a = 0; a < 4; ++a) {
                        // A vertex is four attributes of four floats: the first three repeat the
                        // position, the fourth holds it negated, and w is 1 in each. The offsets
                        // 0, 16, 32 and 48 in attributes must match this layout.
                        for (int c = 0; c < 3; ++c) vertex[a * 4 + c] = a == 3 ? -p[c] : p[c];
                        vertex[a * 4 + 3] = 1.0f;
                    }
                    for (int c = 0; c < 3; ++c) {
                        // One unit of padding on each side gives flat meshes some thickness: a
                        // mesh lying at y = 0 gets bounds from -1 to 1.
                        bounds.min[c] = std::min(bounds.min[c], p[c] - 1.0f);
                        bounds.max[c] = std::max(bounds.max[c], p[c] + 1.0f);
                    }
                    ++first;
                }
            }
            const std::uint32_t count = static_cast<std::uint32_t>(meshes[m].size() * 3);
            // By now first points past this mesh, so first - count is its start. A mesh that
            // follows one of 6 vertices begins at byte 384.
            ranges.push_back({{0, (first - count) * 64, std::uint64_t{count} * 64, 64}});
            PicaSceneDrawRecordDesc desc;
            desc.draw_identity = m + 1;
            desc.composition_domain = 1;
            desc.composition_layer = 1;
            desc.raster.resolved = 1;
            desc.target.resolved = 1;
            desc.target.target_namespace = kNamespace;
            desc.target.color_address = kTarget;
            desc.material.resolved = 1;
            desc.material.front_face = 1;
            desc.native_vertex = {0x5645525401, source};
            desc.native_fragment = {0x46524147, "void main() {}\n"};
            desc.pipeline_vertex = desc.native_vertex;
            desc.pipeline_fragment = desc.native_fragment;
            desc.vertex_hooks = hooks;
            desc.packed_bindings = bindings;
            desc.packed_attributes = attributes;
            desc.uniform_buffer = uniforms.buffer;
            desc.uniform_buffer_size = 4096;
            // 1616 bytes are the 80 before the registers plus 96 registers of 16 bytes.
            desc.vertex_uniforms = {0, 1616};
            // Views the mapped uniform buffer itself, so the bytes given to the recorder are those
            // the GPU reads.
            desc.vertex_uniform_bytes = std::span(static_cast<const std::uint8_t*>(uniforms.mapped), 1616);
            desc.vertex_buffer = vertices.buffer;
            desc.vertex_buffer_size = std::uint64_t{kMaximumVertices} * 64;
            desc.vertex_bindings = ranges.back();
            desc.draw_count = count;
            desc.perspective = 1;
            desc.directional_caster_eligible = 1;
            desc.world_to_view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            desc.world_to_view_present = 1;
            desc.shadow_caster.bounds = bounds;
            // The stamp depends only on the mesh's index, not on its vertices. Another scene can
            // therefore repeat the stamps of the previous one, and the pass's history has to be
            // invalidated after SetScene before the next ExecuteMap.
            desc.shadow_caster.contentStamp = 0x5000 + m;
            desc.shadow_caster.category = 1;
            desc.shadow_caster.identity = m + 1;
            draws.push_back(desc);
        }
    }

    NriDirectionalShadowExecuteDesc Execute(std::uint64_t frameId) const { return shadow_scene_kit::ExecuteDesc(frameId); }

    // Records the scene into the frame and opens a command buffer for the pass.
    VkCommandBuffer BeginFrame(std::uint64_t frameId) {
        frame.BeginFrame(0, frameId);
        for (const PicaSceneDrawRecordDesc& draw : draws) {
            if (frame.Record(draw) != PicaSceneRecordStatus::Recorded) throw std::runtime_error("draw refused");
        }
        // Publishing comes after the last Record, so the view that the pass reads covers the whole
        // scene.
        if (!view.Publish(frameId, frame, std::nullopt)) throw std::runtime_error("view refused");
        // From here the caller owns an open command buffer and must end it, even when the pass
        // fails.
        VkCommandBuffer commands = vulkan->BeginOneTimeCommands();
        if (!context.WrapFrameCommandBuffer(0, commands)) throw std::runtime_error("command buffer refused");
        return commands;
    }

    // Declared first and so destroyed last, after the context and the pass that use its device.
    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    NriInteropContext context;
    NriDirectionalShadowPass pass;
    std::string source;
    PicaVertexShaderHookLayout hooks{.version = 0};
    tavro_test::VulkanTestBuffer uniforms;
    tavro_test::VulkanTestBuffer vertices;
    std::vector<PicaNriPackedVertexBinding> bindings{{0, 64, false}};
    std::vector<PicaNriPackedVertexAttribute> attributes{
        {0, 0, 0, 3, 4, 0}, {1, 0, 16, 3, 4, 16}, {2, 0, 32, 3, 4, 32}, {3, 0, 48, 3, 4, 48}};
    std::vector<std::array<PicaSceneVertexBufferBinding, 1>> ranges;
    std::vector<PicaSceneDrawRecordDesc> draws;
    PicaSceneFrame frame;
    NativeSceneView view;
    EffectPassBarrierPlan barriers;
};

// Built on the first call and shared by the three benchmarks, so the scene and the pass's history
// carry over from one to the next and each benchmark sets up what it needs.
ShadowBench& Bench() {
    static ShadowBench bench;
    return bench;
}

void TwoBoxes(ShadowBench& bench) {
    bench.SetScene({Square(0, 0, 200, 0), Box(-60, 0, 20, 40), Box(70, 30, 15, 60)});
}

void BM_RecordConstruction512(benchmark::State& state) {
    ShadowBench& bench = Bench();
    std::vector<std::vector<Triangle>> meshes;
    for (int i = 0; i < 512; ++i) {
        // The casters form a grid of 32 columns and 16 rows, 24 units apart, with x from -372 to
        // 372 and z from -180 to 180.
        const float x = static_cast<float>(i % 32) * 24.0f - 372.0f;
        const float z = static_cast<float>(i / 32) * 24.0f - 180.0f;
        meshes.push_back(Square(x, z, 8.0f, static_cast<float>(i % 7) * 3.0f));
    }
    bench.SetScene(meshes);
    std::uint64_t frameId = 1;
    std::uint64_t casters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, the pages drawn in the previous iteration would still be cached and the
        // pass would have little to record.
        bench.pass.InvalidateHistory();
        VkCommandBuffer commands = bench.BeginFrame(frameId);
        const NriDirectionalShadowExecuteDesc desc = bench.Execute(frameId);
        state.ResumeTiming();
        const bool ran = bench.pass.ExecuteMap(desc, bench.view, bench.barriers);
        state.PauseTiming();
        // The command buffer is ended before the result is checked, so a failed execution does not
        // leave it open.
        bench.vulkan->EndOneTimeCommands(commands);
        if (!ran) {
            state.SkipWithError("the execution failed");
            break;
        }
        casters = bench.pass.LastCasterCount();
        ++frameId;
        state.ResumeTiming();
    }
    state.counters["caster_draws"] = static_cast<double>(casters);
    // Taken from the last execution alone, not summed over the iterations.
    state.counters["page_updates"] = static_cast<double>(bench.pass.LastLightTelemetry().pageUpdates);
}
BENCHMARK(BM_RecordConstruction512)->Unit(benchmark::kMillisecond);

void BM_SteadyTwoBoxes(benchmark::State& state) {
    ShadowBench& bench = Bench();
    TwoBoxes(bench);
    // Drops pages left by another benchmark or an earlier run of this one, whose casters may carry
    // the same identities and stamps.
    bench.pass.InvalidateHistory();
    std::uint64_t frameId = 100000;
    // The first frames construct the pages; the timed ones find them all cached.
    for (int warm = 0; warm < 3; ++warm, ++frameId) {
        VkCommandBuffer commands = bench.BeginFrame(frameId);
        bench.pass.ExecuteMap(bench.Execute(frameId), bench.view, bench.barriers);
        bench.vulkan->EndOneTimeCommands(commands);
    }
    for (auto _ : state) {
        VkCommandBuffer commands = bench.BeginFrame(frameId);
        const bool ran = bench.pass.ExecuteMap(bench.Execute(frameId), bench.view, bench.barriers);
        bench.vulkan->EndOneTimeCommands(commands);
        // A single page update means that something was redrawn, so the time would no longer be
        // that of a fully cached frame.
        if (!ran || bench.pass.LastLightTelemetry().pageUpdates != 0) {
            state.SkipWithError("not a steady frame");
            break;
        }
        ++frameId;
    }
}
BENCHMARK(BM_SteadyTwoBoxes)->Unit(benchmark::kMillisecond);

// Does the same recording, publication and submission as the steady benchmark but never calls
// ExecuteMap, so the difference between the two times is the cost of the pass on a cached frame.
void BM_EmptySubmission(benchmark::State& state) {
    ShadowBench& bench = Bench();
    TwoBoxes(bench);
    std::uint64_t frameId = 200000;
    for (auto _ : state) {
        VkCommandBuffer commands = bench.BeginFrame(frameId++);
        bench.vulkan->EndOneTimeCommands(commands);
    }
}
BENCHMARK(BM_EmptySubmission)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, which runs the benchmarks that the BENCHMARK lines registered during static
// initialisation.
BENCHMARK_MAIN();
