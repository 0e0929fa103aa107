#pragma once

// The run summary's "a32_block_profile" (the sampled ranking of the guest blocks the run entered) and
// "widescreen_projection" (the aspect values in force at the end, the frustum and orthographic calls
// with their call sites, and the top-screen pause-page projection), from the block-entry observer.

#include <cstddef>

#include <nlohmann/json_fwd.hpp>

struct TavroNativeGameLaunch;

namespace TavroA32Window {

struct NativeWidescreenProjectionState;

inline constexpr std::size_t kSummaryBlockProfileLimit = 4096;

// More samples first, then the lower address; "total_samples" sums every sampled block.
nlohmann::json BuildSummaryBlockProfile(const TavroNativeGameLaunch& options, const NativeWidescreenProjectionState* observer);

// Moves the pause projection events into the document.
nlohmann::json BuildSummaryWidescreenProjection(NativeWidescreenProjectionState* observer);

}  // namespace TavroA32Window
