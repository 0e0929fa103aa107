#pragma once

#include <cstdint>
#include <functional>

#include "fast/tavro/effects/portable/extension_pass_schedule.h"
#include "fast/tavro/settings/directional_shadow_settings.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Tavro {

// One directional shadow map execution for one render target, filled by the backend's hook.
struct NriDirectionalShadowExecuteDesc {
    std::uint32_t frameSlot = 0;  // its lowest bit selects the frame descriptors
    std::uint64_t frameId = 0;
    std::uint64_t surfaceNamespace = 0;
    std::uint32_t surfaceValue = 0;
    Renderer::ExtensionPassAuthorization authorization;
    Renderer::ExtensionSurfaceIdentity surface;
    DirectionalShadowSettings settings;
    Renderer3ds::PicaEnvironmentDirectionalLight keyLight;  // valid when environmentEnabled
    bool environmentEnabled = false;
    float nativeDirectStrength = 1.0f;
    const Renderer3ds::PicaEnvironmentLighting* environment = nullptr;  // null unless enabled
    std::uint32_t sceneDepthWidth = 0;
    std::uint32_t sceneDepthHeight = 0;
    std::uint64_t temporalSampleIndex = 0;
    std::function<void(const char*)> profileMark;
};

// The environment's members of the descriptor: a disabled environment leaves the key light unfilled,
// a direct strength of 1.0 and no environment.
void FillDirectionalShadowEnvironment(NriDirectionalShadowExecuteDesc& desc,
                                      const Renderer3ds::PicaEnvironmentLighting& environment);

}  // namespace Fast::Tavro
