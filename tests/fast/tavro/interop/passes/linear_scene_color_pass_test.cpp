/*
 * Runs a compute pass on a Vulkan device and checks that it turns a sampled colour image into a
 * linear RGBA16F image. The arena in the fixture allocates the output image, the pass is
 * configured with the arena's binding, and an execution is then recorded through Submit and read
 * back as floats. Configure has to succeed before an execution is accepted. A barrier plan passed
 * to each execution names the write and final state of the output, and the tests compare how many
 * transitions were planned with how many were emitted. Refused calls must leave a reason text and
 * record no barriers.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/post/linear_scene_color.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/linear_scene_color_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kLinearColorRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
// Storage lets the compute shader write the image and sampled lets later shaders read it. A
// binding without the storage bit is refused in the configure test.
constexpr std::uint32_t kLinearColorOutputUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// One working-colour image (and optionally a second resource), each in its own slot.
EffectTransientAllocationPlan LinearColorOutputPlan(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t format = kLinearColorRgba16f,
                                                    std::uint32_t usage = kLinearColorOutputUsage,
                                                    EffectResource resource = EffectResource::LinearWorkingColor) {
    // Resource 0 and slot 0 repeat the same format, extent and usage because the slot backs this
    // one resource and nothing shares it.
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = resource;
    r.format = format;
    r.width = width;
    r.height = height;
    r.usage = usage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = format;
    s.width = width;
    s.height = height;
    s.usage = usage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

// Plans two transitions for the output: into the write state, then into the final state. The
// planned number stays 2 even when both states are equal, so a test can tell planned from emitted
// transitions. The valid flag is also set for an Undefined write state, so a refusal of such a
// plan cannot come from that flag.
EffectPassBarrierPlan LinearColorBarrierPlan(ResourceAccess write = ResourceAccess::ComputeStorage,
                                             ResourceAccess final = ResourceAccess::ShaderRead) {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::LinearWorkingColor, write, final, true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

class LinearSceneColorPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // The callback only counts and returns true at once; it does not wait on the device
        // itself. Tests compare the counter before and after a call to see whether replacing a
        // configuration asked for recorded work to finish.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    // The pass goes before the arena because it holds the arena's image as its output. The base
    // class comes last because destroying the source images still needs the fixture's device.
    void TearDown() override {
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : sources) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // Returns a reference to the arena's binding, so a test that reconfigures the arena later and
    // still needs the old values has to copy it first.
    const NriEffectGraphTransientImageBinding& Output(std::uint32_t width, std::uint32_t height) {
        EXPECT_TRUE(arena.Configure(LinearColorOutputPlan(width, height))) << arena.UnavailableReason();
        return *arena.Find(EffectResource::LinearWorkingColor);
    }

    // An RGBA32F source with the given texels, in the shader-read layout.
    VkImage Source(std::uint32_t width, std::uint32_t height, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(width, height, VK_FORMAT_R32G32B32A32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
        // The byte count comes from the vector, so it must hold four floats per pixel: a 4x4
        // source needs 64.
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
        // Kept so that TearDown destroys it; the caller gets only the handle.
        sources.push_back(image);
        return image.image;
    }

    // Width and height are the source's extent, which may differ from the configured output's. The
    // result starts as false and is set inside the recording callback, so it reports what Execute
    // returned.
    bool Run(VkImage source, std::uint32_t width, std::uint32_t height, SceneColorEncoding encoding,
             const EffectPassBarrierPlan& plan = LinearColorBarrierPlan()) {
        bool ok = false;
        Submit([&](VkCommandBuffer commandBuffer) {
            ok = pass.Execute(commandBuffer, 0, source, VK_FORMAT_R32G32B32A32_SFLOAT, width, height, encoding, plan);
        });
        return ok;
    }

    // Wraps the pass's image for the readback without owning it, so it is not added to the
    // sources. The image must be in the shader-read layout, which means the last execution had to
    // end in ShaderRead. With 8 bytes per pixel and 2 per channel, a 4x1 output gives 32 bytes and
    // 16 floats.
    std::vector<float> ReadOutput() {
        tavro_test::VulkanTestImage image;
        image.image = pass.OutputImage();
        image.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        image.width = pass.Width();
        image.height = pass.Height();
        const std::vector<std::uint8_t> bytes = vulkan->ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 8);
        std::vector<float> values(bytes.size() / 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::uint16_t h = 0;
            std::memcpy(&h, bytes.data() + 2 * i, 2);
            values[i] = passes_test::HalfToFloat(h);
        }
        return values;
    }

    NriEffectGraphTransientImageArena arena;
    LinearSceneColorPass pass;
    std::vector<tavro_test::VulkanTestImage> sources;
    int waits = 0;
};

TEST(LinearSceneColorPass, ConstructedAndAfterShutdownIsNotInitialized) {
    LinearSceneColorPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color pass is not initialized");
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), nullptr);
    // This context was never initialized, so the pass must fail and hand on the context's own
    // reason. Shutdown then puts back the initial reason.
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color pass is not initialized");
}

// The program as the pass resolves it is valid SPIR-V.
TEST_F(LinearSceneColorPassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words = context->shaderCompiler.Resolve(
        BuildLinearSceneColorComputeShader(), Fast::Renderer::SpirvStage::Compute, "tavro_linear_scene_color.comp", {});
    // An empty result means the program did not resolve, so the test stops before validating. From
    // the validator, an empty string means no error.
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
}

TEST_F(LinearSceneColorPassTest, ExecuteBeforeConfigureIsRefused) {
    // The source is complete, so the missing configuration is what causes the refusal.
    const VkImage source = Source(4, 4, std::vector<float>(64, 0.5f));
    EXPECT_TRUE(pass.ComputeOwnedByNri() == false);
    EXPECT_FALSE(Run(source, 4, 4, SceneColorEncoding::Srgb));
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color inputs are unavailable");
    EXPECT_EQ(BarrierCommands(), 0u);
}

TEST_F(LinearSceneColorPassTest, ConfigureKeepsAnUnchangedBindingAndRefusesAWrongOne) {
    // Copied, because the arena is configured again below and the original handle is needed for
    // comparison.
    const NriEffectGraphTransientImageBinding first = Output(8, 4);
    ASSERT_TRUE(pass.Configure(first));
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.OutputOwnedByNri());
    EXPECT_EQ(pass.Width(), 8u);
    ASSERT_TRUE(pass.Configure(first));
    EXPECT_EQ(waits, 0);

    // Each case departs from the accepted 8x4 plan in a single property, so a refusal can be
    // traced to it.
    struct Case {
        const char* what;
        EffectTransientAllocationPlan plan;
    };
    const std::vector<Case> refused = {
        {"another resource", LinearColorOutputPlan(8, 4, kLinearColorRgba16f, kLinearColorOutputUsage,
                                                   EffectResource::SceneCompositeOutput)},
        {"another format", LinearColorOutputPlan(8, 4, VK_FORMAT_R8G8B8A8_UNORM)},
        {"no storage usage", LinearColorOutputPlan(8, 4, kLinearColorRgba16f, VK_IMAGE_USAGE_SAMPLED_BIT)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // The arena has to accept the plan, which shows that the refusal below is the pass's own
        // decision.
        ASSERT_TRUE(arena.Configure(c.plan)) << arena.UnavailableReason();
        const NriEffectGraphTransientImageBinding& binding = *arena.Find(c.plan.resources[0].resource);
        EXPECT_FALSE(pass.Configure(binding));
        EXPECT_EQ(pass.OutputImage(), first.texture.image);
        EXPECT_EQ(pass.Width(), 8u);
    }
    NriEffectGraphTransientImageBinding none;
    EXPECT_FALSE(pass.Configure(none));
    EXPECT_EQ(waits, 0);

    // Another extent is a new configuration, after recorded work completed.
    const NriEffectGraphTransientImageBinding wider = Output(16, 4);
    const int before = waits;  // the arena itself waited to replace a configuration
    ASSERT_TRUE(pass.Configure(wider));
    EXPECT_EQ(pass.Width(), 16u);
    EXPECT_EQ(waits, before + 1);
}

TEST_F(LinearSceneColorPassTest, DecodesSrgbAndKeepsLinearValues) {
    ASSERT_TRUE(pass.Configure(Output(2, 1)));
    // Texel 0: sRGB mid grey, the linear segment's end and 0, alpha kept; texel 1: negative values.
    const VkImage source = Source(2, 1, {0.5f, 0.04045f, 0.0f, 0.25f, -0.5f, 1.0f, -2.0f, 0.75f});

    struct Case {
        SceneColorEncoding encoding;
        std::vector<float> expected;
    };
    // The power branch of the sRGB curve, used above 0.04045. At 0.5 it gives (0.555 / 1.055)^2.4,
    // about 0.21404. The second channel sits exactly on the threshold and takes the linear branch,
    // 0.04045 / 12.92, about 0.00313. Under Srgb negative inputs become 0, while Linear keeps
    // them.
    const float mid = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    const std::vector<Case> cases = {
        {SceneColorEncoding::Srgb, {mid, 0.04045f / 12.92f, 0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.75f}},
        {SceneColorEncoding::Linear, {0.5f, 0.04045f, 0.0f, 0.25f, -0.5f, 1.0f, -2.0f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encoding));
        ASSERT_TRUE(Run(source, 2, 1, c.encoding)) << pass.UnavailableReason();
        const std::vector<float> values = ReadOutput();
        ASSERT_EQ(values.size(), c.expected.size());
        // RGBA16F keeps 11 significant bits.
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Rounding to 11 significant bits is off by at most 1/2048 of the value, so 1/1024
            // leaves a factor of two. The added 1e-6 gives expected zeros a tolerance as well.
            EXPECT_NEAR(values[i], c.expected[i], std::fabs(c.expected[i]) / 1024.0f + 1e-6f) << i;
        }
    }
    // Pins the expected value to a known number, so a slip in the formula above cannot go
    // unnoticed.
    EXPECT_NEAR(mid, 0.21404f, 1e-5f);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
}

TEST_F(LinearSceneColorPassTest, AHalfWidthSourceIsStretchedByNearestSampling) {
    ASSERT_TRUE(pass.Configure(Output(4, 1)));
    const VkImage source = Source(2, 1, {0.1f, 0.2f, 0.3f, 1.0f, 0.6f, 0.7f, 0.8f, 0.5f});
    ASSERT_TRUE(Run(source, 2, 1, SceneColorEncoding::Linear)) << pass.UnavailableReason();
    const std::vector<float> values = ReadOutput();
    // Output pixel centres fall at 0.25, 0.75, 1.25 and 1.75 in source pixels, so the first two
    // take texel 0 and the last two texel 1. Linear filtering would blend pixel 1 to 0.225 instead
    // of 0.1.
    const float expected[4] = {0.1f, 0.1f, 0.6f, 0.6f};
    for (std::size_t x = 0; x < 4; ++x) EXPECT_NEAR(values[x * 4], expected[x], 1e-3f) << x;
    // Alpha of pixels 1 and 2, the two sides of the step between source texels.
    EXPECT_NEAR(values[1 * 4 + 3], 1.0f, 1e-3f);
    EXPECT_NEAR(values[2 * 4 + 3], 0.5f, 1e-3f);
}

// Two transfers of one frame may both convert: the second must not rewrite the set the first bound in
// the same recording. The recording stays valid and the output holds the second source.
TEST_F(LinearSceneColorPassTest, ExecutionsInOneRecordingKeepTheirOwnSets) {
    ASSERT_TRUE(pass.Configure(Output(4, 4)));
    const VkImage first = Source(4, 4, std::vector<float>(64, 0.25f));
    const VkImage second = Source(4, 4, std::vector<float>(64, 0.75f));
    // The second round repeats the recording after the first was submitted, so reuse of the sets
    // across submissions is covered too.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Submit([&](VkCommandBuffer commandBuffer) {
            for (const VkImage source : {first, second, first, second}) {
                ASSERT_TRUE(pass.Execute(commandBuffer, 0, source, VK_FORMAT_R32G32B32A32_SFLOAT, 4, 4,
                                         SceneColorEncoding::Linear, LinearColorBarrierPlan()));
            }
        });
        const std::vector<float> values = ReadOutput();
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(values[i], 0.75f, 1e-3f) << i;
    }
}

TEST_F(LinearSceneColorPassTest, RefusesWithoutRecordingAndCountsTheTransitions) {
    ASSERT_TRUE(pass.Configure(Output(4, 4)));
    const VkImage source = Source(4, 4, std::vector<float>(64, 0.5f));

    // The value-initialized encoding is neither Srgb nor Linear, so it must be refused rather than
    // treated as one of them.
    EXPECT_FALSE(Run(source, 4, 4, SceneColorEncoding{}));
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color inputs are unavailable");
    EXPECT_FALSE(Run(source, 4, 4, SceneColorEncoding::Srgb, LinearColorBarrierPlan(ResourceAccess::Undefined)));
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color inputs are unavailable");
    EXPECT_FALSE(Run(source, 0, 4, SceneColorEncoding::Srgb));
    EXPECT_FALSE(Run(nullptr, 4, 4, SceneColorEncoding::Srgb));
    // Covers all four refusals above: each returned before a barrier was recorded.
    EXPECT_EQ(BarrierCommands(), 0u);
    EXPECT_FALSE(pass.BarriersOwnedByNri());

    ASSERT_TRUE(Run(source, 4, 4, SceneColorEncoding::Srgb)) << pass.UnavailableReason();
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);

    // An output whose final state is its write state: planned twice, emitted once.
    ASSERT_TRUE(Run(source, 4, 4, SceneColorEncoding::Srgb,
                    LinearColorBarrierPlan(ResourceAccess::ComputeStorage, ResourceAccess::ComputeStorage)));
    // The previous run left the image in ShaderRead, so entering ComputeStorage is emitted and the
    // step from ComputeStorage to itself is not.
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 1u);
    ASSERT_TRUE(Run(source, 4, 4, SceneColorEncoding::Srgb,
                    LinearColorBarrierPlan(ResourceAccess::ComputeStorage, ResourceAccess::ComputeStorage)));
    // The image now starts in ComputeStorage and stays there, so neither planned transition is
    // emitted.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);

    // TearDown calls Shutdown again, so a second call must be harmless.
    pass.Shutdown();
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color pass is not initialized");
}

// The frame's command buffer is gone once the dispatch is recorded (its wrapper replaced by none), so
// the read transition cannot be recorded: the pass says so, the dispatch stays recorded, and the output
// is known in its write state, from which the next execution starts without a hazard.
Fast::Tavro::NriInteropContext* gLinearColorLosingContext = nullptr;
// Held in globals because the dispatch entry is a plain function pointer and its replacement
// cannot capture anything.
void (*gLinearColorRealDispatch)(nri::CommandBuffer&, const nri::DispatchDesc&) = nullptr;

// The real dispatch runs first so that it is recorded. Wrapping a null command buffer afterwards
// is expected to return false and leaves the pass nothing to record its read transition into.
void DispatchThenLoseTheCommandBuffer(nri::CommandBuffer& commands, const nri::DispatchDesc& desc) {
    gLinearColorRealDispatch(commands, desc);
    EXPECT_FALSE(gLinearColorLosingContext->WrapFrameCommandBuffer(0, nullptr));
}

TEST_F(LinearSceneColorPassTest, AFailedReadTransitionLeavesTheDispatchAndTheWriteState) {
    ASSERT_TRUE(pass.Configure(Output(4, 4)));
    const VkImage source = Source(4, 4, std::vector<float>(64, 0.25f));
    // The hook is written into the context's own function table, which the pass dispatches
    // through. A copy of the table would not affect it.
    auto& core = const_cast<nri::CoreInterface&>(*NriInteropAccess::Core(*context));
    gLinearColorLosingContext = context.get();
    gLinearColorRealDispatch = core.CmdDispatch;
    core.CmdDispatch = &DispatchThenLoseTheCommandBuffer;
    const bool ok = Run(source, 4, 4, SceneColorEncoding::Linear);
    // Restored before any assertion can leave the test, so the later run dispatches normally.
    core.CmdDispatch = gLinearColorRealDispatch;
    EXPECT_FALSE(ok);
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color read transition failed");
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 1u) << "the write transition only";
    // The tracker is keyed by the image handle as a 64-bit number. It must report the state the
    // image really reached, not the planned final one, or the next execution would start from a
    // wrong layout.
    const std::optional<ResourceState> kept = arena.Find(EffectResource::LinearWorkingColor)
                                                  ->tracker->Find(reinterpret_cast<std::uint64_t>(pass.OutputImage()));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->access, ResourceAccess::ComputeStorage);

    // A different value from the first source, so the readback proves that the second execution
    // wrote the image.
    const VkImage brighter = Source(4, 4, std::vector<float>(64, 0.75f));
    ASSERT_TRUE(Run(brighter, 4, 4, SceneColorEncoding::Linear)) << pass.UnavailableReason();
    EXPECT_EQ(pass.UnavailableReason(), "");
    // The write transition is skipped and only the step to ShaderRead is emitted, which gives the
    // layout the readback expects.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 1u) << "already in its write state";
    const std::vector<float> values = ReadOutput();
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(values[i], 0.75f, 1e-3f) << i;
}

}  // namespace
