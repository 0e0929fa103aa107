/*
 * Converts between angle intervals and sector bits, and weighs the sectors a mask holds. The
 * circle from -pi to pi is cut into equal sectors, and an interval takes those whose centres it
 * contains. CoverInterval handles intervals that wrap past pi, SetSectorRange spreads a range over
 * the mask's words, and MaskWeight turns runs of bits back into boundary angles.
 */
#include "fast/tavro/gi/reference/sector_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "fast/tavro/gi/reference/sector_weight.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

template <typename Real>
std::uint32_t ClampIndex(Real value, std::uint32_t n) {
    // Clamping comes before the cast because converting a negative or too large value to an
    // unsigned integer is undefined. The negated test also sends NaN to 0.
    if (!(value > Real(0))) return 0;
    if (value >= static_cast<Real>(n)) return n;
    return static_cast<std::uint32_t>(value);
}

template <typename Real>
SectorRange CentreRule(Real lo, Real hi, std::uint32_t sectors, Real pi) {
    if (!(lo < hi) || sectors == 0) return {};
    const std::uint32_t n = std::min(sectors, kMaxSectors);
    const Real step = Real(2) * pi / static_cast<Real>(n);
    // Sector k has its centre at -pi + (k + 0.5) * step, so this finds the first centre at or
    // above each bound. With 8 sectors, 0 to pi/2 gives ceil(3.5) = 4 and ceil(5.5) = 6, the range
    // [4, 6). A centre exactly on hi is left out, so adjoining intervals do not share a sector.
    return {ClampIndex(std::ceil((lo + pi) / step - Real(0.5)), n),
            ClampIndex(std::ceil((hi + pi) / step - Real(0.5)), n)};
}

void SetRange(SectorMask& mask, SectorRange range) { SetSectorRange(mask, range.first, range.end); }

// Bits of word w that lie below `sectors`.
std::uint32_t ValidBits(std::uint32_t w, std::uint32_t sectors) {
    const std::uint32_t first = w * 32;
    if (sectors <= first) return 0;
    return RangeBits(0, std::min(sectors - first, 32u));
}

}  // namespace

SectorRange CentreRuleRange(double lo, double hi, std::uint32_t sectors) {
    return CentreRule<double>(lo, hi, sectors, std::numbers::pi);
}

SectorRange CentreRuleRangeF32(float lo, float hi, std::uint32_t sectors) {
    return CentreRule<float>(lo, hi, sectors, std::numbers::pi_v<float>);
}

void SetSectorRange(SectorMask& mask, std::uint32_t first, std::uint32_t end) {
    first = std::min(first, kMaxSectors);
    end = std::min(end, kMaxSectors);
    for (std::uint32_t w = 0; w < 8; ++w) {
        const std::uint32_t wordFirst = w * 32;
        const std::uint32_t lo = std::max(first, wordFirst);
        const std::uint32_t hi = std::min(end, wordFirst + 32);
        // The range [30, 40) sets bits 30 and 31 of word 0 and bits 0 to 7 of word 1. The test
        // also keeps hi - lo from wrapping for words outside the range.
        if (hi > lo) mask.words[w] |= RangeBits(lo - wordFirst, hi - lo);
    }
}

SectorMask CoverInterval(double lo, double hi, std::uint32_t sectors) {
    constexpr double pi = std::numbers::pi;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    SectorMask mask;
    if (lo < hi && hi - lo < twoPi) {
        // Moves the interval by whole turns so that lo falls between -pi and pi, leaving its
        // length unchanged.
        const double shift = twoPi * std::floor((lo + pi) / twoPi);
        lo -= shift;
        hi -= shift;
        if (hi <= pi) {
            SetRange(mask, CentreRuleRange(lo, hi, sectors));
        } else {
            const std::uint32_t n = std::min(sectors, kMaxSectors);
            // The interval crosses the seam, so it is set in two parts. With 8 sectors, 3pi/4 to
            // 5pi/4 sets sector 7 here and sector 0 below.
            SetSectorRange(mask, CentreRuleRange(lo, pi, sectors).first, n);
            if (hi - twoPi > -pi) SetSectorRange(mask, 0, CentreRuleRange(-pi, hi - twoPi, sectors).end);
        }
    } else if (hi - lo >= twoPi && sectors != 0) {
        SetSectorRange(mask, 0, std::min(sectors, kMaxSectors));
    }
    return mask;
}

std::uint32_t CountSectors(const SectorMask& mask) {
    std::uint32_t count = 0;
    for (std::uint32_t word : mask.words) count += static_cast<std::uint32_t>(std::popcount(word));
    return count;
}

double SectorBoundary(std::uint32_t j, std::uint32_t sectors) {
    if (j >= sectors) return std::numbers::pi;
    return -std::numbers::pi + static_cast<double>(j) * (2.0 * std::numbers::pi / static_cast<double>(sectors));
}

double MaskWeight(const SectorMask& mask, std::uint32_t sectors, double a, double b) {
    // A mask holds at most 256 sectors, as the centre rule counts them.
    sectors = std::min(sectors, kMaxSectors);
    double weight = 0.0;
    for (std::uint32_t w = 0; w < 8; ++w) {
        // Bits beyond the sector count are ignored, so they add no weight.
        std::uint32_t bits = mask.words[w] & ValidBits(w, sectors);
        while (bits != 0) {
            const std::uint32_t start = static_cast<std::uint32_t>(std::countr_zero(bits));
            // The run ends at the first clear bit above start; a run reaching bit 31 ends at the word's end.
            const std::uint32_t above = ~bits & ~RangeBits(0, start);
            const std::uint32_t end = above == 0 ? 32u : static_cast<std::uint32_t>(std::countr_zero(above));
            weight += SectorWeightAnalytic(a, b, SectorBoundary(w * 32 + start, sectors),
                                           SectorBoundary(w * 32 + end, sectors));
            bits &= ~RangeBits(start, end - start);
        }
    }
    return weight;
}

}  // namespace Fast::Renderer::DiffuseGi
