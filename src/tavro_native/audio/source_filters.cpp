#include "tavro_native/audio/source_filters.h"

#include <algorithm>

namespace AudioCore::HLE {
namespace {

// Products and sums in 32-bit two's complement: extreme coefficients wrap before the shift.
std::uint32_t Mul(std::int32_t coefficient, std::int16_t sample) {
    return static_cast<std::uint32_t>(coefficient) * static_cast<std::uint32_t>(static_cast<std::int32_t>(sample));
}

std::int16_t ShiftAndClamp(std::uint32_t acc, int shift) {
    return static_cast<std::int16_t>(std::clamp(static_cast<std::int32_t>(acc) >> shift, -32768, 32767));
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
    // ProcessSample's arithmetic with the history in locals, so that it stays in registers and the
    // two channels' recursions run side by side.
    if (simple_enabled) {
        SimpleFilter& f = simple_filter;
        std::int16_t l1 = f.y1[0], r1 = f.y1[1];
        for (StereoSample16& sample : frame) {
            l1 = ShiftAndClamp(Mul(f.b0, sample[0]) + Mul(f.a1, l1), 15);
            r1 = ShiftAndClamp(Mul(f.b0, sample[1]) + Mul(f.a1, r1), 15);
            sample = {l1, r1};
        }
        f.y1 = {l1, r1};
    }
    if (biquad_enabled) {
        const BiquadFilter& f = biquad_filter;
        const std::int32_t b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
        auto step = [=](std::int16_t x0, std::int16_t x1, std::int16_t x2, std::int16_t y1, std::int16_t y2) {
            return ShiftAndClamp(Mul(b0, x0) + Mul(b1, x1) + Mul(b2, x2) + Mul(a1, y1) + Mul(a2, y2), 14);
        };
        std::int16_t lx1 = f.x1[0], lx2 = f.x2[0], ly1 = f.y1[0], ly2 = f.y2[0];
        std::int16_t rx1 = f.x1[1], rx2 = f.x2[1], ry1 = f.y1[1], ry2 = f.y2[1];
        for (StereoSample16& sample : frame) {
            const std::int16_t l0 = sample[0], r0 = sample[1];
            const std::int16_t ly0 = step(l0, lx1, lx2, ly1, ly2);
            const std::int16_t ry0 = step(r0, rx1, rx2, ry1, ry2);
            lx2 = lx1;
            lx1 = l0;
            ly2 = ly1;
            ly1 = ly0;
            rx2 = rx1;
            rx1 = r0;
            ry2 = ry1;
            ry1 = ry0;
            sample = {ly0, ry0};
        }
        biquad_filter.x1 = {lx1, rx1};
        biquad_filter.x2 = {lx2, rx2};
        biquad_filter.y1 = {ly1, ry1};
        biquad_filter.y2 = {ly2, ry2};
    }
}

}  // namespace AudioCore::HLE
