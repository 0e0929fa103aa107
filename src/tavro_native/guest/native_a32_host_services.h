#pragma once

// The interface through which the guest process reaches the OS services, the records that cross it,
// the result of one run, guest thread status values and the callback signatures the process accepts.

#include <cstdint>
#include <optional>
#include <string>

#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {
class MemoryBus;
struct PackedOp;
}  // namespace tavro::recomp::a32

namespace TavroNativeGame {

class NativeA32Memory;
class NativeA32Process;

// Values of NativeA32HostResult::action.
inline constexpr std::uint8_t kHostActionContinue = 0;
inline constexpr std::uint8_t kHostActionWait = 1;
inline constexpr std::uint8_t kHostActionExitThread = 2;
inline constexpr std::uint8_t kHostActionFault = 3;

struct NativeA32HostResult {
    std::uint8_t action = kHostActionContinue;
    std::optional<std::uint32_t> resume_pc;  // absent: the instruction after the supervisor call
    std::uint32_t detail = 0;
    std::string error;
};

struct NativeA32HostContext {
    NativeA32Process* process = nullptr;  // not owned
    std::uint32_t thread = 0;             // 0 primary, secondary threads count from 1
};

class NativeA32HostServices {
public:
    virtual ~NativeA32HostServices();

    virtual NativeA32HostResult HandleSvc(std::uint32_t svc, tavro::recomp::a32::GuestState& state,
                                          NativeA32Memory& memory, NativeA32HostContext& context) = 0;

    // Base: faults with "unhandled native A32 fallback".
    virtual NativeA32HostResult HandleFallback(tavro::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                               const tavro::recomp::a32::PackedOp& op,
                                               tavro::recomp::a32::GuestState& state, NativeA32Memory& memory);

    // Asked only by guest function calls, which cannot park a thread. Base: false, nothing touched.
    virtual bool CompleteSynchronousWait(std::uint32_t svc, const NativeA32HostResult& pending,
                                         tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, std::string* error);

    // Asked by guest function calls when a wait answer (`pending`) could not be completed and the call
    // fails: whatever HandleSvc registered for that wait (a waiter on the context's thread) must be
    // withdrawn, so a later signal neither writes that thread's registers nor consumes an event for it.
    // Base: nothing was registered, nothing to withdraw.
    virtual void AbandonSynchronousWait(std::uint32_t svc, const NativeA32HostResult& pending,
                                        NativeA32HostContext& context);
};

// Values of NativeA32ProcessRunResult::status.
inline constexpr std::uint8_t kRunRanOut = 0;
inline constexpr std::uint8_t kRunWaiting = 1;
inline constexpr std::uint8_t kRunExited = 2;
inline constexpr std::uint8_t kRunFaulted = 3;

struct NativeA32ProcessRunResult {
    std::uint8_t status = kRunRanOut;
    tavro::recomp::a32::ExecutionResult exit{};  // all zero when no step ran
    std::uint32_t rounds = 0;
    std::string error;
};

// Guest thread status.
enum class NativeA32ThreadStatus : std::uint8_t {
    kNone = 0,
    kReady = 1,
    kRunning = 2,
    kWaiting = 3,
    kExited = 4,
    kFaulted = 5,
};

// Callbacks are plain function pointers with an opaque user pointer passed back as the last argument;
// a null function means no callback. The bus is always the process's NativeA32Memory.
using NativeA32BlockEntryCallback = void (*)(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                             tavro::recomp::a32::MemoryBus& memory, void* user);
using NativeA32NativeBlockCallback = bool (*)(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                              tavro::recomp::a32::MemoryBus& memory,
                                              tavro::recomp::a32::ExecutionResult* result,
                                              std::uint32_t blocks_remaining, std::uint32_t* blocks_consumed,
                                              void* user);
using NativeA32NativeFunctionCallback = bool (*)(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                                 tavro::recomp::a32::MemoryBus& memory,
                                                 tavro::recomp::a32::ExecutionResult* result, void* user);

}  // namespace TavroNativeGame
