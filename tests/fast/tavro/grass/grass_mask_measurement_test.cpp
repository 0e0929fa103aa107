// The mask measurement of the grass scene bridge: when it runs, one at a time, what it stores and
// discards, the footprints the panel reads, the highlight lines, and a process that exits while one
// runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fast/tavro/grass/grass_scene_bridge.h"
#include "grass_overlay_fixture.h"
#include "tavro_test/machine_wait.h"

namespace {

using namespace Fast::Tavro;
using grass_test::Overlay;
using grass_test::Source;

// A filler the test holds: counts its calls and waits while closed.
struct Gate {
    std::atomic<int> calls{0};
    std::atomic<bool> open{true};
    std::atomic<int> throwOnCall{-1};
};

std::shared_ptr<const GrassOverlayAlpha> GatedAlpha(const std::shared_ptr<Gate>& gate, std::uint64_t version) {
    auto alpha = std::make_shared<GrassOverlayAlpha>(*grass_test::Alpha(GrassMaskMode::Custom, version));
    alpha->filler = [gate](GrassOverlayAlpha&) {
        const int call = gate->calls.fetch_add(1);
        while (!gate->open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (call == gate->throwOnCall.load()) throw std::runtime_error("filler failed");
    };
    return alpha;
}

class GrassMaskMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
        bridge.Clear();
    }
    void TearDown() override {
        gate->open = true;
        // Let a running measurement end before the next test clears the bridge.
        tavro_test::WaitUntil([&] {
            const int before = gate->calls.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return gate->calls.load() == before;
        });
        bridge.Clear();
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
    }

    // Publishes source `key` with one covering overlay over part of it, in `frame`, in a sequence of
    // their own.
    GrassSceneMesh Publish(std::uint64_t key, std::uint64_t frame = 10) {
        GrassSceneMesh source = Source(key, frame);
        source.sequenceId = key;
        bridge.Publish(source);
        GrassSceneMesh overlay = Overlay(100 + key, frame, {{0, 0.01f, 0}, {5, 0.01f, 0}, {0, 0.01f, 5}});
        overlay.sequenceId = key;
        overlay.overlayAlpha = GatedAlpha(gate, 0x77 + key);
        bridge.Publish(overlay);
        return source;
    }

    bool Observed(std::uint64_t overlayKey) const {
        for (const GrassOverlayFootprint& footprint : bridge.ObservedMasks()) {
            if (footprint.overlayKey == overlayKey) return true;
        }
        return false;
    }

    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(GrassMaskMeasurementTest, MeasuresOnlyWhileThePanelAsksOrDiagnosticsAreOn) {
    const GrassSceneMesh source = Publish(1);
    ASSERT_NE(bridge.OverlaysFor(source), nullptr);
    EXPECT_EQ(gate->calls.load(), 0);  // nobody asked

    EXPECT_TRUE(bridge.ObservedMasks().empty());  // asks from now on
    bridge.OverlaysFor(source);
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return Observed(101); }));
    const std::vector<GrassOverlayFootprint> footprints = bridge.ObservedMasks();
    ASSERT_EQ(footprints.size(), 1u);
    const GrassOverlayFootprint& f = footprints[0];
    EXPECT_EQ(f.mask.Rgba8Hash, 0x0Eu);
    EXPECT_EQ(f.mask.Width, 64u);
    EXPECT_EQ(f.mask.MapperSlotMask, 7u);
    EXPECT_TRUE(f.mask.AssetName.empty());
    EXPECT_EQ(f.source.Rgba8Hash, 0x7Eu);
    EXPECT_EQ(f.overlayNativeTextureId, 0x900u + 101);
    EXPECT_EQ(f.maskMode, 1u);
    EXPECT_EQ(f.nativeSupported, 1u);
    EXPECT_NEAR(f.area, 12.5, 1e-3);
    EXPECT_TRUE(f.coveredTriangles.empty());  // the panel's copy leaves them out
    const int measured = gate->calls.load();
    EXPECT_GT(measured, 0);

    // The same set is not measured twice.
    bridge.OverlaysFor(source);
    bridge.OverlaysFor(source);
    EXPECT_EQ(gate->calls.load(), measured);

    // Asking means nothing before any frame was seen, and stops counting two frames later.
    bridge.Clear();
    const int before = gate->calls.load();
    bridge.ObservedMasks();  // latest frame is 0 now: asking means nothing
    bridge.OverlaysFor(Publish(1, 13));
    EXPECT_EQ(gate->calls.load(), before);
    bridge.ObservedMasks();  // asks in frame 13
    bridge.OverlaysFor(Publish(2, 16));
    EXPECT_EQ(gate->calls.load(), before);

    // Diagnostics measure without the panel.
    setenv("CORVANE_GRASS_MASK_DIAGNOSTICS", "1", 1);
    ::testing::internal::CaptureStderr();
    bridge.OverlaysFor(Publish(3, 16));
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return gate->calls.load() > before; }));
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return Observed(103); }));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("CORVANE_GRASS_MASK coverage native=0000000000000967 rgba8=000000000000000e size=64x32 "
                         "source=000000000000007e area_m2=0.001250 effective_mean="),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(" native_hist="), std::string::npos) << lines;
}

TEST_F(GrassMaskMeasurementTest, OneMeasurementRunsAtATimeAndOthersAreAskedForAgain) {
    bridge.ObservedMasks();
    const GrassSceneMesh a = Publish(1);
    const GrassSceneMesh b = Publish(2);
    bridge.ObservedMasks();  // latest frame is 10 now
    gate->open = false;
    bridge.OverlaysFor(a);
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return gate->calls.load() == 1; }));
    bridge.OverlaysFor(b);  // skipped: one is pending
    gate->open = true;
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return Observed(101); }));
    EXPECT_FALSE(Observed(102));
    bridge.OverlaysFor(b);
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return Observed(102); }));
    EXPECT_TRUE(Observed(101));
}

TEST_F(GrassMaskMeasurementTest, AClearDuringARunDiscardsItsResult) {
    GrassSceneMesh source = Publish(1);
    bridge.ObservedMasks();
    gate->open = false;
    bridge.OverlaysFor(source);
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return gate->calls.load() == 1; }));
    bridge.Clear();
    source = Publish(1);
    bridge.ObservedMasks();
    bridge.OverlaysFor(source);  // same version as the running one, but a new generation
    const int running = gate->calls.load();
    gate->open = true;
    // Once the stale result is collected and dropped, the set is measured again.
    ASSERT_TRUE(tavro_test::WaitUntil([&] {
        bridge.OverlaysFor(source);
        return Observed(101);
    }));
    EXPECT_GT(gate->calls.load(), running + 1);
}

TEST_F(GrassMaskMeasurementTest, AFailedMeasurementIsDroppedAndTheBridgeStaysUsable) {
    gate->throwOnCall = 0;
    const GrassSceneMesh source = Publish(1);
    bridge.ObservedMasks();
    bridge.OverlaysFor(source);
    ASSERT_TRUE(tavro_test::WaitUntil([&] {
        bridge.OverlaysFor(source);
        return Observed(101);
    }));
    EXPECT_GT(gate->calls.load(), 1);
}

TEST_F(GrassMaskMeasurementTest, FootprintsCoveringNothingAndSourcesPreparedLongAgoAreLeftOut) {
    GrassSceneMesh source = Publish(1);
    // Within a unit of the source, but beside it.
    GrassSceneMesh beside = Overlay(200, 10, {{10.5f, 0.01f, 0}, {14, 0.01f, 0}, {10.5f, 0.01f, 4}});
    beside.sequenceId = 1;
    bridge.Publish(beside);
    bridge.ObservedMasks();
    const auto set = bridge.OverlaysFor(source);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->triangles.size(), 2u);
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return Observed(101); }));
    EXPECT_EQ(bridge.ObservedMasks().size(), 1u);

    bridge.Publish(Source(50, 11));  // the source was prepared in the frame before the latest
    EXPECT_EQ(bridge.ObservedMasks().size(), 1u);
    bridge.Publish(Source(50, 13));  // three frames ago
    EXPECT_TRUE(bridge.ObservedMasks().empty());
}

TEST_F(GrassMaskMeasurementTest, TheHighlightOutlinesTheChosenTextureInItsScopeForHalfASecond) {
    // 6,000 grass triangles under two overlays: 4,096 pieces each, more than 16,384 lines.
    GrassSceneMesh source = Source(1, 10, 55, 10.0f);
    bridge.Publish(source);
    for (std::uint64_t key : {101u, 102u}) {
        GrassSceneMesh overlay = Overlay(key, 10, {{-1, 0.01f, -1}, {30, 0.01f, -1}, {-1, 0.01f, 30}});
        bridge.Publish(overlay);
    }
    bridge.ObservedMasks();
    bridge.OverlaysFor(source);
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return bridge.ObservedMasks().size() == 2; }));

    const GrassSceneScope scope{10, 0xA, 1};
    EXPECT_TRUE(bridge.MaskHighlight(scope).lines.empty());  // nothing chosen
    GrassTextureSelector chosen;
    chosen.Rgba8Hash = 0x0E;
    chosen.Width = 64;
    chosen.Height = 32;
    bridge.HighlightMask(chosen);
    const WorldDebugLineSet lines = bridge.MaskHighlight(scope);
    EXPECT_EQ(lines.lines.size(), 16384u);
    EXPECT_EQ(lines.width, 2.0f);
    EXPECT_EQ(lines.hiddenOpacity, 0.35f);
    EXPECT_EQ(lines.lines[0].color, (std::array<float, 4>{1.0f, 0.65f, 0.05f, 1.0f}));
    EXPECT_EQ(lines.lines[0].to, lines.lines[1].from);
    EXPECT_EQ(lines.lines[2].to, lines.lines[0].from);
    EXPECT_TRUE(bridge.MaskHighlight({10, 0xA, 2}).lines.empty());
    EXPECT_TRUE(bridge.MaskHighlight({11, 0xA, 1}).lines.empty());
    chosen.Width = 32;
    bridge.HighlightMask(chosen);
    EXPECT_TRUE(bridge.MaskHighlight(scope).lines.empty());
    bridge.HighlightMask(std::nullopt);
    EXPECT_TRUE(bridge.MaskHighlight(scope).lines.empty());

    chosen.Width = 64;
    bridge.HighlightMask(chosen);
    std::this_thread::sleep_for(std::chrono::milliseconds(501));
    EXPECT_TRUE(bridge.MaskHighlight(scope).lines.empty());
}

TEST(GrassMaskMeasurementProcess, ExitingWhileAMeasurementRunsEndsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GrassSceneBridge& bridge = GrassSceneBridge::Instance();
            const GrassSceneMesh source = Source(1);
            bridge.Publish(source);
            GrassSceneMesh overlay = Overlay(101);
            auto alpha = std::make_shared<GrassOverlayAlpha>(*overlay.overlayAlpha);
            auto started = std::make_shared<std::atomic<bool>>(false);
            alpha->filler = [started](GrassOverlayAlpha&) {
                started->store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            };
            overlay.overlayAlpha = alpha;
            bridge.Publish(overlay);
            bridge.ObservedMasks();
            bridge.OverlaysFor(source);
            while (!started->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
