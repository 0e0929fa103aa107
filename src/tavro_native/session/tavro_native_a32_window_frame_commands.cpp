// The render commands of a host frame. They run on the presentation worker in worker mode and at
// once in inline mode, so each carries its data by value; the session fields they touch are the
// ones the main thread leaves to the worker (frame-start flags, pacer, cadence, visual history,
// screenshot state, pending temporal sample and the current phase record).

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/rendering/gfx_rendering_api.h"
#include "fast/rendering/title_render_backend.h"
#include "fast/window/fast3d_window.h"
#include "tavro_native/session/native_presentation_timing.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;

// The top-screen profile draws its interface on the top-screen canvas.
constexpr std::uint8_t kTopScreenCanvas = 1;
constexpr std::uint8_t kWindowCanvas = 0;

}  // namespace

std::function<void()> NativeA32WindowSession::ApplyPacingPolicyCommand(
    const Fast::Tavro::PresentationPacingPolicy& policy, const Fast::Renderer3ds::PicaFrameCompositionPolicy& composition,
    bool interpolation, bool compositionChanged) {
    return [this, policy, composition, interpolation, compositionChanged] {
        frameCompositionPolicy = composition;
        if (refreshPacer) refreshPacer->Configure(policy.paced && !args.throughputBenchmark, policy.targetRateHz);
        visualCadence.Configure(VisualCadenceSamples(composition));
        const bool interpolationChanged = interpolation != visualInterpolationEnabled;
        visualInterpolationEnabled = interpolation;
        if (compositionChanged) ++historyEpoch;
        // The new mode starts as a run started in it would: nothing of the old mode's interpolation
        // (its frames, prepared step, cadence phase or accepted steps) carries over.
        if (interpolationChanged || compositionChanged) {
            visualTransition.Reset();
            latestVisualFrame.reset();
            previousVisualFrame.reset();
            retainedCopyReferences.clear();
            lastTransitionContinuous = false;
            visualCadence.Reset();
            continuityTracker = TavroNativeGame::TavroPicaVisualContinuityTracker{};
        }
    };
}

std::function<void()> NativeA32WindowSession::ObservePresentationCommand(Clock::time_point presentation) {
    return [this, presentation] {
        if (refreshPacer) refreshPacer->ObservePresentation(presentation);
    };
}

std::function<void()> NativeA32WindowSession::WindowFrameStartCommand() {
    return [this] { window->StartFrame(); };
}

std::function<void()> NativeA32WindowSession::FramebufferBeginCommand(std::uint32_t width, std::uint32_t height,
                                                                      std::uint64_t hostFrame) {
    return [this, width, height, hostFrame] {
        Fast::GfxRenderingAPI& api = *renderingApi;
        api.UpdateFramebufferParameters(0, width, height, 1, false, true, true, true);
        // Settings changes wait for a synchronous begin, where the guest is stopped.
        if (titleRenderer != nullptr) titleRenderer->SetPresentationSettingsHeld(!renderCommands.InSynchronousCommand());
        api.StartFrame();
        frameNotStarted = !api.HasActiveFrame();
        if (frameNotStarted) {
            forceSynchronousFrameBegin.store(true);
            return;
        }
        presentationScheduler.BeginPresentation(hostFrame);
        api.StartDrawToFramebuffer(0, 1.0f);
        api.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        api.ClearFramebuffer(true, true);
        api.SetViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
        api.SetScissor(0, 0, static_cast<int>(width), static_cast<int>(height));
    };
}

std::function<void()> NativeA32WindowSession::WindowEndFrameCommand() {
    return [this] { window->EndFrame(); };
}

std::function<void()> NativeA32WindowSession::ResetPacerDeadlineCommand() {
    return [this] {
        if (refreshPacer) refreshPacer->ResetDeadline();
    };
}

std::function<void()> NativeA32WindowSession::InterfaceSubsystemCommand(std::vector<tavro::ui::UiPrimitive> primitives,
                                                                        tavro::ui::UiPreparedTextures prepared,
                                                                        std::uint32_t width, std::uint32_t height) {
    const std::uint8_t canvas =
        launch.uiProfile == TavroNativeGame::TavroUiProfile::TopScreen ? kTopScreenCanvas : kWindowCanvas;
    return [this, primitives = std::move(primitives), prepared = std::move(prepared), width, height, canvas]() mutable {
        if (!uiRenderer) return;
        if (frameNotStarted) {
            uiRenderer->Stage(std::move(prepared));
            return;
        }
        uiRenderer->Stage(std::move(prepared));
        std::string error;
        if (uiRenderer->Render(primitives, width, height, canvas, {}, &error)) return;
        // A texture that cannot be resolved (the atlas without a pack) costs its quads, not the run;
        // the renderer names each key once until it is staged again.
        if (!uiRenderer->LastRenderMissedTexturesOnly()) {
            throw std::runtime_error("integrated Varmo UI presentation failed: " + error);
        }
        for (const auto& missing : uiRenderer->LastMissingTextures()) {
            std::fprintf(stderr, "tavro_native_game: interface texture %s is not drawn: %s\n", missing.key.c_str(),
                         missing.error.c_str());
        }
    };
}

std::function<void()> NativeA32WindowSession::EndOfFrameCommand(std::uint32_t width, std::uint32_t height,
                                                                std::uint64_t hostFrame,
                                                                std::filesystem::path screenshotPath) {
    return [this, width, height, hostFrame, guestFrame = refreshCount, screenshotPath = std::move(screenshotPath)] {
        if (!screenshotPath.empty()) screenshotState.requestedPath = screenshotPath;
        screenshotState.guestFrame = guestFrame;
        if (frameNotStarted) {
            lastPresentedTemporalSample.reset();
            window->EndFrame();
            if (refreshPacer) refreshPacer->ResetDeadline();
            return;
        }
        MaybeWriteFramebufferScreenshot(args, *renderingApi, width, height, static_cast<unsigned>(hostFrame),
                                        screenshotState,
                                        lastPresentedTemporalSample ? &*lastPresentedTemporalSample : nullptr);
        lastPresentedTemporalSample.reset();
        const Clock::time_point waitStart = Clock::now();
        if (refreshPacer) refreshPacer->WaitForNextRefresh();
        (*currentPhaseTimes)[HostFramePhase::PacingWait] +=
            std::chrono::duration<double>(Clock::now() - waitStart).count();
        window->EndFrame();
    };
}

void NativeA32WindowSession::QueueFrameCommand(HostFrameCommand command, std::function<void()> body, bool counted) {
    frameCommandLog.push_back({command, counted, false});
    renderCommands.Submit(std::move(body), counted);
}

void NativeA32WindowSession::RunFrameCommand(HostFrameCommand command, std::function<void()> body) {
    frameCommandLog.push_back({command, false, true});
    renderCommands.Run(std::move(body));
}

}  // namespace TavroA32Window
