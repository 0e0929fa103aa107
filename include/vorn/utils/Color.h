#pragma once

#include <cstdint>

struct Color_RGBA8 {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;
};

struct Color_RGB8 {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};
