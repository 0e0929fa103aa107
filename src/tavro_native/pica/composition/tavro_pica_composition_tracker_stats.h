/*
 * Holds the running totals that the composition code adds to while it records and takes spans, and
 * declares the function that turns them into keyed pairs. The struct is plain data starting at
 * zero and is passed by reference, as in Record and Take of the pending spans, so several steps
 * can count into one instance. It has no locking of its own.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace TavroNativeGame {

// What the composition tracker saw and did; each counter is named by its run-summary key.
struct TavroPicaCompositionTrackerStats {
    std::uint64_t ui_scope_entries = 0;
    std::uint64_t ui_scope_exits = 0;
    std::uint64_t ui_command_spans = 0;
    std::uint64_t cmb_opaque_pass_entries = 0;
    std::uint64_t cmb_transparent_pass_entries = 0;
    std::uint64_t cmb_pass_exits = 0;
    std::uint64_t invalid_cmb_pass_entries = 0;
    std::uint64_t invalid_cmb_return_addresses = 0;
    std::uint64_t atmosphere_scope_entries = 0;
    std::uint64_t atmosphere_scope_exits = 0;
    std::uint64_t atmosphere_packet_spans = 0;
    std::uint64_t direct_atmosphere_spans = 0;
    std::uint64_t direct_atmosphere_bytes = 0;
    std::uint64_t nested_atmosphere_scope_entries = 0;
    std::uint64_t invalid_atmosphere_command_ranges = 0;
    std::uint64_t recovered_atmosphere_packet_spans = 0;
    std::uint64_t invalid_atmosphere_return_addresses = 0;
    std::uint64_t ignored_unrelated_command_list_executions = 0;
    std::uint64_t atmosphere_selector_read_failures = 0;
    std::uint64_t primitive_packet_entries = 0;
    std::uint64_t primitive_packet_exits = 0;
    std::uint64_t primitive_packet_spans = 0;
    std::uint64_t primitive_packet_bytes = 0;
    std::uint64_t nested_primitive_packet_entries = 0;
    std::uint64_t invalid_primitive_packet_return_addresses = 0;
    std::uint64_t invalid_primitive_packet_ranges = 0;
    std::uint64_t unmatched_primitive_packet_exits = 0;
    std::uint64_t mesh_packet_entries = 0;
    std::uint64_t recorded_packet_spans = 0;
    std::uint64_t coalesced_packet_spans = 0;
    std::uint64_t unattributed_packet_spans = 0;
    std::uint64_t invalid_packet_spans = 0;
    std::uint64_t overlapping_packet_spans = 0;
    std::uint64_t consumed_packet_spans = 0;
    std::uint64_t partially_overlapping_submissions = 0;
    std::uint64_t evicted_packet_spans = 0;
    std::uint64_t read_failures = 0;
};

// This is the length of the array of entries, so it must equal both the number of counters above
// and the number of rows in the function that builds the entries.
inline constexpr std::size_t kTavroPicaCompositionTrackerStatCount = 37;
// Every member is a 64-bit integer, so there is no padding and the size gives the member count: 37
// counters make 296 bytes. Adding or removing a counter without changing the constant stops the
// build here. The check does not see the order of the rows or their keys.
static_assert(sizeof(TavroPicaCompositionTrackerStats) ==
              kTavroPicaCompositionTrackerStatCount * sizeof(std::uint64_t));

// The counters in order, each with its run-summary key.
std::array<std::pair<const char*, std::uint64_t>, kTavroPicaCompositionTrackerStatCount>
TavroPicaCompositionTrackerStatEntries(const TavroPicaCompositionTrackerStats& stats);

}  // namespace TavroNativeGame
