#pragma once

// The session's savestate counters and phase times, handed to the run summary. Every member starts
// at zero; seconds come from the steady clock.

#include <cstdint>

namespace TavroNativeGame {

struct NativeSavestateStatistics {
    std::uint64_t save_count = 0;
    std::uint64_t save_failure_count = 0;
    std::uint64_t save_deferral_count = 0;
    std::uint64_t load_count = 0;
    // Load requests refused (no state, no file, or a load that changed nothing); the run went on.
    std::uint64_t load_failure_count = 0;
    std::uint64_t save_bytes = 0;
    std::uint64_t load_bytes = 0;
    double save_seconds = 0.0;
    double load_seconds = 0.0;
    double capture_seconds = 0.0;
    double encode_seconds = 0.0;
    double write_seconds = 0.0;
    double read_seconds = 0.0;
    double decode_seconds = 0.0;
    double restore_seconds = 0.0;
    // Sections a loaded state lacked, so the part was reset instead.
    std::uint64_t legacy_gameplay_clock_restores = 0;
    std::uint64_t legacy_presentation_scheduler_restores = 0;
    std::uint64_t legacy_frame_rate_policy_restores = 0;
    std::uint64_t legacy_topscreen_temporal_restores = 0;
    std::uint64_t legacy_pica_visual_replay_restores = 0;
    std::uint64_t legacy_pica_texture_cache_restores = 0;
    std::uint64_t legacy_pica_color_target_restores = 0;
    std::uint64_t legacy_pica_presentation_restores = 0;
    // The *_captured counters of textures, display images and the replay block stay zero: a save no
    // longer captures those sections.
    std::uint64_t pica_textures_captured = 0;
    std::uint64_t pica_texture_bytes_captured = 0;
    std::uint64_t pica_textures_restored = 0;
    std::uint64_t pica_texture_bytes_restored = 0;
    std::uint64_t pica_color_targets_captured = 0;
    std::uint64_t pica_color_target_bytes_captured = 0;
    std::uint64_t pica_color_targets_restored = 0;
    std::uint64_t pica_color_target_bytes_restored = 0;
    std::uint64_t pica_display_images_captured = 0;
    std::uint64_t pica_display_image_bytes_captured = 0;
    std::uint64_t pica_display_images_restored = 0;
    std::uint64_t pica_display_image_bytes_restored = 0;
    std::uint64_t pica_visual_replay_bytes_captured = 0;
    std::uint64_t pica_visual_replay_bytes_restored = 0;
    std::uint64_t last_semantic_fingerprint = 0;
};

}  // namespace TavroNativeGame
