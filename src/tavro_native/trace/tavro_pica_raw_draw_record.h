#pragma once

// One raw draw as a JSON record: the complete PICA state of a draw as word strings, with its large
// payloads (program and swizzle memories, lookup tables) handed out as resources and named by id.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

inline constexpr std::string_view kTavroPicaRawDrawRecordFormat = "tavro_pica_raw_draws_v1";

// What the draw planner derived from a packet.
struct TavroPicaRawDrawWitness {
    std::uint64_t vertex_key = 0;
    std::uint64_t fragment_key = 0;
    std::uint64_t vertex_source_hash_a = 0;
    std::uint64_t vertex_source_hash_b = 0;
    std::uint64_t vertex_source_length = 0;
    std::uint64_t fragment_source_hash_a = 0;
    std::uint64_t fragment_source_hash_b = 0;
    std::uint64_t fragment_source_length = 0;

    friend bool operator==(const TavroPicaRawDrawWitness&, const TavroPicaRawDrawWitness&) = default;
};

struct TavroPicaRawDraw {
    std::uint64_t pipeline_identity = 0;
    TavroPicaDrawPacket packet;
    TavroPicaRawDrawWitness witness;
};

// Receives a payload and its kind ("program" or "luts"), returns the id the record names it by.
using TavroPicaRawDrawResourceCallback = std::function<std::string(std::string_view kind, std::string payload)>;

// Each word as 8 lower-case hexadecimal digits, the trailing run of zero words left out.
std::string EncodeTavroPicaRawDrawWords(std::span<const std::uint32_t> words);

// The value as "%016llx".
std::string FormatTavroPicaRawDrawIdentity(std::uint64_t value);

// FNV-1a 64 from the standard offset basis (not the canonical PICA basis).
std::uint64_t HashTavroPicaRawDrawResource(std::string_view payload);

// The LUT payload: "L" with the lighting tables, "-" without, then one word string over the six
// fog and procedural tables followed by the 6144 lighting words.
std::string EncodeTavroPicaRawDrawLuts(const TavroPicaDrawPacket& packet);

// The draw record. Calls `resource` exactly five times, in order: vertex program, vertex swizzles,
// geometry program, geometry swizzles (kind "program"), lookup tables (kind "luts").
nlohmann::json EncodeTavroPicaRawDraw(const TavroPicaRawDraw& draw, const TavroPicaRawDrawResourceCallback& resource);

// Replaces all of `draw` with a valid record whose ids all name `resources`; otherwise false with
// "invalid raw draw record: <reason>" and `draw` untouched. Does not look at "record".
bool DecodeTavroPicaRawDraw(const nlohmann::json& record, const std::map<std::string, std::string>& resources,
                            TavroPicaRawDraw& draw, std::string* error);

}  // namespace TavroNativeGame
