#pragma once

// The run summary's "renderer_command_queue_state": the title's submission and completion queues
// between its game thread and its renderer, and the renderer's command words, read from guest
// memory when the document is written.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
class NativeA32Memory;
}  // namespace TavroNativeGame

namespace TavroA32Window {

inline constexpr std::uint32_t kRendererSubmissionQueueAddress = 0x5B93A8;
inline constexpr std::uint32_t kRendererCompletionQueueAddress = 0x5B945C;
inline constexpr std::uint32_t kRendererCommandWordsOffset = 360;
inline constexpr std::uint32_t kRendererQueueRecordWords = 13;
inline constexpr std::uint32_t kRendererCommandWordCount = 9;

// One queue record: its first 13 words up to the first that cannot be read; a named word not read
// is 0, and an unreadable record still has all ten keys.
nlohmann::json BuildSummaryRendererQueueRecord(TavroNativeGame::NativeA32Memory& memory, std::uint32_t address);

// Every key present; without guest memory both records are unread and the words [].
nlohmann::json BuildSummaryRendererCommandQueueState(TavroNativeGame::NativeA32Memory* memory);

}  // namespace TavroA32Window
