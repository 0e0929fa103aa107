/*
 * Turns a program's vertex layout and the stored draw state into a comparable key, and that key
 * into the fixed-function part of a graphics pipeline. GetOrCreatePipeline looks the key up first
 * and asks for the description only on a miss, so whatever the description reads must be in the
 * key or follow from the program's two ids. No Vulkan call is made here; the functions only fill
 * structs.
 */
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_pipeline.h"

#include <stdexcept>

namespace Fast {

namespace {

std::uint32_t KeyOffset(std::int32_t offset) { return static_cast<std::uint32_t>(offset); }

// Codes 0 to 4 match Vulkan's own numbering, so 2 becomes VK_BLEND_OP_REVERSE_SUBTRACT; 5 and
// above fall back to addition instead of reaching the driver as an invalid enum.
VkBlendOp BlendOp(std::uint8_t code) {
    return code >= 1 && code <= 4 ? static_cast<VkBlendOp>(code) : VK_BLEND_OP_ADD;
}

// Codes from 15 on name dual-source factors, which the legacy path never binds.
VkBlendFactor BlendFactor(std::uint8_t code) {
    // Codes 0 to 14 follow Vulkan's order, so 7 becomes VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, while
    // 15 becomes ONE.
    return code < 15 ? static_cast<VkBlendFactor>(code) : VK_BLEND_FACTOR_ONE;
}

}  // namespace

LegacyPipelineKey MakeLegacyPipelineKey(const VulkanShaderProgram& program, const LegacyPipelineDrawState& state) {
    LegacyPipelineKey key;
    key.programId0 = program.id0;
    key.programId1 = program.id1;
    key.vertexStride = program.vertexStride;
    key.texCoord0Offset = KeyOffset(program.offsets[VulkanShaderProgram::kTexCoord0]);
    key.texCoord1Offset = KeyOffset(program.offsets[VulkanShaderProgram::kTexCoord1]);
    key.texCoord2Offset = KeyOffset(program.offsets[VulkanShaderProgram::kTexCoord2]);
    // Without inputs both input fields are 0, so the offset of a missing input 1 stays out of the
    // key; with alpha an input has 4 components, without it 3.
    const bool hasInputs = program.inputCount >= 1;
    key.firstInputOffset = hasInputs ? KeyOffset(program.offsets[VulkanShaderProgram::kInput1]) : 0;
    key.inputComponentCount = hasInputs ? static_cast<std::uint8_t>(3 + (program.alpha ? 1 : 0)) : 0;
    key.usesTexture0 = program.usesTexture0 ? 1 : 0;
    key.hasInputs = hasInputs ? 1 : 0;
    key.depthTest = state.depthTest ? 1 : 0;
    key.depthMask = state.depthMask ? 1 : 0;
    key.decalDepth = state.decalDepth ? 1 : 0;
    key.cullMode = static_cast<std::uint8_t>(state.cullMode);
    key.blendEnable = state.blend.enabled != 0 ? 1 : 0;
    key.colorEquation = state.blend.color_equation;
    key.alphaEquation = state.blend.alpha_equation;
    key.sourceColorFactor = state.blend.source_color_factor;
    key.destinationColorFactor = state.blend.destination_color_factor;
    key.sourceAlphaFactor = state.blend.source_alpha_factor;
    key.destinationAlphaFactor = state.blend.destination_alpha_factor;
    return key;
}

// The draw state comes from the key and the vertex layout from the program, so pass the key that
// MakeLegacyPipelineKey made from this same program.
LegacyPipelineDescription BuildLegacyPipelineDescription(const LegacyPipelineKey& key,
                                                         const VulkanShaderProgram& program) {
    LegacyPipelineDescription d;

    d.binding.binding = 0;
    d.binding.stride = program.vertexStride;
    d.binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    const auto attribute = [&](std::uint32_t location, VkFormat format, std::int32_t offset) {
        d.attributes.push_back({location, 0, format, static_cast<std::uint32_t>(offset)});
    };
    using P = VulkanShaderProgram;
    // Position starts each vertex and is present for every program; the other attributes appear
    // only when used, but their location numbers stay fixed.
    attribute(0, VK_FORMAT_R32G32B32A32_SFLOAT, 0);
    if (program.usesTexture0) attribute(1, VK_FORMAT_R32G32_SFLOAT, program.offsets[P::kTexCoord0]);
    if (program.usesTexture1) attribute(2, VK_FORMAT_R32G32_SFLOAT, program.offsets[P::kTexCoord1]);
    if (program.usesTexture2) attribute(3, VK_FORMAT_R32G32_SFLOAT, program.offsets[P::kTexCoord2]);
    if (program.fog) attribute(4, VK_FORMAT_R32G32B32A32_SFLOAT, program.offsets[P::kFog]);
    if (program.grayscale) attribute(5, VK_FORMAT_R32G32B32A32_SFLOAT, program.offsets[P::kGrayscale]);
    // Input 5 would land on location 10, past the four kept for inputs, so it is refused before
    // any input is added.
    if (program.inputCount >= 5) throw std::runtime_error("TAVRO Vulkan shader exceeds supported vertex input count");
    for (std::uint32_t k = 1; k <= program.inputCount; ++k) {
        // Input k is bound at location 5 + k: input 1 at 6, input 4 at 9.
        const std::int32_t offset = program.offsets[P::kInput1 + k - 1];
        if (offset == P::kAbsent) throw std::runtime_error("TAVRO Vulkan shader exceeds supported vertex input count");
        attribute(6 + k - 1, program.alpha ? VK_FORMAT_R32G32B32A32_SFLOAT : VK_FORMAT_R32G32B32_SFLOAT, offset);
    }
    if (program.offsets[P::kShadowCoordinate] != P::kAbsent) {
        attribute(14, VK_FORMAT_R32G32B32_SFLOAT, program.offsets[P::kShadowCoordinate]);
    }

    d.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    d.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    d.inputAssembly.primitiveRestartEnable = VK_FALSE;

    d.rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    d.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    d.rasterization.cullMode = key.cullMode == 0 ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT;
    // When culling is on, back faces go and the mode picks which winding counts as front: mode 1
    // keeps clockwise triangles, other non-zero modes keep counter-clockwise ones.
    d.rasterization.frontFace = key.cullMode == 1 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    d.rasterization.lineWidth = 1.0f;
    // Decals are drawn over coplanar geometry; the offset pulls them in front of it.
    d.rasterization.depthBiasEnable = key.decalDepth != 0 ? VK_TRUE : VK_FALSE;
    if (key.decalDepth != 0) {
        d.rasterization.depthBiasConstantFactor = -2.0f;
        d.rasterization.depthBiasSlopeFactor = -2.0f;
        d.rasterization.depthBiasClamp = 0.0f;
    }

    d.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    d.multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    d.depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // A mask-only draw still needs the test on for its depth to be written.
    d.depthStencil.depthTestEnable = key.depthTest != 0 || key.depthMask != 0 ? VK_TRUE : VK_FALSE;
    d.depthStencil.depthWriteEnable = key.depthMask != 0 ? VK_TRUE : VK_FALSE;
    // ALWAYS passes every fragment, so depthTest 0 with depthMask 1 writes depth unconditionally.
    // Decals also accept equal depth because they lie on a surface already drawn.
    d.depthStencil.depthCompareOp = key.depthTest == 0   ? VK_COMPARE_OP_ALWAYS
                                    : key.decalDepth != 0 ? VK_COMPARE_OP_LESS_OR_EQUAL
                                                          : VK_COMPARE_OP_LESS;
    d.depthStencil.stencilTestEnable = VK_FALSE;

    d.blendAttachment.blendEnable = key.blendEnable != 0 ? VK_TRUE : VK_FALSE;
    d.blendAttachment.colorBlendOp = BlendOp(key.colorEquation);
    d.blendAttachment.alphaBlendOp = BlendOp(key.alphaEquation);
    d.blendAttachment.srcColorBlendFactor = BlendFactor(key.sourceColorFactor);
    d.blendAttachment.dstColorBlendFactor = BlendFactor(key.destinationColorFactor);
    d.blendAttachment.srcAlphaBlendFactor = BlendFactor(key.sourceAlphaFactor);
    d.blendAttachment.dstAlphaBlendFactor = BlendFactor(key.destinationAlphaFactor);
    d.blendAttachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

    // These three are not in the key and must be set on the command buffer before a draw with the
    // pipeline.
    d.dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    return d;
}

}  // namespace Fast
