/*
 * Pairs each composition counter with the text key it is reported under, so a reporter can loop
 * over the counters without knowing the struct's members. The values are copied at the time of the
 * call, so the returned array is a snapshot that later counting does not change. The keys are
 * string literals, which stay valid for the whole run and need no freeing.
 */
#include "tavro_native/pica/composition/tavro_pica_composition_tracker_stats.h"

namespace TavroNativeGame {

std::array<std::pair<const char*, std::uint64_t>, kTavroPicaCompositionTrackerStatCount>
TavroPicaCompositionTrackerStatEntries(const TavroPicaCompositionTrackerStats& stats) {
    // The rows follow the declaration order of the struct, and each key repeats its member's name
    // letter for letter. The array has a fixed length, so one row too many fails to compile, while
    // one too few compiles and leaves the last pair with a null key and a zero value. A new
    // counter therefore needs its row here in the same change that raises the count: with a count
    // of 38 and 37 rows, entry 37 would be that null pair.
    return {{
        {"ui_scope_entries", stats.ui_scope_entries},
        {"ui_scope_exits", stats.ui_scope_exits},
        {"ui_command_spans", stats.ui_command_spans},
        {"cmb_opaque_pass_entries", stats.cmb_opaque_pass_entries},
        {"cmb_transparent_pass_entries", stats.cmb_transparent_pass_entries},
        {"cmb_pass_exits", stats.cmb_pass_exits},
        {"invalid_cmb_pass_entries", stats.invalid_cmb_pass_entries},
        {"invalid_cmb_return_addresses", stats.invalid_cmb_return_addresses},
        {"atmosphere_scope_entries", stats.atmosphere_scope_entries},
        {"atmosphere_scope_exits", stats.atmosphere_scope_exits},
        {"atmosphere_packet_spans", stats.atmosphere_packet_spans},
        {"direct_atmosphere_spans", stats.direct_atmosphere_spans},
        {"direct_atmosphere_bytes", stats.direct_atmosphere_bytes},
        {"nested_atmosphere_scope_entries", stats.nested_atmosphere_scope_entries},
        {"invalid_atmosphere_command_ranges", stats.invalid_atmosphere_command_ranges},
        {"recovered_atmosphere_packet_spans", stats.recovered_atmosphere_packet_spans},
        {"invalid_atmosphere_return_addresses", stats.invalid_atmosphere_return_addresses},
        {"ignored_unrelated_command_list_executions", stats.ignored_unrelated_command_list_executions},
        {"atmosphere_selector_read_failures", stats.atmosphere_selector_read_failures},
        {"primitive_packet_entries", stats.primitive_packet_entries},
        {"primitive_packet_exits", stats.primitive_packet_exits},
        {"primitive_packet_spans", stats.primitive_packet_spans},
        {"primitive_packet_bytes", stats.primitive_packet_bytes},
        {"nested_primitive_packet_entries", stats.nested_primitive_packet_entries},
        {"invalid_primitive_packet_return_addresses", stats.invalid_primitive_packet_return_addresses},
        {"invalid_primitive_packet_ranges", stats.invalid_primitive_packet_ranges},
        {"unmatched_primitive_packet_exits", stats.unmatched_primitive_packet_exits},
        {"mesh_packet_entries", stats.mesh_packet_entries},
        {"recorded_packet_spans", stats.recorded_packet_spans},
        {"coalesced_packet_spans", stats.coalesced_packet_spans},
        {"unattributed_packet_spans", stats.unattributed_packet_spans},
        {"invalid_packet_spans", stats.invalid_packet_spans},
        {"overlapping_packet_spans", stats.overlapping_packet_spans},
        {"consumed_packet_spans", stats.consumed_packet_spans},
        {"partially_overlapping_submissions", stats.partially_overlapping_submissions},
        {"evicted_packet_spans", stats.evicted_packet_spans},
        {"read_failures", stats.read_failures},
    }};
}

}  // namespace TavroNativeGame
