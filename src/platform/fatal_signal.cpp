#include "platform/fatal_signal.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tavro_platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
constexpr std::size_t kAlternateStackSize = 256 * 1024;

std::mutex gInstallMutex;
// Filled in installation order and never shrunk, so a signal reads it without a lock: an entry is
// written before the count that makes it visible.
std::atomic<FatalSignalHandler> gHandlers[kMaxFatalSignalHandlers];
std::atomic<std::size_t> gHandlerCount{0};
struct sigaction gPrevious[kSignalCount];  // written under gInstallMutex

int SignalIndex(int number) {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == number) return static_cast<int>(i);
    }
    return -1;
}

void OnFatalSignal(int number, siginfo_t* info, void* context);

bool IsOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == OnFatalSignal;
}

// Hands the signal on: the previous handler runs in our place from now on, or the default action
// ends the process once the handler returns.
void Chain(int number, siginfo_t* info, void* context) {
    const int index = SignalIndex(number);
    struct sigaction previous {};
    if (index >= 0) previous = gPrevious[index];
    const bool has_function = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                              : (previous.sa_handler != SIG_DFL &&
                                                                 previous.sa_handler != SIG_IGN);
    if (!has_function) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(number, &fallback, nullptr);
        raise(number);  // blocked while this handler runs; delivered with the default action on return
        return;
    }
    sigaction(number, &previous, nullptr);
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(number, info, context);
    } else {
        previous.sa_handler(number);
    }
}

// Reads the instruction address and, for a memory fault, the kind of access from the context.
void DescribeFromContext(const void* context, FatalSignal* signal) {
#if defined(__x86_64__)
    if (context == nullptr) return;
    const greg_t* g = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    signal->instruction_address = static_cast<std::uint64_t>(g[REG_RIP]);
    if (signal->memory_fault) {
        // The page-fault error code: bit 1 set for a write, bit 4 for an instruction fetch.
        const auto error = static_cast<std::uint64_t>(g[REG_ERR]);
        signal->access = (error & 0x10) ? FaultAccess::kExecute
                         : (error & 0x2) ? FaultAccess::kWrite
                                         : FaultAccess::kRead;
    }
#else
    (void)context;
    (void)signal;
#endif
}

void OnFatalSignal(int number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const std::size_t count = gHandlerCount.load(std::memory_order_acquire);
    if (count > 0) {
        FatalSignal signal;
        signal.number = number;
        signal.code = info ? info->si_code : 0;
        if (info && (number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE ||
                     number == SIGTRAP)) {
            signal.fault_address = reinterpret_cast<std::uintptr_t>(info->si_addr);
            signal.memory_fault = number == SIGSEGV || number == SIGBUS;
        }
        DescribeFromContext(context, &signal);
        signal.thread_id = static_cast<std::uint32_t>(gettid());
        signal.machine_context = context;
        for (std::size_t i = count; i-- > 0;) gHandlers[i].load(std::memory_order_relaxed)(signal);
    }
    errno = saved_errno;
    Chain(number, info, context);
}

}  // namespace

bool EnsureFatalSignalStack(std::string* error) {
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAlternateStackSize) {
        // The thread already has one as large. A sanitizer runtime's smaller one is replaced: the
        // report's stack walk and symbol lookup need the room.
        return true;
    }
    void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        if (error) *error = std::string("cannot allocate the signal stack: ") + std::strerror(errno);
        return false;
    }
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        if (error) *error = std::string("cannot install the signal stack: ") + std::strerror(errno);
        munmap(memory, kAlternateStackSize);
        return false;
    }
    return true;  // the stack stays with the thread for the life of the process
}

bool InstallFatalSignalHandler(FatalSignalHandler handler, std::string* error) {
    std::lock_guard lock(gInstallMutex);
    const std::size_t count = gHandlerCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        if (gHandlers[i].load(std::memory_order_relaxed) == handler) return true;
    }
    if (handler == nullptr) {
        if (error) *error = "no fatal-signal handler given";
        return false;
    }
    if (count == kMaxFatalSignalHandlers) {
        if (error) *error = "the fatal-signal handler table is full";
        return false;
    }
    if (!EnsureFatalSignalStack(error)) return false;
    struct sigaction ours {};
    ours.sa_sigaction = OnFatalSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction previous {};
        if (sigaction(kFatalSignals[i], &ours, &previous) != 0) {
            if (error) *error = std::string("cannot install the fatal-signal handler: ") + std::strerror(errno);
            return false;
        }
        if (!IsOurs(previous)) gPrevious[i] = previous;
    }
    gHandlers[count].store(handler, std::memory_order_relaxed);
    gHandlerCount.store(count + 1, std::memory_order_release);
    return true;
}

}  // namespace tavro_platform
