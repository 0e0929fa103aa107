// The work of one guest refresh after its OS-service steps: the guest's run and the PICA drain.

#include "tavro_native/session/tavro_native_a32_window.h"

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/session/native_extended_draw_document.h"
#include "tavro_native/session/native_pica_drain.h"
#include "tavro_native/session/tavro_native_a32_window_frame_transfers.h"
#include "tavro_native/ui/native_frontend_presentation.h"

namespace TavroA32Window {

namespace {

// The backdrop textures of the natively presented frontend, translated to PICA physical addresses.
FrontendBackdropTextures ResolveFrontendBackdrops(const NativeA32WindowSession& s) {
    // Starts from the default result, which is what a session without a UI bridge gets back.
    FrontendBackdropTextures backdrops;
    if (!s.uiBridge) return backdrops;
    backdrops.suppress = TavroNativeGame::ShouldSuppressTopScreenFrontendBackdrop(
        s.launch.uiProfile, s.uiBridge->NativeFrontendPresentationActive());
    // With suppression off, no address is looked up. With it on but no memory view, the result
    // still says suppress while the address slots keep their defaults, so a caller has to cope
    // with both at once.
    if (!backdrops.suppress || !s.physicalMemoryView) return backdrops;
    // The order matters: entry 0 fills physical slot 0 and entry 1 fills slot 1. The loop below is
    // bounded by the size of the physical array, so enlarging that array needs a matching entry
    // here, or the loop reads past the end of this one.
    const std::optional<std::uint32_t> guest[] = {s.uiBridge->NativePauseSharedTextureGuestAddress(
                                                      tavro::ui::UiPauseSharedTextureSlot::CommonBackground00),
                                                  s.uiBridge->NativeVersionChoiceBackdropGuestAddress()};
    for (std::size_t i = 0; i < backdrops.physical.size(); ++i) {
        // A texture without a guest address leaves its slot untouched, so one missing backdrop
        // does not hide the other.
        if (guest[i]) backdrops.physical[i] = s.physicalMemoryView->TranslateGuest(*guest[i], 1);
    }
    return backdrops;
}

// The draw documents of extended diagnostics, their building timed as PICA diagnostics.
std::function<void(const TavroNativeGame::TavroPicaDrawSubmission&, const TavroNativeGame::TavroPicaVulkanDrawPlan&,
                   bool, bool, bool)>
RecordDrawDocument(NativeA32WindowSession& s) {
    // The session is captured by reference and its refresh number is read on each call, so the
    // recorder must not outlive the session.
    return [&s](const TavroNativeGame::TavroPicaDrawSubmission& draw, const TavroNativeGame::TavroPicaVulkanDrawPlan& plan,
                bool suppressed, bool backdropTexture, bool targetInit) {
        const auto start = std::chrono::steady_clock::now();
        // Building the document and appending it both fall inside the measured time, which is
        // added to the phase total rather than replacing it.
        s.drawEvents.Append(BuildNativeDrawDocument(
            draw, plan, {s.refreshCount, suppressed, backdropTexture, targetInit}));
        s.phaseTimes[HostFramePhase::PicaDiagnostics] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

}  // namespace

// Wires the session's queue, counters, scheduler and guest into one services record and lets
// RunNativePicaDrain drive them through callbacks. The guest itself runs from within the drain,
// through runGuest, not before it.
void NativeA32WindowSession::RunGuestRefresh() {
    // These four pointers are dereferenced below or inside the callbacks without further checks,
    // so the refresh stops here if one is not set.
    if (!submissionQueue || !hostServices || !process || !physicalMemoryView) {
        throw std::runtime_error("native PICA drain ran before set-up");
    }
    TavroNativeGame::NativeA32CtrHostServices& host = *hostServices;
    // One flags object serves the whole pass: both handlers are built from its fields and the
    // drain receives it too. It has to be declared before them.
    NativePicaDrainPassFlags flags;
    const NativeDisplayTransferHandler transferHandler(host, semanticTrace, *this, flags.suppress, *physicalMemoryView,
                                                       *process, flags.signalled);
    const NativeMemoryFillHandler fillHandler(semanticTrace, *this, host, *process, flags.signalled);
    // The callbacks capture the two handlers and the host by reference, so this record is valid
    // only during this call and must not be stored. Designated initializers must also follow the
    // member order of the struct.
    const NativePicaDrainServices services{
        .queue = *submissionQueue,
        .pendingDraws = pendingDraws,
        .counters = picaDrain,
        .lastDrawSubmissionId = lastDrawSubmissionId,
        .p3dCompletions = picaDrain.p3dCompletions,
        .ppfCompletions = picaDrain.ppfCompletions,
        .completionsRecorded = picaDrain.completionsRecorded,
        .phaseTimes = phaseTimes,
        .hostFrameNumber = hostFrameNumber,
        .refreshCount = refreshCount,
        .trace = semanticTrace,
        .rawDraws = rawDrawRecorder,
        .flags = flags,
        .errorText = errorText,
        .runGuest = [this] { RunGuestUntilWait(true); },
        .flushDependencies = [this] { return FlushNativeDependencies(); },
        .publishSceneView = [this] { PublishNativeSceneView(); },
        .backdrops = [this] { return ResolveFrontendBackdrops(*this); },
        .buildPlan =
            [this](TavroNativeGame::TavroPicaDrawSubmission& draw, TavroNativeGame::TavroPicaVulkanDrawPlan& plan,
                   std::string* error) {
                // The shader source cache belongs to the session, so it persists across draws and
                // refreshes instead of starting empty for each plan.
                return TavroNativeGame::BuildTavroPicaVulkanDefaultPlanAndConsumeResources(draw, plan, error,
                                                                                         &shaderSourceCache);
            },
        .capturePlan = nullptr,
        .openCapture = [this]() -> TavroNativeGame::TavroPicaVulkanDrawPlan& {
            // The explicit reference return type on this lambda is needed: with a deduced one, the
            // drain would fill a copy of the plan and the scheduler's own capture would stay
            // unchanged.
            return presentationScheduler.OpenCapture();
        },
        .closeCapture = [this](bool keep) { presentationScheduler.CloseCapture(keep); },
        .reservePlans = [this](std::size_t count) { presentationScheduler.ReservePlans(count); },
        .handleFill = [&fillHandler](const TavroNativeGame::TavroPicaMemoryFillSubmission& fill) { fillHandler(fill); },
        .handleTransfer =
            [&transferHandler](const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer) {
                transferHandler(transfer);
            },
        .signalInterrupt = [this, &host](TavroNativeGame::TavroPicaInterruptId interrupt) {
            return host.SignalPicaInterrupt(process->Memory(), interrupt);
        },
        .recordDrawDocument = launch.extendedDiagnostics ? RecordDrawDocument(*this) : nullptr,
    };
    // The counter is saved first because the drain advances it. If it goes from 7 to 8, this
    // refresh drew something; if it stays at 7, the wait for a scene goes on.
    const std::uint64_t refreshesWithDraws = picaDrain.refreshesWithDraws;
    RunNativePicaDrain(services);
    // A loaded game that draws without showing its view has no scene: the wait for one ends with it.
    if (picaDrain.refreshesWithDraws != refreshesWithDraws) sceneAwaitedAfterLoad = false;
}

}  // namespace TavroA32Window
