#include "tavro_native/audio/codec.h"

#include <algorithm>

namespace AudioCore::Codec {
namespace {

constexpr std::uint64_t kBlock = 8;  // pairs converted per step of the PCM paths

std::int16_t Pcm8(std::uint8_t byte) {
    return static_cast<std::int16_t>(static_cast<std::int8_t>(byte) * 256);
}

std::int16_t Pcm16(const std::uint8_t* at) { return static_cast<std::int16_t>(at[0] | (at[1] << 8)); }

// Blocks of eight pairs, then the rest; `one` converts pair i.
template <typename One>
void Convert(std::uint64_t count, StereoBuffer16& out, One one) {
    out.assign(count, StereoSample16{0, 0});
    StereoSample16* pairs = out.data();
    std::uint64_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (std::uint64_t k = 0; k < kBlock; ++k) {
            pairs[i + k] = one(i + k);
        }
    }
    for (; i < count; ++i) {
        pairs[i] = one(i);
    }
}

std::int32_t Nibble(std::uint8_t value) { return value >= 8 ? static_cast<std::int32_t>(value) - 16 : value; }

}  // namespace

void DecodePCM8(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count, StereoBuffer16& out) {
    if (num_channels == 1) {
        Convert(sample_count, out, [data](std::uint64_t i) {
            const std::int16_t v = Pcm8(data[i]);
            return StereoSample16{v, v};
        });
    } else {
        Convert(sample_count, out,
                [data](std::uint64_t i) { return StereoSample16{Pcm8(data[2 * i]), Pcm8(data[2 * i + 1])}; });
    }
}

void DecodePCM16(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count, StereoBuffer16& out) {
    if (num_channels == 1) {
        Convert(sample_count, out, [data](std::uint64_t i) {
            const std::int16_t v = Pcm16(data + 2 * i);
            return StereoSample16{v, v};
        });
    } else {
        Convert(sample_count, out,
                [data](std::uint64_t i) { return StereoSample16{Pcm16(data + 4 * i), Pcm16(data + 4 * i + 2)}; });
    }
}

void DecodeADPCM(const std::uint8_t* data, std::uint64_t sample_count, const AdpcmCoefficients& coeffs,
                 ADPCMState& state, StereoBuffer16& out) {
    const std::uint64_t n = sample_count;
    // Every pair is written below (an odd count's last byte fills the padding pair too), so the
    // storage needs no clearing; a looping buffer decoded again reuses it as it stands.
    out.resize(n + n % 2);
    if (n == 0) {
        return;
    }
    StereoSample16* pairs = out.data();
    std::int32_t yn1 = state.yn1;
    std::int32_t yn2 = state.yn2;
    const std::uint64_t frames = (n + 13) / 14;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::uint8_t* frame = data + 8 * f;
        const std::int32_t shift = frame[0] & 0xF;
        const std::uint32_t k = (frame[0] >> 4) & 7;
        const std::int32_t coef1 = coeffs[2 * k];
        const std::int32_t coef2 = coeffs[2 * k + 1];
        auto decode = [&](std::int32_t nibble) {
            // 32-bit two's-complement sum: two extreme products together wrap rather than overflow.
            const std::uint32_t sum = static_cast<std::uint32_t>(nibble * 2048 * (1 << shift)) +
                                      static_cast<std::uint32_t>(coef1 * yn1) +
                                      static_cast<std::uint32_t>(coef2 * yn2) + 1024u;
            std::int32_t v = static_cast<std::int32_t>(sum) >> 11;
            // Saturation is rare: a predicted branch keeps it off the predictor's dependency chain.
            if (static_cast<std::uint32_t>(v + 32768) > 0xFFFFu) [[unlikely]] {
                v = v < 0 ? -32768 : 32767;
            }
            yn2 = yn1;
            yn1 = v;
            return static_cast<std::int16_t>(v);
        };
        for (std::uint64_t j = 0; j < 14 && 14 * f + j < n; j += 2) {
            const std::uint8_t byte = frame[1 + j / 2];
            const std::int16_t high = decode(Nibble(byte >> 4));
            const std::int16_t low = decode(Nibble(byte & 0xF));
            pairs[14 * f + j] = {high, high};
            pairs[14 * f + j + 1] = {low, low};
        }
    }
    state.yn1 = static_cast<std::int16_t>(yn1);
    state.yn2 = static_cast<std::int16_t>(yn2);
}

StereoBuffer16 DecodePCM8(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count) {
    StereoBuffer16 out;
    DecodePCM8(num_channels, data, sample_count, out);
    return out;
}

StereoBuffer16 DecodePCM16(unsigned num_channels, const std::uint8_t* data, std::uint64_t sample_count) {
    StereoBuffer16 out;
    DecodePCM16(num_channels, data, sample_count, out);
    return out;
}

StereoBuffer16 DecodeADPCM(const std::uint8_t* data, std::uint64_t sample_count, const AdpcmCoefficients& coeffs,
                           ADPCMState& state) {
    StereoBuffer16 out;
    DecodeADPCM(data, sample_count, coeffs, state, out);
    return out;
}

}  // namespace AudioCore::Codec
