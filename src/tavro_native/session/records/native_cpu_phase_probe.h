#pragma once

// The per-thread CPU phase ledger and the session's copy of it. This build never requests the
// ledger, so nothing fills it: the copy stays zero and the thread's read failures stay 0; the run
// summary still reports every phase.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace TavroNativeGame::CpuPhaseProbe {

enum class Phase : std::uint8_t {
    HostOther = 0,
    GuestScheduler,
    Aot,
    SvcOther,
    PicaFrontend,
    PicaQueue,
    PicaPlan,
    VertexCapture,
    TextureCapture,
    QueueLock,
    Dsp,
    AudioOutput,
    RendererStartExcluded,
    VisualPresentationExcluded,
    PresentExcluded,
    PacingExcluded,
};

inline constexpr std::size_t kPhaseCount = 16;
inline constexpr std::array<std::string_view, kPhaseCount> Names = {
    "host_other",      "guest_scheduler", "aot",
    "svc_other",       "pica_frontend",   "pica_queue",
    "pica_plan",       "vertex_capture",  "texture_capture",
    "queue_lock",      "dsp",             "audio_output",
    "renderer_start_excluded", "visual_presentation_excluded",
    "present_excluded",        "pacing_excluded",
};

struct PhaseRecord {
    double wallSeconds = 0.0;
    double userSeconds = 0.0;
    double kernelSeconds = 0.0;
    std::uint64_t threadCycles = 0;
    std::uint64_t intervals = 0;
};

struct ThreadLedger {
    bool active = false;
    Phase currentPhase = Phase::HostOther;
    std::array<PhaseRecord, kPhaseCount> phases{};
    std::uint64_t readFailures = 0;
    std::uint64_t lastSample = 0;
};

// The calling thread's ledger; it changes only while the ledger is requested.
inline thread_local ThreadLedger Thread{};

}  // namespace TavroNativeGame::CpuPhaseProbe

namespace TavroA32Window {

// The session's copy of the ledger, one record per phase in the order of the names.
struct NativeThreadCpuLedger {
    std::array<TavroNativeGame::CpuPhaseProbe::PhaseRecord, TavroNativeGame::CpuPhaseProbe::kPhaseCount> phases{};
};

}  // namespace TavroA32Window
