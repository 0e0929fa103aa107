// The supervisor-call switch: one handler per served call number, everything else unserved.

#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {

// Picks the handler by call number and returns its result unchanged. The event is an argument of
// the handler call, so it is built before the handler runs and changes any register.
NativeA32HostResult NativeA32CtrHostServices::HandleSvcImpl(std::uint32_t svc, GuestState& state,
                                                            NativeA32Memory& memory, NativeA32HostContext& context) {
    // Runs only in the case that is chosen, so a call starts exactly one event, labelled with the
    // name given there.
    const auto event = [&](const char* name) { return StartEvent(svc, state, context, name); };
    switch (svc) {
    case 0x01: return HandleControlMemory(state, memory, event("ControlMemory"));
    case 0x02: return HandleQueryMemory(state, memory, event("QueryMemory"));
    case 0x08: return HandleCreateThread(state, context, event("CreateThread"));
    // This handler receives no GuestState, so it gets no registers from which to take arguments or
    // in which to leave a result.
    case 0x09: return HandleExitThread(context, event("ExitThread"));
    case 0x0A: return HandleSleepThread(state, context, event("SleepThread"));
    case 0x14: return HandleReleaseMutex(state, context, event("ReleaseMutex"));
    case 0x17: return HandleCreateEvent(state, event("CreateEvent"));
    // Signal and clear share one handler and differ only in the flag; the event name keeps them
    // apart in the history.
    case 0x18: return HandleSignalOrClearEvent(state, true, event("SignalEvent"));
    case 0x19: return HandleSignalOrClearEvent(state, false, event("ClearEvent"));
    case 0x1F: return HandleMapMemoryBlock(state, memory, event("MapMemoryBlock"));
    case 0x21: return HandleCreateAddressArbiter(state, event("CreateAddressArbiter"));
    case 0x22: return HandleArbitrateAddress(state, memory, context, event("ArbitrateAddress"));
    case 0x23: return HandleCloseHandle(state, event("CloseHandle"));
    case 0x25: return HandleWaitSynchronizationN(state, memory, context, event("WaitSynchronizationN"));
    case 0x27: return HandleDuplicateHandle(state, context, event("DuplicateHandle"));
    case 0x28: return HandleGetSystemTick(state, event("GetSystemTick"));
    case 0x2D: return HandleConnectToPort(state, memory, event("ConnectToPort"));
    // The event history compares an event's immediate with this same number when it counts names
    // and fills its IPC ring, so the two values must stay equal.
    case 0x32: return HandleSendSyncRequest(state, memory, context, event("SendSyncRequest"));
    case 0x38: return HandleGetResourceLimit(state, event("GetResourceLimit"));
    // The flag selects between limits and current values: false here, true for the next call.
    case 0x39: return HandleResourceLimitValues(state, memory, false, event("GetResourceLimitLimitValues"));
    case 0x3A: return HandleResourceLimitValues(state, memory, true, event("GetResourceLimitCurrentValues"));
    case 0x3D: return HandleOutputDebugString(state, memory, event("OutputDebugString"));
    case 0x7D: return HandleShowPauseTabHints(state, event("ShowPauseTabHints"));
    case 0x7E: return HandleOpenFrontendSettings(state, event("OpenFrontendSettings"));
    // An unlisted number still gets an event, under one common name, before it is reported as
    // unserved.
    default: return Unserved(event("unimplemented"));
    }
}

}  // namespace TavroNativeGame
