/*
 * Applies two fixed-point recursive filters to a voice's stereo frame in place, the simple one
 * feeding the biquad. ProcessFrame handles one voice in scalar code; ProcessFrames gathers voices
 * into groups of four for SSE2, joins two groups for AVX2, and hands what does not fit back to
 * ProcessFrame. The history kept in each SourceFilters carries from frame to frame, and a voice
 * may change path between frames, so the paths must agree bit for bit. A change to the arithmetic
 * therefore has to be made in ProcessSample, ProcessFrame, RunGroup and RunGroupPairAvx2 alike.
 */
#include "tavro_native/audio/source_filters.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "tavro_native/audio/cpu_features.h"
#include "tavro_native/audio/lane_transpose.h"

namespace AudioCore::HLE {
namespace {

// Products and sums in 32-bit two's complement: extreme coefficients wrap before the shift.
std::uint32_t Mul(std::int32_t coefficient, std::int16_t sample) {
    // The sample is sign-extended before it turns unsigned, so negative products come out right:
    // 16384 times -2 gives 0xFFFF8000, which is -32768 when read as signed. Signed multiplication
    // would be undefined on overflow.
    return static_cast<std::uint32_t>(coefficient) * static_cast<std::uint32_t>(static_cast<std::int32_t>(sample));
}

// Adding 32768 maps the 16-bit range onto 0 to 0xFFFF, so one unsigned comparison catches both
// ends; -32769 becomes 0xFFFFFFFF. The shifts used here, 14 and 15, leave v small enough that the
// addition cannot overflow.
std::int16_t ShiftAndClamp(std::uint32_t acc, int shift) {
    // The arithmetic shift rounds toward minus infinity, so an accumulator of -1 gives -1, not 0.
    // The vector code's srai does the same.
    const std::int32_t v = static_cast<std::int32_t>(acc) >> shift;
    // Saturation is rare: a predicted branch keeps it off the recursion's dependency chain.
    if (static_cast<std::uint32_t>(v + 32768) > 0xFFFFu) [[unlikely]] {
        return v < 0 ? std::int16_t{-32768} : std::int16_t{32767};
    }
    return static_cast<std::int16_t>(v);
}

}  // namespace

// Loads coefficients and leaves y1 alone, so new settings in mid-stream continue from the last
// output.
void SourceFilters::SimpleFilter::Configure(const SimpleFilterRecord& record) {
    a1 = record.a1;
    b0 = record.b0;
}

StereoSample16 SourceFilters::SimpleFilter::ProcessSample(const StereoSample16& x0) {
    StereoSample16 y0;
    for (std::size_t c = 0; c < 2; ++c) {
        // With a shift of 15, a coefficient of 32768 weighs 1.0. For b0 = a1 = 16384, an input of
        // 1000 and a previous output of 200 give (16384000 + 3276800) >> 15 = 600.
        y0[c] = ShiftAndClamp(Mul(b0, x0[c]) + Mul(a1, y1[c]), 15);
    }
    // The clamped value is what feeds back, so saturation affects the following samples too.
    y1 = y0;
    return y0;
}

void SourceFilters::BiquadFilter::Configure(const BiquadFilterRecord& record) {
    a1 = record.a1;
    a2 = record.a2;
    b0 = record.b0;
    b1 = record.b1;
    b2 = record.b2;
}

// The shift of 14 makes 16384 weigh 1.0, so 16-bit coefficients reach from -2 to just under 2. The
// feedback terms are added, so a1 and a2 carry their own sign.
StereoSample16 SourceFilters::BiquadFilter::ProcessSample(const StereoSample16& x0) {
    StereoSample16 y0;
    for (std::size_t c = 0; c < 2; ++c) {
        const std::uint32_t acc =
            Mul(b0, x0[c]) + Mul(b1, x1[c]) + Mul(b2, x2[c]) + Mul(a1, y1[c]) + Mul(a2, y2[c]);
        y0[c] = ShiftAndClamp(acc, 14);
    }
    // The older slot is filled first; storing x0 into x1 before this copy would put the new sample
    // in both.
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    return y0;
}

void SourceFilters::Reset() {
    simple_enabled = false;
    biquad_enabled = false;
    simple_filter.Reset();
    biquad_filter.Reset();
}

// A filter that stays on keeps its coefficients and history, so enabling it again does not disturb
// the sound. One that is turned off is reset and does not resume from old history.
void SourceFilters::Enable(bool simple, bool biquad) {
    simple_enabled = simple;
    biquad_enabled = biquad;
    if (!simple) {
        simple_filter.Reset();
    }
    if (!biquad) {
        biquad_filter.Reset();
    }
}

// Gives the same samples and final history as calling ProcessSample on each pair in turn. With
// both filters off, neither the frame nor the history changes.
void SourceFilters::ProcessFrame(StereoFrame16& frame) {
    // The filters' arithmetic with the history in locals, so that it stays in registers. With both
    // filters on they share one pass: the four recursions (two filters, two channels) are
    // independent chains the processor overlaps, instead of two passes each bound by its own chain.
    const std::int32_t sb0 = simple_filter.b0, sa1 = simple_filter.a1;
    auto simple = [=](std::int16_t x0, std::int16_t y1) { return ShiftAndClamp(Mul(sb0, x0) + Mul(sa1, y1), 15); };
    const std::int32_t b0 = biquad_filter.b0, b1 = biquad_filter.b1, b2 = biquad_filter.b2;
    const std::int32_t a1 = biquad_filter.a1, a2 = biquad_filter.a2;
    auto biquad = [=](std::int16_t x0, std::int16_t x1, std::int16_t x2, std::int16_t y1, std::int16_t y2) {
        return ShiftAndClamp(Mul(b0, x0) + Mul(b1, x1) + Mul(b2, x2) + Mul(a1, y1) + Mul(a2, y2), 14);
    };
    std::int16_t sl1 = simple_filter.y1[0], sr1 = simple_filter.y1[1];
    std::int16_t lx1 = biquad_filter.x1[0], lx2 = biquad_filter.x2[0], ly1 = biquad_filter.y1[0],
                 ly2 = biquad_filter.y2[0];
    std::int16_t rx1 = biquad_filter.x1[1], rx2 = biquad_filter.x2[1], ry1 = biquad_filter.y1[1],
                 ry2 = biquad_filter.y2[1];
    auto biquad_step = [&](StereoSample16& sample) {
        // Both inputs are copied out first, because the step overwrites `sample` and the copies
        // still have to become lx1 and rx1.
        const std::int16_t l0 = sample[0], r0 = sample[1];
        const std::int16_t ly0 = biquad(l0, lx1, lx2, ly1, ly2);
        const std::int16_t ry0 = biquad(r0, rx1, rx2, ry1, ry2);
        lx2 = lx1;
        lx1 = l0;
        ly2 = ly1;
        ly1 = ly0;
        rx2 = rx1;
        rx1 = r0;
        ry2 = ry1;
        ry1 = ry0;
        sample = {ly0, ry0};
    };
    if (simple_enabled && biquad_enabled) {
        for (StereoSample16& sample : frame) {
            sl1 = simple(sample[0], sl1);
            sr1 = simple(sample[1], sr1);
            // The simple filter's output replaces the sample before the biquad step reads it,
            // which sets the order of the chain.
            sample = {sl1, sr1};
            biquad_step(sample);
        }
    } else if (simple_enabled) {
        for (StereoSample16& sample : frame) {
            sl1 = simple(sample[0], sl1);
            sr1 = simple(sample[1], sr1);
            sample = {sl1, sr1};
        }
    } else if (biquad_enabled) {
        for (StereoSample16& sample : frame) {
            biquad_step(sample);
        }
    }
    // The history goes back to the members so that the next frame continues this one without a
    // jump at the boundary.
    if (simple_enabled) {
        simple_filter.y1 = {sl1, sr1};
    }
    if (biquad_enabled) {
        biquad_filter.x1 = {lx1, rx1};
        biquad_filter.x2 = {lx2, rx2};
        biquad_filter.y1 = {ly1, ry1};
        biquad_filter.y2 = {ly2, ry2};
    }
}

#if defined(__SSE2__)
namespace {

// Eight 16-bit lanes: four voices' left and right channels. Each sum is built from pmaddwd's
// pairs of products: two 16-bit products are exact in 32 bits and their sum wraps as
// ProcessFrame's does (the order of wrapping additions does not matter), and the saturating pack
// is its clamp.
constexpr std::size_t kGroupVoices = 4;

// The fields are wider than a lane. A simple coefficient of 32768, meaning 1.0, does not fit and
// would turn into -32768 when narrowed.
bool FitsLanes(std::int32_t coefficient) { return coefficient >= -32768 && coefficient <= 32767; }

// Coefficients of a disabled filter do not count, since GatherGroup puts zeros in their lanes.
bool Batchable(const SourceFilters& f) {
    const SourceFilters::SimpleFilter& s = f.simple_filter;
    const SourceFilters::BiquadFilter& b = f.biquad_filter;
    return (!f.simple_enabled || (FitsLanes(s.b0) && FitsLanes(s.a1))) &&
           (!f.biquad_enabled ||
            (FitsLanes(b.b0) && FitsLanes(b.b1) && FitsLanes(b.b2) && FitsLanes(b.a1) && FitsLanes(b.a2)));
}

// A sum over the eight lanes: voices 0-1 (low) and 2-3 (high) as 32-bit values, one per channel.
struct Sums {
    __m128i low, high;
};

// Coefficients for pmaddwd over interleaved samples: per channel the pair (first, second) of its
// voice, for the low and the high two voices.
struct PairCoefficients {
    __m128i low, high;
};

// first * a + second * b per lane, a and b interleaved lane by lane.
Sums MultiplyPairs(const PairCoefficients& c, __m128i a, __m128i b) {
    // The unpacks interleave a and b, so each 32-bit result is one channel's a times first plus b
    // times second. The low unpack covers lanes 0-3, voices 0 and 1, and the high one lanes 4-7.
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), c.low), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), c.high)};
}

Sums Add(Sums a, Sums b) { return {_mm_add_epi32(a.low, b.low), _mm_add_epi32(a.high, b.high)}; }

// Packing low before high restores the lane order that MultiplyPairs split, so the result lines up
// with the inputs again.
template <int kShift>
__m128i ShiftAndPack(Sums sum) {
    return _mm_packs_epi32(_mm_srai_epi32(sum.low, kShift), _mm_srai_epi32(sum.high, kShift));
}

// Each mask lane must be all ones or all zeros, since the choice is made bit by bit; GatherGroup
// builds them from -1 and 0.
__m128i Select(__m128i mask, __m128i on, __m128i off) {
    return _mm_or_si128(_mm_and_si128(mask, on), _mm_andnot_si128(mask, off));
}

using Group = std::array<SourceFilters*, kGroupVoices>;
using GroupFrames = std::array<StereoFrame16*, kGroupVoices>;

// One value per lane: each voice's left and right.
template <typename Get>
__m128i Gather(const Group& group, Get get) {
    // The alignment is required by the aligned load below.
    alignas(16) std::array<std::int16_t, 2 * kGroupVoices> lanes{};
    for (std::size_t v = 0; v < kGroupVoices; ++v) {
        const StereoSample16 pair = get(*group[v]);
        lanes[2 * v] = pair[0];
        lanes[2 * v + 1] = pair[1];
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data()));
}

// The inverse of Gather: `put` receives each voice's pair and decides whether to keep it.
template <typename Put>
void Scatter(const Group& group, __m128i value, Put put) {
    alignas(16) std::array<std::int16_t, 2 * kGroupVoices> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), value);
    for (std::size_t v = 0; v < kGroupVoices; ++v) {
        put(*group[v], StereoSample16{lanes[2 * v], lanes[2 * v + 1]});
    }
}

// Keeps the value only for coefficients within FitsLanes, so it is applied just to enabled filters
// that passed Batchable.
std::int16_t Lane(std::int32_t coefficient) { return static_cast<std::int16_t>(coefficient); }

// Each voice's (first, second) in both of its channels' lane pairs.
template <typename Get>
PairCoefficients Pairs(const Group& group, Get get) {
    // Voice v fills lanes 4v to 4v + 3 with first, second, first, second. Voices 0-1 form the low
    // vector and 2-3 the high one, matching the order MultiplyPairs unpacks the samples in.
    alignas(16) std::array<std::int16_t, 4 * kGroupVoices> lanes{};
    for (std::size_t v = 0; v < kGroupVoices; ++v) {
        const StereoSample16 pair = get(*group[v]);
        for (std::size_t c = 0; c < 2; ++c) {
            lanes[4 * v + 2 * c] = pair[0];
            lanes[4 * v + 2 * c + 1] = pair[1];
        }
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data())),
            _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data() + 8))};
}

// The coefficient and history vectors of one group, as RunGroup gathers them.
struct GroupVectors {
    __m128i simple_on, biquad_on;
    PairCoefficients simple, b0b1, b2a2, a1;
    __m128i sy1, x1, x2, y1, y2;
};

// Lanes of a disabled filter get zero coefficients and a zero mask, so whatever is computed there
// is discarded by Select. History is gathered for every voice, enabled or not.
GroupVectors GatherGroup(const Group& group) {
    auto both = [](std::int16_t v) { return StereoSample16{v, v}; };
    auto biquad = [&](std::int32_t SourceFilters::BiquadFilter::*first, std::int32_t SourceFilters::BiquadFilter::*second) {
        return Pairs(group, [&](const SourceFilters& f) {
            return f.biquad_enabled ? StereoSample16{Lane(f.biquad_filter.*first), Lane(f.biquad_filter.*second)}
                                    : StereoSample16{};
        });
    };
    return {
        Gather(group, [&](const SourceFilters& f) { return both(f.simple_enabled ? -1 : 0); }),
        Gather(group, [&](const SourceFilters& f) { return both(f.biquad_enabled ? -1 : 0); }),
        Pairs(group,
              [](const SourceFilters& f) {
                  return f.simple_enabled ? StereoSample16{Lane(f.simple_filter.b0), Lane(f.simple_filter.a1)}
                                          : StereoSample16{};
              }),
        biquad(&SourceFilters::BiquadFilter::b0, &SourceFilters::BiquadFilter::b1),
        biquad(&SourceFilters::BiquadFilter::b2, &SourceFilters::BiquadFilter::a2),
        Pairs(group,
              [](const SourceFilters& f) {
                  // The biquad has five terms, so a1 has no partner; its second slot is zero and
                  // RunGroup supplies a zero vector beside y1.
                  return f.biquad_enabled ? StereoSample16{Lane(f.biquad_filter.a1), 0} : StereoSample16{};
              }),
        Gather(group, [](const SourceFilters& f) { return f.simple_filter.y1; }),
        Gather(group, [](const SourceFilters& f) { return f.biquad_filter.x1; }),
        Gather(group, [](const SourceFilters& f) { return f.biquad_filter.x2; }),
        Gather(group, [](const SourceFilters& f) { return f.biquad_filter.y1; }),
        Gather(group, [](const SourceFilters& f) { return f.biquad_filter.y2; }),
    };
}

// The history vectors keep moving even in lanes whose filter is off. Writing those back would
// alter a disabled filter's history, which ProcessFrame leaves untouched, hence the test in each
// setter.
void ScatterGroup(const Group& group, __m128i sy1, __m128i x1, __m128i x2, __m128i y1, __m128i y2) {
    Scatter(group, sy1, [](SourceFilters& f, StereoSample16 v) { if (f.simple_enabled) f.simple_filter.y1 = v; });
    Scatter(group, x1, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.x1 = v; });
    Scatter(group, x2, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.x2 = v; });
    Scatter(group, y1, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.y1 = v; });
    Scatter(group, y2, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.y2 = v; });
}

// kSelect: some voice of the group has a filter off, whose lanes pass their input through it.
template <bool kSelect>
void RunGroup(const Group& group, const GroupFrames& frames) {
    const GroupVectors g = GatherGroup(group);
    const __m128i zero = _mm_setzero_si128();
    __m128i sy1 = g.sy1, x1 = g.x1, x2 = g.x2, y1 = g.y1, y2 = g.y2;
    auto step = [&](__m128i x) {
        // Here x holds one sample pair from each of the four voices. All lanes of sy1 take the new
        // output, including those whose simple filter is off, because ScatterGroup drops them
        // later.
        const __m128i s = ShiftAndPack<15>(MultiplyPairs(g.simple, x, sy1));
        sy1 = s;
        const __m128i xb = kSelect ? Select(g.simple_on, s, x) : s;
        // The terms as (x0, x1), (x2, y2) and (y1, 0), the last one's the only input the previous
        // output feeds.
        const __m128i y0 = ShiftAndPack<14>(
            Add(Add(MultiplyPairs(g.b0b1, xb, x1), MultiplyPairs(g.b2a2, x2, y2)), MultiplyPairs(g.a1, y1, zero)));
        x2 = x1;
        // The biquad's input history records its own input, which is the simple filter's output
        // where that filter is on and the raw sample where it is off.
        x1 = xb;
        y2 = y1;
        y1 = y0;
        return kSelect ? Select(g.biquad_on, y0, xb) : y0;
    };
    // The loop has no remainder handling, so the frame length must be a multiple of four; 160
    // pairs make 40 rounds.
    static_assert(kSamplesPerFrame % 4 == 0);
    for (std::size_t k = 0; k < kSamplesPerFrame; k += 4) {
        // Four pairs of each voice in, transposed to four steps of all voices, and back out.
        auto load = [&frames, k](std::size_t v) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>((*frames[v])[k].data()));
        };
        __m128i r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
        Transpose(r0, r1, r2, r3);
        // The four steps have to run in time order, because each one reads the history the
        // previous one left in the captured vectors.
        r0 = step(r0);
        r1 = step(r1);
        r2 = step(r2);
        r3 = step(r3);
        // Transposing a four by four block twice restores it, so each register again holds four
        // consecutive pairs of one voice.
        Transpose(r0, r1, r2, r3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>((*frames[0])[k].data()), r0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>((*frames[1])[k].data()), r1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>((*frames[2])[k].data()), r2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>((*frames[3])[k].data()), r3);
    }
    ScatterGroup(group, sy1, x1, x2, y1, y2);
}

bool AllOn(const Group& group) {
    return std::all_of(group.begin(), group.end(),
                       [](const SourceFilters* f) { return f->simple_enabled && f->biquad_enabled; });
}

// The version without selects is valid only when all four voices have both filters on. A group
// padded with the idle filter takes the other one.
void RunGroup(const Group& group, const GroupFrames& frames) {
    if (AllOn(group)) {
        RunGroup<false>(group, frames);
    } else {
        RunGroup<true>(group, frames);
    }
}

// Two groups in one pass, RunGroup's arithmetic in both 128-bit halves of 256-bit vectors: group a
// in the low half, group b in the high one. Each half's unpacks and packs stay within it.
TAVRO_AVX2 inline __m256i Wide(__m128i a, __m128i b) { return _mm256_set_m128i(b, a); }

// The sums of low and high voices stay apart until the shift, as in Sums.
struct WideSums {
    __m256i low, high;
};

TAVRO_AVX2 inline WideSums PairsWide(__m256i low, __m256i high, __m256i a, __m256i b) {
    return {_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), low), _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), high)};
}

TAVRO_AVX2 inline WideSums AddWide(WideSums a, WideSums b) {
    return {_mm256_add_epi32(a.low, b.low), _mm256_add_epi32(a.high, b.high)};
}

template <int kShift>
TAVRO_AVX2 inline __m256i ShiftAndPackWide(WideSums sum) {
    // The 256-bit pack works in each 128-bit half separately, so the groups do not mix and no
    // permutation is needed afterwards.
    return _mm256_packs_epi32(_mm256_srai_epi32(sum.low, kShift), _mm256_srai_epi32(sum.high, kShift));
}

TAVRO_AVX2 inline __m256i SelectWide(__m256i mask, __m256i on, __m256i off) {
    return _mm256_or_si256(_mm256_and_si256(mask, on), _mm256_andnot_si256(mask, off));
}

// Treats each stereo pair as one 32-bit element. The first stage interleaves elements of two
// registers and the second joins 64-bit halves, so r0 ends with element 0 of r0, r1, r2 and r3,
// separately in each half.
TAVRO_AVX2 inline void TransposeWide(__m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3) {
    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1);
    const __m256i t1 = _mm256_unpacklo_epi32(r2, r3);
    const __m256i t2 = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t3 = _mm256_unpackhi_epi32(r2, r3);
    r0 = _mm256_unpacklo_epi64(t0, t1);
    r1 = _mm256_unpackhi_epi64(t0, t1);
    r2 = _mm256_unpacklo_epi64(t2, t3);
    r3 = _mm256_unpackhi_epi64(t2, t3);
}

// Needs a processor with AVX2, which RunGroupPair checks before calling.
template <bool kSelect>
TAVRO_AVX2 void RunGroupPairAvx2(const Group& group_a, const GroupFrames& frames_a, const Group& group_b,
                                 const GroupFrames& frames_b) {
    const GroupVectors a = GatherGroup(group_a);
    const GroupVectors b = GatherGroup(group_b);
    const __m256i simple_on = Wide(a.simple_on, b.simple_on), biquad_on = Wide(a.biquad_on, b.biquad_on);
    const __m256i simple_low = Wide(a.simple.low, b.simple.low), simple_high = Wide(a.simple.high, b.simple.high);
    const __m256i b0b1_low = Wide(a.b0b1.low, b.b0b1.low), b0b1_high = Wide(a.b0b1.high, b.b0b1.high);
    const __m256i b2a2_low = Wide(a.b2a2.low, b.b2a2.low), b2a2_high = Wide(a.b2a2.high, b.b2a2.high);
    const __m256i a1_low = Wide(a.a1.low, b.a1.low), a1_high = Wide(a.a1.high, b.a1.high);
    const __m256i zero = _mm256_setzero_si256();
    __m256i sy1 = Wide(a.sy1, b.sy1), x1 = Wide(a.x1, b.x1), x2 = Wide(a.x2, b.x2), y1 = Wide(a.y1, b.y1),
            y2 = Wide(a.y2, b.y2);
    for (std::size_t k = 0; k < kSamplesPerFrame; k += 4) {
        __m256i r[4];
        for (std::size_t v = 0; v < kGroupVoices; ++v) {
            // Register v carries voice v of group a below and voice v of group b above, so the
            // transpose yields the same time step for all eight voices.
            r[v] = Wide(_mm_loadu_si128(reinterpret_cast<const __m128i*>((*frames_a[v])[k].data())),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>((*frames_b[v])[k].data())));
        }
        TransposeWide(r[0], r[1], r[2], r[3]);
        // Walks r[0] to r[3] in time order and overwrites each with its output, ready for the
        // transpose back.
        for (__m256i& x : r) {
            const __m256i s = ShiftAndPackWide<15>(PairsWide(simple_low, simple_high, x, sy1));
            sy1 = s;
            const __m256i xb = kSelect ? SelectWide(simple_on, s, x) : s;
            const __m256i y0 = ShiftAndPackWide<14>(AddWide(
                AddWide(PairsWide(b0b1_low, b0b1_high, xb, x1), PairsWide(b2a2_low, b2a2_high, x2, y2)),
                PairsWide(a1_low, a1_high, y1, zero)));
            x2 = x1;
            x1 = xb;
            y2 = y1;
            y1 = y0;
            x = kSelect ? SelectWide(biquad_on, y0, xb) : y0;
        }
        TransposeWide(r[0], r[1], r[2], r[3]);
        for (std::size_t v = 0; v < kGroupVoices; ++v) {
            // The low half returns to group a and the high half to group b, mirroring the loads.
            _mm_storeu_si128(reinterpret_cast<__m128i*>((*frames_a[v])[k].data()), _mm256_castsi256_si128(r[v]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>((*frames_b[v])[k].data()), _mm256_extracti128_si256(r[v], 1));
        }
    }
    ScatterGroup(group_a, _mm256_castsi256_si128(sy1), _mm256_castsi256_si128(x1), _mm256_castsi256_si128(x2),
                 _mm256_castsi256_si128(y1), _mm256_castsi256_si128(y2));
    ScatterGroup(group_b, _mm256_extracti128_si256(sy1, 1), _mm256_extracti128_si256(x1, 1),
                 _mm256_extracti128_si256(x2, 1), _mm256_extracti128_si256(y1, 1), _mm256_extracti128_si256(y2, 1));
}

// Both groups share one instruction stream, so a single filter switched off in either one sends
// the pair to the variant with selects.
void RunGroupPair(const Group& group_a, const GroupFrames& frames_a, const Group& group_b, const GroupFrames& frames_b) {
    if (!HasAvx2()) {
        RunGroup(group_a, frames_a);
        RunGroup(group_b, frames_b);
    } else if (AllOn(group_a) && AllOn(group_b)) {
        RunGroupPairAvx2<false>(group_a, frames_a, group_b, frames_b);
    } else {
        RunGroupPairAvx2<true>(group_a, frames_a, group_b, frames_b);
    }
}

}  // namespace

// Entries pair up by index, and those past the end of the shorter span are ignored. A filter must
// not be listed twice: two lanes gathered from it would start from the same history. Voices are
// otherwise independent, so they may finish in a different order than listed.
void SourceFilters::ProcessFrames(std::span<SourceFilters* const> filters, std::span<StereoFrame16* const> frames) {
    Group group{}, held_group{};
    GroupFrames group_frames{}, held_frames{};
    std::size_t count = 0;
    bool held = false;
    // Padding for a short last group: filters off, a frame of its own.
    SourceFilters idle;
    std::array<StereoFrame16, kGroupVoices> idle_frames{};
    for (std::size_t i = 0; i < filters.size() && i < frames.size(); ++i) {
        SourceFilters& f = *filters[i];
        // With both filters off the frame is already final, so the voice takes no lane.
        if (!f.simple_enabled && !f.biquad_enabled) {
            continue;
        }
        if (!Batchable(f)) {
            f.ProcessFrame(*frames[i]);
            continue;
        }
        // With eleven eligible voices, 0-3 are held, 4-7 run together with them, and 8-10 remain
        // with a count of 3 to be padded by one idle lane.
        group[count] = &f;
        group_frames[count] = frames[i];
        if (++count == kGroupVoices) {
            // Full groups go two at a time.
            if (held) {
                RunGroupPair(held_group, held_frames, group, group_frames);
                held = false;
            } else {
                // The pointers are copied because `group` is refilled from slot 0 while this group
                // waits for a partner.
                held_group = group;
                held_frames = group_frames;
                held = true;
            }
            count = 0;
        }
    }
    // An odd number of full groups leaves one without a partner.
    if (held) {
        RunGroup(held_group, held_frames);
    }
    if (count == 1) {
        group[0]->ProcessFrame(*group_frames[0]);
    } else if (count > 1) {
        // The unused slots may still point to voices of an earlier full group. Without this
        // overwrite, six voices would leave voices 2 and 3 in slots 2 and 3, and they would be
        // filtered a second time.
        for (std::size_t i = count; i < kGroupVoices; ++i) {
            group[i] = &idle;
            group_frames[i] = &idle_frames[i];
        }
        RunGroup(group, group_frames);
    }
}
#else
// Without SSE2 each voice goes through ProcessFrame, which leaves a frame alone when both its
// filters are off, so no check is needed here.
void SourceFilters::ProcessFrames(std::span<SourceFilters* const> filters, std::span<StereoFrame16* const> frames) {
    for (std::size_t i = 0; i < filters.size() && i < frames.size(); ++i) {
        filters[i]->ProcessFrame(*frames[i]);
    }
}
#endif

}  // namespace AudioCore::HLE
