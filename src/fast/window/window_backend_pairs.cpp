/*
 * Keeps a process-wide table of makers by backend id; each MakeWindowBackendPair call looks the id
 * up and runs its maker anew.
 */
#include "fast/window/window_backend_pairs.h"

#include <map>
#include <utility>

#include "fast/gfx_window_backend.h"
#include "fast/rendering/gfx_rendering_api.h"

namespace Fast {

namespace {

std::map<int32_t, WindowBackendPairMaker>& Makers() {
    // Built on first use, so a maker registered during static initialisation finds the map ready.
    static std::map<int32_t, WindowBackendPairMaker> makers;
    return makers;
}

}  // namespace

void RegisterWindowBackendPair(int32_t id, WindowBackendPairMaker maker) { Makers()[id] = std::move(maker); }

WindowBackendPair MakeWindowBackendPair(int32_t id) {
    const auto found = Makers().find(id);
    if (found == Makers().end() || !found->second) return {};
    return found->second();
}

}  // namespace Fast
