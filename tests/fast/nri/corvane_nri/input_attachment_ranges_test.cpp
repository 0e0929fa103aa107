#include "fast/nri/corvane_nri/input_attachment_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using corvane_nri::HasInputAttachmentRange;
using corvane_nri::InputAttachmentRange;
using corvane_nri::InputAttachmentRanges;
using corvane_nri::TrackInputAttachmentBarrier;

const VkImage kImage = reinterpret_cast<VkImage>(std::uintptr_t{0x10});
const VkImage kOther = reinterpret_cast<VkImage>(std::uintptr_t{0x20});
constexpr VkImageAspectFlags kColor = VK_IMAGE_ASPECT_COLOR_BIT;
constexpr VkImageAspectFlags kDepthStencil = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;

VkImageSubresourceRange Range(VkImageAspectFlags aspects, std::uint32_t mip, std::uint32_t mips, std::uint32_t layer = 0,
                              std::uint32_t layers = 1) {
  return {aspects, mip, mips, layer, layers};
}

// Entries as (aspects, base mip, mips, base layer, layers), sorted so the order of merges does not matter.
std::vector<std::vector<std::uint32_t>> Entries(const InputAttachmentRanges& ranges) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const InputAttachmentRange& r : ranges) {
    EXPECT_EQ(r.image, kImage);
    out.push_back({r.aspectMask, r.baseMip, r.mipCount, r.baseLayer, r.layerCount});
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(InputAttachmentRanges, BarriersMergeAndSplitTheTrackedRegions) {
  InputAttachmentRanges ranges;
  for (std::uint32_t mip = 0; mip < 4; ++mip) TrackInputAttachmentBarrier(ranges, kImage, Range(kColor, mip, 1), true);
  EXPECT_EQ(Entries(ranges), (std::vector<std::vector<std::uint32_t>>{{kColor, 0, 4, 0, 1}}));
  TrackInputAttachmentBarrier(ranges, kImage, Range(kColor, 2, 1), false);
  EXPECT_EQ(Entries(ranges), (std::vector<std::vector<std::uint32_t>>{{kColor, 0, 2, 0, 1}, {kColor, 3, 1, 0, 1}}));

  // Leaving one layer in the middle of the shared mips keeps the layers on both sides.
  ranges.clear();
  TrackInputAttachmentBarrier(ranges, kImage, Range(kColor, 0, 2, 0, 4), true);
  TrackInputAttachmentBarrier(ranges, kImage, Range(kColor, 1, 1, 1, 2), false);
  EXPECT_EQ(Entries(ranges), (std::vector<std::vector<std::uint32_t>>{
                                 {kColor, 0, 1, 0, 4}, {kColor, 1, 1, 0, 1}, {kColor, 1, 1, 3, 1}}));

  // A barrier on one plane leaves the other plane tracked; another image is never touched.
  ranges.clear();
  TrackInputAttachmentBarrier(ranges, kImage, Range(kDepthStencil, 0, 1), true);
  TrackInputAttachmentBarrier(ranges, kOther, Range(VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1), false);
  TrackInputAttachmentBarrier(ranges, kImage, Range(VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1), false);
  EXPECT_EQ(Entries(ranges), (std::vector<std::vector<std::uint32_t>>{{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}}));

  // Two planes entered separately over one range become one entry.
  ranges.clear();
  TrackInputAttachmentBarrier(ranges, kImage, Range(VK_IMAGE_ASPECT_DEPTH_BIT, 0, 2), true);
  TrackInputAttachmentBarrier(ranges, kImage, Range(VK_IMAGE_ASPECT_STENCIL_BIT, 0, 2), true);
  EXPECT_EQ(Entries(ranges), (std::vector<std::vector<std::uint32_t>>{{kDepthStencil, 0, 2, 0, 1}}));
  // Empty ranges are never tracked.
  TrackInputAttachmentBarrier(ranges, kImage, Range(kColor, 0, 0), true);
  EXPECT_EQ(ranges.size(), 1u);
}

TEST(InputAttachmentRanges, CoverageCountsEveryElementAcrossEntries) {
  InputAttachmentRanges ranges{{kImage, kColor, 0, 1, 0, 2}, {kImage, kColor, 1, 1, 0, 2}, {kOther, kColor, 2, 1, 0, 2}};
  struct Case {
    VkImageSubresourceRange range;
    bool covered;
  };
  const Case cases[] = {
      {Range(kColor, 0, 1, 0, 2), true},   // one entry holds it
      {Range(kColor, 0, 2, 1, 1), true},   // two entries between them
      {Range(kColor, 0, 3, 0, 1), false},  // mip 2 belongs to another image
      {Range(kColor, 0, 1, 0, 3), false},  // layer 2 is not tracked
      {Range(VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1), false},
      {Range(0, 0, 1), true},  // no aspects
      {Range(kColor, 5, 0), true},  // no mips
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasInputAttachmentRange(ranges, kImage, c.range), c.covered)
        << c.range.aspectMask << " mips " << c.range.baseMipLevel << "+" << c.range.levelCount << " layers "
        << c.range.baseArrayLayer << "+" << c.range.layerCount;
  }
  EXPECT_FALSE(HasInputAttachmentRange({}, kImage, Range(kColor, 0, 1)));
}

}  // namespace
