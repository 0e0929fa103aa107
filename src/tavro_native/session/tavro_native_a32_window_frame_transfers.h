#pragma once

// The display transfers and memory fills a refresh's PICA drain meets among its draws: each is
// traced, joins the visual frame being gathered, and raises its completion interrupt for the guest.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "tavro_native/host/gsp/gsp_service.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

namespace TavroNativeGame {
struct TavroPicaVisualFrame;
class NativeA32CtrHostServices;
class NativeA32Process;
class TavroPicaPhysicalMemoryView;
class TavroPicaSemanticTraceWriter;
}  // namespace TavroNativeGame

namespace TavroA32Window {

class NativeA32WindowSession;

// Whether a transfer writes the top screen's shown framebuffer (left or right eye); never while the
// top framebuffer is not valid.
bool SelectsTopScreenFramebuffer(
    const std::optional<std::pair<TavroNativeGame::NativeA32CtrFramebuffer, std::uint32_t>>& topFramebuffer,
    std::uint32_t outputAddress);

// Made once per drain pass. `suppress` is the pass's suppression flag; `signalled` is set when an
// interrupt reached the guest.
class NativeDisplayTransferHandler {
public:
    NativeDisplayTransferHandler(TavroNativeGame::NativeA32CtrHostServices& host,
                                 TavroNativeGame::TavroPicaSemanticTraceWriter& trace, NativeA32WindowSession& session,
                                 const bool& suppress, TavroNativeGame::TavroPicaPhysicalMemoryView& physicalMemory,
                                 TavroNativeGame::NativeA32Process& process, bool& signalled)
        : host_(host), trace_(trace), session_(session), suppress_(suppress), physicalMemory_(physicalMemory),
          process_(process), signalled_(signalled) {}

    // Throws "native PICA display transfer completion could not enter the GSP relay queue" after
    // the transfer was traced and captured.
    void operator()(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer) const;

private:
    TavroNativeGame::NativeA32CtrHostServices& host_;
    TavroNativeGame::TavroPicaSemanticTraceWriter& trace_;
    NativeA32WindowSession& session_;
    const bool& suppress_;
    // Read by the extended diagnostics of a transfer.
    TavroNativeGame::TavroPicaPhysicalMemoryView& physicalMemory_;
    TavroNativeGame::NativeA32Process& process_;
    bool& signalled_;
};

class NativeMemoryFillHandler {
public:
    NativeMemoryFillHandler(TavroNativeGame::TavroPicaSemanticTraceWriter& trace, NativeA32WindowSession& session,
                            TavroNativeGame::NativeA32CtrHostServices& host, TavroNativeGame::NativeA32Process& process,
                            bool& signalled)
        : trace_(trace), session_(session), host_(host), process_(process), signalled_(signalled) {}

    // Throws "native PICA memory fill completion could not enter the GSP relay queue" after the fill
    // was traced and captured, also for a completion without an interrupt.
    void operator()(const TavroNativeGame::TavroPicaMemoryFillSubmission& fill) const;

private:
    TavroNativeGame::TavroPicaSemanticTraceWriter& trace_;
    NativeA32WindowSession& session_;
    TavroNativeGame::NativeA32CtrHostServices& host_;
    TavroNativeGame::NativeA32Process& process_;
    bool& signalled_;
};

// The texture copies closed frames carry whose completion the guest still waits for: only a dependency
// flush reports one, and a frame's own presentation (or its discarding, when the renderer frame did not
// start) never does. Each gets its PPF through `signalPpf` now, with one line naming it, so no guest wait
// outlives its frame; its `signal_interrupt` is cleared. False from `signalPpf` throws "native PICA
// texture copy completion could not enter the GSP relay queue". Returns how many were completed.
// One such completion: the line naming the copy and `frameId`, then its PPF; throws as above.
void CompleteTextureCopyWithoutFlush(std::uint64_t frameId,
                                     const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                                     const std::function<bool()>& signalPpf);
std::uint64_t CompleteCarriedTextureCopies(std::span<TavroNativeGame::TavroPicaVisualFrame> frames,
                                           const std::function<bool()>& signalPpf);

}  // namespace TavroA32Window
