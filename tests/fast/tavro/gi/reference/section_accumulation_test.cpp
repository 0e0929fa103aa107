/*
 * Checks how AccumulateSection walks a list of candidates from near to far, gives each one the
 * part of the circle that no earlier one covers, and weighs its radiance by that part. The same
 * lists run through the continuous mode, which returns merged intervals, and the centre rule,
 * which returns a sector mask and an owner per sector. Candidates mostly use separate colour
 * channels, so a single sum shows what each contributed. Covered and open weight together must
 * give SectionMass.
 */
#include "fast/tavro/gi/reference/section_accumulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../gi_test_numbers.h"
#include "fast/tavro/gi/reference/sector_weight.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kPi;

// a is the part of the normal along the view and b the part along the tangent. The normal vector
// is written in a frame whose tangent is y and whose view is z, so the three fields agree.
SectionSetup Receiver(double a, double b) {
    SectionSetup s;
    s.valid = 1;
    s.normal = {0.0, b, a};
    s.normalDotView = a;
    s.normalDotTangent = b;
    return s;
}

// One interval of section angles. The arrays hold two pieces, and a count of 1 keeps the zero
// second entry out of the sum.
Candidate Piece(double lo, double hi, Rgb radiance) {
    Candidate c;
    c.pieceCount = 1;
    c.pieceLow = {lo, 0.0};
    c.pieceHigh = {hi, 0.0};
    c.radiance = radiance;
    return c;
}

TEST(SectionAccumulation, EmptyListIsTheWholeOpenCircle) {
    for (MaskMode mode : {MaskMode::CentreRule, MaskMode::Continuous}) {
        const SectionResult r = AccumulateSection(Receiver(1.0, 0.0), {}, 0, mode);
        EXPECT_EQ(r.radiance.r + r.radiance.g + r.radiance.b, 0.0);
        // A facing receiver with every direction open: pi W(1, 0, -pi, pi) = 1.
        EXPECT_NEAR(kPi * r.openWeight, 1.0, 1e-14);
        if (mode == MaskMode::CentreRule) {
            // The value -1 marks a sector that no candidate owns.
            EXPECT_EQ(r.owners, std::vector<std::int32_t>{-1}) << "sectors 0 works as one";
        } else {
            EXPECT_TRUE(r.owners.empty());
            EXPECT_TRUE(r.intervals.empty());
        }
    }
}

TEST(SectionAccumulation, NearerCandidatesHideFartherOnes) {
    const SectionSetup s = Receiver(0.8, 0.6);
    // List order stands for depth order. The second candidate lies inside the first, and the third
    // overlaps it on [0.5, 1], so only [1, 2] is left for blue.
    const std::vector<Candidate> list{Piece(-1.0, 1.0, {1.0, 0.0, 0.0}), Piece(-0.5, 0.5, {0.0, 1.0, 0.0}),
                                      Piece(0.5, 2.0, {0.0, 0.0, 1.0})};
    const SectionResult cont = AccumulateSection(s, list, 0, MaskMode::Continuous);
    EXPECT_EQ(cont.radiance.g, 0.0) << "hidden entirely";
    EXPECT_NEAR(cont.radiance.r, SectorWeightAnalytic(0.8, 0.6, -1.0, 1.0), 1e-15);
    EXPECT_NEAR(cont.radiance.b, SectorWeightAnalytic(0.8, 0.6, 1.0, 2.0), 1e-15) << "only its uncovered part";
    ASSERT_EQ(cont.intervals.size(), 1u);
    // [-1, 1] and the remaining [1, 2] meet at 1 and come back as one interval.
    EXPECT_EQ(cont.intervals[0], (std::pair{-1.0, 2.0}));
    // Red and blue both have radiance 1, so each sum equals the weight its candidate covers.
    // Adding the open weight must give the full mass, with nothing lost or counted twice.
    EXPECT_NEAR(cont.openWeight + cont.radiance.r + cont.radiance.b, SectionMass(0.8, 0.6), 1e-14);

    const SectionResult centre = AccumulateSection(s, list, 64, MaskMode::CentreRule);
    EXPECT_EQ(centre.radiance.g, 0.0);
    for (std::int32_t owner : centre.owners) EXPECT_NE(owner, 1) << "the hidden candidate owns no sector";
    std::uint32_t owned = 0;
    for (std::uint32_t j = 0; j < 64; ++j) {
        // Sector j is bit j % 32 of word j / 32, so sector 40 is bit 8 of word 1. A set bit and an
        // owner of 0 or more have to go together.
        const bool set = (centre.mask.words[j / 32] >> (j % 32)) & 1u;
        EXPECT_EQ(set, centre.owners[j] >= 0) << j;
        owned += set;
    }
    EXPECT_EQ(owned, CountSectors(centre.mask));
    EXPECT_NEAR(centre.openWeight + MaskWeight(centre.mask, 64, 0.8, 0.6), SectionMass(0.8, 0.6), 1e-14);
    EXPECT_NEAR(centre.radiance.r + centre.radiance.b, MaskWeight(centre.mask, 64, 0.8, 0.6), 1e-14);
}

TEST(SectionAccumulation, PiecesTouchingOrWrappingAndTheirLimit) {
    const SectionSetup s = Receiver(1.0, 0.0);
    // An interval across the seam at pi is given as two pieces, here [2.5, pi] and [-pi, -2.5].
    Candidate wrap = Piece(2.5, kPi, {1.0, 1.0, 1.0});
    wrap.pieceCount = 3;  // more than two pieces counts as two
    wrap.pieceLow[1] = -kPi;
    wrap.pieceHigh[1] = -2.5;
    const std::vector<Candidate> list{Piece(-1.0, 0.0, {1.0, 0.0, 0.0}), Piece(0.0, 1.0, {1.0, 0.0, 0.0}), wrap,
                                      Piece(0.2, 0.2, {0.0, 1.0, 0.0})};
    const SectionResult cont = AccumulateSection(s, list, 0, MaskMode::Continuous);
    ASSERT_EQ(cont.intervals.size(), 3u);
    // The intervals come back in rising order, and the two halves at the seam stay separate
    // although they meet on the circle.
    EXPECT_EQ(cont.intervals[0], (std::pair{-kPi, -2.5}));
    EXPECT_EQ(cont.intervals[1], (std::pair{-1.0, 1.0})) << "touching intervals merge";
    EXPECT_EQ(cont.intervals[2], (std::pair{2.5, kPi}));
    EXPECT_EQ(cont.radiance.g, 0.0) << "an empty piece covers nothing";
    // For a = 1 and b = 0 the weight is symmetric about 0, so both halves of the wrapping
    // candidate weigh the same and one of them is counted twice.
    EXPECT_NEAR(cont.radiance.r, SectorWeightAnalytic(1.0, 0.0, -1.0, 1.0) + 2.0 * SectorWeightAnalytic(1.0, 0.0, 2.5, kPi),
                1e-15);

    const SectionResult centre = AccumulateSection(s, list, 8, MaskMode::CentreRule);
    // With 8 sectors the outer centres are at -2.75 and 2.75, inside the two wrapped pieces. The
    // owner 2 is the index of that candidate in the list.
    EXPECT_EQ(centre.owners.front(), 2);
    EXPECT_EQ(centre.owners.back(), 2);
}

// The centre rule converges on the exact intervals as the sectors rise to 256.
TEST(SectionAccumulation, CentreRuleConvergesOnTheContinuousForm) {
    const SectionSetup s = Receiver(0.6, -0.8);
    // Overlaps cut two candidates: the second keeps only [-0.9, -0.3] and the last only [2.7,
    // 3.1].
    const std::vector<Candidate> list{Piece(-0.3, 0.45, {1.0, 0.2, 0.1}), Piece(-0.9, 0.1, {0.3, 1.0, 0.2}),
                                      Piece(1.1, 2.7, {0.1, 0.4, 1.0}), Piece(-2.9, -1.3, {0.7, 0.7, 0.7}),
                                      Piece(2.0, 3.1, {0.5, 0.1, 0.9})};
    const SectionResult exact = AccumulateSection(s, list, 0, MaskMode::Continuous);
    // Larger than any error that can occur, so the first sector count passes and sets the mark for
    // the next.
    double previous = 1e9;
    for (std::uint32_t sectors : {8u, 32u, 128u, 256u}) {
        const SectionResult r = AccumulateSection(s, list, sectors, MaskMode::CentreRule);
        const double error = std::abs(r.radiance.r - exact.radiance.r) + std::abs(r.radiance.g - exact.radiance.g) +
                             std::abs(r.radiance.b - exact.radiance.b) + std::abs(r.openWeight - exact.openWeight);
        // Errors come from interval ends falling between centres and need not shrink smoothly,
        // hence the one percent of slack.
        EXPECT_LT(error, previous * 1.01) << sectors;
        previous = error;
        if (sectors == 256) {
            EXPECT_LT(error, 0.01);
        }
    }
    EXPECT_EQ(AccumulateSection(s, list, 300, MaskMode::CentreRule).owners.size(), 256u);
}

}  // namespace
