#pragma once

// Drives the title's pause menu for the top-screen presentation at guest code address 0x41E988:
// opens it on a page, opens the save prompt, closes it with START and opens the System page with B.
// The session raises requests between dispatch steps; each arrival at the hook runs one call step of
// the transaction in flight, the title routines being called as continuations that return here.

#include <array>
#include <cstdint>

#include "tavro_native/hooks/topscreen_hook_continuation.h"
#include "tavro_native/input/native_a32_top_screen_page.h"
#include "tavro_native/ui/topscreen_pause_routing.h"

namespace TavroNativeGame {

class NativeA32Memory;

// A call step calls `target` with r0 = argument0, r1 = argument1; a write step stores the word
// argument0 at `target`.
struct TopScreenPauseStep {
    bool isCall = false;
    std::uint32_t target = 0;
    std::uint32_t argument0 = 0;
    std::uint32_t argument1 = 0;
};

class TopScreenPauseTransactionRuntime {
public:
    static constexpr std::uint32_t kHookPc = 0x41E988;
    static constexpr std::uint32_t kStackReserve = 32;
    // Requests a transaction never taken survive this many refreshes.
    static constexpr std::uint32_t kRequestLifetime = 9;

    enum Request : std::uint8_t {
        kNone = 0,
        kStartClose = 1,
        kSystemOpen = 2,
        kOpenLastPage = 3,
        kSelectSave = 4,
    };

    explicit TopScreenPauseTransactionRuntime(NativeA32Memory& memory) : memory_(memory) {}

    void RequestStartClose();
    void RequestOpenLastPage(NativeA32TopScreenPage page);
    void RequestSelectSave();
    void RequestSystemOpen(const TopScreenPauseSystemOpenPlan& plan);
    // Once per guest refresh; retires a request at its ninth call.
    void AgeUndelivered();
    // Drops requests and the transaction in flight; keeps statistics and the saved registers.
    void Reset();
    bool Execute(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);

    std::uint8_t RequestedKind() const { return request_; }
    std::uint32_t Age() const { return age_; }
    std::uint64_t PendingSteps() const { return stepCount_; }
    std::uint64_t NextStep() const { return nextStep_; }
    // While busy the session takes no savestate.
    bool Busy() const { return request_ != kNone || stepCount_ != 0; }
    const HookGuestState& SavedState() const { return savedState_; }

    // Statistics, reported by the run summary.
    std::uint64_t lastPageOpens = 0;
    std::uint64_t startCloseCalls = 0;
    std::uint64_t systemOpenCalls = 0;
    std::uint64_t selectSaveCalls = 0;
    std::uint64_t retiredTransactions = 0;
    std::uint8_t lastClosedPage = 0;
    std::uint8_t systemSourcePage = 0;

private:
    bool ReadOpenGates(std::uint32_t* context, bool strict);
    bool Begin();
    bool RunSteps(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    void ClearSequence();
    void Call(std::uint32_t target, std::uint32_t argument0, std::uint32_t argument1);
    void Write(std::uint32_t target, std::uint32_t value);
    [[noreturn]] void Fail(HookGuestState& state, const char* message);

    NativeA32Memory& memory_;
    std::uint8_t request_ = kNone;
    std::uint32_t age_ = 0;
    TopScreenPauseSystemOpenPlan systemOpenPlan_;
    NativeA32TopScreenPage page_ = NativeA32TopScreenPage::None;
    bool gated_ = false;
    bool selectSave_ = false;
    bool firstCallResult_ = false;
    std::uint32_t playState_ = 0;
    std::array<TopScreenPauseStep, 8> steps_{};
    std::uint64_t stepCount_ = 0;
    std::uint64_t nextStep_ = 0;
    HookGuestState savedState_{};
};

}  // namespace TavroNativeGame
