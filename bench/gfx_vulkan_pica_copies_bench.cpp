// GPU texture copies on the software device under a private X display, validation off: the CPU cost of
// one lazily registered copy of a 240 x 400 target (capture, publication, registration and completion;
// no GPU wait), and the wall time of one written-back copy, which splits the frame to encode and read
// the target back. Frame start and end, and the first copy, are outside the timing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/pica/pica_composition_schedule.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaCopyTestAccess {
    using R = GfxRenderingAPIVulkan;
    static void Prepare(R& r, const R::NativePicaRenderTargetKey& key) {
        r.mFrameSettings->attachmentContract = 0;
        r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static bool CompileFlushSchedule(R& r) {
        Renderer3ds::PicaCompositionSequenceView flush;
        flush.schema_version = 5;
        flush.sequence_id = 9;
        flush.offscreen = true;
        return r.mPicaCompositionSchedule->Compile(flush);
    }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaCopyTestAccess;
using Fast::Renderer3ds::PicaPhysicalMemoryReader;
using Fast::Renderer3ds::PicaRawCopySpan;

constexpr std::uint32_t kCopiesPerFrame = 8;

void RunCopies(benchmark::State& state, bool lazy) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica copies bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::Prepare(renderer, {1, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000});
        std::vector<PicaPhysicalMemoryReader> readers;
        Fast::Renderer3ds::PicaRawCopyRegistrar registrar;
        if (lazy) {
            registrar = [&](std::span<const PicaRawCopySpan>, PicaPhysicalMemoryReader reader) {
                readers.push_back(std::move(reader));
                return true;
            };
        }
        renderer.SetPicaPhysicalMemoryAccess([](std::uint32_t, std::span<std::uint8_t>) { return true; },
                                             [](auto) { return true; }, std::move(registrar),
                                             [](std::uint64_t) { return true; }, [] { return true; });
        Fast::Renderer3ds::PicaDisplayTransferView view;
        view.target_namespace = 1;
        view.input_physical_address = 0x18000000;
        view.texture_copy_bytes = 64 * 64 * 4;
        view.after_draw_submission_id = 1;
        view.raw_copy_completion = true;
        std::string error;
        std::uint32_t inFrame = kCopiesPerFrame;
        const auto endFrame = [&] {
            renderer.EndFrame();
            renderer.FinishRender();
            readers.clear();  // the session resolved the bytes: the surfaces may retire
        };
        // The first copy makes the composition canvas, its pipelines and the encoder.
        renderer.StartFrame();
        Access::CompileFlushSchedule(renderer);
        view.completion_id = 1;
        view.output_physical_address = 0x1F000000;
        if (!renderer.SubmitPicaDisplayTransfer(view, &error)) state.SkipWithError(error.c_str());
        endFrame();
        for (auto _ : state) {
            if (inFrame == kCopiesPerFrame) {
                state.PauseTiming();
                if (renderer.HasActiveFrame()) endFrame();
                renderer.StartFrame();
                Access::CompileFlushSchedule(renderer);
                inFrame = 0;
                state.ResumeTiming();
            }
            ++view.completion_id;
            view.output_physical_address = 0x1F000000 + 0x4000 * inFrame++;
            if (!renderer.SubmitPicaDisplayTransfer(view, &error)) {
                state.SkipWithError(error.c_str());
                break;
            }
        }
        if (renderer.HasActiveFrame()) endFrame();
        renderer.WaitForIdle();
    });
}

void BM_LazyTextureCopy(benchmark::State& state) { RunCopies(state, true); }
void BM_WrittenBackTextureCopy(benchmark::State& state) { RunCopies(state, false); }

BENCHMARK(BM_LazyTextureCopy)->Unit(benchmark::kMicrosecond)->Iterations(64);
BENCHMARK(BM_WrittenBackTextureCopy)->Unit(benchmark::kMillisecond)->Iterations(32);

}  // namespace
