#pragma once

// At guest code address 0x419830, when a redraw is requested and the description is shown, the item
// description panel is drawn through seven guest calls, with a projection and an identity matrix
// written onto the guest stack, before the block there runs.

#include <array>
#include <cstdint>

#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {

class NativeA32Memory;

class TopScreenItemDescriptionRuntime {
public:
    static constexpr std::uint32_t kHookPc = 0x419830;
    static constexpr std::uint32_t kStackReserve = 160;
    static constexpr std::size_t kCallCount = 7;
    // Row-major as the guest reads them.
    static const std::array<std::uint32_t, 16> kProjection;
    static const std::array<std::uint32_t, 16> kIdentity;

    struct GuestCall {
        std::uint32_t routine = 0;
        std::uint32_t r0 = 0;
        std::uint32_t r1 = 0;
        std::uint32_t r2 = 0;
        std::uint32_t r3 = 0;
    };

    explicit TopScreenItemDescriptionRuntime(NativeA32Memory& memory) : memory_(memory) {}

    bool Execute(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    void Reset();

    // 7 while a sequence is in flight; busy for savestates while not 0.
    std::uint64_t CallCount() const { return callCount_; }
    std::uint64_t PendingSteps() const { return callCount_; }
    std::uint64_t NextCall() const { return nextCall_; }

    // Toggled by the session on SELECT, cleared when it raises a select-save or system-open request.
    bool shown = false;
    // Set by the session when it resolves a pause page redraw; consumed by Execute.
    bool redrawRequested = false;
    std::uint64_t toggles = 0;
    std::uint64_t redraws = 0;

private:
    NativeA32Memory& memory_;
    std::array<GuestCall, kCallCount> calls_{};
    std::uint64_t callCount_ = 0;
    std::uint64_t nextCall_ = 0;
    HookGuestState savedState_{};
};

}  // namespace TavroNativeGame
