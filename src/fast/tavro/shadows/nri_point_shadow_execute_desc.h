#pragma once

#include <cstdint>

#include "fast/tavro/effects/portable/extension_pass_schedule.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Tavro {

// One point-shadow execution for one render target, filled by the backend's hook.
struct NriPointShadowExecuteDesc {
    std::uint32_t frameSlot = 0;  // its lowest bit selects the frame descriptors
    std::uint64_t frameId = 0;
    std::uint64_t targetIdentity = 0;
    std::uint32_t targetId = 0;
    Renderer::ExtensionPassAuthorization authorization;
    Renderer::ExtensionSurfaceIdentity surface;
    // The point-shadow settings: mode 1 cube maps, else off.
    std::uint8_t mode = 0;
    std::uint32_t resolution = 512;
    std::uint8_t maxLights = 4;
    float range = 1.0f;
    float strength = 1.0f;
    Renderer3ds::PicaEnvironmentLighting environment;
};

}  // namespace Fast::Tavro
