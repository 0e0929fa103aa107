/*
 * Runs the temporal anti-aliasing pass on a real device, comparing its pixels with a reference
 * model and checking when it may read its history. The pass alternates between two images by the
 * parity of the frame number: the one written in this frame is the output, and the other is the
 * history if it holds the frame before. The order and numbering of the runs are therefore part of
 * each test. Frame bundles the arguments of one Execute, Run submits it, and ReadOutput turns the
 * half-float result into floats for the comparison.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/effects/temporal/temporal_aa_shader.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/temporal_aa_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kSize = 8;
constexpr VkFormat kTaaRgba32f = VK_FORMAT_R32G32B32A32_SFLOAT;

// Describes the pass's single managed output, with one transition into the write state and one to
// ShaderRead. ReadOutput relies on that final state when it names the layout of the image.
EffectPassBarrierPlan TaaBarrierPlan(ResourceAccess write = ResourceAccess::ComputeStorage) {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::TemporalAaOutput, write, ResourceAccess::ShaderRead, true,
                       ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

// A colour with hard edges (a bright square on a dark ramp) so that most pixels take history.
std::vector<float> EdgeColour(float shift) {
    std::vector<float> texels(kSize * kSize * 4);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            float* t = &texels[4 * (y * kSize + x)];
            // The square covers columns 2 to 5 and rows 3 to 6, 16 of the 64 pixels. Outside it,
            // base rises from 0.05 in column 0 to 0.19 in column 7.
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            const float base = inside ? 0.9f : 0.05f + 0.02f * static_cast<float>(x);
            // The shift reaches red everywhere inside the square and on the ramp, but blue only
            // inside the square. Two calls with different shifts thus give frames whose colours
            // differ by unequal amounts per channel.
            t[0] = base + shift;
            t[1] = inside ? 0.7f : base * 0.5f;
            t[2] = inside ? 0.2f + shift : 0.3f;
            // Alpha depends on the row alone, from 0.5 to 0.9375 in steps of 1/16, which half
            // floats hold exactly.
            t[3] = 0.5f + 0.0625f * static_cast<float>(y);
        }
    }
    return texels;
}

// Per pixel: a whole-texel shift, a half-texel shift, off-screen, disoccluded, fully reactive, zero.
std::vector<float> MixedMotion() {
    // The first two channels are a motion in fractions of the image, so 1 / kSize is one texel.
    // The last two carry disocclusion and reactivity. As 8 is not a multiple of 6, the cases move
    // from row to row: row 0 starts with case 0 and row 1 with case 2.
    std::vector<float> texels(kSize * kSize * 4, 0.0f);
    for (std::uint32_t i = 0; i < kSize * kSize; ++i) {
        float* t = &texels[4 * i];
        switch (i % 6) {
            case 0: t[0] = 1.0f / kSize; break;
            case 1: t[1] = -0.5f / kSize; break;
            // A full image width leaves the screen from every column, so no pixel of this case can
            // find its history.
            case 2: t[0] = -1.0f; break;
            case 3: t[2] = 1.0f; break;
            case 4: t[3] = 1.0f; break;
            default: break;
        }
    }
    return texels;
}

// The pass is initialized but not configured in SetUp, so that each test picks its extent and can
// also run the pass before Configure. waits counts the calls of the recorded-work boundary.
class TemporalAaPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // The pass and the test images are released while the base fixture still holds the device;
        // its TearDown has to come last.
        pass.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // texels must hold width * height * 4 floats, since the upload size is taken from the vector.
    // The fixture keeps the image and destroys it in TearDown.
    VkImage Image(const std::vector<float>& texels, std::uint32_t width = kSize, std::uint32_t height = kSize) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(width, height, kTaaRgba32f, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
        images.push_back(image);
        return image.image;
    }

    // Tests fill this by position, so the order of the fields matters: {1, nullptr, motion} sets
    // number, color and motion and leaves the rest at the defaults. A new field belongs at the
    // end.
    struct Frame {
        std::uint64_t number = 0;
        VkImage color = nullptr;
        VkImage motion = nullptr;
        bool historyAllowed = true;
        float weight = 0.9f;
        float expansion = 0.05f;
        float sharpness = 0.1f;
        SceneColorEncoding encoding = SceneColorEncoding::Linear;
        std::uint32_t motionWidth = kSize;
        std::uint32_t motionHeight = kSize;
        std::array<float, 2> correction{};
    };

    bool Run(const Frame& f, const EffectPassBarrierPlan& plan = TaaBarrierPlan()) {
        // Starts as false and is written through the reference capture, so a submission that does
        // not reach Execute reports failure.
        bool ok = false;
        Submit([&](VkCommandBuffer commandBuffer) {
            ok = pass.Execute(commandBuffer, 0, f.number, f.color, kTaaRgba32f, f.motion, kTaaRgba32f, f.motionWidth,
                              f.motionHeight, f.historyAllowed, f.weight, f.expansion, f.sharpness, f.encoding, plan,
                              f.correction);
        });
        return ok;
    }

    std::vector<float> ReadOutput() {
        // Only a description of the image, which the pass owns; it is not added to images, or
        // TearDown would destroy it a second time. Extent and handle come from the pass, so the
        // result is that of the latest execution at the configured size.
        tavro_test::VulkanTestImage image;
        image.image = pass.OutputImage();
        image.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        image.width = pass.Width();
        image.height = pass.Height();
        // Eight bytes per pixel are four half floats, so 8 by 8 pixels give 512 bytes and 256
        // values.
        const std::vector<std::uint8_t> bytes = vulkan->ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 8);
        std::vector<float> values(bytes.size() / 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::uint16_t h = 0;
            std::memcpy(&h, bytes.data() + 2 * i, 2);
            values[i] = passes_test::HalfToFloat(h);
        }
        return values;
    }

    TemporalAaPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

// Packs one model evaluation under the keys the script reads. The arrays must be kSize by kSize,
// and history has to be given even when historyValid is false.
nlohmann::json ModelCase(const std::vector<float>& current, const std::vector<float>& history,
                         const std::vector<float>& motion, float weight, float expansion, float sharpness,
                         bool historyValid, const std::array<float, 2>& correction = {}) {
    return {{"width", kSize},         {"height", kSize},         {"current", current},
            {"history", history},     {"motion", motion},        {"weight", weight},
            {"expansion", expansion}, {"sharpness", sharpness},  {"history_valid", historyValid},
            {"correction", {correction[0], correction[1]}}};
}

// The sizes are compared first because the loop indexes both sides. The tolerance is absolute up
// to magnitude 1 and relative above it: 0.004 for 0.9, but 0.008 for 2.0. A failed ASSERT leaves
// just this function, so the caller goes on with its next comparison.
void ExpectNearModel(const std::vector<float>& actual, const nlohmann::json& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const float e = expected[i].get<float>();
        // RGBA16F output, bilinear weights of limited precision.
        ASSERT_NEAR(actual[i], e, 4e-3f * std::max(1.0f, std::fabs(e))) << "pixel " << i / 4 << " channel " << i % 4;
    }
}

// Needs no device. A failed Initialize hands on the context's reason, ResetHistory may be called
// on a pass that was not initialized, and Shutdown restores the initial reason.
TEST(TemporalAaPass, ConstructedAndAfterShutdownIsNotInitialized) {
    TemporalAaPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "TAA pass is not initialized");
    EXPECT_FALSE(pass.Configure(64, 64));
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.ResetHistory();
    EXPECT_FALSE(pass.HistoryUsedLastExecute());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "TAA pass is not initialized");
    EXPECT_EQ(pass.OutputImage(), nullptr);
}

TEST_F(TemporalAaPassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words = context->shaderCompiler.Resolve(
        BuildTemporalAaComputeShader(), Fast::Renderer::SpirvStage::Compute, "tavro_temporal_aa.comp", {});
    // An empty result means there is no program, so the test stops before handing it to the
    // validator.
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
}

// Two frames through the pass against the double-precision model: the first without history, the
// second reprojecting the first's output with parameters outside their ranges.
TEST_F(TemporalAaPassTest, ResolvesLikeTheModelWithAndWithoutHistory) {
    ASSERT_TRUE(pass.Configure(kSize, kSize));
    EXPECT_TRUE(pass.HistoryOwnedByNri());
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    const std::vector<float> first = EdgeColour(0.0f);
    const std::vector<float> second = EdgeColour(0.08f);
    const std::vector<float> motion = MixedMotion();
    const VkImage firstImage = Image(first);
    const VkImage secondImage = Image(second);
    const VkImage motionImage = Image(motion);

    struct Case {
        const char* what;
        float weight, expansion, sharpness;
        std::array<float, 2> correction{};
    };
    // The raw values go to the pass and to the model alike, so the out-of-range rows match only if
    // both limit them in the same way.
    const std::vector<Case> cases = {
        {"enhanced preset", 0.9f, 0.05f, 0.1f},
        {"weight above 0.98, negative expansion, sharpness above 1", 1.5f, -1.0f, 2.0f},
        {"negative weight and sharpness", -0.5f, 0.5f, -1.0f},
        // The jitter difference taken out of the motion moves where the history is read.
        {"a jitter correction", 0.9f, 0.05f, 0.1f, {0.5f / kSize, -0.25f / kSize}},
    };
    // Each case takes two consecutive numbers, 10 and 11, then 12 and 13, because the second frame
    // finds history only directly after the first.
    std::uint64_t number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed because the numbering runs on: frame 12 follows frame 11 of the case before and
        // would otherwise blend with its output.
        pass.ResetHistory();
        Frame frame{number, firstImage, motionImage, true, c.weight, c.expansion, c.sharpness};
        frame.correction = c.correction;
        ASSERT_TRUE(Run(frame)) << pass.UnavailableReason();
        EXPECT_FALSE(pass.HistoryUsedLastExecute());
        // The pass's own first result becomes the model's history, so rounding in the first frame
        // does not count as an error of the second.
        const std::vector<float> history = ReadOutput();
        frame.number = ++number;
        frame.color = secondImage;
        ASSERT_TRUE(Run(frame)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.HistoryUsedLastExecute());
        const std::vector<float> resolved = ReadOutput();
        ++number;

        nlohmann::json input;
        // Without valid history the first image merely fills the history field. The correction is
        // left out as well, though the frame carries it, since it affects only where the history
        // is read.
        input["taa"] = {ModelCase(first, first, motion, c.weight, c.expansion, c.sharpness, false),
                        ModelCase(second, history, motion, c.weight, c.expansion, c.sharpness, true, c.correction)};
        const nlohmann::json model = effects_test::RunReferenceScript("temporal_reference.py", input);
        ASSERT_EQ(model["taa"].size(), 2u);
        {
            SCOPED_TRACE("first frame");
            ExpectNearModel(history, model["taa"][0]);
        }
        {
            SCOPED_TRACE("second frame");
            ExpectNearModel(resolved, model["taa"][1]);
        }
    }
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Linear);
}

// Which image each frame writes and whether it reads the other.
TEST_F(TemporalAaPassTest, HistoryComesOnlyFromTheFrameBefore) {
    ASSERT_TRUE(pass.Configure(kSize, kSize));
    const VkImage color = Image(EdgeColour(0.0f));
    const VkImage motion = Image(std::vector<float>(kSize * kSize * 4, 0.0f));
    Frame frame{4, color, motion};

    ASSERT_TRUE(Run(frame));
    EXPECT_FALSE(pass.HistoryUsedLastExecute());
    // Frame 4 writes this image and frame 5 the other. Both handles are kept to check the parity
    // rule in the steps below.
    VkImage_T* even = pass.OutputImage();
    frame.number = 5;
    ASSERT_TRUE(Run(frame));
    EXPECT_TRUE(pass.HistoryUsedLastExecute());
    VkImage_T* odd = pass.OutputImage();
    EXPECT_NE(even, odd);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 0u);  // already shader-readable

    // One frame number twice writes the same image and reads the other.
    ASSERT_TRUE(Run(frame));
    // The repeat of frame 5 still finds frame 4 in the other image, so a second execution with the
    // same number keeps its history.
    EXPECT_EQ(pass.OutputImage(), odd);
    EXPECT_TRUE(pass.HistoryUsedLastExecute());

    struct Step {
        const char* what;
        std::uint64_t number;
        bool allowed;
        bool reset;
        bool used;
    };
    // The rows build on each other and must stay in this order. Frame 8 writes the same image as
    // frame 6, so the other one still holds frame 5 and not 7, and there is no history. Frame 10
    // is denied history but still stores its result, so frame 11 can use it; the same holds for
    // frame 13 after the reset.
    const std::vector<Step> steps = {
        {"frame 6 follows 5", 6, true, false, true},
        {"frame 8 skips 7", 8, true, false, false},
        {"frame 9 follows 8", 9, true, false, true},
        {"history not allowed", 10, false, false, false},
        {"frame 11 after a frame without history", 11, true, false, true},
        {"after a reset", 12, true, true, false},
        {"frame 13 after the reset frame", 13, true, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.reset) pass.ResetHistory();
        frame.number = s.number;
        frame.historyAllowed = s.allowed;
        ASSERT_TRUE(Run(frame));
        EXPECT_EQ(pass.HistoryUsedLastExecute(), s.used);
        EXPECT_EQ(pass.OutputImage(), (s.number & 1u) != 0 ? odd : even);
    }
}

TEST_F(TemporalAaPassTest, RefusalsRecordNothingAndKeepTheHistory) {
    const VkImage color = Image(EdgeColour(0.0f));
    const VkImage motion = Image(std::vector<float>(kSize * kSize * 4, 0.0f));
    EXPECT_FALSE(Run({0, color, motion}));  // not configured
    // An extent with a zero side is refused, and the valid Configure after it still succeeds.
    EXPECT_FALSE(pass.Configure(0, kSize));
    ASSERT_TRUE(pass.Configure(kSize, kSize));
    ASSERT_TRUE(Run({0, color, motion}));
    // The image written by frame 0. An accepted frame 1 would switch to the other image, so an
    // unchanged OutputImage shows that a refusal did not advance the pass.
    VkImage_T* written = pass.OutputImage();

    EffectPassBarrierPlan withoutEntry = TaaBarrierPlan();
    // A valid plan with one output for another resource, so the pass finds no entry for its own
    // output.
    withoutEntry.outputs[0].resource = EffectResource::MotionVectors;
    EffectPassBarrierPlan invalid = TaaBarrierPlan();
    invalid.valid = false;
    struct Case {
        const char* what;
        Frame frame;
        EffectPassBarrierPlan plan;
    };
    Frame noEncoding{1, color, motion};
    noEncoding.encoding = SceneColorEncoding{};
    Frame noMotionExtent{1, color, motion};
    noMotionExtent.motionWidth = 0;
    const std::vector<Case> cases = {
        {"no colour", {1, nullptr, motion}, TaaBarrierPlan()},
        {"no motion", {1, color, nullptr}, TaaBarrierPlan()},
        {"encoding 0", noEncoding, TaaBarrierPlan()},
        {"motion extent 0", noMotionExtent, TaaBarrierPlan()},
        {"no TAA entry", {1, color, motion}, withoutEntry},
        {"invalid plan", {1, color, motion}, invalid},
        {"undefined write state", {1, color, motion}, TaaBarrierPlan(ResourceAccess::Undefined)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(c.frame, c.plan));
        EXPECT_EQ(BarrierCommands(), 0u);
        EXPECT_EQ(pass.UnavailableReason(), "");
        EXPECT_EQ(pass.OutputImage(), written);
    }
    // The history of frame 0 is still there for frame 1.
    ASSERT_TRUE(Run({1, color, motion}));
    // Frame 1 still follows frame 0 directly: the refused attempts, which also carried number 1,
    // neither replaced the stored frame nor cleared it.
    EXPECT_TRUE(pass.HistoryUsedLastExecute());
}

TEST_F(TemporalAaPassTest, OnlyANewExtentDropsTheHistory) {
    ASSERT_TRUE(pass.Configure(kSize, kSize));
    const VkImage color = Image(EdgeColour(0.0f));
    const VkImage motion = Image(std::vector<float>(kSize * kSize * 4, 0.0f));
    ASSERT_TRUE(Run({0, color, motion}));
    // Configuring the same extent again changes nothing: no wait, and frame 1 still reads frame 0.
    ASSERT_TRUE(pass.Configure(kSize, kSize));
    EXPECT_EQ(waits, 0);
    ASSERT_TRUE(Run({1, color, motion}));
    EXPECT_TRUE(pass.HistoryUsedLastExecute());

    ASSERT_TRUE(pass.Configure(kSize, kSize / 2));
    // The old images may still be in use by recorded work, so replacing them takes one wait. No
    // output is offered until the next Execute has written one.
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pass.OutputImage(), nullptr);
    EXPECT_EQ(pass.Height(), kSize / 2);
    // The colour is read at the configured extent; the motion image keeps its own.
    const VkImage half = Image(std::vector<float>(kSize * kSize * 2, 0.25f), kSize, kSize / 2);
    // Number 2 follows 1, so the missing history can only come from the new extent. Frame 3 then
    // shows that history builds up again at that size.
    ASSERT_TRUE(Run({2, half, motion}));
    EXPECT_FALSE(pass.HistoryUsedLastExecute());
    ASSERT_TRUE(Run({3, half, motion}));
    EXPECT_TRUE(pass.HistoryUsedLastExecute());
}

// Two targets in one recording: the second execution must not rewrite the set the first bound.
TEST_F(TemporalAaPassTest, ExecutionsInOneRecordingKeepTheirOwnSets) {
    ASSERT_TRUE(pass.Configure(kSize, kSize));
    const VkImage dark = Image(std::vector<float>(kSize * kSize * 4, 0.25f));
    const VkImage light = Image(std::vector<float>(kSize * kSize * 4, 0.75f));
    const VkImage motion = Image(std::vector<float>(kSize * kSize * 4, 0.0f));
    // Both executions of a number write the same image, so the light one, recorded last, decides
    // the output. In frame 1 the history is the light result of frame 0, and blending 0.75 with
    // 0.75 leaves 0.75; any trace of the dark input would lower it.
    for (std::uint64_t number = 0; number < 2; ++number) {
        Submit([&](VkCommandBuffer commandBuffer) {
            for (const VkImage color : {dark, light}) {
                ASSERT_TRUE(pass.Execute(commandBuffer, 0, number, color, kTaaRgba32f, motion, kTaaRgba32f, kSize,
                                         kSize, true, 0.9f, 0.05f, 0.1f, SceneColorEncoding::Srgb, TaaBarrierPlan()));
            }
        });
        const std::vector<float> values = ReadOutput();
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(values[i], 0.75f, 1e-3f) << i;
        EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Srgb);
    }
}

}  // namespace
