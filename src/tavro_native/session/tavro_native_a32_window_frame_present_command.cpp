// The presentation worker's half: the newest visual frame presented whole or, while interpolating,
// one guest frame late and blended towards it; the scanout on screen re-presented when nothing new
// can be shown.

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "tavro_native/session/frame_temporal_sample.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = TavroNativeGame::TavroPicaPresentationExecutionKind;
using SampleKind = Fast::Renderer3ds::PicaFrameTemporalSampleKind;
using TavroNativeGame::TavroPicaVisualFrame;

// Work that has not run yet executes into the offscreen namespace; presentations go to the shown one,
// where the snapshots of presented scanouts live too.
constexpr std::uint64_t kWorkKey = 1;
constexpr std::uint64_t kShownKey = 2;

}  // namespace

// Takes one of two paths. Without a new frame it resamples the stored pair; with one it first runs
// the frame's work under kWorkKey, then draws it under kShownKey, blended or as it stands. If
// neither path presents, the scanout already held for this transfer is shown again. The command's
// frames and copy references are moved out, so a command can be executed only once.
void NativeA32WindowSession::ExecuteTopScreenPresentation(TopScreenPresentationCommand& command) {
    // Nothing is drawn into a frame the renderer did not begin.
    if (frameNotStarted) return;
    // Must come before the first execution, because PinGpuCopyResources reads these references
    // each time a sample is executed.
    retainedCopyReferences = std::move(command.copyReferences);
    // Captures by reference, so historyEpoch is read at the call and a Reset sample built after
    // the increment below carries the new number.
    const auto sample = [&](SampleKind kind, std::uint64_t previous, std::uint64_t current, float alpha) {
        return Fast::Tavro::BuildNativeFrameTemporalSample(frameCompositionPolicy, kind, previous, current, historyEpoch,
                                                           alpha, static_cast<float>(command.frameSeconds));
    };
    const auto frameSample = [&](const TavroPicaVisualFrame& frame) {
        return sample(SampleKind::Frame, frame.frame_id, frame.frame_id, 1.0f);
    };
    const auto store = [&](TavroPicaVisualFrame&& frame) {
        if (latestVisualFrame) previousVisualFrame = std::move(latestVisualFrame);
        latestVisualFrame = std::move(frame);
    };

    bool presented = false;
    if (!command.newFrame) {
        // A pair can only be resampled if its transition was accepted. After a rejected one the
        // blend would join unrelated pictures, so control falls through to the existing scanout.
        if (visualInterpolationEnabled && lastTransitionContinuous && previousVisualFrame && latestVisualFrame &&
            visualTransition.Ready()) {
            const float t = visualCadence.Resolve(false, command.alpha);
            if (visualTransition.Sample(*previousVisualFrame, *latestVisualFrame, t, viewSample,
                                        &interpolationTiming)) {
                ExecuteVisualSample(viewSample, Kind::Repeated, true,
                                    sample(SampleKind::Interpolated, previousVisualFrame->frame_id,
                                           latestVisualFrame->frame_id, t),
                                    kShownKey);
                return;
            }
        }
    } else {
        // Earlier frames are executed in order but never presented. While interpolating they also
        // move the pair along: with 6 stored, earlier frames 7 and 8 and new frame 9, the pair
        // becomes 6/7, then 7/8, so the transition below is prepared from 8 to 9.
        if (command.earlierFrames) {
            for (TavroPicaVisualFrame& frame : *command.earlierFrames) {
                TavroNativeGame::ViewTavroPicaVisualFrame(frame, viewSample, true);
                ExecuteVisualSample(viewSample, Kind::Native, false, frameSample(frame), kWorkKey);
                if (!visualInterpolationEnabled) continue;
                // Composed only after the frame's own work has run, so the work sample above was
                // built from the frame before this change.
                TavroNativeGame::ComposeTopScreenFrontendFrame(frame, command.suppressBackdrop);
                visualTransition.Reset();
                store(std::move(frame));
            }
            command.earlierFrames.reset();
        }

        TavroPicaVisualFrame frame = std::move(*command.newFrame);
        command.newFrame.reset();
        // Published before any presentation of this frame, since ExecuteVisualSample asks the same
        // bridge to select a sample by these frame ids.
        Fast::Tavro::GrassInteractionBridge::Instance().PublishFrame(frame.frame_id, command.interactors);
        TavroNativeGame::ViewTavroPicaVisualFrame(frame, viewSample, true);
        ExecuteVisualSample(viewSample, Kind::Native, false, frameSample(frame), kWorkKey);
        TavroNativeGame::ComposeTopScreenFrontendFrame(frame, command.suppressBackdrop);

        // Without interpolation the frame is shown at once and the pair is dropped, so turning
        // interpolation on later starts with no predecessor instead of blending from an old
        // picture.
        if (!visualInterpolationEnabled) {
            if (TavroNativeGame::ViewTavroPicaVisualFrame(frame, viewSample, false)) {
                ExecuteVisualSample(viewSample, Kind::Current, true, frameSample(frame), kShownKey);
                ++presentationCounters.uninterpolatedPresentations;
                presented = true;
            }
            visualTransition.Reset();
            latestVisualFrame.reset();
            previousVisualFrame.reset();
            lastTransitionContinuous = false;
        } else {
            // Assumed until a blended picture has really been presented, which covers a first
            // frame, a failed preparation or sampling, and a rejected transition alike.
            bool discontinuity = true;
            if (latestVisualFrame) {
                const TavroPicaVisualFrame& latest = *latestVisualFrame;
                const bool prepared = visualTransition.Prepare(latest, frame, &interpolationTiming);
                const TavroNativeGame::TavroPicaVisualTransitionStats stats = visualTransition.Stats();
                // Resolved even when the preparation failed, so the cadence is told of every new
                // frame that has a predecessor.
                const float t = visualCadence.Resolve(true, command.alpha);
                const bool sampled =
                    prepared && visualTransition.Sample(latest, frame, t, viewSample, &interpolationTiming);
                ++presentationCounters.attemptedTransitions;
                presentationCounters.transitionSums.Add(stats);
                // Read before Accept, so the diagnostic record holds the threshold as it stood
                // ahead of this decision.
                const double threshold = continuityTracker.CurrentThreshold();
                // A failed preparation counts as rejected without its statistics reaching the
                // tracker.
                const bool accepted = prepared && continuityTracker.Accept(stats);
                lastTransitionContinuous = accepted;
                if (!accepted) ++presentationCounters.rejectedTransitions;
                if (launch.extendedDiagnostics) {
                    AppendVisualTransitionRecord(visualTransitionRecords,
                                                 {command.guestFrame, latest.frame_id, frame.frame_id, stats,
                                                  threshold, accepted});
                }
                if (sampled && accepted) {
                    ExecuteVisualSample(viewSample, Kind::Interpolated, true,
                                        sample(SampleKind::Interpolated, latest.frame_id, frame.frame_id, t),
                                        kShownKey);
                    presented = true;
                    discontinuity = false;
                }
            }
            if (discontinuity && TavroNativeGame::ViewTavroPicaVisualFrame(frame, viewSample, false)) {
                visualTransition.Reset();
                // Raised before the sample is built: with the epoch at 4, this Reset sample and
                // the samples after it carry 5.
                ++historyEpoch;
                ExecuteVisualSample(viewSample, Kind::Current, true,
                                    sample(SampleKind::Reset, frame.frame_id, frame.frame_id, 1.0f), kShownKey);
                ++presentationCounters.discontinuityPresentations;
                presented = true;
            }
            // Tested before store() fills the slot. A first frame has no transition behind it, so
            // repeats must not try to blend it.
            if (!latestVisualFrame) lastTransitionContinuous = false;
            store(std::move(frame));
        }
    }

    // With no snapshot for this transfer there is nothing to show again, and the call ends without
    // presenting or failing.
    if (presented || !presentationScheduler.HasSnapshot(command.transfer, kShownKey)) return;
    const Clock::time_point start = Clock::now();
    if (!presentationScheduler.PresentExisting(*command.renderer, command.transfer, kShownKey, &presentationError)) {
        throw std::runtime_error("native top-screen scheduled scanout failed: " + presentationError);
    }
    (*currentPhaseTimes)[HostFramePhase::VisualReplay] +=
        std::chrono::duration<double>(Clock::now() - start).count();
    ++presentationCounters.existingScanoutPresentations;
}

void NativeA32WindowSession::ExecuteBottomScreenPresentation(
    const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer, Fast::Renderer3ds::PicaRenderBackend& renderer) {
    // The bottom screen is never drawn here: its snapshot under the shown key is presented again,
    // and until one exists the call does nothing.
    if (frameNotStarted || !presentationScheduler.HasSnapshot(transfer, kShownKey)) return;
    if (!presentationScheduler.PresentExisting(renderer, transfer, kShownKey, &presentationError)) {
        throw std::runtime_error("native bottom-screen frontend presentation failed: " + presentationError);
    }
    ++presentationCounters.bottomPresentations;
}

}  // namespace TavroA32Window
