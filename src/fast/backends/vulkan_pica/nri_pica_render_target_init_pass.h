#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_render_target_images.h"

namespace Fast::Tavro {

class NriInteropContext;

struct NriPicaRenderTargetInitDesc {
    std::uint32_t frame_slot = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    std::uint8_t guide_bits = 0;
    NriPicaRenderTargetImages images;
};

// Gives the images of a new render target their initial contents on the frame's NRI command buffer:
// attachments by clearing rendering scopes, the shadow storage by a storage clear. Never throws.
class NriPicaRenderTargetInitPass {
public:
    NriPicaRenderTargetInitPass();
    ~NriPicaRenderTargetInitPass();
    NriPicaRenderTargetInitPass(const NriPicaRenderTargetInitPass&) = delete;
    NriPicaRenderTargetInitPass& operator=(const NriPicaRenderTargetInitPass&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    bool Execute(const NriPicaRenderTargetInitDesc& desc);
    std::uint32_t LastBarrierCount() const;
    std::uint32_t LastClearedImageCount() const;
    const std::string& UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

bool ValidateNriPicaRenderTargetInitDesc(const NriPicaRenderTargetInitDesc& desc);

}  // namespace Fast::Tavro
