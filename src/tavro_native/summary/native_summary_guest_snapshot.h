#pragma once

// The guest at the end of a run: the two screens' framebuffers, the last supervisor calls and every
// guest thread with a few words of its stack, IPC command buffer and creation argument.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Internal to the writer and its tests, so the document type may be complete here.
#include <nlohmann/json.hpp>

namespace TavroNativeGame {
class NativeA32Process;
struct NativeA32CtrFramebuffer;
struct NativeA32CtrSvcEvent;
}  // namespace TavroNativeGame

namespace TavroA32Window {

// Null without a description; otherwise its addresses, stride, format and active buffer index.
nlohmann::json SummaryFramebufferJson(
    const std::optional<std::pair<TavroNativeGame::NativeA32CtrFramebuffer, std::uint32_t>>& framebuffer);

struct SummarySvcEventLists {
    nlohmann::json recent;        // the last 32 calls
    nlohmann::json filesystem;    // the last 64 file-system calls
    nlohmann::json ipc;           // the last 128 IPC requests, less the two noisiest kinds
    nlohmann::json lastByThread;  // each thread's last call, by ascending thread id
};

// All four lists hold their events oldest first; `events` is chronological.
SummarySvcEventLists BuildSummarySvcEventLists(const std::vector<TavroNativeGame::NativeA32CtrSvcEvent>& events);

// One object per thread index; guest words are read until the first one that cannot be.
nlohmann::json BuildSummaryThreadList(TavroNativeGame::NativeA32Process& process);

}  // namespace TavroA32Window
