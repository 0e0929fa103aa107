#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/pica/tavro_pica_composition_span.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/pica/tavro_pica_packet_sink.h"

namespace TavroNativeGame {

inline constexpr const char* kTavroPicaFrontendStateFormat = "tavro_native_pica_frontend_state_v1";
// Hardware register writes kept for a taker; older ones are dropped and counted.
inline constexpr std::size_t kTavroPicaPendingHardwareWriteLimit = 4096;

// A GSP command list is whole words and at most 16 MiB; any other size is refused with this message.
inline constexpr const char* kGspCommandListSizeInvalid = "GSP submit command-list size is invalid";
inline constexpr bool IsGspCommandListSizeValid(std::uint32_t bytes) {
    return bytes <= 0x1000000 && bytes % 4 == 0;
}

// Entry m has byte i set to 0xFF when bit i of m is set.
extern const std::array<std::uint32_t, 16> kExpandedParameterMasks;

// One register write from a command list, kept while the diagnostic history is on.
struct TavroPicaRegisterWrite {
    std::uint32_t command_list_address = 0;
    std::uint32_t command_list_offset_words = 0;
    std::uint16_t register_id = 0;
    std::uint8_t byte_mask = 0;
    bool in_range = false;
    std::uint32_t written_value = 0;
    std::uint32_t resulting_value = 0;
};

// Takes the guest's GSP commands and command lists, keeps the PICA register file with its shader,
// uniform and lookup-table state, and hands draws, hardware writes, transfers, fills and interrupts
// that follow GPU work to its packet sink. Main thread only.
class TavroNativePicaFrontend {
public:
    struct PackedAttributeQueue {
        std::array<std::uint32_t, 4> words{};
        std::uint64_t count = 0;
    };

    explicit TavroNativePicaFrontend(TavroPicaPacketSink* sink = nullptr);

    void SetPacketSink(TavroPicaPacketSink* sink);

    // words is the command list for command 1 and must be empty otherwise. The flags are cleared on
    // entry; only the sink sets them.
    bool SubmitGspCommand(const TavroGspCommandPacket& packet, std::span<const std::uint32_t> words,
                          std::string* error, bool* transfer_deferred = nullptr, bool* fill_deferred = nullptr,
                          bool* transfer_awaiting_target = nullptr);

    bool WriteHardwareRegisters(std::uint32_t offset, std::span<const std::uint32_t> values, std::string* error);
    bool WriteHardwareRegistersWithMask(std::uint32_t offset, std::span<const std::uint32_t> values,
                                        std::span<const std::uint32_t> masks, std::string* error);

    std::optional<std::uint32_t> ReadHardwareRegister(std::uint32_t offset) const;
    std::optional<std::uint32_t> ReadPicaRegister(std::uint16_t id) const;

    std::uint64_t HardwareWriteCount() const;
    // The latest kTavroPicaPendingHardwareWriteLimit writes not yet taken; older ones are counted
    // as dropped.
    std::span<const TavroPicaHardwareRegisterWrite> PendingWrites() const;
    std::uint64_t DroppedPendingWriteCount() const;
    std::vector<TavroPicaHardwareRegisterWrite> TakePendingWrites();
    std::vector<TavroPicaInterruptId> TakePendingInterrupts();

    std::span<const TavroGspCommandPacket> PendingGspCommands() const;
    std::span<const TavroPicaRegisterWrite> PendingRegisterWrites() const;
    std::span<const TavroPicaDrawPacket> PendingDrawPackets() const;
    void SetDiagnosticHistoryEnabled(bool enabled);

    void SetCommandListCompositionDomain(TavroPicaCompositionDomain domain);
    bool SetNextCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                            std::span<const TavroPicaCommandListCompositionSpan> spans,
                                            std::string* error);

    // "tavro_native_pica_frontend_state_v1".
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& document, std::string* error);

private:
    struct CommandList;

    bool ParseCommandList(std::uint32_t address, std::span<const std::uint32_t> words,
                          std::vector<TavroPicaCommandListCompositionSpan> spans, std::string* error);
    bool WriteRegister(CommandList& list, std::uint16_t id, std::uint8_t mask_index, std::uint32_t value,
                       std::uint32_t word_index, std::string* error);
    bool MakeDraw(CommandList& list, bool indexed, std::uint32_t word_index, std::string* error);
    void AttributeDraw(const CommandList& list, std::uint32_t word_index, TavroPicaDrawPacket& packet) const;
    bool RaiseCommandListInterrupt(CommandList& list, std::string* error);

    void ApplyShaderRegisterSideEffects(std::uint16_t id, std::uint32_t value);
    void ApplyShaderStageRegisterSideEffects(std::uint16_t id, std::uint32_t value, std::uint16_t base,
                                             TavroPicaShaderState& stage, PackedAttributeQueue& queue,
                                             bool mirror_to_geometry);
    void WriteLightingLut(std::uint32_t value);

    TavroPicaPacketSink* packet_sink = nullptr;
    std::unordered_map<std::uint32_t, std::uint32_t> hardware_registers;
    std::vector<TavroPicaHardwareRegisterWrite> pending_hardware_writes;
    std::array<std::uint32_t, kTavroPicaRegisterCount> pica_registers{};
    std::vector<TavroGspCommandPacket> gsp_command_history;
    std::vector<TavroPicaRegisterWrite> register_write_history;
    std::vector<TavroPicaDrawPacket> draw_packet_history;
    std::vector<TavroPicaInterruptId> pending_interrupts;
    TavroPicaShaderState vertex_shader;
    TavroPicaShaderState geometry_shader;
    TavroPicaLut128 fog_lut{};
    TavroPicaLut128 noise{};
    TavroPicaLut128 color_map{};
    TavroPicaLut128 alpha_map{};
    TavroPicaLut256 color{};
    TavroPicaLut256 color_difference{};
    std::shared_ptr<TavroPicaLightingLutState> lighting_luts;
    TavroPicaDefaultAttributes default_attributes{};
    PackedAttributeQueue vertex_uniform_queue;
    PackedAttributeQueue geometry_uniform_queue;
    PackedAttributeQueue default_attribute_queue;
    std::uint64_t hardware_write_count = 0;
    std::uint64_t dropped_hardware_writes = 0;
    bool diagnostic_history_enabled = true;
    TavroPicaCompositionDomain composition_domain = TavroPicaCompositionDomain::Unknown;
    std::uint32_t next_composition_address = 0;
    std::uint32_t next_composition_size = 0;
    std::vector<TavroPicaCommandListCompositionSpan> next_composition_spans;
};

}  // namespace TavroNativeGame
