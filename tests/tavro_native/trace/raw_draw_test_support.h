/*
 * Builds the fixtures of the raw draw tests: a packet and a witness filled with telling values, a
 * member by member packet comparison, and a sink for the payloads an encoder hands out. A test
 * encodes the filled packet through the callback of Payloads, decodes the record against its id
 * map, and passes both packets to ExpectSamePacket. The sink numbers payloads by call order, so a
 * test that needs ids to start at 0 again must use a new Payloads object.
 */
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavro_native/trace/tavro_pica_raw_draw_record.h"

namespace tavro_raw_draw_test {

// A packet with every recorded member set, each shader memory different from the others.
inline TavroNativeGame::TavroPicaDrawPacket RichPacket(std::uint32_t seed = 1) {
    using namespace TavroNativeGame;
    TavroPicaDrawPacket packet;
    packet.command_list_address = 0x18000000u + seed;
    packet.command_list_offset_words = 0x44u + seed;
    packet.composition_domain = TavroPicaCompositionDomain::Ui;
    packet.composition_layer = 4;
    packet.composition_provenance = 3;
    packet.composition_source_pc = 0x00123456u + seed;
    packet.composition_native_value = 0xFFFFFFFFu;
    packet.native_projected_shadow = true;
    packet.native_actor_geometry = true;
    packet.isolated_lighting = true;
    packet.indexed = true;
    // Six registers out of seven keep their defaults, so a word decoded into a neighbouring slot
    // shows. With seed 1, register 7 holds 0x07070707 + 1 = 0x07070708; larger products wrap at 32
    // bits.
    for (std::uint32_t r = 0; r < kTavroPicaRegisterCount; r += 7) packet.registers[r] = r * 0x01010101u + seed;
    TavroPicaShaderState* units[2] = {&packet.vertex_shader, &packet.geometry_shader};
    for (std::uint32_t u = 0; u < 2; ++u) {
        TavroPicaShaderState& unit = *units[u];
        for (std::uint32_t k = 0; k < 64; ++k) {
            // Seed, unit and index each have their own digits. With seed 1, word 5 is 0xA0010005
            // in the vertex unit and 0xA0011005 in the geometry unit, so traded memories are
            // caught.
            unit.program[k] = 0xA0000000u + (seed << 16) + (u << 12) + k;
            unit.swizzles[k * 3] = 0xB0000000u + (seed << 16) + (u << 12) + k;
        }
        // A nonzero last word stops the encoder from cutting trailing zeros here, so the program
        // payload covers the whole memory.
        unit.program[kTavroPicaShaderWordCount - 1] = 0xFFFFFFFFu - u;
        unit.program_word_count = 64 + u;
        unit.swizzle_word_count = 4096 - u;
        for (std::size_t i = 0; i < 96; ++i) {
            for (std::size_t c = 0; c < 4; ++c) unit.float_uniforms[i][c] = static_cast<float>(i) * 0.5f - c - u;
        }
        // A NaN with a payload must come back with its bits.
        unit.float_uniforms[95][3] = std::bit_cast<float>(0x7FC01234u);
        unit.integer_uniforms[0] = {1, 2, 3, 4};
        // Sets 1 and 2 stay zero between two filled ones, which shows that zeros in the middle of
        // a word string are kept.
        unit.integer_uniforms[3] = {0xFF, 0, 0x80, 0x7F};
        // The vertex unit starts at flag 0 and the geometry unit at flag 1, so their masks differ.
        for (std::size_t b = 0; b < 16; b += 3) unit.boolean_uniforms[b + u % 2] = true;
    }
    for (std::size_t i = 0; i < 128; ++i) {
        packet.fog_lut[i] = 0x100000u + static_cast<std::uint32_t>(i);
        packet.noise[i] = 0x200000u + static_cast<std::uint32_t>(i);
        packet.color_map[i] = 0x300000u + static_cast<std::uint32_t>(i);
        packet.alpha_map[i] = 0x400000u + static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = 0; i < 256; i += 5) {
        packet.color[i] = 0x500000u + static_cast<std::uint32_t>(i);
        packet.color_difference[i] = 0x600000u + static_cast<std::uint32_t>(i);
    }
    auto lighting = std::make_shared<TavroPicaLightingLutState>();
    // The content hash is not set here; the round trip test computes the expected one from these
    // words.
    for (std::size_t i = 0; i < kTavroPicaLightingLutWordCount; i += 11) lighting->words[i] = 0xC000000u + i + seed;
    packet.lighting_luts = lighting;
    for (std::size_t a = 0; a < 16; ++a) {
        // Element 0 of attribute 0 is -0.0f, bits 0x80000000. It equals 0.0f under ==, so only a
        // comparison of bits notices a lost sign.
        for (std::size_t c = 0; c < 4; ++c) packet.default_attributes[a][c] = -static_cast<float>(a * 4 + c);
    }
    return packet;
}

// Every member the record carries, word for word.
inline void ExpectSamePacket(const TavroNativeGame::TavroPicaDrawPacket& a, const TavroNativeGame::TavroPicaDrawPacket& b) {
    using namespace TavroNativeGame;
    EXPECT_EQ(a.command_list_address, b.command_list_address);
    EXPECT_EQ(a.command_list_offset_words, b.command_list_offset_words);
    EXPECT_EQ(a.composition_domain, b.composition_domain);
    EXPECT_EQ(a.composition_layer, b.composition_layer);
    EXPECT_EQ(a.composition_provenance, b.composition_provenance);
    EXPECT_EQ(a.composition_source_pc, b.composition_source_pc);
    EXPECT_EQ(a.composition_native_value, b.composition_native_value);
    EXPECT_EQ(a.native_projected_shadow, b.native_projected_shadow);
    EXPECT_EQ(a.native_actor_geometry, b.native_actor_geometry);
    EXPECT_EQ(a.isolated_lighting, b.isolated_lighting);
    EXPECT_EQ(a.indexed, b.indexed);
    EXPECT_EQ(a.registers, b.registers);
    const TavroPicaShaderState* ua[2] = {&a.vertex_shader, &a.geometry_shader};
    const TavroPicaShaderState* ub[2] = {&b.vertex_shader, &b.geometry_shader};
    for (int u = 0; u < 2; ++u) {
        SCOPED_TRACE(u == 0 ? "vertex" : "geometry");
        // Compares the stored words rather than the storage pointers, so packets with separate
        // stores can still match.
        EXPECT_EQ(ua[u]->program.storage->values, ub[u]->program.storage->values);
        EXPECT_EQ(ua[u]->swizzles.storage->values, ub[u]->swizzles.storage->values);
        EXPECT_EQ(ua[u]->program_word_count, ub[u]->program_word_count);
        EXPECT_EQ(ua[u]->swizzle_word_count, ub[u]->swizzle_word_count);
        for (std::size_t i = 0; i < 96; ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                // A NaN is unequal to itself under ==, so the floats are compared as their 32 bit
                // patterns.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(ua[u]->float_uniforms[i][c]),
                          std::bit_cast<std::uint32_t>(ub[u]->float_uniforms[i][c]));
            }
        }
        EXPECT_EQ(ua[u]->integer_uniforms, ub[u]->integer_uniforms);
        EXPECT_EQ(ua[u]->boolean_uniforms, ub[u]->boolean_uniforms);
    }
    EXPECT_EQ(a.fog_lut, b.fog_lut);
    EXPECT_EQ(a.noise, b.noise);
    EXPECT_EQ(a.color_map, b.color_map);
    EXPECT_EQ(a.alpha_map, b.alpha_map);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.color_difference, b.color_difference);
    // Must be fatal, because the block below reads the words of b whenever a has a table. It ends
    // only this function; the calling test runs on.
    ASSERT_EQ(a.lighting_luts == nullptr, b.lighting_luts == nullptr);
    if (a.lighting_luts) {
        EXPECT_EQ(a.lighting_luts->words, b.lighting_luts->words);
    }
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.default_attributes[i][c]),
                      std::bit_cast<std::uint32_t>(b.default_attributes[i][c]));
        }
    }
}

// The order is vertex key, fragment key, the three vertex values, then the three fragment values.
// Values with the top bit set expose a 64 bit hash that passes through a signed number or a
// double.
inline TavroNativeGame::TavroPicaRawDrawWitness RichWitness() {
    return {0x1111111111111111ull, 0xFEDCBA9876543210ull, 1, 0xFFFFFFFFFFFFFFFFull, 6000, 0, 0x8000000000000000ull, 9000};
}

// The payloads an encoding handed out, in call order, with their ids: the kind and a counter.
struct Payloads {
    std::vector<std::pair<std::string, std::string>> calls;  // kind, payload
    std::map<std::string, std::string> byId;

    TavroNativeGame::TavroPicaRawDrawResourceCallback Callback() {
        // The lambda holds a pointer to this object, so the object must outlive the callback and
        // stay where it is.
        return [this](std::string_view kind, std::string payload) {
            // One counter serves both kinds, so four programs followed by the tables give
            // "program:0" to "program:3" and then "luts:4". Equal payloads still get different
            // ids.
            const std::string id = std::string(kind) + ":" + std::to_string(calls.size());
            // The list takes a copy first, because the map then moves the payload away.
            calls.emplace_back(std::string(kind), payload);
            byId[id] = std::move(payload);
            return id;
        };
    }
};

}  // namespace tavro_raw_draw_test
