#pragma once

#include <cstdint>
#include <set>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"
#include "fast/backends/vulkan_pica/pica_device_pipeline_record.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_inventory.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"

namespace Fast {

// What a prewarm pass made, found made already, or skipped.
struct VulkanPicaPrewarmCounters {
    std::uint64_t created = 0;
    std::uint64_t reused = 0;
    std::uint64_t skipped = 0;
};

// The native PICA pipelines: one record per pipeline identity (its plain Vulkan pipeline and the id
// under which the render-interface bridge would own one), the inventory a run records for a later
// start's manifest, the prewarm state and the bridge itself.
class VulkanPicaPipelineTables {
public:
    // Starts the bridge over the interop context with the stored kit pipeline cache; a bridge that does
    // not start stays unavailable and owns no pipeline.
    void StartBridge(Tavro::NriInteropContext& interop, VkPhysicalDevice physicalDevice, bool librariesExplicit,
                     bool librariesEnabled);
    // Stores the bridge's kit pipeline cache (dropped over the limit); never fails the caller.
    void StoreBridgeCache(VkPhysicalDevice physicalDevice);

    Renderer3ds::PicaDevicePipelineRecordTable mNativePicaPipelineRecords;
    std::uint64_t mNextNativePicaPipelineId = 1;
    Tavro::PicaGraphicsPipelineInventory mNativePicaPipelineInventory;
    Tavro::PicaGraphicsPipelineManifest mNativePicaPipelineManifest;
    bool mNativePicaPrewarmEnabled = false;
    std::set<std::uint64_t> mNativePicaPrewarmedProfiles;
    VulkanPicaPrewarmCounters mNativePicaPrewarm;
    // Started by Init over the interop context with the stored kit pipeline cache, shut down before the
    // device goes; a bridge that does not start stays unavailable and owns no pipeline.
    Tavro::NriPicaPipelineBridge mNriPicaPipelineBridge;
    // The layouts every native pipeline and draw set is made against.
    VkDescriptorSetLayout mNativePicaDescriptorSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mNativePicaPipelineLayout = VK_NULL_HANDLE;
};

}  // namespace Fast
