// The owned-draw upload copy: one draw's seven uniform ranges (the vertex and fragment blocks and the
// effect blocks beside them) copied from the draw's uniform bytes into a kit buffer mapping.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/backends/vulkan_pica/pica_nri_upload_copy.h"

namespace {

using Fast::Renderer3ds::PicaNriUploadRange;

void BM_CopySevenUniformRanges(benchmark::State& state) {
    // Offsets on the 256-byte alignment of uniform buffers.
    const std::array<PicaNriUploadRange, 7> ranges{{{0, 1536},
                                                    {1536, 256},
                                                    {2048, 512},
                                                    {2560, 160},
                                                    {2816, 256},
                                                    {3072, 448},
                                                    {3584, 512}}};
    std::vector<std::uint8_t> source(4096, 0x5A);
    std::vector<std::uint8_t> destination(4096, 0);
    std::uint64_t copied = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Fast::Renderer3ds::CopyPicaNriUploadRanges(source, destination, ranges, &copied));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copied));
}

BENCHMARK(BM_CopySevenUniformRanges);

}  // namespace
