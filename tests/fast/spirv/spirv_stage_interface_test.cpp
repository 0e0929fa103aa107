#include "fast/spirv/spirv_stage_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fast/spirv/shaderc_compiler.h"
#include "fast_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer;

// Compiled as the renderer compiles its PICA stages (performance optimisation), which strips inputs
// that are declared but never read.
constexpr const char* kVertex = R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec4 unused;
layout(location = 3) in mat4 transform;
layout(location = 0) out vec4 primary;
layout(location = 1) out vec2 texcoord;
layout(location = 2) out float depth;
layout(location = 4) out vec4 rows[2];
void main() {
    gl_Position = transform * position;
    primary = colour;
    texcoord = position.xy;
    texcoord.y = colour.w;
    depth = position.z;
    rows[0] = colour;
    rows[1].x = position.w;
}
)";

constexpr const char* kFragment = R"(#version 450
layout(location = 0) in vec4 primary;
layout(location = 2) in float depth;
layout(location = 0) out vec4 color;
void main() { color = primary * depth; }
)";

std::uint64_t Mask(std::initializer_list<int> locations) {
    std::uint64_t mask = 0;
    for (const int l : locations) mask |= 1ull << l;
    return mask;
}

std::string SpirvVal(const std::vector<std::uint32_t>& words) {
    tavro_test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "module.spv";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    const fast_test::CommandResult result =
        fast_test::RunCommand(std::string(TAVRO_SPIRV_VAL) + " --target-env vulkan1.1 " + file.string());
    return result.status == 0 ? std::string{} : result.output;
}

TEST(SpirvStageInterface, ReadsTheLocationsThatStayAfterOptimisation) {
    const std::vector<std::uint32_t> vertex = CompileShadercSpirv(kVertex, SpirvStage::Vertex, "interface.vert");
    const SpirvStageInterface read = ReadSpirvStageInterface(vertex);
    ASSERT_TRUE(read.valid);
    // The matrix takes four locations; the unread input is gone; gl_Position is no location.
    EXPECT_EQ(read.inputs, Mask({0, 1, 3, 4, 5, 6}));
    EXPECT_EQ(read.outputs, Mask({0, 1, 2, 4, 5}));

    const SpirvStageInterface fragment =
        ReadSpirvStageInterface(CompileShadercSpirv(kFragment, SpirvStage::Fragment, "interface.frag"));
    ASSERT_TRUE(fragment.valid);
    EXPECT_EQ(fragment.inputs, Mask({0, 2}));
    EXPECT_EQ(fragment.outputs, Mask({0}));

    // Unreadable words: none at all, a header alone, a wrong magic, an instruction running past the end.
    std::vector<std::uint32_t> magic = vertex;
    magic[0] ^= 1;
    std::vector<std::uint32_t> overrun = vertex;
    overrun[5] |= 0xFFFFu << 16;
    for (const std::vector<std::uint32_t>& broken :
         {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>(vertex.begin(), vertex.begin() + 5), magic,
          overrun}) {
        EXPECT_FALSE(ReadSpirvStageInterface(broken).valid);
        EXPECT_EQ(DropUnconsumedSpirvOutputs(broken, 0), broken);
    }
}

TEST(SpirvStageInterface, UnconsumedOutputsLeaveTheStageAndTheModuleStaysValid) {
    const std::vector<std::uint32_t> vertex = CompileShadercSpirv(kVertex, SpirvStage::Vertex, "interface.vert");
    const std::uint64_t consumed =
        ReadSpirvStageInterface(CompileShadercSpirv(kFragment, SpirvStage::Fragment, "interface.frag")).inputs;
    struct Case {
        const char* name;
        std::uint64_t consumed;
        std::uint64_t outputs;
    };
    // The texture coordinate is written whole and through a component, the array element by element.
    const Case cases[] = {
        {"the fragment's inputs", consumed, Mask({0, 2})},
        {"nothing", 0, 0},
        {"half of the array keeps all of it", Mask({5}), Mask({4, 5})},
        {"everything", ~0ull, Mask({0, 1, 2, 4, 5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> linked = DropUnconsumedSpirvOutputs(vertex, c.consumed);
        EXPECT_EQ(SpirvVal(linked), "");
        const SpirvStageInterface read = ReadSpirvStageInterface(linked);
        ASSERT_TRUE(read.valid);
        EXPECT_EQ(read.outputs, c.outputs);
        EXPECT_EQ(read.inputs, Mask({0, 1, 3, 4, 5, 6}));
        if (c.outputs == Mask({0, 1, 2, 4, 5})) {
            EXPECT_EQ(linked, vertex);
        }
    }
}

}  // namespace
