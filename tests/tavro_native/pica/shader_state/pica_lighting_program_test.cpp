/*
 * Verifies how decoded lighting state is packed into the uniform block that a shader reads.
 * Registers are decoded, the program is built from the result, and the tests compare packed words
 * with values worked out by hand. A last test compiles a GLSL copy of the structure and compares
 * its reflected layout with the C++ one, since the two sides agree only through byte offsets.
 */
#include "tavro_native/pica/shader_state/pica_lighting_program.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>

#include "lighting_test_packets.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using namespace lighting_test;
using Fast::Renderer3ds::PicaLightingProgram;
using Fast::Tavro::BuildPicaLightingProgram;
using Fast::Tavro::DecodePicaFragmentLighting;

PicaLightingProgram Build(const TavroNativeGame::TavroPicaDrawPacket& packet) {
    return BuildPicaLightingProgram(DecodePicaFragmentLighting(packet.registers));
}

TEST(PicaLightingProgramTest, ControlWord) {
    auto packet = LitPacket((1u << 0) | (3u << 2) | Environment(6) | (1u << 16) | (1u << 17) | (1u << 18) |
                            (1u << 19) | (1u << 22) | (2u << 24) | (1u << 27) | (2u << 28) | (1u << 30));
    packet->registers[kLightCount] = 4;
    const PicaLightingProgram program = Build(*packet);
    // The count register holds 4, one less than the number of lights. The next two words carry the
    // environment and the Fresnel selector.
    EXPECT_EQ(program.control[0], 5u);
    EXPECT_EQ(program.control[1], 6u);
    EXPECT_EQ(program.control[2], 3u);
    // clamp 0, primary 1, secondary 2, alpha 3, bump mode 4-5, renormalise 6 (clear here), shadow 7,
    // invert 8, bump selector 9-10, shadow selector 11-12.
    EXPECT_EQ(program.control[3], 0b1'0011'1010'1111u);

    const PicaLightingProgram unlit = BuildPicaLightingProgram({});
    EXPECT_EQ(unlit.control[3], 1u << 6);  // only the renormalise default
}

TEST(PicaLightingProgramTest, EightSlotsFromThePermutationWhateverTheCount) {
    auto packet = LitPacket(Environment(2), kNoTables & ~(0xFFu << 8));  // every spot on, environment 2
    auto& r = packet->registers;
    // A count register of 0 means one active light, yet all eight slots must still be filled from
    // the permutation.
    r[kLightCount] = 0;
    r[kPermutation] = 0x01234567;
    r[LightRegister(6, 0x9)] = 0b1111;
    const PicaLightingProgram program = Build(*packet);
    for (std::size_t slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(program.lights[slot][0], 7 - slot);
        EXPECT_EQ(program.lights[slot][2], 0u);
        EXPECT_EQ(program.lights[slot][3], 0u);
    }
    // Light 6 in slot 1: its four flags and shadow; no spot bit, environment 2 has no spot tables.
    EXPECT_EQ(program.lights[1][1], 0b1'1111u);
    EXPECT_EQ(program.lights[0][1], 1u << 4);

    r[kConfig0] = Environment(0);
    EXPECT_EQ(Build(*packet).lights[1][1], 0b11'1111u);
    // Slot 0 holds light 7, whose own flags are clear. Its word then has just bit 4 for shadow,
    // bit 5 for spot and bit 6 for distance attenuation.
    r[kConfig1] = 0;  // spot and distance attenuation on, shadow on
    EXPECT_EQ(Build(*packet).lights[0][1], 0b111'0000u);
}

TEST(PicaLightingProgramTest, LutEntries) {
    // D0 and RR on, the rest off; environment 3 lacks RR.
    auto packet = LitPacket(Environment(3), kNoTables & ~((1u << 16) | (1u << 20)));
    auto& r = packet->registers;
    r[kLutAbsolute] = 1u << 1;  // D0 signed
    r[kLutInput] = 0x5432105;
    r[kLutScale] = 0x6000001;
    PicaLightingProgram program = Build(*packet);
    // The components are input, absolute flag, scale and enabled flag. The low nibbles give D0
    // input 5 and scale code 1, which means 2, and the signed bit makes the absolute flag 0.
    EXPECT_EQ(program.luts[0], (std::array{5.0f, 0.0f, 2.0f, 1.0f}));
    EXPECT_EQ(program.luts[1], (std::array{0.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(program.luts[2], (std::array{1.0f, 1.0f, 1.0f, 1.0f}));  // spot: always enabled
    EXPECT_EQ(program.luts[6], (std::array{5.0f, 1.0f, 0.25f, 0.0f}));

    r[kConfig0] = Environment(0);
    program = Build(*packet);
    EXPECT_EQ(program.luts[6][3], 1.0f);
    // Entries do not follow the order of the enable bits. RR has bit 20 but is entry 6, so entry 4
    // must stay off although 16 + 4 is 20.
    EXPECT_EQ(program.luts[4][3], 0.0f);
}

// The C++ image must place every member where std140 puts it in the GLSL structure.
TEST(PicaLightingProgramTest, LayoutEqualsTheStd140ReflectionOfTheGlslStructure) {
    // The shader reads from all three members so that reflection reports them. Under std140 they
    // start at 0, 16 and 16 + 8 * 16 = 144, and the block is 256 bytes. A change to the C++
    // structure must be repeated in this text.
    const std::string source = R"(#version 450
struct PicaLightingProgram { uvec4 control; uvec4 lights[8]; vec4 luts[7]; };
layout(std140, set = 0, binding = 0) uniform Block { PicaLightingProgram program; } block;
layout(location = 0) out vec4 color;
void main() {
    color = vec4(block.program.control) + vec4(block.program.lights[7]) + block.program.luts[6];
}
)";
    const auto result = tavro_test::RunGlslangValidator(source, tavro_test::GlslStage::Fragment, {"-q"});
    ASSERT_EQ(result.exit_code, 0) << result.output;

    // Reflection lines read "<name>: offset 0, type 8dc8, size 1, ..., arrayStride 16, ...".
    auto field = [&](const std::string& name, const std::string& key) {
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            // The colon keeps "Block" from matching the longer "Block.program" names.
            if (!line.starts_with(name + ":")) continue;
            const std::size_t at = line.find(" " + key + " ");
            if (at == std::string::npos) return -1L;
            // Skips the key and its two surrounding spaces, and stol stops at the comma after the
            // number. A missing name or key gives -1, which no offset, stride or size can equal.
            return std::stol(line.substr(at + key.size() + 2));
        }
        return -1L;
    };
    EXPECT_EQ(field("Block.program.control", "offset"), static_cast<long>(offsetof(PicaLightingProgram, control)));
    EXPECT_EQ(field("Block.program.lights", "offset"), static_cast<long>(offsetof(PicaLightingProgram, lights)));
    EXPECT_EQ(field("Block.program.luts", "offset"), static_cast<long>(offsetof(PicaLightingProgram, luts)));
    EXPECT_EQ(field("Block.program.lights", "arrayStride"), static_cast<long>(sizeof(PicaLightingProgram{}.lights[0])));
    EXPECT_EQ(field("Block.program.luts", "arrayStride"), static_cast<long>(sizeof(PicaLightingProgram{}.luts[0])));
    EXPECT_EQ(field("Block", "size"), static_cast<long>(sizeof(PicaLightingProgram))) << result.output;
}

}  // namespace
