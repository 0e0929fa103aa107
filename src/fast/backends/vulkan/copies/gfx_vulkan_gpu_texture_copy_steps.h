#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// Bytes per texel of a PICA colour format as the copy path sizes surfaces.
inline std::uint32_t PicaCopyColorBytesPerTexel(std::uint8_t format) {
    return format == 0 ? 4u : format == 1 ? 3u : 2u;
}

// The GPU texture copies' own steps over the backend's state: the frame split around a copy, the two completion paths
// and the texture path's copy branch.
struct VulkanGpuTextureCopySteps {
    using GpuTextureCopyDerivation = GfxRenderingAPIVulkan::GpuTextureCopyDerivation;
    using GpuTextureCopyFallback = GfxRenderingAPIVulkan::GpuTextureCopyFallback;
    using GpuTextureCopySurface = GfxRenderingAPIVulkan::GpuTextureCopySurface;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;
    using NativePicaTextureKey = GfxRenderingAPIVulkan::NativePicaTextureKey;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // The two halves of a frame split; `kind` names the split in the failure messages.
    static void SubmitGpuTextureCopyPrefix(GfxRenderingAPIVulkan& r, const char* kind);
    static void ContinueGpuTextureCopyFrame(const VulkanFrameRecording& frame, Tavro::NriInteropContext& interop,
                                            const char* kind);
    // The two completion paths of a guest-visible copy; they throw with the copy's message.
    static bool RegisterLazyGpuTextureCopy(GfxRenderingAPIVulkan& r, const GpuTextureCopySurface& published,
                                           NativePicaRenderTarget& target);
    static void WriteBackGpuTextureCopy(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDisplayTransferView& view,
                                        NativePicaRenderTarget& target, const GpuTextureCopySurface& surface);
    // The texture path's copy branch: null with the message in `error`.
    static TextureRecord* CreateGpuDerivedNativePicaTexture(GfxRenderingAPIVulkan& r,
                                                            const Renderer3ds::PicaTextureView& view, std::uint64_t ns,
                                                            NativePicaTextureKey key, const std::uint64_t* contentHash,
                                                            std::string* error);
};

}  // namespace Fast
