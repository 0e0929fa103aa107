#include "tavro_native/scene/pica_surface_emission_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

TEST(PicaSurfaceEmissionRegistry, MeasurementsReachTheCaptureAFrameLater) {
    PicaSurfaceEmissionRegistry registry;
    const std::vector<std::uint64_t> wanted = {0, 5, 6, 5};
    registry.Follow(wanted);
    EXPECT_FALSE(registry.Follows(5));  // only from the next render frame on
    registry.BeginFrame();
    EXPECT_TRUE(registry.Follows(5));
    EXPECT_TRUE(registry.Follows(6));
    EXPECT_FALSE(registry.Follows(0));
    EXPECT_EQ(registry.Strength(5), 1.0f);  // never measured: fully bright

    registry.Observe(5, 0.3f);
    registry.Observe(5, 0.8f);
    registry.Observe(5, 0.4f);  // two draws of one frame: the larger wins
    registry.Observe(6, 0.1f);
    EXPECT_EQ(registry.Strength(5), 1.0f);  // the frame is not finished yet
    registry.BeginFrame();
    EXPECT_EQ(registry.Strength(5), 0.8f);
    EXPECT_EQ(registry.Strength(6), 0.1f);

    // A frame that does not measure a surface keeps its last value.
    registry.Observe(6, 0.9f);
    registry.BeginFrame();
    EXPECT_EQ(registry.Strength(5), 0.8f);
    EXPECT_EQ(registry.Strength(6), 0.9f);

    // A surface no longer asked for is forgotten.
    const std::vector<std::uint64_t> fewer = {6};
    registry.Follow(fewer);
    registry.BeginFrame();
    EXPECT_EQ(registry.Strength(5), 1.0f);
    EXPECT_EQ(registry.Strength(6), 0.9f);
    EXPECT_FALSE(registry.Follows(5));
    EXPECT_EQ(&PicaSurfaceEmissionRegistry::Instance(), &PicaSurfaceEmissionRegistry::Instance());
}

TEST(PicaSurfaceEmissionRegistry, CaptureAndRenderThreadsRunTogether) {
    PicaSurfaceEmissionRegistry registry;
    std::atomic<bool> stop{false};
    std::thread render([&] {
        float value = 0.0f;
        while (!stop.load()) {
            registry.BeginFrame();
            for (std::uint64_t id = 1; id <= 8; ++id) {
                if (registry.Follows(id)) registry.Observe(id, value);
            }
            value = value > 1.0f ? 0.0f : value + 0.01f;
        }
    });
    for (int capture = 0; capture < 2000; ++capture) {
        std::vector<std::uint64_t> ids;
        for (std::uint64_t id = 1; id <= 8; ++id) {
            if ((capture + id) % 3 != 0) ids.push_back(id);
        }
        registry.Follow(ids);
        for (const std::uint64_t id : ids) {
            const float strength = registry.Strength(id);
            EXPECT_GE(strength, 0.0f);
            EXPECT_LE(strength, 1.1f);
        }
    }
    stop = true;
    render.join();
}

}  // namespace
}  // namespace Fast::Renderer3ds
