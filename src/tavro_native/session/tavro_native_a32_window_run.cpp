/*
 * Drives one session from setup through its host frames to the closing reports. Run either
 * converts a state and stops, or repeats RunFrame until something ends the loop; both paths then
 * go through Finish, which merges the timings, writes the requested outputs and lends the
 * session's members to the summary writer. Run checks for failed saves after Finish, so the
 * reports exist before it throws.
 */
#include "tavro_native/session/tavro_native_a32_window_run.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/window/fast3d_window.h"
#include "tavro_native/launcher/harness/native_pcm_dump.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

// An exception from Setup or RunFrame passes straight through, and the Finish calls here are then
// not reached.
void NativeA32WindowSession::Run() {
    Setup();
    // A conversion run never enters the frame loop: it saves once, reports and returns.
    if (!launch.convertState.empty()) {
        // Writes the initial state again in this build's format, with the settings block it carried.
        const bool saved = SaveState(launch.convertState, false,
                                     loadedSavestateSettings ? &*loadedSavestateSettings : nullptr) ==
                           SaveStateOutcome::Saved;
        Finish();
        // The result is tested only after Finish, so a failed conversion still gets its summary. A
        // deferred save counts as a failure here too, because there is no later frame on which to
        // try again.
        if (!saved) {
            throw std::runtime_error("savestate conversion failed: " +
                                     (savestateStatus.empty() ? std::string("a host continuation is pending")
                                                              : savestateStatus));
        }
        return;
    }
    // The tests run left to right before each frame, so a null window, a closed one or an exited
    // guest stops the loop without another RunFrame. RunFrame ends it by returning false. With no
    // window at all the loop runs zero times and Finish still follows.
    while (window != nullptr && window->IsRunning() && lastRunResult.status != TavroNativeGame::kRunExited &&
           RunFrame()) {
    }
    Finish();
    // The run asked for a checkpoint it did not get: that is a failed run, not a finished one. A save
    // that failed has printed its own line; the run's failure names the checkpoint.
    if (autoSaveFailure) throw std::runtime_error("savestate checkpoint failed: " + *autoSaveFailure);
    // Reached when the save was never tried or was deferred each time. RunSavestateFrameSteps
    // first tries once framesPresented is greater than saveStateFrame, and the message follows the
    // same test: for frame 100, a run that ends with 101 presented was held back, while one that
    // ends with 100 stopped too early.
    if (!launch.saveState.empty() && launch.saveStateFrameSet && !autoSaveDone) {
        throw std::runtime_error(
            "savestate checkpoint failed: " +
            (framesPresented > launch.saveStateFrame
                 ? std::string("the run ended while a guest-hook operation held the save back")
                 : "the run ended before frame " + std::to_string(launch.saveStateFrame)));
    }
}

// Closes the run's records in a fixed order: rendering mode, timings, dumps and traces, summary,
// then the strict scenario check. That check can throw, so it has to stay last or the outputs
// before it would be lost.
void NativeA32WindowSession::Finish() {
    // Comes ahead of everything else here, because the steps below read the phase times and other
    // session members directly and not through the command stream.
    renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Inline);
    // The pointer tells whether the worker's separate times are in use. Pointing it back at
    // phaseTimes after the merge keeps the same times from being added twice.
    if (currentPhaseTimes == &workerPhaseTimes) {
        AddWorkerSidePhaseTimes(phaseTimes, workerPhaseTimes);
        currentPhaseTimes = &phaseTimes;
    }
    if (!launch.audioPcmDump.empty()) {
        TavroNativeGame::WriteStereoPcm16Wave(launch.audioPcmDump, 32728, pcmDumpSamples);
    }
    blockTraceWriter.Write();
    semanticTrace.Finish();

    // The recorded events go to the writer as arrays, which it moves into the document.
    nlohmann::json displayTransferDocuments = displayTransferEvents.ToJson();
    nlohmann::json drawDocuments = drawEvents.ToJson();
    // The summary gets the address of this local pointer, so a pack that was not loaded shows as a
    // null pointer behind a valid address.
    const TavroNativeGame::TopScreenTextureOverridePack* loadedOverridePack =
        textureOverridesLoaded ? &textureOverridePack : nullptr;
    // The two numbers count different things: this one is the presented frame and the next the
    // guest refresh at which the automatic save succeeded. Both stay empty when it did not.
    const std::optional<std::uint32_t> automatedSaveRunFrame =
        autoSaveDone ? std::optional<std::uint32_t>(autoSaveFrame) : std::nullopt;
    const std::optional<std::uint32_t> automatedSaveGuestFrame =
        autoSaveDone ? std::optional<std::uint32_t>(autoSaveRefresh) : std::nullopt;

    // Holds borrowed pointers only. The session members and the locals above must stay alive and
    // in place until the summary call below returns.
    NativeA32WindowSummaryInputs inputs;
    inputs.options = &launch;
    inputs.controlConfig = &controlConfigRuntime;
    inputs.topScreenConfig = &topScreenConfig;
    inputs.scenarioBootstrap = &scenarioBootstrap;
    inputs.hdFonts = &hdFonts;
    inputs.hdFontsLoaded = &hdFontsLoaded;
    inputs.quickStatePath = &savestateLocation;
    // Parts that may not have been created are tested before they are dereferenced, and reach the
    // writer as null. A new optional part needs the same test.
    inputs.services = hostServices ? &*hostServices : nullptr;
    inputs.frameRatePolicy = frameRatePolicy ? &*frameRatePolicy : nullptr;
    inputs.sceneViewProbe = &sceneViewProbe;
    inputs.playerTimingProbe = &playerTimingProbe;
    inputs.temporalEventLedger = &temporalLedger;
    inputs.playerTemporalBridge = &playerTemporalBridge;
    inputs.widescreenProjection = &projectionState;
    inputs.compiledFunctionsActive = &compiledFunctionsEnabled;
    inputs.wholeAotAvailable = &wholeAotAvailable;
    inputs.wholeAotEnabled = &wholeAotFunctionsEnabled;
    inputs.manualCompiledFunctionsEnabled = &manualCompiledFunctionsEnabled;
    inputs.process = process ? &*process : nullptr;
    inputs.uiLifecycleBridge = uiBridge ? &*uiBridge : nullptr;
    inputs.candidateDispatch = &dispatchState;
    inputs.submissionQueue = submissionQueue ? &*submissionQueue : nullptr;
    inputs.args = &args;
    inputs.window = window;
    inputs.renderingApi = renderingApi;
    inputs.uiTextureProvider = &uiTextureProvider;
    inputs.songTextRuntime = songText ? &*songText : nullptr;
    inputs.uiRenderer = uiRenderer ? &*uiRenderer : nullptr;
    inputs.inputTimeline = &inputTimeline;
    inputs.phaseTiming = &phaseTimes;
    inputs.inputDiagnostics = &inputDiagnostics;
    inputs.inputConsumerDiagnostics = &inputConsumerDiagnostics;
    inputs.controlPolling = &controlPolling;
    inputs.shaderSourceCache = &shaderSourceCache;
    inputs.audioPlayer = &audioPlayer;
    inputs.lastRunResult = &lastRunResult;
    inputs.guestRefreshFrames = &refreshCount;
    inputs.runFrames = &framesPresented;
    inputs.presentationFrames = &hostFrameNumber;
    inputs.nextVBlankTick = &guestClock.nextVblankTick;
    inputs.lateVBlankDeadlines = &guestClock.lateVblankDeadlines;
    inputs.maxVBlankDeadlineOvershootTicks = &guestClock.maxVblankOvershootTicks;
    inputs.savestateStatistics = &savestateStats;
    inputs.presentationScheduler = refreshScheduler ? &*refreshScheduler : nullptr;
    inputs.visualSampleCadence = &visualCadence;
    inputs.visualContinuityEpoch = &historyEpoch;
    inputs.picaDrainCounters = &picaDrain;
    inputs.visualInterpolationCounters = &presentationCounters;
    inputs.visualInterpolationTiming = &interpolationTiming;
    inputs.vblanks = &vblanksSignalled;
    inputs.dspAudioCounters = &pcmStatistics;
    inputs.displayTransferEvents = &displayTransferDocuments;
    inputs.drawEvents = &drawDocuments;
    inputs.recentTransitions = &visualTransitionRecords;
    inputs.windowTiming = &windowTiming;
    inputs.visualInterpolationConfig = &frameCompositionPolicy;
    inputs.refreshPacer = &refreshPacer;
    inputs.visualInterpolationActive = &visualInterpolationEnabled;
    inputs.audioOutputDiagnostics = &audioOutputDiagnostics;
    inputs.pcmContinuity = &pcmContinuity;
    inputs.pcmDumpSamples = &pcmDumpSamples;
    inputs.screenshotWritten = &screenshotState.written;
    inputs.sceneViewsPublished = &publishedSceneViews;
    inputs.automatedSaveRunFrame = &automatedSaveRunFrame;
    inputs.automatedSaveGuestFrame = &automatedSaveGuestFrame;
    inputs.benchmarkTimers = &benchmark;
    // The benchmark keeps the frame-time record (when pacing is traced).
    inputs.frameTimeSamples = benchmark.pacing.get();
    inputs.threadCpuRequested = &threadCpuRequested;
    inputs.threadCpuLedger = &threadCpuLedger;
    inputs.compositionTracker = &compositionTracker;
    inputs.textureOverridePack = &loadedOverridePack;
    inputs.textureOverrideRuntime = &textureOverrideRuntime;
    inputs.preparationScreen = preparationScreen ? &*preparationScreen : nullptr;
    inputs.uiPrimitives = &uiPrimitives;
    inputs.picaPresentationScheduler = &presentationScheduler;
    inputs.parallelPresentation = &workerPresentation;
    // The writer moves the two event arrays out of their locals, so nothing after this call may
    // read them.
    WriteNativeA32WindowRuntimeSummary(inputs);

    // Also prints when the watch was installed but is no longer active, so the counts gathered
    // until then are still reported; the active field tells the two cases apart.
    if (launch.extendedDiagnostics && process && (process->Memory().range_watch_active || guestRangeWatchInstalled)) {
        const TavroNativeGame::NativeA32Memory& memory = process->Memory();
        std::fprintf(stderr,
                     "CORVANE_RAW_COPY_HOST_ACCESS active=%d ranges=%zu typed_reads=%llu typed_writes=%llu "
                     "byte_reads=%llu pointer_reads=%llu pointer_writes=%llu byte_writes=%llu host_byte_writes=%llu "
                     "fills=%llu suppressed_byte_writes=%llu first_read=0x%08X first_size=%u first_write=0x%08X "
                     "first_write_size=%u\n",
                     memory.range_watch_active ? 1 : 0, memory.RangeWatchRangeCount(),
                     static_cast<unsigned long long>(memory.typed_reads),
                     static_cast<unsigned long long>(memory.typed_writes),
                     static_cast<unsigned long long>(memory.byte_reads),
                     static_cast<unsigned long long>(memory.pointer_reads),
                     static_cast<unsigned long long>(memory.pointer_writes),
                     static_cast<unsigned long long>(memory.byte_writes),
                     static_cast<unsigned long long>(memory.host_byte_writes),
                     static_cast<unsigned long long>(memory.fills),
                     static_cast<unsigned long long>(memory.suppressed_byte_writes), memory.first_read,
                     static_cast<unsigned>(memory.first_size), memory.first_write,
                     static_cast<unsigned>(memory.first_write_size));
    }

    // Only a strict run treats an incomplete scenario as an error. The throw leaves Finish before
    // Run reaches its own save checks, so this is the failure the caller sees when both apply.
    if (launch.scenarioStrict) {
        if (scenarioBootstrap && scenarioBootstrap->Complete()) return;
        std::string message = "structural scenario did not complete capture";
        // A missing bootstrap gets a reason of its own. One that exists but recorded no error
        // leaves the reason empty, and the message then stands without a colon.
        const std::string reason =
            scenarioBootstrap ? scenarioBootstrap->Stats().error : std::string("structural scenario bootstrap is unavailable");
        if (!reason.empty()) message += ": " + reason;
        throw std::runtime_error(message);
    }
}

}  // namespace TavroA32Window

void RunTavroNativeA32Window(const TavroNativeGameLaunch& launch) {
    TavroA32Window::NativeA32WindowSession session(launch);
    session.Run();
}
