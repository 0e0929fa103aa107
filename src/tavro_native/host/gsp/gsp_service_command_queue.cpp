// The GSP command queue: TriggerCmdReqQueue walks the fifteen entries of the shared block's queue,
// hands each command to the PICA front end and performs the CPU side (fills, DMA, transfers), then
// relays every completion as a guest interrupt.

#include <bit>
#include <chrono>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/gsp/gsp_service_dma.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/pica/tavro_pica_cpu_transfers.h"

namespace TavroNativeGame {
namespace {

// The header word sits at 0x800 of the shared block and the entries follow from 0x820, 0x20 bytes
// apart, so entry 14, the last one, covers 0x9E0 to 0x9FF.
constexpr std::uint32_t kCommandQueue = 0x800;
constexpr std::uint32_t kCommandEntries = 0x820;
constexpr std::uint32_t kCommandEntrySize = 0x20;
constexpr std::uint32_t kCommandEntryCount = 15;

constexpr std::uint8_t kCommandDma = 0;
constexpr std::uint8_t kCommandList = 1;
constexpr std::uint8_t kCommandMemoryFill = 2;
constexpr std::uint8_t kCommandDisplayTransfer = 3;
constexpr std::uint8_t kCommandTextureCopy = 4;

constexpr std::uint8_t kInterruptFill0 = static_cast<std::uint8_t>(TavroPicaInterruptId::PSC0);
constexpr std::uint8_t kInterruptFill1 = static_cast<std::uint8_t>(TavroPicaInterruptId::PSC1);
constexpr std::uint8_t kInterruptTransfer = static_cast<std::uint8_t>(TavroPicaInterruptId::PPF);
constexpr std::uint8_t kInterruptDma = static_cast<std::uint8_t>(TavroPicaInterruptId::DMA);

// Command lists are copied straight from guest bytes into host words.
static_assert(std::endian::native == std::endian::little);

using Clock = std::chrono::steady_clock;

// The steady clock does not run backwards, so the difference cannot be negative and the unsigned
// cast keeps its value.
std::uint64_t ElapsedNs(Clock::time_point since) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

// Word 0 is printed as the control word and words 1 to 7 as p0 to p6, so a p number is one below
// its packet word. The ordinal counts commands within this trigger and is not the entry's index in
// the queue.
void AppendCommandDiagnostics(std::string& text, std::uint32_t ordinal, const TavroGspCommandPacket& packet) {
    text += ":command=" + std::to_string(ordinal) + ",control=0x" + LowerHex8(packet.words[0]) +
            ",id=" + std::to_string(packet.Id());
    for (std::uint32_t i = 1; i < 8; ++i) {
        text += ",p" + std::to_string(i - 1) + "=0x" + LowerHex8(packet.words[i]);
    }
}

}  // namespace

// Works on a local copy of the header: index, count and stop advance per command and go back to
// the guest in one write after the loop. A failing command returns before that write, so this
// method does not report the entries before it as consumed.
bool NativeA32CtrHostServices::ServeGspCommandQueue(NativeA32Memory& memory, std::uint32_t command_buffer,
                                                    NativeA32CtrSvcEvent& event) {
    const std::optional<std::uint32_t> block = GspSharedMemoryAddress();
    if (!HasPicaBackend() || !block.has_value()) {
        return false;
    }
    const bool profiling = config_.profile_a32_runtime;
    const Clock::time_point started = profiling ? Clock::now() : Clock::time_point{};
    if (profiling) {
        ++runtime_profile_.gsp_trigger_command_queue_calls;
    }
    // The exits below go through this lambda, so failed calls add their time to the profile as
    // well. It hands its argument back unchanged.
    const auto finish = [&](bool served) {
        if (profiling) {
            runtime_profile_.gsp_trigger_command_queue_ns += ElapsedNs(started);
        }
        return served;
    };

    const std::uint32_t queue = *block + kCommandQueue;
    std::uint32_t header = 0;
    if (!memory.Read32(queue, &header)) {
        return finish(false);
    }
    // The bytes from the lowest up are index, count, stop and a reserved byte. For example,
    // 0x0000030E means three commands waiting, the first in entry 14.
    std::uint32_t index = header & 0xFFu;
    std::uint32_t count = (header >> 8) & 0xFFu;
    std::uint32_t stop = (header >> 16) & 0xFFu;
    const std::uint32_t reserved = header >> 24;
    // An index of 15 or more would address memory behind the last entry, so it is refused before
    // anything is read. A count of 0 is usable: the loop is skipped and the call succeeds with no
    // command processed.
    const bool usable = index < kCommandEntryCount && count <= kCommandEntryCount;
    const bool diagnostics = config_.extended_diagnostics;
    std::string text;
    if (diagnostics) {
        text = ":queue_before=0x" + LowerHex8(header);
    }

    bool failed = !usable;
    std::string error;
    std::uint32_t processed = 0;
    // A header whose stop or reserved byte is already nonzero runs nothing, yet the call still
    // succeeds and writes the same header value back.
    while (!failed && count != 0 && stop == 0 && reserved == 0) {
        TavroGspCommandPacket packet;
        const std::uint32_t entry = *block + kCommandEntries + index * kCommandEntrySize;
        for (std::uint32_t i = 0; i < 8 && !failed; ++i) {
            failed = !ReadCommandWord(memory, entry, i, &packet.words[i]);
        }
        if (failed) {
            break;
        }
        if (profiling) {
            ++runtime_profile_.gsp_command_packets;
        }
        if (diagnostics) {
            AppendCommandDiagnostics(text, processed, packet);
        }
        if (!RunGspCommand(memory, packet, &error)) {
            failed = true;
            break;
        }
        // The entry is consumed only once its command has succeeded. The index wraps from 14 to 0,
        // so the three commands of header 0x0000030E run from entries 14, 0 and 1.
        --count;
        index = (index + 1) % kCommandEntryCount;
        ++processed;
        // Bits 16 to 23 of the command's first word ask the queue to halt after this command. The
        // flag is stored in the header too, so later triggers run nothing while that byte stays
        // nonzero.
        stop = ((packet.words[0] >> 16) & 0xFFu) != 0 ? 1 : 0;
    }
    if (failed) {
        if (!error.empty()) {
            event.name += ":TriggerCmdReqQueue:" + error;
        }
        return finish(false);
    }
    // Packs the fields in the layout they were read from. Header 0x0000030E becomes 0x00000002
    // once its three commands have run without a stop request.
    const std::uint32_t written = (count << 8) | index | (stop << 16) | (reserved << 24);
    if (!memory.Write32(queue, written) || !WriteReplyWords(memory, command_buffer, {0x000C0040, 0})) {
        return finish(false);
    }
    if (diagnostics) {
        text += ":queue_after=0x" + LowerHex8(written);
    }
    event.name += ":TriggerCmdReqQueue" + text;
    event.detail = processed;
    return finish(true);
}

// The PICA side goes first, since its submission flags decide which CPU work and which completion
// interrupts remain to be done here. Interrupts that the PICA side holds pending are relayed last.
// A false return ends the caller's queue walk.
bool NativeA32CtrHostServices::RunGspCommand(NativeA32Memory& memory, const TavroGspCommandPacket& packet,
                                             std::string* error) {
    const bool profiling = config_.profile_a32_runtime;
    const std::uint8_t id = packet.Id();
    const std::uint32_t list_address = packet.words[1];
    const std::uint32_t list_size = packet.words[2];
    std::vector<std::uint32_t> list;
    if (id == kCommandList) {
        if (!IsGspCommandListSizeValid(list_size)) {
            *error = kGspCommandListSizeInvalid;
            return false;
        }
        const Clock::time_point read_started = profiling ? Clock::now() : Clock::time_point{};
        // Checked against the mapping before the words are allocated.
        bool read = list_size == 0 || memory.IsMapped(list_address, list_size);
        // A size of zero needs no mapping: the vector stays empty and is submitted that way.
        // Otherwise the bytes land directly in the vector's words.
        if (read && list_size != 0) {
            list.resize(list_size / 4);
            read = memory.ReadBytes(list_address, std::span(reinterpret_cast<std::uint8_t*>(list.data()), list_size));
        }
        if (profiling) {
            // Bytes count only for a successful read, while the time spent counts for a failed one
            // too.
            runtime_profile_.gsp_command_list_bytes += read ? list_size : 0;
            runtime_profile_.gsp_command_list_read_ns += ElapsedNs(read_started);
        }
        if (!read) {
            return false;
        }
    }
    // This has to precede the submission below, because the spans are set for the next command
    // list. They are taken and handed over under the same address and size, and a failure on
    // either side stops the command before it is submitted.
    if (config_.pica_frontend != nullptr) {
        if (config_.composition_domain != nullptr) {
            config_.pica_frontend->SetCommandListCompositionDomain(*config_.composition_domain);
        }
        if (id == kCommandList && config_.gsp_command_observer != nullptr) {
            std::vector<TavroPicaCommandListCompositionSpan> spans;
            if (!config_.gsp_command_observer->TakeCommandListCompositionSpans(list_address, list_size, spans,
                                                                               error) ||
                !config_.pica_frontend->SetNextCommandListCompositionSpans(list_address, list_size, spans, error)) {
                return false;
            }
        }
    }
    NativeA32CtrPicaSubmissionResult submission;
    const Clock::time_point submit_started = profiling ? Clock::now() : Clock::time_point{};
    // Commands of every id are submitted, including the fills, DMA and transfers whose memory work
    // may be done below.
    const bool submitted = SubmitPicaGspCommand(packet, list, &submission, error);
    if (profiling) {
        runtime_profile_.gsp_pica_frontend_submit_ns += ElapsedNs(submit_started);
    }
    if (!submitted) {
        return false;
    }

    switch (id) {
    case kCommandMemoryFill:
        if (!RunGspMemoryFill(memory, packet, submission, error)) {
            return false;
        }
        break;
    case kCommandDma:
        // The interrupt follows the copy, so a guest woken by it finds the bytes already in place.
        if (!ExecuteGspDma(packet, memory, error) || !QueueGspInterrupt(memory, kInterruptDma)) {
            return false;
        }
        break;
    case kCommandDisplayTransfer:
    case kCommandTextureCopy:
        // Queueing the interrupt here as well would signal the transfer twice. The break leaves
        // only the switch, so pending interrupts are still relayed.
        if (submission.transfer_queued) {
            break;  // the session relays its completion
        }
        // A satisfied transfer skips the CPU copy but still reaches the interrupt below, as the
        // guest waits for a completion either way.
        if (!submission.transfer_satisfied) {
            bool done = false;
            if (id == kCommandDisplayTransfer) {
                const TavroPicaDisplayTransfer transfer{packet.words[1], packet.words[2], packet.words[3],
                                                        packet.words[4], packet.words[5], 0};
                done = ExecuteTavroPicaDisplayTransfer(transfer, memory, error);
            } else {
                TavroPicaTextureCopyPlan plan;
                done = BuildTavroPicaTextureCopyPlan(packet, plan, error) &&
                       ExecuteTavroPicaTextureCopy(plan, memory, error);
            }
            if (!done) {
                return false;
            }
        }
        if (!QueueGspInterrupt(memory, kInterruptTransfer)) {
            return false;
        }
        break;
    // Command lists and unknown ids have no CPU work here; their interrupts, if there are any,
    // come from the relay below.
    default:
        break;
    }
    return RelayPicaPendingInterrupts(memory, error);
}

// Runs up to two fills from one packet. A fill runs only when its start address is nonzero and bit
// 0 of its control half is set; a skipped fill is not an error.
bool NativeA32CtrHostServices::RunGspMemoryFill(NativeA32Memory& memory, const TavroGspCommandPacket& packet,
                                                const NativeA32CtrPicaSubmissionResult& submission,
                                                std::string* error) {
    const std::uint32_t* w = packet.words.data();
    // Words 1 to 3 describe the first fill and words 4 to 6 the second, with the last two of each
    // group swapped for the structure. Word 7 holds both controls: 0x00010201 gives 0x0201 to the
    // first fill and 0x0001 to the second, so both are enabled.
    const TavroPicaMemoryFill fills[2] = {
        {w[1], w[3], w[2], static_cast<std::uint16_t>(w[7] & 0xFFFFu)},
        {w[4], w[6], w[5], static_cast<std::uint16_t>(w[7] >> 16)},
    };
    // One completion for the pair: interrupt 0 after the last enabled fill when both buffers are set.
    const bool single = w[1] == 0 || w[4] == 0;
    if (fills[0].start_address != 0 && (fills[0].control & 1u) != 0) {
        if (!ExecuteTavroPicaMemoryFill(fills[0], memory, error)) {
            return false;
        }
        // With both addresses set this fill stays silent, and the second one reports for the pair.
        // A queued fill is silent as well, because its completion comes later.
        if (!submission.fill_queued && single && !QueueGspInterrupt(memory, kInterruptFill0)) {
            return false;
        }
    }
    if (fills[1].start_address != 0 && (fills[1].control & 1u) != 0) {
        if (!ExecuteTavroPicaMemoryFill(fills[1], memory, error)) {
            return false;
        }
        // A second fill on its own reports interrupt 1; as the end of a pair it reports interrupt
        // 0.
        if (!submission.fill_queued && !QueueGspInterrupt(memory, single ? kInterruptFill1 : kInterruptFill0)) {
            return false;
        }
    }
    return true;
}

// Queues the ids in the order the PICA side returned them. Having none pending is a success.
bool NativeA32CtrHostServices::RelayPicaPendingInterrupts(NativeA32Memory& memory, std::string* error) {
    std::vector<std::uint8_t> interrupts;
    if (!TakePicaPendingInterrupts(&interrupts, error)) {
        return false;
    }
    for (const std::uint8_t id : interrupts) {
        if (!QueueGspInterrupt(memory, id)) {
            return false;
        }
    }
    return true;
}

}  // namespace TavroNativeGame
