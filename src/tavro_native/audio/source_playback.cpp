// How a voice starts its queued buffers and generates its frame.

#include "tavro_native/audio/saturating_cast.h"
#include "tavro_native/audio/source.h"

namespace AudioCore::HLE {

bool Source::DequeueBuffer() {
    SourceBufferQueue& queue = state_.input_queue;
    if (queue.empty()) {
        return false;
    }
    Buffer buffer = queue.top();
    queue.pop();

    if (buffer.adpcm_dirty) {
        state_.adpcm_state.yn1 = static_cast<std::int16_t>(buffer.adpcm_yn[0]);
        state_.adpcm_state.yn2 = static_cast<std::int16_t>(buffer.adpcm_yn[1]);
    }

    DecodedSampleQueue& current = state_.current_buffer;
    // Storage is sized from `length` only once the whole byte range has resolved, so it stays
    // within a fixed multiple of mapped guest bytes.
    const std::uint8_t* data =
        Resolve(buffer.physical_address & ~3u, ByteCount(buffer.length, buffer.format, buffer.mono_or_stereo));
    if (data == nullptr) {
        current.samples.clear();
        current.cursor = 0;
        return true;
    }
    const unsigned channels = buffer.mono_or_stereo == 2 ? 2 : 1;
    switch (buffer.format) {
    case 0:
        Codec::DecodePCM8(channels, data, buffer.length, current.samples);
        current.cursor = 0;
        break;
    case 1:
        Codec::DecodePCM16(channels, data, buffer.length, current.samples);
        current.cursor = 0;
        break;
    case 2:
        Codec::DecodeADPCM(data, buffer.length, state_.adpcm_coeffs, state_.adpcm_state, current.samples);
        current.cursor = 0;
        break;
    default:
        break;  // nothing to decode; the old samples and cursor stay
    }

    state_.current_sample_number = buffer.has_played ? 0 : buffer.play_position;
    state_.current_buffer_physical_address = buffer.physical_address;
    state_.current_buffer_id = buffer.buffer_id;
    state_.last_buffer_id = 0;
    state_.buffer_update = buffer.from_queue && !buffer.has_played;

    if (buffer.is_looping) {
        buffer.has_played = true;
        queue.push(buffer);
    }

    // A start position past the decoded samples is the guest's value: the buffer starts at its end
    // and counts as used up.
    if (current.Unread() < state_.current_sample_number) {
        current.cursor = current.samples.size();
    } else {
        current.Consume(state_.current_sample_number);
    }
    return true;
}

void Source::GenerateFrame() {
    if (GenerateUnfilteredFrame()) {
        state_.filters.ProcessFrame(current_frame_);
    }
}

bool Source::GenerateUnfilteredFrame() {
    current_frame_.fill({0, 0});
    DecodedSampleQueue& current = state_.current_buffer;

    if (current.AtEnd()) {
        if (DequeueBuffer()) {
            return false;
        }
        state_.enabled = false;
        state_.buffer_update = true;
        state_.last_buffer_id = state_.current_buffer_id;
        state_.current_buffer_id = 0;
        return false;
    }

    // Dequeues whose buffer gives the frame no sample (empty, undecodable, or skipped whole by the
    // rate) are bounded, so a looping empty buffer cannot spin.
    const std::size_t idle_limit = state_.input_queue.size() + 1;
    std::size_t idle = 0;
    bool pending = false;  // the last buffer started has not yet given a sample

    std::uint64_t p = 0;
    while (p < kSamplesPerFrame) {
        if (current.AtEnd()) {
            if (pending && ++idle >= idle_limit) {
                break;
            }
            if (!DequeueBuffer()) {
                break;
            }
            pending = true;
        }
        const std::uint64_t before = p;
        if (state_.interpolation_mode <= 1) {
            AudioInterp::Linear(state_.interpolation_state, current, state_.rate_multiplier, current_frame_, p);
        } else if (state_.interpolation_mode == 2) {
            AudioInterp::None(state_.interpolation_state, current, state_.rate_multiplier, current_frame_, p);
        } else {
            break;  // no interpolator: the frame ends with what it has
        }
        if (p != before) {
            pending = false;
        }
    }

    const float advanced = static_cast<float>(p) * state_.rate_multiplier;
    state_.current_sample_number += static_cast<std::uint32_t>(SaturatingCast<std::uint64_t>(advanced));
    return true;
}

}  // namespace AudioCore::HLE
