#pragma once

// Pictures the fixture-title tests judge: the program's window as the player sees it (read back from the
// X server) and the BMP screenshots a run writes, as rows of 8-bit red, green and blue.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace picture_run {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// A binary PPM as ImageMagick writes it; empty when the file is not one.
Picture ReadPpm(const std::filesystem::path& path);

// A 24- or 32-bit BMP, either row order; empty when the file is not one.
Picture ReadBmp(const std::filesystem::path& path);

// The X window as shown now, through the file (ImageMagick's import); empty when it cannot be read.
Picture CaptureWindow(const std::string& window, const std::filesystem::path& file);

// The mean of each channel over the region [left, right) x [top, bottom), as linear light; zeros when the
// region leaves the picture.
std::array<double, 3> LinearMean(const Picture& picture, int left, int top, int right, int bottom);

}  // namespace picture_run
