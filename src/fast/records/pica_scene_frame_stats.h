#pragma once

// The scene frame's per-frame counts, kept apart from the frame so the diagnostics report can read
// them without the backend.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fast::Tavro {

// The twelve frame counters, in order.
enum class PicaSceneFrameCounter : std::uint8_t {
    CasterDraws,
    CasterDrawsWithCompleteLighting,
    NativeLightingStates,
    NativeFragmentLightingStates,
    FragmentLightingEnabledDraws,
    NativeFogStates,
    NativeTransformStates,
    PreviousNativeTransformStates,
    NativeSkeletonStates,
    PreviousNativeSkeletonStates,
    RejectedDraws,
    BoundTextures,
    Count,
};

struct PicaSceneFrameStats {
    std::uint32_t draws = 0;
    std::uint32_t temporal_samples = 0;
    std::uint32_t synthetic_temporal_samples = 0;
    std::uint8_t sample_multiplier = 0;
    std::uint8_t sample_ordinal = 0;
    std::uint32_t scene_domain_draws = 0;
    std::uint32_t ui_domain_draws = 0;
    std::uint32_t unknown_domain_draws = 0;
    std::array<std::uint32_t, 5> layer_draws{};       // layers 1, 2, 3, 4, 0
    std::array<std::uint32_t, 4> provenance_draws{};  // provenances 1, 2, 3, 0
    std::uint32_t resolved_raster_states = 0;
    std::uint32_t resolved_target_states = 0;
    std::uint32_t resolved_target_gpu_resources = 0;
    std::uint32_t resolved_material_states = 0;
    std::array<std::uint32_t, static_cast<std::size_t>(PicaSceneFrameCounter::Count)> counters{};
    std::uint64_t shader_catalog_entries = 0;
    std::uint64_t vertex_layout_catalog_entries = 0;
    std::uint64_t canonical_pipeline_entries = 0;
    std::uint64_t canonical_full_register_state_entries = 0;
    // Text and layout bytes the catalogues hold, so that their growth is visible.
    std::uint64_t shader_catalog_bytes = 0;
    std::uint64_t vertex_layout_catalog_bytes = 0;
    // Entries dropped for going unused past the eviction window, since construction.
    std::uint64_t shader_catalog_evictions = 0;
    std::uint64_t vertex_layout_catalog_evictions = 0;
};

}  // namespace Fast::Tavro
