#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <span>

namespace Fast::Renderer3ds {

inline constexpr std::array<VkDynamicState, 2> kVulkanViewportScissorStates{VK_DYNAMIC_STATE_VIEWPORT,
                                                                           VK_DYNAMIC_STATE_SCISSOR};

// The fixed-function states of a plain pipeline: triangle lists, one dynamic viewport and scissor, filled
// polygons without culling, depth and stencil off. A caller changes any member it needs otherwise before
// pointing a create info at them.
struct VulkanPipelineFixedStates {
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    VkPipelineDynamicStateCreateInfo dynamic{};

    // The create info keeps pointers into this record: it must outlive the pipeline creation.
    void ApplyTo(VkGraphicsPipelineCreateInfo& info) const;
};

struct VulkanPipelineFixedInputs {
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    std::span<const VkVertexInputBindingDescription> bindings{};
    std::span<const VkVertexInputAttributeDescription> attributes{};
    // One state per colour attachment; the record points at this storage.
    std::span<const VkPipelineColorBlendAttachmentState> blend{};
    std::span<const VkDynamicState> dynamicStates = kVulkanViewportScissorStates;
};

VulkanPipelineFixedStates BuildVulkanPipelineFixedStates(const VulkanPipelineFixedInputs& inputs);

// All four channels written, blending off.
VkPipelineColorBlendAttachmentState VulkanOpaqueBlendAttachment();
// Straight (not premultiplied) alpha over what the attachment holds; alpha accumulates coverage.
VkPipelineColorBlendAttachmentState VulkanStraightAlphaBlendAttachment();

}  // namespace Fast::Renderer3ds
