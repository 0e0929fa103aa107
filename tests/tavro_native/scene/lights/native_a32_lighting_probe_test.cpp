/*
 * Plays the guest CPU: each test writes light records into a sparse memory bus, hands the probe
 * block addresses with matching register values through ObserveBlockEntry, and reads back what it
 * remembered. The state under test is two tables inside the probe, light sets keyed by set address
 * and hardware slot bindings keyed by object address. A light must be accepted into a set before
 * an assignment can copy it into an object's slot, and CaptureRenderer finds that object through
 * the renderer's key word. Tests that share one probe across steps therefore depend on the order
 * of their observations.
 */
#include "tavro_native/scene/lights/native_a32_lighting_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaNativeLightSource;
using tavro::recomp::a32::GuestState;

// A set has a 16-byte header and then slots 16 bytes apart, so kSet + 16 is slot 0 and kSet + 32
// is slot 1.
constexpr std::uint32_t kSet = 0x08100000;
constexpr std::uint32_t kPoint = 0x08200000;
constexpr std::uint32_t kDirectional = 0x08200100;
constexpr std::uint32_t kObject = 0x08300000;
constexpr std::uint32_t kRenderer = 0x08400000;

// Lays out a point light: three position floats, three colour bytes at +12 and a signed 16-bit
// radius at +16. The bytes 255, 51 and 0 come back as 1.0, 0.2 and 0.0 after division by 255.
void PutPoint(tavro_test::SparseMemoryBus& bus, std::uint32_t at, std::int16_t radius) {
    bus.PokeFloat(at, 1.5f);
    bus.PokeFloat(at + 4, -2.0f);
    bus.PokeFloat(at + 8, 3.0f);
    bus.Poke8(at + 12, 255);
    bus.Poke8(at + 13, 51);
    bus.Poke8(at + 14, 0);
    bus.Poke16(at + 16, static_cast<std::uint16_t>(radius));
}

// What the registers mean depends on the block address they are paired with. The two
// light-accepting blocks take set, light record and slot address; 0x310F7C takes target and source
// object; 0x2CF63C, 0x35BBE0 and 0x35BFB4 take their address in r1, which is why those calls pass
// 0 first.
GuestState Regs(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2 = 0) {
    GuestState state;
    state.r[0] = r0;
    state.r[1] = r1;
    state.r[2] = r2;
    return state;
}

// The assignment block needs more than its two arguments: r5 holds the address of the set's slot,
// r6 the set it belongs to, and r14 the return address by which the probe tells callers apart.
GuestState Assignment(std::uint32_t object, std::uint32_t slot, std::uint32_t source, std::uint32_t returnAddress) {
    GuestState state = Regs(object, slot);
    state.r[5] = source;
    state.r[6] = kSet;
    state.r[14] = returnAddress;
    return state;
}

// The renderer object points at its binding key through the word at +16.
void PointRendererAt(tavro_test::SparseMemoryBus& bus, std::uint32_t key) { bus.Poke32(kRenderer + 16, key); }

TEST(NativeA32LightingProbe, AcceptsOnlyTheSevenSlotsAfterTheHeaderAndReadsTheLight) {
    tavro_test::SparseMemoryBus bus;
    PutPoint(bus, kPoint, -300);
    NativeA32LightingProbe probe;
    // The slot number comes from the distance between r2 and r0: (kSet + 16) - kSet - 16 = 0, so
    // this fills lights[0] and the used count becomes 1.
    probe.ObserveBlockEntry(0x213DFC, Regs(kSet, kPoint, kSet + 16), bus);
    const auto* set = probe.FindBoundLights(kSet);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->used, 1);
    const PicaNativeLightSource& light = set->lights[0];
    EXPECT_EQ(light.kind, 2);
    EXPECT_EQ(light.address, kPoint);
    // The radius was stored as -300; the probe keeps its magnitude.
    EXPECT_EQ(light.radius, 300.0f);
    EXPECT_EQ(light.position, (std::array<float, 3>{1.5f, -2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(light.colour[1], 0.2f);

    // 0x70 past the header would be an eighth slot, and misaligned or early slots are not slots.
    constexpr std::uint32_t kOther = kSet + 0x1000;
    // The offsets are 128, 24 and 8. They go to a set not seen before, so the null result below
    // also shows that a rejected slot creates no record for its set.
    for (std::uint32_t offset : {16u + 0x70, 16u + 8, 8u}) {
        probe.ObserveBlockEntry(0x213DFC, Regs(kOther, kPoint, kOther + offset), bus);
    }
    EXPECT_EQ(probe.FindBoundLights(kOther), nullptr);

    // A zero radius and an unreadable colour leave the slot empty but still count it as used.
    PutPoint(bus, kPoint + 0x40, 0);
    // Slot (16 + 0x60 - 16) / 16 = 6 lifts the used count to 7 although slots 1 to 5 were not
    // filled. The count is the highest slot seen plus one, so filling slot 1 afterwards leaves it
    // at 7.
    probe.ObserveBlockEntry(0x213DFC, Regs(kSet, kPoint + 0x40, kSet + 16 + 0x60), bus);
    bus.Poke8(kDirectional + 3, 10);
    // Colour bytes of a directional light lie at +3, +4 and +5, so this refuses the last of the
    // three.
    bus.RefuseReadsAt(kDirectional + 5);
    probe.ObserveBlockEntry(0x253A74, Regs(kSet, kDirectional, kSet + 32), bus);
    set = probe.FindBoundLights(kSet);
    EXPECT_EQ(set->used, 7);
    EXPECT_EQ(set->lights[6], PicaNativeLightSource{});
    EXPECT_EQ(set->lights[1], PicaNativeLightSource{});

    // Emptying the set forgets it.
    probe.ObserveBlockEntry(0x2CF63C, Regs(0, kSet), bus);
    EXPECT_EQ(probe.FindBoundLights(kSet), nullptr);
    // Pokes made by the test are not listed as writes, so an empty list means that the probe
    // itself stored nothing in guest memory.
    EXPECT_TRUE(bus.Writes().empty());
}

// The return address decides: 0x35BEE8 copies the light, while 0x35BEEC, one instruction later,
// leaves the slot empty.
TEST(NativeA32LightingProbe, OnlyTheSetCarryingCallerFillsAHardwareSlot) {
    tavro_test::SparseMemoryBus bus;
    bus.Poke8(kDirectional + 3, 255);
    NativeA32LightingProbe probe;
    probe.ObserveBlockEntry(0x253A74, Regs(kSet, kDirectional, kSet + 32), bus);
    bus.Poke8(kSet + 32, 0);
    bus.Poke8(kSet + 33, 255);
    bus.Poke8(kSet + 34, 0);
    PointRendererAt(bus, kObject);

    // The source slot and the hardware slot are numbered independently: set slot 1 (kSet + 32)
    // lands in hardware slot 2. The light's own colour stays in colour, while the three bytes at
    // the set's slot, poked after the light was accepted, become slotColour.
    probe.ObserveBlockEntry(0x33D14C, Assignment(kObject, 2, kSet + 32, 0x35BEE8), bus);
    auto binding = probe.CaptureRenderer(kRenderer, bus);
    EXPECT_EQ(binding.slots[2].kind, 1);
    EXPECT_EQ(binding.slots[2].address, kDirectional);
    EXPECT_EQ(binding.slots[2].colour[0], 1.0f);
    EXPECT_EQ(binding.slots[2].slotColour, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));

    // Any other caller only clears the slot; a slot beyond the set's used ones assigns nothing.
    probe.ObserveBlockEntry(0x33D14C, Assignment(kObject, 2, kSet + 32, 0x35BEEC), bus);
    EXPECT_EQ(probe.CaptureRenderer(kRenderer, bus).slots[2], PicaNativeLightSource{});
    // kSet + 48 is set slot 2, but only slot 1 was accepted, so the used count is 2 and index 2
    // lies just past it.
    probe.ObserveBlockEntry(0x33D14C, Assignment(kObject, 0, kSet + 48, 0x35BEE8), bus);
    EXPECT_EQ(probe.CaptureRenderer(kRenderer, bus).slots[0], PicaNativeLightSource{});
    EXPECT_EQ(probe.BindingCount(), 0u);  // an all-empty binding is not kept
}

// A colour is three bytes wherever it lies: at an even or odd address, and unread when any one of
// its bytes is refused, on the accepted light and on the slot assignment alike.
TEST(NativeA32LightingProbe, ColoursReadTheirThreeBytesAtAnyAlignment) {
    for (const std::uint32_t shift : {0u, 1u, 2u, 3u}) {
        for (const int refused : {-1, 0, 1, 2}) {
            const std::string name = "shift " + std::to_string(shift) + ", refused byte " + std::to_string(refused);
            // The directional light's colour is at +3, the slot colour at the slot itself.
            const std::uint32_t params = kDirectional + shift;
            // The set address itself is shifted, for example kSet + 0x1001 for shift 1. The slot
            // stays exactly 16 bytes past its set, so it is still slot 0: slot alignment is
            // measured from the set, not from address zero.
            const std::uint32_t set = kSet + (shift % 2) * 0x1000 + shift;
            const std::uint32_t slot = set + 16;
            auto fill = [&](tavro_test::SparseMemoryBus& b) {
                for (std::uint32_t i = 0; i < 3; ++i) {
                    // Gives 51, 102, 153 for the light (0.2, 0.4, 0.6) and 255, 204, 153 for the
                    // slot (1.0, 0.8, 0.6), so swapped channels or mixed-up sources would show.
                    b.Poke8(params + 3 + i, static_cast<std::uint8_t>(51 * (i + 1)));
                    b.Poke8(slot + i, static_cast<std::uint8_t>(255 - 51 * i));
                }
            };
            tavro_test::SparseMemoryBus bus;
            fill(bus);
            if (refused >= 0) bus.RefuseReadsAt(params + 3 + static_cast<std::uint32_t>(refused));
            NativeA32LightingProbe probe;
            probe.ObserveBlockEntry(0x253A74, Regs(set, params, slot), bus);
            const auto* bound = probe.FindBoundLights(set);
            // The set is recorded even when the colour cannot be read; only the light inside it
            // stays empty.
            ASSERT_NE(bound, nullptr) << name;
            if (refused >= 0) {
                EXPECT_EQ(bound->lights[0], PicaNativeLightSource{}) << name;
                continue;
            }
            EXPECT_EQ(bound->lights[0].colour, (std::array<float, 3>{0.2f, 0.4f, 0.6f})) << name;

            // The same refusal on the slot's own colour leaves the hardware slot empty.
            for (const int slotRefused : {-1, 0, 1, 2}) {
                // A new bus for each round, because a refusal set on one bus would still apply in
                // the next round.
                tavro_test::SparseMemoryBus slotBus;
                fill(slotBus);
                if (slotRefused >= 0) slotBus.RefuseReadsAt(slot + static_cast<std::uint32_t>(slotRefused));
                slotBus.Poke32(kRenderer + 16, kObject);
                GuestState assignment = Assignment(kObject, 1, slot, 0x35BEE8);
                // Assignment fills r6 with kSet; the shifted set must replace it so that the slot
                // address is measured from the right base.
                assignment.r[6] = set;
                NativeA32LightingProbe assigning;
                assigning.ObserveBlockEntry(0x253A74, Regs(set, params, slot), slotBus);
                assigning.ObserveBlockEntry(0x33D14C, assignment, slotBus);
                const auto binding = assigning.CaptureRenderer(kRenderer, slotBus);
                if (slotRefused >= 0) {
                    EXPECT_EQ(binding.slots[1], PicaNativeLightSource{}) << name << ", slot byte " << slotRefused;
                } else {
                    EXPECT_EQ(binding.slots[1].slotColour, (std::array<float, 3>{1.0f, 0.8f, 0.6f})) << name;
                    EXPECT_EQ(binding.slots[1].colour, bound->lights[0].colour) << name;
                }
            }
        }
    }
}

TEST(NativeA32LightingProbe, CopiesDropsAndReleasesBindingsAndSets) {
    tavro_test::SparseMemoryBus bus;
    bus.Poke8(kDirectional + 3, 255);
    NativeA32LightingProbe probe;
    probe.ObserveBlockEntry(0x253A74, Regs(kSet, kDirectional, kSet + 16), bus);
    probe.ObserveBlockEntry(0x33D14C, Assignment(kObject, 1, kSet + 16, 0x35BEE8), bus);
    // The renderer names the copy's target, not kObject, so the captures below can see a light
    // only if the copy block moved it.
    PointRendererAt(bus, kObject + 0x100);

    probe.ObserveBlockEntry(0x310F7C, Regs(kObject + 0x100, kObject), bus);
    EXPECT_EQ(probe.CaptureRenderer(kRenderer, bus).slots[1].kind, 1);
    // Copying from an object without a binding gives the target the default one.
    probe.ObserveBlockEntry(0x310F7C, Regs(kObject + 0x100, kObject + 0x200), bus);
    EXPECT_EQ(probe.CaptureRenderer(kRenderer, bus).slots[1], PicaNativeLightSource{});

    probe.ObserveBlockEntry(0x33D174, Regs(kObject, 3), bus);  // no slot 3: nothing happens
    // The one binding left is kObject's. The copy target received an empty binding, which is not
    // counted.
    EXPECT_EQ(probe.BindingCount(), 1u);
    probe.ObserveBlockEntry(0x35BBE0, Regs(0, kObject), bus);
    EXPECT_EQ(probe.BindingCount(), 0u);

    // The owned set is the word at +12 less 128; 127 or less names none.
    constexpr std::uint32_t kOwner = 0x08500000;
    // A set at address 0 tells the two owner words apart: 128 - 128 = 0 names this set, while 127
    // would wrap below zero and must release nothing.
    probe.ObserveBlockEntry(0x253A74, Regs(0, kDirectional, 16), bus);
    ASSERT_NE(probe.FindBoundLights(0), nullptr);
    bus.Poke32(kOwner + 12, 127);
    probe.ObserveBlockEntry(0x35BFB4, Regs(0, kOwner), bus);
    EXPECT_NE(probe.FindBoundLights(0), nullptr);
    bus.Poke32(kOwner + 12, 128);
    probe.ObserveBlockEntry(0x35BFB4, Regs(0, kOwner), bus);
    EXPECT_EQ(probe.FindBoundLights(0), nullptr);
    EXPECT_NE(probe.FindBoundLights(kSet), nullptr);
}

TEST(NativeA32LightingProbe, WorldToViewIsTheProductOfTheTwoCameraMatrices) {
    tavro_test::SparseMemoryBus bus;
    // A: translation (1, 2, 3); B: scale 2 on every axis.
    const float a[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
    const float b[12] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
    // Each camera matrix is three rows of four floats, with the translation in elements 3, 7 and
    // 11. The captured matrix has sixteen elements with the translation in 12 to 14.
    for (int i = 0; i < 12; ++i) {
        bus.PokeFloat(0x5B5018 + 4 * i, a[i]);
        bus.PokeFloat(0x5B5058 + 4 * i, b[i]);
    }
    bus.Poke8(kDirectional + 3, 255);
    NativeA32LightingProbe probe;
    probe.ObserveBlockEntry(0x253A74, Regs(kSet, kDirectional, kSet + 16), bus);
    probe.ObserveBlockEntry(0x33D14C, Assignment(kObject, 0, kSet + 16, 0x35BEE8), bus);
    PointRendererAt(bus, kObject);

    auto matrix = probe.CaptureWorldToView(bus);
    ASSERT_TRUE(matrix.has_value());
    // The order of the product matters: A first and then B gives 2 x (1, 2, 3) = (2, 4, 6),
    // whereas the reverse order would leave the translation at (1, 2, 3).
    EXPECT_EQ((*matrix)[0], 2.0f);
    EXPECT_EQ((*matrix)[12], 2.0f);
    EXPECT_EQ((*matrix)[13], 4.0f);
    EXPECT_EQ((*matrix)[14], 6.0f);
    EXPECT_EQ((*matrix)[15], 1.0f);
    EXPECT_EQ((*matrix)[3], 0.0f);

    // Element 7 is B's y translation. One non-finite element drops the whole matrix, yet the
    // hardware slots are still delivered.
    bus.PokeFloat(0x5B5058 + 4 * 7, std::numeric_limits<float>::quiet_NaN());
    const auto binding = probe.CaptureRenderer(kRenderer, bus);
    EXPECT_FALSE(binding.worldToView.has_value());
    EXPECT_EQ(binding.slots[0].kind, 1);
}

TEST(NativeA32LightingProbe, ShellSwitchReportsOnlyChangesAndResetForgetsTheGuestCopies) {
    tavro_test::SparseMemoryBus bus;
    bus.Poke8(kDirectional + 3, 255);
    NativeA32LightingProbe probe;
    testing::internal::CaptureStderr();
    // The switch starts off, so this first call changes nothing and prints nothing; four calls
    // give two lines.
    probe.SetRoomShadowShellsEnabled(false);
    probe.SetRoomShadowShellsEnabled(true);
    probe.SetRoomShadowShellsEnabled(true);
    probe.SetRoomShadowShellsEnabled(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CORVANE_ROOM_SHADOW_SHELL event=enabled value=1\nCORVANE_ROOM_SHADOW_SHELL event=enabled value=0\n");

    probe.SetRoomShadowShellsEnabled(true);
    probe.ObserveBlockEntry(0x253A74, Regs(kSet, kDirectional, kSet + 16), bus);
    probe.ObserveBlockEntry(0x33D14C, Assignment(kObject, 0, kSet + 16, 0x35BEE8), bus);
    probe.Reset();
    EXPECT_EQ(probe.FindBoundLights(kSet), nullptr);
    EXPECT_EQ(probe.BindingCount(), 0u);
    // Reset clears what was learned from the guest, but the shell switch is a host setting and
    // survives it.
    EXPECT_TRUE(probe.RoomShadowShellsEnabled());
}

}  // namespace
}  // namespace TavroNativeGame
