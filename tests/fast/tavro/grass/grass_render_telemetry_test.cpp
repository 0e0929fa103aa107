// The grass render telemetry of this build: the status names, and a snapshot that has nothing in it.

#include <gtest/gtest.h>

#include <string>

#include "fast/tavro/grass/grass_render_telemetry.h"

namespace {

using Fast::Tavro::GrassRenderStatus;

// Checks the status names over the values 0 to 255, then takes the one shared telemetry object
// through publish, read and reset. A name's place in the array is the numeric value of its status,
// so a status added in the middle shifts those after it. The telemetry object outlives a test, so
// the second test ends with it reset.
TEST(GrassRenderStatusNameTest, EveryValueHasItsDisplayNameAndTheRestAreUnknown) {
    const char* const names[] = {"disabled",
                                 "geometry-provider contract unavailable",
                                 "pipeline unavailable",
                                 "camera unavailable",
                                 "no texture rules",
                                 "zero blade budget",
                                 "texture masks unavailable",
                                 "assigned texture is not on an eligible surface",
                                 "matching surfaces belong to another render target",
                                 "placement is building asynchronously",
                                 "placement rules rejected every anchor",
                                 "all anchors are outside visibility limits",
                                 "drawing",
                                 "renderer error",
                                 "preparing"};
    for (unsigned value = 0; value < 256; ++value) {
        // There are 15 names, so 14 gives "preparing" and 15 is the first value to give "unknown".
        const std::string expected = value < std::size(names) ? names[value] : "unknown";
        // With a std::string on one side the texts are compared, not the pointers.
        EXPECT_EQ(Fast::Tavro::GrassRenderStatusName(static_cast<GrassRenderStatus>(value)), expected) << value;
    }
}

TEST(GrassRenderTelemetryTest, PublishReplacesTheSnapshotAndResetZeroesIt) {
    auto& telemetry = Fast::Tavro::GrassRenderTelemetry::Instance();
    EXPECT_EQ(&telemetry, &Fast::Tavro::GrassRenderTelemetry::Instance());
    Fast::Tavro::GrassRenderTelemetrySnapshot published;
    published.frame = 42;
    published.meshes = 3;
    // Two different counts, so that swapped elements would show.
    published.async_builds = {4, 5};
    published.visible_blades = 900;
    published.cpu_ms = 1.5;
    published.drew = 1;
    published.gpu_compaction = true;
    published.status = GrassRenderStatus::Drawing;
    telemetry.Publish(published);
    // A copy held by value, so the checks below read one fixed state.
    const Fast::Tavro::GrassRenderTelemetrySnapshot snapshot = telemetry.Snapshot();
    EXPECT_EQ(snapshot.frame, 42u);
    EXPECT_EQ(snapshot.meshes, 3u);
    EXPECT_EQ(snapshot.async_builds[1], 5u);
    EXPECT_EQ(snapshot.visible_blades, 900u);
    // 1.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(snapshot.cpu_ms, 1.5);
    EXPECT_TRUE(snapshot.gpu_compaction);
    EXPECT_EQ(snapshot.status, GrassRenderStatus::Drawing);

    telemetry.Reset();
    const Fast::Tavro::GrassRenderTelemetrySnapshot cleared = telemetry.Snapshot();
    EXPECT_EQ(cleared.frame, 0u);
    EXPECT_EQ(cleared.meshes, 0u);
    EXPECT_EQ(cleared.async_builds[0], 0u);
    EXPECT_EQ(cleared.visible_blades, 0u);
    EXPECT_EQ(cleared.drew, 0);
    EXPECT_FALSE(cleared.gpu_compaction);
    // The zeroed status is value 0, the first name in the list above.
    EXPECT_STREQ(Fast::Tavro::GrassRenderStatusName(cleared.status), "disabled");
}

}  // namespace
