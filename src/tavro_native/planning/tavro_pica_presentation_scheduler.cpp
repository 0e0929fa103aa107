/*
 * Gathers captured draws, fills and transfers in an accumulator, takes finished visual frames from
 * it and replays samples of them on a render backend. BeginPresentation has to name the host frame
 * before Execute, which validates the sample, publishes its draw references, prepares draws for
 * some kinds and then submits the work in the order of the draw ids. Executed draw ids are
 * remembered per target namespace until the host frame changes, which keeps a draw from running
 * twice. Executed transfers are recorded as snapshots, and PresentExisting can show one again
 * without replaying its draws.
 */
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"

#include <chrono>

#include "tavro_native/planning/tavro_pica_draw_plan_geometry.h"
#include "tavro_native/planning/tavro_pica_static_shadow_actors.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_replay.h"
#include "tavro_native/planning/tavro_pica_vulkan_transfer_replay.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaCompositionDrawReference;
using Fast::Renderer3ds::PicaRenderBackend;
using Kind = TavroPicaPresentationExecutionKind;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCompositionSequenceSchema = 5;
constexpr auto kPresentationMode = Fast::Renderer3ds::PicaPresentationMode{0};

// Adds the scope's duration to a total when timing is on; also when an exception leaves the scope.
class TimedScope {
public:
    // The switch is read once, here. With timing off the pointer is null, so neither the
    // constructor nor the destructor reads the clock. The total must outlive the scope.
    TimedScope(const TavroPicaPresentationSchedulerTimings& timings, double& total)
        : total_(timings.timing_enabled ? &total : nullptr) {
        if (total_ != nullptr) start_ = Clock::now();
    }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;
    ~TimedScope() {
        if (total_ == nullptr) return;
        // Nanoseconds become seconds: 1,500,000 of them add 0.0015 to the total.
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_);
        *total_ += static_cast<double>(elapsed.count()) / 1e9;
    }

private:
    double* total_;
    Clock::time_point start_;
};

bool Fail(std::string* error, const char* message) {
    SetError(error, message);
    return false;
}

// The completion id alone does not decide: two transfers with the same id but different input or
// output addresses count as different. Other fields are ignored.
bool SameTransfer(const TavroPicaDisplayTransferSubmission& a, const TavroPicaDisplayTransferSubmission& b) {
    return a.completion_id == b.completion_id && a.input_physical_address == b.input_physical_address &&
           a.output_physical_address == b.output_physical_address;
}

PicaCompositionDrawReference MakeDrawReference(const TavroPicaVulkanDrawPlan& plan, std::uint64_t target_namespace) {
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    PicaCompositionDrawReference reference;
    reference.submission_id = plan.submission_id;
    reference.target_namespace = target_namespace;
    reference.color_physical_address = state.color_physical_address;
    reference.depth_physical_address = state.depth_physical_address;
    reference.width = state.width;
    reference.height = state.height;
    reference.color_format = state.color_format;
    reference.depth_format = state.depth_format;
    reference.composition_domain = static_cast<std::uint8_t>(plan.composition_domain);
    reference.composition_layer = plan.composition_layer;
    reference.composition_provenance = plan.composition_provenance;
    reference.composition_source_pc = plan.composition_source_pc;
    reference.composition_native_value = plan.composition_native_value;
    reference.native_projected_shadow = plan.native_projected_shadow;
    reference.native_actor_geometry = plan.native_actor_geometry;
    reference.native_actor_identity = plan.native_actor_identity;
    reference.isolated_lighting = plan.isolated_lighting;
    reference.temporal_owner = plan.temporal_owner;
    reference.temporal_instance = plan.temporal_instance;
    reference.temporal_part = plan.temporal_part;
    reference.temporal_slot = plan.temporal_slot;
    reference.temporal_lifetime = plan.temporal_lifetime;
    // Derived here from the plan's actor geometry and identity, while the other fields are taken
    // over from the plan, its decoded state or the caller.
    reference.static_shadow_actor =
        IsTavroPicaStaticShadowActor(plan.native_actor_geometry, plan.native_actor_identity);
    return reference;
}

}  // namespace

void TavroPicaPresentationScheduler::Capture(TavroPicaVulkanDrawPlan&& plan) {
    ++stats_.produced_guest_draws;
    accumulator_.Append(std::move(plan));
}

void TavroPicaPresentationScheduler::Capture(const TavroPicaVulkanDrawPlan& plan) {
    ++stats_.produced_guest_draws;
    accumulator_.Append(plan);
}

// The plan is already in the accumulator at this point. Keeping it just adds the count, and
// dropping it removes the last plan, so this call has to come before another plan is appended.
void TavroPicaPresentationScheduler::CloseCapture(bool keep) {
    if (keep) {
        ++stats_.produced_guest_draws;
    } else {
        accumulator_.DropLastPlan();
    }
}

void TavroPicaPresentationScheduler::Capture(TavroPicaMemoryFillSubmission fill) {
    ++stats_.captured_memory_fills;
    accumulator_.Append(fill);
}

void TavroPicaPresentationScheduler::Capture(TavroPicaDisplayTransferSubmission transfer) {
    ++stats_.captured_display_transfers;
    accumulator_.Append(transfer);
}

std::vector<TavroPicaVisualFrame> TavroPicaPresentationScheduler::FinishFrames(
    const TavroPicaDisplayTransferSubmission& transfer, std::span<const std::uint32_t> framebuffer_addresses,
    std::span<const TavroPicaViewportState> viewports) {
    std::vector<TavroPicaVisualFrame> frames = accumulator_.FinishFrames(transfer, framebuffer_addresses, viewports);
    stats_.completed_visual_frames += frames.size();
    // All frames but one count as superseded: three finished frames add three to the completed
    // count and two here. The test keeps the unsigned size() - 1 from wrapping on an empty list.
    if (!frames.empty()) stats_.superseded_visual_frames += frames.size() - 1;
    return frames;
}

std::optional<TavroPicaVisualFrame> TavroPicaPresentationScheduler::FinishFrame(
    const TavroPicaDisplayTransferSubmission& transfer) {
    std::optional<TavroPicaVisualFrame> frame = accumulator_.Finish(transfer);
    if (frame) ++stats_.completed_visual_frames;
    return frame;
}

// Viewing does not mark the work as done. Execute does that once the whole dependency flush has
// been submitted.
bool TavroPicaPresentationScheduler::ViewDependencyWork(TavroPicaVisualFrameViewSample& sample) const {
    return accumulator_.ViewDependencyWork(sample);
}

void TavroPicaPresentationScheduler::BeginPresentation(std::uint64_t host_frame) {
    // A repeated call for the same host frame keeps the executed ids, so the duplicate check spans
    // several Execute calls.
    if (host_frame_ == host_frame) return;
    host_frame_ = host_frame;
    // clear() keeps each set's buckets for the next host frame.
    for (auto& [target_namespace, ids] : executed_draws_) ids.clear();
}

// A failure can come after part of the work was submitted, and that part is not undone. Once
// Validate has passed, the draw ids stay recorded, so running the same draws again in this host
// frame and namespace is refused as a duplicate.
bool TavroPicaPresentationScheduler::Execute(PicaRenderBackend& backend, const TavroPicaVisualFrameViewSample& sample,
                                             std::uint64_t target_namespace, Kind kind, bool present,
                                             std::string* error) {
    const TimedScope execute_time(timings_, timings_.execute_seconds);
    if (!host_frame_) return Fail(error, "PICA presentation execution began without a host frame");
    // Fills alone do not make a dependency flush. The other kinds may have empty lists, because
    // they still have the closing transfer to run.
    if (sample.draws.empty() && sample.transfers.empty() && kind == Kind::DependencyFlush) {
        return Fail(error, "PICA presentation sample is incomplete");
    }
    if (!Validate(sample, target_namespace, error)) return false;

    stats_.selected_draws += sample.draws.size();
    // Publishing has to precede Prepare, which reads the draw references that Publish builds.
    if (!Publish(backend, sample, target_namespace, kind, error)) return false;
    // Dependency flushes and native lists go straight to submission.
    const bool prepares = kind == Kind::Current || kind == Kind::Interpolated || kind == Kind::Repeated;
    if (prepares && !Prepare(backend, sample, target_namespace, error)) return false;

    ++stats_.execution_lists;
    ++stats_.ExecutionLists(kind);
    stats_.interpolated_draws += sample.interpolated_draws;

    // Transfers follow the draw they name, fills precede theirs.
    bool closing_executed = false;
    // The spans shrink from the front as entries run, so an entry is submitted once. Both loops
    // stop at the first entry that is not due, which means the lists must be ordered by draw id:
    // an earlier id behind a later one would wait with it.
    std::span<const TavroPicaDisplayTransferSubmission> transfers = sample.transfers;
    std::span<const TavroPicaMemoryFillSubmission> fills = sample.fills;
    const auto execute_transfers_while = [&](auto due) {
        while (!transfers.empty() && due(transfers.front().after_draw_submission_id)) {
            if (!ExecuteTransfer(backend, transfers.front(), sample, target_namespace, kind, closing_executed, error)) {
                return false;
            }
            transfers = transfers.subspan(1);
        }
        return true;
    };
    const auto submit_fills_while = [&](auto due) {
        while (!fills.empty() && due(fills.front().before_draw_submission_id)) {
            if (!SubmitFill(backend, fills.front(), target_namespace, error)) return false;
            fills = fills.subspan(1);
        }
        return true;
    };
    // Take draws 10 and 12, transfers after 10 and 11, and a fill before 12. The order is draw 10,
    // transfer after 10, transfer after 11, fill, draw 12.
    for (const TavroPicaVisualDrawView& draw : sample.draws) {
        const std::uint64_t s = draw.plan->submission_id;
        // Catches transfers whose draw is not in this sample. They run before the next fill or
        // draw, which could otherwise overwrite what they copy.
        if (!execute_transfers_while([s](std::uint64_t after) { return after < s; })) return false;
        if (!submit_fills_while([s](std::uint64_t before) { return before <= s; })) return false;
        if (!SubmitDraw(backend, draw, target_namespace, error)) return false;
        if (!execute_transfers_while([s](std::uint64_t after) { return after == s; })) return false;
    }
    const auto always = [](std::uint64_t) { return true; };
    // Runs what is left after the last draw, or every fill and transfer when the sample has no
    // draws. Fills go first, so the remaining transfers come after them.
    if (!submit_fills_while(always) || !execute_transfers_while(always)) return false;

    if (kind == Kind::DependencyFlush) {
        if (present) return Fail(error, "PICA dependency flush cannot present a scanout");
        // Reached when every submission of the flush was accepted; after a failure the accumulator
        // is not told that the work is complete. The closing transfer is not run for a flush.
        accumulator_.CompleteDependencyWork();
        return true;
    }
    // The sample's transfer list may already contain the closing transfer. In that case its
    // snapshot exists and a second copy is skipped.
    if (closing_executed) {
        ++stats_.redundant_top_snapshot_copies_avoided;
    } else if (!ExecuteTransfer(backend, sample.closing_transfer, sample, target_namespace, kind, closing_executed,
                                error)) {
        return false;
    }
    if (!present) return true;
    const TimedScope present_time(timings_, timings_.present_transfer_seconds);
    // The closing transfer is submitted once more, this time to be shown, after its snapshot has
    // been made.
    return Present(backend, sample.closing_transfer, target_namespace, error);
}

// Checks the whole sample before recording anything, so a refused sample adds no ids to the
// namespace.
bool TavroPicaPresentationScheduler::Validate(const TavroPicaVisualFrameViewSample& sample,
                                              std::uint64_t target_namespace, std::string* error) {
    const TimedScope validation_time(timings_, timings_.validation_seconds);
    auto [executed, inserted] = executed_draws_.try_emplace(target_namespace);
    std::unordered_set<std::uint64_t>& namespace_ids = executed->second;
    if (inserted) namespace_ids.max_load_factor(1.0f);
    std::unordered_set<std::uint64_t> sample_ids;
    sample_ids.reserve(sample.draws.size());
    for (const TavroPicaVisualDrawView& draw : sample.draws) {
        // Ids 7, 8, 7 fail at the third draw, and a 7 executed earlier in this host frame fails at
        // the first. The same id in another namespace is accepted. A null plan is refused here
        // too, with the same message and counter, which lets the later steps dereference
        // draw.plan.
        if (draw.plan == nullptr || !sample_ids.insert(draw.plan->submission_id).second ||
            namespace_ids.contains(draw.plan->submission_id)) {
            ++stats_.duplicate_draw_attempts;
            return Fail(error, "PICA draw would execute more than once in one presentation");
        }
    }
    namespace_ids.insert(sample_ids.begin(), sample_ids.end());
    return true;
}

bool TavroPicaPresentationScheduler::Publish(PicaRenderBackend& backend, const TavroPicaVisualFrameViewSample& sample,
                                             std::uint64_t target_namespace, Kind kind, std::string* error) {
    // Clearing before the reserve avoids carrying old references into the new storage. The list is
    // a member so that its capacity serves later samples.
    if (draw_references_.capacity() < sample.draws.size()) {
        draw_references_.clear();
        draw_references_.reserve(sample.draws.size());
    }
    draw_references_.clear();
    for (const TavroPicaVisualDrawView& draw : sample.draws) {
        // Keeps the order of sample.draws, since Prepare pairs the two lists by index.
        draw_references_.push_back(MakeDrawReference(*draw.plan, target_namespace));
    }

    const TimedScope publication_time(timings_, timings_.composition_publication_seconds);
    // The last value is true for exactly the two kinds that Execute does not prepare.
    const Fast::Renderer3ds::PicaCompositionSequenceView sequence{
        kCompositionSequenceSchema, next_sequence_id_, draw_references_,
        kind == Kind::DependencyFlush || kind == Kind::Native};
    // Consumed before the call: a refused publication never hands its id out again.
    ++next_sequence_id_;
    // An increment that wraps to 0 moves on to 1, so 0 is not handed out after a wrap.
    if (next_sequence_id_ == 0) next_sequence_id_ = 1;
    if (!backend.PublishPicaCompositionSequence(sequence, error)) {
        ++stats_.composition_publication_failures;
        return false;
    }
    ++stats_.composition_sequences_published;
    stats_.composition_draw_references_published += draw_references_.size();
    return true;
}

bool TavroPicaPresentationScheduler::Prepare(PicaRenderBackend& backend, const TavroPicaVisualFrameViewSample& sample,
                                             std::uint64_t target_namespace, std::string* error) {
    const TimedScope preparation_time(timings_, timings_.draw_preparation_seconds);
    for (std::size_t i = 0; i < sample.draws.size(); ++i) {
        // The backend chooses draw by draw. One it declines is skipped here and still submitted by
        // Execute later.
        if (!backend.WantsPicaSequenceDrawPreparation(draw_references_[i])) continue;
        const TavroPicaVisualDrawView& draw = sample.draws[i];
        const TavroPicaVulkanDrawOverrides overrides = draw.Overrides();
        if (!PrepareTavroPicaVulkanSequenceDraw(backend, *draw.plan, error, target_namespace, &overrides)) {
            return false;
        }
        ++stats_.prepared_draws;
    }
    return true;
}

bool TavroPicaPresentationScheduler::ExecuteTransfer(PicaRenderBackend& backend,
                                                     const TavroPicaDisplayTransferSubmission& transfer,
                                                     const TavroPicaVisualFrameViewSample& sample,
                                                     std::uint64_t target_namespace, Kind kind,
                                                     bool& closing_executed, std::string* error) {
    const TimedScope transfer_time(timings_, timings_.snapshot_transfer_seconds);
    // Only a dependency flush reports a texture copy's completion to the guest.
    const bool raw_copy_completion =
        kind == Kind::DependencyFlush && transfer.texture_copy_bytes != 0 && transfer.signal_interrupt;
    if (!SubmitTavroPicaVulkanDisplayTransfer(backend, transfer, false, error, target_namespace, raw_copy_completion,
                                              kPresentationMode)) {
        return false;
    }
    // Recorded after the submission succeeded, so a failed transfer leaves the previous entry in
    // place.
    snapshots_[MakeSnapshotTarget(transfer, target_namespace)] = transfer.completion_id;
    ++stats_.display_snapshots_executed;
    // The flag is set and not cleared here, so one match anywhere in the list is enough for
    // Execute to skip the closing copy.
    if (SameTransfer(transfer, sample.closing_transfer)) closing_executed = true;
    return true;
}

bool TavroPicaPresentationScheduler::SubmitFill(PicaRenderBackend& backend, const TavroPicaMemoryFillSubmission& fill,
                                                std::uint64_t target_namespace, std::string* error) {
    const TimedScope fill_time(timings_, timings_.memory_fill_seconds);
    // Fills are counted once the submission has succeeded.
    if (!SubmitTavroPicaVulkanMemoryFill(backend, fill, error, target_namespace)) return false;
    ++stats_.memory_fills_executed;
    return true;
}

bool TavroPicaPresentationScheduler::SubmitDraw(PicaRenderBackend& backend, const TavroPicaVisualDrawView& draw,
                                                std::uint64_t target_namespace, std::string* error) {
    const TimedScope draw_time(timings_, timings_.draw_submission_seconds);
    // The submission receives a pointer to this local, so it has to live until the call returns.
    const TavroPicaVulkanDrawOverrides overrides = draw.Overrides();
    // Without timing no bridge record is passed, and the call differs in nothing else.
    if (!timings_.timing_enabled) {
        if (!SubmitTavroPicaVulkanDrawPlan(backend, *draw.plan, error, target_namespace, &overrides)) return false;
        ++stats_.executed_draws;
        return true;
    }
    // Added on every way out, like the scope timers.
    struct BridgeTotals {
        TavroPicaPresentationSchedulerTimings& timings;
        TavroPicaVulkanDrawBridgeTiming bridge;
        ~BridgeTotals() {
            timings.draw_uniform_packing_seconds += bridge.uniform_packing_seconds;
            timings.draw_view_construction_seconds += bridge.view_construction_seconds;
            timings.draw_backend_submission_seconds += bridge.backend_submission_seconds;
        }
    } totals{timings_, {}};
    if (!SubmitTavroPicaVulkanDrawPlan(backend, *draw.plan, error, target_namespace, &overrides, &totals.bridge)) {
        return false;
    }
    ++stats_.executed_draws;
    return true;
}

// Does not touch the snapshot record. Both callers make sure the transfer was executed first,
// Execute by running it and PresentExisting by asking HasSnapshot.
bool TavroPicaPresentationScheduler::Present(PicaRenderBackend& backend,
                                             const TavroPicaDisplayTransferSubmission& transfer,
                                             std::uint64_t target_namespace, std::string* error) {
    if (!SubmitTavroPicaVulkanDisplayTransfer(backend, transfer, true, error, target_namespace, false,
                                              kPresentationMode)) {
        return false;
    }
    ++stats_.presented_transfers;
    return true;
}

bool TavroPicaPresentationScheduler::HasSnapshot(const TavroPicaDisplayTransferSubmission& transfer,
                                                 std::uint64_t target_namespace) const {
    const auto found = snapshots_.find(MakeSnapshotTarget(transfer, target_namespace));
    // A target keeps its latest completion id. If transfers 5 and 6 wrote to the same address in
    // one namespace, 6 is found and 5 no longer is.
    return found != snapshots_.end() && found->second == transfer.completion_id;
}

// Needs no host frame and leaves the executed draw ids alone, so the same snapshot can be shown
// repeatedly.
bool TavroPicaPresentationScheduler::PresentExisting(PicaRenderBackend& backend,
                                                     const TavroPicaDisplayTransferSubmission& transfer,
                                                     std::uint64_t target_namespace, std::string* error) {
    const TimedScope present_time(timings_, timings_.present_existing_seconds);
    if (!HasSnapshot(transfer, target_namespace)) return Fail(error, "PICA display snapshot has not been executed");
    if (!Present(backend, transfer, target_namespace, error)) return false;
    ++stats_.reused_snapshots;
    return true;
}

TavroPicaSnapshotTarget TavroPicaPresentationScheduler::MakeSnapshotTarget(
    const TavroPicaDisplayTransferSubmission& transfer, std::uint64_t target_namespace) {
    return {target_namespace, transfer.output_physical_address};
}

void TavroPicaPresentationScheduler::SetTimingEnabled(bool enabled) {
    if (enabled == timings_.timing_enabled) return;
    // A change in either direction discards the totals, while setting the current value again
    // keeps them.
    timings_.ZeroTotals();
    timings_.timing_enabled = enabled;
}

// The sequence id counter and the run statistics carry on, so a reset does not restart the ids at
// their first value. The timing switch is kept as well.
void TavroPicaPresentationScheduler::Reset() {
    accumulator_ = TavroPicaVisualFrameAccumulator();
    host_frame_.reset();
    executed_draws_.clear();
    draw_references_ = {};
    snapshots_.clear();
    timings_.ZeroTotals();
    ++stats_.resets;
}

// Holds the accumulator's state and the snapshot records. The host frame, executed ids, counters
// and timings are not part of it.
TavroPicaPresentationSchedulerState TavroPicaPresentationScheduler::CaptureState() const {
    return {accumulator_.CaptureState(), snapshots_};
}

bool TavroPicaPresentationScheduler::RestoreState(TavroPicaPresentationSchedulerState state) {
    // The accumulator can refuse its state, so it goes first; on failure the snapshots, host frame
    // and executed ids are unchanged.
    if (!accumulator_.RestoreState(std::move(state.accumulator))) return false;
    snapshots_ = std::move(state.snapshots);
    // With the host frame cleared, Execute fails until BeginPresentation is called again.
    host_frame_.reset();
    executed_draws_.clear();
    return true;
}

}  // namespace TavroNativeGame
