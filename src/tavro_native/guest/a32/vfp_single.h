#pragma once

// Single-precision VFP data processing and the public single-precision arithmetic that hand-compiled
// routines call directly. Public operations take the guest FPSCR and return the result in bits 0-31
// and the exception flags (FPSCR cumulative-flag layout, masked to 0x9F) in bits 32-39.

#include <cstdint>

#include "tavro_native/guest/a32/vfp_softfloat.h"
#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {

// Single-precision words here; supported double-precision words are handed on.
ExecutionResult ExecuteVfpScalar(std::uint32_t raw, std::uint32_t pc, GuestState& state);

FloatResult F32Add(std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Sub(std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Mul(std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Div(std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Sqrt(std::uint32_t a, const Control& control);
FloatResult F32Mla(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Mls(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Nmla(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Nmls(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& control);
FloatResult F32Compare(std::uint32_t a, std::uint32_t b, bool signalQuietNaN);
FloatResult F32ToInteger(std::uint32_t value, bool isSigned, const Control& control);

std::uint64_t VfpBinary32Add(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32Subtract(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32Multiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32Divide(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32MultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32MultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32NegativeMultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                    std::uint32_t fpscr);
std::uint64_t VfpBinary32NegativeMultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                  std::uint32_t fpscr);
std::uint64_t VfpBinary32NegativeMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32SquareRoot(std::uint32_t a, std::uint32_t fpscr);
std::uint64_t VfpBinary32FromSigned(std::uint32_t value, std::uint32_t fpscr);
std::uint64_t VfpBinary32FromUnsigned(std::uint32_t value, std::uint32_t fpscr);
std::uint64_t VfpBinary32ToSigned(std::uint32_t a, std::uint32_t fpscr);
std::uint64_t VfpBinary32ToUnsigned(std::uint32_t a, std::uint32_t fpscr);
// N Z C V in bits 28-31, flags from bit 32.
std::uint64_t VfpBinary32Compare(std::uint32_t a, std::uint32_t b, bool signalQuietNaN);

// Writes the flags into the FPSCR's cumulative bits; a compare replaces N Z C V as well.
void AccumulateFlags(GuestState& state, std::uint8_t flags);
void SetCompareFlags(GuestState& state, const FloatResult& compare);

}  // namespace tavro::recomp::a32
