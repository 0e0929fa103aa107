// The observer's diagnostic traces through the observer itself: the game-state records deduplicated
// by the fields that matter, the bounded arrays dropping their oldest, the calls whose record ends the
// observer call, the renderer queue's argument words and the title-logo actor with failed reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_observer_diagnostic_traces.h"
#include "tavro_native/session/native_widescreen_projection_state.h"
#include "tavro_test/sparse_memory_bus.h"

namespace {

using TavroA32Window::NativeWidescreenProjectionState;

// Base address the game-state tests hand over in r0. The fields they poke sit at fixed offsets
// from it, so a test moves the whole state just by changing r0.
constexpr std::uint32_t kState = 0x08100000;

// GoogleTest builds a new fixture for every test, so counters, records, registers and guest memory
// start fresh. Within one test they carry over from one Enter to the next.
struct Traces : ::testing::Test {
    NativeWidescreenProjectionState observer;
    tavro_test::SparseMemoryBus bus;
    tavro::recomp::a32::GuestState guest{};

    void SetUp() override { observer.extendedDiagnostics = true; }
    // Nothing is executed at the address: the policy gets the entry's pc with the registers and
    // memory as the test left them, and whatever it records lands in the observer.
    void Enter(std::uint32_t pc) { TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, guest, bus, &observer); }
};

TEST_F(Traces, AnUnchangedGameStateIsRecordedOnceButEveryUpdateIsCounted) {
    guest.r[0] = kState;
    guest.r[14] = 0x100200;
    // The word at +4 comes back as "main" and the byte at +0x101 as "running". Poking them to
    // distinct non-zero values shows that the record reads those offsets.
    bus.Poke(kState + 4, 0x2E2E60, 4);
    bus.Poke(kState + 0x101, 1, 1);
    for (int i = 0; i < 5; ++i) Enter(0x417014);
    ASSERT_EQ(observer.gameStateEvents.Size(), 1u);
    EXPECT_EQ(observer.gameStateUpdateCalls, 5u);
    const nlohmann::json& first = observer.gameStateEvents.At(0);
    EXPECT_EQ(first["state"], kState);
    EXPECT_EQ(first["main"], 0x2E2E60);
    EXPECT_EQ(first["running"], 1);
    EXPECT_EQ(first["return_address"], 0x100200);
    EXPECT_EQ(first.size(), 13u);

    // Destroy and next size take no part in the comparison; the transition state does.
    bus.Poke(kState + 8, 0x1234, 4);
    bus.Poke(kState + 16, 0x40, 4);
    // The count rises to six here while the record count stays at one, because only ignored fields
    // have changed.
    Enter(0x417014);
    EXPECT_EQ(observer.gameStateEvents.Size(), 1u);
    // Changing this single byte is enough for a new record, although the next entry comes in at
    // another address than the ones before it.
    bus.Poke(kState + 0x7F12, 3, 1);
    Enter(0x2E2E60);
    ASSERT_EQ(observer.gameStateEvents.Size(), 2u);
    EXPECT_EQ(observer.gameStateEvents.At(1)["transition_state"], 3);
    EXPECT_EQ(observer.gameStateUpdateCalls, 6u) << "only the game-state update entry counts";
    // The file-choose init always writes.
    Enter(0x450B60);
    // Nothing changed between these two entries, yet both are written, taking the size from 2 to
    // 4. They skip the comparison that held back the repeated updates above.
    Enter(0x450B60);
    EXPECT_EQ(observer.gameStateEvents.Size(), 4u);
}

TEST_F(Traces, BoundedArraysDropTheirOldestRecord) {
    // One entry more than the 128 records kept. The addresses must differ, or deduplication would
    // swallow the repeats and the array would never fill.
    for (std::uint32_t i = 0; i < 129; ++i) {
        guest.r[0] = kState + i * 0x10000;  // a new state address each time
        Enter(0x2E2E60);
    }
    ASSERT_EQ(observer.gameStateEvents.Size(), 128u);
    EXPECT_EQ(observer.gameStateEvents.At(0)["state"], kState + 0x10000) << "the second record written";

    // The 257 entries alternate between two addresses: the even i, 0 to 256, give 129 draws and
    // the odd ones 128 updates. The call counts keep the full total although the record for i = 0
    // has been dropped, which leaves i = 1 as the oldest.
    for (std::uint32_t i = 0; i < 257; ++i) {
        guest.r[0] = i;
        Enter(i % 2 ? 0x41E968 : 0x41EC50);
    }
    EXPECT_EQ(observer.uiLifecycleEvents.Size(), 256u);
    EXPECT_EQ(observer.uiLifecycleEvents.At(0)["argument_0"], 1);
    EXPECT_EQ(observer.uiLifecycleCallCounts.at("PauseUi_Draw"), 129u);
    EXPECT_EQ(observer.uiLifecycleCallCounts.at("PauseUi_Update"), 128u);

    // The registers stay the same throughout, so these 513 records also show that the queue trace
    // does not deduplicate.
    for (std::uint32_t i = 0; i < 513; ++i) Enter(0x2CE040);
    EXPECT_EQ(observer.rendererQueueEvents.Size(), 512u);
    EXPECT_EQ(observer.rendererQueueCallCounts.at("BlockingQueue_Pop"), 513u);
}

TEST_F(Traces, RendererQueueArgumentsFollowTheirCallback) {
    struct Case {
        std::uint32_t pc;
        std::uint32_t queue;
        std::uint32_t argument;
        std::size_t words;
    };
    guest.r[0] = 0x0A000000;
    guest.r[1] = 0x0B000000;
    for (std::uint32_t i = 0; i < 6; ++i) bus.Poke(0x0B000000 + i * 4, 0xB0 + i, 4);
    // The refused address is word 6 (0x18 / 4), so words 0 to 5 are kept and the record ends there
    // instead of being dropped or padded.
    bus.RefuseReadsAt(0x0B000018);  // six of the eight words read
    bus.Poke(0x0A000010, 0x77, 4);
    bus.Poke(0x0A000014, 0x78, 4);
    // For two of the callbacks the queue comes from this global pointer, not from r0. The argument
    // expected for them is word 12 of the block, 0xC0 + 12 = 0xCC, and the record carries all 14
    // words.
    bus.Poke(0x5A6FD0, 0x0C000000, 4);
    for (std::uint32_t i = 0; i < 14; ++i) bus.Poke(0x0C000000 + i * 4, 0xC0 + i, 4);
    // Two steps lead to this argument: the global gives the queue 0x0D000000, the queue's first
    // word gives 0x0E000000, and the word at +0x1C there is 0x99.
    bus.Poke(0x54CC48, 0x0D000000, 4);
    bus.Poke(0x0D000000, 0x0E000000, 4);
    bus.Poke(0x0E00001C, 0x99, 4);
    const Case cases[] = {
        {0x2D2EF4, 0x0A000000, 0x0B000000, 0}, {0x30AB9C, 0x0A000000, 0x0B000000, 6},
        {0x16CB78, 0x0A000000, 0x77, 1},       {0x3025C0, 0x0C000000, 0xC0 + 12, 14},
        {0x415AE4, 0x0C000000, 0xC0 + 12, 14}, {0x3FD420, 0x0D000000, 0x99, 12},
    };
    // The order of the cases matters after the loop: index 2 is the 0x16CB78 record, and the two
    // zero-pointer entries land at 6 and 7 behind these six.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pc);
        Enter(c.pc);
        const nlohmann::json& record = observer.rendererQueueEvents.At(observer.rendererQueueEvents.Size() - 1);
        EXPECT_EQ(record["queue"], c.queue);
        EXPECT_EQ(record["argument"], c.argument);
        EXPECT_EQ(record["argument_words"].size(), c.words);
    }
    EXPECT_EQ(observer.rendererQueueEvents.At(2)["argument_words"][0], 0x78);
    // Zero pointers: nothing is read.
    guest.r[0] = 0;
    Enter(0x16CB78);
    // A zero r0 still yields one word, a 0, while a zero global pointer below yields an empty
    // array.
    EXPECT_EQ(observer.rendererQueueEvents.At(6)["argument_words"], nlohmann::json::array({0}));
    bus.Poke(0x5A6FD0, 0, 4);
    Enter(0x3025C0);
    EXPECT_TRUE(observer.rendererQueueEvents.At(7)["argument_words"].empty());
}

TEST_F(Traces, TitleLogoActorRecordsWithoutTheSwitchAndMarksFailedReads) {
    observer.extendedDiagnostics = false;
    guest.r[0] = 0x0F000000;
    for (const std::uint32_t offset : {0x1A4u, 0x1A8u, 0x1ACu, 0x1C0u, 0x1C4u, 0x1C6u, 0x1C8u, 0x1D0u, 0x1D4u, 0x1D8u,
                                       0x1DCu}) {
        bus.RefuseReadsAt(0x0F000000 + offset);
    }
    // One init entry and two draw entries share one record array but have separate counters, so
    // the last record carries call number 2, its place among the draws.
    Enter(0x18CBB8);
    Enter(0x1DA4F4);
    Enter(0x1DA4F4);
    ASSERT_EQ(observer.tulvoEvents.Size(), 3u);
    EXPECT_EQ(observer.tulvoInitCalls, 1u);
    EXPECT_EQ(observer.tulvoDrawCalls, 2u);
    // The record goes through text and back because a non-finite float only turns into null when
    // the JSON is dumped. Failed integer reads appear as all ones in the field's width: 4294967295
    // for 32 bits, 65535 for 16.
    const nlohmann::json reread = nlohmann::json::parse(observer.tulvoEvents.At(2).dump());
    EXPECT_EQ(reread["call"], 2);
    EXPECT_EQ(reread["handle_main"], 4294967295u);
    EXPECT_EQ(reread["state"], 65535);
    EXPECT_TRUE(reread["title_alpha"].is_null());
    EXPECT_EQ(reread["renderer_command_queue_address"], 0x5B93A8);
    EXPECT_EQ(reread.size(), 17u);
    EXPECT_EQ(observer.tulvoEvents.At(0).size(), 15u);
    // The other traces stay off without the switch.
    Enter(0x41EC50);
    Enter(0x417014);
    EXPECT_EQ(observer.uiLifecycleEvents.Size(), 0u);
    EXPECT_EQ(observer.gameStateEvents.Size(), 0u);
}

TEST_F(Traces, PlayerTimingKeepsTheFirstRecordsAndFlagsTheOverflow) {
    TavroNativeGame::NativeA32PlayerTimingSnapshot snapshot;
    // JSON has no NaN, so this component must read back as null after the dump while the record
    // keeps its 33 fields.
    snapshot.world_position = {1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f};
    // All sixteen bits set must come back as -1: the record stores this field as a signed value.
    snapshot.time_state_update_rate = 0xFFFF;
    snapshot.melee_weapon_action_timer = -3;
    // Exactly fills the array. Unlike the traces above, which drop their oldest record, this one
    // keeps the first 4096 and refuses what follows.
    for (std::uint32_t i = 0; i < 4096; ++i) {
        observer.hostFrame = i;
        ASSERT_TRUE(TavroA32Window::AppendPlayerTimingRecord(observer, snapshot));
    }
    EXPECT_FALSE(observer.playerEventsOverflow);
    observer.hostFrame = 5000;
    // The 4097th record is refused, reported by the return value and by the sticky-looking flag
    // alike; frame 5000 therefore never shows up and the last record stays frame 4095.
    EXPECT_FALSE(TavroA32Window::AppendPlayerTimingRecord(observer, snapshot));
    EXPECT_TRUE(observer.playerEventsOverflow);
    ASSERT_EQ(observer.playerEvents.Size(), 4096u);
    EXPECT_EQ(observer.playerEvents.At(0)["host_frame"], 0);
    EXPECT_EQ(observer.playerEvents.At(4095)["host_frame"], 4095);
    const nlohmann::json reread = nlohmann::json::parse(observer.playerEvents.At(0).dump());
    EXPECT_EQ(reread.size(), 33u);
    EXPECT_TRUE(reread["world_position"][1].is_null());
    EXPECT_EQ(reread["time_state_update_rate"], -1);
    EXPECT_EQ(reread["melee_weapon_action_timer"], -3);
}

}  // namespace
