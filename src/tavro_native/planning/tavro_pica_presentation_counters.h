#pragma once

// The presentation scheduler's run-summary counters and optional timings.

#include <cstdint>

namespace TavroNativeGame {

// Why a sample is executed; the per-kind counters follow this order.
enum class TavroPicaPresentationExecutionKind : std::uint8_t {
    Current = 0,
    Interpolated = 1,
    Repeated = 2,
    DependencyFlush = 3,  // unshown work a texture copy waits for; never presents
    Native = 4,
};

struct TavroPicaPresentationSchedulerStats {
    std::uint64_t produced_guest_draws = 0;
    std::uint64_t captured_memory_fills = 0;
    std::uint64_t captured_display_transfers = 0;
    std::uint64_t completed_visual_frames = 0;
    std::uint64_t superseded_visual_frames = 0;
    std::uint64_t selected_draws = 0;
    std::uint64_t executed_draws = 0;
    std::uint64_t prepared_draws = 0;
    std::uint64_t interpolated_draws = 0;
    std::uint64_t execution_lists = 0;
    std::uint64_t current_frame_lists = 0;
    std::uint64_t interpolated_frame_lists = 0;
    std::uint64_t repeated_frame_lists = 0;
    std::uint64_t dependency_flushes = 0;
    std::uint64_t native_frame_lists = 0;
    std::uint64_t memory_fills_executed = 0;
    std::uint64_t display_snapshots_executed = 0;
    std::uint64_t presented_transfers = 0;
    std::uint64_t reused_snapshots = 0;
    std::uint64_t duplicate_draw_attempts = 0;
    std::uint64_t redundant_top_snapshot_copies_avoided = 0;
    std::uint64_t composition_sequences_published = 0;
    std::uint64_t composition_draw_references_published = 0;
    std::uint64_t composition_publication_failures = 0;
    std::uint64_t resets = 0;

    // The per-kind counter of `kind`.
    std::uint64_t& ExecutionLists(TavroPicaPresentationExecutionKind kind);
};

// Steady-clock seconds, measured only while `timing_enabled`.
struct TavroPicaPresentationSchedulerTimings {
    bool timing_enabled = false;
    double execute_seconds = 0.0;
    double validation_seconds = 0.0;
    double composition_publication_seconds = 0.0;
    double draw_preparation_seconds = 0.0;
    double draw_submission_seconds = 0.0;
    double draw_uniform_packing_seconds = 0.0;
    double draw_view_construction_seconds = 0.0;
    double draw_backend_submission_seconds = 0.0;
    double memory_fill_seconds = 0.0;
    double snapshot_transfer_seconds = 0.0;
    double present_transfer_seconds = 0.0;
    double present_existing_seconds = 0.0;

    // Zeroes the totals; the switch stays.
    void ZeroTotals();
};

}  // namespace TavroNativeGame
