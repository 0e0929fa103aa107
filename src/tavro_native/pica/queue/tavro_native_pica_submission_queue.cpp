/*
 * Collects draws and register writes under one mutex and hands pending work out as whole vectors.
 * A draw is appended first, then decoded and given its resource snapshots in place, and it is
 * removed again if a step fails. Only a draw that passes every step uses up its number, marks its
 * colour target as known and releases restored transfers waiting for that target.
 */
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

#include <chrono>
#include <utility>

namespace TavroNativeGame {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t ElapsedNanoseconds(Clock::time_point since) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

// Times a step only when profiling; the clock is never read otherwise.
class StepTimer {
public:
    explicit StepTimer(bool enabled) : enabled(enabled) {
        if (enabled) start = Clock::now();
    }
    // Charges the time since the previous call and restarts, so consecutive steps split the time
    // without overlap.
    void AddTo(std::uint64_t& counter) {
        if (!enabled) return;
        counter += ElapsedNanoseconds(start);
        start = Clock::now();
    }

private:
    bool enabled;
    Clock::time_point start{};
};

}  // namespace

TavroNativePicaSubmissionQueue::TavroNativePicaSubmissionQueue(TavroPicaPhysicalMemoryView view,
                                                               bool defer_gpu_backed_display_transfers)
    : view(std::move(view)), defer_gpu_backed_display_transfers(defer_gpu_backed_display_transfers) {}

TavroNativePicaSubmissionQueue::~TavroNativePicaSubmissionQueue() = default;

void TavroNativePicaSubmissionQueue::SetRuntimeProfilingEnabled(bool enabled) {
    std::lock_guard lock(mutex);
    runtime_profiling_enabled = enabled;
}

TavroPicaSubmissionRuntimeProfile TavroNativePicaSubmissionQueue::RuntimeProfile() const {
    std::lock_guard lock(mutex);
    return runtime_profile;
}

// At the limit the oldest write makes room for the new one, so this always succeeds and never sets
// an error.
bool TavroNativePicaSubmissionQueue::SubmitHardwareRegisterWrite(const TavroPicaHardwareRegisterWrite& write,
                                                                 std::string*) {
    std::lock_guard lock(mutex);
    if (pending_hardware_register_writes.size() >= kHardwareRegisterWriteLimit) {
        pending_hardware_register_writes.pop_front();
    }
    pending_hardware_register_writes.push_back(write);
    return true;
}

bool TavroNativePicaSubmissionQueue::SubmitDrawPacket(const TavroPicaDrawPacket& packet, std::string* error) {
    std::lock_guard lock(mutex);
    const bool profiling = runtime_profiling_enabled;
    const Clock::time_point start = profiling ? Clock::now() : Clock::time_point{};
    StepTimer timer(profiling);
    if (profiling) ++runtime_profile.draw_calls;

    // Builds the submission inside the list, so the large record is not copied a second time. The
    // reference holds only while nothing else is added to pending_draws.
    TavroPicaDrawSubmission& submission = pending_draws.emplace_back(next_submission_id, packet);
    timer.AddTo(runtime_profile.packet_copy_seconds);

    // Undoes the append. The number has not been advanced yet, so if draw 7 fails, the next draw
    // is 7 again. Profile counters already raised keep their values.
    const auto fail = [&] {
        pending_draws.pop_back();
        return false;
    };
    if (!DecodeTavroPicaDrawState(packet, submission.draw_state, error)) return fail();
    timer.AddTo(runtime_profile.decode_seconds);
    if (!CaptureGeometryResources(submission, error)) return fail();
    timer.AddTo(runtime_profile.vertex_capture_seconds);
    if (!CaptureTextureResources(submission, error)) return fail();
    timer.AddTo(runtime_profile.texture_capture_seconds);
    if (profiling) {
        for (const TavroPicaResourceSnapshot& resource : submission.resources) {
            const std::uint64_t bytes = resource.Bytes().size();
            switch (resource.kind) {
            case TavroPicaResourceKind::IndexBuffer: runtime_profile.index_bytes += bytes; break;
            case TavroPicaResourceKind::VertexLoader: runtime_profile.vertex_bytes += bytes; break;
            case TavroPicaResourceKind::Texture: runtime_profile.texture_bytes += bytes; break;
            }
        }
    }

    const std::uint64_t submission_id = next_submission_id++;
    const std::uint32_t color_address = submission.draw_state.color_physical_address;
    // Done only after all captures have succeeded, so a failed draw never makes its target known.
    // A new draw also lifts an earlier invalidation of the same address.
    known_color_render_targets.insert(color_address);
    invalidated_color_render_targets.erase(color_address);
    ReleaseTransfersAwaitingTarget(color_address, submission_id);
    // Includes the byte tally above, because the timer last restarted after the texture capture.
    timer.AddTo(runtime_profile.enqueue_seconds);
    if (profiling) runtime_profile.total_seconds += ElapsedNanoseconds(start);
    return true;
}

// Runs with the mutex already held by SubmitDrawPacket, so it must not lock again. Matching
// transfers are stamped with the new draw's number and become pending; the others keep their order
// in the waiting list.
void TavroNativePicaSubmissionQueue::ReleaseTransfersAwaitingTarget(std::uint32_t color_address,
                                                                    std::uint64_t submission_id) {
    std::vector<TavroPicaDisplayTransferSubmission> still_waiting;
    for (TavroPicaDisplayTransferSubmission& transfer : restored_display_transfers_awaiting_target) {
        if (transfer.input_physical_address == color_address) {
            transfer.after_draw_submission_id = submission_id;
            pending_display_transfers.push_back(transfer);
        } else {
            still_waiting.push_back(transfer);
        }
    }
    restored_display_transfers_awaiting_target = std::move(still_waiting);
}

// Submissions left in the caller's vector are destroyed here, while the mutex is held.
void TavroNativePicaSubmissionQueue::TakePendingDraws(std::vector<TavroPicaDrawSubmission>& out) {
    std::lock_guard lock(mutex);
    out.clear();
    out.swap(pending_draws);
}

std::vector<TavroPicaDrawSubmission> TavroNativePicaSubmissionQueue::TakePendingDraws() {
    std::lock_guard lock(mutex);
    return std::exchange(pending_draws, {});
}

std::vector<TavroPicaCompletionSubmission> TavroNativePicaSubmissionQueue::TakePendingCompletions() {
    std::lock_guard lock(mutex);
    return std::exchange(pending_completions, {});
}

std::vector<TavroPicaDisplayTransferSubmission> TavroNativePicaSubmissionQueue::TakePendingDisplayTransfers() {
    std::lock_guard lock(mutex);
    return std::exchange(pending_display_transfers, {});
}

std::vector<TavroPicaMemoryFillSubmission> TavroNativePicaSubmissionQueue::TakePendingMemoryFills() {
    std::lock_guard lock(mutex);
    return std::exchange(pending_memory_fills, {});
}

// One lock covers all four lists. With four separate takes another thread could submit in between,
// and related work would be split over two rounds.
TavroPicaSubmissionBatch TavroNativePicaSubmissionQueue::TakePendingBatch() {
    std::lock_guard lock(mutex);
    return TavroPicaSubmissionBatch{std::exchange(pending_draws, {}), std::exchange(pending_completions, {}),
                                    std::exchange(pending_display_transfers, {}),
                                    std::exchange(pending_memory_fills, {})};
}

// Looks at the four pending lists only. Restored transfers awaiting a target and stored register
// writes do not count as pending work.
bool TavroNativePicaSubmissionQueue::IsQuiescent() const {
    std::lock_guard lock(mutex);
    return pending_draws.empty() && pending_completions.empty() && pending_display_transfers.empty() &&
           pending_memory_fills.empty();
}

}  // namespace TavroNativeGame
