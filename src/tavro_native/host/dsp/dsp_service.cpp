// The "dsp::DSP" service: the firmware component is stored, not run; the firmware's side of the audio
// pipe answers with its fixed table of structure addresses, and audio frames are paced by the guest
// clock. The mixing itself is the DSP emulation's, once per frame taken here.

#include <algorithm>
#include <array>
#include <limits>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs/fs_error_reply.h"
#include "tavro_native/host/kernel/guest_words.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kSetSemaphore = 0x00070040;
constexpr std::uint32_t kConvertProcessAddressFromDspDram = 0x000C0040;
constexpr std::uint32_t kWriteProcessPipe = 0x000D0082;
constexpr std::uint32_t kReadPipeIfPossible = 0x001000C0;
constexpr std::uint32_t kLoadComponent = 0x001100C2;
constexpr std::uint32_t kRegisterInterruptEvents = 0x00150082;
constexpr std::uint32_t kGetSemaphoreEventHandle = 0x00160000;
constexpr std::uint32_t kSetSemaphoreMask = 0x00170040;
constexpr std::uint32_t kGetHeadphoneStatus = 0x001F0000;

constexpr std::uint32_t kAudioPipe = 2;
constexpr std::uint32_t kAudioFrameInterruptType = 2;
constexpr std::uint32_t kAudioFrameInterruptChannel = 2;
constexpr std::uint8_t kPipeInitialize = 0;
constexpr std::uint8_t kPipeShutdown = 1;
constexpr std::uint8_t kPipeWakeUp = 2;
constexpr std::uint8_t kPipeSleep = 3;

// The firmware's answer on the audio pipe: the count, then the frame counter and the structures of
// the DSP shared memory in the firmware's order.
constexpr std::array<std::uint16_t, 16> kAudioPipeResponse = {
    15,     0xBFFF, 0x9E92, 0x8680, 0xA792, 0x9430, 0x8400, 0x8540,
    0x9492, 0x8710, 0x8410, 0xA912, 0xAA12, 0xAAD2, 0xAC52, 0xAC5C,
};

constexpr std::uint32_t kDspDramLimit = 0x20000;
constexpr std::uint32_t kDspDramGuestBase = 0x1FF40000;

// The thread's first receiving static buffer, relative to its thread pointer.
constexpr std::uint64_t kStaticBufferDescriptor = 0x180;
constexpr std::uint64_t kStaticBufferAddress = 0x184;

constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint64_t>::max();

bool RangeReadable(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    return size != 0 && static_cast<std::uint64_t>(address) + size <= NativeA32Memory::kAddressSpaceEnd &&
           memory.IsMapped(address, size);
}

}  // namespace

NativeA32HostResult NativeA32CtrHostServices::HandleDspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&,
                                                               const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    const std::uint32_t header = event.detail;
    const auto served = [&](const std::string& suffix, std::uint32_t detail) {
        state.r[0] = 0;
        event.name += suffix;
        event.detail = detail;
        return Served(std::move(event));
    };
    std::array<std::uint32_t, 6> cmd{};
    const auto read_words = [&](std::uint32_t count) {
        for (std::uint32_t i = 1; i <= count; ++i) {
            if (!ReadCommandWord(memory, command_buffer, i, &cmd[i])) {
                return false;
            }
        }
        return true;
    };

    switch (header) {
        case kLoadComponent: {
            if (!read_words(5)) {
                break;
            }
            const std::uint32_t size = cmd[1];
            const std::uint32_t descriptor = cmd[4];
            if ((descriptor & 0xA) != 0xA || (descriptor >> 4) != size || !RangeReadable(memory, cmd[5], size)) {
                break;
            }
            std::vector<std::uint8_t> component(size);
            if (!memory.ReadBytes(cmd[5], component) ||
                !WriteReplyWords(memory, command_buffer, {0x00110082, 0, 1, cmd[4], cmd[5]})) {
                break;
            }
            dsp_.dsp_component = std::move(component);
            dsp_.dsp_program_mask = static_cast<std::uint16_t>(cmd[2]);
            dsp_.dsp_data_mask = static_cast<std::uint16_t>(cmd[3]);
            return served(":LoadComponent:size=0x" + LowerHex(size) + ":program_mask=0x" +
                              LowerHex(dsp_.dsp_program_mask) + ":data_mask=0x" + LowerHex(dsp_.dsp_data_mask),
                          size);
        }
        case kRegisterInterruptEvents: {
            if (!read_words(4)) {
                break;
            }
            const std::uint32_t type = cmd[1];
            const std::uint32_t channel = cmd[2];
            if (type >= kDspInterruptTypes || channel >= kDspPipeChannels || cmd[3] != 0) {
                break;
            }
            std::shared_ptr<KernelObject> registered;
            if (cmd[4] != 0) {
                const HandleRecord* record = LookupHandle(cmd[4]);
                if (record == nullptr || record->object == nullptr || !record->object->type.starts_with("event:")) {
                    break;
                }
                registered = record->object;
            }
            if (!WriteReplyWords(memory, command_buffer, {0x00150040, 0})) {
                break;
            }
            dsp_.dsp_interrupt_events[type][channel] = std::move(registered);
            return served(":RegisterInterruptEvents:type=" + std::to_string(type) + ":channel=" +
                              std::to_string(channel),
                          (type << 16) | channel);
        }
        case kGetSemaphoreEventHandle: {
            if (dsp_.dsp_semaphore_event == nullptr) {
                dsp_.dsp_semaphore_event = std::make_shared<KernelObject>();
                dsp_.dsp_semaphore_event->type = "event:dsp_semaphore";
                dsp_.dsp_semaphore_event->reset_type = 1;
            }
            const std::uint32_t handle = CreateHandle(dsp_.dsp_semaphore_event);
            if (!WriteReplyWords(memory, command_buffer, {0x00160042, 0, 0, handle})) {
                CloseHandle(handle);
                break;
            }
            return served(":GetSemaphoreEventHandle", header);
        }
        case kSetSemaphoreMask:
        case kSetSemaphore: {
            const bool mask = header == kSetSemaphoreMask;
            if (!read_words(1) || !WriteReplyWords(memory, command_buffer, {header, 0})) {
                break;
            }
            const auto value = static_cast<std::uint16_t>(cmd[1]);
            (mask ? dsp_.dsp_semaphore_mask : dsp_.dsp_semaphore_value) = value;
            return served((mask ? ":SetSemaphoreMask:mask=0x" : ":SetSemaphore:value=0x") + LowerHex(value), value);
        }
        case kWriteProcessPipe: {
            if (!read_words(4)) {
                break;
            }
            const std::uint32_t channel = cmd[1];
            const std::uint32_t size = cmd[2];
            const std::uint32_t descriptor = cmd[3];
            if (channel >= kDspPipeChannels || (descriptor & 0xF) != 2 || (descriptor >> 14) < size ||
                !RangeReadable(memory, cmd[4], size)) {
                break;
            }
            if (channel == kAudioPipe) {
                std::array<std::uint8_t, 4> command{};
                if (size < command.size() || !memory.ReadBytes(cmd[4], command) || command[0] > kPipeSleep) {
                    break;
                }
                if (command[0] == kPipeShutdown) {
                    dsp_audio_running_ = false;
                    next_dsp_audio_frame_tick_ = 0;
                    pending_dsp_audio_frames_ = 0;
                } else {
                    std::deque<std::uint8_t>& queue = dsp_.dsp_pipe_output[kAudioPipe];
                    queue.clear();
                    for (const std::uint16_t value : kAudioPipeResponse) {
                        queue.push_back(static_cast<std::uint8_t>(value & 0xFF));
                        queue.push_back(static_cast<std::uint8_t>(value >> 8));
                    }
                    SignalDspInterrupt(kAudioFrameInterruptType, kAudioPipe);
                    const bool sleeping = command[0] == kPipeSleep;
                    dsp_audio_running_ = !sleeping;
                    // The next frame falls due one period from now (never wrapping past the clock's end).
                    next_dsp_audio_frame_tick_ =
                        sleeping ? 0
                                 : (system_ticks_ > kMaxTick - kCtrDspAudioFramePeriod
                                        ? kMaxTick
                                        : system_ticks_ + kCtrDspAudioFramePeriod);
                    pending_dsp_audio_frames_ = 0;
                }
            }
            if (!WriteReplyWords(memory, command_buffer, {0x000D0040, 0})) {
                break;
            }
            return served(":WriteProcessPipe:channel=" + std::to_string(channel) + ":size=" + std::to_string(size),
                          size);
        }
        case kReadPipeIfPossible: {
            if (!read_words(3)) {
                break;
            }
            const std::uint32_t channel = cmd[1];
            const std::uint32_t peer = cmd[2];
            const std::uint32_t requested = cmd[3] & 0xFFFF;
            std::uint32_t descriptor = 0;
            std::uint32_t buffer = 0;
            if (channel >= kDspPipeChannels ||
                !ReadGuestU32(memory, static_cast<std::uint64_t>(state.thread_pointer) + kStaticBufferDescriptor,
                              &descriptor) ||
                !ReadGuestU32(memory, static_cast<std::uint64_t>(state.thread_pointer) + kStaticBufferAddress,
                              &buffer) ||
                (descriptor & 0x3C0F) != 2) {
                break;
            }
            std::deque<std::uint8_t>& queue = dsp_.dsp_pipe_output[channel];
            const std::uint32_t returned = queue.size() >= requested ? requested : 0;
            if (returned > (descriptor >> 14)) {
                break;
            }
            const std::vector<std::uint8_t> bytes(queue.begin(), queue.begin() + returned);
            if (returned != 0 && !WriteGuestBytesAt(memory, buffer, bytes)) {
                break;
            }
            if (!WriteReplyWords(memory, command_buffer, {0x00100082, 0, returned, (returned << 14) | 2, buffer})) {
                break;
            }
            queue.erase(queue.begin(), queue.begin() + returned);
            return served(":ReadPipeIfPossible:channel=" + std::to_string(channel) + ":peer=" + std::to_string(peer) +
                              ":requested=" + std::to_string(requested) + ":returned=" + std::to_string(returned),
                          returned);
        }
        case kConvertProcessAddressFromDspDram: {
            if (!read_words(1) || cmd[1] >= kDspDramLimit) {
                break;
            }
            const std::uint32_t address = cmd[1] * 2 + kDspDramGuestBase;
            if (!memory.IsMapped(address, 1) ||
                !WriteReplyWords(memory, command_buffer, {0x000C0080, 0, address})) {
                break;
            }
            return served(":ConvertProcessAddressFromDspDram:dsp=0x" + LowerHex(cmd[1]) + ":arm=0x" + LowerHex(address),
                          address);
        }
        case kGetHeadphoneStatus: {
            const std::uint32_t connected = config_.headphones_connected != 0 ? 1 : 0;
            if (!WriteReplyWords(memory, command_buffer, {0x001F0080, 0, connected})) {
                break;
            }
            return served(connected != 0 ? ":GetHeadphoneStatus:connected" : ":GetHeadphoneStatus:disconnected",
                          connected);
        }
        default:
            break;
    }
    return Unserved(std::move(event));
}

std::uint32_t NativeA32CtrHostServices::TakePendingDspAudioFrames() {
    const std::uint32_t frames = std::min(pending_dsp_audio_frames_, kDspMaxFramesPerTake);
    pending_dsp_audio_frames_ = 0;
    return frames;
}

bool NativeA32CtrHostServices::SignalDspAudioFrame() {
    if (!dsp_audio_running_) {
        return false;
    }
    return SignalDspInterrupt(kAudioFrameInterruptType, kAudioFrameInterruptChannel);
}

bool NativeA32CtrHostServices::SignalDspInterrupt(std::uint32_t type, std::uint32_t channel) {
    if (type >= kDspInterruptTypes || channel >= kDspPipeChannels) {
        return false;
    }
    const std::shared_ptr<KernelObject>& event = dsp_.dsp_interrupt_events[type][channel];
    if (event == nullptr) {
        return false;
    }
    event->available_count = 1;
    WakeSynchronizationWaiters();
    return true;
}

}  // namespace TavroNativeGame
