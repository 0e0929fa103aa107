// The semantic trace's cost per planned draw: outside the draw window (the common case while tracing
// a chosen frame range) and inside it, for a draw with three 256 KiB textures and 64 KiB of vertices.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_allocation_counter.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

namespace {

using namespace TavroNativeGame;

// This must match the frame number in the environment strings below. If they differ, the benchmark
// for the inside of the window would measure draws that fall outside it.
constexpr std::uint64_t kTracedFrame = 100;

// The window is read once per process, on the first traced draw: set it before any benchmark runs.
const bool kWindowSet = [] {
    // The last argument overwrites a value inherited from the shell. First and last frame are
    // equal, so the window is one frame wide.
    setenv("TAVRO_PICA_TRACE_FIRST_FRAME", "100", 1);
    setenv("TAVRO_PICA_TRACE_LAST_FRAME", "100", 1);
    return true;
}();

struct TracedDraw {
    TavroPicaDrawSubmission draw;
    TavroPicaVulkanDrawPlan plan;
};

std::unique_ptr<TracedDraw> MakeDraw() {
    auto traced = std::make_unique<TracedDraw>();
    TavroPicaVulkanDrawPlan& plan = traced->plan;
    plan.vertex_shader.source = std::string(6000, 'v');
    plan.fragment_shader.source = std::string(9000, 'f');
    // Every third register gets its index plus one, which fills 256 of the 768 with distinct
    // non-zero values.
    for (std::uint32_t i = 0; i < 0x300; i += 3) traced->draw.packet.registers[i] = i + 1;
    TavroPicaVulkanVertexBinding binding;
    binding.stride = 32;
    // 64 KiB at a stride of 32 makes 2,048 vertices. The attributes below sit at 0, 8, 16 and 24,
    // inside that stride.
    binding.bytes.assign(64 * 1024, 0x3F);
    plan.vertex_bindings.push_back(std::move(binding));
    for (std::uint8_t location = 0; location < 4; ++location) {
        plan.attributes.push_back({location, 0, 3, 4, static_cast<std::uint16_t>(location * 8)});
    }
    for (std::uint8_t slot = 0; slot < 3; ++slot) {
        TavroPicaVulkanTextureBinding texture;
        texture.slot = slot;
        texture.texture.width = 256;
        texture.texture.height = 256;
        // 256 * 256 texels at four bytes each make 256 KiB. The fill byte is 1, 2 or 3 by slot, so
        // the three textures differ in content.
        texture.bytes = std::vector<std::uint8_t>(256 * 1024, static_cast<std::uint8_t>(slot + 1));
        plan.texture_bindings.push_back(std::move(texture));
    }
    return traced;
}

void BM_RecordDrawOutsideWindow(benchmark::State& state) {
    if (!kWindowSet || !bench_allocations::CounterInEffect(state)) return;
    const auto traced = MakeDraw();
    TavroPicaSemanticTraceWriter writer("/dev/null");
    writer.BeginSession("nri", "enhanced60", "tavro");
    // The count is taken after the writer and its session are set up, so their allocations are
    // left out of the per-draw figure.
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        // Frame 101 is the first one past the window.
        writer.RecordDraw(kTracedFrame + 1, 0, traced->draw, traced->plan, false, false, false);
    }
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordDrawOutsideWindow);

// The same draw is recorded under the same frame in each iteration, so after the first one the
// writer is given only payloads it has already met.
void BM_RecordDrawInsideWindow(benchmark::State& state) {
    const auto traced = MakeDraw();
    TavroPicaSemanticTraceWriter writer("/dev/null");
    writer.BeginSession("nri", "enhanced60", "tavro");
    for (auto _ : state) {
        writer.RecordDraw(kTracedFrame, 0, traced->draw, traced->plan, false, false, false);
    }
}
BENCHMARK(BM_RecordDrawInsideWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
