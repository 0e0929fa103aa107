#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_test/pica_fake_guest.h"

namespace TavroNativeGame {

// Leaves a queue as a state restore would: what the state document carries, without the reader.
struct TavroNativePicaSubmissionQueueTestAccess {
    using Queue = TavroNativePicaSubmissionQueue;

    // Every known colour target becomes invalidated; the caches keep keys and hashes but no bytes.
    static void RestoreInPlace(Queue& queue) {
        std::lock_guard lock(queue.mutex);
        queue.invalidated_color_render_targets.merge(queue.known_color_render_targets);
        queue.known_color_render_targets.clear();
        for (auto& [key, entry] : queue.geometry_snapshot_cache) {
            entry.bytes.reset();
            entry.write_generation = 0;
        }
        for (auto& [key, entry] : queue.texture_snapshot_cache) {
            entry.source_bytes.reset();
            entry.payload_bytes.reset();
            entry.content_identity = 0;
            entry.write_generation = 0;
        }
    }
    // Colour targets a document lists as invalidated.
    static void Invalidate(Queue& queue, std::initializer_list<std::uint32_t> physical_addresses) {
        std::lock_guard lock(queue.mutex);
        queue.invalidated_color_render_targets.insert(physical_addresses);
    }
    static bool RegisterRawCopyProducer(Queue& queue, std::uint64_t completion_id, std::uint64_t after_draw,
                                        std::span<const Queue::RawCopySpan> spans, std::string* error) {
        std::lock_guard lock(queue.mutex);
        return queue.RegisterRawCopyProducer(completion_id, after_draw, spans, error);
    }
};

}  // namespace TavroNativeGame

namespace tavro_queue_test {

using namespace TavroNativeGame;
using QueueAccess = TavroNativePicaSubmissionQueueTestAccess;

using FakeGuest = tavro_test::PicaFakeGuest;

// Physical 0x20000000.. is seen at guest kLinear; kAlias is a second alias of the same bytes when
// the test adds its region.
inline constexpr std::uint32_t kPhysical = 0x20000000;
inline constexpr std::uint32_t kLinear = 0x14000000;
inline constexpr std::uint32_t kAlias = 0x30000000;
inline constexpr std::uint32_t kSize = 0x10000;
// Where a default draw's colour target and texture sit, as the guest sees them and physically.
inline constexpr std::uint32_t kColorGuest = kLinear + 0x8000;
inline constexpr std::uint32_t kColorPhysical = kPhysical + 0x8000;
inline constexpr std::uint32_t kTextureGuest = kLinear + 0x1000;

struct DrawSpec {
    std::uint32_t vertex_physical = kPhysical;  // multiple of 8
    std::uint8_t stride = 8;
    std::uint32_t vertex_count = 3;
    std::uint32_t base_vertex = 0;
    bool indexed = false;
    std::uint32_t index_physical = kPhysical + 0x800;
    std::uint32_t color_physical = kPhysical + 0x8000;
    bool texture = false;
    std::uint32_t texture_physical = kPhysical + 0x1000;
    std::uint16_t texture_size = 8;  // RGBA8, square, one level
};

inline std::unique_ptr<TavroPicaDrawPacket> MakeDraw(const DrawSpec& spec) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    auto& r = packet->registers;
    const std::uint32_t base = spec.vertex_physical & ~7u;
    r[0x200] = base >> 3;
    r[0x203] = 0;
    r[0x205] = (1u << 28) | (std::uint32_t{spec.stride} << 16);
    r[0x227] = (spec.index_physical - base) | 0x80000000u;
    r[0x228] = spec.vertex_count;
    r[0x22A] = spec.base_vertex;
    r[0x11D] = spec.color_physical >> 3;
    packet->indexed = spec.indexed;
    if (spec.texture) {
        r[0x80] = 1;
        r[0x82] = (std::uint32_t{spec.texture_size} << 16) | spec.texture_size;
        r[0x85] = spec.texture_physical >> 3;
        r[0x8E] = 0;
    }
    return packet;
}

}  // namespace tavro_queue_test
