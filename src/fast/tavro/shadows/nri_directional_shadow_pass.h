#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fast/pica/pica_directional_shadow_history_state.h"
#include "fast/pica/point_shadow_atlas.h"
#include "fast/records/virtual_shadow_page_statistics.h"
#include "fast/tavro/interop/vulkan_handles.h"

struct VkSampler_T;

namespace Fast::Tavro {

class NriInteropContext;
class NativeSceneView;
class EffectPassBarrierExecution;
struct EffectPassBarrierPlan;
struct NriDirectionalShadowExecuteDesc;
struct NriPointShadowExecuteDesc;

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
    std::array<Renderer3ds::PointShadowSlot, Renderer3ds::kPointShadowMaxSlots> slots{};
    float range = 0.0f;
    float strength = 0.0f;
    std::uint64_t renderedFrame = 0;
};

// The counters of the last point-shadow execution.
struct NriPointShadowTelemetry {
    std::uint32_t candidateLights = 0;
    std::uint32_t validSlots = 0;
    std::uint32_t renderedSlots = 0;
    std::uint32_t casterDraws = 0;
    std::uint32_t alphaCasterDraws = 0;
};

// What the last map execution chose as its light and how many pages it touched.
struct DirectionalShadowLightTelemetry {
    std::array<float, 3> direction{};
    std::uint32_t candidateCount = 0;
    std::uint32_t clusterCount = 0;
    float geometryWeight = 0.0f;
    Renderer3ds::VirtualShadowPageStatistics pages;
    std::uint32_t pageUpdates = 0;
    std::uint64_t atlasBytes = 0;
};

struct DirectionalShadowKeyframeTelemetry {
    std::uint32_t displayedLayouts = 0;
    float weight = 1.0f;
    std::uint32_t constructionPages = 0;
    std::uint32_t constructionBudget = 0;
    std::uint32_t pendingPages = 0;
    bool unboundedConstruction = false;
    bool cut = false;
    bool rotation = false;
    std::array<float, 3> direction{};
    float lagDegrees = 0.0f;
};

// Owns every GPU object of the shadows on the interop context: per-target directional histories (an atlas
// and three keyframe slot textures each), the caster layout, the receiver sampler and the per-frame
// descriptor arenas; per-target point-shadow atlases; the contact-shadow layout, sampler and compute
// pipelines where the device allows them. Render thread only.
class NriDirectionalShadowPass {
public:
    struct Impl;

    NriDirectionalShadowPass();
    ~NriDirectionalShadowPass();
    NriDirectionalShadowPass(const NriDirectionalShadowPass&) = delete;
    NriDirectionalShadowPass& operator=(const NriDirectionalShadowPass&) = delete;

    // Starts with Shutdown; false with a reason when the pass cannot run.
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // Waits for the device to be idle, then releases everything.
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;

    // Renders and publishes the target's directional shadow for the frame; false (telemetry tells how far it
    // got) leaves the previous published state unless the target's history was already being rebuilt.
    bool ExecuteMap(const NriDirectionalShadowExecuteDesc& desc, const NativeSceneView& view,
                    const EffectPassBarrierPlan& plan);
    // Renders the rows of the target's point-shadow atlas whose light or casters changed.
    bool ExecutePointMaps(const NriPointShadowExecuteDesc& desc, const NativeSceneView& view,
                          const EffectPassBarrierPlan& plan);
    NriDirectionalShadowHistorySnapshot FindLatestHistory(std::uint64_t surfaceNamespace, std::uint32_t surfaceValue,
                                                          std::uint64_t frameId) const;
    NriPointShadowHistorySnapshot FindLatestPointHistory(std::uint64_t targetIdentity, std::uint32_t targetId,
                                                         std::uint64_t frameId) const;
    // Drops what receivers see (directional and point); the images stay.
    void InvalidateHistory();
    // Waits for the device, then destroys every owned image.
    void InvalidateScreenResources();

    bool LastExecutionUsedNativeLight() const;
    std::uint32_t LastCasterCount() const;
    std::uint32_t LastAlphaCasterCount() const;
    const DirectionalShadowLightTelemetry& LastLightTelemetry() const;
    const DirectionalShadowKeyframeTelemetry& LastKeyframeTelemetry() const;
    std::uint8_t LastExecutionStage() const;
    const NriPointShadowTelemetry& LastPointTelemetry() const;
    const EffectPassBarrierExecution& LastShadowMapBarrierExecution() const;

private:
    friend struct NriDirectionalShadowPassAccess;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
