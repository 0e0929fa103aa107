#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fragment_shader_fixtures.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using fragment_shader_test::Fixture;
using fragment_shader_test::NamedFixture;
using TavroNativeGame::GenerateTavroPicaFragmentShader;
using TavroNativeGame::TavroPicaGeneratedFragmentShader;
using TavroNativeGame::TavroPicaShaderBuildPurpose;
using TavroNativeGame::TavroPicaTevMode;
namespace Lighting = Fast::Tavro::PicaLightingRegister;

constexpr auto kLive = TavroPicaShaderBuildPurpose::LiveDraw;
constexpr auto kSpecialized = TavroPicaTevMode::Specialized;
constexpr auto kParametric = TavroPicaTevMode::Parametric;

std::vector<NamedFixture> ValidFixtures() {
    std::vector<NamedFixture> fixtures = {
        {"stage 0 replace of texture 0", [](Fixture& f) { f.EnableUnit(0); f.PassThrough(3); }},
        {"modulate with buffer writes", [](Fixture& f) {
             f.EnableUnit(0);
             f.EnableUnit(1);
             f.PassThrough(3);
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
             f.AttachLightingLuts();
         }},
        {"shadow mode", [](Fixture& f) { f.PassThrough(0); f.Reg(0x100) = 3; f.state.fragment_operation_mode = 3; }},
        {"texture 0 shadow 2D", [](Fixture& f) { f.EnableUnit(0, 2); f.PassThrough(3); }},
        {"texture 0 projection", [](Fixture& f) { f.EnableUnit(0, 3); f.PassThrough(3); }},
        {"texture 0 disabled type", [](Fixture& f) { f.EnableUnit(0, 5); f.PassThrough(3); }},
        {"raster depth", [](Fixture& f) {
             f.PassThrough(0);
             f.state.z_buffering = true;
             f.state.depth_range = -1.0f;
         }},
    };
    for (std::uint32_t function = 0; function < 8; ++function) {
        fixtures.push_back({"alpha test", [function](Fixture& f) {
                                f.PassThrough(0);
                                f.Reg(0x104) = 1u | (function << 4) | (0x80u << 8);
                            }});
    }
    return fixtures;
}

TavroPicaGeneratedFragmentShader Generate(Fixture& f, TavroPicaTevMode mode, std::string* error = nullptr) {
    TavroPicaGeneratedFragmentShader result;
    std::string message;
    const bool ok = GenerateTavroPicaFragmentShader(*f.packet, f.state, result, &message, kLive, mode);
    if (error != nullptr) *error = message;
    EXPECT_TRUE(ok || error != nullptr) << message;
    return result;
}

std::string Validate(const std::string& source) {
    const auto verdict = tavro_test::RunGlslangValidator(source, tavro_test::GlslStage::Fragment, {"-q"});
    return verdict.exit_code == 0 ? std::string() : verdict.output;
}

TEST(TavroPicaFragmentShaderGenerator, FixturesCompileInBothModes) {
    for (const auto& fixture : ValidFixtures()) {
        for (const auto mode : {kSpecialized, kParametric}) {
            Fixture f;
            fixture.build(f);
            const auto result = Generate(f, mode);
            ASSERT_FALSE(result.source.empty()) << fixture.name;
            EXPECT_EQ(Validate(result.source), "") << fixture.name << "\n" << result.source;
        }
    }
}

}  // namespace
