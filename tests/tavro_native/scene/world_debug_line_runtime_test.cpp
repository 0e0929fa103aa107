#include <gtest/gtest.h>

#include "tavro_native/scene/world_debug_line_runtime.h"

namespace {

// Nothing publishes world debug lines yet: the renderer always finds none.
TEST(WorldDebugLineRuntime, LatestIsNullAndTheInstanceIsShared) {
    Fast::Tavro::WorldDebugLineRuntime& runtime = Fast::Tavro::WorldDebugLineRuntime::Instance();
    EXPECT_EQ(&runtime, &Fast::Tavro::WorldDebugLineRuntime::Instance());
    EXPECT_EQ(runtime.Latest(), nullptr);
}

}  // namespace
