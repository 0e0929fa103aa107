#pragma once

// The words of an FS error reply, the delivery rule of result codes, and the lines of the
// unserved-request report with its throttling. NativeA32CtrHostServices::FailFsRequest, defined beside
// them, answers every refused FS request with these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TavroNativeGame {

class NativeA32Memory;

// Kernel-level results go back in r0 with no reply; every other result is written as a reply.
bool FsResultGoesInR0(std::uint32_t result);

// The reply words for a failed request with this header on this session. False with
// "FS error reply has an unreadable mapped-buffer descriptor" when a file Read or Write's descriptor
// words cannot be read.
bool BuildFsErrorReply(const NativeA32Memory& memory, std::uint32_t command_buffer,
                       const std::optional<std::string>& session_type, std::uint32_t header, std::uint32_t result,
                       std::vector<std::uint32_t>* words, std::string* error);

// Writes all words or reports "FS reply command buffer is not writable" / "FS reply write failed".
bool WriteFsErrorReply(NativeA32Memory& memory, std::uint32_t command_buffer, const std::vector<std::uint32_t>& words,
                       std::string* error);

// Command-buffer word indices of the path that an FS-session request carries.
struct FsRequestPathWords {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t address = 0;
};
std::optional<FsRequestPathWords> FsRequestPathWordsFor(std::uint32_t header);

// The first eight unserved requests are reported, then every power of two.
bool ShouldReportUnservedFsRequest(std::uint64_t count);

struct FsUnservedReport {
    std::uint64_t count = 0;
    std::optional<std::string> session_type;
    std::uint32_t header = 0;
    std::uint32_t handle = 0;
    std::uint32_t pc = 0;
    std::uint32_t thread = 0;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t size = 0;
    std::uint32_t result = 0;
    std::string reason;
    std::string request;
};

// One "CORVANE_FS_REQUEST_UNSERVED count=..." line, newline included.
std::string FormatFsUnservedReport(const FsUnservedReport& report);

// "CORVANE_FS_REQUEST_SUMMARY unserved=<count>" and a newline.
std::string FormatFsRequestSummary(std::uint64_t unserved);

}  // namespace TavroNativeGame
