/*
 * Checks whole fragment shaders generated from a PICA packet and draw state. A test fills a
 * Fixture by writing registers and state, GenerateShader turns it into source, hook offsets,
 * identity and uniform state, and the test then compiles the source or compares these results.
 * Several tests run the same states in specialized and parametric TEV mode, since both must yield
 * a valid shader. Others pin the uniform block layout, the texture and depth flags, and the order
 * in which bad states are refused.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fragment_shader_fixtures.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"
#include "tavro_native/shader/proctex_test_packets.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using fragment_shader_test::Fixture;
using fragment_shader_test::NamedFixture;
using TavroNativeGame::GenerateTavroPicaFragmentShader;
using TavroNativeGame::TavroPicaGeneratedFragmentShader;
using TavroNativeGame::TavroPicaShaderBuildPurpose;
using TavroNativeGame::TavroPicaTevMode;
namespace Lighting = Fast::Tavro::PicaLightingRegister;

constexpr auto kLiveDraw = TavroPicaShaderBuildPurpose::LiveDraw;
constexpr auto kSpecializedTev = TavroPicaTevMode::Specialized;
constexpr auto kParametricTev = TavroPicaTevMode::Parametric;

// Each entry stores a builder instead of a finished fixture, so a test can apply it to a fresh
// Fixture for each mode and no registers carry over.
std::vector<NamedFixture> ValidFixtures() {
    std::vector<NamedFixture> fixtures = {
        {"stage 0 replace of texture 0", [](Fixture& f) { f.EnableUnit(0); f.PassThrough(3); }},
        {"modulate with buffer writes", [](Fixture& f) {
             f.EnableUnit(0);
             f.EnableUnit(1);
             f.PassThrough(3);
             // The bases belong to TEV stages 1, 2 and 3, eight registers apart. The register at
             // base + 2 holds the colour operation in its low half and the alpha operation in its
             // high half, so 0x00010001 selects operation 1 for both.
             for (const std::size_t base : {0x0C8, 0x0D0, 0x0D8}) {
                 f.Reg(base) = 0x00D400D4u | (0x4u << 8);  // buffer x constant, texture 1 as C
                 f.Reg(base + 2) = 0x00010001u;
             }
             f.Reg(0x0E0) = 0x0000FF00u;
         }},
        {"fog mode 5", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0E0) = 5; }},
        {"fog mode 5 with 1 - depth", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0E0) = 5 | (1u << 16); }},
        {"directional light with D0 table", [](Fixture& f) {
             f.PassThrough(1);
             f.Reg(Lighting::kEnable) = 1;
             f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
             f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
             f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
             // A live draw that uses a table is refused without its payload, as the lighting case
             // in RefusalsInCheckOrder shows, so the tables have to be attached.
             f.AttachLightingLuts();
         }},
        {"shadow mode", [](Fixture& f) { f.PassThrough(0); f.Reg(0x100) = 3; f.state.fragment_operation_mode = 3; }},
        {"texture 0 shadow 2D", [](Fixture& f) { f.EnableUnit(0, 2); f.PassThrough(3); }},
        {"texture 0 projection", [](Fixture& f) { f.EnableUnit(0, 3); f.PassThrough(3); }},
        {"texture 0 disabled type", [](Fixture& f) { f.EnableUnit(0, 5); f.PassThrough(3); }},
        {"procedural texture with noise and filter 5", [](Fixture& f) {
             proctex_test::Config config;
             config.noise = true;
             config.filter = 5;
             // This replaces the whole packet, so the register writes have to follow it; made
             // earlier, they would be lost with the old packet.
             f.packet = proctex_test::Packet(config);
             f.PassThrough(6);
             f.Reg(0x080) |= 1u << 10;
         }},
        {"raster depth", [](Fixture& f) {
             f.PassThrough(0);
             f.state.z_buffering = true;
             f.state.depth_range = -1.0f;
         }},
    };
    for (std::uint32_t function = 0; function < 8; ++function) {
        // function is captured by value because the builder runs after the loop variable is gone.
        // Bit 0 enables the test, the function sits from bit 4 and the reference from bit 8, so
        // function 3 gives 0x8031.
        fixtures.push_back({"alpha test", [function](Fixture& f) {
                                f.PassThrough(0);
                                f.Reg(0x104) = 1u | (function << 4) | (0x80u << 8);
                            }});
    }
    return fixtures;
}

// Passing error tells this helper that the caller inspects the message itself; without it, a
// refusal is recorded as a test failure here. The result is returned even after a refusal, so
// callers check the source or the message next.
TavroPicaGeneratedFragmentShader GenerateShader(Fixture& f, TavroPicaTevMode mode, std::string* error = nullptr) {
    TavroPicaGeneratedFragmentShader result;
    std::string message;
    const bool ok = GenerateTavroPicaFragmentShader(*f.packet, f.state, result, &message, kLiveDraw, mode);
    if (error != nullptr) *error = message;
    EXPECT_TRUE(ok || error != nullptr) << message;
    return result;
}

// Empty when the text compiles and its SPIR-V validates under the Vulkan 1.2 rules; else the messages.
std::string Validate(const std::string& source) {
    std::string problems;
    const std::vector<std::uint32_t> words =
        tavro_test::CompileGlslInProcess(source, tavro_test::GlslStage::Fragment, problems);
    if (!problems.empty()) return "GLSL compilation failed: " + problems;
    if (words.empty()) return "GLSL compilation wrote no SPIR-V";
    return tavro_test::ValidateSpirvInProcess(words);
}

TEST(TavroPicaFragmentShaderGenerator, FixturesCompileInBothModes) {
    for (const auto& fixture : ValidFixtures()) {
        for (const auto mode : {kSpecializedTev, kParametricTev}) {
            Fixture f;
            fixture.build(f);
            const auto result = GenerateShader(f, mode);
            ASSERT_FALSE(result.source.empty()) << fixture.name;
            EXPECT_EQ(Validate(result.source), "") << fixture.name << "\n" << result.source;
        }
    }
}


// Member offsets and the block size of "PicaFragmentUniforms" as the compiler lays them out.
std::map<std::string, int> BlockLayout(const std::string& source) {
    // The extra flag makes glslang list block members that the shader does not read; without it, a
    // simple pass-through shader would leave unused members out of the reflection.
    const auto verdict = tavro_test::RunGlslangValidator(source, tavro_test::GlslStage::Fragment,
                                                         {"-q", "--reflect-all-block-variables"});
    EXPECT_EQ(verdict.exit_code, 0) << verdict.output;
    std::map<std::string, int> layout;
    std::istringstream lines(verdict.output);
    for (std::string line; std::getline(lines, line);) {
        const std::string member = "PicaFragmentUniforms.";
        const auto colon = line.find(": offset ");
        if (colon == std::string::npos) continue;
        if (line.rfind(member, 0) == 0) {
            // A line such as "PicaFragmentUniforms.fog_color: offset 128, type ..." gives the key
            // fog_color and the value 128: nine characters skip ": offset ", and stoi stops at the
            // comma.
            layout[line.substr(member.size(), colon - member.size())] = std::stoi(line.substr(colon + 9));
        } else if (line.rfind("PicaFragmentUniforms:", 0) == 0) {
            // The block's own line also contains ": offset ", so it passes the filter above. Angle
            // brackets cannot occur in a GLSL name, so this key cannot clash with a member.
            layout["<size>"] = std::stoi(line.substr(line.find("size ") + 5));
        }
    }
    return layout;
}

TEST(TavroPicaFragmentShaderGenerator, SeededRandomStatesCompileInBothModes) {
    // The fixed seed makes failures repeatable. One engine feeds all 24 states, so the state
    // numbered in a message can be rebuilt only by drawing those before it as well.
    std::mt19937 random(20261217);
    for (int i = 0; i < 24; ++i) {
        Fixture f;
        fragment_shader_test::RandomValidState(f, random, true);
        for (const auto mode : {kSpecializedTev, kParametricTev}) {
            std::string error;
            const auto result = GenerateShader(f, mode, &error);
            ASSERT_EQ(error, "") << "state " << i;
            EXPECT_EQ(Validate(result.source), "") << "state " << i << "\n" << result.source;
        }
    }
}

TEST(TavroPicaFragmentShaderGenerator, UniformBlockLayout) {
    // Offsets move in 16-byte rows: tev_constants takes 96 bytes, one row for each of six stages,
    // and each per-light array takes 128 bytes, one row for each of eight lights (1184 + 128 =
    // 1312). The four scalars from 112 to 124 share a single row.
    const std::map<std::string, int> common = {
        {"tev_constants", 0}, {"combiner_buffer_color", 96}, {"alpha_reference", 112}, {"depth_scale", 116},
        {"depth_offset", 120}, {"w_buffering", 124}, {"fog_color", 128}, {"fog_lut", 144},
        {"texture_lod_bias", 1168}, {"lighting_specular0", 1184}, {"lighting_specular1", 1312},
        {"lighting_diffuse", 1440}, {"lighting_ambient", 1568}, {"lighting_position", 1696},
        {"lighting_spot_direction", 1824}, {"lighting_attenuation", 1952}, {"lighting_global_ambient", 2080},
        {"shadow_texture_bias", 2096}, {"shadow_orthographic", 2100}, {"shadow_bias_constant", 2104},
        {"shadow_bias_linear", 2108}};
    for (const auto mode : {kSpecializedTev, kParametricTev}) {
        Fixture f;
        f.PassThrough(0);
        const auto layout = BlockLayout(GenerateShader(f, mode).source);
        for (const auto& [name, offset] : common) {
            ASSERT_TRUE(layout.count(name)) << name;
            EXPECT_EQ(layout.at(name), offset) << name;
        }
        // The last shared scalar starts at 2108 and takes 4 bytes, so the specialized block ends
        // at 2112. The parametric block appends its programs there, which leaves the offsets of
        // the common members untouched.
        EXPECT_EQ(layout.at("<size>"), mode == kSpecializedTev ? 2112 : 6112);
        if (mode == kParametricTev) {
            EXPECT_EQ(layout.at("tev_program.stages"), 2112);
            EXPECT_EQ(layout.at("lighting_program.control"), 2224);
            EXPECT_EQ(layout.at("fragment_control"), 2480);
            EXPECT_EQ(layout.at("proctex_program.registers"), 2496);
        }
    }
}

TEST(TavroPicaFragmentShaderGenerator, OffsetsPointAtTheirLines) {
    for (const auto& fixture : ValidFixtures()) {
        for (const auto mode : {kSpecializedTev, kParametricTev}) {
            Fixture f;
            fixture.build(f);
            const auto result = GenerateShader(f, mode);
            const auto& text = result.source;
            const auto& layout = result.hook_layout;
            SCOPED_TRACE(fixture.name);
            EXPECT_EQ(layout.version, 10u);
            EXPECT_EQ(layout.source_size, text.size());
            EXPECT_EQ(result.source_identity.source_length, text.size());
            EXPECT_EQ(text.compare(layout.main_offset, 14, "void main() {\n"), 0);
            EXPECT_EQ(layout.body_offset, layout.main_offset + 14);
            const std::string marker = "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT";
            // lighting_offset lies just behind the marker text and before its newline, so the
            // comparison steps back by the marker's length and takes one character more.
            EXPECT_EQ(text.compare(layout.lighting_offset - marker.size(), marker.size() + 1, marker + "\n"), 0);
            EXPECT_EQ(text.compare(layout.depth_line_offset, 43, "    float pica_z_over_w = -gl_FragCoord.z;\n"), 0);
            // From main_end_offset to the end of the text there is just the closing brace, so code
            // inserted at that offset still runs as the last part of main.
            EXPECT_EQ(text.substr(layout.main_end_offset), "}\n");
            EXPECT_LE(layout.lighting_offset, layout.lighting_end_offset);
            EXPECT_LE(layout.lighting_end_offset, layout.depth_line_offset);
            EXPECT_LT(layout.depth_line_offset, layout.color_line_offset);
            const std::string tail = text.substr(layout.color_line_offset, layout.main_end_offset - layout.color_line_offset);
            EXPECT_NE(tail.find("pica_color = "), std::string::npos);
            EXPECT_TRUE(layout.output_contract.CanonicalNative());
        }
    }
}

TEST(TavroPicaFragmentShaderGenerator, EqualInputsGiveIdenticalResults) {
    Fixture a;
    Fixture b;
    for (Fixture* f : {&a, &b}) {
        f->EnableUnit(0);
        f->PassThrough(3);
    }
    const auto first = GenerateShader(a, kSpecializedTev);
    const auto second = GenerateShader(b, kSpecializedTev);
    EXPECT_EQ(first.source, second.source);
    EXPECT_EQ(first.source_identity, second.source_identity);
    EXPECT_EQ(first.hook_layout, second.hook_layout);
    // The key in the result must be the one that the separate function computes from the same
    // packet, state and mode. Zero is ruled out because a refused result carries state_key 0.
    EXPECT_EQ(first.state_key, TavroNativeGame::ComputeTavroPicaFragmentShaderStateKey(*a.packet, a.state, kSpecializedTev));
    EXPECT_NE(first.state_key, 0u);
    EXPECT_EQ(first.uniform_state, TavroNativeGame::BuildTavroPicaFragmentUniformState(*a.packet));

    // A constant colour changes only the snapshot.
    b.Reg(0x0C3) = 0xFFFFFFFFu;
    // Constants reach the shader through the uniform block, so the new colour must show in
    // uniform_state while the source stays equal and one compiled shader can serve both.
    const auto third = GenerateShader(b, kSpecializedTev);
    EXPECT_EQ(third.source, first.source);
    EXPECT_NE(third.uniform_state, first.uniform_state);
}

TEST(TavroPicaFragmentShaderGenerator, FlagsTextureUsageAndDepth) {
    // mask has one bit per texture unit, so unit 2 alone is 4. units pairs a coordinate set with a
    // sampling mode, where the cases below show 1 for a plain texture, 2 for projection and 3 for
    // shadow 2D. depth is 2 when the shader writes gl_FragDepth and 1 when it does not.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> build;
        TavroPicaTevMode mode;
        std::uint32_t flags;
        std::uint8_t mask;
        std::array<std::pair<std::uint8_t, std::uint8_t>, 3> units;
        std::uint8_t depth;
    };
    constexpr std::pair<std::uint8_t, std::uint8_t> kNone{0xFF, 0};
    const Case cases[] = {
        {"texture 0 replace", [](Fixture& f) { f.EnableUnit(0); f.PassThrough(3); }, kSpecializedTev, 0x2743, 1,
         {{{0, 1}, kNone, kNone}}, 2},
        {"primary colour, raster depth", [](Fixture& f) {
             f.PassThrough(0);
             f.state.z_buffering = true;
             f.state.depth_range = -1.0f;
         }, kSpecializedTev, 0x2F43, 0, {{kNone, kNone, kNone}}, 1},
        {"parametric raster depth still writes depth", [](Fixture& f) {
             // Same state as the case before, and only the mode differs. That moves the expected
             // depth from 1 to 2 and adds flag 0x8000, from 0x2F43 to 0xAF43.
             f.PassThrough(0);
             f.state.z_buffering = true;
             f.state.depth_range = -1.0f;
         }, kParametricTev, 0xAF43, 0, {{kNone, kNone, kNone}}, 2},
        {"secondary colour and fog", [](Fixture& f) { f.PassThrough(2); f.Reg(0x0E0) = 5; }, kSpecializedTev, 0xE743, 0,
         {{kNone, kNone, kNone}}, 2},
        {"shadow 2D and projection kinds", [](Fixture& f) { f.EnableUnit(0, 2); f.PassThrough(3); }, kSpecializedTev,
         0x2743, 1, {{{0, 3}, kNone, kNone}}, 2},
        {"projection", [](Fixture& f) { f.EnableUnit(0, 3); f.PassThrough(3); }, kSpecializedTev, 0x2743, 1,
         {{{0, 2}, kNone, kNone}}, 2},
        {"texture 0 of type 5 is not sampled", [](Fixture& f) { f.EnableUnit(0, 5); f.PassThrough(3); }, kSpecializedTev,
         0x2743, 0, {{kNone, kNone, kNone}}, 2},
        {"unit 2 on coordinate set 1", [](Fixture& f) {
             // The register bit and the state flag are set together. Unit 2 then reads coordinate
             // set 1, so its pair is {1, 1} and the mask is 1 << 2 = 4.
             f.EnableUnit(2);
             f.Reg(0x080) |= 1u << 13;
             f.state.texture2_uses_texture1_coordinates = true;
             f.PassThrough(5);
         }, kSpecializedTev, 0x2743, 4, {{kNone, kNone, {1, 1}}}, 2},
        {"unused input does not count", [](Fixture& f) {
             f.EnableUnit(1);
             f.PassThrough(0);
             f.Reg(0x0C0) |= 4u << 4;  // texture 1 in input B of a replace
         }, kSpecializedTev, 0x2F43, 0, {{kNone, kNone, kNone}}, 2},
        {"shadow mode", [](Fixture& f) { f.PassThrough(13); f.state.fragment_operation_mode = 3; }, kSpecializedTev,
         0x2743, 0, {{kNone, kNone, kNone}}, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.build(f);
        const auto result = GenerateShader(f, c.mode);
        const auto& layout = result.hook_layout;
        EXPECT_EQ(layout.flags, c.flags) << c.name << std::hex << " 0x" << layout.flags;
        EXPECT_EQ(layout.sampled_textures, c.mask) << c.name;
        for (std::size_t u = 0; u < 3; ++u) {
            EXPECT_EQ(layout.texture_coordinates[u].coordinate, c.units[u].first) << c.name << " unit " << u;
            EXPECT_EQ(layout.texture_coordinates[u].mode, c.units[u].second) << c.name << " unit " << u;
        }
        EXPECT_EQ(layout.output_contract.depth_output, c.depth) << c.name;
        EXPECT_EQ(result.source.find("gl_FragDepth") != std::string::npos, c.depth == 2) << c.name;
        EXPECT_EQ(result.source.find("binding=5") != std::string::npos, f.state.fragment_operation_mode == 3) << c.name;
    }
}

// Several cases hold more than one invalid setting at once, so the message shows which check runs
// first. Parametric mode decodes the TEV stages before the procedural checks, while in specialized
// mode the procedural, bump, shadow, table and fog checks come ahead of the TEV errors.
TEST(TavroPicaFragmentShaderGenerator, RefusalsInCheckOrder) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> build;
        TavroPicaTevMode mode;
        TavroPicaShaderBuildPurpose purpose;
        const char* message;
    };
    constexpr auto kOffline = TavroPicaShaderBuildPurpose::OfflineRegisterOnly;
    const auto proctex = [](Fixture& f) {
        f.PassThrough(6);
        f.Reg(0x080) |= 1u << 10;
    };
    // Seeds one failure each for the bump, fog and TEV checks; a case then overwrites a register
    // to remove the earlier ones and let a later one through. The last write, 0x0C8 = 8, puts
    // source 8 in colour input 0 of stage 1.
    const auto every_later_failure = [](Fixture& f) {
        f.Reg(Lighting::kEnable) = 1;
        f.Reg(Lighting::kConfig0) = (1u << 28) | (3u << 22);  // bump mode 1 on selector 3
        f.Reg(0x0E0) = 7;
        f.Reg(0x0C8) = 8;
    };
    const Case cases[] = {
        {"parametric decode", [&](Fixture& f) { proctex(f); f.Reg(0x0A8) = ~0u; every_later_failure(f); }, kParametricTev,
         kLiveDraw, "PICA TEV stage 1 color input 0 source 0x8"},
        {"offline procedural payload", [&](Fixture& f) { proctex(f); f.Reg(0x0A8) = ~0u; every_later_failure(f); },
         kSpecializedTev, kOffline, "offline register-only shader input lacks procedural LUT payload"},
        {"procedural configuration", [&](Fixture& f) { proctex(f); f.Reg(0x0A8) = ~0u; every_later_failure(f); f.Reg(0x0C8) = 0; },
         kParametricTev, kLiveDraw, "invalid native procedural texture configuration"},
        {"bump selector 3", [&](Fixture& f) { f.PassThrough(0); every_later_failure(f); }, kSpecializedTev, kLiveDraw,
         "PICA fragment-lighting bump texture type is not supported"},
        {"bump on a cube texture", [&](Fixture& f) {
             f.PassThrough(0);
             every_later_failure(f);
             f.EnableUnit(0, 1);
             // Overwriting the register drops selector 3 and points the bump map at unit 0, which
             // now has type 1. The refusal therefore comes from the texture type, while the
             // invalid fog and TEV settings stay pending.
             f.Reg(Lighting::kConfig0) = 1u << 28;
         }, kSpecializedTev, kLiveDraw, "PICA fragment-lighting bump texture type is not supported"},
        {"shadow on a cube texture", [&](Fixture& f) {
             f.PassThrough(0);
             every_later_failure(f);
             f.EnableUnit(0, 1);
             f.Reg(Lighting::kConfig0) = 1u;
         }, kSpecializedTev, kLiveDraw, "PICA fragment-lighting shadow texture type is not supported"},
        {"lighting configuration", [&](Fixture& f) {
             f.PassThrough(0);
             every_later_failure(f);
             // Zero removes both the bump and the shadow request, so checking gets as far as the
             // tables, where D0 is on but nothing is attached.
             f.Reg(Lighting::kConfig0) = 0;
             f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
             f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;  // D0 without a payload
         }, kSpecializedTev, kLiveDraw, "PICA fragment-lighting LUT state is unavailable"},
        {"gas fog", [&](Fixture& f) { f.PassThrough(0); f.Reg(0x0E0) = 7; f.Reg(0x0C8) = 8; }, kSpecializedTev, kLiveDraw,
         "PICA gas fragment shader path is not connected"},
        {"fog mode 3", [&](Fixture& f) { f.PassThrough(0); f.Reg(0x0E0) = 3; f.Reg(0x0C8) = 8; }, kSpecializedTev, kLiveDraw,
         "PICA fog mode is invalid"},
        {"texture 0 type 1", [](Fixture& f) { f.EnableUnit(0, 1); f.PassThrough(3); }, kSpecializedTev, kLiveDraw,
         "PICA TEV stage 0 color input 0 source 0x3 uses unsupported texture0 type 1"},
        {"unused input of source 8", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0D0) |= 8u << 8; }, kSpecializedTev,
         kLiveDraw, "PICA TEV stage 2 color input 2 source 0x8"},
        {"alpha operation", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0DA) = 6u << 16; }, kSpecializedTev, kLiveDraw,
         "PICA TEV stage 3 alpha operation 0x6"},
        {"colour modifier", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0C9) = 6u; }, kParametricTev, kLiveDraw,
         "PICA TEV stage 1 color input 0 modifier 0x6"},
        {"colour operation", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0FA) = 10u; }, kSpecializedTev, kLiveDraw,
         "PICA TEV stage 5 color operation 0xA"},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.build(f);
        TavroPicaGeneratedFragmentShader result;
        // A nonzero key beforehand proves that a refusal resets the result object and does not
        // just leave it as it came in.
        result.state_key = 42;
        std::string error;
        EXPECT_FALSE(GenerateTavroPicaFragmentShader(*f.packet, f.state, result, &error, c.purpose, c.mode)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(result.state_key, 0u) << c.name;
        EXPECT_TRUE(result.source.empty()) << c.name;
        EXPECT_EQ(result.hook_layout.version, 0u) << c.name;
    }
    // A null error pointer is allowed.
    Fixture f;
    f.EnableUnit(0, 1);
    f.PassThrough(3);
    TavroPicaGeneratedFragmentShader result;
    EXPECT_FALSE(GenerateTavroPicaFragmentShader(*f.packet, f.state, result, nullptr, kLiveDraw, kSpecializedTev));
}

TEST(TavroPicaFragmentShaderGenerator, DotThreeRgbaIgnoresTheAlphaOperation) {
    Fixture f;
    f.PassThrough(0);
    // Colour operation 7 goes in the low half and alpha operation 15 in the high half. Operation 6
    // is refused for alpha in the cases above, yet 15 passes here because the alpha output is
    // taken from the red channel of the colour result.
    f.Reg(0x0C2) = 7u | (15u << 16);
    std::string error;
    const auto result = GenerateShader(f, kSpecializedTev, &error);
    EXPECT_EQ(error, "");
    EXPECT_NE(result.source.find("precise float alpha_output_0 = byteround1(clamp(color_output_0.r, 0.0, 1.0));"),
              std::string::npos);
}

TEST(TavroPicaFragmentShaderGenerator, ParametricBases) {
    for (const bool lighting : {false, true}) {
        for (const bool shadow : {false, true}) {
            TavroPicaGeneratedFragmentShader result;
            std::string error;
            ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaParametricBaseFragmentShader(lighting, shadow, result, &error))
                << error;
            const auto& text = result.source;
            EXPECT_EQ(Validate(text), "") << lighting << shadow;
            // Shadow sampling needs the integer sampler usampler2D for unit 0. That type is fixed
            // in the declaration and cannot be switched by a uniform, hence a separate base
            // shader.
            EXPECT_NE(text.find(shadow ? "uniform usampler2D pica_texture0;" : "uniform sampler2D pica_texture0;"),
                      std::string::npos);
            EXPECT_EQ(text.find("pica_sample_shadow2d(tc0, pica_texcoord0_w)") != std::string::npos, shadow);
            EXPECT_EQ(text.find("pica_lighting_constant_program") , std::string::npos);
            // The mask 0x3080 picks three bits: lighting must give 0x1000 and 0x80 without 0x2000,
            // and no lighting the reverse.
            EXPECT_EQ(result.hook_layout.flags & 0x3080u, lighting ? 0x1080u : 0x2000u);
            EXPECT_EQ(result.hook_layout.flags & 0x8000u, 0x8000u);
            EXPECT_EQ(result.uniform_state, TavroNativeGame::TavroPicaFragmentUniformState{});
        }
    }
}

}  // namespace
