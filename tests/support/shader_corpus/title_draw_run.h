#pragma once

// A converted title run in process with the guest side of its PICA work, as the session wires it:
// the GSP service into the PICA front end and submission queue, the composition hooks into the
// composition tracker, the gameplay gate word into the composition marker, and every refresh's drain
// through the real plan builder. Fills, transfers and draw completions go back to the guest as
// interrupts at once; what is drawn goes to a presentation scheduler when one is given.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/session/host_frame_timing.h"
#include "tavro_native/session/native_pica_drain.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

namespace tavro_test {

class TitleDrawRun {
public:
    // Sees every draw the drain plans, before its plan is built.
    using DrawObserver = std::function<void(const TavroNativeGame::TavroPicaDrawSubmission&)>;

    // The title's module must be bound (BindElfTitleModule). Runs the guest to its first wait; throws
    // std::runtime_error naming the step that failed.
    TitleDrawRun(const std::filesystem::path& manifest, const std::filesystem::path& save_root,
                 DrawObserver observer);
    ~TitleDrawRun();
    TitleDrawRun(const TitleDrawRun&) = delete;
    TitleDrawRun& operator=(const TitleDrawRun&) = delete;

    // Plans, fills and transfers are captured into `scheduler` from the next refresh on (null: dropped).
    void PresentInto(TavroNativeGame::TavroPicaPresentationScheduler* scheduler) { scheduler_ = scheduler; }

    // One refresh: the OS-service steps, then the drain with the guest's run. Throws what they throw.
    void Refresh();
    // The display transfer handled last, taken.
    std::optional<TavroNativeGame::TavroPicaDisplayTransferSubmission> TakeLastTransfer();

    ElfTitleSession& Session() { return *session_; }
    std::uint64_t DrawsPlanned() const { return draws_planned_; }
    const TavroNativeGame::TavroPicaCompositionTrackerStats& CompositionStats() const { return tracker_.Stats(); }

private:
    static void ObserveBlockEntry(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                  tavro::recomp::a32::MemoryBus& bus, void* user);

    DrawObserver observer_;
    TavroNativeGame::TavroPicaPresentationScheduler* scheduler_ = nullptr;
    std::optional<TavroNativeGame::TavroPicaDisplayTransferSubmission> last_transfer_;
    TavroNativeGame::TavroNativePicaFrontend frontend_;
    TavroNativeGame::TavroNativePicaCompositionTracker tracker_;
    TavroNativeGame::TavroPicaCompositionDomain marker_ = TavroNativeGame::TavroPicaCompositionDomain::Unknown;
    std::unique_ptr<ElfTitleSession> session_;
    std::unique_ptr<TavroNativeGame::TavroNativePicaSubmissionQueue> queue_;

    std::vector<TavroNativeGame::TavroPicaDrawSubmission> pending_draws_;
    TavroA32Window::NativePicaDrainCounters counters_;
    std::uint64_t last_draw_submission_id_ = 0;
    std::uint64_t p3d_ = 0, ppf_ = 0, recorded_ = 0;
    ::HostFramePhaseTimes phase_times_;
    TavroNativeGame::TavroPicaSemanticTraceWriter trace_{std::filesystem::path{}};
    TavroNativeGame::TavroPicaRawDrawRecorder raw_draws_;
    TavroA32Window::NativePicaDrainPassFlags flags_;
    std::string error_text_;
    std::uint64_t draws_planned_ = 0;
};

}  // namespace tavro_test
