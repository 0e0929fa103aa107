#pragma once

// The pure rules behind the grass settings panel: the mask preview's geometry and statistics, the
// active rectangles drawn on it, the overlay list and coverage of the Masks tab, and the coupled
// values of the parameter tabs. No ImGui here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_overlay_records.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

// Both ways of adding an active rectangle stop at this many.
inline constexpr std::size_t kMaximumGrassMaskRects = 16;
// The Masks tab stores no more mask rules than this.
inline constexpr std::size_t kMaximumGrassMaskRules = 256;

// A mask is readable only when it holds width x height bytes and neither side is 0.
bool GrassScalarMaskReadable(const GrassScalarMask& mask);

struct GrassMaskPreviewExtent {
    float width = 0.0f;
    float height = 0.0f;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};
// At most 320 wide; the height follows the aspect ratio, then is held within 24..180.
GrassMaskPreviewExtent MeasureGrassMaskPreview(float availableWidth, std::uint16_t maskWidth,
                                               std::uint16_t maskHeight);

// A screen point as preview coordinates, each clamped to 0..1.
std::array<float, 2> MapGrassMaskPreviewPoint(float x, float y, float originX, float originY, float width,
                                              float height);

// The rectangle a drag from `from` to `to` draws, normalised; none unless it spans more than 0.01 both
// ways.
std::optional<GrassMaskRect> GrassMaskRectFromDrag(std::array<float, 2> from, std::array<float, 2> to);
// Appends the dragged rectangle while the rule has room; true when one was added.
bool AppendDraggedGrassMaskRect(GrassPlacementRule& rule, std::array<float, 2> from, std::array<float, 2> to);
// Removes the last rectangle that holds the point, bounds included; true when one was removed.
bool RemoveGrassMaskRectAt(GrassPlacementRule& rule, std::array<float, 2> point);

// Cell levels, row-major, of a readable mask: each cell samples one texel and is scaled by `strength`.
std::vector<float> EvaluateGrassMaskPreviewCells(const GrassScalarMask& mask, const GrassPlacementRule& rule,
                                                 float strength, std::uint32_t columns, std::uint32_t rows);

struct GrassMaskPreviewStatistics {
    float mean = 0.0f;
    float presentPercent = 0.0f;  // levels above half of 1/255
    float fullPercent = 0.0f;     // levels of at least 254.5/255
};
GrassMaskPreviewStatistics SummariseGrassMaskPreview(std::span<const float> levels);
// "Mean %.3f | present %.1f%% | full %.1f%%".
std::string DescribeGrassMaskPreview(const GrassMaskPreviewStatistics& statistics);

struct GrassMaskCoverage {
    double area = 0.0;
    double masked = 0.0;
    double transparent = 0.0;
    double opaque = 0.0;
    std::vector<GrassTextureSelector> sources;  // without repeats, in order of appearance
    bool nativeAlphaEverywhere = true;
};
// Sums the footprints whose overlay has the mask's hash, width and height.
GrassMaskCoverage SummariseGrassMaskCoverage(std::span<const GrassOverlayFootprint> footprints,
                                             const GrassTextureSelector& mask);
struct GrassMaskCoverageTexts {
    std::string area;    // empty when nothing was covered
    std::string native;  // empty when nothing was covered
    std::vector<std::string> sources;
    bool nativeAlphaMissing = false;
};
GrassMaskCoverageTexts DescribeGrassMaskCoverage(const GrassMaskCoverage& coverage);

bool SameGrassTexture(const GrassTextureSelector& a, const GrassTextureSelector& b);
// The observed overlays, then the mask rules' targets, one entry per hash, width and height (the first
// kept), sorted by hash, width, height.
std::vector<GrassTextureSelector> ListGrassMaskOverlays(std::span<const GrassOverlayFootprint> footprints,
                                                        std::span<const GrassMaskRule> masks);
// "MASK custom", "MASK off", or "MASK auto" for Automatic and for no rule.
const char* GrassMaskModeLabel(const GrassMaskRule* rule);
// A new mask rule for the target, in the given mode.
GrassMaskRule NewGrassMaskRule(const GrassTextureSelector& target, GrassMaskMode mode);

// The selected mask's pixels as the Masks tab last copied them. A stored source never changes its
// bytes, so the copy is taken again only when the selection changes or the store gains or drops a
// source (its generation moves), never once per frame.
struct GrassMaskPreviewCopy {
    std::uint64_t key = 0;
    std::uint64_t generation = 0;
    bool taken = false;
    GrassTexturePreview preview;
};
const GrassTexturePreview& RefreshGrassMaskPreview(GrassMaskPreviewCopy& copy, const GrassTextureSourceCache& cache,
                                                   std::uint64_t key);

// The rim fade start as edited in metres: the end keeps at least one world unit beyond it.
void SetGrassRimFadeStartMetres(GrassAppearanceSettings& appearance, float startMetres);

// The combo item of a field resolution: 32, 64, 128, 256 are items 0 to 3, anything else item 0.
int GrassFieldResolutionItem(std::uint16_t resolution);
std::uint16_t GrassFieldResolutionOfItem(int item);

// A range slider's change: the maximum is raised to the minimum when below it.
void OrderGrassRange(float& minimum, float& maximum);
// A new near segment count lowers the far count to it.
void SetGrassNearBladeSegments(InteractiveGrassSettings& grass, int segments);
// The end of segment reduction is raised to its start; true when it moved.
bool RaiseGrassSegmentLodEnd(GrassPerformanceSettings& performance);

}  // namespace Fast::Tavro
