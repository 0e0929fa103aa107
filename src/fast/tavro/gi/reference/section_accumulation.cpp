/*
 * Turns a section's candidates into weighted radiance plus the weight of the directions that
 * nothing covers. Two strategies share this contract: the centre form marks sectors in a bit mask,
 * while the continuous form keeps a sorted list of covered angle intervals. In both, a candidate
 * adds light just where earlier ones left a gap, so the order of the candidates decides the
 * result. AccumulateSection picks the form from the mask mode and copies its sums into the result.
 */
#include "fast/tavro/gi/reference/section_accumulation.h"

#include <algorithm>
#include <bit>
#include <numbers>

#include "fast/tavro/gi/reference/sector_weight.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

void AddWeighted(Rgb& sum, double weight, const Rgb& radiance) {
    sum.r += weight * radiance.r;
    sum.g += weight * radiance.g;
    sum.b += weight * radiance.b;
}

// Calls visit(start, end) for each run of set bits of `bits` in word w, in increasing order.
template <typename Visit>
void ForEachRun(std::uint32_t w, std::uint32_t bits, Visit&& visit) {
    while (bits != 0) {
        const auto start = static_cast<std::uint32_t>(std::countr_zero(bits));
        // Clear bits above the run's start; the lowest of them ends the run. Bits 0x6C (2, 3, 5
        // and 6 set) give [2, 4) and then [5, 7). With no clear bit left, the run ends at 32,
        // which also keeps countr_zero from supplying the end of an empty search.
        const std::uint32_t above = ~bits & ~RangeBits(0, start);
        const std::uint32_t end = above == 0 ? 32u : static_cast<std::uint32_t>(std::countr_zero(above));
        // A run that crosses into the next word is visited in two parts, which meet at the same
        // boundary index.
        visit(w * 32 + start, w * 32 + end);
        bits &= ~RangeBits(start, end - start);
    }
}

std::uint32_t ValidWordBits(std::uint32_t w, std::uint32_t sectors) {
    const std::uint32_t first = w * 32;
    // Returning early keeps the unsigned subtraction below from wrapping. For 40 sectors, word 0
    // keeps 32 bits, word 1 its low 8 and word 2 none.
    if (sectors <= first) return 0;
    return RangeBits(0, std::min(sectors - first, 32u));
}

}  // namespace

namespace {

float SectorBoundaryF32(std::uint32_t j, std::uint32_t sectors) {
    constexpr float pi = std::numbers::pi_v<float>;
    // The last boundary is returned as pi itself rather than computed, so it carries no rounding
    // error; this also avoids dividing by a zero sector count.
    if (j >= sectors) return pi;
    return -pi + static_cast<float>(j) * (2.0f * pi / static_cast<float>(sectors));
}

// The centre rule in either precision: the double form, or the kernels' float arithmetic.
template <typename Real>
SectionSums AccumulateCentreIn(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                               std::uint32_t sectors, SectorMask* maskOut, std::vector<std::int32_t>* owners) {
    const Real a = static_cast<Real>(section.normalDotView), b = static_cast<Real>(section.normalDotTangent);
    const std::uint32_t n = std::min(sectors, kMaxSectors);
    // Weighs a whole run [s, e) with one closed-form call between its outer boundaries instead of
    // summing sector by sector.
    const auto weight = [&](std::uint32_t s, std::uint32_t e) -> Real {
        if constexpr (sizeof(Real) == sizeof(float)) {
            return SectorWeightAnalyticF32(a, b, SectorBoundaryF32(s, n), SectorBoundaryF32(e, n));
        } else {
            return SectorWeightAnalytic(a, b, SectorBoundary(s, n), SectorBoundary(e, n));
        }
    };
    Real sum[3] = {}, open = 0;
    SectorMask mask;
    for (std::size_t j = 0; j < count; ++j) {
        const Candidate& c = candidates[j];
        const Real radiance[3] = {static_cast<Real>(c.radiance.r), static_cast<Real>(c.radiance.g),
                                  static_cast<Real>(c.radiance.b)};
        // Both pieces of a candidate are gathered here before any light is added, so sectors where
        // they overlap count once.
        SectorMask cover;
        for (std::uint32_t p = 0; p < std::min(c.pieceCount, 2u); ++p) {
            const Real low = static_cast<Real>(c.pieceLow[p]), high = static_cast<Real>(c.pieceHigh[p]);
            if (!(low < high)) continue;
            SectorRange range;
            if constexpr (sizeof(Real) == sizeof(float)) {
                range = CentreRuleRangeF32(low, high, n);
            } else {
                range = CentreRuleRange(low, high, n);
            }
            // An end of 0 means no sector centre was reached. Other empty ranges, where first
            // equals end, set no bits in SetSectorRange.
            if (range.end == 0) continue;
            SetSectorRange(cover, range.first, range.end);
        }
        for (std::uint32_t w = 0; w < 8; ++w) {
            // Just the sectors this candidate covers and no earlier one holds. If the mask holds
            // [4, 8) and the candidate covers [6, 10), the run visited is [8, 10).
            ForEachRun(w, cover.words[w] & ~mask.words[w], [&](std::uint32_t s, std::uint32_t e) {
                const Real wgt = weight(s, e);
                for (int ch = 0; ch < 3; ++ch) sum[ch] += wgt * radiance[ch];
                if (owners != nullptr) {
                    // The size check lets a caller pass an owners vector shorter than the sector
                    // count; entries that no candidate reaches keep the caller's value.
                    for (std::uint32_t k = s; k < e && k < owners->size(); ++k) (*owners)[k] = static_cast<std::int32_t>(j);
                }
            });
            // Marked after the runs of this word are visited; doing it before would leave no new
            // sectors to light.
            mask.words[w] |= cover.words[w];
        }
    }
    for (std::uint32_t w = 0; w < 8; ++w) {
        // Inverting the mask also sets bits past the sector count, so they are cut off before the
        // open runs are weighed.
        ForEachRun(w, ~mask.words[w] & ValidWordBits(w, n), [&](std::uint32_t s, std::uint32_t e) { open += weight(s, e); });
    }
    SectionSums sums;
    sums.radiance = {static_cast<double>(sum[0]), static_cast<double>(sum[1]), static_cast<double>(sum[2])};
    sums.openWeight = static_cast<double>(open);
    sums.occupied = CountSectors(mask);
    if (maskOut != nullptr) *maskOut = mask;
    return sums;
}

}  // namespace

SectionSums AccumulateCentre(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                             std::uint32_t sectors, SectorMask* maskOut, std::vector<std::int32_t>* owners) {
    return AccumulateCentreIn<double>(section, candidates, count, sectors, maskOut, owners);
}

SectionSums AccumulateCentreF32(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                                std::uint32_t sectors, SectorMask* maskOut, std::vector<std::int32_t>* owners) {
    return AccumulateCentreIn<float>(section, candidates, count, sectors, maskOut, owners);
}

SectionSums AccumulateContinuousIntervals(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                                          std::vector<std::pair<double, double>>& intervals) {
    constexpr double pi = std::numbers::pi;
    const double a = section.normalDotView, b = section.normalDotTangent;
    SectionSums sums;
    // The list is both output and working state: leftovers from an earlier call would hide
    // candidates, hence the clear.
    intervals.clear();
    for (std::size_t j = 0; j < count; ++j) {
        const Candidate& c = candidates[j];
        for (std::uint32_t p = 0; p < std::min(c.pieceCount, 2u); ++p) {
            const double low = c.pieceLow[p], high = c.pieceHigh[p];
            if (!(low < high)) continue;
            // f is the start of the part of this piece not yet dealt with. With [0, 1] and [2, 3]
            // covered, a piece [0.5, 2.5] moves f to 1, lights [1, 2], then moves f to 3 and
            // stops. The walk relies on the intervals being sorted and disjoint.
            double f = low;
            for (const auto& [start, end] : intervals) {
                if (end <= f) continue;
                if (start >= high) break;
                if (f < start) AddWeighted(sums.radiance, SectorWeightAnalytic(a, b, f, start), c.radiance);
                f = std::max(f, end);
                if (f >= high) break;
            }
            // Lights the tail beyond the last covered interval, or the whole piece when nothing
            // overlaps it.
            if (high > f) AddWeighted(sums.radiance, SectorWeightAnalytic(a, b, f, high), c.radiance);
            // Re-sorted after every piece: this is a reference, not a hot path.
            intervals.emplace_back(low, high);
            std::sort(intervals.begin(), intervals.end());
            std::vector<std::pair<double, double>> merged;
            for (const auto& interval : intervals) {
                // Touching intervals are joined as well, so the list keeps real gaps between
                // neighbours, which the open weight below depends on.
                if (!merged.empty() && interval.first <= merged.back().second) {
                    merged.back().second = std::max(merged.back().second, interval.second);
                } else {
                    merged.push_back(interval);
                }
            }
            intervals = std::move(merged);
        }
    }
    // Nothing was covered, so the full circle is open; front() and back() below need a non-empty
    // list.
    if (intervals.empty()) {
        sums.openWeight = SectorWeightAnalytic(a, b, -pi, pi);
        return sums;
    }
    sums.openWeight += SectorWeightAnalytic(a, b, -pi, intervals.front().first);
    for (std::size_t i = 1; i < intervals.size(); ++i) {
        sums.openWeight += SectorWeightAnalytic(a, b, intervals[i - 1].second, intervals[i].first);
    }
    // Skipped when coverage already reaches pi, as no angle is left to weigh.
    if (intervals.back().second < pi) sums.openWeight += SectorWeightAnalytic(a, b, intervals.back().second, pi);
    return sums;
}

SectionResult AccumulateSection(const SectionSetup& setup, const std::vector<Candidate>& candidates,
                                std::uint32_t sectors, MaskMode mode) {
    SectionSetup section = setup;
    if (!(Dot(section.geometricNormal, section.geometricNormal) > 0.0)) section.geometricNormal = section.normal;
    std::vector<Candidate> limited = candidates;
    for (Candidate& c : limited) c.pieceCount = std::min(c.pieceCount, 2u);
    SectionResult result;
    SectionSums sums;
    if (mode == MaskMode::Continuous) {
        sums = AccumulateContinuousIntervals(section, limited.data(), limited.size(), result.intervals);
    } else {
        // Clamped here so that the owners vector and the accumulation use the same count: a
        // request for 0 sectors runs with 1, and one above the limit runs with the limit.
        const std::uint32_t n = std::clamp(sectors, 1u, kMaxSectors);
        result.owners.assign(n, -1);
        sums = AccumulateCentre(section, limited.data(), limited.size(), n, &result.mask, &result.owners);
    }
    result.radiance = sums.radiance;
    result.openWeight = sums.openWeight;
    return result;
}

}  // namespace Fast::Renderer::DiffuseGi
