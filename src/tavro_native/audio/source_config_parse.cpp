// How a voice takes the settings its guest flagged, in a fixed order.

#include <cmath>

#include "tavro_native/audio/source.h"

namespace AudioCore::HLE {
namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;  // lengths at or above are not queued

}  // namespace

// Settings are applied to the voice before any buffer is queued, because queued buffers copy the
// voice's format and channel count as they stand at that moment. Each step consumes its own bit of
// `dirty`.
void Source::ParseConfig(SourceConfiguration::Configuration& config, const AdpcmCoefficients& adpcm_coeffs) {
    if (config.dirty == 0) {
        return;
    }
    auto is_set = [&config](int bit) { return (config.dirty & (1u << bit)) != 0; };
    auto take = [&config](int bit) {
        const std::uint32_t mask = 1u << bit;
        const bool set = (config.dirty & mask) != 0;
        config.dirty &= ~mask;
        return set;
    };

    // A reset comes first, so the other settings flagged in the same block are applied on top of
    // it instead of being lost to it.
    if (take(29)) {
        Reset();
    }
    // Emptying the queue precedes both pushes below, so buffers delivered in this same block stay
    // queued.
    if (take(4)) {
        state_.input_queue.clear();
    }
    if (take(16)) {
        state_.enabled = config.enabled != 0;
    }
    if (take(28)) {
        state_.sync_count = config.sync_count;
    }
    if (take(18)) {
        const float rate = config.rate_multiplier;
        // NaN, infinity, zero and negatives would make the fixed-point step meaningless.
        state_.rate_multiplier = std::isfinite(rate) && rate > 0.0f ? rate : 1.0f;
    }
    if (take(2)) {
        state_.adpcm_coeffs = adpcm_coeffs;
    }
    // Bits 25, 26 and 27 stand for mixes 0, 1 and 2.
    for (int mix = 0; mix < 3; ++mix) {
        if (take(25 + mix)) {
            state_.gain[static_cast<std::size_t>(mix)] = config.gain[static_cast<std::size_t>(mix)];
        }
    }
    // Enable resets a filter that is switched off, so it runs before the two Configure steps,
    // whose coefficients then land after that reset.
    if (take(22)) {
        state_.filters.Enable((config.filters_enabled & 1) != 0, (config.filters_enabled & 2) != 0);
    }
    if (take(23)) {
        state_.filters.Configure(config.simple_filter);
    }
    if (take(24)) {
        state_.filters.Configure(config.biquad_filter);
    }
    if (take(17)) {
        state_.interpolation_mode = config.interpolation_mode;
    }
    // A flagged embedded buffer (bit 30) refreshes the format even when bit 0 is clear. Bit 30 is
    // only tested here, since the push further down still has to take it.
    if (is_set(0) || is_set(30)) {
        take(0);
        state_.format = config.format;
    }
    if (is_set(1) || is_set(30)) {
        take(1);
        state_.mono_or_stereo = config.mono_or_stereo;
    }
    const std::uint32_t play_position = take(21) ? config.play_position : 0;

    // The bit is taken before the resolver is tested, so it is consumed even when no resolver is
    // installed. The address is rounded down to a multiple of four.
    if (take(3) && resolver_) {
        // Re-read the buffer being played, which only PCM16 takes.
        const std::uint8_t* data =
            Resolve(state_.current_buffer_physical_address & ~3u,
                    ByteCount(config.length, state_.format, state_.mono_or_stereo));
        if (data != nullptr && state_.format == 1) {
            DecodedSampleQueue& current = state_.current_buffer;
            Codec::DecodePCM16(state_.mono_or_stereo == 2 ? 2 : 1, data, config.length, current.samples);
            current.cursor = 0;
            // Playback resumes where it was if the new data reaches that far: with 500 decoded
            // entries and a position of 320 the cursor becomes 320, while with 200 entries both
            // cursor and position restart at 0.
            if (current.samples.size() >= state_.current_sample_number) {
                current.cursor = state_.current_sample_number;
            } else {
                state_.current_sample_number = 0;
            }
        }
    }

    // An oversized length drops the buffer but still consumes the bit, so it is not tried again
    // next frame.
    if (take(30) && config.length < kTopBit) {
        Buffer buffer;
        buffer.physical_address = config.physical_address;
        buffer.length = config.length;
        buffer.adpcm_ps = config.adpcm_ps;
        buffer.adpcm_yn[0] = config.adpcm_yn[0];
        buffer.adpcm_yn[1] = config.adpcm_yn[1];
        buffer.adpcm_dirty = config.adpcm_dirty;
        buffer.is_looping = config.is_looping;
        buffer.buffer_id = config.buffer_id;
        buffer.mono_or_stereo = state_.mono_or_stereo;
        buffer.format = state_.format;
        buffer.from_queue = false;
        buffer.play_position = play_position;
        buffer.has_played = false;
        state_.input_queue.push(buffer);
    }

    if (take(19)) {
        for (std::size_t n = 0; n < SourceConfiguration::Configuration::kBufferCount; ++n) {
            const SourceConfiguration::Buffer& entry = config.buffers[n];
            // Bit n of `buffers_dirty` selects entry n, so 0b0101 queues entries 0 and 2. They
            // leave the queue by id, not by index.
            if ((config.buffers_dirty & (1u << n)) == 0 || entry.length >= kTopBit) {
                continue;
            }
            Buffer buffer;
            buffer.physical_address = entry.physical_address;
            buffer.length = entry.length;
            buffer.adpcm_ps = entry.adpcm_ps;
            buffer.adpcm_yn[0] = entry.adpcm_yn[0];
            buffer.adpcm_yn[1] = entry.adpcm_yn[1];
            buffer.adpcm_dirty = entry.adpcm_dirty;
            buffer.is_looping = entry.is_looping;
            buffer.buffer_id = entry.buffer_id;
            buffer.mono_or_stereo = state_.mono_or_stereo;
            buffer.format = state_.format;
            buffer.from_queue = true;
            buffer.play_position = 0;
            buffer.has_played = false;
            state_.input_queue.push(buffer);
        }
        // This also clears the bits of entries skipped for their length. When bit 19 was not
        // flagged, `buffers_dirty` keeps its value.
        config.buffers_dirty = 0;
    }

    // Bits no step knows are cleared too.
    config.dirty = 0;
}

}  // namespace AudioCore::HLE
