/*
 * Tests NriInteropContext and its access functions: start and shutdown, owned and wrapped images,
 * views, buffers, barriers and error reports. Most cases initialize the context over the fixture's
 * device, make or wrap a resource, and look it up again by its Vulkan handle. Owned resources
 * belong to the context, while wrapped ones stay the test's to destroy. A generation number tells
 * records apart when a handle comes back, and 0 means that the handle is unknown. Failing calls
 * are checked for what they leave behind as well as for their result.
 */
#include "fast/tavro/interop/nri_interop_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fast/dlss_module.h"
#include "fast/renderer_validation_telemetry.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "interop_gpu_fixture.h"

namespace Fast::Tavro {
namespace {

using interop_test::InteropGpuTest;
using ::testing::HasSubstr;

TEST(NriInteropContext, BeforeInitializeReportsTheBuildReasonAndDoesNothing) {
    NriInteropContext context;
    EXPECT_FALSE(context.Available());
    EXPECT_EQ(context.UnavailableReason(), "NRI support was not compiled into this build");
    EXPECT_EQ(context.NisUnavailableReason(), "NRI NIS support is unavailable");
    EXPECT_EQ(context.FsrUnavailableReason(), "NRI FSR support is unavailable");
    EXPECT_EQ(context.DlssUnavailableReason(), "the DLSS module is unavailable");
    EXPECT_EQ(NriInteropAccess::Core(context), nullptr);
    NriOwnedTexture2D out;
    EXPECT_FALSE(context.CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, out));
    // The handle is made up; without a device the context must refuse before using it.
    EXPECT_FALSE(context.WrapFrameCommandBuffer(0, reinterpret_cast<VkCommandBuffer>(1)));
    EXPECT_EQ(context.TextureGeneration(reinterpret_cast<VkImage>(1)), 0u);
    context.Shutdown();
    // The second call checks that Shutdown may be repeated, here even without a preceding
    // Initialize.
    context.Shutdown();

    // Without a boundary and without a known device there is nothing to wait for.
    EXPECT_TRUE(context.CompleteRecordedWork());
    int calls = 0;
    // Fails on the first call and succeeds on the second. The context passes each answer on and
    // does not remember the failure.
    context.SetRecordedWorkBoundary([&calls] { return ++calls > 1; });
    EXPECT_FALSE(context.CompleteRecordedWork());
    EXPECT_TRUE(context.CompleteRecordedWork());
    // An empty function removes the boundary, which brings back the result seen before one was
    // set.
    context.SetRecordedWorkBoundary({});
    EXPECT_TRUE(context.CompleteRecordedWork());
}

TEST_F(InteropGpuTest, InitializeWithoutSynchronization2LeavesNoDevice) {
    // The first flag, synchronization2, is false. Everything else is as in a successful start, so
    // the reason can come from this flag alone.
    EXPECT_FALSE(context->Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(),
                                     vulkan->QueueFamily(), false, true, true, true, false, nullptr, false));
    EXPECT_EQ(context->UnavailableReason(), "VK_KHR_synchronization2 is unavailable");
    // A refused start must not leave a half-made device behind.
    EXPECT_EQ(NriInteropAccess::Device(*context), nullptr);
    EXPECT_FALSE(context->Available());
}

TEST_F(InteropGpuTest, InitializeReportsTheMissingUpscalerProvidersAndTheDlssModule) {
    ASSERT_TRUE(Initialize());
    // Missing upscalers do not count against the context: it is available with an empty reason,
    // while each provider reports its own.
    EXPECT_TRUE(context->Available());
    EXPECT_TRUE(context->DynamicRenderingAvailable());
    EXPECT_EQ(context->UnavailableReason(), "");
    EXPECT_NE(NriInteropAccess::Core(*context), nullptr);
    EXPECT_FALSE(context->NisAvailable());
    EXPECT_EQ(context->NisUnavailableReason(), "NRI was built without a Vulkan NIS provider");
    EXPECT_FALSE(context->FsrAvailable());
    EXPECT_EQ(context->FsrUnavailableReason(), "NRI was built without a Vulkan FSR provider");
    EXPECT_FALSE(context->DlssAvailable());
    // The context repeats the module loader's reason, and the requirements below carry the same
    // text.
    EXPECT_EQ(context->DlssUnavailableReason(), DlssModuleUnavailableReason());
    EXPECT_FALSE(context->PrepareDlss(0, {64, 64, UpscalerQuality::Quality, false, 0}));

    const NriNgxVulkanRequirements& requirements = GetNriNgxVulkanRequirements();
    EXPECT_FALSE(requirements.available);
    EXPECT_EQ(requirements.moduleName, "unknown");
    EXPECT_EQ(requirements.reason, DlssModuleUnavailableReason());

    context->Shutdown();
    EXPECT_FALSE(context->Available());
    EXPECT_EQ(context->UnavailableReason(), "");  // Shutdown keeps the reason
    EXPECT_EQ(NriInteropAccess::Device(*context), nullptr);
}

TEST_F(InteropGpuTest, OwnedImagesOfEveryShapeReturnNativeHandles) {
    ASSERT_TRUE(Initialize());
    // The four flags say which views the context should return for the usage bits in desc.
    struct Case {
        const char* name;
        NriOwnedTexture2DDesc desc;
        bool sampled, storage, color, depth;
    };
    constexpr std::uint32_t kSampled = VK_IMAGE_USAGE_SAMPLED_BIT;
    constexpr std::uint32_t kStorage = VK_IMAGE_USAGE_STORAGE_BIT;
    // Views follow the usage bits: the cube asks only for sampling and gets one view, the 2D image
    // asks for three uses and gets three. The depth image gets a depth attachment view in place of
    // a colour one.
    const Case cases[] = {
        {"2D", {16, 8, VK_FORMAT_R8G8B8A8_UNORM, kSampled | kStorage | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 1, 1, 1,
                false},
         true, true, true, false},
        {"array", {8, 8, VK_FORMAT_R16G16B16A16_SFLOAT, kSampled | kStorage, 1, 4, 1, false}, true, true, false, false},
        {"cube", {8, 8, VK_FORMAT_R8G8B8A8_UNORM, kSampled, 1, 6, 1, true}, true, false, false, false},
        {"mips", {32, 32, VK_FORMAT_R32_SFLOAT, kSampled | kStorage, 6, 1, 1, false}, true, true, false, false},
        {"depth", {8, 8, VK_FORMAT_D32_SFLOAT, kSampled | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, 1, 1, 1, false},
         true, false, false, true},
    };
    std::uint64_t lastGeneration = 0;
    for (const Case& c : cases) {
        NriOwnedTexture2D out;
        ASSERT_TRUE(context->CreateOwnedTexture2D(c.desc, out)) << c.name;
        EXPECT_NE(out.image, nullptr) << c.name;
        EXPECT_EQ(out.sampledView != nullptr, c.sampled) << c.name;
        EXPECT_EQ(out.storageView != nullptr, c.storage) << c.name;
        EXPECT_EQ(out.colorAttachmentView != nullptr, c.color) << c.name;
        EXPECT_EQ(out.depthAttachmentView != nullptr, c.depth) << c.name;
        EXPECT_TRUE(context->OwnsTexture(out.image));
        // Starting from 0 also checks that the first generation is not 0, the value for unknown
        // images.
        EXPECT_GT(context->TextureGeneration(out.image), lastGeneration);
        lastGeneration = context->TextureGeneration(out.image);
    }
    // The short form: sampled, plus storage when asked.
    NriOwnedTexture2D simple;
    // Three mips are the full chain of a 4 x 4 image: 4, 2, 1.
    ASSERT_TRUE(context->CreateOwnedTexture2D(4, 4, VK_FORMAT_R8G8B8A8_UNORM, simple, 3, true));
    EXPECT_NE(simple.storageView, nullptr);
    EXPECT_EQ(simple.colorAttachmentView, nullptr);
    // Shutdown releases the owned images (the validation layer reports leaks at teardown).
}

TEST_F(InteropGpuTest, BadAndUnsupportedRequestsFail) {
    ASSERT_TRUE(Initialize());
    // A valid request from which each case departs. A failure is then due to the one change: width
    // 16 makes the faces unequal to height 8, 12 layers are not the six of a single cube.
    const NriOwnedTexture2DDesc cube{8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 6, 1, true};
    auto with = [&](auto change) {
        NriOwnedTexture2DDesc desc = cube;
        change(desc);
        return desc;
    };
    const NriOwnedTexture2DDesc rejected[] = {
        with([](auto& d) { d.width = 16; }),
        with([](auto& d) { d.layerCount = 12; }),
        with([](auto& d) { d.samples = 4; }),
        with([](auto& d) { d.usage = 0; }),
        with([](auto& d) { d.mipCount = 0; }),
        with([](auto& d) { d.format = VK_FORMAT_UNDEFINED; }),
        with([](auto& d) { d.height = 0; }),
        // Honoured bits only: a transfer-only request has nothing the layer can make.
        with([](auto& d) { d.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT; d.cube = false; d.layerCount = 1; }),
    };
    for (const NriOwnedTexture2DDesc& desc : rejected) {
        NriOwnedTexture2D out;
        // A non-null value beforehand shows that a failed call clears the result, so a caller
        // cannot go on with an old handle.
        out.image = reinterpret_cast<VkImage>(1);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(context->CreateOwnedTexture2D(desc, out));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.image, nullptr);
        // Refused before Vulkan is asked, except the transfer-only one, which Vulkan does support.
        EXPECT_EQ(printed.find("CORVANE_VULKAN_IMAGE_UNSUPPORTED"), std::string::npos) << printed;
    }

    NriOwnedTexture2D out;
    ::testing::internal::CaptureStderr();
    // The shape is valid, so the request gets as far as asking Vulkan, which does not support 64
    // samples here. The printed format 37 is VK_FORMAT_R8G8B8A8_UNORM and usage 4 is the sampled
    // bit.
    EXPECT_FALSE(context->CreateOwnedTexture2D(
        {8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 1, 64, false}, out));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "CORVANE_VULKAN_IMAGE_UNSUPPORTED format=37 usage=4 width=8 height=8 mips=1 layers=1 samples=64\n");
}

TEST_F(InteropGpuTest, DestroyAndForgetEachActOnlyOnTheirOwnKind) {
    ASSERT_TRUE(Initialize());
    // This image belongs to the test. The context only wraps it and must leave its destruction to
    // the test.
    tavro_test::VulkanTestImage program =
        vulkan->CreateImage(8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    ASSERT_TRUE(context->WrapTexture(program.image, program.format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, 8,
                                     8, 1, 1, 1));
    // A second wrap with another description keeps the first.
    ASSERT_TRUE(context->WrapTexture(program.image, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                                     VK_IMAGE_USAGE_SAMPLED_BIT, 64, 64, 1, 1, 1));
    const nri::CoreInterface& core = *NriInteropAccess::Core(*context);
    // Still 8 and not the 64 of the second wrap, although that call reported success.
    EXPECT_EQ(core.GetTextureDesc(NriInteropAccess::Texture(*context, program.image)).width, 8);
    EXPECT_NE(NriInteropAccess::TextureView(*context, program.image, false), nullptr);

    NriOwnedTexture2D owned;
    ASSERT_TRUE(context->CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, owned));
    const std::uint64_t wrappedGeneration = context->TextureGeneration(program.image);
    const std::uint64_t ownedGeneration = context->TextureGeneration(owned.image);
    // Wrapped and owned images draw from one counter, so their generations can be compared.
    EXPECT_LT(wrappedGeneration, ownedGeneration);
    EXPECT_FALSE(context->OwnsTexture(program.image));
    EXPECT_TRUE(context->OwnsTexture(owned.image));

    // The calls are crossed on purpose: each is given the other's kind of image. Unchanged
    // generations prove that both records survived.
    context->DestroyOwnedTexture(program.image);  // wrapped: nothing
    context->ForgetTexture(owned.image);          // owned: nothing
    EXPECT_EQ(context->TextureGeneration(program.image), wrappedGeneration);
    EXPECT_EQ(context->TextureGeneration(owned.image), ownedGeneration);

    context->ForgetTexture(program.image);
    context->DestroyOwnedTexture(owned.image);
    EXPECT_EQ(context->TextureGeneration(program.image), 0u);
    EXPECT_EQ(context->TextureGeneration(owned.image), 0u);
    EXPECT_EQ(NriInteropAccess::Texture(*context, program.image), nullptr);
    context->ForgetTexture(program.image);  // unknown: nothing
    context->DestroyOwnedTexture(owned.image);

    // Wrapped again, the same handle gets a new record and a new generation.
    ASSERT_TRUE(context->WrapTexture(program.image, program.format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, 8,
                                     8, 1, 1, 1));
    // A cache keyed by handle and generation would otherwise take the new record for the old one.
    EXPECT_GT(context->TextureGeneration(program.image), ownedGeneration);
    // The wrapper has to go first, since it refers to the image destroyed next.
    context->Shutdown();  // releases the wrapper, not the image
    vulkan->DestroyImage(program);
}

TEST_F(InteropGpuTest, GenerationsKeepRisingAcrossShutdownAndReinitialisation) {
    ASSERT_TRUE(Initialize());
    NriOwnedTexture2D first;
    ASSERT_TRUE(context->CreateOwnedTexture2D(4, 4, VK_FORMAT_R8G8B8A8_UNORM, first));
    const std::uint64_t before = context->TextureGeneration(first.image);
    context->Shutdown();
    EXPECT_EQ(context->TextureGeneration(first.image), 0u);
    ASSERT_TRUE(Initialize());
    NriOwnedTexture2D second;
    ASSERT_TRUE(context->CreateOwnedTexture2D(4, 4, VK_FORMAT_R8G8B8A8_UNORM, second));
    // The driver may hand out the same handle again after a restart. If counting began anew, the
    // second image could pass for the first.
    EXPECT_GT(context->TextureGeneration(second.image), before);
}

TEST_F(InteropGpuTest, MipRangeViewsLiveInTheRecordUntilDestroyed) {
    ASSERT_TRUE(Initialize());
    NriOwnedTexture2D owned;
    // Four mips of 16 x 16: 16, 8, 4 and 2.
    ASSERT_TRUE(context->CreateOwnedTexture2D(16, 16, VK_FORMAT_R8G8B8A8_UNORM, owned, 4, true));
    // A range of no mips is refused, and so is an image the context does not know.
    EXPECT_EQ(NriInteropAccess::CreateTextureView(*context, owned.image, false, 0, 0), nullptr);
    EXPECT_EQ(NriInteropAccess::CreateTextureView(*context, reinterpret_cast<VkImage>(8), false, 0, 1), nullptr);
    // One storage view of mip 2 alone, the 4 x 4 level.
    nri::Descriptor* mip2 = NriInteropAccess::CreateTextureView(*context, owned.image, true, 2, 1);
    ASSERT_NE(mip2, nullptr);
    nri::Descriptor* cached = NriInteropAccess::TextureView(*context, owned.image, true);
    // The context keeps using the cached view itself, so a caller may destroy only views it asked
    // for with CreateTextureView.
    EXPECT_FALSE(NriInteropAccess::DestroyTextureView(*context, owned.image, cached));  // not an extra view
    EXPECT_TRUE(NriInteropAccess::DestroyTextureView(*context, owned.image, mip2));
    // The first call removed the view from the record, so the second finds nothing; the pointer is
    // only compared.
    EXPECT_FALSE(NriInteropAccess::DestroyTextureView(*context, owned.image, mip2));
    // One left for Shutdown to release.
    EXPECT_NE(NriInteropAccess::CreateTextureView(*context, owned.image, false, 1, 3), nullptr);
}

TEST_F(InteropGpuTest, BuffersAndPipelinesAreWrappedOnRequest) {
    ASSERT_TRUE(Initialize());
    tavro_test::VulkanTestBuffer buffer = vulkan->CreateHostBuffer(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    EXPECT_FALSE(context->WrapBuffer(buffer.buffer, 0, buffer.mapped));
    ASSERT_TRUE(context->WrapBuffer(buffer.buffer, 256, buffer.mapped));
    nri::Buffer* wrapper = NriInteropAccess::Buffer(*context, buffer.buffer);
    ASSERT_NE(wrapper, nullptr);
    // Another size and no mapping still succeed, but the first wrapper is kept, as the pointer
    // comparison shows.
    EXPECT_TRUE(context->WrapBuffer(buffer.buffer, 512, nullptr));
    EXPECT_EQ(NriInteropAccess::Buffer(*context, buffer.buffer), wrapper);
    // The wrapper is dropped before the buffer it refers to is destroyed.
    context->ForgetBuffer(buffer.buffer);
    EXPECT_EQ(NriInteropAccess::Buffer(*context, buffer.buffer), nullptr);
    vulkan->DestroyBuffer(buffer);

    EXPECT_EQ(NriInteropAccess::WrapGraphicsPipeline(*context, VK_NULL_HANDLE), nullptr);
    EXPECT_FALSE(NriInteropAccess::CmdSetPipeline(*context, 0, nullptr));
    EXPECT_EQ(NriInteropAccess::PipelineCache(*context), nullptr);
    // An invented pointer is enough, because the cache is only stored and returned here. It is
    // lent, so Shutdown must forget it without destroying it.
    auto* cache = reinterpret_cast<nri::PipelineCache*>(16);
    NriInteropAccess::LendPipelineCache(*context, cache);
    EXPECT_EQ(NriInteropAccess::PipelineCache(*context), cache);
    context->Shutdown();
    EXPECT_EQ(NriInteropAccess::PipelineCache(*context), nullptr);
}

TEST_F(InteropGpuTest, BarrierBatchesRecordOneCommandOrNothing) {
    ASSERT_TRUE(Initialize());
    NriOwnedTexture2D a;
    NriOwnedTexture2D b;
    ASSERT_TRUE(context->CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, a, 1, true));
    ASSERT_TRUE(context->CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, b, 1, true));
    const ResourceState read{ResourceAccess::ShaderRead, 0};
    const ResourceState storage{ResourceAccess::ComputeStorage, 0};
    // Uses the image handle as the resource id as well, and leaves the source stages to be derived
    // from the state before.
    auto entry = [](VkImage image, ResourceState before, ResourceState after) {
        return NriTextureTransitionDesc{image, {reinterpret_cast<std::uint64_t>(image), before, after}, 0, 0,
                                        kNriDerivedSourceStages};
    };
    // A handle the context was not told about; it serves for comparison only and must not reach
    // Vulkan.
    const auto unwrapped = reinterpret_cast<VkImage>(0x1234);

    EXPECT_FALSE(NriInteropAccess::CmdTextureBarriers(*context, 0, nullptr, 0));  // no command buffer yet
    Submit([&](VkCommandBuffer) {
        // No entries is a success even with a null array. A null array with a count of 2 is
        // refused.
        EXPECT_TRUE(NriInteropAccess::CmdTextureBarriers(*context, 0, nullptr, 0));
        EXPECT_FALSE(NriInteropAccess::CmdTextureBarriers(*context, 0, nullptr, 2));
        // Equal states need no barrier, so both entries drop out. The unwrapped image does no harm
        // because its entry is skipped before that could matter.
        const NriTextureTransitionDesc equal[] = {entry(a.image, read, read), entry(unwrapped, storage, storage)};
        EXPECT_TRUE(NriInteropAccess::CmdTextureBarriers(*context, 0, equal, 2));
        EXPECT_EQ(BarrierCommands(), 0u);
        // The unwrapped image comes last: nothing of the batch may be recorded.
        const NriTextureTransitionDesc broken[] = {entry(a.image, ResourceState{}, read),
                                                   entry(unwrapped, ResourceState{}, read)};
        // The first entry is valid. Recording it before looking at the second would leave a
        // half-applied batch, so all entries are checked first.
        EXPECT_FALSE(NriInteropAccess::CmdTextureBarriers(*context, 0, broken, 2));
        EXPECT_EQ(BarrierCommands(), 0u);
        const NriTextureTransitionDesc two[] = {entry(a.image, ResourceState{}, read),
                                                entry(b.image, ResourceState{}, storage)};
        EXPECT_TRUE(NriInteropAccess::CmdTextureBarriers(*context, 0, two, 2));
        // Two transitions, one command: the batch is recorded together.
        EXPECT_EQ(BarrierCommands(), 1u);
        EXPECT_TRUE(NriInteropAccess::CmdGlobalBarrier(*context, 0, {nri::Access::SHADER_RESOURCE_STORAGE,
                                                                    nri::Stage::COMPUTE_SHADER},
                                                       {nri::Access::SHADER_RESOURCE, nri::Stage::COMPUTE_SHADER}));
        EXPECT_EQ(BarrierCommands(), 2u);
        // Slot 3 was not wrapped, so there is no command buffer to record into.
        EXPECT_FALSE(NriInteropAccess::CmdGlobalBarrier(*context, 3, {}, {}));
    });
}

TEST(NriBarrierState, InvalidAccessesGiveAnEmptyStateWithStageZero) {
    // The value 10 is not a valid access and yields stage mask 0. Undefined is a valid access and
    // has a non-zero mask, so a zero mask marks the error.
    const nri::AccessLayoutStage state = NriBarrierState(static_cast<ResourceAccess>(10));
    EXPECT_EQ(state.access, nri::Access::NONE);
    EXPECT_EQ(state.layout, nri::Layout::UNDEFINED);
    EXPECT_EQ(state.stages, 0u);
    EXPECT_EQ(NriBarrierState(ResourceAccess::ShaderStorage).stages, 0x882u);
    EXPECT_EQ(NriBarrierState(ResourceAccess::Undefined).stages, 0x7FFFFFFFu);
}

TEST_F(InteropGpuTest, LayerErrorsReachTheTelemetryStandardErrorAndTheLog) {
    // The telemetry is handed over at Initialize, so errors reported by the layer from then on can
    // be counted.
    RendererValidationTelemetry telemetry;
    ASSERT_TRUE(Initialize(&telemetry));
    EXPECT_TRUE(telemetry.Snapshot().nri_validation_enabled);
    NriOwnedTexture2D owned;
    ASSERT_TRUE(context->CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, owned));
    ::testing::internal::CaptureStderr();
    // Mips 3 and 4 of a one-mip image: the layer refuses and reports it.
    EXPECT_EQ(NriInteropAccess::CreateTextureView(*context, owned.image, false, 3, 2), nullptr);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The match ends at the colon because the number after it changes whenever that source is
    // edited.
    EXPECT_THAT(printed, HasSubstr("TAVRO NRI error [resources.cpp:"));
    EXPECT_THAT(printed, HasSubstr("CreateTextureView: mips 3+2"));
    // One refused view is one error: printing it and counting it must not report it twice.
    EXPECT_EQ(telemetry.Snapshot().nri_validation_error_count, 1u);
}

}  // namespace
}  // namespace Fast::Tavro
