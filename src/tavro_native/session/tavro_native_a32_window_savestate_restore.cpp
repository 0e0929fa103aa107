// The session's state around a savestate's guest parts: the guest framebuffers captured into guest
// memory overlays while saving, and the restores of timing, top-screen latches and renderer state
// after a load. A section a state lacks resets its part and advances its legacy counter.

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/pica/pica_framebuffer_codec.h"
#include "fast/rendering/pica_render_backend.h"
#include "fast/tavro/settings/anti_aliasing_in_force.h"
#include "tavro_native/savestate/savestate_settings.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

namespace TavroA32Window {

namespace {

using Fast::Renderer3ds::PicaRenderTargetColorSnapshot;
using TavroNativeGame::NativeA32DspPhysicalRegion;
using TavroNativeGame::NativeA32SavestateRuntimeState;

// Render targets with a different namespace value are skipped by the capture, so they get neither
// an overlay nor a record in the state.
constexpr std::uint64_t kGuestFramebufferNamespace = 1;

// Capture and restore both ask this, so they agree on which targets have a depth buffer in guest
// memory. With format 1, for example, no depth overlay is written and the restore fills in a
// constant depth instead.
bool HasDepthData(std::uint8_t format) { return format == 0 || format == 2 || format == 3; }

// The guest addresses of the regions holding the whole span, in list order.
std::vector<std::uint32_t> GuestAddresses(std::span<const NativeA32DspPhysicalRegion> regions, std::uint32_t physical,
                                          std::uint64_t length) {
    std::vector<std::uint32_t> out;
    for (const NativeA32DspPhysicalRegion& region : regions) {
        // A region that starts above the address cannot hold it. Skipping it first also keeps the
        // unsigned subtraction on the next line from wrapping to a huge offset.
        if (region.physical_address > physical) continue;
        const std::uint64_t offset = physical - region.physical_address;
        // The length is compared with the bytes left after the offset, not added to it, so a huge
        // length cannot overflow. In a region of 0x1000 bytes with offset 0xF00, 0x100 bytes are
        // left: a length of 0x100 passes and 0x101 is skipped.
        if (offset >= region.size || region.size - offset < length) continue;
        // The offset is the same on both sides of the mapping. If physical 0x18000000 were mapped
        // at 0x10000000, then 0x18000100 would become 0x10000100.
        out.push_back(static_cast<std::uint32_t>(region.virtual_address + offset));
    }
    // More than one address comes back when regions overlap, and none when no single region holds
    // the whole span. Capture takes the first; restore tries them in turn.
    return out;
}

}  // namespace

// Each kept target becomes one or two overlays plus a record without pixels. Every failure is
// reported through FailSave and returns false, and by then the state may already hold the overlays
// of earlier targets, so it is not usable after a false return.
bool NativeA32WindowSession::CaptureSavestateGuestFramebuffers(NativeA32SavestateRuntimeState& state) {
    std::vector<PicaRenderTargetColorSnapshot> captured;
    if (!PresentationRenderer().CapturePicaColorTargets(captured, &errorText)) {
        FailSave("native PICA color capture failed: " + errorText);
        return false;
    }
    const std::span<const NativeA32DspPhysicalRegion> regions = dsp->PhysicalRegions();
    try {
        for (PicaRenderTargetColorSnapshot& target : captured) {
            if (target.render_target_namespace != kGuestFramebufferNamespace) continue;
            // The encoder below gets the same width and height for source and output, so it does
            // no resizing. The restore also works out its buffer sizes from the framebuffer extent
            // alone, which is why an image of another size ends the save here.
            if (target.render_scale_permille != 0 || target.image_width != target.framebuffer_width ||
                target.image_height != target.framebuffer_height) {
                FailSave("native PICA color capture is not at the guest extent");
                return false;
            }
            const std::uint32_t width = target.framebuffer_width;
            const std::uint32_t height = target.framebuffer_height;
            std::vector<std::uint8_t> color = Fast::Renderer3ds::EncodePicaFramebuffer(
                target.color_rgba8, width, height, width, height, target.framebuffer_color_format);
            // The lookup uses the encoded size, not the RGBA8 size, because the encoded bytes are
            // what must fit into guest memory at this address.
            const std::vector<std::uint32_t> colorAt = GuestAddresses(regions, target.color_physical_address, color.size());
            if (colorAt.empty()) {
                FailSave("native PICA color target lies outside emulated memory");
                return false;
            }
            // The size has to be read before the next line moves the vector away.
            savestateStats.pica_color_target_bytes_captured += color.size();
            state.guest_memory_overlays.push_back({colorAt.front(), std::move(color)});

            // The cast widens the product to 64 bits before it is compared with the number of
            // depth values: 240 by 400 gives 96000.
            const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
            // Depth goes into the state only if the target has a depth address, a format with
            // depth data and exactly one captured float per pixel. Otherwise the save continues
            // with the color overlay alone.
            if (target.depth_physical_address != 0 && HasDepthData(target.framebuffer_depth_format) &&
                target.depth_float32_le.size() == pixels) {
                // Depth and stencil are packed into one guest buffer, so a single overlay covers
                // both.
                std::vector<std::uint8_t> depth = Fast::Renderer3ds::EncodePicaDepthStencil(
                    target.depth_float32_le, target.stencil_u8, width, height, target.framebuffer_depth_format);
                const std::vector<std::uint32_t> depthAt =
                    GuestAddresses(regions, target.depth_physical_address, depth.size());
                if (depthAt.empty()) {
                    FailSave("native PICA depth target lies outside emulated memory");
                    return false;
                }
                state.guest_memory_overlays.push_back({depthAt.front(), std::move(depth)});
            }
            // The overlays carry the pixels.
            target.color_rgba8.clear();
            target.depth_float32_le.clear();
            target.stencil_u8.clear();
            // The record keeps the addresses, extent and formats. The restore needs them to find
            // the pixels in guest memory and decode them again.
            state.native_pica_guest_framebuffers.targets.push_back(std::move(target));
        }
    } catch (const std::exception& exception) {
        // An exception from encoding or from allocating a buffer ends in the same report and false
        // return as the checks above, so the caller has one kind of failure to handle.
        FailSave(std::string("native PICA framebuffer encode failed: ") + exception.what());
        return false;
    }
    return true;
}

// The three sections have separate flags, so a state may carry some and lack others. A section
// that is present but refused throws, and the sections handled before it stay applied.
void NativeA32WindowSession::RestoreSavestateTiming(const NativeA32SavestateRuntimeState& state) {
    const auto& clock = state.gameplay_clock;
    if (clock.available) {
        const TavroNativeGame::NativeGameplayClockState saved{clock.simulation_tick, clock.previous_logical_frame,
                                                              clock.current_logical_frame};
        // The timing mode is stored as a plain number and passed on together with the ticks. The
        // policy decides whether it accepts the pair, and its LastError becomes the exception
        // text.
        if (!frameRatePolicy->RestoreGameplayClock(static_cast<TavroNativeGame::GameplayTimingMode>(clock.timing_mode),
                                                   saved)) {
            throw std::runtime_error("savestate gameplay clock restore failed: " + frameRatePolicy->LastError());
        }
    } else {
        // Without the reset, the clock would keep counting from the game that ran before the load.
        frameRatePolicy->ResetGameplayClock();
        ++savestateStats.legacy_gameplay_clock_restores;
        std::fprintf(stderr,
                     "tavro_native_game: legacy savestate has no gameplay clock; starting at a quiescent "
                     "logical-frame boundary\n");
    }

    const auto& scheduler = state.presentation_scheduler;
    if (scheduler.available) {
        const TavroNativeGame::NativePresentationSchedulerState saved{scheduler.guest_refresh_phase,
                                                                      scheduler.visual_sample_phase, scheduler.started};
        std::string error;
        // The scheduler writes its reason into a local string, not into errorText, and the
        // exception carries it out.
        if (!refreshScheduler->Restore(saved, &error)) {
            throw std::runtime_error("savestate presentation scheduler restore failed: " + error);
        }
    } else {
        refreshScheduler->Reset();
        ++savestateStats.legacy_presentation_scheduler_restores;
    }

    // This lives in the same policy object as the gameplay clock but has its own flag, so
    // restoring or resetting the clock above does not settle it.
    const auto& policy = state.frame_rate_policy_temporal_state;
    if (policy.available) {
        const TavroNativeGame::NativeFrameRatePolicyTemporalState saved{policy.frame_pacing_state_address,
                                                                        policy.frame_pacing_decision_pending};
        std::string error;
        if (!frameRatePolicy->RestoreTemporalState(saved, &error)) {
            throw std::runtime_error("savestate frame-rate policy restore failed: " + error);
        }
    } else {
        frameRatePolicy->ResetTemporalState();
        ++savestateStats.legacy_frame_rate_policy_restores;
    }
}

void NativeA32WindowSession::RestoreSavestateTopScreenTemporalState(const NativeA32SavestateRuntimeState& state) {
    // Under another profile the section is ignored and not counted as legacy either.
    if (launch.uiProfile != TavroNativeGame::TavroUiProfile::TopScreen) return;
    const auto& saved = state.topscreen_temporal_state;
    // A state saved while the profile was inactive is treated like one without the section: only
    // the counter moves, and this function leaves the latches as they are.
    if (!saved.available || !saved.profile_active) {
        ++savestateStats.legacy_topscreen_temporal_restores;
        return;
    }
    // The projection is optional on its own. Without it, or without a bridge, the latches below
    // are still restored.
    if (saved.has_projection && uiBridge) {
        TavroNativeGame::TopScreenPauseProjectionState& projection = uiBridge->TopScreenPauseProjection();
        // The assignment goes through the reference into the live object. Setup gave the
        // dispatcher a pointer to that same object, so both see the restored values.
        projection = saved.projection;
        // Visibility follows the current setting, not the saved one.
        projection.visible = topScreenConfig.minimap_visible;
    }
    // The dispatcher reads this flag through its itemsPageForced pointer, so setting it here is
    // enough for both sides.
    projectionState.pageRedrawActive = saved.pause_page_redraw_active;
    // The counter is narrowed to a signed 16-bit value, so only values from -32768 to 32767 arrive
    // unchanged.
    projectionState.pageRedrawState.delay_calls = static_cast<std::int16_t>(saved.pause_page_redraw_delay_calls);
    projectionState.pauseDrawRouting.native_transition_latched = saved.pause_draw_native_transition_latched ? 1 : 0;
    projectionState.pauseDrawRouting.suppression_delay_armed = saved.pause_draw_suppression_delay_armed ? 1 : 0;
    projectionState.pauseDrawRouting.suppression_delay_commands = saved.pause_draw_suppression_delay_commands;
    // The values are assigned by position: previous mode, transition phase, remaining calls.
    // Reordering the fields of the target type would mix them up. The projection state points at
    // this same route.
    dispatchState.pauseRoute = {saved.pause_route_previous_runtime_mode, saved.pause_route_transition_phase,
                                saved.pause_route_remaining_calls};
    dispatchState.touchCoordinateRoute.runtime_scene_latch = saved.touch_coordinate_runtime_scene_latch ? 1 : 0;
    // This second route keeps its own progress, saved in the fields with the aot prefix, and must
    // not be filled from the values used for pauseRoute.
    dispatchState.refreshPauseRoute = {saved.aot_pause_route_previous_runtime_mode,
                                       saved.aot_pause_route_transition_phase, saved.aot_pause_route_remaining_calls};
}

void NativeA32WindowSession::RestoreSavestatePicaTextureCache(const NativeA32SavestateRuntimeState& state) {
    const auto& cache = state.native_pica_texture_cache;
    if (!cache.available) {
        ++savestateStats.legacy_pica_texture_cache_restores;
        return;
    }
    // A refusal throws before the counters below move, so they count only textures the renderer
    // has accepted.
    if (!PresentationRenderer().RestorePicaTextureCache(cache.entries, &errorText)) {
        throw std::runtime_error("savestate native PICA texture restore failed: " + errorText);
    }
    savestateStats.pica_textures_restored += cache.entries.size();
    for (const auto& entry : cache.entries) savestateStats.pica_texture_bytes_restored += entry.pixel_bytes.size();
}

// Asks the renderer whether it could take the state's color targets, without restoring anything. A
// load can thus be refused with a reason while the running game is still intact.
bool NativeA32WindowSession::AdmitSavestateRestore(const NativeA32SavestateRuntimeState& state, bool withSettings,
                                                   std::string* error) {
    const auto& framebuffers = state.native_pica_guest_framebuffers;
    const auto& targets = state.native_pica_color_targets;
    // A section that is marked available but has an empty list counts as no targets. Either of the
    // two storage forms is enough to need the renderer's answer.
    const bool colorTargets =
        (framebuffers.available && !framebuffers.targets.empty()) || (targets.available && !targets.targets.empty());
    if (!colorTargets) return true;
    // The state's settings apply before its targets are restored.
    const Fast::Tavro::AntiAliasingMode mode =
        withSettings && state.has_host_settings
            ? TavroNativeGame::SavestateSettingsAntiAliasingMode(state.host_settings)
            : Fast::Tavro::AntiAliasingModeInForce();
    std::string reason;
    // The command writes both locals by reference, so Run has to finish it before returning.
    // Starting from false means that a command that did not run reads as a refusal.
    bool restorable = false;
    // On the thread holding the renderer's context, as the restore itself will be.
    renderCommands.Run([&] { restorable = PresentationRenderer().CanRestorePicaColorTargets(mode, &reason); });
    if (restorable) return true;
    // The caller may pass null if it does not want the reason.
    if (error != nullptr) *error = reason;
    return false;
}

TavroNativeGame::NativeA32SavestateAdmission NativeA32WindowSession::SavestateAdmission(bool withSettings) {
    // The returned callable holds this session by pointer and must not be called after the session
    // is gone. The settings choice is copied into it.
    return [this, withSettings](const NativeA32SavestateRuntimeState& state, std::string* error) {
        return AdmitSavestateRestore(state, withSettings, error);
    };
}

// Targets kept in guest memory take precedence over targets stored with their own pixels. The
// first form reads its pixels from the emulated process, so guest memory must already hold the
// loaded state when this runs.
void NativeA32WindowSession::RestoreSavestatePicaColorTargets(const NativeA32SavestateRuntimeState& state) {
    Fast::Renderer3ds::PicaRenderBackend& renderer = PresentationRenderer();
    std::vector<std::uint32_t> addresses;
    if (state.native_pica_guest_framebuffers.available) {
        const std::span<const NativeA32DspPhysicalRegion> regions = dsp->PhysicalRegions();
        // Reads one guest buffer from the first region that serves it whole. The size is computed
        // in 64 bits and checked against a region before any buffer is sized: a state file is
        // outside input.
        const auto read = [&](std::uint32_t physical, std::uint64_t length) {
            for (const std::uint32_t guest : GuestAddresses(regions, physical, length)) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
                // A region that cannot be read is passed over and the next match is tried. The
                // exception below therefore covers both a span no region holds and one that no
                // matching region could deliver.
                if (process->Memory().ReadBytes(guest, bytes)) return bytes;
            }
            throw std::runtime_error("savestate guest framebuffer lies outside emulated memory");
        };
        // The state is const and its records have no pixels, so the decoded images go into a copy.
        std::vector<Fast::Renderer3ds::PicaRenderTargetColorSnapshot> copies = state.native_pica_guest_framebuffers.targets;
        std::uint64_t colorBytes = 0;
        for (auto& copy : copies) {
            // Widening before the multiplication matters: 65536 by 65536 is 4294967296 in 64 bits
            // but would be 0 in 32 bits and pass as an empty buffer.
            const std::uint64_t width = copy.framebuffer_width;
            const std::uint64_t height = copy.framebuffer_height;
            const std::uint64_t pixels = width * height;
            // A 240 by 400 target at 2 bytes per pixel needs 192000 bytes.
            const std::uint64_t colorLength =
                pixels * Fast::Renderer3ds::PicaColorFormatBytesPerPixel(copy.framebuffer_color_format);
            copy.color_rgba8 = Fast::Renderer3ds::DecodePicaFramebuffer(
                read(copy.color_physical_address, colorLength), copy.framebuffer_width, copy.framebuffer_height,
                copy.framebuffer_color_format);
            copy.depth_float32_le.clear();
            copy.stencil_u8.clear();
            if (HasDepthData(copy.framebuffer_depth_format) && copy.depth_physical_address != 0) {
                const std::uint64_t depthLength =
                    pixels * Fast::Renderer3ds::PicaDepthFormatBytesPerPixel(copy.framebuffer_depth_format);
                Fast::Renderer3ds::DecodePicaDepthStencil(read(copy.depth_physical_address, depthLength),
                                                          copy.framebuffer_width, copy.framebuffer_height,
                                                          copy.framebuffer_depth_format, copy.depth_float32_le,
                                                          copy.stencil_u8);
            } else {
                // Without a depth buffer every pixel gets depth 1.0 and the stencil stays empty.
                // The color read above has already succeeded for this pixel count, so the size is
                // known to be bounded by a real region.
                copy.depth_float32_le.assign(static_cast<std::size_t>(pixels), 1.0f);
            }
            addresses.push_back(copy.color_physical_address);
            colorBytes += colorLength;
        }
        savestateStats.pica_color_target_bytes_restored += colorBytes;
        if (!renderer.RestorePicaColorTargets(copies, &errorText)) {
            throw std::runtime_error("savestate guest framebuffer restore failed: " + errorText);
        }
    } else if (state.native_pica_color_targets.available) {
        // Here the records carry their RGBA8 pixels themselves, so guest memory is not read and
        // nothing is decoded.
        const auto& targets = state.native_pica_color_targets.targets;
        if (!renderer.RestorePicaColorTargets(targets, &errorText)) {
            throw std::runtime_error("savestate native PICA color restore failed: " + errorText);
        }
        for (const auto& target : targets) {
            addresses.push_back(target.color_physical_address);
            // These are RGBA8 bytes, while the branch above counts bytes in the guest format. A
            // 240 by 400 target adds 384000 here and 192000 there if its guest format has 2 bytes
            // per pixel.
            savestateStats.pica_color_target_bytes_restored += target.color_rgba8.size();
        }
    } else {
        ++savestateStats.legacy_pica_color_target_restores;
        return;
    }
    // Both restoring branches end here, after the renderer has accepted the targets. The
    // submission queue learns which color addresses now belong to the GPU; a state without targets
    // returned earlier and leaves that ownership alone.
    submissionQueue->RestoreGpuColorRenderTargetOwnership(addresses);
    savestateStats.pica_color_targets_restored += addresses.size();
}

void NativeA32WindowSession::RestoreSavestatePicaPresentationState(const NativeA32SavestateRuntimeState& state) {
    const auto& presentation = state.native_pica_presentation_state;
    if (!presentation.available) {
        ++savestateStats.legacy_pica_presentation_restores;
        return;
    }
    // The counters below follow a successful restore only, since a refusal throws.
    if (!PresentationRenderer().RestorePicaPresentationState(presentation, &errorText)) {
        throw std::runtime_error("savestate native PICA presentation restore failed: " + errorText);
    }
    savestateStats.pica_display_images_restored += presentation.display_images.size();
    for (const auto& image : presentation.display_images) {
        savestateStats.pica_display_image_bytes_restored += image.color_rgba8.size();
    }
}

void NativeA32WindowSession::RestoreSavestatePicaVisualReplayState(const NativeA32SavestateRuntimeState& state) {
    const auto& block = state.native_pica_visual_replay_state;
    if (block.available) {
        TavroNativeGame::TavroPicaVisualReplayState replay;
        // The checks run from left to right and stop at the first failure. The frames, transfers
        // and ids below are replaced only when the payload has been decoded and both scheduler and
        // tracker have accepted their parts.
        if (!TavroNativeGame::DecodeTavroPicaVisualReplayState(block.payload, replay, &errorText) ||
            !presentationScheduler.RestoreState(replay.scheduler) || !continuityTracker.RestoreState(replay.continuity)) {
            throw std::runtime_error("savestate native PICA visual replay restore failed: " + errorText);
        }
        previousVisualFrame = std::move(replay.previous_frame);
        latestVisualFrame = std::move(replay.current_frame);
        lastTransitionContinuous = replay.transition_prepared;
        // The prepared transition and the cadence still belong to the frames before the load, so
        // both are cleared before a transition is built from the restored pair.
        visualTransition.Reset();
        visualCadence.Reset();
        if (lastTransitionContinuous && previousVisualFrame && latestVisualFrame) {
            // The state holds only the fact that a transition was prepared, so it is built again
            // from the two frames. If that fails, the flag turns false and the frames are not
            // treated as continuous.
            lastTransitionContinuous = visualTransition.Prepare(*previousVisualFrame, *latestVisualFrame, nullptr);
        }
        // The epoch advances on both paths, so a value noted before the load no longer matches.
        ++historyEpoch;
        latestDisplayTransfers = std::move(replay.transfers_by_output_address);
        lastPresentedTopTransfer = replay.last_presented_transfer_id;
        lastDrawSubmissionId = replay.last_draw_submission_id;
        savestateStats.pica_visual_replay_bytes_restored += block.payload.size();
        return;
    }
    // This path clears the same pieces the branch above restores. Leaving one out would mix
    // frames, transfers or ids of the earlier game into the loaded one.
    presentationScheduler.Reset();
    continuityTracker = TavroNativeGame::TavroPicaVisualContinuityTracker{};
    visualTransition.Reset();
    previousVisualFrame.reset();
    latestVisualFrame.reset();
    lastTransitionContinuous = false;
    visualCadence.Reset();
    latestDisplayTransfers.clear();
    lastPresentedTopTransfer = 0;
    lastDrawSubmissionId = 0;
    ++historyEpoch;
    ++savestateStats.legacy_pica_visual_replay_restores;
}

}  // namespace TavroA32Window
