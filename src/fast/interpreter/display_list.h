#pragma once

#include <cstdint>

namespace Fast {

// One display-list command.
struct F3DGfx {
    std::uint64_t w0;
    std::uint64_t w1;
};
using Gfx = F3DGfx;

// A matrix as lists carry it: 16 signed integer parts, then 16 fractions in 1/65536, row by row.
struct MtxS {
    std::int16_t integer[16];
    std::uint16_t fraction[16];
};
// A matrix that replaces a listed one, row by row.
struct MtxF {
    float mf[4][4];
};

// A vertex as lists carry it. With lighting the first three colour bytes are a signed normal.
struct F3DVtx {
    std::int16_t ob[3];
    std::uint16_t flag;
    std::int16_t tc[2];
    std::uint8_t cn[4];
};
static_assert(sizeof(F3DVtx) == 16);

// A light as lists carry it: colour, colour copy, signed direction (or position for a point light,
// which a non-zero point byte marks).
struct F3DLight {
    std::uint8_t col[3];
    std::uint8_t point;
    std::uint8_t colc[3];
    std::uint8_t pad1;
    std::int8_t dir[3];
    std::uint8_t pad2;
};
static_assert(sizeof(F3DLight) == 12);

// The display-list command family. Values above 5 are possible (the load-ucode command sets any
// 24-bit value) and select no family.
enum class UcodeHandlers : std::uint32_t {
    F3d = 0,
    F3dAlternate = 1,
    F3dex = 2,
    F3dexAlternate = 3,
    F3dex2 = 4,
    S2dex = 5,
};

}  // namespace Fast
