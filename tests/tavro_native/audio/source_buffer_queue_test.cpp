/*
 * Fills a SourceBufferQueue, empties it and compares the order in which the buffers leave. One
 * test uses distinct ids; the other pins the order of equal ids, which depends on the heap's exact
 * moves.
 */
#include "tavro_native/audio/source_buffer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using AudioCore::HLE::SourceBuffer;
using AudioCore::HLE::SourceBufferQueue;

// The tag travels in physical_address and tells buffers with equal ids apart.
SourceBuffer Tagged(std::uint16_t id, std::uint32_t tag) {
    SourceBuffer buffer;
    buffer.buffer_id = id;
    buffer.physical_address = tag;
    return buffer;
}

std::vector<std::uint32_t> Drain(SourceBufferQueue& queue) {
    std::vector<std::uint32_t> tags;
    while (!queue.empty()) {
        tags.push_back(queue.top().physical_address);
        queue.pop();
    }
    return tags;
}

TEST(SourceBufferQueue, BuffersLeaveInAscendingIds) {
    std::mt19937 random(4);
    std::vector<std::uint16_t> ids(300);
    // Yields 300 distinct ids from 1 to 2094.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<std::uint16_t>(i * 7 + 1);
    }
    std::shuffle(ids.begin(), ids.end(), random);
    SourceBufferQueue queue;
    for (const std::uint16_t id : ids) {
        queue.push(Tagged(id, id));
    }
    std::vector<std::uint32_t> expected(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Drain(queue), expected);
}

// Equal ids: a push sifts up only past a strictly larger id, and the element that replaces the top
// sinks only below a strictly smaller child, the left one on a tie.
TEST(SourceBufferQueue, EqualIdsFollowTheSiftRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> pushes;  // id, tag
        std::vector<std::uint32_t> order;
    };
    // In the first case, popping A moves C, the last element, to the root; B is not strictly
    // smaller, so C leaves before B. In the third, D replaces A and sinks to the left, so B rises
    // ahead of its equal C.
    const Case cases[] = {
        {"three equal: the last pushed replaces the top and stays", {{1, 'A'}, {1, 'B'}, {1, 'C'}}, {'A', 'C', 'B'}},
        {"a smaller id passes equal ones", {{2, 'A'}, {2, 'B'}, {1, 'C'}}, {'C', 'A', 'B'}},
        {"the left child wins a tie", {{1, 'A'}, {3, 'B'}, {3, 'C'}, {5, 'D'}}, {'A', 'B', 'C', 'D'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceBufferQueue queue;
        for (const auto& [id, tag] : c.pushes) {
            queue.push(Tagged(id, tag));
        }
        EXPECT_EQ(Drain(queue), c.order);
    }
}

}  // namespace
