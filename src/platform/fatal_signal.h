#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavro_platform {

// How a faulting memory access used its address, with the values of the crash dump format.
enum class FaultAccess : std::uint32_t { kRead = 0, kWrite = 1, kExecute = 8 };

// One fatal signal as the handler sees it.
struct FatalSignal {
    int number = 0;
    int code = 0;                      // the signal's origin code
    std::uint64_t fault_address = 0;   // address the fault refers to, where the signal carries one
    std::uint64_t instruction_address = 0;  // the interrupted instruction, when the context has it
    bool memory_fault = false;         // a segmentation or bus fault: access says how fault_address was used
    FaultAccess access = FaultAccess::kRead;
    std::uint32_t thread_id = 0;       // the thread that received it
    const void* machine_context = nullptr;  // the interrupted thread's register context, may be null
};

// Runs inside a signal handler: only async-signal-safe work is allowed.
using FatalSignalHandler = void (*)(const FatalSignal& signal);

// At most this many distinct handlers can be installed; the table is fixed so a signal allocates nothing.
inline constexpr std::size_t kMaxFatalSignalHandlers = 8;

// Installs handler for the fatal signals (segmentation and bus faults, illegal instruction, arithmetic
// fault, abort, trap, bad system call), run on an alternate stack. A signal runs every installed
// handler, the newest first; after the last returns, the handler that was installed before this layer
// for that signal runs, or the default action is taken when there was none. Installing a handler that
// is already in the table changes nothing; a handler found in place that is this layer's own is never
// taken as the one to chain to. Fails when the table is full.
bool InstallFatalSignalHandler(FatalSignalHandler handler, std::string* error);

// Gives the calling thread an alternate signal stack if it has none, so a stack overflow on it can
// still be reported. The installing thread gets one automatically.
bool EnsureFatalSignalStack(std::string* error);

}  // namespace tavro_platform
