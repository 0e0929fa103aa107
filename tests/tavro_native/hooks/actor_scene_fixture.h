#pragma once

// A play state with the title's twelve actor lists in guest memory, for the actor visibility hook,
// its extension walk and the grass interaction collector. Actors get the camera-space layout of an
// identity camera matrix: an actor at world (x, y, -d) has the sample (x, y, d, 1).

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_test/guest_hook_memory.h"

namespace tavro_test {

class ActorScene {
public:
    static constexpr std::uint32_t kPlayState = GuestHookMemory::kHeapBase;
    static constexpr std::uint32_t kBlock = kPlayState + 0x208C;
    static constexpr std::uint32_t kActors = 0x9000000;
    static constexpr std::uint32_t kActorRegion = 0x80000;
    static constexpr std::uint32_t kStride = 0x1C0;
    static constexpr std::uint32_t kLightHeader = 0x4F0000;
    static constexpr std::uint32_t kPoolEnd = 0x5696A0;
    static constexpr std::uint32_t kDraw = 0x200000;
    static constexpr std::uint32_t kUpdate = 0x210000;

    ActorScene() {
        std::string error;
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = "actors";
        config.base = kActors;
        config.size = kActorRegion;
        config.writable = true;
        EXPECT_TRUE(guest.Memory().MapRegion(config, &error)) << error;
        guest.Put32(0x5043E0, kPlayState);
        guest.Put32(kPlayState, kLightHeader);
        guest.Put32(kLightHeader, 0x4000);
        guest.Put32(kLightHeader + 4, 0x5656A0);
        guest.Put32(kLightHeader + 8, 0x5656A0);
        guest.Put32(kLightHeader + 12, kPoolEnd);
        for (std::uint32_t i = 0; i < 4; ++i) guest.PutFloat(kPlayState + 0x5BB4 + 20 * i, 1.0f);
        guest.Put8(kPlayState + 0x2094, 10);
        vis.memory = &guest.Memory();
        vis.extendedDrawDistance = true;
    }

    static std::uint32_t Actor(std::uint32_t n) { return kActors + n * kStride; }

    // Appends actor n to `list` at camera depth `depth` (beyond the title's forward limit of 410
    // when above it) and returns its address.
    std::uint32_t Add(std::uint32_t list, std::uint32_t n, float depth, std::uint16_t id = 0x100, float x = 0.0f) {
        const std::uint32_t a = Actor(n);
        guest.Put16(a, id);
        guest.Put8(a + 2, static_cast<std::uint8_t>(list));
        guest.PutFloat(a + 0x28, x);
        guest.PutFloat(a + 0x2C, 0.0f);
        guest.PutFloat(a + 0x30, -depth);
        const std::array<float, 7> sample{x, 0.0f, depth, 1.0f, 400.0f, 10.0f, 0.0f};
        for (std::uint32_t i = 0; i < sample.size(); ++i) guest.PutFloat(a + 0xEC + 4 * i, sample[i]);
        guest.Put8(a + 0x120, depth >= 410.0f ? 2 : 0);
        guest.Put32(a + 0x130, 0);
        guest.Put32(a + 0x134, 0);
        guest.Put32(a + 0x13C, kUpdate);
        guest.Put32(a + 0x140, kDraw);
        guest.Put8(a + 0x19E, 0);
        if (tails_[list] == 0) {
            guest.Put32(kBlock + 0x10 + 8 * list, a);
        } else {
            guest.Put32(tails_[list] + 0x130, a);
        }
        tails_[list] = a;
        counts_[list] += 1;
        guest.Put32(kBlock + 0xC + 8 * list, counts_[list]);
        return a;
    }

    bool Enter(std::uint32_t pc, tavro::recomp::a32::GuestState& state) {
        return TavroNativeGame::ApplyNativeActorVisibilityHook(pc, state, guest.Memory(), vis);
    }

    tavro::recomp::a32::GuestState WalkStart() const {
        tavro::recomp::a32::GuestState state{};
        state.r[0] = kPlayState;
        state.r[1] = kBlock;
        state.r[14] = 0x2E2CE0;
        return state;
    }

    void StartWalk() {
        auto state = WalkStart();
        Enter(0x461904, state);
    }

    // The title's culling decision for `actor` with its own verdict `verdict`; returns r0 after it.
    std::uint32_t Decide(std::uint32_t actor, std::uint32_t verdict = 0, std::uint32_t argument = 0x77) {
        tavro::recomp::a32::GuestState state{};
        state.r[0] = verdict;
        state.r[4] = actor;
        state.r[5] = argument;
        state.r[7] = kPlayState + 0x2000;
        Enter(0x461AC4, state);
        return state.r[0];
    }

    // The draw of `actor` through the cost point and the restore after it.
    void Draw(std::uint32_t actor) {
        tavro::recomp::a32::GuestState state{};
        state.r[1] = actor;
        state.r[14] = 0x461D2C;
        Enter(0x2D5F68, state);
        Enter(0x461D2C, state);
    }

    void EndWalk() {
        tavro::recomp::a32::GuestState state{};
        Enter(0x461EC8, state);
    }

    GuestHookMemory guest;
    TavroNativeGame::NativeActorVisibilityState vis;

private:
    std::array<std::uint32_t, 12> tails_{};
    std::array<std::uint32_t, 12> counts_{};
};

}  // namespace tavro_test
