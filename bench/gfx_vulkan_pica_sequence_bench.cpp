// Publication of one composition sequence of 2,000 draws on the software device under a private X
// display, validation off: the checks, the compile, the sequence maps and scene frame, the anchor
// prune and the statistics. Each iteration consumes the previous sequence outside the timing. With
// grass on, every draw's sequence position is stored as well.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/pica/pica_composition_schedule.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaSequenceTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaSequenceHooks& Hooks(R& r) { return r.mPicaSequence->mPicaSequenceHooks; }
    static Renderer3ds::PicaCompositionSchedule& Schedule(R& r) { return *r.mPicaCompositionSchedule; }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaSequenceTestAccess;
using Fast::Renderer3ds::PicaCompositionDrawReference;

// Four targets of 500 draws each: 400 opaque world, 50 transparent world, then a UI tail of 50.
std::vector<PicaCompositionDrawReference> FrameDraws() {
    std::vector<PicaCompositionDrawReference> draws;
    for (std::uint32_t target = 0; target < 4; ++target) {
        for (std::uint32_t i = 0; i < 500; ++i) {
            PicaCompositionDrawReference draw;
            draw.submission_id = 1 + draws.size();
            draw.target_namespace = 1;
            draw.color_physical_address = 0x18000000 + target * 0x100000;
            draw.depth_physical_address = 0x18080000 + target * 0x100000;
            draw.width = 240;
            draw.height = 400;
            draw.depth_format = 3;
            const bool ui = i >= 450;
            draw.composition_domain = ui ? 2 : 1;
            draw.composition_layer = ui ? 4 : (i >= 400 ? 2 : 1);
            draw.composition_provenance = 1;
            draw.composition_source_pc = 0x100000 + (i / 8) * 4;  // runs of eight alike draws
            draw.temporal_instance = draw.temporal_part = draw.temporal_lifetime = draw.submission_id;
            draws.push_back(draw);
        }
    }
    return draws;
}

void BM_PublishSequence(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica sequence bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        const Fast::GfxRenderingAPIVulkan::NativePicaSequenceConsumers consumers{false, false, state.range(0) != 0};
        Access::Hooks(renderer).consumers = &consumers;
        const std::vector<PicaCompositionDrawReference> draws = FrameDraws();
        renderer.StartFrame();
        std::uint64_t sequence = 1;
        std::string error;
        for (auto _ : state) {
            const Fast::Renderer3ds::PicaCompositionSequenceView view{5, sequence++, draws, false};
            if (!renderer.PublishPicaCompositionSequence(view, &error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            state.PauseTiming();
            for (const PicaCompositionDrawReference& draw : draws) Access::Schedule(renderer).ConsumeDraw(draw);
            state.ResumeTiming();
        }
        renderer.EndFrame();
        renderer.FinishRender();
        state.counters["draws"] = static_cast<double>(draws.size());
    });
}
BENCHMARK(BM_PublishSequence)->ArgName("grass")->Arg(0)->Arg(1);

}  // namespace
