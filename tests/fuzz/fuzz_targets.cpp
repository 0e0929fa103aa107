#include "fuzz_targets.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/vfp_double.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_transport.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace tavro_fuzz {
namespace {

using nlohmann::json;

// Undecodable bytes are refused before any reader sees them (discarded values).
json Json(const std::uint8_t* data, std::size_t size) { return json::parse(data, data + size, nullptr, false); }
json Msgpack(const std::uint8_t* data, std::size_t size) {
    return json::from_msgpack(data, data + size, true, false);
}

void Manifest(const std::uint8_t* data, std::size_t size) {
    std::string error;
    TavroNativeGame::LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t>(data, size), &error);
}

void MemoryState(const json& document) {
    if (document.is_discarded()) {
        return;
    }
    TavroNativeGame::NativeA32Memory memory;
    std::string error;
    if (memory.RestoreState(document, &error)) {
        memory.CaptureState();  // what was restored captures again
    }
}

void PicaState(const json& document) {
    if (document.is_discarded()) {
        return;
    }
    TavroNativeGame::TavroNativePicaFrontend frontend;
    std::string error;
    if (frontend.RestoreState(document, &error)) {
        frontend.CaptureState();
    }
}

// Little-endian words: the first eight are the GSP command packet, the rest its command list.
void PicaCommands(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> words(size / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * 4);
    }
    TavroNativeGame::TavroGspCommandPacket packet;
    for (std::size_t i = 0; i < packet.words.size() && i < words.size(); ++i) {
        packet.words[i] = words[i];
    }
    const std::span<const std::uint32_t> list =
        words.size() > packet.words.size() ? std::span(words).subspan(packet.words.size()) : std::span<std::uint32_t>();
    TavroNativeGame::TavroNativePicaFrontend frontend;
    std::string error;
    // The list belongs only to command 1; any other command is given none.
    frontend.SubmitGspCommand(packet, packet.Id() == 1 ? list : std::span<const std::uint32_t>(), &error);
}

// Little-endian A32 words, each run by the core and VFP steps on one state whose registers point
// into a small mapped region, so loads and stores reach memory as well as its edges.
void A32Words(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kBase = 0x00200000;
    TavroNativeGame::NativeA32Memory memory;
    TavroNativeGame::NativeA32MemoryRegionConfig config;
    config.name = "data";
    config.base = kBase;
    config.size = 0x2000;
    config.writable = true;
    std::string error;
    if (!memory.MapRegion(config, &error)) {
        return;
    }
    tavro::recomp::a32::GuestState state;
    for (std::uint32_t i = 0; i < 15; ++i) {
        state.r[i] = kBase + 0x1000 + 4 * i;
    }
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, data + at, 4);
        const std::uint32_t pc = kBase + static_cast<std::uint32_t>(at);
        tavro::recomp::a32::ExecuteCore(raw, pc, state, memory);
        tavro::recomp::a32::ExecuteVfpScalar(raw, pc, state);
        tavro::recomp::a32::ExecuteVfpBinary64(raw, pc, state);
        tavro::recomp::a32::ExecuteVfpTransport(raw, pc, state, memory);
    }
}

constexpr std::array kTargets = {
    FuzzTarget{"manifest", Manifest},
    FuzzTarget{"memory_state_json", [](const std::uint8_t* d, std::size_t s) { MemoryState(Json(d, s)); }},
    FuzzTarget{"memory_state_msgpack", [](const std::uint8_t* d, std::size_t s) { MemoryState(Msgpack(d, s)); }},
    FuzzTarget{"pica_state_json", [](const std::uint8_t* d, std::size_t s) { PicaState(Json(d, s)); }},
    FuzzTarget{"pica_state_msgpack", [](const std::uint8_t* d, std::size_t s) { PicaState(Msgpack(d, s)); }},
    FuzzTarget{"pica_commands", PicaCommands},
    FuzzTarget{"a32_words", A32Words},
};

}  // namespace

std::span<const FuzzTarget> FuzzTargets() { return kTargets; }

}  // namespace tavro_fuzz
