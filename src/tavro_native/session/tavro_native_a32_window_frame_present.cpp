// The main thread's half of visual presentation: which display transfer shows the guest's screens,
// the visual frames that end at it, and the commands that present them.

#include <array>
#include <chrono>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fast/rendering/gfx_rendering_api.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_frame_transfers.h"
#include "tavro_native/ui/native_frontend_presentation.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaViewportState;
using TavroNativeGame::TavroPicaVisualFrame;

// The two viewports of the frontend's backdrop on the top screen; draws inside them stay with the
// frame before a boundary.
constexpr std::array<TavroPicaViewportState, 2> kFrontendBackdropViewports{{
    {.half_width = 240.0f, .half_height = 160.0f, .corner_x = 0, .corner_y = 40},
    {.half_width = 120.0f, .half_height = 160.0f, .corner_x = 0, .corner_y = 40},
}};

// Divides whole nanoseconds by 1e9, so 2,500,000 ns becomes 0.0025 s.
double PresentSecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1e9;
}


}  // namespace

// Picks the transfers for both screens, closes the visual frames that end at a new top transfer,
// and submits the drawing as commands holding their own data. The return value is the accumulated
// total of the visual presentation phase, not the time of this call alone.
double NativeA32WindowSession::PresentVisualFrame(const VisualPresentationInputs& inputs, const double& frameSeconds,
                                                  const float& alpha) {
    const Clock::time_point start = Clock::now();
    // Gives the reference below something to bind to when the caller has no transfer map; the
    // lookups then search an empty map.
    static const DisplayTransferMap kNoTransfers;
    const DisplayTransferMap& transfers = inputs.displayTransfers != nullptr ? *inputs.displayTransfers : kNoTransfers;
    const VisualPresentationScreens& screens = inputs.screens;

    // Stays null when there is no top screen state. Otherwise it points at a transfer owned
    // elsewhere, which is why the command below takes a copy.
    const TavroPicaDisplayTransferSubmission* selected =
        screens.top ? SelectScreenTransfer(transfers, *screens.top, false) : nullptr;
    VisualPresentationSelection selection;
    selection.presentationFrame = inputs.hostFrameNumber;
    selection.guestFrame = inputs.refreshCount;
    selection.lcdForceBlack = screens.lcdForceBlack;
    if (screens.top) {
        selection.topAddressLeft = screens.top->address_left;
        selection.topAddressRight = screens.top->address_right;
    }
    selection.transfer = selected;
    // Recorded ahead of the force-black exit, so black frames and frames without a matching
    // transfer also appear in the trace and reach the optional callback.
    semanticTrace.RecordPresentationSelection(selection.presentationFrame, selection.guestFrame,
                                              selection.lcdForceBlack, selection.topAddressLeft,
                                              selection.topAddressRight, selection.transfer);
    if (inputs.recordSelection) inputs.recordSelection(selection);
    double& presentationSeconds = phaseTimes[HostFramePhase::VisualPresentation];
    // Leaves before the last presented transfer is updated and before frames are finished. A
    // transfer selected during black therefore still counts as new if it is selected again
    // afterwards.
    if (screens.lcdForceBlack) {
        presentationSeconds += PresentSecondsSince(start);
        return presentationSeconds;
    }

    const bool frontendActive = inputs.frontendPresentationActive;
    if (selected != nullptr) {
        TopScreenPresentationCommand command;
        command.transfer = *selected;
        // Frames are finished once per run of equal completion ids. For ids 41, 41, 42 the first
        // and third calls enter this block; the second still submits a command, but without a new
        // frame, using the current alpha.
        if (selected->completion_id != lastPresentedTopTransfer) {
            lastPresentedTopTransfer = selected->completion_id;
            ++picaDrain.selectedTopTransfers;
            command.suppressBackdrop = TavroNativeGame::ShouldSuppressTopScreenFrontendBackdrop(launch.uiProfile,
                                                                                                frontendActive);
            const std::span<const TavroPicaViewportState> viewports =
                command.suppressBackdrop ? std::span<const TavroPicaViewportState>(kFrontendBackdropViewports)
                                         : std::span<const TavroPicaViewportState>();
            // A copy the guest waits for runs now, while it can still report its completion; what no flush
            // could run (no renderer frame, so the frames are dropped) is completed as the frames close.
            if (presentationScheduler.HasPendingRawCopyCompletion()) FlushNativeDependencies();
            // The destination list passed here holds earlier transfers only, since the current one
            // is noted after the call. Swapping the two would make this transfer's own output look
            // like a recent scanout.
            std::vector<TavroPicaVisualFrame> frames =
                presentationScheduler.FinishFrames(*selected, recentScanoutDestinations, viewports);
            // Needs the whole list, so it comes before the newest frame is moved out and the rest
            // are handed over.
            CompleteCarriedTextureCopies(frames, [this] { return SignalPicaPpfInterrupt(0); });
            NoteRecentScanoutDestination(recentScanoutDestinations, selected->output_physical_address);
            if (!frames.empty()) {
                // The last frame is the newest. With frames A, B and C, C becomes the new frame
                // and A and B stay in order as earlier frames, while the new-frame counter rises
                // by one. Shared pointers let the command be copied without copying frames.
                auto newest = std::make_shared<TavroPicaVisualFrame>(std::move(frames.back()));
                frames.pop_back();
                if (!frames.empty()) {
                    command.earlierFrames = std::make_shared<std::vector<TavroPicaVisualFrame>>(std::move(frames));
                }
                if (process) {
                    // Guest memory is read here, on the main thread, so the command carries the
                    // result and does not depend on what the guest writes later. The frame id must
                    // be read before the pointer is moved into the command.
                    command.interactors = TavroNativeGame::CollectNativeActorInteractions(
                        process->Memory(), inputs.playStateAddress, newest->frame_id);
                }
                ++presentationCounters.newVisualFrames;
                command.newFrame = std::move(newest);
            } else {
                // The transfer was new but closed no frame, so there is nothing for the
                // suppression to apply to.
                command.suppressBackdrop = false;
            }
        }
        // Both values arrive by reference and are read only now, after any dependency flush, then
        // kept by value in the command.
        command.frameSeconds = frameSeconds;
        command.alpha = alpha;
        command.guestFrame = inputs.refreshCount;
        command.copyReferences.assign(inputs.guestCopyReferences.begin(), inputs.guestCopyReferences.end());
        command.renderer = &PresentationRenderer();
        // Everything the command needs has been moved in, except the session and the renderer,
        // which must outlive it. Submitting the top screen first keeps it ahead of the bottom one.
        renderCommands.Submit([this, command = std::move(command)]() mutable { ExecuteTopScreenPresentation(command); },
                              false);
    }

    // Unlike the top screen, there is no completion id check: each call that finds a transfer
    // submits it again. The gap between the attempt and found counters shows how often none
    // matched.
    if (TavroNativeGame::ShouldPresentNativeBottomFrontend(launch.uiProfile, frontendActive) && screens.bottom) {
        ++presentationCounters.bottomPresentationAttempts;
        if (const TavroPicaDisplayTransferSubmission* bottom = SelectScreenTransfer(transfers, *screens.bottom, true)) {
            ++presentationCounters.bottomTransfersFound;
            Fast::Renderer3ds::PicaRenderBackend* renderer = &PresentationRenderer();
            // The transfer is captured by value because the pointer leads into the caller's map,
            // which may change before the command runs.
            renderCommands.Submit(
                [this, transfer = *bottom, renderer] { ExecuteBottomScreenPresentation(transfer, *renderer); }, false);
        }
    }

    // Covers the selection, flushing and submitting done here; drawing is included only when the
    // commands run at once.
    presentationSeconds += PresentSecondsSince(start);
    return presentationSeconds;
}

}  // namespace TavroA32Window
