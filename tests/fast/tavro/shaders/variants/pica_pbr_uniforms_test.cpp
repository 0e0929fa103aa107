// The material block's CPU image matches the GLSL block's std140 offsets and carries the factors, the
// float bit patterns, the seam channels the present maps can serve and the lighting program verbatim.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"
#include "fast/tavro/shaders/variants/pica_pbr_uniforms.h"
#include "spirv_disassembly_support.h"
#include "tavro_test/glsl_compiler.h"

namespace Fast::Renderer3ds {
namespace {

TEST(PicaPbrUniforms, ImageMatchesTheBlockOffsetsReadFromSpirv) {
    // The program reads the last element of both native arrays and samples the four maps, so the
    // block and each sampler are really used by the shader that is disassembled.
    const std::string program = "#version 450\n" + std::string(PicaPbrMaterialBindings()) +
                                "layout(location=0) out vec4 color;\n"
                                "void main() {\n"
                                "    color = pbr_material.native_luts[6] + vec4(pbr_material.native_lights[7]) +\n"
                                "        texture(pbr_normal_map, vec2(0.5)) + texture(pbr_orm_map, vec2(0.5)) +\n"
                                "        texture(pbr_emissive_map, vec2(0.5)) + texture(pbr_height_map, vec2(0.5));\n"
                                "}\n";
    const auto words = tavro_test::CompileGlsl(program, tavro_test::GlslStage::Fragment, "pbr");
    const std::string disassembly = spirv_test::Disassemble(words);
    using U = PicaPbrUniforms;
    // The key is the member's index in the GLSL block. The C++ struct nests the lighting program
    // as one member, while the block lists its three parts separately, so members 6 to 8 add the
    // offset inside PicaLightingProgram to the offset of native.
    const std::map<int, std::size_t> expected{
        {0, offsetof(U, base_color_dielectric_f0)},
        {1, offsetof(U, emissive_normal_scale)},
        {2, offsetof(U, orm_minimum_roughness)},
        {3, offsetof(U, control)},
        {4, offsetof(U, specular_reflection_weight)},
        {5, offsetof(U, seam_settings)},
        {6, offsetof(U, native) + offsetof(PicaLightingProgram, control)},
        {7, offsetof(U, native) + offsetof(PicaLightingProgram, lights)},
        {8, offsetof(U, native) + offsetof(PicaLightingProgram, luts)},
    };
    EXPECT_EQ(spirv_test::MemberOffsets(disassembly, "PicaPbrMaterial"), expected);
    // Six vec4 take 96 bytes and the native control another 16, which gives 112. Eight lights of
    // 16 bytes then put the lookup tables at 240.
    EXPECT_EQ(expected.at(7), 112u);
    EXPECT_EQ(expected.at(8), 240u);
    // The block's size: the last member's offset plus seven vec4.
    EXPECT_EQ(expected.at(8) + 7 * 16, sizeof(U));
    EXPECT_EQ(sizeof(U), 352u);
}

PicaLightingProgram LightingProgram() {
    PicaLightingProgram program;
    program.control = {2, 8, 1, 0x86};
    // Slots and tables get values that depend on their index, so a copy that reorders or repeats
    // entries would not compare equal.
    for (std::uint32_t s = 0; s < 8; ++s) program.lights[s] = {7 - s, 0x31 + s, 0, 0};
    for (std::uint32_t l = 0; l < 7; ++l) program.luts[l] = {float(l), 1.0f, 0.5f * float(l), 1.0f};
    return program;
}

TEST(PicaPbrUniforms, CarriesTheFactorsAndFloatBitPatterns) {
    PicaPbrMaterialParameters p;
    p.baseColorFactor = {0.5f, 0.25f, 0.75f, 0.9f};
    p.emissiveFactor = {0.1f, 0.2f, 0.3f};
    p.normalStrength = 0.8f;
    p.normalConvention = -1.0f;
    p.occlusionStrength = 0.6f;
    p.roughnessFactor = 0.7f;
    p.metallicFactor = 0.3f;
    p.minimumRoughness = 0.1f;
    p.glossinessStrength = 1.25f;
    p.specularLevel = 0.5f;
    p.specularWeight = 0.8f;
    p.screenSpaceReflectionWeight = 0.5f;
    p.materialView = 2;
    p.heightDepth = 0.03f;
    p.seamSofteningEnabled = true;
    p.seamStrength = 0.75f;
    p.seamWidth = 0.1f;
    const PicaPbrUniforms u = BuildPicaPbrUniforms(p, kPicaPbrNormalMap | kPicaPbrOrmMap, LightingProgram());
    // The fourth component is not the given alpha of 0.9 but the dielectric reflectance, 0.04
    // scaled by the specular level: 0.04 * 0.5 = 0.02.
    EXPECT_EQ(u.base_color_dielectric_f0, (PicaPbrUniforms::Vec4{0.5f, 0.25f, 0.75f, 0.04f * 0.5f}));
    // The normal strength and the convention share one component: 0.8 * -1 = -0.8. The sign tells
    // the shader which way the map's green axis points.
    EXPECT_EQ(u.emissive_normal_scale, (PicaPbrUniforms::Vec4{0.1f, 0.2f, 0.3f, -0.8f}));
    EXPECT_EQ(u.orm_minimum_roughness, (PicaPbrUniforms::Vec4{0.6f, 0.7f, 0.3f, 0.1f}));
    EXPECT_EQ(u.control[0], 3u);
    // The control vector holds unsigned integers, so the two floats in it are stored as bit
    // patterns and have to be cast back before comparing.
    EXPECT_EQ(std::bit_cast<float>(u.control[1]), 1.25f);
    EXPECT_EQ(u.control[2], 2u);
    EXPECT_EQ(std::bit_cast<float>(u.control[3]), 0.03f);
    // The second component is a product, 0.8 * 0.5 = 0.4, so the specular weight also scales the
    // reflection weight.
    EXPECT_EQ(u.specular_reflection_weight, (PicaPbrUniforms::Vec4{0.8f, 0.4f, 0.0f, 0.0f}));
    EXPECT_EQ(u.seam_settings[0], 0.75f);
    EXPECT_EQ(u.seam_settings[1], 0.1f);
    // The default channels are cut down to those the two maps can serve: bit 0 for the normal map
    // and bits 1 to 3 for the ORM map, together 0x0F.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(u.seam_settings[2]), 0x0Fu);
    EXPECT_EQ(u.seam_settings[3], 0.0f);

    // The last 256 bytes are the lighting program verbatim.
    const PicaLightingProgram program = LightingProgram();
    // The program starts after six vec4, at byte 96, and 96 + 256 = 352 is the whole struct.
    // Comparing bytes also catches a value that was converted on the way.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const std::byte*>(&u) + 96, &program, 256), 0);

    // Seam softening off: no strength, the width stays; a "+Y" normal map keeps its sign.
    p.seamSofteningEnabled = false;
    p.normalConvention = 1.0f;
    const PicaPbrUniforms off = BuildPicaPbrUniforms(p, 0, LightingProgram());
    EXPECT_EQ(off.seam_settings[0], 0.0f);
    EXPECT_EQ(off.seam_settings[1], 0.1f);
    EXPECT_EQ(off.emissive_normal_scale[3], 0.8f);
}

TEST(PicaPbrUniforms, SeamChannelsFollowThePresentMaps) {
    struct Case {
        std::uint8_t maps;
        std::uint32_t configured;
        std::uint32_t expected;
    };
    // The normal map serves bit 0, the ORM map bits 1 to 3, the emissive map bit 4 and the height
    // map bit 5. The result is the configured set restricted to those bits: with all four maps,
    // 0x2F stays 0x2F, and with none, 0x3F becomes 0.
    const Case cases[] = {
        {0, 0x3F, 0x00},
        {kPicaPbrNormalMap, 0x3F, 0x01},
        {kPicaPbrOrmMap, 0x3F, 0x0E},
        {kPicaPbrEmissiveMap, 0x3F, 0x10},
        {kPicaPbrHeightMap, 0x3F, 0x20},
        // A height channel without a height map drops bit 5.
        {kPicaPbrNormalMap | kPicaPbrOrmMap | kPicaPbrEmissiveMap, 0x3F, 0x1F},
        // Only configured channels are kept; the default set leaves out emission.
        {0x0F, 0x2F, 0x2F},
        {kPicaPbrOrmMap, 0x04, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maps " << int(c.maps) << " configured " << c.configured);
        EXPECT_EQ(PicaPbrSeamChannelMask(c.configured, c.maps), c.expected);
        PicaPbrMaterialParameters p;
        p.seamChannels = c.configured;
        // The same mask must come out of the builder, where it sits as a bit pattern in a float
        // vector. This catches a builder that stores the configured channels without restricting
        // them.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(BuildPicaPbrUniforms(p, c.maps, {}).seam_settings[2]), c.expected);
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
