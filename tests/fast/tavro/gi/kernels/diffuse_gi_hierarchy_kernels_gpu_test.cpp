/*
 * Tests the hierarchy shaders first as text, for the version header and a parameter block laid out
 * like the host record, and then on a device against numbers from a reference script. The device
 * test sorts the script's rows into scenes, fills the input buffers from them and runs the normal,
 * level 0 and reduce kernels in that order. One vector of bindings goes through all these runs, so
 * what one kernel writes is there for the next. The finished cells and SH values are then compared
 * with the script's for each scene and alignment.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "gi_test_reference.h"
#include "kernel_runner.h"
#include "shaders/block_offsets.h"
#include "shaders/shader_validation.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer::DiffuseGi {
namespace {

using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::RecordBytes;
using gi_kernels_test::Values;
using Kind = KernelBinding::Kind;

// The viewport is smaller than the buffer and starts at (2, 1) inside it, so a kernel that mixes
// up the 17-wide stride and the 13-wide viewport reads the wrong pixels.
constexpr std::uint32_t kBufferWidth = 17, kBufferHeight = 12, kViewportWidth = 13, kViewportHeight = 9;
constexpr std::uint32_t kLevels = 5;  // 13x9, 7x5, 4x3, 2x2, 1x1
constexpr std::uint32_t kShCount = 9;

TEST(DiffuseGiHierarchyKernelTexts, ValidateAndMatchTheHostRecords) {
    for (bool shading : {false, true}) {
        for (const std::string& text :
             {BuildDiffuseGiHierarchyLevel0Shader(shading), BuildDiffuseGiHierarchyReduceShader(shading)}) {
            EXPECT_EQ(text.rfind("#version 450\n", 0), 0u);
            // Where the define is absent, the left find gives npos, which differs from 13, the
            // index after the first line break. The comparison is then false, so one line covers
            // both variants.
            EXPECT_EQ(text.find("#define DGI_SHADING 1\n") == text.find('\n') + 1, shading);
            EXPECT_EQ(effects_test::ShaderProblems(text), "");
            const auto offsets = effects_test::BlockOffsets(text, tavro_test::GlslStage::Compute, "M4Params");
            // The count completes the lookups by name below: a member that exists only in the
            // shader block would pass them all but changes the size.
            ASSERT_EQ(offsets.size(), 8u);
#define TAVRO_EXPECT_OFFSET(member) EXPECT_EQ(offsets.at(#member), offsetof(M4ShaderParams, member)) << #member
            TAVRO_EXPECT_OFFSET(features);
            TAVRO_EXPECT_OFFSET(level);
            TAVRO_EXPECT_OFFSET(hierarchy);
            TAVRO_EXPECT_OFFSET(guide);
            TAVRO_EXPECT_OFFSET(noise);
            TAVRO_EXPECT_OFFSET(noise_scale);
            TAVRO_EXPECT_OFFSET(build);
            TAVRO_EXPECT_OFFSET(guide_rates);
#undef TAVRO_EXPECT_OFFSET
        }
    }
}

class DiffuseGiHierarchyKernels : public ::testing::Test {
protected:
    // Runs even after an ASSERT has ended the test early, so a validation message fails a test
    // whose numbers were right.
    void TearDown() override { context_.ExpectNoValidationMessages(); }
    tavro_test::VulkanTestContext context_;
};

struct HierarchyScene {
    std::vector<float> depth, radiance;
    std::vector<std::uint32_t> cls;
    // Member 3 of a cell is an integer in the shader's buffer; a double holds any 32-bit integer
    // exactly, so it can sit among the floats here.
    std::vector<std::array<double, 12>> cells;  // by cell index
    std::vector<std::array<double, 4>> sh;      // by cell index * 9 + k
};

TEST_F(DiffuseGiHierarchyKernels, CellsMatchTheHandComputedPyramid) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("kernels/hierarchy_fixture.py");
    ASSERT_EQ(reference.status, 0) << reference.text;
    const std::uint32_t cellCount = HierarchyCellCount(kViewportWidth, kViewportHeight, kLevels);
    ASSERT_EQ(cellCount, 117u + 35u + 12u + 4u + 1u);
    std::map<int, HierarchyScene> scenes;
    std::array<std::array<std::uint32_t, 3>, kLevels> levels{};
    {
        std::uint32_t w = kViewportWidth, h = kViewportHeight, first = 0;
        for (std::uint32_t l = 0; l < kLevels; ++l) {
            // Each entry is width, height and index of the level's first cell. Halving rounds up,
            // which gives {13, 9, 0}, {7, 5, 117}, {4, 3, 152}, {2, 2, 164} and {1, 1, 168}.
            levels[l] = {w, h, first};
            first += w * h;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
    }
    for (const auto& row : gi_test::NumberRows(reference.text)) {
        HierarchyScene& scene = scenes[static_cast<int>(row[1])];
        // An empty depth marks the first row seen of a scene. Sizing everything at once lets the
        // kinds of row come in any order, and pixels without a row keep depth 0 and class 0.
        if (scene.depth.empty()) {
            scene.depth.assign(kBufferWidth * kBufferHeight, 0.0f);
            scene.cls.assign(kBufferWidth * kBufferHeight, 0);
            scene.radiance.assign(4 * kBufferWidth * kBufferHeight, 0.0f);
            scene.cells.assign(cellCount, {});
            scene.sh.assign(cellCount * kShCount, {});
        }
        const int kind = static_cast<int>(row[0]);
        if (kind == 0) {
            // Pixel rows carry buffer coordinates, so the stride is the buffer width: the
            // viewport's first pixel (2, 1) is at 1 * 17 + 2 = 19.
            const std::size_t i = static_cast<std::size_t>(row[3]) * kBufferWidth + static_cast<std::size_t>(row[2]);
            scene.depth[i] = static_cast<float>(row[4]);
            scene.cls[i] = static_cast<std::uint32_t>(row[5]);
            for (int c = 0; c < 3; ++c) scene.radiance[4 * i + c] = static_cast<float>(row[6 + c]);
        } else if (kind == 1) {
            const auto l = static_cast<std::uint32_t>(row[2]);
            // Cell rows name a level, column and row: level 2, column 3, row 1 is cell 152 + 1 * 4
            // + 3 = 159.
            const std::size_t cell = levels[l][2] + static_cast<std::size_t>(row[4]) * levels[l][0] + static_cast<std::size_t>(row[3]);
            for (int c = 0; c < 12; ++c) scene.cells[cell][c] = row[5 + c];
        } else {
            // SH rows carry the index over all levels instead, so no level offset is added: cell
            // 159 with k = 4 goes to 159 * 9 + 4 = 1435.
            const std::size_t index = static_cast<std::size_t>(row[2]) * kShCount + static_cast<std::size_t>(row[3]);
            for (int c = 0; c < 4; ++c) scene.sh[index][c] = row[4 + c];
        }
    }
    // Without this check, a script that printed no rows would leave the loop below with nothing to
    // compare and the test would pass.
    ASSERT_EQ(scenes.size(), 2u);

    const float t = 0.5f, aspect = 13.0f / 9.0f;
    GatherShaderParams params;
    params.buffer_viewport = {kBufferWidth, kBufferHeight, 2, 1};
    params.extent_counts = {kViewportWidth, kViewportHeight, 1, 32};
    params.modes = {1, 2, 0, 0};
    params.view_x = {2 * t * aspect, 0, -t * aspect, 0};
    params.view_y = {0, -2 * t, t, 0};
    params.depth = {0.1f, 100.0f, 0, 0};
    params.strata = {1, 1, 1, 0};
    M4ShaderParams m4;
    m4.features = {1 | 2 | 4, 0, kLevels, 2};
    // The shader gets the same extents and first cells that placed the reference rows, so both
    // sides number the cells alike.
    for (std::uint32_t l = 0; l < kLevels; ++l) m4.level[l] = {levels[l][0], levels[l][1], levels[l][2], 0};
    m4.hierarchy = {0.01f, 0.99f, 1.0f, 0.0f};

    for (auto& [index, scene] : scenes) {
        for (VkDeviceSize alignment : {VkDeviceSize{0}, VkDeviceSize{256}}) {
            std::vector<KernelBinding> bindings(14);
            // Vulkan does not allow a buffer of size zero, so bindings that are not filled below
            // still get 16 bytes.
            for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
            bindings[0].kind = Kind::Uniform;
            bindings[0].bytes = RecordBytes(params);
            bindings[1].bytes = Bytes(scene.depth.data(), scene.depth.size());
            bindings[2].bytes = Bytes(scene.cls.data(), scene.cls.size());
            bindings[3].bytes = Bytes(scene.radiance.data(), scene.radiance.size());
            bindings[4].bytes.assign(16 * kBufferWidth * kBufferHeight, 0);
            bindings[7].kind = Kind::DynamicUniform;
            bindings[7].copy = 0;
            bindings[7].bytes = RecordBytes(m4);
            // The fill makes a skipped cell visible: 0xCDCDCDCD read as a float is about -4.3e8,
            // far from the expected values. A cell takes 12 floats, 48 bytes, and an SH entry 4
            // floats, 16 bytes.
            bindings[8].bytes.assign(48 * cellCount, 0xCD);
            bindings[9].bytes.assign(16 * kShCount * cellCount, 0xCD);
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiNormalShader(true), bindings, kViewportWidth,
                                       kViewportHeight, alignment);
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiHierarchyLevel0Shader(true), bindings, kViewportWidth,
                                       kViewportHeight, alignment);
            // Levels must be built in ascending order, since a coarser level is reduced from the
            // one before it. The dispatch extent is that of the level being written, not the
            // viewport.
            for (std::uint32_t l = 1; l < kLevels; ++l) {
                // Each level reads its own copy of the block, at its own dynamic offset.
                M4ShaderParams level = m4;
                level.build = {l, 0, 0, 0};
                bindings[7].bytes = RecordBytes(level);
                bindings[7].copy = l;
                gi_kernels_test::RunKernel(context_, BuildDiffuseGiHierarchyReduceShader(true), bindings,
                                           levels[l][0], levels[l][1], alignment);
            }
            const auto cells = Values<float>(bindings[8].bytes);
            const auto sh = Values<float>(bindings[9].bytes);
            for (std::uint32_t cell = 0; cell < cellCount; ++cell) {
                const auto& want = scene.cells[cell];
                const std::string where = "scene " + std::to_string(index) + " cell " + std::to_string(cell);
                std::uint32_t word = 0;
                // Member 3 is compared by its bits; read as a float, a small integer would be a
                // denormal near zero and wrong values would pass the tolerance.
                std::memcpy(&word, &cells[12 * cell + 3], 4);
                EXPECT_EQ(word, static_cast<std::uint32_t>(want[3])) << where;
                for (int c = 0; c < 12; ++c) {
                    if (c == 3) continue;
                    const double w = want[c];
                    const float got = cells[12 * cell + c];
                    // The difference of two infinities is NaN and not a small number, so an
                    // infinite expectation is tested for equality.
                    if (std::isinf(w)) {
                        EXPECT_EQ(got, static_cast<float>(w)) << where << " member " << c;
                    } else {
                        // The tolerance is absolute up to magnitude 1 and relative above it: 2e-4
                        // for an expected 0.1, but 0.01 for an expected 50.
                        EXPECT_NEAR(got, w, 2e-4 * std::max(1.0, std::fabs(w))) << where << " member " << c;
                    }
                }
                for (std::uint32_t k = 0; k < kShCount; ++k) {
                    for (int c = 0; c < 4; ++c) {
                        const double w = scene.sh[cell * kShCount + k][c];
                        EXPECT_NEAR(sh[4 * (cell * kShCount + k) + c], w, 2e-4 * std::max(1.0, std::fabs(w)))
                            << where << " sh " << k << " " << c;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
