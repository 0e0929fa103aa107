#include "fuzz_targets.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

constexpr std::array kTargets = {
    FuzzTarget{"manifest", Manifest},
    FuzzTarget{"memory_state_json", [](const std::uint8_t* d, std::size_t s) { MemoryState(Json(d, s)); }},
    FuzzTarget{"memory_state_msgpack", [](const std::uint8_t* d, std::size_t s) { MemoryState(Msgpack(d, s)); }},
    FuzzTarget{"pica_state_json", [](const std::uint8_t* d, std::size_t s) { PicaState(Json(d, s)); }},
    FuzzTarget{"pica_state_msgpack", [](const std::uint8_t* d, std::size_t s) { PicaState(Msgpack(d, s)); }},
    FuzzTarget{"pica_commands", PicaCommands},
};

}  // namespace

std::span<const FuzzTarget> FuzzTargets() { return kTargets; }

}  // namespace tavro_fuzz
