// The grass pass's CPU blade instances: one record per selected root, bent by the interaction field
// and the frame's actors.

#include <stdexcept>

#include "fast/tavro/grass/grass_blade_instances.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"

namespace Fast::Tavro {

// The output follows the order of the roots, so record i belongs to roots[i]. Nothing in the pass
// is changed.
void InteractiveGrassPass::Impl::WriteCpuInstances(std::span<const std::uint32_t> roots,
                                                   std::span<const GrassInteractor> actors,
                                                   const InteractiveGrassSettings& settings,
                                                   std::span<std::uint8_t> out) const {
    // Checked once for all roots, so the slices taken in the loop stay in bounds. Spare bytes at
    // the end are left untouched.
    if (out.size() < roots.size() * kGrassBladeInstanceBytes) {
        throw std::runtime_error("interactive grass instance buffer is too small");
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Catches an index from an older, larger static set before it is looked up. Records
        // written before the throw remain in the buffer.
        if (roots[i] >= staticSet.anchorCount) throw std::runtime_error("interactive grass visible anchor is invalid");
        const GrassWorldAnchor& anchor = *StaticAnchor(roots[i]);
        const std::array<float, 2> bend = ResolveGrassBladeBend(anchor, interactionField, actors, settings);
        WriteGrassBladeInstance(anchor, bend,
                                out.subspan(i * kGrassBladeInstanceBytes).first<kGrassBladeInstanceBytes>());
    }
}

}  // namespace Fast::Tavro
