/*
 * Checks the 256-bit sector mask: which sectors an interval of angles covers, how ranges of bits
 * are set, and what a mask weighs. The circle from -pi to pi is cut into n equal sectors, and
 * sector j counts as covered when its centre lies in [lo, hi). CentreRuleRange gives the index
 * range for an interval on the circle, SetSectorRange writes a range into the words, CoverInterval
 * also takes intervals that wrap, and MaskWeight turns set bits into a weight. Tables fix the edge
 * cases, and random tests with fixed seeds compare with plain loops over the sectors.
 */
#include "fast/tavro/gi/reference/sector_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "../gi_test_numbers.h"
#include "fast/tavro/gi/reference/sector_weight.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kPi;

// Sector j is bit j % 32 of word j / 32, counted from the lowest bit: sector 64 is bit 0 of word
// 2.
bool Has(const SectorMask& mask, std::uint32_t j) { return (mask.words[j / 32] >> (j % 32)) & 1u; }

// Sets the bits one at a time, independently of SetSectorRange, so that expected masks do not rest
// on the function being tested.
SectorMask FromSectors(const std::vector<std::uint32_t>& sectors) {
    SectorMask mask;
    for (std::uint32_t j : sectors) mask.words[j / 32] |= 1u << (j % 32);
    return mask;
}

// The half step moves from the start of sector j to its middle. One sector has its centre at 0;
// with four, sector 0 has it at -3 pi / 4.
double Centre(std::uint32_t j, std::uint32_t n) { return -kPi + (j + 0.5) * (2.0 * kPi / n); }

TEST(SectorMask, CentreRuleRangeTable) {
    const double step64 = 2.0 * kPi / 64.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double lo, hi;
        std::uint32_t sectors;
        SectorRange expected;
    };
    // Ranges are half-open. From 0.6 to 0.9 steps no centre is met, since they sit at 0.5 and 1.5
    // steps, so first and end are both 1. A reversed, empty or NaN interval gives {0, 0}. With one
    // sector the only centre is 0: [-1, 0.001) holds it and [-1, 0) does not.
    const Case cases[] = {
        {"full circle", -kPi, kPi, 64, {0, 64}},
        {"no centre inside", -kPi + 0.6 * step64, -kPi + 0.9 * step64, 64, {1, 1}},
        {"300 works as 256", -kPi, kPi, 300, {0, 256}},
        {"300 part", 0.0, 1.0, 300, CentreRuleRange(0.0, 1.0, 256)},
        {"empty interval", 1.0, 1.0, 64, {0, 0}},
        {"reversed", 1.0, 0.5, 64, {0, 0}},
        {"no sectors", -kPi, kPi, 0, {0, 0}},
        {"nan", nan, 1.0, 64, {0, 0}},
        {"beyond both ends", -10.0, 10.0, 64, {0, 64}},
        {"centres 5 and 6", Centre(5, 64) - 1e-4, Centre(7, 64) - 1e-4, 64, {5, 7}},
        {"one sector holds its centre", -1.0, 1e-3, 1, {0, 1}},
        {"hi is excluded", -1.0, 0.0, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentreRuleRange(c.lo, c.hi, c.sectors), c.expected) << c.name;
        // Narrowing moves an angle by around 1e-7. Interval ends are therefore kept 1e-4 or more
        // from a centre, or sit on a value such as 0 that float holds exactly, so both precisions
        // can share one expected range.
        EXPECT_EQ(CentreRuleRangeF32(static_cast<float>(c.lo), static_cast<float>(c.hi), c.sectors), c.expected)
            << c.name;
    }
}

// Against the definition: exactly the sectors whose centres lie in [lo, hi).
TEST(SectorMask, CentreRuleRangeHoldsExactlyTheCentresInside) {
    std::mt19937_64 rng(7);
    // Reaching past pi on both sides brings in the clamping, and as lo and hi are drawn
    // independently about half of the intervals are reversed.
    std::uniform_real_distribution<double> angle(-4.0, 4.0);
    for (std::uint32_t n : {1u, 7u, 64u, 255u, 256u}) {
        for (int i = 0; i < 2000; ++i) {
            const double lo = angle(rng), hi = angle(rng);
            const SectorRange range = CentreRuleRange(lo, hi, n);
            for (std::uint32_t j = 0; j < n; ++j) {
                const double c = Centre(j, n);
                const bool inside = lo < hi && lo <= c && c < hi;
                // Centres within rounding of an end may go either way.
                if (std::abs(c - lo) < 1e-12 || std::abs(c - hi) < 1e-12) continue;
                EXPECT_EQ(j >= range.first && j < range.end, inside) << n << " " << lo << " " << hi << " " << j;
            }
        }
    }
}

TEST(SectorMask, SetSectorRangeTable) {
    struct Case {
        const char* name;
        std::uint32_t first, end;
        std::array<std::uint32_t, 8> words;
    };
    const std::uint32_t ones = 0xffffffffu;
    // Ends are limited to 256, so 250 to 300 sets bits 26 to 31 of word 7 (250 - 224 = 26), which
    // is 0xfc000000. The range 30 to 34 sets the top two bits of word 0 and the lowest two of word
    // 1.
    const Case cases[] = {
        {"all", 0, 256, {ones, ones, ones, ones, ones, ones, ones, ones}},
        {"one full word", 32, 64, {0, ones, 0, 0, 0, 0, 0, 0}},
        {"across a word edge", 30, 34, {0xc0000000u, 0x3u, 0, 0, 0, 0, 0, 0}},
        {"end limited to 256", 250, 300, {0, 0, 0, 0, 0, 0, 0, 0xfc000000u}},
        {"both past 256", 260, 300, {}},
        {"empty", 5, 5, {}},
        {"reversed", 9, 3, {}},
        {"last bit", 255, 256, {0, 0, 0, 0, 0, 0, 0, 0x80000000u}},
    };
    for (const Case& c : cases) {
        SectorMask mask;
        SetSectorRange(mask, c.first, c.end);
        EXPECT_EQ(mask.words, c.words) << c.name;
    }
    SectorMask mask;
    SetSectorRange(mask, 0, 3);
    SetSectorRange(mask, 64, 65);
    EXPECT_EQ(mask, FromSectors({0, 1, 2, 64})) << "ranges add to what is set";
    EXPECT_EQ(CountSectors(mask), 4u);
}

TEST(SectorMask, CoverIntervalTable) {
    SectorMask all8;
    SetSectorRange(all8, 0, 8);
    SectorMask all256;
    SetSectorRange(all256, 0, 256);
    struct Case {
        const char* name;
        double lo, hi;
        std::uint32_t sectors;
        SectorMask expected;
    };
    // In [3.0, 3.5) sector 63 has its centre at 3.09, and sectors 0 to 3, one turn up, at 3.19 to
    // 3.49; sector 4 at 3.58 is out. Moving both ends by whole turns must not change this. Any
    // length of 2 pi or more covers every sector, and an end exactly at pi must not spill into
    // sector 0.
    const Case cases[] = {
        {"wraps past pi", 3.0, 3.5, 64, FromSectors({63, 0, 1, 2, 3})},
        {"a whole turn", 0.0, 7.0, 8, all8},
        {"a whole turn, 300 as 256", 0.0, 7.0, 300, all256},
        {"shifted down a turn", 3.0 - 2.0 * kPi, 3.5 - 2.0 * kPi, 64, FromSectors({63, 0, 1, 2, 3})},
        {"shifted up two turns", 3.0 + 4.0 * kPi, 3.5 + 4.0 * kPi, 64, FromSectors({63, 0, 1, 2, 3})},
        {"inside", Centre(10, 64) - 0.01, Centre(12, 64) + 0.01, 64, FromSectors({10, 11, 12})},
        {"empty", 1.0, 1.0, 64, {}},
        {"reversed", 1.0, 0.0, 64, {}},
        {"whole turn, no sectors", 0.0, 7.0, 0, {}},
        {"ends exactly at pi", 3.0, kPi, 64, CoverInterval(3.0, kPi - 1e-15, 64)},
    };
    for (const Case& c : cases) EXPECT_EQ(CoverInterval(c.lo, c.hi, c.sectors), c.expected) << c.name;
}

// Against the definition: a sector is covered when some turn of its centre lies in [lo, hi).
TEST(SectorMask, CoverIntervalHoldsTheWrappedCentres) {
    std::mt19937_64 rng(11);
    // Widths stay just under a full turn, so the partial cover is tested here and not the
    // whole-turn case from the table.
    std::uniform_real_distribution<double> start(-10.0, 10.0), width(0.0, 2.0 * kPi - 1e-3);
    for (std::uint32_t n : {1u, 8u, 64u, 256u}) {
        for (int i = 0; i < 1000; ++i) {
            const double lo = start(rng), hi = lo + width(rng);
            const SectorMask mask = CoverInterval(lo, hi, n);
            for (std::uint32_t j = 0; j < n; ++j) {
                bool inside = false, nearEdge = false;
                // The ends lie between -10 and about 16.3. Two turns would bring centres only up
                // to 5 pi = 15.7, so the loop needs the third.
                for (int k = -3; k <= 3; ++k) {
                    const double c = Centre(j, n) + 2.0 * kPi * k;
                    inside |= lo <= c && c < hi;
                    // Adding whole turns costs some precision, so centres this close to an end are
                    // not judged.
                    nearEdge |= std::abs(c - lo) < 1e-9 || std::abs(c - hi) < 1e-9;
                }
                if (!nearEdge) {
                    EXPECT_EQ(Has(mask, j), inside) << n << " " << lo << " " << hi << " " << j;
                }
            }
            // Bits from n upwards must stay clear, because masks are compared and counted as whole
            // words.
            for (std::uint32_t j = n; j < 256; ++j) EXPECT_FALSE(Has(mask, j));
        }
    }
}

TEST(SectorMask, SectorBoundaryEnds) {
    for (std::uint32_t s : {1u, 3u, 64u, 256u}) {
        // Compared exactly: the last boundary has to be kPi itself, without the rounding of a step
        // multiplied up from -kPi, so that adjoining weights close the circle.
        EXPECT_EQ(SectorBoundary(s, s), kPi) << s;
        EXPECT_EQ(SectorBoundary(s + 5, s), kPi) << s;
        EXPECT_EQ(SectorBoundary(0, s), -kPi) << s;
    }
    // With no sectors, index 0 is both the start and the end, and the end wins.
    EXPECT_EQ(SectorBoundary(0, 0), kPi);
    EXPECT_NEAR(SectorBoundary(32, 64), 0.0, 1e-15);
}

TEST(SectorMask, MaskWeightOfFullAndLimitedMasks) {
    const double a = 0.8, b = -0.6;
    SectorMask full;
    SetSectorRange(full, 0, 256);
    // A full 64-sector mask is the two word runs.
    const double two = SectorWeightAnalytic(a, b, -kPi, SectorBoundary(32, 64)) +
                       SectorWeightAnalytic(a, b, SectorBoundary(32, 64), kPi);
    // The exact comparison expects one analytic term per 32-bit word, added in this order. Bits 64
    // to 255 are set as well and must not count.
    EXPECT_EQ(MaskWeight(full, 64, a, b), two);
    EXPECT_NEAR(MaskWeight(full, 256, a, b), SectionMass(a, b), 1e-14);
    EXPECT_EQ(MaskWeight(full, 300, a, b), MaskWeight(full, 256, a, b)) << "more than 256 counts as 256";
    EXPECT_EQ(MaskWeight(full, 0, a, b), 0.0);
    // Set bits at or above the sector count are ignored; bits 0..9 of 10 sectors are the whole circle.
    EXPECT_EQ(MaskWeight(full, 10, a, b), SectorWeightAnalytic(a, b, -kPi, kPi));
    EXPECT_EQ(MaskWeight(SectorMask{}, 64, a, b), 0.0);
    // A facing receiver with every direction open.
    EXPECT_NEAR(MaskWeight(full, 256, 1.0, 0.0), SectionMass(1.0, 0.0), 1e-14);
}

// Runs found by bit scanning weigh the same as the set sectors one by one.
TEST(SectorMask, MaskWeightEqualsTheSumOfItsSectors) {
    std::mt19937_64 rng(3);
    // Counts such as 5, 33 and 200 end in the middle of a word, so a run that reaches the last
    // sector has to be cut there.
    for (std::uint32_t n : {5u, 32u, 33u, 64u, 200u, 256u}) {
        for (int i = 0; i < 200; ++i) {
            SectorMask mask;
            // Dense and sparse masks, words of all ones included.
            const int mode = i % 4;
            for (auto& word : mask.words) {
                const std::uint32_t r = static_cast<std::uint32_t>(rng());
                // Mode 0 sets about half of the bits and mode 1 about a quarter. Mode 2 sets all
                // of them, and mode 3 forces the lowest and highest bit of each word, so that runs
                // meet at word edges.
                word = mode == 0 ? r : mode == 1 ? (r & static_cast<std::uint32_t>(rng())) : mode == 2 ? ~0u : (r | 0x80000001u);
            }
            // The normal is a unit vector that turns by 0.37 per round, which takes the lobe all
            // around the circle.
            const double a = std::cos(i * 0.37), b = std::sin(i * 0.37);
            double expected = 0.0;
            for (std::uint32_t j = 0; j < n; ++j) {
                if (Has(mask, j)) expected += SectorWeightAnalytic(a, b, SectorBoundary(j, n), SectorBoundary(j + 1, n));
            }
            EXPECT_NEAR(MaskWeight(mask, n, a, b), expected, 1e-13) << n << " " << i;
        }
    }
}

}  // namespace
