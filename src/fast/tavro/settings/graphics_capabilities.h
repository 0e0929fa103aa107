#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "fast/tavro/settings/anti_aliasing_settings.h"

namespace Fast::Tavro {

// What the renderer reports it can do. Values 5 to 12 carry no capability.
enum class GraphicsCapability : std::uint8_t {
    NriInterop = 0,
    NriDirectionalShadows = 1,
    SampledColor = 2,
    SampledDepth = 3,
    ViewMetadata = 4,
    NormalGuides = 13,
    MaterialGuides = 14,
    Msaa2x = 15,
    Msaa4x = 16,
    Msaa8x = 17,
    MsaaDepthResolve = 18,
    MotionVectors = 19,
    LinearSceneColor = 20,
    TemporalAa = 21,
    Smaa1x = 22,
    FidelityFxSssr = 23,
    Cacao = 24,
    UpscalerNis = 25,
    UpscalerFsr = 26,
    UpscalerXess = 27,
    UpscalerDlss = 28,
    VSyncOff = 29,
    ExclusiveFullscreen = 30,
    SurfaceLighting = 31,
    GlobalIllumination = 32,
    Mxao = 33,
    ScreenSpaceGlobalIllumination = 34,
};

inline constexpr unsigned kGraphicsCapabilityCount = 35;

// The capability that gates an upscaler provider: UpscalerNis + provider, UpscalerNis out of range.
GraphicsCapability UpscalerGraphicsCapability(UpscalerProvider provider);

// The capability that gates an MSAA sample count: Msaa2x below 4, Msaa4x below 8, else Msaa8x.
// Every count is also gated by MsaaDepthResolve.
GraphicsCapability MsaaGraphicsCapability(std::uint8_t samples);

struct GraphicsCapabilityState {
    bool available = false;
    std::string reason;  // why it cannot be used, as shown to the user; may be empty
};

// Capability id to state, one entry per published id. A plain value without a lock: the published
// map lives in the settings runtime, and every reader works on its own copy.
class GraphicsCapabilities {
public:
    // The answer for an id that was never published.
    static const GraphicsCapabilityState kUnavailable;

    // Every id 0 to 34 available with an empty reason: for judging settings without a renderer.
    static GraphicsCapabilities AllAvailable();

    // Inserts the entry, or replaces flag and reason of the existing one.
    void Set(GraphicsCapability id, bool available, std::string reason);
    bool Has(GraphicsCapability id) const;
    // The reference stays valid while the map lives: entries are never removed and do not move.
    const GraphicsCapabilityState& Get(GraphicsCapability id) const;

private:
    std::unordered_map<GraphicsCapability, GraphicsCapabilityState> entries_;
};

}  // namespace Fast::Tavro
