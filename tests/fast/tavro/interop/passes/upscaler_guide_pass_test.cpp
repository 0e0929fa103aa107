/*
 * Runs the compute pass that resamples depth, motion and reactive guides to a chosen extent and
 * compares its images with a Python reference script. The fixture uploads synthetic guides, calls
 * Execute while a command buffer is being recorded, and counts through a callback how often the
 * pass waits for recorded work. The tests cover refusal without initialisation, validity of the
 * resolved shader, agreement with the model at three scale ratios, and which changes make the pass
 * rebuild its resources.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/upscaler_guide_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kOut = 8;

// Guide texels in row order: one float per texel for depth and reactive, four for motion.
struct Source {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> depth, motion, reactive;
};

// Depths and reactive values that vary irregularly, so each footprint has one nearest and one largest texel;
// every third texel is disoccluded.
Source MakeSource(std::uint32_t width, std::uint32_t height) {
    Source s{width, height, {}, {}, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // Depth stays within 0.1 to 0.9: texel 0 gives 11 and so 0.188, texel 1 gives 48 and so
        // 0.484. As 101 is prime, a value repeats only 101 texels later, so no small footprint
        // holds a tie for the nearest depth.
        s.depth.push_back(0.1f + 0.8f * static_cast<float>((i * 37 + 11) % 101) / 100.0f);
        s.reactive.push_back(static_cast<float>((i * 53 + 7) % 17) / 16.0f);
        s.motion.insert(s.motion.end(), {0.001f * static_cast<float>(i % 23), -0.002f * static_cast<float>(i % 7),
                                         i % 3 == 0 ? 1.0f : 0.0f, 0.25f});
    }
    return s;
}

class UpscalerGuidePassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // Stands in for the wait on work already recorded; returning true reports that wait as
        // done. It is set before the pass is initialised, so that no wait goes uncounted.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // The pass goes first because it works on these images, and the base fixture last because
        // destroying them still needs its Vulkan device. GoogleTest calls TearDown even after a
        // fatal failure in SetUp, so Shutdown also has to cope with a pass that was never
        // initialised.
        pass.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    VkImage Image(std::uint32_t width, std::uint32_t height, VkFormat format, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(width, height, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
        // Kept until TearDown, so the returned handle stays valid for later runs and two uploads
        // in one test never share a handle.
        images.push_back(image);
        return image.image;
    }

    UpscalerGuidePass::Guides Upload(const Source& s) {
        UpscalerGuidePass::Guides g;
        g.depth = Image(s.width, s.height, VK_FORMAT_R32_SFLOAT, s.depth);
        g.depthFormat = VK_FORMAT_R32_SFLOAT;
        g.motion = Image(s.width, s.height, VK_FORMAT_R32G32B32A32_SFLOAT, s.motion);
        g.motionFormat = VK_FORMAT_R32G32B32A32_SFLOAT;
        g.reactive = Image(s.width, s.height, VK_FORMAT_R32_SFLOAT, s.reactive);
        g.reactiveFormat = VK_FORMAT_R32_SFLOAT;
        g.sourceWidth = s.width;
        g.sourceHeight = s.height;
        return g;
    }

    bool Run(const UpscalerGuidePass::Guides& guides, std::array<float, 2> correction) {
        bool ok = false;
        // Execute records into the command buffer that Submit has open, so its result is carried
        // out through the captured variable.
        Submit([&](VkCommandBuffer) { ok = pass.Execute(0, guides, kOut, kOut, correction); });
        return ok;
    }

    UpscalerGuidePass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

TEST(UpscalerGuidePass, ConstructedAndAfterShutdownIsNotInitialized) {
    UpscalerGuidePass pass;
    EXPECT_EQ(pass.UnavailableReason(), "upscaler guide resampling is not initialized");
    EXPECT_FALSE(pass.Execute(0, UpscalerGuidePass::Guides{}, 4, 4, {0.0f, 0.0f}));
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    // The context was never set up, so its own reason replaces the pass's text until Shutdown
    // brings that text back.
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "upscaler guide resampling is not initialized");
    EXPECT_EQ(pass.DepthImage(), nullptr);
}

TEST_F(UpscalerGuidePassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words = context->shaderCompiler.Resolve(
        BuildUpscalerGuideResampleShader(), Fast::Renderer::SpirvStage::Compute, "tavro_upscaler_guides.comp", {});
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
}

// Equal, twice and eight times (on one axis) the output extent, against the model.
TEST_F(UpscalerGuidePassTest, ResamplesLikeTheModel) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
    };
    // The footprints of one output pixel are 1 by 1, 2 by 2 and 8 by 1 source texels; the last
    // shows that the two axes are scaled independently.
    const std::vector<Case> cases = {{"equal", 8, 8}, {"twice", 16, 16}, {"eight times across", 64, 8}};
    const std::array<float, 2> correction = {0.0625f, -0.03125f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Source source = MakeSource(c.width, c.height);
        ASSERT_TRUE(Run(Upload(source), correction)) << pass.UnavailableReason();
        const std::vector<float> depth =
            passes_test::ReadFloats(*vulkan, pass.DepthImage(), VK_FORMAT_R32_SFLOAT, kOut, kOut, 1, false);
        const std::vector<float> motion =
            passes_test::ReadFloats(*vulkan, pass.MotionImage(), VK_FORMAT_R16G16B16A16_SFLOAT, kOut, kOut, 4, true);
        const std::vector<float> reactive =
            passes_test::ReadFloats(*vulkan, pass.ReactiveImage(), VK_FORMAT_R16_SFLOAT, kOut, kOut, 1, true);

        nlohmann::json input;
        // The script takes a list of guide sets; one is sent, so its answer is element 0.
        input["guides"] = {{{"width", kOut},
                            {"height", kOut},
                            {"source_width", c.width},
                            {"source_height", c.height},
                            {"depth", source.depth},
                            {"motion", source.motion},
                            {"reactive", source.reactive},
                            {"correction", correction}}};
        const nlohmann::json model = effects_test::RunReferenceScript("temporal_reference.py", input)["guides"][0];
        // Counts pixels whose third motion channel is below 0.5. The source sets that channel to 1
        // on every third texel, 22 of 64 in the 8 by 8 case, and the bounds after the loop demand
        // both kinds, so agreement with the model cannot rest on one kind alone.
        int corrected = 0;
        for (std::uint32_t i = 0; i < kOut * kOut; ++i) {
            SCOPED_TRACE(::testing::Message() << "pixel " << i);
            // Depth is compared exactly because it stays in 32-bit floats from source to output.
            // Reactive and motion are written as 16-bit floats, whose steps just below 1 are about
            // 0.0005, hence the tolerances.
            ASSERT_EQ(depth[i], model["depth"][i].get<float>());
            ASSERT_NEAR(reactive[i], model["reactive"][i].get<float>(), 1e-3f);
            for (int k = 0; k < 4; ++k) {
                ASSERT_NEAR(motion[4 * i + k], model["motion"][4 * i + k].get<float>(), 2e-4f);
            }
            corrected += motion[4 * i + 2] < 0.5f;
        }
        EXPECT_GT(corrected, 0);
        EXPECT_LT(corrected, static_cast<int>(kOut * kOut));
    }
    // Three outputs, each moved to storage for writing and back for reading, make six. The graph
    // count is zero as these barriers are the pass's own.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 6u);
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
}

TEST_F(UpscalerGuidePassTest, RebuildsOnlyForNewGuidesOrExtent) {
    const UpscalerGuidePass::Guides guides = Upload(MakeSource(16, 16));
    ASSERT_TRUE(Run(guides, {0.0f, 0.0f}));
    EXPECT_EQ(pass.Rebuilds(), 1u);
    // The correction changes from run to run, so a new value must not cost a rebuild.
    ASSERT_TRUE(Run(guides, {0.5f, 0.0f}));
    EXPECT_EQ(pass.Rebuilds(), 1u);
    EXPECT_EQ(waits, 0);
    // The outputs are shader-readable already; writing them again transitions each once each way.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 6u);

    UpscalerGuidePass::Guides other = guides;
    // One replaced handle out of three is enough to rebuild. The pass has recorded work by now, so
    // it waits once, whereas the first build had nothing to wait for.
    other.reactive = Upload(MakeSource(16, 16)).reactive;
    ASSERT_TRUE(Run(other, {0.0f, 0.0f}));
    EXPECT_EQ(pass.Rebuilds(), 2u);
    EXPECT_EQ(waits, 1);
    UpscalerGuidePass::Guides refused = other;
    refused.motion = nullptr;
    struct Case {
        const char* what;
        UpscalerGuidePass::Guides guides;
    };
    UpscalerGuidePass::Guides noExtent = other;
    noExtent.sourceHeight = 0;
    for (const Case& c : std::vector<Case>{{"no motion", refused}, {"no source extent", noExtent}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(c.guides, {0.0f, 0.0f}));
        EXPECT_EQ(pass.Rebuilds(), 2u);
        EXPECT_EQ(BarrierCommands(), 0u);
        // An empty reason shows that refused guides fail that call alone and leave the pass
        // usable.
        EXPECT_EQ(pass.UnavailableReason(), "");
    }
    bool ok = true;
    // A zero output width is refused without a rebuild; the count reaches 3 only through the
    // halved height that follows.
    Submit([&](VkCommandBuffer) { ok = pass.Execute(0, other, 0, kOut, {0.0f, 0.0f}); });
    EXPECT_FALSE(ok);
    Submit([&](VkCommandBuffer) { ok = pass.Execute(0, other, kOut, kOut / 2, {0.0f, 0.0f}); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(pass.Rebuilds(), 3u);
}

}  // namespace
