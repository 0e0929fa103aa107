#include "tavro_native/shader/vertex/tavro_cmb_texture_coordinates.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"

namespace Fast::Renderer3ds {

PicaShaderSourceIdentity IdentifyPicaProgramWords(std::span<const std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (const std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return IdentifyPicaShaderSource(bytes);
}

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

namespace {

constexpr std::size_t kStandardProgramWords = 310;
constexpr std::size_t kStandardDescriptorWords = 54;
constexpr Fast::Renderer3ds::PicaShaderSourceIdentity kStandardProgramIdentity{0x043D2C40A170E414ull,
                                                                               0x523879CF9D309E0Cull, 1240};
constexpr Fast::Renderer3ds::PicaShaderSourceIdentity kStandardDescriptorIdentity{0xAA75F3B7BD77B568ull,
                                                                                  0x2A20D92F72E6FC10ull, 216};

// u and v semantic slots of texture coordinates 0, 1 and 2.
constexpr std::array<std::array<std::size_t, 2>, 3> kCoordinateSlots{{{12, 13}, {14, 15}, {22, 23}}};

}  // namespace

bool IsTavroStandardModelProgram(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded) {
    const TavroPicaShaderState& shader = packet.vertex_shader;
    if (decoded.uses_geometry_shader || decoded.vertex_shader_entry_point != 0) return false;
    if (shader.program_word_count < kStandardProgramWords || shader.program_word_count > kTavroPicaShaderWordCount ||
        shader.swizzle_word_count < kStandardDescriptorWords || shader.swizzle_word_count > kTavroPicaShaderWordCount) {
        return false;
    }
    return Fast::Renderer3ds::IdentifyPicaProgramWords({shader.program.data, kStandardProgramWords}) ==
               kStandardProgramIdentity &&
           Fast::Renderer3ds::IdentifyPicaProgramWords({shader.swizzles.data, kStandardDescriptorWords}) ==
               kStandardDescriptorIdentity;
}

std::array<bool, 3> DescribeTavroCmbTextureCoordinates(const TavroPicaDrawPacket& packet,
                                                       const TavroPicaDecodedDrawState& decoded) {
    std::array<bool, 3> routes{};
    if (!IsTavroStandardModelProgram(packet, decoded)) return routes;
    const auto table = Fast::Renderer3ds::RoutePicaOutputSemantics(packet, decoded.vertex_shader_output_mask);
    for (std::size_t coordinate = 0; coordinate < routes.size(); ++coordinate) {
        const std::uint8_t output = static_cast<std::uint8_t>(2 + coordinate);
        const auto [u_slot, v_slot] = kCoordinateSlots[coordinate];
        const bool direct = table[u_slot] == Fast::Renderer3ds::SemanticSource{true, output, 0} &&
                            table[v_slot] == Fast::Renderer3ds::SemanticSource{true, output, 1};
        bool shared = false;
        for (std::size_t slot = 0; slot < table.size(); ++slot) {
            if (slot == u_slot || slot == v_slot) continue;
            shared =
                shared || (table[slot].mapped && table[slot].output_register == output && table[slot].component <= 1);
        }
        routes[coordinate] = direct && !shared;
    }
    return routes;
}

}  // namespace TavroNativeGame
