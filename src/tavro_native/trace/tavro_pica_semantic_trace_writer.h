#pragma once

// The PICA semantic trace of a run: one compact JSON object per line. A writer built without a path
// opens nothing and every call on it returns at once, so callers never test whether tracing is on.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

struct TavroPicaDrawSubmission;
struct TavroPicaDisplayTransferSubmission;
struct TavroPicaMemoryFillSubmission;
struct TavroPicaVulkanDrawPlan;

class TavroPicaSemanticTraceWriter {
public:
    TavroPicaSemanticTraceWriter() = default;
    // Creates missing parent folders and truncates the file; throws
    // "could not open PICA semantic trace: <path>: <reason>" when it cannot be opened.
    explicit TavroPicaSemanticTraceWriter(const std::filesystem::path& path);
    // Finishes an unfinished trace, ignoring every error.
    ~TavroPicaSemanticTraceWriter();

    TavroPicaSemanticTraceWriter(const TavroPicaSemanticTraceWriter&) = delete;
    TavroPicaSemanticTraceWriter& operator=(const TavroPicaSemanticTraceWriter&) = delete;
    // The session re-creates its writer in place; the replaced one is finished first.
    TavroPicaSemanticTraceWriter(TavroPicaSemanticTraceWriter&& other) noexcept;
    TavroPicaSemanticTraceWriter& operator=(TavroPicaSemanticTraceWriter&& other) noexcept;

    // Writes "session_begin" once per writer.
    void BeginSession(std::string_view renderer, std::string_view timingMode, std::string_view uiProfile);
    // Writes "shader_source" and "draw" events for draws of presentation frames inside the draw window
    // ("TAVRO_PICA_TRACE_FIRST_FRAME" .. "TAVRO_PICA_TRACE_LAST_FRAME", read once per process).
    void RecordDraw(std::uint64_t presentationFrame, std::uint32_t guestFrame, const TavroPicaDrawSubmission& draw,
                    const TavroPicaVulkanDrawPlan& plan, bool suppressed, bool usesCommonBackground,
                    bool opaqueTargetInitialization);
    void RecordDisplayTransfer(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                               const TavroPicaDisplayTransferSubmission& transfer, bool selectedForTop,
                               bool suppressionActive);
    void RecordMemoryFill(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                          const TavroPicaMemoryFillSubmission& fill);
    void RecordFrameBoundary(std::uint64_t presentationFrame, std::uint32_t guestFrame, bool guestAdvanced);
    void RecordPresentationSelection(std::uint64_t presentationFrame, std::uint32_t guestFrame, bool lcdForceBlack,
                                     std::optional<std::uint32_t> topLeft, std::optional<std::uint32_t> topRight,
                                     const TavroPicaDisplayTransferSubmission* selected);
    // Writes "session_end" once and flushes; throws "failed to finish PICA semantic trace: <path>: <reason>".
    void Finish();

    bool Enabled() const { return stream_.is_open(); }
    const std::filesystem::path& OutputPath() const { return path_; }
    const std::filesystem::path& Path() const { return path_; }

    // Adds "format" and "event_id" and writes one line; after Finish only "session_end" passes.
    // Throws "failed to write PICA semantic trace: <path>: <reason>" when the stream fails.
    void WriteEvent(nlohmann::json event);

private:
    void FinishQuietly() noexcept;

    std::filesystem::path path_;
    std::ofstream stream_;
    std::uint64_t nextEventId_ = 1;
    bool sessionBegun_ = false;
    bool finished_ = false;
    std::unordered_set<std::uint64_t> writtenVertexSourceIds_;
    std::unordered_set<std::uint64_t> writtenFragmentSourceIds_;
};

}  // namespace TavroNativeGame
