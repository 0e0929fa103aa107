/*
 * Walks the enabled output registers and unpacks one map word for each, recording under each
 * semantic the register and component that supply it; semantics that no map names stay unmapped.
 */
#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::uint32_t kFirstOutputMapRegister = 0x50;
constexpr std::uint32_t kOutputMapCount = 7;

}  // namespace

SemanticSourceTable RoutePicaOutputSemantics(const TavroNativeGame::TavroPicaDrawPacket& packet,
                                             std::uint16_t output_mask) {
    SemanticSourceTable table{};
    std::uint32_t map_index = 0;
    for (std::uint8_t output = 0; output < 16; ++output) {
        if ((output_mask & (1u << output)) == 0) continue;
        // Counts enabled registers only: with mask 0x5, register 2 takes map 1, not map 2.
        const std::uint32_t map = map_index++;
        if (map >= kOutputMapCount) continue;
        const std::uint32_t word = packet.registers[kFirstOutputMapRegister + map];
        for (std::uint8_t component = 0; component < 4; ++component) {
            const std::uint32_t semantic = (word >> (8 * component)) & 0x1F;
            // The five-bit field reaches 31, so values 24 to 31 are dropped to keep the index
            // inside the table.
            if (semantic < kPicaRoutedSemanticCount) table[semantic] = {true, output, component};
        }
    }
    return table;
}

}  // namespace Fast::Renderer3ds
