/*
 * Exercises the shared slot through which one thread hands sets of debug lines to another. Publish
 * replaces the current set, Clear empties the slot, and Latest returns the current set or null.
 * The slot belongs to a single instance for the whole process, so it carries over from test to
 * test: the first two expect to find it empty, and each test that publishes has to clear it before
 * it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tavro_native/scene/world_debug_line_runtime.h"

namespace {

using Fast::Tavro::WorldDebugLineRuntime;
using Fast::Tavro::WorldDebugLineSet;

// Until something publishes, the renderer finds no lines.
TEST(WorldDebugLineRuntime, LatestIsNullAndTheInstanceIsShared) {
    Fast::Tavro::WorldDebugLineRuntime& runtime = Fast::Tavro::WorldDebugLineRuntime::Instance();
    EXPECT_EQ(&runtime, &Fast::Tavro::WorldDebugLineRuntime::Instance());
    EXPECT_EQ(runtime.Latest(), nullptr);
}

TEST(WorldDebugLineRuntime, PublishClearAndEmptySets) {
    WorldDebugLineRuntime& channel = WorldDebugLineRuntime::Instance();
    EXPECT_EQ(&channel, &WorldDebugLineRuntime::Instance());
    EXPECT_EQ(channel.Latest(), nullptr);

    WorldDebugLineSet set;
    set.lines.push_back({{0, 0, 0}, {1, 0, 0}, {1, 1, 1, 1}});
    // Passes a copy, as the same set is extended and published again below.
    channel.Publish(set);
    const auto first = channel.Latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lines.size(), 1u);

    set.lines.push_back({{0, 0, 0}, {0, 1, 0}, {1, 1, 1, 1}});
    channel.Publish(set);
    EXPECT_EQ(first->lines.size(), 1u);  // a reader's set never changes
    EXPECT_EQ(channel.Latest()->lines.size(), 2u);

    // Publishing a set without lines has the same effect as Clear, so readers only need to test
    // for null.
    channel.Publish(WorldDebugLineSet{});
    EXPECT_EQ(channel.Latest(), nullptr);
    channel.Publish(set);
    channel.Clear();
    EXPECT_EQ(channel.Latest(), nullptr);
}

// The render command stream publishes while the renderer reads on its own thread; a reader's set
// stays whole however often the slot changes.
TEST(WorldDebugLineRuntime, ReadersOnAnotherThreadSeeWholeSets) {
    WorldDebugLineRuntime& channel = WorldDebugLineRuntime::Instance();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const auto latest = channel.Latest();
            // Null is normal here, before the first publish and after each Clear.
            if (latest == nullptr) continue;
            const std::size_t count = latest->lines.size();
            // The writer stores the number of lines in each line's x, so a set of four lines must
            // hold 4.0 throughout. A mixture of two sets would break that.
            for (const auto& line : latest->lines) EXPECT_EQ(line.to[0], static_cast<float>(count));
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        WorldDebugLineSet set;
        // Counts run from 1 to 7 and differ between neighbouring rounds, so a torn set would be
        // noticed.
        const int count = 1 + i % 7;
        for (int k = 0; k < count; ++k) set.lines.push_back({{0, 0, 0}, {static_cast<float>(count), 0, 0}, {1, 1, 1, 1}});
        channel.Publish(std::move(set));
        if (i % 100 == 0) channel.Clear();
    }
    // Must come before the join, because the reader loops until it sees the flag.
    done.store(true);
    reader.join();
    channel.Clear();
}

}  // namespace
