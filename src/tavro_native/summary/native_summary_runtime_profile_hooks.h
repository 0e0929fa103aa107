#pragma once

// The "a32_runtime_profile" keys of the top-screen side: the six guest-hook runtimes' counters, the
// block-entry observer's pause routing with the last pause-menu state it read, the dispatch state's
// pause-route, temporal and camera state, and its source-port, item dispatch and candidate counters.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeCandidateDispatchState;
struct NativeWidescreenProjectionState;

inline constexpr std::size_t kSummaryRuntimeProfileHookKeyCount = 104;

// Adds the 104 keys to `section`; a state not given counts nothing (the last pause inputs null).
void AddSummaryRuntimeProfileHookKeys(nlohmann::json& section, const NativeCandidateDispatchState* dispatch,
                                      const NativeWidescreenProjectionState* observer);

// Sampled nanoseconds as estimated seconds: (N << 6) wrapping in 64 bits, times 1e-9.
double SummaryCandidateEstimatedSeconds(std::uint64_t sampledNanoseconds);

}  // namespace TavroA32Window
