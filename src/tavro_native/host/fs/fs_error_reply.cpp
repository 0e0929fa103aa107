/*
 * Answers FS requests that could not be served, so that the guest receives an error code and can
 * carry on. FailFsRequest drives the rest: it gathers details of the request, counts it, prints a
 * throttled report to stderr, records the event and then delivers the result. Delivery is either
 * through r0 alone or as reply words that are built first and written second. The details have to
 * be gathered before delivery, which overwrites r0 and usually the command buffer they come from.
 * The running count lives in the runtime profile and also feeds the summary line.
 */
#include "tavro_native/host/fs/fs_error_reply.h"

#include <algorithm>
#include <cstdio>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs/fs_path.h"
#include "tavro_native/host/host_failure.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
// FileRequest uses these three for a closed file, an invalid handle and a malformed request. Its
// other codes, such as 0xD9604400, travel in a reply.
bool FsResultGoesInR0(std::uint32_t result) {
    return result == 0xC920181Au || result == 0xD8E007F7u || result == 0xD9001830u;
}

bool BuildFsErrorReply(const NativeA32Memory& memory, std::uint32_t command_buffer,
                       const std::optional<std::string>& session_type, std::uint32_t header, std::uint32_t result,
                       std::vector<std::uint32_t>* words, std::string* error) {
    // The session kind must be known before the header can be interpreted, as command numbers
    // repeat between kinds: 0x0802 with 0x00C2 is a file read, while 0x0802 with 0x01C2 is a path
    // request on the FS session.
    const bool file_session = session_type && session_type->rfind("client_session:file:", 0) == 0;
    auto descriptor_words = [&](std::uint32_t first, std::uint32_t* a, std::uint32_t* b) {
        return ReadCommandWord(memory, command_buffer, first, a) &&
               ReadCommandWord(memory, command_buffer, first + 1, b);
    };
    if (file_session && (header == 0x080200C2u || header == 0x08030102u)) {
        std::uint32_t descriptor = 0;
        std::uint32_t address = 0;
        // Read has its descriptor in word 4 and Write, with one more plain word, in word 5. Both
        // are echoed after a byte count of zero, in the same layout as a successful reply.
        if (!descriptor_words(header == 0x080200C2u ? 4 : 5, &descriptor, &address)) {
            return FailWith(error, "FS error reply has an unreadable mapped-buffer descriptor");
        }
        *words = {header == 0x080200C2u ? 0x08020082u : 0x08030082u, result, 0, descriptor, address};
    } else if (file_session && header == 0x08040000u) {
        *words = {0x080400C0u, result, 0, 0};
    } else if (!file_session && (header == 0x080201C2u || header == 0x08030204u)) {
        *words = {(header & 0xFFFF0000u) | 0x42u, result, 0x10u, 0};
    } else if (!file_session && header == 0x080C00C2u) {
        *words = {0x080C00C0u, result, 0, 0};
    } else {
        *words = {(header & 0xFFFF0000u) | 0x40u, result};
    }
    return true;
}

bool WriteFsErrorReply(NativeA32Memory& memory, std::uint32_t command_buffer, const std::vector<std::uint32_t>& words,
                       std::string* error) {
    // The whole span is checked up front, so an unwritable buffer is reported before any word of
    // the reply goes out.
    if (!memory.IsWritable(command_buffer, 4ull * words.size())) {
        return FailWith(error, "FS reply command buffer is not writable");
    }
    if (!WriteReplyWords(memory, command_buffer, words)) {
        return FailWith(error, "FS reply write failed");
    }
    return true;
}

// Each entry lists the word numbers of path type, path size and path address. For 0x080201C2 these
// are words 4, 5 and 9. Headers without an entry yield nothing, and the report falls back on the
// handle's path.
std::optional<FsRequestPathWords> FsRequestPathWordsFor(std::uint32_t header) {
    switch (header) {
        case 0x080201C2u: return FsRequestPathWords{4, 5, 9};
        case 0x08030204u: return FsRequestPathWords{5, 6, 12};
        case 0x08040142u: return FsRequestPathWords{4, 5, 7};
        case 0x08080202u: return FsRequestPathWords{4, 5, 10};
        case 0x080C00C2u: return FsRequestPathWords{2, 3, 5};
        default: return std::nullopt;
    }
}

bool ShouldReportUnservedFsRequest(std::uint64_t count) {
    // A power of two shares no bits with the number below it: 16 & 15 is 0, so 16 is reported,
    // while 12 & 11 is 8, so 12 is not. Zero would pass both tests and is excluded first.
    return count != 0 && (count <= 8 || (count & (count - 1)) == 0);
}

// Fields are separated by spaces. Path and request are quoted, but the reason is written bare, so
// reasons should stay single hyphenated words.
std::string FormatFsUnservedReport(const FsUnservedReport& report) {
    std::string line = "CORVANE_FS_REQUEST_UNSERVED count=" + std::to_string(report.count);
    line += " session=" + (report.session_type ? *report.session_type : std::string("invalid"));
    line += " header=0x" + LowerHex(report.header);
    line += " handle=0x" + LowerHex(report.handle);
    line += " pc=0x" + LowerHex(report.pc);
    line += " thread=" + std::to_string(report.thread);
    line += " path=" + QuoteReportText(report.path);
    line += " offset=" + std::to_string(report.offset);
    line += " length=" + std::to_string(report.length);
    line += " size=" + std::to_string(report.size);
    line += " result=0x" + LowerHex(report.result);
    line += " reason=" + report.reason;
    line += " request=" + QuoteReportText(report.request);
    line += "\n";
    return line;
}

std::string FormatFsRequestSummary(std::uint64_t unserved) {
    // The text takes 36 characters, and the largest 64-bit count adds 20 digits, so with newline
    // and terminator 58 bytes are needed.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "CORVANE_FS_REQUEST_SUMMARY unserved=%llu\n",
                  static_cast<unsigned long long>(unserved));
    return buffer;
}

NativeA32HostResult NativeA32CtrHostServices::FailFsRequest(GuestState& state, NativeA32Memory& memory,
                                                            std::uint32_t command_buffer,
                                                            const std::optional<std::string>& session_type,
                                                            NativeA32CtrSvcEvent event, std::uint32_t result,
                                                            const std::string& reason, std::uint64_t offset,
                                                            std::uint64_t length) {
    // Saved now because event.detail is overwritten with the result further down.
    const std::uint32_t header = event.detail;
    std::string path;
    std::uint64_t size = 0;
    // On entry r0 still holds the session handle. Its file path and size serve as defaults for the
    // report; without a usable record they stay empty and zero.
    if (const NativeA32CtrHandleRecord* record = LookupHandle(state.r[0]);
        record != nullptr && record->object != nullptr) {
        path = record->object->file_path.string();
        std::replace(path.begin(), path.end(), '\\', '/');
        size = record->object->file_size;
    }
    if (session_type && *session_type == "client_session:fs:USER") {
        if (const std::optional<FsRequestPathWords> words = FsRequestPathWordsFor(header)) {
            std::uint32_t type = 0;
            std::uint32_t path_size = 0;
            std::uint32_t address = 0;
            // A path named in the request replaces the handle's path, provided all three words can
            // be read.
            if (ReadCommandWord(memory, command_buffer, words->type, &type) &&
                ReadCommandWord(memory, command_buffer, words->size, &path_size) &&
                ReadCommandWord(memory, command_buffer, words->address, &address)) {
                path = DescribeLowPath(memory, type, path_size, address);
            }
        }
    }

    // Counted whether or not a line is printed, so the final summary includes the throttled
    // requests.
    const std::uint64_t count = ++runtime_profile_.fs_unserved_requests;
    if (ShouldReportUnservedFsRequest(count)) {
        FsUnservedReport report;
        report.count = count;
        report.session_type = session_type;
        report.header = header;
        report.handle = state.r[0];
        report.pc = event.pc;
        report.thread = event.thread_id;
        report.path = path;
        report.offset = offset;
        report.length = length;
        report.size = size;
        report.result = result;
        report.reason = reason;
        report.request = event.name;
        const std::string line = FormatFsUnservedReport(report);
        std::fwrite(line.data(), 1, line.size(), stderr);
        // Flushed at once so the line is not lost if the process ends abruptly.
        std::fflush(stderr);
    }
    // Answered, not refused: the guest gets the error, so HandleSvc lets the thread go on.
    event.name += ":Unserved:" + reason;
    event.handled = true;
    event.detail = result;
    history_.push_back(std::move(event));

    // For these codes the command buffer is left untouched.
    if (FsResultGoesInR0(result)) {
        state.r[0] = result;
        return {};
    }
    std::vector<std::uint32_t> words;
    std::string error;
    // The guest thread faults only when the error itself cannot be delivered.
    if (!BuildFsErrorReply(memory, command_buffer, session_type, header, result, &words, &error) ||
        !WriteFsErrorReply(memory, command_buffer, words, &error)) {
        return NativeA32HostResult{kHostActionFault, std::nullopt, 0, error};
    }
    state.r[0] = 0;
    return {};
}

void NativeA32CtrHostServices::WriteFsRequestSummary() const {
    const std::string line = FormatFsRequestSummary(runtime_profile_.fs_unserved_requests);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace TavroNativeGame
