/*
 * Drives the Vulkan renderer through the life of its native PICA targets and display images:
 * creation and reset contents, lookup by key, passes, multisample resolve, replacement and
 * release. The tests reach internal state through one struct of static accessors, which overwrites
 * settings such as the guide requirements and the sample count and reads counters back. Apart from
 * one test that needs no device, each sets its environment variables, builds and initialises a
 * renderer, asks for a target or display image, then checks handles, counters or texels. Variables
 * have to be in place before the renderer is built, and sample counts are applied after the frame
 * start and before the target lookup. Shutdown comes before the check for validation messages, so
 * teardown is covered as well.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "pica_target_readback.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/tavro/diagnostics/gpu_profile_scope.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast {

// Static doors into the renderer's state. Accessors that return a plain reference let a test
// overwrite the value in place, with none of the work a setter would do; the others are for
// reading or forward to one renderer call. The struct is also the template argument of the texel
// readback helper, so renaming a member can break code outside the tests that call it.
struct GfxRenderingAPIVulkanPicaTargetTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkQueue Queue(R& r) { return r.mCore->mGraphicsQueue; }
    static VkFormat DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    static bool OwnerAvailable(R& r) { return r.mPicaTargets->mNriPicaRenderTargetOwner.Available(); }
    static const Tavro::NriPicaRenderTargetInitPass& InitPass(R& r) { return r.mPicaTargets->mNriPicaRenderTargetInit; }
    // Decides which images a new target gets. The tests write 0 for colour and depth alone and
    // 0x3f, six bits set, for the six guide images as well, and they write it before the lookup
    // that creates the target.
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static float& Scale(R& r) { return r.mInternalResolutionScale; }
    static VkExtent2D& SwapchainExtent(R& r) { return r.mSwapchainState->mSwapchainExtent; }
    // Width and height matter only when the key has no target yet. Left at zero, the renderer
    // works the extent out itself, as with the 320 by 240 of the bottom screen key.
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key, std::uint32_t width = 0,
                                             std::uint32_t height = 0) {
        return r.GetOrCreateNativePicaRenderTarget(key, width, height);
    }
    static std::size_t TargetCount(R& r) { return r.mPicaTargets->mNativePicaTargets.size(); }
    // The leading argument is fixed at 1, so display images in these tests differ only by address
    // and extent.
    static R::NativePicaDisplayImage& DisplayImage(R& r, std::uint32_t address, std::uint32_t width,
                                                   std::uint32_t height) {
        return r.GetOrCreateNativePicaDisplayImage(1, address, width, height);
    }
    static std::size_t DisplayImageCount(R& r) { return r.mPicaTargets->mNativePicaDisplayImages.size(); }
    static std::size_t Retired(R& r, std::uint32_t slot) { return r.mPicaTargets->mRetiredNativePicaDisplayImages[slot].size(); }
    static std::uint32_t FrameSlot(R& r) { return r.mFrame->mFrameSlot; }
    // The target's resources are released while its entry still exists, and only then is the entry
    // erased. The key must be present, since at() throws otherwise, and any reference to that
    // target is dead afterwards.
    static void Destroy(R& r, const R::NativePicaRenderTargetKey& key) {
        r.DestroyNativePicaRenderTarget(r.mPicaTargets->mNativePicaTargets.at(key));
        r.mPicaTargets->mNativePicaTargets.erase(key);
    }
    static bool Retire(R& r, const Tavro::SceneSurfaceKey& key) { return r.mSceneSurfaces->Retire(key); }
    static void Begin(R& r, R::NativePicaRenderTarget& target) { r.BeginNativePicaRenderPass(target); }
    static bool PassOpen(R& r) { return r.mFrame->mNativePicaRenderPassOpen; }
    static std::uint64_t PassBegins(R& r) { return r.mPicaTargets->mNativePicaPassBegins; }
    static void ApplySamples(R& r, VkSampleCountFlagBits samples) { r.ApplyNativePicaSampleCount(samples); }
    static VkSampleCountFlagBits Samples(R& r) { return r.mPicaTargets->mNativePicaSampleCount; }
    static std::array<VkRenderPass, 2> Passes(R& r) { return r.mPicaTargets->mNativePicaRenderPasses; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static VkCommandBuffer FrameCommands(R& r) { return r.mFrame->CommandBuffer(); }
    static const Tavro::PicaDynamicRenderingScope& Scope(R& r) { return r.mPicaTargets->mPicaDynamicRendering; }
    static Tavro::PicaDynamicRenderingTarget DynamicTarget(R& r, const R::NativePicaRenderTarget& target,
                                                           std::uint8_t requirements) {
        return VulkanPicaTargetSteps::NativePicaDynamicRenderingTarget(r, target, requirements);
    }
    static void End(R& r) { r.EndNativePicaRenderPass(); }
    static Tavro::ToonMode& Toon(R& r) { return r.mFrameSettings->settings.Effects.Toon.Mode; }
    // The backend enables the timer only with diagnostics; the test turns it on by hand.
    static void EnableProfiler(R& r) {
        // Needs an initialised renderer, because the device handles come from its core. Whatever
        // the profiler held is shut down first, then it is set up again with its last argument
        // true.
        r.mGpuProfiler->Shutdown();
        r.mGpuProfiler->Initialize(r.mCore->mPhysicalDevice, r.mCore->mDevice, r.mCore->mGraphicsQueueFamily, true);
    }
    static std::optional<double> Timed(R& r, std::uint32_t slot, Tavro::GpuProfileScope scope) {
        return r.mGpuProfiler->ReadMilliseconds(slot, scope);
    }
    static Tavro::SceneSurfaceRegistry& Surfaces(R& r) { return *r.mSceneSurfaces; }
    static Tavro::ResourceStateTracker& States(R& r) { return *r.mResourceStates; }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    static Tavro::NriInteropContext& Interop(R& r) { return r.mNriInterop; }
};

namespace {

using PicaTargetAccess = GfxRenderingAPIVulkanPicaTargetTestAccess;
using vulkan_backend_test::ScopedEnv;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;

// The base key. Tests that need another target copy it and change the address, format or size
// fields, so everything they leave alone stays equal.
constexpr Key kBottomScreen{1, 0x18000000, 0x18100000, 320, 240, 0, 3, 1000};

class GfxVulkanPicaTargetTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // A fixture member is constructed before the test body runs, so the variable is already set
    // when a test builds its renderer and stays set until the fixture goes away.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

// Two independent switches are crossed with guides on or off and with creation inside or outside a
// frame. Whichever path makes and clears the images, the first texel has to read the same reset
// values.
TEST_F(GfxVulkanPicaTargetTest, NewTargetsHoldTheResetContentsWhoeverOwnsTheImages) {
    // A null string stands for an unset variable. The last two fields are the expected outcome,
    // the ones before them the input.
    struct Case {
        const char* ownership;
        const char* initialization;
        std::uint8_t requirements;
        bool inFrame;  // the initialisation pass records only into a frame
        bool nriOwned;
        bool initPass;
    };
    // The expectations follow two rules. The images are NRI-owned unless ownership is exactly "0",
    // and the initialisation pass clears only when the target is made inside a frame and its own
    // switch is not exactly "0". So {"0", "00", 0, true} expects false for ownership and true for
    // the pass.
    const Case cases[] = {
        {nullptr, nullptr, 0, false, true, false},   {"00", nullptr, 0, false, true, false},
        {"0", nullptr, 0, false, false, false},      {"0", nullptr, 0x3f, false, false, false},
        {nullptr, nullptr, 0x3f, false, true, false}, {nullptr, nullptr, 0, true, true, true},
        {nullptr, nullptr, 0x3f, true, true, true},  {"0", nullptr, 0x3f, true, false, true},
        {"0", "00", 0, true, false, true},            {nullptr, "0", 0x3f, true, true, false},
        {"0", "0", 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("targets ") + (c.ownership != nullptr ? c.ownership : "unset") + " init " +
                     (c.initialization != nullptr ? c.initialization : "unset") + " guides " +
                     std::to_string(c.requirements) + (c.inFrame ? " in a frame" : ""));
        ScopedEnv ownership("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS", c.ownership);
        ScopedEnv initialization("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION", c.initialization);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        // Only the one-character string turns the owner off. In "0" index 1 is the terminator, so
        // false is expected; in "00" it is another digit, so the owner stays available. Reading
        // index 1 is valid because no row uses an empty string.
        EXPECT_EQ(PicaTargetAccess::OwnerAvailable(renderer), c.ownership == nullptr || c.ownership[1] != '\0');
        EXPECT_EQ(PicaTargetAccess::InitPass(renderer).Available(),
                  c.initialization == nullptr || c.initialization[1] != '\0');
        if (c.inFrame) {
            renderer.StartFrame();
            ASSERT_TRUE(renderer.HasActiveFrame());
        }
        PicaTargetAccess::Requirements(renderer) = c.requirements;
        const auto& target = PicaTargetAccess::Target(renderer, kBottomScreen);
        // The lookup creates the target and records its clears in the same call, so the count is
        // checked straight after it, before the frame ends.
        EXPECT_EQ(PicaTargetAccess::InitPass(renderer).LastClearedImageCount() != 0, c.initPass);
        // The recorded clears have to be submitted before the readback, which runs on a command
        // buffer of its own.
        if (c.inFrame) {
            renderer.EndFrame();
            renderer.FinishRender();
        }
        EXPECT_EQ(target.nri_owned, c.nriOwned);
        EXPECT_EQ(target.width, 320u);
        EXPECT_EQ(target.height, 240u);
        // Slot 0 holds the framebuffer with guides and slot 1 the one without. Creation builds
        // just the one that the requirements call for.
        EXPECT_EQ(target.framebuffers[0] != VK_NULL_HANDLE, c.requirements != 0);
        EXPECT_EQ(target.framebuffers[1] != VK_NULL_HANDLE, c.requirements == 0);
        const auto texels = vulkan_backend_test::ReadPicaTarget<PicaTargetAccess>(renderer, target);
        using T = std::array<std::uint32_t, 4>;
        // Texels are compared as stored: 255 is a full 8-bit channel, so a guide reset to the
        // middle value in two channels and full in the third reads 128, 128, 255.
        EXPECT_EQ(texels[0], (T{0, 0, 0, 0}));
        if (c.requirements != 0) {
            EXPECT_EQ(texels[1], (T{128, 128, 255, 0}));
            EXPECT_EQ(texels[2], (T{0, 0, 0, 0}));
            EXPECT_EQ(texels[3], (T{0, 0, 0, 0}));
            EXPECT_EQ(texels[4], (T{255, 255, 255, 0}));
            EXPECT_EQ(texels[5], (T{0, 0, 0, 255}));
            // This guide holds raw integers, so its last channel is compared with 0x3F800000, the
            // bit pattern of 1.0f, and not with 255.
            EXPECT_EQ(texels[6], (T{0, 0, 0, 0x3F800000u}));
        }
        EXPECT_EQ(texels[7][0], 0xFFFFFFFFu);
        // Depth starts at the far value 1.0, with or without guides. Comparing the bits avoids any
        // float tolerance.
        EXPECT_EQ(texels[8][0], std::bit_cast<std::uint32_t>(1.0f));
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

// The key alone identifies a target, and its published surfaces are dropped when it is destroyed.
// The steps build on each other: the surface checks depend on the second target having been
// created after the first.
TEST_F(GfxVulkanPicaTargetTest, LookupKeepsExtentsSeparatesKeysAndRetiresSurfaces) {
    ScopedEnv ownership("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS", "0");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    PicaTargetAccess::Requirements(renderer) = 0;
    auto& first = PicaTargetAccess::Target(renderer, kBottomScreen);
    EXPECT_EQ(first.framebuffers[0], VK_NULL_HANDLE);
    EXPECT_NE(first.framebuffers[1], VK_NULL_HANDLE);
    EXPECT_EQ(first.normal_guide.image, VK_NULL_HANDLE);
    // A different requested size does not resize or replace an existing target: 64 by 64 is
    // ignored and the width stays 320.
    auto& again = PicaTargetAccess::Target(renderer, kBottomScreen, 64, 64);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.width, 320u);

    // Only the depth side of the key changes. The colour address stays shared, which is what makes
    // the two targets compete for the same colour surface entry.
    Key otherDepth = kBottomScreen;
    otherDepth.framebuffer_depth_format = 0;
    otherDepth.depth_physical_address += 0x1000;
    auto& second = PicaTargetAccess::Target(renderer, otherDepth, 100, 50);
    EXPECT_NE(&second, &first);
    EXPECT_EQ(second.width, 100u);
    EXPECT_EQ(PicaTargetAccess::TargetCount(renderer), 2u);

    // Both share the colour address: the second's publication took over the colour surfaces.
    PicaTargetAccess::Destroy(renderer, otherDepth);
    // The last member of the surface key is 0 for colour and 1 for depth. Retire returns false
    // when nothing is published under the key, so both entries left with the second target, while
    // the first target's depth entry is still there to be retired.
    EXPECT_FALSE(PicaTargetAccess::Retire(renderer, {1, otherDepth.depth_physical_address, 1}));
    EXPECT_FALSE(PicaTargetAccess::Retire(renderer, {1, kBottomScreen.color_physical_address, 0}));
    EXPECT_TRUE(PicaTargetAccess::Retire(renderer, {1, kBottomScreen.depth_physical_address, 1}));

    // Writing the extent directly gives a known size whatever the window measures. The 480 by 400
    // key then yields a target with the swapchain's sides exchanged, 1080 wide and 1920 high.
    PicaTargetAccess::SwapchainExtent(renderer) = {1920, 1080};
    Key top = kBottomScreen;
    top.framebuffer_width = 480;
    top.framebuffer_height = 400;
    top.color_physical_address += 0x100000;
    const auto& topTarget = PicaTargetAccess::Target(renderer, top);
    EXPECT_EQ(topTarget.width, 1080u);
    EXPECT_EQ(topTarget.height, 1920u);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// Image states are tracked by handle, and a surface published without an image has the null
// handle. Retiring it must drop the entry for 0 and leave the states of other handles alone.
TEST_F(GfxVulkanPicaTargetTest, RetiringASurfaceWithoutAnImageForgetsOnlyTheNullEntry) {
    GfxRenderingAPIVulkan renderer(window_.get());  // no device: the release path needs none
    Tavro::ResourceStateTracker& states = PicaTargetAccess::States(renderer);
    // Both entries are seeded by hand. 0x1234 serves only as a lookup key here and no image exists
    // behind it.
    states.Transition(0, {Tavro::ResourceAccess::ShaderRead});
    states.Transition(0x1234, {Tavro::ResourceAccess::ColorAttachment});
    const Tavro::SceneSurfaceKey key{1, 0x18000000, 4};
    Tavro::SceneSurface surface;
    surface.key = key;
    surface.width = 16;
    surface.height = 16;
    // No image is assigned to the surface, so the release that Retire triggers works on handle 0.
    PicaTargetAccess::Surfaces(renderer).Publish(surface);
    EXPECT_TRUE(PicaTargetAccess::Surfaces(renderer).Retire(key));
    EXPECT_FALSE(states.Find(0).has_value());
    // This has to be fatal, because the next line dereferences the optional.
    ASSERT_TRUE(states.Find(0x1234).has_value());
    EXPECT_EQ(states.Find(0x1234)->access, Tavro::ResourceAccess::ColorAttachment);
    EXPECT_EQ(PicaTargetAccess::Surfaces(renderer).Find(key), nullptr);
}

// The toon time is measured inside the native PICA time, as an addition to it. With toon shading
// off, its scope must produce no reading at all.
TEST_F(GfxVulkanPicaTargetTest, ToonFramesTimeTheirPassUnderTheToonScopeToo) {
    for (const Tavro::ToonMode toon : {Tavro::ToonMode::Off, Tavro::ToonMode::PicaMaterial}) {
        SCOPED_TRACE(static_cast<int>(toon));
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        // The profiler is rebuilt before the frame starts, so the whole frame is recorded against
        // the new one.
        PicaTargetAccess::EnableProfiler(renderer);
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        // Timings are stored per frame slot, so the slot is noted while the frame that records
        // them is still current.
        const std::uint32_t slot = PicaTargetAccess::FrameSlot(renderer);
        PicaTargetAccess::Toon(renderer) = toon;
        PicaTargetAccess::Requirements(renderer) = 0;
        auto& target = PicaTargetAccess::Target(renderer, kBottomScreen);
        PicaTargetAccess::Begin(renderer, target);
        PicaTargetAccess::End(renderer);
        // A second pass of the frame opens and closes the scope again.
        PicaTargetAccess::Begin(renderer, target);
        PicaTargetAccess::End(renderer);
        renderer.EndFrame();
        renderer.FinishRender();
        // The timestamps can be read only after the GPU has finished the frame, hence the wait
        // between submission and reading.
        ASSERT_EQ(vkDeviceWaitIdle(PicaTargetAccess::Device(renderer)), VK_SUCCESS);
        const std::optional<double> native = PicaTargetAccess::Timed(renderer, slot, Tavro::GpuProfileScope::NativePica);
        const std::optional<double> toonTime = PicaTargetAccess::Timed(renderer, slot, Tavro::GpuProfileScope::ToonRaster);
        EXPECT_TRUE(native.has_value());
        EXPECT_EQ(toonTime.has_value(), toon != Tavro::ToonMode::Off);
        // The expectations above do not stop the test, so both optionals are checked before use.
        // The toon scope lies within the native one and therefore cannot take longer.
        if (native && toonTime) {
            EXPECT_LE(*toonTime, *native);
        }
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

// A begin on the target that is already open with the same requirements is absorbed. A change of
// requirements or of target closes the pass and begins another, which the begin counter makes
// visible.
TEST_F(GfxVulkanPicaTargetTest, ConsecutiveBeginsOnOneTargetRecordOneBegin) {
    struct Case {
        const char* variable;
        const char* value;
        bool dynamicRendering;
        bool ownedByNri;
    };
    // Switching off the NRI scope keeps dynamic rendering but without NRI ownership, and "00" does
    // not count as off. Switching off dynamic rendering makes both expectations false, since the
    // target then goes through render pass objects and the scope is never active.
    const Case cases[] = {{nullptr, nullptr, true, true},
                          {"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0", true, false},
                          {"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "00", true, true},
                          {"TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING", "0", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable != nullptr ? c.variable : "defaults") + "=" +
                     (c.value != nullptr ? c.value : ""));
        // The defaults row has no variable name of its own, so it borrows the scope variable with
        // a null value; the constructor needs a valid name in every row.
        ScopedEnv variable(c.variable != nullptr ? c.variable : "TAVRO_GRAPHICS_NRI_PICA_SCOPE", c.value);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        EXPECT_EQ(PicaTargetAccess::Scope(renderer).Available(), c.dynamicRendering);
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        PicaTargetAccess::Requirements(renderer) = 0;
        auto& target = PicaTargetAccess::Target(renderer, kBottomScreen);
        // The counter is read after the target exists and later checks are relative to it, so
        // begins made earlier do not matter.
        const std::uint64_t before = PicaTargetAccess::PassBegins(renderer);
        PicaTargetAccess::Begin(renderer, target);
        PicaTargetAccess::Begin(renderer, target);
        EXPECT_EQ(PicaTargetAccess::PassBegins(renderer), before + 1);
        EXPECT_TRUE(PicaTargetAccess::PassOpen(renderer));
        EXPECT_EQ(PicaTargetAccess::Scope(renderer).Active(), c.dynamicRendering);
        EXPECT_EQ(PicaTargetAccess::Scope(renderer).ActiveOwnedByNri(), c.ownedByNri);
        // The target is unchanged but its attachment set is not: going from 0 to 0x3f makes the
        // open pass unusable for the next begin, and the count rises to before + 2.
        PicaTargetAccess::Requirements(renderer) = 0x3f;
        PicaTargetAccess::Begin(renderer, target);
        EXPECT_EQ(PicaTargetAccess::PassBegins(renderer), before + 2);

        // A guide set renders through the same form.
        Key guided = kBottomScreen;
        guided.color_physical_address += 0x100000;
        auto& withGuides = PicaTargetAccess::Target(renderer, guided);
        // No end is called between the two targets. Beginning on another one closes the open pass
        // by itself, giving before + 3.
        PicaTargetAccess::Begin(renderer, withGuides);
        EXPECT_EQ(PicaTargetAccess::PassBegins(renderer), before + 3);
        EXPECT_EQ(PicaTargetAccess::Scope(renderer).Active(), c.dynamicRendering);
        EXPECT_EQ(PicaTargetAccess::Scope(renderer).ActiveOwnedByNri(), c.ownedByNri);
        // The last pass is still open at this point, and ending the frame has to close it,
        // together with the dynamic rendering scope.
        renderer.EndFrame();
        EXPECT_FALSE(PicaTargetAccess::PassOpen(renderer));
        EXPECT_FALSE(PicaTargetAccess::Scope(renderer).Active());
        renderer.FinishRender();
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

// Clears recorded inside the open pass of a 4-sample target reach its single-sample images.
TEST_F(GfxVulkanPicaTargetTest, FourSampleClearsResolveIntoTheSingleSampleImages) {
    // The cast gives both list elements the type const char*. A bare nullptr beside a string
    // literal would leave the loop's element type impossible to deduce.
    for (const char* dynamicRendering : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(dynamicRendering != nullptr ? "render pass" : "dynamic rendering");
        ScopedEnv variable("TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING", dynamicRendering);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        // After frame start, which asks for the settings' count (one sample by default).
        PicaTargetAccess::ApplySamples(renderer, VK_SAMPLE_COUNT_4_BIT);
        // Stops here if the renderer settled on another count, since every later expectation
        // relies on multisampled images.
        ASSERT_EQ(PicaTargetAccess::Samples(renderer), VK_SAMPLE_COUNT_4_BIT);
        PicaTargetAccess::Requirements(renderer) = 0x3f;
        // Has to follow the sample count change, which discards existing targets; one fetched
        // earlier would be a dangling reference.
        auto& target = PicaTargetAccess::Target(renderer, kBottomScreen);

        const Tavro::PicaDynamicRenderingTarget attachments = PicaTargetAccess::DynamicTarget(renderer, target, 0x3f);
        // One colour image and six guides make seven attachments, with the outline geometry guide
        // last at index 6. The pass draws into the multisampled images, and the single-sample ones
        // are named as resolve destinations, depth included.
        EXPECT_EQ(attachments.color_count, 7u);
        EXPECT_EQ(attachments.color_views[6], target.msaa_outline_geometry_guide.view);
        EXPECT_EQ(attachments.resolve_views[6], target.outline_geometry_guide.view);
        EXPECT_EQ(attachments.depth_view, target.msaa_depth.view);
        EXPECT_EQ(attachments.depth_resolve_view, target.depth.view);
        EXPECT_EQ(attachments.samples, VK_SAMPLE_COUNT_4_BIT);

        PicaTargetAccess::Begin(renderer, target);
        // Entries 0 to 6 clear the colour attachments with the same index and entry 7 clears
        // depth. Attachments given no colour below are cleared to zero, because the array is
        // value-initialised.
        std::array<VkClearAttachment, 8> clears{};
        for (std::uint32_t i = 0; i < 7; ++i) {
            clears[i].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            clears[i].colorAttachment = i;
        }
        clears[0].clearValue.color = {{1.0f, 0.0f, 0.0f, 1.0f}};
        clears[1].clearValue.color = {{0.0f, 1.0f, 0.0f, 1.0f}};
        clears[4].clearValue.color = {{0.0f, 0.0f, 1.0f, 1.0f}};
        // Attachment 6 has an integer format, so its clear goes through the uint32 member of the
        // union. The values 7 and 9 must come back unchanged, which also shows that they were not
        // averaged as colours.
        clears[6].clearValue.color.uint32[0] = 7;
        clears[6].clearValue.color.uint32[3] = 9;
        clears[7].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        // 0.25 is exact in binary and equal in all samples, so the resolved depth can be compared
        // bit for bit.
        clears[7].clearValue.depthStencil = {0.25f, 0};
        const VkClearRect rect{{{0, 0}, {target.width, target.height}}, 0, 1};
        // This command is valid only inside an open pass, so it sits after Begin. The frame end
        // closes the pass, and that is when the samples are resolved.
        vkCmdClearAttachments(PicaTargetAccess::FrameCommands(renderer), static_cast<std::uint32_t>(clears.size()),
                              clears.data(), 1, &rect);
        renderer.EndFrame();
        renderer.FinishRender();

        const auto texels = vulkan_backend_test::ReadPicaTarget<PicaTargetAccess>(renderer, target);
        using T = std::array<std::uint32_t, 4>;
        EXPECT_EQ(texels[0], (T{255, 0, 0, 255}));
        EXPECT_EQ(texels[1], (T{0, 255, 0, 255}));
        EXPECT_EQ(texels[2], (T{0, 0, 0, 0}));
        EXPECT_EQ(texels[4], (T{0, 0, 255, 255}));
        EXPECT_EQ(texels[6], (T{7, 0, 0, 9}));
        EXPECT_EQ(texels[8][0], std::bit_cast<std::uint32_t>(0.25f));
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

// Changing the sample count drops the targets and rebuilds the render passes, since both depend on
// it. Display images do not, so the one made here has to survive.
TEST_F(GfxVulkanPicaTargetTest, SampleCountTransactionRebuildsTargetsAndPassesButKeepsDisplayImages) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    PicaTargetAccess::Requirements(renderer) = 0x3f;
    PicaTargetAccess::Target(renderer, kBottomScreen);
    PicaTargetAccess::DisplayImage(renderer, 0x1F000000, 400, 240);
    const auto passes = PicaTargetAccess::Passes(renderer);

    PicaTargetAccess::ApplySamples(renderer, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(PicaTargetAccess::Samples(renderer), VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(PicaTargetAccess::TargetCount(renderer), 0u);
    EXPECT_EQ(PicaTargetAccess::DisplayImageCount(renderer), 1u);
    EXPECT_NE(PicaTargetAccess::Passes(renderer)[0], VK_NULL_HANDLE);
    EXPECT_NE(PicaTargetAccess::Passes(renderer)[1], VK_NULL_HANDLE);
    (void)passes;
    // The same key now builds a fresh target that has multisampled images.
    const auto& multisampled = PicaTargetAccess::Target(renderer, kBottomScreen);
    EXPECT_NE(multisampled.msaa_color.image, VK_NULL_HANDLE);
    EXPECT_NE(multisampled.msaa_outline_geometry_guide.image, VK_NULL_HANDLE);
    EXPECT_NE(multisampled.msaa_depth.image, VK_NULL_HANDLE);
    EXPECT_NE(multisampled.framebuffers[0], VK_NULL_HANDLE);

    // A request for 8 samples ends at one sample, not at the 4 in force before, and the targets
    // are discarded again.
    PicaTargetAccess::ApplySamples(renderer, VK_SAMPLE_COUNT_8_BIT);
    EXPECT_EQ(PicaTargetAccess::Samples(renderer), VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(PicaTargetAccess::TargetCount(renderer), 0u);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// Commands of the current frame may still use a display image that gets replaced, so the old one
// waits in the list of its frame slot. The three frames follow that list until the slot comes
// round again.
TEST_F(GfxVulkanPicaTargetTest, ReplacedDisplayImageLivesUntilItsSlotStartsAgain) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    renderer.StartFrame();
    ASSERT_TRUE(renderer.HasActiveFrame());
    const std::uint32_t slot = PicaTargetAccess::FrameSlot(renderer);
    PicaTargetAccess::DisplayImage(renderer, 0x1F000000, 400, 240);
    // The same address and extent return the existing image, so nothing is retired yet.
    EXPECT_EQ(PicaTargetAccess::DisplayImage(renderer, 0x1F000000, 400, 240).width, 400u);
    EXPECT_EQ(PicaTargetAccess::Retired(renderer, slot), 0u);
    // A new extent at the same address replaces the image, and the 400 by 240 one moves to this
    // slot's list.
    EXPECT_EQ(PicaTargetAccess::DisplayImage(renderer, 0x1F000000, 800, 480).width, 800u);
    EXPECT_EQ(PicaTargetAccess::Retired(renderer, slot), 1u);
    renderer.EndFrame();
    renderer.FinishRender();

    renderer.StartFrame();
    // The second frame uses another slot, and starting it must leave the first slot's list alone.
    ASSERT_NE(PicaTargetAccess::FrameSlot(renderer), slot);
    EXPECT_EQ(PicaTargetAccess::Retired(renderer, slot), 1u);
    renderer.EndFrame();
    renderer.FinishRender();

    renderer.StartFrame();
    // The third frame returns to the first slot. Its start empties the list, as the commands that
    // could use the old image have finished by then.
    ASSERT_EQ(PicaTargetAccess::FrameSlot(renderer), slot);
    EXPECT_EQ(PicaTargetAccess::Retired(renderer, slot), 0u);
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// The display copy pass wraps the display images it writes; a replaced image must take its wrapper with it,
// or the next image created under the same handle would be handed the old image's views.
TEST_F(GfxVulkanPicaTargetTest, AReplacedDisplayImageLeavesNoWrapperBehind) {
    // Keeps the display image out of NRI ownership, so that wrapping its handle by hand below is
    // meaningful.
    ScopedEnv plainImages("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_IMAGES", "0");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    Tavro::NriInteropContext& interop = PicaTargetAccess::Interop(renderer);
    ASSERT_TRUE(interop.Available());
    const GfxRenderingAPIVulkan::NativePicaDisplayImage& first = PicaTargetAccess::DisplayImage(renderer, 0x1F000000, 400, 240);
    ASSERT_FALSE(first.nri_owned);
    // The handle is copied because the next lookup replaces the image behind the reference, and
    // the final check needs the old value.
    const VkImage image = first.slot.image;
    constexpr std::uint32_t kUsage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    // Does by hand what the copy pass would do. A generation other than zero then shows that the
    // wrapper exists, and zero at the end that it is gone.
    ASSERT_TRUE(interop.WrapTexture(image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, kUsage, 400, 240, 1, 1, 1));
    ASSERT_NE(interop.TextureGeneration(image), 0u);

    // Outside a frame the old image is destroyed at once.
    EXPECT_EQ(PicaTargetAccess::DisplayImage(renderer, 0x1F000000, 800, 480).width, 800u);
    EXPECT_EQ(interop.TextureGeneration(image), 0u);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

}  // namespace
}  // namespace Fast
