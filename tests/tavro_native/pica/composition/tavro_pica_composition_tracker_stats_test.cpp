/*
 * Checks that the tracker's counters are exported under the expected names, in the expected order,
 * each with the value of its own member. The test fills a plain array with distinct numbers,
 * reinterprets it as the stats structure, and compares the exported name and value pairs with a
 * fixed key list. This ties three orders together: the keys below, the structure's members and the
 * exported entries.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "tavro_native/pica/composition/tavro_pica_composition_tracker_stats.h"

namespace {

using namespace TavroNativeGame;

// The run summary writes the counters under these keys, in this order.
TEST(TavroPicaCompositionTrackerStatsTest, EntriesCarryTheRunSummaryKeysInOrder) {
    // The position in this list matters as well as the spelling. A key's place, counted from 1, is
    // also the value its counter receives below, so coalesced_packet_spans in 30th place must
    // report 30. A new counter needs its key at the matching place here.
    const std::vector<std::string> keys = {"ui_scope_entries",
                                           "ui_scope_exits",
                                           "ui_command_spans",
                                           "cmb_opaque_pass_entries",
                                           "cmb_transparent_pass_entries",
                                           "cmb_pass_exits",
                                           "invalid_cmb_pass_entries",
                                           "invalid_cmb_return_addresses",
                                           "atmosphere_scope_entries",
                                           "atmosphere_scope_exits",
                                           "atmosphere_packet_spans",
                                           "direct_atmosphere_spans",
                                           "direct_atmosphere_bytes",
                                           "nested_atmosphere_scope_entries",
                                           "invalid_atmosphere_command_ranges",
                                           "recovered_atmosphere_packet_spans",
                                           "invalid_atmosphere_return_addresses",
                                           "ignored_unrelated_command_list_executions",
                                           "atmosphere_selector_read_failures",
                                           "primitive_packet_entries",
                                           "primitive_packet_exits",
                                           "primitive_packet_spans",
                                           "primitive_packet_bytes",
                                           "nested_primitive_packet_entries",
                                           "invalid_primitive_packet_return_addresses",
                                           "invalid_primitive_packet_ranges",
                                           "unmatched_primitive_packet_exits",
                                           "mesh_packet_entries",
                                           "recorded_packet_spans",
                                           "coalesced_packet_spans",
                                           "unattributed_packet_spans",
                                           "invalid_packet_spans",
                                           "overlapping_packet_spans",
                                           "consumed_packet_spans",
                                           "partially_overlapping_submissions",
                                           "evicted_packet_spans",
                                           "read_failures"};
    // Each counter set to its position shows that every key reads its own member.
    std::array<std::uint64_t, kTavroPicaCompositionTrackerStatCount> counters;
    // Starting at 1 keeps every value distinct and nonzero, so a member that is left out or read
    // twice cannot pass by chance.
    for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = i + 1;
    // The cast compiles only if both types have the same size and are trivially copyable. A member
    // added without raising the count constant therefore stops the build instead of shifting
    // values unnoticed.
    const auto stats = std::bit_cast<TavroPicaCompositionTrackerStats>(counters);
    const auto entries = TavroPicaCompositionTrackerStatEntries(stats);
    // Must hold before the loop, which indexes entries by the length of keys.
    ASSERT_EQ(entries.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(entries[i].first, keys[i]);
        EXPECT_EQ(entries[i].second, i + 1) << keys[i];
    }
}

}  // namespace
