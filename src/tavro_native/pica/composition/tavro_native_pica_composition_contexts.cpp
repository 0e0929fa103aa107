/*
 * Builds a command-list span from a range, a set of attribution fields and a light binding.
 */
#include "tavro_native/pica/composition/tavro_native_pica_composition_contexts.h"

#include <utility>

namespace TavroNativeGame {

// The range is stored as given, without checking that begin comes before end. The copy is field by
// field, so a field added to TavroPicaSpanComposition needs a line here too; without it the span
// silently keeps its initial value.
TavroPicaCommandListCompositionSpan MakeTavroPicaCompositionSpan(
    std::uint32_t begin, std::uint32_t end, const TavroPicaSpanComposition& composition,
    Fast::Renderer3ds::PicaNativeLightBinding light_binding) {
    TavroPicaCommandListCompositionSpan span;
    span.begin = begin;
    span.end = end;
    span.composition_layer = composition.composition_layer;
    span.composition_provenance = composition.composition_provenance;
    span.composition_source_pc = composition.composition_source_pc;
    span.composition_native_value = composition.composition_native_value;
    span.native_projected_shadow = composition.native_projected_shadow;
    span.native_actor_geometry = composition.native_actor_geometry;
    span.native_actor_identity = composition.native_actor_identity;
    span.isolated_lighting = composition.isolated_lighting;
    span.temporal_owner = composition.temporal_owner;
    span.temporal_instance = composition.temporal_instance;
    span.temporal_part = composition.temporal_part;
    span.temporal_slot = composition.temporal_slot;
    span.temporal_lifetime = composition.temporal_lifetime;
    span.temporal_slot_base_address = composition.temporal_slot_base_address;
    // The binding arrives by value and is moved on, so a caller that passes a temporary or moves
    // its own avoids a copy.
    span.light_binding = std::move(light_binding);
    return span;
}

}  // namespace TavroNativeGame
