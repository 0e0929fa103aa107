// "APT:U" for a title running alone: the applet lock, the two events, the start-up wake-up parameter
// and the two applet utilities the title asks for.

#include "tavro_native/host/apt/apt_service.h"

#include <array>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs/fs_error_reply.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kGetLockHandle = 0x00010040;
constexpr std::uint32_t kInitialize = 0x00020080;
constexpr std::uint32_t kEnable = 0x00030040;
constexpr std::uint32_t kReceiveParameter = 0x000D0080;
constexpr std::uint32_t kNotifyToWait = 0x00430040;
constexpr std::uint32_t kAppletUtility = 0x004B00C2;

constexpr std::uint32_t kMaxParameterSize = 0x1000;
constexpr std::uint32_t kWakeupCommand = 1;
constexpr std::uint32_t kUtilityUnlockTransition = 7;
constexpr std::uint32_t kUtilitySleepIfShellClosed = 4;

// The calling thread's first receive buffer: its static-buffer descriptor and address.
constexpr std::uint32_t kStaticBufferDescriptorOffset = 0x180;
constexpr std::uint32_t kStaticBufferAddressOffset = 0x184;

struct StaticBuffer {
    std::uint32_t descriptor = 0;
    std::uint32_t address = 0;
    std::uint32_t Size() const { return descriptor >> 14; }
};

bool ReadStaticBuffer(const NativeA32Memory& memory, std::uint32_t thread_pointer, StaticBuffer* out) {
    const std::uint64_t at = static_cast<std::uint64_t>(thread_pointer) + kStaticBufferDescriptorOffset;
    return at + 8 <= NativeA32Memory::kAddressSpaceEnd &&
           memory.ReadFast(thread_pointer + kStaticBufferDescriptorOffset, &out->descriptor, nullptr) &&
           memory.ReadFast(thread_pointer + kStaticBufferAddressOffset, &out->address, nullptr);
}

bool ZeroFill(NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    return size == 0 || memory.Fill(address, size, 0);
}

}  // namespace

NativeA32HostResult NativeA32CtrHostServices::HandleAptRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&, const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    const std::uint32_t header = event.detail;
    const auto word = [&](std::uint32_t index, std::uint32_t* out) {
        return ReadCommandWord(memory, command_buffer, index, out);
    };
    const auto served = [&](const std::string& suffix, std::uint32_t detail) {
        state.r[0] = 0;
        event.name += suffix;
        event.detail = detail;
        return Served(std::move(event));
    };

    if (header == kGetLockHandle) {
        std::uint32_t attributes = 0;
        if (!word(1, &attributes)) {
            return Unserved(std::move(event));
        }
        std::uint32_t handle = 0;
        if (apt_.apt_lock == nullptr) {
            handle = CreateHandle("mutex:apt_lock");
            apt_.apt_lock = LookupHandle(handle)->object;
        } else {
            handle = CreateHandle(apt_.apt_lock);
        }
        if (!WriteCommandWords(memory, command_buffer,
                               std::to_array<std::uint32_t>({0x000100C2, 0, attributes, 0, 0, handle}))) {
            CloseHandle(handle);
            return Unserved(std::move(event));
        }
        return served(":GetLockHandle", header);
    }
    if (header == kInitialize) {
        std::uint32_t application_id = 0;
        std::uint32_t attributes = 0;
        if (!word(1, &application_id) || !word(2, &attributes)) {
            return Unserved(std::move(event));
        }
        if (apt_.apt_notification_event == nullptr) {
            apt_.apt_notification_event = std::make_shared<KernelObject>();
            apt_.apt_notification_event->type = "event:apt_notification";
            apt_.apt_parameter_event = std::make_shared<KernelObject>();
            apt_.apt_parameter_event->type = "event:apt_parameter";
            apt_.apt_parameter_event->available_count = 1;  // the title's wait for the wake-up returns at once
        }
        const std::uint32_t notification = CreateHandle(apt_.apt_notification_event);
        const std::uint32_t parameter = CreateHandle(apt_.apt_parameter_event);
        if (!WriteCommandWords(memory, command_buffer,
                               std::to_array<std::uint32_t>({0x00020043, 0, 0x04000000, notification, parameter}))) {
            CloseHandle(notification);
            CloseHandle(parameter);
            return Unserved(std::move(event));
        }
        apt_.apt_application_id = application_id;
        apt_.apt_wakeup_pending = true;
        return served(":Initialize", application_id);
    }
    if (header == kEnable || header == kNotifyToWait) {
        if (!WriteCommandWords(memory, command_buffer, std::to_array<std::uint32_t>({header, 0}))) {
            return Unserved(std::move(event));
        }
        return served(header == kEnable ? ":Enable" : ":NotifyToWait", header);
    }
    if (header == kReceiveParameter) {
        std::uint32_t application_id = 0;
        std::uint32_t size = 0;
        StaticBuffer buffer;
        if (!apt_.apt_wakeup_pending || !word(1, &application_id) || application_id != apt_.apt_application_id ||
            !word(2, &size) || size > kMaxParameterSize || !ReadStaticBuffer(memory, state.thread_pointer, &buffer) ||
            (buffer.descriptor & 0xF) != 2 || buffer.Size() < size) {
            return Unserved(std::move(event));
        }
        if (!ZeroFill(memory, buffer.address, size) ||
            !WriteCommandWords(memory, command_buffer,
                               std::to_array<std::uint32_t>(
                                   {0x000D0104, 0, 0, kWakeupCommand, 0, 0x10, 0, (size << 14) | 2, buffer.address}))) {
            return Unserved(std::move(event));
        }
        apt_.apt_wakeup_pending = false;
        return served(":ReceiveParameter:Wakeup", header);
    }
    if (header == kAppletUtility) {
        std::uint32_t command = 0, input_size = 0, output_size = 0, input_descriptor = 0, input_address = 0;
        if (!word(1, &command) || !word(2, &input_size) || !word(3, &output_size)) {
            return Unserved(std::move(event));
        }
        event.name += ":AppletUtility:command=" + std::to_string(command) + ":input=" + std::to_string(input_size) +
                      ":output=" + std::to_string(output_size);
        StaticBuffer output;
        if (!word(4, &input_descriptor) || !word(5, &input_address) || (input_descriptor & 0x3C0F) != 0x402 ||
            (input_descriptor >> 14) < input_size || !ReadStaticBuffer(memory, state.thread_pointer, &output) ||
            (output.descriptor & 0x3C0F) != 2 || output.Size() < output_size) {
            return Unserved(std::move(event));
        }
        std::string suffix;
        std::uint32_t detail = 0;
        if (command == kUtilityUnlockTransition && input_size == 4 && output_size == 1) {
            if (!memory.Read32(input_address, &detail)) {
                return Unserved(std::move(event));
            }
            suffix = ":UnlockTransition:" + std::to_string(detail);
        } else if (command == kUtilitySleepIfShellClosed && input_size == 1 && output_size == 1) {
            std::uint8_t shell = 0;
            if (!memory.Read8(input_address, &shell)) {
                return Unserved(std::move(event));
            }
            detail = shell;
            suffix = ":SleepIfShellClosed:open";
        } else {
            return Unserved(std::move(event));
        }
        if (!ZeroFill(memory, output.address, output_size) ||
            !WriteCommandWords(
                memory, command_buffer,
                std::to_array<std::uint32_t>({0x004B0082, 0, 0, (output_size << 14) | 2, output.address}))) {
            return Unserved(std::move(event));
        }
        return served(suffix, detail);
    }
    return Unserved(std::move(event));
}

}  // namespace TavroNativeGame
