/*
 * Checks how vertex and fragment SPIR-V modules are paired into the parts prepared at startup, and
 * how one part is described to a pipeline bridge. Shaders are compiled from GLSL on the spot, and
 * the location and capability readers are compared with what spirv-dis prints, then fed
 * hand-written words with malformed instructions. The pairing tests wrap fixture modules in
 * artifacts and recognise them in the result by address, in order. A recording bridge keeps the
 * description it is given, so no device is needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_startup_program_parts.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

using tavro_test::CompileGlsl;
using tavro_test::GlslStage;

std::vector<std::uint32_t> Vertex(const std::string& outputs) {
    return CompileGlsl("#version 450\n" + outputs + "void main() { gl_Position = vec4(0.0); }\n", GlslStage::Vertex);
}

std::vector<std::uint32_t> Fragment(const std::string& inputs, const std::string& body = "vec4(0.0)") {
    return CompileGlsl("#version 450\n" + inputs + "layout(location=0) out vec4 color;\nvoid main() { color = " +
                           body + "; }\n",
                       GlslStage::Fragment);
}

// The artifact holds a pointer and a word count, so the vector must outlive it and must not be
// resized meanwhile.
PicaVertexArtifact VertexArtifact(const std::vector<std::uint32_t>& words) {
    return {1, 1, 1, words.data(), words.size()};
}

PicaFragmentArtifact FragmentArtifact(const std::vector<std::uint32_t>& words, bool nri = true) {
    return {1, 1, 1, nri, words};
}

// The reference reading: spirv-dis' text, Location decorations of variables of one storage class.
struct Disassembly {
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
    bool geometry = false;
};

// Gives an answer independent of the readers under test: spirv-dis prints the module from a
// temporary file and the text is searched. With --raw-id the ids stay numeric, so the %9 of a
// decoration is the same token as the %9 that defines the variable.
Disassembly Disassemble(const std::vector<std::uint32_t>& words) {
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "module.spv";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    const std::string command = std::string(TAVRO_SPIRV_DIS) + " --raw-id " + path.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("spirv-dis did not start");
    }
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) {
        text.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0);

    // SPIR-V puts decorations ahead of the variables they name, so the storage class is not yet
    // known when a Location is met. Both are collected by id and joined after the last line.
    std::map<std::string, std::vector<unsigned>> locations;
    std::map<std::string, std::string> storage;
    Disassembly result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words_of_line(line);
        std::vector<std::string> tokens;
        for (std::string token; words_of_line >> token;) {
            tokens.push_back(token);
        }
        if (tokens.size() == 4 && tokens[0] == "OpDecorate" && tokens[2] == "Location") {
            locations[tokens[1]].push_back(static_cast<unsigned>(std::stoul(tokens[3])));
        } else if (tokens.size() >= 5 && tokens[1] == "=" && tokens[2] == "OpVariable") {
            storage[tokens[0]] = tokens[4];
        } else if (tokens.size() == 2 && tokens[0] == "OpCapability" && tokens[1] == "Geometry") {
            result.geometry = true;
        }
    }
    // Built-ins such as gl_Position carry no Location and add no bit. The shift needs locations
    // below 64; the modules here go up to 63.
    for (const auto& [id, list] : locations) {
        for (unsigned location : list) {
            if (storage[id] == "Input") {
                result.inputs |= std::uint64_t{1} << location;
            } else if (storage[id] == "Output") {
                result.outputs |= std::uint64_t{1} << location;
            }
        }
    }
    return result;
}

TEST(PicaStartupProgramParts, InterfaceLocationsAndGeometryAgreeWithTheDisassembler) {
    const std::vector<std::vector<std::uint32_t>> modules = {
        Vertex(""),
        Vertex("layout(location=0) out vec4 a;\nlayout(location=5) out vec2 b;\nlayout(location=63) out float c;\n"
               "layout(location=8) out vec4 d[2];\n"),
        Vertex("layout(location=2) out vec4 a;\nlayout(location=0) in vec4 p;\n"),
        Fragment("layout(location=1) in vec4 a;\nlayout(location=3) in vec4 b;\n", "a + b"),
        Fragment("layout(location=0) in vec4 a;\n", "a * float(gl_PrimitiveID)"),
        Fragment(""),
    };
    for (std::size_t i = 0; i < modules.size(); ++i) {
        SCOPED_TRACE(i);
        const Disassembly reference = Disassemble(modules[i]);
        EXPECT_EQ(SpirvInterfaceLocations(modules[i], 1), reference.inputs);
        EXPECT_EQ(SpirvInterfaceLocations(modules[i], 3), reference.outputs);
        EXPECT_EQ(SpirvDeclaresGeometryCapability(modules[i]), reference.geometry);
    }
    // Agreement alone would also hold if both readers found nothing, so two results are pinned to
    // literals. Module 4 reads gl_PrimitiveID, which in a fragment shader brings in the Geometry
    // capability.
    EXPECT_TRUE(SpirvDeclaresGeometryCapability(modules[4]));
    EXPECT_EQ(SpirvInterfaceLocations(modules[1], 3), (std::uint64_t{1} << 0) | (std::uint64_t{1} << 5) |
                                                          (std::uint64_t{1} << 8) | (std::uint64_t{1} << 63));  // an array counts its first location only
}

// An instruction opens with a word holding its length in the high 16 bits and its opcode in the
// low 16: (4 << 16) | 71 is a four-word OpDecorate, and 59 is OpVariable. After five header words
// the decoration fills indices 5 to 8 and the variable 9 to 12; the cuts and edits below rely on
// that.
TEST(PicaStartupProgramParts, InterfaceWalkStopsAtMalformedInstructions) {
    // Header, OpDecorate %7 Location 4, OpVariable %6 %7 Output.
    std::vector<std::uint32_t> words = {0x07230203u, 0x10000u, 0, 10, 0,
                                        (4u << 16) | 71u, 7, 30, 4,
                                        (4u << 16) | 59u, 6, 7, 3};
    EXPECT_EQ(SpirvInterfaceLocations(words, 3), std::uint64_t{1} << 4);
    EXPECT_EQ(SpirvInterfaceLocations(words, 1), 0u);
    EXPECT_EQ(SpirvInterfaceLocations(std::span(words).first(5), 3), 0u);
    // The variable's instruction runs past the end: it is not read.
    EXPECT_EQ(SpirvInterfaceLocations(std::span(words).first(12), 3), 0u);
    // A zero word count ends the walk before the variable.
    std::vector<std::uint32_t> stopped = words;
    // Index 9 is the boundary between the two instructions. A walk that advanced by the zero
    // length would stay on that word for good.
    stopped.insert(stopped.begin() + 9, 0u);
    EXPECT_EQ(SpirvInterfaceLocations(stopped, 3), 0u);
    // Locations of 64 and above are not representable and are left out.
    words[8] = 64;
    EXPECT_EQ(SpirvInterfaceLocations(words, 3), 0u);
    // A capability after another instruction is not scanned.
    const std::vector<std::uint32_t> late = {0x07230203u, 0x10000u, 0, 10, 0, (2u << 16) | 17u, 1,
                                             (2u << 16) | 14u, 0, (2u << 16) | 17u, 2};
    // Opcode 17 is OpCapability, with operand 1 for Shader and 2 for Geometry. Opcode 14,
    // OpMemoryModel, ends the scan; valid modules list their capabilities first, so stopping there
    // loses nothing.
    EXPECT_FALSE(SpirvDeclaresGeometryCapability(late));
    const std::vector<std::uint32_t> early = {0x07230203u, 0x10000u, 0, 10, 0, (2u << 16) | 17u, 1, (2u << 16) | 17u, 2};
    EXPECT_TRUE(SpirvDeclaresGeometryCapability(early));
    EXPECT_FALSE(SpirvDeclaresGeometryCapability(std::span(early).first(6)));
}

// The digits in the module names are the locations a vertex module writes or a fragment module
// reads, so v01 can feed f0 and f1 but not f2. Artifacts and expected parts refer to these words
// by address, so the members must stay unchanged throughout a test.
class StartupParts : public ::testing::Test {
protected:
    const std::vector<std::uint32_t> v01 =
        Vertex("layout(location=0) out vec4 a;\nlayout(location=1) out vec4 b;\n");
    const std::vector<std::uint32_t> v0 = Vertex("layout(location=0) out vec4 a;\n");
    const std::vector<std::uint32_t> v2 = Vertex("layout(location=2) out vec4 a;\n");
    const std::vector<std::uint32_t> f0 = Fragment("layout(location=0) in vec4 a;\n", "a");
    const std::vector<std::uint32_t> f1 = Fragment("layout(location=1) in vec4 a;\n", "a");
    const std::vector<std::uint32_t> f2 = Fragment("layout(location=2) in vec4 a;\n", "a");
    const std::vector<std::uint32_t> f7 = Fragment("layout(location=7) in vec4 a;\n", "a");
    const std::vector<std::uint32_t> none = Fragment("");
    const std::vector<std::uint32_t> geometry = Fragment("", "vec4(float(gl_PrimitiveID))");
};

// Compares addresses, not words: a part passes when it views the very module its artifact was
// built from, and a copy with equal content would fail.
bool Same(const PicaStartupProgramPart& part, const std::vector<std::uint32_t>& vertex,
          const std::vector<std::uint32_t>& fragment, bool coverage) {
    return part.vertex_spirv.data() == vertex.data() && part.fragment_spirv.data() == fragment.data() &&
           part.alpha_to_coverage == coverage;
}

// A family fragment takes the first vertex program whose outputs include all its inputs: f0 and
// none go to v0, f1 to v01, f2 to v2. A canonical base works the other way and gives a vertex
// program the first native fragment it can feed, so v2 gets none, which is listed before f2.
TEST_F(StartupParts, PairsCanonicalBasesThenUberThenNative) {
    const std::vector<PicaVertexArtifact> vertices = {VertexArtifact(v0), VertexArtifact(v01), VertexArtifact(v2)};
    const std::vector<PicaFragmentArtifact> uber = {FragmentArtifact(f1)};
    // f7 suits no vertex program and is skipped; the plain form is never eligible.
    const std::vector<PicaFragmentArtifact> native = {FragmentArtifact(f0, false), FragmentArtifact(f7),
                                                      FragmentArtifact(f0), FragmentArtifact(none),
                                                      FragmentArtifact(f2)};
    const auto parts = PicaStartupProgramParts(vertices, uber, native, {VK_FORMAT_D24_UNORM_S8_UINT, 1, true});
    // The first vertex program is covered by the native family: canonical bases only for the other two.
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_TRUE(Same(parts[0], v01, f0, false));
    EXPECT_TRUE(Same(parts[1], v2, none, false));
    EXPECT_TRUE(Same(parts[2], v01, f1, false));
    EXPECT_TRUE(Same(parts[3], v0, f0, false));
    EXPECT_TRUE(Same(parts[4], v0, none, false));
    EXPECT_TRUE(Same(parts[5], v2, f2, false));

    // Multisampled: family parts double with alpha-to-coverage on; canonical parts do not.
    const auto doubled = PicaStartupProgramParts(vertices, uber, native, {VK_FORMAT_D24_UNORM_S8_UINT, 4, true});
    // Two canonical parts plus four family parts, one uber and three native, each present twice: 2
    // + 2 * 4 = 10. The two forms sit side by side, off before on.
    ASSERT_EQ(doubled.size(), 2u + 2u * 4u);
    EXPECT_TRUE(Same(doubled[0], v01, f0, false));
    EXPECT_TRUE(Same(doubled[1], v2, none, false));
    EXPECT_TRUE(Same(doubled[2], v01, f1, false));
    EXPECT_TRUE(Same(doubled[3], v01, f1, true));
    EXPECT_TRUE(Same(doubled[8], v2, f2, false));
    EXPECT_TRUE(Same(doubled[9], v2, f2, true));
}

TEST_F(StartupParts, CanonicalBasesFollowTheFirstVertexCoverage) {
    const std::vector<PicaVertexArtifact> vertices = {VertexArtifact(v2), VertexArtifact(v0)};
    const std::vector<PicaFragmentArtifact> native = {FragmentArtifact(f0)};
    // v2 cannot feed f0, the sole native fragment, so it has no base and the whole list is
    // refused.
    EXPECT_THROW(PicaStartupProgramParts(vertices, {}, native, {0, 1, true}), std::runtime_error);
    // The first vertex program is always covered once it has a base: an eligible fragment it suits picks it.
    const std::vector<PicaFragmentArtifact> both = {FragmentArtifact(f0), FragmentArtifact(f2)};
    // The fragment none suits v2 and so covers the first vertex program, which leaves v0 as the
    // one canonical base. f0 pairs with v0 again in the native family, and the repeated pair is
    // kept: parts 0 and 1 are equal.
    const auto parts = PicaStartupProgramParts(vertices, {}, std::vector{FragmentArtifact(f0), FragmentArtifact(none)},
                                               {0, 1, true});
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(Same(parts[0], v0, f0, false));
    EXPECT_TRUE(Same(parts[1], v0, f0, false));
    EXPECT_TRUE(Same(parts[2], v2, none, false));
    EXPECT_EQ(PicaStartupProgramParts(vertices, {}, both, {0, 1, true}).size(), 3u);
}

TEST_F(StartupParts, RefusesUnusableTables) {
    const std::vector<PicaVertexArtifact> vertices = {VertexArtifact(v0), VertexArtifact(v2)};
    const auto message = [&](std::span<const PicaVertexArtifact> v, std::span<const PicaFragmentArtifact> u,
                             std::span<const PicaFragmentArtifact> n, bool geometry_shaders) {
        try {
            PicaStartupProgramParts(v, u, n, {0, 1, geometry_shaders});
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::vector<PicaFragmentArtifact> native = {FragmentArtifact(f0), FragmentArtifact(f2)};
    EXPECT_EQ(message({}, {}, native, true), "native program preparation has no vertex family");
    EXPECT_EQ(message(vertices, native, {}, true), "native program preparation has no fragment family");
    // Only uber parts: the native family made none.
    EXPECT_EQ(message(vertices, native, std::vector{FragmentArtifact(f7)}, true),
              "native program preparation has no fragment family");
    // f0 covers v0, but v2 can feed no native fragment; one vertex program without a base is
    // enough to refuse the table.
    EXPECT_EQ(message(vertices, {}, std::vector{FragmentArtifact(f0)}, true),
              "native program preparation has no canonical base for a vertex program");
    EXPECT_EQ(message(vertices, {}, native, true), "no error");

    // Without geometry shaders a fragment program declaring Geometry takes no part.
    const std::vector<PicaFragmentArtifact> with_geometry = {FragmentArtifact(geometry)};
    // The module reads no location, so it serves both as the native part of v0 and as the
    // canonical base of v2.
    EXPECT_EQ(PicaStartupProgramParts(vertices, {}, with_geometry, {0, 1, true}).size(), 2u);
    EXPECT_EQ(message(vertices, {}, with_geometry, false), "native program preparation has no fragment family");
}

// The table fits (threads - 2) / 2, rounded down and held between 1 and 8: 17 threads give 15 / 2
// = 7, and 64 are capped at 8. A count of 0 still gives one worker, so the subtraction must not
// wrap below zero.
TEST(PicaStartupProgramParts, WorkerCounts) {
    const std::vector<std::pair<unsigned, unsigned>> cases = {
        {0, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {16, 7}, {17, 7}, {18, 8}, {64, 8}};
    for (const auto& [threads, workers] : cases) {
        EXPECT_EQ(PicaStartupWorkerCount(threads), workers) << threads;
    }
}

// Returns a preset answer and keeps each description. The attributes and the binding are copied
// out during the call, because a description may merely refer to storage of its caller; read these
// copies afterwards, not the spans in descs.
struct RecordingBridge {
    bool answer = true;
    std::vector<NriPicaGraphicsPipelineDesc> descs;
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<NriPicaPipelineFactory> factories;

    bool PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory) {
        descs.push_back(desc);
        attributes.assign(desc.attributes.begin(), desc.attributes.end());
        EXPECT_EQ(desc.bindings.size(), 1u);
        if (!desc.bindings.empty()) {
            binding = desc.bindings[0];
        }
        factories.push_back(factory);
        return answer;
    }
    VkVertexInputBindingDescription binding{};
};

// The word lists are not valid SPIR-V, which does not matter because the bridge just stores them.
// The two calls differ in coverage, sample count and answer, so forwarded values can be told from
// constants.
TEST(PicaStartupProgramParts, DescribesOnePartToTheBridge) {
    const std::vector<std::uint32_t> vertex = {1, 2, 3};
    const std::vector<std::uint32_t> fragment = {4, 5};
    RecordingBridge bridge;
    EXPECT_TRUE(PreparePicaStartupProgramPart(bridge, {vertex, fragment, true}, {VK_FORMAT_D32_SFLOAT, 4, false}));
    bridge.answer = false;
    EXPECT_FALSE(PreparePicaStartupProgramPart(bridge, {vertex, fragment, false}, {VK_FORMAT_D32_SFLOAT, 1, false}));
    ASSERT_EQ(bridge.descs.size(), 2u);
    const NriPicaGraphicsPipelineDesc& desc = bridge.descs[0];
    EXPECT_EQ(bridge.factories[0], NriPicaPipelineFactory::PreferLibraries);
    EXPECT_EQ(desc.vertex_spirv.data(), vertex.data());
    EXPECT_EQ(desc.fragment_spirv.data(), fragment.data());
    EXPECT_EQ(bridge.binding.binding, 0u);
    EXPECT_EQ(bridge.binding.stride, 256u);
    EXPECT_EQ(bridge.binding.inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(bridge.attributes.size(), 16u);
    // Sixteen attributes of four 32-bit floats, 16 bytes each, fill the 256-byte stride exactly,
    // with the last one at offset 240.
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bridge.attributes[i].location, i);
        EXPECT_EQ(bridge.attributes[i].binding, 0u);
        EXPECT_EQ(bridge.attributes[i].offset, 16 * i);
        EXPECT_EQ(bridge.attributes[i].format, VK_FORMAT_R32G32B32A32_SFLOAT);
    }
    EXPECT_EQ(desc.topology, static_cast<std::uint32_t>(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST));
    EXPECT_EQ(desc.cull_mode, static_cast<std::uint32_t>(VK_CULL_MODE_NONE));
    EXPECT_EQ(desc.front_face, 0u);
    EXPECT_EQ(desc.samples, 4u);
    EXPECT_EQ(desc.alpha_to_coverage, 1u);
    EXPECT_EQ(bridge.descs[1].alpha_to_coverage, 0u);
    EXPECT_EQ(bridge.descs[1].samples, 1u);
    EXPECT_EQ(desc.depth_test, 0u);
    EXPECT_EQ(desc.depth_write, 0u);
    EXPECT_EQ(desc.depth_compare, static_cast<std::uint32_t>(VK_COMPARE_OP_ALWAYS));
    EXPECT_EQ(desc.stencil_test, 0u);
    EXPECT_EQ(desc.logic_op_enable, 0u);
    EXPECT_EQ(desc.logic_op, static_cast<std::uint32_t>(VK_LOGIC_OP_COPY));
    EXPECT_EQ(desc.color_count, 1u);
    EXPECT_EQ(desc.color_formats[0], static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(desc.blend[0].blendEnable, VK_FALSE);
    EXPECT_EQ(desc.blend[0].colorWriteMask, 0xFu);
    EXPECT_EQ(desc.depth_stencil_format, static_cast<std::uint32_t>(VK_FORMAT_D32_SFLOAT));
}

}  // namespace
}  // namespace Fast::Renderer3ds
