// How a voice starts its queued buffers and generates its frame.

#include "tavro_native/audio/saturating_cast.h"
#include "tavro_native/audio/source.h"

namespace AudioCore::HLE {

bool Source::Decode(const Buffer& buffer) {
    DecodedSampleQueue& current = state_.current_buffer;
    // Storage is sized from `length` only once the whole byte range has resolved, so it stays
    // within a fixed multiple of mapped guest bytes.
    const std::uint8_t* data =
        Resolve(buffer.physical_address & ~3u, ByteCount(buffer.length, buffer.format, buffer.mono_or_stereo));
    if (data == nullptr) {
        current.samples.clear();
        current.cursor = 0;
        return false;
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
    return true;
}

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
    if (!TakePlanned(buffer) && !Decode(buffer)) {
        return true;  // unresolved: the buffer plays as empty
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

bool Source::PlanDecode(Codec::AdpcmJob& job) {
    planned_.ready = false;
    if (!state_.enabled || state_.input_queue.empty() || state_.interpolation_mode > 2) {
        return false;
    }
    const DecodedSampleQueue& current = state_.current_buffer;
    if (!current.AtEnd()) {
        // The frame starts a buffer only once the interpolator runs this one dry: its 160th
        // position reaches past the unread pairs (a step too large to add up surely does).
        const std::uint64_t step = SaturatingCast<std::uint64_t>(state_.rate_multiplier * 16777216.0f);
        const std::uint64_t fp = state_.interpolation_state.fractional_position;
        constexpr std::uint64_t kLastOutput = kSamplesPerFrame - 1;
        const bool beyond = step > (UINT64_MAX - fp) / kLastOutput;
        if (!beyond && ((fp + kLastOutput * step) >> 24) < current.Unread()) {
            return false;
        }
    }
    const Buffer& next = state_.input_queue.top();
    if (next.format != 2) {
        return false;
    }
    const std::uint8_t* data = Resolve(next.physical_address & ~3u, ByteCount(next.length, next.format, next.mono_or_stereo));
    if (data == nullptr) {
        return false;
    }
    Codec::ADPCMState start = state_.adpcm_state;
    if (next.adpcm_dirty) {
        start.yn1 = static_cast<std::int16_t>(next.adpcm_yn[0]);
        start.yn2 = static_cast<std::int16_t>(next.adpcm_yn[1]);
    }
    planned_.physical_address = next.physical_address;
    planned_.length = next.length;
    planned_.coeffs = state_.adpcm_coeffs;
    planned_.start = start;
    job.data = data;
    job.sample_count = next.length;
    job.coeffs = state_.adpcm_coeffs;
    job.state = start;
    job.out = &planned_.samples;
    return true;
}

void Source::TakeDecoded(const Codec::AdpcmJob& job) {
    planned_.end = job.state;
    planned_.ready = true;
}

// The planned decode when it was made from exactly what DequeueBuffer would decode now; the
// guest bytes cannot change within a frame.
bool Source::TakePlanned(const Buffer& buffer) {
    if (!planned_.ready || buffer.format != 2 || buffer.physical_address != planned_.physical_address ||
        buffer.length != planned_.length || state_.adpcm_coeffs != planned_.coeffs ||
        state_.adpcm_state.yn1 != planned_.start.yn1 || state_.adpcm_state.yn2 != planned_.start.yn2) {
        return false;
    }
    planned_.ready = false;
    // The voice's old storage becomes the spare for the next plan.
    state_.current_buffer.samples.swap(planned_.samples);
    state_.current_buffer.cursor = 0;
    state_.adpcm_state = planned_.end;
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
