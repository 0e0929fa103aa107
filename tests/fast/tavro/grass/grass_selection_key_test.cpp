// The selection key decides whether a frame reuses the previous CPU selection.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_selection_key.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace {

using namespace Fast::Tavro;

// Tests the value comparison that tells whether two frames would select the same grass. View and
// Key build the same inputs on each call, so two separately built keys are equal until a test
// changes one. The key tests alter one member at a time or build keys from settings; the cache
// test stores a key, asks whether others match it, then replaces and clears it. View spaces its
// matrix values by 0.25 from the seed and sets element 7 to 0.
GrassSelectionView View(float seed) {
    GrassSelectionView view;
    for (int i = 0; i < 16; ++i) view.positionToClip[i] = seed + static_cast<float>(i) * 0.25f;
    view.positionToClip[7] = 0.0f;
    view.cameraPosition = {seed, 2.0f * seed, -seed};
    return view;
}

GrassSelectionKey Key() {
    InteractiveGrassSettings settings;
    settings.Budget.MaxInstancesPerRoom = 200000;
    settings.Budget.DrawDistance = 1500.0f;
    settings.Appearance.BladeSegments = 4;
    // Two unlike views let the tests drop, add and swap views.
    return BuildGrassSelectionKey(3, settings, BuildGrassLodPolicy(settings), 1.75f, {View(1.0f), View(2.0f)});
}

TEST(GrassSelectionKey, EveryMemberTakesPart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each entry makes a single change, and its name begins with NaN only where the change stores
    // a NaN, since the loop below reads that prefix. Some steps are tiny: nextafter moves 1.75 up
    // by 2^-23, about 1.2e-7, so a comparison with a tolerance would fail here.
    const std::pair<const char*, std::function<void(GrassSelectionKey&)>> changes[] = {
        {"generation", [](GrassSelectionKey& k) { ++k.generation; }},
        {"policy.drawDistance", [](GrassSelectionKey& k) { k.policy.drawDistance += 1.0f; }},
        {"policy.lodStartFraction", [](GrassSelectionKey& k) { k.policy.lodStartFraction += 0.125f; }},
        {"policy.lodEndFraction", [](GrassSelectionKey& k) { k.policy.lodEndFraction += 0.125f; }},
        {"policy.farDensity", [](GrassSelectionKey& k) { k.policy.farDensity += 0.125f; }},
        {"policy.segmentLodStartDistance", [](GrassSelectionKey& k) { k.policy.segmentLodStartDistance += 1.0f; }},
        {"policy.segmentLodEndDistance", [](GrassSelectionKey& k) { k.policy.segmentLodEndDistance += 1.0f; }},
        {"policy.nearSegments", [](GrassSelectionKey& k) { ++k.policy.nearSegments; }},
        {"policy.farSegments", [](GrassSelectionKey& k) { ++k.policy.farSegments; }},
        {"policy.lodReferenceDistance", [](GrassSelectionKey& k) { k.policy.lodReferenceDistance += 1.0f; }},
        {"policy.farTufts", [](GrassSelectionKey& k) { k.policy.farTufts = !k.policy.farTufts; }},
        {"policy.farTuftBlades", [](GrassSelectionKey& k) { ++k.policy.farTuftBlades; }},
        {"policy.tuftTransitionFraction", [](GrassSelectionKey& k) { k.policy.tuftTransitionFraction += 0.125f; }},
        {"policy.farTuftDensity", [](GrassSelectionKey& k) { k.policy.farTuftDensity += 0.125f; }},
        {"policy.segmentLodSoftness", [](GrassSelectionKey& k) { k.policy.segmentLodSoftness += 0.125f; }},
        {"boundScale", [](GrassSelectionKey& k) { k.boundScale = std::nextafter(k.boundScale, 2.0f); }},
        {"instanceBudget", [](GrassSelectionKey& k) { --k.instanceBudget; }},
        {"frustumCulling", [](GrassSelectionKey& k) { k.frustumCulling = !k.frustumCulling; }},
        {"one view fewer", [](GrassSelectionKey& k) { k.views.pop_back(); }},
        {"one view more", [](GrassSelectionKey& k) { k.views.push_back(View(1.0f)); }},
        {"no views", [](GrassSelectionKey& k) { k.views.clear(); }},
        {"matrix value", [](GrassSelectionKey& k) { k.views[1].positionToClip[15] += 1.0f; }},
        {"camera coordinate", [](GrassSelectionKey& k) { k.views[1].cameraPosition[2] += 0.5f; }},
        {"views in another order", [](GrassSelectionKey& k) { std::swap(k.views[0], k.views[1]); }},
        {"midrangeFarFraction", [](GrassSelectionKey& k) { k.midrangeFarFraction = 0.5f; }},
        // A NaN never compares equal, so such a frame always selects anew.
        {"NaN matrix value", [nan](GrassSelectionKey& k) { k.views[0].positionToClip[3] = nan; }},
        {"NaN camera coordinate", [nan](GrassSelectionKey& k) { k.views[1].cameraPosition[0] = nan; }},
        {"NaN policy value", [nan](GrassSelectionKey& k) { k.policy.farDensity = nan; }},
        {"NaN bound scale", [nan](GrassSelectionKey& k) { k.boundScale = nan; }},
    };
    const GrassSelectionKey base = Key();
    // Both keys are built from scratch, so equality must come from the values, the views' contents
    // included, and not from a shared object.
    EXPECT_TRUE(base == Key());
    for (const auto& [name, change] : changes) {
        GrassSelectionKey changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << name;
        // Both directions are checked, as a view list of another length could be noticed from one
        // side only.
        EXPECT_FALSE(base == changed) << name;
        const bool hasNan = std::string(name).starts_with("NaN");
        // A key without a NaN equals itself and one with a NaN does not, which rules out a
        // shortcut that compares addresses first.
        EXPECT_EQ(changed == changed, !hasNan) << name;
    }
}

TEST(GrassSelectionKey, SignedZerosAreEqual) {
    GrassSelectionKey a = Key(), b = Key();
    // 0.0f and -0.0f differ in their sign bit but compare equal as floats, so a comparison of raw
    // bytes would fail here. The pairs cover the matrix, the camera and the policy, and each zero
    // is set on both sides so that no default matters.
    a.views[0].positionToClip[7] = 0.0f;
    b.views[0].positionToClip[7] = -0.0f;
    b.views[1].cameraPosition[1] = -0.0f;
    a.views[1].cameraPosition[1] = 0.0f;
    b.policy.lodStartFraction = -0.0f;
    a.policy.lodStartFraction = 0.0f;
    EXPECT_TRUE(a == b);
}

TEST(GrassSelectionKey, TheFarFractionCountsOnlyWithMidrangeClusters) {
    InteractiveGrassSettings settings;
    settings.Performance.MidrangeClustersEnabled = false;
    // The policy is built once and handed to each call, so the keys can differ only through what
    // BuildGrassSelectionKey itself takes from the settings.
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    settings.Performance.MidrangeFarBladeFraction = 0.25f;
    const GrassSelectionKey before = BuildGrassSelectionKey(1, settings, policy, 1.0f, {View(1.0f)});
    settings.Performance.MidrangeFarBladeFraction = 0.75f;
    const GrassSelectionKey after = BuildGrassSelectionKey(1, settings, policy, 1.0f, {View(1.0f)});
    // While the clusters are off the fraction is stored as 0, whatever the setting holds, so 0.25
    // and 0.75 give the same key and the selection can be kept.
    EXPECT_EQ(before.midrangeFarFraction, 0.0f);
    EXPECT_TRUE(before == after);

    settings.Performance.MidrangeClustersEnabled = true;
    const GrassSelectionKey on = BuildGrassSelectionKey(1, settings, policy, 1.0f, {View(1.0f)});
    // The setting still holds 0.75 from above; with the clusters on it goes into the key.
    EXPECT_EQ(on.midrangeFarFraction, 0.75f);
    settings.Performance.MidrangeFarBladeFraction = 0.25f;
    EXPECT_FALSE(on == BuildGrassSelectionKey(1, settings, policy, 1.0f, {View(1.0f)}));
}

TEST(GrassSelectionKey, TheKeyTakesTheSettingsItNames) {
    InteractiveGrassSettings settings;
    settings.Budget.MaxInstancesPerRoom = 12345;
    settings.Performance.FrustumCulling = false;
    // This policy is not derived from the settings; the key must take it as passed in.
    GrassLodPolicy policy;
    policy.drawDistance = 99.0f;
    const GrassSelectionKey key = BuildGrassSelectionKey(42, settings, policy, 2.5f, {View(3.0f), View(4.0f)});
    EXPECT_EQ(key.generation, 42u);
    EXPECT_TRUE(key.policy == policy);
    EXPECT_EQ(key.boundScale, 2.5f);
    EXPECT_EQ(key.instanceBudget, 12345u);
    EXPECT_FALSE(key.frustumCulling);
    ASSERT_EQ(key.views.size(), 2u);
    EXPECT_TRUE(key.views[1] == View(4.0f));
}

TEST(GrassSelectionCache, StartsEmptyAndAStoreReplacesTheHeldKeyCompletely) {
    GrassSelectionCache cache;
    const GrassSelectionKey first = Key();
    EXPECT_FALSE(cache.HasKey());
    EXPECT_EQ(cache.Key(), nullptr);
    EXPECT_FALSE(cache.Matches(first));

    cache.Store(first);
    ASSERT_TRUE(cache.HasKey());
    EXPECT_TRUE(cache.Matches(first));

    // A new frame with fewer views and another generation: nothing of the old key is left.
    GrassSelectionKey second = Key();
    // Key() has generation 3 and two views; 4 and a single view make leftovers of the first key
    // visible.
    second.generation = 4;
    second.views = {View(9.0f)};
    cache.Store(second);
    EXPECT_TRUE(cache.Matches(second));
    EXPECT_FALSE(cache.Matches(first));
    ASSERT_NE(cache.Key(), nullptr);
    EXPECT_EQ(cache.Key()->generation, 4u);
    ASSERT_EQ(cache.Key()->views.size(), 1u);
    EXPECT_TRUE(cache.Key()->views[0] == View(9.0f));

    // A held key with a NaN view is never a hit, not even for itself.
    GrassSelectionKey broken = Key();
    broken.views[0].positionToClip[0] = std::numeric_limits<float>::quiet_NaN();
    cache.Store(broken);
    // Holding a key and matching it are separate: the NaN key is stored, yet the next frame
    // selects anew.
    EXPECT_TRUE(cache.HasKey());
    EXPECT_FALSE(cache.Matches(broken));

    cache.Clear();
    EXPECT_FALSE(cache.HasKey());
    // second was a hit earlier; after Clear it must not match.
    EXPECT_FALSE(cache.Matches(second));
}

}  // namespace
