// The two steps through which every presentation reaches the renderer: one execution of a view
// sample, and the set of texture copies the renderer must keep alive for it.

#include <chrono>
#include <stdexcept>
#include <string>

#include "fast/rendering/gfx_rendering_api.h"
#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace TavroA32Window {

namespace {

using Kind = TavroNativeGame::TavroPicaPresentationExecutionKind;

}  // namespace

// Looks the renderer up at each call and throws while none is set, so callers can use the
// reference without a null test.
Fast::Renderer3ds::PicaRenderBackend& NativeA32WindowSession::PresentationRenderer() const {
    if (renderingApi == nullptr) throw std::runtime_error("native visual presentation has no renderer");
    return *renderingApi;
}

// Publishes the temporal sample, pins the texture copies, then executes, in that order, because
// the execution relies on both. The return value is the running VisualReplay total of the current
// phase times, not this call's share: after calls of 2 ms and 3 ms from zero, the second returns 5
// ms.
double NativeA32WindowSession::ExecuteVisualSample(const TavroNativeGame::TavroPicaVisualFrameViewSample& sample,
                                                   TavroNativeGame::TavroPicaPresentationExecutionKind kind,
                                                   bool presents,
                                                   const Fast::Renderer3ds::PicaFrameTemporalSample& temporalSample,
                                                   std::uint64_t key) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Fast::Renderer3ds::PicaRenderBackend& renderer = PresentationRenderer();
    renderer.PublishPicaFrameTemporalSample(temporalSample);
    // Offscreen work leaves the grass selection alone; only a sample that reaches the screen may
    // change it.
    if (presents) Fast::Tavro::GrassInteractionBridge::Instance().SelectSample(temporalSample);
    PinGpuCopyResources(sample);
    if (!presentationScheduler.Execute(renderer, sample, key, kind, presents, &presentationError)) {
        throw std::runtime_error("native PICA scheduled presentation failed: " + presentationError);
    }
    // Reached only after a successful execution, so the last presented sample and the counters
    // never describe a failed one.
    if (presents) {
        lastPresentedTemporalSample = temporalSample;
        // A repeated blend counts as interpolated too, since it is also drawn from two frames.
        presentationCounters.CountPresentingExecution(sample, kind == Kind::Interpolated || kind == Kind::Repeated);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    HostFramePhaseTimes& times = *currentPhaseTimes;
    // The same seconds go into both phases, so adding the two together would count them twice.
    times[HostFramePhase::PicaBackend] += seconds;
    times[HostFramePhase::VisualReplay] += seconds;
    return times[HostFramePhase::VisualReplay];
}

void NativeA32WindowSession::PinGpuCopyResources(const TavroNativeGame::TavroPicaVisualFrameViewSample& sample) {
    // assign() keeps the vector's storage from one execution to the next. Duplicates stay: the
    // renderer keeps a copy alive while any reference names it.
    pinnedCopyReferences.assign(retainedCopyReferences.begin(), retainedCopyReferences.end());
    // Both stored frames are pinned even when this sample draws neither, because a later repeat
    // can still blend them.
    if (previousVisualFrame) TavroNativeGame::CollectTavroPicaFrameCopyReferences(*previousVisualFrame, pinnedCopyReferences);
    if (latestVisualFrame) TavroNativeGame::CollectTavroPicaFrameCopyReferences(*latestVisualFrame, pinnedCopyReferences);
    // The frame being executed may not be stored yet, so its copies are gathered from the draws
    // themselves. A draw without a plan adds none.
    for (const TavroNativeGame::TavroPicaVisualDrawView& draw : sample.draws) {
        if (draw.plan != nullptr) TavroNativeGame::CollectTavroPicaPlanCopyReferences(*draw.plan, pinnedCopyReferences);
    }
    if (!PresentationRenderer().SetPinnedPicaTextureCopies(pinnedCopyReferences, &presentationError)) {
        throw std::runtime_error("native PICA copy retention failed: " + presentationError);
    }
}

}  // namespace TavroA32Window
