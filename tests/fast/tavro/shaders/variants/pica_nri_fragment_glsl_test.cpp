// The render-interface form of generated fragment programs compiles with the reference compiler, and its
// disassembly shows separate images and samplers at the contract's bindings and no combined one.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"
#include "fragment_shader_fixtures.h"
#include "generated_fragment_support.h"
#include "spirv_disassembly_support.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using Fast::Renderer3ds::BuildPicaNriFragmentShaderVariant;

std::string Generate(const std::function<void(fragment_shader_test::Fixture&)>& build) {
    return fragment_shader_test::GenerateFragment(build);
}

std::string Disassemble(const std::vector<std::uint32_t>& words) { return spirv_test::Disassemble(words, true); }

// The descriptor variables of a module: name, binding, and what the variable's pointer points to.
struct Descriptor {
    // All bits set marks a missing decoration. A default of 0 would let a variable without a
    // DescriptorSet pass the check for set 0.
    std::uint32_t binding = ~0u;
    std::uint32_t set = ~0u;
    std::string type_opcode;
};

// Works in two passes. The first collects names, decorations, types and variables by id; the
// second joins them. A SPIR-V module lists names and decorations ahead of the types and variables
// they refer to, so a line cannot be resolved when it is read.
std::map<std::string, Descriptor> Descriptors(const std::string& disassembly) {
    std::map<std::string, std::string> names;         // id -> name
    std::map<std::string, std::string> opcodes;       // id -> defining opcode
    std::map<std::string, std::string> pointees;      // pointer type id -> pointee id
    std::map<std::string, std::string> variableTypes; // variable id -> pointer type id
    std::map<std::string, Descriptor> byId;
    std::istringstream lines(disassembly);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // The name is printed in quotes, which substr strips: a token of 12 characters gives the
        // 10 between them.
        if (w.size() >= 3 && w[0] == "OpName") names[w[1]] = w[2].substr(1, w[2].size() - 2);
        // Indexing byId creates the entry, so just the ids with a Binding or DescriptorSet
        // decoration reach the result; plain shader inputs and outputs stay out.
        if (w.size() >= 4 && w[0] == "OpDecorate" && w[2] == "Binding") byId[w[1]].binding = std::stoul(w[3]);
        if (w.size() >= 4 && w[0] == "OpDecorate" && w[2] == "DescriptorSet") byId[w[1]].set = std::stoul(w[3]);
        if (w.size() >= 3 && w[1] == "=") {
            opcodes[w[0]] = w[2];
            // In "%p = OpTypePointer UniformConstant %t" the words count from 0, so w[3] is the
            // storage class and w[4] the pointee.
            if (w[2] == "OpTypePointer" && w.size() >= 5) pointees[w[0]] = w[4];
            // In "%v = OpVariable %p UniformConstant" w[3] is the pointer type, the key into
            // pointees.
            if (w[2] == "OpVariable" && w.size() >= 4) variableTypes[w[0]] = w[3];
        }
    }
    std::map<std::string, Descriptor> result;
    for (auto& [id, descriptor] : byId) {
        // Follows variable to pointer type to pointee to the opcode that defined it. A missing
        // link yields an empty string through operator[], which then fails the type comparisons in
        // the test instead of throwing here.
        descriptor.type_opcode = opcodes[pointees[variableTypes[id]]];
        // Keyed by name, so of several variables with the same or an empty name the last one
        // remains.
        result[names[id]] = descriptor;
    }
    return result;
}

struct GeneratedCase {
    const char* name;
    std::function<void(fragment_shader_test::Fixture&)> build;
    std::vector<std::string> textures;  // table names the program declares
};

TEST(PicaNriFragmentGlsl, GeneratedProgramsCompileWithSeparateDescriptorsAtTheContractsBindings) {
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    // For each original sampler name, the image binding comes first and the sampler binding
    // second.
    const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> kBindings = {
        {"pica_texture0", {1, 7}},     {"pica_texture1", {2, 8}},  {"pica_texture2", {3, 9}},
        {"pica_lighting_lut", {13, 14}}, {"pica_vsm_atlas", {10, 11}}};
    const GeneratedCase cases[] = {
        {"one texture",
         [](fragment_shader_test::Fixture& f) {
             f.EnableUnit(0);
             f.PassThrough(3);
         },
         {"pica_texture0", "pica_texture1", "pica_texture2"}},
        {"three textures",
         [](fragment_shader_test::Fixture& f) {
             for (std::size_t unit = 0; unit < 3; ++unit) f.EnableUnit(unit);
             f.PassThrough(3);
             // Stages 1 and 2 modulate the previous result with textures 1 and 2.
             f.Reg(0x0C8) = (15 | 4 << 4) * 0x10001u;
             f.Reg(0x0CA) = 1 | 1 << 16;
             // Multiplying by 0x10001 copies the low 16 bits into the high half: 15 | 5 << 4 is
             // 0x5F, giving 0x005F005F.
             f.Reg(0x0D0) = (15 | 5 << 4) * 0x10001u;
             f.Reg(0x0D2) = 1 | 1 << 16;
         },
         {"pica_texture0", "pica_texture1", "pica_texture2"}},
        {"shadow texture 0",
         [](fragment_shader_test::Fixture& f) {
             f.EnableUnit(0, 2);
             f.PassThrough(3);
         },
         {"pica_texture0", "pica_texture1", "pica_texture2"}},
        {"fragment lighting",
         [](fragment_shader_test::Fixture& f) {
             f.PassThrough(1);
             f.Reg(Lighting::kEnable) = 1;
             // Leaves bit 0 clear and sets the other 31.
             f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
             // Clears bit 16 of the upper half and fills bits 8 to 15, so the register holds
             // 0xFF7AFF00.
             f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
             f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
             f.AttachLightingLuts();
         },
         {"pica_texture0", "pica_texture1", "pica_texture2", "pica_lighting_lut"}},
    };
    for (const GeneratedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = Generate(c.build);
        // An effect's shadow atlas, spliced in before main as effects do.
        const std::size_t entry = source.find("void main()");
        // Must stop the test here, because inserting at npos would throw std::out_of_range.
        ASSERT_NE(entry, std::string::npos);
        // The probe reads the atlas by its original name, so the program compiles only if that
        // name still works as a sampler after the rewrite.
        source.insert(entry, "layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n"
                            "vec4 tavro_vsm_probe() { return textureLod(pica_vsm_atlas, vec2(0.5), 0.0); }\n");
        const auto variant =
            BuildPicaNriFragmentShaderVariant(source, {"pica_vsm_atlas", "pica_point_shadow_atlas", "pica_contact_shadow"});
        ASSERT_TRUE(variant.valid) << variant.error;

        std::vector<std::uint32_t> words;
        ASSERT_NO_THROW(words = tavro_test::CompileGlsl(variant.source, tavro_test::GlslStage::Fragment, c.name))
            << variant.source;
        const auto descriptors = Descriptors(Disassemble(words));
        std::vector<std::string> names = c.textures;
        names.push_back("pica_vsm_atlas");
        for (const std::string& name : names) {
            // Asserted first because at() below throws for an absent key.
            ASSERT_TRUE(descriptors.count(name + "_image")) << name;
            ASSERT_TRUE(descriptors.count(name + "_sampler")) << name;
            const Descriptor& image = descriptors.at(name + "_image");
            const Descriptor& sampler = descriptors.at(name + "_sampler");
            EXPECT_EQ(image.set, 0u) << name;
            EXPECT_EQ(image.binding, kBindings.at(name).first) << name;
            EXPECT_EQ(image.type_opcode, "OpTypeImage") << name;
            EXPECT_EQ(sampler.set, 0u) << name;
            EXPECT_EQ(sampler.binding, kBindings.at(name).second) << name;
            EXPECT_EQ(sampler.type_opcode, "OpTypeSampler") << name;
            // The original name may survive as a preprocessor define but not as a descriptor
            // variable.
            EXPECT_FALSE(descriptors.count(name)) << name;
        }
        // Covers every decorated variable, including those that the case does not list.
        for (const auto& [name, descriptor] : descriptors) {
            EXPECT_NE(descriptor.type_opcode, "OpTypeSampledImage") << name;
        }
    }
}

}  // namespace
