/*
 * Follows the procedural texture from packet to shader. Registers are decoded into a
 * configuration, that is validated, and registers plus tables are packed into a program of words,
 * which two converters turn into floats. A separate query looks through the texture-stage source
 * registers for a reference to the texture. The enable bit governs validation and packing, but the
 * configuration fields are decoded either way.
 */
#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tavro_native/pica/shader_state/tavro_pica_proctex_program.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_tables.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

using namespace TavroNativeGame;

// Bit 10 of register 0x080, the same register that holds the coordinate selector in bits 8 and 9.
constexpr std::uint32_t kProcTexOn = 1u << 10;

std::unique_ptr<TavroPicaDrawPacket> Packet() {
    return std::make_unique<TavroPicaDrawPacket>();
}

TEST(TavroPicaProcTexConfigTest, DecodesEveryField) {
    auto packet = Packet();
    auto& r = packet->registers;
    r[0x080] = kProcTexOn | (2u << 8);
    r[0x0A8] = 3u | (4u << 3) | (9u << 6) | (5u << 10) | (1u << 14) | (1u << 15) | (1u << 16) | (2u << 18) |
               (0x00u << 20);
    // The low half is two's complement over 4095, so 0xF001 is -4095 and gives -1. The high half
    // is a 16-bit float.
    r[0x0A9] = (0x3C00u << 16) | 0xF001u;  // phase u 1.0, amplitude u -4095 / 4095
    r[0x0AA] = (0x0001u << 16) | 0x0FFFu;  // phase v without denormals, amplitude v 1.0
    r[0x0AB] = (0xC000u << 16) | 0x3800u;  // frequency u 0.5, v -2.0
    // From bit 0: filter, minimum level, maximum level, width, then the high byte of the bias. The
    // low byte of the bias sits in bits 20 to 27 of 0x0A8.
    r[0x0AC] = 5u | (2u << 3) | (9u << 7) | (128u << 11) | (0x3Cu << 19);
    r[0x0AD] = 0x04030201u;

    const ProcTexConfig config = DecodeProcTexConfig(*packet);
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.coordinate, 2);
    EXPECT_EQ(config.u_clamp, 3);
    EXPECT_EQ(config.v_clamp, 4);
    EXPECT_EQ(config.color_combiner, 9);
    EXPECT_EQ(config.alpha_combiner, 5);
    EXPECT_TRUE(config.separate_alpha);
    EXPECT_TRUE(config.noise);
    EXPECT_EQ(config.u_shift, 1);
    EXPECT_EQ(config.v_shift, 2);
    EXPECT_EQ(config.noise_amplitude, (std::array{-4095.0f / 4095.0f, 1.0f}));
    EXPECT_EQ(config.noise_phase, (std::array{1.0f, std::ldexp(1.0f + 1.0f / 1024.0f, -15)}));
    EXPECT_EQ(config.noise_frequency, (std::array{0.5f, -2.0f}));
    EXPECT_EQ(config.filter, 5);
    EXPECT_EQ(config.min_level, 2);
    EXPECT_EQ(config.max_level, 9);
    EXPECT_EQ(config.width, 128);
    EXPECT_EQ(config.bias, 1.0f);  // 0x3C high byte, 0x00 low byte
    EXPECT_EQ(config.level_offsets, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));

    // Bit 10 is now clear as well, so the texture is off, yet the bias below is still decoded.
    r[0x080] = 3u << 8;  // coordinate 3 reads as 0
    r[0x0A8] |= 0x55u << 20;
    // Together with the low byte 0x55 this forms 0x3B55. Its exponent field is 14, meaning 2^-1,
    // and its mantissa is 0x355, so the bias is 0.5 * (1 + 853 / 1024).
    r[0x0AC] = 0x3Bu << 19;
    const ProcTexConfig other = DecodeProcTexConfig(*packet);
    EXPECT_FALSE(other.enabled);
    EXPECT_EQ(other.coordinate, 0);
    EXPECT_EQ(other.bias, DecodeProcTexConfig(*packet).bias);
    EXPECT_EQ(other.bias, 0.5f + 0x355 / 1024.0f * 0.5f);  // 0x3B55
}

TEST(TavroPicaProcTexConfigTest, ValidationTable) {
    struct Case {
        const char* name;
        void (*change)(ProcTexConfig&);
        const char* refusal;
    };
    const Case cases[] = {
        {"valid", [](ProcTexConfig&) {}, ""},
        {"width 0", [](ProcTexConfig& c) { c.width = 0; },
         "PICA procedural texture configuration is invalid: clamp=4,4 combiner=9,9 shift=2,2 filter=5 width=0"},
        {"u clamp 5", [](ProcTexConfig& c) { c.u_clamp = 5; },
         "PICA procedural texture configuration is invalid: clamp=5,4 combiner=9,9 shift=2,2 filter=5 width=1"},
        {"v clamp 7", [](ProcTexConfig& c) { c.v_clamp = 7; }, "clamp=4,7"},
        {"combiner 10", [](ProcTexConfig& c) { c.color_combiner = 10; }, "combiner=10,9"},
        {"shift 3", [](ProcTexConfig& c) { c.v_shift = 3; }, "shift=2,3"},
        {"filter 6", [](ProcTexConfig& c) { c.filter = 6; }, "filter=6"},
        {"alpha combiner 15 with separate alpha",
         [](ProcTexConfig& c) {
             c.separate_alpha = true;
             c.alpha_combiner = 15;
         },
         "combiner=9,15"},
        {"alpha combiner 15 without separate alpha", [](ProcTexConfig& c) { c.alpha_combiner = 15; }, ""},
    };
    for (const Case& c : cases) {
        ProcTexConfig config;
        config.enabled = true;
        // The starting point is the edge of what is accepted: the highest clamp, combiner, shift
        // and filter values and the smallest width. Each change can then step over one limit
        // without disturbing the others.
        config.u_clamp = config.v_clamp = 4;
        config.color_combiner = config.alpha_combiner = 9;
        config.u_shift = config.v_shift = 2;
        config.filter = 5;
        config.width = 1;
        c.change(config);
        std::string error;
        const bool valid = ValidateProcTexConfig(config, &error);
        EXPECT_EQ(valid, std::string(c.refusal).empty()) << c.name;
        if (!valid) {
            // A substring search lets a row name just the part of the message it cares about.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
        EXPECT_EQ(ValidateProcTexConfig(config, nullptr), valid) << c.name;
        // A disabled texture is valid whatever its fields hold, including the broken ones from
        // this row.
        config.enabled = false;
        EXPECT_TRUE(ValidateProcTexConfig(config, &error)) << c.name;
    }

    auto packet = Packet();
    packet->registers[0x080] = kProcTexOn;
    EXPECT_FALSE(TavroPicaProceduralTextureConfigurationSupported(*packet));  // width 0
    packet->registers[0x0AC] = 1u << 11;
    EXPECT_TRUE(TavroPicaProceduralTextureConfigurationSupported(*packet));
}

TEST(TavroPicaProcTexConfigTest, AnySourceNibbleOfSixReferencesTheTexture) {
    const std::size_t stages[] = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
    EXPECT_FALSE(TavroPicaReferencesProceduralTexture(*Packet()));
    for (const std::size_t stage : stages) {
        for (const unsigned shift : {0u, 4u, 8u, 16u, 20u, 24u}) {
            auto packet = Packet();
            // The other sources are 0xF and the tested nibble is cleared, because OR-ing 6 into
            // 0xF would leave 0xF. For shift 4 the value is 0x0FFF0F0F and then 0x0FFF0F6F.
            packet->registers[stage] = 0x0FFF0FFFu & ~(0xFu << shift);
            EXPECT_FALSE(TavroPicaReferencesProceduralTexture(*packet));
            packet->registers[stage] |= 6u << shift;
            EXPECT_TRUE(TavroPicaReferencesProceduralTexture(*packet)) << std::hex << stage << " " << shift;
        }
    }
    auto unused_nibbles = Packet();
    unused_nibbles->registers[0x0C0] = 0x60006000u;  // bits 12-15 and 28-31 are not sources
    EXPECT_FALSE(TavroPicaReferencesProceduralTexture(*unused_nibbles));
    auto other_register = Packet();
    other_register->registers[0x0E8] = 0x6;  // not a stage source register
    EXPECT_FALSE(TavroPicaReferencesProceduralTexture(*other_register));
}

TEST(TavroPicaProcTexConfigTest, ProgramWordsInTableOrder) {
    auto packet = Packet();
    auto& r = packet->registers;
    for (std::size_t reg = 0x0A8; reg <= 0x0AD; ++reg) r[reg] = 0x1000u + static_cast<std::uint32_t>(reg);
    // Each entry holds its own position in the packed table: noise from 0, colour map from 128,
    // alpha map from 256, colour from 384 and colour difference from 640. A table in the wrong
    // place gives a wrong number.
    for (std::uint32_t i = 0; i < 128; ++i) {
        packet->noise[i] = i;
        packet->color_map[i] = 128 + i;
        packet->alpha_map[i] = 256 + i;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        packet->color[i] = 384 + i;
        packet->color_difference[i] = 640 + i;
    }
    // Registers and tables are filled but the enable bit is not set, so the program must stay
    // empty.
    EXPECT_EQ(BuildTavroPicaProcTexProgram(*packet), TavroPicaProcTexProgram{});

    r[0x080] = kProcTexOn | 1u;
    const TavroPicaProcTexProgram program = BuildTavroPicaProcTexProgram(*packet);
    EXPECT_EQ(program.registers[0], (std::array<std::uint32_t, 4>{r[0x080], 0x10A8, 0x10A9, 0x10AA}));
    EXPECT_EQ(program.registers[1], (std::array<std::uint32_t, 4>{0x10AB, 0x10AC, 0x10AD, 0}));
    // Four words share a row. Word 130 is in row 32, component 2, and comes from color_map[2].
    for (std::uint32_t w = 0; w < kTavroPicaProcTexTableWords; ++w) ASSERT_EQ(program.lut[w >> 2][w & 3], w);
}

TEST(TavroPicaProcTexConfigTest, TableWords) {
    // The low 12 bits are unsigned and the next 12 are two's complement, both over 4095, so 0x800
    // gives -2048 / 4095. The top byte is ignored.
    EXPECT_EQ(DecodeProcTexValueWord(0x800FFFu), (std::pair{1.0f, -2048.0f / 4095.0f}));
    EXPECT_EQ(DecodeProcTexValueWord(0x7FF000u), (std::pair{0.0f, 2047.0f / 4095.0f}));
    EXPECT_EQ(DecodeProcTexValueWord(0xFF001001u), (std::pair{1.0f / 4095.0f, 1.0f / 4095.0f}));
    EXPECT_EQ(DecodeProcTexColorWord(0xFF80017Fu), (std::array{127.0f / 255.0f, 1.0f / 255.0f, 128.0f / 255.0f, 1.0f}));
    // Each byte, lowest first, is signed and doubled before division by 255: 0xFF is -1 and gives
    // -2 / 255, and 0x80 is -128 and gives -256 / 255.
    EXPECT_EQ(DecodeProcTexColorDifferenceWord(0x807F01FFu),
              (std::array{-2.0f / 255.0f, 2.0f / 255.0f, 254.0f / 255.0f, -256.0f / 255.0f}));
}

}  // namespace
