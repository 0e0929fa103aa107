/*
 * Turns 8-bit PCM, 16-bit PCM and ADPCM bytes into 16-bit stereo pairs, a mono source filling both
 * channels. The PCM paths are stateless and convert each pair on its own. ADPCM predicts each
 * sample from the two before it, so one stream cannot be split; the batch entry instead decodes
 * several streams side by side in vector lanes and hands the uneven ends to the scalar frame
 * decoder. Scalar and vector code do the same wrapping 32-bit arithmetic, so the grouping does not
 * change the samples. A change to the arithmetic of one must be made in all three decoders.
 */
#include "tavro_native/audio/codec.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "tavro_native/audio/cpu_features.h"

namespace AudioCore::Codec {
namespace {

constexpr std::uint64_t kBlock = 8;  // pairs converted per step of the PCM paths

// The signed byte becomes the high byte of the sample: 0x80 gives -32768 and 0x7F gives 32512, so
// full positive scale is not quite reached.
std::int16_t Pcm8(std::uint8_t byte) {
    return static_cast<std::int16_t>(static_cast<std::int8_t>(byte) * 256);
}

// Little-endian and read byte by byte, so the address needs no alignment: bytes 0x34, 0x12 give
// 0x1234.
std::int16_t Pcm16(const std::uint8_t* at) { return static_cast<std::int16_t>(at[0] | (at[1] << 8)); }

// Blocks of eight pairs, then the rest; `one` converts pair i.
template <typename One>
void Convert(std::uint64_t count, StereoBuffer16& out, One one) {
    // Sets the size to exactly count and drops whatever an earlier decode left in the buffer.
    out.assign(count, StereoSample16{0, 0});
    StereoSample16* pairs = out.data();
    std::uint64_t i = 0;
    // The inner loop has a constant length, which suits unrolling and vectorizing. A count of 19
    // runs two blocks and leaves pairs 16 to 18 to the loop after it.
    for (; i + kBlock <= count; i += kBlock) {
        for (std::uint64_t k = 0; k < kBlock; ++k) {
            pairs[i + k] = one(i + k);
        }
    }
    for (; i < count; ++i) {
        pairs[i] = one(i);
    }
}

// Four-bit two's complement: 7 stays 7, 8 becomes -8 and 15 becomes -1.
std::int32_t Nibble(std::uint8_t value) { return value >= 8 ? static_cast<std::int32_t>(value) - 16 : value; }

}  // namespace

// One byte per pair for mono; any other channel count is read as interleaved left and right, two
// bytes per pair. The data must hold that many bytes for sample_count pairs, since nothing here
// checks its length.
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

// The layout of DecodePCM8 with two-byte samples: a pair takes two bytes in mono and four
// otherwise, so stereo pair 3 starts at byte 12.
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

namespace {

// Frames [first, last) of an n-sample buffer into `pairs`, the history carried in yn1 and yn2.
void DecodeAdpcmFrames(const std::uint8_t* data, std::uint64_t n, const AdpcmCoefficients& coeffs, std::uint64_t first,
                       std::uint64_t last, std::int32_t& yn1, std::int32_t& yn2, StereoSample16* pairs) {
    // A frame is 8 bytes, one header byte and seven bytes of two nibbles each, and gives 14
    // samples. The history must be the one left by frame first - 1, because each sample depends on
    // the two before it.
    for (std::uint64_t f = first; f < last; ++f) {
        const std::uint8_t* frame = data + 8 * f;
        // Header 0x2B means shift 11 and coefficient pair 2, that is coeffs[4] and coeffs[5]. The
        // top bit is masked off, so the index never goes beyond coeffs[15].
        const std::int32_t shift = frame[0] & 0xF;
        const std::uint32_t k = (frame[0] >> 4) & 7;
        const std::int32_t coef1 = coeffs[2 * k];
        const std::int32_t coef2 = coeffs[2 * k + 1];
        // Coefficients carry 11 fractional bits, so 2048 stands for 1.0, and the 1024 rounds to
        // nearest before the shift. Nibble 3 with shift 4, coef1 2048, coef2 0 and yn1 100 gives
        // 98304 + 204800 + 1024 = 304128, and shifted right by 11 that is 148.
        auto decode = [&](std::int32_t nibble) {
            // 32-bit two's-complement sum: two extreme products together wrap rather than overflow.
            const std::uint32_t sum = static_cast<std::uint32_t>(nibble * 2048 * (1 << shift)) +
                                      static_cast<std::uint32_t>(coef1 * yn1) +
                                      static_cast<std::uint32_t>(coef2 * yn2) + 1024u;
            std::int32_t v = static_cast<std::int32_t>(sum) >> 11;
            // Saturation is rare: a predicted branch keeps it off the predictor's dependency chain.
            if (static_cast<std::uint32_t>(v + 32768) > 0xFFFFu) [[unlikely]] {
                // The unsigned comparison above catches both sides at once: 32768 becomes 65536,
                // and -32769 becomes 0xFFFFFFFF.
                v = v < 0 ? -32768 : 32767;
            }
            // The clamped value feeds the next prediction, not the raw one. yn2 has to take the
            // old yn1 before yn1 is replaced.
            yn2 = yn1;
            yn1 = v;
            return static_cast<std::int16_t>(v);
        };
        // Works a whole byte at a time, so an odd n writes one pair beyond it: with n = 15 the
        // second frame decodes one byte into pairs 14 and 15. The output must therefore have room
        // for n rounded up to even, and the history moves past the padding sample too.
        for (std::uint64_t j = 0; j < 14 && 14 * f + j < n; j += 2) {
            const std::uint8_t byte = frame[1 + j / 2];
            // The high nibble is the earlier sample. The two calls must stay in this order, since
            // each one advances the history.
            const std::int16_t high = decode(Nibble(byte >> 4));
            const std::int16_t low = decode(Nibble(byte & 0xF));
            pairs[14 * f + j] = {high, high};
            pairs[14 * f + j + 1] = {low, low};
        }
    }
}

}  // namespace

void DecodeADPCM(const std::uint8_t* data, std::uint64_t sample_count, const AdpcmCoefficients& coeffs,
                 ADPCMState& state, StereoBuffer16& out) {
    const std::uint64_t n = sample_count;
    // Every pair is written below (an odd count's last byte fills the padding pair too), so the
    // storage needs no clearing; a looping buffer decoded again reuses it as it stands.
    out.resize(n + n % 2);
    // Nothing to decode: the output is left empty, and neither the data nor the history is
    // touched.
    if (n == 0) {
        return;
    }
    std::int32_t yn1 = state.yn1;
    std::int32_t yn2 = state.yn2;
    // Rounds the frame count up so that a partial last frame is included: 15 samples need (15 +
    // 13) / 14 = 2 frames.
    DecodeAdpcmFrames(data, n, coeffs, 0, (n + 13) / 14, yn1, yn2, out.data());
    // Narrowing loses nothing, because the decoder clamps every value it puts into the history.
    // Storing it lets the next call go on where this one stopped.
    state.yn1 = static_cast<std::int16_t>(yn1);
    state.yn2 = static_cast<std::int16_t>(yn2);
}

namespace {

// 32-bit lanes in one 128-bit vector, one stream per lane.
constexpr std::size_t kLanes = 4;

#if defined(__SSE2__)
// Whole frames [0, frames) of 4 * G buffers, one per 32-bit lane of G vectors. A lane holds yn1 in
// its low and yn2 in its high 16 bits, so pmaddwd against (coef1, coef2) is coef1 * yn1 + coef2 *
// yn2 with the same 32-bit wrap; the saturating pack is the clamp. Each vector's predictor is one
// serial chain: G of them side by side overlap their latencies.
template <std::size_t G>
void DecodeAdpcmLanes(const std::array<AdpcmJob*, kLanes * G>& jobs, std::uint64_t frames,
                      std::array<std::int32_t, kLanes * G>& yn1, std::array<std::int32_t, kLanes * G>& yn2) {
    // Packs two signed 16-bit values into one lane. The low one is masked because the sign bits of
    // a negative value would overwrite the high half: low -1 and high 2 give 0x0002FFFF.
    auto history = [](std::int32_t low, std::int32_t high) {
        return static_cast<int>((static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16));
    };
    // Loads vector g from the flat per-job arrays: job l sits in vector l / 4, lane l % 4, so job
    // 6 is lane 2 of vector 1. The rest of the function relies on this numbering.
    auto vector = [](const auto& values, std::size_t g) {
        return _mm_setr_epi32(static_cast<int>(values[kLanes * g]), static_cast<int>(values[kLanes * g + 1]),
                              static_cast<int>(values[kLanes * g + 2]), static_cast<int>(values[kLanes * g + 3]));
    };
    std::array<std::int32_t, kLanes * G> start{};
    for (std::size_t l = 0; l < kLanes * G; ++l) start[l] = history(yn1[l], yn2[l]);
    __m128i h[G];
    for (std::size_t g = 0; g < G; ++g) h[g] = vector(start, g);
    std::array<StereoSample16*, kLanes * G> pairs{};
    // The pointers are taken once, so the buffers must already have their final size; a resize
    // during the decode would leave them dangling.
    for (std::size_t l = 0; l < kLanes * G; ++l) pairs[l] = jobs[l]->out->data();
    const __m128i nibbleMask = _mm_set1_epi32(0xF);
    for (std::uint64_t f = 0; f < frames; ++f) {
        // Per lane: the frame's eight bytes, its coefficient pair and 2^shift as two 16-bit halves
        // whose sum it is (2^15 does not fit one signed half), so pmaddwd of a nibble held in both
        // halves is nibble * 2^shift.
        std::array<std::uint64_t, kLanes * G> bytes{};
        std::array<std::int32_t, kLanes * G> coefficients{};
        std::array<std::int32_t, kLanes * G> scales{};
        for (std::size_t l = 0; l < kLanes * G; ++l) {
            const std::uint8_t* frame = jobs[l]->data + 8 * f;
            // On this little-endian target, byte b of the frame lands at bits 8b and up, which the
            // nibble shifts below count on. All 8 bytes belong to the stream because only whole
            // frames come here.
            std::memcpy(&bytes[l], frame, sizeof(bytes[l]));
            const std::int32_t shift = frame[0] & 0xF;
            const std::uint32_t k = (frame[0] >> 4) & 7;
            coefficients[l] = history(jobs[l]->coeffs[2 * k], jobs[l]->coeffs[2 * k + 1]);
            // Shift 15 is split into 16384 + 16384, while a smaller shift such as 11 becomes 2048
            // + 0. Multiplying both halves by the same nibble and adding gives the full product
            // either way.
            const std::int32_t half = shift == 15 ? 1 << 14 : 0;
            scales[l] = history((1 << shift) - half, half);
        }
        __m128i c[G], scale[G], low[G], high[G];
        for (std::size_t g = 0; g < G; ++g) {
            c[g] = vector(coefficients, g);
            scale[g] = vector(scales, g);
            // Two 64-bit frames fit in one vector: lanes 0 and 1 go into low, lanes 2 and 3 into
            // high.
            low[g] = _mm_set_epi64x(static_cast<long long>(bytes[kLanes * g + 1]), static_cast<long long>(bytes[kLanes * g]));
            high[g] = _mm_set_epi64x(static_cast<long long>(bytes[kLanes * g + 3]),
                                     static_cast<long long>(bytes[kLanes * g + 2]));
        }
        // Values of nibble j of every lane (v0..v3 in the low four halves), the predictor carried on.
        auto step = [&](std::size_t j, std::size_t g) {
            // Nibble j is bits [p, p + 4) of each frame, the high nibble of a byte first.
            const int p = 8 * (1 + static_cast<int>(j / 2)) + (j % 2 == 0 ? 4 : 0);
            // For j = 0 the shift is 12, the high nibble of byte 1, and for j = 13 it is 56, the
            // low nibble of byte 7. After the shift the wanted nibble is at the bottom of each
            // 64-bit frame, and the shuffle collects the low 32 bits of all four frames in lane
            // order.
            const __m128i count = _mm_cvtsi32_si128(p);
            const __m128i gathered = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(_mm_srl_epi64(low[g], count)),
                                                                     _mm_castsi128_ps(_mm_srl_epi64(high[g], count)),
                                                                     _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i n = _mm_and_si128(gathered, nibbleMask);
            // Puts the nibble at the top of both 16-bit halves and shifts it back arithmetically,
            // which extends its sign: 0xF becomes 0xF000F000, then -1 in each half.
            const __m128i signedBoth = _mm_srai_epi16(_mm_or_si128(_mm_slli_epi32(n, 12), _mm_slli_epi32(n, 28)), 12);
            // nibble * 2048 * 2^shift is at most 2^29 in size, so these 32-bit sums wrap as the scalar ones.
            const __m128i term =
                _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(signedBoth, scale[g]), 11), _mm_set1_epi32(1024));
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(h[g], c[g]), term);
            const __m128i v = _mm_packs_epi32(_mm_srai_epi32(sum, 11), _mm_setzero_si128());  // v0..v3, clamped
            // Moves each lane's yn1 up into the yn2 half, pushing the old yn2 out, and puts the
            // new sample in the low half. Interleaving with zero keeps the upper half clear, so a
            // negative sample cannot damage yn2 in the OR.
            h[g] = _mm_or_si128(_mm_slli_epi32(h[g], 16), _mm_unpacklo_epi16(v, _mm_setzero_si128()));
            return v;
        };
        // Four nibbles of four lanes transposed: each lane's four values, each in both channels, go
        // out in one 16-byte store. One vector's steps at a time keep the registers for them; the
        // vectors' chains do not depend on each other, so they still overlap.
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 12; j += 4) {
#pragma GCC unroll 2
            for (std::size_t g = 0; g < G; ++g) {
                // Each step call reads and advances h[g], so the nibbles of one vector have to be
                // decoded in ascending order.
                const __m128i v0 = step(j, g), v1 = step(j + 1, g), v2 = step(j + 2, g), v3 = step(j + 3, g);
                // ab holds samples 0 and 1 of each lane in turn and cd samples 2 and 3. Joining
                // them by 32-bit units puts one lane's four samples next to each other, lanes 0
                // and 1 in lanes01 and lanes 2 and 3 in lanes23.
                const __m128i ab = _mm_unpacklo_epi16(v0, v1);
                const __m128i cd = _mm_unpacklo_epi16(v2, v3);
                const __m128i lanes01 = _mm_unpacklo_epi32(ab, cd);
                const __m128i lanes23 = _mm_unpackhi_epi32(ab, cd);
                StereoSample16* const* out = &pairs[kLanes * g];
                const std::size_t at = 14 * f + j;
                // Interleaving a vector with itself doubles every sample, so s0 s1 s2 s3 is stored
                // as the pairs (s0, s0) to (s3, s3).
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[0][at]), _mm_unpacklo_epi16(lanes01, lanes01));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[1][at]), _mm_unpackhi_epi16(lanes01, lanes01));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[2][at]), _mm_unpacklo_epi16(lanes23, lanes23));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[3][at]), _mm_unpackhi_epi16(lanes23, lanes23));
            }
        }
        // The last two nibbles: 8 bytes a lane.
#pragma GCC unroll 2
        for (std::size_t g = 0; g < G; ++g) {
            // Fourteen is not a multiple of four, so samples 12 and 13 are handled apart. A
            // 16-byte store here would reach two pairs past the frame, and past the end of the
            // buffer if this is a stream's last one.
            const __m128i v0 = step(12, g), v1 = step(13, g);
            const __m128i ab = _mm_unpacklo_epi16(v0, v1);
            const __m128i lanes01 = _mm_unpacklo_epi16(ab, ab);
            const __m128i lanes23 = _mm_unpackhi_epi16(ab, ab);
            StereoSample16* const* out = &pairs[kLanes * g];
            const std::size_t at = 14 * f + 12;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[0][at]), lanes01);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[1][at]), _mm_unpackhi_epi64(lanes01, lanes01));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[2][at]), lanes23);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[3][at]), _mm_unpackhi_epi64(lanes23, lanes23));
        }
    }
    for (std::size_t g = 0; g < G; ++g) {
        // The aligned store below requires a 16-byte boundary.
        alignas(16) std::array<std::int32_t, kLanes> last{};
        _mm_store_si128(reinterpret_cast<__m128i*>(last.data()), h[g]);
        for (std::size_t l = 0; l < kLanes; ++l) {
            // Unpacks the history in the layout it was packed in; the casts to int16_t bring the
            // signs back. The scalar decoder continues from these values.
            yn1[kLanes * g + l] = static_cast<std::int16_t>(last[l] & 0xFFFF);
            yn2[kLanes * g + l] = static_cast<std::int16_t>(static_cast<std::uint32_t>(last[l]) >> 16);
        }
    }
}

// 32-bit lanes in one 256-bit vector.
constexpr std::size_t kWideLanes = 8;

// Unaligned load, because the plain std::array locals it reads from do not promise 32-byte
// alignment.
TAVRO_AVX2 inline __m256i LoadLanes(const std::int32_t* values) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

// DecodeAdpcmLanes with eight lanes a vector: each 128-bit half does what one SSE2 vector does
// (lanes 0-3 in the low half, 4-7 in the high one), with the same instructions and the same wrap.
template <std::size_t G>
TAVRO_AVX2 void DecodeAdpcmLanesAvx2(const std::array<AdpcmJob*, kWideLanes * G>& jobs, std::uint64_t frames,
                                     std::array<std::int32_t, kWideLanes * G>& yn1,
                                     std::array<std::int32_t, kWideLanes * G>& yn2) {
    // The same packing as in the SSE2 version: yn1 or coef1 in the low half of the lane, yn2 or
    // coef2 in the high half, so that the multiply-add pairs them up.
    auto history = [](std::int32_t low, std::int32_t high) {
        return static_cast<int>((static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16));
    };
    std::array<std::int32_t, kWideLanes * G> start{};
    for (std::size_t l = 0; l < kWideLanes * G; ++l) start[l] = history(yn1[l], yn2[l]);
    __m256i h[G];
    for (std::size_t g = 0; g < G; ++g) h[g] = LoadLanes(start.data() + kWideLanes * g);
    std::array<StereoSample16*, kWideLanes * G> pairs{};
    for (std::size_t l = 0; l < kWideLanes * G; ++l) pairs[l] = jobs[l]->out->data();
    const __m256i nibbleMask = _mm256_set1_epi32(0xF);
    const __m256i zero = _mm256_setzero_si256();
    for (std::uint64_t f = 0; f < frames; ++f) {
        std::array<long long, kWideLanes * G> bytes{};
        std::array<std::int32_t, kWideLanes * G> coefficients{};
        std::array<std::int32_t, kWideLanes * G> scales{};
        for (std::size_t l = 0; l < kWideLanes * G; ++l) {
            const std::uint8_t* frame = jobs[l]->data + 8 * f;
            // Holds the frame as long long, the type that _mm256_set_epi64x takes; the bit
            // positions are those of the SSE2 version.
            std::memcpy(&bytes[l], frame, sizeof(bytes[l]));
            const std::int32_t shift = frame[0] & 0xF;
            const std::uint32_t k = (frame[0] >> 4) & 7;
            coefficients[l] = history(jobs[l]->coeffs[2 * k], jobs[l]->coeffs[2 * k + 1]);
            const std::int32_t half = shift == 15 ? 1 << 14 : 0;
            scales[l] = history((1 << shift) - half, half);
        }
        __m256i c[G], scale[G], low[G], high[G];
        for (std::size_t g = 0; g < G; ++g) {
            const long long* b = &bytes[kWideLanes * g];
            c[g] = LoadLanes(coefficients.data() + kWideLanes * g);
            scale[g] = LoadLanes(scales.data() + kWideLanes * g);
            // Frames of lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, so that the shuffle below gathers lanes in order.
            low[g] = _mm256_set_epi64x(b[5], b[4], b[1], b[0]);
            high[g] = _mm256_set_epi64x(b[7], b[6], b[3], b[2]);
        }
        auto step = [&](std::size_t j, std::size_t g) TAVRO_AVX2 {
            const int p = 8 * (1 + static_cast<int>(j / 2)) + (j % 2 == 0 ? 4 : 0);
            const __m128i count = _mm_cvtsi32_si128(p);
            // The shuffle works inside each 128-bit half, so with the frame order above it yields
            // lanes 0 to 3 in the low half and 4 to 7 in the high half, matching the coefficients
            // and the history.
            const __m256i gathered = _mm256_castps_si256(
                _mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srl_epi64(low[g], count)),
                                  _mm256_castsi256_ps(_mm256_srl_epi64(high[g], count)), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m256i n = _mm256_and_si256(gathered, nibbleMask);
            const __m256i signedBoth =
                _mm256_srai_epi16(_mm256_or_si256(_mm256_slli_epi32(n, 12), _mm256_slli_epi32(n, 28)), 12);
            const __m256i term =
                _mm256_add_epi32(_mm256_slli_epi32(_mm256_madd_epi16(signedBoth, scale[g]), 11), _mm256_set1_epi32(1024));
            const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(h[g], c[g]), term);
            // The pack also stays inside each half, leaving lanes 0 to 3 in the low four words of
            // the lower half and lanes 4 to 7 in the low four words of the upper one. The unpack
            // with zero below works the same way, so every sample returns to its own lane.
            const __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(sum, 11), zero);
            h[g] = _mm256_or_si256(_mm256_slli_epi32(h[g], 16), _mm256_unpacklo_epi16(v, zero));
            return v;
        };
        auto store = [](StereoSample16* at, __m128i v) TAVRO_AVX2 {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
        };
        auto store_half = [](StereoSample16* at, __m128i v) TAVRO_AVX2 {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
        };
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 12; j += 4) {
#pragma GCC unroll 2
            for (std::size_t g = 0; g < G; ++g) {
                // As in the SSE2 version, the calls must run in ascending nibble order, since each
                // one advances h[g].
                const __m256i v0 = step(j, g), v1 = step(j + 1, g), v2 = step(j + 2, g), v3 = step(j + 3, g);
                const __m256i ab = _mm256_unpacklo_epi16(v0, v1);
                const __m256i cd = _mm256_unpacklo_epi16(v2, v3);
                const __m256i lanes01 = _mm256_unpacklo_epi32(ab, cd);  // lanes 0, 1 | 4, 5
                const __m256i lanes23 = _mm256_unpackhi_epi32(ab, cd);  // lanes 2, 3 | 6, 7
                // Each result now serves two streams: l0 has lane 0 in its lower half and lane 4
                // in its upper half, l1 has 1 and 5, l2 has 2 and 6, l3 has 3 and 7. That is why
                // outputs 4 to 7 come from the extracted upper halves.
                const __m256i l0 = _mm256_unpacklo_epi16(lanes01, lanes01), l1 = _mm256_unpackhi_epi16(lanes01, lanes01);
                const __m256i l2 = _mm256_unpacklo_epi16(lanes23, lanes23), l3 = _mm256_unpackhi_epi16(lanes23, lanes23);
                StereoSample16* const* out = &pairs[kWideLanes * g];
                const std::size_t at = 14 * f + j;
                store(&out[0][at], _mm256_castsi256_si128(l0));
                store(&out[1][at], _mm256_castsi256_si128(l1));
                store(&out[2][at], _mm256_castsi256_si128(l2));
                store(&out[3][at], _mm256_castsi256_si128(l3));
                store(&out[4][at], _mm256_extracti128_si256(l0, 1));
                store(&out[5][at], _mm256_extracti128_si256(l1, 1));
                store(&out[6][at], _mm256_extracti128_si256(l2, 1));
                store(&out[7][at], _mm256_extracti128_si256(l3, 1));
            }
        }
#pragma GCC unroll 2
        for (std::size_t g = 0; g < G; ++g) {
            // Samples 12 and 13, again with 8-byte stores so that nothing is written beyond the
            // frame.
            const __m256i v0 = step(12, g), v1 = step(13, g);
            const __m256i ab = _mm256_unpacklo_epi16(v0, v1);
            const __m256i lanes01 = _mm256_unpacklo_epi16(ab, ab);  // lanes 0, 1 | 4, 5
            const __m256i lanes23 = _mm256_unpackhi_epi16(ab, ab);  // lanes 2, 3 | 6, 7
            StereoSample16* const* out = &pairs[kWideLanes * g];
            const std::size_t at = 14 * f + 12;
            // Each 128-bit piece holds two streams of 8 bytes: a has lanes 0 and 1, c2 has 2 and
            // 3, b has 4 and 5, d has 6 and 7. The second stream of each is moved down by the
            // unpackhi before it is stored.
            const __m128i a = _mm256_castsi256_si128(lanes01), b = _mm256_extracti128_si256(lanes01, 1);
            const __m128i c2 = _mm256_castsi256_si128(lanes23), d = _mm256_extracti128_si256(lanes23, 1);
            store_half(&out[0][at], a);
            store_half(&out[1][at], _mm_unpackhi_epi64(a, a));
            store_half(&out[2][at], c2);
            store_half(&out[3][at], _mm_unpackhi_epi64(c2, c2));
            store_half(&out[4][at], b);
            store_half(&out[5][at], _mm_unpackhi_epi64(b, b));
            store_half(&out[6][at], d);
            store_half(&out[7][at], _mm_unpackhi_epi64(d, d));
        }
    }
    for (std::size_t g = 0; g < G; ++g) {
        // The aligned 256-bit store faults on an address that is not a multiple of 32.
        alignas(32) std::array<std::int32_t, kWideLanes> last{};
        _mm256_store_si256(reinterpret_cast<__m256i*>(last.data()), h[g]);
        for (std::size_t l = 0; l < kWideLanes; ++l) {
            yn1[kWideLanes * g + l] = static_cast<std::int16_t>(last[l] & 0xFFFF);
            yn2[kWideLanes * g + l] = static_cast<std::int16_t>(static_cast<std::uint32_t>(last[l]) >> 16);
        }
    }
}

// Jobs [next, next + N): the whole frames all of them have side by side (`lanes`), then each one's rest.
template <std::size_t N, typename Lanes>
void DecodeAdpcmGroupWith(std::span<AdpcmJob> jobs, std::size_t next, Lanes lanes) {
    // Needs next + N <= jobs.size(), which the loops in DecodeADPCMBatch ensure. The jobs of a
    // group run interleaved from histories read before any decoding, so each needs an output
    // buffer of its own and none can continue from another's end.
    std::array<AdpcmJob*, N> group{};
    std::array<std::int32_t, N> yn1{}, yn2{};
    std::uint64_t whole = UINT64_MAX;
    for (std::size_t l = 0; l < N; ++l) {
        AdpcmJob& job = jobs[next + l];
        group[l] = &job;
        // Done for every job before the lanes start, because they write through raw pointers. The
        // size is rounded up to even for the padding pair of an odd count.
        job.out->resize(job.sample_count + job.sample_count % 2);
        yn1[l] = job.state.yn1;
        yn2[l] = job.state.yn2;
        // The shortest job sets the shared length. With counts 30, 100, 100 and 100, two frames
        // run side by side; the first job then has frame 2 left and the others frames 2 to 7. An
        // empty job brings it to 0, and the whole group is decoded by the scalar code.
        whole = std::min(whole, job.sample_count / 14);
    }
    lanes(group, whole, yn1, yn2);
    for (std::size_t l = 0; l < N; ++l) {
        AdpcmJob& job = *group[l];
        const std::uint64_t n = job.sample_count;
        if (n != 0) {
            // Picks up at the first frame the lanes did not do, with the history they left. When
            // no frame remains, the range is empty and the history stays as it is.
            DecodeAdpcmFrames(job.data, n, job.coeffs, whole, (n + 13) / 14, yn1[l], yn2[l], job.out->data());
        }
        // Also runs for an empty job, whose history is written back unchanged.
        job.state.yn1 = static_cast<std::int16_t>(yn1[l]);
        job.state.yn2 = static_cast<std::int16_t>(yn2[l]);
    }
}

// Runs 4 * G jobs in G SSE2 vectors; the lambda turns the run-time group back into a call with the
// fixed G.
template <std::size_t G>
void DecodeAdpcmGroup(std::span<AdpcmJob> jobs, std::size_t next) {
    DecodeAdpcmGroupWith<kLanes * G>(jobs, next, [](auto& group, std::uint64_t whole, auto& yn1, auto& yn2) {
        DecodeAdpcmLanes<G>(group, whole, yn1, yn2);
    });
}

// The eight-lane counterpart, with 8 * G jobs per call.
template <std::size_t G>
void DecodeAdpcmGroupAvx2(std::span<AdpcmJob> jobs, std::size_t next) {
    DecodeAdpcmGroupWith<kWideLanes * G>(jobs, next, [](auto& group, std::uint64_t whole, auto& yn1, auto& yn2) {
        DecodeAdpcmLanesAvx2<G>(group, whole, yn1, yn2);
    });
}
#endif

}  // namespace

// Takes the widest groups first and lets next carry over from loop to loop, so each job is decoded
// once. With AVX2, 29 jobs go as 16, 8, 4 and 1; with SSE2 alone as 8, 8, 8, 4 and 1. Jobs of
// similar length next to each other gain most, because a group shares only its shortest job's
// frames.
void DecodeADPCMBatch(std::span<AdpcmJob> jobs) {
    std::size_t next = 0;
#if defined(__SSE2__)
    if (HasAvx2()) {
        for (; next + 2 * kWideLanes <= jobs.size(); next += 2 * kWideLanes) DecodeAdpcmGroupAvx2<2>(jobs, next);
        for (; next + kWideLanes <= jobs.size(); next += kWideLanes) DecodeAdpcmGroupAvx2<1>(jobs, next);
    }
    for (; next + 2 * kLanes <= jobs.size(); next += 2 * kLanes) DecodeAdpcmGroup<2>(jobs, next);
    for (; next + kLanes <= jobs.size(); next += kLanes) DecodeAdpcmGroup<1>(jobs, next);
#endif
    // At most three jobs are left here when SSE2 is compiled in; otherwise this loop decodes them
    // all.
    for (; next < jobs.size(); ++next) {
        AdpcmJob& job = jobs[next];
        DecodeADPCM(job.data, job.sample_count, job.coeffs, job.state, *job.out);
    }
}

// Allocates a new buffer for each call; the overload with out can reuse the storage of an earlier
// decode.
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

// The returned buffer has an even size, so an odd sample_count gives one pair more than asked for.
// The state is advanced just as in the overload it calls.
StereoBuffer16 DecodeADPCM(const std::uint8_t* data, std::uint64_t sample_count, const AdpcmCoefficients& coeffs,
                           ADPCMState& state) {
    StereoBuffer16 out;
    DecodeADPCM(data, sample_count, coeffs, state, out);
    return out;
}

}  // namespace AudioCore::Codec
