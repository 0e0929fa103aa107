#pragma once

// Plays the guest's side of a hook runtime's continuation calls: the dispatcher enters the runtime
// at a hook PC; every block the runtime takes towards a title routine is recorded as a call and
// "returns" through r14 with a scripted r0; arriving at a hook PC asks the runtime again; a decline
// ends the play as "title block runs", arriving at a resume PC ends it as "resumed". At the end it
// can check that the registers equal an expected file byte for byte and that nothing at or above
// the interrupted stack pointer changed.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/guest/guest_state.h"
#include "tavro_test/guest_hook_memory.h"

namespace tavro_test {

class ScriptedGuestDispatcher {
public:
    using State = tavro::recomp::a32::GuestState;
    using Result = tavro::recomp::a32::ExecutionResult;
    using Execute = std::function<bool(State&, Result*, std::uint32_t*)>;

    struct Call {
        std::uint32_t routine = 0;
        std::uint32_t r[4]{};
        std::uint32_t s0 = 0;
        std::uint32_t s1 = 0;
        std::uint32_t sp = 0;
        std::uint32_t lr = 0;
        std::uint32_t stack0 = 0;  // words at [sp] and [sp + 4]
        std::uint32_t stack1 = 0;
        Result result{};
        std::uint32_t blocks = 0;
    };

    enum class End { TitleBlockRuns, Resumed, StepLimit };

    struct Outcome {
        End end = End::StepLimit;
        std::vector<Call> calls;
        State state{};          // registers when the play ended
        Result lastResult{};    // what the runtime reported for the resume
        std::uint32_t arrivals = 0;
    };

    explicit ScriptedGuestDispatcher(GuestHookMemory& memory) : memory_(memory) {}

    // PCs at which the runtime is asked (the hook PC and its continuations).
    void AddHookPc(std::uint32_t pc) { hookPcs_.insert(pc); }
    // PCs at which a runtime's sequence ends by resuming the title past the hook.
    void AddResumePc(std::uint32_t pc) { resumePcs_.insert(pc); }
    // r0 returned by a routine, call by call; routines without a script return 0.
    void ScriptReturn(std::uint32_t routine, std::vector<std::uint32_t> values) {
        returns_[routine] = std::move(values);
    }
    // Runs just before the routine "returns" (to change guest memory or raise requests meanwhile).
    void OnCall(std::function<void(const Call&, std::size_t index)> hook) { onCall_ = std::move(hook); }

    // Enters at state.r[15] (a hook PC) and plays until a decline, a resume or `maxArrivals`.
    Outcome Play(State state, const Execute& execute, std::uint32_t maxArrivals = 64) {
        Outcome outcome;
        while (outcome.arrivals < maxArrivals) {
            ++outcome.arrivals;
            Result result{};
            std::uint32_t blocks = 0;
            if (!execute(state, &result, &blocks)) {
                outcome.end = End::TitleBlockRuns;
                outcome.state = state;
                return outcome;
            }
            EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
            EXPECT_EQ(result.pc, state.r[15]);
            EXPECT_EQ(blocks, 1u);
            if (resumePcs_.contains(state.r[15])) {
                outcome.end = End::Resumed;
                outcome.state = state;
                outcome.lastResult = result;
                return outcome;
            }
            // A call into the title: record it and return through r14.
            Call call;
            call.routine = state.r[15];
            std::memcpy(call.r, state.r, sizeof(call.r));
            call.s0 = state.vfp[0];
            call.s1 = state.vfp[1];
            call.sp = state.r[13];
            call.lr = state.r[14];
            std::uint32_t word = 0;
            if (memory_.Memory().ReadFast(call.sp, &word, nullptr)) call.stack0 = word;
            if (memory_.Memory().ReadFast(call.sp + 4, &word, nullptr)) call.stack1 = word;
            call.result = result;
            call.blocks = blocks;
            EXPECT_EQ(result.detail, call.lr) << "a call's result names its continuation";
            outcome.calls.push_back(call);
            if (onCall_) onCall_(call, outcome.calls.size() - 1);
            auto& script = returns_[call.routine];
            std::uint32_t r0 = 0;
            if (!script.empty()) {
                r0 = script.front();
                script.erase(script.begin());
            }
            state.r[0] = r0;
            state.r[15] = state.r[14];
            if (!hookPcs_.contains(state.r[15])) {
                ADD_FAILURE() << "returned to 0x" << std::hex << state.r[15] << ", which is no hook PC";
                outcome.state = state;
                return outcome;
            }
        }
        outcome.state = state;
        return outcome;
    }

    static void ExpectSameRegisters(const State& expected, const State& actual) {
        EXPECT_EQ(0, std::memcmp(&expected, &actual, State::kHashedBytes)) << RegisterDiff(expected, actual);
    }

    // Nothing at or above `sp` in the stack region differs from `before`.
    void ExpectStackAboveUntouched(const GuestHookMemory::Snapshot& before, std::uint32_t sp) const {
        for (const auto& change : memory_.ChangesSince(before)) {
            if (change.address >= GuestHookMemory::kStackBase && change.address < GuestHookMemory::kStackTop) {
                EXPECT_LT(change.address, sp) << "the interrupted frame changed at 0x" << std::hex << change.address;
            }
        }
    }

    static std::string RegisterDiff(const State& a, const State& b) {
        std::string text;
        for (int i = 0; i < 16; ++i) {
            if (a.r[i] != b.r[i]) text += "r" + std::to_string(i) + " ";
        }
        if (a.cpsr != b.cpsr) text += "cpsr ";
        if (std::memcmp(a.vfp, b.vfp, sizeof(a.vfp)) != 0) text += "vfp ";
        return text;
    }

private:
    GuestHookMemory& memory_;
    std::set<std::uint32_t> hookPcs_;
    std::set<std::uint32_t> resumePcs_;
    std::map<std::uint32_t, std::vector<std::uint32_t>> returns_;
    std::function<void(const Call&, std::size_t)> onCall_;
};

// An interrupted register file with every field distinct, at `pc`, with sp = `sp`.
inline tavro::recomp::a32::GuestState DistinctGuestState(std::uint32_t pc, std::uint32_t sp) {
    tavro::recomp::a32::GuestState state;
    for (int i = 0; i < 16; ++i) state.r[i] = 0x11110000u + static_cast<std::uint32_t>(i);
    state.r[13] = sp;
    state.r[14] = 0x00123456;
    state.r[15] = pc;
    state.cpsr = 0x600001D3;
    state.fpscr = 0x03000000;
    state.thread_pointer = 0x1FF82000;
    for (int i = 0; i < 32; ++i) state.vfp[i] = 0x3F000000u + static_cast<std::uint32_t>(i);
    state.exclusive_address = 0x8001000;
    state.exclusive_token = 77;
    state.exclusive_size = 4;
    state.exclusive_valid = 1;
    return state;
}

}  // namespace tavro_test
