#include "tavro_native/audio/audio_interp.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tavro_native/audio/saturating_cast.h"

namespace AudioCore::AudioInterp {
namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 24;

// V[k]: the history at -2 and -1, the queue's pair at cursor + k from 0 on.
const StereoSample16& At(const State& state, const DecodedSampleQueue& queue, std::int64_t k) {
    if (k == -2) {
        return state.xn2;
    }
    if (k == -1) {
        return state.xn1;
    }
    return queue.Peek(static_cast<std::uint64_t>(k));
}

// Positions whose two pairs lie in the queue, as the scalar loop below takes them.
struct Cursor {
    const StereoSample16* unread;
    std::uint64_t available;
    std::uint64_t step;
    std::uint64_t fp;
    std::uint64_t r;
};

// Linear's formula four outputs at a time. d = x1 - x0 saturated is psubsw; floor(f * d / 2^24)
// with f = fh * 2^12 + fl is floor((fh * d + floor(fl * d / 2^12)) / 2^12), where every product and
// sum is exact in 32 bits. A block runs only when all four positions lie in the queue.
void LinearBlocks(Cursor& c, StereoFrame16& frame, std::uint64_t& output_position) {
#if defined(__SSE2__)
    if (c.available < 2) {
        return;
    }
    const __m128i fraction_mask = _mm_set1_epi32(0xFFFFFF);
    const __m128i low_mask = _mm_set1_epi32(0xFFF);
    // Each 32-bit lane's value (below 2^15) in both of its 16-bit halves, for a left and a right.
    auto both = [](__m128i v) { return _mm_or_si128(v, _mm_slli_epi32(v, 16)); };
    // Products of 16-bit lanes as 32-bit values: lanes 0-3 and 4-7.
    auto multiply = [](__m128i a, __m128i b, __m128i& low, __m128i& high) {
        const __m128i lo = _mm_mullo_epi16(a, b);
        const __m128i hi = _mm_mulhi_epi16(a, b);
        low = _mm_unpacklo_epi16(lo, hi);
        high = _mm_unpackhi_epi16(lo, hi);
    };
    // The four outputs from their pairs, with each lane's fraction split into high and low 12 bits.
    auto blend = [&multiply](__m128i x0, __m128i x1, __m128i fraction_high, __m128i fraction_low) {
        const __m128i d = _mm_subs_epi16(x1, x0);
        __m128i high_low, high_high, low_low, low_high;
        multiply(fraction_high, d, high_low, high_high);
        multiply(fraction_low, d, low_low, low_high);
        const __m128i scaled_low = _mm_srai_epi32(_mm_add_epi32(high_low, _mm_srai_epi32(low_low, 12)), 12);
        const __m128i scaled_high = _mm_srai_epi32(_mm_add_epi32(high_high, _mm_srai_epi32(low_high, 12)), 12);
        return _mm_add_epi16(x0, _mm_packs_epi32(scaled_low, scaled_high));
    };
    // The cursor and the output position in locals: the vector stores may alias anything, which
    // would reload them after every block.
    const StereoSample16* const unread = c.unread;
    const std::uint64_t available = c.available, step = c.step;
    std::uint64_t fp = c.fp, r = c.r, position = output_position;
    auto inside = [available](std::uint64_t e) { return e - 2 < available - 2; };
    auto store = [&frame, &position](__m128i out) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame[position].data()), out);
    };
    auto done = [&] {
        c.fp = fp;
        c.r = r;
        output_position = position;
    };
    // One or two whole pairs per output: every output has the same fraction, and the pairs of four
    // outputs lie side by side, so that two loads bring them all. A zero fraction (a voice that has
    // played at such rates only) takes each output's first pair as it is.
    if (step == kOne || step == 2 * kOne) {
        const std::uint64_t stride = step >> 24;
        const bool whole = (fp & (kOne - 1)) == 0;
        const __m128i f = _mm_set1_epi32(static_cast<int>(fp & (kOne - 1)));
        const __m128i fraction_high = both(_mm_srli_epi32(f, 12));
        const __m128i fraction_low = both(_mm_and_si128(f, low_mask));
        while (position + 4 <= kSamplesPerFrame) {
            // The positions rise by the stride, so the first and the last bound all four.
            const std::uint64_t e0 = fp >> 24, e3 = e0 + 3 * stride;
            if (e0 < 2 || e3 >= available) {
                break;
            }
            const StereoSample16* at = unread + e0 - 2;
            __m128i x0, x1;
            if (stride == 1) {
                x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            } else {
                const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
                const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)));
                x0 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
                x1 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            }
            store(whole ? x0 : blend(x0, x1, fraction_high, fraction_low));
            position += 4;
            fp += 4 * step;
            r = e3;
        }
        done();
        return;
    }
    while (position + 4 <= kSamplesPerFrame) {
        const std::uint64_t p0 = fp, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
        const std::uint64_t e0 = p0 >> 24, e1 = p1 >> 24, e2 = p2 >> 24, e3 = p3 >> 24;
        if (!(inside(e0) && inside(e1) && inside(e2) && inside(e3))) {
            break;
        }
        // V[e - 2] and V[e - 1] are adjacent: one load each.
        auto pairs = [unread](std::uint64_t e) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(unread + e - 2)); };
        const __m128i a01 = _mm_unpacklo_epi32(pairs(e0), pairs(e1));
        const __m128i a23 = _mm_unpacklo_epi32(pairs(e2), pairs(e3));
        const __m128i x0 = _mm_unpacklo_epi64(a01, a23);
        const __m128i x1 = _mm_unpackhi_epi64(a01, a23);
        const __m128i f = _mm_and_si128(_mm_set_epi32(static_cast<int>(p3), static_cast<int>(p2), static_cast<int>(p1),
                                                      static_cast<int>(p0)),
                                        fraction_mask);
        store(blend(x0, x1, both(_mm_srli_epi32(f, 12)), both(_mm_and_si128(f, low_mask))));
        position += 4;
        fp = p3 + step;
        r = e3;
    }
    done();
#else
    (void)c;
    (void)frame;
    (void)output_position;
#endif
}

template <typename Sample, typename Blocks>
void Step(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame, std::uint64_t& output_position,
          Sample sample, Blocks blocks) {
    const std::uint64_t available = queue.Unread();
    if (available == 0) {
        return;
    }
    const std::uint64_t step = SaturatingCast<std::uint64_t>(rate * 16777216.0f);
    // Outputs whose two pairs both lie in the queue read it directly, without At's history cases.
    const StereoSample16* unread = queue.samples.data() + queue.cursor;
    Cursor cursor{unread, available, step, state.fractional_position, 0};
    blocks(cursor, frame, output_position);
    std::uint64_t fp = cursor.fp;
    std::uint64_t r = cursor.r;
    while (output_position < kSamplesPerFrame && (fp >> 24) >= 2 && (fp >> 24) < available) {
        const std::uint64_t e = fp >> 24;
        frame[output_position] = sample(unread[e - 2], unread[e - 1], fp & (kOne - 1));
        ++output_position;
        fp += step;
        r = e;
    }
    while (output_position < kSamplesPerFrame) {
        const std::uint64_t e = fp >> 24;
        if (e >= available) {
            r = available;
            break;
        }
        const auto at = static_cast<std::int64_t>(e);
        frame[output_position] = sample(At(state, queue, at - 2), At(state, queue, at - 1), fp & (kOne - 1));
        ++output_position;
        fp += step;
        r = e;
    }
    if (r >= 1) {
        const auto last = static_cast<std::int64_t>(r);
        const StereoSample16 xn1 = At(state, queue, last - 1);
        const StereoSample16 xn2 = At(state, queue, last - 2);
        state.xn1 = xn1;
        state.xn2 = xn2;
    }
    state.fractional_position = fp - (r << 24);
    queue.Consume(r);
}

}  // namespace

void Linear(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame,
            std::uint64_t& output_position) {
    Step(state, queue, rate, frame, output_position,
         [](const StereoSample16& x0, const StereoSample16& x1, std::uint64_t fraction) {
             StereoSample16 out;
             for (std::size_t c = 0; c < 2; ++c) {
                 const std::int64_t d = std::clamp<std::int32_t>(x1[c] - x0[c], -32768, 32767);
                 // floor(f * d / 2^24): the arithmetic shift rounds toward minus infinity.
                 const std::int64_t scaled = (static_cast<std::int64_t>(fraction) * d) >> 24;
                 out[c] = static_cast<std::int16_t>(x0[c] + scaled);
             }
             return out;
         },
         LinearBlocks);
}

void None(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame, std::uint64_t& output_position) {
    Step(state, queue, rate, frame, output_position,
         [](const StereoSample16& x0, const StereoSample16&, std::uint64_t) { return x0; },
         [](Cursor&, StereoFrame16&, std::uint64_t&) {});
}

}  // namespace AudioCore::AudioInterp
