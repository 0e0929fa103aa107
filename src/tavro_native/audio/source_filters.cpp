#include "tavro_native/audio/source_filters.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AudioCore::HLE {
namespace {

// Products and sums in 32-bit two's complement: extreme coefficients wrap before the shift.
std::uint32_t Mul(std::int32_t coefficient, std::int16_t sample) {
    return static_cast<std::uint32_t>(coefficient) * static_cast<std::uint32_t>(static_cast<std::int32_t>(sample));
}

std::int16_t ShiftAndClamp(std::uint32_t acc, int shift) {
    const std::int32_t v = static_cast<std::int32_t>(acc) >> shift;
    // Saturation is rare: a predicted branch keeps it off the recursion's dependency chain.
    if (static_cast<std::uint32_t>(v + 32768) > 0xFFFFu) [[unlikely]] {
        return v < 0 ? std::int16_t{-32768} : std::int16_t{32767};
    }
    return static_cast<std::int16_t>(v);
}

}  // namespace

void SourceFilters::SimpleFilter::Configure(const SimpleFilterRecord& record) {
    a1 = record.a1;
    b0 = record.b0;
}

StereoSample16 SourceFilters::SimpleFilter::ProcessSample(const StereoSample16& x0) {
    StereoSample16 y0;
    for (std::size_t c = 0; c < 2; ++c) {
        y0[c] = ShiftAndClamp(Mul(b0, x0[c]) + Mul(a1, y1[c]), 15);
    }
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

StereoSample16 SourceFilters::BiquadFilter::ProcessSample(const StereoSample16& x0) {
    StereoSample16 y0;
    for (std::size_t c = 0; c < 2; ++c) {
        const std::uint32_t acc =
            Mul(b0, x0[c]) + Mul(b1, x1[c]) + Mul(b2, x2[c]) + Mul(a1, y1[c]) + Mul(a2, y2[c]);
        y0[c] = ShiftAndClamp(acc, 14);
    }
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

// Eight 16-bit lanes: four voices' left and right channels. Products of two 16-bit values are
// exact in 32 bits (low and high halves interleaved), the sums wrap in 32 bits as ProcessFrame's
// do, and the saturating pack is its clamp.
constexpr std::size_t kGroupVoices = 4;

bool FitsLanes(std::int32_t coefficient) { return coefficient >= -32768 && coefficient <= 32767; }

bool Batchable(const SourceFilters& f) {
    const SourceFilters::SimpleFilter& s = f.simple_filter;
    const SourceFilters::BiquadFilter& b = f.biquad_filter;
    return (!f.simple_enabled || (FitsLanes(s.b0) && FitsLanes(s.a1))) &&
           (!f.biquad_enabled ||
            (FitsLanes(b.b0) && FitsLanes(b.b1) && FitsLanes(b.b2) && FitsLanes(b.a1) && FitsLanes(b.a2)));
}

struct Products {
    __m128i low, high;  // lanes 0-3 and 4-7 as 32-bit values
};

Products Multiply(__m128i coefficients, __m128i samples) {
    const __m128i low = _mm_mullo_epi16(coefficients, samples);
    const __m128i high = _mm_mulhi_epi16(coefficients, samples);
    return {_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)};
}

Products Add(Products a, Products b) { return {_mm_add_epi32(a.low, b.low), _mm_add_epi32(a.high, b.high)}; }

template <int kShift>
__m128i ShiftAndPack(Products sum) {
    return _mm_packs_epi32(_mm_srai_epi32(sum.low, kShift), _mm_srai_epi32(sum.high, kShift));
}

__m128i Select(__m128i mask, __m128i on, __m128i off) {
    return _mm_or_si128(_mm_and_si128(mask, on), _mm_andnot_si128(mask, off));
}

using Group = std::array<SourceFilters*, kGroupVoices>;
using GroupFrames = std::array<StereoFrame16*, kGroupVoices>;

// One value per lane: each voice's left and right.
template <typename Get>
__m128i Gather(const Group& group, Get get) {
    alignas(16) std::array<std::int16_t, 2 * kGroupVoices> lanes{};
    for (std::size_t v = 0; v < kGroupVoices; ++v) {
        const StereoSample16 pair = get(*group[v]);
        lanes[2 * v] = pair[0];
        lanes[2 * v + 1] = pair[1];
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data()));
}

template <typename Put>
void Scatter(const Group& group, __m128i value, Put put) {
    alignas(16) std::array<std::int16_t, 2 * kGroupVoices> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), value);
    for (std::size_t v = 0; v < kGroupVoices; ++v) {
        put(*group[v], StereoSample16{lanes[2 * v], lanes[2 * v + 1]});
    }
}

std::int16_t Lane(std::int32_t coefficient) { return static_cast<std::int16_t>(coefficient); }

void RunGroup(const Group& group, const GroupFrames& frames) {
    auto both = [](std::int16_t v) { return StereoSample16{v, v}; };
    const __m128i simple_on = Gather(group, [&](const SourceFilters& f) { return both(f.simple_enabled ? -1 : 0); });
    const __m128i biquad_on = Gather(group, [&](const SourceFilters& f) { return both(f.biquad_enabled ? -1 : 0); });
    const __m128i sb0 = Gather(group, [&](const SourceFilters& f) { return both(Lane(f.simple_enabled ? f.simple_filter.b0 : 0)); });
    const __m128i sa1 = Gather(group, [&](const SourceFilters& f) { return both(Lane(f.simple_enabled ? f.simple_filter.a1 : 0)); });
    auto biquad = [&](std::int32_t SourceFilters::BiquadFilter::*field) {
        return Gather(group, [&](const SourceFilters& f) { return both(Lane(f.biquad_enabled ? f.biquad_filter.*field : 0)); });
    };
    const __m128i b0 = biquad(&SourceFilters::BiquadFilter::b0), b1 = biquad(&SourceFilters::BiquadFilter::b1);
    const __m128i b2 = biquad(&SourceFilters::BiquadFilter::b2), a1 = biquad(&SourceFilters::BiquadFilter::a1);
    const __m128i a2 = biquad(&SourceFilters::BiquadFilter::a2);
    __m128i sy1 = Gather(group, [](const SourceFilters& f) { return f.simple_filter.y1; });
    __m128i x1 = Gather(group, [](const SourceFilters& f) { return f.biquad_filter.x1; });
    __m128i x2 = Gather(group, [](const SourceFilters& f) { return f.biquad_filter.x2; });
    __m128i y1 = Gather(group, [](const SourceFilters& f) { return f.biquad_filter.y1; });
    __m128i y2 = Gather(group, [](const SourceFilters& f) { return f.biquad_filter.y2; });
    for (std::size_t k = 0; k < kSamplesPerFrame; ++k) {
        // Register moves, not a store and a wider reload, which would stall store forwarding.
        auto pair = [&frames, k](std::size_t v) {
            std::int32_t bits;
            std::memcpy(&bits, &(*frames[v])[k], sizeof(bits));
            return _mm_cvtsi32_si128(bits);
        };
        const __m128i x = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(0), pair(1)), _mm_unpacklo_epi32(pair(2), pair(3)));
        const __m128i simple = ShiftAndPack<15>(Add(Multiply(sb0, x), Multiply(sa1, sy1)));
        sy1 = simple;
        const __m128i xb = Select(simple_on, simple, x);
        const __m128i y0 = ShiftAndPack<14>(
            Add(Add(Add(Multiply(b0, xb), Multiply(b1, x1)), Add(Multiply(b2, x2), Multiply(a1, y1))), Multiply(a2, y2)));
        x2 = x1;
        x1 = xb;
        y2 = y1;
        y1 = y0;
        const __m128i out = Select(biquad_on, y0, xb);
        const std::int32_t r0 = _mm_cvtsi128_si32(out);
        const std::int32_t r1 = _mm_cvtsi128_si32(_mm_srli_si128(out, 4));
        const std::int32_t r2 = _mm_cvtsi128_si32(_mm_srli_si128(out, 8));
        const std::int32_t r3 = _mm_cvtsi128_si32(_mm_srli_si128(out, 12));
        std::memcpy(&(*frames[0])[k], &r0, sizeof(r0));
        std::memcpy(&(*frames[1])[k], &r1, sizeof(r1));
        std::memcpy(&(*frames[2])[k], &r2, sizeof(r2));
        std::memcpy(&(*frames[3])[k], &r3, sizeof(r3));
    }
    Scatter(group, sy1, [](SourceFilters& f, StereoSample16 v) { if (f.simple_enabled) f.simple_filter.y1 = v; });
    Scatter(group, x1, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.x1 = v; });
    Scatter(group, x2, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.x2 = v; });
    Scatter(group, y1, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.y1 = v; });
    Scatter(group, y2, [](SourceFilters& f, StereoSample16 v) { if (f.biquad_enabled) f.biquad_filter.y2 = v; });
}

}  // namespace

void SourceFilters::ProcessFrames(std::span<SourceFilters* const> filters, std::span<StereoFrame16* const> frames) {
    Group group{};
    GroupFrames group_frames{};
    std::size_t count = 0;
    // Padding for a short last group: filters off, a frame of its own.
    SourceFilters idle;
    std::array<StereoFrame16, kGroupVoices> idle_frames{};
    for (std::size_t i = 0; i < filters.size() && i < frames.size(); ++i) {
        SourceFilters& f = *filters[i];
        if (!f.simple_enabled && !f.biquad_enabled) {
            continue;
        }
        if (!Batchable(f)) {
            f.ProcessFrame(*frames[i]);
            continue;
        }
        group[count] = &f;
        group_frames[count] = frames[i];
        if (++count == kGroupVoices) {
            RunGroup(group, group_frames);
            count = 0;
        }
    }
    if (count == 1) {
        group[0]->ProcessFrame(*group_frames[0]);
    } else if (count > 1) {
        for (std::size_t i = count; i < kGroupVoices; ++i) {
            group[i] = &idle;
            group_frames[i] = &idle_frames[i];
        }
        RunGroup(group, group_frames);
    }
}
#else
void SourceFilters::ProcessFrames(std::span<SourceFilters* const> filters, std::span<StereoFrame16* const> frames) {
    for (std::size_t i = 0; i < filters.size() && i < frames.size(); ++i) {
        filters[i]->ProcessFrame(*frames[i]);
    }
}
#endif

}  // namespace AudioCore::HLE
