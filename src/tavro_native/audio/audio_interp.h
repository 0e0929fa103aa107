#pragma once

// Resampling of a voice's decoded samples into its 160-pair frame, in fixed point with 24
// fractional bits. Output lags the input by two pairs: position 0 draws from the two history pairs.

#include <cstdint>

#include "tavro_native/audio/audio_types.h"
#include "tavro_native/audio/decoded_sample_queue.h"

namespace AudioCore::AudioInterp {

struct State {
    StereoSample16 xn1{};  // the last consumed pair
    StereoSample16 xn2{};  // the one before
    std::uint64_t fractional_position = 0;  // of the next output, from the pair at the cursor
};

// Each writes from output_position on and advances it, the queue's cursor and the state; returns
// when the frame is full or the queue has no unread pair left that it needs. The rate is source
// pairs per output pair.
void Linear(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame,
            std::uint64_t& output_position);
void None(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame, std::uint64_t& output_position);

}  // namespace AudioCore::AudioInterp
