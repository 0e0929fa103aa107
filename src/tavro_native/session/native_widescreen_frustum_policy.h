#pragma once

// The observer's last step: at the title's frustum entry the four side planes in s0 to s3 are
// widened (or heightened) for the window's aspect, so the guest builds the wider projection itself;
// orthographic calls are only counted. Every projection call site is kept for the run summary.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"

namespace TavroA32Window {

struct NativeWidescreenProjectionState;

inline constexpr std::uint32_t kNativeFrustumPc = 0x2FDE9C;
inline constexpr std::uint32_t kNativeOrthographicPc = 0x300AA8;

void ApplyNativeWidescreenFrustumPolicy(NativeWidescreenProjectionState& observer, std::uint32_t pc,
                                        tavro::recomp::a32::GuestState& state);

}  // namespace TavroA32Window
