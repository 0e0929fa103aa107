#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/upscaler_types.h"

namespace Fast::Tavro {

class RendererValidationTelemetry;

// The NRI device over the renderer's own Vulkan device: wrappers of the renderer's images, buffers and
// frame command buffers, images of its own for passes, barriers in the program's state vocabulary and
// the upscalers. Every operation reports failure by its result and never throws; one thread (the one
// recording the frame) uses it.
class NriInteropContext {
public:
    NriInteropContext();
    ~NriInteropContext();
    NriInteropContext(const NriInteropContext&) = delete;
    NriInteropContext& operator=(const NriInteropContext&) = delete;

    // `surfaceExtensions` are the surface instance extensions the renderer enabled (none when headless).
    bool Initialize(VkInstance_T* instance, VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    std::uint32_t graphicsQueueFamily, bool synchronization2, bool dynamicRendering, bool enableNis,
                    bool enableFsr, bool surfaceCapabilities2, RendererValidationTelemetry* telemetry,
                    bool pipelineLibraries, std::span<const char* const> surfaceExtensions = {});
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;
    bool DynamicRenderingAvailable() const;

    bool WrapFrameCommandBuffer(std::uint32_t frameSlot, VkCommandBuffer_T* commandBuffer);
    bool WrapTexture(VkImage_T* image, std::uint32_t format, std::uint32_t imageType, std::uint32_t usage,
                     std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t layers,
                     std::uint32_t samples);
    bool WrapBuffer(VkBuffer_T* buffer, std::uint64_t size, void* mappedMemory);

    bool CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& out);
    // Sampled usage, plus storage when asked; one layer, one sample.
    bool CreateOwnedTexture2D(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                              NriOwnedTexture2D& out, std::uint32_t mips = 1, bool storage = false);
    bool OwnsTexture(VkImage_T* image) const;
    std::uint64_t TextureGeneration(VkImage_T* image) const;
    void DestroyOwnedTexture(VkImage_T* image);
    // Zero without a device.
    NriDeviceMemory DeviceMemory() const;
    void ForgetTexture(VkImage_T* image);
    void ForgetBuffer(VkBuffer_T* buffer);

    // Run before destroying GPU objects that recorded or in-flight work may still use.
    void SetRecordedWorkBoundary(std::function<bool()> boundary);
    bool CompleteRecordedWork();
    // A device-wide wait. The renderer installs its own, which keeps its present worker off the device's
    // queues meanwhile; without one, vkDeviceWaitIdle on the context's device (true without a device).
    void SetDeviceIdleWait(std::function<bool()> wait);
    bool WaitForDeviceIdle();

    bool NisAvailable() const;
    const std::string& NisUnavailableReason() const;
    bool DispatchNis(std::uint32_t frameSlot, VkImage_T* input, std::uint32_t inputFormat, std::uint32_t inputWidth,
                     std::uint32_t inputHeight, VkImage_T* output, std::uint32_t outputFormat,
                     std::uint32_t outputWidth, std::uint32_t outputHeight, UpscalerQuality quality,
                     float sharpness, SceneColorEncoding encoding);
    bool FsrAvailable() const;
    const std::string& FsrUnavailableReason() const;
    bool DispatchFsr(const NriTemporalUpscaleDispatchDesc& desc);
    bool DlssAvailable() const;
    const std::string& DlssUnavailableReason() const;
    bool PrepareDlss(std::uint32_t frameSlot, const NriDlssFeatureKey& key);
    bool EnsureDlssFeature(std::uint32_t frameSlot, const NriDlssFeatureKey& key);
    bool DispatchDlss(const NriTemporalUpscaleDispatchDesc& desc);
    std::vector<NriDlssFeatureKey> DlssFeatures() const;
    std::uint64_t DlssFeatureGeneration() const;

    struct Impl;

private:
    friend struct NriInteropAccess;
    std::unique_ptr<Impl> impl_;

public:
    // Configured by the Vulkan core; every pass obtains its SPIR-V here.
    Renderer::CachedPassShaderCompiler shaderCompiler;
};

}  // namespace Fast::Tavro
