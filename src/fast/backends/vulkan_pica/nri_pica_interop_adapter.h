/*
 * Lets the pipeline bridge reach the interop context through the NriPicaInterop interface.
 * Availability and the wrapping of buffers and textures go to the context's own methods, while NRI
 * objects and pipeline calls go through the static functions of Access. The adapter holds nothing
 * but a pointer to the context, so results and failures are those of the layer below.
 */
#pragma once

#include <cstdint>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_interop.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"
#include "fast/tavro/interop/nri_interop_access.h"

namespace Fast::Tavro {

// Forwards every operation to the interop context (or its access functions) unchanged; the context
// outlives the adapter. Adds no synchronisation.
template <class Context, class Access>
class NriPicaPipelineBridge::InteropAdapterOver final : public Renderer3ds::NriPicaInterop {
public:
    explicit InteropAdapterOver(Context& context) : context_(&context) {}

    bool Available() const override { return context_->Available(); }
    const std::string& UnavailableReason() const override { return context_->UnavailableReason(); }
    bool WrapBuffer(VkBuffer buffer, std::uint64_t size, std::uint8_t* mapped) override {
        return context_->WrapBuffer(buffer, size, mapped);
    }
    bool WrapTexture(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage, std::uint32_t width,
                     std::uint32_t height, std::uint32_t mips) override {
        // The interface has no parameters for layers and samples, so both are fixed to one here;
        // format and type are cast because the context takes them as plain integers.
        return context_->WrapTexture(image, static_cast<std::uint32_t>(format), static_cast<std::uint32_t>(type),
                                     usage, width, height, mips, 1, VK_SAMPLE_COUNT_1_BIT);
    }
    nri::Device* Device() override { return Access::Device(*context_); }
    const nri::CoreInterface* Core() override { return Access::Core(*context_); }
    nri::CommandBuffer* CommandBuffer(std::uint32_t frameSlot) override {
        return Access::CommandBuffer(*context_, frameSlot);
    }
    nri::Descriptor* TextureView(VkImage image, bool storage) override {
        return Access::TextureView(*context_, image, storage);
    }
    nri::Buffer* Buffer(VkBuffer buffer) override { return Access::Buffer(*context_, buffer); }
    nri::Pipeline* WrapGraphicsPipeline(VkPipeline pipeline) override {
        return Access::WrapGraphicsPipeline(*context_, pipeline);
    }
    void DestroyPipelineWrapper(nri::Pipeline* pipeline) override {
        Access::DestroyPipelineWrapper(*context_, pipeline);
    }
    bool CmdSetPipeline(std::uint32_t frameSlot, nri::Pipeline* pipeline) override {
        return Access::CmdSetPipeline(*context_, frameSlot, pipeline);
    }

private:
    // Not owned; the adapter never deletes it.
    Context* context_;
};

// Keeps including files from instantiating this combination themselves; the one explicit
// instantiation in the matching source file supplies it.
extern template class NriPicaPipelineBridge::InteropAdapterOver<NriInteropContext, NriInteropAccess>;

}  // namespace Fast::Tavro
