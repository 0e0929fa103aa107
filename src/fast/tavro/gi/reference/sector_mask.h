#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer::DiffuseGi {

// Up to 256 sectors of a section's circle: sector j is bit j % 32 of word j / 32. With S sectors, sector j
// spans [-pi + j 2pi/S, -pi + (j + 1) 2pi/S).
struct SectorMask {
    std::array<std::uint32_t, 8> words{};

    bool operator==(const SectorMask&) const = default;
};

// Half-open sector index range.
struct SectorRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;

    bool operator==(const SectorRange&) const = default;
};

inline constexpr std::uint32_t kMaxSectors = 256;

// The sectors whose centres c satisfy lo <= c < hi, of min(sectors, 256) sectors.
SectorRange CentreRuleRange(double lo, double hi, std::uint32_t sectors);
// The same in single precision, as the kernels compute it.
SectorRange CentreRuleRangeF32(float lo, float hi, std::uint32_t sectors);
// Sets sectors [first, end), both bounds limited to 256.
void SetSectorRange(SectorMask& mask, std::uint32_t first, std::uint32_t end);
// The sectors of an interval that may wrap across +-pi.
SectorMask CoverInterval(double lo, double hi, std::uint32_t sectors);
std::uint32_t CountSectors(const SectorMask& mask);
// -pi + j 2pi/sectors for j < sectors, exactly pi otherwise.
double SectorBoundary(std::uint32_t j, std::uint32_t sectors);
// The weight of the set sectors below min(sectors, 256), summed per run of set sectors within one word.
double MaskWeight(const SectorMask& mask, std::uint32_t sectors, double a, double b);

// Bits [first, first + count) of one word, count in [0, 32]; never shifts by 32.
inline std::uint32_t RangeBits(std::uint32_t first, std::uint32_t count) {
    if (count == 0) return 0;
    const std::uint32_t ones = count >= 32 ? 0xffffffffu : ((1u << count) - 1u);
    return ones << first;
}

}  // namespace Fast::Renderer::DiffuseGi
