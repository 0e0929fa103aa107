/*
 * Writes the PICA semantic trace as one JSON object per line, for a writer that owns its output
 * stream from construction to destruction. The record methods build an event and pass it to
 * WriteEvent, which stamps it with a format name and a running number and appends it to the file.
 * Draws are also filtered by a frame window, and shader texts go out once per writer, ahead of the
 * first draw that refers to them. Frame boundaries flush the stream, and Finish closes the
 * sequence with a last event. Stream failures surface as exceptions, except in the destructor and
 * in move assignment, which swallow them.
 */
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

#include <cerrno>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/trace/tavro_pica_trace_draw_json.h"
#include "tavro_native/trace/tavro_pica_trace_draw_window.h"

namespace TavroNativeGame {

namespace {

// "<what> <path>: <reason>", from the errno of the stream operation that just failed.
[[noreturn]] void FailTrace(const char* what, const std::filesystem::path& path) {
    // Reads errno as it stands, so nothing that could change it may come between the failed stream
    // operation and this call. Callers set errno to 0 before the operation, or an older, unrelated
    // error could be reported as the reason.
    throw std::runtime_error(tavro_platform::DescribeWriteFailure(what, path, errno));
}

// Stamped on each written line, so a single line taken out of the file still names its format.
constexpr const char* kFormat = "tavro_pica_semantic_trace_v1";

// Keeps an absent value apart from a zero: an empty optional becomes null, while 0 stays the
// number 0.
nlohmann::json OptionalNumber(const std::optional<std::uint32_t>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Both ends are inclusive. The defaults run from 0 to 2^64 - 1, so without the variables every
// frame is selected.
struct DrawWindow {
    std::uint64_t first = 0;
    std::uint64_t last = ~std::uint64_t{0};
};

// Each end is read on its own, so one variable may be set without the other. Text that does not
// parse, such as "12x", leaves that end at its default.
DrawWindow ReadDrawWindow() {
    DrawWindow window;
    if (auto first = ParseTavroPicaTraceFrameText(std::getenv("TAVRO_PICA_TRACE_FIRST_FRAME"))) window.first = *first;
    if (auto last = ParseTavroPicaTraceFrameText(std::getenv("TAVRO_PICA_TRACE_LAST_FRAME"))) window.last = *last;
    return window;
}

// Read once per process, on the first draw that reaches an open writer.
bool SelectedDrawFrame(std::uint64_t presentationFrame) {
    // A function-local static, so later changes to the environment have no effect, even for a
    // second writer. With 10 and 12 set, frames 10, 11 and 12 pass; with first above last, no
    // frame does.
    static const DrawWindow window = ReadDrawWindow();
    return window.first <= presentationFrame && presentationFrame <= window.last;
}

// Hashes the exact bytes of the text, so a change in white space alone is hashed as a different
// source.
std::uint64_t SourceId(const std::string& text) {
    return HashTavroPicaCanonicalBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

// Failure to create the parent folders throws from create_directories itself, with that function's
// message and not the one from FailTrace.
TavroPicaSemanticTraceWriter::TavroPicaSemanticTraceWriter(const std::filesystem::path& path) : path_(path) {
    if (path_.empty()) return;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
    errno = 0;
    // Binary mode keeps the line end a single '\n' on Windows too.
    stream_.open(path_, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream_.is_open()) FailTrace("could not open PICA semantic trace:", path_);
}

TavroPicaSemanticTraceWriter::~TavroPicaSemanticTraceWriter() {
    FinishQuietly();
}

// The new writer carries on the same file: numbering continues and sources already written are not
// written again. The moved-from stream is no longer open, so the other writer's destructor adds no
// "session_end".
TavroPicaSemanticTraceWriter::TavroPicaSemanticTraceWriter(TavroPicaSemanticTraceWriter&& other) noexcept
    : path_(std::move(other.path_)),
      stream_(std::move(other.stream_)),
      nextEventId_(other.nextEventId_),
      sessionBegun_(other.sessionBegun_),
      finished_(other.finished_),
      writtenVertexSourceIds_(std::move(other.writtenVertexSourceIds_)),
      writtenFragmentSourceIds_(std::move(other.writtenFragmentSourceIds_)) {
    other.path_.clear();
    other.nextEventId_ = 1;
    other.sessionBegun_ = false;
    other.finished_ = false;
}

TavroPicaSemanticTraceWriter& TavroPicaSemanticTraceWriter::operator=(TavroPicaSemanticTraceWriter&& other) noexcept {
    // Without this test, self-assignment would finish the trace and then reset the writer's own
    // state.
    if (this == &other) return *this;
    // Has to run before the stream is replaced, because move-assigning the stream closes the
    // current file and "session_end" could no longer reach it.
    FinishQuietly();
    stream_ = std::move(other.stream_);
    path_ = std::move(other.path_);
    nextEventId_ = other.nextEventId_;
    sessionBegun_ = other.sessionBegun_;
    finished_ = other.finished_;
    writtenVertexSourceIds_ = std::move(other.writtenVertexSourceIds_);
    writtenFragmentSourceIds_ = std::move(other.writtenFragmentSourceIds_);
    other.path_.clear();
    other.nextEventId_ = 1;
    other.sessionBegun_ = false;
    other.finished_ = false;
    other.writtenVertexSourceIds_.clear();
    other.writtenFragmentSourceIds_.clear();
    return *this;
}

// Lets the destructor and the noexcept move assignment end a trace without an exception escaping,
// which would terminate the process.
void TavroPicaSemanticTraceWriter::FinishQuietly() noexcept {
    try {
        Finish();
    } catch (...) {
        // The run is already ending on another error, or ends without its last line.
    }
}

// The order is up to the caller: events recorded before this call are written all the same and
// come ahead of "session_begin" in the file.
void TavroPicaSemanticTraceWriter::BeginSession(std::string_view renderer, std::string_view timingMode,
                                                std::string_view uiProfile) {
    if (!stream_.is_open() || sessionBegun_) return;
    // Set before writing so a failed write is not retried.
    sessionBegun_ = true;
    nlohmann::json event;
    event["event"] = "session_begin";
    event["descriptor_schema_version"] = 3;
    event["renderer"] = std::string(renderer);
    event["gameplay_timing"] = std::string(timingMode);
    event["ui_profile"] = std::string(uiProfile);
    WriteEvent(std::move(event));
}

void TavroPicaSemanticTraceWriter::RecordDraw(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                                              const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan,
                                              bool suppressed, bool usesCommonBackground,
                                              bool opaqueTargetInitialization) {
    // The window is tested before any source is marked as written, so a text first met in a
    // skipped frame is still written with the first selected draw that uses it.
    if (!stream_.is_open() || !SelectedDrawFrame(presentationFrame)) return;
    // Analysed anew from the packet; the plan's stored feature set is not what the trace reports.
    const TavroPicaFragmentFeatureSet features = AnalyzeTavroPicaFragmentFeatures(draw.packet, plan.draw_state);
    const std::uint64_t vertexSourceId = SourceId(plan.VertexSource());
    const std::uint64_t fragmentSourceId = SourceId(plan.FragmentSource());
    // insert reports true just for a new id. If draw A brings a new vertex and a new fragment
    // text, it writes three lines; if draw B shares the vertex text but has a new fragment text,
    // it writes two.
    if (writtenVertexSourceIds_.insert(vertexSourceId).second) {
        WriteEvent(TavroPicaTraceVertexSourceJson(draw, plan, vertexSourceId));
    }
    // The stages keep separate sets, so an id known as a vertex source does not hold back a
    // fragment source with the same id.
    if (writtenFragmentSourceIds_.insert(fragmentSourceId).second) {
        WriteEvent(TavroPicaTraceFragmentSourceJson(plan, fragmentSourceId));
    }
    // The braces fill TavroPicaTraceDrawRouting by position. All three are bool, so swapping two
    // would compile and mislabel the draw.
    WriteEvent(TavroPicaTraceDrawJson(presentationFrame, guestFrame, draw, plan, features, vertexSourceId,
                                      fragmentSourceId, {suppressed, usesCommonBackground, opaqueTargetInitialization}));
}

// Not limited by the draw window: fills are recorded for all frames while the writer is open, as
// are transfers, selections and frame boundaries.
void TavroPicaSemanticTraceWriter::RecordMemoryFill(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                                                    const TavroPicaMemoryFillSubmission& fill) {
    if (!stream_.is_open()) return;
    nlohmann::json event;
    event["event"] = "memory_fill";
    event["presentation_frame"] = presentationFrame;
    event["guest_frame"] = guestFrame;
    event["before_draw_submission_id"] = fill.before_draw_submission_id;
    event["completion_id"] = fill.completion_id;
    event["control"] = fill.control;
    event["start_physical_address"] = fill.start_physical_address;
    event["end_physical_address"] = fill.end_physical_address;
    event["value"] = fill.value;
    // Written as a number when present; null marks a fill without an interrupt value.
    event["interrupt"] = fill.interrupt ? nlohmann::json(static_cast<std::uint8_t>(*fill.interrupt))
                                        : nlohmann::json(nullptr);
    WriteEvent(std::move(event));
}

void TavroPicaSemanticTraceWriter::RecordDisplayTransfer(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                                                         const TavroPicaDisplayTransferSubmission& transfer,
                                                         bool selectedForTop, bool suppressionActive) {
    if (!stream_.is_open()) return;
    nlohmann::json event;
    event["event"] = "display_transfer";
    event["presentation_frame"] = presentationFrame;
    event["guest_frame"] = guestFrame;
    event["after_draw_submission_id"] = transfer.after_draw_submission_id;
    event["completion_id"] = transfer.completion_id;
    event["flags"] = transfer.flags;
    event["input_address"] = transfer.input_address;
    event["input_physical_address"] = transfer.input_physical_address;
    event["input_size"] = transfer.input_size;
    event["output_address"] = transfer.output_address;
    event["output_physical_address"] = transfer.output_physical_address;
    event["output_size"] = transfer.output_size;
    event["signal_interrupt"] = transfer.signal_interrupt;
    event["texture_copy_bytes"] = transfer.texture_copy_bytes;
    // Holds the state at submission. The transfer finally shown is named by
    // "presentation_selection", whose selected_transfer_completion_id can be matched with the
    // completion_id here.
    event["selected_for_top_at_submission"] = selectedForTop;
    event["topscreen_backdrop_suppression_active"] = suppressionActive;
    WriteEvent(std::move(event));
}

// A null selected pointer means that no transfer was chosen. The four selected_transfer keys are
// then still written, with null values, so the event has the same keys either way.
void TavroPicaSemanticTraceWriter::RecordPresentationSelection(std::uint64_t presentationFrame,
                                                               std::uint32_t guestFrame, bool lcdForceBlack,
                                                               std::optional<std::uint32_t> topLeft,
                                                               std::optional<std::uint32_t> topRight,
                                                               const TavroPicaDisplayTransferSubmission* selected) {
    if (!stream_.is_open()) return;
    nlohmann::json event;
    event["event"] = "presentation_selection";
    event["presentation_frame"] = presentationFrame;
    event["guest_frame"] = guestFrame;
    event["lcd_force_black"] = lcdForceBlack;
    event["top_address_left"] = OptionalNumber(topLeft);
    event["top_address_right"] = OptionalNumber(topRight);
    event["selected_transfer_completion_id"] =
        selected ? nlohmann::json(selected->completion_id) : nlohmann::json(nullptr);
    event["selected_transfer_flags"] = selected ? nlohmann::json(selected->flags) : nlohmann::json(nullptr);
    event["selected_transfer_input_address"] =
        selected ? nlohmann::json(selected->input_address) : nlohmann::json(nullptr);
    event["selected_transfer_output_address"] =
        selected ? nlohmann::json(selected->output_address) : nlohmann::json(nullptr);
    WriteEvent(std::move(event));
}

void TavroPicaSemanticTraceWriter::RecordFrameBoundary(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                                                       bool guestAdvanced) {
    if (!stream_.is_open()) return;
    nlohmann::json event;
    event["event"] = "frame_boundary";
    event["presentation_frame"] = presentationFrame;
    event["guest_frame"] = guestFrame;
    event["guest_advanced"] = guestAdvanced;
    WriteEvent(std::move(event));
    // After Finish, WriteEvent has dropped the event, so there is nothing new to flush.
    if (finished_) return;
    // Once per host frame, so a run that dies keeps its completed frames.
    errno = 0;
    stream_.flush();
    if (!stream_) FailTrace("failed to write PICA semantic trace:", path_);
}

// The stream stays open afterwards, so Enabled still returns true; finished_ is what stops further
// events.
void TavroPicaSemanticTraceWriter::Finish() {
    if (!stream_.is_open() || finished_) return;
    // Set before writing, so that if the write throws, the destructor does not try a second time.
    // WriteEvent lets "session_end" through despite the flag.
    finished_ = true;
    nlohmann::json event;
    event["event"] = "session_end";
    WriteEvent(std::move(event));
    errno = 0;
    stream_.flush();
    if (!stream_) FailTrace("failed to finish PICA semantic trace:", path_);
}

// Takes the event by value because it adds its own two keys, replacing values the caller may have
// put under them.
void TavroPicaSemanticTraceWriter::WriteEvent(nlohmann::json event) {
    if (!stream_.is_open()) return;
    if (finished_) {
        // An event without a string under "event" is dropped here too.
        const auto found = event.find("event");
        const bool sessionEnd = found != event.end() && found->is_string() && *found == "session_end";
        if (!sessionEnd) return;
    }
    event["format"] = kFormat;
    // Numbers start at 1 and follow file order. Events dropped above use up no number, so dropping
    // them leaves no gap.
    event["event_id"] = nextEventId_;
    ++nextEventId_;
    // dump without an indent gives a single line and escapes line breaks inside strings, so a
    // whole shader text still fits the one-object-per-line format.
    const std::string line = event.dump();
    errno = 0;
    stream_.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream_.put('\n');
    // One test covers both calls above, since a failed stream stays failed. The data may still sit
    // in the stream's buffer, so a full disk may show up only at a later flush.
    if (!stream_) FailTrace("failed to write PICA semantic trace:", path_);
}

}  // namespace TavroNativeGame
