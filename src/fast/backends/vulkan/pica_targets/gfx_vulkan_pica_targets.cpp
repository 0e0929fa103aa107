/*
 * Builds, clears, publishes and tears down the images that PICA draws render into, and the display
 * images kept beside them. A lookup by key returns a stored target; a miss creates images, then
 * views and a framebuffer, then the first contents, and only then stores the target and announces
 * its surfaces. Images come from an NRI owner where one is available and from plain Vulkan
 * otherwise, and the nri_owned flag set at creation decides who destroys them. A reset waits for
 * the device, drops the targets and leaves it to later lookups to make them again. The maps,
 * sample count and render passes shared by these steps live in VulkanPicaTargetState.
 */
#include <spdlog/spdlog.h>

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache_calls.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan_pica/native_pica_framebuffer_attachments.h"
#include "fast/backends/vulkan_pica/native_pica_target_sizing.h"
#include "fast/backends/vulkan_pica/pica_depth_format.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/records/pica_draw_view.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/effects/camera/sample_perspective.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "platform/process_memory.h"

namespace Fast {
namespace {

using Slot = Renderer3ds::NativePicaImageSlot;

// One row of the image tables below. The pointer to member lets one loop run over the same image
// of whichever target it is given, so creation, views, publishing and destruction share one order.
struct SingleImage {
    Slot Renderer3ds::NativePicaRenderTarget::*slot;
    // Read by the image creation and view loops; the depth rows leave it undefined because the
    // real format is known only from the swapchain state at run time.
    VkFormat format;  // undefined: the depth format
    // Handed to CheckNativeVk when the view is made, so a failure names the exact image.
    const char* viewText;
};

// Single-sample images in creation order; the guides sit at 1 to 6.
constexpr std::array<SingleImage, 9> kSingleImages{{
    {&Renderer3ds::NativePicaRenderTarget::color, VK_FORMAT_R8G8B8A8_UNORM, "vkCreateImageView(native PICA color)"},
    {&Renderer3ds::NativePicaRenderTarget::normal_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA normal guide)"},
    {&Renderer3ds::NativePicaRenderTarget::material_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA material guide)"},
    {&Renderer3ds::NativePicaRenderTarget::rigid_motion_guide, VK_FORMAT_R16G16B16A16_SFLOAT,
     "vkCreateImageView(native PICA rigid motion guide)"},
    {&Renderer3ds::NativePicaRenderTarget::ambient_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA ambient guide)"},
    {&Renderer3ds::NativePicaRenderTarget::fog_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA fog guide)"},
    {&Renderer3ds::NativePicaRenderTarget::outline_geometry_guide, VK_FORMAT_R32G32B32A32_UINT,
     "vkCreateImageView(native PICA outline geometry guide)"},
    {&Renderer3ds::NativePicaRenderTarget::shadow_storage, VK_FORMAT_R32_UINT,
     "vkCreateImageView(native PICA shadow storage)"},
    {&Renderer3ds::NativePicaRenderTarget::depth, VK_FORMAT_UNDEFINED, "vkCreateImageView(native PICA depth)"},
}};

// Multisampled twins of colour, the six guides and depth.
constexpr std::array<SingleImage, 8> kMsaaImages{{
    {&Renderer3ds::NativePicaRenderTarget::msaa_color, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA MSAA color)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_normal_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA MSAA normal guide)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_material_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA MSAA material guide)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_rigid_motion_guide, VK_FORMAT_R16G16B16A16_SFLOAT,
     "vkCreateImageView(native PICA MSAA rigid motion guide)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_ambient_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA MSAA ambient guide)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_fog_guide, VK_FORMAT_R8G8B8A8_UNORM,
     "vkCreateImageView(native PICA MSAA fog guide)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_outline_geometry_guide, VK_FORMAT_R32G32B32A32_UINT,
     "vkCreateImageView(native PICA MSAA outline geometry guide)"},
    {&Renderer3ds::NativePicaRenderTarget::msaa_depth, VK_FORMAT_UNDEFINED,
     "vkCreateImageView(native PICA MSAA depth)"},
}};

// The format matters only for depth: callers pass the depth format even for colour images, and the
// flag picks the colour aspect. For a depth format with stencil both bits are set, because a
// layout transition of a combined image has to cover both aspects.
VkImageAspectFlags AspectOf(VkFormat format, bool depth) {
    if (!depth) return VK_IMAGE_ASPECT_COLOR_BIT;
    const bool stencil = Tavro::PicaDepthFormatHasStencil(format);
    return VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT} : 0u);
}

// Takes a row number of kSingleImages. Rows 0 to 6 read the shared attachment table and row 7 is
// the shadow word; row 8, depth, must not come here, since it is cleared through the depth-stencil
// call instead.
VkClearColorValue ClearOf(std::size_t single) {
    if (single == 7) {
        VkClearColorValue shadow{};
        // The shadow image has one 32-bit channel, so only the first word counts; it starts with
        // all bits set.
        shadow.uint32[0] = 0xFFFFFFFFu;
        return shadow;
    }
    return Renderer3ds::kPicaColorAttachments[single].clear;
}

// The surface index of the image at `single`; depth is published under the depth address.
constexpr std::array<int, 9> kSurfaceIndex{0, 2, 3, 4, 5, 11, 12, -1, 1};

// Collects the raw handles for the NRI owner and the NRI clear pass; views and memory are not
// carried. The albedo guides are not included either, so their destruction is handled apart.
Tavro::NriPicaRenderTargetImages TargetImages(const Renderer3ds::NativePicaRenderTarget& target) {
    Tavro::NriPicaRenderTargetImages images;
    images.color = target.color.image;
    // Row 0 of both tables is colour, so guide i sits at row 1 + i: i = 0 is the normal guide at
    // row 1, i = 5 the outline geometry guide at row 6.
    for (std::size_t i = 0; i < 6; ++i) {
        images.guides[i] = (target.*kSingleImages[1 + i].slot).image;
        images.msaa_guides[i] = (target.*kMsaaImages[1 + i].slot).image;
    }
    images.shadow_storage = target.shadow_storage.image;
    images.depth = target.depth.image;
    images.msaa_color = target.msaa_color.image;
    images.msaa_depth = target.msaa_depth.image;
    return images;
}

}  // namespace

// Two draws share a target only if every field set here agrees: namespace, both addresses, the
// guest size, both formats and the render scale.
GfxRenderingAPIVulkan::NativePicaRenderTargetKey VulkanPicaTargetSteps::NativePicaTargetKey(
    const GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view) {
    NativePicaRenderTargetKey key;
    key.render_target_namespace = view.target_namespace;
    key.color_physical_address = view.color_physical_address;
    key.depth_physical_address = view.depth_physical_address;
    key.framebuffer_width = view.width;
    key.framebuffer_height = view.height;
    key.framebuffer_color_format = view.color_format;
    key.framebuffer_depth_format = view.depth_format;
    // With the scale in the key, a target made at one render scale is not found again under
    // another.
    key.render_scale_permille = Renderer3ds::NativePicaRenderScalePermille(r.mInternalResolutionScale);
    return key;
}

// Derives the key from the draw view and leaves the lookup to the overload below; width and height
// pass through, zero included.
GfxRenderingAPIVulkan::NativePicaRenderTarget& GfxRenderingAPIVulkan::GetOrCreateNativePicaRenderTarget(
    const Renderer3ds::PicaDrawView& view, std::uint32_t width, std::uint32_t height) {
    return GetOrCreateNativePicaRenderTarget(VulkanPicaTargetSteps::NativePicaTargetKey(*this, view), width, height);
}

// The lookup goes by key alone: the given width and height shape a new target but are not compared
// with those of a stored one. Throws if creation fails, after releasing what was made so far.
GfxRenderingAPIVulkan::NativePicaRenderTarget& GfxRenderingAPIVulkan::GetOrCreateNativePicaRenderTarget(
    const NativePicaRenderTargetKey& key, std::uint32_t width, std::uint32_t height) {
    // Either one being zero replaces both, so a caller cannot fix one side and have the other
    // computed. The computed extent depends on the guest size, the render scale and the swapchain
    // extent.
    if (width == 0 || height == 0) {
        const VkExtent2D extent = Renderer3ds::NativePicaTargetExtent(
            key.framebuffer_width, key.framebuffer_height, mInternalResolutionScale, mSwapchainState->Extent());
        width = extent.width;
        height = extent.height;
    }
    mDiagnostics->RecordRenderResolution(mInternalResolutionScale, mSwapchainState->Extent().width,
                                         mSwapchainState->Extent().height, width, height);
    if (const auto found = mPicaTargets->mNativePicaTargets.find(key); found != mPicaTargets->mNativePicaTargets.end()) {
        // The attachments this frame requires may differ from those the target was made with, so a
        // stored target is readied on each lookup before it is handed out.
        PrepareNativePicaTargetAttachments(found->second);
        return found->second;
    }

    NativePicaRenderTarget target;
    target.key = key;
    target.width = width;
    target.height = height;
    // Only the base guide bits are kept. Zero means a target without guides, which changes the
    // images made, the attachment list and the render pass its framebuffer is built for.
    target.guide_set = ActivePicaAttachmentRequirements() & Renderer3ds::kNativePicaBaseGuideMask;
    try {
        VkFormatProperties shadowFormat{};
        vkGetPhysicalDeviceFormatProperties(mCore->mPhysicalDevice, VK_FORMAT_R32_UINT, &shadowFormat);
        // Asked before any image exists: the shadow image is used as an R32_UINT storage image
        // with atomics, so a device without them fails here and the handler below has only an
        // empty target to release.
        if ((shadowFormat.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT) == 0) {
            throw std::runtime_error("VK_FORMAT_R32_UINT storage image atomics are unavailable");
        }
        // These three steps depend on each other in this order: views need the images, the
        // framebuffer needs the views, and the clears need the image handles.
        VulkanPicaTargetSteps::CreateNativePicaTargetImages(*this, target);
        VulkanPicaTargetSteps::CreateNativePicaTargetViewsAndFramebuffer(mCore->mDevice, *mPicaTargets,
                                                                         mSwapchainState->DepthFormat(), target);
        VulkanPicaTargetSteps::InitializeNativePicaTargetContents(*this, target);
    } catch (...) {
        // The target is still a local and was not stored or published, so nothing else would
        // release its images. Destruction skips null handles, which makes a half-built target
        // acceptable.
        DestroyNativePicaRenderTarget(target);
        throw;
    }

    // Stored before publishing, so the surface ids below are written to the map's own copy rather
    // than to the moved-from local.
    NativePicaRenderTarget& stored = mPicaTargets->mNativePicaTargets.emplace(key, std::move(target)).first->second;
    for (std::size_t i = 0; i < kSingleImages.size(); ++i) {
        const Slot& slot = stored.*kSingleImages[i].slot;
        // Guides are absent when the guide set is zero. The shadow storage at row 7 has surface
        // index -1, so it is neither published nor given a state record or wrapper here.
        if (slot.image == VK_NULL_HANDLE || kSurfaceIndex[i] < 0) continue;
        // Surface index 1 belongs to row 8 alone, so this test singles out depth, which needs its
        // own address, format, access and usage.
        const bool depth = kSurfaceIndex[i] == 1;
        Tavro::SceneSurface surface;
        surface.key = {key.render_target_namespace, depth ? key.depth_physical_address : key.color_physical_address,
                       static_cast<std::uint8_t>(kSurfaceIndex[i])};
        surface.image = slot.image;
        surface.width = stored.width;
        surface.height = stored.height;
        surface.format = static_cast<std::uint32_t>(depth ? mSwapchainState->DepthFormat() : kSingleImages[i].format);
        // Publish gives a generation for the surface; the target remembers those of colour and
        // depth and drops those of the guides.
        const std::uint64_t id = mSceneSurfaces->Publish(surface).generation;
        if (i == 0) stored.color_surface_id = id;
        if (depth) stored.depth_surface_id = id;
        // The record has to agree with the layouts the content step has just left: depth-stencil
        // attachment for depth, colour attachment for the others. A record that disagrees would
        // give the next tracked barrier a wrong old layout.
        mResourceStates->Commit(
            {reinterpret_cast<std::uint64_t>(slot.image),
             {},
             {depth ? Tavro::ResourceAccess::DepthStencilAttachment : Tavro::ResourceAccess::ColorAttachment}});
        // Owned images already have their record; a failed wrap only keeps NRI passes away from it.
        const std::uint32_t usage = i == 0 ? Tavro::kNriPicaColorUsage
                                    : depth ? Tavro::kNriPicaDepthUsage
                                            : Tavro::kNriPicaGuideUsage;
        mNriInterop.WrapTexture(slot.image, surface.format, VK_IMAGE_TYPE_2D, usage, stored.width, stored.height, 1, 1,
                                1);
    }
    // This colour address now has a target, so its entry among the sources without one no longer
    // holds.
    mPicaTargets->mNativePicaSourcesWithoutTarget.erase({key.render_target_namespace, key.color_physical_address});
    return stored;
}

// Tries the NRI owner first and falls back to separate Vulkan images with their own memory. Each
// path covers the whole set, so a target never mixes the two, and the single nri_owned flag is
// enough for destruction.
void VulkanPicaTargetSteps::CreateNativePicaTargetImages(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target) {
    target.shadow_storage_word.reset();
    const bool guides = target.guide_set != 0;
    const VkSampleCountFlagBits samples = r.mPicaTargets->mNativePicaSampleCount;
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;

    Tavro::NriPicaRenderTargetImages owned;
    if (r.mPicaTargets->mNriPicaRenderTargetOwner.Create(
            {target.width, target.height, r.mSwapchainState->DepthFormat(), samples, target.guide_set}, owned)) {
        target.color.image = owned.color;
        for (std::size_t i = 0; i < 6; ++i) {
            (target.*kSingleImages[1 + i].slot).image = owned.guides[i];
            (target.*kMsaaImages[1 + i].slot).image = owned.msaa_guides[i];
        }
        target.shadow_storage.image = owned.shadow_storage;
        target.depth.image = owned.depth;
        target.msaa_color.image = owned.msaa_color;
        target.msaa_depth.image = owned.msaa_depth;
        // The slots' memory handles stay null on this path; from here on the images must go back
        // through the owner and must not be passed to vkDestroyImage.
        target.nri_owned = true;
        r.mDiagnostics->RecordNriPicaRenderTarget(true, Tavro::CountNriPicaRenderTargetImages(owned));
        return;
    }

    // Makes one image at the target's size and writes image and memory straight into the slot, so
    // that if a later image fails, the earlier ones can still be found and released.
    const auto create = [&](Slot& slot, VkFormat format, VkImageUsageFlags usage, VkSampleCountFlagBits count) {
        r.CreateNativePicaDeviceImage({target.width, target.height, 1, format, count, usage},
                                      {"vkCreateImage(native PICA target)", "vkAllocateMemory(native PICA target)",
                                       "vkBindImageMemory(native PICA target)"},
                                      CheckNativeVk, slot.image, slot.memory);
    };
    constexpr VkImageUsageFlags kGuideUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Colour alone also gets transfer-source usage; a copy out of a guide, shadow or depth image
    // made on this path would need that bit added first.
    create(target.color, VK_FORMAT_R8G8B8A8_UNORM, kGuideUsage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
           VK_SAMPLE_COUNT_1_BIT);
    // The guide set counts only as zero or not zero here: one set bit creates all six guides,
    // because the framebuffer and its render pass know just the two variants, with and without
    // guides.
    for (std::size_t i = 1; guides && i <= 6; ++i) {
        create(target.*kSingleImages[i].slot, kSingleImages[i].format, kGuideUsage, VK_SAMPLE_COUNT_1_BIT);
    }
    // Storage usage is for shader access, sampled usage for reading it as a texture. It has no
    // multisampled twin and is not bound as an attachment, hence no attachment bit.
    create(target.shadow_storage, VK_FORMAT_R32_UINT,
           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
           VK_SAMPLE_COUNT_1_BIT);
    create(target.depth, r.mSwapchainState->DepthFormat(),
           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
           VK_SAMPLE_COUNT_1_BIT);
    if (!multisampled) return;
    // No sampled or transfer-source bit: shaders and copies have to read the single-sample images
    // instead.
    constexpr VkImageUsageFlags kMsaaColor = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    for (std::size_t i = 0; i < 7; ++i) {
        // Row 0 is colour, which a multisampled target needs even without guides; rows 1 to 6
        // follow the guide rule of the single-sample images.
        if (i != 0 && !guides) continue;
        create(target.*kMsaaImages[i].slot, kMsaaImages[i].format, kMsaaColor, samples);
    }
    create(target.msaa_depth, r.mSwapchainState->DepthFormat(),
           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, samples);
}

// Fills in the views of whichever images exist, then builds one framebuffer from them. It works
// the same for both origins of the images, since it looks only at the slots.
void VulkanPicaTargetSteps::CreateNativePicaTargetViewsAndFramebuffer(VkDevice device,
                                                                      const VulkanPicaTargetState& targets,
                                                                      VkFormat depthFormat,
                                                                      NativePicaRenderTarget& target) {
    const auto createView = [&](Slot& slot, VkFormat format, bool depth, const char* text) {
        // Absent guides and absent multisampled twins keep a null view, and the multisample test
        // below relies on that.
        if (slot.image == VK_NULL_HANDLE) return;
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = slot.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = depth ? depthFormat : format;
        // One mip level and one layer, matching how the images are made. The depth format is
        // passed for colour images too; AspectOf ignores it there.
        view.subresourceRange = {AspectOf(depthFormat, depth), 0, 1, 0, 1};
        CheckNativeVk(vkCreateImageView(device, &view, nullptr, &slot.view), text);
    };
    for (const SingleImage& image : kSingleImages) {
        createView(target.*image.slot, image.format, image.format == VK_FORMAT_UNDEFINED, image.viewText);
    }
    for (const SingleImage& image : kMsaaImages) {
        createView(target.*image.slot, image.format, image.format == VK_FORMAT_UNDEFINED, image.viewText);
    }

    const bool guides = target.guide_set != 0;
    // Read from the view just made rather than from the global sample count, so the attachment
    // list follows what this target really has.
    const bool multisampled = target.msaa_color.view != VK_NULL_HANDLE;
    const std::vector<VkImageView> attachments =
        Renderer3ds::NativePicaFramebufferAttachments(target, !guides, multisampled);

    VkFramebufferCreateInfo framebuffer{};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    // Pass 0 is the variant with guides and pass 1 the one without. Vulkan requires the attachment
    // list to match the pass in count, order, format and sample count, so this choice and the list
    // above must follow the same two flags.
    framebuffer.renderPass = targets.mNativePicaRenderPasses[guides ? 0 : 1];
    framebuffer.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    framebuffer.pAttachments = attachments.data();
    framebuffer.width = target.width;
    framebuffer.height = target.height;
    framebuffer.layers = 1;
    // Stored under the index of its pass; the other entry is not touched here.
    CheckNativeVk(vkCreateFramebuffer(device, &framebuffer, nullptr, &target.framebuffers[guides ? 0 : 1]),
                  "vkCreateFramebuffer(native PICA)");
}

// Gives every image of the target defined contents and the layout its first use expects. The NRI
// pass records into the running frame; if it is unavailable, no frame is active or it fails,
// one-off command buffers do the same work.
void VulkanPicaTargetSteps::InitializeNativePicaTargetContents(GfxRenderingAPIVulkan& r,
                                                               NativePicaRenderTarget& target) {
    if (r.mPicaTargets->mNriPicaRenderTargetInit.Available()) {
        // The clears go on the frame's command buffer, outside every pass.
        r.EndNativePicaAndLegacyPasses();
        const Tavro::NriPicaRenderTargetInitDesc desc{r.mFrame->Slot(),
                                                      target.width,
                                                      target.height,
                                                      r.mSwapchainState->DepthFormat(),
                                                      r.mPicaTargets->mNativePicaSampleCount,
                                                      target.guide_set,
                                                      TargetImages(target)};
        // Without an active frame there is no command buffer to record into. A false result from
        // Execute is not an error here, since control falls through to the path below.
        if (r.mFrame->mFrameActive && r.mPicaTargets->mNriPicaRenderTargetInit.Execute(desc)) {
            r.mDiagnostics->RecordNriPicaRenderTargetInitialization(
                true, r.mPicaTargets->mNriPicaRenderTargetInit.LastClearedImageCount(),
                r.mPicaTargets->mNriPicaRenderTargetInit.LastBarrierCount());
            return;
        }
    }
    // One submission for one sample set: single-sample images with false, multisampled ones with
    // true. Barriers are collected first, so two batched barrier calls enclose all the clears.
    const auto initialize = [&](bool msaa) {
        std::vector<VkImageMemoryBarrier> toTransfer;
        std::vector<VkImageMemoryBarrier> toUse;
        const VkCommandBuffer commands = r.BeginImmediateCommands();
        // The second argument is a kSingleImages row even for multisampled images: 7 is shadow, 8
        // is depth and the rest are colour attachments.
        const auto add = [&](const Slot& slot, std::size_t single) {
            if (slot.image == VK_NULL_HANDLE) return;
            const bool depth = single == 8;
            const bool shadow = single == 7;
            // Cleared from nothing, then handed to the use the target's passes start from; the stages are
            // those of the two batched barriers below.
            const corvane_nri::VulkanImageUse use =
                depth    ? corvane_nri::VulkanImageUse{VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                                                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT}
                : shadow ? corvane_nri::VulkanImageUse{VK_IMAGE_LAYOUT_GENERAL,
                                                       VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT}
                         : corvane_nri::VulkanImageUse{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                                       VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                                                           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
            const VkImageSubresourceRange range{AspectOf(r.mSwapchainState->DepthFormat(), depth), 0, 1, 0, 1};
            // The empty source use means no earlier contents or access. The old pixels may be
            // discarded because the whole image is cleared next.
            toTransfer.push_back(
                corvane_nri::VulkanImageBarrier(slot.image, range, {}, corvane_nri::kVulkanTransferWrite));
            toUse.push_back(corvane_nri::VulkanImageBarrier(slot.image, range, corvane_nri::kVulkanTransferWrite, use));
        };
        std::vector<std::pair<const Slot*, std::size_t>> images;
        if (msaa) {
            // Rows 0 to 6 mean the same in both tables, but depth is row 7 in kMsaaImages and 8 in
            // kSingleImages. It is therefore added by hand as 8; running the loop on to 7 would
            // treat it as shadow storage.
            for (std::size_t i = 0; i < 7; ++i) images.emplace_back(&(target.*kMsaaImages[i].slot), i);
            images.emplace_back(&target.msaa_depth, 8);
        } else {
            for (std::size_t i = 0; i < kSingleImages.size(); ++i) {
                images.emplace_back(&(target.*kSingleImages[i].slot), i);
            }
        }
        for (const auto& [slot, single] : images) add(*slot, single);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, static_cast<std::uint32_t>(toTransfer.size()), toTransfer.data());
        for (const auto& [slot, single] : images) {
            // Must mirror the skip in the barrier helper: an image that got no barrier must not be
            // cleared either.
            if (slot->image == VK_NULL_HANDLE) continue;
            if (single == 8) {
                // Depth starts at the far value 1.0 and stencil at 0; the range includes the
                // stencil aspect only if the format has one.
                const VkClearDepthStencilValue clear{1.0f, 0};
                const VkImageSubresourceRange range{AspectOf(r.mSwapchainState->DepthFormat(), true), 0, 1, 0, 1};
                vkCmdClearDepthStencilImage(commands, slot->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1,
                                            &range);
            } else {
                const VkClearColorValue clear = ClearOf(single);
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdClearColorImage(commands, slot->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
            }
        }
        // The fragment-shader stage covers the shadow image's shader access, and that image is
        // only in the single-sample set. Depth and colour are covered by the first two stages. A
        // new kind of use in the helper above needs its stage added here.
        const VkPipelineStageFlags destination =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
            (msaa ? 0u : static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, destination, 0, 0, nullptr, 0, nullptr,
                             static_cast<std::uint32_t>(toUse.size()), toUse.data());
        r.EndImmediateCommands(commands);
    };
    // Recorded outside any pass: the one-off buffers run before the frame's.
    r.EndNativePicaRenderPass();
    initialize(false);
    // Single-sample targets have no second set, so they cost one submission.
    if (target.msaa_color.image != VK_NULL_HANDLE) initialize(true);
}

// Takes down a complete or half-built target. References held elsewhere go first, then
// framebuffers, views, images and memory. The images are destroyed at once, so the GPU must be
// done with them before the call.
void GfxRenderingAPIVulkan::DestroyNativePicaRenderTarget(NativePicaRenderTarget& target) {
    // Compared by address: an open pass on this very target has to end while its attachments still
    // exist.
    if (mPicaTargets->mNativePicaPassTarget == &target) EndNativePicaRenderPass();
    // Runs while the shadow slot still holds its handle, since that handle is how the texture
    // cache finds what it made for sampling. What has to go is put on the current frame slot's
    // deferred list.
    VulkanPicaTextureCacheCalls::RetireSampling(*mPicaTextures, target.shadow_storage.image,
                                                mTextureTables->mDeferredTextureDestroys[mFrame->Slot()]);
    std::vector<Slot*> slots;
    for (const SingleImage& image : kSingleImages) slots.push_back(&(target.*image.slot));
    for (const SingleImage& image : kMsaaImages) slots.push_back(&(target.*image.slot));
    // Drops what other parts keep under this image handle. Vulkan may give the same handle value
    // to a later image, which would otherwise inherit a stale state record or display-copy entry.
    const auto forget = [&](const Slot& slot) {
        if (slot.image == VK_NULL_HANDLE) return;
        mDisplayPath->mNriPicaDisplayCopy.ForgetTexture(slot.image);
        mResourceStates->Forget(reinterpret_cast<std::uint64_t>(slot.image));
        // For images the NRI owner made, the interop entry is left to the owner's own destruction
        // further down.
        if (!target.nri_owned) mNriInterop.ForgetTexture(slot.image);
    };
    for (Slot* slot : slots) forget(*slot);
    forget(target.diffuse_albedo_guide);
    forget(target.msaa_diffuse_albedo_guide);
    const NativePicaRenderTargetKey& key = target.key;
    if (target.color.image != VK_NULL_HANDLE) {
        // Indices 0, 2 to 5, 11 and 12 are those published at creation under the colour address;
        // 13 is retired along with them. Depth is index 1 and lives under the depth address, so it
        // is retired apart.
        for (std::uint8_t index : {0, 2, 3, 4, 5, 11, 12, 13}) {
            mSceneSurfaces->Retire({key.render_target_namespace, key.color_physical_address, index});
        }
        mSceneSurfaces->Retire({key.render_target_namespace, key.depth_physical_address, 1});
    }
    for (VkFramebuffer framebuffer : target.framebuffers) {
        if (framebuffer != VK_NULL_HANDLE) vkDestroyFramebuffer(mCore->mDevice, framebuffer, nullptr);
    }
    for (Slot* slot : slots) {
        if (slot->view != VK_NULL_HANDLE) vkDestroyImageView(mCore->mDevice, slot->view, nullptr);
    }
    // These two slots are in neither image table, so the loops over the tables miss them. They
    // follow the target's nri_owned flag, but an owned one is returned to the interop context
    // directly, not to the render-target owner.
    for (Slot* albedo : {&target.diffuse_albedo_guide, &target.msaa_diffuse_albedo_guide}) {
        if (albedo->view != VK_NULL_HANDLE) vkDestroyImageView(mCore->mDevice, albedo->view, nullptr);
        if (target.nri_owned) {
            if (albedo->image != VK_NULL_HANDLE) mNriInterop.DestroyOwnedTexture(albedo->image);
        } else if (albedo->image != VK_NULL_HANDLE) {
            // A wrapper left behind would answer for the next image that gets this handle.
            mNriInterop.ForgetTexture(albedo->image);
            vkDestroyImage(mCore->mDevice, albedo->image, nullptr);
        }
        if (!target.nri_owned && albedo->memory != VK_NULL_HANDLE)
            vkFreeMemory(mCore->mDevice, albedo->memory, nullptr);
    }
    if (target.nri_owned) {
        // Needs the handles still in the slots, so it has to come before the target is blanked
        // below.
        mPicaTargets->mNriPicaRenderTargetOwner.Destroy(TargetImages(target));
    } else {
        for (Slot* slot : slots) {
            if (slot->image == VK_NULL_HANDLE) continue;
            mNriInterop.ForgetTexture(slot->image);
            vkDestroyImage(mCore->mDevice, slot->image, nullptr);
        }
        // Memory is freed in a second loop, after the images bound to it are gone.
        for (Slot* slot : slots) {
            if (slot->memory != VK_NULL_HANDLE) vkFreeMemory(mCore->mDevice, slot->memory, nullptr);
        }
    }
    // Blanks the handles, the ids and the ownership flag, so a caller that still holds the object
    // sees no destroyed handle.
    target = NativePicaRenderTarget{};
}

// Uses the main display map; the overload below takes the map as an argument so that other sets of
// display images share the same rules.
GfxRenderingAPIVulkan::NativePicaDisplayImage& GfxRenderingAPIVulkan::GetOrCreateNativePicaDisplayImage(
    std::uint64_t ns, std::uint32_t address, std::uint32_t width, std::uint32_t height) {
    return GetOrCreateNativePicaDisplayImage(mPicaTargets->mNativePicaDisplayImages, ns, address, width, height);
}

// Gives the image for this namespace and address at exactly this size. A size change replaces the
// image: an entry of 400 by 240 asked for at 800 by 480 is taken out and made anew, so its old
// contents are not carried over.
GfxRenderingAPIVulkan::NativePicaDisplayImage& GfxRenderingAPIVulkan::GetOrCreateNativePicaDisplayImage(
    NativePicaDisplayImageMap& map, std::uint64_t ns, std::uint32_t address, std::uint32_t width,
    std::uint32_t height) {
    const Renderer3ds::NativePicaDisplayImageKey key{ns, address};
    if (const auto found = map.find(key); found != map.end()) {
        if (found->second.width == width && found->second.height == height) return found->second;
        // Work of this frame may still sample the old image.
        if (mFrame->mFrameActive) {
            // The handles are copied to this frame slot's list and released later by
            // ReleaseRetiredNativePicaDisplayImages.
            mPicaTargets->mRetiredNativePicaDisplayImages[mFrame->Slot()].push_back(found->second);
        } else {
            DestroyNativePicaDisplayImage(found->second);
        }
        // Erasing drops only the entry; its image was retired or destroyed just above.
        map.erase(found);
    }

    NativePicaDisplayImage image;
    image.width = width;
    image.height = height;
    Tavro::NriPicaTextureImage owned;
    // On success the image brings its own view, and the memory handle stays null. On failure the
    // plain Vulkan path below takes over.
    if (mPicaTargets->mNriPicaDisplayImageOwner.Create(width, height, VK_FORMAT_R8G8B8A8_UNORM, 1, owned, true)) {
        image.slot.image = owned.image;
        image.slot.view = owned.sampled_view;
        image.nri_owned = true;
        mDiagnostics->RecordNriPicaDisplayImage(true);
        return map.emplace(key, image).first->second;
    }
    try {
        constexpr VkImageUsageFlags kUsage =
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        CreateNativePicaDeviceImage({width, height, 1, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, kUsage},
                                    {"vkCreateImage(native PICA display transfer)",
                                     "vkAllocateMemory(native PICA display transfer)",
                                     "vkBindImageMemory(native PICA display transfer)"},
                                    CheckNativeVk, image.slot.image, image.slot.memory);
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image.slot.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = VK_FORMAT_R8G8B8A8_UNORM;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        CheckNativeVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &image.slot.view),
                      "vkCreateImageView(native PICA display transfer)");
    } catch (...) {
        // The image is not in the map yet, so a failure halfway has to be cleaned up here; null
        // handles are skipped.
        DestroyNativePicaDisplayImage(image);
        throw;
    }
    return map.emplace(key, image).first->second;
}

// Destroys at once, so it may be called only when no pending GPU work uses the image. The display
// copy forgets the handle first, while it is still valid.
void GfxRenderingAPIVulkan::DestroyNativePicaDisplayImage(NativePicaDisplayImage& image) {
    if (image.slot.image != VK_NULL_HANDLE) mDisplayPath->mNriPicaDisplayCopy.ForgetTexture(image.slot.image);
    if (image.nri_owned) {
        // The owner supplied the view together with the image, so no separate view destruction
        // happens on this branch.
        mPicaTargets->mNriPicaDisplayImageOwner.Destroy(image.slot.image);
    } else {
        // The copy pass wraps the image; a wrapper left behind would hand its views to the next image
        // that gets this handle.
        if (image.slot.image != VK_NULL_HANDLE) mNriInterop.ForgetTexture(image.slot.image);
        if (image.slot.view != VK_NULL_HANDLE) vkDestroyImageView(mCore->mDevice, image.slot.view, nullptr);
        if (image.slot.image != VK_NULL_HANDLE) vkDestroyImage(mCore->mDevice, image.slot.image, nullptr);
        if (image.slot.memory != VK_NULL_HANDLE) vkFreeMemory(mCore->mDevice, image.slot.memory, nullptr);
    }
    image = NativePicaDisplayImage{};
}

// Call it once the GPU has finished the earlier work of this frame slot, since the images are
// destroyed immediately. There are two lists, chosen by the remainder: slot 0 uses list 0, slot 1
// uses list 1, and 3 would use list 1 again.
void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaDisplayImages(std::uint32_t frameSlot) {
    std::vector<NativePicaDisplayImage>& retired = mPicaTargets->mRetiredNativePicaDisplayImages[frameSlot % 2];
    for (NativePicaDisplayImage& image : retired) DestroyNativePicaDisplayImage(image);
    retired.clear();
}

// Covers the live map only; images already retired wait in their slot's list for the release
// above.
void GfxRenderingAPIVulkan::DestroyNativePicaDisplayImages() {
    for (auto& [key, image] : mPicaTargets->mNativePicaDisplayImages) DestroyNativePicaDisplayImage(image);
    mPicaTargets->mNativePicaDisplayImages.clear();
    // With the images gone, there is no kept picture left to claim.
    mDisplayPath->mPictureKeptOverReset = false;
}

// These copies sit in several maps but are ordinary display images, so the same destruction
// applies. The reset below drops them even when it keeps the main display images.
void GfxRenderingAPIVulkan::DestroyNativePicaSceneBeforeUiImages() {
    for (NativePicaDisplayImageMap& map : mPicaTargets->mNativePicaSceneBeforeUiImages) {
        for (auto& [key, image] : map) DestroyNativePicaDisplayImage(image);
        map.clear();
    }
}

// Does not wait for the GPU; the caller has to make the device idle first. Ending the pass before
// the loop means no target is destroyed while it is being drawn to.
void VulkanPicaTargetSteps::DestroyAllNativePicaRenderTargets(GfxRenderingAPIVulkan& r) {
    r.EndNativePicaRenderPass();
    for (auto& [key, target] : r.mPicaTargets->mNativePicaTargets) r.DestroyNativePicaRenderTarget(target);
    // Destruction leaves blank targets under their old keys. Without this clear, a later lookup
    // would find one and return it as if it were usable.
    r.mPicaTargets->mNativePicaTargets.clear();
    r.mPicaTargets->mNativePicaDisplayDepth.clear();
}

// The motion-vector output has no target slot, so target destruction does not reach its NRI
// wrapper. A null output means there is none to forget.
void GfxRenderingAPIVulkan::ForgetNativePicaEffectNriTextures() {
    if (VkImage output = mPasses->mMotionVectors.OutputImage(); output != VK_NULL_HANDLE) mNriInterop.ForgetTexture(output);
}

// The wrapper is forgotten first, while the motion-vector pass can still give its output handle;
// the screen resources are invalidated after that.
void VulkanPicaTargetSteps::InvalidateNativePicaEffectState(GfxRenderingAPIVulkan& r) {
    r.ForgetNativePicaEffectNriTextures();
    VulkanDisplayGraphSteps::InvalidateEffectScreenResources(*r.mDisplayPath, *r.mFrameSettings, *r.mPasses,
                                                             *r.mSceneSurfaces);
}

// Drops everything tied to the current target sizes. With keepDisplayImages the last pictures
// survive, stripped of their scene state; without it the display side is emptied as well. Targets
// are not made again here but on the next lookup.
void GfxRenderingAPIVulkan::ResetNativePicaRenderTargets(bool keepDisplayImages) {
    EndNativePicaRenderPass();
    // The steps below destroy images at once instead of deferring them, so submitted work has to
    // finish first.
    CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(PICA render target reconfiguration)");
    VulkanPicaTargetSteps::InvalidateNativePicaEffectState(*this);
    VulkanPicaTargetSteps::DestroyAllNativePicaRenderTargets(*this);
    DestroyNativePicaSceneBeforeUiImages();
    RetireGpuTextureCopySurfacesForTargetReset();
    if (keepDisplayImages) {
        // A kept picture is shown again as a plain image until the guest draws it anew: the target whose
        // depth and guides its scene effects would read is gone.
        for (auto& [key, image] : mPicaTargets->mNativePicaDisplayImages) {
            image.scene_composed = false;
            image.scene_fully_resolved = false;
            image.scene_before_ui_copied = false;
        }
    } else {
        DestroyNativePicaDisplayImages();
        // Nothing is left to show again.
        mDisplayPath->mLastPresentedTransfer.reset();
        mDisplayPath->mLoadPicture.shown = false;
    }
    // The list described the targets that existed before; it is built up afresh against the new
    // ones.
    mPicaTargets->mNativePicaSourcesWithoutTarget.clear();
    // The pass target points into the map that was just cleared, and no pass is open any more, so
    // the pointer and both open flags are reset together.
    mPicaTargets->mNativePicaPassTarget = nullptr;
    mFrame->mNativePicaRenderPassOpen = false;
    mFrame->mLegacyOverlayPassOpen = false;
    // The software device keeps image memory on the C heap, where the pages of the targets just freed
    // would stay resident: a render-scale round trip held the larger targets' memory.
    tavro_platform::ReleaseFreeHeapPages();
}

// Display images are kept so there is still a picture to show while the targets are rebuilt. The
// scale is set after the old targets are gone; the next lookup uses it for both key and size.
void GfxRenderingAPIVulkan::ApplyInternalResolutionScale(float scale) {
    ResetNativePicaRenderTargets(true);
    mInternalResolutionScale = scale;
}

std::optional<Renderer3ds::PicaPerspectiveCameraState> GfxRenderingAPIVulkan::SamplePerspective(
    const NativePicaRenderTarget* target) const {
    // The draws of this frame observed under the frame serial; each temporal sample has its own slot.
    return SamplePerspective(target, mFrame->mFrameCounter);
}

// Starts from the latest scene camera and replaces its projection, then its view, with those
// recorded on the target for this sample. Either may be missing, and then that part of the latest
// camera stays.
std::optional<Renderer3ds::PicaPerspectiveCameraState> GfxRenderingAPIVulkan::SamplePerspective(
    const NativePicaRenderTarget* target, std::uint64_t sample) const {
    std::optional<Renderer3ds::PicaPerspectiveCameraState> camera =
        Tavro::SceneViewRuntime::Instance().LatestPerspective();
    // Without a target there are no recorded samples, and without a camera nothing to apply them
    // to; an empty result means no perspective is known.
    if (target == nullptr || !camera) return camera;
    // The slots are reused in a ring. With two slots, for example, samples 5 and 7 would both land
    // in slot 1, so the full sample number is also passed to Resolve.
    const auto& projections = target->sample_projections[sample % target->sample_projections.size()];
    if (const auto projection = projections.Resolve(sample)) {
        camera = Tavro::ApplySampleProjection(*camera, *projection);
    }
    const auto& views = target->sample_views[sample % target->sample_views.size()];
    // Runs on the camera that may already carry the sample's projection, so the two steps must
    // keep this order.
    if (const auto view = views.Resolve(sample)) return Tavro::ResolveSamplePerspective(*camera, *view);
    return camera;
}

// True as soon as one stored target differs from the size it would get under the given scale and
// swapchain extent. With no targets it is false, as nothing needs rebuilding. It only compares;
// the reset is up to the caller.
bool VulkanPicaTargetState::NeedResize(float scale, VkExtent2D swapchainExtent) const {
    for (const auto& [key, target] : mNativePicaTargets) {
        // Uses the guest size from the key with the scale passed in, not the scale stored in the
        // key, which is what makes a pending scale change show up.
        const VkExtent2D extent =
            Renderer3ds::NativePicaTargetExtent(key.framebuffer_width, key.framebuffer_height, scale, swapchainExtent);
        if (extent.width != target.width || extent.height != target.height) return true;
    }
    return false;
}

// Sets up the optional NRI helpers one by one. A failure is logged with its reason and does not
// stop the others; for render targets and display images the creation code then takes its plain
// Vulkan path.
void VulkanPicaTargetSteps::InitializeNativePicaOwners(VulkanPicaTargetState& targetState,
                                                       VulkanDisplayPathState& displayPath,
                                                       VulkanPicaTextureCache& textureCache,
                                                       const VulkanDeviceCore& core,
                                                       Tavro::NriInteropContext& interop) {
    if (!targetState.mNriPicaTextureImageOwner.Initialize(interop, "TAVRO_GRAPHICS_NRI_PICA_TEXTURE_IMAGES",
                                                          "NRI PICA texture image ownership")) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA texture images unavailable: {}",
                    targetState.mNriPicaTextureImageOwner.UnavailableReason());
    }
    if (!targetState.mNriPicaDisplayImageOwner.Initialize(interop, "TAVRO_GRAPHICS_NRI_PICA_DISPLAY_IMAGES",
                                                          "NRI PICA display image ownership")) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA display images unavailable: {}",
                    targetState.mNriPicaDisplayImageOwner.UnavailableReason());
    }
    if (!targetState.mNriPicaRenderTargetOwner.Initialize(interop)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA render targets unavailable: {}",
                    targetState.mNriPicaRenderTargetOwner.UnavailableReason());
    }
    if (!targetState.mNriPicaRenderTargetInit.Initialize(interop)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA render-target initialization unavailable: {}",
                    targetState.mNriPicaRenderTargetInit.UnavailableReason());
    }
    if (!displayPath.mNriPicaDisplayCopy.Initialize(interop)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA display copies unavailable: {}",
                    displayPath.mNriPicaDisplayCopy.UnavailableReason());
    }
    InitializeNativePicaMemoryFillClears(targetState, interop);
    VulkanPicaTextureCacheCalls::InitializeUploads(textureCache, interop);
    if (!displayPath.mNriPicaScanout.Initialize(core.mDevice, interop)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA scanout unavailable: {}", displayPath.mNriPicaScanout.UnavailableReason());
    }
}

// The passes that work on images are shut down before the owners of those images. Destroying an
// owned target or display image calls into these owners, so such destruction belongs before this
// step.
void VulkanPicaTargetSteps::ShutdownNativePicaOwners(VulkanPicaTargetState& targets, VulkanDisplayPathState& display,
                                                     VulkanPicaTextureCache& textures) {
    display.mNriPicaScanout.Shutdown();
    display.mNriPicaDisplayCopy.Shutdown();
    VulkanPicaTextureCacheCalls::ShutdownUploads(textures);
    targets.mNriPicaMemoryFillClears.Shutdown();
    targets.mNriPicaRenderTargetInit.Shutdown();
    targets.mNriPicaRenderTargetOwner.Shutdown();
    targets.mNriPicaDisplayImageOwner.Shutdown();
    targets.mNriPicaTextureImageOwner.Shutdown();
}

// This and the functions below pass straight through to the state and add no checks. The map comes
// back by reference, so changes a caller makes are changes to the live targets.
VulkanPicaTargetCalls::TargetMap& VulkanPicaTargetCalls::Targets(VulkanPicaTargetState& targets) {
    return targets.Targets();
}

// The same count that image creation reads, so pipelines built from it match the target images.
VkSampleCountFlagBits VulkanPicaTargetCalls::SampleCount(const VulkanPicaTargetState& targets) {
    return targets.mNativePicaSampleCount;
}

VkRenderPass VulkanPicaTargetCalls::RenderPass(const VulkanPicaTargetState& targets, std::uint32_t index) {
    return targets.RenderPass(index);
}

bool VulkanPicaTargetCalls::DynamicRenderingAvailable(const VulkanPicaTargetState& targets) {
    return targets.DynamicRenderingAvailable();
}

bool VulkanPicaTargetCalls::ActiveScopeOwnedByNri(const VulkanPicaTargetState& targets) {
    return targets.ActiveScopeOwnedByNri();
}

// Returned by reference so that callers can advance the shared counter, not just read it.
std::uint64_t& VulkanPicaTargetCalls::ContentCounter(VulkanPicaTargetState& targets) {
    return targets.ContentCounter();
}

Tavro::NriPicaTextureImageOwner& VulkanPicaTargetCalls::TextureImageOwner(VulkanPicaTargetState& targets) {
    return targets.TextureImageOwner();
}

}  // namespace Fast
