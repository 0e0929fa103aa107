#pragma once

// Collects the guest's draws, fills and transfers in order and cuts them into visual frames at the
// display transfers that show them; also finds the work a waited-for texture copy depends on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace TavroNativeGame {

struct TavroPicaVisualFrameAccumulatorState {
    std::uint64_t next_frame_id = 1;
    std::vector<TavroPicaVulkanDrawPlan> plans;
    std::vector<TavroPicaMemoryFillSubmission> fills;
    std::vector<TavroPicaDisplayTransferSubmission> transfers;
};

// Main thread only. A texture copy (a transfer with texture_copy_bytes) keeps its `signal_interrupt`
// as the flag that the guest still awaits its completion.
class TavroPicaVisualFrameAccumulator {
public:
    // Plans are large: taken by reference to the caller's value, moved once into the pending list.
    void Append(TavroPicaVulkanDrawPlan&& plan);
    void Append(const TavroPicaVulkanDrawPlan& plan);
    // Room for `count` more pending plans, so that a pass of draws does not move the earlier ones.
    void ReservePlans(std::size_t count);
    // A default plan at the end of the pending list, to be built where it stays (no move); the caller
    // takes it back with DropLastPlan when the draw is not to be kept.
    TavroPicaVulkanDrawPlan& AppendDefaultPlan() { return plans_.emplace_back(); }
    void DropLastPlan() { plans_.pop_back(); }
    void Append(TavroPicaMemoryFillSubmission fill);
    void Append(TavroPicaDisplayTransferSubmission transfer);

    // Cuts the pending work into frames ending at earlier top-screen transfers (those writing one of
    // `framebuffer_addresses`) and at `closing`; draws that already start the next frame stay pending.
    // Draws inside the listed `viewports` (a backdrop) never start a frame. No frames without plans.
    std::vector<TavroPicaVisualFrame> FinishFrames(const TavroPicaDisplayTransferSubmission& closing,
                                                   std::span<const std::uint32_t> framebuffer_addresses,
                                                   std::span<const TavroPicaViewportState> viewports);
    std::optional<TavroPicaVisualFrame> Finish(const TavroPicaDisplayTransferSubmission& closing);

    std::uint64_t PendingDrawCount() const { return plans_.size(); }
    // The plans of the frame being gathered, in guest order.
    std::span<const TavroPicaVulkanDrawPlan> PendingPlans() const { return plans_; }
    bool HasPendingRawCopyCompletion() const;

    // Points `sample` at the pending work between the last completed texture copy and the last one
    // still awaited, ending with that copy. False, leaving the sample alone, when there is none. The
    // sample is valid until the pending work changes.
    bool ViewDependencyWork(TavroPicaVisualFrameViewSample& sample) const;
    void CompleteDependencyWork();
    // Clears the awaited flag of every pending texture copy and returns those copies, for a refresh in
    // which no renderer frame can run them: their completions are owed now, not when the frame closes.
    std::vector<TavroPicaDisplayTransferSubmission> TakeAwaitedTextureCopies();
    // The id the frame being gathered will get.
    std::uint64_t NextFrameId() const { return next_frame_id_; }

    TavroPicaVisualFrameAccumulatorState CaptureState() const;
    // Refuses, changing nothing, a state whose next frame id is 0.
    bool RestoreState(TavroPicaVisualFrameAccumulatorState state);

private:
    std::uint64_t next_frame_id_ = 1;
    std::vector<TavroPicaVulkanDrawPlan> plans_;
    std::vector<TavroPicaMemoryFillSubmission> fills_;
    std::vector<TavroPicaDisplayTransferSubmission> transfers_;
};

}  // namespace TavroNativeGame
