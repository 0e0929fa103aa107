#pragma once

// The pure steps of the grass pass's frame preparation: the frame's shadow flag, the interaction time
// step with its fallback clock, the clip-space jitter, the rule list with inherited twin rules, the
// placement request of one mesh under one rule, the status when no placement resolved, and the active
// placement list with its root offsets. `InteractiveGrassPass::Prepare` runs them in its stage order.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_environment_record.h"
#include "fast/tavro/grass/grass_placement_request.h"
#include "fast/tavro/grass/grass_scene_mesh.h"
#include "fast/tavro/grass/visual_clock.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

class GrassTwinRules;
struct NriDirectionalShadowHistorySnapshot;

// What the frame's shadow flag reads of a directional shadow history.
struct GrassShadowHistoryFacts {
    bool handles = false;        // its image, view and sampler all present
    std::uint64_t frame = 0;     // the frame it was made in
    std::uint32_t count = 0;     // usable when not 0
    float value = 0.0f;          // usable when above 0
};

// The history's image, view and sampler, the level count of its layout, its frame and its strength.
GrassShadowHistoryFacts GrassShadowHistoryFactsOf(const NriDirectionalShadowHistorySnapshot& snapshot);

// Shadows for grass need lighting, the effect graph's shadow resource, and a usable history made in
// frame 1 .. `frameIndex`.
bool GrassFrameShadowFlag(bool receiveLighting, bool requiresShadowResource, const GrassShadowHistoryFacts& history,
                          std::uint64_t frameIndex);

// The visual clock's bookkeeping kept between frames, and the fallback clock used while it has not
// published.
struct GrassFrameClock {
    std::uint64_t sequence = 0;
    bool sequenceSeen = false;
    std::uint64_t fallbackFrame = 0;
    bool fallbackSeen = false;
    double fallbackTime = 0.0;
};

struct GrassFrameTime {
    double time = 0.0;
    float step = 0.0f;
};

// A valid snapshot gives its time, and its step unless its sequence number was seen last time; else
// a frame index not seen last time advances the fallback clock by 1/60 s.
GrassFrameTime StepGrassFrameClock(const VisualClockSnapshot& snapshot, std::uint64_t frameIndex,
                                   GrassFrameClock& clock);

// (2 x / width, 2 y / height) when applied, else zero.
std::array<float, 2> GrassClipJitter(const std::array<float, 2>& jitterPixels, std::uint32_t width,
                                     std::uint32_t height, bool applyJitter);

// The settings' source rules, then the twin rules inherited from them.
std::vector<GrassPlacementRule> GrassFrameRules(const InteractiveGrassSettings& settings, GrassTwinRules& twins);

// The placement request of one mesh under one rule with its version `ruleVersion`.
GrassAsyncPlacementRequest BuildGrassPlacementRequest(const GrassSceneMesh& mesh, const GrassPlacementRule& rule,
                                                      std::uint64_t ruleVersion,
                                                      const InteractiveGrassSettings& settings,
                                                      std::uint64_t frameIndex, bool shadowFlag,
                                                      std::shared_ptr<const GrassOverlaySet> overlays);

// What the frame's gathering counted.
struct GrassGatherCounts {
    std::uint64_t masks = 0;    // rules whose texture the texture source cache knows
    std::uint64_t matches = 0;  // meshes with a rule's texture in any scope
    std::uint64_t scoped = 0;   // those in this frame and render target
    std::uint64_t anchors = 0;  // anchors of the resolved placements
};

// The status when no placement resolved: 6 no mask, 7 no match, 8 only other targets, 9 building,
// 10 every anchor rejected, 11 none visible.
std::uint8_t GrassUnplacedStatus(const GrassGatherCounts& counts, bool builderPending);

// One drawn placement of the active list, compared member by member between frames.
struct GrassActivePlacement {
    const GrassWorldPlacement* placement = nullptr;
    std::weak_ptr<const GrassWorldPlacement> owner;  // names the shared pointer's control block
    std::uint64_t anchorCount = 0;
};

// The first root id of each placement for these anchor counts, laid end to end; `total` is their sum.
// Throws std::runtime_error("interactive grass static anchor index overflow") when the sum passes
// 0xFFFFFFFF.
std::vector<std::uint32_t> GrassRootOffsets(std::span<const std::uint64_t> anchorCounts, std::uint64_t& total);

// The active list of the prepared placements in order, storing each one's root offset. Throws
// std::runtime_error("interactive grass static anchor index overflow") before storing anything when
// the anchors do not fit 32-bit root ids; `total` is the anchor count.
std::vector<GrassActivePlacement> BuildGrassActiveList(std::span<GrassPreparedPlacement> placements,
                                                       std::uint64_t& total);

bool SameGrassActiveList(std::span<const GrassActivePlacement> a, std::span<const GrassActivePlacement> b);

// The placement's shadow grid covers it: one reference per anchor, and points and surfaces.
bool GrassPlacementHasShadowGrid(const GrassWorldPlacement& placement);

// The lists of the static set the rebuild fills: the drawn placements laid end to end, and with the
// shadow flag their shadow grids with indices moved to the concatenation.
struct GrassStaticSetLists {
    std::vector<std::shared_ptr<const GrassWorldPlacement>>& placements;
    std::vector<std::uint32_t>& rootOffsets;
    std::vector<std::span<const GrassWorldAnchor>>& anchors;
    std::uint64_t& anchorCount;
    std::vector<GrassShadowGridPoint>& shadowGridPoints;
    std::vector<GrassShadowGridReference>& shadowGridReferences;
    std::vector<GrassShadowSurface>& shadowSurfaces;
};

// Empties the lists and fills them from the prepared placements (root offsets already stored). Throws
// std::runtime_error with "grass shadow grid does not cover the immutable placement", "grass shadow
// grid address overflow" or "grass shadow surface address overflow"; the lists are left empty then,
// so nothing is ever taken from a partly filled set.
void RebuildGrassStaticSet(std::span<const GrassPreparedPlacement> placements, bool shadowFlag,
                           std::uint64_t anchorCount, const GrassStaticSetLists& lists);

}  // namespace Fast::Tavro
