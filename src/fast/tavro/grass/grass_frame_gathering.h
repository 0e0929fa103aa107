#pragma once

// The grass frame's placement gathering and result attachment: for each rule whose texture the
// texture source cache knows, the recognised meshes of this frame and render target become placement
// requests with their prepared placements and surface lighting requests; after resolution the
// placements are attached and the unresolved ones dropped.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/tavro/grass/grass_environment_record.h"
#include "fast/tavro/grass/grass_frame_preparation.h"
#include "fast/tavro/grass/grass_placement_request.h"
#include "fast/tavro/grass/pica_surface_lighting_pass.h"

namespace Fast::Tavro {

class GrassSceneBridge;
class GrassTextureSourceCache;

struct GrassGatherInputs {
    GrassEnvironmentFrame frame;  // settings, toon, view basis, visual time
    std::array<float, 16> cameraPositionToClip{};
    std::array<float, 3> cameraEye{};
    std::array<float, 2> clipJitter{};
    GrassSceneScope scope;  // this frame and render target
    bool shadowFlag = false;
};

// The frame's lists, cleared at each gathering; the three lists run in parallel.
struct GrassGatherLists {
    std::vector<GrassAsyncPlacementRequest> requests;
    std::vector<GrassPreparedPlacement> prepared;
    std::vector<Renderer3ds::PicaSurfaceLightingRequest> lighting;
    GrassGatherCounts counts;
};

void GatherGrassPlacements(const GrassGatherInputs& inputs, std::span<const GrassPlacementRule> rules,
                           GrassTextureSourceCache& textures, GrassSceneBridge& bridge, GrassGatherLists& lists);

// Gives each prepared placement whose surface lighting is available the native lighting (with
// `ReceiveLighting` on); returns how many.
std::size_t ApplyGrassSurfaceLighting(std::span<GrassPreparedPlacement> prepared,
                                      std::span<const Renderer3ds::PicaSurfaceLightingRequest> lighting,
                                      bool receiveLighting, bool shadowFlag);

// What attaching counted, for the telemetry.
struct GrassAttachCounts {
    std::uint64_t placements = 0;
    std::uint64_t anchors = 0;
    std::uint64_t clusters = 0;
    std::uint64_t midrangeClusters = 0;
    std::uint64_t largeMidrangeClusters = 0;
    std::uint32_t largestMidrangeCluster = 0;  // the most members of one midrange cluster
    std::uint64_t capacityLimitedRanges = 0;
    std::uint64_t awaitingLighting = 0;  // usable placements left out for their lighting pipeline
};

// Stores each usable result's placement (anchors, one root position per anchor) in its prepared
// placement, drops the others, and counts them. A surface whose lighting request waits for its
// pipeline would draw unlit: it sits the frame out while the others draw.
GrassAttachCounts AttachGrassPlacements(std::span<const GrassAsyncPlacementResult> results,
                                        std::vector<GrassPreparedPlacement>& prepared,
                                        std::span<const Renderer3ds::PicaSurfaceLightingRequest> lighting = {});

}  // namespace Fast::Tavro
