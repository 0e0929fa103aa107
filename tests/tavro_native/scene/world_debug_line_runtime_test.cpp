#include <gtest/gtest.h>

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
    channel.Publish(set);
    const auto first = channel.Latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lines.size(), 1u);

    set.lines.push_back({{0, 0, 0}, {0, 1, 0}, {1, 1, 1, 1}});
    channel.Publish(set);
    EXPECT_EQ(first->lines.size(), 1u);  // a reader's set never changes
    EXPECT_EQ(channel.Latest()->lines.size(), 2u);

    channel.Publish(WorldDebugLineSet{});
    EXPECT_EQ(channel.Latest(), nullptr);
    channel.Publish(set);
    channel.Clear();
    EXPECT_EQ(channel.Latest(), nullptr);
}

}  // namespace
