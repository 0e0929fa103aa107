#include "fast/pica/pica_guest_resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "fast/pica/pica_guest_sampling.h"

namespace Fast::Renderer3ds {

namespace {

constexpr const char* kInvalidImage = "guest-extent resample: invalid image";
constexpr const char* kInvalidExtent = "guest-extent resample: invalid extent";

// Source and target checks of both resamplers; the target's element count, known to fit.
std::size_t CheckResample(std::size_t sourceCount, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                          std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    const std::optional<std::uint64_t> expected = CheckedPicaProduct(sourceWidth, sourceHeight, channels);
    if (sourceWidth == 0 || sourceHeight == 0 || !expected || sourceCount != *expected) {
        throw std::invalid_argument(kInvalidImage);
    }
    // A target too large to count is refused like an empty one, before anything is allocated.
    const std::optional<std::uint64_t> count = CheckedPicaProduct(width, height, channels);
    if (width == 0 || height == 0 || !count || *count > SIZE_MAX / 4) throw std::invalid_argument(kInvalidExtent);
    return static_cast<std::size_t>(*count);
}

// One target index of one axis: a box [first, last) to average, or a linear blend of two indices.
struct AxisEntry {
    std::uint32_t first = 0;  // i0, or the box start
    std::uint32_t last = 0;   // i1, or the box end (excluded)
    float weight = 0.0f;
    bool box = false;
};

std::vector<AxisEntry> BuildAxis(std::uint32_t source, std::uint32_t target) {
    std::vector<AxisEntry> axis(target);
    for (std::uint32_t i = 0; i < target; ++i) {
        AxisEntry& entry = axis[i];
        if (source < target) {
            float p = (static_cast<float>(i) + 0.5f) * static_cast<float>(source) / static_cast<float>(target) - 0.5f;
            p = std::clamp(p, 0.0f, static_cast<float>(source - 1));
            entry.first = static_cast<std::uint32_t>(std::floor(p));
            entry.weight = p - static_cast<float>(entry.first);
            entry.last = std::min(entry.first + 1, source - 1);
        } else {
            const std::uint64_t b0 = static_cast<std::uint64_t>(i) * source / target;
            const std::uint64_t b1 = std::max(b0 + 1, (static_cast<std::uint64_t>(i) + 1) * source / target);
            entry.first = static_cast<std::uint32_t>(b0);
            entry.last = static_cast<std::uint32_t>(b1);
            entry.box = true;
        }
    }
    return axis;
}

// lroundf clamped to [0, 255], inline: every value here is a non-negative blend or average of bytes,
// so truncation is floor and the fraction is exact.
std::uint8_t RoundToByte(float value) {
    if (!(value < 255.0f)) return 255;
    auto whole = static_cast<std::uint32_t>(value);
    if (value - static_cast<float>(whole) >= 0.5f) ++whole;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(whole, 255));
}

}  // namespace

std::vector<std::uint8_t> ResamplePicaRgba8(std::span<const std::uint8_t> rgba8, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t width, std::uint32_t height) {
    const std::size_t count = CheckResample(rgba8.size(), source_width, source_height, width, height, 4);
    if (source_width == width && source_height == height) return {rgba8.begin(), rgba8.end()};

    const std::vector<AxisEntry> columns = BuildAxis(source_width, width);
    const std::vector<AxisEntry> rows = BuildAxis(source_height, height);
    std::vector<std::uint8_t> out(count);
    const std::uint8_t* in = rgba8.data();
    const std::size_t rowFloats = std::size_t{width} * 4;

    // Source row r resampled along x (the four channels of every target column); the same values
    // whichever target row asks, so each is made once and kept while neighbouring target rows need it.
    auto horizontal = [&](std::uint32_t r, std::vector<float>& row) {
        const std::uint8_t* line = in + static_cast<std::size_t>(r) * source_width * 4;
        float* v = row.data();
        for (const AxisEntry& c : columns) {
            if (c.box) {
                std::array<float, 4> sum{};
                for (std::uint32_t x = c.first; x < c.last; ++x) {
                    for (int k = 0; k < 4; ++k) sum[k] += static_cast<float>(line[x * 4ull + k]);
                }
                const auto n = static_cast<float>(c.last - c.first);
                for (int k = 0; k < 4; ++k) v[k] = sum[k] / n;
            } else {
                for (int k = 0; k < 4; ++k) {
                    v[k] = static_cast<float>(line[c.last * 4ull + k]) * c.weight +
                           static_cast<float>(line[c.first * 4ull + k]) * (1.0f - c.weight);
                }
            }
            v += 4;
        }
    };
    std::array<std::vector<float>, 2> kept{std::vector<float>(rowFloats), std::vector<float>(rowFloats)};
    std::array<std::uint64_t, 2> keptRow{~std::uint64_t{0}, ~std::uint64_t{0}};
    // The slot holding source row r, made in the slot other than `keep` when it is not held yet.
    auto slot = [&](std::uint32_t r, std::size_t keep) -> std::size_t {
        for (std::size_t i = 0; i < 2; ++i) {
            if (keptRow[i] == r) return i;
        }
        const std::size_t victim = keep == 0 ? 1 : 0;
        horizontal(r, kept[victim]);
        keptRow[victim] = r;
        return victim;
    };

    std::vector<float> value(rowFloats);
    std::uint8_t* q = out.data();
    for (const AxisEntry& r : rows) {
        if (r.box) {
            std::fill(value.begin(), value.end(), 0.0f);
            for (std::uint32_t y = r.first; y < r.last; ++y) {
                const std::vector<float>& v = kept[slot(y, 2)];
                for (std::size_t k = 0; k < rowFloats; ++k) value[k] += v[k];
            }
            const auto n = static_cast<float>(r.last - r.first);
            for (float& channel : value) channel /= n;
        } else {
            // Enlarging, neighbouring target rows share their source rows: both stay kept.
            const std::size_t lower = slot(r.first, 2);
            const std::vector<float>& v0 = kept[lower];
            const std::vector<float>& v1 = kept[slot(r.last, lower)];
            for (std::size_t k = 0; k < rowFloats; ++k) value[k] = v1[k] * r.weight + v0[k] * (1.0f - r.weight);
        }
        for (const float channel : value) *q++ = RoundToByte(channel);
    }
    return out;
}

template <typename T>
std::vector<T> ResamplePicaNearest(std::span<const T> plane, std::uint32_t source_width, std::uint32_t source_height,
                                   std::uint32_t width, std::uint32_t height) {
    const std::size_t count = CheckResample(plane.size(), source_width, source_height, width, height, 1);
    const std::vector<std::uint32_t> columns = PicaNearestSourceIndices(source_width, width);
    const std::vector<std::uint32_t> rows = PicaNearestSourceIndices(source_height, height);
    std::vector<T> out(count);
    T* q = out.data();
    for (const std::uint32_t row : rows) {
        const T* line = plane.data() + static_cast<std::size_t>(row) * source_width;
        for (const std::uint32_t column : columns) *q++ = line[column];
    }
    return out;
}

template std::vector<float> ResamplePicaNearest<float>(std::span<const float>, std::uint32_t, std::uint32_t,
                                                       std::uint32_t, std::uint32_t);
template std::vector<std::uint8_t> ResamplePicaNearest<std::uint8_t>(std::span<const std::uint8_t>, std::uint32_t,
                                                                     std::uint32_t, std::uint32_t, std::uint32_t);

}  // namespace Fast::Renderer3ds
