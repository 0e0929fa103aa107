#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;
struct TavroPicaLightingLutState;

inline constexpr std::uint32_t kTavroPicaCanonicalSchemaVersion = 3;

// Hashes of a draw's state, split by what a consumer matches on. A built identity holds no 0.
struct TavroPicaCanonicalDrawIdentity {
    std::uint32_t schema_version = kTavroPicaCanonicalSchemaVersion;
    std::uint64_t vertex_program = 0;
    std::uint64_t fragment_program = 0;
    std::uint64_t raster_state = 0;
    std::uint64_t pipeline = 0;
    std::uint64_t dynamic_state = 0;
    std::uint64_t full_register_state = 0;

    friend bool operator==(const TavroPicaCanonicalDrawIdentity&, const TavroPicaCanonicalDrawIdentity&) = default;
};

// FNV-1a-64 of the bytes from the PICA content-hash basis; never 0.
std::uint64_t HashTavroPicaCanonicalBytes(std::span<const std::uint8_t> bytes);

// "0x" and sixteen lower-case hexadecimal digits.
std::string FormatTavroPicaCanonicalId(std::uint64_t id);

std::uint64_t BuildTavroPicaCanonicalVertexProgramId(const TavroPicaDrawPacket& packet,
                                                     const TavroPicaDecodedDrawState& state);

// Takes `vertex_program` as given, so a caller that cached it skips hashing the program words.
TavroPicaCanonicalDrawIdentity BuildTavroPicaCanonicalDrawIdentity(const TavroPicaDrawPacket& packet,
                                                                   const TavroPicaDecodedDrawState& state,
                                                                   std::uint64_t vertex_program);
TavroPicaCanonicalDrawIdentity BuildTavroPicaCanonicalDrawIdentity(const TavroPicaDrawPacket& packet,
                                                                   const TavroPicaDecodedDrawState& state);

// The full-register hash (before the 0-to-1 rule). Each thread resumes from its last register file at
// the first 32-register block that differs; the result always equals a fresh computation.
std::uint64_t HashTavroPicaFullRegisterState(std::span<const std::uint32_t, 0x300> registers,
                                             const TavroPicaLightingLutState* lighting_luts);

}  // namespace TavroNativeGame
