#pragma once

#include <cstdint>

// Number formats of PICA200 register fields.
namespace Fast::Tavro {

// 20-bit float: sign bit 19, exponent bits 12-18 (bias 63), mantissa bits 0-11. Exponent 0 is read as
// mantissa x 2^-74; exponent 127 is infinity or NaN.
float DecodePicaFloat20(std::uint32_t bits);

// IEEE 754 binary16 with denormals, infinity and NaN.
float DecodePicaBinary16(std::uint16_t bits);

// The procedural-texture half float: no denormals (exponent 0 is read as if normal), infinity and NaN
// kept; only a zero magnitude gives a (signed) zero.
float DecodePicaProcTexFloat16(std::uint16_t bits);

// A 13-bit two's-complement field divided by 2047.
float DecodePicaSigned13(std::uint32_t bits);

// An 8-bit field divided by 255.
float DecodePicaUnorm8(std::uint32_t bits);

}  // namespace Fast::Tavro
