/*
 * Connects the session to the renderer, guest memory and the top-screen settings. Calls from the
 * renderer read, write, defer or flush guest memory and raise the PPF interrupt, and they pass
 * through one check that the guest is stopped before they touch anything. Guest writes travel the
 * other way: the observer brings physical aliases in line and then tells the submission queue. The
 * remaining methods push a window size or a settings snapshot into projectionState, dispatchState
 * and the runtimes that hold their own copy. Preview methods change only the config runtime, and
 * the session takes up a result when it applies a snapshot with a new revision.
 */
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/window/fast3d_window.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/ui/topscreen_verified_contracts.h"

namespace TavroA32Window {

namespace {

// Eight single-precision steps either side of 5/3, so an exact 5:3 window stays uncorrected.
constexpr float kWiderThreshold = 1.6666676f;
constexpr float kTallerThreshold = 1.6666657f;

}  // namespace

// Sorts the output shape into three cases. 1280x720 has an aspect of about 1.778 and takes mode 1
// with a horizontal factor; 1280x960 has about 1.333 and takes mode 2 with a vertical factor;
// 800x480 falls between the thresholds and keeps the default mode and factors.
SceneAspectCorrection ResolveSceneAspectCorrection(std::uint32_t width, std::uint32_t height) {
    SceneAspectCorrection correction;
    // A zero side counts as one, so the division below stays defined. A 0x0 window therefore gives
    // aspect 1.0 and lands in mode 2.
    const float w = static_cast<float>(width == 0 ? 1 : width);
    const float h = static_cast<float>(height == 0 ? 1 : height);
    correction.aspect = w / h;
    correction.valid = correction.aspect > 0.0f && std::isfinite(correction.aspect);
    if (!correction.valid) return correction;
    if (correction.aspect > kWiderThreshold) {
        correction.mode = 1;
        correction.horizontalFactor = correction.aspect / kTopScreenNativeAspect;
    } else if (correction.aspect < kTallerThreshold) {
        correction.mode = 2;
        correction.verticalFactor = kTopScreenNativeAspect / correction.aspect;
    }
    return correction;
}

// Passes outside a render command and inside a synchronous one. In any other command the guest may
// be executing at the same time, so touching its memory would race; the text in what names the
// refused operation.
void NativeA32WindowSession::RequireStoppedGuest(const char* what) const {
    if (renderCommands.InCommand() && !renderCommands.InSynchronousCommand()) {
        throw std::runtime_error(std::string("renderer reached guest state while the guest was running (") + what +
                                 ")");
    }
}

// The check comes before the null test, so a call at the wrong time throws even when there is no
// memory view; a missing view alone gives false.
bool NativeA32WindowSession::ReadPicaPhysicalMemory(std::uint32_t physicalAddress, std::span<std::uint8_t> out) {
    RequireStoppedGuest("memory read");
    return physicalMemoryView && physicalMemoryView->Read(physicalAddress, out);
}

// Works in two passes over the same list: the first asks whether each target can be written, the
// second writes. A read-only target is thus refused while guest memory is still unchanged.
bool NativeA32WindowSession::WritePicaPhysicalMemory(
    std::span<const Fast::Renderer3ds::PicaPhysicalMemoryWrite> writes) {
    RequireStoppedGuest("memory write");
    if (!physicalMemoryView || !process) return false;
    TavroNativeGame::NativeA32Memory& memory = process->Memory();
    // The renderer's own writes must not come back to the queue as guest writes.
    struct SuppressionGuard {
        // Puts back the value found on entry instead of false, so a caller that had already
        // suppressed observation keeps it suppressed. The destructor covers the early returns and
        // exceptions as well.
        TavroNativeGame::NativeA32Memory& memory;
        bool previous;
        ~SuppressionGuard() { memory.suppressWriteObservation = previous; }
    } guard{memory, memory.suppressWriteObservation};
    memory.suppressWriteObservation = true;

    for (const Fast::Renderer3ds::PicaPhysicalMemoryWrite& write : writes) {
        const bool writable = physicalMemoryView->ForEachGuestAlias(
            write.physical_address, write.bytes.size(),
            [&](std::uint32_t alias, std::uint64_t size) { return memory.IsWritable(alias, size); });
        if (!writable) return false;
    }
    for (const Fast::Renderer3ds::PicaPhysicalMemoryWrite& write : writes) {
        const std::span<const std::uint8_t> bytes(write.bytes);
        const bool written = physicalMemoryView->ForEachGuestAlias(
            write.physical_address, bytes.size(), [&](std::uint32_t alias, std::uint64_t size) {
                // Each alias receives the bytes from their start, so the size handed to this
                // callback must not exceed bytes.size().
                return memory.WriteBytes(alias, bytes.first(static_cast<std::size_t>(size)));
            });
        if (!written) return false;
    }
    return true;
}

// Registers copies to be made later instead of making them now. The destination spans are turned
// into guest ranges, and a producer is left with guest memory to fill them on demand;
// FlushPicaDeferredWrites is the session's way to force that. One unmapped span makes the call
// fail before anything is deferred.
bool NativeA32WindowSession::RegisterPicaRawCopies(std::span<const Fast::Renderer3ds::PicaRawCopySpan> spans,
                                                   std::function<bool(std::uint32_t, std::span<std::uint8_t>)> copy) {
    RequireStoppedGuest("raw copy");
    if (!physicalMemoryView || !process) return false;
    std::vector<TavroNativeGame::NativeA32Memory::AddressRange> ranges;
    for (const Fast::Renderer3ds::PicaRawCopySpan& span : spans) {
        const bool mapped = physicalMemoryView->ForEachGuestAlias(
            span.destination_address, span.size, [&](std::uint32_t alias, std::uint64_t size) {
                ranges.push_back({alias, size});
                return true;
            });
        if (!mapped) return false;
    }
    // The producer keeps plain pointers to the view and the command stream, both members of the
    // session, so it must not be called after either is gone.
    const TavroNativeGame::TavroPicaPhysicalMemoryView* view = &*physicalMemoryView;
    TavroNativeGame::NativeRenderCommandStream* stream = &renderCommands;
    auto producer = [view, stream, copy = std::move(copy)](std::uint32_t guestAddress,
                                                          std::span<std::uint8_t> bytes) -> bool {
        // Ranges were registered by guest address but copy expects a physical one, so the address
        // is translated back each time the producer runs.
        const std::optional<std::uint32_t> physical = view->TranslateGuest(guestAddress, bytes.size());
        if (!physical) return false;
        // The copy reads renderer resources, so it runs where the renderer lives.
        if (stream->InCommand()) return copy(*physical, bytes);
        // The lambda writes this local by reference, so the code relies on Run completing the call
        // before it returns; a merely queued call would write to a dead variable.
        bool result = false;
        stream->Run([&] { result = copy(*physical, bytes); });
        return result;
    };
    return process->Memory().DeferWrites(ranges, std::move(producer));
}

// The argument is ignored. Both counters move only when the host services accept the interrupt, so
// they count delivered completions and not attempts.
bool NativeA32WindowSession::SignalPicaPpfInterrupt(std::uint64_t) {
    RequireStoppedGuest("PPF interrupt");
    if (!hostServices || !process) return false;
    const bool signalled = hostServices->SignalPicaInterrupt(process->Memory(), TavroNativeGame::TavroPicaInterruptId::PPF);
    if (signalled) {
        ++picaDrain.ppfCompletions;
        ++picaDrain.completionsRecorded;
    }
    return signalled;
}

bool NativeA32WindowSession::FlushPicaDeferredWrites() {
    RequireStoppedGuest("deferred writes");
    return process && process->Memory().MaterializeDeferredWrites();
}

// The returned function captures this and dereferences the view, process and queue without testing
// them, so it may only be called while all three exist. Aliases are synchronised first, so the
// queue is not told of a write that its physical view does not show yet. An alias that cannot be
// updated throws, since going on would leave two differing copies.
TavroNativeGame::NativeA32Memory::WriteObserver NativeA32WindowSession::GuestWriteObserver() {
    return [this](std::uint32_t guestAddress, std::uint64_t size) {
        if (!physicalMemoryView->SynchronizeGuestWrite(process->Memory(), guestAddress, size)) {
            throw std::runtime_error("cannot make a guest write visible through its physical aliases");
        }
        submissionQueue->NotifyGuestWrite(guestAddress, size);
    };
}

// Runs for a fresh process and again after a state load, since loading replaces guest memory.
// Profiles other than TopScreen leave the image alone, and a rejected layout stops set-up by
// throwing.
void NativeA32WindowSession::ApplySelectedUiProfile() {
    if (launch.uiProfile != TavroNativeGame::TavroUiProfile::TopScreen || !process) return;
    TavroNativeGame::TopScreenLayoutApplyStats layout;
    if (!TavroNativeGame::ApplyTopScreenVerifiedLayout(process->Memory(), &layout, &errorText)) {
        throw std::runtime_error("TopScreen source-port layout rejected the process image: " + errorText);
    }
    TavroNativeGame::TopScreenRuntimeGeometryApplyStats geometry;
    // Geometry is rebound only if the layout changed at least one word. With zero changed words
    // the rebind is skipped, and the line printed below shows the geometry counters as they were
    // initialised.
    if (layout.changed_words != 0 &&
        !TavroNativeGame::RebindTopScreenVerifiedRuntimeGeometry(process->Memory(), &geometry, &errorText)) {
        throw std::runtime_error("TopScreen source-port runtime geometry rejected the process image: " + errorText);
    }
    std::printf("TopScreen source-port layout: contracts=%llu words=%llu changed_words=%llu rebound_streams=%llu "
                "rebound_quads=%llu\n",
                static_cast<unsigned long long>(layout.contracts), static_cast<unsigned long long>(layout.words),
                static_cast<unsigned long long>(layout.changed_words),
                static_cast<unsigned long long>(geometry.rebound_streams),
                static_cast<unsigned long long>(geometry.rebound_quads));
}

void NativeA32WindowSession::UpdateScenePresentation() {
    if (!window) return;
    UpdateScenePresentation(window->GetWidth(), window->GetHeight());
}

void NativeA32WindowSession::UpdateScenePresentation(std::uint32_t width, std::uint32_t height) {
    const SceneAspectCorrection correction = ResolveSceneAspectCorrection(width, height);
    NativeSceneProjectionState& scene = projectionState.scene;
    scene.nativeAspect = kTopScreenNativeAspect;
    scene.outputAspect = correction.aspect;
    scene.horizontalExpansion = correction.horizontalFactor;
    scene.verticalExpansion = correction.verticalFactor;
    scene.aspectExtension = correction.mode;
    scene.outputAspectValid = correction.valid ? 1 : 0;

    // One snapshot supplies both the field of view and the draw distance, so a settings change in
    // the middle of this method cannot mix old and new values.
    const Fast::Tavro::GraphicsSettings settings = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
    scene.fovMultiplier = settings.Camera.FovMultiplier;
    TavroNativeGame::NativeActorVisibilityState& visibility = projectionState.actorVisibility;
    visibility.extendedDrawDistance = settings.Camera.ExtendedDrawDistance;
    // Copied from scene and not computed again, so actor visibility is judged with the same aspect
    // and expansion that the projection uses. A new scene field that affects visibility needs its
    // copy here too.
    visibility.nativeAspect = scene.nativeAspect;
    visibility.outputAspect = scene.outputAspect;
    visibility.horizontalExpansion = scene.horizontalExpansion;
    visibility.verticalExpansion = scene.verticalExpansion;
    visibility.aspectExtension = scene.aspectExtension;
    visibility.outputAspectValid = scene.outputAspectValid;
    visibility.fovMultiplier = scene.fovMultiplier;

    if (dispatchState.objectBank) dispatchState.objectBank->SetEnabled(settings.Camera.ExtendedDrawDistance);
}

void NativeA32WindowSession::ApplyTopScreenRainConfig() {
    if (!dispatchState.rainAdapter) return;
    // Bit 0 holds the on switch and the density starts at bit 16: rain on at 50 percent gives
    // 0x00320001. With the top-screen UI off, the user's settings are passed over for the default
    // word.
    const std::uint32_t word =
        dispatchState.topScreenUiEnabled
            ? (static_cast<std::uint32_t>(topScreenConfig.rain_3d ? 1 : 0) |
               static_cast<std::uint32_t>(topScreenConfig.rain_3d_density_percent) << 16)
            : TavroNativeGame::kTopScreenRainDefaultConfig;
    dispatchState.rainAdapter->SetConfig(word);
}

void NativeA32WindowSession::ApplyTopScreenConfigSnapshot() {
    if (!topScreenConfigRuntime) return;
    const TavroNativeGame::TopScreenUiConfigSnapshot snapshot = topScreenConfigRuntime->Snapshot();
    // The revision is the only change test, so calling this repeatedly costs little. A new
    // revision replaces the whole session config, including a minimap choice made through
    // SetTopScreenSessionMinimapVisible.
    if (snapshot.revision == dispatchState.appliedTopScreenConfigRevision) return;
    topScreenConfig = snapshot.config;
    dispatchState.appliedTopScreenConfigRevision = snapshot.revision;
    if (uiBridge) uiBridge->SetTopScreenConfig(topScreenConfig);
    projectionState.topScreenConfig = topScreenConfig;
    TavroNativeGame::ApplyTopScreenFreeCameraConfig(dispatchState.freeCamera.state, topScreenConfig);
    // Clears the axes while the free camera is off, so old input does not carry over to the next
    // time it is enabled.
    if (!topScreenConfig.free_camera_enabled) dispatchState.freeCameraAxes.Reset();
    if (gameplayRuntime) gameplayRuntime->SetConfig(topScreenConfig);
    if (wideItems) {
        wideItems->SetShortcutOrder(topScreenConfig.items_shortcut_order);
        wideItems->SetDpadAssignments(topScreenConfig.dpad_child, topScreenConfig.dpad_adult);
    }
    ApplyTopScreenRainConfig();
}

// Changes the session's copies without going through topScreenConfigRuntime, so the stored config
// and its revision stay as they were.
void NativeA32WindowSession::SetTopScreenSessionMinimapVisible(bool visible) {
    topScreenConfig.minimap_visible = visible;
    if (uiBridge) uiBridge->SetTopScreenConfig(topScreenConfig);
    projectionState.topScreenConfig = topScreenConfig;
}

void NativeA32WindowSession::PreviewItemsShortcutOrder(const std::array<std::uint8_t, 4>& order) {
    if (!topScreenConfigRuntime) return;
    // Starts from the runtime's config and not from the session's topScreenConfig, so a
    // session-only minimap choice does not slip into the preview.
    TavroNativeGame::TopScreenUiConfig config = topScreenConfigRuntime->Snapshot().config;
    config.items_shortcut_order = order;
    topScreenConfigRuntime->Preview(config);
}

// Replaces the assignments of one age only; the other set goes back unchanged as part of the
// copied config.
void NativeA32WindowSession::PreviewDpadAssignments(bool child,
                                                    const std::array<TavroNativeGame::TopScreenDpadAction, 4>& actions) {
    if (!topScreenConfigRuntime) return;
    TavroNativeGame::TopScreenUiConfig config = topScreenConfigRuntime->Snapshot().config;
    (child ? config.dpad_child : config.dpad_adult) = actions;
    topScreenConfigRuntime->Preview(config);
}

}  // namespace TavroA32Window
