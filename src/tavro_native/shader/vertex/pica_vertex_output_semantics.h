#pragma once

// Which output register and component carries each PICA output semantic of a draw.

#include <array>
#include <cstdint>

namespace TavroNativeGame {
struct TavroPicaDrawPacket;
}

namespace Fast::Renderer3ds {

struct SemanticSource {
    bool mapped = false;
    std::uint8_t output_register = 0;
    std::uint8_t component = 0;

    friend bool operator==(const SemanticSource&, const SemanticSource&) = default;
};

inline constexpr std::size_t kPicaRoutedSemanticCount = 24;
using SemanticSourceTable = std::array<SemanticSource, kPicaRoutedSemanticCount>;

// The enabled output registers in ascending order take the output maps in turn; only the first
// seven are mapped, and a later assignment to a semantic replaces an earlier one.
SemanticSourceTable RoutePicaOutputSemantics(const TavroNativeGame::TavroPicaDrawPacket& packet,
                                             std::uint16_t output_mask);

}  // namespace Fast::Renderer3ds
