#pragma once

// The context's private state, shared by the units that implement its operations.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/dlss_module.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/upscaler_instances.h"

namespace Fast::Tavro {

struct NriTextureRecord {
    nri::Texture* texture = nullptr;
    nri::Format format = nri::Format::UNKNOWN;
    nri::Descriptor* sampledView = nullptr;
    nri::Descriptor* storageView = nullptr;
    nri::Descriptor* colorAttachmentView = nullptr;
    nri::Descriptor* depthAttachmentView = nullptr;
    std::vector<nri::Descriptor*> extraViews;  // mip-range views
    bool owned = false;
    std::uint64_t generation = 0;
};

enum class NriRecordView { Sampled, Storage, ColorAttachment, DepthAttachment };

struct NriInteropContext::Impl {
    std::string unavailableReason = "NRI support was not compiled into this build";
    RendererValidationTelemetry* telemetry = nullptr;
    VkDevice vkDevice = VK_NULL_HANDLE;
    std::function<bool()> recordedWorkBoundary;
    std::function<bool()> deviceIdleWait;
    nri::Device* device = nullptr;
    nri::CoreInterface core{};
    nri::WrapperVKInterface wrapper{};

    std::string nisReason = "NRI NIS support is unavailable";
    std::string fsrReason = "NRI FSR support is unavailable";
    const DlssModuleInterface* dlssModule = nullptr;
    void* dlssContext = nullptr;
    UpscalerInstances<void*> dlssFeatures;
    std::uint64_t dlssEvaluatedFrame = 0;  // of the last evaluation the module accepted
    std::string dlssReason = "the DLSS module is unavailable";

    bool dynamicRendering = false;
    nri::PipelineCache* lentPipelineCache = nullptr;
    std::unordered_map<std::uint32_t, nri::CommandBuffer*> frameCommandBuffers;
    std::unordered_map<std::uint32_t, std::uint64_t> frameSerials;  // frame command buffers wrapped per slot
    std::unordered_map<VkImage, NriTextureRecord> textures;
    std::uint64_t nextTextureGeneration = 1;
    std::unordered_map<VkBuffer, nri::Buffer*> buffers;

    bool Ready() const { return device != nullptr && unavailableReason.empty(); }
    nri::CommandBuffer* FrameCommandBuffer(std::uint32_t frameSlot) const;
    NriTextureRecord* Record(VkImage image);
    // The record's cached single-mip, single-layer view of that kind, created on first request.
    nri::Descriptor* View(NriTextureRecord& record, NriRecordView kind);
    void DestroyViews(NriTextureRecord& record);
    // Runs the recorded-work boundary, else waits for the device to go idle.
    bool DrainGpu();
    bool WaitForDeviceIdle();

    void InitializeDlss(VkInstance instance, VkPhysicalDevice physicalDevice);
    void ShutdownUpscalers();
};

// Writes the NRI message to the log, standard error (errors) and the telemetry; never stops execution.
void NriValidationMessage(nri::Message type, const char* file, std::uint32_t line, const char* message,
                          void* userArg);

}  // namespace Fast::Tavro
