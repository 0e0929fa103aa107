#pragma once

// The guest-call continuation every top-screen hook runtime uses: a runtime saves the interrupted
// registers, calls one of the title's routines with its return address set to a continuation PC (where
// the runtime is asked again), and at the end gives the registers back whole. Failures throw
// std::runtime_error; the runtime restores its saved registers before it lets one leave.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;

using HookGuestState = tavro::recomp::a32::GuestState;
using HookExecutionResult = tavro::recomp::a32::ExecutionResult;

inline constexpr int kTopScreenHookSp = 13;
inline constexpr int kTopScreenHookLr = 14;
inline constexpr int kTopScreenHookPc = 15;

// One guest call issued from a saved register file.
struct TopScreenHookCall {
    std::uint32_t routine = 0;
    std::uint32_t continuation = 0;  // r14: where the runtime is asked again
    std::uint32_t reserve = 0;       // bytes below the saved sp for the callee's frame
    std::uint8_t argumentCount = 0;  // r0 .. r(n-1) are set from arguments; the rest stay as saved
    std::uint32_t arguments[4]{};
    bool floatArguments = false;  // s0 and s1
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;
    bool stackArguments = false;  // words at [sp] and [sp + 4]
    std::uint32_t stack0 = 0;
    std::uint32_t stack1 = 0;
};

// Throws std::runtime_error(message) unless sp >= reserve and [sp - reserve, sp) is writable.
void RequireTopScreenHookCallerStack(const NativeA32Memory& memory, std::uint32_t sp, std::uint32_t reserve,
                                     const char* message);

// A branch to `pc` reported as one block, `detail` naming the continuation or hook PC.
void SetTopScreenHookBranch(HookGuestState& state, std::uint32_t pc, std::uint32_t detail,
                            HookExecutionResult* result, std::uint32_t* blocks);

// state = saved with the call's arguments, sp = saved sp - reserve, r14 = continuation, r15 = routine.
// Stack arguments that cannot be written throw std::runtime_error(stackFailure) with state = saved.
// Returns true (the block is taken).
bool IssueTopScreenHookCall(NativeA32Memory& memory, const HookGuestState& saved, const TopScreenHookCall& call,
                            HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks,
                            const char* stackFailure = "TopScreen hook call stack arguments cannot be written");

// Gives the saved registers back whole; returns false (the hooked block runs as it would have).
bool FinishTopScreenHookSequence(const HookGuestState& saved, HookGuestState& state);

// Gives the saved registers back whole and continues at resumePc; returns true.
bool ResumeTopScreenHookSequence(const HookGuestState& saved, std::uint32_t resumePc, std::uint32_t detail,
                                 HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);

// Restores the saved registers, then throws std::runtime_error(message).
[[noreturn]] void FailTopScreenHookSequence(const HookGuestState& saved, HookGuestState& state, const char* message);

}  // namespace TavroNativeGame
