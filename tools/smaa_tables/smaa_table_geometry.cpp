#include "smaa_table_geometry.h"

#include <algorithm>
#include <cmath>

#include "fast/tavro/effects/smaa/smaa_lookup_layout.h"

namespace smaa_tables {
namespace {

using namespace Fast::Tavro;

// The silhouette passes half-way up a step at a line's end; a crossing on both sides says nothing.
double StepHeight(std::uint32_t code) {
    if (code == 1) return 0.5;
    if (code == 2) return -0.5;
    return 0.0;
}

struct Piece {
    double x0, h0, x1, h1;
};

// Adds the part of the piece over [0, 1] to the two sides, split where it crosses the edge.
void Integrate(const Piece& piece, PatternArea& area) {
    const double a = std::max(piece.x0, 0.0);
    const double b = std::min(piece.x1, 1.0);
    if (!(b > a) || piece.x1 <= piece.x0) return;
    auto height = [&](double x) { return piece.h0 + (piece.h1 - piece.h0) * (x - piece.x0) / (piece.x1 - piece.x0); };
    const double ha = height(a);
    const double hb = height(b);
    auto add = [&](double width, double h_start, double h_end) {
        const double value = width * (h_start + h_end) / 2.0;
        if (value > 0.0) area.far_side += value;
        else area.near_side -= value;
    };
    if ((ha > 0.0 && hb < 0.0) || (ha < 0.0 && hb > 0.0)) {
        const double zero = a + (b - a) * ha / (ha - hb);
        add(zero - a, ha, 0.0);
        add(b - zero, 0.0, hb);
    } else {
        add(b - a, ha, hb);
    }
}

// Height over [start, end] of the line through the steps at a line's ends: with steps at both ends it
// passes the middle, with one it runs from that step to the far end.
double LineHeight(double x, double start, double end, double hl, double hr) {
    if (hl != 0.0 && hr != 0.0) {
        const double middle = (start + end) / 2.0;
        return x < middle ? hl * (middle - x) / (middle - start) : hr * (x - middle) / (end - middle);
    }
    return hl + (hr - hl) * (x - start) / (end - start);
}

// Area of the right isosceles triangle with legs `leg` cut from a unit pixel at its corner.
double CornerTriangle(double leg) {
    leg = std::clamp(leg, 0.0, 2.0);
    return leg <= 1.0 ? leg * leg / 2.0 : 1.0 - (2.0 - leg) * (2.0 - leg) / 2.0;
}

std::uint8_t Unorm(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

struct SearchResult {
    std::uint32_t extent = 0;
    std::uint32_t code = 0;
    bool more = false;
};

// One pixel's bits: line 1, step to the far side 2, to the near side 4.
SearchResult SearchPair(std::uint32_t pair, bool forward) {
    SearchResult result;
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t bits = (pair >> (3 * k)) & 7u;
        const bool line = (bits & 1u) != 0;
        const std::uint32_t crossing = bits >> 1;
        if (forward) {
            // A crossing on a pixel ahead is the step after the line's last pixel.
            if (crossing != 0) {
                result.code = crossing;
                return result;
            }
            if (!line) return result;
            ++result.extent;
        } else {
            // Backwards the crossing sits on the line's first pixel.
            if (!line) return result;
            ++result.extent;
            if (crossing != 0) {
                result.code = crossing;
                return result;
            }
        }
    }
    result.more = true;
    return result;
}

}  // namespace

PatternArea OrthogonalArea(std::uint32_t left_code, std::uint32_t right_code, std::uint32_t left, std::uint32_t right) {
    PatternArea area;
    const double start = -static_cast<double>(left);
    const double end = static_cast<double>(right) + 1.0;
    const double hl = StepHeight(left_code);
    const double hr = StepHeight(right_code);
    if (hl != 0.0 && hr != 0.0) {
        // Steps at both ends: through the middle of the line.
        const double middle = (start + end) / 2.0;
        Integrate({start, hl, middle, 0.0}, area);
        Integrate({middle, 0.0, end, hr}, area);
    } else if (hl != 0.0 || hr != 0.0) {
        // One step: from it to the far end.
        Integrate({start, hl, end, hr}, area);
    }
    return area;
}

DiagonalPatternArea DiagonalArea(std::uint32_t back_code, std::uint32_t ahead_code, std::uint32_t back,
                                 std::uint32_t ahead) {
    DiagonalPatternArea area;
    const double hb = StepHeight(back_code);
    const double ha = StepHeight(ahead_code);
    // Along the run each step spans one unit; this one spans [0, 1]. At a 45-degree staircase the line
    // through the middles of the edges cuts a triangle with legs 1/2 from the corner pixel and one from
    // the opposite pixel; a shift of the line towards the corner pixel grows the first and shrinks the
    // second.
    const double shift = LineHeight(0.5, -static_cast<double>(back), static_cast<double>(ahead) + 1.0, hb, ha);
    area.corner = CornerTriangle(0.5 + shift);
    area.opposite = CornerTriangle(0.5 - shift);
    return area;
}

std::vector<std::uint8_t> BuildAreaTable() {
    std::vector<std::uint8_t> texels(kSmaaAreaBytes, 0);
    for (std::uint32_t back_code = 0; back_code < 4; ++back_code) {
        for (std::uint32_t ahead_code = 0; ahead_code < 4; ++ahead_code) {
            for (std::uint32_t back = 0; back <= kSmaaDiagonalMaxDistance; ++back) {
                for (std::uint32_t ahead = 0; ahead <= kSmaaDiagonalMaxDistance; ++ahead) {
                    const DiagonalPatternArea area = DiagonalArea(back_code, ahead_code, back, ahead);
                    const std::uint32_t x = kSmaaDiagonalOrigin + back_code * kSmaaDiagonalTile + back;
                    const std::uint32_t y = ahead_code * kSmaaDiagonalTile + ahead;
                    std::uint8_t* texel = &texels[(std::size_t{y} * kSmaaAreaWidth + x) * 4];
                    texel[0] = Unorm(area.corner);
                    texel[1] = Unorm(area.opposite);
                }
            }
        }
    }
    for (std::uint32_t left_code = 0; left_code < 4; ++left_code) {
        for (std::uint32_t right_code = 0; right_code < 4; ++right_code) {
            for (std::uint32_t left = 0; left < kSmaaOrthogonalTile; ++left) {
                for (std::uint32_t right = 0; right < kSmaaOrthogonalTile; ++right) {
                    const PatternArea area = OrthogonalArea(left_code, right_code, left, right);
                    const std::uint32_t x = left_code * kSmaaOrthogonalTile + left;
                    const std::uint32_t y = right_code * kSmaaOrthogonalTile + right;
                    std::uint8_t* texel = &texels[(std::size_t{y} * kSmaaAreaWidth + x) * 4];
                    texel[0] = Unorm(area.far_side);
                    texel[1] = Unorm(area.near_side);
                }
            }
        }
    }
    return texels;
}

std::vector<std::uint8_t> BuildSearchTable() {
    std::vector<std::uint8_t> texels(kSmaaSearchBytes, 0);
    for (std::uint32_t row : {kSmaaSearchBackwardRow, kSmaaSearchForwardRow}) {
        for (std::uint32_t pair = 0; pair < kSmaaSearchWidth; ++pair) {
            const SearchResult result = SearchPair(pair, row == kSmaaSearchForwardRow);
            std::uint8_t* texel = &texels[(std::size_t{row} * kSmaaSearchWidth + pair) * 4];
            texel[0] = Unorm(result.extent / 2.0);
            texel[1] = Unorm(result.code / 3.0);
            texel[2] = result.more ? 255 : 0;
            texel[3] = 255;
        }
    }
    return texels;
}

}  // namespace smaa_tables
