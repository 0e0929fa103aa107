/*
 * Reads PPM and BMP pictures into packed RGB bytes with the top row first, and averages a
 * rectangle of one in linear light. Both readers return an empty picture when the file is missing,
 * cut short or of another kind.
 */
#include "tavro_test/rgb_picture.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace tavro_test {

namespace fs = std::filesystem;

RgbPicture ReadPpm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    RgbPicture picture;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255 ||
        picture.width <= 0 || picture.height <= 0) {
        return {};
    }
    // Skips the single whitespace byte after the header. Skipping all whitespace would also
    // swallow first pixels that happen to have such values.
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()))) {
        return {};
    }
    return picture;
}

RgbPicture ReadBmp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The two usual headers take 14 + 40 = 54 bytes, so the fixed offsets read below are all in
    // range.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        // Joins bytes with the lowest first. The unsigned cast stops bytes from 128 up from
        // spreading their sign.
        for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        return value;
    };
    const std::uint32_t start = word(10), width = word(18);
    const auto height = static_cast<std::int32_t>(word(22));
    const std::uint32_t pixel = (static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8) / 8;
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15 and occupy 16.
    const std::size_t stride = (std::size_t{width} * pixel + 3) / 4 * 4;
    // A negative height marks rows stored from the top. Widening first lets even the smallest
    // 32-bit value be negated.
    const auto rows = static_cast<std::uint32_t>(height < 0 ? -std::int64_t{height} : height);
    if (width == 0 || rows == 0 || (pixel != 3 && pixel != 4) || bytes.size() < start + stride * rows) return {};
    RgbPicture picture{static_cast<int>(width), static_cast<int>(rows), {}};
    picture.rgb.resize(std::size_t{width} * rows * 3);
    for (std::uint32_t y = 0; y < rows; ++y) {
        // With 3 rows stored from the bottom, picture row 0 comes from file row 2.
        const std::uint32_t row = height < 0 ? y : rows - 1 - y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* bgr = reinterpret_cast<const unsigned char*>(bytes.data() + start + row * stride + x * pixel);
            for (int c = 0; c < 3; ++c) picture.rgb[(std::size_t{y} * width + x) * 3 + c] = bgr[2 - c];
        }
    }
    return picture;
}

// right and bottom are exclusive. An empty or outlying rectangle gives zeros, the same as a black
// one.
std::array<double, 3> LinearMean(const RgbPicture& picture, int left, int top, int right, int bottom) {
    std::array<double, 3> sum{};
    if (left < 0 || top < 0 || right > picture.width || bottom > picture.height || left >= right || top >= bottom) {
        return sum;
    }
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint8_t* pixel = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                const double v = pixel[c] / 255.0;
                // Undoes the sRGB curve before summing: byte 10 becomes about 0.003 and byte 128
                // about 0.216.
                sum[c] += v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            }
        }
    }
    for (double& channel : sum) channel /= double(right - left) * double(bottom - top);
    return sum;
}

}  // namespace tavro_test
