/*
 * Produces the draw list of the midrange grass in two ways. One takes ranges already recorded for
 * a bin, checks that they cover it without gaps and shifts them to their place in the frame's
 * list; the other builds ranges from root ids by grouping them. Both end in the same order,
 * ascending count and then ascending first, the first with a counting sort and the second with a
 * comparison sort.
 */
#include "fast/tavro/grass/grass_midrange_draws.h"

#include <algorithm>
#include <stdexcept>

namespace Fast::Tavro {

namespace {

constexpr const char* kOmitted = "Grass selected ranges omit prepared roots";
constexpr const char* kNotPartition = "Grass selected ranges do not partition their prepared roots";

}  // namespace

std::vector<GrassMidrangeDraw> RebaseGrassMidrangeDraws(std::span<const GrassMidrangeDraw> ranges,
                                                        std::uint32_t rootCount, std::uint32_t base) {
    if (ranges.empty()) {
        if (rootCount != 0) throw std::invalid_argument(kOmitted);
        return {};
    }
    std::uint64_t total = 0;
    std::uint32_t largest = 0;
    for (const GrassMidrangeDraw& range : ranges) {
        const std::uint32_t first = range[0], count = range[1];
        // Each range must begin where the previous one ended, which rules out gaps and overlaps.
        // Testing total against rootCount first keeps the subtraction from wrapping, and the
        // 64-bit sum lets the last root sit at index 2^32 - 1 but no further.
        if (first != total || count == 0 || count > kGrassMidrangeDrawCapacity || total > rootCount ||
            count > rootCount - total || std::uint64_t{base} + total + count > (std::uint64_t{1} << 32)) {
            throw std::invalid_argument(kNotPartition);
        }
        largest = std::max(largest, count);
        total += count;
    }
    if (total != rootCount) throw std::invalid_argument(kOmitted);

    // Counting sort on count: equal counts keep their input order, which is ascending first. The
    // table is static per thread so a frame allocates only the result.
    thread_local std::array<std::uint32_t, kGrassMidrangeDrawCapacity + 1> slots;
    // The table keeps its contents between calls on a thread, so the part used this time has to be
    // cleared. Entries above largest are not read.
    std::fill(slots.begin(), slots.begin() + largest + 1, 0u);
    for (const GrassMidrangeDraw& range : ranges) ++slots[range[1]];
    std::uint32_t offset = 0;
    // Turns the tallies into start positions. Counts 5, 2, 5 give slots[2] = 0 and slots[5] = 1,
    // so the draw of 2 comes first and the two draws of 5 follow in input order.
    for (std::uint32_t count = 0; count <= largest; ++count) {
        const std::uint32_t n = slots[count];
        slots[count] = offset;
        offset += n;
    }
    std::vector<GrassMidrangeDraw> out(ranges.size());
    for (const GrassMidrangeDraw& range : ranges) out[slots[range[1]]++] = {range[0] + base, range[1]};
    return out;
}

std::vector<GrassMidrangeDraw> PackGrassMidrangeDraws(std::span<std::uint32_t> ids,
                                                      std::span<const std::uint32_t> groups,
                                                      std::uint32_t rootOffset, std::uint32_t base, bool presorted) {
    std::vector<GrassMidrangeDraw> out;
    if (ids.empty()) return out;
    // Checked before sorting because the group lookup below does not test its index. The first
    // comparison also keeps id - rootOffset from wrapping.
    for (const std::uint32_t id : ids) {
        if (id < rootOffset || id - rootOffset >= groups.size()) {
            throw std::invalid_argument("Grass group references an unrelated placement");
        }
    }
    const auto group = [&](std::uint32_t id) { return groups[id - rootOffset]; };
    // The tie on id gives roots of one group a fixed ascending order. With presorted input the ids
    // stay as they are, and a group split into two runs yields two draws.
    if (!presorted) {
        std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t ga = group(a), gb = group(b);
            return ga != gb ? ga < gb : a < b;
        });
    }
    std::size_t p = 0;
    while (p < ids.size()) {
        const std::uint32_t g = group(ids[p]);
        std::size_t end = p + 1;
        while (end < ids.size() && group(ids[end]) == g) ++end;
        const std::size_t n = end - p;
        // An oversized group is rejected and not split. By then the ids may already have been
        // reordered.
        if (n > kGrassMidrangeDrawCapacity) throw std::invalid_argument("Grass draw group exceeds capacity");
        out.push_back({static_cast<std::uint32_t>(base + p), static_cast<std::uint32_t>(n)});
        p = end;
    }
    SortGrassMidrangeDraws(out);
    return out;
}

void SortGrassMidrangeDraws(std::span<GrassMidrangeDraw> draws) {
    std::sort(draws.begin(), draws.end(), [](const GrassMidrangeDraw& a, const GrassMidrangeDraw& b) {
        return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0];
    });
}

}  // namespace Fast::Tavro
