/*
 * Checks, without running a kernel on a device, that the shader texts agree with the host code
 * that uses them. The tests cover where the shading define is inserted, the order and names of the
 * pass kernels, the CPU normal codec, and the block offsets of the output and upsample records.
 * The last test compiles each pass kernel to SPIR-V, has a script list its resources and compares
 * them with the descriptor layout given for that kernel. Names, layouts and variants are looked up
 * by the kernel's enum value, so the tables here have to follow the dispatch order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/gi/kernels/diffuse_gi_output_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_pass_kernel.h"
#include "fast/tavro/gi/kernels/diffuse_gi_shading_define.h"
#include "fast/tavro/gi/kernels/diffuse_gi_upsample_shader.h"
#include "gi_test_reference.h"
#include "fast/tavro/gi/kernels/diffuse_gi_temporal_shaders.h"
#include "shaders/block_offsets.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/temp_dir.h"
#include "shaders/shader_validation.h"

namespace Fast::Renderer::DiffuseGi {
namespace {

TEST(DiffuseGiKernelTexts, ShadingDefineBecomesTheSecondLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // GLSL wants #version ahead of other code, so the define goes directly after the first line
    // break. A text without a line break, the empty one included, gets it at the front.
    const Case cases[] = {
        {"#version 450\nvoid main() {}\n", "#version 450\n#define DGI_SHADING 1\nvoid main() {}\n"},
        {"#version 450\n", "#version 450\n#define DGI_SHADING 1\n"},
        {"a\nb\nc", "a\n#define DGI_SHADING 1\nb\nc"},
        {"no line break", "#define DGI_SHADING 1\nno line break"},
        {"", "#define DGI_SHADING 1\n"},
    };
    for (const Case& c : cases) {
        // Both functions must give the same text, so each row is checked against the two of them.
        EXPECT_EQ(WithShadingDefine(c.text), c.expected) << c.text;
        EXPECT_EQ(WithShading(c.text), c.expected) << c.text;
    }
}

TEST(DiffuseGiKernelTexts, KernelNamesFollowTheDispatchOrder) {
    // The array takes its size from the kernel count: a kernel added without a name here leaves a
    // null entry, which fails the string comparison, and a name too many does not compile.
    const char* expected[kPassKernelCount] = {
        "diffuse_gi_normal.comp",   "diffuse_gi_hierarchy_level0.comp", "diffuse_gi_hierarchy_reduce.comp",
        "diffuse_gi_gather.comp",   "diffuse_gi_pack.comp",             "diffuse_gi_temporal.comp",
        "diffuse_gi_filter.comp",   "diffuse_gi_output.comp",           "diffuse_gi_upsample.comp",
    };
    for (std::uint32_t k = 0; k < kPassKernelCount; ++k) {
        EXPECT_STREQ(PassKernelName(static_cast<PassKernel>(k)), expected[k]) << k;
    }
}

TEST(DiffuseGiKernelTexts, NormalCodecTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
        std::uint32_t code;
    };
    // The low 16 bits hold u and the high 16 bits v, each mapped from -1..1 to 0..65535. A
    // component of 0 gives 32767.5, rounded to 32768, and -z lands on the corner u = v = 1. Zero
    // and non-finite vectors share code 0. The last row shows that the input need not have unit
    // length and that v = -1 becomes 1 instead of 0.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 32768u | (32768u << 16)},
        {0.0f, 0.0f, -1.0f, 65535u | (65535u << 16)},
        {0.0f, 0.0f, 0.0f, 0u},
        {nan, 0.0f, 1.0f, 0u},
        {0.0f, inf, 1.0f, 0u},
        {-inf, 0.0f, 0.0f, 0u},
        // +x: u = 1 quantises to 65535, v = 0 to 32768.
        {1.0f, 0.0f, 0.0f, 65535u | (32768u << 16)},
        {0.0f, -2.0f, 0.0f, 32768u | (1u << 16)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDiffuseGiNormal(c.x, c.y, c.z), c.code) << c.x << " " << c.y << " " << c.z;
    }
    // Code 0 stands for "no normal" and has to come back as the zero vector, not as the direction
    // that its corner of the square would give.
    const auto zero = DecodeDiffuseGiNormal(0);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
    const auto down = DecodeDiffuseGiNormal(0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(down[0], 0.0f);
    EXPECT_FLOAT_EQ(down[1], 0.0f);
    EXPECT_FLOAT_EQ(down[2], -1.0f);
    // Round trips stay within the quantisation, also on the folded half.
    const float normals[][3] = {{0.3f, -0.5f, 0.81f}, {-0.6f, 0.2f, -0.77f}, {0.9f, 0.1f, -0.42f}, {-1.0f, 0.0f, 0.0f}};
    for (const auto& n : normals) {
        // Decoding returns a unit vector, so the input is normalised before comparing. The first
        // normal has length 0.998, which moves its z from 0.81 to 0.8116, well beyond the 1e-4
        // allowed.
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const auto back = DecodeDiffuseGiNormal(EncodeDiffuseGiNormal(n[0], n[1], n[2]));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], n[i] / length, 1e-4f) << i;
    }
}

TEST(DiffuseGiKernelTexts, OutputAndUpsampleValidateAndMatchTheirRecords) {
    const std::string output = BuildDiffuseGiOutputShader();
    const std::string upsample = BuildDiffuseGiUpsampleShader();
    for (const std::string* text : {&output, &upsample}) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that does not scan the text.
        EXPECT_EQ(text->rfind("#version 450\n", 0), 0u);
        EXPECT_EQ(effects_test::ShaderProblems(*text), "");
        EXPECT_NE(text->find("local_size_x = 8, local_size_y = 8, local_size_z = 1"), std::string::npos);
    }
    EXPECT_NE(upsample.find("dgi_decode_normal"), std::string::npos);

    const auto out = effects_test::BlockOffsets(output, tavro_test::GlslStage::Compute, "OutputParams");
    // The sizes catch a member added to the shader block alone; the offsets catch members that
    // were reordered or padded differently in the host record.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at("extent"), offsetof(OutputShaderParams, extent));
    EXPECT_EQ(out.at("viewport"), offsetof(OutputShaderParams, viewport));
    EXPECT_EQ(out.at("limits"), offsetof(OutputShaderParams, limits));

    const auto up = effects_test::BlockOffsets(upsample, tavro_test::GlslStage::Compute, "UpsampleParams");
    ASSERT_EQ(up.size(), 7u);
    EXPECT_EQ(up.at("output_extent"), offsetof(UpsampleShaderParams, output_extent));
    EXPECT_EQ(up.at("work"), offsetof(UpsampleShaderParams, work));
    EXPECT_EQ(up.at("output_x"), offsetof(UpsampleShaderParams, output_x));
    EXPECT_EQ(up.at("output_y"), offsetof(UpsampleShaderParams, output_y));
    EXPECT_EQ(up.at("work_x"), offsetof(UpsampleShaderParams, work_x));
    EXPECT_EQ(up.at("work_y"), offsetof(UpsampleShaderParams, work_y));
    EXPECT_EQ(up.at("surface"), offsetof(UpsampleShaderParams, surface));
}

TEST(DiffuseGiKernelTexts, PassKernelListValidatesInDispatchOrder) {
    const std::vector<PassKernelSource> kernels = BuildDiffuseGiPassKernels();
    ASSERT_EQ(kernels.size(), kPassKernelCount);
    for (std::uint32_t k = 0; k < kPassKernelCount; ++k) {
        const PassKernelSource& kernel = kernels[k];
        // The list position must equal the enum value, because callers can then index the list by
        // kernel.
        EXPECT_EQ(static_cast<std::uint32_t>(kernel.kernel), k);
        EXPECT_STREQ(kernel.name, PassKernelName(kernel.kernel));
        EXPECT_EQ(kernel.source.rfind("#version 450\n", 0), 0u) << kernel.name;
        // Every kernel with a variant carries the shading code; output and upsample have none.
        const bool variant = k < 7;
        EXPECT_EQ(kernel.source.compare(13, 22, "#define DGI_SHADING 1\n") == 0, variant) << kernel.name;
        EXPECT_EQ(effects_test::ShaderProblems(kernel.source), "") << kernel.name;
    }
}

// "<binding> <kind>" of every resource of the compiled kernel (kind uniform, storage or image).
std::map<std::uint32_t, std::string> KernelBindings(const std::string& glsl) {
    // Reads the bindings from the compiled module instead of the GLSL text, so they are the ones
    // the compiler kept.
    const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(glsl, tavro_test::GlslStage::Compute);
    tavro_test::TempDir dir;
    const auto module = dir.Path() / "kernel.spv";
    // The stream is a temporary that closes at the end of the statement, so the module is
    // completely on disk before the script opens it. A SPIR-V word is 4 bytes, hence the factor.
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    // Both paths are quoted so that a space in either does not split the argument.
    const gi_test::ReferenceOutput listing =
        gi_test::RunReference("kernels/kernel_bindings.py", std::string("\"") + TAVRO_SPIRV_DIS + "\" \"" + module.string() + "\"");
    std::map<std::uint32_t, std::string> bindings;
    std::istringstream lines(listing.text);
    std::uint32_t binding = 0;
    std::string kind;
    while (lines >> binding >> kind) bindings[binding] = kind;
    // An ASSERT would not compile here, as it returns without a value; the caller therefore also
    // checks that the map is not empty.
    EXPECT_EQ(listing.status, 0) << listing.text;
    return bindings;
}

TEST(DiffuseGiKernelTexts, BindingsFollowTheSixLayouts) {
    // Descriptor kinds of the six set layouts (a dynamic uniform buffer is a uniform block in the module).
    auto layout = [](std::uint32_t index) {
        std::map<std::uint32_t, std::string> kinds;
        // Number of bindings in each layout. All start as storage and the exceptions are set
        // afterwards: layout 4 becomes uniform, storage, storage, image, image.
        const std::uint32_t counts[6] = {14, 15, 13, 7, 5, 8};
        for (std::uint32_t b = 0; b < counts[index]; ++b) kinds[b] = "storage";
        kinds[0] = "uniform";
        if (index == 0) kinds[7] = "uniform";
        if (index == 4) kinds[3] = kinds[4] = "image";
        if (index == 5) kinds[6] = kinds[7] = "image";
        return kinds;
    };
    // Layout of each kernel in dispatch order: the first four share layout 0 and the other five
    // have one each.
    const std::uint32_t layouts[kPassKernelCount] = {0, 0, 0, 0, 1, 2, 3, 4, 5};
    for (const PassKernelSource& kernel : BuildDiffuseGiPassKernels()) {
        const auto expected = layout(layouts[static_cast<std::uint32_t>(kernel.kernel)]);
        const auto declared = KernelBindings(kernel.source);
        // An empty map would skip the loop below and pass unnoticed.
        EXPECT_FALSE(declared.empty()) << kernel.name;
        // The check goes one way: each declared binding must be in the layout with the same kind,
        // while a kernel may leave slots of a shared layout unused.
        for (const auto& [binding, kind] : declared) {
            ASSERT_TRUE(expected.count(binding)) << kernel.name << " binding " << binding;
            EXPECT_EQ(kind, expected.at(binding)) << kernel.name << " binding " << binding;
        }
    }
    // Bindings the tables name explicitly.
    const auto output = KernelBindings(BuildDiffuseGiOutputShader());
    // The four counts from here on equal the sizes of layouts 4, 5, 2 and 3, so these kernels must
    // use every slot of theirs.
    EXPECT_EQ(output.size(), 5u);
    const auto upsample = KernelBindings(BuildDiffuseGiUpsampleShader());
    EXPECT_EQ(upsample.size(), 8u);
    const auto temporal = KernelBindings(BuildDiffuseGiTemporalShader(true));
    EXPECT_EQ(temporal.size(), 13u);
    const auto filter = KernelBindings(BuildDiffuseGiFilterShader(true));
    EXPECT_EQ(filter.size(), 7u);
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
