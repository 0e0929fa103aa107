// Guest function calls: one guest function run to completion on a register copy, every supervisor
// call answered on the spot.

#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

constexpr std::size_t kMaxArguments = 4;

bool Fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

std::string HostActionText(const NativeA32HostResult& answer) {
    std::string text = " host_action=" + std::to_string(answer.action);
    if (!answer.error.empty()) {
        text += " host_error=" + answer.error;
    }
    return text;
}

}  // namespace

bool NativeA32Process::InvokeFunction(std::uint32_t entry, std::span<const std::uint32_t> args,
                                      std::uint32_t return_address, std::string* error, std::uint32_t budget,
                                      std::uint32_t limit) {
    return InvokeFunctionWithResult(entry, args, return_address, nullptr, error, budget, limit);
}

bool NativeA32Process::InvokeFunctionWithResult(std::uint32_t entry, std::span<const std::uint32_t> args,
                                                std::uint32_t return_address, std::uint32_t* result,
                                                std::string* error, std::uint32_t budget, std::uint32_t limit) {
    if (args.size() > kMaxArguments) {
        return Fail(error, "native A32 function accepts at most four arguments");
    }
    GuestState state = primary_state_;
    for (std::size_t i = 0; i < args.size(); ++i) {
        state.r[i] = args[i];
    }
    if (!InvokeFunctionWithState(entry, state, return_address, error, budget, limit)) {
        return false;
    }
    if (result != nullptr) {
        *result = state.r[0];
    }
    return true;
}

bool NativeA32Process::InvokeFunctionWithState(std::uint32_t entry, GuestState& state, std::uint32_t return_address,
                                               std::string* error, std::uint32_t budget, std::uint32_t limit) {
    if (!memory_.IsExecutable(entry, 1)) {
        return Fail(error, "native A32 function entry is not executable");
    }
    if (budget == 0 || limit == 0) {
        return Fail(error, "native A32 function limits must be nonzero");
    }
    state.r[14] = return_address;
    state.r[15] = entry;
    std::uint32_t transitions_left = limit;
    const auto prefix = [entry] { return "entry=" + std::to_string(entry); };
    for (;;) {
        const ExecutionResult exit =
            DispatchWholeAotProduct(state, memory_, budget, block_entry_callback_, block_entry_user_,
                                    block_entries_.data(), block_entries_.size(), return_address,
                                    native_block_callback_, native_block_user_);
        if (exit.kind <= tavro::recomp::a32::kExitBranch && exit.pc == return_address) {
            return true;
        }
        if (exit.kind == tavro::recomp::a32::kExitBudgetExhausted) {
            state.r[15] = exit.pc;
        } else if (exit.kind == tavro::recomp::a32::kExitSupervisorCall) {
            NativeA32HostContext context = HostContext();
            NativeA32HostResult answer = host_services_.HandleSvc(exit.detail, state, memory_, context);
            bool answered = answer.action == kHostActionContinue;
            if (answer.action == kHostActionWait) {
                std::string wait_error;
                answered =
                    host_services_.CompleteSynchronousWait(exit.detail, answer, state, memory_, context, &wait_error);
                if (!answered) {
                    // The waiter HandleSvc registered belongs to no parked thread: withdraw it.
                    host_services_.AbandonSynchronousWait(exit.detail, answer, context);
                    if (answer.error.empty() && !wait_error.empty()) {
                        answer.error = std::move(wait_error);
                    }
                }
            }
            if (!answered) {
                return Fail(error, prefix() + " svc=" + std::to_string(exit.detail) + HostActionText(answer));
            }
            state.r[15] = answer.resume_pc.value_or(exit.pc + 4);
        } else {
            return Fail(error, prefix() + " exit_kind=" + std::to_string(exit.kind) + " exit_pc=" +
                                   std::to_string(exit.pc) + " detail=" + std::to_string(exit.detail));
        }
        if (--transitions_left == 0) {
            return Fail(error, "native A32 function exceeded host-transition limit");
        }
        // Returned exactly as a step's budget ran out or a call resumed there: nothing may run at the
        // return address itself.
        if (state.r[15] == return_address) {
            return true;
        }
    }
}

bool NativeA32Process::InvokeSvcWithState(std::uint32_t svc, GuestState& state, std::string* error) {
    NativeA32HostResult answer = TimedHandleSvc(svc, state);
    if (answer.action == kHostActionContinue) {
        if (answer.resume_pc) {
            state.r[15] = *answer.resume_pc;
        }
        return true;
    }
    if (answer.action == kHostActionWait) {
        NativeA32HostContext context = HostContext();
        host_services_.AbandonSynchronousWait(svc, answer, context);
    }
    return Fail(error, "svc=" + std::to_string(svc) + HostActionText(answer));
}

}  // namespace TavroNativeGame
