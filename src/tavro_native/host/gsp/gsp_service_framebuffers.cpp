// GSP framebuffer information: the two slots per screen, SetBufferSwap, and the update blocks in the
// shared block that the title fills and the VBlank applies.

#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Each client thread has 0x80 bytes here, 0x40 per screen: thread 1, screen 1 starts at 0x200 +
// 0x80 + 0x40 = 0x2C0. Two 28-byte descriptions from offset 4 end at 60, inside the 64-byte block.
constexpr std::uint32_t kUpdateBlocks = 0x200;
constexpr std::uint32_t kUpdateBlocksPerClient = 0x80;
constexpr std::uint32_t kUpdateBlockSize = 0x40;
constexpr std::uint32_t kUpdateIndex = 0x00;
constexpr std::uint32_t kUpdatePending = 0x01;
constexpr std::uint32_t kUpdateDescriptions = 0x04;
constexpr std::uint32_t kDescriptionSize = 28;
constexpr std::uint8_t kUpdatePendingBit = 0x01;
constexpr std::uint32_t kFirstInvalidFormat = 5;

}  // namespace

// Shared by SetBufferSwap and the update blocks. All arguments are checked first and the backend
// is asked before the record changes, so a refusal leaves the screen as it was. A refused argument
// sets no error text.
bool NativeA32CtrHostServices::SetGspFramebuffer(std::uint32_t screen, std::uint32_t slot, std::uint32_t left,
                                                 std::uint32_t right, std::uint32_t stride, std::uint32_t format,
                                                 std::uint32_t shown, std::string* error) {
    // Only the low three bits of the format are checked, and 0 to 4 pass: 0x41 is accepted, 0x45
    // is not. The whole word is stored.
    if ((format & 7u) >= kFirstInvalidFormat || screen >= 2 || slot >= 2 || shown >= 2 || stride == 0) {
        return false;
    }
    if (config_.pica_frontend == nullptr && config_.pica_backend != nullptr) {
        const NativeA32CtrGspFramebufferChange change{screen, slot, left, right, stride, format, shown};
        std::string backend_error;
        if (!config_.pica_backend->SetFramebuffer(change, &backend_error)) {
            // The error pointer is optional here, so the backend writes into a local string first.
            if (error != nullptr) {
                *error = std::move(backend_error);
            }
            return false;
        }
    }
    NativeA32CtrGspScreen& record = gsp_.gsp_screens[screen];
    record.slots[slot].framebuffer = {left, right, stride, format};
    record.slots[slot].configured = true;
    // The shown buffer is independent of the slot just filled, so a call may prepare slot 1 while
    // slot 0 stays visible.
    record.shown_buffer = shown;
    return true;
}

// Having no shared block or no pending update counts as success, so a VBlank can call this
// unconditionally. False means that guest memory could not be accessed or that the update was
// refused.
bool NativeA32CtrHostServices::ApplyGspFramebufferUpdate(NativeA32Memory& memory, std::uint32_t screen) {
    const std::optional<std::uint32_t> block = GspSharedMemoryAddress();
    if (!block.has_value() || screen > 1) {
        return true;
    }
    const std::uint32_t update =
        *block + kUpdateBlocks + gsp_.gsp_thread_id * kUpdateBlocksPerClient + screen * kUpdateBlockSize;
    std::uint8_t index = 0;
    std::uint8_t pending = 0;
    if (!memory.Read8(update + kUpdateIndex, &index) || !memory.Read8(update + kUpdatePending, &pending)) {
        return false;
    }
    if ((pending & kUpdatePendingBit) == 0) {
        return true;
    }
    if (index >= 2) {
        return false;
    }
    std::uint32_t words[7] = {};
    for (std::uint32_t i = 0; i < 7; ++i) {
        // The index picks the description: 0 starts at offset 4 of the block, 1 at offset 32.
        if (!ReadCommandWord(memory, update + kUpdateDescriptions + index * kDescriptionSize, i, &words[i])) {
            return false;
        }
    }
    if (!SetGspFramebuffer(screen, words[0], words[1], words[2], words[3], words[4], words[5])) {
        return false;  // stays pending
    }
    // The pending bit is cleared only after the change was accepted, and the other bits of that
    // byte are kept.
    return memory.Write8(update + kUpdatePending, static_cast<std::uint8_t>(pending & ~kUpdatePendingBit));
}

// Gives the shown framebuffer with its slot number, or nothing while the shown slot has not been
// configured.
std::optional<std::pair<NativeA32CtrFramebuffer, std::uint32_t>> NativeA32CtrHostServices::Framebuffer(
    std::uint32_t screen) const {
    if (screen >= 2) {
        return std::nullopt;
    }
    const NativeA32CtrGspScreen& record = gsp_.gsp_screens[screen];
    if (record.shown_buffer >= 2 || !record.slots[record.shown_buffer].configured) {
        return std::nullopt;
    }
    return std::make_pair(record.slots[record.shown_buffer].framebuffer, record.shown_buffer);
}

bool NativeA32CtrHostServices::ServeGspFramebufferSwap(NativeA32Memory& memory, std::uint32_t command_buffer,
                                                       NativeA32CtrSvcEvent& event) {
    std::uint32_t cmd[9] = {};
    for (std::uint32_t i = 1; i < 9; ++i) {
        if (!ReadCommandWord(memory, command_buffer, i, &cmd[i])) {
            return false;
        }
    }
    std::string error;
    if (!SetGspFramebuffer(cmd[1], cmd[2], cmd[3], cmd[4], cmd[5], cmd[6], cmd[7], &error)) {
        if (!error.empty()) {
            event.name += ":SetBufferSwap:" + error;
        }
        return false;
    }
    // The reply is written after the change has been recorded, so a failure here does not undo the
    // swap.
    if (!WriteReplyWords(memory, command_buffer, {0x00050040, 0})) {
        return false;
    }
    event.name += ":SetBufferSwap:screen=" + std::to_string(cmd[1]) + ":shown=" + std::to_string(cmd[7]);
    event.detail = cmd[3];
    return true;
}

}  // namespace TavroNativeGame
