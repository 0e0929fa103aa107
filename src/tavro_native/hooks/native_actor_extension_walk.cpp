// The extension walk: each frame the title's actor lists are walked once to reserve every actor's
// light cost and to choose the culled actors that the presented volume shows; a chosen actor's
// culling is overridden for exactly the time of its draw and restored right after it, so that the
// title's logic keeps seeing its native results.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/hooks/native_actor_visibility_internal.h"

namespace TavroNativeGame {

using namespace actor_visibility;

namespace {

constexpr std::uint32_t kLightPoolSize = 0x4000;
constexpr std::uint32_t kLightPoolBase = 0x5656A0;
constexpr std::uint32_t kLightPoolEnd = 0x5696A0;
constexpr std::uint32_t kLightEntry = 128;
constexpr std::uint32_t kOverflowBase = 0x6100000;
constexpr std::uint32_t kOverflowSize = 0x40000;
constexpr std::uint32_t kOverflowTop = kOverflowBase + kOverflowSize;
// 0x40000 / 128 gives 2048 entries, on top of the 128 that fit in the 0x4000-byte pool.
constexpr std::uint32_t kOverflowEntries = kOverflowSize / kLightEntry;
constexpr std::uint32_t kWalkCallSite = 0x2E2CE0;
constexpr std::uint32_t kDoubleCostDraw = 0x4BF618;
// Up to this address, adding the largest actor offset used here, 0x19E, cannot wrap around 32
// bits.
constexpr std::uint32_t kHighestActor = 0xFFFFFE00;
// Must stay a power of two, because probing wraps with a mask, and must match the shift in SlotOf.
constexpr std::size_t kReservationSlots = 2048;  // twice the most reservations a walk holds

constexpr std::array<std::uint32_t, 6> kUnbudgetedDraws{0x135384, 0x228A34, 0x278B20, 0x37A590, 0x382B1C, 0x3B5290};

// The address sits above the 16 id bits, and StartActorExtensionWalk gets it back with key >> 16.
// Actor 0x1000 with id 0x14 gives 0x10000014. Including the id keeps a retention from passing to a
// different actor at a reused address.
std::uint64_t ActorKey(std::uint32_t actor, std::uint16_t id) {
    return static_cast<std::uint64_t>(actor) << 16 | id;
}

// Multiplicative hashing in 32 bits: the shift by 21 leaves the top 11 bits, which is exactly 0 to
// 2047. Changing the slot count means changing the shift too.
std::size_t SlotOf(std::uint32_t actor) {
    return static_cast<std::size_t>((actor >> 2) * 2654435761u >> 21) & (kReservationSlots - 1);
}

// Slots hold the reservation index plus one, so 0 means empty and ends the linear probe. The probe
// terminates because the walk caps its reservations at half the table. The pointer leads into
// vis.reservations and is valid until that vector is cleared or reallocated.
NativeActorVisibilityReservation* FindReservation(NativeActorVisibilityState& vis, std::uint32_t actor) {
    // A table that ClearActorReservations has not sized yet would be indexed out of bounds.
    if (vis.reservationSlots.size() != kReservationSlots) return nullptr;
    for (std::size_t slot = SlotOf(actor);; slot = (slot + 1) & (kReservationSlots - 1)) {
        const std::uint32_t entry = vis.reservationSlots[slot];
        if (entry == 0) return nullptr;
        NativeActorVisibilityReservation& reservation = vis.reservations[entry - 1];
        if (reservation.actor == actor) return &reservation;
    }
}

// Does not look for duplicates and needs a sized table with a free slot; the walk checks
// FindReservation and the capacity beforehand.
void IndexReservation(NativeActorVisibilityState& vis, std::uint32_t actor, std::size_t index) {
    std::size_t slot = SlotOf(actor);
    while (vis.reservationSlots[slot] != 0) slot = (slot + 1) & (kReservationSlots - 1);
    vis.reservationSlots[slot] = static_cast<std::uint32_t>(index + 1);
}

const NativeActorVisibilityRetention* FindRetention(const NativeActorVisibilityState& vis, std::uint64_t key) {
    for (const NativeActorVisibilityRetention& retention : vis.retained) {
        if (retention.key == key) return &retention;
    }
    return nullptr;
}

// denied restarts with each walk, while budgetDenied is not reset by the code here.
void Refuse(NativeActorVisibilityState& vis) {
    ++vis.budgetDenied;
    ++vis.denied;
}

// Takes the reservation's cost out of the walk's reserve; an underflow makes the walk inconsistent.
void ConsumeCost(NativeActorVisibilityState& vis, NativeActorVisibilityReservation& reservation) {
    if (!reservation.costReserved) return;
    // Cleared before the subtraction, so an actor that reaches both ConsumeActorCost and
    // RestoreDrawnActor is charged once.
    reservation.costReserved = false;
    if (vis.reserved < reservation.cost) {
        vis.walkValid = false;
        return;
    }
    vis.reserved -= reservation.cost;
}

bool IsPowerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Maps the overflow region when it is absent; false (reported once) when it cannot be had.
bool EnsureOverflowRegion(NativeActorVisibilityState& vis) {
    NativeA32Memory& memory = *vis.memory;
    if (memory.IsMapped(kOverflowBase, kOverflowSize)) return true;
    std::string error;
    bool mapped = false;
    // Probes just the first byte, to give a clearer message than a failed mapping would. An
    // overlap further up is left for MapRegion to report.
    if (memory.IsMapped(kOverflowBase, 1)) {
        error = "the address range is partly mapped";
    } else {
        NativeA32MemoryRegionConfig config;
        config.name = "actor_light_overflow";
        config.base = kOverflowBase;
        config.size = kOverflowSize;
        config.writable = true;
        config.executable = false;
        mapped = memory.MapRegion(config, &error);
    }
    if (mapped) return true;
    if (!vis.overflowUnavailable) {
        std::fprintf(stderr, "[actor-visibility] light overflow region unavailable: %s\n", error.c_str());
    }
    vis.overflowUnavailable = true;
    return false;
}

}  // namespace

namespace actor_visibility {

// Both containers must be reset together, since the slots hold indices into the reservations.
void ClearActorReservations(NativeActorVisibilityState& vis) {
    vis.reservations.clear();
    vis.reservationSlots.assign(kReservationSlots, 0);
}

bool HasUnbudgetedDraw(std::uint32_t routine) {
    return std::find(kUnbudgetedDraws.begin(), kUnbudgetedDraws.end(), routine) != kUnbudgetedDraws.end();
}

// The header's fourth word is a pointer that moves down from the top, so the distance from the top
// gives the entries used. 0x569620 in the pool means 1; 0x613FF80 in the overflow region means 128
// + 1 = 129. An unexpected header, or a pointer off the 128-byte grid, returns false and leaves
// `used` unchanged.
bool ReadLightUsage(MemoryBus& bus, std::uint32_t header, std::uint32_t& used) {
    if (header == 0) return false;
    std::array<std::uint32_t, 4> words{};
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (!bus.Read32(header + 4 * i, &words[i])) return false;
    }
    if (words[0] != kLightPoolSize || words[1] != kLightPoolBase || words[2] != kLightPoolBase) return false;
    const std::uint32_t p = words[3];
    if (p >= kOverflowBase && p <= kOverflowTop) {
        if ((kOverflowTop - p) % kLightEntry != 0) return false;
        used = 128 + (kOverflowTop - p) / kLightEntry;
        return true;
    }
    if (p >= kLightPoolBase && p <= kLightPoolEnd) {
        if ((kLightPoolEnd - p) % kLightEntry != 0) return false;
        used = (kLightPoolEnd - p) / kLightEntry;
        return true;
    }
    return false;
}

void RestoreNativeCulling(MemoryBus& bus, NativeActorVisibilityReservation& reservation) {
    if (!reservation.applied) return;
    std::uint8_t fadeNow = 0;
    // The fade byte as the draw left it is picked up before the native value overwrites it;
    // EndActorExtensionWalk carries it into the next walk.
    if (bus.Read8(reservation.actor + 0x19E, &fadeNow)) reservation.retainedValue = fadeNow;
    std::uint32_t flags = 0;
    if (bus.Read32(reservation.actor + 4, &flags)) {
        // Bit 0x40 is rebuilt from the native fade, set exactly when that fade is nonzero, so
        // whatever the overridden draw left there is dropped.
        flags = (flags & ~0x40u) | (reservation.fade != 0 ? 0x40u : 0u);
        (void)bus.Write32(reservation.actor + 4, flags);
        (void)bus.Write8(reservation.actor + 0x120, reservation.savedCullClass);
        (void)bus.Write8(reservation.actor + 0x19E, reservation.fade);
        if (!reservation.keepCompanion) (void)bus.Write8(reservation.actor + 0x121, 0);
    }
    reservation.applied = false;
}

// Grants the override to an actor that the walk selected, whose cost is still reserved and whose
// light use fits the budget. Any other actor is counted as refused and its memory is left
// untouched. The native results are stored in the reservation first, because RestoreNativeCulling
// writes them back after the draw.
void ApplyBudgetedCulling(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis, std::uint8_t cullByte) {
    const std::uint32_t actor = state.r[4];
    NativeActorVisibilityReservation* reservation = vis.walkActive ? FindReservation(vis, actor) : nullptr;
    std::uint32_t used = 0;
    // The order matters: the null test guards the dereferences, and `used` is filled by
    // ReadLightUsage before the budget test reads it. vis.reserved still contains this actor's own
    // cost.
    if (!reservation || !vis.walkValid || !reservation->costReserved || !reservation->selected ||
        !ReadLightUsage(bus, vis.lightPool, used) ||
        !ActorLightBudgetAllows(used, vis.reserved, vis.memory != nullptr && !vis.overflowUnavailable)) {
        Refuse(vis);
        return;
    }
    std::uint8_t fadeByte = 0;
    std::uint32_t flags = 0;
    std::uint32_t pending = 0;
    std::uint32_t draw = 0;
    // The reserved cost was derived from the draw routine seen by the walk. If the routine has
    // changed since, the reserve can't be relied on, so the walk is invalidated and later actors
    // are refused as well.
    if (!bus.Read8(actor + 0x19E, &fadeByte) || !bus.Read32(actor + 4, &flags) || !bus.Read32(actor + 0x134, &pending) ||
        !bus.Read32(actor + 0x140, &draw) || draw != reservation->drawRoutine || HasUnbudgetedDraw(draw)) {
        vis.walkValid = false;
        Refuse(vis);
        return;
    }
    reservation->savedCullClass = cullByte;
    reservation->fade = NativeCulledActorFade(static_cast<ActorCullingClass>(cullByte), fadeByte);
    reservation->keepCompanion = pending == 0 && draw != 0 && ((flags & 0x20u) != 0 || reservation->fade != 0);
    // Nothing has been changed in guest memory when this write fails, so `applied` stays false and
    // there is nothing to restore.
    if (!bus.Write8(actor + 0x120, 0)) return;
    // The drawn fade goes one step below the native one unless the retained value is higher. With
    // a fade byte of 10 beyond the forward limit, the native fade is 9 and the draw sees 8, or the
    // retained value if that is larger.
    const std::uint8_t fadeOut = reservation->fade > 0 ? static_cast<std::uint8_t>(reservation->fade - 1) : 0;
    (void)bus.Write8(actor + 0x19E, std::max(reservation->retainedValue, fadeOut));
    reservation->retain = true;
    reservation->applied = true;
    state.r[0] = 1;
    state.r[1] = 2;
    ++vis.extended;
}

// Reserves a cost for each listed actor, then selects among those that are culled natively but
// visible in the presented volume. walkValid is set at the very end, so every early return leaves
// a walk that is active but invalid: overrides are refused, while cost tracking and
// EndActorExtensionWalk still run.
void StartActorExtensionWalk(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis) {
    vis.walkActive = vis.extendedDrawDistance;
    vis.walkValid = false;
    ClearActorReservations(vis);
    vis.candidates.clear();
    vis.denied = 0;
    vis.reserved = 0;
    vis.pendingRestoreActor = 0;
    if (!vis.extendedDrawDistance) {
        // With the feature off, old fades are dropped so that they don't reappear when it is
        // turned on again.
        vis.retained.clear();
        return;
    }
    const std::uint32_t playState = state.r[0];
    const std::uint32_t block = state.r[1];
    // Both the return address and the relation between the two arguments must match before guest
    // memory is read through them.
    if (state.r[14] != kWalkCallSite || block != playState + kActorBlockOffset) return;

    if (!bus.Read32(playState, &vis.lightPool)) return;
    std::uint32_t used = 0;
    if (!ReadLightUsage(bus, vis.lightPool, used)) return;
    vis.lights = used;
    vis.peak = std::max(vis.peak, used);
    std::array<float, 16> m{};
    for (std::uint32_t i = 0; i < m.size(); ++i) {
        if (!ReadF32(bus, playState + kCameraMatrixOffset + 4 * i, m[i])) return;
    }

    // Reserving the full capacity up front lets the pushes below run without reallocating, in this
    // walk and in later ones.
    if (vis.reservations.capacity() < kMaxActorReservations) vis.reservations.reserve(kMaxActorReservations);
    if (vis.candidates.capacity() < kMaxActorReservations) vis.candidates.reserve(kMaxActorReservations);

    for (std::uint32_t list = 0; list < 12; ++list) {
        std::uint32_t actor = 0;
        if (!bus.Read32(block + 0x10 + 8 * list, &actor)) return;
        while (actor != 0) {
            if (actor > kHighestActor || vis.reservations.size() >= kMaxActorReservations ||
                FindReservation(vis, actor) != nullptr) {
                return;  // out of range, too many, or a cycle: no selection this frame
            }
            std::uint16_t id = 0;
            std::uint32_t draw = 0;
            std::uint32_t pending = 0;
            std::uint32_t next = 0;
            // One unreadable actor, or one with an unbudgeted draw, ends the whole selection,
            // because the total reserve would then be incomplete.
            if (!bus.Read16(actor, &id) || !bus.Read32(actor + 0x140, &draw) || !bus.Read32(actor + 0x134, &pending) ||
                !bus.Read32(actor + 0x130, &next) || HasUnbudgetedDraw(draw)) {
                return;
            }
            NativeActorVisibilityReservation reservation;
            reservation.actor = actor;
            reservation.drawRoutine = draw;
            reservation.actorId = id;
            // Costs are in light entries, the same unit that ReadLightUsage returns.
            reservation.cost = id == 0 || draw == kDoubleCostDraw ? 2 : 1;
            reservation.costReserved = true;
            const std::uint64_t key = ActorKey(actor, id);
            const NativeActorVisibilityRetention* retention = FindRetention(vis, key);
            if (retention) reservation.retainedValue = retention->retainedValue;
            // The index is taken before the push, when size() is still the position that the new
            // reservation will get.
            IndexReservation(vis, actor, vis.reservations.size());
            vis.reservations.push_back(reservation);
            vis.reserved += reservation.cost;

            float p[3]{};
            ActorCullingSample sample;
            // Runs after the cost is reserved, so an actor that fails these tests or reads still
            // counts against the budget; it just can't become a candidate.
            if (pending == 0 && draw != 0 && id != kExcludedActorId && ReadF32(bus, actor + 0x28, p[0]) &&
                ReadF32(bus, actor + 0x2C, p[1]) && ReadF32(bus, actor + 0x30, p[2]) &&
                ReadF32(bus, actor + 0xFC, sample.forward) && ReadF32(bus, actor + 0x100, sample.radius) &&
                ReadF32(bus, actor + 0x104, sample.downward)) {
                // Multiplies one row of the 4x4 matrix by (position, 1). The sample takes the
                // third row negated as its z.
                auto row = [&](int r) { return m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]; };
                sample.x = row(0);
                sample.y = row(1);
                sample.z = -row(2);
                sample.w = row(3);
                // Actors that the native test already shows need no override, and those outside
                // the presented volume would not be seen.
                if (ClassifyNativeActorCulling(sample) != ActorCullingClass::Visible &&
                    ClassifyExtendedActorCulling(sample, vis.presentedVolume) == ActorCullingClass::Visible) {
                    ActorExtensionCandidate candidate;
                    candidate.key = key;
                    // The squared distance in the transformed space; no square root is needed,
                    // since the scores are just compared.
                    candidate.score = sample.x * sample.x + sample.y * sample.y + sample.z * sample.z;
                    candidate.retained = retention != nullptr;
                    vis.candidates.push_back(candidate);
                }
            }
            actor = next;
        }
    }

    // Selection sets flags on the candidates in place, and the loop below copies them to the
    // reservations, where ApplyBudgetedCulling looks.
    SelectActorExtensions(vis.candidates);
    for (const ActorExtensionCandidate& candidate : vis.candidates) {
        if (!candidate.selected) continue;
        if (NativeActorVisibilityReservation* reservation =
                FindReservation(vis, static_cast<std::uint32_t>(candidate.key >> 16))) {
            reservation->selected = true;
        }
    }
    vis.walkValid = true;
}

void ObserveActorLightPool(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis) {
    const std::uint32_t header = state.r[1];
    std::uint32_t size = 0;
    std::uint32_t base = 0;
    std::uint32_t p = 0;
    if (vis.extendedDrawDistance && header != 0 && vis.memory && bus.Read32(header, &size) &&
        bus.Read32(header + 4, &base) && bus.Read32(header + 0xC, &p) && size == kLightPoolSize &&
        base == kLightPoolBase) {
        // Less than one entry is left below the pointer in either area. At 0x5656A0 the pool is
        // full, so the pointer moves to 0x6140000, which ReadLightUsage then counts as 128.
        const bool inPool = p >= kLightPoolBase && p < kLightPoolBase + kLightEntry;
        const bool inOverflow = p >= kOverflowBase && p < kOverflowBase + kLightEntry;
        // An exhausted region restarts at its top. Within one frame's budget that never reaches the
        // frame's own lights: the pool and the region hold more entries than the budget allows.
        if ((inPool || inOverflow) && EnsureOverflowRegion(vis) && bus.Write32(header + 0xC, kOverflowTop)) {
            if (inPool) ++vis.overflow;
            if (inOverflow) ++vis.wraps;
        }
    }
    std::uint32_t used = 0;
    if (ReadLightUsage(bus, header, used)) {
        // Adds one to the entries that the header shows as used, after any redirection above. A
        // pool that was just exhausted therefore reports 129.
        vis.lights = used + 1;
        vis.peak = std::max(vis.peak, vis.lights);
    }
}

void ObserveActorLightFrame(NativeActorVisibilityState& vis) {
    vis.previous = vis.lights;
    vis.lights = 0;
    ++vis.epoch;
}

void ConsumeActorCost(GuestState& state, NativeActorVisibilityState& vis) {
    if (!vis.walkActive) return;
    const std::uint32_t actor = state.r[1];
    if (NativeActorVisibilityReservation* reservation = FindReservation(vis, actor)) {
        ConsumeCost(vis, *reservation);
    } else {
        // A draw for an actor that the walk did not reserve means the lists and the reserve
        // disagree, so no further overrides are granted.
        vis.walkValid = false;
    }
    // For calls returning to this address the restore is left to RestorePendingActor, which has no
    // actor argument and finds it here.
    if (state.r[14] == 0x461D2C) vis.pendingRestoreActor = actor;
}

void RestoreDrawnActor(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis) {
    if (!vis.walkActive) return;
    NativeActorVisibilityReservation* reservation = FindReservation(vis, state.r[4]);
    if (!reservation) {
        vis.walkValid = false;
        return;
    }
    // The same routine may be reached with another argument; the override and the reserved cost
    // then stay in place.
    if (state.r[5] != vis.drawArgument) return;
    ConsumeCost(vis, *reservation);
    RestoreNativeCulling(bus, *reservation);
}

void RestorePendingActor(MemoryBus& bus, NativeActorVisibilityState& vis) {
    if (vis.walkActive && vis.pendingRestoreActor != 0) {
        if (NativeActorVisibilityReservation* reservation = FindReservation(vis, vis.pendingRestoreActor)) {
            RestoreNativeCulling(bus, *reservation);
        }
    }
    // Cleared even when nothing was restored, so that a later call can't act on a stale address.
    vis.pendingRestoreActor = 0;
}

// Undoes overrides that are still applied, rebuilds the retained fades for the next walk and
// closes the walk. The reservations themselves stay until the next start, but the cleared
// walkActive keeps the other functions from using them.
void EndActorExtensionWalk(MemoryBus& bus, NativeActorVisibilityState& vis) {
    if (!vis.walkActive) return;
    vis.retained.clear();
    for (NativeActorVisibilityReservation& reservation : vis.reservations) {
        // Must come before the push below, because restoring refreshes retainedValue from guest
        // memory.
        RestoreNativeCulling(bus, reservation);
        if (reservation.retain) {
            vis.retained.push_back({ActorKey(reservation.actor, reservation.actorId), reservation.retainedValue});
        }
    }
    if (!vis.walkValid) ++vis.invalidWalks;
    if (!vis.walkValid || vis.denied != 0) {
        ++vis.limitedWalks;
        // Reports the 1st, 2nd, 4th, 8th and so on limited walk, which keeps a lasting shortage
        // from flooding the log.
        if (IsPowerOfTwo(vis.limitedWalks)) {
            std::fprintf(stderr,
                         "CORVANE_ACTOR_VISIBILITY_BUDGET walks=%llu epoch=%llu denied=%u valid=%u lights=%u "
                         "previous=%u peak=%u budget=%u reserve=%u retained=%zu\n",
                         static_cast<unsigned long long>(vis.limitedWalks),
                         static_cast<unsigned long long>(vis.epoch), vis.denied, vis.walkValid ? 1u : 0u, vis.lights,
                         vis.previous, vis.peak, kActorLightBudget, kActorLightReserve, vis.retained.size());
        }
    }
    vis.walkActive = false;
    vis.walkValid = false;
    vis.reserved = 0;
}

}  // namespace actor_visibility

void SelectActorExtensions(std::span<ActorExtensionCandidate> candidates) {
    // The first 32 in order, kept sorted by insertion: no allocation, each candidate touched once.
    std::array<ActorExtensionCandidate*, kMaxActorExtensions> best{};
    std::size_t count = 0;
    // Retained actors come first, so a choice tends to persist between frames; then the nearer one
    // wins. The key breaks ties, so equal scores do not depend on list order.
    auto before = [](const ActorExtensionCandidate* a, const ActorExtensionCandidate* b) {
        if (a->retained != b->retained) return a->retained;
        if (a->score != b->score) return a->score < b->score;
        return a->key < b->key;
    };
    for (ActorExtensionCandidate& candidate : candidates) {
        candidate.selected = false;
        // NaN would break the ordering that the insertion relies on, so such candidates are
        // dropped before any comparison.
        if (!std::isfinite(candidate.score) || candidate.score < 0.0f) continue;
        if (count == best.size() && !before(&candidate, best[count - 1])) continue;
        // While there is room the list grows by one; once full, the last and worst entry is
        // overwritten as better ones shift down.
        std::size_t at = count < best.size() ? count++ : count - 1;
        while (at > 0 && before(&candidate, best[at - 1])) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = &candidate;
    }
    for (std::size_t i = 0; i < count; ++i) best[i]->selected = true;
}

bool ActorLightBudgetAllows(std::uint32_t used, std::uint32_t reserved, bool overflowAvailable) {
    const std::uint32_t limit = kActorLightBudget - kActorLightReserve + (overflowAvailable ? kOverflowEntries : 0);
    // The first test keeps limit - used from wrapping. With a limit of 100 and 90 used, a reserve
    // of 10 passes and 11 fails; with 101 used the first test already refuses.
    return used <= limit && reserved <= limit - used;
}

// Gives the fade that the native culling would leave: one step less beyond the forward limit, zero
// for the other classes. 5 becomes 4, and 0 stays 0 instead of wrapping to 255.
std::uint8_t NativeCulledActorFade(ActorCullingClass cullingClass, std::uint8_t fade) {
    return cullingClass == ActorCullingClass::BeyondForward && fade > 0 ? static_cast<std::uint8_t>(fade - 1) : 0;
}

// True while some override is still in guest memory, so the fields read there are not the native
// ones.
bool NativeActorVisibilityHasPendingRestore(const NativeActorVisibilityState& vis) {
    return std::any_of(vis.reservations.begin(), vis.reservations.end(),
                       [](const NativeActorVisibilityReservation& r) { return r.applied; });
}

}  // namespace TavroNativeGame
