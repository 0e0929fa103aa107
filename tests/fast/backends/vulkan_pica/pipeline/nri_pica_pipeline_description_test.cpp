/*
 * Pins the default pipeline description, the choice of pipeline factory, the ordering of pipeline
 * ids and the attachment counts and clear values. The tests share no state and need no Vulkan
 * device, as they only read constants and call plain functions.
 */
#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "fast/backends/vulkan_pica/pica_guide_attachments.h"

namespace Fast::Renderer3ds {
namespace {

// Several defaults are Vulkan enum values kept as plain numbers: topology 3 is a triangle list,
// depth compare 7 is "always" and logic operation 3 is "copy".
TEST(NriPicaGraphicsPipelineDesc, DefaultsDescribeAnUntestedCopyingTriangleListWithEightUnformattedTargets) {
    const NriPicaGraphicsPipelineDesc desc;
    EXPECT_TRUE(desc.vertex_spirv.empty());
    EXPECT_TRUE(desc.fragment_spirv.empty());
    EXPECT_TRUE(desc.bindings.empty());
    EXPECT_TRUE(desc.attributes.empty());
    EXPECT_EQ(desc.topology, 3u);
    EXPECT_EQ(desc.cull_mode, 0u);
    EXPECT_EQ(desc.front_face, 0u);
    EXPECT_EQ(desc.samples, 1u);
    EXPECT_EQ(desc.alpha_to_coverage, 0);
    EXPECT_EQ(desc.depth_test, 0);
    EXPECT_EQ(desc.depth_write, 0);
    EXPECT_EQ(desc.depth_compare, 7u);
    EXPECT_EQ(desc.stencil_test, 0);
    EXPECT_EQ(desc.logic_op_enable, 0);
    EXPECT_EQ(desc.logic_op, 3u);
    EXPECT_EQ(desc.color_count, 8u);
    EXPECT_EQ(desc.depth_stencil_format, 0u);
    for (const auto format : desc.color_formats) EXPECT_EQ(format, 0u);
    for (const auto& blend : desc.blend) {
        EXPECT_EQ(blend.blendEnable, 0u);
        // A write mask of zero means that a target receives no colour until the caller sets its
        // mask.
        EXPECT_EQ(blend.colorWriteMask, 0u);
    }
    for (const VkStencilOpState& stencil : {desc.stencil_front, desc.stencil_back}) {
        EXPECT_EQ(stencil.failOp, 0);
        EXPECT_EQ(stencil.compareOp, 0);
        EXPECT_EQ(stencil.writeMask, 0u);
        EXPECT_EQ(stencil.reference, 0u);
    }
}

TEST(NriPicaPipelineFactory, UnknownSelectorsBehaveAsMonolithic) {
    EXPECT_EQ(EffectiveNriPicaPipelineFactory(NriPicaPipelineFactory::Default), NriPicaPipelineFactory::Default);
    EXPECT_EQ(EffectiveNriPicaPipelineFactory(NriPicaPipelineFactory::Monolithic), NriPicaPipelineFactory::Monolithic);
    EXPECT_EQ(EffectiveNriPicaPipelineFactory(NriPicaPipelineFactory::PreferLibraries),
              NriPicaPipelineFactory::PreferLibraries);
    // None of these equals a selector used above, and they fall back to Monolithic, not to
    // Default.
    for (const int value : {3, 200, 255}) {
        EXPECT_EQ(EffectiveNriPicaPipelineFactory(static_cast<NriPicaPipelineFactory>(value)),
                  NriPicaPipelineFactory::Monolithic);
    }
}

TEST(NriPicaPipelineId, OrdersAsAnUnsignedValue) {
    EXPECT_LT(NriPicaPipelineId::None, NriPicaPipelineId{1});
    // This pair crosses the sign bit: as a signed 64-bit number the right-hand value would be the
    // lowest of all and the comparison would fail.
    EXPECT_LT(NriPicaPipelineId{0x7FFFFFFFFFFFFFFFull}, NriPicaPipelineId{0x8000000000000000ull});
}

TEST(PicaAttachmentRequirements, NoneKeepsTheColourAloneAndTheAlbedoBitAddsTheSeventhGuide) {
    EXPECT_EQ(PicaColorAttachmentCount(0), 1u);
    EXPECT_EQ(PicaColorAttachmentCount(kPicaDiffuseAlbedoRequirement), 8u);
    // 0x7F and 0x3F differ only in the albedo bit and give 8 and 7. Among the other bits a single
    // one, such as 0x01, already brings in all six remaining guides beside the colour.
    EXPECT_EQ(PicaColorAttachmentCount(0x7F), 8u);
    for (const PicaAttachmentRequirements other : {0x01, 0x02, 0x20, 0x3F}) {
        EXPECT_EQ(PicaColorAttachmentCount(other), 7u) << int(other);
    }
}

TEST(PicaColorAttachments, GeometryGuideClearsToTheBitsOfDepthOne) {
    const VkClearColorValue clear = kPicaColorAttachments[6].clear;
    EXPECT_EQ(kPicaColorAttachments[6].format, VK_FORMAT_R32G32B32A32_UINT);
    // The format is an integer one, so the clear value has to carry the bit pattern of 1.0f,
    // 0x3F800000. An integer 1 would read back as a tiny float.
    EXPECT_EQ(clear.uint32[3], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(clear.uint32[0] | clear.uint32[1] | clear.uint32[2], 0u);
}

}  // namespace
}  // namespace Fast::Renderer3ds
