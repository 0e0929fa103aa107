/*
 * Drives the setup calls of a diffuse GI pass on the test device and checks whether they are
 * accepted, which reason text they leave and how the counters in Stats move. Control runs through
 * Initialize, then Configure, then executed frames; a failed or invalidating step drops the pass
 * back to an earlier state, from which some tests configure it again. The fixture supplies the
 * pass, the context and ready kernels. Device limits and memory properties are altered in the
 * pass's internals to force refusals that the device itself would not produce.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pass_fixture.h"

namespace gi_pass_test {
namespace {

using DiffuseGiPassConfigure = PassTest;

// Walks the pass from its untouched state to available and back through Shutdown, with one wrong
// step at a time. The order matters, since the failure count carries over from step to step.
TEST_F(DiffuseGiPassConfigure, InitializeFailures) {
    EXPECT_EQ(pass_.UnavailableReason(), "not initialized");
    EXPECT_FALSE(pass_.Initialize({}, kernels_));
    EXPECT_EQ(pass_.UnavailableReason(), "no Vulkan device");
    EXPECT_FALSE(pass_.Initialize(Device(), std::shared_ptr<const DiffuseGiKernels>{}));
    EXPECT_EQ(pass_.UnavailableReason(), "no kernels");
    EXPECT_FALSE(pass_.Available());
    EXPECT_EQ(pass_.Kernels(), nullptr);
    const PassExtent extent = MakeWorkScaleExtent(16, 8, 1);
    const PassOutputs outputs = Outputs(16, 8);
    EXPECT_FALSE(pass_.Configure(extent, DefaultPassSettings(), {}, outputs));
    EXPECT_EQ(pass_.UnavailableReason(), "not initialized");

    // Kernels that are not ready are accepted by Initialize and refused by Configure.
    ASSERT_TRUE(pass_.Initialize(Device(), std::make_shared<const DiffuseGiKernels>()));
    EXPECT_EQ(pass_.UnavailableReason(), "not configured");
    EXPECT_EQ(pass_.Stats().readyPipelines, 0u);
    EXPECT_FALSE(pass_.Configure(extent, DefaultPassSettings(), {}, outputs));
    EXPECT_EQ(pass_.UnavailableReason(), "kernels not ready: not created");

    // Private kernels from a callable: its failure is the reason.
    EXPECT_FALSE(pass_.Initialize(Device(), DiffuseGiKernels::Compile([](const PassKernelSource& k) {
        if (k.kernel == PassKernel::Pack) throw std::runtime_error("no compiler today");
        return CompiledKernels()[static_cast<std::size_t>(k.kernel)];
    })));
    EXPECT_EQ(pass_.UnavailableReason(), "no compiler today");
    // Counts the refusals so far: no device, null kernels, Configure before Initialize, Configure
    // with kernels not ready, and the failed compilation. The accepted Initialize in between
    // neither adds to the count nor clears it.
    EXPECT_EQ(pass_.Stats().failures, 5u);

    ASSERT_TRUE(pass_.Initialize(Device(), DiffuseGiKernels::Compile([](const PassKernelSource& k) {
        return CompiledKernels()[static_cast<std::size_t>(k.kernel)];
    }))) << pass_.UnavailableReason();
    ASSERT_NE(pass_.Kernels(), nullptr);
    EXPECT_NE(pass_.Kernels(), kernels_.get());
    EXPECT_EQ(pass_.Stats().readyPipelines, 9u);
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, outputs)) << pass_.UnavailableReason();
    EXPECT_TRUE(pass_.Available());
    EXPECT_EQ(pass_.UnavailableReason(), "");
    pass_.Shutdown();
    EXPECT_FALSE(pass_.Available());
    EXPECT_EQ(pass_.UnavailableReason(), "not initialized");
}

// Initialize also takes a shader compiler and builds kernels through it. Counting the provider's
// hits checks that path: a kernel that went round the provider would leave the count short of
// kPassKernelCount.
TEST_F(DiffuseGiPassConfigure, CompilerOverloadMakesItsOwnKernels) {
    // The words this process compiled answer for the compiler, so the overload's kernels cost no second
    // compilation; a source or stage it asked for wrongly would still go to the shader compiler.
    std::map<std::string, std::size_t, std::less<>> kernelOf;
    for (const PassKernelSource& k : BuildDiffuseGiPassKernels())
        kernelOf.emplace(k.source, static_cast<std::size_t>(k.kernel));
    Fast::Renderer::CachedPassShaderCompiler compiler;
    // The lambda holds kernelOf by reference; the map is declared before the compiler and so is
    // destroyed after it.
    compiler.SetPrebuiltProvider(
        [&kernelOf](std::string_view glsl, Fast::Renderer::SpirvStage stage) -> std::span<const std::uint32_t> {
            const auto found = kernelOf.find(glsl);
            if (stage != Fast::Renderer::SpirvStage::Compute || found == kernelOf.end()) return {};
            return CompiledKernels()[found->second];
        });
    ASSERT_TRUE(pass_.Initialize(Device(), compiler)) << pass_.UnavailableReason();
    ASSERT_NE(pass_.Kernels(), nullptr);
    EXPECT_NE(pass_.Kernels(), kernels_.get());
    EXPECT_TRUE(pass_.Kernels()->ready);
    EXPECT_EQ(compiler.TitleHits(), kPassKernelCount) << "every kernel resolved through the given compiler";
}

// Starts each refusal from otherwise valid arguments with a single wrong value, so the reason text
// shows which check fired. Adding a case before the counts near the end changes the expected
// failures.
TEST_F(DiffuseGiPassConfigure, Refusals) {
    ASSERT_TRUE(pass_.Initialize(Device(), kernels_));
    const PassExtent extent = MakeWorkScaleExtent(16, 8, 1);
    const PassOutputs good = Outputs(16, 8);
    const std::string formats = "output images must be R16G16B16A16_SFLOAT (and R32_SFLOAT) at the output extent";
    PassOutputs wrongJ = good;
    wrongJ.illuminationFormat = VK_FORMAT_R32_SFLOAT;
    PassOutputs wrongA = good;
    wrongA.accessibilityFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    PassOutputs smallA = good;
    smallA.accessibilityWidth = 15;
    PassOutputs noView = good;
    noView.illuminationView = VK_NULL_HANDLE;
    for (const PassOutputs& o : {wrongJ, wrongA, smallA, noView}) {
        EXPECT_FALSE(pass_.Configure(extent, DefaultPassSettings(), {}, o));
        EXPECT_EQ(pass_.UnavailableReason(), formats);
    }
    EXPECT_FALSE(pass_.Configure(MakeWorkScaleExtent(16, 8, 3), DefaultPassSettings(), {}, good));
    EXPECT_EQ(pass_.UnavailableReason(), "work scale must be 1, 2 or 4");
    EXPECT_FALSE(pass_.Configure(extent, PassSettings{}, {}, good));
    EXPECT_EQ(pass_.UnavailableReason(), "the runtime pass builds no SH sums (SH order must be 0)");

    // Limits a real device does not have.
    DiffuseGiPass::Impl& internals = PassInternals(pass_);
    // Saved so that an altered limit is undone before the next one is tried; two altered at once
    // would hide which check refused.
    const VkPhysicalDeviceLimits limits = internals.limits;
    // A larger offset alignment spreads the parameter blocks further apart: at 256 the layout
    // takes 5376 bytes, which is 21 steps of 256, while at 4096 it no longer fits in one update.
    internals.limits.minUniformBufferOffsetAlignment = 4096;
    EXPECT_FALSE(pass_.Configure(extent, DefaultPassSettings(), {}, good));
    EXPECT_EQ(pass_.UnavailableReason(), "parameter blocks exceed one command-stream update");
    internals.limits = limits;
    // Depth needs one 4-byte value per texel, 16 * 8 * 4 = 512 bytes, and the limit is set to 511,
    // one byte too small.
    internals.limits.maxStorageBufferRange = 16 * 8 * 4 - 1;
    EXPECT_FALSE(pass_.Configure(extent, DefaultPassSettings(), {}, good));
    EXPECT_EQ(pass_.UnavailableReason(), "buffer 'depth' exceeds the device's storage buffer range");
    internals.limits = limits;
    internals.limits.maxComputeWorkGroupCount[1] = 0;
    EXPECT_FALSE(pass_.Configure(extent, DefaultPassSettings(), {}, good));
    EXPECT_EQ(pass_.UnavailableReason(), "extent exceeds the device's dispatch limits");
    internals.limits = limits;
    internals.limits.minUniformBufferOffsetAlignment = 256;
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, good)) << pass_.UnavailableReason();
    EXPECT_EQ(pass_.ParameterLayout().totalBytes, 5376u);
    EXPECT_EQ(pass_.Buffer(PassResourceId::Parameters).bytes, 5376u);
    // Four bad outputs, the work scale, the SH order and three limits make 9; only the accepted
    // call counts as a configure.
    EXPECT_EQ(pass_.Stats().failures, 9u);
    EXPECT_EQ(pass_.Stats().configures, 1u);

    EXPECT_EQ(pass_.Buffer(PassResourceId::None).buffer, VK_NULL_HANDLE);
    EXPECT_EQ(pass_.Buffer(PassResourceId::None).bytes, 0u);
    EXPECT_EQ(pass_.Buffer(PassResourceId::PreviousPosition).buffer, VK_NULL_HANDLE);
    EXPECT_EQ(pass_.Buffer(PassResourceId::OutputGuide).buffer, VK_NULL_HANDLE);
    EXPECT_NE(pass_.Buffer(PassResourceId::Depth).buffer, VK_NULL_HANDLE);
    EXPECT_EQ(pass_.Buffer(PassResourceId::Depth).bytes, 16u * 8 * 4);
    EXPECT_EQ(pass_.Stats().bufferBytes, pass_.Resources().PassBytes());
    // Vulkan may ask for more memory than a buffer's size, so the allocation is compared with >=
    // and not for equality.
    EXPECT_GE(pass_.Stats().allocatedBytes, pass_.Stats().bufferBytes);

    // A failed Configure falls back to initialised.
    EXPECT_FALSE(pass_.Configure(extent, PassSettings{}, {}, good));
    EXPECT_FALSE(pass_.Available());
    PassBarrierRecord record;
    // The earlier success does not survive the failure, so Execute has to refuse too, and it
    // replaces the SH order text with its own reason.
    context_.Submit([&](VkCommandBuffer cb) {
        EXPECT_FALSE(pass_.Execute(cb, TestFrame(), illumination_, accessibility_, {}, record));
    });
    EXPECT_EQ(pass_.UnavailableReason(), "not configured");
}

// Keeps the raw handles to show which of them survive a change of output images: up to four
// variants are added beside the same main set and pool, and a fifth replaces the pool.
TEST_F(DiffuseGiPassConfigure, OutputVariants) {
    const PassExtent extent = MakeWorkScaleExtent(16, 8, 1);
    const PassOutputs first = Outputs(16, 8);
    ASSERT_TRUE(InitializeAndConfigure(extent, first)) << pass_.UnavailableReason();
    DiffuseGiPass::Impl& internals = PassInternals(pass_);
    const VkDescriptorSet mainSet = internals.mainSet;
    const VkDescriptorPool pool = internals.descriptorPool;
    const VkBuffer depth = pass_.Buffer(PassResourceId::Depth).buffer;
    EXPECT_EQ(pass_.Stats().outputVariants, 1u);
    EXPECT_EQ(pass_.Stats().reallocations, 1u);

    const PassOutputs second = Outputs(16, 8);
    EXPECT_FALSE(pass_.ReplacesResources(extent, DefaultPassSettings(), {}, second));
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, second));
    EXPECT_EQ(pass_.Stats().outputVariants, 2u);
    EXPECT_EQ(internals.currentVariant, 1u);
    EXPECT_EQ(internals.mainSet, mainSet);
    EXPECT_EQ(internals.descriptorPool, pool);
    // Returning to the first pair finds variant 0 again and the count stays at 2, so alternating
    // between two output pairs adds nothing.
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, first));
    EXPECT_EQ(internals.currentVariant, 0u);
    EXPECT_EQ(pass_.Stats().outputVariants, 2u);

    // A variant matches by its views and images.
    PassOutputs mixed = first;
    // One view from each pair matches neither, so this becomes the third variant and the fresh
    // outputs after it the fourth.
    mixed.accessibilityView = second.accessibilityView;
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, mixed));
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, Outputs(16, 8)));
    EXPECT_EQ(pass_.Stats().outputVariants, 4u);
    EXPECT_EQ(internals.descriptorPool, pool);

    // A fifth pair rebuilds every set and keeps the buffers.
    PassBarrierRecord record;
    // A frame is executed here so that the rebuild has something to drop; without it the refusal
    // of RepublishOutputs below would prove nothing.
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    // Contents of a kept buffer survive the rebuild.
    context_.Submit([&](VkCommandBuffer cb) { vkCmdFillBuffer(cb, depth, 0, VK_WHOLE_SIZE, 0x3f000000u); });
    const PassOutputs fifth = Outputs(16, 8);
    EXPECT_TRUE(pass_.ReplacesResources(extent, DefaultPassSettings(), {}, fifth));
    // The answer depends on what is held now: there is no room for the fifth pair, but the first
    // is still among the four.
    EXPECT_FALSE(pass_.ReplacesResources(extent, DefaultPassSettings(), {}, first));
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, fifth));
    EXPECT_EQ(pass_.Stats().outputVariants, 1u);
    EXPECT_EQ(internals.currentVariant, 0u);
    EXPECT_NE(internals.descriptorPool, pool);
    EXPECT_EQ(pass_.Buffer(PassResourceId::Depth).buffer, depth);
    EXPECT_EQ(pass_.Stats().reallocations, 1u);
    // Six accepted calls: the initial setup, second, first again, mixed, a fourth pair and the
    // fifth.
    EXPECT_EQ(pass_.Stats().configures, 6u);
    // The rebuild dropped the frame.
    context_.Submit([&](VkCommandBuffer cb) {
        EXPECT_FALSE(pass_.RepublishOutputs(cb, illumination_, accessibility_, {}, record));
    });
    EXPECT_EQ(pass_.UnavailableReason(), "no frame to republish");
    // The word filled in before the rebuild has to come back from every position read, which shows
    // that the buffer kept its contents and not just its handle.
    const std::vector<std::uint8_t> bytes = ReadBuffer(PassResourceId::Depth, 16);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word;
        std::memcpy(&word, bytes.data() + i, 4);
        EXPECT_EQ(word, 0x3f000000u);
    }
}

// The history is sized by the viewport, so a narrower one needs new buffers even though the 16 x 8
// outputs stay the same.
TEST_F(DiffuseGiPassConfigure, ViewportChangeReplacesTheHistory) {
    const PassOutputs outputs = Outputs(16, 8);
    ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(16, 8, 1), outputs));
    PassBarrierRecord record;
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
    EXPECT_EQ(pass_.LastFrame().resetFlags, 0u);
    const VkBuffer history = pass_.Buffer(PassResourceId::HistoryA).buffer;

    PassExtent smaller = MakeWorkScaleExtent(16, 8, 1);
    smaller.viewportWidth = 12;
    EXPECT_TRUE(pass_.ReplacesResources(smaller, DefaultPassSettings(), {}, outputs));
    ASSERT_TRUE(pass_.Configure(smaller, DefaultPassSettings(), {}, outputs)) << pass_.UnavailableReason();
    // 64 bytes for each viewport texel: 12 * 8 * 64 = 6144, where the full width would take 16 * 8
    // * 64 = 8192.
    EXPECT_EQ(pass_.Buffer(PassResourceId::HistoryA).bytes, 12u * 8 * 64);
    EXPECT_EQ(pass_.Stats().reallocations, 2u);
    EXPECT_TRUE(PassInternals(pass_).history.invalidated);
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    // Flag 16 is 1 << 4, matching slot 4 of resetReasons below. The count of 1 there shows that
    // the first frame after the initial setup was not recorded under that reason.
    EXPECT_NE(pass_.LastFrame().resetFlags & 16u, 0u);
    EXPECT_NE(pass_.LastFrame().resetFlags & 8u, 0u);
    EXPECT_EQ(pass_.Stats().resetReasons[4], 1u);
    (void)history;
}

// Follows the life of the image the pass makes when the caller supplies no accessibility output:
// absent at first, made on first need, reused, then released and made again.
TEST_F(DiffuseGiPassConfigure, PlaceholderIsMadeOnce) {
    const PassExtent extent = MakeWorkScaleExtent(16, 8, 1);
    ASSERT_TRUE(InitializeAndConfigure(extent, Outputs(16, 8)));
    DiffuseGiPass::Impl& internals = PassInternals(pass_);
    EXPECT_EQ(internals.placeholderImage, VK_NULL_HANDLE);
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, Outputs(16, 8, false)));
    const VkImage placeholder = internals.placeholderImage;
    ASSERT_NE(placeholder, VK_NULL_HANDLE);
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, Outputs(16, 8, false)));
    EXPECT_EQ(internals.placeholderImage, placeholder);

    // Its layout barrier is recorded once, in the first frame that writes no A.
    PassBarrierRecord record;
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    EXPECT_EQ(record.dispatches, 14u);
    EXPECT_EQ(record.passBarriers, 16u);
    EXPECT_EQ(record.imageTransitions, 2u);
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
    // One fewer than the 16 of the frame before, and the missing one is the placeholder's layout
    // barrier.
    EXPECT_EQ(record.passBarriers, 15u);

    // Screen invalidation releases everything, the placeholder too; kernels stay.
    pass_.InvalidateScreenResources();
    EXPECT_EQ(internals.placeholderImage, VK_NULL_HANDLE);
    EXPECT_EQ(pass_.Buffer(PassResourceId::Depth).buffer, VK_NULL_HANDLE);
    EXPECT_EQ(pass_.UnavailableReason(), "screen resources invalidated");
    EXPECT_EQ(pass_.Stats().screenInvalidations, 1u);
    EXPECT_EQ(pass_.Stats().outputVariants, 0u);
    EXPECT_EQ(pass_.Stats().bufferBytes, 0u);
    EXPECT_FALSE(pass_.Available());
    EXPECT_NE(pass_.Kernels(), nullptr);
    ASSERT_TRUE(pass_.Configure(extent, DefaultPassSettings(), {}, Outputs(16, 8, false)));
    illumination_ = {};  // a fresh image
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    // Back to 16, because the newly made placeholder needs its layout barrier again.
    EXPECT_EQ(record.passBarriers, 16u);
    EXPECT_NE(pass_.LastFrame().resetFlags & 16u, 0u);
}

// A failure while objects are being made releases everything made so far and falls back to initialised.
TEST_F(DiffuseGiPassConfigure, FailureWhileAllocatingReleasesEverything) {
    // Starts with outputs that need a placeholder, so the failure has an image to release besides
    // the buffers.
    const PassOutputs outputs = Outputs(16, 8, false);
    ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(16, 8, 1), outputs));
    PassBarrierRecord record;
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    DiffuseGiPass::Impl& internals = PassInternals(pass_);
    ASSERT_TRUE(internals.history.valid);
    const VkPhysicalDeviceMemoryProperties memory = internals.memoryProperties;
    // With a type count of 0 the search for a memory type finds none, so Configure gets past its
    // argument checks and fails while allocating.
    internals.memoryProperties.memoryTypeCount = 0;
    PassExtent wider = MakeWorkScaleExtent(16, 8, 1);
    // The viewport width has to change, since an unchanged extent would keep its buffers and never
    // reach the allocation.
    wider.viewportWidth = 8;
    EXPECT_FALSE(pass_.Configure(wider, DefaultPassSettings(), {}, outputs));
    EXPECT_EQ(pass_.UnavailableReason(), "no memory type for a diffuse GI resource");
    EXPECT_FALSE(pass_.Available());
    for (std::uint32_t i = 0; i < kPassBufferCount; ++i)
        EXPECT_EQ(pass_.Buffer(static_cast<PassResourceId>(i)).buffer, VK_NULL_HANDLE) << i;
    EXPECT_EQ(internals.placeholderImage, VK_NULL_HANDLE);
    EXPECT_EQ(internals.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(pass_.Stats().bufferBytes, 0u);
    // The loss of the history is marked at once, and the flag check on the next executed frame
    // confirms that it leads to a reset.
    EXPECT_TRUE(internals.history.invalidated);
    EXPECT_NE(pass_.Kernels(), nullptr);

    internals.memoryProperties = memory;
    // The same call succeeds once the memory types are back, without another Initialize: the
    // failure cost the screen resources but not the kernels.
    ASSERT_TRUE(pass_.Configure(wider, DefaultPassSettings(), {}, outputs)) << pass_.UnavailableReason();
    illumination_ = {};
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
    EXPECT_NE(pass_.LastFrame().resetFlags & 16u, 0u);
}

}  // namespace
}  // namespace gi_pass_test
