#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <string>

#include "fast/nri/nri.h"

namespace Fast::Renderer3ds {

// What the PICA pipeline bridge needs of the NRI layer, so that the bridge does not depend on the interop
// context. The order of the operations is fixed: do not insert or reorder.
class NriPicaInterop {
public:
    virtual ~NriPicaInterop();

    virtual bool Available() const = 0;
    virtual const std::string& UnavailableReason() const = 0;
    // Wraps once; later calls for the same buffer succeed at once.
    virtual bool WrapBuffer(VkBuffer buffer, std::uint64_t size, std::uint8_t* mapped) = 0;
    // One array layer and one sample.
    virtual bool WrapTexture(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage,
                             std::uint32_t width, std::uint32_t height, std::uint32_t mips) = 0;
    virtual nri::Device* Device() = 0;
    virtual const nri::CoreInterface* Core() = 0;
    virtual nri::CommandBuffer* CommandBuffer(std::uint32_t frameSlot) = 0;
    virtual nri::Descriptor* TextureView(VkImage image, bool storage) = 0;
    virtual nri::Buffer* Buffer(VkBuffer buffer) = 0;
    virtual nri::Pipeline* WrapGraphicsPipeline(VkPipeline pipeline) = 0;
    virtual void DestroyPipelineWrapper(nri::Pipeline* pipeline) = 0;
    virtual bool CmdSetPipeline(std::uint32_t frameSlot, nri::Pipeline* pipeline) = 0;
};

}  // namespace Fast::Renderer3ds
