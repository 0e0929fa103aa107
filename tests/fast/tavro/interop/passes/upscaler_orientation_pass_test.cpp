/*
 * Tests the pass that turns surface images upright for an upscaler and turns the upscaled result
 * back onto the surface. Plain tests check the pixel and motion mapping and the descriptor key;
 * GPU tests record the pass through the fixture and read its images back. A full turn goes through
 * BeginOutput, which provides the upright output, TurnInputs, an upscale that fills that output,
 * and TurnOutput. The remaining tests pin down refusals, how descriptor sets are cached and pools
 * replaced, and when the pass waits for recorded work. Upright images have the surface's width and
 * height exchanged.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

#include "fast/nri/device.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/upscaler_orientation_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

// Unequal sides, so an exchanged width and height shows up as a wrong index or extent. The upright
// picture is 4 wide and 6 high.
constexpr std::uint32_t kW = 6;  // surface extent
constexpr std::uint32_t kH = 4;
constexpr VkFormat kOrientationRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;

TEST(PicaSurfaceCoordinates, PixelsAndMotionTurnOntoTheUprightPicture) {
    struct Case {
        PicaSurfaceCoordinates coordinates;
        std::array<float, 2> motion;
    };
    // The second value is the flipped orientation. Surface motion (0.1, 0.2) becomes (0.2, -0.1)
    // unflipped and (-0.2, -0.1) flipped: the axes change places, and the flip affects only the
    // upright horizontal part.
    for (const Case& c : {Case{{0}, {0.2f, -0.1f}}, Case{{1}, {-0.2f, -0.1f}}}) {
        SCOPED_TRACE(static_cast<int>(c.coordinates.value));
        EXPECT_EQ(UprightMotionFromSurface({0.1f, 0.2f}, c.coordinates), c.motion);
        // Every surface pixel is shown by exactly one upright pixel, and back.
        std::vector<int> shown(kW * kH, 0);
        // Upright rows run to kW and columns to kH, the reverse of the surface. The bounds are
        // asserted fatally because the result indexes the counting vector.
        for (std::uint32_t y = 0; y < kW; ++y) {
            for (std::uint32_t x = 0; x < kH; ++x) {
                const auto s = SurfacePixelFromUpright({x, y}, kW, kH, c.coordinates);
                ASSERT_LT(s[0], kW);
                ASSERT_LT(s[1], kH);
                ++shown[s[1] * kW + s[0]];
                EXPECT_EQ(UprightPixelFromSurface(s, kW, kH, c.coordinates), (std::array<std::uint32_t, 2>{x, y}));
            }
        }
        for (int count : shown) EXPECT_EQ(count, 1);
    }
    // The upright picture's top left is the surface's right column, at its top unless flipped.
    EXPECT_EQ(SurfacePixelFromUpright({0, 0}, kW, kH, {0}), (std::array<std::uint32_t, 2>{kW - 1, 0}));
    EXPECT_EQ(SurfacePixelFromUpright({0, 0}, kW, kH, {1}), (std::array<std::uint32_t, 2>{kW - 1, kH - 1}));
}

TEST(UpscalerDescriptorKey, NamesEveryImageItsGenerationAndUse) {
    const std::vector<UpscalerDescriptorBinding> bindings = {{0x10, 3, false}, {0x20, 1, true}};
    // The key starts with the flag and then takes three words per binding: handle, generation and
    // use. Keeping the generation in it tells a handle that was wrapped anew from the earlier one.
    EXPECT_EQ(BuildUpscalerDescriptorKey(true, bindings),
              (std::vector<std::uint64_t>{1, 0x10, 3, 0, 0x20, 1, 1}));
    EXPECT_EQ(BuildUpscalerDescriptorKey(false, bindings)->front(), 0u);
    // No key exists for an empty list, a zero handle or a zero generation, so such bindings can
    // never match a cached set.
    EXPECT_FALSE(BuildUpscalerDescriptorKey(true, {}));
    EXPECT_FALSE(BuildUpscalerDescriptorKey(true, std::vector<UpscalerDescriptorBinding>{{0, 1, false}}));
    EXPECT_FALSE(BuildUpscalerDescriptorKey(true, std::vector<UpscalerDescriptorBinding>{{0x10, 0, false}}));
}

class UpscalerOrientationPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // Counts the waits the pass asks for; returning true reports the recorded work as
        // finished. The cache tests rely on this count to tell reuse from replacement.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // The pass is shut down while the images and the device it works with still exist; the
        // base fixture, which owns the device, comes last.
        pass.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // The reference points into the images vector and holds only until the next call, since adding
    // an element can move the others. Callers that make several images therefore copy the handle
    // out at once.
    tavro_test::VulkanTestImage& Image(std::uint32_t width, std::uint32_t height, VkFormat format, const void* texels,
                                       std::size_t size, VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT) {
        images.push_back(vulkan->CreateImage(width, height, format, usage));
        if (texels == nullptr) {
            // Covers the formats that are created without texels: 2 bytes for R16F, 4 for R32F and
            // 8 for RGBA16F, so 6 by 4 RGBA16F takes 192 bytes. A wider format has to come with
            // its texels and size.
            const std::size_t texel = format == VK_FORMAT_R16_SFLOAT ? 2 : format == VK_FORMAT_R32_SFLOAT ? 4 : 8;
            size = width * height * texel;  // zeros
        }
        vulkan->UploadSampledImage(images.back(), texels, size);
        return images.back();
    }

    // The caller's side of an output the pass writes: wrapped and moved between read and write.
    void MoveSurface(VkImage image, std::uint32_t width, std::uint32_t height, ResourceAccess from, ResourceAccess to) {
        // Wrapping comes first so that the context knows the image when the barrier names it. The
        // usage includes storage, which a turn onto this image needs. A fatal failure here ends
        // only this helper, and the caller carries on.
        ASSERT_TRUE(context->WrapTexture(image, kOrientationRgba16f, VK_IMAGE_TYPE_2D,
                                         VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, width, height, 1, 1,
                                         1));
        const ResourceTransition transition{reinterpret_cast<std::uint64_t>(image), {from, 0}, {to, 0}};
        ASSERT_TRUE(NriInteropAccess::CmdTextureBarrier(*context, 0, image, transition, 0, 0));
    }

    // Keeps the uploaded values beside the image handles, so a test can compare what it reads back
    // with the source.
    struct Surface {
        std::vector<std::uint16_t> color;  // RGBA16F bits
        std::vector<float> depth, motion, reactive;
        UpscalerOrientationPass::Inputs inputs;
    };

    Surface MakeSurface(std::uint32_t w, std::uint32_t h) {
        Surface s;
        for (std::uint32_t i = 0; i < w * h; ++i) {
            // Distinct half bit patterns, some of them subnormal or negative.
            for (std::uint32_t k = 0; k < 4; ++k) s.color.push_back(static_cast<std::uint16_t>(0x0101u * (i + 1) + 0x3001u * k));
            s.depth.push_back(0.01f * static_cast<float>(i));
            s.motion.insert(s.motion.end(), {0.001f * static_cast<float>(i), -0.002f * static_cast<float>(i), 0.0f,
                                             0.5f});
            s.reactive.push_back(static_cast<float>(i % 5) / 4.0f);
        }
        // Sizes are in bytes: 2 for each half float here, 4 for each float in the other guides.
        s.inputs.color = Image(w, h, kOrientationRgba16f, s.color.data(), s.color.size() * 2).image;
        s.inputs.colorFormat = kOrientationRgba16f;
        s.inputs.depth = Image(w, h, VK_FORMAT_R32_SFLOAT, s.depth.data(), s.depth.size() * 4).image;
        s.inputs.depthFormat = VK_FORMAT_R32_SFLOAT;
        s.inputs.motion =
            Image(w, h, VK_FORMAT_R32G32B32A32_SFLOAT, s.motion.data(), s.motion.size() * 4).image;
        s.inputs.motionFormat = VK_FORMAT_R32G32B32A32_SFLOAT;
        s.inputs.reactive = Image(w, h, VK_FORMAT_R32_SFLOAT, s.reactive.data(), s.reactive.size() * 4).image;
        s.inputs.reactiveFormat = VK_FORMAT_R32_SFLOAT;
        s.inputs.surfaceWidth = w;
        s.inputs.surfaceHeight = h;
        return s;
    }

    UpscalerOrientationPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

TEST(UpscalerOrientationPass, ConstructedAndAfterShutdownIsNotInitialized) {
    UpscalerOrientationPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "upscaler orientation is not initialized");
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    EffectPassBarrierExecution execution;
    // Without a successful Initialize even a sensible extent is refused.
    EXPECT_FALSE(pass.BeginOutput(0, 4, 4, execution));
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "upscaler orientation is not initialized");
}

TEST_F(UpscalerOrientationPassTest, TheResolvedProgramsValidate) {
    // Inputs and output are turned by separate shaders, and both must resolve to SPIR-V that
    // passes validation.
    for (const auto& [glsl, name] :
         {std::pair{BuildUpscalerUprightInputShader(), "tavro_upscaler_upright_inputs.comp"},
          std::pair{BuildUpscalerUprightOutputShader(), "tavro_upscaler_upright_output.comp"}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> words =
            context->shaderCompiler.Resolve(glsl, Fast::Renderer::SpirvStage::Compute, name, {});
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
}

TEST_F(UpscalerOrientationPassTest, APortraitSurfaceGivesLandscapeUprightImages) {
    // Motion and reactive arrive as 16-bit floats here, while MakeSurface uses 32-bit ones, so
    // both kinds of input format are covered.
    UpscalerOrientationPass::Inputs inputs;
    inputs.color = Image(240, 400, kOrientationRgba16f, nullptr, 0).image;
    inputs.colorFormat = kOrientationRgba16f;
    inputs.depth = Image(240, 400, VK_FORMAT_R32_SFLOAT, nullptr, 0).image;
    inputs.depthFormat = VK_FORMAT_R32_SFLOAT;
    inputs.motion = Image(240, 400, kOrientationRgba16f, nullptr, 0).image;
    inputs.motionFormat = kOrientationRgba16f;
    inputs.reactive = Image(240, 400, VK_FORMAT_R16_SFLOAT, nullptr, 0).image;
    inputs.reactiveFormat = VK_FORMAT_R16_SFLOAT;
    inputs.surfaceWidth = 240;
    inputs.surfaceHeight = 400;
    EffectPassBarrierExecution execution;
    bool ok = false;
    Submit([&](VkCommandBuffer) { ok = pass.TurnInputs(0, inputs, {0}, execution); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(pass.InputExtent(), (std::array<std::uint32_t, 2>{400, 240}));
    // The upright 400 by 240 extent in groups of 8 by 8 pixels gives 50 by 30. The eight
    // transitions are four images, each moved to storage and back.
    EXPECT_EQ(pass.LastDispatchGroups(), (std::array<std::uint32_t, 3>{50, 30, 1}));
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 8u);
    EXPECT_EQ(execution.EmittedPrivateTransitionCount(), 8u);
    EXPECT_TRUE(context->OwnsTexture(pass.ColorImage()));

    // An sRGB colour input records nothing.
    inputs.colorFormat = VK_FORMAT_R8G8B8A8_SRGB;
    Submit([&](VkCommandBuffer) { ok = pass.TurnInputs(0, inputs, {0}, execution); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(BarrierCommands(), 0u);
}

// Each upright image holds the surface pixel the mapping names, motion turned with it; an identity upscale
// turned back reproduces the surface colour bit for bit.
TEST_F(UpscalerOrientationPassTest, TurningInAndOutReproducesTheSurface) {
    Surface s = MakeSurface(kW, kH);
    for (const PicaSurfaceCoordinates coordinates : {PicaSurfaceCoordinates{0}, PicaSurfaceCoordinates{1}}) {
        SCOPED_TRACE(static_cast<int>(coordinates.value));
        tavro_test::VulkanTestImage& out =
            Image(kW, kH, kOrientationRgba16f, nullptr, 0, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
        EffectPassBarrierExecution execution;
        bool ok = false;
        Submit([&](VkCommandBuffer commandBuffer) {
            // Both calls precede the copy: BeginOutput provides its destination and TurnInputs
            // fills its source. They leave the colour image readable by shaders and the output in
            // storage access, which is where the moves below start from.
            ASSERT_TRUE(pass.BeginOutput(0, kW, kH, execution));
            ASSERT_TRUE(pass.TurnInputs(0, s.inputs, coordinates, execution));
            // The identity upscale: the upright colour copied to the upright output.
            MoveSurface(pass.ColorImage(), kH, kW, ResourceAccess::ShaderRead, ResourceAccess::CopySource);
            MoveSurface(pass.OutputImage(), kH, kW, ResourceAccess::ComputeStorage, ResourceAccess::CopyDestination);
            VkImageCopy region{};
            region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.dstSubresource = region.srcSubresource;
            // The copy covers the whole upright image, so the extent is kH wide and kW high.
            region.extent = {kH, kW, 1};
            vkCmdCopyImage(commandBuffer, pass.ColorImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pass.OutputImage(),
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            // Both images go back to the access the pass left them in, since the pass did not
            // record the moves made for the copy. The output must be in storage access again
            // before TurnOutput uses it.
            MoveSurface(pass.ColorImage(), kH, kW, ResourceAccess::CopySource, ResourceAccess::ShaderRead);
            MoveSurface(pass.OutputImage(), kH, kW, ResourceAccess::CopyDestination, ResourceAccess::ComputeStorage);
            // The target belongs to the caller, so the test makes it writable before the turn and
            // readable after it, which the readback's layout requires.
            MoveSurface(out.image, kW, kH, ResourceAccess::ShaderRead, ResourceAccess::ComputeStorage);
            ok = pass.TurnOutput(0, out.image, kW, kH, coordinates, execution);
            MoveSurface(out.image, kW, kH, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead);
        });
        ASSERT_TRUE(ok);
        // The upright 4 by 6 extent and the 6 by 4 surface each fit in one 8 by 8 group, so
        // partial groups are rounded up.
        EXPECT_EQ(pass.LastDispatchGroups(), (std::array<std::uint32_t, 3>{1, 1, 1}));

        const std::vector<std::uint8_t> bytes = vulkan->ReadImage(out, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 8);
        ASSERT_EQ(bytes.size(), s.color.size() * 2);
        // Compared as bytes, so even a changed sign of zero or a flushed subnormal would fail.
        EXPECT_EQ(std::memcmp(bytes.data(), s.color.data(), bytes.size()), 0);

        const std::vector<float> depth =
            passes_test::ReadFloats(*vulkan, pass.DepthImage(), VK_FORMAT_R32_SFLOAT, kH, kW, 1, false);
        const std::vector<float> motion =
            passes_test::ReadFloats(*vulkan, pass.MotionImage(), kOrientationRgba16f, kH, kW, 4, true);
        const std::vector<float> reactive =
            passes_test::ReadFloats(*vulkan, pass.ReactiveImage(), VK_FORMAT_R16_SFLOAT, kH, kW, 1, true);
        for (std::uint32_t y = 0; y < kW; ++y) {
            for (std::uint32_t x = 0; x < kH; ++x) {
                SCOPED_TRACE(::testing::Message() << "upright " << x << ", " << y);
                const auto p = SurfacePixelFromUpright({x, y}, kW, kH, coordinates);
                // The two indices use different row lengths, kW for the surface and kH for the
                // upright image. Unflipped, upright (0, 0) has u = 0 and reads surface (5, 0), so
                // i = 5.
                const std::uint32_t i = p[1] * kW + p[0];
                const std::uint32_t u = y * kH + x;
                // Depth is exact because it stays in 32-bit floats; the other guides are rounded
                // to 16-bit floats and get a tolerance.
                EXPECT_EQ(depth[u], s.depth[i]);
                EXPECT_NEAR(reactive[u], s.reactive[i], 1e-3f);
                const auto turned = UprightMotionFromSurface({s.motion[4 * i], s.motion[4 * i + 1]}, coordinates);
                EXPECT_NEAR(motion[4 * u], turned[0], 1e-4f);
                EXPECT_NEAR(motion[4 * u + 1], turned[1], 1e-4f);
                // The fourth motion channel is no part of the vector and must come through the
                // turn unchanged; 0.5 is exact in a half float.
                EXPECT_EQ(motion[4 * u + 3], 0.5f);
            }
        }
    }
}

TEST_F(UpscalerOrientationPassTest, TurnOutputNeedsTheTransposedOutput) {
    tavro_test::VulkanTestImage& out =
        Image(kW, kH, kOrientationRgba16f, nullptr, 0, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    EffectPassBarrierExecution execution;
    bool ok = true;
    // No BeginOutput has run on this pass, so there is no upright output to turn back.
    Submit([&](VkCommandBuffer) { ok = pass.TurnOutput(0, out.image, kW, kH, {0}, execution); });
    EXPECT_FALSE(ok);
    Submit([&](VkCommandBuffer) {
        ASSERT_TRUE(pass.BeginOutput(0, kW, kH, execution));
        // BeginOutput for a 6 by 4 surface made a 4 by 6 upright output. Asking for a 4 by 6
        // surface would need a 6 by 4 one, so the turn is refused and the existing output keeps
        // its extent.
        ok = pass.TurnOutput(0, out.image, kH, kW, {0}, execution);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(pass.OutputExtent(), (std::array<std::uint32_t, 2>{kH, kW}));
}

TEST_F(UpscalerOrientationPassTest, ANinthKeyWaitsOnceAndARewrappedImageGetsANewSet) {
    EffectPassBarrierExecution execution;
    std::vector<VkImage> outs;
    for (int i = 0; i < 9; ++i) {
        outs.push_back(
            Image(kW, kH, kOrientationRgba16f, nullptr, 0, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT)
                .image);
    }
    // One complete turn onto a given image. The extent passed to BeginOutput stays the same
    // throughout, so the target image is what varies the descriptor key.
    const auto turn = [&](VkImage out) {
        bool ok = false;
        Submit([&](VkCommandBuffer) {
            ASSERT_TRUE(pass.BeginOutput(0, kW, kH, execution));
            MoveSurface(out, kW, kH, ResourceAccess::ShaderRead, ResourceAccess::ComputeStorage);
            ok = pass.TurnOutput(0, out, kW, kH, {0}, execution);
            MoveSurface(out, kW, kH, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead);
        });
        return ok;
    };
    // Eight different targets fill the first pool without a wait; turning onto the first again
    // finds its set and builds none.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(turn(outs[i]));
    ASSERT_TRUE(turn(outs[0]));  // cached
    EXPECT_EQ(pass.SetsBuilt(), 8u);
    EXPECT_EQ(pass.PoolsCreated(), 1u);
    EXPECT_EQ(waits, 0);
    // The ninth key finds the pool full: the pass waits once for recorded work and goes on with a
    // second pool.
    ASSERT_TRUE(turn(outs[8]));
    EXPECT_EQ(pass.SetsBuilt(), 9u);
    EXPECT_EQ(pass.PoolsCreated(), 2u);
    EXPECT_EQ(waits, 1);

    // Dropped by the context and wrapped again: the same handle with a new generation.
    context->ForgetTexture(outs[8]);
    // The move inside the turn wraps the image again. Its new generation makes a new key, so a
    // tenth set is built, but the second pool has room and no wait is needed.
    ASSERT_TRUE(turn(outs[8]));
    EXPECT_EQ(pass.SetsBuilt(), 10u);
    EXPECT_EQ(waits, 1);

    // A new output extent replaces the pool that holds sets: recorded work is waited for first.
    Submit([&](VkCommandBuffer) { ASSERT_TRUE(pass.BeginOutput(0, kW * 2, kH, execution)); });
    EXPECT_EQ(waits, 2);
}

// A set whose storage view cannot be made is not taken from the pool: failures, however many, leave the
// pool's sets to the turns that work.
TEST_F(UpscalerOrientationPassTest, ATurnWhoseViewFailsTakesNoSet) {
    EffectPassBarrierExecution execution;
    // Wrapped for sampling only first, so the pass's storage view of it is refused.
    const VkImage sampledOnly =
        Image(kW, kH, kOrientationRgba16f, nullptr, 0, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT).image;
    ASSERT_TRUE(context->WrapTexture(sampledOnly, kOrientationRgba16f, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                     kW, kH, 1, 1, 1));
    const VkImage out =
        Image(kW, kH, kOrientationRgba16f, nullptr, 0, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT).image;
    // The device's own counter is compared as well, since SetsBuilt alone would not show a set
    // that was allocated and then dropped.
    const std::uint64_t allocations = NriInteropAccess::Device(*context)->descriptorSetAllocations;
    // Twelve failures exceed the eight sets a pool serves, so a set lost on each one would exhaust
    // it. MoveSurface is not used on this image because it would wrap it with storage usage.
    for (int frame = 0; frame < 12; ++frame) {
        bool ok = true;
        Submit([&](VkCommandBuffer) {
            ASSERT_TRUE(pass.BeginOutput(0, kW, kH, execution));
            ok = pass.TurnOutput(0, sampledOnly, kW, kH, {0}, execution);
        });
        ASSERT_FALSE(ok) << frame;
    }
    EXPECT_EQ(NriInteropAccess::Device(*context)->descriptorSetAllocations, allocations);
    EXPECT_EQ(pass.SetsBuilt(), 0u);

    bool ok = false;
    Submit([&](VkCommandBuffer) {
        ASSERT_TRUE(pass.BeginOutput(0, kW, kH, execution));
        MoveSurface(out, kW, kH, ResourceAccess::ShaderRead, ResourceAccess::ComputeStorage);
        ok = pass.TurnOutput(0, out, kW, kH, {0}, execution);
        MoveSurface(out, kW, kH, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead);
    });
    EXPECT_TRUE(ok) << "the pool still has its sets";
    // One set, one pool and no wait: the earlier failures left nothing that had to be replaced.
    EXPECT_EQ(pass.SetsBuilt(), 1u);
    EXPECT_EQ(pass.PoolsCreated(), 1u);
    EXPECT_EQ(waits, 0);
}

}  // namespace
