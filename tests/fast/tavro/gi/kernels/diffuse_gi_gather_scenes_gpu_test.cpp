/*
 * Checks the single-level gather twice over: pixel by pixel against the CPU model, and against
 * what each scene must look like. A Python script prints the scenes as rows of numbers, which
 * become one GatherInput per scene. For each scene and each of two schedules the same input and
 * settings go to the model and to the shaders, where the normal kernel has to run before the
 * gather because it fills the normals buffer. The outputs are viewport sized while the scene
 * arrays cover the larger buffer, so lookups in the latter add the viewport origin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "fast/tavro/gi/reference/pixel_gather.h"
#include "gi_test_reference.h"
#include "kernel_runner.h"
#include "tavro_test/vulkan_test_context.h"

// The single-level gather on the scenes of gather_fixture.py, against the CPU reference model and the
// scenes' own expectations.
namespace Fast::Renderer::DiffuseGi {
namespace {

using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::RecordBytes;
using gi_kernels_test::Values;
using Kind = KernelBinding::Kind;

using gi_kernels_test::kBh, gi_kernels_test::kBw, gi_kernels_test::kVh, gi_kernels_test::kVw;

// Viewport origin in the buffer: adding it turns pixel (6, 4) into texel (8, 5).
constexpr std::uint32_t kVx = 2, kVy = 1;
// Counted in viewport pixels, so it indexes the outputs directly: 6 * 13 + 3 = 81.
constexpr std::uint32_t kPillarX = 3, kPillarY = 6;

class DiffuseGiGatherScenes : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }
    tavro_test::VulkanTestContext context_;
};

// Each row holds scene, x, y, depth, class and three radiance values, with x and y counted in
// buffer texels. Texels without a row keep depth 0, class 0 and black.
std::map<int, GatherInput> Scenes() {
    std::map<int, GatherInput> scenes;
    const gi_test::ReferenceOutput reference = gi_test::RunReference("kernels/gather_fixture.py");
    // EXPECT is used because ASSERT needs a function that returns void. If no rows come back, the
    // caller's ASSERT on the number of scenes stops the test.
    EXPECT_EQ(reference.status, 0) << reference.text;
    const float t = 0.5f, aspect = 13.0f / 9.0f;
    for (const auto& row : gi_test::NumberRows(reference.text)) {
        EXPECT_EQ(row.size(), 8u);
        GatherInput& input = scenes[static_cast<int>(row[0])];
        // An empty depth array marks the first row of a scene. Without this check each later row
        // would wipe the texels already read.
        if (input.depth.empty()) {
            input.bufferWidth = kBw;
            input.bufferHeight = kBh;
            input.viewportX = kVx;
            input.viewportY = kVy;
            input.viewportWidth = kVw;
            input.viewportHeight = kVh;
            input.camera.encoding = DepthEncoding::Perspective;
            input.camera.near = 0.1;
            input.camera.far = 100.0;
            // Three numbers each for ray x and ray y: a factor of u, a factor of v and a constant.
            // The viewport centre, u = v = 0.5, gives 0 for both.
            input.camera.uvToRay = {2 * t * aspect, 0, -t * aspect, 0, -2 * t, t};
            input.depth.assign(kBw * kBh, 0.0f);
            input.classes.assign(kBw * kBh, 0);
            input.radiance.assign(3 * kBw * kBh, 0.0f);
        }
        const std::size_t i = static_cast<std::size_t>(row[2]) * kBw + static_cast<std::size_t>(row[1]);
        input.depth[i] = static_cast<float>(row[3]);
        input.classes[i] = static_cast<std::uint8_t>(row[4]);
        for (int c = 0; c < 3; ++c) input.radiance[3 * i + c] = static_cast<float>(row[5 + c]);
    }
    return scenes;
}

TEST_F(DiffuseGiGatherScenes, KernelMatchesTheReferenceAndTheScenes) {
    const std::map<int, GatherInput> scenes = Scenes();
    ASSERT_EQ(scenes.size(), 2u);
    for (const auto& [index, input] : scenes) {
        std::vector<float> radiance;
        std::vector<std::uint32_t> classes;
        for (std::uint32_t i = 0; i < kBw * kBh; ++i) {
            // The kernel takes four floats of radiance a texel and 32-bit classes, while the
            // model's input has three floats and bytes, so both are widened without changing a
            // value.
            radiance.insert(radiance.end(), {input.radiance[3 * i], input.radiance[3 * i + 1], input.radiance[3 * i + 2], 0});
            classes.push_back(input.classes[i]);
        }
        for (std::uint8_t schedule : {0, 1}) {
            GatherSettings settings;
            settings.sections = 4;
            settings.sectors = 32;
            settings.radius = 4.0;
            settings.rotation = 0.3;
            settings.radialSchedule = schedule;
            settings.candidatesPerSide = 16;
            // The model returns viewport pixels in the same row order as the kernel, so index i
            // means the same pixel in both.
            const std::vector<PixelGather> model = GatherImageF32(input, settings);
            ASSERT_EQ(model.size(), kVw * kVh);

            std::vector<KernelBinding> bindings(14);
            for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
            bindings[0].kind = Kind::Uniform;
            // Made from the same input and settings as the model run, so the two sides cannot
            // drift apart in their parameters.
            bindings[0].bytes = RecordBytes(MakeGatherShaderParams(input, settings));
            bindings[1].bytes = Bytes(input.depth.data(), input.depth.size());
            bindings[2].bytes = Bytes(classes.data(), classes.size());
            bindings[3].bytes = Bytes(radiance.data(), radiance.size());
            // Starts as zeros; the normal kernel writes it and the gather then reads it through
            // the same bindings list.
            bindings[4].bytes.assign(16 * kBw * kBh, 0);
            // The fill reads as about -4.3e8, which the bound of 1e6 on the results below rejects
            // if a pixel stays unwritten.
            bindings[5].bytes.assign(16 * kVw * kVh, 0xCD);
            bindings[6].bytes.assign(16 * kVw * kVh, 0xCD);
            bindings[7].kind = Kind::DynamicUniform;
            bindings[7].bytes = RecordBytes(M4ShaderParams{});
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiNormalShader(true), bindings, kVw, kVh);
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiGatherShader(), bindings, kVw, kVh);
            const auto results = Values<float>(bindings[5].bytes);
            const auto aux = Values<float>(bindings[6].bytes);
            const auto at = [&](std::uint32_t x, std::uint32_t y, int c) { return results[4 * (y * kVw + x) + c]; };
            for (std::uint32_t i = 0; i < kVw * kVh; ++i) {
                const PixelGather& g = model[i];
                const std::string where = "scene " + std::to_string(index) + " schedule " + std::to_string(schedule) +
                                          " pixel " + std::to_string(i % kVw) + "," + std::to_string(i / kVw);
                // Stops at the first disagreement on validity, because the remaining values of
                // such a pixel would not be comparable.
                ASSERT_EQ(g.valid != 0, aux[4 * i + 1] == 1.0f) << where;
                const double irradiance[3] = {g.irradiance.r, g.irradiance.g, g.irradiance.b};
                for (int c = 0; c < 3; ++c) {
                    // The tolerance is absolute up to 1 and relative above it: a result of 5 may
                    // differ by 5e-4.
                    EXPECT_NEAR(irradiance[c], results[4 * i + c], 1e-4 * std::max(1.0f, std::abs(results[4 * i + c])))
                        << where;
                }
                EXPECT_NEAR(g.accessibility, results[4 * i + 3], 1e-4) << where;
                EXPECT_NEAR(g.confidence, aux[4 * i], 1e-4) << where;
                // Whole numbers, at most 4 sections * 2 sides * 16 candidates = 128, which a float
                // holds exactly, so no tolerance is needed.
                EXPECT_EQ(static_cast<float>(g.counters.scheduled), aux[4 * i + 2]) << where;
                EXPECT_EQ(static_cast<float>(g.occupiedSectors), aux[4 * i + 3]) << where;
                // Nothing of the class-4 texels outside the viewport reaches a result.
                for (int c = 0; c < 4; ++c) EXPECT_LT(std::abs(results[4 * i + c]), 1e6f) << where;
            }
            const std::string where = "scene " + std::to_string(index) + " schedule " + std::to_string(schedule);
            // Scene 0 has just its open centre to check; the ring, floor and pillar below belong
            // to the other scene.
            if (index == 0) {
                EXPECT_NEAR(at(6, 4, 0), 0.0f, 1e-6f) << where;
                EXPECT_NEAR(at(6, 4, 3), 1.0f, 1e-6f) << where;
                continue;
            }
            // The sky ring: no receivers, written as none.
            for (std::uint32_t x = 0; x < kVw; ++x) {
                // The top and bottom rows stand for the ring. Accessibility 1 together with
                // validity 0 is how a pixel without a receiver is written.
                for (std::uint32_t y : {0u, kVh - 1}) {
                    EXPECT_EQ(at(x, y, 3), 1.0f) << where << " ring " << x;
                    EXPECT_EQ(aux[4 * (y * kVw + x) + 1], 0.0f) << where << " ring " << x;
                }
            }
            // A receiver next to the ring sees sky candidates: valid, contributing nothing.
            EXPECT_GT(aux[4 * (7 * kVw + 6) + 2], 0.0f) << where;
            // The floor of the centre column: red from the wall, falling away from it, and occluded.
            float previous = -1.0f;
            int floorRows = 0;
            // Leaves out the first and last row, which belong to the ring.
            for (std::uint32_t y = 1; y + 1 < kVh; ++y) {
                // Blue radiance marks the floor. The input is indexed in buffer texels, hence the
                // added origin, while at() takes viewport pixels.
                if (!(input.radiance[3 * ((y + kVy) * kBw + 6 + kVx) + 2] > 0.0f)) continue;
                const float j = at(6, y, 0);
                if (floorRows == 0) {
                    EXPECT_GT(j, 0.0f) << where << " row " << y;
                    EXPECT_LT(at(6, y, 3), 1.0f) << where << " row " << y;
                } else {
                    EXPECT_LE(j, previous) << where << " row " << y;
                }
                previous = j;
                ++floorRows;
            }
            // Two rows mean that the comparison with the previous row ran at least once.
            EXPECT_GE(floorRows, 2) << where;
            // The pillar: a receiver itself, lit by the wall and the floor around it.
            EXPECT_EQ(aux[4 * (kPillarY * kVw + kPillarX) + 1], 1.0f) << where;
            EXPECT_LT(at(kPillarX, kPillarY, 3), 1.0f) << where;
            // The sum asks for light in red or blue, not necessarily in both.
            EXPECT_GT(at(kPillarX, kPillarY, 0) + at(kPillarX, kPillarY, 2), 0.0f) << where;
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
