#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"

#include <array>
#include <span>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_depth.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
constexpr std::uint64_t kMix = 0x9FFAAC085635BC91ull;
constexpr std::uint64_t kKeyBasis = 0xC17AF2BA7DD23F4Dull;
constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
constexpr std::uint8_t kProcTexShadowSelector = 3;

std::uint64_t HashByte(std::uint64_t h, std::uint8_t byte) { return (h ^ byte) * kFnvPrime; }

std::uint64_t HashWord(std::uint64_t h, std::uint32_t word) {
    for (unsigned shift = 0; shift < 32; shift += 8) h = HashByte(h, static_cast<std::uint8_t>(word >> shift));
    return h;
}

std::uint64_t HashU64(std::uint64_t h, std::uint64_t value) {
    for (unsigned shift = 0; shift < 64; shift += 8) h = HashByte(h, static_cast<std::uint8_t>(value >> shift));
    return h;
}

std::uint64_t HashWords(std::uint64_t h, std::span<const std::uint32_t> words) {
    for (const std::uint32_t word : words) h = HashWord(h, word);
    return h;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t value) { return (h ^ value) * kMix; }

bool ProceduralTextureUsed(const TavroPicaDrawPacket& packet, bool lighting_enabled) {
    if ((packet.registers[0x080] & kProcTexEnableBit) == 0) return false;
    if (TavroPicaReferencesProceduralTexture(packet)) return true;
    if (!lighting_enabled) return false;
    const auto lighting = Fast::Tavro::DecodePicaFragmentLighting(packet.registers);
    return lighting.shadow_enable && lighting.shadow_selector == kProcTexShadowSelector;
}

}  // namespace

std::uint64_t ComputeTavroPicaFragmentShaderStateKey(const TavroPicaDrawPacket& packet,
                                                     const TavroPicaDecodedDrawState& decoded_state,
                                                     TavroPicaTevMode tev_mode) {
    const auto& r = packet.registers;
    std::uint64_t h = kKeyBasis;
    h = HashWord(h, r[0x080]);
    h = HashWord(h, static_cast<std::uint32_t>(tev_mode));
    if (TavroPicaFragmentDepthIsRasterDepth(decoded_state, tev_mode)) {
        for (const std::uint8_t byte : {0x53, 0x41, 0x52, 0x5A}) h = HashByte(h, byte);
    }
    h = HashWord(h, r[0x08F]);
    const bool lighting_enabled = TavroPicaFragmentLightingEnabled(packet);
    if (lighting_enabled) h = HashU64(h, ComputeTavroPicaFragmentLightingStructuralKey(packet));
    h = HashWord(h, r[0x0E0]);
    // Alpha-test enable and function and the fragment operation mode; the alpha reference is a uniform.
    h = Mix(h, r[0x104] & 0x71u);
    h = Mix(h, r[0x100] & 3u);
    // Sources, operands, operations and scales; the constant colour (fourth word) is a uniform.
    for (const std::uint32_t base : Fast::Renderer3ds::kPicaTevStageBases) {
        for (const std::uint32_t word : {0u, 1u, 2u, 4u}) h = HashWord(h, r[base + word]);
    }
    h = Mix(h, decoded_state.textures[0].type);
    if (!ProceduralTextureUsed(packet, lighting_enabled)) return h;
    h = HashWords(h, std::span(r).subspan(0x0A8, 6));
    h = HashWords(h, packet.noise);
    h = HashWords(h, packet.color_map);
    h = HashWords(h, packet.alpha_map);
    h = HashWords(h, packet.color);
    h = HashWords(h, packet.color_difference);
    return h;
}

}  // namespace TavroNativeGame
