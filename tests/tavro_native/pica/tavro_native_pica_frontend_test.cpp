/*
 * Checks the frontend from its inputs to its sink. GSP command packets enter through
 * SubmitGspCommand: transfers, copies and fills go to the sink as records, while a submit command
 * brings a list of register writes that update the register file, start draws or raise interrupts.
 * Hardware register writes take a separate path with records of their own. Accepted work is also
 * kept in histories, and a refusal by the sink fails the call. The register file lasts from one
 * list to the next, which some tests rely on.
 */
#include "tavro_native/pica/tavro_native_pica_frontend.h"

#include <gtest/gtest.h>

#include "pica_command_list.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::PicaCommandList;
using tavro_test::RecordingPacketSink;
using tavro_test::SubmitList;
using tavro_test::SubmitListPacket;

constexpr std::uint32_t kList = 0x00100000;

// The ID goes in the low byte of word 0 and rest fills words 1 to 7; values not given are 0.
TavroGspCommandPacket Packet(std::uint8_t id, std::array<std::uint32_t, 7> rest = {}) {
    TavroGspCommandPacket packet;
    packet.words[0] = 0xABCDEF00u | id;  // bytes 1 to 3 are not read
    for (std::size_t i = 0; i < rest.size(); ++i) {
        packet.words[i + 1] = rest[i];
    }
    return packet;
}

TEST(TavroNativePicaFrontendTest, InitialRegisterFile) {
    TavroNativePicaFrontend frontend;
    EXPECT_EQ(frontend.ReadPicaRegister(0x020), 0x12345678u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x030), 0xFFFFFFF0u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x034), 1u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x000), 0u);
    // 0x300 is the first ID past the register file, and nullopt sets it apart from a register
    // holding 0. Hardware registers read as nullopt until they are written.
    EXPECT_EQ(frontend.ReadPicaRegister(0x300), std::nullopt);
    EXPECT_EQ(frontend.ReadHardwareRegister(0), std::nullopt);
    // Each of the four mask bits widens to a byte: 0x5 has bits 0 and 2 set, which gives
    // 0x00FF00FF.
    EXPECT_EQ(kExpandedParameterMasks[0x1], 0x000000FFu);
    EXPECT_EQ(kExpandedParameterMasks[0x3], 0x0000FFFFu);
    EXPECT_EQ(kExpandedParameterMasks[0x5], 0x00FF00FFu);
    EXPECT_EQ(kExpandedParameterMasks[0xF], 0xFFFFFFFFu);
    EXPECT_EQ(kExpandedParameterMasks[0x0], 0u);
}

TEST(TavroNativePicaFrontendTest, GspCommandRefusals) {
    const std::vector<std::uint32_t> two_words{0, 0};
    struct Case {
        TavroGspCommandPacket packet;
        std::vector<std::uint32_t> words;
        const char* message;
    };
    // IDs run from 0 to 5, so 6 is the first one refused. Only a submit, ID 1, may bring list
    // words, and they must match the size in the packet: 16 bytes announced against two words, 8
    // bytes, fails. The copy length is rounded down to a multiple of 16, so 15 becomes 0.
    const std::vector<Case> cases = {
        {Packet(6), {}, "GSP command ID is unsupported"},
        {Packet(0xFF), {}, "GSP command ID is unsupported"},
        {Packet(0), two_words, "non-submit GSP command has command-list data"},
        {Packet(5), two_words, "non-submit GSP command has command-list data"},
        {Packet(1, {kList, 0x1000004}), {}, "GSP submit command-list size is invalid"},
        {Packet(1, {kList, 6}), {}, "GSP submit command-list size is invalid"},
        {Packet(1, {kList, 16}), two_words, "GSP submit command-list size is invalid"},
        {Packet(4, {0x100, 0x200, 15}), {}, "GSP texture copy has zero aligned length"},
    };
    for (const auto& c : cases) {
        RecordingPacketSink sink;
        TavroNativePicaFrontend frontend(&sink);
        std::string error;
        EXPECT_FALSE(frontend.SubmitGspCommand(c.packet, c.words, &error)) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(frontend.PendingGspCommands().empty());
        EXPECT_TRUE(sink.transfers.empty());
    }
}

TEST(TavroNativePicaFrontendTest, TransferCopyAndFillRecordsReachTheSink) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    // All three start true, so a flag that comes back false was written by the call.
    bool deferred = true, fill_deferred = true, awaiting = true;
    std::string error;

    ASSERT_TRUE(frontend.SubmitGspCommand(Packet(3, {1, 2, 3, 4, 5, 6, 7}), {}, &error, &deferred, &fill_deferred,
                                          &awaiting));
    EXPECT_TRUE(deferred);
    EXPECT_FALSE(fill_deferred);
    EXPECT_TRUE(awaiting);
    // In a copy the third value is the byte count, 16, so sizes and flags come one word later than
    // in a transfer.
    ASSERT_TRUE(frontend.SubmitGspCommand(Packet(4, {1, 2, 16, 4, 5, 6, 7}), {}, &error));
    ASSERT_EQ(sink.transfers.size(), 2u);
    const auto& transfer = sink.transfers[0];
    EXPECT_EQ((std::array{transfer.input_address, transfer.output_address, transfer.input_size, transfer.output_size,
                          transfer.flags, transfer.texture_copy_bytes}),
              (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 0}));
    const auto& copy = sink.transfers[1];
    EXPECT_EQ((std::array{copy.input_address, copy.output_address, copy.input_size, copy.output_size, copy.flags,
                          copy.texture_copy_bytes}),
              (std::array<std::uint32_t, 6>{1, 2, 4, 5, 6, 16}));

    // Two fills share the packet, each as start, value, end, so 11 is a value and 12 an end. The
    // last word packs both controls: the low half, 0xAAAA, for the first buffer and the high half,
    // 0xBBBB, for the second.
    ASSERT_TRUE(frontend.SubmitGspCommand(Packet(2, {10, 11, 12, 13, 14, 15, 0xBBBBAAAAu}), {}, &error, &deferred,
                                          &fill_deferred, &awaiting));
    EXPECT_FALSE(deferred);
    EXPECT_TRUE(fill_deferred);
    ASSERT_EQ(sink.fills.size(), 1u);
    const auto& b0 = sink.fills[0].buffers[0];
    const auto& b1 = sink.fills[0].buffers[1];
    EXPECT_EQ((std::array<std::uint32_t, 4>{b0.start_address, b0.end_address, b0.value, b0.control}),
              (std::array<std::uint32_t, 4>{10, 12, 11, 0xAAAA}));
    EXPECT_EQ((std::array<std::uint32_t, 4>{b1.start_address, b1.end_address, b1.value, b1.control}),
              (std::array<std::uint32_t, 4>{13, 15, 14, 0xBBBB}));
    ASSERT_TRUE(frontend.SubmitGspCommand(Packet(0), {}, &error));
    ASSERT_TRUE(frontend.SubmitGspCommand(Packet(5), {}, &error));
    EXPECT_EQ(frontend.PendingGspCommands().size(), 5u);

    sink.refuse_transfers = true;
    sink.refuse_fills = true;
    // A command the sink refuses isn't recorded, so the count stays at 5, and the sink's own
    // message reaches the caller.
    EXPECT_FALSE(frontend.SubmitGspCommand(Packet(3), {}, &error));
    EXPECT_EQ(error, "sink refused");
    EXPECT_FALSE(frontend.SubmitGspCommand(Packet(2), {}, &error));
    EXPECT_EQ(frontend.PendingGspCommands().size(), 5u);
}

TEST(TavroNativePicaFrontendTest, CommandListFraming) {
    TavroNativePicaFrontend frontend;
    std::string error;
    EXPECT_TRUE(SubmitList(frontend, {}, kList, &error));
    EXPECT_TRUE(frontend.PendingDrawPackets().empty());

    // Three words: the third is a value without its header, not padding.
    EXPECT_FALSE(SubmitList(frontend, {7, 0x000F0100u, 0}, kList, &error));
    EXPECT_EQ(error, "PICA command list ends before its header");
    EXPECT_EQ(frontend.ReadPicaRegister(0x100), 7u);
    // Header 0 has mask 0, so the second pair changes no register and works as padding.
    EXPECT_TRUE(SubmitList(frontend, {8, 0x000F0100u, 0, 0}, kList, &error));
    EXPECT_EQ(frontend.ReadPicaRegister(0x100), 8u);

    // Two extra words announced, one present: the value word's write stays applied.
    EXPECT_TRUE(SubmitList(frontend, {9, 0x002F0101u, 10, 11}, kList, &error));
    // The header announces three extra words, but just 13 and 14 follow. Neither is written: 0x101
    // holds 12.
    EXPECT_FALSE(SubmitList(frontend, {12, 0x003F0101u, 13, 14}, kList, &error));
    EXPECT_EQ(error, "PICA command list extra data is truncated");
    EXPECT_EQ(frontend.ReadPicaRegister(0x101), 12u);
}

TEST(TavroNativePicaFrontendTest, ConsecutiveWritesWrapAndOutOfRangeIdsAreRecorded) {
    TavroNativePicaFrontend frontend;
    PicaCommandList list;
    // With true as the last argument, extra words go to the following IDs; without it they all go
    // to the same one. IDs step in 16 bits, so 0x0000 follows 0xFFFF, while 0x2FF steps to 0x300,
    // past the file.
    list.Write(0xFFFF, 1, 0xF, {2, 3}, true).Write(0x2FF, 4, 0xF, {5}, true).Write(0x120, 6, 0xF, {7, 8});
    ASSERT_TRUE(SubmitList(frontend, list.words));
    const auto writes = frontend.PendingRegisterWrites();
    ASSERT_EQ(writes.size(), 8u);
    const std::vector<std::pair<std::uint16_t, bool>> expected = {
        {0xFFFF, false}, {0x0000, true}, {0x0001, true}, {0x2FF, true},
        {0x300, false},  {0x120, true},  {0x120, true},  {0x120, true}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(writes[i].register_id, expected[i].first) << i;
        EXPECT_EQ(writes[i].in_range, expected[i].second) << i;
        EXPECT_EQ(writes[i].command_list_address, kList);
    }
    EXPECT_EQ(writes[0].resulting_value, 1u);
    // The offset points at the word holding the value: 0 is the first value, 1 the header, 2 the
    // first extra word.
    EXPECT_EQ(writes[1].command_list_offset_words, 2u);
    EXPECT_EQ(writes[4].resulting_value, 5u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x000), 2u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x001), 3u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x120), 8u);
}

TEST(TavroNativePicaFrontendTest, ByteMasksMergeAndMaskZeroStillDraws) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    PicaCommandList list;
    // Mask 0x5 takes bytes 0 and 2, 0xDD and 0xBB, from the new value and keeps 0x33 and 0x11,
    // giving 0x11BB33DD. Mask 0 stores nothing in 0x22E, but the write itself starts the draw.
    list.Write(0x140, 0x11223344u).Write(0x140, 0xAABBCCDDu, 0x5).Write(0x22E, 0xFFFFFFFFu, 0x0);
    ASSERT_TRUE(SubmitList(frontend, list.words));
    EXPECT_EQ(frontend.ReadPicaRegister(0x140), 0x11BB33DDu);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].registers[0x22E], 0u);
    EXPECT_FALSE(sink.draws[0].indexed);
    EXPECT_EQ(frontend.PendingRegisterWrites()[2].written_value, 0xFFFFFFFFu);
    EXPECT_EQ(frontend.PendingRegisterWrites()[2].resulting_value, 0u);
}

TEST(TavroNativePicaFrontendTest, DrawPacketCarriesTheRegisterFileAndPosition) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    PicaCommandList list;
    // Writing 0x22F starts an indexed draw, 0x22E one without indices. The write is stored before
    // the packet is built, so the packet already shows the 9.
    list.Write(0x141, 5).Write(0x22F, 9);
    ASSERT_TRUE(SubmitList(frontend, list.words, 0x2000));
    ASSERT_EQ(sink.draws.size(), 1u);
    const auto& packet = sink.draws[0];
    EXPECT_TRUE(packet.indexed);
    EXPECT_EQ(packet.command_list_address, 0x2000u);
    EXPECT_EQ(packet.command_list_offset_words, 2u);
    EXPECT_EQ(packet.registers[0x141], 5u);
    EXPECT_EQ(packet.registers[0x22F], 9u);
    EXPECT_EQ(packet.registers[0x020], 0x12345678u);
    ASSERT_TRUE(packet.lighting_luts);
    EXPECT_TRUE(packet.lighting_luts->content_hash_valid);
    ASSERT_EQ(frontend.PendingDrawPackets().size(), 1u);

    sink.refuse_draws = true;
    std::string error;
    // The refused draw fails the list, and its packet isn't added to the history.
    EXPECT_FALSE(SubmitList(frontend, list.words, 0x2000, &error));
    EXPECT_EQ(error, "sink refused");
    EXPECT_EQ(frontend.PendingDrawPackets().size(), 1u);
}

TEST(TavroNativePicaFrontendTest, InterruptRuleComparesBytesWithRegister020) {
    struct Case {
        std::uint32_t value;
        bool raises;
    };
    // One equal byte in the same position is enough: 0x00000078 matches byte 0 of 0x12345678 and
    // 0xFF34FFFF matches byte 2, while 0x01020304 matches none.
    for (const Case c : {Case{0x12345678u, true}, Case{0x00000078u, true}, Case{0x01020304u, false},
                         Case{0xFF34FFFFu, true}}) {
        TavroNativePicaFrontend frontend;
        ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Write(0x010, c.value).words));
        EXPECT_EQ(frontend.TakePendingInterrupts().size(), c.raises ? 1u : 0u) << std::hex << c.value;
    }
}

TEST(TavroNativePicaFrontendTest, InterruptBeforeAndAfterDrawsAndTheStopRegister) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    // Before any draw: pending; the list stops after the group.
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Write(0x010, 0x78).Write(0x150, 1).words));
    EXPECT_EQ(frontend.TakePendingInterrupts(), std::vector{TavroPicaInterruptId::P3D});
    EXPECT_TRUE(frontend.TakePendingInterrupts().empty());
    EXPECT_EQ(frontend.ReadPicaRegister(0x150), 0u);

    // After a draw: to the sink.
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Draw().Write(0x010, 0x78).Write(0x150, 2).words));
    EXPECT_TRUE(frontend.TakePendingInterrupts().empty());
    EXPECT_EQ(sink.interrupts, std::vector{TavroPicaInterruptId::P3D});
    EXPECT_EQ(frontend.ReadPicaRegister(0x150), 0u);

    // Register 0x034 cleared: the list goes on.
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Write(0x034, 0).Write(0x010, 0x78).Write(0x150, 3).words));
    EXPECT_EQ(frontend.ReadPicaRegister(0x150), 3u);
    EXPECT_EQ(frontend.TakePendingInterrupts().size(), 1u);

    sink.refuse_interrupts = true;
    std::string error;
    EXPECT_FALSE(SubmitList(frontend, PicaCommandList().Draw().Write(0x010, 0x78).words, kList, &error));
    EXPECT_EQ(error, "sink refused");

    // Without a sink an interrupt after a draw is dropped.
    TavroNativePicaFrontend lone;
    ASSERT_TRUE(SubmitList(lone, PicaCommandList().Draw().Write(0x010, 0x78).words));
    EXPECT_TRUE(lone.TakePendingInterrupts().empty());
}

TEST(TavroNativePicaFrontendTest, HardwareRegisterWrites) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    std::string error;
    const std::vector<std::uint32_t> values32(32, 7), values33(33, 7);
    EXPECT_TRUE(frontend.WriteHardwareRegisters(0x400, values32, &error));
    EXPECT_EQ(frontend.HardwareWriteCount(), 32u);
    // The last of 32 words lies at 0x400 + 31 * 4 = 0x47C, and its address adds 0x1EB00000.
    EXPECT_EQ(sink.hardware_writes.back().offset, 0x47Cu);
    EXPECT_EQ(sink.hardware_writes.back().address, 0x1EB0047Cu);
    EXPECT_FALSE(frontend.WriteHardwareRegisters(0x400, values33, &error));
    EXPECT_EQ(error, "PICA hardware register write exceeds 0x80 bytes");
    // 0x420000 is refused while 0x41FFFC, one word lower, passes; 0x402 isn't a multiple of 4.
    EXPECT_FALSE(frontend.WriteHardwareRegisters(0x420000, values32, &error));
    EXPECT_EQ(error, "PICA hardware register offset is invalid");
    EXPECT_FALSE(frontend.WriteHardwareRegisters(0x402, values32, &error));
    EXPECT_EQ(error, "PICA hardware register offset is invalid");
    EXPECT_TRUE(frontend.WriteHardwareRegisters(0x41FFFC, {}, &error));

    // Masked writes merge with the recorded value, or 0 when none was written.
    const std::vector<std::uint32_t> values{0xAAAAAAAAu, 0xBBBBBBBBu}, masks{0x0000FFFFu, 0xFF000000u};
    // Set mask bits take the new value and clear ones keep the old: (7 & 0xFFFF0000) | 0xAAAA =
    // 0xAAAA. Nothing was recorded at 0x480, so just the top byte, 0xBB, is set.
    ASSERT_TRUE(frontend.WriteHardwareRegistersWithMask(0x47C, values, masks, &error));
    EXPECT_EQ(frontend.ReadHardwareRegister(0x47C), 0x0000AAAAu | 0u);  // recorded 7 is masked away
    EXPECT_EQ(frontend.ReadHardwareRegister(0x480), 0xBB000000u);
    EXPECT_FALSE(frontend.WriteHardwareRegistersWithMask(0x47C, values, std::vector<std::uint32_t>{1}, &error));
    EXPECT_EQ(error, "PICA hardware register value/mask sizes differ");
    EXPECT_EQ(frontend.PendingWrites().size(), 34u);

    // A refusal midway: earlier records reached the sink, none is recorded here.
    sink.hardware_writes.clear();
    sink.refuse_hardware_after = 1;
    EXPECT_FALSE(frontend.WriteHardwareRegisters(0x10, std::vector<std::uint32_t>{1, 2, 3}, &error));
    EXPECT_EQ(error, "sink refused");
    EXPECT_EQ(sink.hardware_writes.size(), 1u);
    // Not even the write the sink took is recorded: the register and the count change when the
    // whole batch goes through. After a failure the sink may hold writes that the frontend
    // doesn't.
    EXPECT_EQ(frontend.ReadHardwareRegister(0x10), std::nullopt);
    EXPECT_EQ(frontend.HardwareWriteCount(), 34u);
    EXPECT_EQ(frontend.TakePendingWrites().size(), 34u);
    EXPECT_TRUE(frontend.PendingWrites().empty());
}

TEST(TavroNativePicaFrontendTest, UntakenHardwareWritesKeepOnlyTheLatest) {
    TavroNativePicaFrontend frontend(nullptr);
    std::string error;
    const std::size_t limit = kTavroPicaPendingHardwareWriteLimit;
    // Two writes per call make limit + 2 in all. With a limit of 8, five calls would write 0 to 9,
    // drop 0 and 1, and keep 2 to 9.
    for (std::uint32_t i = 0; i < limit / 2 + 1; ++i) {
        ASSERT_TRUE(frontend.WriteHardwareRegisters(0x400, std::vector<std::uint32_t>{2 * i, 2 * i + 1}, &error));
    }
    ASSERT_EQ(frontend.PendingWrites().size(), limit);
    EXPECT_EQ(frontend.DroppedPendingWriteCount(), 2u);
    EXPECT_EQ(frontend.PendingWrites().front().value, 2u);
    EXPECT_EQ(frontend.PendingWrites().back().value, limit + 1);
    // The total includes the dropped writes.
    EXPECT_EQ(frontend.HardwareWriteCount(), limit + 2);
}

TEST(TavroNativePicaFrontendTest, DiagnosticHistorySwitch) {
    TavroNativePicaFrontend frontend;
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Draw().words));
    EXPECT_EQ(frontend.PendingGspCommands().size(), 1u);
    EXPECT_EQ(frontend.PendingRegisterWrites().size(), 1u);
    EXPECT_EQ(frontend.PendingDrawPackets().size(), 1u);
    // Switching off empties the three histories at once and stops new entries, so anything still
    // wanted has to be read first.
    frontend.SetDiagnosticHistoryEnabled(false);
    EXPECT_TRUE(frontend.PendingGspCommands().empty());
    EXPECT_TRUE(frontend.PendingRegisterWrites().empty());
    EXPECT_TRUE(frontend.PendingDrawPackets().empty());
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Draw().words));
    EXPECT_TRUE(frontend.PendingDrawPackets().empty());
}

}  // namespace
