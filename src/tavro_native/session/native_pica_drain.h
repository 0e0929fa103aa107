#pragma once

// The PICA drain of a guest refresh: the guest's queued draws become plans that join the visual
// frame being gathered, fills and transfers are handled in their place among the draws, and every
// completion goes back to the guest as an interrupt. A pass that delivered an interrupt or flushed
// dependency work runs the guest again; a refresh has at most 64 passes.
//
// The pass loop reaches the session only through `NativePicaDrainServices`, so that it can be driven
// by a recording scheduler and guest in tests; the canvas and target-initialisation tests are pure
// functions of one draw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/session/host_frame_timing.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"

namespace TavroNativeGame {

struct TavroPicaVulkanDrawPlan;
class TavroPicaRawDrawRecorder;
class TavroPicaSemanticTraceWriter;

// One render target area on which the guest draws a frontend backdrop.
struct TopScreenFrontendCanvas {
    std::uint32_t colorAddress = 0;  // PICA physical
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float depthRange = 0.0f;
    float nearPlane = 0.0f;
    std::int16_t cornerX = 0;
    std::int16_t cornerY = 0;
    std::uint8_t zBuffering = 0;

    // The target and the viewport rectangle decide; depth values and z-buffering do not.
    friend bool operator==(const TopScreenFrontendCanvas& a, const TopScreenFrontendCanvas& b) {
        return a.colorAddress == b.colorAddress && a.cornerX == b.cornerX && a.cornerY == b.cornerY &&
               a.halfWidth == b.halfWidth && a.halfHeight == b.halfHeight;
    }
};

}  // namespace TavroNativeGame

namespace TavroA32Window {

inline constexpr std::uint32_t kMaxPicaDrainPasses = 64;

// The frontend backdrop textures of a pass, as PICA physical addresses; `suppress` is false, with no
// addresses, unless the top-screen frontend is presented natively.
struct FrontendBackdropTextures {
    bool suppress = false;
    std::array<std::optional<std::uint32_t>, 2> physical{};  // pause backdrop, version-choice backdrop
};

TavroNativeGame::TopScreenFrontendCanvas FrontendCanvasOf(const TavroNativeGame::TavroPicaDecodedDrawState& state);
// One of texture units 0 to 2 is enabled and reads a present backdrop address.
bool SamplesFrontendBackdrop(const TavroNativeGame::TavroPicaDecodedDrawState& state,
                             const FrontendBackdropTextures& backdrops);
// The distinct canvases of the draws that sample a backdrop, in draw order; draws without a colour
// target are left out. Empty unless `backdrops.suppress`.
void CollectFrontendCanvases(std::span<const TavroNativeGame::TavroPicaDrawSubmission> draws,
                             const FrontendBackdropTextures& backdrops,
                             std::vector<TavroNativeGame::TopScreenFrontendCanvas>& canvases);
// The frontend's target initialisation: an untextured, indexed four-vertex draw that copies its
// colour over all four channels and writes depth with the compare set to always.
bool IsFrontendTargetInitDraw(const TavroNativeGame::TavroPicaDrawSubmission& draw);

// Shared with the display-transfer and memory-fill handlers, which read `suppress` and set
// `signalled` when they deliver an interrupt. Reset at the start of every pass.
struct NativePicaDrainPassFlags {
    bool suppress = false;
    bool signalled = false;
};

// What one drain acts on. The interrupt counters are the session's, shared with the handlers and the
// renderer's PPF callback.
struct NativePicaDrainServices {
    TavroNativeGame::TavroNativePicaSubmissionQueue& queue;
    std::vector<TavroNativeGame::TavroPicaDrawSubmission>& pendingDraws;  // keeps its storage
    NativePicaDrainCounters& counters;
    std::uint64_t& lastDrawSubmissionId;
    std::uint64_t& p3dCompletions;
    std::uint64_t& ppfCompletions;
    std::uint64_t& completionsRecorded;
    HostFramePhaseTimes& phaseTimes;
    std::uint64_t hostFrameNumber = 0;
    std::uint32_t refreshCount = 0;
    TavroNativeGame::TavroPicaSemanticTraceWriter& trace;
    TavroNativeGame::TavroPicaRawDrawRecorder& rawDraws;
    NativePicaDrainPassFlags& flags;
    std::string& errorText;
    // Runs the guest until it waits and counts its seconds as guest time; throws for a fault.
    std::function<void()> runGuest;
    // True when dependency work was executed.
    std::function<bool()> flushDependencies;
    std::function<void()> publishSceneView;
    std::function<FrontendBackdropTextures()> backdrops;
    // Fills the default plan from the draw, consuming its resource snapshots.
    std::function<bool(TavroNativeGame::TavroPicaDrawSubmission&, TavroNativeGame::TavroPicaVulkanDrawPlan&,
                       std::string*)>
        buildPlan;
    std::function<void(TavroNativeGame::TavroPicaVulkanDrawPlan&&)> capturePlan;
    // Optional, in place of capturePlan: a default plan where a captured plan stays, for the draw to be
    // built into (a plan is over 9 kB: this spares building it elsewhere and moving it), and its end:
    // kept (true) or taken back (false: suppressed, or its build failed). Both or neither.
    std::function<TavroNativeGame::TavroPicaVulkanDrawPlan&()> openCapture;
    std::function<void(bool)> closeCapture;
    // Optional: room for this many more captured plans, asked once per pass before its draws.
    std::function<void(std::size_t)> reservePlans;
    std::function<void(const TavroNativeGame::TavroPicaMemoryFillSubmission&)> handleFill;
    std::function<void(const TavroNativeGame::TavroPicaDisplayTransferSubmission&)> handleTransfer;
    // False when the GSP relay queue refused the interrupt.
    std::function<bool(TavroNativeGame::TavroPicaInterruptId)> signalInterrupt;
    // Optional (extended diagnostics): each planned draw after its trace event, with whether it was
    // suppressed, samples a frontend backdrop texture, and initialises a frontend target.
    std::function<void(const TavroNativeGame::TavroPicaDrawSubmission&, const TavroNativeGame::TavroPicaVulkanDrawPlan&,
                       bool, bool, bool)>
        recordDrawDocument;
};

// The whole drain of a refresh: the dependency flush, the refresh's guest run, then the passes.
// Throws std::runtime_error with the drain's fixed messages; a return leaves the queue empty.
void RunNativePicaDrain(const NativePicaDrainServices& services);

}  // namespace TavroA32Window
