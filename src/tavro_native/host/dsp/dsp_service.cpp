// The "dsp::DSP" service: the firmware component is stored, not run; the firmware's side of the audio
// pipe answers with its fixed table of structure addresses, and audio frames are paced by the guest
// clock. The mixing itself is the DSP emulation's, once per frame taken here.

#include <algorithm>
#include <array>
#include <limits>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/guest_words.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// In these IPC headers bits 6 to 11 count plain words and bits 0 to 5 translated words. 0x000D0082
// is thus command 0xD with two of each, which is why its handler reads four words.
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
// The first byte of a write to the audio pipe picks the command. RunAudioPipeCommand relies on
// sleep being the highest value when it rejects unknown ones.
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

// The limit counts 16-bit DSP words, not bytes: 0x20000 words cover 0x40000 bytes of guest memory
// from the base.
constexpr std::uint32_t kDspDramLimit = 0x20000;
constexpr std::uint32_t kDspDramGuestBase = 0x1FF40000;

constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint64_t>::max();

// Zero sizes are refused. The sum is taken in 64 bits, so 0xFFFFFFF0 plus 0x20 gives 0x100000010
// and fails the limit instead of wrapping round to 0x10.
bool RangeReadable(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    return size != 0 && static_cast<std::uint64_t>(address) + size <= NativeA32Memory::kAddressSpaceEnd &&
           memory.IsMapped(address, size);
}

}  // namespace

// Each request answers whether it was served; a served one has named its event and set its detail.
class NativeA32CtrHostServices::DspRequest {
public:
    // The event is held by reference and belongs to HandleDspRequest, which moves it away once the
    // handler has returned.
    DspRequest(NativeA32CtrHostServices& host, const GuestState& state, NativeA32Memory& memory,
               std::uint32_t command_buffer, NativeA32CtrSvcEvent& event)
        : host_(host), dsp_(host.dsp_), state_(state), memory_(memory), cb_(command_buffer), event_(event) {}

    bool LoadComponent() {
        if (!ReadWords(5)) {
            return false;
        }
        const std::uint32_t size = cmd_[1];
        const std::uint32_t descriptor = cmd_[4];
        // A mapped-buffer descriptor has its size from bit 4 up and its kind and access in the low
        // bits; 0xA marks a buffer the service may read. A size of 0x1234 therefore arrives as
        // 0x1234A.
        if ((descriptor & 0xA) != 0xA || (descriptor >> 4) != size || !RangeReadable(memory_, cmd_[5], size)) {
            return false;
        }
        // The component is copied into a local vector first, so a failed read or reply leaves the
        // previously loaded one and its masks in place.
        std::vector<std::uint8_t> component(size);
        if (!memory_.ReadBytes(cmd_[5], component) ||
            !WriteReplyWords(memory_, cb_, {0x00110082, 0, 1, cmd_[4], cmd_[5]})) {
            return false;
        }
        dsp_.dsp_component = std::move(component);
        dsp_.dsp_program_mask = static_cast<std::uint16_t>(cmd_[2]);
        dsp_.dsp_data_mask = static_cast<std::uint16_t>(cmd_[3]);
        return Served(":LoadComponent:size=0x" + LowerHex(size) + ":program_mask=0x" +
                          LowerHex(dsp_.dsp_program_mask) + ":data_mask=0x" + LowerHex(dsp_.dsp_data_mask),
                      size);
    }

    bool RegisterInterruptEvents() {
        if (!ReadWords(4)) {
            return false;
        }
        const std::uint32_t type = cmd_[1];
        const std::uint32_t channel = cmd_[2];
        // Word 3 is the handle descriptor, where zero stands for one copied handle. Type and
        // channel index the event table directly, so they must be below 3 and 8.
        if (type >= kDspInterruptTypes || channel >= kDspPipeChannels || cmd_[3] != 0) {
            return false;
        }
        std::shared_ptr<NativeA32CtrKernelObject> registered;
        // A zero handle is valid and unregisters: the null pointer is stored in the slot below.
        if (cmd_[4] != 0) {
            const NativeA32CtrHandleRecord* record = host_.LookupHandle(cmd_[4]);
            if (record == nullptr || record->object == nullptr || !record->object->type.starts_with("event:")) {
                return false;
            }
            registered = record->object;
        }
        if (!WriteReplyWords(memory_, cb_, {0x00150040, 0})) {
            return false;
        }
        // The slot shares ownership, so the event stays alive even after the title closes its
        // handle. Type 2 on channel 2 is logged with detail 0x20002.
        dsp_.dsp_interrupt_events[type][channel] = std::move(registered);
        return Served(":RegisterInterruptEvents:type=" + std::to_string(type) + ":channel=" + std::to_string(channel),
                      (type << 16) | channel);
    }

    bool GetSemaphoreEventHandle() {
        // The event is created on the first request and kept; later requests get a new handle to
        // the same object.
        if (dsp_.dsp_semaphore_event == nullptr) {
            dsp_.dsp_semaphore_event = std::make_shared<NativeA32CtrKernelObject>();
            dsp_.dsp_semaphore_event->type = "event:dsp_semaphore";
            dsp_.dsp_semaphore_event->reset_type = 1;
        }
        const std::uint32_t handle = host_.CreateHandle(dsp_.dsp_semaphore_event);
        if (!WriteReplyWords(memory_, cb_, {0x00160042, 0, 0, handle})) {
            // The title never received this handle, so it is closed here or it would stay in the
            // table with nobody to release it.
            host_.CloseHandle(handle);
            return false;
        }
        return Served(":GetSemaphoreEventHandle", event_.detail);
    }

    // SetSemaphore and SetSemaphoreMask.
    bool SetSemaphore(bool mask) {
        // The request header doubles as the reply header, because both directions carry exactly
        // one plain word.
        if (!ReadWords(1) || !WriteReplyWords(memory_, cb_, {event_.detail, 0})) {
            return false;
        }
        const auto value = static_cast<std::uint16_t>(cmd_[1]);
        (mask ? dsp_.dsp_semaphore_mask : dsp_.dsp_semaphore_value) = value;
        return Served((mask ? ":SetSemaphoreMask:mask=0x" : ":SetSemaphore:value=0x") + LowerHex(value), value);
    }

    bool WriteProcessPipe() {
        if (!ReadWords(4)) {
            return false;
        }
        const std::uint32_t channel = cmd_[1];
        const std::uint32_t size = cmd_[2];
        const std::uint32_t descriptor = cmd_[3];
        // A static-buffer descriptor has 2 in its low four bits and its size from bit 14 up. That
        // size may exceed the stated one but not fall short of it.
        if (channel >= kDspPipeChannels || (descriptor & 0xF) != 2 || (descriptor >> 14) < size ||
            !RangeReadable(memory_, cmd_[4], size)) {
            return false;
        }
        // Only the audio pipe's data is interpreted. Writes to the other channels are checked,
        // acknowledged and otherwise ignored.
        if (channel == kAudioPipe && !RunAudioPipeCommand(size)) {
            return false;
        }
        if (!WriteReplyWords(memory_, cb_, {0x000D0040, 0})) {
            return false;
        }
        return Served(":WriteProcessPipe:channel=" + std::to_string(channel) + ":size=" + std::to_string(size),
                      size);
    }

    bool ReadPipeIfPossible() {
        if (!ReadWords(3)) {
            return false;
        }
        const std::uint32_t channel = cmd_[1];
        const std::uint32_t peer = cmd_[2];
        // The size is a 16-bit value, so the upper half of the word is dropped.
        const std::uint32_t requested = cmd_[3] & 0xFFFF;
        std::uint32_t descriptor = 0;
        std::uint32_t buffer = 0;
        const std::uint64_t thread_pointer = state_.thread_pointer;
        // The destination comes from the calling thread's static-buffer area, not from the command
        // buffer. The mask 0x3C0F covers the descriptor kind and the buffer index, so the test
        // accepts just a static buffer with index 0.
        if (channel >= kDspPipeChannels ||
            !ReadGuestU32(memory_, thread_pointer + kIpcStaticBufferDescriptorOffset, &descriptor) ||
            !ReadGuestU32(memory_, thread_pointer + kIpcStaticBufferAddressOffset, &buffer) ||
            (descriptor & 0x3C0F) != 2) {
            return false;
        }
        std::deque<std::uint8_t>& queue = dsp_.dsp_pipe_output[channel];
        // A read is all or nothing: with 32 bytes queued, a request for 32 gets them, while one
        // for 40 gets zero bytes, still reports success and leaves the queue alone.
        const std::uint32_t returned = queue.size() >= requested ? requested : 0;
        if (returned > (descriptor >> 14)) {
            return false;
        }
        const std::vector<std::uint8_t> bytes(queue.begin(), queue.begin() + returned);
        if (returned != 0 && !WriteGuestBytesAt(memory_, buffer, bytes)) {
            return false;
        }
        // The returned size is packed back into a static-buffer descriptor, so 32 bytes give
        // 0x80002.
        if (!WriteReplyWords(memory_, cb_, {0x00100082, 0, returned, (returned << 14) | 2, buffer})) {
            return false;
        }
        // Bytes leave the queue only after both guest writes have worked; a failed request can
        // then be repeated without losing data.
        queue.erase(queue.begin(), queue.begin() + returned);
        return Served(":ReadPipeIfPossible:channel=" + std::to_string(channel) + ":peer=" + std::to_string(peer) +
                          ":requested=" + std::to_string(requested) + ":returned=" + std::to_string(returned),
                      returned);
    }

    bool ConvertProcessAddressFromDspDram() {
        if (!ReadWords(1) || cmd_[1] >= kDspDramLimit) {
            return false;
        }
        // DSP addresses count 16-bit words, hence the doubling: 0x8400 becomes 0x10800 bytes and
        // so guest address 0x1FF50800.
        const std::uint32_t address = cmd_[1] * 2 + kDspDramGuestBase;
        if (!memory_.IsMapped(address, 1) || !WriteReplyWords(memory_, cb_, {0x000C0080, 0, address})) {
            return false;
        }
        return Served(":ConvertProcessAddressFromDspDram:dsp=0x" + LowerHex(cmd_[1]) + ":arm=0x" + LowerHex(address),
                      address);
    }

    bool GetHeadphoneStatus() {
        // Any nonzero setting is reduced to 1 for the title.
        const std::uint32_t connected = host_.config_.headphones_connected != 0 ? 1 : 0;
        if (!WriteReplyWords(memory_, cb_, {0x001F0080, 0, connected})) {
            return false;
        }
        return Served(connected != 0 ? ":GetHeadphoneStatus:connected" : ":GetHeadphoneStatus:disconnected",
                      connected);
    }

private:
    // The firmware's side of the audio pipe: shutdown stops the frame clock; every other command is
    // answered with the structure table and (except sleep) starts the clock one period from now.
    bool RunAudioPipeCommand(std::uint32_t size) {
        std::array<std::uint8_t, 4> command{};
        // At least four bytes must be given, though only the first selects the command.
        if (size < command.size() || !memory_.ReadBytes(cmd_[4], command) || command[0] > kPipeSleep) {
            return false;
        }
        // Shutdown returns before the table is queued, so it raises no interrupt and leaves bytes
        // already in the pipe where they are.
        if (command[0] == kPipeShutdown) {
            host_.dsp_audio_running_ = false;
            host_.next_dsp_audio_frame_tick_ = 0;
            host_.pending_dsp_audio_frames_ = 0;
            return true;
        }
        std::deque<std::uint8_t>& queue = dsp_.dsp_pipe_output[kAudioPipe];
        // Old output is dropped so the title reads one table from its start. The 16 values go in
        // low byte first, 32 bytes in all, beginning 0x0F, 0x00.
        queue.clear();
        for (const std::uint16_t value : kAudioPipeResponse) {
            queue.push_back(static_cast<std::uint8_t>(value & 0xFF));
            queue.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        // Signalled after the queue is filled, so a thread woken by it finds the answer waiting.
        // The result is ignored because a title may have registered no event.
        host_.SignalDspInterrupt(kAudioFrameInterruptType, kAudioPipe);
        const bool sleeping = command[0] == kPipeSleep;
        const std::uint64_t now = host_.system_ticks_;
        host_.dsp_audio_running_ = !sleeping;
        // Never wrapping past the clock's end.
        host_.next_dsp_audio_frame_tick_ =
            sleeping ? 0 : (now > kMaxTick - kCtrDspAudioFramePeriod ? kMaxTick : now + kCtrDspAudioFramePeriod);
        // Frames counted under the earlier clock state must not be mixed after a restart.
        host_.pending_dsp_audio_frames_ = 0;
        return true;
    }

    // Word i lands in cmd_[i], so handlers use the command buffer's own numbering and slot 0, the
    // header, stays unused. The array has six slots, which limits count to 5. Keeping copies lets
    // handlers use the arguments after the reply has overwritten the buffer.
    bool ReadWords(std::uint32_t count) {
        for (std::uint32_t i = 1; i <= count; ++i) {
            if (!ReadCommandWord(memory_, cb_, i, &cmd_[i])) {
                return false;
            }
        }
        return true;
    }

    // The one place where a handler changes the event. Handlers call it last, so a refused request
    // still carries its original name and header.
    bool Served(const std::string& suffix, std::uint32_t detail) {
        event_.name += suffix;
        event_.detail = detail;
        return true;
    }

    NativeA32CtrHostServices& host_;
    NativeA32CtrDspState& dsp_;
    const GuestState& state_;
    NativeA32Memory& memory_;
    std::uint32_t cb_;
    NativeA32CtrSvcEvent& event_;
    std::array<std::uint32_t, 6> cmd_{};
};

NativeA32HostResult NativeA32CtrHostServices::HandleDspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&,
                                                               const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    // On entry event.detail is the request header; a served request replaces it with its own
    // detail. The handlers refer to this local event, so it may be moved out only after they
    // finish.
    DspRequest request(*this, state, memory, command_buffer, event);
    bool served = false;
    switch (event.detail) {
        case kLoadComponent: served = request.LoadComponent(); break;
        case kRegisterInterruptEvents: served = request.RegisterInterruptEvents(); break;
        case kGetSemaphoreEventHandle: served = request.GetSemaphoreEventHandle(); break;
        case kSetSemaphore: served = request.SetSemaphore(false); break;
        case kSetSemaphoreMask: served = request.SetSemaphore(true); break;
        case kWriteProcessPipe: served = request.WriteProcessPipe(); break;
        case kReadPipeIfPossible: served = request.ReadPipeIfPossible(); break;
        case kConvertProcessAddressFromDspDram: served = request.ConvertProcessAddressFromDspDram(); break;
        case kGetHeadphoneStatus: served = request.GetHeadphoneStatus(); break;
        // Unknown headers leave served false and are reported as unserved below.
        default: break;
    }
    if (!served) {
        return Unserved(std::move(event));
    }
    // Zero here says that the call itself worked; the service's result is already in word 1 of the
    // reply.
    state.r[0] = 0;
    return Served(std::move(event));
}

// Empties the counter and returns at most 205. With 300 frames pending the caller gets 205, the
// other 95 are dropped and the next call returns 0.
std::uint32_t NativeA32CtrHostServices::TakePendingDspAudioFrames() {
    const std::uint32_t frames = std::min(pending_dsp_audio_frames_, kDspMaxFramesPerTake);
    pending_dsp_audio_frames_ = 0;
    return frames;
}

// False means that no event was signalled, either because the clock is stopped or because the
// title registered none for the audio channel.
bool NativeA32CtrHostServices::SignalDspAudioFrame() {
    if (!dsp_audio_running_) {
        return false;
    }
    return SignalDspInterrupt(kAudioFrameInterruptType, kAudioFrameInterruptChannel);
}

// Used both for audio frames and for pipe answers. An index out of range or an empty slot is an
// ordinary false, not an error.
bool NativeA32CtrHostServices::SignalDspInterrupt(std::uint32_t type, std::uint32_t channel) {
    if (type >= kDspInterruptTypes || channel >= kDspPipeChannels) {
        return false;
    }
    const std::shared_ptr<NativeA32CtrKernelObject>& event = dsp_.dsp_interrupt_events[type][channel];
    if (event == nullptr) {
        return false;
    }
    // The count is set to 1, not increased, so several signals before a wait merge into one. It
    // must be set before the waiters are examined, or they would find the event still unsignalled.
    event->available_count = 1;
    WakeSynchronizationWaiters();
    return true;
}

}  // namespace TavroNativeGame
