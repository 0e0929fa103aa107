/*
 * Turns composition values into display text and compares the attribution held by two command-list
 * spans. The layer and provenance functions take raw bytes because the spans store them that way,
 * and both fall back to entry 0 of their name table.
 */
#include "tavro_native/pica/tavro_pica_composition_span.h"

namespace TavroNativeGame {

const char* TavroPicaCompositionDomainText(TavroPicaCompositionDomain domain) {
    switch (domain) {
    case TavroPicaCompositionDomain::Scene:
        return "scene";
    case TavroPicaCompositionDomain::Ui:
        return "ui";
    default:
        return "unknown";
    }
}

const char* TavroPicaCompositionLayerText(std::uint8_t layer) {
    // Entries are in enumerator order, so a new layer needs a name at its own position and a
    // larger bound in the check below.
    static constexpr const char* kNames[] = {"unknown", "opaque_world", "transparent_world", "atmosphere",
                                             "ui"};
    return layer < 5 ? kNames[layer] : kNames[0];
}

const char* TavroPicaCompositionProvenanceText(std::uint8_t provenance) {
    static constexpr const char* kNames[] = {"unknown", "native_cmb_draw_pass", "native_control_flow",
                                             "native_ui_lifecycle"};
    return provenance < 4 ? kNames[provenance] : kNames[0];
}

// A zero in any of the three means there is no instance; owner, slot and slot base address are not
// consulted.
bool TavroPicaCompositionSpanHasTemporalInstance(const TavroPicaCommandListCompositionSpan& span) {
    return span.temporal_instance != 0 && span.temporal_part != 0 && span.temporal_lifetime != 0;
}

// begin and end are left out, so spans covering different bytes can still match. A field added to
// the span must be added here too, or spans differing only in it would compare equal.
bool TavroPicaCompositionSpansHaveSameComposition(const TavroPicaCommandListCompositionSpan& a,
                                                  const TavroPicaCommandListCompositionSpan& b) {
    return a.composition_layer == b.composition_layer && a.composition_provenance == b.composition_provenance &&
           a.composition_source_pc == b.composition_source_pc &&
           a.composition_native_value == b.composition_native_value &&
           a.native_projected_shadow == b.native_projected_shadow &&
           a.native_actor_geometry == b.native_actor_geometry &&
           a.native_actor_identity == b.native_actor_identity && a.isolated_lighting == b.isolated_lighting &&
           a.temporal_owner == b.temporal_owner && a.temporal_instance == b.temporal_instance &&
           a.temporal_part == b.temporal_part && a.temporal_slot == b.temporal_slot &&
           a.temporal_lifetime == b.temporal_lifetime &&
           a.temporal_slot_base_address == b.temporal_slot_base_address && a.light_binding == b.light_binding;
}

TavroPicaCommandListCompositionProvider::~TavroPicaCommandListCompositionProvider() = default;

}  // namespace TavroNativeGame
