// Cost of one draw through the PICA front end and the submission queue, per snapshot path: version
// hit (trusted unchanged generation), compare (no generation) and miss (changed bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kGuest = 0x14000000;
constexpr std::uint32_t kSize = 0x100000;
constexpr std::uint32_t kVertexCount = 1024;
constexpr std::uint32_t kStride = 32;
constexpr std::uint16_t kTextureSize = 128;  // RGBA8, 64 KiB base level

enum class Path { VersionHit, Compare, Miss };
enum class Resource { Geometry, Texture };

struct Guest {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSize, 1);
    std::optional<std::uint64_t> generation = 1;

    TavroPicaPhysicalMemoryView View() {
        return TavroPicaPhysicalMemoryView(
            {{kPhysical, kGuest, kSize}},
            [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                if (guest < kGuest || guest - kGuest + size > bytes.size()) return {};
                return std::span<const std::uint8_t>(bytes).subspan(guest - kGuest, size);
            },
            [this](std::uint32_t, std::uint64_t) { return generation; }, nullptr);
    }
};

void Write(std::vector<std::uint32_t>& words, std::uint16_t id, std::uint32_t value) {
    words.push_back(value);
    words.push_back(id | (0xFu << 16));
}

std::vector<std::uint32_t> DrawList(Resource resource) {
    std::vector<std::uint32_t> words;
    Write(words, 0x200, kPhysical >> 3);
    Write(words, 0x11D, (kPhysical + 0x80000) >> 3);
    if (resource == Resource::Geometry) {
        Write(words, 0x205, (1u << 28) | (kStride << 16));
        Write(words, 0x228, kVertexCount);
    } else {
        Write(words, 0x80, 1);
        Write(words, 0x82, (std::uint32_t{kTextureSize} << 16) | kTextureSize);
        Write(words, 0x85, (kPhysical + 0x40000) >> 3);
    }
    Write(words, 0x22E, 1);
    return words;
}

void BM_DrawThroughFrontendAndQueue(benchmark::State& state, Resource resource, Path path) {
    Guest guest;
    guest.generation = path == Path::Compare ? std::nullopt : std::optional<std::uint64_t>(1);
    TavroNativePicaSubmissionQueue queue(guest.View(), true);
    queue.SetRuntimeProfilingEnabled(false);
    TavroNativePicaFrontend frontend(&queue);
    frontend.SetDiagnosticHistoryEnabled(false);
    const std::vector<std::uint32_t> words = DrawList(resource);
    TavroGspCommandPacket packet;
    packet.words = {1, 0x00100000, static_cast<std::uint32_t>(words.size() * 4), 0, 0, 0, 0, 0};
    const std::size_t changed_byte = resource == Resource::Geometry ? 0 : 0x40000;
    std::vector<TavroPicaDrawSubmission> drained;
    std::string error;
    if (!frontend.SubmitGspCommand(packet, words, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    queue.TakePendingDraws(drained);
    queue.SetRuntimeProfilingEnabled(true);
    for (auto _ : state) {
        if (path == Path::Miss) {
            ++guest.bytes[changed_byte];
            ++*guest.generation;
        }
        if (!frontend.SubmitGspCommand(packet, words, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        queue.TakePendingDraws(drained);
    }
    const TavroPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    const double copied = static_cast<double>(resource == Resource::Geometry ? profile.geometry_snapshot_copied_bytes
                                                                             : profile.texture_snapshot_copied_bytes);
    state.counters["bytes_copied_per_draw"] = benchmark::Counter(copied, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, geometry_version_hit, Resource::Geometry, Path::VersionHit);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, geometry_compare, Resource::Geometry, Path::Compare);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, geometry_miss, Resource::Geometry, Path::Miss);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, texture_version_hit, Resource::Texture, Path::VersionHit);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, texture_compare, Resource::Texture, Path::Compare);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, texture_miss, Resource::Texture, Path::Miss);

}  // namespace
