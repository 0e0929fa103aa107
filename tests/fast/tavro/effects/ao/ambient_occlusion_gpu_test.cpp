/*
 * Compiles the ambient occlusion shaders and runs them on a Vulkan device against results that can
 * be worked out on the CPU. The text test ties the push block of both GTAO shaders to the C++
 * struct that fills it. The library test runs the table of visibility cases through a small
 * compute shader. The GTAO tests build a 32 x 32 depth and normal image, run a half-size horizon
 * pass that writes two bands, and then a full-size resolve that turns them into visibility. The
 * fixtures share one context for each test and require that validation stays silent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ambient_occlusion_cases.h"
#include "fast/tavro/effects/ao/ambient_occlusion_shader_libraries.h"
#include "fast/tavro/effects/ao/multiscale_gtao_shader.h"
#include "shaders/block_offsets.h"
#include "shaders/image_compute_harness.h"
#include "shaders/shader_validation.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;
using Kind = ImageComputeBinding::Kind;
using Renderer::GtaoState;

// Copies the raw memory of `count` values, so T has to be trivially copyable. It serves both the
// float inputs and the push block.
template <typename T>
std::vector<std::uint8_t> Bytes(const T* values, std::size_t count) {
    std::vector<std::uint8_t> bytes(sizeof(T) * count);
    std::memcpy(bytes.data(), values, bytes.size());
    return bytes;
}

TEST(AmbientOcclusionShaders, GtaoTextsValidateAndShareTheirPushBlock) {
    const std::string horizon = Renderer::BuildMultiscaleGtaoShader();
    const std::string resolve = Renderer::BuildMultiscaleGtaoResolveShader();
    EXPECT_EQ(effects_test::ShaderProblems(horizon), "");
    EXPECT_EQ(effects_test::ShaderProblems(resolve), "");
    // One header: bindings, push block and helpers, up to each shader's own work group and output.
    const std::size_t header = horizon.find("layout(local_size_x");
    ASSERT_NE(header, std::string::npos);
    // Compares everything before the work group line, so a binding or push member changed in only
    // one of the two texts fails here.
    EXPECT_EQ(resolve.compare(0, header, horizon, 0, header), 0);
    // Run divides by these group sizes to get its dispatch counts, so a change here has to be made
    // there too.
    EXPECT_NE(horizon.find("local_size_x = 8, local_size_y = 8"), std::string::npos);
    EXPECT_NE(resolve.find("local_size_x = 16, local_size_y = 8"), std::string::npos);

    for (const std::string* text : {&horizon, &resolve}) {
        // The offsets are looked up by member name in the shader text. The count of nine matches
        // the nine checks below, so a member added to the block fails until it gets a check as
        // well.
        const auto offsets = effects_test::BlockOffsets(*text, tavro_test::GlslStage::Compute, "GtaoState");
        ASSERT_EQ(offsets.size(), 9u);
// The same token becomes the name to look up and the struct member to measure, so the two cannot
// drift apart.
#define TAVRO_EXPECT_OFFSET(member) EXPECT_EQ(offsets.at(#member), offsetof(GtaoState, member)) << #member
        TAVRO_EXPECT_OFFSET(extent);
        TAVRO_EXPECT_OFFSET(padding);
        TAVRO_EXPECT_OFFSET(quality);
        TAVRO_EXPECT_OFFSET(view_x);
        TAVRO_EXPECT_OFFSET(view_y);
        TAVRO_EXPECT_OFFSET(depth);
        TAVRO_EXPECT_OFFSET(radius_fade);
        TAVRO_EXPECT_OFFSET(response);
        TAVRO_EXPECT_OFFSET(edge_filter);
#undef TAVRO_EXPECT_OFFSET
    }
}

// The context is created anew for each test, so a validation message is charged to the test that
// caused it.
class AmbientOcclusionGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
};

TEST_F(AmbientOcclusionGpu, GlslLibrariesAgreeWithTheCpuTable) {
    // Each case takes two vec4 inputs and three vec4 outputs. The group has eight invocations for
    // the eight rows of the table, and invocations beyond the input return early. A ninth row
    // would need more invocations than one group has, or its outputs would stay zero.
    std::string shader = R"(#version 450
layout(local_size_x = 8, local_size_y = 1, local_size_z = 1) in;
layout(std430, set = 0, binding = 0) readonly buffer Inputs { vec4 inputs[]; };
layout(std430, set = 0, binding = 1) buffer Outputs { vec4 outputs[]; };
)";
    shader += AmbientOcclusionCompositeShaderLibrary();
    shader += AmbientOcclusionDebugShaderLibrary();
    shader += R"(
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (2u * i + 1u >= uint(inputs.length())) {
        return;
    }
    vec4 values = inputs[2u * i];
    vec4 guide = inputs[2u * i + 1u];
    outputs[3u * i] = vec4(tavro_ambient_occlusion_response(values.y),
                           tavro_ambient_occlusion_visibility(values.x, values.y),
                           tavro_scene_ambient_occlusion_visibility(values.x, values.z), 0.0);
    outputs[3u * i + 1u] = vec4(tavro_ambient_occlusion_visibility_rgb(values.x, values.y, guide), 0.0);
    // The packed debug colours round-trip a normal to 8, 8 and 7 bits.
    vec3 normal = normalize(guide.xyz * 2.0 - 1.0 + vec3(0.0, 0.0, 0.001));
    outputs[3u * i + 2u] = vec4(tavro_ambient_occlusion_debug_color(12u, mxao_debug_pack_normal(normal)),
                                tavro_ambient_occlusion_debug_color(1u, values.x));
}
)";
    std::vector<float> inputs;
    for (const ao_test::VisibilityCase& c : ao_test::kFiniteCases) {
        // The fourth float only fills up the vec4, and the guide then starts at the next 16-byte
        // boundary.
        inputs.insert(inputs.end(), {c.visibility, c.alpha, c.coverage, 0.0f});
        inputs.insert(inputs.end(), c.guide.begin(), c.guide.end());
    }
    const std::size_t count = std::size(ao_test::kFiniteCases);
    std::vector<tavro_test::GpuBufferBinding> bindings(2);
    bindings[0].bytes = Bytes(inputs.data(), inputs.size());
    // Three vec4 of 16 bytes for each case, 384 bytes for eight cases.
    bindings[1].bytes.assign(count * 3 * 16, 0);
    tavro_test::GpuShaderRunner(context_).RunCompute(shader, bindings, 1);
    std::vector<float> outputs(count * 12);
    std::memcpy(outputs.data(), bindings[1].bytes.data(), bindings[1].bytes.size());

    for (std::size_t i = 0; i < count; ++i) {
        const ao_test::VisibilityCase& c = ao_test::kFiniteCases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i);
        // Floats 0 to 2 are response, visibility and scene visibility, 4 to 6 the per-channel
        // visibility, 8 to 10 the unpacked normal and 11 the plain debug view. Floats 3 and 7 are
        // padding.
        const float* row = &outputs[12 * i];
        // Alpha 0.75 gives a response of 0.5, and visibility 0.2 then becomes 1 - 0.8 x 0.5 = 0.6,
        // as in the table's third row.
        EXPECT_NEAR(row[0], std::clamp(c.alpha * 2.0f - 1.0f, 0.0f, 1.0f), 1e-6f);
        EXPECT_NEAR(row[1], c.visibility_of_alpha, 1e-6f);
        EXPECT_NEAR(row[2], c.scene, 1e-6f);
        for (int channel = 0; channel < 3; ++channel) {
            // With a guide alpha of at least 0.5 each channel is 1 - (1 - v) x guide. For v 0.4
            // and guide 1, 0.5, 0 that is 0.4, 0.7 and 1; guide values outside 0 to 1 are clamped
            // first.
            EXPECT_NEAR(row[4 + channel], c.rgb[channel], 1e-6f) << channel;
        }
        // Debug colours: the packed normal comes back within its quantisation; plain views show grey.
        std::array<float, 3> normal{};
        float length = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // Repeats the shader's arithmetic, including the 0.001 added to z, which keeps a guide
            // of 0.5, 0.5, 0.5 from being normalised as a zero vector.
            normal[k] = c.guide[k] * 2.0f - 1.0f + (k == 2 ? 0.001f : 0.0f);
            length += normal[k] * normal[k];
        }
        for (int k = 0; k < 3; ++k) {
            const float expected = std::clamp(normal[k] / std::sqrt(length) * 0.5f + 0.5f, 0.0f, 1.0f);
            // The tolerance is half a quantisation step: x and y have 255 steps, while z has seven
            // bits and so 127. The extra 1e-5 allows for float rounding.
            EXPECT_NEAR(row[8 + k], expected, k == 2 ? 0.5f / 127.0f + 1e-5f : 0.5f / 255.0f + 1e-5f) << k;
        }
        EXPECT_NEAR(row[11], std::clamp(c.visibility, 0.0f, 1.0f), 1e-6f);
    }
}

// A 32 x 32 view of a plane at view depth 50 facing the camera, optionally with a nearer block.
class GtaoGpu : public AmbientOcclusionGpu {
protected:
    static constexpr std::uint32_t kSize = 32;
    // Side of the band image: the horizon pass works at half the size in each direction.
    static constexpr std::uint32_t kHalf = kSize / 2;

    static GtaoState State() {
        GtaoState state;
        state.extent = {kSize, kSize};
        state.quality = 1;
        // With these rows the view is 50 units wide at depth 50, so one pixel covers about 1.56
        // units, and u 0.75 lies at x 12.5.
        state.view_x = {1.0f, 0.0f, -0.5f, 0.0f};   // x = (u - 0.5) z
        state.view_y = {0.0f, -1.0f, 0.5f, 0.0f};   // y = (0.5 - v) z
        // Stored depths 0.5 and 0.4 are view depths 50 and 40, the two levels of the block scenes.
        state.depth = {0.0f, 0.0f, 100.0f, 1.0f};   // linear: z = 100 d
        state.radius_fade = {5.0f, 20.0f, 80.0f, 100.0f};
        state.response = {1.0f, 1.0f, 1.0f, 1.0f};
        state.edge_filter = {0.5f, 0.06f, 0.0f, 0.0f};
        return state;
    }

    // Runs the horizon estimator (unless raw bands are given) and the resolve; returns the visibility.
    std::vector<float> Run(const std::vector<float>& depth, const std::vector<std::uint16_t>* raw_bands = nullptr,
                           std::vector<float>* bands = nullptr) {
        const GtaoState state = State();
        std::vector<float> normals;
        for (std::uint32_t i = 0; i < kSize * kSize; ++i) {
            // A filled `guides_` replaces the single guide and is read for every pixel, so it must
            // hold kSize x kSize entries.
            const std::array<float, 4>& guide = guides_.empty() ? guide_ : guides_[i];
            normals.insert(normals.end(), guide.begin(), guide.end());
        }
        const auto& depth_image =
            harness_.Image(kSize, kSize, VK_FORMAT_R32_SFLOAT, depth.data(), depth.size() * sizeof(float));
        const auto& normal_image = harness_.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, normals.data(),
                                                  normals.size() * sizeof(float));
        // Given bands are uploaded and the horizon pass is skipped, which lets a test examine the
        // resolve alone. In that case `bands` is left untouched.
        const auto& raw = raw_bands == nullptr
                              ? harness_.Image(kHalf, kHalf, VK_FORMAT_R16G16_SFLOAT)
                              : harness_.Image(kHalf, kHalf, VK_FORMAT_R16G16_SFLOAT, raw_bands->data(),
                                               raw_bands->size() * sizeof(std::uint16_t));
        const auto& visibility = harness_.Image(kSize, kSize, VK_FORMAT_R32_SFLOAT);
        const std::vector<std::uint8_t> push = Bytes(&state, 1);
        if (raw_bands == nullptr) {
            // Both passes take the same five kinds of binding, so slot 2 needs an image here too,
            // and the band image fills it. Slot 3 is the output: the bands in this pass, the
            // visibility in the next. Rounding up gives 2 x 2 groups of 8 x 8 for the 16 x 16
            // image.
            harness_.Run(Renderer::BuildMultiscaleGtaoShader(),
                         {{Kind::SampledImage, &depth_image, {}},
                          {Kind::SampledImage, &normal_image, {}},
                          {Kind::SampledImage, &raw, {}},
                          {Kind::StorageImage, &raw, {}},
                          {Kind::Sampler, nullptr, {}}},
                         push, (kHalf + 7) / 8, (kHalf + 7) / 8);
            if (bands != nullptr) {
                // Four bytes per texel are two half floats, so the 16 x 16 image gives 512 values
                // with the two bands of a texel side by side.
                const std::vector<std::uint8_t> bytes = context_.ReadImage(raw, VK_IMAGE_LAYOUT_GENERAL, 4);
                for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
                    std::uint16_t half = 0;
                    // A copy reads the two bytes without assuming that the byte buffer is aligned
                    // for 16-bit access.
                    std::memcpy(&half, bytes.data() + 2 * i, 2);
                    bands->push_back(effects_test::HalfToFloat(half));
                }
            }
        }
        // Reads the bands from slot 2 and writes at full size: 2 x 4 groups of 16 x 8 cover the 32
        // x 32 pixels.
        harness_.Run(Renderer::BuildMultiscaleGtaoResolveShader(),
                     {{Kind::SampledImage, &depth_image, {}},
                      {Kind::SampledImage, &normal_image, {}},
                      {Kind::SampledImage, &raw, {}},
                      {Kind::StorageImage, &visibility, {}},
                      {Kind::Sampler, nullptr, {}}},
                     push, (kSize + 15) / 16, (kSize + 7) / 8);
        return harness_.ReadFloats(visibility, 1);
    }

    // A guide texel of the normal (x, y, z), encoded, covered.
    static std::array<float, 4> Encoded(float x, float y, float z) {
        // Scales to unit length and maps -1..1 to 0..1. For (2, 0, 1) the length is about 2.236,
        // which gives roughly 0.947, 0.5 and 0.724. The vector must not be zero, because its
        // length is the divisor.
        const float length = std::sqrt(x * x + y * y + z * z);
        return {x / length * 0.5f + 0.5f, y / length * 0.5f + 0.5f, z / length * 0.5f + 0.5f, 1.0f};
    }

    // Built on the context of the base class, which is constructed before this member.
    effects_test::ImageComputeHarness harness_{context_};
    // Every pixel's guide texel, unless `guides_` gives one per pixel.
    std::array<float, 4> guide_{0.5f, 0.5f, 1.0f, 1.0f};
    // Empty by default. Once filled it takes precedence over `guide_` in every later Run of the
    // same test.
    std::vector<std::array<float, 4>> guides_;
    // Depth image of the plain facing plane: view depth 50 at every pixel.
    const std::vector<float> facing_ = std::vector<float>(kSize * kSize, 0.5f);
};

TEST_F(GtaoGpu, FlatFrontoParallelPlaneIsUnoccluded) {
    std::vector<float> bands;
    // The default guide decodes to (0, 0, 1), the plane's own normal, so no neighbour rises above
    // the surface.
    const std::vector<float> visibility = Run(std::vector<float>(kSize * kSize, 0.5f), nullptr, &bands);
    ASSERT_EQ(visibility.size(), kSize * kSize);
    for (std::size_t i = 0; i < visibility.size(); ++i) {
        ASSERT_NEAR(visibility[i], 1.0f, 1e-3f) << "pixel " << i % kSize << ", " << i / kSize;
    }
    // The bands hold occlusion, not visibility: zero is an open surface.
    for (float band : bands) {
        EXPECT_NEAR(band, 0.0f, 1e-3f);
    }
}

TEST_F(GtaoGpu, ANearerBlockOccludesThePlaneBesideIt) {
    // Columns 16 and beyond stand 10 units nearer; the far plane next to them is in a crease.
    std::vector<float> depth(kSize * kSize, 0.5f);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = kSize / 2; x < kSize; ++x) {
            depth[y * kSize + x] = 0.4f;
        }
    }
    const std::vector<float> visibility = Run(depth);
    float crease = 1.0f;
    for (std::uint32_t y = 8; y < 24; ++y) {
        // Column 14, two pixels left of the block's edge. The lowest value over the middle rows is
        // taken, so one darkened pixel is enough and the top and bottom borders have no influence.
        crease = std::min(crease, visibility[y * kSize + kSize / 2 - 2]);
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const float v = visibility[y * kSize + x];
            // Not-a-number fails both comparisons, so this catches it along with values out of
            // range.
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        }
    }
    EXPECT_LT(crease, 0.98f) << "the crease beside the block must darken";
    // Column 0 is 16 columns away from the block.
    EXPECT_NEAR(visibility[16 * kSize + 0], 1.0f, 1e-3f) << "far from the block the plane stays open";
}

// A draw whose vertex program gives the surface neither a normal quaternion nor a view vector writes
// the guide's "no normal" (the zero vector, 0.5 as stored). Such a pixel has no hemisphere to
// integrate and takes no occlusion at any radius, though its depth still occludes the surfaces beside
// it; a guide normal of the surface's own, or one tilted from it (relief), is read as it is.
TEST_F(GtaoGpu, ASurfaceWithoutANormalTakesNoOcclusionButStillOccludes) {
    // Columns 16 and beyond stand 10 units nearer.
    std::vector<float> block(kSize * kSize, 0.5f);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = kSize / 2; x < kSize; ++x) block[y * kSize + x] = 0.4f;
    }
    // A plane seen at a slant, receding to the right: view depth z = 20 / (2 - 2u), facing (2, 0, 1).
    std::vector<float> slanted(kSize * kSize);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSize;
            // Taken at pixel centres: column 0 has u 0.0156 and z about 10.2, stored as 0.102.
            // Since x = (u - 0.5) z, the formula is the plane z - 2x = 20. From column 29 on z
            // would pass 100, so the stored depth is capped at 1; the columns measured below stop
            // at 23.
            slanted[y * kSize + x] = std::min(20.0f / (2.0f - 2.0f * u) / 100.0f, 1.0f);
        }
    }
    // This decodes to about 0.004 instead of 0, so the shader has to recognise a missing normal
    // with some tolerance.
    constexpr float kStoredHalf = 128.0f / 255.0f;  // 0.5 in the eight-bit guide
    // The depth pointer refers to an image owned by the test or the fixture, which outlives the
    // table.
    struct Case {
        const char* name;
        const std::vector<float>* depth;
        std::array<float, 4> guide;
        bool darkens;
    };
    // The slanted plane is used both without a normal and with its own, and neither may darken. In
    // the last case the depth is flat and only the guide is tilted: 0.342 and 0.94 are the sine
    // and cosine of 20 degrees.
    const Case cases[] = {
        {"no normal beside a nearer block", &block, {0.5f, 0.5f, 0.5f, 1.0f}, false},
        {"no normal as eight bits store it", &block, {kStoredHalf, kStoredHalf, kStoredHalf, 1.0f}, false},
        {"no normal on a slanted plane", &slanted, {0.5f, 0.5f, 0.5f, 1.0f}, false},
        {"a slanted plane's own normal", &slanted, Encoded(2.0f, 0.0f, 1.0f), false},
        {"a facing normal beside a nearer block", &block, Encoded(0.0f, 0.0f, 1.0f), true},
        {"a guide 20 degrees off a facing plane", &facing_, Encoded(0.342f, 0.0f, 0.94f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes effect because `guides_` is still empty during this loop.
        guide_ = c.guide;
        std::vector<float> bands;
        const std::vector<float> visibility = Run(*c.depth, nullptr, &bands);
        ASSERT_EQ(visibility.size(), kSize * kSize);
        float least = 1.0f;
        for (std::uint32_t y = 2; y < kSize - 2; ++y) {
            // Columns 2 to 23 take in the far plane and the first eight columns of the block, and
            // leave out the image borders.
            for (std::uint32_t x = 2; x < 24; ++x) least = std::min(least, visibility[y * kSize + x]);
        }
        if (c.darkens) {
            EXPECT_LT(least, 0.98f);
        } else {
            EXPECT_NEAR(least, 1.0f, 1e-3f);
            // The bands are checked as well, so the occlusion must already be absent from the
            // horizon pass and not merely removed by the resolve.
            for (float band : bands) ASSERT_NEAR(band, 0.0f, 1e-3f);
        }
    }

    // The nearer block without normals still darkens the facing plane beside it, which has one.
    guide_ = Encoded(0.0f, 0.0f, 1.0f);
    // From here on each pixel has its own guide: the facing normal everywhere, then the zero
    // vector for the block's columns.
    guides_.assign(kSize * kSize, guide_);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = kSize / 2; x < kSize; ++x) guides_[y * kSize + x] = {0.5f, 0.5f, 0.5f, 1.0f};
    }
    const std::vector<float> visibility = Run(block);
    float crease = 1.0f;
    // The same column beside the block as in the test above, so the block must darken it with or
    // without a normal of its own.
    for (std::uint32_t y = 8; y < 24; ++y) crease = std::min(crease, visibility[y * kSize + kSize / 2 - 2]);
    EXPECT_LT(crease, 0.98f) << "the crease beside the block must darken";
    EXPECT_NEAR(visibility[16 * kSize + 0], 1.0f, 1e-3f) << "far from the block the plane stays open";
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = kSize / 2; x < kSize; ++x) {
            ASSERT_NEAR(visibility[y * kSize + x], 1.0f, 1e-3f) << "the block has no normal: " << x << ", " << y;
        }
    }
}

TEST_F(GtaoGpu, AnAllZeroTileStoresOne) {
    // A sloped depth that would occlude, but no band values: the resolve stores 1 everywhere.
    std::vector<float> depth(kSize * kSize);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            // The remainder makes neighbours jump between 0.30 and 0.46: the first row starts
            // 0.30, 0.35, 0.40, 0.45, 0.33.
            depth[y * kSize + x] = 0.3f + 0.01f * static_cast<float>((x * 5 + y * 3) % 17);
        }
    }
    // Two bands for each half-size texel. All bits zero is 0.0 as a half float.
    const std::vector<std::uint16_t> zero(kHalf * kHalf * 2, 0);
    const std::vector<float> visibility = Run(depth, &zero);
    for (std::size_t i = 0; i < visibility.size(); ++i) {
        // Exact equality, unlike the tolerances elsewhere: without occlusion in the bands the
        // resolve has to store 1 itself, whatever the depth and the normals say.
        ASSERT_EQ(visibility[i], 1.0f) << "pixel " << i % kSize << ", " << i / kSize;
    }
}

}  // namespace
}  // namespace Fast::Tavro
