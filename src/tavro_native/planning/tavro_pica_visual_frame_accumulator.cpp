/*
 * Keeps three pending lists tied together by draw submission ids: a fill names the draw it
 * precedes, a transfer the draw it follows. Closing first moves the next frame's work out of the
 * lists, then picks cut ids, and one walk hands each id range to a frame; the moved-out work then
 * becomes the pending lists. The interrupt flag of a texture copy is shared state: once cleared,
 * the copy counts as completed, and both the dependency view and the closed frames measure from
 * the last such copy. The searches stop at the first id past a limit, so appends must come in
 * rising id order.
 */
#include "tavro_native/planning/tavro_pica_visual_frame_accumulator.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"

namespace TavroNativeGame {

namespace {

using Plan = TavroPicaVulkanDrawPlan;
using Fill = TavroPicaMemoryFillSubmission;
using Transfer = TavroPicaDisplayTransferSubmission;

// The byte count is the sole mark that tells a texture copy from a display transfer; both kinds
// share one list.
bool IsTextureCopy(const Transfer& transfer) { return transfer.texture_copy_bytes != 0; }

// Corners and half sizes must match exactly, with no tolerance; the depth values of the viewport
// are not compared.
bool InViewports(const Plan& plan, std::span<const TavroPicaViewportState> viewports) {
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    return std::ranges::any_of(viewports, [&state](const TavroPicaViewportState& viewport) {
        return viewport.corner_x == state.corner_x && viewport.corner_y == state.corner_y &&
               viewport.half_width == state.half_width && viewport.half_height == state.half_height;
    });
}

// A draw into the closing transfer's source, outside the backdrop viewports.
bool DrawsIntoSource(const Plan& plan, const Transfer& closing, std::span<const TavroPicaViewportState> viewports) {
    return plan.draw_state.color_physical_address == closing.input_physical_address &&
           (viewports.empty() || !InViewports(plan, viewports));
}

// The last texture copy with (`awaited`) or without its completion flag: 1-based position and its draw.
struct CopyPosition {
    std::size_t position = 0;  // 0: none
    // Means nothing while position is 0, since 0 is also its default; test position first.
    std::uint64_t after_draw = 0;
};

// Scans from the newest transfer back. Because the position is 1-based, it is also the number of
// transfers up to and including the copy, so callers use it directly as the end of a range or the
// start of the work after it.
CopyPosition LastTextureCopy(std::span<const Transfer> transfers, bool awaited) {
    for (std::size_t i = transfers.size(); i > 0; --i) {
        const Transfer& transfer = transfers[i - 1];
        if (IsTextureCopy(transfer) && transfer.signal_interrupt == awaited) return {i, transfer.after_draw_submission_id};
    }
    return {};
}

// Returns the size of the list when nothing matches, so the result can be passed on as an empty
// tail.
template <typename T, typename Predicate>
std::size_t FirstIndex(const std::vector<T>& items, Predicate predicate) {
    return static_cast<std::size_t>(std::ranges::find_if(items, predicate) - items.begin());
}

// Splits the list at `first`: the tail is moved out and erased, so the source is left with just
// its head. A `first` equal to the size gives an empty result and changes nothing.
template <typename T>
std::vector<T> TakeFrom(std::vector<T>& items, std::size_t first) {
    std::vector<T> taken(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(first)),
                         std::make_move_iterator(items.end()));
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(first), items.end());
    return taken;
}

// Unlike TakeFrom this erases nothing: moved-from elements stay in `from`, so indices into it keep
// their meaning for the next range.
template <typename T>
void MoveRange(std::vector<T>& from, std::size_t first, std::size_t last, std::vector<T>& to) {
    to.assign(std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(first)),
              std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(last)));
}

}  // namespace

void TavroPicaVisualFrameAccumulator::Append(TavroPicaVulkanDrawPlan&& plan) { plans_.push_back(std::move(plan)); }

void TavroPicaVisualFrameAccumulator::Append(const TavroPicaVulkanDrawPlan& plan) { plans_.push_back(plan); }

void TavroPicaVisualFrameAccumulator::ReservePlans(std::size_t count) { plans_.reserve(plans_.size() + count); }

void TavroPicaVisualFrameAccumulator::Append(TavroPicaMemoryFillSubmission fill) { fills_.push_back(fill); }

void TavroPicaVisualFrameAccumulator::Append(TavroPicaDisplayTransferSubmission transfer) {
    transfers_.push_back(transfer);
}

std::vector<TavroPicaVisualFrame> TavroPicaVisualFrameAccumulator::FinishFrames(
    const TavroPicaDisplayTransferSubmission& closing, std::span<const std::uint32_t> framebuffer_addresses,
    std::span<const TavroPicaViewportState> viewports) {
    // Fills and transfers stay pending here and no frame id is used up; they go to a later frame
    // that has draws.
    if (plans_.empty()) return {};

    // Taken before the carry-over below shortens the list, so the position may lie past the end of
    // what remains; the per-frame count clamps it.
    const CopyPosition completed = LastTextureCopy(transfers_, false);

    // Draws into the shown buffer after the closing transfer already belong to the next frame.
    std::vector<Plan> carried_plans;
    std::vector<Fill> carried_fills;
    std::vector<Transfer> carried_transfers;
    const std::size_t next_start = FirstIndex(plans_, [&](const Plan& plan) {
        return plan.submission_id > closing.after_draw_submission_id && DrawsIntoSource(plan, closing, viewports);
    });
    // With index 0 every plan would be carried and the closing frame would be left without draws,
    // so then nothing is split off.
    if (next_start != plans_.size() && next_start != 0) {
        const std::uint64_t start_id = plans_[next_start].submission_id;
        carried_plans = TakeFrom(plans_, next_start);
        // A fill goes before the draw it names and a transfer after it. With start_id 8, a fill
        // before draw 8 is carried, a transfer after draw 7 stays, and a transfer after draw 8 is
        // carried.
        carried_fills = TakeFrom(fills_, FirstIndex(fills_, [start_id](const Fill& fill) {
                                     return fill.before_draw_submission_id >= start_id;
                                 }));
        carried_transfers = TakeFrom(transfers_, FirstIndex(transfers_, [start_id](const Transfer& transfer) {
                                         return transfer.after_draw_submission_id >= start_id;
                                     }));
    }

    // Earlier top-screen transfers of the same buffer, each closing a frame that has draws.
    std::vector<const Transfer*> boundaries;
    std::vector<std::uint64_t> cuts;
    for (const Transfer& transfer : transfers_) {
        // The range of a boundary is open at the previous cut and closed at its own draw. With
        // cuts at 5 and a transfer after draw 9, one of the draws 6 to 9 must be pending; a second
        // transfer after draw 5 finds none and is passed over.
        const std::uint64_t previous = cuts.empty() ? 0 : cuts.back();
        // The closing transfer may be in the pending list too; its completion id keeps it from
        // becoming a boundary of its own.
        const bool selected =
            !IsTextureCopy(transfer) && transfer.completion_id != closing.completion_id &&
            transfer.input_physical_address == closing.input_physical_address &&
            transfer.after_draw_submission_id < closing.after_draw_submission_id &&
            std::ranges::find(framebuffer_addresses, transfer.output_physical_address) !=
                framebuffer_addresses.end() &&
            std::ranges::any_of(plans_, [&](const Plan& plan) {
                return plan.submission_id > previous && plan.submission_id <= transfer.after_draw_submission_id;
            });
        if (!selected) continue;
        boundaries.push_back(&transfer);
        cuts.push_back(transfer.after_draw_submission_id);
    }
    // The closing transfer needs draws of its own after the last cut. If there are none, all
    // boundaries are dropped, not just the last, and the pending work becomes one frame.
    if (!cuts.empty() && std::ranges::none_of(plans_, [last = cuts.back()](const Plan& plan) {
            return plan.submission_id > last;
        })) {
        boundaries.clear();
        cuts.clear();
    }
    // Backdrop draws after a boundary still belong to the frame before it.
    if (!viewports.empty()) {
        // Each cut moves up to the draw just before the next one that starts a frame. With a cut
        // at 5, a backdrop draw 6 and a source draw 7, the cut becomes 6. Draws into other buffers
        // in between move along with it. The max keeps a cut from moving back when the preceding
        // draw is older than the cut.
        for (std::uint64_t& cut : cuts) {
            const std::size_t next = FirstIndex(plans_, [&](const Plan& plan) {
                return plan.submission_id > cut && DrawsIntoSource(plan, closing, viewports);
            });
            if (next != plans_.size() && next != 0) cut = std::max(cut, plans_[next - 1].submission_id);
        }
    }
    std::vector<Transfer> closings;
    closings.reserve(boundaries.size() + 1);
    for (const Transfer* boundary : boundaries) closings.push_back(*boundary);
    closings.push_back(closing);
    // The last frame has no upper limit: it takes everything that was not carried over.
    cuts.push_back(std::numeric_limits<std::uint64_t>::max());

    std::vector<TavroPicaVisualFrame> frames;
    frames.reserve(cuts.size());
    std::size_t plan_at = 0;
    std::size_t fill_at = 0;
    std::size_t transfer_at = 0;
    std::size_t largest = 0;
    // Three cursors walk the lists side by side, each range starting where the last one ended, so
    // no item lands in two frames. Ids equal to the cut still belong to the frame: with a cut at
    // 6, a fill before draw 6 is in and one before draw 7 is not.
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::uint64_t cut = cuts[i];
        TavroPicaVisualFrame& frame = frames.emplace_back();
        frame.frame_id = next_frame_id_++;
        frame.closing_transfer = closings[i];

        std::size_t plan_end = plan_at;
        while (plan_end < plans_.size() && plans_[plan_end].submission_id <= cut) ++plan_end;
        std::size_t fill_end = fill_at;
        while (fill_end < fills_.size() && fills_[fill_end].before_draw_submission_id <= cut) ++fill_end;
        std::size_t transfer_end = transfer_at;
        while (transfer_end < transfers_.size() && transfers_[transfer_end].after_draw_submission_id <= cut) {
            ++transfer_end;
        }
        // The pending lists are replaced by the carry-over below, so the frames may take their plans.
        MoveRange(plans_, plan_at, plan_end, frame.plans);
        frame.draw_identities.reserve(frame.plans.size());
        for (const Plan& plan : frame.plans) frame.draw_identities.push_back(ComputeTavroPicaVisualDrawIdentity(plan));
        // Fills and transfers are copied, not moved.
        frame.fills.assign(fills_.begin() + static_cast<std::ptrdiff_t>(fill_at),
                           fills_.begin() + static_cast<std::ptrdiff_t>(fill_end));
        frame.transfers.assign(transfers_.begin() + static_cast<std::ptrdiff_t>(transfer_at),
                               transfers_.begin() + static_cast<std::ptrdiff_t>(transfer_end));
        // Each frame gets the same draw id, but the count below covers just its own share of the
        // transfers up to the completed copy. With the copy at position 5 and a frame holding
        // indices 3 to 7, the count is min(8, 5) - min(3, 5) = 2.
        if (completed.position != 0) frame.completed_raw_copy_after_draw = completed.after_draw;
        frame.completed_raw_copy_transfers =
            std::min(transfer_end, completed.position) - std::min(transfer_at, completed.position);
        largest = std::max(largest, frame.plans.size());
        plan_at = plan_end;
        fill_at = fill_end;
        transfer_at = transfer_end;
    }

    // The pending list keeps its storage for the next frame's plans.
    plans_.clear();
    // Clearing keeps the capacity; the reserve matters when the carried plans were more than the
    // list ever held.
    plans_.reserve(std::max(largest, carried_plans.size()));
    plans_.insert(plans_.end(), std::make_move_iterator(carried_plans.begin()),
                  std::make_move_iterator(carried_plans.end()));
    fills_ = std::move(carried_fills);
    transfers_ = std::move(carried_transfers);
    return frames;
}

// With no framebuffer addresses no earlier transfer can be a boundary, so there is at most one
// frame and it covers all work that is not carried over.
std::optional<TavroPicaVisualFrame> TavroPicaVisualFrameAccumulator::Finish(
    const TavroPicaDisplayTransferSubmission& closing) {
    std::vector<TavroPicaVisualFrame> frames = FinishFrames(closing, {}, {});
    if (frames.empty()) return std::nullopt;
    return std::move(frames.back());
}

// True does not promise that ViewDependencyWork finds work: that also needs the last awaited copy
// to come after the last completed one.
bool TavroPicaVisualFrameAccumulator::HasPendingRawCopyCompletion() const {
    return std::ranges::any_of(transfers_,
                               [](const Transfer& transfer) { return IsTextureCopy(transfer) && transfer.signal_interrupt; });
}

bool TavroPicaVisualFrameAccumulator::ViewDependencyWork(TavroPicaVisualFrameViewSample& sample) const {
    const CopyPosition completed = LastTextureCopy(transfers_, false);
    const CopyPosition awaited = LastTextureCopy(transfers_, true);
    // A completed copy later in the list than the last awaited one also means there is nothing to
    // view.
    if (awaited.position == 0 || completed.position >= awaited.position) return false;

    sample.closing_transfer = {};
    sample.closing_transfer.signal_interrupt = true;
    sample.draws.clear();
    // A dependency sample interpolates nothing; stale counts would be added to the run summary again.
    sample.ZeroCounters();

    // Tells a copy completed after draw 0 from no completed copy at all; in the latter case the
    // range starts with the first pending item.
    const bool has_completed = completed.position != 0;
    for (const Plan& plan : plans_) {
        // With a copy completed after draw 4 and one awaited after draw 9, this picks draws 5 to
        // 9, and the fills below are those before draws 5 to 9.
        if (plan.submission_id <= awaited.after_draw && (!has_completed || plan.submission_id > completed.after_draw)) {
            sample.draws.emplace_back().plan = &plan;
        }
    }
    const std::size_t fill_start =
        has_completed ? FirstIndex(fills_, [&](const Fill& fill) {
            return fill.before_draw_submission_id > completed.after_draw;
        })
                      : 0;
    std::size_t fill_end = fill_start;
    while (fill_end < fills_.size() && fills_[fill_end].before_draw_submission_id <= awaited.after_draw) ++fill_end;
    sample.fills = std::span(fills_).subspan(fill_start, fill_end - fill_start);
    // With the completed copy at position 2 and the awaited one at 5, this spans indices 2 to 4:
    // it starts just past the completed copy and ends with the awaited one.
    sample.transfers = std::span(transfers_).subspan(completed.position, awaited.position - completed.position);
    return true;
}

// Moves the start of the next dependency view past every pending copy. The work itself stays
// pending and still goes into its frame, where it is counted as completed. A viewed sample spans
// these same transfers, so its flags change with them; call this after the sample has been used.
void TavroPicaVisualFrameAccumulator::CompleteDependencyWork() {
    for (Transfer& transfer : transfers_) {
        if (IsTextureCopy(transfer)) transfer.signal_interrupt = false;
    }
}

std::vector<TavroPicaDisplayTransferSubmission> TavroPicaVisualFrameAccumulator::TakeAwaitedTextureCopies() {
    std::vector<Transfer> awaited;
    for (Transfer& transfer : transfers_) {
        if (!IsTextureCopy(transfer) || !transfer.signal_interrupt) continue;
        // Copied before the flag is cleared, so the returned copy still carries its interrupt
        // request.
        awaited.push_back(transfer);
        transfer.signal_interrupt = false;
    }
    return awaited;
}

// Copies the lists, so the pending work goes on unchanged.
TavroPicaVisualFrameAccumulatorState TavroPicaVisualFrameAccumulator::CaptureState() const {
    return {next_frame_id_, plans_, fills_, transfers_};
}

bool TavroPicaVisualFrameAccumulator::RestoreState(TavroPicaVisualFrameAccumulatorState state) {
    if (state.next_frame_id == 0) return false;
    next_frame_id_ = state.next_frame_id;
    plans_ = std::move(state.plans);
    fills_ = std::move(state.fills);
    transfers_ = std::move(state.transfers);
    return true;
}

}  // namespace TavroNativeGame
