#pragma once

// Where the guest's work meets the backend: captures plans, fills and transfers into visual frames on
// the main thread, and executes frame samples in guest order on the presentation side, at most once
// per draw, host frame and target namespace.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fast/rendering/pica_render_backend.h"
#include "tavro_native/planning/tavro_pica_presentation_counters.h"
#include "tavro_native/planning/tavro_pica_visual_frame_accumulator.h"

namespace TavroNativeGame {

// (target namespace, output physical address).
using TavroPicaSnapshotTarget = std::pair<std::uint64_t, std::uint32_t>;
// The completion id of the transfer last executed into each target.
using TavroPicaSnapshotMap = std::map<TavroPicaSnapshotTarget, std::uint64_t>;

struct TavroPicaPresentationSchedulerState {
    TavroPicaVisualFrameAccumulatorState accumulator;
    TavroPicaSnapshotMap snapshots;
};

// No lock: the caller serialises every call (captures on the main thread, executions in the render
// command stream's order).
class TavroPicaPresentationScheduler {
public:
    // Sequence ids count up from `first_sequence_id` (never 0), skipping 0 when they wrap.
    explicit TavroPicaPresentationScheduler(std::uint64_t first_sequence_id = 1)
        : next_sequence_id_(first_sequence_id == 0 ? 1 : first_sequence_id) {}

    // Plans are large: the rvalue form moves the caller's plan once into the pending list.
    void Capture(TavroPicaVulkanDrawPlan&& plan);
    void Capture(const TavroPicaVulkanDrawPlan& plan);
    // Room for `count` more captured plans (a drain pass reserves for its draws).
    void ReservePlans(std::size_t count) { accumulator_.ReservePlans(count); }
    // Capture in place: OpenCapture gives a default plan at the end of the pending list to build the
    // draw into, and CloseCapture keeps it (counted as a capture) or takes it back. Nothing else is
    // captured while one is open.
    TavroPicaVulkanDrawPlan& OpenCapture() { return accumulator_.AppendDefaultPlan(); }
    void CloseCapture(bool keep);
    void Capture(TavroPicaMemoryFillSubmission fill);
    void Capture(TavroPicaDisplayTransferSubmission transfer);

    std::vector<TavroPicaVisualFrame> FinishFrames(const TavroPicaDisplayTransferSubmission& transfer,
                                                   std::span<const std::uint32_t> framebuffer_addresses,
                                                   std::span<const TavroPicaViewportState> viewports);
    std::optional<TavroPicaVisualFrame> FinishFrame(const TavroPicaDisplayTransferSubmission& transfer);
    bool ViewDependencyWork(TavroPicaVisualFrameViewSample& sample) const;

    // Opens a host frame; a new value forgets which draws ran.
    void BeginPresentation(std::uint64_t host_frame);
    // Publishes the sample's draws as a composition sequence, prepares them (kinds 0 to 2), replays
    // fills, draws and transfers in guest order, then executes and, with `present`, shows the closing
    // transfer. A dependency flush instead completes the dependency work and may not present.
    bool Execute(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaVisualFrameViewSample& sample,
                 std::uint64_t target_namespace, TavroPicaPresentationExecutionKind kind, bool present,
                 std::string* error);
    bool HasSnapshot(const TavroPicaDisplayTransferSubmission& transfer, std::uint64_t target_namespace) const;
    // Shows a transfer whose execution is still the last one into its target.
    bool PresentExisting(Fast::Renderer3ds::PicaRenderBackend& backend,
                         const TavroPicaDisplayTransferSubmission& transfer, std::uint64_t target_namespace,
                         std::string* error);
    static TavroPicaSnapshotTarget MakeSnapshotTarget(const TavroPicaDisplayTransferSubmission& transfer,
                                                      std::uint64_t target_namespace);

    void SetTimingEnabled(bool enabled);
    // Forgets all pending and executed work and the timings; the other counters stay.
    void Reset();

    std::uint64_t PendingDrawCount() const { return accumulator_.PendingDrawCount(); }
    std::span<const TavroPicaVulkanDrawPlan> PendingPlans() const { return accumulator_.PendingPlans(); }
    bool HasPendingRawCopyCompletion() const { return accumulator_.HasPendingRawCopyCompletion(); }
    std::vector<TavroPicaDisplayTransferSubmission> TakeAwaitedTextureCopies() {
        return accumulator_.TakeAwaitedTextureCopies();
    }
    std::uint64_t NextFrameId() const { return accumulator_.NextFrameId(); }
    const TavroPicaPresentationSchedulerStats& Stats() const { return stats_; }
    const TavroPicaPresentationSchedulerTimings& Timings() const { return timings_; }

    TavroPicaPresentationSchedulerState CaptureState() const;
    // False, changing nothing, when the accumulator refuses the state.
    bool RestoreState(TavroPicaPresentationSchedulerState state);

private:
    bool Validate(const TavroPicaVisualFrameViewSample& sample, std::uint64_t target_namespace, std::string* error);
    bool Publish(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaVisualFrameViewSample& sample,
                 std::uint64_t target_namespace, TavroPicaPresentationExecutionKind kind, std::string* error);
    bool Prepare(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaVisualFrameViewSample& sample,
                 std::uint64_t target_namespace, std::string* error);
    bool ExecuteTransfer(Fast::Renderer3ds::PicaRenderBackend& backend,
                         const TavroPicaDisplayTransferSubmission& transfer,
                         const TavroPicaVisualFrameViewSample& sample, std::uint64_t target_namespace,
                         TavroPicaPresentationExecutionKind kind, bool& closing_executed, std::string* error);
    bool SubmitFill(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaMemoryFillSubmission& fill,
                    std::uint64_t target_namespace, std::string* error);
    bool SubmitDraw(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaVisualDrawView& draw,
                    std::uint64_t target_namespace, std::string* error);
    bool Present(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaDisplayTransferSubmission& transfer,
                 std::uint64_t target_namespace, std::string* error);

    TavroPicaVisualFrameAccumulator accumulator_;
    TavroPicaPresentationSchedulerStats stats_;
    TavroPicaPresentationSchedulerTimings timings_;
    std::optional<std::uint64_t> host_frame_;
    std::uint64_t next_sequence_id_;
    std::map<std::uint64_t, std::unordered_set<std::uint64_t>> executed_draws_;
    std::vector<Fast::Renderer3ds::PicaCompositionDrawReference> draw_references_;
    TavroPicaSnapshotMap snapshots_;
};

}  // namespace TavroNativeGame
