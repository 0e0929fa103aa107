/*
 * Tests the geometric building blocks of the gather on the device: sector masks, sector weights
 * and reconstructed normals. The unit kernel runs in two modes, one checked against a mask counted
 * here sector by sector, the other against a high-precision table and the CPU formula. The normal
 * kernel is run over fixture scenes and compared with the values the fixture expects for the
 * entire buffer. A first test needs no device data: it validates the shader texts and ties the
 * uniform block's layout to the C++ record that the other tests copy into it byte by byte.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_unit_shader.h"
#include "fast/tavro/gi/reference/sector_weight.h"
#include "gi_test_numbers.h"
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

using gi_test::kPi;

TEST(DiffuseGiGeometryKernelTexts, ValidateAndMatchTheHostRecords) {
    for (bool shading : {false, true}) {
        const std::string normal = BuildDiffuseGiNormalShader(shading);
        EXPECT_EQ(normal.rfind("#version 450\n", 0), 0u);
        // The right side is the start of the second line. The define has to follow the version
        // line directly in the shading build and must not stand there in the other.
        EXPECT_EQ(normal.find("#define DGI_SHADING 1\n") == normal.find('\n') + 1, shading);
        EXPECT_EQ(effects_test::ShaderProblems(normal), "") << shading;
        const auto offsets = effects_test::BlockOffsets(normal, tavro_test::GlslStage::Compute, "GatherParams");
        // Eleven members match the eleven checks below, so a member added to the shader block
        // fails here until it gets its own check.
        ASSERT_EQ(offsets.size(), 11u);
// One name serves as key into the shader block and as C++ member, so a field moved or padded on
// one side alone is caught; at() throws if the block lacks the name.
#define TAVRO_EXPECT_OFFSET(member) EXPECT_EQ(offsets.at(#member), offsetof(GatherShaderParams, member)) << #member
        TAVRO_EXPECT_OFFSET(buffer_viewport);
        TAVRO_EXPECT_OFFSET(extent_counts);
        TAVRO_EXPECT_OFFSET(modes);
        TAVRO_EXPECT_OFFSET(view_x);
        TAVRO_EXPECT_OFFSET(view_y);
        TAVRO_EXPECT_OFFSET(depth);
        TAVRO_EXPECT_OFFSET(gather);
        TAVRO_EXPECT_OFFSET(radial);
        TAVRO_EXPECT_OFFSET(sequence);
        TAVRO_EXPECT_OFFSET(strata);
        TAVRO_EXPECT_OFFSET(strata_scale);
#undef TAVRO_EXPECT_OFFSET
    }
    const std::string unit = BuildDiffuseGiUnitShader();
    EXPECT_EQ(unit.rfind("#version 450\n", 0), 0u);
    EXPECT_EQ(effects_test::ShaderProblems(unit), "");
    // Pins the group shape, on which the size of the weights dispatch in the next test depends.
    EXPECT_NE(unit.find("local_size_x = 64, local_size_y = 1"), std::string::npos);
}

class DiffuseGiGeometryKernels : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }
    tavro_test::VulkanTestContext context_;
};

// Sector ranges by the centre rule, counted sector by sector in double precision.
std::array<std::uint32_t, 8> CentreRuleMask(double lo, double hi, std::uint32_t sectors) {
    std::array<std::uint32_t, 8> words{};
    // Written as a negation so that an interval with a NaN end is empty too, like a reversed one.
    if (!(hi > lo)) return words;
    for (std::uint32_t j = 0; j < sectors; ++j) {
        const double centre = -kPi + (j + 0.5) * 2.0 * kPi / sectors;
        // Half open: a centre lying exactly on an end shared by two intervals belongs to the one
        // that starts there, so neighbours neither overlap nor leave a gap.
        if (lo <= centre && centre < hi) words[j / 32] |= 1u << (j % 32);
    }
    return words;
}

TEST_F(DiffuseGiGeometryKernels, UnitKernelRangesAndWeights) {
    // Ranges: the whole circle, intervals between two centres, the 32-sector word edges, clamped ends.
    struct RangeCase {
        float lo, hi;
        std::uint32_t sectors;
    };
    // The reversed pair 1.0 to 0.5 and the case with zero sectors expect an empty mask. Counts of
    // 33 and 100 end inside a word, and ends such as -5 and 5 lie beyond the circle.
    std::vector<RangeCase> ranges = {
        {-3.14159265f, 3.14159265f, 32}, {-3.14159265f, 3.14159265f, 256}, {-3.14159265f, 3.14159265f, 33},
        {-5.0f, 5.0f, 64},  {0.01f, 0.02f, 32},   {-0.3f, 1.7f, 32},   {-0.3f, 1.7f, 100}, {0.0f, 3.2f, 64},
        {1.0f, 0.5f, 32},   {-1.0f, 2.0f, 0},     {-2.9f, -0.4f, 256}, {2.0f, 2.0001f, 7}, {-3.2f, -3.0f, 12},
    };
    // Intervals ending exactly between sectors of a 64-sector circle (no centre may be split).
    for (int k = 1; k < 8; ++k) {
        // Nine whole sectors, k to k + 8, so k = 1 sets bits 1 to 9. Both ends are half a sector
        // away from the nearest centre, so rounding them to float cannot change the mask.
        ranges.push_back({static_cast<float>(-kPi + k * 2.0 * kPi / 64), static_cast<float>(-kPi + (k + 9) * 2.0 * kPi / 64), 64});
    }
    for (const RangeCase& r : ranges) {
        const float input[4] = {r.lo, r.hi, 0.0f, 0.0f};
        std::vector<KernelBinding> bindings(3);
        // Holds the item count, the sector count and the mode, 0 for ranges and 1 for weights. The
        // sector count is shared by a whole dispatch, so each range gets its own.
        const ShaderUVec4 info{1, r.sectors, 0, 0};
        bindings[0].kind = Kind::Uniform;
        bindings[0].bytes = RecordBytes(info);
        bindings[1].bytes = Bytes(input, 4);
        // Eight words for one item. The fill makes sure that words without a sector are really
        // written as zero.
        bindings[2].bytes.assign(32, 0xEE);
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiUnitShader(), bindings, 1, 1);
        const auto words = Values<std::uint32_t>(bindings[2].bytes);
        const auto expected = CentreRuleMask(r.lo, r.hi, r.sectors);
        for (int w = 0; w < 8; ++w) EXPECT_EQ(words[w], expected[w]) << r.lo << " " << r.hi << " " << r.sectors << " word " << w;
    }

    // Weights: the arbitrary-precision table of the reference model, in one dispatch.
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/sector_weight_reference.py");
    ASSERT_EQ(reference.status, 0) << reference.text;
    const auto rows = gi_test::NumberRows(reference.text);
    // Catches a script that ends normally but prints too few rows to be a useful table.
    ASSERT_GE(rows.size(), 170u);
    std::vector<float> inputs;
    for (const auto& row : rows) {
        // The first four columns are the inputs; the fifth is the expected weight, read again from
        // rows below.
        for (int c = 0; c < 4; ++c) inputs.push_back(static_cast<float>(row[c]));
    }
    // A receiver facing the viewer over the whole circle weighs 1/pi; a zero normal and an empty
    // interval weigh nothing.
    const float extra[][4] = {{1, 0, -3.14159265f, 3.14159265f}, {0, 0, -1, 1}, {0.5f, 0.5f, 1, 1}};
    for (const auto& e : extra) inputs.insert(inputs.end(), e, e + 4);
    const std::uint32_t count = static_cast<std::uint32_t>(inputs.size() / 4);
    std::vector<KernelBinding> bindings(3);
    const ShaderUVec4 info{count, 32, 1, 0};
    bindings[0].kind = Kind::Uniform;
    bindings[0].bytes = RecordBytes(info);
    bindings[1].bytes = Bytes(inputs.data(), inputs.size());
    bindings[2].bytes.assign(32 * count, 0xEE);
    // 64 invocations a group along x: the runner's 8-wide groups cover count / 8 groups.
    gi_kernels_test::RunKernel(context_, BuildDiffuseGiUnitShader(), bindings, count * 8, 1);
    const auto words = Values<std::uint32_t>(bindings[2].bytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        float weight = 0.0f;
        std::memcpy(&weight, &words[8 * i], 4);
        const float* in = &inputs[4 * i];
        // Items past the table are the extra cases in their order: the first expects 1 / pi, about
        // 0.3183, the other two 0.
        const double mp = i < rows.size() ? rows[i][4] : (i == rows.size() ? 1.0 / kPi : 0.0);
        EXPECT_NEAR(weight, mp, 1e-6) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
        // The CPU formula gets the same float inputs, so table, CPU and kernel all have to agree.
        EXPECT_NEAR(weight, SectorWeightAnalytic(in[0], in[1], in[2], in[3]), 1e-6) << i;
        // A weight takes only word 0 of its item; the other seven must be cleared and not keep the
        // fill.
        for (int w = 1; w < 8; ++w) EXPECT_EQ(words[8 * i + w], 0u) << i;
    }
}

// One texel of a fixture scene. depth, cls, face and shading go into the kernel; normal and
// shadingOut are the values expected back. The inputs face and shading get three components from
// the fixture and keep 0 in the fourth.
struct NormalTexel {
    float depth = 0;
    std::uint32_t cls = 0;
    std::array<float, 4> face{}, shading{}, normal{}, shadingOut{};
};

TEST_F(DiffuseGiGeometryKernels, NormalKernelMatchesTheHandComputedScenes) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("kernels/normal_fixture.py");
    ASSERT_EQ(reference.status, 0) << reference.text;
    std::map<int, std::vector<NormalTexel>> scenes;
    // Larger than the 13x9 viewport at (2, 1), which leaves two columns on either side, one row
    // above and two below.
    constexpr std::uint32_t bw = 17, bh = 12;
    for (const auto& row : gi_test::NumberRows(reference.text)) {
        // Scene, x, y, depth and class, then two input vectors of three and two expected vectors
        // of four: 5 + 6 + 8 = 19.
        ASSERT_EQ(row.size(), 19u);
        auto& texels = scenes[static_cast<int>(row[0])];
        // Only the first row of a scene changes the size; later calls keep the texels already
        // read.
        texels.resize(bw * bh);
        NormalTexel& t = texels[static_cast<std::size_t>(row[2]) * bw + static_cast<std::size_t>(row[1])];
        t.depth = static_cast<float>(row[3]);
        t.cls = static_cast<std::uint32_t>(row[4]);
        for (int c = 0; c < 3; ++c) {
            t.face[c] = static_cast<float>(row[5 + c]);
            t.shading[c] = static_cast<float>(row[8 + c]);
        }
        for (int c = 0; c < 4; ++c) {
            t.normal[c] = static_cast<float>(row[11 + c]);
            t.shadingOut[c] = static_cast<float>(row[15 + c]);
        }
    }
    // The two tables below have five entries and are indexed by scene number.
    ASSERT_EQ(scenes.size(), 5u);
    // Bit 16 is set for scenes 2 and 4, the ones whose shading output is compared at the end.
    const std::uint32_t sceneFlags[5] = {0, 0, 4 | 16, 0, 16};
    const std::uint32_t sceneEncoding[5] = {1, 1, 1, 3, 1};  // the kinked planes use linear depth
    const float t = 0.5f, aspect = 13.0f / 9.0f;
    for (auto& [index, texels] : scenes) {
        for (bool shading : {false, true}) {
            // Scene 2 runs in the shading build alone, so five scenes make nine runs.
            if (index == 2 && !shading) continue;
            GatherShaderParams params;
            params.buffer_viewport = {bw, bh, 2, 1};
            params.extent_counts = {13, 9, 1, 32};
            params.modes = {sceneEncoding[index], 0, 0, sceneFlags[index]};
            params.view_x = {2 * t * aspect, 0, -t * aspect, 0};
            params.view_y = {0, -2 * t, t, 0};
            params.depth = {0.1f, 100.0f, 0, 0};
            params.strata = {1, 1, 1, 0};
            std::vector<float> depth, face, shade;
            std::vector<std::uint32_t> cls;
            for (const NormalTexel& texel : texels) {
                depth.push_back(texel.depth);
                cls.push_back(texel.cls);
                face.insert(face.end(), texel.face.begin(), texel.face.end());
                shade.insert(shade.end(), texel.shading.begin(), texel.shading.end());
            }
            // The whole of set layout 0, as the pass binds it.
            std::vector<KernelBinding> bindings(14);
            const std::vector<std::uint8_t> placeholder(16, 0);
            for (KernelBinding& b : bindings) b.bytes = placeholder;
            bindings[0].kind = Kind::Uniform;
            bindings[0].bytes = RecordBytes(params);
            bindings[1].bytes = Bytes(depth.data(), depth.size());
            bindings[2].bytes = Bytes(cls.data(), cls.size());
            // Binding 4 is input and output at once: face normals go in and the kernel's normals
            // come out. Binding 13 does the same for shading, so both are filled afresh for each
            // run.
            bindings[4].bytes = Bytes(face.data(), face.size());
            bindings[7].kind = Kind::DynamicUniform;
            bindings[7].bytes = RecordBytes(M4ShaderParams{});
            bindings[13].bytes = Bytes(shade.data(), shade.size());
            gi_kernels_test::RunKernel(context_, BuildDiffuseGiNormalShader(shading), bindings, 13, 9, 256);
            const auto normals = Values<float>(bindings[4].bytes);
            const auto shadings = Values<float>(bindings[13].bytes);
            // Pixels (6, 4) and (6, 2) are texels (8, 5) and (8, 3); the sign of the first
            // component tells which plane was chosen.
            if (index == 3) {
                // The tie band: more verifications win (left plane, x < 0); a full tie keeps the first
                // quadrant (right plane, x > 0).
                EXPECT_LT(normals[4 * ((4 + 1) * bw + 6 + 2)], -0.1f);
                EXPECT_GT(normals[4 * ((2 + 1) * bw + 6 + 2)], 0.1f);
            }
            // Walks the whole buffer and not just the viewport, so the border texels must hold
            // their expected values as well.
            for (std::uint32_t i = 0; i < bw * bh; ++i) {
                const std::string where = "scene " + std::to_string(index) + (shading ? " shading" : "") + " texel " +
                                          std::to_string(i % bw) + "," + std::to_string(i / bw);
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(normals[4 * i + c], texels[i].normal[c], 2e-4f) << where << " c" << c;
                }
                // Shading is compared only when the build and the flag of the scene both turn it
                // on.
                if (shading && (sceneFlags[index] & 16)) {
                    for (int c = 0; c < 4; ++c) {
                        EXPECT_NEAR(shadings[4 * i + c], texels[i].shadingOut[c], 2e-4f) << where << " shading c" << c;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
