/*
 * Plain 8-bit colour values, with and without alpha, that compare equal only when every channel
 * matches.
 */
#pragma once

#include <cstdint>

struct Color_RGBA8 {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;

    bool operator==(const Color_RGBA8&) const = default;
};

struct Color_RGB8 {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;

    bool operator==(const Color_RGB8&) const = default;
};
