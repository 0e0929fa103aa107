// Guest data the renderer decodes: texture levels and the register state of a draw.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace tavro_fuzz_pica_decode {

// A format byte, width and height (little-endian 16-bit, as the guest's registers give them, up to
// 1024), then the texture bytes.
TAVRO_FUZZ_TARGET(texture_decode) {
    if (size < 5) return;
    const auto width = static_cast<std::uint16_t>(std::min(data[1] | data[2] << 8, 1024));
    const auto height = static_cast<std::uint16_t>(std::min(data[3] | data[4] << 8, 1024));
    std::vector<std::uint8_t> rgba;
    std::string error;
    Tavro::Renderer::DecodePicaTextureRgba8(data[0], width, height, std::span<const std::uint8_t>(data + 5, size - 5),
                                           rgba, &error);
}

// Little-endian register words from register 0 on; the rest of the packet is the default.
TAVRO_FUZZ_TARGET(draw_state) {
    TavroNativeGame::TavroPicaDrawPacket packet;
    std::memcpy(packet.registers.data(), data, std::min(size, packet.registers.size() * 4));
    packet.indexed = size % 2 == 1;
    TavroNativeGame::TavroPicaDecodedDrawState state;
    std::string error;
    TavroNativeGame::DecodeTavroPicaDrawState(packet, state, &error);
}

}  // namespace tavro_fuzz_pica_decode
