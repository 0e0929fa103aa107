/*
 * Copies two queue records and a run of command words out of guest memory into JSON. ReadWords
 * does all the reading and stops at the first word it cannot get; its callers turn the returned
 * count into shorter word lists and zeroed named fields. Null memory therefore takes the same path
 * as unreadable memory, and the missing words are the sole sign of a failed read.
 */
#include "tavro_native/summary/native_summary_renderer_command_queue.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// The words at `address` + 4 i, stopping before the first that cannot be read or whose address
// would pass the top of the 32-bit space. Returns how many were read.
template <std::size_t N>
std::size_t ReadWords(TavroNativeGame::NativeA32Memory* memory, std::uint32_t address, std::array<std::uint32_t, N>& words) {
    if (memory == nullptr) return 0;
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint64_t at = std::uint64_t{address} + 4 * i;
        // The sum is kept in 64 bits so that it cannot wrap to address 0. From 0xFFFFFFF8, i = 0
        // and i = 1 pass, the second ending exactly at 0x100000000, and i = 2 would end at
        // 0x100000004, so 2 is returned.
        if (at + 4 > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1) return i;
        if (!memory->Read32(static_cast<std::uint32_t>(at), &words[i])) return i;
    }
    return N;
}

Json QueueRecord(TavroNativeGame::NativeA32Memory* memory, std::uint32_t address) {
    std::array<std::uint32_t, kRendererQueueRecordWords> w{};
    const std::size_t n = ReadWords(memory, address, w);
    // Index j is a word index, so "capacity" at 8 is byte offset 32. If 9 words were read,
    // "capacity" is real while "read_index" and later fields are 0.
    const auto named = [&](std::size_t j) { return n > j ? w[j] : std::uint32_t{0}; };
    Json words = Json::array();
    for (std::size_t j = 0; j < n; ++j) words.push_back({{"offset", std::uint64_t{4 * j}}, {"value", w[j]}});
    return {{"address", address},          {"storage", named(0)},          {"item_semaphore", named(1)},
            {"free_semaphore", named(3)},  {"capacity", named(8)},         {"read_index", named(9)},
            {"count", named(10)},          {"active_consumers", named(11)}, {"active_producers", named(12)},
            {"words", std::move(words)}};
}

}  // namespace

Json BuildSummaryRendererQueueRecord(TavroNativeGame::NativeA32Memory& memory, std::uint32_t address) {
    return QueueRecord(&memory, address);
}

Json BuildSummaryRendererCommandQueueState(TavroNativeGame::NativeA32Memory* memory) {
    std::array<std::uint32_t, kRendererCommandWordCount> command{};
    const std::size_t n = ReadWords(memory, kRendererSubmissionQueueAddress + kRendererCommandWordsOffset, command);
    Json commandWords = Json::array();
    for (std::size_t i = 0; i < n; ++i) {
        // Offsets count from the start of the submission queue, not from the first command word,
        // so they run from 360 to 392.
        commandWords.push_back({{"offset", std::uint64_t{kRendererCommandWordsOffset + 4 * i}}, {"value", command[i]}});
    }
    return {{"submission", QueueRecord(memory, kRendererSubmissionQueueAddress)},
            {"completion", QueueRecord(memory, kRendererCompletionQueueAddress)},
            {"command_words", std::move(commandWords)}};
}

}  // namespace TavroA32Window
