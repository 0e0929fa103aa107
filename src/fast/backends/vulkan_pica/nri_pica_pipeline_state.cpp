/*
 * Translates Vulkan compare, stencil and logic values into NRI enums. Compare and logic operations
 * go through tables indexed by the Vulkan number, stencil operations through a checked cast, and
 * out-of-range input gets a fixed fallback instead of an error.
 */
#include "fast/backends/vulkan_pica/nri_pica_pipeline_state.h"

#include <array>

namespace Fast::Renderer3ds {
namespace {

nri::StencilFunc ToNriStencilFunc(std::uint32_t op) {
    // The cast relies on both enums numbering the eight operations alike, from KEEP at 0 to
    // DECREMENT_AND_WRAP at 7; an 8 becomes KEEP.
    return op <= VK_STENCIL_OP_DECREMENT_AND_WRAP ? static_cast<nri::StencilFunc>(op) : nri::StencilFunc::KEEP;
}

}  // namespace

nri::CompareFunc ToNriCompareFunc(std::uint32_t compare_op) {
    // Indexed by VkCompareOp.
    constexpr std::array<nri::CompareFunc, 8> kFuncs{
        nri::CompareFunc::NEVER,   nri::CompareFunc::LESS,      nri::CompareFunc::EQUAL,
        nri::CompareFunc::LESS_EQUAL, nri::CompareFunc::GREATER, nri::CompareFunc::NOT_EQUAL,
        nri::CompareFunc::GREATER_EQUAL, nri::CompareFunc::ALWAYS,
    };
    // The bound check comes before the indexing: 3 gives LESS_EQUAL, 8 gives NONE.
    return compare_op < kFuncs.size() ? kFuncs[compare_op] : nri::CompareFunc::NONE;
}

nri::StencilDesc ToNriStencilDesc(const VkStencilOpState& state) {
    nri::StencilDesc desc;
    desc.compareFunc = ToNriCompareFunc(state.compareOp);
    desc.fail = ToNriStencilFunc(state.failOp);
    desc.pass = ToNriStencilFunc(state.passOp);
    desc.depthFail = ToNriStencilFunc(state.depthFailOp);
    // The masks are cut to eight bits, so 0xFFFFFFFF becomes 0xFF and 0x1F0 becomes 0xF0.
    desc.writeMask = static_cast<std::uint8_t>(state.writeMask & 0xFF);
    desc.compareMask = static_cast<std::uint8_t>(state.compareMask & 0xFF);
    return desc;
}

nri::LogicFunc ToNriLogic(std::uint32_t logic_op) {
    // Indexed by VkLogicOp.
    constexpr std::array<nri::LogicFunc, 16> kFuncs{
        nri::LogicFunc::CLEAR,        nri::LogicFunc::AND,         nri::LogicFunc::AND_REVERSE,
        nri::LogicFunc::COPY,         nri::LogicFunc::AND_INVERTED, nri::LogicFunc::NONE,  // no-op
        nri::LogicFunc::XOR,          nri::LogicFunc::OR,          nri::LogicFunc::NOR,
        nri::LogicFunc::EQUIVALENT,   nri::LogicFunc::INVERT,      nri::LogicFunc::OR_REVERSE,
        nri::LogicFunc::COPY_INVERTED, nri::LogicFunc::OR_INVERTED, nri::LogicFunc::NAND,
        nri::LogicFunc::SET,
    };
    // The entry order must follow VkLogicOp exactly: 3 gives COPY, 15 gives SET.
    return logic_op < kFuncs.size() ? kFuncs[logic_op] : nri::LogicFunc::NONE;
}

}  // namespace Fast::Renderer3ds
