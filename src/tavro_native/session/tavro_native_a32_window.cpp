/*
 * Keeps a bounded trace of guest CPU state per block and writes it out as JSON lines, and
 * implements the small holder objects that undo a session's connections on destruction. The trace
 * lives in the projection state: RecordA32BlockTrace appends to it, and ScopedA32BlockTraceWriter
 * saves it either on request or from its destructor. The holders keep plain pointers, so what they
 * refer to must outlive them, which the session arranges through its member order.
 */
#include "tavro_native/session/tavro_native_a32_window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "fast/rendering/pica_render_backend.h"
#include "fast/window/fast3d_gui.h"
#include "platform/durable_replace.h"

namespace TavroA32Window {

namespace {

nlohmann::json RecordJson(const NativeWidescreenProjectionState::A32BlockTraceRecord& record) {
    nlohmann::json line = nlohmann::json::object();
    line["host_frame"] = record.hostFrame;
    line["pc"] = record.pc;
    line["memory_write_generation"] = record.memoryWriteGeneration;
    line["memory_write_fingerprint"] = record.memoryWriteFingerprint;
    line["fast_read_mismatch_count"] = record.fastReadMismatchCount;
    line["last_fast_read_mismatch_address"] = record.lastFastReadMismatchAddress;
    line["last_fast_read_mismatch_value"] = record.lastFastReadMismatchValue;
    line["last_checked_read_mismatch_value"] = record.lastCheckedReadMismatchValue;
    line["r"] = record.r;
    line["cpsr"] = record.cpsr;
    line["fpscr"] = record.fpscr;
    line["thread_pointer"] = record.threadPointer;
    line["vfp"] = record.vfp;
    line["exclusive_address"] = record.exclusiveAddress;
    line["exclusive_token"] = record.exclusiveToken;
    line["exclusive_size"] = record.exclusiveSize;
    line["exclusive_valid"] = record.exclusiveValid;
    return line;
}

}  // namespace

void RecordA32BlockTrace(NativeWidescreenProjectionState& state, std::uint32_t pc,
                         const tavro::recomp::a32::GuestState& guest) {
    ++state.blockTraceObserved;
    // Drops the oldest record, so the trace keeps the latest blocks. After capacity + 3 calls on
    // an empty trace, the header reports capacity records, capacity + 3 observed, and truncated.
    if (state.blockTrace.size() >= NativeWidescreenProjectionState::kBlockTraceCapacity) {
        state.blockTrace.pop_front();
        state.blockTraceTruncated = true;
    }
    NativeWidescreenProjectionState::A32BlockTraceRecord& record = state.blockTrace.emplace_back();
    record.hostFrame = state.hostFrame;
    record.pc = pc;
    // Without guest memory these fields keep the values of a newly made record, while the
    // registers are still captured.
    if (TavroNativeGame::NativeA32Memory* memory = state.memory) {
        record.memoryWriteGeneration = memory->WriteGeneration();
        record.memoryWriteFingerprint = memory->WriteTraceFingerprint();
        record.fastReadMismatchCount = memory->FastReadMismatchCount();
        record.lastFastReadMismatchAddress = memory->LastFastReadMismatchAddress();
        record.lastFastReadMismatchValue = memory->LastFastReadMismatchValue();
        record.lastCheckedReadMismatchValue = memory->LastCheckedReadMismatchValue();
    }
    std::copy(std::begin(guest.r), std::end(guest.r), record.r.begin());
    record.cpsr = guest.cpsr;
    record.fpscr = guest.fpscr;
    record.threadPointer = guest.thread_pointer;
    std::copy(std::begin(guest.vfp), std::end(guest.vfp), record.vfp.begin());
    record.exclusiveAddress = guest.exclusive_address;
    record.exclusiveToken = guest.exclusive_token;
    record.exclusiveSize = guest.exclusive_size;
    record.exclusiveValid = guest.exclusive_valid != 0;
}

void WriteA32BlockTrace(const std::filesystem::path& path, const NativeWidescreenProjectionState& state) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    nlohmann::json header = nlohmann::json::object();
    header["format"] = "tavro_a32_block_trace_v2";
    header["records"] = state.blockTrace.size();
    header["records_observed"] = state.blockTraceObserved;
    header["truncated"] = state.blockTraceTruncated;
    // A full trace is tens of megabytes: written a line at a time.
    const auto writeLines = [&](std::FILE* file) {
        // Takes the line by value so it can append the newline. A short write returns false, which
        // ends the output at that line.
        const auto put = [file](std::string line) {
            line += '\n';
            return std::fwrite(line.data(), 1, line.size(), file) == line.size();
        };
        if (!put(header.dump())) return false;
        for (const auto& record : state.blockTrace) {
            if (!put(RecordJson(record).dump())) return false;
        }
        return true;
    };
    tavro_platform::ReplacementFailure failure;
    if (tavro_platform::ReplaceFileWith(path, writeLines, &failure)) return;
    throw std::runtime_error(tavro_platform::DescribeReplacementFailure("A32 block trace", failure));
}

ScopedA32BlockTraceWriter::~ScopedA32BlockTraceWriter() {
    // An exception leaving a destructor would end the process, possibly while another failure is
    // already unwinding, so both handlers only print.
    try {
        Write();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tavro_native_game: failed to preserve A32 fault trace: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "tavro_native_game: failed to preserve A32 fault trace: unknown failure\n");
    }
}

void ScopedA32BlockTraceWriter::Configure(std::filesystem::path path, const NativeWidescreenProjectionState* state) {
    path_ = std::move(path);
    // The state is borrowed and read as late as the destructor. In the session it is declared
    // before the writer and so is destroyed after it.
    state_ = state;
    written_ = false;
}

void ScopedA32BlockTraceWriter::Write() {
    if (written_ || path_.empty() || state_ == nullptr) return;
    WriteA32BlockTrace(path_, *state_);
    // Set only after a successful write, so the destructor tries again when an explicit Write has
    // thrown.
    written_ = true;
}

// The observer is replaced by an empty one, so later guest writes no longer call into an object
// that is being destroyed.
CopyWriteObserverLifetime::~CopyWriteObserverLifetime() { memory_->SetWriteObserver({}); }

RenderCommandStreamModeLifetime::~RenderCommandStreamModeLifetime() {
    try {
        stream_->SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Inline);
    } catch (const std::exception& failure) {
        // A worker failure that nobody collected any more: the session is going away.
        std::fprintf(stderr, "tavro_native_game: presentation worker failed during tear-down: %s\n", failure.what());
    }
}

void RenderCommandStreamModeLifetime::Engage(TavroNativeGame::NativeRenderCommandStream& stream) {
    try {
        // The old stream is switched before the pointer changes, since afterwards the destructor
        // reaches only the new one.
        stream_->SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Inline);
    } catch (const std::exception&) {
        // The stream given up is left inline whatever its worker left behind.
    }
    stream_ = &stream;
}

PhysicalMemoryAccessLifetime::~PhysicalMemoryAccessLifetime() {
    backend_->SetPicaPhysicalMemoryAccess({}, {}, {}, {}, {});
}

// Engaging null empties the routing of the GUI still held, and does nothing if there is none.
RendererRoutingLifetime::~RendererRoutingLifetime() { Engage(nullptr); }

void RendererRoutingLifetime::Engage(Fast::Fast3dGui* gui) {
    if (gui_ != nullptr) gui_->SetRendererRouting({});
    gui_ = gui;
}

// The launch record is held by reference and must outlive the session. The stream is declared
// before its mode holder, so it exists when the holder takes its address and is still alive when
// the holder's destructor switches it to inline.
NativeA32WindowSession::NativeA32WindowSession(const TavroNativeGameLaunch& launchRecord)
    : launch(launchRecord),
      temporalLedger(4096),
      visualCadence(0),
      renderCommands(TavroNativeGame::NativeRenderCommandStream::Mode::Inline, 1),
      renderCommandsModeLifetime(renderCommands) {}

NativeA32WindowSession::~NativeA32WindowSession() = default;

}  // namespace TavroA32Window
