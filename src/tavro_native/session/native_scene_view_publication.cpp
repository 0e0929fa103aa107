/*
 * Turns one captured scene view into calls on a set of delivery targets. ApplyNativeSceneView
 * passes scene, time and placement on first, then polls the profile files, sets the shadow shell
 * switch and the gizmo, and offers the camera to the renderer last. Both counters belong to the
 * caller, and lastPublished must survive between calls for a repeated view to be recognised.
 */
#include "tavro_native/session/native_scene_view_publication.h"

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace TavroA32Window {

Fast::Tavro::TitleSceneViewSubmission BuildTitleSceneViewSubmission(
    const TavroNativeGame::NativeA32SceneViewSnapshot& record) {
    Fast::Tavro::TitleSceneViewSubmission view;
    view.source_block = record.guest_function;
    view.source_return = record.guest_return_address;
    view.left = record.frustum[0];
    view.right = record.frustum[1];
    view.bottom = record.frustum[2];
    view.top = record.frustum[3];
    view.near = record.frustum[4];
    view.far = record.frustum[5];
    view.eye = record.eye;
    // The probe gives the point looked at; the renderer adds the direction back to the eye.
    for (std::size_t i = 0; i < 3; ++i) view.forward[i] = record.at[i] - record.eye[i];
    view.has_camera = record.camera_available;
    // The offset keeps scene 0 apart from no scene: id 0 gives 1, an empty id gives 0.
    view.scene_source_identity = record.scene ? static_cast<std::uint64_t>(*record.scene) + 1 : 0;
    return view;
}

bool RoomShadowShellsWanted(const Fast::Tavro::VersionedGraphicsSettings& settings) {
    return settings.Settings.Effects.DirectionalShadows.Mode == Fast::Tavro::DirectionalShadowMode::VirtualShadowMaps &&
           settings.Environment.shadowCasterFaces == Fast::Renderer3ds::ShadowCasterFaces::InteriorShells;
}

void ApplyNativeSceneView(const NativeSceneViewCapture& capture, const NativeSceneViewTargets& targets,
                          std::uint64_t& lastPublished, std::uint64_t& published) {
    if (capture.record || !capture.sceneAwaited) {
        // A record can itself lack a scene id; the environment then hears of no scene, just as it
        // does without a record.
        const std::optional<std::uint16_t> scene = capture.record ? capture.record->scene : std::nullopt;
        targets.observeScene(scene, capture.time.value_or(TavroNativeGame::DefaultSceneEnvironmentTime()),
                             capture.placement);
    }
    targets.pollProfileFiles();
    targets.setRoomShadowShells(targets.roomShadowShellsWanted());

    std::optional<std::array<float, 3>> gizmo;
    if (capture.record && capture.record->camera_available) gizmo = capture.record->eye;
    targets.publishLightGizmo(gizmo, capture.gizmoSelected);

    if (!capture.record) return;
    const std::uint64_t revision = SceneViewRevision(*capture.record);
    // Tested for equality, not order, so a serial that went back counts as new. Serial 0 gives
    // revision 1, which differs from a lastPublished of 0.
    if (revision == lastPublished || !targets.publishSceneView) return;
    if (targets.publishSceneView(BuildTitleSceneViewSubmission(*capture.record))) {
        lastPublished = revision;
        ++published;
    }
}

}  // namespace TavroA32Window
