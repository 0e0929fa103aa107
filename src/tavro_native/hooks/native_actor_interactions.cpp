// The actors that bend grass: every actor of the play state's twelve lists with a collision
// cylinder becomes one interactor. Guest memory is only read; a list that cannot be read, loops or
// runs past its count is cut there.

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/hooks/native_actor_visibility_internal.h"

namespace TavroNativeGame {
namespace {

using actor_visibility::kActorBlockOffset;
constexpr std::uint32_t kActorBlockSize = 0x20C;
constexpr std::uint32_t kActorSize = 0x1A4;
constexpr std::uint32_t kListLimit = 255;
constexpr std::uint16_t kHorseId = 0x9A;
constexpr std::uint16_t kRiderId = 0x14;

// Copies the bytes, so the offset needs no alignment. There is no bounds check: offset plus
// sizeof(T) must lie within the buffer that the caller read.
template <typename T>
T At(const std::uint8_t* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The addresses visited in one call, at most twelve lists of 255: a fixed open-addressing table,
// so a call allocates nothing for it.
class VisitedActors {
public:
    // False when the actor was already visited.
    bool Insert(std::uint32_t actor) {
        // The shift by 19 leaves 13 bits, matching the 8192 slots. At most 12 * 255 = 3060
        // addresses go in, so the probe finds an empty slot. Zero marks an empty slot and can't be
        // stored; the caller's loop stops at a zero address first.
        for (std::size_t slot = (actor >> 2) * 2654435761u >> 19 & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
            if (slots_[slot] == actor) return false;
            if (slots_[slot] == 0) {
                slots_[slot] = actor;
                return true;
            }
        }
    }

private:
    static constexpr std::size_t kSlots = 8192;
    // Takes 32 KiB inside the object and is zeroed for each call that gets as far as creating it.
    std::array<std::uint32_t, kSlots> slots_{};
};

}  // namespace

void CollectNativeActorInteractions(const NativeA32Memory& memory, std::uint32_t playState, std::uint64_t frameId,
                                    std::vector<Fast::Tavro::GrassInteractor>& out) {
    // Clearing comes before the early returns, so a failed read gives an empty list rather than
    // last frame's actors. The vector keeps its capacity for reuse.
    out.clear();
    const std::uint32_t blockAddress = playState + kActorBlockOffset;
    // Catches a zero playState, where the sum equals the offset, and a sum that wrapped, which is
    // smaller than the offset.
    if (blockAddress < kActorBlockOffset + 1) return;
    std::array<std::uint8_t, kActorBlockSize> block{};
    if (!memory.ReadBytes(blockAddress, block)) return;
    const bool diagnostics = frameId % 60 == 0 && std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr;

    VisitedActors visited;
    std::array<std::uint8_t, kActorSize> actor{};
    for (std::uint32_t category = 0; category < 12; ++category) {
        const auto count = At<std::uint32_t>(block.data(), 0xC + 8 * category);
        std::uint32_t address = At<std::uint32_t>(block.data(), 0x10 + 8 * category);
        // The count comes from guest memory, so it is capped before it bounds the walk.
        const std::uint32_t limit = count < kListLimit ? count : kListLimit;
        for (std::uint32_t walked = 0; walked < limit && address != 0; ++walked) {
            // The table is shared by all twelve lists, so an actor already met in an earlier list
            // also ends this one.
            if (!visited.Insert(address)) break;
            // The third byte must name the list being walked. A mismatch ends the list, since the
            // next pointer would come from the same doubtful data.
            if (!memory.ReadBytes(address, actor) || actor[2] != category) break;
            const auto id = At<std::uint16_t>(actor.data(), 0);
            const float x = At<float>(actor.data(), 0x28);
            const float y = At<float>(actor.data(), 0x2C);
            const float z = At<float>(actor.data(), 0x30);
            const auto radius = At<std::int16_t>(actor.data(), 0xB0);
            const auto height = At<std::int16_t>(actor.data(), 0xB2);
            const auto shift = At<std::int16_t>(actor.data(), 0xB4);
            const auto update = At<std::uint32_t>(actor.data(), 0x13C);
            const auto draw = At<std::uint32_t>(actor.data(), 0x140);
            if (diagnostics) {
                std::fprintf(stderr,
                             "[grass-actor] frame=%llu address=%08x id=%d category=%u pos=%.2f,%.2f,%.2f radius=%d "
                             "height=%d yshift=%d update=%08x\n",
                             static_cast<unsigned long long>(frameId), address, static_cast<int>(id), category, x, y,
                             z, static_cast<int>(radius), static_cast<int>(height), static_cast<int>(shift), update);
            }
            // Needs both routine pointers and a cylinder with positive size. Actors that fail are
            // skipped, but the walk goes on through their next pointer.
            if (update != 0 && draw != 0 && radius > 0 && height > 0) {
                Fast::Tavro::GrassInteractor interactor;
                interactor.kind = 1;
                if (id == 0) {
                    interactor.kind = 0;
                } else if (id == kHorseId) {
                    interactor.kind = 2;
                } else if (id == kRiderId) {
                    // Starts at 1, so a failed read keeps kind 1; a byte that was read as zero
                    // gives kind 2. The field at 0x1B0 lies past the 0x1A4 bytes already copied
                    // and needs its own read.
                    std::uint8_t mounted = 1;
                    const bool read = memory.ReadBytes(address + 0x1B0, std::span<std::uint8_t>(&mounted, 1));
                    if (read && mounted == 0) interactor.kind = 2;
                }
                // The id occupies the bits above the 32-bit address: id 0x14 at 0x1000 gives
                // 0x1400001000. A different actor at a reused address thus gets a new identity.
                interactor.identity = address | static_cast<std::uint64_t>(id) << 32;
                interactor.context = playState;
                interactor.position = {x, y + static_cast<float>(shift), z};
                // No earlier position is known here, so the interactor starts out without
                // movement.
                interactor.previousPosition = interactor.position;
                interactor.radius = static_cast<float>(radius);
                // Half of the cylinder's height is stored, while the radius is passed on in full.
                interactor.height = static_cast<float>(height) * 0.5f;
                interactor.frame = frameId;
                interactor.discontinuity = 0;
                out.push_back(interactor);
            }
            address = At<std::uint32_t>(actor.data(), 0x130);
        }
    }
}

// Builds a new vector on each call; the overload above lets a per-frame caller reuse one.
std::vector<Fast::Tavro::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory& memory,
                                                                         std::uint32_t playState,
                                                                         std::uint64_t frameId) {
    std::vector<Fast::Tavro::GrassInteractor> out;
    CollectNativeActorInteractions(memory, playState, frameId, out);
    return out;
}

}  // namespace TavroNativeGame
