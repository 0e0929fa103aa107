#include "tavro_native/scene/native_scene_light_selector.h"

#include <gtest/gtest.h>

#include <vector>

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaScenePointLight;
using Fast::Renderer3ds::PicaScenePointLights;
using Position = std::array<float, 3>;

PicaScenePointLight Light(std::uint64_t id, std::uint32_t group, float grey, float radius = 500.0f,
                          Position position = {0, 0, 0}) {
    PicaScenePointLight light;
    light.id = id;
    light.group = group;
    light.colour = {grey, grey, grey};
    light.radius = radius;
    light.position = position;
    return light;
}

std::vector<std::uint64_t> Ids(const PicaScenePointLights& out) {
    std::vector<std::uint64_t> ids;
    for (std::uint32_t i = 0; i < out.count; ++i) ids.push_back(out.lights[i].id);
    return ids;
}

const PicaScenePointLight* Find(const PicaScenePointLights& out, std::uint64_t id, std::uint32_t group) {
    for (std::uint32_t i = 0; i < out.count; ++i) {
        if (out.lights[i].id == id && out.lights[i].group == group) return &out.lights[i];
    }
    return nullptr;
}

TEST(NativeSceneLightSelector, FixedLightsPassFirstAndUnchanged) {
    std::vector<PicaScenePointLight> candidates;
    std::vector<std::uint64_t> expected;
    for (std::uint64_t id = 1; id <= 40; ++id) {
        candidates.push_back(Light(id, id == 1 ? 0 : 1, 3.0f));  // above 1: fixed lights are not scaled
        if (id % 8 == 0) candidates.push_back(Light(id - 1, 1, 0.5f));  // repeats do not count
        if (expected.size() < 32) expected.push_back(id);
    }
    candidates.push_back(Light(100, 2, 1.0f));
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    selector.Select(candidates, std::nullopt, false, out);
    EXPECT_EQ(Ids(out), expected);
    EXPECT_EQ(out.lights[6].colour[0], 3.0f);  // the first of id 7, not its repeat
    EXPECT_EQ(selector.candidateCount, candidates.size());
    EXPECT_EQ(selector.selectedCount, 0u);
    EXPECT_EQ(selector.fadingCount, 0u);
    EXPECT_EQ(selector.States().at(100).fade, 0.0f);  // no room: it cannot fade in
    EXPECT_FALSE(selector.States().at(100).selected);
}

TEST(NativeSceneLightSelector, RadiusDuplicatesAndSharedIds) {
    const std::vector<PicaScenePointLight> candidates = {
        Light(1, 2, 1.0f, 0.0f),   // competing without reach: ignored
        Light(2, 1, 1.0f, 0.0f),   // fixed without reach: kept
        Light(3, 3, 1.0f),         // competing
        Light(3, 3, 0.2f),         // the same id again: ignored
        Light(3, 0, 0.4f),         // a fixed light may share a competing id
    };
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    selector.Select(candidates, std::nullopt, false, out);
    ASSERT_EQ(out.count, 3u);
    EXPECT_EQ(Find(out, 1, 2), nullptr);
    ASSERT_NE(Find(out, 2, 1), nullptr);
    ASSERT_NE(Find(out, 3, 0), nullptr);
    ASSERT_NE(Find(out, 3, 3), nullptr);
    EXPECT_FLOAT_EQ(Find(out, 3, 3)->colour[0], 0.15f);  // first capture: fade 0.15 of colour 1
    EXPECT_EQ(selector.fadingCount, 1u);
}

// Enough candidates that the duplicate test's table grows, and a copy turned away (no reach) before
// its twin: the twin competes, while a twin of one that entered does not, on every capture.
TEST(NativeSceneLightSelector, DuplicatesAmongManyCandidatesKeepTheFirstThatEntered) {
    std::vector<PicaScenePointLight> candidates;
    for (std::uint64_t id = 1; id <= 150; ++id) {
        const bool even = id % 2 == 0;
        candidates.push_back(Light(id, 2, even ? 1.0f : 0.5f, even ? 0.0f : 500.0f));
    }
    for (std::uint64_t id = 1; id <= 150; ++id) {
        candidates.push_back(Light(id, 2, id % 2 == 0 ? 0.6f + 0.001f * static_cast<float>(id) : 0.9f));
    }
    candidates.push_back(Light(7, 1, 0.3f));  // fixed, sharing a competing id
    candidates.push_back(Light(7, 0, 0.8f));  // the same fixed id again: ignored
    NativeSceneLightSelector selector;
    for (int capture = 1; capture <= 2; ++capture) {
        PicaScenePointLights out;
        selector.Select(candidates, std::nullopt, false, out);
        std::vector<std::uint64_t> expected = {7};
        for (std::uint64_t id = 150; id >= 120; id -= 2) expected.push_back(id);
        ASSERT_EQ(Ids(out), expected) << "capture " << capture;
        EXPECT_FLOAT_EQ(out.lights[0].colour[0], 0.3f);
        for (std::uint32_t i = 1; i < out.count; ++i) {
            const float grey = 0.6f + 0.001f * static_cast<float>(out.lights[i].id);
            EXPECT_FLOAT_EQ(out.lights[i].colour[0], 0.15f * static_cast<float>(capture) * grey) << out.lights[i].id;
        }
        EXPECT_EQ(selector.candidateCount, 302u);
        EXPECT_EQ(selector.States().size(), 150u);  // every id competed once
    }
}

TEST(NativeSceneLightSelector, RankSeventeenFadesOutAndBackIn) {
    std::vector<PicaScenePointLight> candidates;
    for (std::uint64_t id = 1; id <= 16; ++id) candidates.push_back(Light(id, 2, 0.9f));
    candidates.push_back(Light(99, 2, 2.0f));  // first ranked
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    for (int i = 0; i < 3; ++i) selector.Select(candidates, std::nullopt, false, out);
    EXPECT_FLOAT_EQ(selector.States().at(99).fade, 0.45f);
    EXPECT_EQ(selector.States().at(16).fade, 0.0f);  // ranked 17th so far

    candidates.back().colour = {0.1f, 0.1f, 0.1f};  // now 17th of 17
    const float expected_out[] = {0.3f, 0.15f};
    for (const float fade : expected_out) {
        selector.Select(candidates, std::nullopt, false, out);
        ASSERT_NE(Find(out, 99, 2), nullptr);
        EXPECT_NEAR(Find(out, 99, 2)->colour[0], 0.1f * fade, 1e-6f);
        EXPECT_FALSE(selector.States().at(99).selected);
    }
    selector.Select(candidates, std::nullopt, false, out);
    EXPECT_EQ(Find(out, 99, 2), nullptr);
    EXPECT_EQ(selector.States().at(99).fade, 0.0f);
    EXPECT_EQ(out.count, 16u);

    candidates.erase(candidates.begin());  // 16th of 16: back in
    selector.Select(candidates, std::nullopt, false, out);
    ASSERT_NE(Find(out, 99, 2), nullptr);
    EXPECT_NEAR(Find(out, 99, 2)->colour[0], 0.1f * 0.15f, 1e-6f);
    EXPECT_TRUE(selector.States().at(99).selected);
    EXPECT_EQ(selector.States().count(1), 0u);  // no longer a candidate: forgotten

    // Seven captures to fade fully in, then counted as selected.
    for (int i = 0; i < 6; ++i) selector.Select(candidates, std::nullopt, false, out);
    EXPECT_EQ(selector.States().at(99).fade, 1.0f);
    EXPECT_EQ(selector.selectedCount, 16u);
    EXPECT_EQ(selector.fadingCount, 0u);

    selector.Select(candidates, std::nullopt, true, out);  // a scene change restarts every fade
    EXPECT_FLOAT_EQ(selector.States().at(99).fade, 0.15f);
}

TEST(NativeSceneLightSelector, ExposureFollowsTheEnergyAtThePlayer) {
    const Position player{100.0f, 0.0f, 0.0f};
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    // A light on the player: energy = luminance × fade, held at 6 while it fades in.
    const float expected_exposure[] = {0.7f, 0.5f, 0.5f};
    for (int capture = 1; capture <= 3; ++capture) {
        const float grey = 6.0f / (0.15f * static_cast<float>(capture));
        const std::vector<PicaScenePointLight> candidates = {Light(7, 3, grey, 500.0f, player)};
        selector.Select(candidates, player, false, out);
        EXPECT_NEAR(selector.energyAtPlayer, 6.0f, 1e-4f) << capture;
        EXPECT_NEAR(selector.publishedExposure, expected_exposure[capture - 1], 1e-5f) << capture;
        ASSERT_EQ(out.count, 1u);
        // Scaled light above 1 is clamped.
        EXPECT_EQ(out.lights[0].colour[0], 1.0f);
    }

    // Without a player position the exposure recovers by 0.06 per capture.
    const std::vector<PicaScenePointLight> dim = {Light(7, 3, 0.1f, 500.0f, player)};
    for (int capture = 1; capture <= 9; ++capture) {
        selector.Select(dim, std::nullopt, false, out);
        EXPECT_EQ(selector.energyAtPlayer, 0.0f);
        EXPECT_NEAR(selector.publishedExposure, std::min(1.0f, 0.5f + 0.06f * static_cast<float>(capture)), 1e-5f);
    }
    EXPECT_EQ(selector.Exposure(), 1.0f);
}

TEST(NativeSceneLightSelector, DistanceWeightsScoreAndDim) {
    const Position player{0.0f, 0.0f, 0.0f};
    // Reach 100: full weight up to 1300 away, none from 2100.
    const std::vector<PicaScenePointLight> candidates = {
        Light(1, 2, 1.0f, 100.0f, {1300.0f, 0, 0}),
        Light(2, 2, 1.0f, 100.0f, {1700.0f, 0, 0}),
        Light(3, 2, 1.0f, 100.0f, {2100.0f, 0, 0}),
        Light(4, 2, 1.0f, 100.0f, {50.0f, 0, 0}),
    };
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    selector.Select(candidates, player, false, out);
    EXPECT_EQ(Ids(out), (std::vector<std::uint64_t>{4, 1, 2}));  // nearer scores higher
    EXPECT_NEAR(Find(out, 1, 2)->colour[0], 0.15f, 1e-6f);
    EXPECT_NEAR(Find(out, 2, 2)->colour[0], 0.15f * 0.5f, 1e-6f);
    selector.Reset();
    EXPECT_TRUE(selector.States().empty());
    EXPECT_EQ(selector.Exposure(), 1.0f);

    // A reused snapshot keeps nothing of the earlier capture beyond its count.
    selector.Select({}, player, false, out);
    EXPECT_EQ(out.count, 0u);
    EXPECT_EQ(out.lights[0].id, 0u);
    EXPECT_EQ(out.lights[2].radius, 0.0f);
    EXPECT_TRUE(out.lights[1].shadow);
    EXPECT_EQ(selector.candidateCount, 0u);
}

}  // namespace
}  // namespace TavroNativeGame
