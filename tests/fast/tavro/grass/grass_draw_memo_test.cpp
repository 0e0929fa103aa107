// The grass draw memo: keys, eviction, the camera-inverse cache and the
// per-frame refresh.

#include "fast/tavro/grass/grass_draw_memo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaDrawView;
using Fast::Renderer3ds::PicaTextureView;

// A draw with its vertex uniforms: P = c0..c3, V = c4..c6, M = c20..c22 as
// rows.
struct Draw {
    // 1616 bytes are an 80-byte head followed by 96 registers of 16 bytes, the layout SetRows and
    // SetElement rely on.
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    std::vector<PicaTextureView> textures{1};
    PicaDrawView view;

    Draw() {
        SetRows(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0});  // a perspective-like P
        SetRows(4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
        SetRows(20, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
        textures[0].slot = 0;
        textures[0].width = 32;
        textures[0].height = 32;
        // A key needs a content identity for the texture and a non-zero geometry identity and
        // version, so the default draw provides them all and each keyless case takes one away.
        textures[0].content_identity = 0x1234;
        textures[0].content_identity_available = true;
        view.geometry_identity = 77;
        view.geometry_content_version = 5;
        view.geometry_identity_available = true;
        view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Bind();
    }
    // The view refers to these vectors and does not own their data. Writing a value in place shows
    // through at once, but resizing a vector or copying a Draw needs another call, or the view
    // still refers to the old storage.
    void Bind() {
        view.vertex_uniform_bytes = uniforms;
        view.fragment_uniform_bytes = fragmentUniforms;
        view.textures = textures;
    }
    // Fills consecutive registers, four floats each, so 12 values from c20 end at c22. Nothing
    // checks the range; the caller must stay within the buffer.
    void SetRows(std::uint32_t firstRegister, std::initializer_list<float> values) {
        std::memcpy(uniforms.data() + 80 + 16 * firstRegister, values.begin(), values.size() * sizeof(float));
    }
    void SetElement(std::uint32_t reg, std::uint32_t component, float value) {
        std::memcpy(uniforms.data() + 80 + 16 * reg + 4 * component, &value, sizeof value);
    }
    // The 9 is the rules version, which a test reads back from the key. Generation and overlay are
    // the inputs the tests vary.
    std::optional<GrassDrawMemoKey> Key(std::uint64_t generation = 1, bool overlay = false) const {
        return BuildGrassDrawMemoKey(view, 9, generation, true, true, true, overlay);
    }
};

// Only the two transforms are filled in, giving RefreshGrassMemoDraw a remembered state to compare
// the changed draw with.
GrassSceneMesh MeshOf(const Draw& draw) {
    GrassDrawTransforms transforms;
    EXPECT_EQ(ComputeGrassDrawTransforms(draw.view, nullptr, true, transforms), 0);
    GrassSceneMesh mesh;
    mesh.worldFromLocal = transforms.world;
    mesh.positionToClip = transforms.clip;
    return mesh;
}

TEST(GrassDrawMemo, WorldAndClipTransformsFollowCameraModelAndFlip) {
    Draw draw;
    // Camera translates the world by (0, 0, -10); M translates by (2, 3, 4) and
    // scales x by 2.
    draw.view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    // Registers hold rows, with the translation in the fourth component, while worldToView above
    // keeps its translation in elements 12 to 14.
    draw.SetRows(20, {2, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4});
    draw.SetRows(4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -10});  // V = the camera, row-major
    GrassDrawTransforms plain;
    ASSERT_EQ(ComputeGrassDrawTransforms(draw.view, nullptr, true, plain), 0);
    // World = inverse(camera) V M = M.
    const std::array<float, 16> world{2, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1};
    EXPECT_EQ(plain.world, world);
    // Clip = P V M with P rows (1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 -1 0), stored
    // column by column.
    const std::array<float, 16> clipRows{2, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, -6, 0, 0, -1, 6};
    // The -6 in the third row is M's 4 plus the camera's -10. P's last row negates it, which gives
    // w = 6 at the local origin.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(plain.clip[c * 4 + r], clipRows[r * 4 + c]) << r << c;
    }
    // Flipping negates only the clip-space y row; where the object stands in the world must not
    // change.
    draw.view.flipped = true;
    GrassDrawTransforms flipped;
    ASSERT_EQ(ComputeGrassDrawTransforms(draw.view, nullptr, true, flipped), 0);
    EXPECT_EQ(flipped.world, plain.world);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(flipped.clip[c * 4 + r], (r == 1 ? -1.0f : 1.0f) * plain.clip[c * 4 + r]) << r << c;
        }
    }
}

TEST(GrassDrawMemo, TransformFailuresNameTheirCause) {
    Draw shortUniforms;
    // The model matrix ends with c22, at byte 80 + 16 * 23 = 448, so 447 is one byte too few.
    shortUniforms.uniforms.resize(447);
    shortUniforms.Bind();
    Draw skinned;
    // Bit 2 of the first uniform byte is what marks this draw as skinned.
    skinned.uniforms[0] = 1u << 2;
    Draw nonFinite;
    nonFinite.SetElement(21, 1, std::nanf(""));
    Draw noCamera;
    noCamera.view.light_binding.worldToView.reset();
    Draw singular;
    // An all-zero matrix has no inverse, and that shares code 4 with a camera that is absent.
    singular.view.light_binding.worldToView = std::array<float, 16>{};
    struct Case {
        const char* name;
        const Draw* draw;
        std::uint8_t code;
    } const cases[] = {{"short", &shortUniforms, 1},
                       {"skinned", &skinned, 2},
                       {"nan", &nonFinite, 3},
                       {"no camera", &noCamera, 4},
                       {"singular", &singular, 4}};
    for (const Case& c : cases) {
        GrassDrawTransforms out;
        EXPECT_EQ(ComputeGrassDrawTransforms(c.draw->view, nullptr, true, out), c.code) << c.name;
    }
    GrassDrawTransforms out;
    // With the third argument false the same skinned draw is accepted, so code 2 is the caller's
    // choice and not a limit of the maths.
    EXPECT_EQ(ComputeGrassDrawTransforms(skinned.view, nullptr, false, out), 0);
}

TEST(GrassDrawMemo, RefreshKeepsStaticObjectsAndDropsMovedOnes) {
    struct Case {
        const char* name;
        std::uint32_t reg;
        std::uint32_t component;
        float delta;
        bool reused;
    } const cases[] = {{"translation 0.04", 20, 3, 0.04f, true},
                       {"translation 0.06", 22, 3, 0.06f, false},
                       {"rotation 0.0002", 20, 1, 0.0002f, false},
                       {"rotation 0.00005", 21, 2, 0.00005f, true},
                       {"no change", 20, 0, 0.0f, true}};
    // The cases bracket two tolerances: translation passes at 0.04 and fails at 0.06, rotation
    // passes at 0.00005 and fails at 0.0002. The camera is the identity, so a change to M is the
    // same change in the world. Each case starts from a new mesh so that no earlier refresh shifts
    // the reference.
    for (const Case& c : cases) {
        Draw draw;
        GrassSceneMesh mesh = MeshOf(draw);
        float value = 0;
        std::memcpy(&value, draw.uniforms.data() + 80 + 16 * c.reg + 4 * c.component, 4);
        draw.SetElement(c.reg, c.component, value + c.delta);
        EXPECT_EQ(RefreshGrassMemoDraw(mesh, draw.view, nullptr), c.reused) << c.name;
    }
    // A camera move leaves a static object's world transform alone.
    Draw moved;
    GrassSceneMesh mesh = MeshOf(moved);
    moved.view.light_binding.worldToView = std::array<float, 16>{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // These rows describe the same camera as worldToView: a quarter turn about z and a move by (5,
    // 6, 7). The two have to change together, since the world transform is inverse(camera) V M and
    // the camera cancels only when they agree.
    moved.SetRows(4, {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7});
    const std::array<float, 16> before = mesh.positionToClip;
    EXPECT_TRUE(RefreshGrassMemoDraw(mesh, moved.view, nullptr));
    // A successful refresh writes the new clip transform into the mesh, since that one does depend
    // on the camera.
    EXPECT_NE(mesh.positionToClip, before);
    // Without a camera no world transform can be computed, so the entry cannot be confirmed and
    // the refresh reports failure.
    moved.view.light_binding.worldToView.reset();
    EXPECT_FALSE(RefreshGrassMemoDraw(mesh, moved.view, nullptr));
}

TEST(GrassDrawMemo, StoreEvictsTheLeastRecentlyFoundAtCapacity) {
    GrassDrawMemo memo;
    // Keys differ only in geometry identity, offset by 1 so that it is never zero.
    const auto keyOf = [](std::uint64_t i) {
        GrassDrawMemoKey key;
        key.geometryIdentity = i + 1;
        return key;
    };
    // Fills the memo exactly, with entry i last used in frame 10 + i, so age follows the index.
    // Keys 5000 and 5001 below must lie beyond this range to count as new.
    for (std::uint64_t i = 0; i < GrassDrawMemo::kEntryCapacity; ++i) memo.Store(keyOf(i), std::nullopt, 10 + i);
    // Find also stamps the entry with the given frame, which takes entry 0 from oldest to newest.
    ASSERT_NE(memo.Find(keyOf(0), 100000),
              nullptr);                         // key 1 is now the least recently used
    // Storing again replaces the frame even with a lower one: entry 5 drops from 15 to 7 and
    // becomes the oldest.
    memo.Store(keyOf(5), GrassSceneMesh{}, 7);  // an existing key never evicts
    EXPECT_EQ(memo.entries.size(), GrassDrawMemo::kEntryCapacity);
    memo.Store(keyOf(5000), std::nullopt, 200000);  // evicts key 5 (frame 7)
    EXPECT_EQ(memo.entries.size(), GrassDrawMemo::kEntryCapacity);
    EXPECT_EQ(memo.Find(keyOf(5), 1), nullptr);
    EXPECT_NE(memo.Find(keyOf(0), 100001), nullptr);
    memo.Store(keyOf(5001), std::nullopt,
               200001);  // next oldest: key 1 (frame 11)
    EXPECT_EQ(memo.Find(keyOf(1), 1), nullptr);
    // A null result means nothing is stored, while a pointer to an empty optional is a remembered
    // answer without a mesh. The two must stay distinct, or draws without grass would be worked
    // out again each time.
    const std::optional<GrassSceneMesh>* kept = memo.Find(keyOf(5000), 3);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->has_value());
    // The frame is taken as given, here from 200000 down to 3, not kept at the highest seen.
    EXPECT_EQ(memo.entries.at(keyOf(5000)).lastUsedFrame, 3u);
}

TEST(GrassDrawMemo, KeysCoverWhatTheAnswerDependsOn) {
    const Draw base;
    const auto baseKey = base.Key();
    ASSERT_TRUE(baseKey.has_value());
    EXPECT_EQ(baseKey->rulesVersion, 9u);

    // Same key: only the model matrix or the camera differ.
    Draw model;
    model.SetElement(20, 3, 40.0f);
    // Model and camera stay out of the key because the refresh deals with them; including them
    // would give a moving object or camera a new entry every frame.
    model.view.light_binding.worldToView = std::array<float, 16>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    EXPECT_EQ(model.Key(), baseKey);

    // Different keys, one change each.
    Draw alphaEquation;
    alphaEquation.view.blend_alpha_equation = 2;
    Draw alphaSource;
    alphaSource.view.blend_source_alpha = 6;
    Draw alphaDestination;
    alphaDestination.view.blend_destination_alpha = 7;
    Draw textureMatrix;
    textureMatrix.SetElement(10, 0, 0.5f);
    Draw wrap;
    wrap.textures[0].wrap_s = 3;
    Draw target;
    target.view.color_physical_address = 0x18000000;
    Draw program;
    program.view.vertex_source_identity.hash_a = 3;
    Draw version;
    version.view.geometry_content_version = 6;
    // Each draw differs from the base in one field, so a failure points at a single input that the
    // key leaves out.
    for (const Draw* changed :
         {&alphaEquation, &alphaSource, &alphaDestination, &textureMatrix, &wrap, &target, &program, &version}) {
        const auto key = changed->Key();
        ASSERT_TRUE(key.has_value());
        EXPECT_NE(*key, *baseKey);
    }
    // The generation and the overlay flag separate keys even when the draw itself is identical.
    EXPECT_NE(base.Key(2), baseKey);
    EXPECT_NE(base.Key(1, true), baseKey);
    // Overlays also cover the combiner state; sources do not.
    Draw combiner;
    combiner.fragmentUniforms[2120] = 1;
    EXPECT_EQ(combiner.Key(), baseKey);
    EXPECT_NE(combiner.Key(1, true), base.Key(1, true));

    // An overlay's primary alpha scale is read from the registers its surface layout names
    // (base factor c30, scale c32, key c33, lookup entries c40, c42, c44 and the registers after
    // them); any of them changing is a new overlay answer.
    Draw surface;
    surface.view.temporal_vertex_program.hook_layout.surface.bytes = {0,  1,  30, 31,   2,    3,    32,   0,   33,
                                                                      0,  40, 42, 44,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(surface.view.temporal_vertex_program.hook_layout.surface.Available());
    const auto surfaceKey = surface.Key(1, true);
    for (const std::uint32_t reg : {30u, 32u, 33u, 40u, 41u, 42u, 43u, 44u, 45u}) {
        Draw faded = surface;
        faded.SetElement(reg, 3, 0.5f);
        // The copy's view still refers to the buffers of surface. Without this call the key would
        // be built from the unchanged registers and the comparison would fail.
        faded.Bind();
        EXPECT_NE(faded.Key(1, true), surfaceKey) << "c" << reg;
    }
    Draw unrelated = surface;
    // c50 is not among the registers listed above, so changing it must not cost a new answer. Here
    // a forgotten Bind would go unnoticed, because the old buffer gives an equal key anyway.
    unrelated.SetElement(50, 3, 0.5f);
    unrelated.Bind();
    EXPECT_EQ(unrelated.Key(1, true), surfaceKey);

    // No key.
    Draw copied;
    // The texture view keeps only a span over this object, so it has to outlive every draw that
    // uses it, including otherSlot below.
    const Fast::Renderer3ds::PicaTextureCopyReference reference{};
    copied.textures[0].copy_references = std::span(&reference, 1);
    Draw anonymous;
    anonymous.textures[0].content_identity_available = false;
    Draw noIdentity;
    noIdentity.view.geometry_identity_available = false;
    Draw zeroIdentity;
    // Zero counts as no identity even though the availability flag is still set; the version below
    // follows the same rule.
    zeroIdentity.view.geometry_identity = 0;
    Draw zeroVersion;
    zeroVersion.view.geometry_content_version = 0;
    for (const Draw* keyless : {&copied, &anonymous, &noIdentity, &zeroIdentity, &zeroVersion}) {
        EXPECT_FALSE(keyless->Key().has_value());
    }
    // A copied texture in another slot is not part of the key.
    Draw otherSlot;
    // Adding an element can move the vector's storage, so Bind has to follow once the slot is set.
    otherSlot.textures.push_back(copied.textures[0]);
    otherSlot.textures[1].slot = 1;
    otherSlot.Bind();
    EXPECT_TRUE(otherSlot.Key().has_value());
}

TEST(GrassDrawMemo, AGenerationStepMakesEarlierKeysUnreachable) {
    const Draw draw;
    GrassDrawMemo memo;
    // Nothing is cleared between the lookups; raising the generation alone is enough to stop the
    // stored entry from matching.
    memo.Store(*draw.Key(4), GrassSceneMesh{}, 1);
    EXPECT_NE(memo.Find(*draw.Key(4), 2), nullptr);
    EXPECT_EQ(memo.Find(*draw.Key(5), 2), nullptr);
}

TEST(GrassDrawMemo, CameraInversesAreCachedForEightCameras) {
    GrassDrawMemo memo;
    Draw draw;
    // A pure translation by i along x, whose inverse has -i in element 12, so a wrong cache hit
    // shows up at once.
    const auto cameraOf = [](int i) {
        return std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i), 0, 0, 1};
    };
    // Cycling through 8 cameras inverts each one once and then always hits. With 9, the camera
    // needed next is the one just evicted, so all 40 calls invert.
    for (const int count : {8, 9}) {
        memo.cameras.clear();
        int inversions = 0;
        for (int call = 0; call < 40; ++call) {
            const std::size_t before = memo.cameras.size();
            // Copied by value, because the next call may change the vector.
            const std::array<float, 16> previousNewest = before ? memo.cameras.back().camera : std::array<float, 16>{};
            draw.view.light_binding.worldToView = cameraOf(call % count);
            const std::array<float, 16>* inverse = memo.CameraInverse(draw.view);
            ASSERT_NE(inverse, nullptr);
            EXPECT_EQ((*inverse)[12], -float(call % count));
            // Inversions are inferred from the cache: a new entry either makes it longer or
            // replaces the newest one. A hit must not reorder entries, or the later rounds with 8
            // cameras would be counted as inversions too.
            if (memo.cameras.size() != before || memo.cameras.back().camera != previousNewest) ++inversions;
            EXPECT_LE(memo.cameras.size(), GrassDrawMemo::kCameraCapacity);
        }
        EXPECT_EQ(inversions, count == 8 ? 8 : 40) << count;
    }
    draw.view.light_binding.worldToView.reset();
    EXPECT_EQ(memo.CameraInverse(draw.view), nullptr);
    // A camera that is present but cannot be inverted gives null as well, so callers have one
    // failure to handle.
    draw.view.light_binding.worldToView = std::array<float, 16>{};
    EXPECT_EQ(memo.CameraInverse(draw.view), nullptr);
    std::array<float, 16> withNan = cameraOf(1);
    // NaN is unequal even to itself, so a cached copy of this matrix could not be found again by
    // comparison.
    withNan[13] = std::nanf("");
    draw.view.light_binding.worldToView = withNan;
    EXPECT_EQ(memo.CameraInverse(draw.view),
              nullptr);  // never matches and does not invert
}

TEST(GrassDrawMemo, RulesVersionFollowsEveryRuleEdit) {
    InteractiveGrassSettings settings;
    settings.Sources.push_back(GrassPlacementRule{.RuleId = 1});
    const std::uint64_t base = GrassDrawRulesVersion(settings);
    // The version depends on the settings' contents alone; if it varied between calls, no stored
    // key would ever match.
    EXPECT_EQ(GrassDrawRulesVersion(settings), base);
    InteractiveGrassSettings density = settings;
    density.Sources[0].InputBlack = 0.5f;
    InteractiveGrassSettings masked = settings;
    masked.Masks.push_back({});
    // Starts from masked, since adding a mask already changes the version. Comparing the two below
    // isolates the strength.
    InteractiveGrassSettings strength = masked;
    strength.Masks[0].Strength = 0.5f;
    InteractiveGrassSettings quality = settings;
    quality.Quality = static_cast<GrassQuality>(2);
    for (const InteractiveGrassSettings* other : {&density, &masked, &quality}) {
        EXPECT_NE(GrassDrawRulesVersion(*other), base);
    }
    EXPECT_NE(GrassDrawRulesVersion(strength), GrassDrawRulesVersion(masked));
}

}  // namespace
