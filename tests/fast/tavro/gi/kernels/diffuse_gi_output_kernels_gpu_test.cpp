/*
 * Runs the normal codec, output and upsample kernels on a device and compares each result with its
 * CPU twin. The output and upsample tests build a small scene, dispatch the kernel over the whole
 * image, read both images back as floats and check them texel by texel against the twin. Agreement
 * alone would miss an error made on both sides, so each test also pins chosen results to fixed
 * values or to the scene's own colours. The fixture holds the shared reading and comparing code
 * and fails a test on validation messages.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <span>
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
        // Four floats per texel in j and one in a, both row by row over the whole image.
        std::vector<float> j;
        std::vector<float> a;
    };

    static Images Read(const KernelBinding& illumination, const KernelBinding& accessibility) {
        Images images;
        // The illumination image stores 16-bit halves, so its bytes are split into 16-bit values
        // and widened one by one; accessibility is already 32-bit.
        const auto halves = Values<std::uint16_t>(illumination.texels);
        for (std::uint16_t h : halves) images.j.push_back(effects_test::HalfToFloat(h));
        images.a = Values<float>(accessibility.texels);
        return images;
    }

    // Rounds a value to half precision and back, as storing it in the image does: 0.1 becomes
    // about 0.09998. Expected colours go through this before they are compared.
    static float Half(float v) { return effects_test::HalfToFloat(effects_test::FloatToHalf(v)); }

    static void ExpectTexel(const Images& images, std::size_t texel, const OutputTexel& expected, bool writeA,
                            const std::string& where) {
        for (int c = 0; c < 4; ++c) {
            // The tolerance is relative above magnitude 1: 2e-3 for an expected 0.5, but about 131
            // for 65504.
            const float want = Half(expected.j[c]);
            EXPECT_NEAR(images.j[4 * texel + c], want, 2e-3f * std::max(1.0f, std::fabs(want))) << where << " c" << c;
        }
        if (writeA) {
            EXPECT_NEAR(images.a[texel], expected.a, 1e-6f) << where;
        } else {
            // Equality with the fill value shows that the kernel left the texel alone; a clamped
            // accessibility is not negative, so -7 cannot be a result.
            EXPECT_EQ(images.a[texel], -7.0f) << where;
        }
    }

    tavro_test::VulkanTestContext context_;
};

TEST_F(DiffuseGiOutputKernels, NormalCodecGivesTheCpuBits) {
    // The codec source goes between the header and the buffers, so main can call the functions the
    // upsample kernel uses. An 8x8 group has 64 invocations for 8 normals, and the length check in
    // main stops the others from writing past the buffers.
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
    // Four floats per normal, because a vec4 in std430 takes 16 bytes; the fourth is padding.
    // Entries 2 to 4 are the zero, NaN and infinite cases.
    const std::vector<float> normals = {0, 0, 1, 0,  0, 0, -1, 0, 0, 0, 0, 0, kNan, 0, 1, 0, 0, kInf, 0, 0,
                                        1, 0, 0, 0,  0.3f, -0.5f, 0.81f, 0, -0.6f, 0.2f, -0.77f, 0};
    const std::size_t count = normals.size() / 4;
    std::vector<KernelBinding> bindings(3);
    bindings[0].bytes = Bytes(normals.data(), normals.size());
    // All-ones bytes read as NaN in the decoded buffer, so an entry that was not written fails its
    // comparison.
    bindings[1].bytes.assign(count * 4, 0xFF);
    bindings[2].bytes.assign(count * 16, 0xFF);
    gi_kernels_test::RunKernel(context_, shader, bindings, 8, 1);
    const auto codes = Values<std::uint32_t>(bindings[1].bytes);
    const auto decoded = Values<float>(bindings[2].bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // Codes must agree bit for bit, since one side may encode what the other decodes. The
        // decoded vectors may differ by float rounding.
        const std::uint32_t cpu = EncodeDiffuseGiNormal(normals[4 * i], normals[4 * i + 1], normals[4 * i + 2]);
        EXPECT_EQ(codes[i], cpu) << i;
        const auto back = DecodeDiffuseGiNormal(cpu);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[4 * i + c], back[c], 1e-6f) << i;
    }
    // Fixed codes for +z, -z and the three inputs without a usable normal, so a change made to the
    // CPU and GPU codec alike still shows.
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
    // Six colours and seven geometries have no common factor, so the pairs repeat after 42 pixels
    // and the 117 pixels of the viewport contain every pair.
    const float colours[][4] = {{0.5f, 0.25f, 0.125f, 0.75f}, {1e6f, -1e6f, 3.0f, 0.5f}, {kNan, 1.0f, 2.0f, kNan},
                                {1.0f, 2.0f, 3.0f, -0.5f},    {1.0f, 1.0f, 1.0f, 2.0f},  {kInf, 0.0f, -kInf, kInf}};
    // A normal followed by a depth. Rows 2, 3 and 4 are the non-receivers: depth 0, a NaN normal
    // and a zero normal.
    const float geometries[][4] = {{0, 0, 1, 5}, {0, 0.6f, 0.8f, 3}, {0, 0, 1, 0}, {kNan, 0, 1, 2}, {0, 0, 0, 2},
                                   {0, 0, 1, 7}, {1, 0, 0, 9}};
    std::vector<float> colour, geometry;
    // The input buffers cover the viewport alone, 13 pixels per row, while the images are 17 wide.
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
    // The runs vary one thing at a time from the first: a limit of 100, no accessibility write,
    // and mode 1. The alignment changes alongside and must not affect the result.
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
        // The dispatch covers the full 17x12 image, as texels outside the viewport must receive
        // their neutral values too.
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiOutputShader(), bindings, width, height, run.alignment);
        const Images images = Read(bindings[3], bindings[4]);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const OutputTexel expected = OutputTexelF32(params, x, y, colour, geometry);
                const std::string where = "mode " + std::to_string(run.mode) + " limit " + std::to_string(run.limit) +
                                          " at " + std::to_string(x) + "," + std::to_string(y);
                // With writeA at 0 the twin still computes an accessibility, but the image must
                // keep its fill value, so the flag is passed on.
                ExpectTexel(images, y * width + x, expected, run.writeA != 0, where);
                const bool inside = x >= 2 && y >= 1 && x < 2 + vw && y < 1 + vh;
                if (run.mode == 1 || !inside) {
                    // Neutral result: validity 0 and accessibility 1, outside the viewport and, in
                    // mode 1, everywhere.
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
    // Turns a viewport pixel index into image coordinates: 50 is column 50 % 13 = 11 and row 50 /
    // 13 = 3, hence texel (13, 4).
    auto texelOf = [&](std::uint32_t i) { return OutputTexelF32(params, 2 + i % vw, 1 + i / vw, colour, geometry); };
    // Finite values beyond the limit are clamped to it with their sign, so 1e6 and -1e6 become
    // 65504 and -65504.
    const OutputTexel big = texelOf(1);  // colour 1, geometry 1
    EXPECT_EQ(big.j[0], 65504.0f);
    EXPECT_EQ(big.j[1], -65504.0f);
    EXPECT_EQ(big.j[3], 1.0f);
    const OutputTexel nanColour = texelOf(50);  // colour 2 (NaN red, NaN A), geometry 1
    // A NaN colour becomes 0 and a NaN accessibility becomes 1, yet the pixel stays valid because
    // its geometry is a receiver.
    EXPECT_EQ(nanColour.j[0], 0.0f);
    EXPECT_EQ(nanColour.j[3], 1.0f);
    EXPECT_EQ(nanColour.a, 1.0f);
    // Index 3 also takes colour 3, whose accessibility of -0.5 would clamp to 0. The expected 1
    // therefore shows that a non-receiver ignores its colour.
    for (std::uint32_t notReceiver : {2u, 3u, 4u}) {  // depth 0, NaN normal, zero normal
        const OutputTexel none = texelOf(notReceiver);
        EXPECT_EQ(none.j[3], 0.0f) << notReceiver;
        EXPECT_EQ(none.a, 1.0f) << notReceiver;
    }
    // 15 % 6 = 3 and 15 % 7 = 1, so the same colour now meets a receiver and its -0.5 is clamped.
    const OutputTexel clampedA = texelOf(15);  // colour 3 (A = -0.5), geometry 1: receiver
    EXPECT_EQ(clampedA.a, 0.0f);
    const OutputTexel infinite = texelOf(5);  // colour 5, geometry 5: receiver
    // Infinities are replaced like NaN and not clamped to the limit: both signs give 0 in colour
    // and 1 in accessibility.
    EXPECT_EQ(infinite.j[0], 0.0f);
    EXPECT_EQ(infinite.j[2], 0.0f);
    EXPECT_EQ(infinite.a, 1.0f);
}

// Two fronto-parallel surfaces: work columns left of the split at depth 4, the rest at depth 8; the
// output guide follows them, with three texels that lie about their surface: (0, 0) has no surface,
// (9, 4) claims the near surface among far work pixels (the nearest compatible pixel of its 4x4 block
// supplies it) and (13, 6) does so with no compatible pixel in reach.
struct UpsampleScene {
    // Output texels per work pixel along each axis. The sizes below fit factor 2 and are set again
    // in the constructor.
    std::uint32_t factor = 2;
    std::uint32_t phase = 0;
    std::uint32_t workWidth = 8, workHeight = 6;
    std::uint32_t outWidth = 16, outHeight = 12;
    bool shading = false;
    UpsampleShaderParams params;
    std::vector<float> colour, geometry, shadingGeometry;
    std::vector<std::uint32_t> guide, shadingGuide;

    UpsampleScene(std::uint32_t factorIn, std::uint32_t phaseIn, bool shadingIn)
        : factor(factorIn), phase(phaseIn), shading(shadingIn) {
        // Factor 2 gives 8x6 work pixels and factor 4 gives 4x3; both divide 16x12 without
        // remainder.
        workWidth = outWidth / factor;
        workHeight = outHeight / factor;
        // Over 0 to 1, mapX runs from -0.5 to 0.5 and mapY from 0.375 to -0.375. The height of
        // 0.75 equals 12 / 16, the shape of the output. Work and output share the maps, so both
        // grids span the same view.
        const ShaderVec4 mapX{1.0f, 0.0f, -0.5f, 0.0f};
        const ShaderVec4 mapY{0.0f, -0.75f, 0.375f, 0.0f};
        params.output_extent = {outWidth, outHeight, 1, shading ? 1u : 0u};
        params.work = {workWidth, workHeight, factor, phase};
        params.output_x = {mapX.x, mapX.y, mapX.z, shading ? 4.0f : 0.0f};
        params.output_y = mapY;
        params.work_x = mapX;
        params.work_y = mapY;
        params.surface = {0.05f, 0.02f, 0.9f, 65504.0f};
        for (std::uint32_t j = 0; j < workHeight; ++j) {
            for (std::uint32_t i = 0; i < workWidth; ++i) {
                // Half the work columns are near, which is output column 8 for both factors, so
                // the work data and the guide split at the same place.
                const bool near = i < workWidth / 2;
                // Red is the column plus one and green the row plus one, so a result tells which
                // pixel it came from. Accessibility reaches at most 0.3 + 0.25 = 0.55, so clamping
                // cannot hide an error.
                const float c[4] = {float(i + 1), float(j + 1), float(i + j) * 0.5f, 0.1f * float(i % 4) + 0.05f * float(j)};
                colour.insert(colour.end(), c, c + 4);
                // The surfaces differ in normal as well as in depth; both normals have unit
                // length.
                const float g[4] = {0.0f, near ? 0.0f : 0.6f, near ? 1.0f : 0.8f, near ? 4.0f : 8.0f};
                geometry.insert(geometry.end(), g, g + 4);
                // The shading normal is the same in each work pixel and equals that of the shading
                // guide, so it gives no reason to reject a tap.
                const float sg[4] = {0.0f, 0.3f, 0.95f, 0.0f};
                shadingGeometry.insert(shadingGeometry.end(), sg, sg + 4);
            }
        }
        const std::uint32_t nearCode = EncodeDiffuseGiNormal(0.0f, 0.0f, 1.0f);
        const std::uint32_t farCode = EncodeDiffuseGiNormal(0.0f, 0.6f, 0.8f);
        for (std::uint32_t y = 0; y < outHeight; ++y) {
            for (std::uint32_t x = 0; x < outWidth; ++x) {
                bool near = x < outWidth / 2;
                if ((x == 9 && y == 4) || (x == 13 && y == 6)) near = true;
                float z = near ? 4.0f : 8.0f;
                // Applied after the surface has been chosen: the texel keeps the near normal code
                // and loses only its depth.
                if (x == 0 && y == 0) z = 0.0f;
                // The guide has two words per texel, the bits of the depth and then the normal
                // code. The depth is bit-cast because the buffer holds unsigned integers.
                guide.push_back(std::bit_cast<std::uint32_t>(z));
                guide.push_back(near ? nearCode : farCode);
                shadingGuide.push_back(EncodeDiffuseGiNormal(0.0f, 0.3f, 0.95f));
            }
        }
    }

    // Points at the four floats of work pixel (i, j) inside colour, so it is valid only while the
    // scene exists.
    const float* Colour(std::uint32_t i, std::uint32_t j) const { return colour.data() + 4 * (j * workWidth + i); }
};

TEST_F(DiffuseGiOutputKernels, UpsampleMatchesItsTwinAndKeepsToTheSurface) {
    struct Run {
        std::uint32_t factor, phase;
        bool shading;
        VkDeviceSize alignment;
    };
    // Both factors run with and without shading, and each of the two alignments meets both
    // factors.
    const Run runs[] = {{2, 0, false, 0}, {2, 0, true, 256}, {4, 1, false, 256}, {4, 1, true, 0}};
    for (const Run& run : runs) {
        const UpsampleScene scene(run.factor, run.phase, run.shading);
        // All eight bindings are filled even without shading, because the kernel declares them;
        // the flag in the parameters decides whether the shading data counts.
        std::vector<KernelBinding> bindings(8);
        bindings[0].kind = Kind::DynamicUniform;
        bindings[0].bytes = RecordBytes(scene.params);
        bindings[1].bytes = Bytes(scene.colour.data(), scene.colour.size());
        bindings[2].bytes = Bytes(scene.geometry.data(), scene.geometry.size());
        bindings[3].bytes = Bytes(scene.guide.data(), scene.guide.size());
        bindings[4].bytes = Bytes(scene.shadingGeometry.data(), scene.shadingGeometry.size());
        bindings[5].bytes = Bytes(scene.shadingGuide.data(), scene.shadingGuide.size());
        bindings[6] = gi_kernels_test::StorageImage(VK_FORMAT_R16G16B16A16_SFLOAT, scene.outWidth, scene.outHeight);
        bindings[7] = gi_kernels_test::StorageImage(VK_FORMAT_R32_SFLOAT, scene.outWidth, scene.outHeight);
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiUpsampleShader(), bindings, scene.outWidth,
                                   scene.outHeight, run.alignment);
        const Images images = Read(bindings[6], bindings[7]);
        // The twin is told that shading is off by empty spans, so it gets the arrays only in the
        // runs whose parameter flag is set.
        const std::span<const float> shadingGeometry =
            run.shading ? std::span<const float>(scene.shadingGeometry) : std::span<const float>();
        const std::span<const std::uint32_t> shadingGuide =
            run.shading ? std::span<const std::uint32_t>(scene.shadingGuide) : std::span<const std::uint32_t>();
        for (std::uint32_t y = 0; y < scene.outHeight; ++y) {
            for (std::uint32_t x = 0; x < scene.outWidth; ++x) {
                const OutputTexel expected = UpsampleTexelF32(scene.params, x, y, scene.colour, scene.geometry,
                                                              scene.guide, shadingGeometry, shadingGuide);
                ExpectTexel(images, y * scene.outWidth + x, expected, true,
                            "factor " + std::to_string(run.factor) + (run.shading ? " shading" : "") + " at " +
                                std::to_string(x) + "," + std::to_string(y));
            }
        }
    }

    // The factor-2 cases, on the twin.
    const UpsampleScene scene(2, 0, false);
    // Leaves out the shading arguments, which fits this scene, built with shading off.
    auto texel = [&](std::uint32_t x, std::uint32_t y) {
        return UpsampleTexelF32(scene.params, x, y, scene.colour, scene.geometry, scene.guide);
    };
    for (std::uint32_t j = 0; j < 6; ++j) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Output texel (0, 0) has no surface and is checked on its own below.
            if (i == 0 && j == 0) continue;
            // At factor 2 and phase 0, output texel (2, 4) is work pixel (1, 2): red 2, green 3
            // and accessibility 0.1 + 0.1 = 0.2 must come through unblended.
            const OutputTexel on = texel(2 * i, 2 * j);  // lies on work pixel (i, j)
            const float* c = scene.Colour(i, j);
            EXPECT_FLOAT_EQ(on.j[0], c[0]) << i << "," << j;
            EXPECT_FLOAT_EQ(on.j[1], c[1]) << i << "," << j;
            EXPECT_FLOAT_EQ(on.a, c[3]) << i << "," << j;
            EXPECT_EQ(on.j[3], 1.0f);
            // Column 3 is the last near one, and a blend with column 4 would cross to the far
            // surface. Within the near half, texel (3, 4) is the mean of columns 1 and 2: red 2.5
            // and accessibility 0.25.
            if (i + 1 < 4) {
                const OutputTexel between = texel(2 * i + 1, 2 * j);  // halfway to (i + 1, j)
                const float* d = scene.Colour(i + 1, j);
                EXPECT_FLOAT_EQ(between.j[0], 0.5f * c[0] + 0.5f * d[0]) << i << "," << j;
                EXPECT_FLOAT_EQ(between.a, 0.5f * c[3] + 0.5f * d[3]) << i << "," << j;
            }
        }
    }
    const OutputTexel none = texel(0, 0);
    EXPECT_EQ(none.j[3], 0.0f);
    EXPECT_EQ(none.a, 1.0f);
    // Column 9 is work position 4.5, between the far columns 4 and 5. The 4x4 block covers columns
    // 3 to 6, so near column 3 is within reach and its colour is copied unblended.
    const OutputTexel nearest = texel(9, 4);  // taps on the far surface; work (3, 2) is the nearest near pixel
    EXPECT_FLOAT_EQ(nearest.j[0], scene.Colour(3, 2)[0]);
    EXPECT_FLOAT_EQ(nearest.j[1], scene.Colour(3, 2)[1]);
    EXPECT_FLOAT_EQ(nearest.a, scene.Colour(3, 2)[3]);
    // Column 13 is work position 6.5, whose block starts at column 5. All of its pixels are far,
    // so the near texel ends up with the same neutral result as one without a surface.
    const OutputTexel stranded = texel(13, 6);
    EXPECT_EQ(stranded.j[3], 0.0f);
    EXPECT_EQ(stranded.a, 1.0f);
    // A far texel blends only far work pixels.
    const OutputTexel far = texel(12, 2);
    // Column 12 is exactly work column 6, so red must be 7.
    EXPECT_FLOAT_EQ(far.j[0], scene.Colour(6, 1)[0]);
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
