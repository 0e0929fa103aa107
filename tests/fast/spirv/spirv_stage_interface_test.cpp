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

// Hand-made modules for what a compiler never writes: one vertex entry point whose interface is
// the variables added with Output().
class Module {
public:
    Module() {
        Add(17, {1});      // OpCapability Shader
        Add(14, {0, 1});   // OpMemoryModel Logical GLSL450
        entry_ = words_.size();
        Add(15, {0, kMain, 0x6D});  // OpEntryPoint Vertex %main "m", then the interface
        Add(22, {kFloat, 32});      // OpTypeFloat
        Add(23, {kVec4, kFloat, 4});  // OpTypeVector
    }
    static constexpr std::uint32_t kMain = 1, kFloat = 2, kVec4 = 3;

    void Add(std::uint32_t opcode, std::vector<std::uint32_t> operands) {
        words_.push_back(static_cast<std::uint32_t>(operands.size() + 1) << 16 | opcode);
        words_.insert(words_.end(), operands.begin(), operands.end());
    }
    // OpTypePointer Output, OpVariable of it, and its location.
    void Output(std::uint32_t variable, std::uint32_t pointer, std::uint32_t type, std::uint32_t location) {
        Add(32, {pointer, 3, type});
        Add(59, {pointer, variable, 3});
        Add(71, {variable, 30, location});
        words_.insert(words_.begin() + static_cast<std::ptrdiff_t>(entry_ + 4), variable);
        words_[entry_] += 1u << 16;
    }
    std::vector<std::uint32_t> Words(std::uint32_t bound = 1000) const {
        std::vector<std::uint32_t> all = {0x07230203, 0x00010000, 0, bound, 0};
        all.insert(all.end(), words_.begin(), words_.end());
        return all;
    }

private:
    std::vector<std::uint32_t> words_;
    std::size_t entry_ = 0;
};

// Structs nested `levels` deep below the vec4, each of `members` members of the level below; the
// outermost has the id returned.
std::uint32_t NestedStructs(Module& module, int levels, int members) {
    std::uint32_t inner = Module::kVec4;
    std::uint32_t id = 100;
    for (int level = 0; level < levels; ++level, ++id) {
        std::vector<std::uint32_t> operands = {id};
        operands.insert(operands.end(), static_cast<std::size_t>(members), inner);
        module.Add(30, operands);  // OpTypeStruct
        inner = id;
    }
    return inner;
}

TEST(SpirvStageInterface, MalformedModulesAreRefusedAndLocationCountsStayLinear) {
    Module plain;
    plain.Output(10, 11, Module::kVec4, 2);
    ASSERT_EQ(ReadSpirvStageInterface(plain.Words()).outputs, Mask({2}));

    Module twice = plain;  // a second variable of the same result id
    twice.Add(32, {12, 3, Module::kFloat});
    twice.Add(59, {12, 10, 3});
    Module selfNested;  // a struct that is its own member
    selfNested.Add(30, {20, Module::kVec4, 20, 20});
    selfNested.Output(10, 11, 20, 0);
    Module later;  // a member type defined after the struct
    later.Add(30, {20, 21});
    later.Add(30, {21, Module::kVec4});
    later.Output(10, 11, 20, 0);
    for (const auto& [name, module] : {std::pair{"one id defined twice", twice}, std::pair{"a cycle", selfNested},
                                       std::pair{"a forward member", later}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> words = module.Words();
        EXPECT_FALSE(ReadSpirvStageInterface(words).valid);
        EXPECT_EQ(DropUnconsumedSpirvOutputs(words, 0), words);
    }

    // New ids would pass the largest bound: the module stays as it is.
    const std::vector<std::uint32_t> full = plain.Words(0xFFFFFFFF);
    EXPECT_EQ(DropUnconsumedSpirvOutputs(full, 0), full);
    EXPECT_NE(DropUnconsumedSpirvOutputs(plain.Words(), 0), plain.Words());

    // Five levels of two members take 32 locations; forty levels of three take more than there are.
    Module exact;
    exact.Output(10, 11, NestedStructs(exact, 5, 2), 8);
    EXPECT_EQ(ReadSpirvStageInterface(exact.Words()).outputs, ((1ull << 32) - 1) << 8);
    Module deep;
    deep.Output(10, 11, NestedStructs(deep, 40, 3), 0);
    const SpirvStageInterface read = ReadSpirvStageInterface(deep.Words());
    EXPECT_TRUE(read.valid);
    EXPECT_EQ(read.outputs, ~0ull);
}

}  // namespace
