/*
 * Drives GSP requests the way a guest would and records the GPU work they lead to. GspFixture
 * boots the host with a front end wired to RecordingSink and opens a session; a test then
 * registers the interrupt queue, maps the block it gets back, queues commands there and triggers
 * them. Results are read from the sink's lists, the reply words in the command buffer and the
 * interrupt ring in the block. Helpers that touch the block need RegisterAndMap to have run first.
 */
#pragma once

// The GSP service over a real guest process and a real PICA front end whose packet sink records what
// reaches it and answers transfers and fills as a test asks.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tavro_native/host/host_test_support.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace host_test {

using TavroNativeGame::TavroGspCommandPacket;
using TavroNativeGame::TavroPicaInterruptId;

inline constexpr std::uint32_t kGspBlock = 0x10100000;
inline constexpr std::uint32_t kSharedMemoryDontCare = 0x10000000;

class RecordingSink : public TavroNativeGame::TavroPicaPacketSink {
public:
    bool SubmitHardwareRegisterWrite(const TavroNativeGame::TavroPicaHardwareRegisterWrite& write,
                                     std::string*) override {
        writes.push_back(write);
        return true;
    }
    bool SubmitDrawPacket(const TavroNativeGame::TavroPicaDrawPacket&, std::string*) override {
        ++draws;
        return true;
    }
    bool SubmitInterruptAfterGpuWork(TavroPicaInterruptId id, std::string*) override {
        after_gpu_work.push_back(id);
        return true;
    }
    // The transfer is recorded even when it is answered as deferred. Both out-pointers may be
    // null, so each is checked before its answer is stored.
    bool SubmitDisplayTransfer(const TavroNativeGame::TavroPicaDisplayTransfer& transfer, bool* deferred,
                               std::string*, bool* awaiting_target) override {
        transfers.push_back(transfer);
        if (deferred != nullptr) {
            *deferred = defer_transfers;
        }
        if (awaiting_target != nullptr) {
            *awaiting_target = transfers_satisfied;
        }
        return true;
    }
    bool SubmitMemoryFill(const TavroNativeGame::TavroPicaMemoryFillCommand&, bool* deferred,
                          std::string*) override {
        ++fills;
        if (deferred != nullptr) {
            *deferred = defer_fills;
        }
        return true;
    }

    bool defer_transfers = false;
    bool transfers_satisfied = false;
    bool defer_fills = false;
    std::vector<TavroNativeGame::TavroPicaHardwareRegisterWrite> writes;
    std::vector<TavroNativeGame::TavroPicaDisplayTransfer> transfers;
    std::vector<TavroPicaInterruptId> after_gpu_work;
    int draws = 0;
    int fills = 0;
};

class GspFixture : public HostFixture {
protected:
    void SetUp() override { StartGsp(DefaultConfig()); }

    void StartGsp(NativeA32CtrHostConfig config) {
        // A config that brings its own pica_backend keeps it, and the fixture's front end is then
        // not attached.
        if (config.pica_backend == nullptr) {
            config.pica_frontend = &frontend;
        }
        Start(std::move(config));
        // The handle belongs to the host that Start sets up, so a restart needs a new session.
        session = host->CreateHandle("client_session:gsp::Gpu");
    }

    // One request on the GSP session (or another one); the unserved report is kept in `report`.
    Outcome Request(std::initializer_list<std::uint32_t> words, std::uint32_t on_session = 0) {
        WriteWords(kCommandBuffer, words);
        // gtest allows one stderr capture at a time, so it is closed again before returning.
        testing::internal::CaptureStderr();
        Outcome outcome = Svc(0x32, {on_session != 0 ? on_session : session});
        report = testing::internal::GetCapturedStderr();
        return outcome;
    }

    static bool IsServed(const Outcome& outcome) {
        return outcome.result.action == TavroNativeGame::kHostActionContinue;
    }

    std::uint32_t Reply(std::uint32_t index) { return ReadWord(kCommandBuffer + 4 * index); }

    // The title's start-up: register an event as the relay queue and map the block it returns.
    void RegisterQueue() {
        interrupt_event = host->CreateHandle("event:gsp");
        // Header 0x00130042 is command 0x13 with one plain word and two translated words (0x42 = 1
        // << 6 | 2). A failed ASSERT leaves only this helper, so block_handle then keeps its old
        // value.
        ASSERT_TRUE(IsServed(Request({0x00130042, 1, 0, interrupt_event})));
        block_handle = Reply(4);
    }
    void MapBlock(std::uint32_t permissions = 3) {
        const Outcome outcome = Svc(0x1F, {block_handle, kGspBlock, permissions, kSharedMemoryDontCare});
        ASSERT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    }
    void RegisterAndMap() {
        RegisterQueue();
        MapBlock();
    }

    // A failed read is reported but does not stop the test; the value is then 0.
    std::uint8_t Byte(std::uint32_t offset) {
        std::uint8_t value = 0;
        EXPECT_TRUE(Memory().Read8(kGspBlock + offset, &value));
        return value;
    }
    void SetByte(std::uint32_t offset, std::uint8_t value) { ASSERT_TRUE(Memory().Write8(kGspBlock + offset, value)); }

    // The ids queued in the interrupt ring, oldest first.
    std::vector<std::uint8_t> Ring() {
        std::vector<std::uint8_t> ids;
        // Byte 0 is the oldest slot and byte 1 the count. With 50 and 3 the ids come from slots
        // 50, 51 and 0, at offsets 0x3E, 0x3F and 0x0C. Nothing is consumed.
        for (std::uint32_t i = 0; i < Byte(1); ++i) {
            ids.push_back(Byte(0x0C + (Byte(0) + i) % 52));
        }
        return ids;
    }
    std::int64_t EventCount() { return host->LookupHandle(interrupt_event)->object->available_count; }

    // Command-queue entries from `index` on (wrapping at 15) and the header announcing them.
    void QueueCommands(std::uint32_t index, const std::vector<TavroGspCommandPacket>& packets,
                       std::uint32_t extra_header = 0) {
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // Entries are 0x20 bytes each: two packets from index 14 land at 0x9E0 and then 0x820.
            // More than 15 packets would overwrite the first ones.
            const std::uint32_t entry = kGspBlock + 0x820 + ((index + i) % 15) * 0x20;
            for (std::uint32_t w = 0; w < 8; ++w) {
                ASSERT_TRUE(Memory().Write32(entry + 4 * w, packets[i].words[w]));
            }
        }
        // Written after the entries it announces. Index 14 with two packets gives 0x20E.
        SetHeader(index | static_cast<std::uint32_t>(packets.size()) << 8 | extra_header);
    }
    void SetHeader(std::uint32_t header) { ASSERT_TRUE(Memory().Write32(kGspBlock + 0x800, header)); }
    std::uint32_t Header() { return ReadWord(kGspBlock + 0x800); }
    Outcome Trigger() { return Request({0x000C0000}); }

    static TavroGspCommandPacket Packet(std::array<std::uint32_t, 8> words) {
        TavroGspCommandPacket packet;
        packet.words = words;
        return packet;
    }
    static TavroGspCommandPacket Dma(std::uint32_t source, std::uint32_t destination, std::uint32_t size,
                                     bool stop = false) {
        return Packet({stop ? 0x00010000u : 0u, source, destination, size, 0, 0, 0, 0});
    }

    RecordingSink sink;
    // Declared after sink because it takes the sink's address when constructed.
    TavroNativeGame::TavroNativePicaFrontend frontend{&sink};
    std::uint32_t session = 0;
    std::uint32_t interrupt_event = 0;
    std::uint32_t block_handle = 0;
    std::string report;
};

}  // namespace host_test
