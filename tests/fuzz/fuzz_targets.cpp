#include "fuzz_targets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_guest_session.h"
#include "fuzz_support.h"
#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/vfp_double.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_transport.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace tavro_fuzz {

// fuzz_dsp_voice.cpp
void DspVoiceConfig(const std::uint8_t* data, std::size_t size);
void DspSourceFilters(const std::uint8_t* data, std::size_t size);
// fuzz_controller_mappings.cpp
void ControllerMappings(const std::uint8_t* data, std::size_t size);
void DisplayList(const std::uint8_t* data, std::size_t size);

namespace {

using nlohmann::json;

// Undecodable bytes are refused before any reader sees them (discarded values).
json Json(const std::uint8_t* data, std::size_t size) { return DecodeJson(data, size); }
json Msgpack(const std::uint8_t* data, std::size_t size) { return DecodeMsgpack(data, size); }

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

void ProcessState(const json& document) {
    if (document.is_discarded()) {
        return;
    }
    GuestSession session;
    std::string error;
    if (session.Process().RestoreState(document, &error)) {
        session.Process().CaptureState();
    }
}

// After a restore every handle gets a write and a resize: a file session the document pointed
// outside the save root would reach the RomFS image, which the session checks at its end.
// Saved documents name the session's temporary folder as "@ROOT@" (its path changes every run).
void HostState(const std::uint8_t* data, std::size_t size, bool msgpack) {
    GuestSession session;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!msgpack) {
        const std::string root = session.Root().string();
        for (std::size_t at = bytes.find("@ROOT@"); at != std::string::npos; at = bytes.find("@ROOT@", at)) {
            bytes.replace(at, 6, root);
            at += root.size();
        }
    }
    const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const json document = msgpack ? Msgpack(text, bytes.size()) : Json(text, bytes.size());
    if (document.is_discarded()) {
        return;
    }
    std::string error;
    if (!session.Host().RestoreState(document, session.Process(), &error)) {
        return;
    }
    session.Host().CaptureState();
    std::vector<std::uint32_t> handles;
    for (const TavroNativeGame::NativeA32CtrHandleRecord& record : session.Host().Handles()) {
        handles.push_back(record.value);
    }
    for (const std::uint32_t handle : handles) {
        const std::uint32_t write[] = {0x08030102, 0, 0, 16, 0, (16u << 4) | 0xA, GuestSession::kDataBase};
        const std::uint32_t set_size[] = {0x08050080, 0, 0};
        session.Request(handle, write);
        session.Request(handle, set_size);
    }
}

// The bytes are the GSP block's command queue (header, then fifteen 32-byte entries), run by one
// TriggerCmdReqQueue after the title's start-up registered the queue and mapped the block.
void GspQueue(const std::uint8_t* data, std::size_t size) {
    GuestSession session;
    const std::uint32_t gsp = session.Host().CreateHandle("client_session:gsp::Gpu");
    const std::uint32_t event = session.Host().CreateHandle("event:gsp");
    const std::uint32_t register_queue[] = {0x00130042, 1, 0, event};
    if (session.Request(gsp, register_queue) != TavroNativeGame::kHostActionContinue) {
        return;
    }
    std::uint32_t block = 0;
    session.Memory().Read32(GuestSession::kCommandBuffer + 16, &block);
    const std::uint32_t map[] = {block, GuestSession::kGspBlock, 3, GuestSession::kDataBase};
    if (session.Svc(0x1F, map) != TavroNativeGame::kHostActionContinue) {
        return;
    }
    session.Memory().WriteHostBytes(GuestSession::kGspBlock + 0x800,
                                    std::span<const std::uint8_t>(data, std::min<std::size_t>(size, 0x200)));
    const std::uint32_t trigger[] = {0x000C0000};
    session.Request(gsp, trigger);
}

// Requests one after another, each a selector byte, a word count byte and that many little-endian
// words for the command buffer. A selector below the service count opens a session of that
// service; any other picks one of the live handles, so sessions a reply handed out (files,
// events, shared memory) get requests too.
void GuestIpc(const std::uint8_t* data, std::size_t size) {
    static constexpr const char* kServices[] = {"srv:",     "fs:USER", "gsp::Gpu", "hid:USER", "apt:U",
                                                "dsp::DSP", "ndm:u",   "y2r:u",    "cfg:u",    "ir:rst"};
    constexpr std::size_t kServiceCount = sizeof(kServices) / sizeof(kServices[0]);
    GuestSession session;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t selector = data[at];
        const std::size_t count = std::min<std::size_t>({data[at + 1], 64, (size - at - 2) / 4});
        std::vector<std::uint32_t> words(count);
        if (count != 0) {
            std::memcpy(words.data(), data + at + 2, count * 4);
        }
        at += 2 + count * 4;
        std::uint32_t handle = 0;
        const auto& handles = session.Host().Handles();
        if (selector < kServiceCount) {
            handle = session.Host().CreateHandle(std::string("client_session:") + kServices[selector]);
        } else if (!handles.empty()) {
            handle = handles[(selector - kServiceCount) % handles.size()].value;
        }
        session.Request(handle, words);
    }
}

}  // namespace

// The control configuration's words; in fuzz_input_names.cpp.
void InputNames(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::array kTargets = {
    FuzzTarget{"manifest", Manifest},
    FuzzTarget{"memory_state_json", [](const std::uint8_t* d, std::size_t s) { MemoryState(Json(d, s)); }},
    FuzzTarget{"memory_state_msgpack", [](const std::uint8_t* d, std::size_t s) { MemoryState(Msgpack(d, s)); }},
    FuzzTarget{"pica_state_json", [](const std::uint8_t* d, std::size_t s) { PicaState(Json(d, s)); }},
    FuzzTarget{"pica_state_msgpack", [](const std::uint8_t* d, std::size_t s) { PicaState(Msgpack(d, s)); }},
    FuzzTarget{"pica_commands", PicaCommands},
    FuzzTarget{"a32_words", A32Words},
    FuzzTarget{"process_state_json", [](const std::uint8_t* d, std::size_t s) { ProcessState(Json(d, s)); }},
    FuzzTarget{"process_state_msgpack", [](const std::uint8_t* d, std::size_t s) { ProcessState(Msgpack(d, s)); }},
    FuzzTarget{"host_state_json", [](const std::uint8_t* d, std::size_t s) { HostState(d, s, false); }},
    FuzzTarget{"host_state_msgpack", [](const std::uint8_t* d, std::size_t s) { HostState(d, s, true); }},
    FuzzTarget{"gsp_queue", GspQueue},
    FuzzTarget{"guest_ipc", GuestIpc},
    FuzzTarget{"dsp_voice_config", DspVoiceConfig},
    FuzzTarget{"source_filters_state_json", DspSourceFilters},
    FuzzTarget{"controller_mappings", ControllerMappings},
    FuzzTarget{"input_names", InputNames},
    FuzzTarget{"display_list", DisplayList},
};

[[maybe_unused]] const bool kRegistered = [] {
    for (const FuzzTarget& target : kTargets) static_cast<void>(FuzzTargetRegistration{target.name, target.run});
    return true;
}();

}  // namespace

}  // namespace tavro_fuzz
