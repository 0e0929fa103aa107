// Cost of one draw through the PICA front end and the submission queue, per snapshot path: version
// hit (trusted unchanged generation), compare (no generation) and miss (changed bytes); and of a
// texture miss once the texture snapshot cache is full, which evicts the least recently used entry.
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

// The view maps this 2 MiB physical range onto the guest range, so offset 0x40000 is physical
// 0x20040000 and guest 0x14040000. Vertices start at offset 0, the texture at 0x40000 and the
// address written to register 0x11D at 0x80000. The 1,024 vertices of 32 bytes take 32 KiB and the
// texture 64 KiB, so neither reaches the next offset.
constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kGuest = 0x14000000;
constexpr std::uint32_t kSize = 0x200000;
constexpr std::uint32_t kVertexCount = 1024;
constexpr std::uint32_t kStride = 32;
constexpr std::uint16_t kTextureSize = 128;  // RGBA8, 64 KiB base level

enum class Path { VersionHit, Compare, Miss };
enum class Resource { Geometry, Texture };

// Guest memory and its generation in one place, so a benchmark can change the bytes and announce
// the change separately. An empty generation means that no version can be reported.
struct Guest {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSize, 1);
    std::optional<std::uint64_t> generation = 1;

    // Both callbacks capture this, so the Guest must outlive every queue that uses the view and
    // must not move. They read the members at call time, which is how later changes to bytes or
    // generation become visible.
    TavroPicaPhysicalMemoryView View() {
        return TavroPicaPhysicalMemoryView(
            {{kPhysical, kGuest, kSize}},
            [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                // The first test must come first, because the unsigned subtraction would wrap for
                // an address below kGuest. Adding the 64-bit size widens the sum: guest 0x14040000
                // with size 0x10000 ends at offset 0x50000, within the 0x200000 bytes. A range
                // outside yields an empty span.
                if (guest < kGuest || guest - kGuest + size > bytes.size()) return {};
                return std::span<const std::uint8_t>(bytes).subspan(guest - kGuest, size);
            },
            [this](std::uint32_t, std::uint64_t) { return generation; }, nullptr);
    }
};

// A command is the value followed by its header, with the register id in the low 16 bits and 0xF
// above it to enable all four bytes. Register 0x200 gets the header 0x000F0200. Code that patches
// a value later relies on the value coming first.
void Write(std::vector<std::uint32_t>& words, std::uint16_t id, std::uint32_t value) {
    words.push_back(value);
    words.push_back(id | (0xFu << 16));
}

// Builds the smallest list for one draw of the chosen resource. Addresses are stored in units of 8
// bytes, hence the shifts. The write to 0x22E comes last, after the state that the draw uses.
// Geometry takes 10 words and texture 12.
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
    // With no generation to trust, the queue has to compare the bytes. The other two paths start
    // at generation 1.
    guest.generation = path == Path::Compare ? std::nullopt : std::optional<std::uint64_t>(1);
    TavroNativePicaSubmissionQueue queue(guest.View(), true);
    queue.SetRuntimeProfilingEnabled(false);
    TavroNativePicaFrontend frontend(&queue);
    frontend.SetDiagnosticHistoryEnabled(false);
    const std::vector<std::uint32_t> words = DrawList(resource);
    TavroGspCommandPacket packet;
    // The third word is the list length in bytes: 12 words give 48. It must agree with the words
    // submitted beside the packet.
    packet.words = {1, 0x00100000, static_cast<std::uint32_t>(words.size() * 4), 0, 0, 0, 0, 0};
    const std::size_t changed_byte = resource == Resource::Geometry ? 0 : 0x40000;
    std::vector<TavroPicaDrawSubmission> drained;
    std::string error;
    // This untimed draw takes the first snapshot, so the hit and compare paths have something to
    // find. Profiling is still off, which keeps its copy out of the counter.
    if (!frontend.SubmitGspCommand(packet, words, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    queue.TakePendingDraws(drained);
    queue.SetRuntimeProfilingEnabled(true);
    for (auto _ : state) {
        if (path == Path::Miss) {
            // The byte wraps from 255 to 0, which still differs from the previous draw. The
            // generation must rise with it, since an unchanged one would be trusted and the new
            // byte overlooked.
            ++guest.bytes[changed_byte];
            ++*guest.generation;
        }
        if (!frontend.SubmitGspCommand(packet, words, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Draining within the loop keeps pending draws from piling up over the iterations, and its
        // cost is part of the measured time.
        queue.TakePendingDraws(drained);
    }
    const TavroPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    const double copied = static_cast<double>(resource == Resource::Geometry ? profile.geometry_snapshot_copied_bytes
                                                                             : profile.texture_snapshot_copied_bytes);
    state.counters["bytes_copied_per_draw"] = benchmark::Counter(copied, benchmark::Counter::kAvgIterations);
}

// Every draw samples an 8 x 8 texture at an address not seen for a full cache's worth of draws, so
// each one misses and evicts; the cost should not grow with the number of cached entries.
void BM_TextureMissAtFullCache(benchmark::State& state) {
    constexpr std::uint32_t kLimit = TavroNativePicaSubmissionQueue::kTextureSnapshotCacheLimit;
    // With twice as many addresses as cache entries, an address comes round again only after 2 *
    // kLimit - 1 other draws, long after it was evicted.
    constexpr std::uint32_t kAddresses = 2 * kLimit;
    constexpr std::uint32_t kTextureBase = kPhysical + 0x40000;
    // Textures start 8 bytes apart and overlap, so the range needs 8 bytes per address plus one
    // whole texture of 8 * 8 * 4 = 256 bytes.
    static_assert(kTextureBase - kPhysical + kAddresses * 8 + 8 * 8 * 4 <= kSize);
    Guest guest;
    TavroNativePicaSubmissionQueue queue(guest.View(), true);
    queue.SetRuntimeProfilingEnabled(false);
    TavroNativePicaFrontend frontend(&queue);
    frontend.SetDiagnosticHistoryEnabled(false);
    std::vector<std::uint32_t> words;
    Write(words, 0x200, kPhysical >> 3);
    Write(words, 0x11D, (kPhysical + 0x80000) >> 3);
    Write(words, 0x80, 1);
    Write(words, 0x82, (8u << 16) | 8u);
    // Index of the value word of the next write, 8 after four writes of two words. It must be
    // taken immediately before that write.
    const std::size_t address_word = words.size();
    Write(words, 0x85, kTextureBase >> 3);
    Write(words, 0x22E, 1);
    TavroGspCommandPacket packet;
    packet.words = {1, 0x00100000, static_cast<std::uint32_t>(words.size() * 4), 0, 0, 0, 0, 0};
    std::vector<TavroPicaDrawSubmission> drained;
    std::string error;
    std::uint32_t next = 0;
    const auto draw = [&] {
        // Each step of 8 bytes raises the register value by one; a smaller step would be lost in
        // the shift and repeat an address. Only this word changes, so the length in the packet
        // stays right.
        words[address_word] = (kTextureBase + (next++ % kAddresses) * 8) >> 3;
        const bool submitted = frontend.SubmitGspCommand(packet, words, &error);
        queue.TakePendingDraws(drained);
        return submitted;
    };
    // Fills the cache with addresses 0 to kLimit - 1. The timed loop goes on from kLimit, so its
    // first draw already misses with the cache full.
    for (std::uint32_t n = 0; n < kLimit; ++n) {
        if (!draw()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        if (!draw()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

BENCHMARK(BM_TextureMissAtFullCache);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, geometry_version_hit, Resource::Geometry, Path::VersionHit);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, geometry_compare, Resource::Geometry, Path::Compare);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, geometry_miss, Resource::Geometry, Path::Miss);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, texture_version_hit, Resource::Texture, Path::VersionHit);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, texture_compare, Resource::Texture, Path::Compare);
BENCHMARK_CAPTURE(BM_DrawThroughFrontendAndQueue, texture_miss, Resource::Texture, Path::Miss);

}  // namespace
