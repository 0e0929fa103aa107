/*
 * Checks how the catalog emitters of the loaded rooms become point lights, and how measured
 * surface strengths dim them. CaptureStaticEmitters looks up each room by scene, number and
 * fingerprint, fills the candidate list and, given a registry, names the surfaces to follow. The
 * tests then call BeginFrame, Observe and BeginFrame again, and the next capture uses those
 * strengths. They clear the list before capturing again.
 */
#include "tavro_native/scene/native_static_emitters.h"

#include <gtest/gtest.h>

#include <string>

#include "tavro_native/scene/pica_surface_emission_registry.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaScenePointLight;
using Fast::Renderer3ds::PicaSurfaceEmissionRegistry;

// These match the fingerprint strings in the catalog text below; a changed digit on either side
// makes the room lookup miss.
constexpr std::uint64_t kRoomA = 0x1111111111111111ull;
constexpr std::uint64_t kRoomB = 0x2222222222222222ull;

std::shared_ptr<const NativeStaticEmitterCatalog> TestCatalog() {
    // Room 3 covers the surface cases: none, two, one that will be measured as dark, and one that
    // is never measured. Rooms 7 and 8 share a fingerprint, so only the room number tells them
    // apart.
    const std::string text = R"({"schema": "corvane.scene-lights", "version": 1, "rooms": [
      {"scene": 82, "room": 3, "fingerprint": "1111111111111111", "emitters": [
        {"position": [1, 2, 3], "colour": [1, 0.5, 0], "category": "fire-lava", "radius": 300, "gain": 4},
        {"position": [4, 5, 6], "colour": [1, 1, 1], "category": "window-lamp", "radius": 200, "gain": 1,
         "surfaces": ["00000000000000a1", "00000000000000a2"]},
        {"position": [7, 8, 9], "colour": [1, 1, 1], "category": "light-shaft", "radius": 100, "gain": 1,
         "surfaces": ["00000000000000b1"]},
        {"position": [0, 0, 0], "colour": [0.5, 0.5, 0.5], "category": "doorway", "radius": 50, "gain": 1,
         "surfaces": ["00000000000000c1"]}]},
      {"scene": 82, "room": 7, "fingerprint": "2222222222222222", "emitters": [
        {"position": [0, 0, 0], "colour": [1, 1, 1], "category": "magic-glow", "radius": 10, "gain": 1}]},
      {"scene": 82, "room": 8, "fingerprint": "2222222222222222", "emitters": [
        {"position": [0, 0, 0], "colour": [1, 1, 1], "category": "lamp", "radius": 10, "gain": 1}]}]})";
    std::string error;
    auto catalog = NativeStaticEmitterCatalog::Parse(text, &error);
    EXPECT_NE(catalog, nullptr) << error;
    return catalog;
}

// Runs one render frame that measured the given surfaces.
void RenderFrame(PicaSurfaceEmissionRegistry& registry, std::initializer_list<std::pair<std::uint64_t, float>> seen) {
    // Takes up the surfaces that the last capture asked for, so that Follows answers for them.
    registry.BeginFrame();
    for (const auto& [id, strength] : seen) {
        if (registry.Follows(id)) registry.Observe(id, strength);
    }
    // Closes the frame, so that the next capture sees what was just observed.
    registry.BeginFrame();
}

TEST(CaptureStaticEmitters, TurnsCatalogEmittersIntoArchitectureLights) {
    const auto catalog = TestCatalog();
    const std::vector<NativeLoadedRoom> rooms = {{3, kRoomA, 0x100}, {7, kRoomB, 0x200}, {8, kRoomA, 0x300}};
    std::vector<PicaScenePointLight> candidates;
    // Without a registry nothing is dimmed, and emitters with surfaces shine fully: 4 from room 3
    // and 1 from room 7.
    CaptureStaticEmitters(*catalog, 82, rooms, candidates, nullptr);
    ASSERT_EQ(candidates.size(), 5u);  // room 8 has the wrong fingerprint
    const PicaScenePointLight& lava = candidates[0];
    // The id packs 0xA5 from bit 56, the scene from bit 40, the room from bit 32 and the emitter's
    // index in the low 32 bits. It depends only on the place in the catalog, so it stays the same
    // from frame to frame.
    EXPECT_EQ(lava.id, 0xA5ull << 56 | 82ull << 40 | 3ull << 32 | 0u);
    // Colour times gain: (1, 0.5, 0) x 4 = (4, 2, 0). The product may exceed 1.
    EXPECT_EQ(lava.colour, (std::array<float, 3>{4.0f, 2.0f, 0.0f}));
    EXPECT_EQ(lava.position, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(lava.radius, 300.0f);
    EXPECT_EQ(lava.group, 3u);
    EXPECT_FALSE(lava.shadow);
    EXPECT_EQ(candidates[1].id, 0xA5ull << 56 | 82ull << 40 | 3ull << 32 | 1u);
    EXPECT_TRUE(candidates[1].shadow);   // window-lamp
    EXPECT_FALSE(candidates[2].shadow);  // light-shaft
    EXPECT_TRUE(candidates[3].shadow);   // doorway
    EXPECT_EQ(candidates[3].id, 0xA5ull << 56 | 82ull << 40 | 3ull << 32 | 3u);
    // The index starts again at 0 in each room, and the room bits keep the ids apart.
    EXPECT_EQ(candidates[4].id, 0xA5ull << 56 | 82ull << 40 | 7ull << 32 | 0u);
    EXPECT_FALSE(candidates[4].shadow);  // magic-glow

    candidates.clear();
    // The same rooms under another scene number match nothing.
    CaptureStaticEmitters(*catalog, 81, rooms, candidates, nullptr);
    EXPECT_TRUE(candidates.empty());
}

TEST(CaptureStaticEmitters, SurfacesDimTheirEmitters) {
    const auto catalog = TestCatalog();
    const std::vector<NativeLoadedRoom> rooms = {{3, kRoomA, 0x100}};
    PicaSurfaceEmissionRegistry registry;
    std::vector<PicaScenePointLight> candidates;

    // Nothing measured yet: every emitter shines fully, and the surfaces are asked for.
    CaptureStaticEmitters(*catalog, 82, rooms, candidates, &registry);
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[1].colour, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    registry.BeginFrame();
    EXPECT_TRUE(registry.Follows(0xa1));
    EXPECT_TRUE(registry.Follows(0xa2));
    EXPECT_TRUE(registry.Follows(0xb1));
    EXPECT_TRUE(registry.Follows(0xc1));
    // No emitter in the catalog names this surface.
    EXPECT_FALSE(registry.Follows(0xd1));

    // Two surfaces at 0.2 and 0.7 give 0.7; one at 0 gives no light; one never measured stays full.
    registry.Observe(0xa1, 0.2f);
    registry.Observe(0xa2, 0.7f);
    registry.Observe(0xb1, 0.0f);
    registry.BeginFrame();
    candidates.clear();
    CaptureStaticEmitters(*catalog, 82, rooms, candidates, &registry);
    // The emitter whose only surface measured 0 is left out altogether, not added as a black
    // light.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].colour, (std::array<float, 3>{4.0f, 2.0f, 0.0f}));  // no surfaces
    // The brightest surface decides, not the average, which would be 0.45.
    EXPECT_EQ(candidates[1].colour, (std::array<float, 3>{0.7f, 0.7f, 0.7f}));
    EXPECT_EQ(candidates[1].id & 0xFFFFFFFFu, 1u);
    EXPECT_EQ(candidates[2].id & 0xFFFFFFFFu, 3u);  // the dark one keeps its index free
    // An unmeasured surface counts as 1, so the catalog colour comes through unchanged.
    EXPECT_EQ(candidates[2].colour, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));

    // Measurements above 1 count as 1.
    RenderFrame(registry, {{0xa1, 3.0f}});
    candidates.clear();
    CaptureStaticEmitters(*catalog, 82, rooms, candidates, &registry);
    // 3.0 is cut to 1, so a surface can dim its emitter but never brighten it beyond the catalog
    // colour.
    EXPECT_EQ(candidates[1].colour, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

    // No rooms: nothing is followed any more, and the old measurements go.
    candidates.clear();
    // The call is still needed with an empty room list, since it is what withdraws the earlier
    // requests.
    CaptureStaticEmitters(*catalog, 82, {}, candidates, &registry);
    registry.BeginFrame();
    EXPECT_FALSE(registry.Follows(0xa1));
    // This surface was measured at 0 before; reading 1 again shows the old value was forgotten.
    EXPECT_EQ(registry.Strength(0xb1), 1.0f);
}

}  // namespace
}  // namespace TavroNativeGame
