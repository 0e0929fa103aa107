#pragma once

// At guest code address 0x30055C, when the session has armed it, the System page draw is wrapped
// with a second, full-viewport draw of the pause page while pause child draws are suppressed.

#include <cstdint>

#include "tavro_native/hooks/topscreen_hook_continuation.h"
#include "tavro_native/ui/topscreen_pause_child_suppression.h"

namespace TavroNativeGame {

class NativeA32Memory;

class TopScreenSystemPageRuntime {
public:
    static constexpr std::uint32_t kHookPc = 0x30055C;
    static constexpr std::uint32_t kResumePc = 0x300560;

    explicit TopScreenSystemPageRuntime(NativeA32Memory& memory) : memory_(memory) {}

    // Throws while a sequence is in flight: the draw crossed a target boundary.
    void Prepare(bool armed);
    bool Execute(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    // Ends a suppression in progress, then drops the sequence.
    void Cancel();
    // Drops the sequence without touching guest memory.
    void Reset();

    bool Armed() const { return armed_; }
    bool Suppressing() const { return suppressing_; }
    // 0 idle, 1 to 4 in flight; busy for savestates while not 0.
    std::uint8_t Step() const { return step_; }

private:
    NativeA32Memory& memory_;
    bool armed_ = false;
    bool suppressing_ = false;
    std::uint8_t step_ = 0;
    TopScreenPauseChildState childState_;
    HookGuestState savedState_{};
};

}  // namespace TavroNativeGame
