// Grass placement requests: the source version, world identity and placement version against a
// python3 FNV reference over the byte sequences, which fields are hashed, the key hash and how a
// pending result settles.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_placement_request.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;

// The newline belongs to the expected text, because the result is compared whole with what
// RunReference returns. 16 digits, the newline and the terminator take 18 of the 32 bytes.
std::string PlacementRequestHex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(value));
    return text;
}

// Passing the bit pattern as a decimal integer avoids rounding in text and keeps the sign of zero:
// 1.0f becomes 1065353216, 0.0f becomes 0 and -0.0f becomes 2147483648.
std::string PlacementRequestBits(float value) { return std::to_string(std::bit_cast<std::uint32_t>(value)); }

// Turns the request into name=value arguments for the reference script's source mode and returns
// its result. A field that joins the source version must be added here and in the script as well,
// or the two hashes part.
std::string ReferenceSource(const GrassAsyncPlacementRequest& r) {
    std::string args = std::string(TAVRO_GRASS_REQUEST_REFERENCE) + " source";
    auto add = [&](const char* name, const std::string& value) { args += std::string(" ") + name + "=" + value; };
    auto num = [](std::uint64_t v) { return std::to_string(v); };
    add("geometry", num(r.key.geometry));
    add("placementVersion", num(r.key.placementVersion));
    add("texture", num(r.key.texture));
    add("ruleId", num(r.key.ruleId));
    add("sourceVersion", num(r.sourceVersion));
    // The rule version comes from the C++ code and is handed over as a plain input. This checks
    // how it is folded into the source version, not how it is computed; the colour's
    // ContentVersion is treated the same way.
    add("ruleVersion", num(GrassPlacementRuleVersion(r.rule, r.generation)));
    add("cullingClusterSize", PlacementRequestBits(r.cullingClusterSize));
    std::string transform;
    // The comma goes in front of each element but the first, while the string is still empty,
    // giving 16 bit patterns without a trailing separator.
    for (const float f : r.transform) transform += (transform.empty() ? "" : ",") + PlacementRequestBits(f);
    add("transform", transform);
    add("identity", num(r.identity ? 1 : 0));
    add("normalOffset", PlacementRequestBits(r.normalOffset));
    add("heightScale", PlacementRequestBits(r.heightScale));
    add("midrangeCellExtent", PlacementRequestBits(r.midrangeCellExtent));
    add("midrangeAdaptive", num(r.midrangeAdaptive ? 1 : 0));
    add("midrangeAdaptiveCapacity", num(r.midrangeAdaptiveCapacity));
    add("wrapU", num(static_cast<std::uint8_t>(r.wrapU)));
    add("wrapV", num(static_cast<std::uint8_t>(r.wrapV)));
    add("colorVersion", num(r.color.ContentVersion()));
    add("maskTexture", num(r.maskTexture));
    add("colorTexture", num(r.colorTexture));
    // A null set is sent as the word none, which keeps it apart from a set whose version is 0.
    // Just coverableVersion is passed, not the set's version field.
    add("overlays", r.overlays != nullptr ? num(r.overlays->coverableVersion) : std::string("none"));
    return grass_test::RunReference(args);
}

// Baseline with distinct, mostly non-default values, so that a field which is skipped, swapped or
// cut to fewer bits tends to change the hash. The tests below copy it and alter one thing at a
// time.
GrassAsyncPlacementRequest Filled() {
    GrassAsyncPlacementRequest r;
    r.key = {0x1122334455667788ull, 0x0badf00d12345678ull, 0xfeedface00c0ffeeull, 77};
    r.sourceVersion = 0x4242424242ull;
    // Runs from -1.0 in steps of 0.25 up to 2.75, so no two elements are equal and a wrong element
    // order would show.
    for (std::size_t i = 0; i < 16; ++i) r.transform[i] = 0.25f * static_cast<float>(i) - 1.0f;
    r.identity = false;
    r.rule.RuleId = 77;
    r.rule.NormalOffset = 0.5f;
    r.generation.Seed = 99;
    r.cullingClusterSize = 12.5f;
    r.normalOffset = 0.5f;
    r.heightScale = 1.75f;
    r.midrangeCellExtent = 40.0f;
    r.midrangeAdaptive = true;
    r.midrangeAdaptiveCapacity = 300;
    r.wrapU = GrassTextureWrap::Mirror;
    r.wrapV = GrassTextureWrap::Clamp;
    r.maskTexture = 0xabcdef;
    r.colorTexture = 0x123456;
    auto grid = std::make_shared<GrassTextureColorGrid>();
    grid->cells[3] = {10, 20, 30};
    r.color = GrassTextureColorSource(grid);
    auto overlays = std::make_shared<GrassOverlaySet>();
    overlays->version = 5;
    overlays->coverableVersion = 0x5555aaaa5555aaaaull;
    r.overlays = overlays;
    return r;
}

TEST(GrassPlacementRequest, SourceVersionMatchesReference) {
    struct Case {
        const char* name;
        std::function<void(GrassAsyncPlacementRequest&)> change;
    };
    // Each change is applied to a new Filled request. The cases aim at optional parts: an absent
    // midrange extent, adaptive mode off, null overlays and an empty colour source. In the default
    // case the whole request is replaced.
    const std::vector<Case> cases = {
        {"default", [](GrassAsyncPlacementRequest& r) { r = GrassAsyncPlacementRequest{}; }},
        {"filled", [](GrassAsyncPlacementRequest&) {}},
        {"no midrange", [](GrassAsyncPlacementRequest& r) { r.midrangeCellExtent = 0.0f; }},
        {"negative zero extent", [](GrassAsyncPlacementRequest& r) { r.midrangeCellExtent = -0.0f; }},
        {"not adaptive", [](GrassAsyncPlacementRequest& r) { r.midrangeAdaptive = false; }},
        {"no overlays", [](GrassAsyncPlacementRequest& r) { r.overlays = nullptr; }},
        {"no colour", [](GrassAsyncPlacementRequest& r) { r.color = {}; }},
        {"identity", [](GrassAsyncPlacementRequest& r) { r.identity = true; }},
    };
    for (const Case& c : cases) {
        GrassAsyncPlacementRequest r = Filled();
        c.change(r);
        EXPECT_EQ(PlacementRequestHex(GrassPlacementSourceVersion(r)), ReferenceSource(r)) << c.name;
    }
}

TEST(GrassPlacementRequest, WhatTheSourceVersionLeavesOut) {
    const GrassAsyncPlacementRequest base = Filled();
    const std::uint64_t version = GrassPlacementSourceVersion(base);
    // Changes that must keep the version. Vertices, indices and mask are among them, so new
    // geometry or mask data alone gives no new version; the key or sourceVersion has to change
    // with it.
    const std::vector<std::function<void(GrassAsyncPlacementRequest&)>> unhashed = {
        [](auto& r) { r.world = 9; },
        [](auto& r) { r.frame = 1234; },
        [](auto& r) { r.meshHash = 5; },
        [](auto& r) { r.textureHash = 6; },
        [](auto& r) { r.textureSlot = 2; },
        [](auto& r) { r.budget = 5000; },
        [](auto& r) { r.shadow = true; },
        [](auto& r) { r.view.focused = true; },
        [](auto& r) { r.vertices = std::make_shared<std::vector<GrassSourceVertex>>(3); },
        [](auto& r) { r.indices = std::make_shared<std::vector<std::uint32_t>>(3, 0); },
        [](auto& r) { r.mask = std::make_shared<GrassScalarMask>(); },
    };
    for (std::size_t i = 0; i < unhashed.size(); ++i) {
        // The copy shares its pointers with base, which is harmless because the changes replace
        // pointers and do not write through them.
        GrassAsyncPlacementRequest r = base;
        unhashed[i](r);
        EXPECT_EQ(GrassPlacementSourceVersion(r), version) << "unhashed field " << i;
    }
    // Changes that must alter the version. Each value has to differ from the one in Filled, such
    // as capacity 301 against 300 or heightScale 2.0 against 1.75, or the check would fail for a
    // correct hash.
    const std::vector<std::function<void(GrassAsyncPlacementRequest&)>> hashed = {
        [](auto& r) { r.key.ruleId ^= 1; },
        [](auto& r) { r.sourceVersion ^= 1; },
        [](auto& r) { r.transform[15] = 2.0f; },
        [](auto& r) { r.heightScale = 2.0f; },
        [](auto& r) { r.midrangeAdaptiveCapacity = 301; },
        [](auto& r) { r.wrapV = GrassTextureWrap::Repeat; },
        [](auto& r) { r.colorTexture ^= 1; },
        [](auto& r) { r.generation.Seed = 3; },
    };
    for (std::size_t i = 0; i < hashed.size(); ++i) {
        GrassAsyncPlacementRequest r = base;
        hashed[i](r);
        EXPECT_NE(GrassPlacementSourceVersion(r), version) << "hashed field " << i;
    }
    // An extent of 0.0 or -0.0 is absent; any capacity hashes alike while adaptive mode is off.
    GrassAsyncPlacementRequest absent = base, zero = base, negative = base;
    absent.midrangeCellExtent = 0.0f;
    // -0.0f compares equal to 0.0f although its bits differ, so absence has to be decided by
    // value. Hashing the raw bits would split these two requests.
    negative.midrangeCellExtent = -0.0f;
    zero.midrangeCellExtent = 0.0f;
    EXPECT_EQ(GrassPlacementSourceVersion(absent), GrassPlacementSourceVersion(negative));
    EXPECT_EQ(GrassPlacementSourceVersion(absent), GrassPlacementSourceVersion(zero));
    GrassAsyncPlacementRequest off1 = base, off2 = base;
    off1.midrangeAdaptive = off2.midrangeAdaptive = false;
    // off1 keeps capacity 300 from Filled. With adaptive mode off, 300 and 9999 must still give
    // one version, so an ignored setting does not cause a separate placement.
    off2.midrangeAdaptiveCapacity = 9999;
    EXPECT_EQ(GrassPlacementSourceVersion(off1), GrassPlacementSourceVersion(off2));
}

TEST(GrassPlacementRequest, WorldIdentityAndPlacementVersion) {
    const GrassPlacementKey key{0x1111, 0x2222, 0x3333, 44};
    struct Case {
        std::uint64_t meshKey, meshHash;
        std::uint8_t slot;
    };
    // The cases cover a mesh key with a hash, a hash with key 0, and neither of them, each with a
    // different slot. The placement key stays fixed, so differences come from these inputs.
    for (const Case& c : {Case{0xaaaa, 0xbbbb, 0}, Case{0, 0xbbbb, 2}, Case{0, 0, 7}}) {
        const std::string expected = grass_test::RunReference(
            std::string(TAVRO_GRASS_REQUEST_REFERENCE) + " world " + std::to_string(c.meshKey) + " " +
            std::to_string(c.meshHash) + " " + std::to_string(key.geometry) + " " +
            std::to_string(key.placementVersion) + " " + std::to_string(key.texture) + " " +
            std::to_string(key.ruleId) + " " + std::to_string(c.slot));
        EXPECT_EQ(PlacementRequestHex(GrassPlacementWorldIdentity(c.meshKey, c.meshHash, key, c.slot)), expected);
    }
    GrassPlacementRule rule;
    rule.RuleId = 3;
    const GrassGenerationSettings generation;
    const std::uint64_t ruleVersion = GrassPlacementRuleVersion(rule, generation);
    for (const float cell : {1.0f, 8.0f}) {
        // One geometry version is arbitrary and the other equals the rule version, an input where
        // special treatment of equal values would show. With two cell sizes this makes four
        // combinations.
        for (const std::uint64_t geometryVersion : {std::uint64_t{0x77}, ruleVersion}) {
            const std::string expected = grass_test::RunReference(
                std::string(TAVRO_GRASS_REQUEST_REFERENCE) + " version " + std::to_string(geometryVersion) + " " +
                std::to_string(ruleVersion) + " " + PlacementRequestBits(cell));
            // The cell size reaches the script as its bit pattern, while the C++ function takes
            // the float itself.
            EXPECT_EQ(PlacementRequestHex(GrassPlacementVersion(geometryVersion, rule, generation, cell)), expected);
        }
    }
}

TEST(GrassPlacementRequest, KeyHashUsesTheShortConstant) {
    const GrassPlacementKey key{5, 6, 7, 8};
    // The hash starts as the first key field and folds in the other three in order. For v = 6 the
    // added terms are 0x9e3779bf, 5 << 6 = 320 and 5 >> 2 = 1, which sum to 0x9e377b00; xor with 5
    // gives 0x9e377b05.
    std::uint64_t h = 5;
    // The constant is 32 bits wide although h has 64. A wider constant would give other hashes and
    // fail here.
    for (const std::uint64_t v : {6ull, 7ull, 8ull}) h ^= v + 0x9e3779b9ull + (h << 6) + (h >> 2);
    EXPECT_EQ(GrassPlacementKeyHash{}(key), h);
}

TEST(GrassPlacementRequest, WaitUntilReadySettlesPendingResults) {
    auto placement = std::make_shared<const GrassWorldPlacement>();
    {
        std::promise<GrassPlacementCompletion> promise;
        GrassAsyncPlacementResult result;
        result.state = GrassAsyncPlacementResult::Pending;
        result.future = promise.get_future().share();
        // The value must be set before WaitUntilReady: the test has one thread, so waiting on an
        // unfulfilled promise would block forever.
        promise.set_value({placement, 12.5});
        result.WaitUntilReady();
        EXPECT_EQ(result.state, GrassAsyncPlacementResult::Ready);
        // Compares the pointers, so the result must hold the very object the promise delivered,
        // not an equal copy.
        EXPECT_EQ(result.placement, placement);
        EXPECT_EQ(result.buildMilliseconds, 12.5);
        // Settling also releases the future, so the result no longer refers to the shared state.
        EXPECT_FALSE(result.future.valid());
    }
    {
        std::promise<GrassPlacementCompletion> promise;
        GrassAsyncPlacementResult result;
        result.state = GrassAsyncPlacementResult::Pending;
        result.future = promise.get_future().share();
        // A completion without a placement stands for a failed build: the future itself succeeds,
        // and the null pointer alone turns the state into Failed.
        promise.set_value({nullptr, 3.0});
        result.WaitUntilReady();
        EXPECT_EQ(result.state, GrassAsyncPlacementResult::Failed);
    }
    {
        // A dropped job breaks its promise.
        GrassAsyncPlacementResult result;
        result.state = GrassAsyncPlacementResult::Pending;
        {
            // The promise dies at the end of this block without a value, which stores a
            // broken_promise error in the shared state. Reading the future then throws, and
            // WaitUntilReady has to turn that into Failed instead of letting the exception out.
            std::promise<GrassPlacementCompletion> promise;
            result.future = promise.get_future().share();
        }
        result.WaitUntilReady();
        EXPECT_EQ(result.state, GrassAsyncPlacementResult::Failed);
        EXPECT_FALSE(result.future.valid());
    }
    for (const std::uint8_t state : {GrassAsyncPlacementResult::Unavailable, GrassAsyncPlacementResult::Ready,
                                     GrassAsyncPlacementResult::Failed, GrassAsyncPlacementResult::Pending}) {
        // Without a future (or not pending) nothing changes.
        GrassAsyncPlacementResult result;
        // The future stays default-constructed and so has no shared state to wait on. Even Pending
        // must come back unchanged here, which means validity is checked before waiting and a
        // missing future does not count as a failure.
        result.state = state;
        result.WaitUntilReady();
        EXPECT_EQ(result.state, state);
    }
}

}  // namespace
