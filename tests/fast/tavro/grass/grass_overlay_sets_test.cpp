// The overlay sets of the grass scene bridge: which overlays are candidates, the hashes, the
// 20-frame debounce of covering changes, the triangles kept near the source and the purge.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_scene_bridge.h"
#include "grass_overlay_fixture.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;
using grass_test::Overlay;
using grass_test::Source;
using Set = std::shared_ptr<const GrassOverlaySet>;

// The bridge is one instance for the whole process, so published meshes, sets and debounce state
// would carry over from test to test. Clearing it before and after each one, with the diagnostics
// variable unset, keeps them independent.
class GrassOverlaySetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
        bridge.Clear();
    }
    void TearDown() override {
        bridge.Clear();
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
    }

    // Publishes the source and `overlays` in `frame` and asks for the source's set.
    Set Frame(std::uint64_t frame, const std::vector<GrassSceneMesh>& overlays, std::uint64_t sourceVersion = 5) {
        // The source has instance key 1 here, so overlays need other keys. Each overlay is copied
        // because its frame is overwritten, which means the frame passed to `Overlay` has no
        // effect on this path. The result is null when no triangle is left near the source.
        GrassSceneMesh source = Source(1, frame);
        source.geometryVersion = sourceVersion;
        bridge.Publish(source);
        for (GrassSceneMesh overlay : overlays) {
            overlay.frameIndex = frame;
            bridge.Publish(overlay);
        }
        return bridge.OverlaysFor(source);
    }

    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
};

// Each case changes one field of an overlay with draw order 27 against the source's 10, and an
// equal order already excludes it. The overlay is published before the source, so the draw order
// decides and not the order of publishing.
TEST_F(GrassOverlaySetsTest, OnlyLaterOverlaysOfTheSameFrameTargetAndSequenceAreCandidates) {
    struct Case {
        const char* name;
        void (*change)(GrassSceneMesh&);
        bool candidate;
    } const cases[] = {
        {"drawn later", [](GrassSceneMesh&) {}, true},
        {"drawn at the same order", [](GrassSceneMesh& m) { m.drawOrder = 10; }, false},
        {"drawn before", [](GrassSceneMesh& m) { m.drawOrder = 9; }, false},
        {"another sequence", [](GrassSceneMesh& m) { m.sequenceId = 4; }, false},
        {"another target", [](GrassSceneMesh& m) { m.targetKey = 0xB; }, false},
        {"another target part", [](GrassSceneMesh& m) { m.targetSubKey = 2; }, false},
        {"another frame", [](GrassSceneMesh& m) { m.frameIndex = 11; }, false},
    };
    for (const Case& c : cases) {
        bridge.Clear();
        GrassSceneMesh overlay = Overlay(7);
        c.change(overlay);
        bridge.Publish(overlay);
        const GrassSceneMesh source = Source(1);
        bridge.Publish(source);
        const Set set = bridge.OverlaysFor(source);
        ASSERT_EQ(set != nullptr, c.candidate) << c.name;
        if (set) {
            ASSERT_EQ(set->triangles.size(), 1u) << c.name;
            EXPECT_EQ(set->triangles[0].overlayKey, 7u);
            EXPECT_EQ(set->triangles[0].alpha, overlay.overlayAlpha);
            EXPECT_EQ(set->triangles[0].vertices[1].position, (std::array<float, 3>{9, 0.01f, 1}));
            EXPECT_FLOAT_EQ(set->triangles[0].vertices[1].uv[0], 0.9f);
            EXPECT_EQ(set->triangles[0].boundsMax[0], 9.0f);
        }
    }
    // No overlay at all, or a source without geometry, gives none.
    bridge.Clear();
    EXPECT_EQ(bridge.OverlaysFor(Source(1)), nullptr);
    bridge.Publish(Overlay(7));
    GrassSceneMesh bare = Source(1);
    bare.indices.reset();
    EXPECT_EQ(bridge.OverlaysFor(bare), nullptr);
}

TEST_F(GrassOverlaySetsTest, TheHashesAreThoseOfTheReference) {
    GrassSceneMesh source = Source(1);
    source.geometryVersion = 0x55;
    source.worldFromLocal = {1, 0, 0, 2.5f, 0, 1, 0, 0, 0, 0, 1, -3.75f, 0, 0, 0, 1};
    GrassSceneMesh covering = Overlay(9);
    covering.anchorKey = 0x1234567890ull;
    covering.geometryVersion = 3;
    GrassSceneMesh off = Overlay(4, 10, {{2, 0.01f, 2}, {8, 0.01f, 2}, {2, 0.01f, 8}}, GrassMaskMode::Off);
    off.worldSpaceVertices = false;
    // The matrix is stored row by row with the translation last in each row, so x becomes 0.5 x +
    // 1: the corner at x = 8 ends at 5, as checked below.
    off.worldFromLocal = {0.5f, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bridge.Publish(covering);
    bridge.Publish(off);
    bridge.Publish(source);
    const Set set = bridge.OverlaysFor(source);
    ASSERT_NE(set, nullptr);

    // The matrix values (2.5, -3.75, 0.5) are exact in binary and fit the stream's default six
    // digits, so python gets the same numbers.
    const auto matrix = [](const std::array<float, 16>& m) {
        std::ostringstream text;
        for (const float v : m) text << "," << v;
        return text.str();
    };
    // Ascending instance key: the Off overlay (4) first.
    const std::string command = std::string(TAVRO_GRASS_OVERLAY_SET_REFERENCE) + " source=0x55,0" +
                                matrix(source.worldFromLocal) + " overlay=4,5,0x1004,0,0" + matrix(off.worldFromLocal) +
                                " overlay=0x1234567890,3,0x1009,1,1" + matrix(covering.worldFromLocal);
    const std::string reference = grass_test::RunReference(command);
    ASSERT_FALSE(reference.empty()) << command;
    char expected[64];
    // Three 16-digit numbers, two spaces, the newline and the terminator take 52 of the 64
    // characters. The newline counts, since the script's output is compared as a whole.
    std::snprintf(expected, sizeof expected, "%016llx %016llx %016llx\n",
                  static_cast<unsigned long long>(set->sourceSignature), static_cast<unsigned long long>(set->version),
                  static_cast<unsigned long long>(set->coverableVersion));
    EXPECT_EQ(reference, expected);
    // The Off overlay enters `version` but not `coverableVersion`.
    EXPECT_NE(set->version, set->coverableVersion);
    EXPECT_EQ(set->placedFrame, 0u);
    ASSERT_EQ(set->triangles.size(), 2u);  // overlay order: 4, then 9
    EXPECT_EQ(set->triangles[0].overlayKey, 4u);
    EXPECT_EQ(set->triangles[0].vertices[1].position, (std::array<float, 3>{5, 0.01f, 2}));
    EXPECT_EQ(set->triangles[1].overlayKey, 9u);
}

// Sets are compared as pointers, so equality means that the same object came back and inequality
// that it was rebuilt.
TEST_F(GrassOverlaySetsTest, UnchangedInputsReturnTheSameSetAndNonCoveringChangesRebuildAtOnce) {
    const GrassSceneMesh covering = Overlay(7);
    const Set first = Frame(10, {covering});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->placedFrame, 0u);
    EXPECT_EQ(Frame(10, {covering}), first);
    EXPECT_EQ(Frame(10, {covering}), first);

    // A first covering change with nothing placed yet is adopted at once and sets the debounce base.
    const GrassSceneMesh second = Overlay(8, 11, {{1, 0.01f, 1}, {2, 0.01f, 1}, {1, 0.01f, 2}});
    const Set placed = Frame(11, {covering, second});
    ASSERT_NE(placed, first);
    EXPECT_EQ(placed->placedFrame, 11u);
    EXPECT_EQ(placed->triangles.size(), 2u);

    // An overlay that cannot cover joins: rebuilt in the same frame, the base kept.
    const GrassSceneMesh off = Overlay(9, 12, {{3, 0.01f, 3}, {4, 0.01f, 3}, {3, 0.01f, 4}}, GrassMaskMode::Off);
    const Set withOff = Frame(12, {covering, second, off});
    ASSERT_NE(withOff, placed);
    EXPECT_EQ(withOff->coverableVersion, placed->coverableVersion);
    EXPECT_NE(withOff->version, placed->version);
    EXPECT_EQ(withOff->placedFrame, 11u);
    EXPECT_EQ(withOff->triangles.size(), 3u);

    // A new source signature rebuilds at once and clears the base.
    const Set resigned = Frame(13, {covering, second, off}, 6);
    ASSERT_NE(resigned, withOff);
    EXPECT_EQ(resigned->placedFrame, 0u);
    EXPECT_NE(resigned->sourceSignature, withOff->sourceSignature);
}

TEST_F(GrassOverlaySetsTest, CoveringChangesWaitTwentyFramesAndRestartOnAnotherChange) {
    const GrassSceneMesh a = Overlay(7);
    const GrassSceneMesh b = Overlay(8, 10, {{1, 0.01f, 1}, {2, 0.01f, 1}, {1, 0.01f, 2}});
    const GrassSceneMesh c = Overlay(9, 10, {{5, 0.01f, 5}, {6, 0.01f, 5}, {5, 0.01f, 6}});
    Frame(10, {a});
    // The first set left `placedFrame` at 0, so this change is taken without a wait.
    const Set placed = Frame(30, {a, b});  // base 30
    ASSERT_EQ(placed->placedFrame, 30u);

    // Change at 35 to {a}: kept through 54, adopted at 55.
    for (std::uint64_t frame = 35; frame < 55; ++frame) ASSERT_EQ(Frame(frame, {a}), placed) << frame;
    const Set adopted = Frame(55, {a});
    ASSERT_NE(adopted, placed);
    EXPECT_EQ(adopted->placedFrame, 55u);
    EXPECT_EQ(adopted->triangles.size(), 1u);

    // Change at 60 to {a, c}, then at 70 to {a, b}: the count restarts at 70.
    for (std::uint64_t frame = 60; frame < 70; ++frame) ASSERT_EQ(Frame(frame, {a, c}), adopted) << frame;
    for (std::uint64_t frame = 70; frame < 90; ++frame) ASSERT_EQ(Frame(frame, {a, b}), adopted) << frame;
    const Set restarted = Frame(90, {a, b});
    ASSERT_NE(restarted, adopted);
    EXPECT_EQ(restarted->placedFrame, 90u);

    // Returning to the adopted configuration is "the same version": no debounce at all.
    EXPECT_EQ(Frame(91, {a, b}), restarted);

    // A first covering change 20 or more frames after the base, with nothing pending, is taken at once.
    const Set late = Frame(110, {a});
    ASSERT_NE(late, restarted);
    EXPECT_EQ(late->placedFrame, 110u);
}

// The overlays are flat and the source lies at height 0, so the height is the distance. The limit
// includes 1.0 and holds below the source as well. A null set means that the only triangle was
// dropped.
TEST_F(GrassOverlaySetsTest, TrianglesWithinAUnitOfTheSourceAreKept) {
    struct Case {
        float height;
        bool kept;
    } const cases[] = {{0.9f, true}, {1.0f, true}, {1.1f, false}, {-0.9f, true}, {-1.1f, false}};
    for (const Case& c : cases) {
        bridge.Clear();
        const Set set = Frame(10, {Overlay(7, 10, {{1, c.height, 1}, {9, c.height, 1}, {1, c.height, 9}})});
        EXPECT_EQ(set != nullptr, c.kept) << c.height;
    }
    // Sideways the same: 0.9 beyond the far x edge is kept, 1.1 is not.
    bridge.Clear();
    EXPECT_NE(Frame(10, {Overlay(7, 10, {{10.9f, 0, 1}, {12, 0, 1}, {10.9f, 0, 9}})}), nullptr);
    bridge.Clear();
    EXPECT_EQ(Frame(10, {Overlay(7, 10, {{11.1f, 0, 1}, {12, 0, 1}, {11.1f, 0, 9}})}), nullptr);
}

TEST_F(GrassOverlaySetsTest, IndexListsGiveWholeTrianglesOnlyFromValidIndices) {
    GrassSceneMesh overlay = Overlay(7, 10, {{1, 0, 1}, {9, 0, 1}, {1, 0, 9}, {9, 0, 9}});
    // The seventh index starts a triangle that is not completed, so it is ignored and two remain.
    overlay.indices = grass_test::Indices({0, 1, 2, 1, 3, 2, 0});  // 7 indices
    Set set = Frame(10, {overlay});
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->triangles.size(), 2u);

    bridge.Clear();
    // Only the second triangle uses index 4, so the first is kept: a bad index costs its own
    // triangle, not the whole overlay.
    overlay.indices = grass_test::Indices({0, 1, 2, 1, 4, 2});  // 4 is past the vertices
    overlay.vertexAlpha = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f});
    set = Frame(10, {overlay});
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->triangles.size(), 1u);
    EXPECT_EQ(set->triangles[0].vertices[1].primaryAlpha, 0.25f);

    bridge.Clear();
    overlay.indices = grass_test::Indices({0, 1, 2, 1, 3, 2});
    // The second triangle needs vertex 3 and is dropped; the first uses vertices 0 to 2 and stays.
    overlay.vertexAlpha = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, 0.25f, 1.0f});
    set = Frame(10, {overlay});  // vertex 3 has no alpha entry
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->triangles.size(), 1u);

    // Degenerate triangles are refused; a set without triangles is kept but returned as null.
    bridge.Clear();
    // The corners lie on the line x = z, so the triangle has no area.
    EXPECT_EQ(Frame(10, {Overlay(7, 10, {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}})}), nullptr);
}

TEST_F(GrassOverlaySetsTest, TheTwoHundredFiftyEighthSourcePurgesTheOthersFirst) {
    // The sources all cover the same square, and this triangle reaches its corner at the origin,
    // so one overlay gives each of them a set. Key 1000 stays clear of the source keys 1 to 258.
    bridge.Publish(Overlay(1000, 10, {{-100, 0, -100}, {100, 0, -100}, {-100, 0, 100}}));
    // Holding the sets keeps the old objects alive, so a rebuilt set cannot land on a freed
    // address and the pointer comparison below stays meaningful.
    std::vector<Set> sets;
    for (std::uint64_t key = 1; key <= 257; ++key) {
        GrassSceneMesh source = Source(key);
        bridge.Publish(source);
        sets.push_back(bridge.OverlaysFor(source));
        ASSERT_NE(sets.back(), nullptr);
    }
    EXPECT_EQ(bridge.OverlaysFor(Source(1)), sets[0]);  // 257 sets are still kept
    const GrassSceneMesh last = Source(258);
    bridge.Publish(last);
    const Set kept = bridge.OverlaysFor(last);
    // The purge comes before the new set is stored, so the new set itself survives it.
    EXPECT_EQ(bridge.OverlaysFor(last), kept);
    const Set rebuilt = bridge.OverlaysFor(Source(1));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, sets[0]);
    // The version follows from the inputs, so the rebuilt object carries the same one.
    EXPECT_EQ(rebuilt->version, sets[0]->version);
}

TEST_F(GrassOverlaySetsTest, PrunedOrRemovedSourcesLoseTheirSet) {
    const Set first = Frame(10, {Overlay(7)});
    ASSERT_NE(first, nullptr);
    // The source of frame 10 falls before 11 and goes together with its set, so publishing the
    // same meshes again has to build a new one.
    bridge.PruneBeforeFrame(11);
    const Set again = Frame(10, {Overlay(7)});
    EXPECT_NE(again, first);
    bridge.RemoveInstance(1);
    EXPECT_NE(Frame(10, {Overlay(7)}), again);
}

TEST_F(GrassOverlaySetsTest, PairAndPrepareLinesOnlyWhenAsked) {
    // The unasked run comes first in the same process, so the bridge must not hold on to the
    // variable's first value. Clearing makes each run build its set anew.
    const auto run = [&](bool asked) {
        bridge.Clear();
        if (asked) setenv("CORVANE_GRASS_MASK_DIAGNOSTICS", "1", 1);
        GrassSceneMesh overlay = Overlay(7);
        overlay.submission = 44;
        // 0x99 must not turn up in the pair line: `configured_rule_hash` there is the source's and
        // is 0, and `mask_rule_hash` expects the overlay's image hash 0x0E.
        overlay.configuredRuleHash = 0x99;
        ::testing::internal::CaptureStderr();
        // The second overlay lies 40 units beyond the far edges of the source. It is counted in
        // overlays=2 but adds no triangle, and so gets no pair line.
        Frame(10, {overlay, Overlay(8, 10, {{50, 0, 50}, {60, 0, 50}, {50, 0, 60}})});
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(run(false), "");
    const std::string lines = run(true);
    EXPECT_NE(lines.find("CORVANE_GRASS_MASK pair source_order=10 source_submission=0 source_geometry=0000000000005001 "
                         "source_native=0000000000000000 source_texture_hash=000000000000007e "
                         "configured_rule_hash=0000000000000000 configured_rule_id=0 mask_order=27 "
                         "mask_submission=44 mask_geometry=0000000000006007 mask_native=0000000000000907 "
                         "mask_rule_hash=000000000000000e candidate_triangles=1\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("mask_geometry=0000000000006008"), std::string::npos) << lines;  // added nothing
    // The text stops at ms= because the time differs from run to run.
    EXPECT_NE(lines.find("CORVANE_GRASS_MASK prepare source=0000000000005001 overlays=2 triangles=1 ms="),
              std::string::npos)
        << lines;
}

}  // namespace
