/*
 * Decides whether one shell scene can stand in for the room geometry among a frame's draws. Each
 * non-null draw lands in exactly one counter, either roomCandidates or the first reject reason
 * that fits, so these seven add up to the number of such draws. A scene is offered only if all
 * candidates carry the same ready one. The scene pointers are borrowed from the draws and do not
 * keep a scene alive.
 */
#include "fast/tavro/shadows/pica_room_shadow_scene_selection.h"

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

namespace Fast::Renderer3ds {

namespace {

// Blending that writes the source unchanged counts as no blending.
bool Replaces(const NativeBlendState& blend) {
    constexpr auto kOne = static_cast<std::uint8_t>(NativeBlendFactor::One);
    constexpr auto kZero = static_cast<std::uint8_t>(NativeBlendFactor::Zero);
    // Colour and alpha must both pass, so a draw that replaces colour but blends alpha still
    // counts as blended.
    return blend.color_equation == 0 && blend.alpha_equation == 0 && blend.source_color_factor == kOne &&
           blend.destination_color_factor == kZero && blend.source_alpha_factor == kOne &&
           blend.destination_alpha_factor == kZero;
}

}  // namespace

// Accepts just the draws that SelectPicaRoomShadowScene counts as roomCandidates. The tests there
// are split by reason, so a condition changed in one place must change in the other, or draws
// would be replaced that were not checked for a scene.
bool PicaRoomShadowCandidate(const PicaResolvedDrawRecord& draw) {
    return draw.composition_domain == 1 && draw.native_actor_geometry == 0 && draw.composition_layer == 1 &&
           draw.composition_provenance == 1 && draw.native_projected_shadow == 0 && draw.isolated_lighting == 0 &&
           draw.material.alpha_test_enabled == 0 && (draw.material.blend.enabled == 0 || Replaces(draw.material.blend));
}

PicaRoomShadowSceneSelection SelectPicaRoomShadowScene(std::span<const PicaResolvedDrawRecord* const> draws) {
    PicaRoomShadowSceneSelection out;
    bool missing = false;
    bool notReady = false;
    bool mixed = false;
    const RoomShadowShellScene* candidateScene = nullptr;
    for (const PicaResolvedDrawRecord* draw : draws) {
        if (draw == nullptr) continue;
        const RoomShadowShellScene* scene = draw->room_shadow_shells.get();
        const bool ready = scene != nullptr && scene->Ready();
        if (scene != nullptr) {
            // Counted before the draw is classified, so snapshots and loggedScene can come from an
            // actor or another rejected draw.
            ++out.snapshots;
            if (ready) ++out.readySnapshots;
            if (out.loggedScene == nullptr) out.loggedScene = scene;
        }
        // The order of the tests decides which counter grows: an actor draw that also uses alpha
        // test counts only under rejectActor.
        if (draw->composition_domain == 0) {
            ++out.rejectUnknownDomain;
        } else if (draw->composition_domain != 1) {
            ++out.rejectOtherDomain;
        } else if (draw->native_actor_geometry != 0) {
            ++out.rejectActor;
        } else if (draw->composition_layer != 1 || draw->composition_provenance != 1 ||
                   draw->native_projected_shadow != 0 || draw->isolated_lighting != 0) {
            ++out.rejectOtherPass;
        } else if (draw->material.alpha_test_enabled != 0) {
            ++out.rejectAlphaTest;
        } else if (draw->material.blend.enabled != 0 && !Replaces(draw->material.blend)) {
            ++out.rejectTranslucent;
        } else {
            ++out.roomCandidates;
            if (scene == nullptr) {
                missing = true;
            } else {
                if (!ready) notReady = true;
                // Comparing with the previous candidate's scene is enough, as any change along the
                // way sets the flag for good: scenes A, B, A count as mixed although first and
                // last agree.
                if (candidateScene != nullptr && candidateScene != scene) mixed = true;
                candidateScene = scene;
            }
        }
    }
    if (out.roomCandidates == 0) return out;
    // The order ranks the causes: one candidate without a scene gives "no_snapshot" even if others
    // are pending or differ. In each case but the last, scene stays null.
    if (missing) {
        out.status = "no_snapshot";
    } else if (notReady) {
        out.status = "pending_or_failed";
    } else if (mixed) {
        out.status = "mixed_snapshots";
    } else {
        out.status = "ready";
        out.scene = candidateScene;
    }
    return out;
}

}  // namespace Fast::Renderer3ds
