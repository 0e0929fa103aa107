#pragma once

#include <array>
#include <cstddef>

#include "fast/tavro/diagnostics/gpu_profile_scope.h"

namespace Fast::Tavro {

// Which scopes of one frame slot have their begin (open) or both timestamps (written) this frame.
// Each scope is timed at most once per frame; refused calls change nothing.
struct GpuProfileFramePlan {
    std::array<bool, kGpuProfileScopeCount> open{};
    std::array<bool, kGpuProfileScopeCount> written{};

    static constexpr std::size_t Index(GpuProfileScope scope) { return static_cast<std::size_t>(scope); }

    // True when the caller should write the begin timestamp.
    bool Begin(GpuProfileScope scope);
    // True when the caller should write the end timestamp.
    bool End(GpuProfileScope scope);
    void Reset();
    bool Open(GpuProfileScope scope) const;
    bool Written(GpuProfileScope scope) const;
};

}  // namespace Fast::Tavro
