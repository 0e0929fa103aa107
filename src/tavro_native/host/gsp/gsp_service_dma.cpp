#include "tavro_native/host/gsp/gsp_service_dma.h"

#include <cstdint>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

bool ExecuteGspDma(const TavroGspCommandPacket& packet, NativeA32Memory& memory, std::string* error) {
    const std::uint32_t source = packet.words[1];
    const std::uint32_t destination = packet.words[2];
    const std::uint64_t size = packet.words[3];
    if (size == 0) {
        return true;  // nothing to copy; the completion still follows
    }
    // The size comes from the guest: both ranges must lie in one region each before any byte is staged.
    bool copied = memory.IsMapped(source, size) && memory.IsWritable(destination, size);
    if (copied) {
        std::vector<std::uint8_t> staging(size);
        copied = memory.ReadBytes(source, staging) && memory.WriteBytes(destination, staging);
    }
    if (!copied) {
        if (error != nullptr) {
            *error = "GSP DMA range is not mapped";
        }
        return false;
    }
    return true;
}

}  // namespace TavroNativeGame
