#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"

#include <array>
#include <stdexcept>

namespace Fast::Tavro {
namespace {

bool IsReplaceBlend(std::uint8_t colorEquation, std::uint8_t alphaEquation, std::uint8_t sourceColor,
                    std::uint8_t destinationColor, std::uint8_t sourceAlpha, std::uint8_t destinationAlpha) {
    return colorEquation == VK_BLEND_OP_ADD && alphaEquation == VK_BLEND_OP_ADD && sourceColor == VK_BLEND_FACTOR_ONE &&
           destinationColor == VK_BLEND_FACTOR_ZERO && sourceAlpha == VK_BLEND_FACTOR_ONE &&
           destinationAlpha == VK_BLEND_FACTOR_ZERO;
}

}  // namespace

VkCompareOp ToNativeVkCompare(std::uint8_t function) {
    static constexpr std::array<VkCompareOp, 8> kCompare = {
        VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS,        VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_NOT_EQUAL,
        VK_COMPARE_OP_LESS,  VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL,
    };
    if (function >= kCompare.size()) throw std::runtime_error("invalid native PICA compare function");
    return kCompare[function];
}

VkStencilOp ToNativeVkStencil(std::uint8_t action) {
    if (action > VK_STENCIL_OP_DECREMENT_AND_WRAP) throw std::runtime_error("invalid native PICA stencil action");
    return static_cast<VkStencilOp>(action);
}

VkLogicOp ToNativeVkLogic(std::uint8_t operation) {
    static constexpr std::array<VkLogicOp, 16> kLogic = {
        VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_AND,          VK_LOGIC_OP_AND_REVERSE,
        VK_LOGIC_OP_COPY,        VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY_INVERTED,
        VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_NAND,
        VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,
        VK_LOGIC_OP_EQUIVALENT,  VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,
        VK_LOGIC_OP_OR_INVERTED,
    };
    if (operation >= kLogic.size()) throw std::runtime_error("invalid native PICA logic operation");
    return kLogic[operation];
}

VkPrimitiveTopology ToNativeVkTopology(std::uint8_t topology) {
    switch (topology) {
        case 0:
        case 3:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case 1:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case 2:
            throw std::runtime_error("native PICA triangle fan requires index expansion");
        default:
            throw std::runtime_error("invalid native PICA topology");
    }
}

VkBlendOp ToNativeVkBlendOperation(std::uint8_t equation) {
    if (equation > VK_BLEND_OP_MAX) throw std::runtime_error("invalid native PICA blend equation");
    return static_cast<VkBlendOp>(equation);
}

VkBlendFactor ToNativeVkBlendFactor(std::uint8_t factor) {
    if (factor > VK_BLEND_FACTOR_SRC_ALPHA_SATURATE) throw std::runtime_error("invalid native PICA blend factor");
    return static_cast<VkBlendFactor>(factor);
}

bool UsesTranslucentBlend(const Renderer3ds::NativeBlendState& blend) {
    return blend.enabled == 1 &&
           !IsReplaceBlend(blend.color_equation, blend.alpha_equation, blend.source_color_factor,
                           blend.destination_color_factor, blend.source_alpha_factor, blend.destination_alpha_factor);
}

}  // namespace Fast::Tavro
