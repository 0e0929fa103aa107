#pragma once

#include <cstdint>
#include <string>

#include "fast/pica/pica_directional_shadow_history_state.h"
#include "fast/tavro/interop/vulkan_handles.h"

struct VkSampler_T;

namespace Fast::Tavro {

class NriInteropContext;

// The directional shadow history a receiver binds; empty (null handles) when there is none.
struct NriDirectionalShadowHistorySnapshot {
    VkImage_T* atlasImage = nullptr;
    VkImageView_T* atlasView = nullptr;
    VkSampler_T* sampler = nullptr;
    std::uint32_t atlasFormat = 126;  // VK_FORMAT_D32_SFLOAT
    // The history's state; its contact flag only when it belongs to the requested frame.
    PicaDirectionalShadowHistoryState state;
    VkImage_T* contactMaskImage = nullptr;
    std::uint32_t contactMaskWidth = 0;
    std::uint32_t contactMaskHeight = 0;
    VkImageView_T* currentKeyframeView = nullptr;
    VkImageView_T* previousKeyframeView = nullptr;
};

// The point-shadow atlas of one target; empty (null image) when there is none.
struct NriPointShadowHistorySnapshot {
    VkImage_T* image = nullptr;
    std::uint32_t format = 126;  // VK_FORMAT_D32_SFLOAT
    std::uint32_t faceSize = 0;
    std::uint32_t tileSize = 0;
    std::uint32_t slotCount = 0;
    std::uint32_t atlasWidth = 0;
    std::uint32_t atlasHeight = 0;
    float range = 0.0f;
    float strength = 0.0f;
    std::uint64_t renderedFrame = 0;
};

// Directional, point-light and contact shadows on the interop context. Not built in this version:
// never available, and no history is ever found.
class NriDirectionalShadowPass {
public:
    NriDirectionalShadowPass();
    NriDirectionalShadowPass(const NriDirectionalShadowPass&) = delete;
    NriDirectionalShadowPass& operator=(const NriDirectionalShadowPass&) = delete;

    // The context's reason when it cannot run, else "not built in this version".
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    void Shutdown() {}
    void InvalidateHistory() {}

    bool Available() const { return false; }
    const std::string& UnavailableReason() const { return reason_; }
    NriDirectionalShadowHistorySnapshot FindLatestHistory(std::uint64_t surfaceNamespace, std::uint32_t surfaceValue,
                                                          std::uint64_t frameId) const;
    NriPointShadowHistorySnapshot FindLatestPointHistory(std::uint64_t targetIdentity, std::uint32_t targetId,
                                                         std::uint64_t frameId) const;

private:
    std::string reason_;
};

}  // namespace Fast::Tavro
