#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// The procedural texture unit's registers (0x080 bits 8-10, 0x0A8 to 0x0AD), decoded.
struct ProcTexConfig {
    bool enabled = false;
    bool separate_alpha = false;
    bool noise = false;
    std::uint8_t coordinate = 0;  // 0 to 2; the field value 3 reads as 0
    std::uint8_t u_clamp = 0;
    std::uint8_t v_clamp = 0;
    std::uint8_t color_combiner = 0;
    std::uint8_t alpha_combiner = 0;
    std::uint8_t u_shift = 0;
    std::uint8_t v_shift = 0;
    std::uint8_t filter = 0;
    std::uint8_t min_level = 0;
    std::uint8_t max_level = 0;
    std::uint8_t width = 0;
    std::array<std::uint8_t, 4> level_offsets{};
    float bias = 0.0f;
    std::array<float, 2> noise_frequency{};
    std::array<float, 2> noise_amplitude{};
    std::array<float, 2> noise_phase{};

    bool operator==(const ProcTexConfig&) const = default;
};

// Colour-table offsets of levels 4 to 7, which have no register field.
inline constexpr std::array<std::uint8_t, 4> kProcTexUpperLevelOffsets = {240, 248, 252, 254};

ProcTexConfig DecodeProcTexConfig(const TavroPicaDrawPacket& packet);
// A disabled configuration is valid; otherwise the field ranges are checked and a refusal names them.
bool ValidateProcTexConfig(const ProcTexConfig& config, std::string* error);

// Whether any combiner stage names the procedural texture (source 6) in any of its six inputs, used by
// the operation or not.
bool TavroPicaReferencesProceduralTexture(const TavroPicaDrawPacket& packet);
bool TavroPicaProceduralTextureConfigurationSupported(const TavroPicaDrawPacket& packet);

}  // namespace TavroNativeGame
