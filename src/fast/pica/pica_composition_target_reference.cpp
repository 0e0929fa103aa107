/*
 * Builds target and temporal-identity keys from both draw record types. Each key has one shared
 * template, so an announced draw and a submitted view whose fields agree give equal keys.
 */
#include "fast/pica/pica_composition_target_reference.h"

namespace Fast::Renderer3ds {
namespace {

template <typename Draw>
PicaCompositionTargetReference TargetOf(const Draw& draw) {
    // The initializers are positional and must follow the struct's field order; exchanging the two
    // addresses would still compile and yield wrong keys.
    return {draw.target_namespace, draw.color_physical_address, draw.depth_physical_address, draw.width,
            draw.height,           draw.color_format,           draw.depth_format};
}

template <typename Draw>
PicaTemporalIdentity IdentityOf(const Draw& draw) {
    return {draw.temporal_owner, draw.temporal_instance, draw.temporal_part, draw.temporal_slot,
            draw.temporal_lifetime};
}

}  // namespace

PicaCompositionTargetReference CompositionTargetOf(const PicaCompositionDrawReference& draw) { return TargetOf(draw); }
PicaCompositionTargetReference CompositionTargetOf(const PicaDrawView& view) { return TargetOf(view); }
PicaTemporalIdentity TemporalIdentityOf(const PicaCompositionDrawReference& draw) { return IdentityOf(draw); }
PicaTemporalIdentity TemporalIdentityOf(const PicaDrawView& view) { return IdentityOf(view); }

}  // namespace Fast::Renderer3ds
