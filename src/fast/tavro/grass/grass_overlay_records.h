#pragma once

// The records of overlay draws that lie over grass (decals, paths, room overlays): how such a draw
// produces its alpha, its world-space triangles near one grass source, the shared set of them, and
// what the mask measurement found of its footprint.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_texture_wrap.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

struct GrassCombinerStage {
    std::uint32_t source = 0;
    std::uint32_t operand = 0;
    std::uint32_t combiner = 0;
    std::uint32_t scale = 0;
};

// The part of an overlay draw's state that decides how opaque it is at each point. Shared as a
// pointer to const once published; only a private copy runs its `filler`.
struct GrassOverlayAlpha {
    // Attaches the overlay texture's channel samplers when first needed; empty once run.
    std::function<void(GrassOverlayAlpha&)> filler;
    std::array<GrassCombinerStage, 6> stages{};
    // Bits 12 to 15 of the first word: stages 0 to 3 write their alpha into the combiner buffer.
    std::array<std::uint32_t, 4> combinerControl{};
    std::array<std::array<float, 4>, 6> constantColors{};
    std::array<float, 4> bufferColor{};
    // Red, green, blue and alpha of combiner texture 0.
    std::array<std::shared_ptr<const GrassScalarMask>, 4> samplers{};
    GrassTextureWrap wrapS = GrassTextureWrap::Repeat;
    GrassTextureWrap wrapT = GrassTextureWrap::Repeat;
    bool linear = false;
    bool translucent = false;
    bool alphaTestEnabled = false;
    std::uint8_t alphaTestFunction = 0;  // 0 never, 1 always, 2 equal, ... 7 greater or equal
    std::uint8_t alphaTestReference = 0;
    std::uint64_t version = 0;
    bool supported = true;  // the native alpha can be evaluated
    GrassMaskRule maskRule;
    std::shared_ptr<const GrassScalarMask> mask;  // the rule's channel in Custom mode
};

struct GrassOverlayCorner {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    float primaryAlpha = 1.0f;
};

// One overlay triangle in world space. The fields after `overlayKey` are derived when the triangle is
// prepared; a new triangle has them all zero.
struct GrassOverlayTriangle {
    std::array<GrassOverlayCorner, 3> vertices{};
    std::shared_ptr<const GrassOverlayAlpha> alpha;
    std::uint64_t drawOrder = 0;
    std::uint64_t overlayKey = 0;  // instance key of the overlay draw
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};
    std::array<float, 3> normal{};
    std::array<float, 3> edge1{};
    std::array<float, 3> edge2{};
    float d00 = 0.0f;
    float d01 = 0.0f;
    float d11 = 0.0f;
    float inverseDeterminant = 0.0f;
};

// The overlay triangles near one grass source; immutable once published.
struct GrassOverlaySet {
    std::uint64_t version = 0;            // over the source and every overlay considered; never 0
    std::uint64_t coverableVersion = 0;   // over the source and the overlays that can cover; never 0
    std::uint64_t sourceSignature = 0;
    std::uint64_t placedFrame = 0;        // debounce base; 0 when not set
    std::vector<GrassOverlayTriangle> triangles;
};

// What one overlay draw covers of one grass source.
struct GrassOverlayFootprint {
    GrassTextureSelector mask;    // the overlay texture
    GrassTextureSelector source;  // the grass texture
    std::uint64_t overlayKey = 0;
    std::uint64_t overlayNativeTextureId = 0;
    std::uint8_t maskMode = 0;
    std::uint8_t nativeSupported = 0;
    double area = 0.0;
    double effective = 0.0;  // coverage-weighted area
    std::array<double, 16> textureHistogram{};
    std::array<double, 16> nativeHistogram{};
    std::vector<std::array<std::array<float, 3>, 3>> coveredTriangles;
};

}  // namespace Fast::Tavro
