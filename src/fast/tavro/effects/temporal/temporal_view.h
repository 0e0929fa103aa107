#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// One scene view, identified by the key of the scene render target it draws into.
struct SceneViewKey {
    std::uint64_t target_namespace = 0;
    std::uint32_t target_word_a = 0;
    std::uint32_t target_word_b = 0;

    bool operator==(const SceneViewKey&) const = default;
};

enum class TemporalResetReason : std::uint8_t {
    None = 0,
    NoHistory = 1,
    SourceChanged = 2,
    ExtentChanged = 3,
    ProjectionChanged = 4,
    CameraCut = 5,
    SingularView = 6,
};

// What the display graph knows about the current frame of a view. Matrices are column-major.
struct TemporalViewInput {
    SceneViewKey key;
    std::uint64_t frame = 0;
    std::uint64_t sample_source = 0;  // 0: the frame has no usable temporal sample
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<float, 16> projection{};
    std::array<float, 16> world_to_clip{};
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    std::array<float, 2> jitter_uv{};
    // The frame drew nothing into the view and shows the recorded frame's picture again: that picture's
    // sample source and jitter stand for this frame's, so the history carries on through it.
    bool picture_repeated = false;
};

struct TemporalViewState {
    std::array<float, 16> current_world_to_clip{};
    std::array<float, 16> previous_world_to_clip{};
    std::array<float, 16> inverse_current_world_to_clip{};  // all zero when the current one is singular
    std::array<float, 2> current_jitter_uv{};
    std::array<float, 2> previous_jitter_uv{};
    std::uint64_t epoch = 0;
    bool history_valid = false;
    bool history_reset = true;
    TemporalResetReason reset_reason = TemporalResetReason::NoHistory;

    bool operator==(const TemporalViewState&) const = default;
};

}  // namespace Fast::Tavro
