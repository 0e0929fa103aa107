/*
 * Computes the 64-bit key that stands for the inputs a fragment program's text depends on.
 * VisitKeyInputs walks those inputs once and feeds them to a sink: KeyInputRecord writes them down
 * for comparison with the previous draw, and KeyHash folds them into the key when they differ.
 * Sharing one walk keeps the two in step, so an input that changes the hash can't be absent from
 * the record.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"

#include <array>
#include <span>

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"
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
    // Lowest byte first by shifting, so the result doesn't depend on the byte order of the
    // machine.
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

// Takes the whole value in one step, unlike the byte-wise functions, so Mixed and Word give
// different hashes for the same number.
std::uint64_t Mix(std::uint64_t h, std::uint64_t value) { return (h ^ value) * kMix; }

// Follows the rule Run uses to decide on the procedural sampler. The lighting registers are
// decoded only when the cheaper tests leave the answer open.
bool ProceduralTextureUsed(const TavroPicaDrawPacket& packet, bool lighting_enabled) {
    if ((packet.registers[0x080] & kProcTexEnableBit) == 0) return false;
    if (TavroPicaReferencesProceduralTexture(packet)) return true;
    if (!lighting_enabled) return false;
    const auto lighting = Fast::Tavro::DecodePicaFragmentLighting(packet.registers);
    return lighting.shadow_enable && lighting.shadow_selector == kProcTexShadowSelector;
}

// The key's hash: each input goes in as the key has always taken it.
struct KeyHash {
    std::uint64_t h = kKeyBasis;
    // Branches leave no trace in the hash; only the record keeps them.
    void Branch(bool) {}
    void Byte(std::uint8_t value) { h = HashByte(h, value); }
    void Word(std::uint32_t value) { h = HashWord(h, value); }
    void U64(std::uint64_t value) { h = HashU64(h, value); }
    void Mixed(std::uint64_t value) { h = Mix(h, value); }
    void Words(std::span<const std::uint32_t> words) { h = HashWords(h, words); }
};

// The same inputs recorded, with the branches taken, to compare with the last draw's.
struct KeyInputRecord {
    CanonicalByteRecorder::Writer& bytes;
    // Marks which optional inputs follow, so records of draws that took different paths can't be
    // mistaken for one another.
    void Branch(bool taken) { bytes.Bool(taken); }
    void Byte(std::uint8_t value) { bytes.U8(value); }
    void Word(std::uint32_t value) { bytes.U32(value); }
    void U64(std::uint64_t value) { bytes.U64(value); }
    // Stored as a plain number, since the record is compared and not hashed by this sink.
    void Mixed(std::uint64_t value) { bytes.U64(value); }
    void Words(std::span<const std::uint32_t> words) { bytes.Words(words); }
};

// The order, width and kind of each call are part of the key: changing any of them changes the
// keys. A register that starts to affect the text has to be added here, or two different programs
// would share a key.
template <class Sink>
void VisitKeyInputs(Sink& sink, const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded_state,
                    TavroPicaTevMode tev_mode) {
    const auto& r = packet.registers;
    sink.Word(r[0x080]);
    sink.Word(static_cast<std::uint32_t>(tev_mode));
    const bool raster_depth = TavroPicaFragmentDepthIsRasterDepth(decoded_state, tev_mode);
    sink.Branch(raster_depth);
    if (raster_depth) {
        // Because the hash ignores Branch, these fixed bytes are what sets raster-depth programs
        // apart in the key.
        for (const std::uint8_t byte : {0x53, 0x41, 0x52, 0x5A}) sink.Byte(byte);
    }
    sink.Word(r[0x08F]);
    const bool lighting_enabled = TavroPicaFragmentLightingEnabled(packet);
    sink.Branch(lighting_enabled);
    if (lighting_enabled) sink.U64(ComputeTavroPicaFragmentLightingStructuralKey(packet));
    // Taken whole: it holds the fog mode, the fog direction bit and the combiner buffer update
    // bits, all of which shape the text.
    sink.Word(r[0x0E0]);
    // Alpha-test enable and function and the fragment operation mode; the alpha reference is a uniform.
    sink.Mixed(r[0x104] & 0x71u);
    sink.Mixed(r[0x100] & 3u);
    // Sources, operands, operations and scales; the constant colour (fourth word) is a uniform.
    for (const std::uint32_t base : Fast::Renderer3ds::kPicaTevStageBases) {
        // Skips index 3, so draws that differ only in a stage's constant colour get the same key.
        for (const std::uint32_t word : {0u, 1u, 2u, 4u}) sink.Word(r[base + word]);
    }
    sink.Mixed(decoded_state.textures[0].type);
    const bool proctex = ProceduralTextureUsed(packet, lighting_enabled);
    sink.Branch(proctex);
    // Without the procedural texture its registers and tables can't affect the text, so
    // differences in them must not split the key.
    if (!proctex) return;
    // Registers 0x0A8 to 0x0AD. The tables follow because the sampler text is generated from the
    // packet that holds them.
    sink.Words(std::span(r).subspan(0x0A8, 6));
    sink.Words(packet.noise);
    sink.Words(packet.color_map);
    sink.Words(packet.alpha_map);
    sink.Words(packet.color);
    sink.Words(packet.color_difference);
}

}  // namespace

std::uint64_t ComputeTavroPicaFragmentShaderStateKey(const TavroPicaDrawPacket& packet,
                                                     const TavroPicaDecodedDrawState& decoded_state,
                                                     TavroPicaTevMode tev_mode) {
    // Successive draws mostly share their program, and comparing the inputs costs less than hashing
    // them a byte at a time.
    thread_local CanonicalInputsMemo memo;
    // The first callback records the inputs and the second computes the key. The second ignores
    // the recorded bytes and walks the packet again, because KeyHash folds some inputs differently
    // from how they are recorded. The memo is per thread, so no lock is needed.
    return memo.Value(
        [&](CanonicalByteRecorder::Writer& bytes) {
            KeyInputRecord record{bytes};
            VisitKeyInputs(record, packet, decoded_state, tev_mode);
        },
        [&](std::span<const std::uint8_t>) {
            KeyHash hash;
            VisitKeyInputs(hash, packet, decoded_state, tev_mode);
            return hash.h;
        });
}

}  // namespace TavroNativeGame
