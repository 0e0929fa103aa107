/*
 * Checks the CPU model's gather, temporal accumulator and spatial filter against their compute
 * kernels, using scenes generated by formula. Each test gives both sides the same data, narrowed
 * to float and packed as the kernel's buffers expect, then compares pixel by pixel. The temporal
 * and filter tests feed the kernel's output back in as its next input while the CPU side works
 * from its own values, so small differences can build up over frames and levels and must still
 * stay within tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_temporal_shaders.h"
#include "fast/tavro/gi/reference/pixel_gather.h"
#include "fast/tavro/gi/reference/spatial_filter.h"
#include "fast/tavro/gi/reference/temporal_accumulator.h"
#include "kernel_runner.h"
#include "tavro_test/vulkan_test_context.h"

// The CPU reference model's single-precision gather, temporal accumulator and filter against the
// kernels they mirror, on small fixtures.
namespace Fast::Renderer::DiffuseGi {
namespace {

using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::RecordBytes;
using gi_kernels_test::Values;
using Kind = KernelBinding::Kind;

class DiffuseGiReferenceStages : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }
    tavro_test::VulkanTestContext context_;
};

// Allows an absolute error while the kernel's value is at most 1 in size and a relative one above
// it: at 1e-4, a kernel value of 50 may be off by 0.005. A NaN on either side fails, as no
// comparison with NaN holds.
void ExpectClose(double model, float kernel, double tolerance, const std::string& where) {
    EXPECT_NEAR(model, kernel, tolerance * std::max(1.0, std::abs(static_cast<double>(kernel)))) << where;
}

// A floor under a lit back wall in a 17 x 12 buffer, viewport 13 x 9 at (2, 1), perspective depth.
GatherInput FloorAndWallInput() {
    constexpr std::uint32_t bw = 17, bh = 12, vw = 13, vh = 9;
    GatherInput input;
    input.bufferWidth = bw;
    input.bufferHeight = bh;
    input.viewportX = 2;
    input.viewportY = 1;
    input.viewportWidth = vw;
    input.viewportHeight = vh;
    input.camera.encoding = DepthEncoding::Perspective;
    input.camera.near = 0.1;
    input.camera.far = 100.0;
    const float t = 0.5f, aspect = 13.0f / 9.0f;
    // Ray x runs from about -0.722 to 0.722 across the viewport and ray y from 0.5 at the top to
    // -0.5 at the bottom.
    input.camera.uvToRay = {2 * t * aspect, 0, -t * aspect, 0, -2 * t, t};
    for (std::uint32_t by = 0; by < bh; ++by) {
        for (std::uint32_t bx = 0; bx < bw; ++bx) {
            // Pixel centres are measured from the viewport's top row, 1. Margin rows fall outside
            // 0 to 1 (row 0 gives -0.056) and still get proper geometry, so samples that leave the
            // viewport meet a continuous scene.
            const float v = (static_cast<float>(by) - 1 + 0.5f) / vh;
            const float ry = -2 * t * v + t;
            float z = 6.0f;
            bool floor = false;
            // The floor lies at y = -1 and the wall at depth 6, and the nearer one wins. Row 7 has
            // ry = -0.222 and meets the floor at 4.5; row 6 has ry = -0.111, would meet it at 9,
            // and so shows the wall. Testing ry < 0 first also keeps the horizontal ray of row 5
            // out of the division.
            if (ry < 0.0f && -1.0f / ry < 6.0f) {
                z = -1.0f / ry;
                floor = true;
            }
            // Perspective depth with near 0.1 and far 100: a distance of 0.1 gives 0, 100 gives 1,
            // and the wall at 6 gives about 0.984.
            input.depth.push_back(100.0f * (1.0f - 0.1f / z) / (100.0f - 0.1f));
            // A single texel has class 3, inside the viewport at pixel (7, 2), so that both sides
            // have to treat a lone odd class alike.
            input.classes.push_back(bx == 9 && by == 3 ? 3 : 1);
            // Gives the floor's green three repeating column values, 0.2, 0.3 and 0.4, so that
            // reading a neighbouring column changes the result. The wall does not use it.
            const float shade = 0.1f * static_cast<float>(bx % 3);
            input.radiance.insert(input.radiance.end(), {floor ? 0.2f : 1.0f, floor ? 0.2f + shade : 0.4f, 0.3f});
        }
    }
    return input;
}

TEST_F(DiffuseGiReferenceStages, SinglePrecisionGatherMatchesTheGatherKernel) {
    const GatherInput input = FloorAndWallInput();
    const std::uint32_t bufferTexels = input.bufferWidth * input.bufferHeight;
    const std::uint32_t pixels = input.viewportWidth * input.viewportHeight;
    std::vector<float> radiance;
    std::vector<std::uint32_t> classes;
    for (std::uint32_t i = 0; i < bufferTexels; ++i) {
        // The kernels read four floats per radiance texel and a 32-bit word per class, so the
        // tightly packed CPU arrays are widened here.
        radiance.insert(radiance.end(), {input.radiance[3 * i], input.radiance[3 * i + 1], input.radiance[3 * i + 2], 0});
        classes.push_back(input.classes[i]);
    }
    for (std::uint8_t schedule : {0, 1}) {
        GatherSettings settings;
        settings.sections = 3;
        settings.sectors = 32;
        settings.radius = 2.0;
        settings.rotation = 0.3;
        settings.radialSchedule = schedule;
        settings.candidatesPerSide = 8;
        const std::vector<PixelGather> model = GatherImageF32(input, settings);
        ASSERT_EQ(model.size(), pixels);

        std::vector<KernelBinding> bindings(14);
        for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
        bindings[0].kind = Kind::Uniform;
        bindings[0].bytes = RecordBytes(MakeGatherShaderParams(input, settings));
        bindings[1].bytes = Bytes(input.depth.data(), input.depth.size());
        bindings[2].bytes = Bytes(classes.data(), classes.size());
        bindings[3].bytes = Bytes(radiance.data(), radiance.size());
        // Normals are stored per buffer texel, but the two gather outputs after them are per
        // viewport pixel.
        bindings[4].bytes.assign(16 * bufferTexels, 0);
        bindings[5].bytes.assign(16 * pixels, 0xCD);
        bindings[6].bytes.assign(16 * pixels, 0xCD);
        bindings[7].kind = Kind::DynamicUniform;
        bindings[7].copy = 0;
        // Default parameters are enough here: this gather uses no hierarchy, though the slot is
        // still bound.
        bindings[7].bytes = RecordBytes(M4ShaderParams{});
        // Has to run before the gather, which reads the normals that this kernel leaves in binding
        // 4.
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiNormalShader(true), bindings, input.viewportWidth,
                                   input.viewportHeight);
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiGatherShader(), bindings, input.viewportWidth,
                                   input.viewportHeight);
        const auto results = Values<float>(bindings[5].bytes);
        const auto aux = Values<float>(bindings[6].bytes);
        std::uint32_t gathered = 0;
        for (std::uint32_t i = 0; i < pixels; ++i) {
            const PixelGather& g = model[i];
            const std::string where = "schedule " + std::to_string(schedule) + " pixel " + std::to_string(i);
            // The second output holds confidence, validity, scheduled samples and occupied
            // sectors, in that order. Validity is asserted first because the other values mean
            // little if the two sides disagree on it.
            ASSERT_EQ(g.valid != 0, aux[4 * i + 1] == 1.0f) << where;
            gathered += g.valid;
            ExpectClose(g.irradiance.r, results[4 * i], 1e-4, where);
            ExpectClose(g.irradiance.g, results[4 * i + 1], 1e-4, where);
            ExpectClose(g.irradiance.b, results[4 * i + 2], 1e-4, where);
            ExpectClose(g.accessibility, results[4 * i + 3], 1e-4, where);
            ExpectClose(g.confidence, aux[4 * i], 1e-4, where);
            EXPECT_EQ(static_cast<float>(g.counters.scheduled), aux[4 * i + 2]) << where;
            EXPECT_EQ(static_cast<float>(g.occupiedSectors), aux[4 * i + 3]) << where;
        }
        EXPECT_GT(gathered, pixels / 2);
    }
}

// These frames have no viewport offset, so a single index y * 12 + x serves all arrays, 120 pixels
// in all.
constexpr std::uint32_t kW = 12, kH = 10, kN = kW * kH;

// Frame `index` of a sequence over two planes (a step in depth at column 7) with a hole, a drifting
// camera and per-pixel motion.
TemporalFrame SequenceFrame(int index, bool shading, bool ids) {
    TemporalFrame f;
    f.width = kW;
    f.height = kH;
    f.uvToRay = {1.2, 0.0, -0.6, 0.0, -1.0, 0.5};
    f.jitter = {0.25 * std::sin(index), -0.2 * std::cos(index)};
    f.jitterInMotion = kJitterInMotion;
    f.currentToPrevious.translation = {0.004 * index, -0.002, 0.01};
    // Frame 6 alone is exposed differently, so history has to be carried across a jump up and, at
    // frame 7, back down.
    f.preExposure = index == 6 ? 1.25 : 1.0;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::uint32_t i = y * kW + x;
            // One pixel, index 4 * 12 + 3 = 51, has depth 0 and so no surface.
            const bool hole = x == 3 && y == 4;
            const bool far = x >= 7;
            f.depth.push_back(hole ? 0.0 : (far ? 7.0 : 4.0 + 0.02 * y));
            // These normals are not unit length; both sides receive them as they are.
            f.normals.insert(f.normals.end(), {far ? 0.0 : 0.1, far ? 0.2 : 0.0, 1.0});
            // Varies with pixel and frame, so neighbours and successive frames differ: red stays
            // within 0.3 to 0.5.
            const double wave = std::sin(0.9 * i + 0.7 * index);
            f.raw.insert(f.raw.end(), {0.4 + 0.1 * wave, 0.3 + 0.05 * wave, 0.2, 0.7 + 0.2 * std::cos(0.5 * i - index)});
            f.motion.insert(f.motion.end(), {0.003 * ((i + index) % 5) - 0.006, -0.004 * ((i * 3 + index) % 3)});
            // The far plane has id 2 and the near plane id 1, except that column 0 has id 0.
            if (ids) f.surfaceIds.push_back(far ? 2u : (x == 0 ? 0u : 1u));
            if (shading) f.shadingNormals.insert(f.shadingNormals.end(), {far ? 0.0 : 0.12, far ? 0.25 : 0.05, 1.0});
        }
    }
    // Puts a NaN into the red of pixel 20 in frame 4; the next line does the same to the x motion
    // of pixel 30 in frame 5. ExpectClose fails on NaN, so both sides have to keep these values
    // out of what they store and output.
    if (index == 4) f.raw[4 * 20] = std::nan("");
    if (index == 5) f.motion[2 * 30] = std::nan("");
    return f;
}

std::vector<float> Narrowed(const std::vector<double>& values) { return {values.begin(), values.end()}; }

TEST_F(DiffuseGiReferenceStages, SinglePrecisionAccumulatorMatchesTheTemporalKernelOverASequence) {
    for (bool shading : {false, true}) {
        // Surface ids are tested in the run without shading normals, so each input gets ten frames
        // with it and ten without.
        const bool ids = !shading;
        TemporalSettings settings;
        settings.shadingNormals = shading ? 1 : 0;
        settings.threads = 4;
        // Lives through all ten frames because it holds the CPU side's history; a new one starts
        // for each variant.
        TemporalAccumulator accumulator(Precision::F32);
        // The kernel's first history is junk rather than zeros. The accumulator starts with none,
        // so frame 0 agrees only if the kernel ignores this buffer.
        std::vector<std::uint8_t> history(64 * kN, 0xAB);
        for (int frame = 0; frame < 10; ++frame) {
            const TemporalFrame f = SequenceFrame(frame, shading, ids);
            // Must come before LastShaderParams and History are read below, as both describe the
            // frame processed last.
            const TemporalResult result = accumulator.Process(f, settings);
            ASSERT_EQ(result.pixels.size(), kN);

            std::vector<float> geometry, previous(4 * kN, 0.0f), shadingGeometry;
            for (std::uint32_t i = 0; i < kN; ++i) {
                // The kernel takes the normal and the depth together as one four-float entry.
                geometry.insert(geometry.end(), {static_cast<float>(f.normals[3 * i]), static_cast<float>(f.normals[3 * i + 1]),
                                                 static_cast<float>(f.normals[3 * i + 2]), static_cast<float>(f.depth[i])});
                if (shading) {
                    shadingGeometry.insert(shadingGeometry.end(),
                                           {static_cast<float>(f.shadingNormals[3 * i]),
                                            static_cast<float>(f.shadingNormals[3 * i + 1]),
                                            static_cast<float>(f.shadingNormals[3 * i + 2]), 1.0f});
                }
            }
            const std::vector<float> raw = Narrowed(f.raw), motion = Narrowed(f.motion);
            // The id buffer is bound in either case, so without ids it is filled with 0 for all
            // pixels.
            const std::vector<std::uint32_t> frameIds = ids ? f.surfaceIds : std::vector<std::uint32_t>(kN, 0);
            // The shading variant of the kernel has one more input, binding 12, so this count and
            // the flag passed to the shader builder go together.
            std::vector<KernelBinding> bindings(shading ? 13 : 12);
            bindings[0].kind = Kind::Uniform;
            bindings[0].bytes = RecordBytes(accumulator.LastShaderParams());
            bindings[1].bytes = Bytes(raw.data(), raw.size());
            bindings[2].bytes = Bytes(geometry.data(), geometry.size());
            bindings[3].bytes = Bytes(motion.data(), motion.size());
            bindings[4].bytes = Bytes(previous.data(), previous.size());
            bindings[5].bytes = Bytes(frameIds.data(), frameIds.size());
            bindings[6].bytes = history;
            // Sixteen floats per pixel, the layout that History returns. The fill differs from
            // real results, so pixels left unwritten show up.
            bindings[7].bytes.assign(64 * kN, 0xCD);
            bindings[8].bytes.assign(16 * kN, 0xCD);
            bindings[9].bytes.assign(8 * kN, 0xCD);
            bindings[10].bytes.assign(16 * kN, 0xCD);
            bindings[11].bytes.assign(16 * kN, 0xCD);
            if (shading) bindings[12].bytes = Bytes(shadingGeometry.data(), shadingGeometry.size());
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiTemporalShader(shading), bindings, kW, kH);
            // This frame's output is the next frame's input. The CPU history is never copied in,
            // so the kernel has to hold its agreement over the whole sequence.
            history = bindings[7].bytes;
            const auto historyOut = Values<float>(bindings[7].bytes);
            const auto colour = Values<float>(bindings[8].bytes);
            const auto diag = Values<float>(bindings[10].bytes);
            const auto diag2 = Values<float>(bindings[11].bytes);
            const std::vector<double> model = accumulator.History();
            ASSERT_EQ(model.size(), 16u * kN);
            std::uint32_t accepted = 0;
            for (std::uint32_t i = 0; i < kN; ++i) {
                const TemporalPixel& p = result.pixels[i];
                const std::string where = std::string(shading ? "shading" : "plain") + " frame " +
                                          std::to_string(frame) + " pixel " + std::to_string(i);
                // Rebuilds the kernel's flag word, which is stored as a number and not as raw
                // bits. A receiver that was written, accepted its history and had a valid current
                // sample gives 1 + 2 + 4 + 16 = 23.
                const std::uint32_t flags = (p.receiver ? 1u : 0u) | (p.written ? 2u : 0u) |
                                            (p.historyAccepted ? 4u : 0u) | (p.moving ? 8u : 0u) |
                                            (p.currentValid ? 16u : 0u) | (p.changeDriven ? 32u : 0u);
                ASSERT_EQ(static_cast<float>(flags), diag2[4 * i + 3]) << where;
                accepted += p.historyAccepted;
                for (int k = 0; k < 16; ++k) {
                    // Slot 11 holds a bit pattern and not a quantity. Its bits are compared,
                    // because a pattern that reads as NaN would never equal itself as a float.
                    if (k == 11) {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(model[16 * i + k])),
                                  std::bit_cast<std::uint32_t>(historyOut[16 * i + k])) << where << " tag";
                    } else {
                        ExpectClose(model[16 * i + k], historyOut[16 * i + k], 1e-5, where + " history " + std::to_string(k));
                    }
                }
                ExpectClose(p.illumination[0], colour[4 * i], 1e-5, where);
                ExpectClose(p.illumination[1], colour[4 * i + 1], 1e-5, where);
                ExpectClose(p.illumination[2], colour[4 * i + 2], 1e-5, where);
                ExpectClose(p.accessibility, colour[4 * i + 3], 1e-5, where);
                ExpectClose(p.alpha, diag[4 * i], 1e-5, where);
                ExpectClose(p.alphaA, diag[4 * i + 1], 1e-5, where);
                ExpectClose(p.historyLength, diag[4 * i + 2], 1e-5, where);
                ExpectClose(p.historyLengthA, diag[4 * i + 3], 1e-5, where);
                ExpectClose(p.confidence, diag2[4 * i + 2], 1e-5, where);
            }
            // Frame 0 has no history to accept and frame 6 has the exposure jump, so neither has
            // to reach the threshold. In the others more than 60 of the 120 pixels must accept
            // theirs, which shows that the reuse path really ran.
            if (frame > 0 && frame != 6) {
                EXPECT_GT(accepted, kN / 2) << frame;
            }
        }
    }
}

TEST_F(DiffuseGiReferenceStages, SinglePrecisionFilterMatchesTheFilterKernelLevelByLevel) {
    for (bool shading : {false, true}) {
        TemporalAccumulator accumulator(Precision::F32);
        TemporalSettings ts;
        TemporalFrame f;
        TemporalResult r;
        // Three frames give the filter input that has been through accumulation. The frame and
        // result are kept outside the loop because the filter input is made from the last pair.
        for (int frame = 0; frame < 3; ++frame) {
            f = SequenceFrame(frame, shading, false);
            r = accumulator.Process(f, ts);
        }
        const FilterInput input = MakeFilterInput(f, r);
        FilterSettings settings;
        settings.shadingNormals = shading ? 1 : 0;
        settings.luminanceSigma = 2.0;
        // Colour and variance start as the accumulator's output and are replaced after each level;
        // geometry stays the same for all levels.
        std::vector<float> geometry, colour, variance, shadingGeometry;
        for (std::uint32_t i = 0; i < kN; ++i) {
            geometry.insert(geometry.end(), {static_cast<float>(input.normals[3 * i]), static_cast<float>(input.normals[3 * i + 1]),
                                             static_cast<float>(input.normals[3 * i + 2]), static_cast<float>(input.depth[i])});
            colour.insert(colour.end(), {static_cast<float>(input.illumination[3 * i]), static_cast<float>(input.illumination[3 * i + 1]),
                                         static_cast<float>(input.illumination[3 * i + 2]), static_cast<float>(input.accessibility[i])});
            // Two floats per pixel, varianceJ and then varianceA, which is why variance is indexed
            // by 2 * i below.
            variance.insert(variance.end(), {static_cast<float>(input.varianceJ[i]), static_cast<float>(input.varianceA[i])});
            if (shading) {
                shadingGeometry.insert(shadingGeometry.end(), {static_cast<float>(input.shadingNormals[3 * i]),
                                                               static_cast<float>(input.shadingNormals[3 * i + 1]),
                                                               static_cast<float>(input.shadingNormals[3 * i + 2]), 1.0f});
            }
        }
        // The kernel does one level per run, starting from its previous output, while the CPU
        // filter starts over from the input with level + 1 levels. At level 2, the third kernel
        // run is compared with a three-level CPU result, so a mismatch points to the level where
        // it began.
        for (std::uint32_t level = 0; level < 4; ++level) {
            std::vector<KernelBinding> bindings(shading ? 7 : 6);
            bindings[0].kind = Kind::Uniform;
            bindings[0].bytes = RecordBytes(MakeFilterShaderParams(input, settings, level));
            bindings[1].bytes = Bytes(geometry.data(), geometry.size());
            bindings[2].bytes = Bytes(colour.data(), colour.size());
            bindings[3].bytes = Bytes(variance.data(), variance.size());
            bindings[4].bytes.assign(16 * kN, 0xCD);
            bindings[5].bytes.assign(8 * kN, 0xCD);
            if (shading) bindings[6].bytes = Bytes(shadingGeometry.data(), shadingGeometry.size());
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiFilterShader(shading), bindings, kW, kH);
            // Takes over the kernel's output both for the comparison below and as the input of the
            // next level.
            colour = Values<float>(bindings[4].bytes);
            variance = Values<float>(bindings[5].bytes);
            // Makes the CPU filter stop after the level that the kernel has just finished.
            settings.levels = level + 1;
            const std::vector<FilteredPixel> model = FilterImage(input, settings, Precision::F32);
            ASSERT_EQ(model.size(), kN);
            std::uint32_t receivers = 0;
            for (std::uint32_t i = 0; i < kN; ++i) {
                const std::string where = std::string(shading ? "shading" : "plain") + " level " +
                                          std::to_string(level) + " pixel " + std::to_string(i);
                // For a pixel that is no receiver, such as the hole, the kernel has to give
                // accessibility 1; its other values are not compared.
                if (!model[i].receiver) {
                    EXPECT_EQ(colour[4 * i + 3], 1.0f) << where;
                    continue;
                }
                ++receivers;
                ExpectClose(model[i].illumination[0], colour[4 * i], 1e-5, where);
                ExpectClose(model[i].illumination[1], colour[4 * i + 1], 1e-5, where);
                ExpectClose(model[i].illumination[2], colour[4 * i + 2], 1e-5, where);
                ExpectClose(model[i].accessibility, colour[4 * i + 3], 1e-5, where);
                ExpectClose(model[i].varianceJ, variance[2 * i], 1e-5, where);
                ExpectClose(model[i].varianceA, variance[2 * i + 1], 1e-5, where);
            }
            // At least 61 of the 120 pixels have to be receivers, so skipping can't empty the
            // test.
            EXPECT_GT(receivers, kN / 2);
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
