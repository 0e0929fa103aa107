// The two services the PICA drain uses while the guest runs: the dependency flush and the scene-view
// publication.

#include <stdexcept>

#include "fast/rendering/gfx_rendering_api.h"
#include "fast/rendering/title_render_backend.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/scene/native_environment_group.h"
#include "tavro_native/session/native_scene_view_publication.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_frame_transfers.h"

namespace TavroA32Window {

// Returns true when the flush ran or at least one copy was completed without it. The command
// writes its outcome into locals through pointers, so `Run` must have finished it before those
// locals are read.
bool NativeA32WindowSession::FlushNativeDependencies() {
    // With no dependency work pending, no render command is issued at all.
    if (!presentationScheduler.ViewDependencyWork(viewSample)) return false;
    bool flushed = false;
    bool noRendererFrame = false;
    renderCommands.Run([this, renderer = renderingApi, result = &flushed, noFrame = &noRendererFrame] {
        // Only noted here; the copies are completed after `Run` returns, outside the render
        // command.
        if (frameNotStarted) {
            *noFrame = true;
            return;
        }
        if (renderer == nullptr) throw std::runtime_error("native visual presentation has no renderer");
        // Gathered before the flush executes, from the queued draws and pending plans as they
        // stand at this moment, and stored ahead of the pinning.
        retainedCopyReferences = CollectGuestCopyReferences();
        PinGpuCopyResources(viewSample);
        if (!presentationScheduler.Execute(*renderer, viewSample, 1,
                                           TavroNativeGame::TavroPicaPresentationExecutionKind::DependencyFlush, false,
                                           &presentationError)) {
            throw std::runtime_error("native PICA dependency flush failed: " + presentationError);
        }
        *result = true;
    });
    if (noRendererFrame) {
        // The frame holding these copies will be dropped, and the guest must not wait for it to close after
        // the refresh loop: complete them now so the guest runs on within this refresh.
        const std::uint64_t frameId = presentationScheduler.NextFrameId();
        for (const TavroNativeGame::TavroPicaDisplayTransferSubmission& copy :
             presentationScheduler.TakeAwaitedTextureCopies()) {
            // The frame id serves only the printed line. A refused PPF throws out of this loop,
            // leaving the remaining copies without their signal.
            CompleteTextureCopyWithoutFlush(frameId, copy, [this] { return SignalPicaPpfInterrupt(0); });
            flushed = true;
        }
    }
    return flushed;
}

// Splits the work in two: guest memory is read here into `capture`, which is then moved into a
// render command that applies it. Reading guest memory inside that command instead could see a
// later state of the guest.
void NativeA32WindowSession::PublishNativeSceneView() {
    TavroNativeGame::NativeA32Memory& memory = process->Memory();
    NativeSceneViewCapture capture;
    capture.record = sceneViewProbe.Capture(memory);
    if (capture.record) {
        capture.time = TavroNativeGame::CaptureSceneEnvironmentTime(capture.record->play_state_address, memory);
        if (capture.time) {
            // The group is looked up only once a time was captured, because the lookup takes that
            // time's room key. When none is found, `group` keeps the value the time capture gave
            // it.
            const auto group = TavroNativeGame::CaptureNativeEnvironmentGroup(capture.record->play_state_address,
                                                                              memory, &capture.time->roomKey);
            if (group) capture.time->group = static_cast<std::uint8_t>(*group);
        }
    }
    // Taken whether or not a scene record was found, so a capture can carry a placement without a
    // record.
    capture.placement = TavroNativeGame::CaptureScenePlayerPlacement(playerTimingProbe.PlayerAddress(), memory);
    // Cleared before it is copied, so a capture with a record never says the scene is still
    // awaited. Without a record the flag keeps its value for the next call.
    if (capture.record) sceneAwaitedAfterLoad = false;
    capture.sceneAwaited = sceneAwaitedAfterLoad;

    // The command holds `this` and reads session members when it runs, so the session has to
    // outlive it.
    renderCommands.Submit(
        [this, capture = std::move(capture)] {
            // Fetched when the command runs, not when it is submitted. It may be null, and each
            // callback that uses it then does nothing.
            TavroNativeGame::SceneEnvironmentRuntime* environment = sceneEnvironment.get();
            NativeSceneViewTargets targets;
            targets.observeScene = [environment](std::optional<std::uint16_t> scene,
                                                 const TavroNativeGame::SceneEnvironmentTime& time,
                                                 const std::optional<TavroNativeGame::ScenePlayerPlacement>& placement) {
                if (environment != nullptr) environment->ObserveScene(scene, time, placement);
            };
            targets.pollProfileFiles = [environment] {
                if (environment != nullptr) environment->PollProfileFiles();
            };
            // The settings snapshot is taken when this target is called, so it can be newer than
            // the capture.
            targets.roomShadowShellsWanted = [] {
                return RoomShadowShellsWanted(Fast::Tavro::GraphicsSettingsRuntime::Instance().SnapshotForRendering());
            };
            targets.setRoomShadowShells = [this](bool enabled) { lightingProbe.SetRoomShadowShellsEnabled(enabled); };
            targets.publishLightGizmo = [environment](const std::optional<std::array<float, 3>>& position, bool selected) {
                if (environment != nullptr) environment->PublishLightGizmo(position, selected);
            };
            // Without a title renderer this target is left as `NativeSceneViewTargets` sets it up,
            // while the others are still filled in.
            if (titleRenderer != nullptr) {
                targets.publishSceneView = [renderer = titleRenderer](const Fast::Tavro::TitleSceneViewSubmission& view) {
                    return renderer->PublishSceneView(view);
                };
            }
            ApplyNativeSceneView(capture, targets, lastPublishedSceneView, publishedSceneViews);
        },
        false);
}

}  // namespace TavroA32Window
