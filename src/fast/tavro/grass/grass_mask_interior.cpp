/*
 * Reduces a mask to square tiles, flags a tile as soon as one of its texels is inactive, and turns
 * the flags into running sums so that a rectangle can be tested with four lookups. Build has to
 * finish before Contains can answer true, because a throw leaves the object marked invalid. The
 * answers lean to one side: true means that no tile touched by the rectangle holds an inactive
 * texel, while false may come from an inactive texel that lies outside the rectangle but shares a
 * tile with it.
 */
#include "fast/tavro/grass/grass_mask_interior.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "fast/tavro/grass/grass_mask_level.h"

namespace Fast::Tavro {

void GrassMaskInterior::Build(const GrassScalarMask& mask, const GrassPlacementRule& rule) {
    valid = false;
    const std::uint32_t w = mask.width, h = mask.height;
    if (w == 0 || h == 0 || mask.values.size() != std::size_t{w} * h) {
        throw std::invalid_argument("invalid Grass interior mask");
    }
    width = w;
    height = h;
    // Rounds up so that the longer side fits in 512 tiles. A 1300 x 600 mask gives (1300 + 511) /
    // 512 = 3 texels per tile, hence 434 x 200 tiles.
    tileSize = std::max<std::uint32_t>(1, (std::max(w, h) + 511) / 512);
    tilesX = (w + tileSize - 1) / tileSize;
    tilesY = (h + tileSize - 1) / tileSize;
    std::array<float, 256> levels{};
    // A texel is one byte, so 256 evaluations cover the whole mask and the power function is not
    // run per texel.
    for (std::uint32_t l = 0; l < 256; ++l) levels[l] = EvaluateGrassMaskLevel(static_cast<float>(l / 255.0), rule);
    const std::uint32_t stride = tilesX + 1;
    blocked.assign(std::size_t{stride} * (tilesY + 1), 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool active = levels[mask.values[std::size_t{y} * w + x]] > 0.0f &&
                                GrassMaskPositionActive(rule, static_cast<float>((x + 0.5) / w),
                                                        static_cast<float>((y + 0.5) / h));
            // The shift by one keeps row 0 and column 0 at zero, which spares the sums below and
            // Contains a special case at the border.
            if (!active) blocked[std::size_t{y / tileSize + 1} * stride + x / tileSize + 1] = 1;
        }
    }
    const bool diagnostics = std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr;
    std::uint64_t openTiles = 0;
    if (diagnostics) {
        // Open tiles have to be counted here, while the table still holds 0 or 1 per tile; the
        // next loop overwrites the flags with sums.
        for (std::uint32_t r = 1; r <= tilesY; ++r) {
            for (std::uint32_t c = 1; c <= tilesX; ++c) openTiles += blocked[std::size_t{r} * stride + c] == 0 ? 1 : 0;
        }
    }
    for (std::uint32_t r = 1; r <= tilesY; ++r) {
        for (std::uint32_t c = 1; c <= tilesX; ++c) {
            // Row-major order matters: the neighbours above and to the left must already be sums.
            // The diagonal one is contained in both and is subtracted once.
            blocked[std::size_t{r} * stride + c] += blocked[std::size_t{r - 1} * stride + c] +
                                                    blocked[std::size_t{r} * stride + c - 1] -
                                                    blocked[std::size_t{r - 1} * stride + c - 1];
        }
    }
    valid = true;
    if (diagnostics) {
        std::array<unsigned long long, 256> counts{};
        for (const std::uint8_t v : mask.values) ++counts[v];
        unsigned long long zero = 0, partial = 0, full = 0;
        for (std::uint32_t l = 0; l < 256; ++l) {
            (levels[l] <= 0.0f ? zero : levels[l] >= 1.0f ? full : partial) += counts[l];
        }
        std::fprintf(stderr, "[grass-adaptive-mask] rule=%llu size=%ux%u tiles=%u/%u zero=%llu partial=%llu full=%llu\n",
                     static_cast<unsigned long long>(rule.RuleId), w, h, static_cast<unsigned>(openTiles),
                     tilesX * tilesY, zero, partial, full);
    }
}

bool GrassMaskInterior::Contains(std::array<float, 2> minimum, std::array<float, 2> maximum) const {
    if (!valid) return false;
    for (const float v : {minimum[0], minimum[1], maximum[0], maximum[1]}) {
        if (!std::isfinite(v)) return false;
    }
    if (minimum[0] > maximum[0] || minimum[1] > maximum[1]) return false;
    // Coordinates outside 0..1 land on the border texel and are not wrapped. 1.0 scales to size
    // itself, so with 1300 texels it is pulled back from 1300 to 1299.
    const auto texel = [](float v, std::uint32_t size) {
        const float scaled = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(size);
        return std::min(static_cast<std::uint32_t>(scaled), size - 1);
    };
    const std::uint32_t x0 = texel(minimum[0], width), y0 = texel(minimum[1], height);
    const std::uint32_t x1 = texel(maximum[0], width), y1 = texel(maximum[1], height);
    const std::uint32_t c0 = x0 / tileSize, r0 = y0 / tileSize, c1 = x1 / tileSize + 1, r1 = y1 / tileSize + 1;
    const std::size_t stride = tilesX + 1;
    const auto at = [&](std::uint32_t r, std::uint32_t c) { return blocked[r * stride + c]; };
    // The blocked count is the two diagonal corners minus the other two. Comparing the pairs tests
    // it for zero without an unsigned subtraction.
    return at(r0, c0) + at(r1, c1) == at(r0, c1) + at(r1, c0);
}

}  // namespace Fast::Tavro
