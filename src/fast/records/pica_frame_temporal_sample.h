#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

enum class PicaFrameTemporalSampleKind : std::uint8_t {
    Frame = 0,         // a frame executed or presented whole
    Interpolated = 1,  // a blend between two visual frames
    Reset = 2,         // the first presentation of a new interpolation history
};

// Which visual frames one execution shows, how far between them, at which rate and in which
// interpolation history. The window session builds one per execution; the renderer keys its temporal
// state on it.
struct PicaFrameTemporalSample {
    std::uint32_t version = 1;
    std::uint8_t compositionMode = 0;  // 0 native rate, 1 and 2 interpolated at 2 and 3 per frame, 3 uncapped
    PicaFrameTemporalSampleKind kind = PicaFrameTemporalSampleKind::Frame;
    std::uint64_t previousSequence = 0;  // the visual frame blended from
    std::uint64_t currentSequence = 0;   // the visual frame blended to, or shown
    std::uint64_t historyEpoch = 0;      // counts the session's interpolation resets, from 1
    std::uint32_t simulationRateHz = 0;
    std::uint32_t presentationRateHz = 0;  // 0 uncapped
    std::uint8_t subframes = 0;            // presentations per visual frame; 0 uncapped
    std::uint8_t subframeIndex = 0;
    float alpha = 0.0f;         // blend position from previousSequence to currentSequence, in [0, 1]
    float frameSeconds = 0.0f;  // the time one presentation stands for
    bool interpolated = false;  // a true blend: kind Interpolated and 0 < alpha < 1
    bool historyReset = false;  // kind Reset

    // Whether temporal effects may trust the sample: a known version, a live history, a usable blend
    // and interval, and subframes that fit the composition mode.
    bool Available() const;
};

}  // namespace Fast::Renderer3ds
