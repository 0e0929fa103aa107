/*
 * Feeds scripted block entries to the composition tracker and turns the spans it returns into text
 * that can be compared. A test fills the bus with MapObjects, passes Steps to RunSteps, collects
 * the result with TakeAll and compares its Describe lines with those of a list of Expect values.
 * Memory on the bus carries over from step to step, while registers start afresh at each one. The
 * object addresses tie the scripts to MapObjects, so a constant and what is stored at it have to
 * change together.
 */
#pragma once

// Scripted block entries for the composition tracker: each step writes guest words, then enters a
// block at its pc with the registers the tracker reads. Guest objects the scripts use live at fixed
// addresses of a sparse test bus.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "composition_test_bus.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"

namespace composition_test {

using TavroNativeGame::TavroNativePicaCompositionTracker;
using Span = TavroNativeGame::TavroPicaCommandListCompositionSpan;

inline constexpr std::uint32_t kCursor = TavroNativeGame::kCompositionCommandCursorAddress;
inline constexpr std::uint32_t kBuf = 0x10000000;  // the title's command buffer
// MapObjects stores nothing here, so reads through this address fail unless a script writes it.
inline constexpr std::uint32_t kUnmapped = 0x30000000;

// Mesh arguments: the packet size is the s32 at +16.
inline constexpr std::uint32_t kMesh = 0x20000000;   // 0x20 bytes
inline constexpr std::uint32_t kMeshB = 0x20000100;  // 0x20 bytes
inline constexpr std::uint32_t kMeshEmpty = 0x20000200;
// Its size word is 0xFFFFFFF8, which is -8 as an s32.
inline constexpr std::uint32_t kMeshNegative = 0x20000300;
// 0x14 is a multiple of 4 but not of 8.
inline constexpr std::uint32_t kMeshUnaligned = 0x20000400;  // 0x14 bytes
inline constexpr std::uint32_t kMeshLarge = 0x20000500;      // 0x100 bytes

inline constexpr std::uint32_t kModel = 0x20001000;
inline constexpr std::uint32_t kActor = 0x20002000;     // id 5
inline constexpr std::uint32_t kLitActor = 0x20002100;  // id 0x171
// The address fills the low half and the id the high half, so this is 0x0000000520002000.
inline constexpr std::uint64_t kActorIdentity = kActor | 5ull << 32;
inline constexpr std::uint64_t kLitActorIdentity = kLitActor | 0x171ull << 32;
inline constexpr std::uint32_t kSelectorObject = 0x20003000;  // selector 0x42 at +28
inline constexpr std::uint32_t kPrimitive = 0x20004000;       // holds the descriptor's address
inline constexpr std::uint32_t kDescriptor = 0x20004100;      // packet cursor at +8
inline constexpr std::uint32_t kShadowList = 0x20005000;      // kModel at +20, 0 at +24

// Leaves out the command cursor and the descriptor's packet cursor, which the steps supply because
// they move. Until a step writes them, reads of either fail.
inline void MapObjects(tavro_test::CompositionTestBus& bus) {
    bus.PutWord(kMesh + 16, 0x20);
    bus.PutWord(kMeshB + 16, 0x20);
    bus.PutWord(kMeshEmpty + 16, 0);
    bus.PutWord(kMeshNegative + 16, 0xFFFFFFF8);
    bus.PutWord(kMeshUnaligned + 16, 0x14);
    bus.PutWord(kMeshLarge + 16, 0x100);
    bus.PutHalf(kActor, 5);
    bus.PutHalf(kLitActor, 0x171);
    bus.PutHalf(kSelectorObject + 28, 0x42);
    bus.PutWord(kPrimitive, kDescriptor);
    bus.PutWord(kShadowList + 20, kModel);
    bus.PutWord(kShadowList + 24, 0);
}

// One block entry, built by chained setters that assign and then return the step itself. Registers
// that are not set are entered as 0. Words are applied in the order they were added, so the later
// of two at one address wins.
struct Step {
    std::uint32_t pc = 0;
    std::uint32_t r0 = 0, r1 = 0, r2 = 0, r4 = 0, r8 = 0, r14 = 0;
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> words;  // none: unmapped

    Step& R0(std::uint32_t v) { return r0 = v, *this; }
    Step& R1(std::uint32_t v) { return r1 = v, *this; }
    Step& R2(std::uint32_t v) { return r2 = v, *this; }
    Step& R4(std::uint32_t v) { return r4 = v, *this; }
    Step& R8(std::uint32_t v) { return r8 = v, *this; }
    Step& R14(std::uint32_t v) { return r14 = v, *this; }
    Step& Word(std::uint32_t address, std::uint32_t value) { return words.emplace_back(address, value), *this; }
    Step& Cursor(std::uint32_t value) { return Word(kCursor, value); }
    // Erases the cursor word, so reads of it fail from this step on, until a later step writes it
    // again.
    Step& NoCursor() { return words.emplace_back(kCursor, std::nullopt), *this; }
    // Goes into the descriptor, which the tracker can reach through the address stored at
    // kPrimitive.
    Step& PacketCursor(std::uint32_t value) { return Word(kDescriptor + 8, value); }
};

// The setters return a reference to this temporary, so a chain has to be copied into a Step within
// the same expression, as Mesh does by returning by value.
inline Step At(std::uint32_t pc) {
    Step step;
    step.pc = pc;
    return step;
}

// The title's routines the scripts step through.
inline constexpr std::uint32_t kMeshPacket = 0x466E2C;
inline constexpr std::uint32_t kActorPush = 0x2D5F68;
inline constexpr std::uint32_t kActorPop = 0x2D6314;

inline Step Mesh(std::uint32_t argument, std::uint32_t cursor) { return At(kMeshPacket).R0(argument).Cursor(cursor); }

inline void RunSteps(TavroNativePicaCompositionTracker& tracker, tavro_test::CompositionTestBus& bus,
                     const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // Memory changes come before the block entry, because the tracker reads the bus while it
        // observes that entry.
        for (const auto& [address, value] : step.words) {
            if (value) {
                bus.PutWord(address, *value);
            } else {
                bus.EraseWord(address);
            }
        }
        // A new state for each step keeps registers from leaking from one entry into the next; the
        // scripts can set only the six copied here.
        tavro::recomp::a32::GuestState state;
        state.r[0] = step.r0;
        state.r[1] = step.r1;
        state.r[2] = step.r2;
        state.r[4] = step.r4;
        state.r[8] = step.r8;
        state.r[14] = step.r14;
        tracker.ObserveBlockEntry(step.pc, state, bus);
    }
}

// The counters that are not zero, by key.
inline std::map<std::string, std::uint64_t> Counters(const TavroNativeGame::TavroPicaCompositionTrackerStats& stats) {
    // Dropping the zeros lets a test list just the counters it expects, and an unexpected one
    // still shows up as an extra key.
    std::map<std::string, std::uint64_t> counters;
    for (const auto& [key, value] : TavroNativeGame::TavroPicaCompositionTrackerStatEntries(stats)) {
        if (value != 0) counters.emplace(key, value);
    }
    return counters;
}

// Every pending span, sorted.
inline std::vector<Span> TakeAll(TavroNativePicaCompositionTracker& tracker) {
    std::vector<Span> spans;
    // Asks from address 0 with the largest word-aligned 32-bit value, so the request is as wide as
    // it can be. A failed take is reported, and whatever the vector holds is still returned.
    EXPECT_TRUE(tracker.TakeCommandListCompositionSpans(0, 0xFFFFFFFC, spans, nullptr));
    return spans;
}

// An expected span with only the named fields set. The others keep the defaults of Span, so a flag
// the tracker sets unexpectedly makes the descriptions differ.
struct Expect {
    Span span;

    Expect(std::uint32_t begin, std::uint32_t end, std::uint8_t layer, std::uint8_t provenance, std::uint32_t source,
           std::uint32_t native) {
        span.begin = begin;
        span.end = end;
        span.composition_layer = layer;
        span.composition_provenance = provenance;
        span.composition_source_pc = source;
        span.composition_native_value = native;
    }
    // Isolated lighting follows from the id in the high half: kLitActorIdentity >> 32 is 0x171 and
    // sets it, while kActorIdentity gives 5 and does not.
    Expect& Actor(std::uint64_t identity) {
        span.native_actor_geometry = true;
        span.native_actor_identity = identity;
        span.isolated_lighting = identity >> 32 == 0x171;
        return *this;
    }
    // Sets the same field as the fifth argument of Temporal, so when both are chained the later
    // call wins.
    Expect& Lifetime(std::uint64_t lifetime) { return span.temporal_lifetime = lifetime, *this; }
    Expect& Temporal(std::uint64_t owner, std::uint64_t instance, std::uint64_t part, std::uint64_t slot,
                     std::uint64_t lifetime, std::uint32_t base) {
        span.temporal_owner = owner;
        span.temporal_instance = instance;
        span.temporal_part = part;
        span.temporal_slot = slot;
        span.temporal_lifetime = lifetime;
        span.temporal_slot_base_address = base;
        return *this;
    }
    Expect& Shadow() { return span.native_projected_shadow = true, *this; }
};

// UI spans are layer 4 with provenance 3; the view goes in as the source and the native value is
// 0.
inline Expect UiSpan(std::uint32_t begin, std::uint32_t end, std::uint32_t view) {
    return Expect(begin, end, 4, 3, view, 0);
}
// Layer 3 with provenance 2: the scope is the source and the selector the native value.
inline Expect AtmosphereSpan(std::uint32_t begin, std::uint32_t end, std::uint32_t scope, std::uint32_t selector) {
    return Expect(begin, end, 3, 2, scope, selector);
}
// Only kind 1 gives layer 2, any other kind gives layer 1, and the kind itself is kept as the
// native value. Kind 2, for example, expects layer 1 and native 2.
inline Expect PassSpan(std::uint32_t begin, std::uint32_t end, std::uint32_t kind) {
    return Expect(begin, end, kind == 1 ? 2 : 1, 1, 0x30F4D0, kind);
}

// Tests compare this text, so a field missing from it goes unchecked and a new one in Span has to
// be added here. The unary plus prints the one-byte fields as numbers instead of characters. Of
// the light matrix only its presence is shown.
inline std::string Describe(const Span& s) {
    std::ostringstream out;
    out << std::hex << "[" << s.begin << ", " << s.end << ") layer " << +s.composition_layer << " provenance "
        << +s.composition_provenance << " source " << s.composition_source_pc << " native "
        << s.composition_native_value << " shadow " << s.native_projected_shadow << " actor " << s.native_actor_geometry
        << "/" << s.native_actor_identity << " isolated " << s.isolated_lighting << " temporal " << s.temporal_owner
        << "/" << s.temporal_instance << "/" << s.temporal_part << "/" << s.temporal_slot << "/" << s.temporal_lifetime
        << " base " << s.temporal_slot_base_address << (s.light_binding.worldToView ? " matrix" : "");
    return out.str();
}

inline std::vector<std::string> Describe(const std::vector<Span>& spans) {
    std::vector<std::string> lines;
    for (const Span& span : spans) lines.push_back(Describe(span));
    return lines;
}

// Expected spans pass through the same formatter as real ones, so the two lists differ only where
// the spans do. Order counts: expectations must be listed in the order TakeAll returns.
inline std::vector<std::string> Describe(const std::vector<Expect>& expected) {
    std::vector<std::string> lines;
    for (const Expect& e : expected) lines.push_back(Describe(e.span));
    return lines;
}

}  // namespace composition_test
