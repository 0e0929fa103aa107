// The point receiver's lookup on lavapipe: a compute shader calls pica_point_shadow over an atlas of
// known depths, with the face matrices of the point maps giving the caster depths.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fast/pica/point_shadow_atlas.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/spirv_in_process.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint32_t kFace = 256;
constexpr float kRange = 0.5f;
constexpr float kRadius = 20.0f;  // far 10, near 0.15625
constexpr float kStrength = 0.8f;

// One receiver: its slot row, the vector from the light to it.
struct Receiver {
    float slot;
    std::array<float, 3> lightToFragment;
};

// The includer's part: the surface block with the two vectors, then the receiver text.
std::string ReceiverProgram(std::size_t count) {
    std::ostringstream shader;
    shader << "#version 450\nlayout(local_size_x = 1) in;\n"
              "layout(set=0,binding=16,std140) readonly buffer PicaSurfaceLighting { vec4 point_shadow; vec4 "
              "point_shadow_atlas; } pica_surface;\n"
           << PointShadowReceiverShader()
           << "layout(set=0,binding=0,std430) buffer Points { vec4 data[]; } points;\n"
              "void main() {\n    for (int i = 0; i < "
           << count
           << "; ++i)\n        points.data[i].w = pica_point_shadow(points.data[i].w, points.data[i].xyz, "
           << kRadius << ");\n}\n";
    return shader.str();
}

// pica_point_shadow for every receiver over an atlas of `rows` rows whose texels hold depth(x, y).
template <class Depth>
std::vector<float> PointVisibility(std::uint32_t rows, Depth depth, const std::vector<Receiver>& receivers) {
    const PointShadowLayout layout = BuildPointShadowLayout(kFace, rows);
    using Binding = tavro_test::GpuBufferBinding;
    std::vector<Binding> bindings(28);
    for (Binding& b : bindings) b.bytes.assign(16, 0);
    bindings[0].bytes.resize(16 * receivers.size());
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        std::memcpy(bindings[0].bytes.data() + 16 * i, receivers[i].lightToFragment.data(), 12);
        std::memcpy(bindings[0].bytes.data() + 16 * i + 12, &receivers[i].slot, 4);
    }
    const std::array<float, 8> block{kRange, kStrength, float(kFace), 2.0f, 1.0f / float(layout.atlasWidth),
                                     1.0f / float(layout.atlasHeight), kPointShadowNearFraction, 1.0f};
    bindings[16].kind = Binding::Kind::Storage;
    bindings[16].bytes.resize(sizeof(block));
    std::memcpy(bindings[16].bytes.data(), block.data(), sizeof(block));
    Binding& atlas = bindings[27];
    atlas.kind = Binding::Kind::CombinedImageSampler;
    atlas.format = VK_FORMAT_R32G32B32A32_SFLOAT;
    atlas.width = layout.atlasWidth;
    atlas.height = layout.atlasHeight;
    atlas.bytes.assign(std::size_t{atlas.width} * atlas.height * 16, 0);
    for (std::uint32_t y = 0; y < atlas.height; ++y) {
        for (std::uint32_t x = 0; x < atlas.width; ++x) {
            const float value = depth(x, y);
            std::memcpy(atlas.bytes.data() + (std::size_t{y} * atlas.width + x) * 16, &value, 4);
        }
    }
    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner(context).RunCompute(ReceiverProgram(receivers.size()), bindings, 1);
    context.ExpectNoValidationMessages();
    std::vector<float> out(receivers.size());
    for (std::size_t i = 0; i < receivers.size(); ++i) std::memcpy(&out[i], bindings[0].bytes.data() + 16 * i + 12, 4);
    return out;
}

// The depth a caster at `distance` along face 0's axis leaves in the atlas.
float CasterDepth(float distance) {
    PointShadowSlot slot;
    slot.identity = 1;
    slot.reach = kRadius;
    slot.far = kRadius * kRange;
    slot.near = slot.far * kPointShadowNearFraction;
    const std::array<float, 16> m = BuildPointShadowFaceMatrix(slot, 0, BuildPointShadowLayout(kFace, 1));
    const float z = m[2] * distance + m[14];
    const float w = m[3] * distance + m[15];
    return z / w;
}

TEST(PicaPointShadowReceiver, TheTextCompilesAndValidates) {
    const std::vector<std::uint32_t> words =
        tavro_test::CompileGlsl(ReceiverProgram(1), tavro_test::GlslStage::Compute);
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    const std::string_view text = PointShadowReceiverShader();
    EXPECT_EQ(text, PointShadowReceiverShader());
    EXPECT_NE(text.find("layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;"), std::string_view::npos);
    EXPECT_NE(text.find("float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {"),
              std::string_view::npos);
}

// Everything occluded (depth 0 in the atlas): lit exactly at near and far along the face axis, with
// slot -1 and behind the fade; half the strength at 95 % of far; the full strength inside.
TEST(PicaPointShadowReceiver, NearFarNoSlotAndTheFade) {
    const float far = kRadius * kRange;
    const float near = far * kPointShadowNearFraction;
    const std::vector<float> v =
        PointVisibility(1, [](std::uint32_t, std::uint32_t) { return 0.0f; },
                        {{0, {near, 0, 0}}, {0, {far, 0, 0}}, {-1, {5, 0, 0}}, {0, {0.95f * far, 0, 0}},
                         {0, {5, 1, -2}}, {0, {-1, 0.5f, -7}}});
    EXPECT_EQ(v[0], 1.0f) << "at near";
    EXPECT_EQ(v[1], 1.0f) << "at far";
    EXPECT_EQ(v[2], 1.0f) << "no slot";
    EXPECT_NEAR(v[3], 1.0f - kStrength * 0.5f, 1e-4) << "95 % of far";
    EXPECT_NEAR(v[4], 1.0f - kStrength, 1e-6) << "inside face 0";
    EXPECT_NEAR(v[5], 1.0f - kStrength, 1e-6) << "inside face 5";
}

// The lookup finds its face column and slot row, and compares with the depth the face matrix writes.
TEST(PicaPointShadowReceiver, FaceColumnSlotRowAndDepth) {
    constexpr std::uint32_t tile = kFace + 4;
    const float caster = CasterDepth(4.0f);
    // Row 1 of face 0 holds a caster 4 units out; everything else is far.
    const auto depth = [&](std::uint32_t x, std::uint32_t y) { return x < tile && y >= tile ? caster : 1.0f; };
    const std::vector<float> v = PointVisibility(2, depth,
                                                 {{1, {5, 0.5f, 0.3f}},
                                                  {1, {3, 0.5f, 0.3f}},
                                                  {0, {5, 0.5f, 0.3f}},
                                                  {1, {-5, 0.5f, 0.3f}},
                                                  {1, {0.3f, 5, 0.5f}}});
    EXPECT_NEAR(v[0], 1.0f - kStrength, 1e-6) << "behind the caster";
    EXPECT_EQ(v[1], 1.0f) << "in front of it";
    EXPECT_EQ(v[2], 1.0f) << "another row";
    EXPECT_EQ(v[3], 1.0f) << "face 1";
    EXPECT_EQ(v[4], 1.0f) << "face 2";
}

}  // namespace
}  // namespace Fast::Renderer3ds
