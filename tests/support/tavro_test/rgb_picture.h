#pragma once

// Pictures tests judge as rows of 8-bit red, green and blue: a window read back from the X server as a
// PPM (ImageMagick's import) or a BMP screenshot a run writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tavro_test {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first

    const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// A binary PPM as ImageMagick writes it; empty when the file is not one.
RgbPicture ReadPpm(const std::filesystem::path& path);

// A 24- or 32-bit BMP, either row order; empty when the file is not one.
RgbPicture ReadBmp(const std::filesystem::path& path);

// The mean of each channel over the region [left, right) x [top, bottom), as linear light; zeros when the
// region leaves the picture.
std::array<double, 3> LinearMean(const RgbPicture& picture, int left, int top, int right, int bottom);

}  // namespace tavro_test
