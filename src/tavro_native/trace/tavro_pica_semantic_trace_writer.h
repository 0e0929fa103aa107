#pragma once

// The PICA semantic trace of a run. This build writes no trace: without a path the writer stays
// inert, and a requested trace fails when its session begins rather than going missing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace TavroNativeGame {

struct TavroPicaDrawSubmission;
struct TavroPicaDisplayTransferSubmission;
struct TavroPicaMemoryFillSubmission;
struct TavroPicaVulkanDrawPlan;

class TavroPicaSemanticTraceWriter {
public:
    TavroPicaSemanticTraceWriter() = default;
    explicit TavroPicaSemanticTraceWriter(const std::filesystem::path& path) : path_(path) {}

    // Throws "PICA semantic trace is not available in this build" when a path was given.
    void BeginSession(std::string_view renderer, std::string_view timingMode, std::string_view uiProfile);
    // The record calls and Finish write nothing.
    void RecordDraw(std::uint64_t /*presentationFrame*/, std::uint32_t /*guestFrame*/,
                    const TavroPicaDrawSubmission& /*draw*/, const TavroPicaVulkanDrawPlan& /*plan*/,
                    bool /*suppressed*/, bool /*backdropTexture*/, bool /*targetInit*/) {}
    void RecordDisplayTransfer(std::uint64_t /*presentationFrame*/, std::uint32_t /*guestFrame*/,
                               const TavroPicaDisplayTransferSubmission& /*transfer*/, bool /*selectedForTop*/,
                               bool /*suppressionActive*/) {}
    void RecordMemoryFill(std::uint64_t /*presentationFrame*/, std::uint32_t /*guestFrame*/,
                          const TavroPicaMemoryFillSubmission& /*fill*/) {}
    void RecordFrameBoundary(std::uint64_t /*hostFrame*/, std::uint32_t /*refreshCount*/, bool /*refreshed*/) {}
    void RecordPresentationSelection(std::uint64_t /*presentationFrame*/, std::uint32_t /*guestFrame*/,
                                     bool /*lcdForceBlack*/, std::optional<std::uint32_t> /*topLeft*/,
                                     std::optional<std::uint32_t> /*topRight*/,
                                     const TavroPicaDisplayTransferSubmission* /*selected*/) {}
    void Finish() {}

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace TavroNativeGame
