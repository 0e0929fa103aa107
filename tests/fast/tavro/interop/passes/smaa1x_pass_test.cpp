/*
 * Runs the SMAA 1x pass on a real device and checks its life cycle, its refusals, its descriptor
 * sets and its pixels. The fixture lets an arena allocate the output image, and a test then calls
 * Initialize, Configure with that binding, and Run, which records one Execute. The two lookup
 * textures are uploaded by the first Execute that succeeds, so several tests depend on how many
 * runs came before. Pixel checks read the output back as floats and compare it with the input or
 * hand it to a reference script.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/effects/smaa/smaa_lookup_data.h"
#include "fast/tavro/effects/smaa/smaa_shaders.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/smaa1x_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

// The readback and the reference script take this extent too, and 17 by 9 gives 153 pixels, or 612
// floats with four channels.
constexpr std::uint32_t kSmaaWidth = 17;
constexpr std::uint32_t kSmaaHeight = 9;
constexpr std::uint32_t kSmaaRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kSmaaRgba32f = VK_FORMAT_R32G32B32A32_SFLOAT;
constexpr std::uint32_t kSmaaOutputUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// Describes one image in one slot. The defaults are what the pass accepts; a test overrides one
// argument to get a binding that differs in just that property. Format, extent and usage are
// written to both the resource and its slot, so the two have to be changed together.
EffectTransientAllocationPlan SmaaOutputPlan(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t format = kSmaaRgba16f,
                                             std::uint32_t usage = kSmaaOutputUsage,
                                             EffectResource resource = EffectResource::SmaaOutput) {
    EffectTransientAllocationPlan plan;
    plan.resources[0] = {resource, format, width, height, 1, 1, 1, usage, 0, 0, 0, 0};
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

// One managed output that is moved into the write state and afterwards to ShaderRead, hence two
// transitions per execution. Passing Undefined as the write state builds the plan that the pass
// has to refuse.
EffectPassBarrierPlan SmaaBarrierPlan(ResourceAccess write = ResourceAccess::ComputeStorage) {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::SmaaOutput, write, ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

// Holds two arenas so that a test can offer the pass a second output image while the first stays
// alive. SetUp leaves the pass uninitialized, because some tests need Initialize to fail first.
class Smaa1xPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // The callback stands in for waiting on recorded work: it only counts and reports success.
        // Tests read the count to tell whether a Configure asked for a wait.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(arena.Configure(SmaaOutputPlan(kSmaaWidth, kSmaaHeight)));
        output = *arena.Find(EffectResource::SmaaOutput);
    }

    void TearDown() override {
        // The pass goes first because its output image belongs to an arena. The base TearDown
        // comes last, since the steps before it still use the device and vulkan.
        pass.Shutdown();
        arena.Shutdown();
        other.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    bool InitializePass() { return pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context); }

    // Takes exactly kSmaaWidth * kSmaaHeight RGBA texels, as the upload size comes from the
    // vector. The image is kept in images, so TearDown destroys it and the caller only borrows the
    // handle.
    VkImage Image(const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(
            kSmaaWidth, kSmaaHeight, static_cast<VkFormat>(kSmaaRgba32f), VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
        images.push_back(image);
        return image.image;
    }

    // Records a single Execute into a one-time command buffer that is first wrapped for the frame
    // slot. The commands are ended even when Execute refuses, so a refusal leaves no open command
    // buffer and the next Run can start normally.
    bool Run(VkImage input, std::uint64_t serial, SceneColorEncoding encoding = SceneColorEncoding::Srgb,
             std::uint32_t slot = 0, const EffectPassBarrierPlan& plan = SmaaBarrierPlan()) {
        bool ok = false;
        VkCommandBuffer commandBuffer = vulkan->BeginOneTimeCommands();
        EXPECT_TRUE(context->WrapFrameCommandBuffer(slot, commandBuffer));
        ok = pass.Execute(commandBuffer, slot, serial, input, kSmaaRgba32f, encoding, plan);
        vulkan->EndOneTimeCommands(commandBuffer);
        return ok;
    }

    std::vector<float> ReadOutput() {
        return passes_test::ReadFloats(*vulkan, pass.OutputImage(), static_cast<VkFormat>(kSmaaRgba16f), kSmaaWidth,
                                       kSmaaHeight, 4, true);
    }

    NriEffectGraphTransientImageArena arena;
    NriEffectGraphTransientImageArena other;
    NriEffectGraphTransientImageBinding output;
    Smaa1xPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

// One colour for every pixel. Without any contrast there is no edge to blend, so the pass has to
// return the same values.
std::vector<float> Flat() {
    std::vector<float> texels;
    for (std::uint32_t i = 0; i < kSmaaWidth * kSmaaHeight; ++i) texels.insert(texels.end(), {0.8f, 0.1f, 0.35f, 0.6f});
    return texels;
}

// Works without a device. Initialize on a context that was itself not initialized fails and takes
// over the context's reason; Shutdown then puts back the pass's own initial reason instead of
// leaving the last failure in place.
TEST(Smaa1xPass, ConstructedAndAfterShutdownIsNotInitialized) {
    Smaa1xPass pass;
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "SMAA 1x pass is not initialized");
    EXPECT_FALSE(pass.Configure(NriEffectGraphTransientImageBinding{}));
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "SMAA 1x pass is not initialized");
    EXPECT_EQ(pass.OutputImage(), nullptr);
    EXPECT_FALSE(pass.LookupsOwnedByNri());
}

TEST_F(Smaa1xPassTest, EveryStageProgramValidates) {
    const char* names[] = {"tavro_smaa_edges.comp", "tavro_smaa_blend_weights.comp", "tavro_smaa_neighborhood.comp"};
    // The number serves both as the Smaa1xStage value and as the index into names, so names has to
    // follow the order of the enum.
    for (std::uint32_t stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(names[stage]);
        const std::vector<std::uint32_t> words =
            context->shaderCompiler.Resolve(BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(stage)),
                                            Fast::Renderer::SpirvStage::Compute, names[stage], {});
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
    // Ownership is gained in two steps: the lookup textures exist after Initialize, while the
    // compute objects and outputs need Configure.
    ASSERT_TRUE(InitializePass()) << pass.UnavailableReason();
    EXPECT_TRUE(pass.LookupsOwnedByNri());
    EXPECT_FALSE(pass.ComputeOwnedByNri());  // no pool before Configure
    ASSERT_TRUE(pass.Configure(output));
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.OutputsOwnedByNri());
}

// All attempts use the same pass object, so a failed Initialize must leave it fit for another try.
// The replaced lookup text has to apply to one Initialize only: nothing restores the embedded
// text, yet the last call succeeds and clears the reason.
TEST_F(Smaa1xPassTest, InitializeFailuresNameTheirCause) {
    {
        SCOPED_TRACE("a payload that inflates to another size");
        const std::string embedded(EmbeddedSmaaLookupText());
        pass.UseLookupTextForTest(embedded.substr(0, embedded.size() / 2));
        EXPECT_FALSE(InitializePass());
        EXPECT_EQ(pass.UnavailableReason(), "official SMAA lookup payload is invalid");
        EXPECT_FALSE(pass.LookupsOwnedByNri());
        EXPECT_FALSE(pass.Available());
    }
    {
        SCOPED_TRACE("a payload with a foreign character");
        pass.UseLookupTextForTest("AAAA*AAA");
        EXPECT_FALSE(InitializePass());
        EXPECT_EQ(pass.UnavailableReason(), "official SMAA lookup payload is invalid");
    }
    {
        SCOPED_TRACE("texture uploads switched off");
        // The variable is process-wide, so it is removed straight after the call; otherwise the
        // final Initialize here would be refused as well.
        setenv("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS", "0", 1);
        EXPECT_FALSE(InitializePass());
        unsetenv("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS");
        EXPECT_EQ(pass.UnavailableReason(), "NRI PICA texture uploads disabled by environment");
        EXPECT_FALSE(pass.LookupsOwnedByNri());
    }
    ASSERT_TRUE(InitializePass()) << pass.UnavailableReason();
    EXPECT_EQ(pass.UnavailableReason(), "");
}

TEST_F(Smaa1xPassTest, TheFirstExecuteUploadsBothLookupsAndAFailedOneSendsBothAgain) {
    ASSERT_TRUE(InitializePass()) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(output));
    const VkImage flat = Image(Flat());
    EXPECT_TRUE(pass.HoldsDecodedLookups());

    // Fails one of the two lookup uploads. Neither lookup may then count as uploaded, and the
    // decoded bytes must be kept, as the next Run needs them to send both again.
    pass.FailNextSearchUploadForTest();
    EXPECT_FALSE(Run(flat, 1));
    EXPECT_FALSE(pass.LookupsUploaded());
    EXPECT_TRUE(pass.HoldsDecodedLookups());
    EXPECT_FALSE(pass.LookupUploadOwnedByNri());

    ASSERT_TRUE(Run(flat, 2)) << pass.UnavailableReason();
    // After a successful upload the decoded bytes are released, so HoldsDecodedLookups turns false
    // just as LookupsUploaded turns true.
    EXPECT_TRUE(pass.LookupsUploaded());
    EXPECT_TRUE(pass.LookupUploadRecorded());
    EXPECT_FALSE(pass.HoldsDecodedLookups());
    EXPECT_TRUE(pass.LookupUploadOwnedByNri());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // Two private writes, the graph write, two private reads and the graph read.
    EXPECT_EQ(pass.LastBarrierExecution().PlannedPrivateTransitionCount(), 4u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);

    ASSERT_TRUE(Run(flat, 3));
    // LookupUploadRecorded speaks of the latest Execute only and drops to false here, whereas
    // LookupUploadOwnedByNri keeps describing the upload made earlier.
    EXPECT_FALSE(pass.LookupUploadRecorded());
    EXPECT_TRUE(pass.LookupUploadOwnedByNri());
}

TEST_F(Smaa1xPassTest, RefusalsRecordNothingAndKeepTheReason) {
    ASSERT_TRUE(InitializePass());
    const VkImage flat = Image(Flat());
    EXPECT_FALSE(Run(flat, 1));  // not configured
    ASSERT_TRUE(pass.Configure(output));
    EffectPassBarrierPlan invalid = SmaaBarrierPlan();
    invalid.valid = false;
    EffectPassBarrierPlan withoutEntry = SmaaBarrierPlan();
    // The plan stays valid and still has one output, but for another resource, so the pass finds
    // no entry for its own.
    withoutEntry.outputs[0].resource = EffectResource::UpscaledOutput;
    struct Case {
        const char* what;
        VkImage input;
        SceneColorEncoding encoding;
        EffectPassBarrierPlan plan;
    };
    // Each row spoils one argument and leaves the others usable, so a refusal can be traced to
    // that argument. Encodings 0 and 3 are the values on either side of the accepted ones.
    const std::vector<Case> cases = {
        {"encoding 0", flat, SceneColorEncoding{}, SmaaBarrierPlan()},
        {"encoding 3", flat, static_cast<SceneColorEncoding>(3), SmaaBarrierPlan()},
        {"no input", VK_NULL_HANDLE, SceneColorEncoding::Srgb, SmaaBarrierPlan()},
        {"invalid plan", flat, SceneColorEncoding::Srgb, invalid},
        {"no SMAA entry", flat, SceneColorEncoding::Srgb, withoutEntry},
        {"undefined write state", flat, SceneColorEncoding::Srgb, SmaaBarrierPlan(ResourceAccess::Undefined)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused Execute does not make the pass unavailable: the reason stays empty, no barrier
        // is recorded, and the lookups still wait for the first accepted run after this loop.
        EXPECT_FALSE(Run(c.input, 1, c.encoding, 0, c.plan));
        EXPECT_EQ(BarrierCommands(), 0u);
        EXPECT_EQ(pass.UnavailableReason(), "");
        EXPECT_FALSE(pass.LookupsUploaded());
    }
    for (const SceneColorEncoding encoding : {SceneColorEncoding::Srgb, SceneColorEncoding::Linear}) {
        ASSERT_TRUE(Run(flat, 2, encoding));
        EXPECT_EQ(pass.OutputEncoding(), encoding);
    }
}

TEST_F(Smaa1xPassTest, RefusesABindingOfAnotherKind) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(pass.Configure(output));
    // The three bindings differ from the accepted one in resource, in format and in usage without
    // storage, in that order.
    const std::vector<EffectTransientAllocationPlan> refused = {
        SmaaOutputPlan(kSmaaWidth, kSmaaHeight, kSmaaRgba16f, kSmaaOutputUsage, EffectResource::UpscaledOutput),
        SmaaOutputPlan(kSmaaWidth, kSmaaHeight, VK_FORMAT_R8G8B8A8_UNORM),
        SmaaOutputPlan(kSmaaWidth, kSmaaHeight, kSmaaRgba16f, VK_IMAGE_USAGE_SAMPLED_BIT),
    };
    // The refused images come from the second arena, so the arena that owns the pass's current
    // output is not reconfigured and the check on OutputImage compares with a live image.
    ASSERT_TRUE(other.Initialize(vulkan->Device(), *context));
    for (const EffectTransientAllocationPlan& plan : refused) {
        ASSERT_TRUE(other.Configure(plan));
        EXPECT_FALSE(pass.Configure(*other.Find(plan.resources[0].resource)));
        EXPECT_EQ(pass.OutputImage(), output.texture.image);
        EXPECT_EQ(pass.UnavailableReason(), "");
    }
}

// One Execute uses three consecutive sets, one per stage. Slot 1 starts at 3 so that it does not
// rewrite the sets of slot 0, and slot 2 comes back to 0, which fits a first index of 3 * (slot %
// 2).
TEST_F(Smaa1xPassTest, EachFrameSlotWritesItsOwnThreeSets) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(pass.Configure(output));
    const VkImage flat = Image(Flat());
    ASSERT_TRUE(Run(flat, 1, SceneColorEncoding::Srgb, 0));
    EXPECT_EQ(pass.LastSetIndices(), (std::array<std::uint32_t, 3>{0, 1, 2}));
    ASSERT_TRUE(Run(flat, 1, SceneColorEncoding::Srgb, 1));
    EXPECT_EQ(pass.LastSetIndices(), (std::array<std::uint32_t, 3>{3, 4, 5}));
    ASSERT_TRUE(Run(flat, 2, SceneColorEncoding::Srgb, 2));
    EXPECT_EQ(pass.LastSetIndices(), (std::array<std::uint32_t, 3>{0, 1, 2}));
}

// A new image of the same extent rebuilds the private images after one wait; the same binding again
// neither waits nor rebuilds; the lookups stay uploaded.
TEST_F(Smaa1xPassTest, ANewOutputOfOneExtentRebuildsAfterOneWait) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(pass.Configure(output));
    EXPECT_EQ(waits, 0);
    const VkImage flat = Image(Flat());
    ASSERT_TRUE(Run(flat, 1));
    VkImage_T* edges = pass.EdgesImage();
    ASSERT_TRUE(pass.Configure(output));
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(pass.EdgesImage(), edges);

    ASSERT_TRUE(other.Initialize(vulkan->Device(), *context));
    ASSERT_TRUE(other.Configure(SmaaOutputPlan(kSmaaWidth, kSmaaHeight)));
    const NriEffectGraphTransientImageBinding second = *other.Find(EffectResource::SmaaOutput);
    // The two images must differ, or the Configure below would be the repeated binding already
    // tested above.
    ASSERT_NE(second.texture.image, output.texture.image);
    // Read after the second arena is set up, so that the difference counts just the wait of the
    // pass's own Configure.
    const int before = waits;
    ASSERT_TRUE(pass.Configure(second));
    EXPECT_EQ(waits - before, 1);
    EXPECT_EQ(pass.OutputImage(), second.texture.image);
    // Only presence is checked, because a rebuilt image may be given the same handle value as the
    // destroyed one.
    EXPECT_NE(pass.EdgesImage(), nullptr);
    EXPECT_TRUE(pass.LookupsUploaded());
    ASSERT_TRUE(Run(flat, 2));
    EXPECT_FALSE(pass.LookupUploadRecorded());
    const std::vector<float> values = ReadOutput();
    const std::vector<float> expected = Flat();
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(values[i], expected[i], 1e-3f) << i;
}

// A flat image comes back unchanged; a hard vertical step with a one-column jog is blended beside the
// step only.
TEST_F(Smaa1xPassTest, BlendsOnlyAlongAStep) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(pass.Configure(output));
    const VkImage flat = Image(Flat());
    ASSERT_TRUE(Run(flat, 1));
    {
        SCOPED_TRACE("flat");
        const std::vector<float> values = ReadOutput();
        const std::vector<float> expected = Flat();
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The input values are exact in half precision up to rounding.
            ASSERT_NEAR(values[i], expected[i], 5e-4f) << i;
        }
    }

    // First bright column of each row: 8 in rows 0 to 3 and 9 in rows 4 to 8. Column 8 is
    // therefore bright in row 3 and dark in row 4, which is the jog. The script gets the same
    // vector, so image and expectation cannot drift apart.
    std::vector<std::uint32_t> step(kSmaaHeight);
    std::vector<float> texels;
    for (std::uint32_t y = 0; y < kSmaaHeight; ++y) {
        step[y] = y < 4 ? 8 : 9;
        for (std::uint32_t x = 0; x < kSmaaWidth; ++x) {
            const float v = x >= step[y] ? 1.0f : 0.0f;
            texels.insert(texels.end(), {v, v, v, 1.0f});
        }
    }
    ASSERT_TRUE(Run(Image(texels), 2));
    const std::vector<float> values = ReadOutput();
    const nlohmann::json counts = effects_test::RunReferenceScript(
        "../../interop/passes/smaa_pass_reference.py",
        {{"width", kSmaaWidth}, {"height", kSmaaHeight}, {"input", texels}, {"output", values}, {"step", step}});
    ASSERT_TRUE(counts.contains("changed"));
    // The lower bound matters: a pass that merely copied its input would change nothing and would
    // still meet the two checks that follow.
    EXPECT_GT(counts["changed"].get<int>(), 0);
    EXPECT_EQ(counts["outside"].get<int>(), 0);
    EXPECT_LE(counts["changed"].get<int>(), counts["beside"].get<int>());
}

}  // namespace
