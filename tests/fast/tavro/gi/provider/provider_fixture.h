/*
 * Gives the GPU tests of the screen-space GI provider their common ground. The suite set-up makes
 * the two static contexts; a test then makes guides and outputs, describes a frame with Frame and
 * runs the provider through Execute or Clear. Both go through Record, which submits before it
 * returns, so a test can read texels or buffers back straight after the call. Images made for a
 * test are kept in lists of the fixture and released in TearDown. The contexts outlive each test,
 * so TearDown also checks and clears the validation messages, which keeps them out of the next
 * test.
 */
#pragma once

// One validated lavapipe device (synchronization validation on) with an interop context over it, shared
// by the tests of a suite (one process) so the device and kernels are made once; guide images of small
// surfaces; an output binding and barrier plan as the display graph hands them over.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "adapter_fixture.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/gi/screen_space_gi_provider.h"
#include "fast/tavro/gi/screen_space_gi_provider_impl.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/settings/global_illumination_settings.h"
#include "tavro_test/vulkan_test_context.h"

namespace gi_provider_test {

using namespace Fast::Tavro;
namespace DG = Fast::Renderer::DiffuseGi;

// Must run before the context is built, since the validation layer takes its settings when the
// instance is created. The last argument 0 keeps a value that the environment already holds.
inline tavro_test::VulkanTestOptions GpuOptions() {
    setenv("VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true", 0);
    setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
    tavro_test::VulkanTestOptions options;
    // The swapchain device extension depends on the surface instance extension, so the two are
    // asked for together.
    options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
    options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return options;
}

// The five guides of one surface; the depth image stands in as a sampled colour image.
struct Guides {
    std::uint32_t width = 0, height = 0;
    tavro_test::VulkanTestImage depth, geometry, surface, motion, normal;

    // The list is positional and must follow the member order of DiffuseGiGuideViews. The views
    // are borrowed: they end with the images in TearDown.
    DiffuseGiGuideViews Views() const { return {depth.view, geometry.view, surface.view, motion.view, normal.view}; }
};

// The binding points at the tracker beside it, so an Output must stay at one address; MakeOutput
// puts it on the heap and hands out a reference.
struct Output {
    NriEffectGraphTransientImageBinding binding;
    ResourceStateTracker tracker;
};

// gtest builds a new fixture object for each test, so settings, camera, temporal state and image
// lists start afresh, while the static contexts stay.
class ProviderGpuTest : public ::testing::Test {
protected:
    // A derived suite inherits this pair and runs it for itself, which works because the tear-down
    // leaves both pointers null.
    static void SetUpTestSuite() {
        vulkan_ = new tavro_test::VulkanTestContext(GpuOptions());
        context_ = new NriInteropContext();
        ASSERT_TRUE(context_->Initialize(vulkan_->Instance(), vulkan_->PhysicalDevice(), vulkan_->Device(),
                                         vulkan_->QueueFamily(), true, true, false, false, false, nullptr, false))
            << context_->UnavailableReason();
        // The kernels compile once into this cache, for every process of the run.
        context_->shaderCompiler.Configure(TAVRO_TEST_SPIRV_CACHE);
    }

    // The interop context works on the device of vulkan_, so it goes first. Messages are checked
    // after Teardown, to include those raised while the device is destroyed, and before the
    // delete, because vulkan_ holds them.
    static void TearDownTestSuite() {
        delete context_;
        context_ = nullptr;
        vulkan_->Teardown();
        vulkan_->ExpectNoValidationMessages();
        delete vulkan_;
        vulkan_ = nullptr;
    }

    // Providers are locals of the test body and are already destroyed here. The idle wait comes
    // first because Vulkan forbids destroying an image that submitted work still uses.
    void TearDown() override {
        vkDeviceWaitIdle(vulkan_->Device());
        for (auto& g : guides_) {
            for (tavro_test::VulkanTestImage* image : {&g->depth, &g->geometry, &g->surface, &g->motion, &g->normal})
                vulkan_->DestroyImage(*image);
        }
        guides_.clear();
        // These textures were made by the interop context, so they go back through it and not
        // through vulkan_.
        for (auto& o : outputs_) context_->DestroyOwnedTexture(o->binding.texture.image);
        outputs_.clear();
        vulkan_->ExpectNoValidationMessages();
        // Without this, one test's message would be reported again by the following tests and by
        // the suite tear-down.
        vulkan_->ClearValidationMessages();
    }

    static VkDevice Device() { return vulkan_->Device(); }

    // The provider initialised and prepared; the worker is polled without waiting.
    void Ready(ScreenSpaceGiProvider& provider) {
        // The 2 is the number of frames in flight; Frame uses the same 2 to derive its slot.
        provider.Initialize(vulkan_->PhysicalDevice(), vulkan_->Device(), *context_, 2);
        // A cold shader cache makes the first preparation slow, so the bound is generous; it only
        // keeps a stuck worker from hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!provider.Prepare() && std::chrono::steady_clock::now() < deadline) {
            // A failed preparation leaves another text here, so the wait ends at once with the
            // reason and does not poll until the deadline.
            ASSERT_EQ(provider.LastError(), "creating pipelines");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Also catches a wait that ran into the deadline.
        ASSERT_TRUE(provider.KernelsReady()) << provider.LastError();
    }

    // Guides of the adapter fixture tiled over width x height.
    Guides& MakeGuides(std::uint32_t width, std::uint32_t height) {
        auto g = std::make_unique<Guides>();
        g->width = width;
        g->height = height;
        const std::vector<gi_adapter_test::GuideTexel> fixture = gi_adapter_test::Fixture();
        std::vector<float> depth;
        std::vector<std::uint32_t> geometry;
        std::vector<std::uint16_t> surface;
        std::vector<float> motion;
        std::vector<std::uint8_t> normal;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                // Row-major lookup with both coordinates wrapped: x = kWidth reads column 0 again,
                // so a surface larger than the fixture repeats it.
                const auto& t = fixture[(y % gi_adapter_test::kHeight) * gi_adapter_test::kWidth +
                                        x % gi_adapter_test::kWidth];
                depth.push_back(t.depth);
                geometry.insert(geometry.end(), t.geometry.begin(), t.geometry.end());
                surface.insert(surface.end(), t.surface.begin(), t.surface.end());
                motion.insert(motion.end(), t.motion.begin(), t.motion.end());
                normal.insert(normal.end(), t.normal.begin(), t.normal.end());
            }
        // Byte counts are elements times element size and must match the format. At 16 x 12 there
        // are 192 texels: depth takes 192 * 4 = 768 bytes, geometry 192 * 16 = 3072, surface 192 *
        // 8 = 1536.
        g->depth = Upload(width, height, VK_FORMAT_R32_SFLOAT, depth.data(), depth.size() * 4);
        g->geometry = Upload(width, height, VK_FORMAT_R32G32B32A32_UINT, geometry.data(), geometry.size() * 4);
        g->surface = Upload(width, height, VK_FORMAT_R16G16B16A16_UNORM, surface.data(), surface.size() * 2);
        g->motion = Upload(width, height, VK_FORMAT_R32G32_SFLOAT, motion.data(), motion.size() * 4);
        g->normal = Upload(width, height, VK_FORMAT_R8G8B8A8_UNORM, normal.data(), normal.size());
        // The list holds pointers, so the returned reference stays good when later calls make it
        // grow.
        guides_.push_back(std::move(g));
        return *guides_.back();
    }

    Output& MakeOutput(std::uint32_t width, std::uint32_t height, bool storageView = true) {
        auto o = std::make_unique<Output>();
        NriEffectGraphTransientImageBinding& b = o->binding;
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(context_->CreateOwnedTexture2D(width, height, VK_FORMAT_R16G16B16A16_SFLOAT, b.texture, 1, true));
        // Only the binding loses its storage view; the usage flags below still name storage. The
        // provider refuses such an output as undeclared.
        if (!storageView) b.texture.storageView = nullptr;
        b.resource = EffectResource::GlobalIlluminationOutput;
        b.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        b.width = width;
        b.height = height;
        b.mipCount = 1;
        b.layerCount = 1;
        b.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        b.slot = 0;
        // One tracker serves the output for the whole test, so the state recorded in it carries
        // over from frame to frame.
        b.tracker = &o->tracker;
        outputs_.push_back(std::move(o));
        return *outputs_.back();
    }

    // One managed output, written as storage and left readable by shaders. The counts must agree
    // with the single entry filled in; the two transitions are the one into storage access and the
    // one back to shader reads, which ReadOutput relies on.
    static EffectPassBarrierPlan Plan() {
        EffectPassBarrierPlan plan;
        plan.outputs[0] = {EffectResource::GlobalIlluminationOutput, ResourceAccess::ShaderStorage,
                           ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
        plan.output_count = 1;
        plan.managed_output_count = 1;
        plan.shader_readable_output_count = 1;
        plan.transitions_per_execution = 2;
        plan.valid = true;
        return plan;
    }

    ScreenSpaceGiFrame Frame(std::uint64_t number, std::uint64_t target, const Guides& guides) {
        ScreenSpaceGiFrame f;
        f.frame = number;
        // Frames alternate between the two slots: frame 12 uses slot 0, frame 13 slot 1.
        f.frameSlot = static_cast<std::uint32_t>(number % 2);
        // Every part of the key differs between targets: target 3 gives {3, 0x103, 0x203}.
        f.targetKey = {target, 0x100 + target, 0x200 + target};
        f.surfaceWidth = guides.width;
        f.surfaceHeight = guides.height;
        f.guides = guides.Views();
        // Camera and temporal state are passed by address, so a test changes temporal_ before it
        // executes the frame, and the frame must not outlive the fixture.
        f.camera = &camera_;
        f.temporal = &temporal_;
        f.jitterUv = {0.01f, -0.02f};
        return f;
    }

    // Records one call into the frame slot's command buffer, then submits and waits.
    template <typename Call>
    bool Record(std::uint32_t frameSlot, Call&& call) {
        bool result = false;
        VkCommandBuffer commands = vulkan_->BeginOneTimeCommands();
        // The provider records through the interop context, so the command buffer has to be
        // wrapped for this slot before the call runs.
        EXPECT_TRUE(context_->WrapFrameCommandBuffer(frameSlot, commands));
        result = call(commands);
        // The buffer is ended and submitted even when the call returned false, so a refused frame
        // leaves no open command buffer behind.
        vulkan_->EndOneTimeCommands(commands);
        return result;
    }

    // The plan and the captured references need to live only until Record returns, because the
    // call is made inside it.
    bool Execute(ScreenSpaceGiProvider& provider, const ScreenSpaceGiFrame& frame, Output& output) {
        const EffectPassBarrierPlan plan = Plan();
        return Record(frame.frameSlot,
                      [&](VkCommandBuffer cb) { return provider.Execute(cb, frame, settings_, output.binding, plan); });
    }

    bool Clear(ScreenSpaceGiProvider& provider, const ScreenSpaceGiFrame& frame, Output& output) {
        const EffectPassBarrierPlan plan = Plan();
        return Record(frame.frameSlot, [&](VkCommandBuffer cb) {
            return provider.ClearOutput(cb, frame, settings_, output.binding, plan);
        });
    }

    // The output's texels as 16-bit halves (after a frame, in its final shader-read state).
    std::vector<std::uint16_t> ReadOutput(const Output& output) {
        tavro_test::VulkanTestImage image;
        // A borrowed description of the output image for the reader: it owns nothing and must not
        // be passed to DestroyImage.
        image.image = reinterpret_cast<VkImage>(output.binding.texture.image);
        image.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        image.width = output.binding.width;
        image.height = output.binding.height;
        // Eight bytes per texel are four 16-bit channels: a 16 x 12 output gives 1536 bytes, so
        // 768 halves.
        const std::vector<std::uint8_t> bytes = vulkan_->ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 8);
        std::vector<std::uint16_t> halves(bytes.size() / 2);
        std::memcpy(halves.data(), bytes.data(), bytes.size());
        return halves;
    }

    // A pass buffer copied out through a host buffer.
    std::vector<std::uint8_t> ReadBuffer(const DG::DiffuseGiPass& pass, DG::PassResourceId id) {
        const DG::PassBufferRef b = pass.Buffer(id);
        // Vulkan allows no buffer of size zero, so a part without storage comes back as an empty
        // vector.
        if (b.buffer == VK_NULL_HANDLE || b.bytes == 0) return {};
        tavro_test::VulkanTestBuffer host = vulkan_->CreateHostBuffer(b.bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        vulkan_->Submit([&](VkCommandBuffer cb) {
            // Makes the compute writes of earlier submissions visible to the copy.
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
            const VkBufferCopy copy{0, 0, b.bytes};
            vkCmdCopyBuffer(cb, b.buffer, host.buffer, 1, &copy);
        });
        std::vector<std::uint8_t> out(b.bytes);
        // Relies on Submit having finished the copy, and must come before the host buffer is
        // destroyed.
        std::memcpy(out.data(), host.mapped, b.bytes);
        vulkan_->DestroyBuffer(host);
        return out;
    }

    static tavro_test::VulkanTestContext* vulkan_;
    static NriInteropContext* context_;
    // Each test owns its copy and may change it. Half resolution is what the dump test sees as
    // work factor 2.
    GlobalIlluminationSettings settings_ = [] {
        GlobalIlluminationSettings s;
        s.Mode = GlobalIlluminationMode::ScreenSpaceGI;
        s.ScreenSpace.Radius = 4.0f;
        s.ScreenSpace.Thickness = 1.0f;
        s.ScreenSpace.RadialCandidates = 4;
        s.ScreenSpace.Sectors = 16;
        s.ScreenSpace.FilterLevels = 1;
        s.ScreenSpace.WorkScale = GlobalIlluminationResolution::Half;
        return s;
    }();
    Fast::Renderer3ds::PicaPerspectiveCameraState camera_ = [] {
        Fast::Renderer3ds::PicaPerspectiveCameraState c;
        c.near = 0.5f;
        c.far = 400.0f;
        // Two entries follow from near and far: (400 + 0.5) / (400 - 0.5) = 1.0025 and 2 * 400 *
        // 0.5 / (400 - 0.5) = 1.0013, both negated. Change them together with the planes.
        c.projection = {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0.05f, -0.02f, -1.0025f, -1, 0, 0, -1.0013f, 0};
        return c;
    }();
    TemporalViewState temporal_;

private:
    // The caller must keep the image in guides_, or TearDown will not destroy it. The data must be
    // tightly packed texels of the given format.
    tavro_test::VulkanTestImage Upload(std::uint32_t w, std::uint32_t h, VkFormat format, const void* data,
                                       std::size_t bytes) {
        tavro_test::VulkanTestImage image = vulkan_->CreateImage(w, h, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan_->UploadSampledImage(image, data, bytes);
        return image;
    }

    std::vector<std::unique_ptr<Guides>> guides_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

// Defined inline so that several test sources can include this header and still share one pointer
// each.
inline tavro_test::VulkanTestContext* ProviderGpuTest::vulkan_ = nullptr;
inline NriInteropContext* ProviderGpuTest::context_ = nullptr;

}  // namespace gi_provider_test
