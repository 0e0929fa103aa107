/*
 * Prepares the extra guide images that a PICA target carries beside its colour, and the
 * framebuffers that bind them. The attachment requirements decide which guides are needed; missing
 * ones are allocated and, if single-sample, published to the scene surfaces, and new or stale ones
 * are cleared. A target's guide_set and stale_guides bits record what exists and what needs
 * clearing again. Open passes are ended before that work, because barriers and image clears are
 * recorded outside render passes.
 */
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan_pica/native_pica_framebuffer_attachments.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {
namespace {

using Slot = Renderer3ds::NativePicaImageSlot;
using Target = Renderer3ds::NativePicaRenderTarget;

constexpr std::uint8_t kBaseGuides = Renderer3ds::kNativePicaBaseGuideMask;
constexpr std::uint8_t kDiffuseAlbedo = Renderer3ds::kNativePicaDiffuseAlbedoGuideBit;
// Location 0 is the picture and 1 to 6 are the base guides, so this one comes last.
constexpr std::uint32_t kDiffuseAlbedoLocation = 7;

// The base guides of a target by location 1 to 6, single-sample and multisampled.
constexpr std::array<Slot Target::*, 6> kBaseGuideSlots{&Target::normal_guide,      &Target::material_guide,
                                                       &Target::rigid_motion_guide, &Target::ambient_guide,
                                                       &Target::fog_guide,          &Target::outline_geometry_guide};
// Must keep the order of the table above: one index selects the same guide in both, its bit in the
// guide masks, and entry index plus one in the attachment table.
constexpr std::array<Slot Target::*, 6> kMsaaBaseGuideSlots{
    &Target::msaa_normal_guide,  &Target::msaa_material_guide, &Target::msaa_rigid_motion_guide,
    &Target::msaa_ambient_guide, &Target::msaa_fog_guide,      &Target::msaa_outline_geometry_guide};

// Counts images, not guides: with all seven guides present, a single-sample target has 7 and a
// multisampled one 14.
std::uint32_t GuideImageCount(const Target& target) {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < kBaseGuideSlots.size(); ++i) {
        count += (target.*kBaseGuideSlots[i]).image != VK_NULL_HANDLE;
        count += (target.*kMsaaBaseGuideSlots[i]).image != VK_NULL_HANDLE;
    }
    count += target.diffuse_albedo_guide.image != VK_NULL_HANDLE;
    count += target.msaa_diffuse_albedo_guide.image != VK_NULL_HANDLE;
    return count;
}

// Only single-sample guides are published; the effect passes read them from the registry.
void PublishGuide(Tavro::SceneSurfaceRegistry& registry, const Target& target, VkImage image,
                  const Renderer3ds::PicaColorAttachmentSlot& guide) {
    Tavro::SceneSurface surface;
    surface.key = {target.key.render_target_namespace, target.key.color_physical_address, guide.surface_resource};
    surface.image = image;
    surface.width = target.width;
    surface.height = target.height;
    surface.format = static_cast<std::uint32_t>(guide.format);
    registry.Publish(surface);
}

}  // namespace

// Turns a failed Vulkan result into an exception that carries the step's name and the numeric
// code. It is also handed to the image creation helper as its error check.
void GfxRenderingAPIVulkan::CheckAttachmentVk(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string(what) + ": " + std::to_string(result));
}

// A dependency flush asks for no guides, whatever the frame settings say, so its passes draw the
// picture alone.
Renderer3ds::PicaAttachmentRequirements GfxRenderingAPIVulkan::ActivePicaAttachmentRequirements() const {
    if (mPicaCompositionSchedule->Purpose() == Renderer3ds::PicaCompositionSchedule::kDependencyFlush) return 0;
    return mFrameSettings->attachmentContract;
}

// Any nonzero requirement brings in all six base guides; the diffuse albedo guide is added only
// when its own bit is set.
void GfxRenderingAPIVulkan::PrepareNativePicaTargetAttachments(NativePicaRenderTarget& target) {
    const Renderer3ds::PicaAttachmentRequirements requirements = ActivePicaAttachmentRequirements();
    if (requirements == 0) return;
    PrepareNativePicaBaseGuides(target);
    if ((requirements & Renderer3ds::kPicaDiffuseAlbedoRequirement) != 0) {
        PrepareNativePicaDiffuseAlbedoGuide(target);
    }
}

// Brings the six base guides up to date as a group. Clearing covers the single-sample image and
// its multisampled twin alike, so neither keeps stale content.
void GfxRenderingAPIVulkan::PrepareNativePicaBaseGuides(NativePicaRenderTarget& target) {
    const bool hadGuides = (target.guide_set & kBaseGuides) != 0;
    // New guides are cleared whole; kept ones only where they went stale.
    const std::uint8_t clear = hadGuides ? target.stale_guides & kBaseGuides : kBaseGuides;
    if (clear == 0) return;
    // Reached only when there is work, so a target with current guides does not have its pass
    // interrupted.
    EndNativePicaAndLegacyPasses();

    const bool multisampled = mPicaTargets->mNativePicaSampleCount != VK_SAMPLE_COUNT_1_BIT;
    std::vector<Slot*> images;
    std::vector<VkClearColorValue> clears;
    // The first round handles the single-sample images, the second their multisampled twins.
    for (std::size_t set = 0; set < (multisampled ? 2u : 1u); ++set) {
        const bool msaa = set == 1;
        for (std::size_t i = 0; i < kBaseGuideSlots.size(); ++i) {
            Slot& slot = target.*(msaa ? kMsaaBaseGuideSlots[i] : kBaseGuideSlots[i]);
            const Renderer3ds::PicaColorAttachmentSlot& guide = Renderer3ds::kPicaColorAttachments[1 + i];
            // Tested per image, so images that already exist are reused and only the missing ones
            // are allocated.
            if (slot.image == VK_NULL_HANDLE) {
                AllocateNativePicaAuxiliaryImage(target, guide.format,
                                                 msaa ? mPicaTargets->mNativePicaSampleCount : VK_SAMPLE_COUNT_1_BIT,
                                                 slot.image, slot.memory, slot.view);
                if (!msaa) PublishGuide(*mSceneSurfaces, target, slot.image, guide);
            }
            if ((clear & (1u << i)) == 0) continue;
            // The two lists grow together, since the clear below pairs them by index.
            images.push_back(&slot);
            clears.push_back(guide.clear);
        }
    }
    VulkanPicaTargetSteps::ClearNativePicaGuideImages(*this, images, clears);

    // The bits change only after allocation and clearing went through. If either throws, the
    // guides still count as missing or stale and the next call clears them again.
    target.guide_set |= kBaseGuides;
    target.stale_guides &= static_cast<std::uint8_t>(~kBaseGuides);
    // Reported only when the set was first made, not when stale guides are cleared again.
    if (!hadGuides) mDiagnostics->RecordNriPicaRenderTarget(target.nri_owned, GuideImageCount(target));
}

// Handles the seventh guide apart from the base set, because it is needed only under its own
// requirement. It returns without ending a pass when the image exists and is not stale.
void GfxRenderingAPIVulkan::PrepareNativePicaDiffuseAlbedoGuide(NativePicaRenderTarget& target) {
    if (target.diffuse_albedo_guide.image != VK_NULL_HANDLE && (target.stale_guides & kDiffuseAlbedo) == 0) return;
    EndNativePicaAndLegacyPasses();

    const bool multisampled = mPicaTargets->mNativePicaSampleCount != VK_SAMPLE_COUNT_1_BIT;
    const Renderer3ds::PicaColorAttachmentSlot& guide = Renderer3ds::kPicaColorAttachments[kDiffuseAlbedoLocation];
    Slot& single = target.diffuse_albedo_guide;
    Slot& twin = target.msaa_diffuse_albedo_guide;
    if (single.image == VK_NULL_HANDLE) {
        AllocateNativePicaAuxiliaryImage(target, guide.format, VK_SAMPLE_COUNT_1_BIT, single.image, single.memory,
                                         single.view);
        // The twin is allocated only together with the single-sample image, so its presence
        // reflects the sample count at that moment.
        if (multisampled) {
            AllocateNativePicaAuxiliaryImage(target, guide.format, mPicaTargets->mNativePicaSampleCount, twin.image,
                                             twin.memory, twin.view);
        }
        PublishGuide(*mSceneSurfaces, target, single.image, guide);
    }
    std::vector<Slot*> images{&single};
    if (twin.image != VK_NULL_HANDLE) images.push_back(&twin);
    const std::vector<VkClearColorValue> clears(images.size(), guide.clear);
    VulkanPicaTargetSteps::ClearNativePicaGuideImages(*this, images, clears);
    target.guide_set |= kDiffuseAlbedo;
    target.stale_guides &= static_cast<std::uint8_t>(~kDiffuseAlbedo);
}

// Creates one colour image with its view, writing the handles into the caller's slot. A target
// owned by NRI gets its image from there, and the memory handle is then left unchanged; otherwise
// image and memory come from the device directly. Failures throw.
void GfxRenderingAPIVulkan::AllocateNativePicaAuxiliaryImage(NativePicaRenderTarget& target, VkFormat format,
                                                             VkSampleCountFlagBits samples, VkImage& image,
                                                             VkDeviceMemory& memory, VkImageView& view) {
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
    // Both kinds can be cleared and rendered to, but only the single-sample image can be sampled
    // by shaders.
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                    (multisampled ? 0u : VkImageUsageFlags{VK_IMAGE_USAGE_SAMPLED_BIT});
    if (target.nri_owned) {
        Tavro::NriOwnedTexture2DDesc desc;
        desc.width = target.width;
        desc.height = target.height;
        desc.format = static_cast<std::uint32_t>(format);
        desc.usage = usage;
        desc.samples = static_cast<std::uint32_t>(samples);
        Tavro::NriOwnedTexture2D texture;
        if (!mNriInterop.CreateOwnedTexture2D(desc, texture) || texture.image == nullptr) {
            throw std::runtime_error("NRI auxiliary PICA image allocation failed");
        }
        image = texture.image;
    } else {
        // Whatever is made before a failure stays in the target's slot and is destroyed with it.
        CreateNativePicaDeviceImage(
            {target.width, target.height, 1, format, samples, usage},
            {"create PICA auxiliary image", "allocate PICA auxiliary memory", "bind PICA auxiliary memory"},
            CheckAttachmentVk, image, memory);
    }
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Created into a local first, so the slot receives a view only once creation has succeeded.
    VkImageView createdView = VK_NULL_HANDLE;
    CheckAttachmentVk(vkCreateImageView(mCore->mDevice, &viewInfo, nullptr, &createdView),
                      "create PICA auxiliary view");
    view = createdView;
    // Effect passes reach the guides through the interop; without a usable context they are off anyway.
    mNriInterop.WrapTexture(image, static_cast<std::uint32_t>(format), VK_IMAGE_TYPE_2D, usage, target.width,
                            target.height, 1, 1, static_cast<std::uint32_t>(samples));
}

// Clears each image to the value at the same index, so both spans must have equal length. During a
// frame the commands join the frame's buffer, where no pass may be open; outside one they go into
// an immediate buffer that is ended here. The images finish as colour attachments.
void VulkanPicaTargetSteps::ClearNativePicaGuideImages(GfxRenderingAPIVulkan& r, std::span<Slot* const> images,
                                                       std::span<const VkClearColorValue> clears) {
    const bool immediate = !r.mFrame->mFrameActive;
    const VkCommandBuffer commands = immediate ? r.BeginImmediateCommands() : r.mFrame->CommandBuffer();
    std::vector<VkImageMemoryBarrier> barriers;
    barriers.reserve(images.size());
    // Whatever the guides held is discarded; they are cleared and become attachments again.
    const corvane_nri::VulkanImageUse discarded{VK_IMAGE_LAYOUT_UNDEFINED,
                                                VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT,
                                                VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
    const corvane_nri::VulkanImageUse attachment{
        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    for (const Slot* slot : images) {
        // Starting from the undefined layout suits new images and stale ones alike, because the
        // old content is not needed.
        barriers.push_back(
            corvane_nri::VulkanImageBarrier(slot->image, range, discarded, corvane_nri::kVulkanTransferWrite));
    }
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                         0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
    for (std::size_t i = 0; i < images.size(); ++i) {
        vkCmdClearColorImage(commands, images[i]->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clears[i], 1, &range);
    }
    for (VkImageMemoryBarrier& barrier : barriers) {
        // The same list is reused for the way back, keeping each image handle, so that attachment
        // access waits for the clears.
        barrier = corvane_nri::VulkanImageBarrier(barrier.image, range, corvane_nri::kVulkanTransferWrite, attachment);
    }
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0,
                         nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
    for (const Slot* slot : images) {
        // These barriers were recorded directly, so the state tracker is told the resulting
        // access; otherwise it would go on from an outdated state.
        r.mResourceStates->Transition(reinterpret_cast<std::uint64_t>(slot->image),
                                      {Tavro::ResourceAccess::ColorAttachment, r.mCore->mGraphicsQueueFamily});
    }
    if (immediate) r.EndImmediateCommands(commands);
}

void GfxRenderingAPIVulkan::EndNativePicaAndLegacyPasses() {
    EndNativePicaRenderPass();
    EndLegacyRenderPasses();
}

// Closes whichever frame pass is open. One end command serves both flags, because render passes do
// not nest and at most one can be open, and both flags are reset so that it is not ended twice.
void GfxRenderingAPIVulkan::EndLegacyRenderPasses() {
    if (mFrame->mLegacyRenderPassOpen || mFrame->mLegacyOverlayPassOpen) {
        vkCmdEndRenderPass(mFrame->CommandBuffer());
        mFrame->mLegacyRenderPassOpen = false;
        mFrame->mLegacyOverlayPassOpen = false;
    }
    // The frame render pass a waiting clear stands for would have ended here as well.
    if (mFrame->mSwapchainClear == VulkanFrameRecording::SwapchainClear::OwedInOpenPass) {
        // This runs even when neither flag was set: a clear still owed to a pass that was never
        // begun must now be done after that point.
        mFrame->mSwapchainClear = VulkanFrameRecording::SwapchainClear::OwedAfterPassEnd;
    }
}

// Returns the target's framebuffer, created on first use and cached on the target. Slot 1 is the
// plain variant and slot 0 the one with guides, matching the render pass at the same index. The
// guide variant needs prepared guide views and throws without them.
VkFramebuffer GfxRenderingAPIVulkan::NativePicaFramebuffer(NativePicaRenderTarget& target, bool plain) {
    VkFramebuffer& cached = target.framebuffers[plain ? 1 : 0];
    if (cached != VK_NULL_HANDLE) return cached;
    if (!plain && target.normal_guide.view == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA guide framebuffer requires prepared guides");
    }
    const std::vector<VkImageView> attachments = Renderer3ds::NativePicaFramebufferAttachments(
        target, plain, mPicaTargets->mNativePicaSampleCount != VK_SAMPLE_COUNT_1_BIT);
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = mPicaTargets->mNativePicaRenderPasses[plain ? 1 : 0];
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.width = target.width;
    info.height = target.height;
    info.layers = 1;
    // The cache is written only after creation succeeded, so a failure leaves it null and a later
    // call tries again.
    VkFramebuffer created = VK_NULL_HANDLE;
    CheckAttachmentVk(vkCreateFramebuffer(mCore->mDevice, &info, nullptr, &created), "create PICA framebuffer variant");
    cached = created;
    return cached;
}

}  // namespace Fast
