/*
 * Checks the functions that turn PICA fixed-function bytes into Vulkan enums, and the test for
 * translucent blending. Most conversions go through ExpectTable, which takes the expected results
 * in order of the PICA value and then tries bytes beyond the table, which must throw with an exact
 * message. Topology has its own test, because one value inside its range is refused as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"

namespace Fast::Tavro {
namespace {

// The position in expected is the PICA value, so the order of the list is what is being tested.
// Result has to be named by the caller, since it cannot be deduced from a braced list.
template <typename Result, typename Convert>
void ExpectTable(Convert convert, const std::vector<Result>& expected, const char* message) {
    for (std::size_t value = 0; value < expected.size(); ++value) {
        EXPECT_EQ(convert(static_cast<std::uint8_t>(value)), expected[value]) << "value " << value;
    }
    // The first value past the table and the largest byte. For the 16 logic operations these are
    // 16 and 255; a conversion that kept only the low four bits would turn 16 into 0 and be caught
    // here.
    for (const unsigned past : {static_cast<unsigned>(expected.size()), 255u}) {
        try {
            convert(static_cast<std::uint8_t>(past));
            // Does not stop the test, so the second value is still tried after the first was
            // wrongly accepted.
            ADD_FAILURE() << "value " << past << " was accepted";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), message) << "value " << past;
        }
    }
}

// The two orders differ: PICA value 1 means "always", while 1 in Vulkan is "less". A plain cast
// would be right only for values 0 and 2.
TEST(PicaFixedFunctionConversion, CompareFunctionsMapThePicaOrderOntoVulkans) {
    ExpectTable<VkCompareOp>(
        ToNativeVkCompare,
        {VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_LESS,
         VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL},
        "invalid native PICA compare function");
}

// This list is in Vulkan's own numeric order, so the byte keeps its value, but 8 and above must
// still be refused.
TEST(PicaFixedFunctionConversion, StencilActionsPassUnchanged) {
    ExpectTable<VkStencilOp>(ToNativeVkStencil,
                             {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO, VK_STENCIL_OP_REPLACE,
                              VK_STENCIL_OP_INCREMENT_AND_CLAMP, VK_STENCIL_OP_DECREMENT_AND_CLAMP,
                              VK_STENCIL_OP_INVERT, VK_STENCIL_OP_INCREMENT_AND_WRAP, VK_STENCIL_OP_DECREMENT_AND_WRAP},
                             "invalid native PICA stencil action");
}

// The first four values agree with Vulkan's numbering and the rest do not: PICA 4 is "set", which
// is 15 in Vulkan, where 4 stands for "and inverted".
TEST(PicaFixedFunctionConversion, LogicOperationsMapThePicaOrderOntoVulkans) {
    ExpectTable<VkLogicOp>(ToNativeVkLogic,
                           {VK_LOGIC_OP_CLEAR, VK_LOGIC_OP_AND, VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_COPY,
                            VK_LOGIC_OP_SET, VK_LOGIC_OP_COPY_INVERTED, VK_LOGIC_OP_NO_OP, VK_LOGIC_OP_INVERT,
                            VK_LOGIC_OP_NAND, VK_LOGIC_OP_OR, VK_LOGIC_OP_NOR, VK_LOGIC_OP_XOR, VK_LOGIC_OP_EQUIVALENT,
                            VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED},
                           "invalid native PICA logic operation");
}

TEST(PicaFixedFunctionConversion, BlendEquationsAndFactorsPassUnchanged) {
    ExpectTable<VkBlendOp>(
        ToNativeVkBlendOperation,
        {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX},
        "invalid native PICA blend equation");
    // Value 15 has to be refused although Vulkan gives it a meaning, a factor that reads a second
    // colour output of the shader.
    ExpectTable<VkBlendFactor>(
        ToNativeVkBlendFactor,
        {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
         VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA,
         VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
         VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_FACTOR_CONSTANT_ALPHA,
         VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE},
        "invalid native PICA blend factor");
}

// Value 3 gives the same list topology as 0. Value 2 is a known primitive without a direct
// conversion, so its message differs from the one for values out of range.
TEST(PicaFixedFunctionConversion, ShaderDefinedPrimitivesDrawAsAListAndFansAreRefused) {
    EXPECT_EQ(ToNativeVkTopology(0), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(ToNativeVkTopology(1), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    EXPECT_EQ(ToNativeVkTopology(3), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    const struct {
        std::uint8_t topology;
        const char* message;
    } kRefused[] = {{2, "native PICA triangle fan requires index expansion"},
                    {4, "invalid native PICA topology"},
                    {255, "invalid native PICA topology"}};
    for (const auto& refused : kRefused) {
        try {
            ToNativeVkTopology(refused.topology);
            ADD_FAILURE() << "topology " << int(refused.topology) << " was accepted";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), refused.message);
        }
    }
}

TEST(PicaFixedFunctionConversion, OnlyAnEnabledNonReplaceBlendIsTranslucent) {
    // Source times one plus destination times zero: the result does not depend on what was in the
    // target before, so this enabled blend still counts as opaque.
    const Renderer3ds::NativeBlendState replace{1,
                                                VK_BLEND_OP_ADD,
                                                VK_BLEND_OP_ADD,
                                                VK_BLEND_FACTOR_ONE,
                                                VK_BLEND_FACTOR_ZERO,
                                                VK_BLEND_FACTOR_ONE,
                                                VK_BLEND_FACTOR_ZERO,
                                                {}};
    EXPECT_FALSE(UsesTranslucentBlend(replace));

    Renderer3ds::NativeBlendState disabled = replace;
    disabled.enabled = 0;
    // This factor would make an enabled blend translucent, so the check below passes only if the
    // enable flag is taken into account.
    disabled.destination_color_factor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    EXPECT_FALSE(UsesTranslucentBlend(disabled));

    // Any one byte away from replace makes an enabled blend translucent.
    std::uint8_t Renderer3ds::NativeBlendState::*const kBytes[] = {
        &Renderer3ds::NativeBlendState::color_equation,      &Renderer3ds::NativeBlendState::alpha_equation,
        &Renderer3ds::NativeBlendState::source_color_factor, &Renderer3ds::NativeBlendState::destination_color_factor,
        &Renderer3ds::NativeBlendState::source_alpha_factor, &Renderer3ds::NativeBlendState::destination_alpha_factor,
    };
    for (const auto byte : kBytes) {
        // Starts again from replace each time, so exactly one byte differs.
        Renderer3ds::NativeBlendState changed = replace;
        // One step up is still a valid enum value in each case: add becomes subtract, one becomes
        // source colour and zero becomes one. Changing only an alpha equation or alpha factor is
        // enough too.
        changed.*byte = static_cast<std::uint8_t>(changed.*byte + 1);
        EXPECT_TRUE(UsesTranslucentBlend(changed));
    }
}

}  // namespace
}  // namespace Fast::Tavro
