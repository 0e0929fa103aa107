/*
 * Turns the voices' three intermediate mixes into one frame of stereo 16-bit samples. Tick takes
 * changed settings into the mixer state first, so they already apply to the same frame. Mixes 1
 * and 2 can each detour through shared memory: with the bus enabled, the voices' mix is written
 * out and the data read from the other span is played in its place. Mix 0 goes straight through.
 * The three are then scaled, folded to two channels and added with saturation into the current
 * frame.
 */
#include "tavro_native/audio/mixers.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tavro_native/audio/byte_fields.h"
#include "tavro_native/audio/lane_transpose.h"
#include "tavro_native/audio/saturating_cast.h"

namespace AudioCore::HLE {
namespace {

using namespace AudioCore::Bytes;

constexpr std::size_t kDirty = 0x00;
constexpr std::size_t kVolume = 0x04;
constexpr std::size_t kOutputFormat = 0x16;
constexpr std::size_t kAuxBusEnable = 0x28;

// Bits of the dirty word, each gating one field in ParseConfig. The volume bits are not adjacent
// (16, 24, 25), so they cannot be derived from the volume's index.
constexpr std::uint32_t kAuxBusEnable0 = 1u << 8;
constexpr std::uint32_t kAuxBusEnable1 = 1u << 9;
constexpr std::uint32_t kVolume0 = 1u << 16;
constexpr std::uint32_t kVolume1 = 1u << 24;
constexpr std::uint32_t kVolume2 = 1u << 25;
constexpr std::uint32_t kOutputFormatBit = 1u << 26;

// Shared memory holds each bus channel by channel, 4 bytes a sample: channel 2, sample 3 lies (2 *
// kSamplesPerFrame + 3) * 4 bytes into its bus.
std::size_t BusOffset(std::size_t bus, std::size_t channel, std::size_t sample) {
    return bus * IntermediateMixSamples::kBusSize + (channel * kSamplesPerFrame + sample) * 4;
}

// The sum is formed in int, where two 16-bit values cannot overflow: 30000 + 10000 gives 40000,
// clamped to 32767.
std::int16_t AddSaturated(std::int16_t a, std::int16_t b) {
    const int sum = a + b;
    if (sum > std::numeric_limits<std::int16_t>::max()) {
        return std::numeric_limits<std::int16_t>::max();
    }
    if (sum < std::numeric_limits<std::int16_t>::min()) {
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(sum);
}

#if defined(__SSE2__)
// SaturatingCast<std::int16_t> of each lane as 32-bit values: the clamp to the range before the
// truncation gives the same bounds, and a NaN lane gives 0.
__m128i SaturatingToInt16Range(__m128 value) {
    // Clamping has to come first, because the conversion turns an out-of-range lane such as 3e9
    // into 0x80000000, which is negative.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    // The max yields its second operand for NaN, so such a lane arrives here as -32768; the
    // ordered compare is all zero bits there and masks it to 0.
    return _mm_and_si128(_mm_cvttps_epi32(clamped), _mm_castps_si128(_mm_cmpord_ps(value, value)));
}
#endif

}  // namespace

DspConfiguration DspConfiguration::Read(std::span<const std::uint8_t, kSize> bytes) {
    DspConfiguration c;
    c.dirty = ReadU32(bytes, kDirty);
    for (std::size_t i = 0; i < c.intermediate_mixer_volume.size(); ++i) {
        c.intermediate_mixer_volume[i] = ReadF32(bytes, kVolume + 4 * i);
    }
    c.output_format = ReadU16(bytes, kOutputFormat);
    c.aux_bus_enable = {ReadU16(bytes, kAuxBusEnable), ReadU16(bytes, kAuxBusEnable + 2)};
    return c;
}

// Stores the dirty word alone, leaving the other configuration bytes as they were.
void DspConfiguration::WriteDirty(Bytes bytes) const { WriteU32(bytes, kDirty, dirty); }

DspStatus Mixers::Tick(DspConfiguration::Bytes configuration,
                       std::span<const std::uint8_t, IntermediateMixSamples::kSize> read,
                       std::span<std::uint8_t, IntermediateMixSamples::kSize> write, const IntermediateMixes& input) {
    DspConfiguration config = DspConfiguration::Read(configuration);
    if (config.dirty != 0) {
        ParseConfig(config);
        config.WriteDirty(configuration);
    }
    // The two aux steps fill separate mixes, a bus being either enabled or not, and both must be
    // done before the mixes are summed.
    AuxReturn(read);
    AuxSend(write, input);
    MixCurrentFrame();
    return GetCurrentStatus();
}

// Copies just the flagged fields; the others keep the value from earlier frames. A dirty word of
// 0x01000100 updates volume 1 and the enable of bus 0.
void Mixers::ParseConfig(DspConfiguration& config) {
    if (config.dirty == 0) {
        return;
    }
    if ((config.dirty & kAuxBusEnable0) != 0) {
        state_.aux_bus_enable[0] = config.aux_bus_enable[0] != 0;
    }
    if ((config.dirty & kAuxBusEnable1) != 0) {
        state_.aux_bus_enable[1] = config.aux_bus_enable[1] != 0;
    }
    if ((config.dirty & kVolume0) != 0) {
        state_.intermediate_mixer_volume[0] = config.intermediate_mixer_volume[0];
    }
    if ((config.dirty & kVolume1) != 0) {
        state_.intermediate_mixer_volume[1] = config.intermediate_mixer_volume[1];
    }
    if ((config.dirty & kVolume2) != 0) {
        state_.intermediate_mixer_volume[2] = config.intermediate_mixer_volume[2];
    }
    if ((config.dirty & kOutputFormatBit) != 0) {
        state_.output_format = config.output_format;
    }
    // Clears the whole word, which Tick then writes back so that the same settings are not applied
    // again next frame.
    config.dirty = 0;
}

// Fills the mixes of enabled buses from shared memory; AuxSend fills those of disabled ones.
void Mixers::AuxReturn(std::span<const std::uint8_t, IntermediateMixSamples::kSize> read) {
    for (std::size_t bus = 0; bus < 2; ++bus) {
        if (!state_.aux_bus_enable[bus]) {
            continue;
        }
        // Bus 0 serves mix 1 and bus 1 serves mix 2, as mix 0 has no bus.
        IntermediateMix& mix = state_.intermediate_mix_buffer[bus + 1];
#if defined(__SSE2__)
        // Little-endian words, as the host's: four samples of the four channel rows, transposed.
        auto row = [&read, bus](std::size_t channel, std::size_t sample) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(read.data() + BusOffset(bus, channel, sample)));
        };
        for (std::size_t sample = 0; sample < kSamplesPerFrame; sample += 4) {
            __m128i r0 = row(0, sample), r1 = row(1, sample), r2 = row(2, sample), r3 = row(3, sample);
            Transpose(r0, r1, r2, r3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mix[sample].data()), r0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mix[sample + 1].data()), r1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mix[sample + 2].data()), r2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mix[sample + 3].data()), r3);
        }
#else
        for (std::size_t channel = 0; channel < 4; ++channel) {
            for (std::size_t sample = 0; sample < kSamplesPerFrame; ++sample) {
                mix[sample][channel] = static_cast<std::int32_t>(ReadU32(read, BusOffset(bus, channel, sample)));
            }
        }
#endif
    }
}

// For an enabled bus the voices' mix goes to shared memory only, and the local mix keeps what
// AuxReturn loaded.
void Mixers::AuxSend(std::span<std::uint8_t, IntermediateMixSamples::kSize> write, const IntermediateMixes& input) {
    state_.intermediate_mix_buffer[0] = input[0];
    for (std::size_t bus = 0; bus < 2; ++bus) {
        const IntermediateMix& mix = input[bus + 1];
        if (!state_.aux_bus_enable[bus]) {
            state_.intermediate_mix_buffer[bus + 1] = mix;
            continue;
        }
#if defined(__SSE2__)
        auto row = [&write, bus](std::size_t channel, std::size_t sample) {
            return reinterpret_cast<__m128i*>(write.data() + BusOffset(bus, channel, sample));
        };
        for (std::size_t sample = 0; sample < kSamplesPerFrame; sample += 4) {
            __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix[sample].data()));
            __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix[sample + 1].data()));
            __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix[sample + 2].data()));
            __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix[sample + 3].data()));
            // Transposing is its own inverse, so the helper that gathered channels into samples
            // also splits samples into channel rows.
            Transpose(r0, r1, r2, r3);
            _mm_storeu_si128(row(0, sample), r0);
            _mm_storeu_si128(row(1, sample), r1);
            _mm_storeu_si128(row(2, sample), r2);
            _mm_storeu_si128(row(3, sample), r3);
        }
#else
        for (std::size_t channel = 0; channel < 4; ++channel) {
            for (std::size_t sample = 0; sample < kSamplesPerFrame; ++sample) {
                WriteU32(write, BusOffset(bus, channel, sample), static_cast<std::uint32_t>(mix[sample][channel]));
            }
        }
#endif
    }
}

void Mixers::MixCurrentFrame() {
    // The downmix adds to what is there, so the last frame has to be cleared first.
    current_frame_.fill({0, 0});
    for (std::size_t i = 0; i < 3; ++i) {
        // Saturation after every mix makes the order audible: 30000, 10000, -10000 ends at 22767,
        // while 30000, -10000, 10000 ends at 30000.
        DownmixAndMixIntoCurrentFrame(state_.intermediate_mixer_volume[i], state_.intermediate_mix_buffer[i]);
    }
}

// Stereo and Surround share one path: channels 0 and 2 form the left, 1 and 3 the right. With gain
// 0.5, the sample {1000, 200, 3000, 400} gives left 2000 and right 300; Mono gives 1150 on both
// sides.
void Mixers::DownmixAndMixIntoCurrentFrame(float gain, const IntermediateMix& mix) {
    // A NaN or infinite volume would leave nothing but NaN to convert.
    if (!std::isfinite(gain)) {
        return;
    }
    // SaturatingCast truncates toward zero within [-32768, 32767]; a NaN sum of two overflowing
    // products gives 0.
    switch (state_.output_format) {
    case Stereo:
    case Surround: {
#if defined(__SSE2__)
        // Four samples a step, each product, sum and conversion as below; the pack cannot saturate
        // values already in range, and the saturating 16-bit addition is AddSaturated.
        const __m128 g = _mm_set1_ps(gain);
        auto pair = [&mix, g](std::size_t i) {  // left and right of samples i and i + 1
            const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix[i].data()))), g);
            const __m128 b =
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix[i + 1].data()))), g);
            // The shuffles give {a0, a1, b0, b1} and {a2, a3, b2, b3}, so their sum is left and
            // right of a, then of b.
            return SaturatingToInt16Range(_mm_add_ps(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a)));
        };
        for (std::size_t i = 0; i < kSamplesPerFrame; i += 4) {
            auto* out = reinterpret_cast<__m128i*>(current_frame_[i].data());
            // Packing keeps lane order, so the eight values line up with four consecutive
            // left/right pairs of the frame.
            const __m128i frame = _mm_packs_epi32(pair(i), pair(i + 2));
            _mm_storeu_si128(out, _mm_adds_epi16(_mm_loadu_si128(out), frame));
        }
#else
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            const float left = static_cast<float>(mix[i][0]) * gain + static_cast<float>(mix[i][2]) * gain;
            const float right = static_cast<float>(mix[i][1]) * gain + static_cast<float>(mix[i][3]) * gain;
            current_frame_[i][0] = AddSaturated(current_frame_[i][0], SaturatingCast<std::int16_t>(left));
            current_frame_[i][1] = AddSaturated(current_frame_[i][1], SaturatingCast<std::int16_t>(right));
        }
#endif
        break;
    }
    case Mono:
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            // Halving happens before the conversion, so a channel sum of 40000 becomes 20000
            // instead of clipping.
            const float sum = (((static_cast<float>(mix[i][0]) * gain + static_cast<float>(mix[i][1]) * gain) +
                                static_cast<float>(mix[i][2]) * gain) +
                               static_cast<float>(mix[i][3]) * gain) *
                              0.5f;
            const std::int16_t v = SaturatingCast<std::int16_t>(sum);
            current_frame_[i][0] = AddSaturated(current_frame_[i][0], v);
            current_frame_[i][1] = AddSaturated(current_frame_[i][1], v);
        }
        break;
    default:
        break;  // an unknown format is silent
    }
}

// The backups taken by Sleep are left untouched.
void Mixers::Reset() {
    current_frame_.fill({0, 0});
    state_ = MixerState{};
}

void Mixers::Sleep() {
    backup_state_ = state_;
    backup_frame_ = current_frame_;
}

// Restoring also empties the backup, so each call needs its own Sleep before it; a second in a row
// would load the default state and a silent frame.
void Mixers::Wakeup() {
    state_ = backup_state_;
    current_frame_ = backup_frame_;
    backup_state_ = MixerState{};
    backup_frame_.fill({0, 0});
}

}  // namespace AudioCore::HLE
