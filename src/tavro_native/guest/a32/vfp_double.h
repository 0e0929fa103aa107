/*
 * Declares the check and the executor for instruction words, and the arithmetic beneath them,
 * which works on binary64 bit patterns and returns its flags instead of storing them.
 */
#pragma once

// Double-precision VFP data processing on d0-d15 (the pairs s2n low, s2n+1 high).

#include <cstdint>

#include "tavro_native/guest/a32/vfp_softfloat.h"
#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {

bool VfpBinary64Supported(std::uint32_t raw);
// A refused word changes no register but r15, which is set to pc.
ExecutionResult ExecuteVfpBinary64(std::uint32_t raw, std::uint32_t pc, GuestState& state);

FloatResult F64Mul(std::uint64_t a, std::uint64_t b, const Control& control);
FloatResult F64Add(std::uint64_t a, std::uint64_t b, const Control& control);
FloatResult F64Sqrt(std::uint64_t a, const Control& control);
FloatResult F64FromSigned(std::uint32_t value, const Control& control);
FloatResult F64FromF32(std::uint32_t value, const Control& control);
// The binary32 pattern is in the low 32 bits of the result's value.
FloatResult F32FromF64(std::uint64_t value, const Control& control);
FloatResult F64ToInteger(std::uint64_t value, bool isSigned, const Control& control);
FloatResult F64Compare(std::uint64_t a, std::uint64_t b, bool signalQuietNaN);

}  // namespace tavro::recomp::a32
