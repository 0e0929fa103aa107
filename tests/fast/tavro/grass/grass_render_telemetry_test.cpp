// The grass render telemetry of this build: the status names, and a snapshot that has nothing in it.

#include <gtest/gtest.h>

#include <string>

#include "fast/tavro/grass/grass_render_telemetry.h"

namespace {

using Fast::Tavro::GrassRenderStatus;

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
                                 "renderer error"};
    for (unsigned value = 0; value < 256; ++value) {
        const std::string expected = value < std::size(names) ? names[value] : "unknown";
        EXPECT_EQ(Fast::Tavro::GrassRenderStatusName(static_cast<GrassRenderStatus>(value)), expected) << value;
    }
}

TEST(GrassRenderTelemetryTest, WithoutAGrassPassTheSnapshotIsTheEmptyOne) {
    auto& telemetry = Fast::Tavro::GrassRenderTelemetry::Instance();
    EXPECT_EQ(&telemetry, &Fast::Tavro::GrassRenderTelemetry::Instance());
    const Fast::Tavro::GrassRenderTelemetrySnapshot snapshot = telemetry.Snapshot();
    EXPECT_EQ(snapshot.frame, 0u);
    EXPECT_EQ(snapshot.status, GrassRenderStatus::Disabled);
    EXPECT_EQ(snapshot.visible_blades, 0u);
    EXPECT_FALSE(snapshot.gpu_compaction);
}

}  // namespace
