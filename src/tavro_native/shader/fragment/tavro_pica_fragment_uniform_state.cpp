#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"

#include <algorithm>
#include <span>
#include <tuple>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/pica_register_fields.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {
namespace {

constexpr std::array<std::size_t, 6> kTevConstantRegisters = {0x0C3, 0x0CB, 0x0D3, 0x0DB, 0x0F3, 0x0FB};
constexpr std::array<std::size_t, 3> kTextureLodRegisters = {0x084, 0x094, 0x09C};
constexpr std::array<std::size_t, 4> kFragmentControlRegisters = {0x0E0, 0x104, 0x080, 0x083};

TavroPicaFragmentUniformState::Vec4 ColorBytes(std::uint32_t word) {
    return {Fast::Tavro::DecodePicaUnorm8(word & 0xFFu), Fast::Tavro::DecodePicaUnorm8((word >> 8) & 0xFFu),
            Fast::Tavro::DecodePicaUnorm8((word >> 16) & 0xFFu), Fast::Tavro::DecodePicaUnorm8(word >> 24)};
}

float Signed13(std::uint32_t bits) {
    const auto field = static_cast<std::int32_t>(bits & 0x1FFFu);
    return static_cast<float>(field >= 0x1000 ? field - 0x2000 : field);
}

using FogTableEntries = std::array<TavroPicaFragmentUniformState::FogEntry, 128>;

// Two divisions per entry, and the guest seldom rewrites the table between draws: the last table built
// on this thread is kept with the words it came from.
const FogTableEntries& FogTable(const TavroPicaLut128& words) {
    static_assert(std::tuple_size_v<TavroPicaLut128> == std::tuple_size_v<FogTableEntries>);
    struct Memo {
        bool filled = false;
        TavroPicaLut128 words{};
        FogTableEntries table{};
    };
    thread_local Memo memo;
    if (memo.filled && memo.words == words) return memo.table;
    for (std::size_t k = 0; k < memo.table.size(); ++k) {
        const std::uint32_t word = words[k];
        memo.table[k] = {static_cast<float>((word >> 13) & 0x7FFu) / 2047.0f, Signed13(word) / 2047.0f};
    }
    memo.words = words;
    memo.filled = true;
    return memo.table;
}

}  // namespace

TavroPicaFragmentUniformState BuildTavroPicaFragmentUniformState(const TavroPicaDrawPacket& packet) {
    TavroPicaFragmentUniformState state;
    BuildTavroPicaFragmentUniformState(packet, state);
    return state;
}

namespace {

// Every register the state reads lies in the fragment pipeline's block, 0x080 to 0x1FF; the other
// inputs are the fog table and, with the procedural texture on, its five tables.
constexpr std::size_t kFirstInputRegister = 0x080;
constexpr std::size_t kInputRegisterCount = 0x200 - kFirstInputRegister;

// Draws in a row mostly share their material, lights and fog, while the addresses and counts outside
// the block change: the last state built on this thread is kept with what it was built from.
struct UniformStateMemo {
    bool filled = false;
    std::array<std::uint32_t, kInputRegisterCount> registers{};
    TavroPicaLut128 fog_lut{};
    TavroPicaLut128 noise{};
    TavroPicaLut128 color_map{};
    TavroPicaLut128 alpha_map{};
    TavroPicaLut256 color{};
    TavroPicaLut256 color_difference{};
    TavroPicaFragmentUniformState state{};
};

std::span<const std::uint32_t, kInputRegisterCount> InputRegisters(const TavroPicaDrawPacket& packet) {
    return std::span(packet.registers).subspan<kFirstInputRegister, kInputRegisterCount>();
}

bool ProcTexOn(const TavroPicaDrawPacket& packet) { return ((packet.registers[0x080] >> 10) & 1u) != 0; }

bool SameInputs(const UniformStateMemo& memo, const TavroPicaDrawPacket& packet) {
    const auto registers = InputRegisters(packet);
    if (!memo.filled || !std::equal(registers.begin(), registers.end(), memo.registers.begin()) ||
        memo.fog_lut != packet.fog_lut) {
        return false;
    }
    // Equal registers: the procedural texture is on for both or for neither.
    return !ProcTexOn(packet) || (memo.noise == packet.noise && memo.color_map == packet.color_map &&
                                  memo.alpha_map == packet.alpha_map && memo.color == packet.color &&
                                  memo.color_difference == packet.color_difference);
}

void Remember(UniformStateMemo& memo, const TavroPicaDrawPacket& packet, const TavroPicaFragmentUniformState& state) {
    const auto registers = InputRegisters(packet);
    std::copy(registers.begin(), registers.end(), memo.registers.begin());
    memo.fog_lut = packet.fog_lut;
    if (ProcTexOn(packet)) {
        memo.noise = packet.noise;
        memo.color_map = packet.color_map;
        memo.alpha_map = packet.alpha_map;
        memo.color = packet.color;
        memo.color_difference = packet.color_difference;
    }
    memo.state = state;
    memo.filled = true;
}

void BuildFromInputs(const TavroPicaDrawPacket& packet, TavroPicaFragmentUniformState& state) {
    const auto& r = packet.registers;
    for (std::size_t stage = 0; stage < kTevConstantRegisters.size(); ++stage) {
        state.tev_constants[stage] = ColorBytes(r[kTevConstantRegisters[stage]]);
    }
    state.combiner_buffer_color = ColorBytes(r[0x0FD]);
    state.alpha_reference = (r[0x104] >> 8) & 0xFFu;
    state.fog_color = ColorBytes(r[0x0E1]);
    state.fog_table = FogTable(packet.fog_lut);
    for (std::size_t unit = 0; unit < kTextureLodRegisters.size(); ++unit) {
        state.texture_lod_bias[unit] = Signed13(r[kTextureLodRegisters[unit]]) / 256.0f;
    }
    state.texture_lod_bias[3] = 0.0f;
    state.lighting = BuildTavroPicaFragmentLightingUniformState(packet);
    state.shadow_texture_bias = r[0x08B] & 0xFFFFFEu;
    state.shadow_orthographic = r[0x08B] & 1u;
    state.shadow_bias_constant = Fast::Tavro::DecodePicaBinary16(static_cast<std::uint16_t>(r[0x130] & 0xFFFFu));
    state.shadow_bias_linear = Fast::Tavro::DecodePicaBinary16(static_cast<std::uint16_t>(r[0x130] >> 16));
    state.lighting_program = Fast::Tavro::BuildPicaLightingProgram(Fast::Tavro::DecodePicaFragmentLighting(r));
    for (std::size_t i = 0; i < kFragmentControlRegisters.size(); ++i) {
        state.fragment_control[i] = r[kFragmentControlRegisters[i]];
    }
    BuildTavroPicaProcTexProgram(packet, state.proctex_program);
    // Leaves the program zero when a stage does not decode.
    Fast::Renderer3ds::DecodePicaTevProgram(r, state.tev_program);
}

}  // namespace

void BuildTavroPicaFragmentUniformState(const TavroPicaDrawPacket& packet, TavroPicaFragmentUniformState& state) {
    thread_local UniformStateMemo memo;
    if (SameInputs(memo, packet)) {
        state = memo.state;
        return;
    }
    BuildFromInputs(packet, state);
    Remember(memo, packet, state);
}

}  // namespace TavroNativeGame
