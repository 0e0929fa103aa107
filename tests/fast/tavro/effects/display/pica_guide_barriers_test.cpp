/*
 * Checks the contents of the guide barrier sets without a device, using made-up numbers as image
 * and view handles. Each test binds guides in a resource table, describes a pass by the resources
 * it reads and builds the sampling set from the two. The resulting resource mask links the
 * directions: given back to the sampling builder it suppresses repeats, and given to the
 * attachment builder it selects what to move back.
 */
#include "fast/tavro/effects/display/pica_guide_barriers.h"

#include <gtest/gtest.h>

#include "effect_graph_test_support.h"

namespace {

using namespace effects_test;
using Fast::Tavro::BuildPicaGuideAttachmentBarriers;
using Fast::Tavro::BuildPicaGuideSamplingBarriers;
using Fast::Tavro::CompiledEffectPass;
using Fast::Tavro::DisplayEffectResourceTable;
using Fast::Tavro::SceneColorEncoding;

constexpr auto kGuideNoColor = SceneColorEncoding{};

// The mask holds one bit per resource, at the position of its enum value. The 1 is widened to 64
// bits before the shift, since shifting a plain int would be undefined for values past its width.
std::uint64_t Bit(EffectResource resource) { return std::uint64_t{1} << static_cast<unsigned>(resource); }

// A pass with just a name and its resource uses, enough for the sampling builder to decide which
// guides are read.
CompiledEffectPass Reading(std::vector<EffectResourceUse> uses) {
    CompiledEffectPass pass;
    pass.name = "Sampler";
    pass.uses = std::move(uses);
    return pass;
}

// Depth is accessed in the two fragment test stages and colour in the output stage. Sampling
// barriers wait on these stages, and attachment barriers have them as destination.
constexpr VkPipelineStageFlags kAttachmentStages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
// Covers fragment and compute shaders together, so the expected mask does not depend on which kind
// of pass samples the guide.
constexpr VkPipelineStageFlags kShaderStages =
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// Compares every field of the barrier, so a swapped direction shows up in both the access masks
// and the layouts. Ignored queue families mean no ownership transfer, and the range is a single
// mip level and layer.
void ExpectBarrier(const VkImageMemoryBarrier& barrier, std::uint64_t image, VkImageAspectFlags aspect,
                   VkAccessFlags src, VkAccessFlags dst, VkImageLayout from, VkImageLayout to) {
    EXPECT_EQ(barrier.sType, VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    EXPECT_EQ(barrier.pNext, nullptr);
    EXPECT_EQ(barrier.srcAccessMask, src);
    EXPECT_EQ(barrier.dstAccessMask, dst);
    EXPECT_EQ(barrier.oldLayout, from);
    EXPECT_EQ(barrier.newLayout, to);
    EXPECT_EQ(barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    EXPECT_EQ(barrier.dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(barrier.image), image);
    EXPECT_EQ(barrier.subresourceRange.aspectMask, aspect);
    EXPECT_EQ(barrier.subresourceRange.baseMipLevel, 0u);
    EXPECT_EQ(barrier.subresourceRange.levelCount, 1u);
    EXPECT_EQ(barrier.subresourceRange.baseArrayLayer, 0u);
    EXPECT_EQ(barrier.subresourceRange.layerCount, 1u);
}

TEST(PicaGuideBarriersTest, SamplingMovesTheReadGuidesOnceAndAttachmentMovesThemBack) {
    DisplayEffectResourceTable table;
    // Image and view get different numbers, 0xD0 and 0xD1, so a barrier that carried the view by
    // mistake would be caught.
    ASSERT_TRUE(table.BindImage(R::SceneDepth, 0xD0, 0xD1, 8, 8, VK_FORMAT_D32_SFLOAT, 1, kGuideNoColor));
    ASSERT_TRUE(table.BindImage(R::NormalGuide, 0xA0, 0xA1, 8, 8, VK_FORMAT_R8G8B8A8_UNORM, 1, kGuideNoColor));
    // Bound but not read by the pass, so it must not get a barrier.
    ASSERT_TRUE(table.BindImage(R::MaterialGuide, 0xB0, 0xB1, 8, 8, VK_FORMAT_R8G8B8A8_UNORM, 1, kGuideNoColor));
    // NormalGuide first in the uses: the barriers still follow the candidates' order.
    const auto pass = Reading({Read(R::NormalGuide), Read(R::SceneDepth), Read(R::DisplayColor)});

    const auto sampling = BuildPicaGuideSamplingBarriers(pass, table, 0);
    // Two of the three reads count: DisplayColor is not a guide, and as it is not bound here
    // either, counting it would have raised both the requested and the unresolved numbers. The
    // assertion also guards the indexing of barriers below.
    ASSERT_EQ(sampling.barrier_count, 2u);
    EXPECT_EQ(sampling.requested_count, 2u);
    EXPECT_EQ(sampling.unresolved_count, 0u);
    EXPECT_EQ(sampling.resource_mask, Bit(R::SceneDepth) | Bit(R::NormalGuide));
    EXPECT_EQ(sampling.src_stage_mask, kAttachmentStages);
    EXPECT_EQ(sampling.dst_stage_mask, kShaderStages);
    ExpectBarrier(sampling.barriers[0], 0xD0, VK_IMAGE_ASPECT_DEPTH_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    ExpectBarrier(sampling.barriers[1], 0xA0, VK_IMAGE_ASPECT_COLOR_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Guides already in the mask are skipped before they are counted, so the request count is 0 as
    // well and the empty set does not look incomplete.
    const auto again = BuildPicaGuideSamplingBarriers(pass, table, sampling.resource_mask);
    EXPECT_EQ(again.barrier_count, 0u);
    EXPECT_EQ(again.requested_count, 0u);
    EXPECT_EQ(again.resource_mask, 0u);

    // The same two guides come back in the same order, with stages, accesses and layouts
    // exchanged.
    const auto attachment = BuildPicaGuideAttachmentBarriers(table, sampling.resource_mask);
    ASSERT_EQ(attachment.barrier_count, 2u);
    EXPECT_EQ(attachment.resource_mask, sampling.resource_mask);
    EXPECT_EQ(attachment.src_stage_mask, kShaderStages);
    EXPECT_EQ(attachment.dst_stage_mask, kAttachmentStages);
    ExpectBarrier(attachment.barriers[0], 0xD0, VK_IMAGE_ASPECT_DEPTH_BIT, VK_ACCESS_SHADER_READ_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    ExpectBarrier(attachment.barriers[1], 0xA0, VK_IMAGE_ASPECT_COLOR_BIT, VK_ACCESS_SHADER_READ_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
}

TEST(PicaGuideBarriersTest, MissingAndSemanticGuidesAreCountedAsUnresolved) {
    DisplayEffectResourceTable table;
    const int not_an_image = 0;
    // A binding that succeeds but holds a plain object, so there is no image a barrier could name.
    ASSERT_TRUE(table.BindSemanticObject(R::FogGuide, &not_an_image, sizeof(not_an_image), 1));
    ASSERT_TRUE(table.BindImage(R::GeometryGuide, 0xC0, 0xC1, 8, 8, VK_FORMAT_R32G32_SFLOAT, 1, kGuideNoColor));
    const auto pass = Reading({Read(R::FogGuide), Read(R::GeometryGuide), Read(R::AmbientGuide)});
    const auto set = BuildPicaGuideSamplingBarriers(pass, table, 0);
    // Three guides are read: fog is a semantic object, ambient is not bound and geometry is an
    // image. That gives 3 requested = 2 unresolved + 1 barrier.
    EXPECT_EQ(set.requested_count, 3u);
    EXPECT_EQ(set.unresolved_count, 2u);
    EXPECT_EQ(set.barrier_count, 1u);
    // Unresolved guides stay out of the mask, so it lists only what was really moved.
    EXPECT_EQ(set.resource_mask, Bit(R::GeometryGuide));

    // Attachment mode goes by the mask alone, read or not.
    const auto back = BuildPicaGuideAttachmentBarriers(table, Bit(R::FogGuide) | Bit(R::GeometryGuide) |
                                                                  Bit(R::DisplayColor));
    // Of the three bits, DisplayColor is not a guide and is not counted; fog is again unresolved
    // and geometry gets the single barrier.
    EXPECT_EQ(back.requested_count, 2u);
    EXPECT_EQ(back.unresolved_count, 1u);
    EXPECT_EQ(back.barrier_count, 1u);
}

}  // namespace
