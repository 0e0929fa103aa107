/*
 * Adjusts the title's actor culling at a fixed set of guest program counters. The dispatcher
 * switches on the pc; each handler reads guest registers and memory, then changes a register, an
 * actor field or a distance word, and the title's own block carries on with the new value. The
 * walk start caches the presented volume in the shared state, and the culling decision later tests
 * rejected actors against it. The light, cost and restore hooks are passed straight to the
 * extension walk, which keeps its bookkeeping in the same state.
 */
#include "tavro_native/hooks/native_actor_visibility.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/native_actor_visibility_internal.h"
#include "tavro_native/scene/perspective_fov.h"

namespace TavroNativeGame {

using namespace actor_visibility;

namespace {

// Keep this ascending: the dispatcher takes the first and last entries as a quick range check, so
// a smaller or larger pc never reaches its switch. A new hook needs both an entry here and a case
// there.
constexpr std::array<std::uint32_t, 16> kHookPcs{
    0x1B5FE0, 0x1B60E8, 0x2D5F68, 0x341CD8, 0x34E854, 0x35BFB4, 0x3AEF48, 0x3B30AC,
    0x3BC5DC, 0x3CC298, 0x41633C, 0x461904, 0x461AC4, 0x461BBC, 0x461D2C, 0x461EC8,
};

// Native values of six guest words. The first five lie one after another at kBreloDistanceTable,
// the last at kBreloLastDistance.
constexpr std::array<float, 6> kBreloNativeDistances{1600.0f, 1600.0f, 1000.0f, 1000.0f, 1000.0f, 40.0f};
constexpr std::uint32_t kBreloDistanceTable = 0x5354B8;
constexpr std::uint32_t kBreloLastDistance = 0x3CC430;
constexpr std::uint32_t kBrelo3FarDistance = 0x3AF234;
constexpr std::uint32_t kBrelo3NearDistance = 0x3B3274;

bool AllFinite(const ActorCullingSample& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.w) &&
           std::isfinite(s.forward) && std::isfinite(s.radius) && std::isfinite(s.downward);
}

// NaN, infinity and anything below 1 become 1, so a scale can widen the title's volume but not
// shrink it.
float AtLeastOne(float value) { return std::isfinite(value) && value >= 1.0f ? value : 1.0f; }

// The title's rule with the forward limit and the side and vertical bounds as parameters.
ActorCullingClass Classify(const ActorCullingSample& s, float forward, float side, float vertical) {
    // Comparisons with NaN are false, so without this check a NaN sample would pass all the
    // rejections below and come out Visible.
    if (!AllFinite(s)) return ActorCullingClass::Culled;
    // Tested before the sides, so an actor that is both too far and off to the side reports
    // BeyondForward.
    if (s.z >= forward + s.radius) return ActorCullingClass::BeyondForward;
    if (s.z <= -s.radius) return ActorCullingClass::Culled;
    // A w below 1, zero and negatives included, gives k = 1 and avoids a bad division. With w = 4,
    // x = 5 and radius 1 the near edge lies at (5 - 1) / 4 = 1: rejected for side 1, kept for side
    // 1.5.
    const float k = s.w < 1.0f ? 1.0f : 1.0f / s.w;
    if ((std::fabs(s.x) - s.radius) * k >= side) return ActorCullingClass::Culled;
    if ((s.downward + s.y) * k <= -vertical) return ActorCullingClass::Culled;
    if ((s.y - s.radius) * k >= vertical) return ActorCullingClass::Culled;
    return ActorCullingClass::Visible;
}

bool Widened(const ActorCullingVolume& v) { return v.forward > 1.0f || v.horizontal > 1.0f || v.vertical > 1.0f; }

// The flag is shared by both distance groups, so one foreign word silences later warnings for this
// state, whichever group they come from.
void WarnDistance(NativeActorVisibilityState& vis, const char* kind, std::uint32_t found, std::uint32_t address) {
    if (vis.distanceWarned) return;
    std::fprintf(stderr, "[actor-visibility] %s distance %08x at %08x is not the EUR value\n", kind, found, address);
    vis.distanceWarned = true;
}

bool WriteHostWord(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    return memory.WriteHostBytes(address, std::bit_cast<std::array<std::uint8_t, 4>>(value));
}

// Brings one distance word to `factor` times its native value; false when the word is foreign or
// unreadable, so the caller leaves the remaining words alone.
bool ScaleDistanceWord(MemoryBus& bus, NativeActorVisibilityState& vis, const char* kind, std::uint32_t address,
                       float native, float alternate, float factor) {
    std::uint32_t word = 0;
    if (!bus.Read32(address, &word)) return false;
    // Words are compared as bit patterns, so a value counts as native only when it matches
    // exactly.
    const std::uint32_t wanted = std::bit_cast<std::uint32_t>(native * factor);
    if (word == wanted) return true;
    // Both values this hook can leave behind are accepted, which lets a word swing back and forth
    // as the gate opens and closes. For native 1600 and alternate 5 these are 1600 and 8000.
    if (word == std::bit_cast<std::uint32_t>(native) || word == std::bit_cast<std::uint32_t>(native * alternate)) {
        (void)WriteHostWord(*vis.memory, address, wanted);
        // True means the word was recognised, not that the write took; a word left unchanged is
        // tried again on the next call.
        return true;
    }
    WarnDistance(vis, kind, word, address);
    return false;
}

void ApplyBreloDistanceTable(MemoryBus& bus, NativeActorVisibilityState& vis) {
    if (!vis.memory) return;
    // A closed gate still runs the loop with factor 1, which puts the native values back after an
    // earlier extension.
    const float factor = ExtensionGateOpen(bus, vis) ? 5.0f : 1.0f;
    for (std::uint32_t i = 0; i < kBreloNativeDistances.size(); ++i) {
        const std::uint32_t address = i < 5 ? kBreloDistanceTable + 4 * i : kBreloLastDistance;
        if (!ScaleDistanceWord(bus, vis, "Brelo", address, kBreloNativeDistances[i], 5.0f, factor)) return;
    }
}

void ApplyBrelo3DistancePair(MemoryBus& bus, NativeActorVisibilityState& vis) {
    if (!vis.memory) return;
    // The factor is the square of the 5 used for the Brelo words, as the native values are squares
    // themselves: 1450 * 1450 = 2102500 and 1150 * 1150 = 1322500.
    const float factor = ExtensionGateOpen(bus, vis) ? 25.0f : 1.0f;
    if (!ScaleDistanceWord(bus, vis, "Brelo3", kBrelo3FarDistance, 2102500.0f, 25.0f, factor)) return;
    (void)ScaleDistanceWord(bus, vis, "Brelo3", kBrelo3NearDistance, 1322500.0f, 25.0f, factor);
}

void ApplyBrelo2DistanceScalar(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis) {
    const std::uint32_t actor = state.r[0];
    float g = 0.0f;
    float i = 0.0f;
    float j = 0.0f;
    // Just 1 and 4 count as native values. Another value, such as a 25 written by an earlier run,
    // is left alone, so the scaling does not build on itself.
    if (!ReadF32(bus, actor + 0x1DC, g) || (g != 1.0f && g != 4.0f)) return;
    if (!ReadF32(bus, actor + 0xEC, i) || !ReadF32(bus, actor + 0xF4, j)) return;
    const float k = PresentedVolume(bus, vis, state.r[1]).horizontal;
    const float h = Brelo2DistanceScalar(g, i, j, k, ExtensionGateOpen(bus, vis));
    if (std::isfinite(h) && h != g) (void)bus.Write32(actor + 0x1DC, std::bit_cast<std::uint32_t>(h));
}

void ApplyExtraVisibilityTest(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis) {
    if (state.r[0] != 0 || !vis.extendedDrawDistance || !ExtensionGateOpen(bus, vis)) return;
    ActorCullingSample sample;
    float w = 0.0f;
    // Written as !(w > 0) so that a NaN is turned away together with zero and negatives before the
    // division.
    if (!ReadCullingSample(bus, state.r[4], sample) || !ReadF32(bus, state.r[4] + 0xF8, w) || !(w > 0.0f)) return;
    // Classify inverts sample.w again, so here the stored field itself becomes the scale, capped
    // at 1: a stored 0.5 gives sample.w 2 and k 0.5, a stored 4 gives 0.25 and k 1.
    sample.w = 1.0f / w;
    const ActorCullingVolume volume = PresentedVolume(bus, vis, state.r[11] - 0x2000);
    if (ClassifyExtendedActorCulling(sample, volume) == ActorCullingClass::Visible) state.r[0] = 1;
}

void ApplyCullingDecision(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis) {
    // Recorded before the early return, so it is up to date for actors the title itself accepts as
    // well.
    vis.drawArgument = state.r[5];
    if (state.r[0] != 0) {
        ++vis.visible;
        return;
    }
    ++vis.culled;
    // The volume cached at the walk start spares reading the camera matrix again for each rejected
    // actor. Until a walk has started, or after a state load, it is computed from r7.
    const ActorCullingVolume volume =
        vis.presentedVolumeValid ? vis.presentedVolume : PresentedVolume(bus, vis, state.r[7] - 0x2000);
    if (vis.diagnostics && vis.culled % 4096 == 1) {
        std::fprintf(stderr,
                     "[actor-visibility] presented=%.4f,%.4f visible=%llu culled=%llu extended=%llu "
                     "budget_denied=%llu limited_walks=%llu invalid_walks=%llu lights=%u previous=%u peak=%u "
                     "overflow=%llu wraps=%llu\n",
                     volume.horizontal, volume.vertical, static_cast<unsigned long long>(vis.visible),
                     static_cast<unsigned long long>(vis.culled), static_cast<unsigned long long>(vis.extended),
                     static_cast<unsigned long long>(vis.budgetDenied),
                     static_cast<unsigned long long>(vis.limitedWalks),
                     static_cast<unsigned long long>(vis.invalidWalks), vis.lights, vis.previous, vis.peak,
                     static_cast<unsigned long long>(vis.overflow), static_cast<unsigned long long>(vis.wraps));
    }
    // With all scales at 1 the title's rejection stands, and no actor fields need to be read.
    if (!Widened(volume)) return;
    const std::uint32_t actor = state.r[4];
    std::uint16_t id = 0;
    std::uint8_t cullByte = 0;
    ActorCullingSample sample;
    if (!bus.Read16(actor, &id) || id == kExcludedActorId) return;
    if (!ReadCullingSample(bus, actor, sample) || !bus.Read8(actor + 0x120, &cullByte)) return;
    const ActorCullingClass c = ClassifyExtendedActorCulling(sample, volume);
    // With the extended distance on, the cull byte is not written here: a visible actor goes to
    // the budgeted path together with its present byte, and the others stay rejected.
    if (vis.extendedDrawDistance) {
        if (c == ActorCullingClass::Visible) ApplyBudgetedCulling(state, bus, vis, cullByte);
        return;
    }
    const auto value = static_cast<std::uint8_t>(c);
    // The byte is written before r0 is changed, so a failed write leaves the title's rejection
    // whole. It is also updated when the actor stays rejected but its class differs, for example
    // from 2 to 1.
    if (value != cullByte && !bus.Write8(actor + 0x120, value)) return;
    if (c == ActorCullingClass::Visible) {
        state.r[0] = 1;
        ++vis.extended;
    }
}

void ZeroS0(GuestState& state) { state.vfp[0] = 0; }

}  // namespace

namespace actor_visibility {

// Reading stops at the first failure and leaves the sample partly filled; callers must drop it
// when this returns false.
bool ReadCullingSample(MemoryBus& bus, std::uint32_t actor, ActorCullingSample& s) {
    return ReadF32(bus, actor + 0xEC, s.x) && ReadF32(bus, actor + 0xF0, s.y) && ReadF32(bus, actor + 0xF4, s.z) &&
           ReadF32(bus, actor + 0xF8, s.w) && ReadF32(bus, actor + 0xFC, s.forward) &&
           ReadF32(bus, actor + 0x100, s.radius) && ReadF32(bus, actor + 0x104, s.downward);
}

// A null play state, a failed read or a degenerate matrix returns early with horizontal and
// vertical at 1. The forward scale is set first and holds in those cases too.
ActorCullingVolume PresentedVolume(MemoryBus& bus, const NativeActorVisibilityState& vis, std::uint32_t playState) {
    ActorCullingVolume volume;
    volume.forward = vis.extendedDrawDistance ? 5.0f : 1.0f;
    if (playState == 0) return volume;
    std::array<float, 8> m{};
    for (std::uint32_t i = 0; i < m.size(); ++i) {
        if (!ReadF32(bus, playState + kCameraMatrixOffset + 4 * i, m[i])) return volume;
    }
    // The length of the first three elements of a matrix row serves as the projection scale, and
    // its reciprocal as the half extent at near plane 1: a length of 2 gives top 0.5 and bottom
    // -0.5.
    const float l0 = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float l1 = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    if (!std::isfinite(l0) || !std::isfinite(l1) || !(l0 > 0.000001f) || !(l1 > 0.000001f)) return volume;
    Fast::Tavro::PerspectiveFovInput input;
    input.left = -1.0f / l0;
    input.right = 1.0f / l0;
    input.bottom = -1.0f / l1;
    input.top = 1.0f / l1;
    input.nearPlane = 1.0f;
    input.farPlane = 2.0f;
    input.verticalFovScale = vis.fovMultiplier;
    input.policyWidth = vis.nativeAspect;
    input.policyHeight = vis.outputAspect;
    input.horizontalScale = vis.horizontalExpansion;
    input.verticalScale = vis.verticalExpansion;
    input.policyAspect = vis.outputAspect;
    // The shift binds tighter than the or, so aspectExtension fills the low byte and
    // outputAspectValid starts at bit 8; 1 and 1 give 0x101.
    input.policyFlags = static_cast<std::uint16_t>(vis.aspectExtension | vis.outputAspectValid << 8);
    input.enabled = true;
    const Fast::Tavro::PerspectiveFovResult result = Fast::Tavro::ResolvePerspectiveFov(input);
    volume.horizontal = result.horizontalFactor;
    volume.vertical = result.verticalFactor;
    return volume;
}

bool ExtensionGateOpen(MemoryBus& bus, const NativeActorVisibilityState& vis) {
    if (!vis.extendedDrawDistance) return false;
    std::uint32_t playState = 0;
    std::uint8_t total = 0;
    // A failed read or a null play state closes the gate, and the distance words then go back to
    // their native values.
    if (!bus.Read32(kPlayStatePointer, &playState) || playState == 0) return false;
    return bus.Read8(playState + kActorTotalOffset, &total) && total <= 164;
}

}  // namespace actor_visibility

std::span<const std::uint32_t> NativeActorVisibilityHookPcs() { return kHookPcs; }

bool ApplyNativeActorVisibilityHook(std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                    NativeActorVisibilityState& vis) {
    if (pc < kHookPcs.front() || pc > kHookPcs.back()) return false;
    switch (pc) {
        case 0x1B5FE0:
        case 0x1B60E8:
            // True is returned even with the option off: the result says that the pc is a hook,
            // not that something was changed.
            if (vis.extendedDrawDistance) ZeroS0(state);
            return true;
        case 0x341CD8: {
            std::uint16_t id = 0;
            if (vis.extendedDrawDistance && bus.Read16(state.r[4], &id) && (id == 0x16D || id == 0x146)) {
                ZeroS0(state);
            }
            return true;
        }
        case 0x34E854:
            ApplyExtraVisibilityTest(state, bus, vis);
            return true;
        case 0x3AEF48:
        case 0x3B30AC:
            ApplyBrelo2DistanceScalar(state, bus, vis);
            return true;
        case 0x3BC5DC:
        case 0x3CC298:
            ApplyBreloDistanceTable(bus, vis);
            return true;
        case 0x461904:
            // The volume must be cached before the culling decisions of this walk, which test
            // their actors against it.
            vis.presentedVolume = PresentedVolume(bus, vis, state.r[0]);
            vis.presentedVolumeValid = true;
            ApplyBrelo3DistancePair(bus, vis);
            StartActorExtensionWalk(state, bus, vis);
            return true;
        case 0x461AC4:
            ApplyCullingDecision(state, bus, vis);
            return true;
        case 0x35BFB4:
            ObserveActorLightPool(state, bus, vis);
            return true;
        case 0x41633C:
            ObserveActorLightFrame(vis);
            return true;
        case 0x2D5F68:
            ConsumeActorCost(state, vis);
            return true;
        case 0x461BBC:
            RestoreDrawnActor(state, bus, vis);
            return true;
        case 0x461D2C:
            RestorePendingActor(bus, vis);
            return true;
        case 0x461EC8:
            EndActorExtensionWalk(bus, vis);
            return true;
        default:
            return false;
    }
}

// Drops the walk, the light accounting and the cached volume, while settings and running totals
// stay. A pending restore is forgotten, not written back, because guest memory now comes from the
// loaded state.
void ResetNativeActorVisibilityAfterStateLoad(NativeActorVisibilityState& vis) {
    vis.presentedVolumeValid = false;
    vis.epoch = 0;
    vis.lights = 0;
    vis.previous = 0;
    vis.denied = 0;
    vis.reserved = 0;
    vis.lightPool = 0;
    vis.drawArgument = 0;
    vis.pendingRestoreActor = 0;
    vis.walkActive = false;
    vis.walkValid = false;
    ClearActorReservations(vis);
    vis.retained.clear();
}

ActorCullingClass ClassifyNativeActorCulling(const ActorCullingSample& sample) {
    return Classify(sample, sample.forward, 1.0f, 1.0f);
}

ActorCullingClass ClassifyExtendedActorCulling(const ActorCullingSample& sample, const ActorCullingVolume& volume) {
    const float forwardScale = AtLeastOne(volume.forward);
    float forward = sample.forward;
    if (forwardScale > 1.0f) {
        // Limits below 500 gain 1000 before scaling: at scale 5, 400 becomes 7000 and 600 becomes
        // 3000. The fmax keeps a negative limit from ending up below its native value.
        forward = std::fmax(sample.forward, (sample.forward + (sample.forward < 500.0f ? 1000.0f : 0.0f)) * forwardScale);
    }
    return Classify(sample, forward, AtLeastOne(volume.horizontal), AtLeastOne(volume.vertical));
}

// Scales the value by the ratio of the squared distance to the same distance with i shrunk by k.
// For i = 2, j = 0 and k = 2 the ratio is 4 / 1, so a value of 4 becomes 16 without extend; with i
// = 0 the ratio is 1.
float Brelo2DistanceScalar(float a, float i, float j, float horizontalScale, bool extend) {
    if (!std::isfinite(a)) return a;
    const float base = extend && a < 25.0f ? 25.0f : a;
    const float k = horizontalScale >= 1.0f && std::isfinite(horizontalScale) ? horizontalScale : 1.0f;
    if (!std::isfinite(i) || !std::isfinite(j) || k <= 1.0f) return a;
    const float d2 = i * i + j * j;
    if (!std::isfinite(d2)) return a;
    const float x = i / k;
    const float e = x * x + j * j;
    // At or near the origin the ratio has no usable divisor, so the value is returned unscaled.
    if (e <= 0.000001f) return a;
    return base * d2 / e;
}

}  // namespace TavroNativeGame
