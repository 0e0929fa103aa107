/*
 * Runs the reflection lighting shaders on a Vulkan device and compares the texels read back with
 * values worked out on the CPU. The fixture owns the device context; each GPU test puts its image
 * and a compute harness on it, makes one dispatch and reads the result as floats. The BRDF table
 * is held against a C++ integral and a reference script, the environment cube against a gradient
 * computed here for each texel. CubeImage supplies the six-layer target of the environment shader
 * and keeps it in the general layout between uses.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fast/tavro/effects/reflections/reflection_brdf.h"
#include "fast/tavro/effects/reflections/reflection_brdf_shader.h"
#include "fast/tavro/effects/reflections/reflection_environment_shader.h"
#include "shaders/image_compute_harness.h"
#include "shaders/reference_script.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;
using effects_test::RecordBytes;
using Kind = ImageComputeBinding::Kind;
using Vec3 = std::array<float, 3>;

class ReflectionIblGpu : public ::testing::Test {
protected:
    // gtest calls this after the test body has returned, so the images and harness local to the
    // body are already destroyed, and validation messages raised by their destruction count too.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
};

// The GPU and CPU tables use the same 1024 samples per texel and must agree within 1e-3. The
// script is a separate estimate of the same integral, so both are allowed 1e-2 against it.
TEST_F(ReflectionIblGpu, BrdfTableMatchesTheCpuIntegralAndAMonteCarloReference) {
    constexpr std::uint32_t kSide = 16;
    constexpr std::uint32_t kSamples = 1024;
    struct {
        std::uint32_t extent[2];
        std::uint32_t sample_count;
        std::uint32_t reserved;
    } push{{kSide, kSide}, kSamples, 0};
    effects_test::ImageComputeHarness harness(context_);
    const tavro_test::VulkanTestImage& table = harness.Image(kSide, kSide, VK_FORMAT_R16G16_SFLOAT);
    // A group covers 8 by 8 texels, so a side of 16 takes 2 groups each way. kSide has to stay a
    // multiple of 8, or the division drops the last rows and columns.
    harness.Run(BuildReflectionBrdfComputeShader(), {{Kind::StorageImage, &table, {}}}, RecordBytes(push), kSide / 8,
                kSide / 8);
    const std::vector<float> gpu = harness.ReadFloats(table, 2);
    ASSERT_EQ(gpu.size(), kSide * kSide * 2);

    nlohmann::json input = {{"side", 512}, {"seed", 7}, {"points", nlohmann::json::array()}};
    std::vector<std::size_t> referenced;
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSide;
            const float v = (static_cast<float>(y) + 0.5f) / kSide;
            // Roughness falls as y grows: row 0 has v = 0.03125 and so roughness 0.96875, row 15
            // has 0.03125. Sampling at texel centres keeps both arguments off 0 and 1.
            const std::array<float, 2> cpu = IntegrateReflectionBrdf(u, 1.0f - v, kSamples);
            const std::size_t i = (y * kSide + x) * 2;
            EXPECT_NEAR(gpu[i], cpu[0], 1e-3f) << "texel " << x << "," << y;
            EXPECT_NEAR(gpu[i + 1], cpu[1], 1e-3f) << "texel " << x << "," << y;
            // Only texels with both coordinates odd go to the script, 8 by 8 = 64 points. The two
            // lists grow together, so referenced[k] is the index in gpu that belongs to points[k].
            if (x % 2 == 1 && y % 2 == 1) {
                input["points"].push_back({u, 1.0f - v});
                referenced.push_back(i);
            }
        }
    }
    const nlohmann::json reference = effects_test::RunReferenceScript("brdf_reference.py", input);
    ASSERT_EQ(reference.size(), referenced.size());
    for (std::size_t k = 0; k < referenced.size(); ++k) {
        const std::size_t i = referenced[k];
        const float u = input["points"][k][0];
        const float roughness = input["points"][k][1];
        const std::array<float, 2> cpu = IntegrateReflectionBrdf(u, roughness, kSamples);
        const double scale = reference[k][0];
        const double bias = reference[k][1];
        SCOPED_TRACE(testing::Message() << "n.v " << u << " roughness " << roughness);
        EXPECT_NEAR(cpu[0], scale, 1e-2);
        EXPECT_NEAR(cpu[1], bias, 1e-2);
        EXPECT_NEAR(gpu[i], scale, 1e-2);
        EXPECT_NEAR(gpu[i + 1], bias, 1e-2);
    }
}

// The comparisons are exact, because a clamped argument leads to the same calculation as the limit
// itself. The lower limit of n.v is 0.0001 and not 0, while roughness may reach 0.
TEST(IntegrateReflectionBrdf, ClampsItsArgumentsAndTakesAtLeastOneSample) {
    const auto at = [](float nv, float r, std::uint32_t n) { return IntegrateReflectionBrdf(nv, r, n); };
    EXPECT_EQ(at(-3.0f, 0.5f, 64), at(0.0001f, 0.5f, 64));
    EXPECT_EQ(at(7.0f, 0.5f, 64), at(1.0f, 0.5f, 64));
    EXPECT_EQ(at(0.5f, -1.0f, 64), at(0.5f, 0.0f, 64));
    EXPECT_EQ(at(0.5f, 2.0f, 64), at(0.5f, 1.0f, 64));
    EXPECT_EQ(at(0.5f, 0.5f, 0), at(0.5f, 0.5f, 1));
    // A mirror seen head-on reflects everything: scale 1, bias 0.
    const std::array<float, 2> mirror = at(1.0f, 0.0f, 16);
    EXPECT_NEAR(mirror[0], 1.0f, 1e-5f);
    EXPECT_NEAR(mirror[1], 0.0f, 1e-5f);
}

// A cube of six layers in the general layout, usable as storage image.
class CubeImage {
public:
    // Creates image, memory and view, then moves all six layers to the general layout so that a
    // shader can write them at once. The contents are undefined until then, so Read is meaningful
    // only after a dispatch has filled the cube.
    CubeImage(tavro_test::VulkanTestContext& context, std::uint32_t extent) : context_(context) {
        image_.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        image_.width = image_.height = extent;
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = image_.format;
        info.extent = {extent, extent, 1};
        info.mipLevels = 1;
        info.arrayLayers = 6;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Check(vkCreateImage(context_.Device(), &info, nullptr, &image_.image));
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(context_.Device(), image_.image, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex =
            context_.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        Check(vkAllocateMemory(context_.Device(), &allocate, nullptr, &image_.memory));
        Check(vkBindImageMemory(context_.Device(), image_.image, image_.memory, 0));
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image_.image;
        // An array view shows the faces as plain layers 0 to 5. A cube view would need the
        // cube-compatible flag at image creation, which is not set above.
        view.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        view.format = image_.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
        Check(vkCreateImageView(context_.Device(), &view, nullptr, &image_.view));
        context_.Submit([&](VkCommandBuffer cb) {
            Transition(cb, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_SHADER_WRITE_BIT);
        });
    }
    ~CubeImage() { context_.DestroyImage(image_); }
    CubeImage(const CubeImage&) = delete;
    CubeImage& operator=(const CubeImage&) = delete;

    const tavro_test::VulkanTestImage& Image() const { return image_; }

    // Layer by layer, rows packed, four channels per texel.
    std::vector<float> Read() {
        // A side of 8 gives 8 * 8 * 6 = 384 texels; at four half floats each that is 3072 bytes of
        // staging memory and 1536 floats returned.
        const std::size_t texels = static_cast<std::size_t>(image_.width) * image_.height * 6;
        tavro_test::VulkanTestBuffer staging = context_.CreateHostBuffer(texels * 8, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        context_.Submit([&](VkCommandBuffer cb) {
            // Makes the shader's writes visible to the copy. The second transition restores the
            // general layout, so the cube can be written or read again afterwards.
            Transition(cb, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_WRITE_BIT,
                       VK_ACCESS_TRANSFER_READ_BIT);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 6};
            region.imageExtent = {image_.width, image_.height, 1};
            vkCmdCopyImageToBuffer(cb, image_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
            Transition(cb, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_READ_BIT,
                       VK_ACCESS_SHADER_WRITE_BIT);
        });
        std::vector<float> values(texels * 4);
        // The mapped memory is read as soon as Submit has returned, so the copy must be complete
        // by then.
        const auto* halves = static_cast<const std::uint16_t*>(staging.mapped);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = effects_test::HalfToFloat(halves[i]);
        }
        context_.DestroyBuffer(staging);
        return values;
    }

private:
    // The old layout must be the one the image is really in, or UNDEFINED to drop its contents.
    // The stage masks cover all commands, so the same barrier serves set-up, shader to copy and
    // copy to shader.
    void Transition(VkCommandBuffer cb, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                    VkAccessFlags dstAccess) const {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image_.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
    }

    static void Check(VkResult result) {
        if (result != VK_SUCCESS) {
            throw std::runtime_error("cube image set-up failed");
        }
    }

    tavro_test::VulkanTestContext& context_;
    tavro_test::VulkanTestImage image_{};
};

struct EnvironmentState {
    float sky[4];
    float horizon[4];
    float ground[4];
    std::uint32_t extent;
    std::uint32_t mip_level;
    std::uint32_t mip_count;
    std::uint32_t sample_count;
};

// Turns a position on a face, px and py from -1 to 1, into a unit vector. The faces follow
// Vulkan's layer order +X, -X, +Y, -Y, +Z, -Z; the centre of face 2 gives (0, 1, 0). One component
// is 1 or -1 before scaling, so the length is at least 1. The face must be below 6.
Vec3 FaceDirection(std::uint32_t face, float px, float py) {
    const Vec3 table[6] = {{1.0f, -py, -px}, {-1.0f, -py, px}, {px, 1.0f, py},
                           {px, -1.0f, -py}, {px, -py, 1.0f},  {-px, -py, -1.0f}};
    const Vec3 d = table[face];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / length, d[1] / length, d[2] / length};
}

// Clamping turns negative inputs into 0, so of Smoothstep(y) and Smoothstep(-y) at most one is
// above 0. An input of 0.5 gives 0.25 * 2 = 0.5.
float Smoothstep(float x) {
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

TEST_F(ReflectionIblGpu, EnvironmentMipZeroIsTheAnalyticGradientOnEveryFace) {
    constexpr std::uint32_t kExtent = 8;
    const EnvironmentState state{{0.1f, 0.3f, 0.9f, 0.0f}, {0.8f, 0.7f, 0.5f, 0.0f}, {0.05f, 0.2f, 0.1f, 0.0f},
                                 kExtent, 0, 1, 64};
    // Declared before the harness and therefore destroyed after it, since the harness is given a
    // pointer to the cube's image.
    CubeImage cube(context_, kExtent);
    effects_test::ImageComputeHarness harness(context_);
    // One 8 by 8 group covers a whole face, and the count of 6 in z gives each layer its own
    // group.
    harness.Run(BuildReflectionEnvironmentComputeShader(), {{Kind::StorageImage, &cube.Image(), {}}}, RecordBytes(state), 1,
                1, 6);
    const std::vector<float> texels = cube.Read();
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t y = 0; y < kExtent; ++y) {
            for (std::uint32_t x = 0; x < kExtent; ++x) {
                const float px = (static_cast<float>(x) + 0.5f) / kExtent * 2.0f - 1.0f;
                const float py = (static_cast<float>(y) + 0.5f) / kExtent * 2.0f - 1.0f;
                const Vec3 d = FaceDirection(face, px, py);
                const float up = Smoothstep(d[1]);
                const float down = Smoothstep(-d[1]);
                const float* texel = &texels[((face * kExtent + y) * kExtent + x) * 4];
                SCOPED_TRACE(testing::Message() << "face " << face << " texel " << x << "," << y);
                for (int c = 0; c < 3; ++c) {
                    // With up and down never both above 0, directions above the horizon blend from
                    // horizon to sky and those below it from horizon to ground.
                    const float upper = state.horizon[c] + (state.sky[c] - state.horizon[c]) * up;
                    const float expected = upper + (state.ground[c] - upper) * down;
                    EXPECT_NEAR(texel[c], expected, 2e-3f);
                }
                EXPECT_EQ(texel[3], 1.0f);
            }
        }
    }
}

// With sky, horizon and ground equal, the environment has one colour in every direction, so a
// weighted average over any directions must return it, provided the weights are divided by their
// sum. This exercises mip 2 of 3 without knowing the sample directions. The image itself has a
// single mip of side 8; the level reaches the shader only as a number.
TEST_F(ReflectionIblGpu, RoughMipsOfAUniformEnvironmentKeepItsColour) {
    constexpr std::uint32_t kExtent = 8;
    const EnvironmentState state{{0.4f, 0.5f, 0.6f, 0.0f}, {0.4f, 0.5f, 0.6f, 0.0f}, {0.4f, 0.5f, 0.6f, 0.0f},
                                 kExtent, 2, 3, 32};
    CubeImage cube(context_, kExtent);
    effects_test::ImageComputeHarness harness(context_);
    harness.Run(BuildReflectionEnvironmentComputeShader(), {{Kind::StorageImage, &cube.Image(), {}}}, RecordBytes(state), 1,
                1, 6);
    const std::vector<float> texels = cube.Read();
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        EXPECT_NEAR(texels[i], 0.4f, 2e-3f) << i / 4;
        EXPECT_NEAR(texels[i + 1], 0.5f, 2e-3f) << i / 4;
        EXPECT_NEAR(texels[i + 2], 0.6f, 2e-3f) << i / 4;
    }
}

}  // namespace
}  // namespace Fast::Tavro
