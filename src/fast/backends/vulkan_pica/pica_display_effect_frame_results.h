#pragma once

#include <cstdint>

#include "fast/tavro/interop/scene_surface_registry.h"

namespace Fast::Renderer3ds {

// A published effect surface; the key outlives frame starts so that a replaced surface can be retired.
struct DisplayEffectSurfaceKey {
    Tavro::SceneSurfaceKey key;
    bool valid = false;

    // Retires the surface when one is published and forgets the key.
    void Retire(Tavro::SceneSurfaceRegistry& registry);
};

// What the display graph's passes produced this frame, so that a later display transfer of the same frame
// reuses it. Records are keyed by the transfer's namespace and output address unless they say otherwise.
struct DisplayEffectFrameResults {
    struct Output {
        bool ranThisFrame = false;
        bool outputValid = false;
        std::uint64_t nameSpace = 0;
        std::uint32_t address = 0;
    };
    struct Reflections {
        DisplayEffectSurfaceKey surface;  // kind 6
        bool producedThisFrame = false;
        std::uint8_t provider = 0;
        std::uint8_t outputEncoding = 0;
    };
    struct WorkingColor {
        DisplayEffectSurfaceKey surface;  // kind 8, or 15 on the copy path
        bool producedThisFrame = false;
    };
    struct Upscaler {
        bool producedThisFrame = false;
        std::uint8_t provider = 0;
        std::uint8_t outputEncoding = 0;
        bool compositeWasSource = false;
        std::uint64_t nameSpace = 0;
        std::uint32_t outputAddress = 0;
        std::uint32_t outputWidth = 0;
        std::uint32_t outputHeight = 0;
    };
    struct TemporalAa {
        DisplayEffectSurfaceKey surface;  // kind 10
        bool history = false;
        bool producedThisFrame = false;
        std::uint8_t outputEncoding = 0;
        bool compositeWasSource = false;
        // Host frames that showed a repeated picture's result again instead of resolving; never reset. They
        // do not count as frames of the pass's history.
        std::uint64_t repeatedFrames = 0;
    };
    struct Composite {
        DisplayEffectSurfaceKey surface;  // kind 9, or 14 on the copy path
        bool producedThisFrame = false;
        std::uint8_t outputEncoding = 0;
    };
    struct Smaa {
        bool producedThisFrame = false;
        bool compositeWasSource = false;
        std::uint8_t outputEncoding = 0;
        std::uint64_t nameSpace = 0;
        std::uint32_t outputAddress = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    Output ambientOcclusion;
    Output hiZ;
    Reflections reflections;
    DisplayEffectSurfaceKey motionVectors;  // kind 7
    WorkingColor workingColor;
    Upscaler upscaler;
    TemporalAa temporalAa;
    Composite composite;
    Smaa smaa;
    bool uiOverlayComposedThisFrame = false;

    // Clears what lasts one frame; surface keys and output-valid flags stay.
    void BeginFrame();
    // Whether this frame's anti-aliasing results, if any, belong to the target at (namespace, colour address):
    // a copy of that target may then run its own anti-aliasing.
    bool AntiAliasingBelongsTo(std::uint64_t nameSpace, std::uint32_t colorAddress) const;
};

inline constexpr std::uint8_t kDisplayEffectTemporalAaSurfaceKind = 10;

}  // namespace Fast::Renderer3ds
