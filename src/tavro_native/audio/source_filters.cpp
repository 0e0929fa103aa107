#include "tavro_native/audio/source_filters.h"

#include <algorithm>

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

}  // namespace AudioCore::HLE
