/*
 * Checks how SelectPicaRoomShadowScene sorts draws into room candidates and rejects, and how it
 * settles on one shell scene and a status text. The helpers build an opaque room draw that is
 * accepted, and the cases change it or pair it with another, so a different result points to that
 * change. A scene is selected if the candidates agree on one ready scene; otherwise the status
 * tells what stood in the way. Scenes are compared by address, so the tests keep their shared
 * pointers alive throughout.
 */
#include "fast/tavro/shadows/pica_room_shadow_scene_selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

namespace {

using namespace Fast::Renderer3ds;

// Holds one instance under key 9, with its shell or with a null one. The null entry makes the
// scene count as a snapshot that is not ready.
std::shared_ptr<const RoomShadowShellScene> Scene(bool ready) {
    auto scene = std::make_shared<RoomShadowShellScene>();
    auto shell = std::make_shared<RoomShadowShell>();
    shell->key = 9;
    scene->instances.push_back({9, ready ? shell : nullptr, false});
    return scene;
}

// An opaque room draw of the scene's native draw pass.
PicaResolvedDrawRecord Room(std::shared_ptr<const RoomShadowShellScene> scene) {
    PicaResolvedDrawRecord draw;
    draw.composition_domain = 1;
    draw.composition_layer = 1;
    draw.composition_provenance = 1;
    draw.room_shadow_shells = std::move(scene);
    return draw;
}

// The pointers refer to the elements of draws, so the vector must not change until the call
// returns.
PicaRoomShadowSceneSelection Select(const std::vector<PicaResolvedDrawRecord>& draws) {
    std::vector<const PicaResolvedDrawRecord*> pointers;
    for (const auto& draw : draws) pointers.push_back(&draw);
    return SelectPicaRoomShadowScene(pointers);
}

TEST(SelectPicaRoomShadowScene, EmptyListHasNoRoomCasters) {
    const PicaRoomShadowSceneSelection selection = SelectPicaRoomShadowScene({});
    EXPECT_EQ(std::string_view(selection.status), "no_room_casters");
    EXPECT_EQ(selection.roomCandidates + selection.snapshots + selection.readySnapshots, 0u);
    EXPECT_EQ(selection.scene, nullptr);
    EXPECT_EQ(selection.loggedScene, nullptr);
}

TEST(SelectPicaRoomShadowScene, StatusFromTheCandidatesScenes) {
    const auto ready = Scene(true);
    const auto otherReady = Scene(true);
    const auto pending = Scene(false);
    struct Case {
        const char* name;
        std::vector<PicaResolvedDrawRecord> draws;
        std::string_view status;
        const RoomShadowShellScene* scene;
        std::uint64_t snapshots, readySnapshots;
    };
    // Snapshots count draws and not distinct scenes: one scene on two draws gives 2. The rows also
    // fix the order of the checks: a missing scene wins over a pending one, and a pending one over
    // a mixture. The two ready scenes have equal contents, so mixed_snapshots shows that the
    // address decides.
    const Case cases[] = {
        {"one scene", {Room(ready), Room(ready)}, "ready", ready.get(), 2, 2},
        {"no scene beside a pending one", {Room(nullptr), Room(pending)}, "no_snapshot", nullptr, 1, 0},
        {"pending", {Room(ready), Room(pending)}, "pending_or_failed", nullptr, 2, 1},
        {"two ready scenes", {Room(ready), Room(otherReady)}, "mixed_snapshots", nullptr, 2, 2},
    };
    for (const Case& c : cases) {
        const PicaRoomShadowSceneSelection selection = Select(c.draws);
        EXPECT_EQ(std::string_view(selection.status), c.status) << c.name;
        EXPECT_EQ(selection.scene, c.scene) << c.name;
        EXPECT_EQ(selection.roomCandidates, c.draws.size()) << c.name;
        EXPECT_EQ(selection.snapshots, c.snapshots) << c.name;
        EXPECT_EQ(selection.readySnapshots, c.readySnapshots) << c.name;
    }
}

TEST(SelectPicaRoomShadowScene, ClassifiesDrawsFirstMatchFirst) {
    using Change = std::function<void(PicaResolvedDrawRecord&)>;
    // Blending is on, but one times the source plus zero times the target is just the source, so
    // such a draw still counts as opaque. Two rows below alter one field each to break that.
    const auto replace = [](PicaResolvedDrawRecord& d) {
        d.material.blend = {1, 0, 0, 1, 0, 1, 0, {}};
    };
    struct Case {
        const char* name;
        Change change;
        // Names the counter that should read 1, which lets one loop serve the rows.
        std::uint64_t PicaRoomShadowSceneSelection::*counter;
    };
    // Two rows break two rules at once to pin the order: the domain is tested before the actor
    // flag, and the actor flag before the alpha test. In the last row blending stays off, so its
    // factor has no effect.
    const Case cases[] = {
        {"unknown domain, also an actor", [](auto& d) { d.composition_domain = 0; d.native_actor_geometry = 1; },
         &PicaRoomShadowSceneSelection::rejectUnknownDomain},
        {"user interface", [](auto& d) { d.composition_domain = 2; }, &PicaRoomShadowSceneSelection::rejectOtherDomain},
        {"actor, also alpha-tested", [](auto& d) { d.native_actor_geometry = 1; d.material.alpha_test_enabled = 1; },
         &PicaRoomShadowSceneSelection::rejectActor},
        {"transparent layer", [](auto& d) { d.composition_layer = 2; }, &PicaRoomShadowSceneSelection::rejectOtherPass},
        {"control-flow provenance", [](auto& d) { d.composition_provenance = 2; },
         &PicaRoomShadowSceneSelection::rejectOtherPass},
        {"projected shadow", [](auto& d) { d.native_projected_shadow = 1; }, &PicaRoomShadowSceneSelection::rejectOtherPass},
        {"isolated lighting", [](auto& d) { d.isolated_lighting = 1; }, &PicaRoomShadowSceneSelection::rejectOtherPass},
        {"alpha test", [](auto& d) { d.material.alpha_test_enabled = 1; }, &PicaRoomShadowSceneSelection::rejectAlphaTest},
        {"blending add one zero", replace, &PicaRoomShadowSceneSelection::roomCandidates},
        {"blending with source alpha factor 0", [&](auto& d) { replace(d); d.material.blend.source_alpha_factor = 0; },
         &PicaRoomShadowSceneSelection::rejectTranslucent},
        {"blending subtract", [&](auto& d) { replace(d); d.material.blend.color_equation = 1; },
         &PicaRoomShadowSceneSelection::rejectTranslucent},
        {"blending disabled with odd factors", [](auto& d) { d.material.blend.source_color_factor = 6; },
         &PicaRoomShadowSceneSelection::roomCandidates},
    };
    const auto scene = Scene(true);
    using Counter = std::uint64_t PicaRoomShadowSceneSelection::*;
    // Checking the whole list proves that a draw is counted once, under the first rule it meets. A
    // new reject counter has to be added here to be covered.
    const Counter all[] = {&PicaRoomShadowSceneSelection::roomCandidates,
                           &PicaRoomShadowSceneSelection::rejectUnknownDomain,
                           &PicaRoomShadowSceneSelection::rejectOtherDomain,
                           &PicaRoomShadowSceneSelection::rejectActor,
                           &PicaRoomShadowSceneSelection::rejectOtherPass,
                           &PicaRoomShadowSceneSelection::rejectAlphaTest,
                           &PicaRoomShadowSceneSelection::rejectTranslucent};
    for (const Case& c : cases) {
        PicaResolvedDrawRecord draw = Room(scene);
        c.change(draw);
        const PicaRoomShadowSceneSelection selection = Select({draw});
        for (const Counter counter : all) {
            EXPECT_EQ(selection.*counter, counter == c.counter ? 1u : 0u) << c.name;
        }
        // A rejected draw's scene is still counted and logged, but never selected.
        EXPECT_EQ(selection.snapshots, 1u) << c.name;
        EXPECT_EQ(selection.loggedScene, scene.get()) << c.name;
        // The single-draw test and the selection must agree, or shells would replace draws other
        // than the ones that chose the scene.
        const bool candidate = c.counter == &PicaRoomShadowSceneSelection::roomCandidates;
        EXPECT_EQ(PicaRoomShadowCandidate(draw), candidate) << c.name << ": the draws shells replace";
        EXPECT_EQ(std::string_view(selection.status), candidate ? "ready" : "no_room_casters") << c.name;
        EXPECT_EQ(selection.scene, candidate ? scene.get() : nullptr) << c.name;
    }
}

}  // namespace
