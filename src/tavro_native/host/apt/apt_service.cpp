// "APT:U" for a title running alone: the applet lock, the two events, the start-up wake-up parameter
// and the two applet utilities the title asks for.

#include "tavro_native/host/apt/apt_service.h"

#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Request headers hold the command number in the upper half, the count of plain words from bit 6
// and the count of descriptor words in the low six bits. 0x004B00C2 is command 0x4B with three
// plain and two descriptor words, which is why AppletUtility reads words 1 to 5.
constexpr std::uint32_t kGetLockHandle = 0x00010040;
constexpr std::uint32_t kInitialize = 0x00020080;
constexpr std::uint32_t kEnable = 0x00030040;
constexpr std::uint32_t kReceiveParameter = 0x000D0080;
constexpr std::uint32_t kNotifyToWait = 0x00430040;
constexpr std::uint32_t kAppletUtility = 0x004B00C2;

// Upper limit on the size a title may ask for, checked before any memory is filled.
constexpr std::uint32_t kMaxParameterSize = 0x1000;
constexpr std::uint32_t kWakeupCommand = 1;
constexpr std::uint32_t kUtilityUnlockTransition = 7;
constexpr std::uint32_t kUtilitySleepIfShellClosed = 4;

// The size sits above bit 14 and the descriptor type in the low four bits, so 0x00040002 is a type
// 2 buffer of 16 bytes.
struct StaticBuffer {
    std::uint32_t descriptor = 0;
    std::uint32_t address = 0;
    std::uint32_t Size() const { return descriptor >> 14; }
};

// The calling thread's first receive buffer.
bool ReadStaticBuffer(const NativeA32Memory& memory, std::uint32_t thread_pointer, StaticBuffer* out) {
    // The sum is made in 64 bits so that a thread pointer near the top of the address space cannot
    // wrap round and pass the range test.
    const std::uint64_t at = static_cast<std::uint64_t>(thread_pointer) + kIpcStaticBufferDescriptorOffset;
    return at + 8 <= NativeA32Memory::kAddressSpaceEnd &&
           memory.ReadFast(thread_pointer + kIpcStaticBufferDescriptorOffset, &out->descriptor, nullptr) &&
           memory.ReadFast(thread_pointer + kIpcStaticBufferAddressOffset, &out->address, nullptr);
}

bool ZeroFill(NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    // A zero size succeeds without touching the address, which may then be anything.
    return size == 0 || memory.Fill(address, size, 0);
}

}  // namespace

// Each request answers whether it was served; a served one has named its event and set its detail.
class NativeA32CtrHostServices::AptRequest {
public:
    // Holds references to the caller's objects, the event included, so it must not outlive the
    // HandleAptRequest call that creates it.
    AptRequest(NativeA32CtrHostServices& host, const GuestState& state, NativeA32Memory& memory,
               std::uint32_t command_buffer, NativeA32CtrSvcEvent& event)
        : host_(host), apt_(host.apt_), state_(state), memory_(memory), cb_(command_buffer), event_(event) {}

    bool GetLockHandle() {
        std::uint32_t attributes = 0;
        if (!Word(1, &attributes)) {
            return false;
        }
        std::uint32_t handle = 0;
        // The first request creates the lock and keeps its object; later ones get new handles to
        // that same object, so all of them share one mutex.
        if (apt_.apt_lock == nullptr) {
            handle = host_.CreateHandle("mutex:apt_lock");
            apt_.apt_lock = host_.LookupHandle(handle)->object;
        } else {
            handle = host_.CreateHandle(apt_.apt_lock);
        }
        if (!WriteReplyWords(memory_, cb_, {0x000100C2, 0, attributes, 0, 0, handle})) {
            // The title never learns of this handle if the reply fails, so it is closed here; the
            // lock object itself stays for the next request.
            host_.CloseHandle(handle);
            return false;
        }
        return Served(":GetLockHandle", event_.detail);
    }

    bool Initialize() {
        std::uint32_t application_id = 0;
        std::uint32_t attributes = 0;
        if (!Word(1, &application_id) || !Word(2, &attributes)) {
            return false;
        }
        // The two events are created together, so testing one covers both. A repeated Initialize
        // reuses them and only makes new handles.
        if (apt_.apt_notification_event == nullptr) {
            apt_.apt_notification_event = std::make_shared<NativeA32CtrKernelObject>();
            apt_.apt_notification_event->type = "event:apt_notification";
            apt_.apt_parameter_event = std::make_shared<NativeA32CtrKernelObject>();
            apt_.apt_parameter_event->type = "event:apt_parameter";
            apt_.apt_parameter_event->available_count = 1;  // the title's wait for the wake-up returns at once
        }
        const std::uint32_t notification = host_.CreateHandle(apt_.apt_notification_event);
        const std::uint32_t parameter = host_.CreateHandle(apt_.apt_parameter_event);
        // 0x04000000 describes two handles: the count less one is stored from bit 26.
        if (!WriteReplyWords(memory_, cb_, {0x00020043, 0, 0x04000000, notification, parameter})) {
            host_.CloseHandle(notification);
            host_.CloseHandle(parameter);
            return false;
        }
        // State changes only once the reply is written, so a failed request arms nothing. Each
        // successful call arms the wake-up again.
        apt_.apt_application_id = application_id;
        apt_.apt_wakeup_pending = true;
        return Served(":Initialize", application_id);
    }

    // Enable and NotifyToWait: acknowledged only.
    bool Acknowledge(const char* suffix) {
        // The detail still holds the request header here, and it is sent back with a zero result.
        return WriteReplyWords(memory_, cb_, {event_.detail, 0}) && Served(suffix, event_.detail);
    }

    bool ReceiveParameter() {
        std::uint32_t application_id = 0;
        std::uint32_t size = 0;
        StaticBuffer buffer;
        // Served once per Initialize, and only for the application id given there. The size must
        // fit both the limit and the title's receive buffer, whose descriptor must be of type 2.
        if (!apt_.apt_wakeup_pending || !Word(1, &application_id) || application_id != apt_.apt_application_id ||
            !Word(2, &size) || size > kMaxParameterSize || !ReadStaticBuffer(memory_, state_.thread_pointer, &buffer) ||
            (buffer.descriptor & 0xF) != 2 || buffer.Size() < size) {
            return false;
        }
        // The parameter has no payload, so the buffer is zeroed over the requested size. For
        // 0x1000 bytes the returned descriptor is 0x04000002.
        if (!ZeroFill(memory_, buffer.address, size) ||
            !WriteReplyWords(memory_, cb_,
                             {0x000D0104, 0, 0, kWakeupCommand, 0, 0x10, 0, (size << 14) | 2, buffer.address})) {
            return false;
        }
        // Cleared only after the reply is written, so a failed attempt leaves the wake-up waiting.
        apt_.apt_wakeup_pending = false;
        return Served(":ReceiveParameter:Wakeup", event_.detail);
    }

    bool AppletUtility() {
        std::uint32_t command = 0, input_size = 0, output_size = 0, input_descriptor = 0, input_address = 0;
        if (!Word(1, &command) || !Word(2, &input_size) || !Word(3, &output_size)) {
            return false;
        }
        // Added before the checks, so the event names the command and its sizes even when the
        // request ends up unserved.
        event_.name += ":AppletUtility:command=" + std::to_string(command) + ":input=" + std::to_string(input_size) +
                       ":output=" + std::to_string(output_size);
        StaticBuffer output;
        // The mask 0x3C0F keeps the type and, from bit 10, the buffer index. Input must be type 2
        // with index 1 and output type 2 with index 0; a four-byte input has descriptor 0x10402.
        if (!Word(4, &input_descriptor) || !Word(5, &input_address) || (input_descriptor & 0x3C0F) != 0x402 ||
            (input_descriptor >> 14) < input_size || !ReadStaticBuffer(memory_, state_.thread_pointer, &output) ||
            (output.descriptor & 0x3C0F) != 2 || output.Size() < output_size) {
            return false;
        }
        std::string suffix;
        std::uint32_t detail = 0;
        // Each command is accepted only with its exact sizes, so the read below covers the whole
        // input and no more.
        if (command == kUtilityUnlockTransition && input_size == 4 && output_size == 1) {
            if (!memory_.Read32(input_address, &detail)) {
                return false;
            }
            suffix = ":UnlockTransition:" + std::to_string(detail);
        } else if (command == kUtilitySleepIfShellClosed && input_size == 1 && output_size == 1) {
            std::uint8_t shell = 0;
            if (!memory_.Read8(input_address, &shell)) {
                return false;
            }
            detail = shell;
            suffix = ":SleepIfShellClosed:open";
        } else {
            return false;
        }
        if (!ZeroFill(memory_, output.address, output_size) ||
            !WriteReplyWords(memory_, cb_, {0x004B0082, 0, 0, (output_size << 14) | 2, output.address})) {
            return false;
        }
        return Served(suffix, detail);
    }

private:
    // Parameters count from 1, as word 0 is the header.
    bool Word(std::uint32_t index, std::uint32_t* out) const { return ReadCommandWord(memory_, cb_, index, out); }

    // Callers that pass event_.detail back in keep the request header as the event's detail.
    bool Served(const std::string& suffix, std::uint32_t detail) {
        event_.name += suffix;
        event_.detail = detail;
        return true;
    }

    NativeA32CtrHostServices& host_;
    NativeA32CtrAptState& apt_;
    const GuestState& state_;
    NativeA32Memory& memory_;
    std::uint32_t cb_;
    NativeA32CtrSvcEvent& event_;
};

NativeA32HostResult NativeA32CtrHostServices::HandleAptRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&, const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    // The request works on this very event, so the name and detail it sets are what the moves
    // below pass on.
    AptRequest request(*this, state, memory, command_buffer, event);
    bool served = false;
    // On entry the detail is the command header; a handler may replace it, but the case has been
    // chosen by then.
    switch (event.detail) {
        case kGetLockHandle: served = request.GetLockHandle(); break;
        case kInitialize: served = request.Initialize(); break;
        case kEnable: served = request.Acknowledge(":Enable"); break;
        case kNotifyToWait: served = request.Acknowledge(":NotifyToWait"); break;
        case kReceiveParameter: served = request.ReceiveParameter(); break;
        case kAppletUtility: served = request.AppletUtility(); break;
        default: break;
    }
    if (!served) {
        return Unserved(std::move(event));
    }
    // Register 0 carries the result of the system call itself, separate from the result word in
    // the reply; zero is success.
    state.r[0] = 0;
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
