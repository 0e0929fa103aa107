#pragma once

// The sample shapes the DSP voices and mixers pass around.

#include <array>
#include <cstddef>
#include <cstdint>

namespace AudioCore {

inline constexpr std::size_t kSamplesPerFrame = 160;

// [left, right]; a mono source carries the same value in both.
using StereoSample16 = std::array<std::int16_t, 2>;
using StereoFrame16 = std::array<StereoSample16, kSamplesPerFrame>;

// One intermediate mix: 160 samples of four 32-bit channels, sample by sample.
using IntermediateMix = std::array<std::array<std::int32_t, 4>, kSamplesPerFrame>;

}  // namespace AudioCore
