/*
 * Recognises a known model program by hashing the leading words of a draw's program and
 * descriptors, then tests how that program's outputs reach the texture coordinates. The routing
 * test runs only after the identity matches, because the fixed output registers 2, 3 and 4 mean
 * something only for such a program. A draw that fails the identity test reports no direct
 * coordinates.
 */
#include "tavro_native/shader/vertex/tavro_cmb_texture_coordinates.h"

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"

namespace Fast::Renderer3ds {

PicaShaderSourceIdentity IdentifyPicaProgramWords(std::span<const std::uint32_t> words) {
    using TavroNativeGame::kTavroPicaContentHashPrime;
    using TavroNativeGame::TavroPicaContentHashWords;
    // Hashed in place: the decoders built on this allocate nothing.
    const std::uint64_t length = std::uint64_t{words.size()} * 4;
    // A hash of 0 is replaced by 1, so neither hash in the result is ever zero.
    const auto nonZero = [](std::uint64_t hash) { return hash == 0 ? std::uint64_t{1} : hash; };
    // The same words are hashed twice, the second time from a seed that depends on the byte
    // length, giving two values to compare instead of one.
    return {nonZero(TavroPicaContentHashWords(words)),
            nonZero(TavroPicaContentHashWords(words, length ^ kTavroPicaContentHashPrime)), length};
}

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

namespace {

// u and v semantic slots of texture coordinates 0, 1 and 2.
constexpr std::array<std::array<std::size_t, 2>, 3> kCoordinateSlots{{{12, 13}, {14, 15}, {22, 23}}};

}  // namespace

// The last number of each identity is its length in bytes: 310 words make 1240 and 54 descriptors
// make 216. Change a word count and its length together.
const TavroModelProgramIdentity kTavroStandardModelProgram{
    310, {0x043D2C40A170E414ull, 0x523879CF9D309E0Cull, 1240}, 54, {0xAA75F3B7BD77B568ull, 0x2A20D92F72E6FC10ull, 216}};

bool IsTavroModelProgram(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded,
                         const TavroModelProgramIdentity& model) {
    const TavroPicaShaderState& shader = packet.vertex_shader;
    if (decoded.uses_geometry_shader || decoded.vertex_shader_entry_point != 0) return false;
    // These bounds must come before the hashing below, which reads the model's word counts
    // straight from the packet's fixed-size arrays.
    if (model.program_words > kTavroPicaShaderWordCount || model.descriptor_words > kTavroPicaShaderWordCount ||
        shader.program_word_count < model.program_words || shader.program_word_count > kTavroPicaShaderWordCount ||
        shader.swizzle_word_count < model.descriptor_words || shader.swizzle_word_count > kTavroPicaShaderWordCount) {
        return false;
    }
    // Only the leading words are compared, so a draw that carries 400 program words still matches
    // when its first 310 do.
    return Fast::Renderer3ds::IdentifyPicaProgramWords({shader.program.data, model.program_words}) == model.program &&
           Fast::Renderer3ds::IdentifyPicaProgramWords({shader.swizzles.data, model.descriptor_words}) ==
               model.descriptors;
}

bool IsTavroStandardModelProgram(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded) {
    return IsTavroModelProgram(packet, decoded, kTavroStandardModelProgram);
}

std::array<bool, 3> DescribeTavroCmbTextureCoordinates(const TavroPicaDrawPacket& packet,
                                                       const TavroPicaDecodedDrawState& decoded) {
    return DescribeTavroModelTextureCoordinates(packet, decoded, kTavroStandardModelProgram);
}

std::array<bool, 3> DescribeTavroModelTextureCoordinates(const TavroPicaDrawPacket& packet,
                                                         const TavroPicaDecodedDrawState& decoded,
                                                         const TavroModelProgramIdentity& model) {
    std::array<bool, 3> routes{};
    if (!IsTavroModelProgram(packet, decoded, model)) return routes;
    const auto table = Fast::Renderer3ds::RoutePicaOutputSemantics(packet, decoded.vertex_shader_output_mask);
    for (std::size_t coordinate = 0; coordinate < routes.size(); ++coordinate) {
        const std::uint8_t output = static_cast<std::uint8_t>(2 + coordinate);
        const auto [u_slot, v_slot] = kCoordinateSlots[coordinate];
        // Coordinate 1, for example, needs slot 14 to read x of output 3 and slot 15 to read y of
        // it.
        const bool direct = table[u_slot] == Fast::Renderer3ds::SemanticSource{true, output, 0} &&
                            table[v_slot] == Fast::Renderer3ds::SemanticSource{true, output, 1};
        bool shared = false;
        // Another mapped slot that reads x or y of the same output clears the route. One that
        // reads z or w does not, as those components are not part of the coordinate.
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
