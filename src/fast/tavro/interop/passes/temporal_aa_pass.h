#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// Temporal anti-aliasing with its two history images. Not built in this version: never available, and every
// operation that would record work refuses.
class TemporalAaPass : public UnbuiltPostEffectPass {
public:
    TemporalAaPass();

    bool Configure(std::uint32_t width, std::uint32_t height);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameNumber, VkImage_T* color,
                 std::uint32_t colorFormat, VkImage_T* motion, std::uint32_t motionFormat, std::uint32_t motionWidth,
                 std::uint32_t motionHeight, bool historyAllowed, float historyWeight, float clampExpansion,
                 float sharpness, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
    void ResetHistory();
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    bool HistoryUsedLastExecute() const;
    bool HistoryOwnedByNri() const;
};

}  // namespace Fast::Tavro
