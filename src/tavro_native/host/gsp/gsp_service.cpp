// The "gsp::Gpu" service: request dispatch, cache maintenance, priorities, the LCD switch, the GPU
// right and the registration of the interrupt relay queue.

#include "tavro_native/host/gsp/gsp_service.h"

#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Command headers: the high half is the command number, bits 6 to 11 count the plain parameter
// words and the low six bits the translated ones (handles, buffers). 0x00080082 is thus command 8
// with two plain and two translated words, read below as words 1 to 4.
constexpr std::uint32_t kWriteHwRegs = 0x00010082;
constexpr std::uint32_t kWriteHwRegsWithMask = 0x00020084;
constexpr std::uint32_t kSetBufferSwap = 0x00050200;
constexpr std::uint32_t kFlushDataCache = 0x00080082;
constexpr std::uint32_t kInvalidateDataCache = 0x00090082;
constexpr std::uint32_t kSetLcdForceBlack = 0x000B0040;
constexpr std::uint32_t kTriggerCmdReqQueue = 0x000C0000;
constexpr std::uint32_t kRegisterInterruptRelayQueue = 0x00130042;
constexpr std::uint32_t kAcquireRight = 0x00160042;
constexpr std::uint32_t kSetInternalPriorities = 0x001E0080;

// Two plain words and two translated ones, since this reply also hands over a handle; ReplyHeader
// would announce the result word only.
constexpr std::uint32_t kRegisterInterruptRelayQueueReply = 0x00130082;
// The console answers a first registration with this (success) code rather than 0.
constexpr std::uint32_t kFirstRegistrationResult = 0x2A07;
constexpr std::uint64_t kSharedMemorySize = 0x1000;

// Keeps the command number and announces one plain word, the result: 0x00080082 becomes
// 0x00080040.
std::uint32_t ReplyHeader(std::uint32_t header) {
    return (header & 0xFFFF0000u) | 0x40u;
}

}  // namespace

NativeA32CtrPicaBackend::~NativeA32CtrPicaBackend() = default;

NativeA32HostResult NativeA32CtrHostServices::HandleGspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&,
                                                               const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    // Kept because serving may replace event.detail with a value of its own, while an unserved
    // request is to be passed on with its header.
    const std::uint32_t header = event.detail;
    if (!ServeGspRequest(state, memory, command_buffer, event)) {
        event.detail = header;
        return Unserved(std::move(event));
    }
    // r0 only says that the request went through; the result of the command itself is in word 1 of
    // the reply.
    state.r[0] = 0;
    return Served(std::move(event));
}

// Empty until a registration request has passed its checks, as that is what creates the block.
std::optional<std::uint32_t> NativeA32CtrHostServices::GspSharedMemoryAddress() const {
    if (gsp_.gsp_shared_memory == nullptr) {
        return std::nullopt;
    }
    return gsp_.gsp_shared_memory->mapped_address;
}

// Returns true once the reply is written and the event describes the request, false to have the
// caller treat it as unserved. Parameters must be read before reply() runs, because the reply goes
// into the same command buffer and overwrites word 1. In the conditions below reply() therefore
// comes last, so a request refused by an earlier check keeps its words.
bool NativeA32CtrHostServices::ServeGspRequest(GuestState& state, NativeA32Memory& memory,
                                               std::uint32_t command_buffer, NativeA32CtrSvcEvent& event) {
    const std::uint32_t header = event.detail;
    const auto word = [&](std::uint32_t index, std::uint32_t* out) {
        return ReadCommandWord(memory, command_buffer, index, out);
    };
    const auto reply = [&]() { return WriteReplyWords(memory, command_buffer, {ReplyHeader(header), 0}); };

    // Flush and invalidate differ only in bit 16, so setting it maps 0x00080082 onto 0x00090082
    // and one branch takes both. No cache is touched: the range is checked and the request
    // acknowledged. A size of 0 passes whatever the address, while any other range must be mapped.
    if ((header | 0x00010000u) == kInvalidateDataCache) {
        std::uint32_t address = 0, size = 0, zero = 0, process = 0;
        if (!word(1, &address) || !word(2, &size) || !word(3, &zero) || !word(4, &process) || zero != 0 ||
            process != kCtrCurrentProcessHandle || (size != 0 && !memory.IsMapped(address, size)) || !reply()) {
            return false;
        }
        event.name += header == kFlushDataCache ? ":FlushDataCache" : ":InvalidateDataCache";
        if (config_.extended_diagnostics) {
            event.name += ":address=0x" + LowerHex(address) + ":size=0x" + LowerHex(size);
        }
        event.detail = size;
        return true;
    }
    switch (header) {
    case kSetInternalPriorities: {
        std::uint32_t normal = 0, rights = 0;
        if (!word(1, &normal) || !word(2, &rights) || !reply()) {
            return false;
        }
        // Stored only after the reply is written, so a failed reply leaves the old priorities in
        // place.
        gsp_.gsp_priority = normal;
        gsp_.gsp_priority_with_rights = rights;
        event.name += ":SetInternalPriorities:normal=" + std::to_string(normal) + ":rights=" + std::to_string(rights);
        event.detail = normal;
        return true;
    }
    case kSetBufferSwap:
        return ServeGspFramebufferSwap(memory, command_buffer, event);
    case kSetLcdForceBlack: {
        std::uint32_t on = 0;
        if (!word(1, &on)) {
            return false;
        }
        // The backend is told directly only when no frontend is configured; otherwise just the
        // flag below changes. This runs before the reply, so a backend refusal leaves both the
        // reply and the flag unwritten, and its error text, if there is one, goes into the event
        // name.
        if (config_.pica_frontend == nullptr && config_.pica_backend != nullptr) {
            std::string error;
            if (!config_.pica_backend->SetLcdForceBlack(on != 0, &error)) {
                if (!error.empty()) {
                    event.name += ":SetLcdForceBlack:" + error;
                }
                return false;
            }
        }
        if (!reply()) {
            return false;
        }
        // Any nonzero word means on, but the event detail keeps the raw value.
        gsp_.lcd_force_black = on != 0;
        event.name += on != 0 ? ":SetLcdForceBlack:on" : ":SetLcdForceBlack:off";
        event.detail = on;
        return true;
    }
    case kTriggerCmdReqQueue:
        return ServeGspCommandQueue(memory, command_buffer, event);
    case kWriteHwRegsWithMask:
        return ServeGspRegisterWrite(memory, command_buffer, true, event);
    case kWriteHwRegs:
        return ServeGspRegisterWrite(memory, command_buffer, false, event);
    default:
        break;
    }

    // The remaining commands need the session behind r0; those above are answered without looking
    // it up.
    const NativeA32CtrHandleRecord* session = LookupHandle(state.r[0]);
    if (session == nullptr || session->object == nullptr) {
        return false;
    }
    // The right belongs to the session's kernel object, not to the handle number. The owner may
    // acquire it again, which succeeds and changes nothing, while a different session is refused
    // as long as an owner is set.
    if (header == kAcquireRight) {
        std::uint32_t flags = 0, zero = 0, process = 0;
        if (!word(1, &flags) || !word(2, &zero) || !word(3, &process) || zero != 0 ||
            process != kCtrCurrentProcessHandle ||
            (gsp_.gpu_right_owner != nullptr && gsp_.gpu_right_owner != session->object) || !reply()) {
            return false;
        }
        gsp_.gpu_right_owner = session->object;
        event.name += ":AcquireRight";
        event.detail = flags;
        return true;
    }
    if (header == kRegisterInterruptRelayQueue) {
        std::uint32_t flags = 0, zero = 0, event_handle = 0;
        if (!word(1, &flags) || !word(2, &zero) || !word(3, &event_handle) || zero != 0) {
            return false;
        }
        const NativeA32CtrHandleRecord* record = LookupHandle(event_handle);
        // Held here: creating the block's handle below may move the handle records.
        const std::shared_ptr<NativeA32CtrKernelObject> interrupt_event = record != nullptr ? record->object : nullptr;
        // Only an event object can be registered, and only once: while an interrupt event is set,
        // a further registration is refused.
        if (interrupt_event == nullptr || !interrupt_event->type.starts_with("event:") ||
            gsp_.gsp_interrupt_event != nullptr) {
            return false;
        }
        // Created once and kept even if the reply below fails, so a later attempt hands out the
        // same block.
        if (gsp_.gsp_shared_memory == nullptr) {
            gsp_.gsp_shared_memory = std::make_shared<NativeA32CtrKernelObject>();
            gsp_.gsp_shared_memory->type = "shared_memory:gsp";
            gsp_.gsp_shared_memory->file_size = kSharedMemorySize;
        }
        // The handle has to exist before the reply that carries it. If the reply cannot be written
        // the guest never learns the number, so the handle is closed again.
        const std::uint32_t block = CreateHandle(gsp_.gsp_shared_memory);
        if (!WriteReplyWords(memory, command_buffer,
                           {kRegisterInterruptRelayQueueReply, kFirstRegistrationResult, 0, 0, block})) {
            CloseHandle(block);
            return false;
        }
        // Set last, because a set event blocks further registrations; after a failed reply the
        // guest can still try again.
        gsp_.gsp_interrupt_event = interrupt_event;
        gsp_.gsp_thread_id = 0;
        event.name += ":RegisterInterruptRelayQueue";
        event.detail = flags;
        return true;
    }
    return false;
}

}  // namespace TavroNativeGame
