#pragma once

// Grass recognition in the PICA draw path: every recorded draw is offered as a
// possible grass source surface and every draw prepared ahead of a composition
// sequence as a possible grass overlay; a recognised draw is published to the
// grass scene bridge. Recording thread only.

#include <cstdint>
#include <unordered_map>

namespace Fast::Renderer3ds {
struct PicaDrawView;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct InteractiveGrassSettings;
struct GrassDrawMemo;
struct GrassSceneMesh;
class GrassGeometryRegistry;

}  // namespace Fast::Tavro

namespace Fast {

// Consults the memo first; true when a mesh was published for the draw.
// `occurrenceCounters` numbers repeats of one surface within a frame; the
// caller owns and resets it.
bool PublishNativePicaGrassSurface(const Renderer3ds::PicaDrawView& view, std::uint64_t frameIndex,
                                   std::unordered_map<std::uint64_t, std::uint32_t>& occurrenceCounters,
                                   const Tavro::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Tavro::GrassGeometryRegistry& registry, Tavro::GrassDrawMemo& memo,
                                   std::uint64_t sequenceId, std::uint64_t order, bool overlay);

// Runs every test and builds the mesh; true when `out` holds one. `memoizable`
// tells whether the answer, either way, may be remembered.
bool ResolveNativePicaGrassSurface(const Renderer3ds::PicaDrawView& view, std::uint64_t frameIndex,
                                   std::unordered_map<std::uint64_t, std::uint32_t>& occurrenceCounters,
                                   const Tavro::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Tavro::GrassGeometryRegistry& registry, std::uint64_t sequenceId,
                                   std::uint64_t order, bool overlay, Tavro::GrassSceneMesh& out, bool& memoizable);

}  // namespace Fast
