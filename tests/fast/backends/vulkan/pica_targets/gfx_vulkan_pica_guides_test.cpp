/*
 * Checks how the Vulkan renderer creates, publishes, clears and binds the guides, the colour
 * images that accompany a PICA render target from attachment location 1 on. A test writes
 * requirement bits through the access struct, prepares the target, then inspects its slots, the
 * surface registry and the resource states, or reads texels back. Requirements are set to zero
 * before the target is fetched, so it starts plain and the guides come from the later preparation.
 * Painting a guide with 0.25 is what tells a kept image from a cleared one. Validation messages
 * are checked after Shutdown, so teardown is covered too.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan_pica/native_pica_framebuffer_attachments.h"
#include "pica_texel_readback.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Forwards to renderer internals without adding logic, so a failure points at the renderer itself.
// It sits outside the unnamed namespace because a friend declaration in Fast could not name a type
// declared inside one.
struct GfxRenderingAPIVulkanPicaGuideTestAccess {
    using R = GfxRenderingAPIVulkan;
    using Target = R::NativePicaRenderTarget;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    // Returns a reference on purpose: tests assign the requirement bits straight into the frame
    // settings, and the next Prepare or Begin acts on them.
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static Renderer3ds::PicaCompositionSchedule& Schedule(R& r) { return *r.mPicaCompositionSchedule; }
    // The requirements after the composition schedule has had its say; this can be 0 while the raw
    // contract from Requirements is not.
    static std::uint8_t Active(R& r) { return r.ActivePicaAttachmentRequirements(); }
    static Target& Target_(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static void Prepare(R& r, Target& target) { r.PrepareNativePicaTargetAttachments(target); }
    // `plain` selects the variant without guides, kept in framebuffers[1]; the variant with guides
    // is framebuffers[0].
    static VkFramebuffer Framebuffer(R& r, Target& target, bool plain) { return r.NativePicaFramebuffer(target, plain); }
    static void Allocate(R& r, Target& target, VkFormat format, Renderer3ds::NativePicaImageSlot& slot) {
        r.AllocateNativePicaAuxiliaryImage(target, format, VK_SAMPLE_COUNT_1_BIT, slot.image, slot.memory, slot.view);
    }
    static void Check(VkResult result, const char* what) { R::CheckAttachmentVk(result, what); }
    static void Begin(R& r, Target& target) { r.BeginNativePicaRenderPass(target); }
    static void ApplySamples(R& r, VkSampleCountFlagBits samples) { r.ApplyNativePicaSampleCount(samples); }
    static bool Owned(R& r, VkImage image) { return r.mNriInterop.OwnsTexture(image); }
    // The result may be null when nothing is registered under the key, so callers assert on it
    // before reading fields.
    static const Tavro::SceneSurface* Surface(R& r, const Tavro::SceneSurfaceKey& key) {
        return r.mSceneSurfaces->Find(key);
    }
    // Resource states are keyed by the image handle widened to 64 bits, so the lookup needs the
    // very handle stored in the slot.
    static std::optional<Tavro::ResourceState> State(R& r, VkImage image) {
        return r.mResourceStates->Find(reinterpret_cast<std::uint64_t>(image));
    }
    static std::uint32_t QueueFamily(R& r) { return r.mCore->mGraphicsQueueFamily; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
};

namespace {

using PicaGuideAccess = GfxRenderingAPIVulkanPicaGuideTestAccess;
using Target = GfxRenderingAPIVulkan::NativePicaRenderTarget;
using Slot = Renderer3ds::NativePicaImageSlot;
using vulkan_backend_test::ScopedEnv;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;

// The one target the tests use. Surface lookups reuse its namespace and colour address, so a
// published guide is found under the identity of the target it belongs to.
constexpr Key kGuideScreen{1, 0x18000000, 0x18100000, 320, 240, 0, 3, 1000};

// Runs `record` on a one-off command buffer of the renderer.
template <typename Record>
void Immediately(GfxRenderingAPIVulkan& renderer, Record&& record) {
    // `record` may only add commands: the buffer is already begun here and is ended by
    // EndImmediate, so the callback must do neither.
    const VkCommandBuffer commands = PicaGuideAccess::BeginImmediate(renderer);
    record(commands);
    PicaGuideAccess::EndImmediate(renderer, commands);
}

// `integer` must match the image's format, because the words read back are either exact integers
// or the bits of floats. Paint leaves it at false since it interprets no texel.
pica_texel_readback::TexelSource Source(const Slot& slot, bool integer = false) {
    pica_texel_readback::TexelSource source;
    source.image = slot.image;
    source.view = slot.view;
    source.integer = integer;
    return source;
}

// Texel (0, 0) of a single-sample guide in colour-attachment layout, as raw 32-bit words.
std::array<std::uint32_t, 4> ReadTexel(GfxRenderingAPIVulkan& renderer, const Slot& slot, bool integer) {
    // The access struct is passed as a template argument so that the shared readback helper can
    // reach this renderer's internals without knowing this suite.
    return pica_texel_readback::ReadTexel<PicaGuideAccess>(renderer, Source(slot, integer));
}

// Overwrites a guide in colour-attachment layout, so that a later clear shows.
void Paint(GfxRenderingAPIVulkan& renderer, const Slot& slot) {
    // The guide must already be in colour-attachment layout and is returned to it, so ReadTexel or
    // a following render pass finds the layout it expects. vkCmdClearColorImage does not accept
    // the colour-attachment layout, hence the move to transfer destination and back.
    Immediately(renderer, [&](VkCommandBuffer commands) {
        pica_texel_readback::Transition(commands, Source(slot), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearColorValue value{};
        // VkClearColorValue is a union, so writing the words sets the floats: 0x3E800000 has
        // exponent 125 - 127 = -2 and a zero fraction, giving 0.25. Non-integer formats read it as
        // that float.
        value.uint32[0] = value.uint32[1] = value.uint32[2] = value.uint32[3] = 0x3E800000u;  // 0.25f
        // One mip level and one array layer, starting at zero.
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commands, slot.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
        pica_texel_readback::Transition(commands, Source(slot), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    });
}

float Float(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Order matters: entry i pairs with kPicaColorAttachments[i + 1] and with bit i of stale_guides.
// For example material_guide is entry 1, attachment 2 and bit 0x02. The albedo guide, bit 0x40, is
// left out because it comes and goes on its own.
const std::array<Slot Target::*, 6> kGuides{&Target::normal_guide,      &Target::material_guide,
                                           &Target::rigid_motion_guide, &Target::ambient_guide,
                                           &Target::fog_guide,          &Target::outline_geometry_guide};
// Same order as kGuides, since tests index both arrays with one i to pair a guide with its
// multisampled twin.
const std::array<Slot Target::*, 6> kMsaaGuides{
    &Target::msaa_normal_guide,  &Target::msaa_material_guide, &Target::msaa_rigid_motion_guide,
    &Target::msaa_ambient_guide, &Target::msaa_fog_guide,      &Target::msaa_outline_geometry_guide};

// Every guide holds the value of the shared table where nothing was drawn.
void ExpectResetValues(GfxRenderingAPIVulkan& renderer, const Target& target, bool albedo) {
    // Starts from attachment 1 because entry 0 of the shared table is not a guide in kGuides.
    for (std::size_t i = 0; i < kGuides.size(); ++i) {
        SCOPED_TRACE("guide at location " + std::to_string(i + 1));
        const Renderer3ds::PicaColorAttachmentSlot& guide = Renderer3ds::kPicaColorAttachments[i + 1];
        // The integer guide is compared word for word. The others go through a normalized or float
        // format, so they may be off by one 8-bit step, 1/255.
        const bool integer = guide.format == VK_FORMAT_R32G32B32A32_UINT;
        const std::array<std::uint32_t, 4> texel = ReadTexel(renderer, target.*kGuides[i], integer);
        for (int c = 0; c < 4; ++c) {
            if (integer) {
                EXPECT_EQ(texel[c], guide.clear.uint32[c]);
            } else {
                EXPECT_NEAR(Float(texel[c]), guide.clear.float32[c], 1.0f / 255.0f);
            }
        }
    }
    // Pass true only if the albedo guide exists. Its reset value is zero in all four channels,
    // which is stored exactly, so no tolerance is needed.
    if (albedo) {
        const std::array<std::uint32_t, 4> texel = ReadTexel(renderer, target.diffuse_albedo_guide, false);
        for (std::uint32_t word : texel) EXPECT_EQ(Float(word), 0.0f);
    }
}

class GfxVulkanPicaGuideTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // Synchronization validation for this suite only.
    static void SetUpTestSuite() {
        // Must be in force before the base fixture sets up and must outlive its teardown, so the
        // two functions mirror each other's order.
        syncValidation_ = std::make_unique<vulkan_backend_test::ScopedSynchronizationValidation>();
        BackendWindowTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        BackendWindowTest::TearDownTestSuite();
        syncValidation_.reset();
    }
    // Static because the suite-level hooks are static. The parameterized suite inherits those
    // hooks and so makes and drops its own instance.
    static inline std::unique_ptr<vulkan_backend_test::ScopedSynchronizationValidation> syncValidation_;

    // As a fixture member it is set before a test body builds its renderer and restored after that
    // renderer is gone.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

TEST_F(GfxVulkanPicaGuideTest, NoRequirementsOrADependencyFlushLeaveTheTargetPlain) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    PicaGuideAccess::Requirements(renderer) = 0;
    Target& target = PicaGuideAccess::Target_(renderer, kGuideScreen);
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_EQ(target.guide_set, 0u);
    EXPECT_EQ(target.normal_guide.image, VK_NULL_HANDLE);
    // Even without guides the plain framebuffer must be available, and it must be the one cached
    // at index 1.
    EXPECT_EQ(PicaGuideAccess::Framebuffer(renderer, target, true), target.framebuffers[1]);

    // While a compiled offscreen sequence is in place, the active requirements drop to 0 even
    // though the contract asks for 0x7f, so Prepare must create nothing.
    Renderer3ds::PicaCompositionSequenceView flush;
    flush.schema_version = 5;
    flush.sequence_id = 9;
    flush.offscreen = true;
    ASSERT_TRUE(PicaGuideAccess::Schedule(renderer).Compile(flush));
    PicaGuideAccess::Requirements(renderer) = 0x7f;
    EXPECT_EQ(PicaGuideAccess::Active(renderer), 0u);
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_EQ(target.guide_set, 0u);
    EXPECT_EQ(target.normal_guide.image, VK_NULL_HANDLE);
    EXPECT_EQ(target.diffuse_albedo_guide.image, VK_NULL_HANDLE);
    // Asking for the guide framebuffer of a target without guides must throw rather than hand back
    // one with missing attachments.
    EXPECT_THROW(PicaGuideAccess::Framebuffer(renderer, target, false), std::runtime_error);

    // With the schedule reset the same contract counts again, which shows that the zero came from
    // the schedule and not from a changed contract.
    PicaGuideAccess::Schedule(renderer).Reset();
    EXPECT_EQ(PicaGuideAccess::Active(renderer), 0x7f);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// One combination of image owner and sample count. `name` becomes the test's suffix, so it must be
// made of letters, digits or underscores and be unique.
struct GuideCase {
    const char* name;
    // Null leaves the variable unset, in which case the render target is expected to be owned by
    // NRI; "0" turns that off.
    const char* ownership;  // TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS
    VkSampleCountFlagBits samples;
    bool nriOwned;
};

class GfxVulkanPicaGuideCaseTest : public GfxVulkanPicaGuideTest,
                                   public ::testing::WithParamInterface<GuideCase> {};

TEST_P(GfxVulkanPicaGuideCaseTest, BaseGuidesAreMadeOnceAndClearedWhereTheyWentStale) {
    const GuideCase& c = GetParam();
    ScopedEnv ownership("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS", c.ownership);
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    // Set before the target is fetched, because the sample count decides whether it gets
    // multisampled twins.
    PicaGuideAccess::ApplySamples(renderer, c.samples);
    ASSERT_EQ(renderer.ValidationTelemetry().Snapshot().vulkan_validation_error_count, 0u);
    PicaGuideAccess::Requirements(renderer) = 0;
    Target& target = PicaGuideAccess::Target_(renderer, kGuideScreen);
    ASSERT_EQ(target.nri_owned, c.nriOwned);
    const bool multisampled = c.samples != VK_SAMPLE_COUNT_1_BIT;

    // 0x21 has only bits 0 and 5 set, yet guide_set must become 0x3f: the six base guides are made
    // as a group.
    PicaGuideAccess::Requirements(renderer) = 0x21;
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_EQ(target.guide_set, 0x3fu) << "any requirement brings all six";
    // Remembers the handles in a fixed order, single then twin, so the list gathered after the
    // later clears can be compared directly.
    std::vector<VkImage> made;
    for (std::size_t i = 0; i < kGuides.size(); ++i) {
        const Slot& single = target.*kGuides[i];
        const Slot& twin = target.*kMsaaGuides[i];
        ASSERT_NE(single.view, VK_NULL_HANDLE);
        EXPECT_EQ(twin.image != VK_NULL_HANDLE, multisampled);
        made.push_back(single.image);
        if (multisampled) made.push_back(twin.image);
        EXPECT_EQ(PicaGuideAccess::Owned(renderer, single.image), c.nriOwned);
        // An NRI-owned slot keeps a null memory handle, while a plain Vulkan slot holds its own
        // allocation.
        EXPECT_EQ(single.memory == VK_NULL_HANDLE, c.nriOwned);
        const Renderer3ds::PicaColorAttachmentSlot& guide = Renderer3ds::kPicaColorAttachments[i + 1];
        const Tavro::SceneSurface* surface =
            PicaGuideAccess::Surface(renderer, {kGuideScreen.render_target_namespace, kGuideScreen.color_physical_address,
                                       guide.surface_resource});
        ASSERT_NE(surface, nullptr) << "resource " << int(guide.surface_resource);
        EXPECT_EQ(surface->image, single.image) << "only the single-sample guide is published";
        EXPECT_EQ(surface->format, static_cast<std::uint32_t>(guide.format));
        EXPECT_EQ(surface->width, target.width);
        // Creation and the first clear must leave the tracked state as colour attachment; the
        // queue family index is carried in `reserved`.
        const std::optional<Tavro::ResourceState> state = PicaGuideAccess::State(renderer, single.image);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->access, Tavro::ResourceAccess::ColorAttachment);
        EXPECT_EQ(state->reserved, PicaGuideAccess::QueueFamily(renderer));
    }
    // Six guides, doubled to twelve when multisampled twins exist.
    EXPECT_EQ(made.size(), multisampled ? 12u : 6u);
    EXPECT_EQ(target.diffuse_albedo_guide.image, VK_NULL_HANDLE);
    ExpectResetValues(renderer, target, false);

    // Equal requirements: prepared, so nothing is cleared.
    Paint(renderer, target.normal_guide);
    PicaGuideAccess::Prepare(renderer, target);
    // The paint survived, so the second Prepare did no clear. The tolerance covers 8-bit storage,
    // where 0.25 becomes 64/255, about 0.251.
    EXPECT_NEAR(Float(ReadTexel(renderer, target.normal_guide, false)[0]), 0.25f, 1.0f / 255.0f);

    // A guide a new graph reads went stale: only it is cleared again, in the same image; the others keep
    // what was drawn into them.
    Paint(renderer, target.material_guide);
    // Bit 1 stands for kGuides[1], the material guide. It is not among the requested bits 0x21,
    // but is still cleared because the base guides are handled as a group. The normal guide still
    // holds its earlier paint and serves as the control.
    target.stale_guides = 0x02;
    PicaGuideAccess::Prepare(renderer, target);
    // Prepare consumes the stale bits; if they stayed set, the next call would wipe what had been
    // drawn since.
    EXPECT_EQ(target.stale_guides, 0);
    EXPECT_NEAR(Float(ReadTexel(renderer, target.normal_guide, false)[0]), 0.25f, 1.0f / 255.0f) << "kept";
    EXPECT_NEAR(Float(ReadTexel(renderer, target.material_guide, false)[0]),
                Renderer3ds::kPicaColorAttachments[2].clear.float32[0], 1.0f / 255.0f)
        << "cleared";

    // All of them stale: the same images are all cleared again.
    target.stale_guides = 0x3f;
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_EQ(target.stale_guides, 0);
    std::vector<VkImage> again;
    for (std::size_t i = 0; i < kGuides.size(); ++i) {
        again.push_back((target.*kGuides[i]).image);
        if (multisampled) again.push_back((target.*kMsaaGuides[i]).image);
    }
    // Equal handles show that stale guides are cleared in place. Recreating them would leave the
    // published surfaces and cached framebuffers pointing at old images.
    EXPECT_EQ(again, made);
    ExpectResetValues(renderer, target, false);

    const std::vector<VkImageView> attachments =
        Renderer3ds::NativePicaFramebufferAttachments(target, false, multisampled);
    // The plain variant has 2 attachments, or 4 when multisampled. Six guides make 2 + 6 = 8, and
    // with their twins 4 + 12 = 16. The albedo guide is absent here and adds nothing.
    EXPECT_EQ(attachments.size(), multisampled ? 16u : 8u);
    EXPECT_EQ(Renderer3ds::NativePicaFramebufferAttachments(target, true, multisampled).size(),
              multisampled ? 4u : 2u);
    const VkFramebuffer guides = PicaGuideAccess::Framebuffer(renderer, target, false);
    EXPECT_NE(guides, VK_NULL_HANDLE);
    EXPECT_EQ(PicaGuideAccess::Framebuffer(renderer, target, false), guides) << "cached";
    EXPECT_NE(PicaGuideAccess::Framebuffer(renderer, target, true), VK_NULL_HANDLE);
    // The two variants have different attachment lists, so they need separate framebuffers and
    // must not share a cache entry.
    EXPECT_NE(PicaGuideAccess::Framebuffer(renderer, target, true), guides);

    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_P(GfxVulkanPicaGuideCaseTest, DiffuseAlbedoGuideFollowsItsBitAndItsStaleBit) {
    const GuideCase& c = GetParam();
    ScopedEnv ownership("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS", c.ownership);
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    PicaGuideAccess::ApplySamples(renderer, c.samples);
    PicaGuideAccess::Requirements(renderer) = 0;
    Target& target = PicaGuideAccess::Target_(renderer, kGuideScreen);

    PicaGuideAccess::Requirements(renderer) = 0x40;
    PicaGuideAccess::Prepare(renderer, target);
    // The albedo bit implies the base guides as well: 0x3f plus 0x40 gives 0x7f.
    EXPECT_EQ(target.guide_set, 0x7fu) << "0x40 alone brings all seven";
    ASSERT_NE(target.diffuse_albedo_guide.view, VK_NULL_HANDLE);
    EXPECT_EQ(target.msaa_diffuse_albedo_guide.image != VK_NULL_HANDLE, c.samples != VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(PicaGuideAccess::Owned(renderer, target.diffuse_albedo_guide.image), c.nriOwned);
    // 13 is the resource number under which the albedo guide is published.
    const Tavro::SceneSurface* surface = PicaGuideAccess::Surface(
        renderer, {kGuideScreen.render_target_namespace, kGuideScreen.color_physical_address, 13});
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->image, target.diffuse_albedo_guide.image);
    EXPECT_EQ(surface->format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_UNORM));
    ExpectResetValues(renderer, target, true);

    // Kept to show at the end that the repeated clear reused the image.
    const VkImage albedo = target.diffuse_albedo_guide.image;
    // Reads the slot afresh on each call. The format has 16 bits per channel, so 0.25 comes back
    // as 16384/65535 and the tighter 1e-3 tolerance holds.
    const auto albedoRed = [&] { return Float(ReadTexel(renderer, target.diffuse_albedo_guide, false)[0]); };
    Paint(renderer, target.diffuse_albedo_guide);
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_NEAR(albedoRed(), 0.25f, 1e-3f) << "prepared: not cleared again";

    // Stale base guides leave the albedo guide alone, asked or not.
    PicaGuideAccess::Requirements(renderer) = 0x3f;
    target.stale_guides = 0x3f;
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_NEAR(albedoRed(), 0.25f, 1e-3f);
    PicaGuideAccess::Requirements(renderer) = 0x40;
    target.stale_guides = 0x3f;
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_NEAR(albedoRed(), 0.25f, 1e-3f);

    // Now only the albedo bit is stale and the contract still asks for it, so this time the paint
    // must go.
    target.stale_guides = 0x40;
    PicaGuideAccess::Prepare(renderer, target);
    EXPECT_EQ(albedoRed(), 0.0f) << "cleared again while still asked";
    EXPECT_EQ(target.diffuse_albedo_guide.image, albedo);

    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// lavapipe offers one and four samples; "0" keeps render targets on plain Vulkan images.
INSTANTIATE_TEST_SUITE_P(OwnersAndSamples, GfxVulkanPicaGuideCaseTest,
                         ::testing::Values(GuideCase{"Vulkan1", "0", VK_SAMPLE_COUNT_1_BIT, false},
                                           GuideCase{"Vulkan4", "0", VK_SAMPLE_COUNT_4_BIT, false},
                                           GuideCase{"Nri1", nullptr, VK_SAMPLE_COUNT_1_BIT, true},
                                           GuideCase{"Nri4", nullptr, VK_SAMPLE_COUNT_4_BIT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers preparation while a frame is recording, where a pass may already be open; the other tests
// prepare outside a frame.
TEST_F(GfxVulkanPicaGuideTest, InsideAFrameTheGuidesAreClearedOnTheFrameAndRenderedInto) {
    // Unset: the pass begins through the dynamic rendering scope; "0": through the guide render pass.
    for (const char* dynamicRendering : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(dynamicRendering != nullptr ? "render pass" : "dynamic rendering");
        ScopedEnv mode("TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING", dynamicRendering);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        PicaGuideAccess::Requirements(renderer) = 0;
        Target& target = PicaGuideAccess::Target_(renderer, kGuideScreen);
        // With requirements at 0 this opens a plain pass, so the second Begin has an open pass to
        // deal with. Clears of colour images are not allowed inside a render pass, which is why it
        // must be ended first.
        PicaGuideAccess::Begin(renderer, target);
        PicaGuideAccess::Requirements(renderer) = 0x7f;
        // Preparation ends the open pass, clears on the frame's commands and begins with the guides.
        PicaGuideAccess::Begin(renderer, target);
        EXPECT_EQ(target.guide_set, 0x7fu);
        // Dynamic rendering needs no framebuffer object, so the guide framebuffer at index 0 is
        // only expected on the render pass path.
        if (dynamicRendering != nullptr) {
            EXPECT_NE(target.framebuffers[0], VK_NULL_HANDLE);
        }
        // The clears sit in the frame's own commands, so the frame must be finished before the
        // texels are read. Nothing was drawn, so the reset values must also have survived the pass
        // itself.
        renderer.EndFrame();
        renderer.FinishRender();
        ExpectResetValues(renderer, target, true);
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanPicaGuideTest, FailuresNameTheCallAndItsResult) {
    try {
        // The message is the given text, a colon and the numeric result;
        // VK_ERROR_OUT_OF_DEVICE_MEMORY is -2.
        PicaGuideAccess::Check(VK_ERROR_OUT_OF_DEVICE_MEMORY, "create PICA auxiliary image");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "create PICA auxiliary image: -2");
    }
    EXPECT_NO_THROW(PicaGuideAccess::Check(VK_SUCCESS, "create PICA framebuffer variant"));

    // Keeps the target on plain Vulkan images, so that ownership can be switched by hand for the
    // one failing call below.
    ScopedEnv ownership("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS", "0");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    PicaGuideAccess::Requirements(renderer) = 0;
    Target& target = PicaGuideAccess::Target_(renderer, kGuideScreen);
    // A kit that cannot make the image: nothing is left in the slot.
    target.nri_owned = true;
    // A slot of the test's own, so the failure cannot disturb the images the target already holds.
    Slot slot;
    try {
        PicaGuideAccess::Allocate(renderer, target, VK_FORMAT_UNDEFINED, slot);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "NRI auxiliary PICA image allocation failed");
    }
    // Restored before Shutdown so that the target is torn down under the ownership its images were
    // really made with.
    target.nri_owned = false;
    // Null handles after the exception mean a caller can retry or release the slot without
    // touching a half-made image.
    EXPECT_EQ(slot.image, VK_NULL_HANDLE);
    EXPECT_EQ(slot.view, VK_NULL_HANDLE);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

}  // namespace
}  // namespace Fast
