// The run loop: dispatch steps on the current thread, host answers applied to it, the scheduler
// picking the thread that continues.

#include <cstdio>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/guest/process/thread_status.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;
using tavro::recomp::a32::GuestState;

namespace {

// Exit detail of a pending host answer ("A32H").
constexpr std::uint32_t kPendingHostDetail = 0x41333248;

NativeA32ProcessRunResult RunResult(std::uint8_t status, const ExecutionResult& exit, std::uint32_t rounds,
                                    std::string error = {}) {
    return NativeA32ProcessRunResult{status, exit, rounds, std::move(error)};
}

std::string UnexpectedExitMessage(const ExecutionResult& exit) {
    char pc[16];
    std::snprintf(pc, sizeof(pc), "%08X", exit.pc);
    return "native A32 dispatch exited unexpectedly: kind=" + std::to_string(exit.kind) + " pc=0x" + pc +
           " detail=" + std::to_string(exit.detail);
}

}  // namespace

void NativeA32Process::ClearPendingHostResult() {
    pending_.active = false;
    pending_.result = NativeA32HostResult{kHostActionFault, std::nullopt, 0, {}};
    pending_.exit = ExecutionResult{};
}

ExecutionResult NativeA32Process::DispatchWholeAotProduct(GuestState& state, NativeA32Memory& memory,
                                                          std::uint32_t budget, NativeA32BlockEntryCallback block_entry,
                                                          void* block_entry_user, const std::uint32_t* entries,
                                                          std::uint64_t entry_count,
                                                          std::optional<std::uint32_t> stop_address,
                                                          NativeA32NativeBlockCallback native_block,
                                                          void* native_block_user) {
    if (budget == 0) {
        return ExecutionResult{tavro::recomp::a32::kExitBudgetExhausted, state.r[15], FallbackReason::kNone, 0};
    }
    std::uint32_t used = 0;
    for (;;) {
        // The stop address is honoured only after the first step, so a call may start there.
        if (stop_address && used > 0 && state.r[15] == *stop_address) {
            return ExecutionResult{tavro::recomp::a32::kExitBranch, *stop_address, FallbackReason::kNone, 0};
        }
        const std::uint32_t remaining = budget - used;
        ExecutionResult step{};
        std::uint32_t consumed = 0;
        bool ran = native_block != nullptr &&
                   native_block(state.r[15], state, memory, &step, remaining, &consumed, native_block_user);
        if (!ran) {
            ran = ExecuteTavroCompiledFunction(state.r[15], state, memory, &step, remaining, &consumed, block_entry,
                                               block_entry_user, entries, entry_count, false, true, true,
                                               stop_address.value_or(0));
        }
        if (!ran) {
            return ExecutionResult{tavro::recomp::a32::kExitNoCompiledCode, state.r[15], FallbackReason::kNoBlock,
                                   tavro::recomp::a32::kNoCompiledCodeDetail};
        }
        used += consumed == 0 ? 1 : std::min(consumed, remaining);
        if (step.kind >= tavro::recomp::a32::kExitSupervisorCall) {
            if (step.kind == tavro::recomp::a32::kExitBudgetExhausted) {
                step.detail = used;
            }
            return step;
        }
        state.r[15] = step.pc;
        if (used >= budget) {
            return ExecutionResult{tavro::recomp::a32::kExitBudgetExhausted, step.pc, FallbackReason::kNone, used};
        }
    }
}

NativeA32ProcessRunResult NativeA32Process::Run(std::uint32_t budget, std::uint32_t rounds) {
    if (timing_enabled_) {
        ++timing_.process_run_calls;
    }
    if (primary_status_ == kThreadStatusFaulted) {
        return RunResult(kRunFaulted, {}, 0, "native A32 primary thread is faulted");
    }
    if (primary_status_ == kThreadStatusNone) {
        primary_status_ = kThreadStatusFaulted;
        return RunResult(kRunFaulted, {}, 0, "native A32 primary thread does not exist");
    }
    if (budget == 0 || rounds == 0) {
        CurrentStatusRef() = kThreadStatusFaulted;
        return RunResult(kRunFaulted, {}, 0, "native A32 run limits must be nonzero");
    }
    if (AllThreadsTerminated()) {
        return RunResult(kRunExited, {}, 0);
    }
    if (!SelectReadyThread()) {
        return RunResult(kRunWaiting, {}, 0);
    }
    std::uint32_t done = 0;
    for (;;) {
        ClearPendingHostResult();
        const ExecutionResult exit = TimedDispatch(CurrentThreadState(), DispatchBlockBudget(budget));
        NativeA32ProcessRunResult applied;
        bool selected = false;
        if (pending_.active) {
            ++done;
            applied = ApplyHostResult(pending_.result, exit, pending_.result.resume_pc.value_or(exit.pc), done);
        } else if (exit.kind == tavro::recomp::a32::kExitSupervisorCall) {
            const NativeA32HostResult answer = TimedHandleSvc(exit.detail, CurrentThreadState());
            ++done;
            applied = ApplyHostResult(answer, exit, exit.pc + 4, done);
        } else if (exit.kind == tavro::recomp::a32::kExitWait) {
            CurrentStatusRef() = kThreadStatusWaiting;
            if (!SelectReadyThread()) {
                return RunResult(kRunWaiting, exit, done);
            }
            ++done;
            selected = true;
        } else if (exit.kind == tavro::recomp::a32::kExitBudgetExhausted) {
            CurrentStatusRef() = kThreadStatusReady;
            return RunResult(kRunRanOut, exit, done);
        } else {
            CurrentStatusRef() = kThreadStatusFaulted;
            return RunResult(kRunFaulted, exit, done, UnexpectedExitMessage(exit));
        }

        // After an answer the most urgent ready thread continues; a continue answer left the
        // answering thread ready, so one is always found then.
        if (!selected && (applied.status == kRunFaulted || !SelectReadyThread())) {
            if (AllThreadsTerminated()) {
                applied.status = kRunExited;
            } else if (applied.status == kRunExited) {
                applied.status = kRunWaiting;
            }
            return applied;
        }
        if (done == rounds) {
            CurrentStatusRef() = kThreadStatusReady;
            const ExecutionResult limit{tavro::recomp::a32::kExitBudgetExhausted, CurrentThreadState().r[15],
                                        FallbackReason::kNone, rounds};
            return RunResult(kRunRanOut, limit, rounds);
        }
    }
}

NativeA32ProcessRunResult NativeA32Process::ApplyHostResult(const NativeA32HostResult& answer,
                                                            const ExecutionResult& exit, std::uint32_t pc,
                                                            std::uint32_t rounds) {
    const std::uint32_t resume = answer.resume_pc.value_or(pc);
    std::uint8_t& status = CurrentStatusRef();
    GuestState& state = CurrentThreadState();
    switch (answer.action) {
        case kHostActionContinue:
            status = kThreadStatusReady;
            state.r[15] = resume;
            return RunResult(kRunRanOut, exit, rounds);
        case kHostActionWait:
            status = kThreadStatusWaiting;
            state.r[15] = resume;
            return RunResult(kRunWaiting, exit, rounds);
        case kHostActionExitThread:
            status = kThreadStatusExited;
            state.r[15] = resume;
            return RunResult(kRunExited, exit, rounds);
        case kHostActionFault:
            status = kThreadStatusFaulted;
            return RunResult(kRunFaulted, exit, rounds,
                             answer.error.empty() ? "native A32 host service failed" : answer.error);
        default:
            status = kThreadStatusFaulted;
            return RunResult(kRunFaulted, exit, rounds, "invalid native A32 host action");
    }
}

NativeA32ProcessRunResult NativeA32Process::Fault(const ExecutionResult& exit, std::uint32_t rounds,
                                                  std::string message) {
    CurrentStatusRef() = kThreadStatusFaulted;
    return RunResult(kRunFaulted, exit, rounds, std::move(message));
}

ExecutionResult NativeA32Process::DispatchFallback(FallbackReason reason, std::uint32_t pc,
                                                   const tavro::recomp::a32::PackedOp& op, GuestState& state,
                                                   tavro::recomp::a32::MemoryBus&, void* user) {
    auto* process = static_cast<NativeA32Process*>(user);
    if (process == nullptr) {
        return ExecutionResult{tavro::recomp::a32::kExitCoreError, pc, reason, op.raw};
    }
    NativeA32HostResult answer = process->TimedHandleFallback(reason, pc, op, state);
    if (answer.action == kHostActionContinue && (reason != FallbackReason::kNoBlock || answer.resume_pc)) {
        return ExecutionResult{tavro::recomp::a32::kExitFellThrough, answer.resume_pc.value_or(pc + 4),
                               FallbackReason::kNone, answer.detail};
    }
    if (answer.action == kHostActionContinue) {
        answer.action = kHostActionFault;
        answer.error = "missing-block fallback supplied no resume PC";
    }
    process->pending_.active = true;
    process->pending_.result = std::move(answer);
    process->pending_.exit = ExecutionResult{tavro::recomp::a32::kExitWait, pc, reason, kPendingHostDetail};
    return process->pending_.exit;
}

}  // namespace TavroNativeGame
