/*
 * Checks the image resizers against hand-worked pictures, a slow reference version and a list of
 * refused inputs. Colour images are resized one axis at a time in rule: an axis that shrinks
 * averages a box of source pixels, and one that grows blends two neighbours. The nearest variant,
 * used here on float and byte planes, copies one source value per target pixel. Bad sizes must
 * throw std::invalid_argument with an exact text.
 */
#include "fast/pica/pica_guest_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using namespace Fast::Renderer3ds;
using Bytes = std::vector<std::uint8_t>;

// A picture of one channel value per pixel, copied into all four channels.
Bytes Grey(const std::vector<std::uint8_t>& values) {
    Bytes out;
    for (const std::uint8_t v : values) out.insert(out.end(), {v, v, v, v});
    return out;
}

TEST(ResamplePicaRgba8, BoxesAndBlends) {
    struct Case {
        const char* name;
        Bytes source;
        std::uint32_t sw, sh, w, h;
        Bytes expected;
    };
    // Averages round to the nearest byte with halves going up: 100 and 201 give 150.5, stored as
    // 151, and 10 and 31 give 20.5, stored as 21. In the last case the rows average to 50 and 150
    // first, and the columns then blend to 50, 75, 125, 150.
    const Case cases[] = {
        {"1x1 to 2x2 repeats", {10, 20, 30, 40}, 1, 1, 2, 2, {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}},
        {"4x1 to 2x1 averages pairs", Grey({0, 10, 100, 201}), 4, 1, 2, 1, Grey({5, 151})},
        // 3 to 2: boxes [0, 1) and [1, 3).
        {"3x1 to 2x1", Grey({90, 10, 31}), 3, 1, 2, 1, Grey({90, 21})},
        {"1x3 to 1x2", Grey({90, 10, 31}), 1, 3, 1, 2, Grey({90, 21})},
        // Enlarging 2 to 4: positions -0.25 (clamped), 0.25, 0.75, 1.25 (clamped to 1).
        {"2x1 to 4x1", Grey({0, 200}), 2, 1, 4, 1, Grey({0, 50, 150, 200})},
        {"equal extents copy", Grey({1, 2, 3, 4}), 2, 2, 2, 2, Grey({1, 2, 3, 4})},
        // Each axis on its own rule: rows shrink by a box, columns enlarge linearly.
        {"2x2 to 4x1", Grey({0, 200, 100, 100}), 2, 2, 4, 1, Grey({50, 75, 125, 150})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResamplePicaRgba8(c.source, c.sw, c.sh, c.w, c.h), c.expected);
    }
}

// The resampler as written pixel by pixel: each axis its own entry, row values from the column
// entry, then the row entry over them, all in single precision.
Bytes ReferenceResample(const Bytes& in, std::uint32_t sw, std::uint32_t sh, std::uint32_t w, std::uint32_t h) {
    // For a box, a and b bound the half-open range [a, b). For a blend they are the two
    // neighbours, and weight is the share of b.
    struct Entry {
        bool box;
        std::uint32_t a, b;
        float weight;
    };
    auto entry = [](std::uint32_t i, std::uint32_t s, std::uint32_t t) {
        if (s < t) {
            float p = (static_cast<float>(i) + 0.5f) * static_cast<float>(s) / static_cast<float>(t) - 0.5f;
            // Clamping keeps pixels near the border on the edge value. At the far end i0 is s - 1,
            // so b must be held to s - 1 as well or it would index past the row.
            p = std::clamp(p, 0.0f, static_cast<float>(s - 1));
            const auto i0 = static_cast<std::uint32_t>(std::floor(p));
            return Entry{false, i0, std::min(i0 + 1, s - 1), p - static_cast<float>(i0)};
        }
        // Here s >= t. Equal extents give boxes of one pixel, [i, i + 1), so the axis is copied
        // unchanged.
        const std::uint32_t b0 = i * s / t;
        return Entry{true, b0, std::max(b0 + 1, (i + 1) * s / t), 0.0f};
    };
    Bytes out;
    for (std::uint32_t y = 0; y < h; ++y) {
        const Entry r = entry(y, sh, h);
        for (std::uint32_t x = 0; x < w; ++x) {
            const Entry c = entry(x, sw, w);
            for (int k = 0; k < 4; ++k) {
                // The row value stays a float. Rounding it here and again at the end could change
                // a byte, and the test compares bytes exactly.
                auto rowValue = [&](std::uint32_t row) {
                    auto at = [&](std::uint32_t column) { return static_cast<float>(in[(row * sw + column) * 4 + k]); };
                    if (!c.box) return at(c.b) * c.weight + at(c.a) * (1.0f - c.weight);
                    float sum = 0.0f;
                    for (std::uint32_t column = c.a; column < c.b; ++column) sum += at(column);
                    return sum / static_cast<float>(c.b - c.a);
                };
                float value = 0.0f;
                if (r.box) {
                    for (std::uint32_t row = r.a; row < r.b; ++row) value += rowValue(row);
                    value /= static_cast<float>(r.b - r.a);
                } else {
                    value = rowValue(r.b) * r.weight + rowValue(r.a) * (1.0f - r.weight);
                }
                // lroundf returns long, so the clamp bounds must be long as well.
                out.push_back(static_cast<std::uint8_t>(std::clamp(std::lroundf(value), 0L, 255L)));
            }
        }
    }
    return out;
}

TEST(ResamplePicaRgba8, MatchesThePixelByPixelRule) {
    // A fixed seed gives the same source picture on every run.
    std::mt19937 random(7);
    Bytes source(37 * 23 * 4);
    for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
    struct Target {
        std::uint32_t w, h;
    };
    // The targets cover both axes growing, both shrinking, each mix of the two, an unchanged width
    // with a growing height, and a single pixel that averages the whole picture.
    for (const Target t : {Target{80, 61}, Target{9, 5}, Target{80, 7}, Target{11, 50}, Target{37, 46}, Target{1, 1}}) {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h);
        EXPECT_EQ(ResamplePicaRgba8(source, 37, 23, t.w, t.h), ReferenceResample(source, 37, 23, t.w, t.h));
    }
}

TEST(ResamplePicaNearest, PicksTheCentreSourcePixel) {
    const std::vector<float> depth{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // Target i takes source floor((i + 0.5) * source / target). For 6 to 3 that is 1, 3 and 5.
    EXPECT_EQ(ResamplePicaNearest<float>(depth, 6, 1, 3, 1), (std::vector<float>{0.1f, 0.3f, 0.5f}));
    EXPECT_EQ(ResamplePicaNearest<float>(depth, 3, 2, 3, 2), depth);
    const Bytes stencil{1, 2, 3, 4};
    // One target row of two samples source row 1.
    EXPECT_EQ(ResamplePicaNearest<std::uint8_t>(stencil, 2, 2, 4, 1), (Bytes{3, 3, 4, 4}));
    EXPECT_EQ(ResamplePicaNearest<std::uint8_t>(stencil, 1, 4, 1, 2), (Bytes{2, 4}));
}

TEST(GuestExtentResample, RefusesWithItsText) {
    // Sixteen bytes make a 2x2 RGBA picture, and the four floats below make a 2x2 plane. Other
    // source extents do not match the buffers and count as an invalid image.
    const Bytes rgba(16);
    const std::vector<float> plane(4);
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    // An empty 0x0 image is refused even though its byte count matches. The huge target has to be
    // rejected before a buffer of that size is requested.
    const Case cases[] = {
        {"guest-extent resample: invalid image", [&] { ResamplePicaRgba8(rgba, 0, 4, 2, 2); }},
        {"guest-extent resample: invalid image", [&] { ResamplePicaRgba8(rgba, 2, 3, 2, 2); }},
        {"guest-extent resample: invalid extent", [&] { ResamplePicaRgba8(rgba, 2, 2, 0, 2); }},
        {"guest-extent resample: invalid extent", [&] { ResamplePicaRgba8(rgba, 2, 2, 0xFFFFFFFFu, 0xFFFFFFFFu); }},
        {"guest-extent resample: invalid image", [&] { ResamplePicaNearest<float>(plane, 4, 4, 2, 2); }},
        {"guest-extent resample: invalid extent", [&] { ResamplePicaNearest<float>(plane, 2, 2, 2, 0); }},
        {"guest-extent resample: invalid image",
         [&] { ResamplePicaNearest<std::uint8_t>(Bytes{}, 0, 0, 2, 2); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no throw for " << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

}  // namespace
