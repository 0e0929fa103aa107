#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct EffectsSettings;
struct TemporalViewState;

// The motion input of MXAO's temporal filter; formats are VkFormat values.
struct MxaoMotionInput {
    VkImage_T* image = nullptr;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct MxaoTemporalFrame {
    const TemporalViewState* view = nullptr;
    std::uint64_t frameSerial = 0;
};

// MXAO ambient occlusion through the outside ambient-occlusion module. Not built in this version: never available, and
// every operation that would record work refuses.
class MxaoPass : public UnbuiltPostEffectPass {
public:
    MxaoPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat,
                   VkImage_T* normals, std::uint32_t normalFormat, VkImage_T* auxiliary, const MxaoMotionInput* motion);
    bool Execute(std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                 const EffectsSettings& settings, const EffectPassBarrierPlan& plan, PicaSurfaceCoordinates coordinates,
                 const MxaoTemporalFrame* temporal);
};

}  // namespace Fast::Tavro
