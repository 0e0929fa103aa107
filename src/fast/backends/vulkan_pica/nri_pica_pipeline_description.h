#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

// Names one pipeline the render-interface bridge owns; chosen by the caller. None is never accepted.
enum class NriPicaPipelineId : std::uint64_t {
    None = 0,
};

// How a creation may use graphics pipeline libraries.
enum class NriPicaPipelineFactory : std::uint8_t {
    Default = 0,          // libraries only when the configuration asks for them on every creation
    Monolithic = 1,       // never libraries
    PreferLibraries = 2,  // libraries whenever they are enabled
};

// Values outside the enumeration behave as Monolithic.
constexpr NriPicaPipelineFactory EffectiveNriPicaPipelineFactory(NriPicaPipelineFactory factory) {
    return factory == NriPicaPipelineFactory::Default || factory == NriPicaPipelineFactory::PreferLibraries
               ? factory
               : NriPicaPipelineFactory::Monolithic;
}

// One graphics pipeline as native pipeline creation describes it to the bridge. Spans point into the
// caller's memory; enumerations are Vulkan's values.
struct NriPicaGraphicsPipelineDesc {
    std::span<const std::uint32_t> vertex_spirv;
    std::span<const std::uint32_t> fragment_spirv;
    std::span<const VkVertexInputBindingDescription> bindings;
    std::span<const VkVertexInputAttributeDescription> attributes;
    std::uint32_t topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;  // the bridge accepts list and strip only
    std::uint32_t cull_mode = VK_CULL_MODE_NONE;                   // 3 and above are rejected
    std::uint32_t front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    std::uint32_t samples = 1;
    std::uint8_t alpha_to_coverage = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    std::uint32_t depth_compare = VK_COMPARE_OP_ALWAYS;
    std::uint8_t stencil_test = 0;
    VkStencilOpState stencil_front{};
    VkStencilOpState stencil_back{};
    std::array<VkPipelineColorBlendAttachmentState, 8> blend{};  // one per colour attachment
    std::uint8_t logic_op_enable = 0;
    std::uint32_t logic_op = VK_LOGIC_OP_COPY;
    std::array<std::uint32_t, 8> color_formats{};
    std::uint32_t color_count = 8;  // attachments in use, 1 to 8
    std::uint32_t depth_stencil_format = VK_FORMAT_UNDEFINED;
};

}  // namespace Fast::Renderer3ds
