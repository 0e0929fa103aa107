#pragma once

// The key of a legacy pipeline and the fixed-function state it bakes in, as a pure function of the
// key and the program, so that the rules hold without a device.

#include <vulkan/vulkan.h>

#include <array>
#include <compare>
#include <cstdint>
#include <vector>

#include "fast/backends/vulkan/legacy/gfx_vulkan_shader_program.h"
#include "fast/rendering/gfx_rendering_types.h"

namespace Fast {

// Compared field by field in declaration order, each as an unsigned number.
struct LegacyPipelineKey {
    std::uint64_t programId0 = 0;
    std::uint64_t programId1 = 0;
    std::uint32_t vertexStride = 0;
    std::uint32_t texCoord0Offset = 0;  // an absent attribute's -1 is kept as 0xFFFFFFFF
    std::uint32_t texCoord1Offset = 0;
    std::uint32_t texCoord2Offset = 0;
    std::uint32_t firstInputOffset = 0;  // 0 without input 1
    std::uint8_t inputComponentCount = 0;  // 3 or 4; 0 without input 1
    std::uint8_t usesTexture0 = 0;
    std::uint8_t hasInputs = 0;
    std::uint8_t depthTest = 0;
    std::uint8_t depthMask = 0;
    std::uint8_t decalDepth = 0;
    std::uint8_t cullMode = 0;
    std::uint8_t blendEnable = 0;
    std::uint8_t colorEquation = 0;
    std::uint8_t alphaEquation = 0;
    std::uint8_t sourceColorFactor = 0;
    std::uint8_t destinationColorFactor = 0;
    std::uint8_t sourceAlphaFactor = 0;
    std::uint8_t destinationAlphaFactor = 0;

    friend std::strong_ordering operator<=>(const LegacyPipelineKey&, const LegacyPipelineKey&) = default;
    friend bool operator==(const LegacyPipelineKey&, const LegacyPipelineKey&) = default;
};

// The stored draw state a legacy pipeline depends on.
struct LegacyPipelineDrawState {
    bool depthTest = false;
    bool depthMask = false;
    bool decalDepth = false;
    Renderer3ds::NativeCullMode cullMode = Renderer3ds::NativeCullMode::None;
    Renderer3ds::NativeBlendState blend{};
};

LegacyPipelineKey MakeLegacyPipelineKey(const VulkanShaderProgram& program, const LegacyPipelineDrawState& state);

// The fixed-function states of a VkGraphicsPipelineCreateInfo by value; the stages, layout, render
// pass and the pointers between the states are the caller's.
struct LegacyPipelineDescription {
    VkVertexInputBindingDescription binding{};
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    VkPipelineColorBlendAttachmentState blendAttachment{};
    std::array<VkDynamicState, 3> dynamicStates{};
};

// Throws std::runtime_error "TAVRO Vulkan shader exceeds supported vertex input count" for five or
// more inputs, or an input within the count without an offset: locations 6 to 9 hold four.
LegacyPipelineDescription BuildLegacyPipelineDescription(const LegacyPipelineKey& key,
                                                         const VulkanShaderProgram& program);

}  // namespace Fast
