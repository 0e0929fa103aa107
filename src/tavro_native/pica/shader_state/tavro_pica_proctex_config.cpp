/*
 * Decodes the procedural-texture registers of a packet into a ProcTexConfig, checks that
 * configuration, and tells whether a combiner stage samples the unit. Decoding never fails: it
 * keeps out-of-range clamp, shift, combiner and filter values as they are, and
 * ValidateProcTexConfig refuses them later. Whether the unit is enabled and whether a stage refers
 * to it are separate questions, answered from different registers.
 */
#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"

#include "tavro_native/pica/shader_state/pica_register_fields.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {
namespace {

constexpr std::size_t kTextureConfig = 0x080;
constexpr std::size_t kProcTexControl = 0x0A8;
constexpr std::size_t kProcTexNoiseU = 0x0A9;
constexpr std::size_t kProcTexNoiseV = 0x0AA;
constexpr std::size_t kProcTexNoiseFrequency = 0x0AB;
constexpr std::size_t kProcTexLut = 0x0AC;
constexpr std::size_t kProcTexLevelOffsets = 0x0AD;
// Stages 0 to 3 are 8 registers apart, but stage 4 starts at 0x0F0 rather than 0x0E0, so the
// addresses are listed instead of computed.
constexpr std::size_t kTevStageRegisters[6] = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
constexpr std::uint32_t kProcTexSource = 6;

// The result is 8 bits wide, so a mask may not exceed 0xFF.
std::uint8_t Field(std::uint32_t word, unsigned shift, std::uint32_t mask) {
    return static_cast<std::uint8_t>((word >> shift) & mask);
}

// The cast keeps the low 16 bits; a half stored in the upper part of a word must be shifted down
// by the caller.
float Half(std::uint32_t bits) {
    return Fast::Tavro::DecodePicaProcTexFloat16(static_cast<std::uint16_t>(bits));
}

// The low 16 bits are signed, while 4095 stands for 1.0, so the range is about -8 to 8.
float Amplitude(std::uint32_t word) {
    return static_cast<float>(static_cast<std::int16_t>(word & 0xFFFFu)) / 4095.0f;
}

}  // namespace

ProcTexConfig DecodeProcTexConfig(const TavroPicaDrawPacket& packet) {
    const auto& r = packet.registers;
    ProcTexConfig config;
    const std::uint32_t texture = r[kTextureConfig];
    config.enabled = ((texture >> 10) & 1u) != 0;
    config.coordinate = Field(texture, 8, 3);
    if (config.coordinate == 3) config.coordinate = 0;

    const std::uint32_t control = r[kProcTexControl];
    config.u_clamp = Field(control, 0, 7);
    config.v_clamp = Field(control, 3, 7);
    config.color_combiner = Field(control, 6, 0xF);
    config.alpha_combiner = Field(control, 10, 0xF);
    config.separate_alpha = ((control >> 14) & 1u) != 0;
    config.noise = ((control >> 15) & 1u) != 0;
    config.u_shift = Field(control, 16, 3);
    config.v_shift = Field(control, 18, 3);

    config.noise_amplitude = {Amplitude(r[kProcTexNoiseU]), Amplitude(r[kProcTexNoiseV])};
    config.noise_phase = {Half(r[kProcTexNoiseU] >> 16), Half(r[kProcTexNoiseV] >> 16)};
    config.noise_frequency = {Half(r[kProcTexNoiseFrequency]), Half(r[kProcTexNoiseFrequency] >> 16)};

    const std::uint32_t lut = r[kProcTexLut];
    config.filter = Field(lut, 0, 7);
    config.min_level = Field(lut, 3, 0xF);
    config.max_level = Field(lut, 7, 0xF);
    config.width = Field(lut, 11, 0xFF);
    // The bias half float is split over two registers: its high byte sits in bits 19-26 of 0x0AC,
    // its low byte in bits 20-27 of 0x0A8. High byte 0x3C with low byte 0x00 makes 0x3C00, which
    // is 1.0.
    config.bias = Half((static_cast<std::uint32_t>(Field(lut, 19, 0xFF)) << 8) | Field(control, 20, 0xFF));

    const std::uint32_t offsets = r[kProcTexLevelOffsets];
    // One byte per level from the low byte up, for levels 0 to 3 only; the upper levels use
    // kProcTexUpperLevelOffsets.
    for (unsigned level = 0; level < 4; ++level) config.level_offsets[level] = Field(offsets, 8 * level, 0xFF);
    return config;
}

bool ValidateProcTexConfig(const ProcTexConfig& config, std::string* error) {
    if (!config.enabled) return true;
    // The alpha combiner is checked only when separate_alpha is set, so a leftover value in an
    // unused field does not refuse the draw.
    const bool valid = config.u_clamp <= 4 && config.v_clamp <= 4 && config.color_combiner <= 9 &&
                       config.u_shift <= 2 && config.v_shift <= 2 && config.filter <= 5 &&
                       (!config.separate_alpha || config.alpha_combiner <= 9) && config.width != 0;
    if (valid) return true;
    if (error != nullptr) {
        const auto n = [](std::uint8_t value) { return std::to_string(value); };
        *error = "PICA procedural texture configuration is invalid: clamp=" + n(config.u_clamp) + "," +
                 n(config.v_clamp) + " combiner=" + n(config.color_combiner) + "," + n(config.alpha_combiner) +
                 " shift=" + n(config.u_shift) + "," + n(config.v_shift) + " filter=" + n(config.filter) +
                 " width=" + n(config.width);
    }
    return false;
}

bool TavroPicaReferencesProceduralTexture(const TavroPicaDrawPacket& packet) {
    for (const std::size_t stage : kTevStageRegisters) {
        const std::uint32_t sources = packet.registers[stage];
        // Three 4-bit sources start at bit 0 and three at bit 16; bits 12-15 and 28-31 are not
        // sources and are skipped. A word of 0x00600000 matches at shift 20.
        for (const unsigned shift : {0u, 4u, 8u, 16u, 20u, 24u}) {
            if (((sources >> shift) & 0xFu) == kProcTexSource) return true;
        }
    }
    return false;
}

// A disabled unit counts as supported; pass an error string to ValidateProcTexConfig to learn the
// reason for a refusal.
bool TavroPicaProceduralTextureConfigurationSupported(const TavroPicaDrawPacket& packet) {
    return ValidateProcTexConfig(DecodeProcTexConfig(packet), nullptr);
}

}  // namespace TavroNativeGame
