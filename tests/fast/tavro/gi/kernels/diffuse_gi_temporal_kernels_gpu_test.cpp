/*
 * Runs the pack, temporal and filter compute kernels on tiny synthetic images through a Vulkan
 * context and compares the buffers they write with values worked out by hand; the first test needs
 * no dispatch and checks only shader text and uniform layout. The temporal tests share a still
 * camera facing a plane at depth 5, with parameters from Params and buffers laid out by Run.
 * Frames are chained by passing the history one Run returns into the next, so a sequence starts
 * with a reset frame unless the test writes a history itself. The pack and filter tests fill their
 * own bindings, whose indices and strides must follow the shaders.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/gi/kernels/diffuse_gi_temporal_shaders.h"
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

// Builds both variants of each kernel and compares every uniform block member with its C++ record.
// RecordBytes hands the records over as raw bytes, so a member moved on one side alone would feed
// the shader wrong values without any build error.
TEST(DiffuseGiTemporalKernelTexts, ValidateAndMatchTheHostRecords) {
    for (bool shading : {false, true}) {
        const std::string pack = BuildDiffuseGiPackShader(shading);
        const std::string temporal = BuildDiffuseGiTemporalShader(shading);
        const std::string filter = BuildDiffuseGiFilterShader(shading);
        for (const std::string* text : {&pack, &temporal, &filter}) {
            // rfind with start position 0 can match only at the very beginning, so this demands
            // that the version directive opens the text.
            EXPECT_EQ(text->rfind("#version 450\n", 0), 0u);
            // The define has to be the second line exactly when shading is on. Without it find
            // gives npos, which cannot equal the position after the first newline, so the
            // comparison is false as wanted.
            EXPECT_EQ(text->find("#define DGI_SHADING 1\n") == text->find('\n') + 1, shading);
            EXPECT_EQ(effects_test::ShaderProblems(*text), "") << shading;
        }
        // Both directions are tested: the shading variant must contain these helpers, and the
        // plain variant must be free of them.
        EXPECT_EQ(temporal.find("smooth_crease") != std::string::npos, shading);
        EXPECT_EQ(temporal.find("dgi_decode_normal") != std::string::npos, shading);
        EXPECT_EQ(filter.find("smooth_crease") != std::string::npos, shading);
        const auto t = effects_test::BlockOffsets(temporal, tavro_test::GlslStage::Compute, "TemporalParams");
        // The count catches a member added to the shader block but not listed below, which the
        // lookups by name would miss. A new member needs its own offset line and a higher count.
        ASSERT_EQ(t.size(), 14u);
// The macro uses one token both as the key in the shader's block and as the C++ member, so the two
// names have to be spelled the same.
#define TAVRO_EXPECT_OFFSET(member) EXPECT_EQ(t.at(#member), offsetof(TemporalShaderParams, member)) << #member
        TAVRO_EXPECT_OFFSET(extent);
        TAVRO_EXPECT_OFFSET(modes);
        TAVRO_EXPECT_OFFSET(view_x);
        TAVRO_EXPECT_OFFSET(view_y);
        TAVRO_EXPECT_OFFSET(prev_x);
        TAVRO_EXPECT_OFFSET(prev_y);
        TAVRO_EXPECT_OFFSET(rot0);
        TAVRO_EXPECT_OFFSET(rot1);
        TAVRO_EXPECT_OFFSET(rot2);
        TAVRO_EXPECT_OFFSET(motion);
        TAVRO_EXPECT_OFFSET(accumulate);
        TAVRO_EXPECT_OFFSET(change);
        TAVRO_EXPECT_OFFSET(geometry);
        TAVRO_EXPECT_OFFSET(moving);
#undef TAVRO_EXPECT_OFFSET
        const auto f = effects_test::BlockOffsets(filter, tavro_test::GlslStage::Compute, "FilterParams");
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f.at("extent"), offsetof(FilterShaderParams, extent));
        EXPECT_EQ(f.at("view_x"), offsetof(FilterShaderParams, view_x));
        EXPECT_EQ(f.at("view_y"), offsetof(FilterShaderParams, view_y));
        EXPECT_EQ(f.at("weights"), offsetof(FilterShaderParams, weights));
        EXPECT_EQ(f.at("normals"), offsetof(FilterShaderParams, normals));
    }
}

constexpr std::uint32_t kSize = 8;
constexpr std::uint32_t kPixels = kSize * kSize;
const ShaderVec4 kMapX{1.0f, 0.0f, -0.5f, 0.0f};
const ShaderVec4 kMapY{0.0f, -1.0f, 0.5f, 0.0f};

// Takes pixel coordinates, with centres at half values. For pixel (3, 3) the input 3.5 gives u = v
// = 0.4375 and the ray (-0.0625, 0.0625, -1). Because z is -1, scaling the ray by a depth gives
// the view position at that depth.
std::array<float, 3> Ray(float px, float py) {
    const float u = px / kSize, v = py / kSize;
    return {kMapX.x * u + kMapX.y * v + kMapX.z, kMapY.x * u + kMapY.y * v + kMapY.z, -1.0f};
}

class DiffuseGiTemporalKernels : public ::testing::Test {
protected:
    // Applies to each test of the fixture, so one with correct numbers still fails if the
    // validation layers reported a message.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // One frame's outputs.
    struct Frame {
        // Kept as bytes, 64 per pixel, because the record mixes floats with an integer tag whose
        // bits must survive the trip into the next frame. Of the other outputs, variance has two
        // floats per pixel and the rest have four.
        std::vector<std::uint8_t> history;
        std::vector<float> colour, variance, diag, diag2;
    };

    // Baseline for a camera that does not move: the previous view maps equal the current ones and
    // the three rotation rows are the identity with zero translation in w. Tests change single
    // fields on the returned copy. Bit 1 of extent.z is the reset flag; the shading test adds bit
    // 2 beside it.
    TemporalShaderParams Params(bool reset) const {
        TemporalShaderParams params;
        params.extent = {kSize, kSize, reset ? 1u : 0u, 1};
        // The id switch is read at the time of the call, so a test has to set ids_ before asking
        // for parameters.
        params.modes = {1, 0, 0, ids_ ? 1u : 0u};
        params.view_x = kMapX;
        params.view_y = kMapY;
        params.prev_x = kMapX;
        params.prev_y = kMapY;
        params.rot0 = {1, 0, 0, 0};
        params.rot1 = {0, 1, 0, 0};
        params.rot2 = {0, 0, 1, 0};
        params.motion = {1, 1, 0, 0};
        params.accumulate = {1.0f / 32.0f, 4.0f, 1.0f, 32.0f};
        params.change = {1.0f, 3.0f, 0.05f, 0.05f};
        params.geometry = {0.05f, 0.02f, 0.9f, 0.0f};
        params.moving = {0.5f, 0.05f, 0.5f, 0.0f};
        return params;
    }

    // Dispatches the temporal kernel once over the 8x8 image. The plane's geometry and previous
    // positions are generated here; lighting, motion, ids and history come from the caller and
    // need kPixels entries of 4 floats, 2 floats, one integer and 64 bytes.
    Frame Run(const TemporalShaderParams& params, const std::vector<float>& raw, const std::vector<float>& motion,
              const std::vector<std::uint32_t>& ids, const std::vector<std::uint8_t>& history, bool shading = false,
              const std::vector<float>& shadingNormals = {}) {
        std::vector<float> geometry, previous;
        for (std::uint32_t i = 0; i < kPixels; ++i) {
            const auto r = Ray(static_cast<float>(i % kSize) + 0.5f, static_cast<float>(i / kSize) + 0.5f);
            // A normal facing the viewer, with the view depth of 5 in the fourth lane.
            const float g[4] = {0, 0, 1, 5};
            geometry.insert(geometry.end(), g, g + 4);
            // The previous position is the same point on the plane, so the surface itself is at
            // rest. Tests that want motion change the motion vectors or the camera transform
            // instead.
            const float pp[4] = {r[0] * 5, r[1] * 5, r[2] * 5, 0};
            previous.insert(previous.end(), pp, pp + 4);
        }
        // Binding 12, the shading normals, exists only in the shading variant.
        std::vector<KernelBinding> bindings(shading ? 13 : 12);
        bindings[0].kind = Kind::Uniform;
        bindings[0].bytes = RecordBytes(params);
        bindings[1].bytes = Bytes(raw.data(), raw.size());
        bindings[2].bytes = Bytes(geometry.data(), geometry.size());
        bindings[3].bytes = Bytes(motion.data(), motion.size());
        bindings[4].bytes = Bytes(previous.data(), previous.size());
        bindings[5].bytes = Bytes(ids.data(), ids.size());
        // An empty history means there is no earlier frame. The buffer is then filled with a
        // nonzero pattern, so a reset frame cannot get its expected values by reading zeroed
        // memory.
        bindings[6].bytes = history.empty() ? std::vector<std::uint8_t>(64 * kPixels, 0xAB) : history;
        // The outputs start from a fill pattern as well, so a pixel the kernel leaves unwritten
        // does not pass for a zero result.
        bindings[7].bytes.assign(64 * kPixels, 0xCD);
        bindings[8].bytes.assign(16 * kPixels, 0xCD);
        bindings[9].bytes.assign(8 * kPixels, 0xCD);
        bindings[10].bytes.assign(16 * kPixels, 0xCD);
        bindings[11].bytes.assign(16 * kPixels, 0xCD);
        if (shading) {
            bindings[12].bytes = shadingNormals.empty() ? std::vector<std::uint8_t>(16 * kPixels, 0)
                                                        : Bytes(shadingNormals.data(), shadingNormals.size());
        }
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiTemporalShader(shading), bindings, kSize, kSize);
        // The order follows the members of Frame, since this is aggregate initialisation; colour,
        // variance, diag and diag2 come from bindings 8 to 11.
        return {bindings[7].bytes, Values<float>(bindings[8].bytes), Values<float>(bindings[9].bytes),
                Values<float>(bindings[10].bytes), Values<float>(bindings[11].bytes)};
    }

    static std::vector<float> Uniform(float r, float g, float b, float a) {
        std::vector<float> raw;
        for (std::uint32_t i = 0; i < kPixels; ++i) raw.insert(raw.end(), {r, g, b, a});
        return raw;
    }

    // Off by default; the surface id test turns it on.
    bool ids_ = false;
    tavro_test::VulkanTestContext context_;
};

// With constant input the blend factor should be one over the history length: 1, then 1/2, down to
// 1/32, where it stays. In the checks below diag lane 0 is that factor, lane 2 the history length,
// and diag2 lane 3 a set of flag bits stored as a float.
TEST_F(DiffuseGiTemporalKernels, AccumulatesDownToAlphaMinAndReactsToAStep) {
    const std::vector<float> still(2 * kPixels, 0.0f);
    const std::vector<std::uint32_t> noIds(kPixels, 0);
    const std::vector<float> raw = Uniform(0.4f, 0.3f, 0.2f, 0.6f);
    Frame frame = Run(Params(true), raw, still, noIds, {});
    // First frame: the current sample alone.
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        // The flags are small whole numbers, which a float holds exactly, so exact equality works.
        // Bit 4, history accepted, is absent on this first frame.
        EXPECT_EQ(frame.diag2[4 * i + 3], float(1 | 2 | 16)) << i;
        EXPECT_EQ(frame.diag[4 * i], 1.0f);
        EXPECT_EQ(frame.diag[4 * i + 1], 1.0f);
        EXPECT_EQ(frame.diag[4 * i + 2], 1.0f);
        EXPECT_EQ(frame.diag2[4 * i + 2], 1.0f);
        EXPECT_FLOAT_EQ(frame.colour[4 * i], 0.4f);
        EXPECT_FLOAT_EQ(frame.colour[4 * i + 3], 0.6f);
    }
    // The limit of 1/32 is reached at frame 32; going on to 40 shows that neither the factor nor
    // the length drifts past it.
    for (int f = 2; f <= 40; ++f) {
        frame = Run(Params(false), raw, still, noIds, frame.history);
        if (f == 2) {
            EXPECT_EQ(frame.diag[0], 0.5f);
        }
    }
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        EXPECT_FLOAT_EQ(frame.diag[4 * i], 1.0f / 32.0f) << i;
        EXPECT_FLOAT_EQ(frame.diag[4 * i + 1], 1.0f / 32.0f) << i;
        EXPECT_FLOAT_EQ(frame.diag[4 * i + 2], 32.0f) << i;
        EXPECT_EQ(frame.diag2[4 * i + 3], float(1 | 2 | 4 | 16)) << i;
        EXPECT_NEAR(frame.colour[4 * i + 1], 0.3f, 1e-6f);
    }
    // A tenfold luminance step: the change ramp takes over and alpha returns to 1.
    const Frame step = Run(Params(false), Uniform(4.0f, 3.0f, 2.0f, 0.6f), still, noIds, frame.history);
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        EXPECT_EQ(step.diag[4 * i], 1.0f) << i;
        EXPECT_EQ(step.diag2[4 * i + 3], float(1 | 2 | 4 | 16 | 32)) << i;
        EXPECT_FLOAT_EQ(step.colour[4 * i], 4.0f);
    }
    // Motion pointing outside the extent takes no tap: as on a reset frame.
    std::vector<float> away(2 * kPixels, 0.0f);
    for (std::uint32_t i = 0; i < kPixels; ++i) away[2 * i] = 100.0f;
    // Starts from the history of the converged frames, not that of the step, so a good history is
    // at hand and only the motion keeps it from being used.
    const Frame lost = Run(Params(false), raw, away, noIds, frame.history);
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        EXPECT_EQ(lost.diag2[4 * i + 3], float(1 | 2 | 16)) << i;
        EXPECT_EQ(lost.diag[4 * i], 1.0f);
    }
}

// Two equal ids, or a zero on either side, let the history through; two different nonzero ids
// reject it. The large values expose a comparison made in float: 16777216 and 16777217 round to
// the same float, and the bits 0xFFFFFFFF read as a float are a NaN, which does not equal itself.
TEST_F(DiffuseGiTemporalKernels, SurfaceIdsCompareAllThirtyTwoBits) {
    ids_ = true;
    struct Case {
        std::uint32_t before, after;
        bool accepted;
    };
    const Case cases[] = {
        {5, 5, true}, {5, 6, false}, {0, 6, true}, {5, 0, true}, {16777216u, 16777217u, false},
        {16777217u, 16777217u, true}, {0xFFFFFFFFu, 0xFFFFFFFFu, true}, {0xFFFFFFFFu, 0xFFFFFFFEu, false},
    };
    // There are eight cases and eight columns, so each column carries one case and is tested in
    // eight rows. Changing the number of cases breaks that alignment and mixes cases within a
    // column.
    constexpr std::uint32_t kCases = sizeof(cases) / sizeof(cases[0]);
    std::vector<std::uint32_t> before(kPixels), after(kPixels);
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        before[i] = cases[i % kCases].before;
        after[i] = cases[i % kCases].after;
    }
    const std::vector<float> still(2 * kPixels, 0.0f);
    const std::vector<float> raw = Uniform(0.4f, 0.3f, 0.2f, 0.6f);
    // The reset frame exists to store the first set of ids in the history; the comparison itself
    // happens in the second run.
    const Frame first = Run(Params(true), raw, still, before, {});
    // The tag lane keeps the id's bits exactly.
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        std::uint32_t tag = 0;
        // Each history record has 64 bytes, and the tag sits in the last lane of its third group
        // of four, at byte 44. Copying the bits avoids a conversion through float.
        std::memcpy(&tag, first.history.data() + 64 * i + 32 + 12, 4);
        EXPECT_EQ(tag, before[i]) << i;
    }
    const Frame second = Run(Params(false), raw, still, after, first.history);
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        // Bit 4 tells whether the history was accepted; the flags come back as a float and are
        // converted before masking.
        const bool accepted = (static_cast<std::uint32_t>(second.diag2[4 * i + 3]) & 4u) != 0;
        EXPECT_EQ(accepted, cases[i % kCases].accepted) << cases[i % kCases].before << " -> " << cases[i % kCases].after;
    }
}

// Along one axis the window weighs 0.5, 1, 1, 1, 0.5, which sums to 4, so the square window totals
// 16. The lit pixel has the value 16, and each result is thus the weight that pixel received.
TEST_F(DiffuseGiTemporalKernels, TileFourWindowWeights) {
    TemporalShaderParams params = Params(true);
    params.extent.w = 2;
    params.modes.x = 4;
    params.modes.y = 1;  // reconstruct over the window
    const std::vector<float> still(2 * kPixels, 0.0f);
    const std::vector<std::uint32_t> noIds(kPixels, 0);
    // One lit pixel at (5, 5); the centre (3, 3) sees it in the window's corner, (3, 5) on its border
    // row, (5, 4) inside: weights 0.25, 0.5 and 1 of a window total of 16.
    std::vector<float> raw = Uniform(0.0f, 0.0f, 0.0f, 1.0f);
    raw[4 * (5 * kSize + 5)] = 16.0f;
    const Frame frame = Run(params, raw, still, noIds, {});
    // All windows checked here lie fully inside the image, so no border handling changes the total
    // of 16. For (3, 3) the lit pixel is two away on both axes: 16 * 0.5 * 0.5 / 16 = 0.25.
    EXPECT_FLOAT_EQ(frame.colour[4 * (3 * kSize + 3)], 0.25f);
    EXPECT_FLOAT_EQ(frame.colour[4 * (5 * kSize + 3)], 0.5f);
    EXPECT_FLOAT_EQ(frame.colour[4 * (4 * kSize + 5)], 1.0f);
    EXPECT_FLOAT_EQ(frame.colour[4 * (3 * kSize + 2)], 0.0f);  // three columns away: outside
    EXPECT_FLOAT_EQ(frame.colour[4 * (3 * kSize + 3) + 3], 1.0f);
}

TEST_F(DiffuseGiTemporalKernels, FilterExcludesATapAcrossACrease) {
    // Left columns face the viewer with J = 1; from column 4 on the surface turns 45 degrees (J = 5).
    for (bool crease : {true, false}) {
        std::vector<float> geometry, colour, variance;
        for (std::uint32_t i = 0; i < kPixels; ++i) {
            const bool right = i % kSize >= 4;
            const float g[4] = {right && crease ? 0.7071f : 0.0f, 0.0f, right && crease ? 0.7071f : 1.0f, 5.0f};
            geometry.insert(geometry.end(), g, g + 4);
            const float j = right ? 5.0f : 1.0f;
            colour.insert(colour.end(), {j, j, j, 0.5f});
            variance.insert(variance.end(), {1.0f, 0.0f});
        }
        FilterShaderParams params;
        params.extent = {kSize, kSize, 1, 0};
        params.view_x = kMapX;
        params.view_y = kMapY;
        params.weights = {4.0f, 0.1f, 0.05f, 0.02f};
        // The normals on the two sides of the crease have a dot product of 0.7071, well under this
        // 0.9.
        params.normals = {0.9f, 0.0f, 0.0f, 0.0f};
        std::vector<KernelBinding> bindings(6);
        // The filter takes its parameters through a dynamic uniform, unlike the pack and temporal
        // kernels with their plain one.
        bindings[0].kind = Kind::DynamicUniform;
        bindings[0].copy = 3;
        bindings[0].bytes = RecordBytes(params);
        bindings[1].bytes = Bytes(geometry.data(), geometry.size());
        bindings[2].bytes = Bytes(colour.data(), colour.size());
        bindings[3].bytes = Bytes(variance.data(), variance.size());
        bindings[4].bytes.assign(16 * kPixels, 0xCD);
        bindings[5].bytes.assign(8 * kPixels, 0xCD);
        gi_kernels_test::RunKernel(context_, BuildDiffuseGiFilterShader(false), bindings, kSize, kSize, 256);
        const auto out = Values<float>(bindings[4].bytes);
        const float centre = out[4 * (4 * kSize + 3)];  // column 3, next to the crease
        if (crease) {
            // With the right side shut out, the remaining taps all hold 1, so their weighted mean
            // is 1 whatever the weights are. In the flat case taps of value 5 pull it upwards.
            EXPECT_FLOAT_EQ(centre, 1.0f);
        } else {
            EXPECT_GT(centre, 1.1f);
        }
        // The fourth lane is 0.5 everywhere, so it comes back unchanged only if the weights are
        // normalised.
        EXPECT_FLOAT_EQ(out[4 * (4 * kSize + 3) + 3], 0.5f);
    }
}

TEST_F(DiffuseGiTemporalKernels, PackKeepsOnlyGatheredReceivers) {
    // A 4x3 viewport at (1, 1) of a 6x5 buffer. Pixel k of the viewport tests one rule: geometry with
    // a normal and a gather marker is a receiver; sky, unavailable classes, a zero normal flag or a
    // missing marker are not.
    constexpr std::uint32_t bw = 6, bh = 5, vw = 4, vh = 3;
    struct Case {
        std::uint32_t cls;
        float normalW;
        float marker;
        bool receiver;
    };
    // Reading the rows: classes 1 and 2 are accepted while 0, 3 and 7 are not, and the last row
    // shows that a marker of 0.5 is enough. With 12 pixels and 8 cases, the first four are tested
    // twice.
    const Case cases[] = {{1, 1, 1, true}, {2, 1, 1, true}, {3, 1, 1, false}, {0, 1, 1, false},
                          {1, 0, 1, false}, {1, 1, 0, false}, {7, 1, 1, false}, {2, 1, 0.5f, true}};
    std::vector<float> depth(bw * bh, 0.5f), normals(4 * bw * bh, 0.0f), shading(4 * bw * bh, 0.0f), aux(4 * vw * vh, 0.0f);
    // Cells outside the viewport keep class 3, which is no receiver, so reading from a wrong
    // offset there loses expected receivers.
    std::vector<std::uint32_t> cls(bw * bh, 3);
    const float z = 5.0f;
    // Encodes view depth with near plane 0.1 and far plane 100: 0.1 maps to 0, 100 to 1, and 5 to
    // about 0.981. The kernel has to invert this with the same two planes, given in params.depth.
    const float encoded = 100.0f * (1.0f - 0.1f / z) / (100.0f - 0.1f);
    for (std::uint32_t i = 0; i < vw * vh; ++i) {
        const Case& c = cases[i % 8];
        // Steps from the viewport to the larger buffer. Pixel 5 is column 1, row 1 of the
        // viewport, so it lands at column 2, row 2 of the buffer, index 14. The aux buffer below
        // has viewport size and is indexed by i directly.
        const std::uint32_t b = (1 + i / vw) * bw + 1 + i % vw;
        depth[b] = encoded;
        cls[b] = c.cls;
        // The geometric normal (0, 0.6, 0.8) differs from the shading normal (0, 0, 1), so
        // swapping the two outputs would show.
        normals[4 * b + 1] = 0.6f;
        normals[4 * b + 2] = 0.8f;
        normals[4 * b + 3] = c.normalW;
        shading[4 * b + 2] = 1.0f;
        shading[4 * b + 3] = 1.0f;
        aux[4 * i + 1] = c.marker;
    }
    GatherShaderParams params;
    params.buffer_viewport = {bw, bh, 1, 1};
    params.extent_counts = {vw, vh, 1, 32};
    params.modes = {1, 0, 0, 16};
    params.view_x = kMapX;
    params.view_y = kMapY;
    params.depth = {0.1f, 100.0f, 0, 0};
    params.strata = {1, 1, 1, 0};
    std::vector<KernelBinding> bindings(15);
    // Gives each binding a small zeroed buffer first; those this test does not fill keep it, so
    // all fifteen have something to bind.
    for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
    bindings[0].kind = Kind::Uniform;
    bindings[0].bytes = RecordBytes(params);
    bindings[1].bytes = Bytes(depth.data(), depth.size());
    bindings[2].bytes = Bytes(cls.data(), cls.size());
    bindings[4].bytes = Bytes(normals.data(), normals.size());
    bindings[6].bytes = Bytes(aux.data(), aux.size());
    bindings[7].kind = Kind::Storage;
    bindings[7].bytes.assign(16 * vw * vh, 0xCD);
    bindings[13].bytes = Bytes(shading.data(), shading.size());
    bindings[14].bytes.assign(16 * vw * vh, 0xCD);
    gi_kernels_test::RunKernel(context_, BuildDiffuseGiPackShader(true), bindings, vw, vh);
    const auto geometry = Values<float>(bindings[7].bytes);
    const auto shadingOut = Values<float>(bindings[14].bytes);
    for (std::uint32_t i = 0; i < vw * vh; ++i) {
        const Case& c = cases[i % 8];
        if (c.receiver) {
            EXPECT_FLOAT_EQ(geometry[4 * i + 1], 0.6f) << i;
            EXPECT_NEAR(geometry[4 * i + 3], z, 1e-4f) << i;
            EXPECT_FLOAT_EQ(shadingOut[4 * i + 2], 1.0f) << i;
        } else {
            for (int k = 0; k < 4; ++k) {
                // The outputs were prefilled with a pattern, so zeros here prove that the kernel
                // writes rejected pixels explicitly and does not skip them.
                EXPECT_EQ(geometry[4 * i + k], 0.0f) << i;
                EXPECT_EQ(shadingOut[4 * i + k], 0.0f) << i;
            }
        }
    }
}

TEST_F(DiffuseGiTemporalKernels, FlowThatDisagreesWithMotionMarksAMovingSurface) {
    // A long history (N = NA = 30) of the plane; with flow the camera transform moves every point 0.5
    // to the right (0.8 pixels here) while the motion vectors say nothing moved.
    std::vector<float> history;
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        // One history record of 16 floats: the colour comes first, both lengths are in lanes 6 and
        // 7, lane 11 is a zero tag, and the last four repeat the plane's normal and depth so that
        // the geometry matches.
        history.insert(history.end(), {0.4f, 0.3f, 0.2f, 0.1f, 0.6f, 0.36f, 30.0f, 30.0f, 0.1f, 0.1f, 1.0f, 0.0f,
                                       0.0f, 0.0f, 1.0f, 5.0f});
    }
    std::vector<std::uint8_t> bytes(history.size() * 4);
    std::memcpy(bytes.data(), history.data(), bytes.size());
    const std::vector<float> still(2 * kPixels, 0.0f);
    const std::vector<std::uint32_t> noIds(kPixels, 0);
    for (float shift : {0.0f, 0.5f}) {
        TemporalShaderParams params = Params(false);
        // Turns on the comparison of flow with motion vectors. The shift then goes into the
        // translation of the camera transform while the motion buffer stays zero, so the two
        // disagree only in the second pass.
        params.modes.z = 1;
        params.rot0.w = shift;
        const Frame frame = Run(params, Uniform(0.4f, 0.3f, 0.2f, 0.6f), still, noIds, bytes);
        // Pixel (3, 3) lies well inside, so a shift of 0.8 pixels stays within the image.
        const std::uint32_t i = 3 * kSize + 3;
        const auto flags = static_cast<std::uint32_t>(frame.diag2[4 * i + 3]);
        EXPECT_NE(flags & 4u, 0u) << shift;
        if (shift == 0.0f) {
            // Agreeing flow: full confidence, the history length grows past the cap of a moving surface.
            EXPECT_EQ(flags & 8u, 0u);
            EXPECT_EQ(frame.diag2[4 * i + 2], 1.0f);
            // The stored length of 30 grows by one and is still below the general limit of 32.
            EXPECT_FLOAT_EQ(frame.diag[4 * i + 2], 31.0f);
        } else {
            // Moving: depth and normal decide the tap, confidence 0.5 caps N at 0.5 / alpha min = 16.
            EXPECT_NE(flags & 8u, 0u);
            EXPECT_EQ(frame.diag2[4 * i + 2], 0.5f);
            // The length is first cut from 30 to 16, then this frame is added: 17 samples and a
            // factor of 1/17.
            EXPECT_FLOAT_EQ(frame.diag[4 * i], 1.0f / 17.0f);
            EXPECT_FLOAT_EQ(frame.diag[4 * i + 2], 17.0f);
        }
    }
}

// With ids off, the tag lane that held surface ids in the earlier test carries the encoded shading
// normal instead.
TEST_F(DiffuseGiTemporalKernels, ShadingVariantTagsTheHistoryWithTheShadingNormalCode) {
    TemporalShaderParams params = Params(true);
    params.extent.z |= 2;  // shading normals
    params.geometry.w = 0.5f;
    std::vector<float> shading;
    for (std::uint32_t i = 0; i < kPixels; ++i) shading.insert(shading.end(), {0.0f, 0.6f, 0.8f, 1.0f});
    const std::vector<float> still(2 * kPixels, 0.0f);
    const std::vector<std::uint32_t> noIds(kPixels, 0);
    const Frame first = Run(params, Uniform(0.4f, 0.3f, 0.2f, 0.6f), still, noIds, {}, true, shading);
    // The host encoder must give the same bits as the one in the shader, as the comparison below
    // is exact; a change to the code format has to be made on both sides.
    const std::uint32_t code = EncodeDiffuseGiNormal(0.0f, 0.6f, 0.8f);
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        std::uint32_t tag = 0;
        std::memcpy(&tag, first.history.data() + 64 * i + 32 + 12, 4);
        EXPECT_EQ(tag, code) << i;
    }
    // The next frame accepts that history.
    const Frame second = Run(Params(false), Uniform(0.4f, 0.3f, 0.2f, 0.6f), still, noIds, first.history, true, shading);
    // Pixel 27 is (3, 3), and bit 4 is the accepted flag used throughout these tests.
    EXPECT_NE(static_cast<std::uint32_t>(second.diag2[4 * 27 + 3]) & 4u, 0u);
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
