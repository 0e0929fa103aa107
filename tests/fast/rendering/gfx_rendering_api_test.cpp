/*
 * Pins down what a graphics backend gets when it overrides nothing, by calling a recording API
 * that logs each operation and still runs the inherited body. Calls that an inherited body makes
 * itself land in the same log, so the expected lists show both the call from the test and what it
 * led to. Queries are checked by their return values and member defaults through accessors.
 */
#include "fast/rendering/gfx_rendering_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

// The recording API keeps every base-class body, so it shows what a backend inherits.
using tavro_test::RecordingGfxRenderingAPI;

TEST(GfxRenderingAPIDefaults, ClearsUseOpaqueBlackUntilAClearColourIsSet) {
    RecordingGfxRenderingAPI api;
    api.ClearFramebuffer(true, true);
    api.SetClearColor(1.0f, 0.0f, 0.0f, 0.5f);
    api.ClearFramebuffer(true, false);
    // The four numbers after the flags are the clear colour in force at that call, so the first
    // clear shows the default 0, 0, 0, 1 and the later one the colour set in between.
    EXPECT_EQ(api.CallTexts(), (std::vector<std::string>{
                                   "ClearFramebuffer(true, true, 0, 0, 0, 1)",
                                   "SetClearColor(1, 0, 0, 0.5)",
                                   "ClearFramebuffer(true, false, 1, 0, 0, 0.5)",
                               }));
}

TEST(GfxRenderingAPIDefaults, ClearDepthRegionClearsTheWholeDepthBufferAndNoColour) {
    RecordingGfxRenderingAPI api;
    // The rectangle does not limit the clear: the follow-up call carries only the flags, colour
    // off and depth on.
    api.ClearDepthRegion(10, 20, 30, 40);
    EXPECT_EQ(api.CallTexts(), (std::vector<std::string>{"ClearDepthRegion(10, 20, 30, 40)",
                                                         "ClearFramebuffer(false, true)"}));
}

TEST(GfxRenderingAPIDefaults, QueriesAndReadBacksOfTheBase) {
    RecordingGfxRenderingAPI api;
    EXPECT_TRUE(api.HasActiveFrame());
    // The 48 bytes (4 * 4 pixels of 3 bytes) hold a pattern, so a refused read back that still
    // wrote something would show.
    std::vector<std::uint8_t> rgb(4 * 4 * 3, 0x5a);
    EXPECT_FALSE(api.ReadFramebufferRgb8ToCPU(4, 4, rgb.data()));
    EXPECT_EQ(rgb, std::vector<std::uint8_t>(4 * 4 * 3, 0x5a));

    const Fast::NativePicaBackendStats stats = api.GetNativePicaBackendStats();
    EXPECT_FALSE(stats.stats_available);
    EXPECT_FALSE(stats.geometry_cache_enabled);
    for (const std::uint64_t counter :
         {stats.geometry_registry_hits, stats.geometry_registry_misses, stats.geometry_registry_updates,
          stats.geometry_registry_evictions, stats.geometry_registry_entries, stats.persistent_draws,
          stats.streaming_draws, stats.persistent_uploads, stats.persistent_upload_bytes, stats.streaming_uploads,
          stats.streaming_upload_bytes, stats.uniform_uploads, stats.uniform_upload_bytes}) {
        EXPECT_EQ(counter, 0u);
    }
}

TEST(GfxRenderingAPIDefaults, ResumingFromTheBackgroundResizesAndTheOtherDefaultsDoNothing) {
    RecordingGfxRenderingAPI api;
    api.ResumeFromBackground();
    api.WaitForIdle();
    api.SetNativePicaGeometryCacheEnabled(true);
    // The test never calls OnResize itself; its entry comes from the inherited resume body.
    EXPECT_EQ(api.CallNames(), (std::vector<std::string>{"ResumeFromBackground", "OnResize", "WaitForIdle",
                                                         "SetNativePicaGeometryCacheEnabled"}));
    // Still false although true was passed above: the default setter does not feed the statistics.
    EXPECT_FALSE(api.GetNativePicaBackendStats().geometry_cache_enabled);
}

TEST(GfxRenderingAPIDefaults, BaseMembersStartUnsetWithTheAppliedDepthStateUnknown) {
    const RecordingGfxRenderingAPI api;
    EXPECT_FALSE(api.DepthTest());
    EXPECT_FALSE(api.DepthMask());
    EXPECT_FALSE(api.ZmodeDecal());
    EXPECT_FALSE(api.SrgbMode());
    EXPECT_EQ(api.CurrentPrimDepth(), 0.0f);
    // 255 differs from the 0 or 1 a bool converts to, so it cannot be mistaken for a depth state
    // that was really applied.
    EXPECT_EQ(api.AppliedDepthState(), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

}  // namespace
