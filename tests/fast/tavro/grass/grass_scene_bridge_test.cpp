// The grass scene bridge: publishing and its refusals, static anchors, overlay exclusion, matching by
// texture and scope, pruning and removal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace {

using namespace Fast::Tavro;

// Publishes hand-made meshes to the shared scene bridge and reads back what it holds, mainly
// through Match and Size. Mesh makes a texture source, Overlay the same with overlay alpha
// attached, and Selector the query that finds sources by texture. The bridge keeps meshes, anchors
// and exclusions from one call to the next, so the fixture clears it around each test and the
// order of Publish calls within a test matters. The meshes share one vertex list and one index
// list, which are const; a test that needs other geometry swaps the pointer.
const auto kVertices = std::make_shared<const std::vector<GrassSourceVertex>>(3);
const auto kIndices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2});

// The geometry id follows from the instance key, so instance 5 has geometry 0x605, which the
// diagnostics test expects in its output. Content hash and RGBA8 hash are the same value and
// marked resolved, so a selector for that value finds the mesh.
GrassSceneMesh Mesh(std::uint64_t instanceKey, std::uint64_t frame = 10, std::uint64_t texture = 0x7E) {
    GrassSceneMesh mesh;
    mesh.geometryId = 0x600 + instanceKey;
    mesh.positionHash = 0x900;
    mesh.geometryVersion = 1;
    mesh.instanceKey = instanceKey;
    mesh.targetKey = 0xA;
    mesh.targetSubKey = 1;
    mesh.frameIndex = frame;
    mesh.textureContentHash = texture;
    mesh.rgba8Hash = texture;
    mesh.rgba8HashResolved = true;
    mesh.textureWidth = 64;
    mesh.textureHeight = 32;
    mesh.worldSpaceVertices = false;
    // Identity. The tests move a mesh through elements 3 and 7 and turn it through element 1.
    mesh.worldFromLocal = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh.vertices = kVertices;
    mesh.indices = kIndices;
    return mesh;
}

// An alpha object with nothing filled in is enough: the pointer being set makes the mesh an
// overlay.
GrassSceneMesh Overlay(std::uint64_t instanceKey, std::uint64_t frame = 10) {
    GrassSceneMesh mesh = Mesh(instanceKey, frame, 0x0E);
    mesh.overlayAlpha = std::make_shared<const GrassOverlayAlpha>();
    return mesh;
}

// Width or height 0 leaves that dimension open. Bit n of the mask admits texture slot n, so the
// default covers slots 0 to 7.
GrassTextureSelector Selector(std::uint64_t hash, std::uint16_t width = 0, std::uint16_t height = 0,
                              std::uint8_t slots = 0xFF) {
    GrassTextureSelector selector;
    selector.Rgba8Hash = hash;
    selector.Width = width;
    selector.Height = height;
    selector.MapperSlotMask = slots;
    return selector;
}

class GrassSceneBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { bridge.Clear(); }
    void TearDown() override {
        bridge.Clear();
        // Done here as well, so the variable cannot leak into later tests if a test leaves early.
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
    }

    // The published copy of one instance, found through its texture.
    std::vector<GrassSceneMesh> Published(std::uint64_t texture = 0x7E) const {
        // Without a scope the meshes of all render targets are returned. Overlays are not in the
        // texture index, so they cannot be found this way and tests check them through Size.
        return bridge.Match(Selector(texture), nullptr).meshes;
    }
    // A function that returns a value cannot use ASSERT, so a missing instance records a failure
    // and yields -1, which no test here expects.
    float Translation(std::uint64_t instanceKey, std::uint64_t texture = 0x7E) const {
        for (const GrassSceneMesh& mesh : Published(texture)) {
            if (mesh.instanceKey == instanceKey) return mesh.worldFromLocal[3];
        }
        ADD_FAILURE() << "instance " << instanceKey << " is not published";
        return -1.0f;
    }

    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
};

TEST_F(GrassSceneBridgeTest, MeshesWithoutIdentityOrGeometryAreNotPublished) {
    struct Case {
        const char* name;
        void (*spoil)(GrassSceneMesh&);
    } const cases[] = {
        {"geometry id 0", [](GrassSceneMesh& m) { m.geometryId = 0; }},
        {"instance key 0", [](GrassSceneMesh& m) { m.instanceKey = 0; }},
        {"no vertices", [](GrassSceneMesh& m) { m.vertices.reset(); }},
        {"empty vertices", [](GrassSceneMesh& m) { m.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(); }},
        {"no indices", [](GrassSceneMesh& m) { m.indices.reset(); }},
        {"empty indices", [](GrassSceneMesh& m) { m.indices = std::make_shared<const std::vector<std::uint32_t>>(); }},
    };
    // The bridge is not cleared between cases, so one mesh wrongly accepted makes the later cases
    // fail too.
    for (const Case& c : cases) {
        GrassSceneMesh mesh = Mesh(1);
        c.spoil(mesh);
        bridge.Publish(mesh);
        EXPECT_EQ(bridge.Size(), 0u) << c.name;
    }
    // The unspoiled mesh is accepted, which shows that the refusals came from the spoiled fields.
    bridge.Publish(Mesh(1));
    EXPECT_EQ(bridge.Size(), 1u);
}

TEST_F(GrassSceneBridgeTest, StaticDrawsKeepTheirFirstTransformWhileTheirIdentityHolds) {
    GrassSceneMesh first = Mesh(1);
    first.isStatic = true;
    // The copies made below inherit this key, which lets another instance find the same anchor.
    first.anchorKey = 0x51;
    first.worldFromLocal[3] = 5.0f;
    bridge.Publish(first);

    GrassSceneMesh moved = first;
    moved.worldFromLocal[3] = 900.0f;
    moved.frameIndex = 11;
    bridge.Publish(moved);
    // The second publish updates the entry, as the frame shows, but its translation of 900 gives
    // way to the anchored 5.
    EXPECT_EQ(Translation(1), 5.0f);
    EXPECT_EQ(Published()[0].frameIndex, 11u);

    GrassSceneMesh rebuilt = moved;
    // A new geometry version is not a new identity, so the anchor holds.
    rebuilt.geometryVersion = 2;
    bridge.Publish(rebuilt);
    EXPECT_EQ(Translation(1), 5.0f);
    EXPECT_EQ(Published()[0].geometryVersion, 2u);

    // The same anchor seen in another render target takes the anchored transform too.
    GrassSceneMesh elsewhere = moved;
    elsewhere.instanceKey = 2;
    elsewhere.targetKey = 0xB;
    bridge.Publish(elsewhere);
    EXPECT_EQ(Translation(2), 5.0f);

    // Another texture slot is another identity: the anchor is dropped and the new transform holds.
    GrassSceneMesh reslotted = moved;
    reslotted.textureSlot = 1;
    bridge.Publish(reslotted);
    EXPECT_EQ(Translation(1), 900.0f);
}

TEST_F(GrassSceneBridgeTest, TheAnchorPastTheCapacityEvictsTheLeastRecentlyUsed) {
    auto anchored = [](std::uint64_t instance, float x, std::uint64_t frame) {
        GrassSceneMesh mesh = Mesh(instance, frame);
        mesh.isStatic = true;
        mesh.worldFromLocal[3] = x;
        return mesh;
    };
    // One anchor more than fits. The last publish pushes out anchor 1 and leaves 2 up to capacity
    // + 1.
    for (std::uint64_t key = 1; key <= GrassSceneBridge::kAnchorCapacity + 1; ++key) {
        bridge.Publish(anchored(key, 1.0f, 10));
    }
    bridge.PruneBeforeFrame(11);  // meshes go, anchors stay
    // With no mesh left, a transform held from frame 10 can only come from an anchor.
    ASSERT_EQ(bridge.Size(), 0u);
    bridge.Publish(anchored(1, 2.0f, 11));  // its anchor was the oldest one; anchor 2 makes room now
    // Publishing 1 again pushed out anchor 2, so 3 is the oldest one left. It still holds 1.0
    // although 2.0 is passed, while instance 1 starts afresh with 2.0.
    bridge.Publish(anchored(3, 2.0f, 11));
    EXPECT_EQ(Translation(1), 2.0f);
    EXPECT_EQ(Translation(3), 1.0f);
}

TEST_F(GrassSceneBridgeTest, OverlaysThatAnimateAreExcludedForGood) {
    struct Case {
        const char* name;
        void (*change)(GrassSceneMesh&);
        // Whether the change withdraws the overlay. The changed matrix elements start at 0, so the
        // sums are exact and the 0.05 case sits right on the limit, which is still allowed. For
        // rotation the limit lies from 0.0001 up to below 0.0002.
        bool excluded;
    } const cases[] = {
        {"translation by 0.05", [](GrassSceneMesh& m) { m.worldFromLocal[7] += 0.05f; }, false},
        {"translation by more than 0.05", [](GrassSceneMesh& m) { m.worldFromLocal[7] += 0.0500001f; }, true},
        {"rotation by 0.0001", [](GrassSceneMesh& m) { m.worldFromLocal[1] += 0.0001f; }, false},
        {"rotation by 0.0002", [](GrassSceneMesh& m) { m.worldFromLocal[1] += 0.0002f; }, true},
        {"new texture mapping", [](GrassSceneMesh& m) { m.uvTransformVersion = 9; }, true},
        {"animated positions", [](GrassSceneMesh& m) { m.positionHash = 9; }, true},
        {"world-space vertices ignore the matrix",
         [](GrassSceneMesh& m) {
             m.worldSpaceVertices = true;
             m.worldFromLocal[3] = 40.0f;
         },
         false},
    };
    for (const Case& c : cases) {
        // Clearing also forgets exclusions. The cases all use instance 5, so without it the first
        // exclusion would carry over to the rest.
        bridge.Clear();
        GrassSceneMesh overlay = Overlay(5);
        // Only the last case has a name starting with w. Its overlay is in world space from the
        // start, so the matrix is all that changes; renaming a case can alter its setup.
        overlay.worldSpaceVertices = c.name[0] == 'w';
        bridge.Publish(overlay);
        GrassSceneMesh changed = overlay;
        c.change(changed);
        bridge.Publish(changed);
        // Exclusion also takes out the copy published before the change, hence 0 and not 1.
        EXPECT_EQ(bridge.Size(), c.excluded ? 0u : 1u) << c.name;
        bridge.Publish(overlay);  // an exclusion is sticky
        EXPECT_EQ(bridge.Size(), c.excluded ? 0u : 1u) << c.name;
    }
}

TEST_F(GrassSceneBridgeTest, TheExclusionLineIsWrittenOnceAndOnlyWhenAsked) {
    const auto run = [&](bool asked) {
        // Drops the exclusion left by the previous run, so that the second run can exclude the
        // overlay anew.
        bridge.Clear();
        if (asked) setenv("CORVANE_GRASS_MASK_DIAGNOSTICS", "1", 1);
        GrassSceneMesh overlay = Overlay(5);
        ::testing::internal::CaptureStderr();
        bridge.Publish(overlay);
        // This change causes the exclusion. The one after it reaches an overlay already excluded
        // and must not write a second line.
        overlay.positionHash = 1;
        bridge.Publish(overlay);
        overlay.positionHash = 2;
        bridge.Publish(overlay);
        unsetenv("CORVANE_GRASS_MASK_DIAGNOSTICS");
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(run(false), "");
    EXPECT_EQ(run(true), "CORVANE_GRASS_MASK excluded=animated-geometry-or-uv geometry=0000000000000605\n");
}

TEST_F(GrassSceneBridgeTest, MatchCountsEveryScopeAndCopiesOnlyTheScopedOnes) {
    // Published out of order on purpose: the keys are expected back in ascending order.
    for (std::uint64_t key : {7u, 3u, 5u}) bridge.Publish(Mesh(key));
    GrassSceneMesh otherTarget = Mesh(4);
    otherTarget.targetKey = 0xB;
    bridge.Publish(otherTarget);
    GrassSceneMesh otherSize = Mesh(6);
    otherSize.textureWidth = 16;
    bridge.Publish(otherSize);
    GrassSceneMesh slotTwo = Mesh(8);
    slotTwo.textureSlot = 2;
    bridge.Publish(slotTwo);
    GrassSceneMesh slotNine = Mesh(9);
    // Slot 9 has no bit in the 8-bit mask, so even the default selector passes this mesh over.
    slotNine.textureSlot = 9;
    bridge.Publish(slotNine);
    bridge.Publish(Overlay(10));

    const GrassSceneScope scope{10, 0xA, 1};
    struct Case {
        GrassTextureSelector selector;
        const GrassSceneScope* scope;
        // The count applies the selector but not the scope. For 64 by 32, instance 6 drops out
        // with its width of 16, leaving 3, 4, 5, 7 and 8, so 5; instance 4 belongs to target 0xB
        // and is missing from the scoped keys.
        std::uint64_t count;
        std::vector<std::uint64_t> keys;
    } const cases[] = {
        {Selector(0x7E), &scope, 6, {3, 5, 6, 7, 8}},
        {Selector(0x7E), nullptr, 6, {3, 4, 5, 6, 7, 8}},
        {Selector(0x7E, 64, 32), &scope, 5, {3, 5, 7, 8}},
        {Selector(0x7E, 0, 0, 0x03), &scope, 5, {3, 5, 6, 7}},
        {Selector(0x7E, 16), &scope, 1, {6}},
        {Selector(0x0E), nullptr, 0, {}},  // overlays are not indexed
        {Selector(0x99), nullptr, 0, {}},
    };
    const GrassSceneScope otherScope{10, 0xC, 1};
    for (const Case& c : cases) {
        const GrassSceneMatch match = bridge.Match(c.selector, c.scope);
        std::vector<std::uint64_t> keys;
        for (const GrassSceneMesh& mesh : match.meshes) keys.push_back(mesh.instanceKey);
        EXPECT_EQ(match.count, c.count);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(bridge.Matching(c.selector, c.scope).size(), c.keys.size());
    }
    const GrassSceneMatch elsewhere = bridge.Match(Selector(0x7E), &otherScope);
    EXPECT_EQ(elsewhere.count, 6u);
    EXPECT_TRUE(elsewhere.meshes.empty());
    // Includes the mesh in slot 9 and the overlay, which no selector above returns.
    EXPECT_EQ(bridge.Size(), 8u);
}

TEST_F(GrassSceneBridgeTest, AvailableTexturesListEachSourceTextureOnce) {
    GrassSceneMesh slotZero = Mesh(1);
    GrassSceneMesh slotOne = Mesh(2);
    slotOne.textureSlot = 1;
    bridge.Publish(slotZero);
    bridge.Publish(slotOne);
    bridge.Publish(Mesh(3, 10, 0x7F));
    bridge.Publish(Overlay(4));
    std::vector<GrassTextureSelector> textures = bridge.AvailableTextures();
    // Sorted here so that the checks do not depend on the order of the list.
    std::sort(textures.begin(), textures.end(),
              [](const GrassTextureSelector& a, const GrassTextureSelector& b) { return a.Rgba8Hash < b.Rgba8Hash; });
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].Rgba8Hash, 0x7Eu);
    // Slots 0 and 1 both use this texture and one entry stands for them; either slot's bit is
    // accepted.
    EXPECT_TRUE(textures[0].MapperSlotMask == 1 || textures[0].MapperSlotMask == 2);
    EXPECT_TRUE(textures[0].AssetName.empty());
    EXPECT_EQ(textures[0].Width, 64);
    EXPECT_EQ(textures[1].Rgba8Hash, 0x7Fu);
    EXPECT_EQ(textures[1].MapperSlotMask, 1);
}

TEST_F(GrassSceneBridgeTest, UnresolvedTexturesTakeTheKeyTheCacheObservedThemUnder) {
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    // The cache is a second shared object that the fixture does not clear, so this test does it at
    // both ends.
    cache.Clear();
    const std::vector<std::uint8_t> texels(64 * 32 * 4, 0x3C);
    cache.ObserveDecoded(0x5151, 64, 32, texels);
    GrassSceneMesh mesh = Mesh(1);
    mesh.rgba8HashResolved = false;
    // Hash of the very bytes observed above, which links the mesh to key 0x5151. The RGBA8 hash
    // left by Mesh is marked unresolved and does not decide the match.
    mesh.textureContentHash = GrassFnv1a64(kGrassFnvStandardBasis, texels);
    bridge.Publish(mesh);
    EXPECT_EQ(bridge.Match(Selector(0x5151), nullptr).count, 1u);
    cache.Clear();
}

TEST_F(GrassSceneBridgeTest, PruningAgesOutOldFramesButNeverFrameZero) {
    bridge.Publish(Mesh(1, 0));
    bridge.Publish(Mesh(2, 5));
    bridge.Publish(Mesh(3, 6));
    bridge.Publish(Overlay(4, 5));
    // The limit itself survives: frame 6 stays and frame 5 goes.
    bridge.PruneBeforeFrame(6);
    std::vector<std::uint64_t> keys;
    for (const GrassSceneMesh& mesh : Published()) keys.push_back(mesh.instanceKey);
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{1, 3}));
    // Published cannot show overlays, so the size proves that the overlay from frame 5 went too.
    EXPECT_EQ(bridge.Size(), 2u);
}

TEST_F(GrassSceneBridgeTest, RemovalDropsAnInstanceOrARoomWithItsAnchors) {
    GrassSceneMesh kept = Mesh(1);
    GrassSceneMesh room = Mesh(2);
    room.targetKey = 0xB;
    room.isStatic = true;
    room.worldFromLocal[3] = 3.0f;
    bridge.Publish(kept);
    bridge.Publish(room);
    bridge.Publish(Mesh(3));
    bridge.RemoveInstance(3);
    // An unknown key changes nothing.
    bridge.RemoveInstance(99);
    EXPECT_EQ(bridge.Size(), 2u);
    // The room is named by the target key, so only instance 2 goes.
    bridge.RemoveRoom(0xB);
    EXPECT_EQ(bridge.Size(), 1u);
    room.worldFromLocal[3] = 4.0f;
    bridge.Publish(room);
    EXPECT_EQ(Translation(2), 4.0f);  // its anchor went with the room
    bridge.Clear();
    EXPECT_EQ(bridge.Size(), 0u);
    EXPECT_TRUE(bridge.AvailableTextures().empty());
    EXPECT_EQ(bridge.OverlaysFor(kept), nullptr);
    EXPECT_TRUE(bridge.ObservedMasks().empty());
}

// A published source drawn again as an overlay under the same keys leaves the texture index.
TEST_F(GrassSceneBridgeTest, AChangeOfKindReindexesTheMesh) {
    GrassSceneMesh source = Mesh(1);
    source.isStatic = true;
    bridge.Publish(source);
    GrassSceneMesh overlay = source;
    overlay.overlayAlpha = std::make_shared<const GrassOverlayAlpha>();
    bridge.Publish(overlay);
    EXPECT_EQ(bridge.Match(Selector(0x7E), nullptr).count, 0u);
    EXPECT_TRUE(bridge.AvailableTextures().empty());
    // The overlay took the place of the source under the same keys instead of joining it.
    EXPECT_EQ(bridge.Size(), 1u);
    bridge.Publish(source);
    EXPECT_EQ(bridge.Match(Selector(0x7E), nullptr).count, 1u);
}

}  // namespace
