/*
 * Keeps a list of image subresource rectangles (mips by layers, per aspect mask) that barriers
 * have moved into an input layout. A barrier into the layout adds its range unless the list
 * already covers it; any other barrier cuts its range out of the entries it overlaps. After either
 * change the list is normalized to keep it short, and queries accept a range covered by one entry
 * or by several together. There is no locking here, so the list must not be changed while another
 * thread uses it.
 */
#include "fast/nri/corvane_nri/input_attachment_ranges.h"

#include <algorithm>

namespace corvane_nri {
namespace {

// Spans are half-open, and the entry's 16-bit fields are widened before adding. An entry with base
// mip 2 and 4 mips contains mips 3 and 4, since 2 <= 3 and 5 <= 6.
bool Contains(const InputAttachmentRange& entry, std::uint32_t baseMip, std::uint32_t mipCount,
              std::uint32_t baseLayer, std::uint32_t layerCount) {
  return entry.baseMip <= baseMip && baseMip + mipCount <= std::uint32_t{entry.baseMip} + entry.mipCount &&
         entry.baseLayer <= baseLayer && baseLayer + layerCount <= std::uint32_t{entry.baseLayer} + entry.layerCount;
}

bool Contains(const InputAttachmentRange& outer, const InputAttachmentRange& inner) {
  return Contains(outer, inner.baseMip, inner.mipCount, inner.baseLayer, inner.layerCount);
}

// Overlapping or adjacent spans [a, a + n) and [b, b + m).
bool Touch(std::uint32_t a, std::uint32_t n, std::uint32_t b, std::uint32_t m) { return a <= b + m && b <= a + n; }

// Strict where Touch is not: [0, 2) and [2, 4) touch and can be merged, but share no element, so a
// barrier on one leaves the other alone.
bool Overlap(std::uint32_t a, std::uint32_t n, std::uint32_t b, std::uint32_t m) { return a < b + m && b < a + n; }

// The fields are 16 bits wide, so each mip and layer value has to fit in 0 to 65535.
InputAttachmentRange Make(VkImage image, std::uint32_t aspects, std::uint32_t baseMip, std::uint32_t mipCount,
                          std::uint32_t baseLayer, std::uint32_t layerCount) {
  return {image,
          aspects,
          static_cast<std::uint16_t>(baseMip),
          static_cast<std::uint16_t>(mipCount),
          static_cast<std::uint16_t>(baseLayer),
          static_cast<std::uint16_t>(layerCount)};
}

}  // namespace

// Tries the cheap test first, one entry holding the whole rectangle for each aspect bit, and walks
// single mips and layers only if that fails.
bool HasInputAttachmentRange(const InputAttachmentRanges& ranges, VkImage image, const VkImageSubresourceRange& range) {
  // An empty range asks for nothing and counts as present.
  if (range.aspectMask == 0 || range.levelCount == 0 || range.layerCount == 0) return true;
  bool everyBit = true;
  // Different bits may be covered by different entries. The test for 0 ends the loop when the
  // shift pushes the bit out of a mask that has its top bit set.
  for (std::uint32_t bit = 1; bit != 0 && bit <= range.aspectMask; bit <<= 1) {
    if ((range.aspectMask & bit) == 0) continue;
    const bool covered = std::any_of(ranges.begin(), ranges.end(), [&](const InputAttachmentRange& entry) {
      return entry.image == image && (entry.aspectMask & bit) != 0 &&
             Contains(entry, range.baseMipLevel, range.levelCount, range.baseArrayLayer, range.layerCount);
    });
    if (!covered) {
      everyBit = false;
      break;
    }
  }
  if (everyBit) return true;
  // Several entries may cover the range between them: check element by element.
  if (ranges.empty()) return false;
  for (std::uint32_t bit = 1; bit != 0 && bit <= range.aspectMask; bit <<= 1) {
    if ((range.aspectMask & bit) == 0) continue;
    // Needed when entries cannot be merged. With depth on mips 0 to 1 and depth plus stencil on
    // mips 2 to 3, the masks differ and both entries stay, yet together they cover depth on mips 0
    // to 3.
    for (std::uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.levelCount; ++mip) {
      for (std::uint32_t layer = range.baseArrayLayer; layer < range.baseArrayLayer + range.layerCount; ++layer) {
        const bool covered = std::any_of(ranges.begin(), ranges.end(), [&](const InputAttachmentRange& entry) {
          return entry.image == image && (entry.aspectMask & bit) != 0 && Contains(entry, mip, 1, layer, 1);
        });
        if (!covered) return false;
      }
    }
  }
  return true;
}

// Merges pairs without changing which elements are covered. A merge can make an entry fit one it
// was compared with earlier, so passes repeat until nothing changes. Each change removes an entry,
// so this ends. Entry order is not preserved.
void NormalizeInputAttachmentRanges(InputAttachmentRanges& ranges) {
  if (ranges.size() < 2) return;
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      std::size_t j = i + 1;
      while (j < ranges.size()) {
        InputAttachmentRange& a = ranges[i];
        const InputAttachmentRange& b = ranges[j];
        bool remove = false;
        if (a.image == b.image) {
          const bool sameMips = a.baseMip == b.baseMip && a.mipCount == b.mipCount;
          const bool sameLayers = a.baseLayer == b.baseLayer && a.layerCount == b.layerCount;
          // Equal rectangles are the one case where differing masks may be joined: masks 2 and 4
          // become 6.
          if (sameMips && sameLayers) {
            a.aspectMask |= b.aspectMask;
            remove = true;
          } else if (a.aspectMask != b.aspectMask) {
            // With different rectangles, joining different masks would claim aspects on mips or
            // layers where they were not recorded.
            remove = false;
          } else if (Contains(a, b)) {
            remove = true;
          } else if (Contains(b, a)) {
            // The larger rectangle moves into slot i, because slot j is the one removed.
            a = Make(a.image, a.aspectMask, b.baseMip, b.mipCount, b.baseLayer, b.layerCount);
            remove = true;
          } else if (sameLayers && Touch(a.baseMip, a.mipCount, b.baseMip, b.mipCount)) {
            // Only valid with equal layers, otherwise the joined rectangle would include uncovered
            // elements. Mips [0, 2) and [2, 5) give low 0, high 5 and a count of 5.
            const std::uint32_t low = std::min(a.baseMip, b.baseMip);
            const std::uint32_t high = std::max(a.baseMip + a.mipCount, b.baseMip + b.mipCount);
            a.baseMip = static_cast<std::uint16_t>(low);
            a.mipCount = static_cast<std::uint16_t>(high - low);
            remove = true;
          } else if (sameMips && Touch(a.baseLayer, a.layerCount, b.baseLayer, b.layerCount)) {
            const std::uint32_t low = std::min(a.baseLayer, b.baseLayer);
            const std::uint32_t high = std::max(a.baseLayer + a.layerCount, b.baseLayer + b.layerCount);
            a.baseLayer = static_cast<std::uint16_t>(low);
            a.layerCount = static_cast<std::uint16_t>(high - low);
            remove = true;
          }
        }
        if (remove) {
          // The last entry takes j's place and is examined next.
          ranges[j] = ranges.back();
          ranges.pop_back();
          changed = true;
        } else {
          ++j;
        }
      }
    }
  }
}

// Entering the layout records the range, and any other transition subtracts it. Subtraction can
// split one entry into up to five: the aspects not named, the mips below and above, and the layers
// below and above.
void TrackInputAttachmentBarrier(InputAttachmentRanges& ranges, VkImage image, const VkImageSubresourceRange& range,
                                 bool intoInputLayout) {
  if (intoInputLayout) {
    if (range.aspectMask == 0 || range.levelCount == 0 || range.layerCount == 0) return;
    const InputAttachmentRange entry = Make(image, range.aspectMask, range.baseMipLevel, range.levelCount,
                                            range.baseArrayLayer, range.layerCount);
    // The first entry has nothing to be compared or merged with.
    if (ranges.empty()) {
      ranges.push_back(entry);
    } else if (!HasInputAttachmentRange(ranges, image, range)) {
      ranges.push_back(entry);
      NormalizeInputAttachmentRanges(ranges);
    }
    return;
  }
  // Upper bounds are exclusive, as in the helpers above.
  const std::uint32_t mipLow = range.baseMipLevel;
  const std::uint32_t mipHigh = range.baseMipLevel + range.levelCount;
  const std::uint32_t layerLow = range.baseArrayLayer;
  const std::uint32_t layerHigh = range.baseArrayLayer + range.layerCount;
  // The result is built in a second list, since an entry may turn into several while the original
  // is being walked.
  InputAttachmentRanges kept;
  bool removed = false;
  for (const InputAttachmentRange& entry : ranges) {
    const std::uint32_t touched = entry.aspectMask & range.aspectMask;
    if (entry.image != image || touched == 0 ||
        !Overlap(entry.baseMip, entry.mipCount, range.baseMipLevel, range.levelCount) ||
        !Overlap(entry.baseLayer, entry.layerCount, range.baseArrayLayer, range.layerCount)) {
      kept.push_back(entry);
      continue;
    }
    removed = true;
    const std::uint32_t entryMipHigh = std::uint32_t{entry.baseMip} + entry.mipCount;
    const std::uint32_t entryLayerHigh = std::uint32_t{entry.baseLayer} + entry.layerCount;
    if (const std::uint32_t untouched = entry.aspectMask & ~range.aspectMask; untouched != 0) {
      // Aspects the barrier does not name keep their whole rectangle; the pieces below carry only
      // the named ones.
      kept.push_back(Make(image, untouched, entry.baseMip, entry.mipCount, entry.baseLayer, entry.layerCount));
    }
    if (entry.baseMip < mipLow) {
      // Mips outside the barrier keep all their layers. An entry of mips 0 to 3 and layers 0 to 5,
      // cut by mips 1 to 2 and layers 2 to 3, first leaves mip 0 and mip 3 with six layers each.
      kept.push_back(Make(image, touched, entry.baseMip, mipLow - entry.baseMip, entry.baseLayer, entry.layerCount));
    }
    if (entryMipHigh > mipHigh) {
      kept.push_back(Make(image, touched, mipHigh, entryMipHigh - mipHigh, entry.baseLayer, entry.layerCount));
    }
    // The layer pieces are limited to the shared mips so they do not overlap the mip pieces. In
    // the same example they are mips 1 to 2 with layers 0 to 1 and with layers 4 to 5, leaving 20
    // of 24 elements.
    const std::uint32_t sharedLow = std::max<std::uint32_t>(entry.baseMip, mipLow);
    const std::uint32_t sharedHigh = std::min(entryMipHigh, mipHigh);
    if (entry.baseLayer < layerLow) {
      kept.push_back(Make(image, touched, sharedLow, sharedHigh - sharedLow, entry.baseLayer, layerLow - entry.baseLayer));
    }
    if (entryLayerHigh > layerHigh) {
      kept.push_back(Make(image, touched, sharedLow, sharedHigh - sharedLow, layerHigh, entryLayerHigh - layerHigh));
    }
  }
  // Without a hit the copy equals the original, so the list is left as it is and not normalized
  // again.
  if (!removed) return;
  ranges = std::move(kept);
  // Cut pieces may now line up with neighbouring entries, and merging them keeps repeated barriers
  // from growing the list needlessly.
  NormalizeInputAttachmentRanges(ranges);
}

}  // namespace corvane_nri
