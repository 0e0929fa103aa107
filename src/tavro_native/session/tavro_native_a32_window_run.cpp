#include "tavro_native/session/tavro_native_a32_window_run.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "fast/window/fast3d_window.h"
#include "tavro_native/launcher/harness/native_pcm_dump.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

void NativeA32WindowSession::Run() {
    Setup();
    if (!launch.convertState.empty()) {
        // Writes the initial state again in this build's format, with the settings block it carried.
        const bool saved = SaveState(launch.convertState, false,
                                     loadedSavestateSettings ? &*loadedSavestateSettings : nullptr) ==
                           SaveStateOutcome::Saved;
        Finish();
        if (!saved) {
            throw std::runtime_error("savestate conversion failed: " +
                                     (savestateStatus.empty() ? std::string("a host continuation is pending")
                                                              : savestateStatus));
        }
        return;
    }
    while (window != nullptr && window->IsRunning() && lastRunResult.status != TavroNativeGame::kRunExited &&
           RunFrame()) {
    }
    Finish();
}

void NativeA32WindowSession::Finish() {
    renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Inline);
    if (currentPhaseTimes == &workerPhaseTimes) {
        AddWorkerSidePhaseTimes(phaseTimes, workerPhaseTimes);
        currentPhaseTimes = &phaseTimes;
    }
    if (!launch.audioPcmDump.empty()) {
        TavroNativeGame::WriteStereoPcm16Wave(launch.audioPcmDump, 32728, pcmDumpSamples);
    }
    blockTraceWriter.Write();
    semanticTrace.Finish();

    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    inputs.topScreenConfigRuntime = topScreenConfigRuntime.get();
    inputs.controlConfigRuntime = controlConfigRuntime.get();
    inputs.topScreenConfig = &topScreenConfig;
    inputs.scenario = scenarioBootstrap ? &*scenarioBootstrap : nullptr;
    inputs.hdFonts = &hdFonts;
    inputs.languageSettings = languageSettings.get();
    inputs.services = hostServices ? &*hostServices : nullptr;
    inputs.process = process ? &*process : nullptr;
    inputs.uiBridge = uiBridge ? &*uiBridge : nullptr;
    inputs.vellunaTextRuntime = songText ? &*songText : nullptr;
    inputs.wideItemsRuntime = wideItems ? &*wideItems : nullptr;
    inputs.gameplayRuntime = gameplayRuntime ? &*gameplayRuntime : nullptr;
    inputs.window = window;
    inputs.renderingApi = renderingApi;
    inputs.inputTimeline = &inputTimeline;
    inputs.phaseTimes = &phaseTimes;
    inputs.inputDiagnostics = &inputDiagnostics;
    inputs.inputConsumerDiagnostics = &inputConsumerDiagnostics;
    inputs.lastRunResult = &lastRunResult;
    inputs.compiledFunctionsActive = &compiledFunctionsEnabled;
    inputs.wholeAotAvailable = &wholeAotAvailable;
    inputs.wholeAotEnabled = &wholeAotFunctionsEnabled;
    inputs.manualCompiledFunctionsEnabled = &manualCompiledFunctionsEnabled;
    inputs.shaderSourceCache = &shaderSourceCache;
    inputs.submissionQueue = submissionQueue ? &*submissionQueue : nullptr;
    inputs.guestRefreshFrames = &refreshCount;
    inputs.runFrames = &framesPresented;
    inputs.presentationFrames = &hostFrameNumber;
    inputs.presentationScheduler = refreshScheduler ? &*refreshScheduler : nullptr;
    inputs.visualCadence = &visualCadence;
    inputs.pacingPolicy = frameRatePolicy ? &*frameRatePolicy : nullptr;
    inputs.pacer = refreshPacer ? &*refreshPacer : nullptr;
    inputs.pcmDump = &pcmDumpSamples;
    inputs.benchmark = &benchmark;
    inputs.compositionTracker = &compositionTracker;
    inputs.savestateStatistics = &savestateStats;
    inputs.preparationScreen = preparationScreen ? &*preparationScreen : nullptr;
    inputs.interfacePrimitives = &uiPrimitives;
    inputs.visualPresentationScheduler = &presentationScheduler;
    inputs.guestClock = &guestClock;
    inputs.pcmStatistics = &pcmStatistics;
    inputs.dspFramesMixed = &dspFramesMixed;
    inputs.dspFramesSuppressed = &dspFramesSuppressed;
    inputs.vblanks = &vblanksSignalled;
    inputs.displayTransfersSubmitted = &displayTransfersSubmitted;
    inputs.drawsSubmitted = &picaDrain.drawsSubmitted;
    inputs.refreshesWithDraws = &picaDrain.refreshesWithDraws;
    inputs.completionsRecorded = &completionsRecorded;
    inputs.p3dCompletions = &p3dCompletions;
    inputs.ppfCompletions = &ppfCompletions;
    inputs.drainPasses = &picaDrain.drainPasses;
    inputs.maxDrainPasses = &picaDrain.maxDrainPasses;
    inputs.publishedSceneViews = &publishedSceneViews;
    inputs.screenshotWritten = &screenshotState.written;
    WriteNativeA32WindowRuntimeSummary(inputs);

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

    if (launch.scenarioStrict) {
        if (scenarioBootstrap && scenarioBootstrap->Complete()) return;
        std::string message = "structural scenario did not complete capture";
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
