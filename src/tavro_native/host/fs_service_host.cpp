/*
 * Answers file system requests that are not served and keeps their count. A failing request
 * reaches FailFsRequest with its header in event.detail and its handle in r0, and both are
 * overwritten on the way out, so the diagnostics are gathered first. The count lives in the host's
 * FS state, and WriteFsRequestSummary prints its total.
 */
#include "tavro_native/host/fs_service_host.h"

#include <algorithm>
#include <cstdio>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs_error_reply.h"
#include "tavro_native/host/fs_path.h"

namespace TavroNativeGame {

NativeA32HostResult FailFsRequest(NativeA32CtrFsHost& host, tavro::recomp::a32::GuestState& state,
                                  NativeA32Memory& memory, std::uint32_t command_buffer,
                                  const std::optional<std::string>& session_type, NativeA32CtrFsEvent event,
                                  std::uint32_t result, const std::string& reason, std::uint64_t offset,
                                  std::uint64_t length) {
    const std::uint32_t header = event.detail;
    std::string path;
    std::uint64_t size = 0;
    // Must run while r0 still holds the request's handle; a handle without a file session leaves
    // the path empty and the size 0.
    if (const NativeA32CtrFsFileSession* session = host.LookupFileSession(state.r[0])) {
        path = session->file_path.string();
        std::replace(path.begin(), path.end(), '\\', '/');
        size = session->file_size;
    }
    // A service request names its file in its own command words. If one of the three cannot be
    // read, the path found above stays.
    if (session_type && *session_type == "client_session:fs:USER") {
        if (const std::optional<FsRequestPathWords> words = FsRequestPathWordsFor(header)) {
            std::uint32_t type = 0;
            std::uint32_t path_size = 0;
            std::uint32_t address = 0;
            if (ReadCommandWord(memory, command_buffer, words->type, &type) &&
                ReadCommandWord(memory, command_buffer, words->size, &path_size) &&
                ReadCommandWord(memory, command_buffer, words->address, &address)) {
                path = DescribeLowPath(memory, type, path_size, address);
            }
        }
    }

    NativeA32CtrFsState& fs_state = host.FsState();
    // Raised before the throttle check, so the first failure is number 1 and unprinted ones count
    // too.
    const std::uint64_t count = ++fs_state.fs_unserved_requests;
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
        std::fflush(stderr);
    }
    // Appended after the report, which carries the bare request name.
    event.name += ":Unserved:" + reason;
    event.handled = true;
    event.detail = result;
    host.RecordEvent(std::move(event));

    // Such a result leaves the command buffer untouched; otherwise the error travels in the reply
    // and r0 becomes 0.
    if (FsResultGoesInR0(result)) {
        state.r[0] = result;
        return {};
    }
    std::vector<std::uint32_t> words;
    std::string error;
    // On a fault r0 keeps the handle, but the event is already recorded and counted.
    if (!BuildFsErrorReply(memory, command_buffer, session_type, header, result, &words, &error) ||
        !WriteFsErrorReply(memory, command_buffer, words, &error)) {
        return NativeA32HostResult{kHostActionFault, std::nullopt, 0, error};
    }
    state.r[0] = 0;
    return {};
}

void WriteFsRequestSummary(const NativeA32CtrFsState& state) {
    const std::string line = FormatFsRequestSummary(state.fs_unserved_requests);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace TavroNativeGame
