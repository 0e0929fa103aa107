#pragma once

// Decoders of the three sample formats a voice plays into stereo 16-bit pairs. Callers hand in
// exactly the bytes the format needs for the sample count; the decoders read no more.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/audio/audio_types.h"

namespace AudioCore::Codec {

using StereoBuffer16 = std::vector<StereoSample16>;
using AdpcmCoefficients = std::array<std::int16_t, 16>;

struct ADPCMState {
    std::int16_t yn1 = 0;  // the last decoded sample
    std::int16_t yn2 = 0;  // the one before
};

// Channel count 1 is mono (one value per pair, both channels); any other count reads
// interleaved left and right.
StereoBuffer16 DecodePCM8(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count);
StereoBuffer16 DecodePCM16(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count);
// sample_count + sample_count % 2 pairs; advances the state, the extra odd sample included.
StereoBuffer16 DecodeADPCM(const std::uint8_t* data, std::uint64_t sample_count, const AdpcmCoefficients& coeffs,
                           ADPCMState& state);

// The same into existing storage, which keeps its capacity (a looping buffer restarts without a
// fresh allocation).
void DecodePCM8(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count, StereoBuffer16& out);
void DecodePCM16(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count, StereoBuffer16& out);
void DecodeADPCM(const std::uint8_t* data, std::uint64_t sample_count, const AdpcmCoefficients& coeffs,
                 ADPCMState& state, StereoBuffer16& out);

// One DecodeADPCM call of a batch.
struct AdpcmJob {
    const std::uint8_t* data = nullptr;
    std::uint64_t sample_count = 0;
    AdpcmCoefficients coeffs{};
    ADPCMState state;  // advanced as DecodeADPCM advances it
    StereoBuffer16* out = nullptr;
};

// DecodeADPCM of every job, with the same results. Each buffer's predictor is one serial chain, so
// four or eight buffers decode side by side in vector lanes while all of them have whole frames left.
void DecodeADPCMBatch(std::span<AdpcmJob> jobs);

}  // namespace AudioCore::Codec
