#pragma once

// The guest at the end of a run: the two screens' framebuffers, the last supervisor calls and every
// guest thread with a few words of its stack, IPC command buffer and creation argument.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
class NativeA32Process;
struct NativeA32CtrFramebuffer;
struct NativeA32CtrSvcEvent;
}  // namespace TavroNativeGame

namespace TavroA32Window {

// Null without a description; otherwise its addresses, stride, format and active buffer index.
nlohmann::json SummaryFramebufferJson(
    const std::optional<std::pair<TavroNativeGame::NativeA32CtrFramebuffer, std::uint32_t>>& framebuffer);

// An object of the four lists under their root keys: "recent_svc_events" (the last 32 calls),
// "filesystem_svc_events" (the last 64 file-system calls), "ipc_svc_events" (the last 128 IPC
// requests, less the two noisiest kinds) and "last_svc_by_thread" (each thread's last call, by
// ascending thread id). `events` is chronological; every list keeps that order.
nlohmann::json BuildSummarySvcEventLists(const std::vector<TavroNativeGame::NativeA32CtrSvcEvent>& events);

// One object per thread index; guest words are read until the first one that cannot be.
nlohmann::json BuildSummaryThreadList(TavroNativeGame::NativeA32Process& process);

}  // namespace TavroA32Window
