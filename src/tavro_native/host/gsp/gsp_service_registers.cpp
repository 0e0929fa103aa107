// GSP register writes: WriteHWRegs and WriteHWRegsWithMask, whose words the title passes through
// static buffers, handed to the PICA front end.

#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Keeps bits 0 to 3 and 10 to 13 of a static-buffer descriptor. The expected values differ only in
// the buffer number at bit 10: 0 for the values, 1 for the masks.
constexpr std::uint32_t kDescriptorKindMask = 0x3C0F;
constexpr std::uint32_t kStaticBuffer0 = 0x002;
constexpr std::uint32_t kStaticBuffer1 = 0x402;

// The buffer size starts at bit 14 and may exceed the request: 0x00040002 describes buffer 0 with
// 16 bytes and passes for any size up to 16.
bool DescriptorPasses(std::uint32_t descriptor, std::uint32_t expected, std::uint32_t size) {
    return (descriptor & kDescriptorKindMask) == expected && (descriptor >> 14) >= size;
}

// size / 4 words from address; the static-buffer size bounds size, and the range is checked before
// anything is allocated.
bool ReadRegisterWords(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t size,
                       std::vector<std::uint32_t>& words) {
    if (size != 0 && !memory.IsMapped(address, size)) {
        return false;
    }
    words.resize(size / 4);
    for (std::uint32_t i = 0; i < words.size(); ++i) {
        if (!ReadCommandWord(memory, address, i, &words[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Validates both descriptors, loads the words from guest memory, writes the registers and only
// then replies. A refused request leaves the registers untouched.
bool NativeA32CtrHostServices::ServeGspRegisterWrite(NativeA32Memory& memory, std::uint32_t command_buffer,
                                                     bool masked, NativeA32CtrSvcEvent& event) {
    // The masked request adds a second descriptor and address in words 5 and 6.
    const std::uint32_t last_word = masked ? 6 : 4;
    std::uint32_t cmd[7] = {};
    for (std::uint32_t i = 1; i <= last_word; ++i) {
        if (!ReadCommandWord(memory, command_buffer, i, &cmd[i])) {
            return false;
        }
    }
    const std::uint32_t offset = cmd[1];
    const std::uint32_t size = cmd[2];
    // One size covers values and masks, so a masked request yields as many masks as values. It
    // must be a multiple of four, because size / 4 would otherwise drop the trailing bytes.
    if (!HasPicaBackend() || !DescriptorPasses(cmd[3], kStaticBuffer0, size) ||
        (masked && !DescriptorPasses(cmd[5], kStaticBuffer1, size)) || size % 4 != 0) {
        return false;
    }
    std::vector<std::uint32_t> values;
    std::vector<std::uint32_t> masks;
    if (!ReadRegisterWords(memory, cmd[4], size, values) ||
        (masked && !ReadRegisterWords(memory, cmd[6], size, masks))) {
        return false;
    }
    const std::string request = masked ? ":WriteHWRegsWithMask" : ":WriteHWRegs";
    std::string error;
    // An unmasked request passes an empty mask vector, which the bridge takes as the sign for a
    // plain write.
    if (!WritePicaHardwareRegisters(offset, values, masks, &error)) {
        if (!error.empty()) {
            event.name += request + ":" + error;
        }
        return false;
    }
    if (!WriteReplyWords(memory, command_buffer, {masked ? 0x00020040u : 0x00010040u, 0})) {
        return false;
    }
    event.name += request + ":base=0x" + LowerHex(offset) + ":size=0x" + LowerHex(size);
    event.detail = size;
    return true;
}

}  // namespace TavroNativeGame
