/*
 * Does the arithmetic, list handling and text building for grass masks and a few grass settings,
 * without drawing anything. For a mask preview, a readable scalar mask is sampled into a grid of
 * levels, which are summed up as statistics and then as one line of text. For coverage, the
 * observed footprints of one mask are added up and the totals turned into display strings. Drags
 * are mapped to the range 0 to 1, made into rectangles and stored in a placement rule. The setters
 * at the end keep paired values in order, such as a start and its end.
 */
#include "fast/tavro/settings/window/grass_settings_panel_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/settings/grass_mask_lookup.h"

namespace Fast::Tavro {

namespace {

// Half an 8-bit step, about 0.002: a level at or below it would round to byte 0 and does not count
// as present. The next constant mirrors this at the top, where about 0.998 and above would round
// to 255.
constexpr float kPresentLevel = 0.5f / 255.0f;
constexpr float kFullLevel = 254.5f / 255.0f;
// Measured in mask coordinates from 0 to 1, so a drag has to span more than one hundredth of the
// mask on each axis.
constexpr float kMinimumDragSpan = 0.01f;

// Cuts the result at 255 characters. The arguments go through C varargs unconverted, so each must
// already have the type its format specifier names.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof(text), format, values...);
    return text;
}

}  // namespace

bool GrassScalarMaskReadable(const GrassScalarMask& mask) {
    if (mask.width == 0 || mask.height == 0) return false;
    // Both factors are widened first, so the product is formed in 64 bits. A buffer with more
    // values than needed is accepted; a shorter one is refused, since the sampling below would
    // read past its end.
    const std::uint64_t texels = std::uint64_t{mask.width} * std::uint64_t{mask.height};
    return mask.values.size() >= texels;
}

// Fits the width into 1 to 320 and derives the height from the mask's proportions, then limits it
// to 24 to 180. At those limits the proportions are given up: a 1024x1024 mask with 500 available
// gets 320 by 180, with a grid of 64 by 64 cells. A mask with a zero side returns the default
// extent before the division.
GrassMaskPreviewExtent MeasureGrassMaskPreview(float availableWidth, std::uint16_t maskWidth,
                                               std::uint16_t maskHeight) {
    GrassMaskPreviewExtent extent;
    if (maskWidth == 0 || maskHeight == 0) return extent;
    extent.width = std::min(320.0f, std::max(1.0f, availableWidth));
    extent.height = extent.width * static_cast<float>(maskHeight) / static_cast<float>(maskWidth);
    if (extent.height < 24.0f) {
        extent.height = 24.0f;
    } else if (extent.height > 180.0f) {
        extent.height = 180.0f;
    }
    extent.columns = std::min<std::uint32_t>(maskWidth, 64);
    extent.rows = std::min<std::uint32_t>(maskHeight, 64);
    return extent;
}

std::array<float, 2> MapGrassMaskPreviewPoint(float x, float y, float originX, float originY, float width,
                                              float height) {
    const auto map = [](float value, float origin, float size) {
        // Written as a negated comparison so that a NaN size is caught along with zero and
        // negative ones.
        if (!(size > 0.0f)) return 0.0f;
        const float mapped = (value - origin) / size;
        // NaN is tested separately because std::clamp would let it through. In the ordinary case,
        // 150 with origin 100 and size 200 gives 0.25, and points outside the preview land on its
        // edge.
        return std::isnan(mapped) ? 0.0f : std::clamp(mapped, 0.0f, 1.0f);
    };
    return {map(x, originX, width), map(y, originY, height)};
}

std::optional<GrassMaskRect> GrassMaskRectFromDrag(std::array<float, 2> from, std::array<float, 2> to) {
    // The negated comparisons also refuse NaN. A click or a nearly straight line yields no
    // rectangle, as both axes must exceed the minimum span.
    if (!(std::fabs(to[0] - from[0]) > kMinimumDragSpan) || !(std::fabs(to[1] - from[1]) > kMinimumDragSpan)) {
        return std::nullopt;
    }
    // Taking minimum and maximum per axis makes the drag direction irrelevant: from (0.6, 0.2) to
    // (0.2, 0.5) gives U 0.2 to 0.6 and V 0.2 to 0.5.
    return GrassMaskRect{std::min(from[0], to[0]), std::min(from[1], to[1]), std::max(from[0], to[0]),
                         std::max(from[1], to[1])};
}

// Returns false and leaves the rule untouched when the list is full or the drag is too small.
bool AppendDraggedGrassMaskRect(GrassPlacementRule& rule, std::array<float, 2> from, std::array<float, 2> to) {
    if (rule.ActiveRects.size() >= kMaximumGrassMaskRects) return false;
    const std::optional<GrassMaskRect> rect = GrassMaskRectFromDrag(from, to);
    if (!rect) return false;
    rule.ActiveRects.push_back(*rect);
    return true;
}

bool RemoveGrassMaskRectAt(GrassPlacementRule& rule, std::array<float, 2> point) {
    // Walks from the last rectangle to the first, so where several overlap the most recently added
    // one goes. The decrement inside the condition lets the unsigned index stop after 0 without
    // wrapping. Edges count as inside.
    for (std::size_t i = rule.ActiveRects.size(); i-- > 0;) {
        const GrassMaskRect& rect = rule.ActiveRects[i];
        if (point[0] >= rect.MinU && point[0] <= rect.MaxU && point[1] >= rect.MinV && point[1] <= rect.MaxV) {
            rule.ActiveRects.erase(rule.ActiveRects.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Returns levels row by row, columns times rows of them, or an empty vector when the mask is
// unreadable or the grid has no cells.
std::vector<float> EvaluateGrassMaskPreviewCells(const GrassScalarMask& mask, const GrassPlacementRule& rule,
                                                 float strength, std::uint32_t columns, std::uint32_t rows) {
    std::vector<float> levels;
    if (!GrassScalarMaskReadable(mask) || columns == 0 || rows == 0) return levels;
    const std::uint32_t width = mask.width;
    const std::uint32_t height = mask.height;
    levels.reserve(std::size_t{columns} * rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        // Integer division picks the texel at the start of each cell, with no averaging: row 63 of
        // 64 in a mask 100 high reads texel row 98.
        const std::uint32_t y = std::min(height - 1, r * height / rows);
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint32_t x = std::min(width - 1, c * width / columns);
            const float value = static_cast<float>(mask.values[std::size_t{y} * width + x]) / 255.0f;
            // The coordinates are the centre of the texel that was read, not of the preview cell,
            // so value and position belong together. Texel 0 of a mask 4 wide gives 0.125.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            levels.push_back(EvaluateGrassMaskLevel(value, rule, u, v) * strength);
        }
    }
    return levels;
}

GrassMaskPreviewStatistics SummariseGrassMaskPreview(std::span<const float> levels) {
    GrassMaskPreviewStatistics statistics;
    // Leaves before the divisions by the count, so an empty grid gives the default statistics.
    if (levels.empty()) return statistics;
    double sum = 0.0;
    std::size_t present = 0;
    std::size_t full = 0;
    for (const float level : levels) {
        sum += level;
        // A full cell is counted as present too. Levels 0, 0.5 and 1 give a mean of 0.5, 66.7%
        // present and 33.3% full.
        if (level > kPresentLevel) ++present;
        if (level >= kFullLevel) ++full;
    }
    const double count = static_cast<double>(levels.size());
    statistics.mean = static_cast<float>(sum / count);
    statistics.presentPercent = static_cast<float>(static_cast<double>(present) * 100.0 / count);
    statistics.fullPercent = static_cast<float>(static_cast<double>(full) * 100.0 / count);
    return statistics;
}

std::string DescribeGrassMaskPreview(const GrassMaskPreviewStatistics& statistics) {
    return Format("Mean %.3f | present %.1f%% | full %.1f%%", static_cast<double>(statistics.mean),
                  static_cast<double>(statistics.presentPercent), static_cast<double>(statistics.fullPercent));
}

bool SameGrassTexture(const GrassTextureSelector& a, const GrassTextureSelector& b) {
    // Identity is hash plus size. The slot mask is left out, so selectors that differ only there
    // share one list entry and one mask rule.
    return a.Rgba8Hash == b.Rgba8Hash && a.Width == b.Width && a.Height == b.Height;
}

GrassMaskCoverage SummariseGrassMaskCoverage(std::span<const GrassOverlayFootprint> footprints,
                                             const GrassTextureSelector& mask) {
    GrassMaskCoverage coverage;
    for (const GrassOverlayFootprint& footprint : footprints) {
        if (!SameGrassTexture(footprint.mask, mask)) continue;
        coverage.area += footprint.area;
        coverage.masked += footprint.effective;
        // The outer bins of the native-alpha histogram hold the fully transparent and fully opaque parts.
        coverage.transparent += footprint.nativeHistogram.front();
        coverage.opaque += footprint.nativeHistogram.back();
        // A single footprint without native support clears the flag for the whole mask, which
        // later brings up the warning about missing alpha.
        if (footprint.nativeSupported == 0) coverage.nativeAlphaEverywhere = false;
        // One source can be covered by several footprints. It is listed once, in the order first
        // met, while the area of each footprint is still added.
        const bool known =
            std::any_of(coverage.sources.begin(), coverage.sources.end(),
                        [&](const GrassTextureSelector& s) { return SameGrassTexture(s, footprint.source); });
        if (!known) coverage.sources.push_back(footprint.source);
    }
    return coverage;
}

GrassMaskCoverageTexts DescribeGrassMaskCoverage(const GrassMaskCoverage& coverage) {
    GrassMaskCoverageTexts texts;
    // Returning empty texts tells the panel that there is no overlap, and also keeps a zero or NaN
    // area out of the divisions below.
    if (!(coverage.area > 0.0)) return texts;
    // Ten thousand area units make one square metre. An area of 25000 of which 10000 is masked
    // reads as 2.500 m2 and 40.0%.
    texts.area = Format("Covered source area: %.3f m2 | estimated coverage: %.1f%%", coverage.area / 10000.0,
                        coverage.masked * 100.0 / coverage.area);
    // The two shares need not add up to 100%, because the bins between the outer ones are not
    // shown.
    texts.native = Format("Native coverage: transparent %.1f%% | opaque %.1f%%",
                          coverage.transparent * 100.0 / coverage.area, coverage.opaque * 100.0 / coverage.area);
    for (const GrassTextureSelector& source : coverage.sources) {
        texts.sources.push_back(Format("Covers source %016llX (%ux%u)",
                                       static_cast<unsigned long long>(source.Rgba8Hash),
                                       static_cast<unsigned>(source.Width), static_cast<unsigned>(source.Height)));
    }
    texts.nativeAlphaMissing = !coverage.nativeAlphaEverywhere;
    return texts;
}

// Merges observed masks with those that have a rule, so a rule stays reachable while its texture
// is out of the scene. When both name a texture, the footprint's selector is kept because it is
// added first.
std::vector<GrassTextureSelector> ListGrassMaskOverlays(std::span<const GrassOverlayFootprint> footprints,
                                                        std::span<const GrassMaskRule> masks) {
    std::vector<GrassTextureSelector> list;
    const auto add = [&](const GrassTextureSelector& texture) {
        const bool known = std::any_of(list.begin(), list.end(),
                                       [&](const GrassTextureSelector& t) { return SameGrassTexture(t, texture); });
        if (!known) list.push_back(texture);
    };
    for (const GrassOverlayFootprint& footprint : footprints) add(footprint.mask);
    for (const GrassMaskRule& mask : masks) add(mask.Rule.Target);
    // Sorting by hash and size makes the order independent of the order of the footprints, so rows
    // do not jump about between frames.
    std::stable_sort(list.begin(), list.end(), [](const GrassTextureSelector& a, const GrassTextureSelector& b) {
        return std::tie(a.Rgba8Hash, a.Width, a.Height) < std::tie(b.Rgba8Hash, b.Width, b.Height);
    });
    return list;
}

const char* GrassMaskModeLabel(const GrassMaskRule* rule) {
    // No rule means automatic, so a null pointer is a normal input here and shares its label with
    // an explicit Automatic rule.
    if (rule == nullptr) return "MASK auto";
    switch (rule->Mode) {
        case GrassMaskMode::Custom:
            return "MASK custom";
        case GrassMaskMode::Off:
            return "MASK off";
        case GrassMaskMode::Automatic:
            break;
    }
    return "MASK auto";
}

GrassMaskRule NewGrassMaskRule(const GrassTextureSelector& target, GrassMaskMode mode) {
    // All fields other than the mode and target keep their defaults.
    GrassMaskRule rule;
    rule.Mode = mode;
    rule.Rule.Target = target;
    return rule;
}

const GrassTexturePreview& RefreshGrassMaskPreview(GrassMaskPreviewCopy& copy, const GrassTextureSourceCache& cache,
                                                   std::uint64_t key) {
    // Read before the pixels are fetched. If the cache moves on in between, the older number is
    // stored and the next call fetches again.
    const std::uint64_t generation = cache.Generation();
    // The taken flag forces the first fetch even when key and generation happen to equal the
    // initial values of the copy.
    if (!copy.taken || copy.key != key || copy.generation != generation) {
        // Key 0 means no texture and gives an empty preview without asking the cache. The returned
        // reference points into copy, so its contents change with the next refresh.
        copy.preview = key != 0 ? cache.AcquirePreview(key) : GrassTexturePreview{};
        copy.key = key;
        copy.generation = generation;
        copy.taken = true;
    }
    return copy.preview;
}

void SetGrassRimFadeStartMetres(GrassAppearanceSettings& appearance, float startMetres) {
    // Metres become stored units at 100 to one. The end is then pushed to at least one unit past
    // the start: a start of 30 m with an end of 2500 gives 3000 and 3001, while an end of 5000
    // stays.
    appearance.ToonRimFadeStart = startMetres * 100.0f;
    appearance.ToonRimFadeEnd = std::max(appearance.ToonRimFadeStart + 1.0f, appearance.ToonRimFadeEnd);
}

int GrassFieldResolutionItem(std::uint16_t resolution) {
    switch (resolution) {
        case 64:
            return 1;
        case 128:
            return 2;
        case 256:
            return 3;
        // Covers 32 as well as any value that is not in the list, so an unusual resolution is
        // shown as the first item.
        default:
            return 0;
    }
}

std::uint16_t GrassFieldResolutionOfItem(int item) {
    // The reverse of the mapping above: items 0 to 3 give 32, 64, 128 and 256. The clamp keeps the
    // shift in range, so item 9 also gives 256.
    return static_cast<std::uint16_t>(32u << std::clamp(item, 0, 3));
}

void OrderGrassRange(float& minimum, float& maximum) {
    // The minimum wins: 5 and 3 become 5 and 5.
    if (maximum < minimum) maximum = minimum;
}

void SetGrassNearBladeSegments(InteractiveGrassSettings& grass, int segments) {
    // Clamped before narrowing to 8 bits, so 300 becomes 255 instead of wrapping to 44, and at
    // least one segment remains.
    const auto near = static_cast<std::uint8_t>(std::clamp(segments, 1, 255));
    grass.Appearance.BladeSegments = near;
    // The far count is only ever lowered here. With far at 6, setting near to 4 makes both 4, and
    // raising near to 8 afterwards leaves far at 4.
    if (grass.Performance.FarBladeSegments > near) grass.Performance.FarBladeSegments = near;
}

bool RaiseGrassSegmentLodEnd(GrassPerformanceSettings& performance) {
    // Equal distances count as ordered. The result is true only when the end was moved, as with
    // start 40 and end 25, which makes the end 40.
    if (!(performance.SegmentLodEndDistance < performance.SegmentLodStartDistance)) return false;
    performance.SegmentLodEndDistance = performance.SegmentLodStartDistance;
    return true;
}

}  // namespace Fast::Tavro
