/*
 * Checks CPU normals, depth hierarchy cells and gathered light against the compute kernels on two
 * scenes printed by a Python script. For each scene the CPU model is built first, then the normal,
 * level-0, reduce and gather kernels run in that order over one list of fourteen bindings. The
 * order matters because the bindings carry each kernel's output on to the next. The gather kernel
 * therefore reads cells that the kernels built, while the CPU gather reads the CPU model's cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/pixel_gather.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"
#include "gi_test_reference.h"
#include "kernel_runner.h"
#include "tavro_test/vulkan_test_context.h"

// The CPU reference model's single-precision geometry and hierarchy against the kernels they mirror, on
// the hierarchy kernels' fixture scenes.
namespace Fast::Renderer::DiffuseGi {
namespace {

using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::RecordBytes;
using gi_kernels_test::Values;
using Kind = KernelBinding::Kind;

// The 13 x 9 viewport at (2, 1) leaves a margin on all four sides of the 17 x 12 buffer, so a
// mix-up of viewport and buffer coordinates changes the results.
constexpr std::uint32_t kReferenceBufferWidth = 17, kReferenceBufferHeight = 12, kViewportX = 2, kViewportY = 1;
constexpr std::uint32_t kReferenceViewportWidth = 13, kReferenceViewportHeight = 9;
constexpr std::uint32_t kReferenceLevels = 5;
constexpr std::uint32_t kReferenceShCount = 9;

class DiffuseGiReferenceAgainstKernels : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }
    tavro_test::VulkanTestContext context_;
    // Each kernel is built once for both scenes and every gather setting.
    gi_kernels_test::KernelPrograms programs_{context_};
};

// One fixture scene, stored row by row over the whole buffer, margins included.
struct Scene {
    std::vector<float> depth, radiance;  // radiance: four per texel, as the kernels read it
    std::vector<std::uint32_t> cls;
};

TEST_F(DiffuseGiReferenceAgainstKernels, NormalsAndHierarchyCellsAgree) {
    // The script's own output is attached to the failure, so a script that does not run explains
    // itself.
    const gi_test::ReferenceOutput reference = gi_test::RunReference("kernels/hierarchy_fixture.py");
    ASSERT_EQ(reference.status, 0) << reference.text;
    std::map<int, Scene> scenes;
    // Rows whose first number is 0 describe texels: scene, x, y, depth, class, then three radiance
    // values. Other rows are skipped.
    for (const auto& row : gi_test::NumberRows(reference.text)) {
        if (static_cast<int>(row[0]) != 0) continue;
        Scene& scene = scenes[static_cast<int>(row[1])];
        // The first row of a scene sizes its arrays. Texels that no row mentions keep depth, class
        // and radiance 0.
        if (scene.depth.empty()) {
            scene.depth.assign(kReferenceBufferWidth * kReferenceBufferHeight, 0.0f);
            scene.cls.assign(kReferenceBufferWidth * kReferenceBufferHeight, 0);
            scene.radiance.assign(4 * kReferenceBufferWidth * kReferenceBufferHeight, 0.0f);
        }
        // Coordinates are buffer ones: x = 2, y = 1 gives 1 * 17 + 2 = 19, the viewport's first
        // pixel.
        const std::size_t i = static_cast<std::size_t>(row[3]) * kReferenceBufferWidth + static_cast<std::size_t>(row[2]);
        scene.depth[i] = static_cast<float>(row[4]);
        scene.cls[i] = static_cast<std::uint32_t>(row[5]);
        for (int c = 0; c < 3; ++c) scene.radiance[4 * i + c] = static_cast<float>(row[6 + c]);
    }
    ASSERT_EQ(scenes.size(), 2u);

    const float t = 0.5f, aspect = 13.0f / 9.0f;
    GatherShaderParams params;
    params.buffer_viewport = {kReferenceBufferWidth, kReferenceBufferHeight, kViewportX, kViewportY};
    params.extent_counts = {kReferenceViewportWidth, kReferenceViewportHeight, 1, 32};
    params.modes = {1, 2, 0, 0};
    // Maps u from 0 to 1 onto ray x from about -0.722 to 0.722. The next line maps v from 0 to 1
    // onto ray y from 0.5 down to -0.5, so y points up while rows run down.
    params.view_x = {2 * t * aspect, 0, -t * aspect, 0};
    params.view_y = {0, -2 * t, t, 0};
    // These must stay equal to input.camera.near and far below: the normal kernel reads them here
    // and the CPU model reads them there.
    params.depth = {0.1f, 100.0f, 0, 0};
    params.strata = {1, 1, 1, 0};
    HierarchySettings hs;
    hs.levels = kReferenceLevels;
    hs.planeTolerance = 0.01;
    hs.normalCosine = 0.99;
    hs.shOrder = 2;
    // The layout depends on the viewport size and settings, not on scene content, so both scenes
    // share it. It supplies the cell count for the buffers and each level's place in them.
    const DepthHierarchy layout = LayoutDepthHierarchy(kReferenceViewportWidth, kReferenceViewportHeight, hs);
    const std::uint32_t cellCount = static_cast<std::uint32_t>(layout.cells.size());
    M4ShaderParams m4;
    m4.features = {1 | 2 | 4, 0, kReferenceLevels, 2};
    // All levels share one cell buffer, so a kernel needs each level's size and first cell to find
    // its part.
    for (std::uint32_t l = 0; l < kReferenceLevels; ++l) {
        m4.level[l] = {layout.levels[l].width, layout.levels[l].height,
                       static_cast<std::uint32_t>(layout.levels[l].firstCell), 0};
    }
    // Narrowed from the same settings that the CPU build gets, so both sides test planes and
    // normals against equal thresholds.
    m4.hierarchy = {static_cast<float>(hs.planeTolerance), static_cast<float>(hs.normalCosine), 1.0f, 0.0f};

    for (auto& [index, scene] : scenes) {
        GatherInput input;
        input.bufferWidth = kReferenceBufferWidth;
        input.bufferHeight = kReferenceBufferHeight;
        input.viewportX = kViewportX;
        input.viewportY = kViewportY;
        input.viewportWidth = kReferenceViewportWidth;
        input.viewportHeight = kReferenceViewportHeight;
        input.camera.encoding = DepthEncoding::Perspective;
        input.camera.near = 0.1f;
        input.camera.far = 100.0f;
        // Takes the six ray coefficients from the shader parameters rather than computing them
        // again, so rounding can't make the two cameras differ.
        input.camera.uvToRay = {params.view_x.x, params.view_x.y, params.view_x.z,
                                params.view_y.x, params.view_y.y, params.view_y.z};
        input.depth = scene.depth;
        // The CPU model takes one byte per class and three floats per radiance texel, where the
        // kernels read 32-bit words and four floats.
        for (std::uint32_t c : scene.cls) input.classes.push_back(static_cast<std::uint8_t>(c));
        for (std::size_t i = 0; i < scene.cls.size(); ++i) {
            for (int c = 0; c < 3; ++c) input.radiance.push_back(scene.radiance[4 * i + c]);
        }
        const PreparedGeometry geometry = PrepareGeometryF32(input);
        const DepthHierarchy model = BuildDepthHierarchy(input, geometry, hs, true);
        // Guards the indexing below: the kernel buffers are sized from the layout, and both sides
        // are walked with the same cell index.
        ASSERT_EQ(model.cells.size(), cellCount);

        std::vector<KernelBinding> bindings(14);
        // Gives the slots that a kernel leaves unused something to bind, as a Vulkan buffer can't
        // have size zero.
        for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
        bindings[0].kind = Kind::Uniform;
        bindings[0].bytes = RecordBytes(params);
        bindings[1].bytes = Bytes(scene.depth.data(), scene.depth.size());
        bindings[2].bytes = Bytes(scene.cls.data(), scene.cls.size());
        bindings[3].bytes = Bytes(scene.radiance.data(), scene.radiance.size());
        // Normals cover the whole buffer at four floats per texel, unlike the gather outputs,
        // which have one entry per viewport pixel.
        bindings[4].bytes.assign(16 * kReferenceBufferWidth * kReferenceBufferHeight, 0);
        bindings[7].kind = Kind::DynamicUniform;
        bindings[7].copy = 0;
        bindings[7].bytes = RecordBytes(m4);
        // Each cell is twelve floats. The 0xCD fill makes a cell that no kernel wrote stand out,
        // where zeros could pass for an empty cell.
        bindings[8].bytes.assign(48 * cellCount, 0xCD);
        bindings[9].bytes.assign(16 * kReferenceShCount * cellCount, 0xCD);
        gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiNormalShader(true), bindings, kReferenceViewportWidth,
                                   kReferenceViewportHeight);
        const auto normals = Values<float>(bindings[4].bytes);
        std::size_t withNormal = 0;
        for (std::uint32_t y = 0; y < kReferenceViewportHeight; ++y) {
            for (std::uint32_t x = 0; x < kReferenceViewportWidth; ++x) {
                // The kernel's array is indexed in buffer space and the model's in viewport space.
                // Pixel (0, 0) is float 4 * (1 * 17 + 2) = 76 here and normal 0 in the model.
                const std::size_t b = 4 * ((y + kViewportY) * kReferenceBufferWidth + x + kViewportX);
                const Vec3 n = geometry.normals[y * kReferenceViewportWidth + x];
                const std::string where = "scene " + std::to_string(index) + " texel " + std::to_string(x) + "," +
                                          std::to_string(y);
                // The model marks a missing normal with a zero vector, the kernel with a fourth
                // component other than 1. The three comparisons after it also run for missing
                // normals, so the kernel must store about zero there too.
                const bool available = Dot(n, n) > 0.0;
                ASSERT_EQ(available, normals[b + 3] == 1.0f) << where;
                if (available) ++withNormal;
                EXPECT_NEAR(n.x, normals[b], 1e-6) << where;
                EXPECT_NEAR(n.y, normals[b + 1], 1e-6) << where;
                EXPECT_NEAR(n.z, normals[b + 2], 1e-6) << where;
            }
        }
        // Keeps the test from passing on a scene where both sides found no normals at all.
        EXPECT_GT(withNormal, 0u);

        gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiHierarchyLevel0Shader(true), bindings,
                                   kReferenceViewportWidth, kReferenceViewportHeight);
        // Levels go upwards because a coarser level is reduced from cells already in the buffer.
        // The dispatch covers that level's own width and height, not the viewport.
        for (std::uint32_t l = 1; l < kReferenceLevels; ++l) {
            M4ShaderParams level = m4;
            level.build = {l, 0, 0, 0};
            bindings[7].bytes = RecordBytes(level);
            // Level l uses copy l of the dynamic uniform, following copy 0 for level 0.
            bindings[7].copy = l;
            gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiHierarchyReduceShader(true), bindings,
                                       layout.levels[l].width, layout.levels[l].height);
        }
        const auto cells = Values<float>(bindings[8].bytes);
        const auto sh = Values<float>(bindings[9].bytes);
        std::size_t planar = 0;
        for (std::uint32_t cell = 0; cell < cellCount; ++cell) {
            const HierarchyCell& m = model.cells[cell];
            // A cell holds inverse depth and its two gradients at 0 to 2, packed flags and count
            // at 3, the normal at 4 to 6, minimum depth at 7, radiance at 8 to 10 and maximum
            // depth at 11.
            const float* k = &cells[12 * cell];
            const std::string where = "scene " + std::to_string(index) + " cell " + std::to_string(cell);
            std::uint32_t word = 0;
            // The float slot holds integer bits, so they are copied rather than converted. The low
            // 8 bits are flags and the rest is the count: 0x0403 would mean flags 3 and count 4.
            std::memcpy(&word, &k[3], 4);
            ASSERT_EQ(m.flags, word & 0xFFu) << where;
            ASSERT_EQ(m.count, word >> 8) << where;
            // The depth bounds must match exactly once narrowed to float; the fitted values below
            // get a tolerance.
            EXPECT_EQ(static_cast<float>(m.minDepth), k[7]) << where;
            EXPECT_EQ(static_cast<float>(m.maxDepth), k[11]) << where;
            if ((m.flags & CELL_PLANAR) != 0) {
                ++planar;
                // The tolerance is absolute up to 1 and relative above: an inverse depth of 8 may
                // differ by 8e-5, one of 0.5 by 1e-5.
                EXPECT_NEAR(m.inverseDepth, k[0], 1e-5 * std::max(1.0, std::abs(m.inverseDepth))) << where;
                EXPECT_NEAR(m.gradientX, k[1], 1e-5) << where;
                EXPECT_NEAR(m.gradientY, k[2], 1e-5) << where;
                EXPECT_NEAR(m.normal.x, k[4], 1e-5) << where;
                EXPECT_NEAR(m.normal.y, k[5], 1e-5) << where;
                EXPECT_NEAR(m.normal.z, k[6], 1e-5) << where;
                EXPECT_NEAR(m.radiance.r, k[8], 1e-5) << where;
                EXPECT_NEAR(m.radiance.b, k[10], 1e-5) << where;
            } else {
                // The model zeroes a non-planar cell's radiance; the level-0 kernel keeps a pixel's own.
                EXPECT_EQ(m.radiance.r, 0.0) << where;
                EXPECT_EQ(m.inverseDepth, 0.0) << where;
            }
            for (std::uint32_t c = 0; c < kReferenceShCount * 4; ++c) {
                // Both indices come to 36 floats per cell. For cell 2 this one is 16 * 2 * 9 / 4 =
                // 72, and the multiplications come first, so the division is exact.
                const double want = sh[16 * cell * kReferenceShCount / 4 + c];
                EXPECT_NEAR(model.sh[cell * kReferenceShCount * 4 + c], want, 1e-5 * std::max(1.0, std::abs(want)))
                    << where << " sh " << c;
            }
        }
        EXPECT_GT(planar, 0u);

        // The gather over these cells, on both radial schedules with footprints and each cache; the
        // sparse walk with a large spacing scale requests coarse levels, whose cells around the receiver
        // must not serve as footprints.
        struct Walk {
            std::uint32_t candidates;
            double radius, scale;
        };
        // With two schedules and three cache settings this makes twelve gathers per walk pair and
        // scene, each run on both sides with the same settings.
        for (const Walk walk : {Walk{8, 3.0, 1.0}, Walk{4, 30.0, 4.0}}) {
        for (std::uint8_t schedule : {1, 2}) {
            for (std::uint8_t cache : {0, 1, 2}) {
                GatherSettings settings;
                settings.sections = 3;
                settings.sectors = 32;
                settings.radius = walk.radius;
                settings.spacingScale = walk.scale;
                settings.rotation = 0.3;
                settings.radialSchedule = schedule;
                settings.candidatesPerSide = walk.candidates;
                settings.hierarchyFootprint = 1;
                settings.cache = cache;
                // Levels count from 0, so this is the coarsest one.
                settings.footprintLevel = kReferenceLevels - 1;
                GatherAcceleration acceleration;
                // Holds a pointer, so the model has to outlive the gather call.
                acceleration.hierarchy = &model;
                const std::vector<PixelGather> gathered = GatherImageF32(input, settings, acceleration);
                ASSERT_EQ(gathered.size(), kReferenceViewportWidth * kReferenceViewportHeight);
                // Replaces the hand-filled parameters that the normal and hierarchy kernels used,
                // now that sections, radius and schedule matter.
                bindings[0].bytes = RecordBytes(MakeGatherShaderParams(input, settings));
                // Filled again for each combination, so values left by the previous gather can't
                // pass as this one's.
                bindings[5].bytes.assign(16 * gathered.size(), 0xCD);
                bindings[6].bytes.assign(16 * gathered.size(), 0xCD);
                bindings[7].bytes = RecordBytes(MakeM4ShaderParams(input, settings, hs, nullptr, nullptr, nullptr, false));
                // Goes back to copy 0, since the reduce loop left the binding on the last level's
                // copy.
                bindings[7].copy = 0;
                gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiGatherM4Shader(false), bindings,
                                           kReferenceViewportWidth, kReferenceViewportHeight);
                const auto results = Values<float>(bindings[5].bytes);
                const auto aux = Values<float>(bindings[6].bytes);
                std::uint32_t valid = 0;
                for (std::size_t i = 0; i < gathered.size(); ++i) {
                    const PixelGather& g = gathered[i];
                    const std::string where = "scene " + std::to_string(index) + " candidates " +
                                              std::to_string(walk.candidates) + " schedule " +
                                              std::to_string(schedule) + " cache " + std::to_string(cache) +
                                              " pixel " + std::to_string(i % kReferenceViewportWidth) + "," +
                                              std::to_string(i / kReferenceViewportWidth);
                    // Stops at the first disagreement on validity, because the remaining values of
                    // such a pixel would not be comparable.
                    ASSERT_EQ(g.valid != 0, aux[4 * i + 1] == 1.0f) << where;
                    valid += g.valid;
                    // Sample and sector counts are whole numbers stored as floats, so they are
                    // compared without tolerance.
                    EXPECT_EQ(static_cast<float>(g.counters.scheduled), aux[4 * i + 2]) << where;
                    EXPECT_EQ(static_cast<float>(g.occupiedSectors), aux[4 * i + 3]) << where;
                    // Ten times looser than the cell checks. Irradiance scales it up for values
                    // above 1; accessibility uses it as it stands.
                    const double tolerance = 1e-4;
                    EXPECT_NEAR(g.irradiance.r, results[4 * i], tolerance * std::max(1.0f, std::abs(results[4 * i]))) << where;
                    EXPECT_NEAR(g.irradiance.g, results[4 * i + 1], tolerance * std::max(1.0f, std::abs(results[4 * i + 1]))) << where;
                    EXPECT_NEAR(g.irradiance.b, results[4 * i + 2], tolerance * std::max(1.0f, std::abs(results[4 * i + 2]))) << where;
                    EXPECT_NEAR(g.accessibility, results[4 * i + 3], tolerance) << where;
                }
                // More than half of the 117 pixels must be valid, so at least 59, or the
                // comparison would say little.
                EXPECT_GT(valid, gathered.size() / 2) << "scene " << index;
            }
        }
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
