#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/gi/kernels/diffuse_gi_output_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_upsample_shader.h"
#include "kernel_runner.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer::DiffuseGi {
namespace {

using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::RecordBytes;
using gi_kernels_test::Values;
using Kind = KernelBinding::Kind;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class DiffuseGiOutputKernels : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // J (rgba16f) and A (r32f, -7 where the kernel wrote nothing) of a run.
    struct Images {
        std::vector<float> j;
        std::vector<float> a;
    };

    static Images Read(const KernelBinding& illumination, const KernelBinding& accessibility) {
        Images images;
        const auto halves = Values<std::uint16_t>(illumination.texels);
        for (std::uint16_t h : halves) images.j.push_back(effects_test::HalfToFloat(h));
        images.a = Values<float>(accessibility.texels);
        return images;
    }

    static float Half(float v) { return effects_test::HalfToFloat(effects_test::FloatToHalf(v)); }

    static void ExpectTexel(const Images& images, std::size_t texel, const OutputTexel& expected, bool writeA,
                            const std::string& where) {
        for (int c = 0; c < 4; ++c) {
            const float want = Half(expected.j[c]);
            EXPECT_NEAR(images.j[4 * texel + c], want, 2e-3f * std::max(1.0f, std::fabs(want))) << where << " c" << c;
        }
        if (writeA) {
            EXPECT_NEAR(images.a[texel], expected.a, 1e-6f) << where;
        } else {
            EXPECT_EQ(images.a[texel], -7.0f) << where;
        }
    }

    tavro_test::VulkanTestContext context_;
};

TEST_F(DiffuseGiOutputKernels, NormalCodecGivesTheCpuBits) {
    const std::string shader = "#version 450\nlayout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;\n" +
                               DiffuseGiNormalCodecGlsl() + R"(
layout(std430, set = 0, binding = 0) readonly buffer Inputs { vec4 normals[]; };
layout(std430, set = 0, binding = 1) buffer Codes { uint codes[]; };
layout(std430, set = 0, binding = 2) buffer Decoded { vec4 decoded[]; };
void main() {
    uint i = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x;
    if (i >= uint(normals.length())) return;
    codes[i] = dgi_encode_normal(normals[i].xyz);
    decoded[i] = vec4(dgi_decode_normal(codes[i]), 0.0);
}
)";
    const std::vector<float> normals = {0, 0, 1, 0,  0, 0, -1, 0, 0, 0, 0, 0, kNan, 0, 1, 0, 0, kInf, 0, 0,
                                        1, 0, 0, 0,  0.3f, -0.5f, 0.81f, 0, -0.6f, 0.2f, -0.77f, 0};
    const std::size_t count = normals.size() / 4;
    std::vector<KernelBinding> bindings(3);
    bindings[0].bytes = Bytes(normals.data(), normals.size());
    bindings[1].bytes.assign(count * 4, 0xFF);
    bindings[2].bytes.assign(count * 16, 0xFF);
    gi_kernels_test::RunKernel(context_, shader, bindings, 8, 1);
    const auto codes = Values<std::uint32_t>(bindings[1].bytes);
    const auto decoded = Values<float>(bindings[2].bytes);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t cpu = EncodeDiffuseGiNormal(normals[4 * i], normals[4 * i + 1], normals[4 * i + 2]);
        EXPECT_EQ(codes[i], cpu) << i;
        const auto back = DecodeDiffuseGiNormal(cpu);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[4 * i + c], back[c], 1e-6f) << i;
    }
    EXPECT_EQ(codes[0], 32768u | (32768u << 16));
    EXPECT_EQ(codes[1], 0xFFFFFFFFu);
    EXPECT_EQ(codes[2], 0u);
    EXPECT_EQ(codes[3], 0u);
    EXPECT_EQ(codes[4], 0u);
}

// A 13x9 viewport at (2, 1) of a 17x12 image; colours cycle through a table of clamp and NaN cases,
// geometry through receivers and the three kinds of non-receiver.
TEST_F(DiffuseGiOutputKernels, OutputClampsAndMatchesItsTwin) {
    const std::uint32_t width = 17, height = 12, vw = 13, vh = 9;
    const float colours[][4] = {{0.5f, 0.25f, 0.125f, 0.75f}, {1e6f, -1e6f, 3.0f, 0.5f}, {kNan, 1.0f, 2.0f, kNan},
                                {1.0f, 2.0f, 3.0f, -0.5f},    {1.0f, 1.0f, 1.0f, 2.0f},  {kInf, 0.0f, -kInf, kInf}};
    const float geometries[][4] = {{0, 0, 1, 5}, {0, 0.6f, 0.8f, 3}, {0, 0, 1, 0}, {kNan, 0, 1, 2}, {0, 0, 0, 2},
                                   {0, 0, 1, 7}, {1, 0, 0, 9}};
    std::vector<float> colour, geometry;
    for (std::uint32_t i = 0; i < vw * vh; ++i) {
        colour.insert(colour.end(), colours[i % 6], colours[i % 6] + 4);
        geometry.insert(geometry.end(), geometries[i % 7], geometries[i % 7] + 4);
    }
    struct Run {
        std::uint32_t mode;
        std::uint32_t writeA;
        float limit;
        VkDeviceSize alignment;
    };
    const Run runs[] = {{0, 1, 65504.0f, 0}, {0, 1, 100.0f, 256}, {0, 0, 65504.0f, 256}, {1, 1, 65504.0f, 0}};
    for (const Run& run : runs) {
        OutputShaderParams params;
        params.extent = {width, height, 2, 1};
        params.viewport = {vw, vh, run.mode, run.writeA};
        params.limits = {run.limit, 0, 0, 0};
        std::vector<KernelBinding> bindings(5);
        bindings[0].kind = Kind::DynamicUniform;
        bindings[0].bytes = RecordBytes(params);
        bindings[1].bytes = Bytes(colour.data(), colour.size());
        bindings[2].bytes = Bytes(geometry.data(), geometry.size());
        bindings[3] = gi_kernels_test::StorageImage(VK_FORMAT_R16G16B16A16_SFLOAT, width, height);
        bindings[4] = gi_kernels_test::StorageImage(VK_FORMAT_R32_SFLOAT, width, height);
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiOutputShader(), bindings, width, height, run.alignment);
        const Images images = Read(bindings[3], bindings[4]);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const OutputTexel expected = OutputTexelF32(params, x, y, colour, geometry);
                const std::string where = "mode " + std::to_string(run.mode) + " limit " + std::to_string(run.limit) +
                                          " at " + std::to_string(x) + "," + std::to_string(y);
                ExpectTexel(images, y * width + x, expected, run.writeA != 0, where);
                const bool inside = x >= 2 && y >= 1 && x < 2 + vw && y < 1 + vh;
                if (run.mode == 1 || !inside) {
                    EXPECT_EQ(expected.j[3], 0.0f) << where;
                    EXPECT_EQ(expected.a, 1.0f) << where;
                }
            }
        }
    }
    // The twin's table: the viewport pixel index picks the colour (i % 6) and geometry (i % 7).
    OutputShaderParams params;
    params.extent = {width, height, 2, 1};
    params.viewport = {vw, vh, 0, 1};
    params.limits = {65504.0f, 0, 0, 0};
    auto texelOf = [&](std::uint32_t i) { return OutputTexelF32(params, 2 + i % vw, 1 + i / vw, colour, geometry); };
    const OutputTexel big = texelOf(1);  // colour 1, geometry 1
    EXPECT_EQ(big.j[0], 65504.0f);
    EXPECT_EQ(big.j[1], -65504.0f);
    EXPECT_EQ(big.j[3], 1.0f);
    const OutputTexel nanColour = texelOf(50);  // colour 2 (NaN red, NaN A), geometry 1
    EXPECT_EQ(nanColour.j[0], 0.0f);
    EXPECT_EQ(nanColour.j[3], 1.0f);
    EXPECT_EQ(nanColour.a, 1.0f);
    for (std::uint32_t notReceiver : {2u, 3u, 4u}) {  // depth 0, NaN normal, zero normal
        const OutputTexel none = texelOf(notReceiver);
        EXPECT_EQ(none.j[3], 0.0f) << notReceiver;
        EXPECT_EQ(none.a, 1.0f) << notReceiver;
    }
    const OutputTexel clampedA = texelOf(15);  // colour 3 (A = -0.5), geometry 1: receiver
    EXPECT_EQ(clampedA.a, 0.0f);
    const OutputTexel infinite = texelOf(5);  // colour 5, geometry 5: receiver
    EXPECT_EQ(infinite.j[0], 0.0f);
    EXPECT_EQ(infinite.j[2], 0.0f);
    EXPECT_EQ(infinite.a, 1.0f);
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
