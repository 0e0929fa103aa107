/*
 * Supplies the two ends of a PICA frontend test: a builder for the command words that go in and a
 * sink that records what comes out. A test chains calls on the builder, passes its words to
 * SubmitList, which wraps them in a GSP packet, and then inspects the sink's vectors. The sink can
 * also be told to refuse each kind of submission, which lets a test follow the failure path.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace tavro_test {

// Hand-assembles PICA command lists: value, header, extra words, padding to an even length.
class PicaCommandList {
public:
    // The header packs the register id in bits 0 to 15, the mask from bit 16, the number of extra
    // words from bit 20 and the consecutive flag in bit 31. Write(0x22E, 1) appends 1 and
    // 0x000F022E. Keep the mask within 4 bits and the extra words below 2048, or they spill into
    // the neighbouring field.
    PicaCommandList& Write(std::uint16_t id, std::uint32_t value, std::uint8_t mask = 0xF,
                           std::initializer_list<std::uint32_t> extra = {}, bool consecutive = false) {
        words.push_back(value);
        words.push_back(id | (static_cast<std::uint32_t>(mask) << 16) |
                        (static_cast<std::uint32_t>(extra.size()) << 20) | (consecutive ? 0x80000000u : 0u));
        words.insert(words.end(), extra.begin(), extra.end());
        // One extra word makes three, so a zero is added. Every command thus starts at an even
        // index, provided words had an even length before.
        if (words.size() % 2 != 0) {
            words.push_back(0);
        }
        return *this;
    }
    // Several words to one register (one group, non-consecutive).
    PicaCommandList& Repeat(std::uint16_t id, const std::vector<std::uint32_t>& values) {
        // at() throws on an empty list before anything is appended, which also keeps size() - 1
        // below from wrapping.
        words.push_back(values.at(0));
        // The first value precedes the header, so the count covers the rest: {7, 8, 9} gives 7, a
        // header with count 2, 8, 9.
        words.push_back(id | (0xFu << 16) | (static_cast<std::uint32_t>(values.size() - 1) << 20));
        words.insert(words.end(), values.begin() + 1, values.end());
        if (words.size() % 2 != 0) {
            words.push_back(0);
        }
        return *this;
    }
    // Writes 1 to one of two trigger registers. State for the draw must be written earlier in the
    // list.
    PicaCommandList& Draw(bool indexed = false) { return Write(indexed ? 0x22F : 0x22E, 1); }

    std::vector<std::uint32_t> words;
};

inline TavroNativeGame::TavroGspCommandPacket SubmitListPacket(std::uint32_t address, std::size_t word_count) {
    TavroNativeGame::TavroGspCommandPacket packet;
    packet.words[0] = 1;
    packet.words[1] = address;
    // The size is in bytes: 4 words become 16.
    packet.words[2] = static_cast<std::uint32_t>(word_count * 4);
    return packet;
}

// Takes the size from the same vector it submits, so packet and payload agree. The address only
// goes into the packet; the words themselves are passed alongside it.
inline bool SubmitList(TavroNativeGame::TavroNativePicaFrontend& frontend, const std::vector<std::uint32_t>& words,
                       std::uint32_t address = 0x00100000, std::string* error = nullptr) {
    return frontend.SubmitGspCommand(SubmitListPacket(address, words.size()), words, error);
}

// Keeps what crosses the sink; refuses on request with a fixed message.
class RecordingPacketSink : public TavroNativeGame::TavroPicaPacketSink {
public:
    bool SubmitHardwareRegisterWrite(const TavroNativeGame::TavroPicaHardwareRegisterWrite& write,
                                     std::string* error) override {
        // Refused writes are not recorded, so once the limit is reached the count stays there and
        // all later writes fail too. A limit of 2 accepts two writes, 0 accepts none, and a
        // negative value turns the check off.
        if (refuse_hardware_after >= 0 && static_cast<int>(hardware_writes.size()) >= refuse_hardware_after) {
            return Refuse(error);
        }
        hardware_writes.push_back(write);
        return true;
    }
    bool SubmitDrawPacket(const TavroNativeGame::TavroPicaDrawPacket& packet, std::string* error) override {
        // The check comes before the copy, so draws holds accepted packets only. The other methods
        // keep the same order.
        if (refuse_draws) {
            return Refuse(error);
        }
        draws.push_back(packet);
        return true;
    }
    bool SubmitInterruptAfterGpuWork(TavroNativeGame::TavroPicaInterruptId interrupt, std::string* error) override {
        if (refuse_interrupts) {
            return Refuse(error);
        }
        interrupts.push_back(interrupt);
        return true;
    }
    bool SubmitDisplayTransfer(const TavroNativeGame::TavroPicaDisplayTransfer& transfer, bool* transfer_deferred,
                               std::string* error, bool* transfer_awaiting_target) override {
        if (refuse_transfers) {
            return Refuse(error);
        }
        transfers.push_back(transfer);
        // An accepted transfer is reported as both deferred and awaiting its target, wherever the
        // caller passed a pointer. A refusal leaves both flags untouched.
        if (transfer_deferred) {
            *transfer_deferred = true;
        }
        if (transfer_awaiting_target) {
            *transfer_awaiting_target = true;
        }
        return true;
    }
    bool SubmitMemoryFill(const TavroNativeGame::TavroPicaMemoryFillCommand& fill, bool* fill_deferred,
                          std::string* error) override {
        if (refuse_fills) {
            return Refuse(error);
        }
        fills.push_back(fill);
        if (fill_deferred) {
            *fill_deferred = true;
        }
        return true;
    }

    // Each kind has its own vector in order of arrival; the order between different kinds is not
    // kept.
    std::vector<TavroNativeGame::TavroPicaHardwareRegisterWrite> hardware_writes;
    std::vector<TavroNativeGame::TavroPicaDrawPacket> draws;
    std::vector<TavroNativeGame::TavroPicaInterruptId> interrupts;
    std::vector<TavroNativeGame::TavroPicaDisplayTransfer> transfers;
    std::vector<TavroNativeGame::TavroPicaMemoryFillCommand> fills;
    int refuse_hardware_after = -1;
    bool refuse_draws = false;
    bool refuse_interrupts = false;
    bool refuse_transfers = false;
    bool refuse_fills = false;

private:
    // Returns false so that callers can report and fail in one statement. The message is skipped
    // when no string was given.
    static bool Refuse(std::string* error) {
        if (error) {
            *error = "sink refused";
        }
        return false;
    }
};

}  // namespace tavro_test
