// "cfg:u": the console configuration blocks the title reads and the region.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// The header announces two plain words, size and block, then a descriptor and its address.
constexpr std::uint32_t kGetConfig = 0x00010082;
constexpr std::uint32_t kGetRegion = 0x00020000;

constexpr std::uint32_t kBlockSoundOutputMode = 0x00070001;
constexpr std::uint32_t kBlockSystemLanguage = 0x000A0002;
constexpr std::uint32_t kBlockStereoCamera = 0x00050005;

// The bytes of a known block at its one size; empty for any other block or size.
std::vector<std::uint8_t> ConfigBlock(const NativeA32CtrHostConfig& config, std::uint32_t block, std::uint32_t size) {
    if (block == kBlockSoundOutputMode && size == 1) {
        return {config.sound_output_mode};
    }
    if (block == kBlockSystemLanguage && size == 1) {
        return {config.system_language};
    }
    // The only accepted size is that of the whole settings array, so the loop below fills every
    // byte.
    if (block == kBlockStereoCamera && size == sizeof config.stereo_camera_settings) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < config.stereo_camera_settings.size(); ++i) {
            std::uint32_t bits = 0;
            // The bit pattern is copied out and stored low byte first, giving the guest's order on
            // any host. 1.0f is 0x3F800000 and becomes 00 00 80 3F.
            std::memcpy(&bits, &config.stereo_camera_settings[i], sizeof bits);
            for (std::size_t b = 0; b < 4; ++b) {
                bytes[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            }
        }
        return bytes;
    }
    return {};
}

}  // namespace

NativeA32HostResult NativeA32CtrHostServices::HandleCfgRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&, const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    // Kept apart because event.detail is overwritten with the block or region once a request is
    // served.
    const std::uint32_t header = event.detail;
    if (header == kGetConfig) {
        std::uint32_t size = 0, block = 0, descriptor = 0, address = 0;
        // The descriptor must have both bits of 0xC set, which marks a mapped buffer the service
        // may write, and must carry the same size above bit 4. For 0x20 bytes that is 0x20C.
        if (!ReadCommandWord(memory, command_buffer, 1, &size) || !ReadCommandWord(memory, command_buffer, 2, &block) ||
            !ReadCommandWord(memory, command_buffer, 3, &descriptor) ||
            !ReadCommandWord(memory, command_buffer, 4, &address) || (descriptor & 0xC) != 0xC ||
            (descriptor >> 4) != size) {
            return Unserved(std::move(event));
        }
        const std::vector<std::uint8_t> bytes = ConfigBlock(config_, block, size);
        // An unknown block or a wrong size comes back empty, so the length test refuses it before
        // guest memory is touched. The data is written ahead of the reply, so success is reported
        // only once the block is in place.
        if (bytes.size() != size || (size != 0 && !memory.WriteBytes(address, bytes)) ||
            !WriteReplyWords(memory, command_buffer, {0x00010042, 0, descriptor, address})) {
            return Unserved(std::move(event));
        }
        event.name += ":GetConfig:block=0x" + LowerHex(block) + ":size=0x" + LowerHex(size);
        event.detail = block;
    } else if (header == kGetRegion) {
        // No parameters are read; the region comes straight from the host configuration.
        if (!WriteReplyWords(memory, command_buffer, {0x00020080, 0, config_.console_region})) {
            return Unserved(std::move(event));
        }
        event.name += ":GetRegion:" + std::to_string(config_.console_region);
        event.detail = config_.console_region;
    } else {
        return Unserved(std::move(event));
    }
    // Reached only by the two served commands, since every failure has already returned.
    state.r[0] = 0;
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
