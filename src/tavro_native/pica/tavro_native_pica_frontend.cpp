/*
 * Executes GSP commands and keeps the PICA register state they act on, passing the resulting work
 * to a packet sink. A submitted command list is run as a series of register writes, and a write to
 * certain registers starts a draw or raises an interrupt. A draw packet captures the registers and
 * tables as they stand at that write, so writes must be applied strictly in list order.
 * Composition spans, set before the submission, label draws by their address in the list. Hardware
 * registers take a separate path with their own map and pending queue.
 */
#include "tavro_native/pica/tavro_native_pica_frontend.h"

#include <algorithm>
#include <utility>

namespace TavroNativeGame {

namespace {

// Turns a 4-bit byte-enable index into a 32-bit mask, one enable bit per byte: index 5 (binary
// 0101) becomes 0x00FF00FF.
constexpr std::array<std::uint32_t, 16> ExpandParameterMasks() {
    std::array<std::uint32_t, 16> masks{};
    for (std::uint32_t m = 0; m < 16; ++m) {
        for (std::uint32_t byte = 0; byte < 4; ++byte) {
            if (m & (1u << byte)) {
                masks[m] |= 0xFFu << (8 * byte);
            }
        }
    }
    return masks;
}

constexpr std::uint16_t kRegInterruptRequest = 0x010;
constexpr std::uint16_t kRegInterruptReference = 0x020;
constexpr std::uint16_t kRegInterruptStop = 0x034;
constexpr std::uint16_t kRegDrawArrays = 0x22E;
constexpr std::uint16_t kRegDrawElements = 0x22F;
constexpr std::size_t kMaxHardwareWriteValues = 32;
constexpr std::uint32_t kMaxHardwareOffset = 0x41FFFF;

bool Fail(std::string* error, const char* message) {
    if (error) {
        *error = message;
    }
    return false;
}

// Applied to the XOR of two words, this tells whether they agree in at least one byte position.
bool AnyByteZero(std::uint32_t x) {
    return (x & 0xFFu) == 0 || (x & 0xFF00u) == 0 || (x & 0xFF0000u) == 0 || (x & 0xFF000000u) == 0;
}

}  // namespace

const std::array<std::uint32_t, 16> kExpandedParameterMasks = ExpandParameterMasks();

// State of one ParseCommandList call. The spans are sorted and disjoint, drew decides how an
// interrupt is delivered, and stop ends parsing after the current command.
struct TavroNativePicaFrontend::CommandList {
    std::uint32_t address = 0;
    std::vector<TavroPicaCommandListCompositionSpan> spans;
    bool drew = false;
    bool stop = false;
};

TavroNativePicaFrontend::TavroNativePicaFrontend(TavroPicaPacketSink* sink)
    : packet_sink(sink), lighting_luts(std::make_shared<TavroPicaLightingLutState>()) {
    hardware_registers.max_load_factor(1.0f);
    // 0x020 and 0x034 are the interrupt reference and stop registers. With these start values, a
    // list that sets neither can still raise its interrupt by writing 0x12345678 to 0x010, and
    // parsing then stops.
    pica_registers[0x020] = 0x12345678u;
    pica_registers[0x030] = 0xFFFFFFF0u;
    pica_registers[0x034] = 1u;
}

void TavroNativePicaFrontend::SetPacketSink(TavroPicaPacketSink* sink) { packet_sink = sink; }

bool TavroNativePicaFrontend::SubmitGspCommand(const TavroGspCommandPacket& packet,
                                               std::span<const std::uint32_t> words, std::string* error,
                                               bool* transfer_deferred, bool* fill_deferred,
                                               bool* transfer_awaiting_target) {
    // The flags are cleared before any check, so a caller reads false and not an old value when
    // the command is refused early. Each pointer may be null.
    for (bool* flag : {transfer_deferred, fill_deferred, transfer_awaiting_target}) {
        if (flag) {
            *flag = false;
        }
    }
    const std::uint8_t id = packet.Id();
    const auto& w = packet.words;
    // IDs 0 to 5 are accepted; 0 and 5 reach the default case and have no effect beyond the
    // diagnostic history.
    if (id >= 6) {
        return Fail(error, "GSP command ID is unsupported");
    }
    if (id != 1 && !words.empty()) {
        return Fail(error, "non-submit GSP command has command-list data");
    }
    switch (id) {
    case 4: {
        // A length below 16 rounds down to zero whole 16-byte units. The check stands outside the
        // sink test, so such a copy is refused without a sink too.
        if (w[3] <= 15) {
            return Fail(error, "GSP texture copy has zero aligned length");
        }
        if (packet_sink) {
            // The length, word 3, moves to the last member, which a plain display transfer below
            // sets to 0. After the check above it is at least 16, so that member is nonzero only
            // for a texture copy.
            const TavroPicaDisplayTransfer copy{w[1], w[2], w[4], w[5], w[6], w[3]};
            if (!packet_sink->SubmitDisplayTransfer(copy, transfer_deferred, error, transfer_awaiting_target)) {
                return false;
            }
        }
        break;
    }
    case 3:
        if (packet_sink) {
            const TavroPicaDisplayTransfer transfer{w[1], w[2], w[3], w[4], w[5], 0};
            if (!packet_sink->SubmitDisplayTransfer(transfer, transfer_deferred, error,
                                                    transfer_awaiting_target)) {
                return false;
            }
        }
        break;
    case 2:
        if (packet_sink) {
            TavroPicaMemoryFillCommand fill;
            // Words 2 and 3 change places here, as do words 5 and 6 for the second buffer. Word 7
            // carries both 16-bit controls, the low half for the first buffer and the high half
            // for the second.
            fill.buffers[0] = {w[1], w[3], w[2], static_cast<std::uint16_t>(w[7] & 0xFFFFu)};
            fill.buffers[1] = {w[4], w[6], w[5], static_cast<std::uint16_t>(w[7] >> 16)};
            if (!packet_sink->SubmitMemoryFill(fill, fill_deferred, error)) {
                return false;
            }
        }
        break;
    case 1: {
        const std::uint32_t address = w[1];
        const std::uint32_t size = w[2];
        // The size is in bytes and must match the words supplied exactly. The product is formed in
        // 64 bits so that a long span cannot wrap round to a matching value.
        if (!IsGspCommandListSizeValid(size) || static_cast<std::uint64_t>(size) != 4ull * words.size()) {
            return Fail(error, kGspCommandListSizeInvalid);
        }
        std::vector<TavroPicaCommandListCompositionSpan> spans;
        // The stored spans are used only if both address and size match this list; otherwise its
        // draws get no span attribution.
        if (next_composition_address == address && next_composition_size == size) {
            spans = std::move(next_composition_spans);
        }
        // Cleared whether they matched or not, so spans never outlive the next submission that
        // passes the size check. The explicit clear also empties the vector after the move.
        next_composition_address = 0;
        next_composition_size = 0;
        next_composition_spans.clear();
        if (!ParseCommandList(address, words, std::move(spans), error)) {
            return false;
        }
        break;
    }
    default:
        break;
    }
    // Only commands that succeeded are recorded, since every failure above has already returned.
    if (diagnostic_history_enabled) {
        gsp_command_history.push_back(packet);
    }
    return true;
}

// A command is a value word, a header word and up to 255 extra values. The header holds the
// register ID in bits 0-15, the byte mask in 16-19, the extra count in 20-27 and the consecutive
// flag in bit 31. With header 0x802F02C0, the value goes to 0x2C0 and two extra words go to 0x2C1
// and 0x2C2, all bytes enabled.
bool TavroNativePicaFrontend::ParseCommandList(std::uint32_t address, std::span<const std::uint32_t> words,
                                               std::vector<TavroPicaCommandListCompositionSpan> spans,
                                               std::string* error) {
    CommandList list;
    list.address = address;
    list.spans = std::move(spans);
    std::size_t cursor = 0;
    const std::size_t count = words.size();
    while (true) {
        // Commands start on an even word. One with a single extra value takes three words, so a
        // cursor of 3 moves on to 4 and the padding word is skipped.
        cursor = (cursor + 1) & ~static_cast<std::size_t>(1);
        if (cursor >= count) {
            return true;
        }
        if (count - cursor < 2) {
            return Fail(error, "PICA command list ends before its header");
        }
        const std::uint32_t value = words[cursor];
        const std::uint32_t header = words[cursor + 1];
        const auto id = static_cast<std::uint16_t>(header & 0xFFFFu);
        const auto mask_index = static_cast<std::uint8_t>((header >> 16) & 0xFu);
        const std::size_t extra = (header >> 20) & 0xFFu;
        const bool consecutive = (header >> 31) != 0;
        // The first value is applied before the extra count is checked, so its effects, even a
        // draw, remain when the list is then refused as truncated.
        if (!WriteRegister(list, id, mask_index, value, static_cast<std::uint32_t>(cursor), error)) {
            return false;
        }
        const std::size_t first_extra = cursor + 2;
        // The header check guarantees that first_extra is at most count, so this subtraction
        // cannot wrap.
        if (count - first_extra < extra) {
            return Fail(error, "PICA command list extra data is truncated");
        }
        for (std::size_t j = 1; j <= extra; ++j) {
            // Without the consecutive flag all extra values go to the same register, one after the
            // other, as suits a data port that takes a stream of words.
            const auto target = consecutive ? static_cast<std::uint16_t>(id + j) : id;
            const std::size_t index = first_extra + j - 1;
            if (!WriteRegister(list, target, mask_index, words[index], static_cast<std::uint32_t>(index), error)) {
                return false;
            }
        }
        cursor = first_extra + extra;
        // A stop is honoured only between commands: the extra values of the command that raised it
        // have already been written.
        if (cursor >= count || list.stop) {
            return true;
        }
    }
}

// Applies one register write and whatever it triggers. An ID beyond the register file changes
// nothing and is not an error, but it still appears in the diagnostic history with in_range false.
bool TavroNativePicaFrontend::WriteRegister(CommandList& list, std::uint16_t id, std::uint8_t mask_index,
                                            std::uint32_t value, std::uint32_t word_index, std::string* error) {
    const bool in_range = id < kTavroPicaRegisterCount;
    std::uint32_t resulting = value;
    if (in_range) {
        const std::uint32_t mask = kExpandedParameterMasks[mask_index & 0xFu];
        // Disabled bytes keep their old contents: 0xAABBCCDD written over 0x11223344 with mask
        // index 3 leaves 0x1122CCDD. The side effects below see this merged word, not the raw
        // value.
        resulting = (pica_registers[id] & ~mask) | (value & mask);
        pica_registers[id] = resulting;
        ApplyShaderRegisterSideEffects(id, resulting);
    }
    if (diagnostic_history_enabled) {
        register_write_history.push_back({list.address, word_index, id, mask_index, in_range, value, resulting});
    }
    // The ID alone starts the draw; neither the value written nor the byte mask matters.
    if (id == kRegDrawArrays || id == kRegDrawElements) {
        return MakeDraw(list, id == kRegDrawElements, word_index, error);
    }
    if (id == kRegInterruptRequest) {
        return RaiseCommandListInterrupt(list, error);
    }
    return true;
}

void TavroNativePicaFrontend::AttributeDraw(const CommandList& list, std::uint32_t word_index,
                                            TavroPicaDrawPacket& packet) const {
    // In the Ui domain the spans are ignored altogether, and every draw gets the same layer and
    // provenance.
    if (composition_domain == TavroPicaCompositionDomain::Ui) {
        packet.composition_domain = TavroPicaCompositionDomain::Ui;
        packet.composition_layer = static_cast<std::uint8_t>(TavroPicaCompositionLayer::Ui);
        packet.composition_provenance = static_cast<std::uint8_t>(TavroPicaCompositionProvenance::NativeUiLifecycle);
        return;
    }
    packet.composition_domain = composition_domain;
    // The address is that of the word whose write started the draw, computed in 64 bits so it
    // cannot wrap: list 0x1000 with word 6 gives 0x1018.
    const std::uint64_t draw_address = static_cast<std::uint64_t>(list.address) + 4ull * word_index;
    // Finds the first span that begins after the draw; the one before it is then the only
    // candidate. This relies on the spans being sorted and disjoint. With spans 0x1000-0x1040 and
    // 0x1080-0x10C0, a draw at 0x1018 belongs to the first, while one at 0x1050 lies past its end
    // and keeps only the list's domain.
    const auto after = std::upper_bound(
        list.spans.begin(), list.spans.end(), draw_address,
        [](std::uint64_t address, const TavroPicaCommandListCompositionSpan& span) { return address < span.begin; });
    if (after == list.spans.begin()) {
        return;
    }
    const TavroPicaCommandListCompositionSpan& span = *(after - 1);
    if (draw_address >= span.end) {
        return;
    }
    packet.composition_layer = span.composition_layer;
    packet.composition_provenance = span.composition_provenance;
    packet.composition_source_pc = span.composition_source_pc;
    packet.composition_native_value = span.composition_native_value;
    packet.native_projected_shadow = span.native_projected_shadow;
    packet.native_actor_geometry = span.native_actor_geometry;
    packet.native_actor_identity = span.native_actor_identity;
    packet.isolated_lighting = span.isolated_lighting;
    // Layers 1 to 3 force the Scene domain and layer 4 the Ui domain; layer 0 keeps the domain set
    // for the list.
    if (span.composition_layer >= 1 && span.composition_layer <= 3) {
        packet.composition_domain = TavroPicaCompositionDomain::Scene;
    } else if (span.composition_layer == 4) {
        packet.composition_domain = TavroPicaCompositionDomain::Ui;
    }
    // A span with a temporal instance passes on its temporal fields only if the draw can be placed
    // relative to the slot base address. Otherwise they stay unset, because copying them would
    // give every draw in the span the same slot.
    const bool available = TavroPicaCompositionSpanHasTemporalInstance(span);
    const bool rebased = available && span.temporal_slot_base_address != 0 &&
                         draw_address >= span.temporal_slot_base_address && draw_address < span.end;
    if (!available || rebased) {
        packet.temporal_owner = span.temporal_owner;
        packet.temporal_instance = span.temporal_instance;
        packet.temporal_part = span.temporal_part;
        packet.temporal_slot = span.temporal_slot;
        packet.temporal_lifetime = span.temporal_lifetime;
        if (rebased) {
            // Adding the byte distance gives each draw of the span its own slot: with base 0x1000
            // and slot 5, a draw at 0x1018 gets 5 + 24 = 29.
            packet.temporal_slot += draw_address - span.temporal_slot_base_address;
        }
    }
    // This tests the final domain, so it must come after the layer has had its chance to change
    // it.
    if (packet.composition_domain == TavroPicaCompositionDomain::Scene) {
        packet.light_binding = span.light_binding;
    }
}

bool TavroNativePicaFrontend::MakeDraw(CommandList& list, bool indexed, std::uint32_t word_index,
                                       std::string* error) {
    // The hash is computed at the first draw that needs it and reused while content_hash_valid
    // stays set, so code that changes the tables must clear that flag. It has to be ready before
    // the packet shares the tables, because the lighting support check refuses tables without a
    // valid hash.
    if (!lighting_luts->content_hash_valid) {
        lighting_luts->content_hash = ComputeTavroPicaLightingLutContentHash(*lighting_luts);
        lighting_luts->content_hash_valid = true;
    }
    TavroPicaDrawPacket packet(vertex_shader, geometry_shader);
    AttributeDraw(list, word_index, packet);
    packet.command_list_address = list.address;
    packet.command_list_offset_words = word_index;
    packet.indexed = indexed;
    packet.registers = pica_registers;
    packet.fog_lut = fog_lut;
    packet.noise = noise;
    packet.color_map = color_map;
    packet.alpha_map = alpha_map;
    packet.color = color;
    packet.color_difference = color_difference;
    // Here the packet takes a pointer, not a copy of the tables. Changing them in place afterwards
    // would also change packets already made.
    packet.lighting_luts = lighting_luts;
    packet.default_attributes = default_attributes;
    // If the sink refuses the draw, it is neither counted in list.drew nor recorded. Without a
    // sink it counts as drawn.
    if (packet_sink && !packet_sink->SubmitDrawPacket(packet, error)) {
        return false;
    }
    list.drew = true;
    if (diagnostic_history_enabled) {
        draw_packet_history.push_back(std::move(packet));
    }
    return true;
}

bool TavroNativePicaFrontend::RaiseCommandListInterrupt(CommandList& list, std::string* error) {
    // One matching byte is enough: request 0x00000078 against reference 0x12345678 leaves a zero
    // low byte in the XOR and raises the interrupt.
    if (!AnyByteZero(pica_registers[kRegInterruptRequest] ^ pica_registers[kRegInterruptReference])) {
        return true;
    }
    // After a draw the interrupt goes through the sink, to be ordered behind the GPU work. A list
    // that has drawn nothing has no work to wait for, so its interrupt is pending at once.
    if (list.drew) {
        if (packet_sink && !packet_sink->SubmitInterruptAfterGpuWork(TavroPicaInterruptId::P3D, error)) {
            return false;
        }
    } else {
        pending_interrupts.push_back(TavroPicaInterruptId::P3D);
    }
    // With the stop register at zero, parsing goes on after the interrupt and the same list may
    // raise further ones.
    if (pica_registers[kRegInterruptStop] != 0) {
        list.stop = true;
    }
    return true;
}

bool TavroNativePicaFrontend::WriteHardwareRegisters(std::uint32_t offset, std::span<const std::uint32_t> values,
                                                     std::string* error) {
    if (offset % 4 != 0 || offset > kMaxHardwareOffset) {
        return Fail(error, "PICA hardware register offset is invalid");
    }
    if (values.size() > kMaxHardwareWriteValues) {
        return Fail(error, "PICA hardware register write exceeds 0x80 bytes");
    }
    if (values.size() > (0xFFFFFFFFull - offset) / 4) {
        return Fail(error, "PICA hardware register write range overflows");
    }
    // Records are built first so that the sink sees the whole batch before local state changes. If
    // it refuses one, none of the batch enters the map or the queue, although the sink has already
    // received the earlier records.
    std::vector<TavroPicaHardwareRegisterWrite> records;
    records.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto at = static_cast<std::uint32_t>(offset + 4 * i);
        records.push_back({at, at + kTavroPicaHardwareRegisterBase, values[i]});
    }
    if (packet_sink) {
        for (const auto& record : records) {
            if (!packet_sink->SubmitHardwareRegisterWrite(record, error)) {
                return false;
            }
        }
    }
    for (const auto& record : records) {
        hardware_registers[record.offset] = record.value;
        pending_hardware_writes.push_back(record);
    }
    // Nothing may take the pending writes for a long time: only the latest ones are kept.
    if (pending_hardware_writes.size() > kTavroPicaPendingHardwareWriteLimit) {
        // The oldest entries go first: with three more than the limit, the first three are erased
        // and the dropped count rises by 3. The register map is unaffected and still holds the
        // latest values.
        const std::size_t excess = pending_hardware_writes.size() - kTavroPicaPendingHardwareWriteLimit;
        pending_hardware_writes.erase(pending_hardware_writes.begin(),
                                      pending_hardware_writes.begin() + static_cast<std::ptrdiff_t>(excess));
        dropped_hardware_writes += excess;
    }
    // Counts every value of each successful call, including those dropped from the queue.
    hardware_write_count += values.size();
    return true;
}

bool TavroNativePicaFrontend::WriteHardwareRegistersWithMask(std::uint32_t offset,
                                                             std::span<const std::uint32_t> values,
                                                             std::span<const std::uint32_t> masks,
                                                             std::string* error) {
    if (values.size() != masks.size()) {
        return Fail(error, "PICA hardware register value/mask sizes differ");
    }
    std::vector<std::uint32_t> merged(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A register never written counts as 0 here. With old value 0xFF00, new value 0x12 and
        // mask 0xFF, the word written is 0xFF12. The offset is not checked until
        // WriteHardwareRegisters, which refuses a bad one before anything is stored.
        const auto found = hardware_registers.find(static_cast<std::uint32_t>(offset + 4 * i));
        const std::uint32_t old = found == hardware_registers.end() ? 0 : found->second;
        merged[i] = (old & ~masks[i]) | (values[i] & masks[i]);
    }
    return WriteHardwareRegisters(offset, merged, error);
}

// An empty result means the register was never written, which differs from one that holds 0.
std::optional<std::uint32_t> TavroNativePicaFrontend::ReadHardwareRegister(std::uint32_t offset) const {
    const auto found = hardware_registers.find(offset);
    if (found == hardware_registers.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::uint32_t> TavroNativePicaFrontend::ReadPicaRegister(std::uint16_t id) const {
    if (id >= kTavroPicaRegisterCount) {
        return std::nullopt;
    }
    return pica_registers[id];
}

std::uint64_t TavroNativePicaFrontend::HardwareWriteCount() const { return hardware_write_count; }

// This view points into the live queue, so the next hardware write or TakePendingWrites can
// invalidate it.
std::span<const TavroPicaHardwareRegisterWrite> TavroNativePicaFrontend::PendingWrites() const {
    return pending_hardware_writes;
}

std::uint64_t TavroNativePicaFrontend::DroppedPendingWriteCount() const { return dropped_hardware_writes; }

// Hands the queue over and leaves it empty; the total and dropped counts keep running.
std::vector<TavroPicaHardwareRegisterWrite> TavroNativePicaFrontend::TakePendingWrites() {
    return std::exchange(pending_hardware_writes, {});
}

std::vector<TavroPicaInterruptId> TavroNativePicaFrontend::TakePendingInterrupts() {
    return std::exchange(pending_interrupts, {});
}

// Like the two views below, this is filled only while diagnostic history is enabled, and taking
// the view does not remove entries.
std::span<const TavroGspCommandPacket> TavroNativePicaFrontend::PendingGspCommands() const {
    return gsp_command_history;
}

std::span<const TavroPicaRegisterWrite> TavroNativePicaFrontend::PendingRegisterWrites() const {
    return register_write_history;
}

std::span<const TavroPicaDrawPacket> TavroNativePicaFrontend::PendingDrawPackets() const {
    return draw_packet_history;
}

// Turning the history off also discards what was recorded, which ends any views handed out
// earlier.
void TavroNativePicaFrontend::SetDiagnosticHistoryEnabled(bool enabled) {
    diagnostic_history_enabled = enabled;
    if (!enabled) {
        gsp_command_history.clear();
        register_write_history.clear();
        draw_packet_history.clear();
    }
}

// The domain stays in force for all later lists until it is set again, unlike the spans, which
// serve one submission.
void TavroNativePicaFrontend::SetCommandListCompositionDomain(TavroPicaCompositionDomain domain) {
    composition_domain = domain;
}

// Stores the spans for the next command list, which must be submitted with the same address and
// size to receive them. They may come in any order and may leave gaps; a second call before the
// submission replaces the first.
bool TavroNativePicaFrontend::SetNextCommandListCompositionSpans(
    std::uint32_t address, std::uint32_t size, std::span<const TavroPicaCommandListCompositionSpan> spans,
    std::string* error) {
    const std::uint64_t list_end = static_cast<std::uint64_t>(address) + size;
    if (address % 4 != 0 || size % 4 != 0 || list_end > 0xFFFFFFFFull) {
        return Fail(error, "composition span command list is invalid");
    }
    std::vector<TavroPicaCommandListCompositionSpan> sorted(spans.begin(), spans.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.begin < b.begin; });
    // limit is the end of the previous span, so requiring begin >= limit on sorted spans rules out
    // overlap. In a list at 0x1000, a span ending at 0x1040 may be followed by one starting at
    // 0x1040, but not at 0x103C. Empty spans are refused too.
    std::uint64_t limit = address;
    for (const auto& span : sorted) {
        const bool valid = span.begin % 4 == 0 && span.begin >= limit && span.end > span.begin &&
                           span.end % 4 == 0 && span.end <= list_end && span.composition_layer <= 4 &&
                           span.composition_provenance <= 3;
        if (!valid) {
            return Fail(error, "composition span range or attribution is invalid");
        }
        limit = span.end;
    }
    // Reached only when every span is valid, so a refused call leaves the spans stored earlier in
    // place.
    next_composition_address = address;
    next_composition_size = size;
    next_composition_spans = std::move(sorted);
    return true;
}

}  // namespace TavroNativeGame
