/*
 * Checks how the summary reads two renderer queue records and nine command words out of guest
 * memory. The tests map a region, fill it with words that encode their own position, and compare
 * the JSON built from it. Regions that end early, an unmapped memory and a null memory show that
 * reading stops at the first unreadable word and that later fields stay 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/summary/native_summary_renderer_command_queue.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryRendererCommandQueueState;
using TavroA32Window::BuildSummaryRendererQueueRecord;
using TavroNativeGame::NativeA32Memory;

using summary_test::KeyOrder;

// In alphabetical order, because nlohmann::json keeps object keys sorted by default.
const std::vector<std::string> kRecordKeys = {"active_consumers", "active_producers", "address",  "capacity",
                                              "count",            "free_semaphore",   "item_semaphore",
                                              "read_index",       "storage",          "words"};

// Word j of a queue at `address` holds 0x100 * (j + 1) + the low byte of the address.
void FillQueue(NativeA32Memory& memory, std::uint32_t address) {
    // For the queue at 0x5B93A8 word 0 is 0x1A8 and word 12 is 0xDA8; for the one at 0x5B945C word
    // 0 is 0x15C. Each value thus tells both its index and its queue, so a read from the wrong
    // place is visible.
    for (std::uint32_t j = 0; j < 13; ++j) memory.Write32(address + 4 * j, 0x100 * (j + 1) + (address & 0xFF));
}

TEST(SummaryRendererCommandQueue, BothRecordsAndTheNineCommandWordsFromGuestMemory) {
    NativeA32Memory memory;
    std::string error;
    ASSERT_TRUE(memory.MapRegion({"renderer", 0x5B9000, 0x1000, true, false, {}}, &error)) << error;
    FillQueue(memory, 0x5B93A8);
    FillQueue(memory, 0x5B945C);
    // The command words start 360 bytes after the submission queue's address, beyond the
    // completion queue's 13 words.
    for (std::uint32_t i = 0; i < 9; ++i) ASSERT_TRUE(memory.Write32(0x5B93A8 + 360 + 4 * i, 0xC0DE0000 + i));

    const json state = BuildSummaryRendererCommandQueueState(&memory);
    EXPECT_EQ(KeyOrder(state), (std::vector<std::string>{"command_words", "completion", "submission"}));
    const json& submission = state["submission"];
    EXPECT_EQ(KeyOrder(submission), kRecordKeys);
    EXPECT_EQ(submission["address"], 6001576);
    EXPECT_EQ(state["completion"]["address"], 6001756);
    // Named words 0, 1, 3 and 8 to 12; words 2 and 4 to 7 only in "words".
    EXPECT_EQ(submission["storage"], 0x1A8);
    EXPECT_EQ(submission["item_semaphore"], 0x2A8);
    EXPECT_EQ(submission["free_semaphore"], 0x4A8);
    EXPECT_EQ(submission["capacity"], 0x9A8);
    EXPECT_EQ(submission["read_index"], 0xAA8);
    EXPECT_EQ(submission["count"], 0xBA8);
    EXPECT_EQ(submission["active_consumers"], 0xCA8);
    EXPECT_EQ(submission["active_producers"], 0xDA8);
    ASSERT_EQ(submission["words"].size(), 13u);
    EXPECT_EQ(submission["words"][2], (json{{"offset", 8}, {"value", 0x3A8}}));
    EXPECT_EQ(state["completion"]["storage"], 0x15C);
    ASSERT_EQ(state["command_words"].size(), 9u);
    EXPECT_EQ(state["command_words"][0], (json{{"offset", 360}, {"value", 0xC0DE0000}}));
    // Offsets count from the submission queue's address, not from the first command word: 360 + 4
    // * 8 = 392.
    EXPECT_EQ(state["command_words"][8], (json{{"offset", 392}, {"value", 0xC0DE0008}}));
}

TEST(SummaryRendererCommandQueue, ReadingStopsAtTheFirstUnreadableWord) {
    NativeA32Memory memory;
    std::string error;
    // Ends just before the submission queue's thirteenth word.
    ASSERT_TRUE(memory.MapRegion({"renderer", 0x5B9000, 0x3D8, true, false, {}}, &error)) << error;
    // The thirteenth word falls at 0x5B93D8, the first address past the region, so just twelve of
    // these writes land in mapped memory.
    FillQueue(memory, 0x5B93A8);
    const json state = BuildSummaryRendererCommandQueueState(&memory);
    const json& submission = state["submission"];
    EXPECT_EQ(submission["words"].size(), 12u);
    // Word 12 could not be read, so its named field is 0 while the fields before it keep their
    // values. The length of "words" is what tells an unread field from a real zero.
    EXPECT_EQ(submission["active_producers"], 0);
    EXPECT_EQ(submission["active_consumers"], 0xCA8);
    EXPECT_EQ(submission["storage"], 0x1A8);
    // The completion queue and the command words lie past the region.
    const json unread = {{"address", 6001756}, {"storage", 0},          {"item_semaphore", 0}, {"free_semaphore", 0},
                         {"capacity", 0},      {"read_index", 0},       {"count", 0},          {"active_consumers", 0},
                         {"active_producers", 0}, {"words", json::array()}};
    EXPECT_EQ(state["completion"], unread);
    EXPECT_EQ(state["command_words"], json::array());

    // Nothing mapped, and no memory at all.
    NativeA32Memory empty;
    EXPECT_EQ(BuildSummaryRendererQueueRecord(empty, 0x5B945C), unread);
    const json none = BuildSummaryRendererCommandQueueState(nullptr);
    EXPECT_EQ(none["completion"], unread);
    // The expected record above carries the completion queue's address, so for the submission
    // queue only the keys are compared.
    EXPECT_EQ(KeyOrder(none["submission"]), kRecordKeys);
}

TEST(SummaryRendererCommandQueue, ARecordNearTheTopOfTheAddressSpaceStopsThere) {
    NativeA32Memory memory;
    std::string error;
    ASSERT_TRUE(memory.MapRegion({"top", 0xFFFFF000, 0x1000, true, false, {}}, &error)) << error;
    // Four words fit, at 0xFFFFFFF0 to 0xFFFFFFFC. The fifth address would wrap to 0 in 32 bits,
    // and reading must end there instead of going on from the bottom of memory.
    const json record = BuildSummaryRendererQueueRecord(memory, 0xFFFFFFF0);
    EXPECT_EQ(record["words"].size(), 4u);
    EXPECT_EQ(record["address"], 0xFFFFFFF0u);
}

}  // namespace
