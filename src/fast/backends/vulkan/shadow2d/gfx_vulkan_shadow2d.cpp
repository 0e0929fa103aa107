/*
 * Renders depth into R32_UINT shadow maps and hands those maps to the draws that sample them.
 * UpdateTavroShadow2dFramebuffer builds or rebuilds a target in the renderer's offscreen
 * framebuffer map, with a render pass and an encode pipeline that are made once and shared by the
 * targets. A frame then calls Start, Draw as often as needed, and End; Start sets the legacy
 * viewport, scissor and draw target aside and End puts them back. Sampling goes by framebuffer id:
 * Bind stores the id and SampledTarget looks up its current view and sampler. Old targets that the
 * frame being recorded may name wait in a list per frame slot until ReleaseRetired destroys them.
 */
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_rules.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {

namespace {

// Each texel packs a 24-bit depth in the high bits and an 8-bit intensity in the low bits, so the
// format must hold raw 32-bit integers.
constexpr VkFormat kShadowFormat = VK_FORMAT_R32_UINT;
// Tags a record as a shadow target; binding, drawing and sampling refuse records with another
// kind.
constexpr std::uint8_t kShadowKind = 1;
constexpr std::uint32_t kShadowTextureUnit = 6;
// Programs with this picaMode are the ones that take the shadow uniforms.
constexpr std::int16_t kShadowMode = -3;

// Positions pass through untouched, so callers supply vertices already in clip space, w included.
constexpr const char* kEncodeVertexSource =
    "\n#version 450\nlayout(location = 0) in vec4 aPosition;\nvoid main() {\n    gl_Position = aPosition;\n}\n";
// Scales window depth to 24 bits and sets the intensity byte to 255. Depth 0.5 gives 8388607.5,
// truncated to 0x7FFFFF and stored as 0x7FFFFFFF; depth 1.0 gives 0xFFFFFFFF, the same value a new
// target is cleared to.
constexpr const char* kEncodeFragmentSource =
    "\n#version 450\nlayout(location = 0) out uint outShadow;\nvoid main() {\n"
    "    uint depth24 = uint(clamp(gl_FragCoord.z, 0.0, 1.0) * 16777215.0);\n"
    "    outShadow = (depth24 << 8u) | 255u;\n}\n";

// Decides the aspect mask of the depth view: a combined format needs the stencil bit beside the
// depth bit.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Goes from user to used: the framebuffer before its views, each view before its image, each image
// before its memory. The null checks let it take a record whose creation stopped halfway. It does
// not reset the handles, which DestroyFramebuffer does afterwards.
void DestroyRecordObjects(VkDevice device, GfxRenderingAPIVulkan::OffscreenFramebufferRecord& record) {
    if (record.framebuffer != VK_NULL_HANDLE) vkDestroyFramebuffer(device, record.framebuffer, nullptr);
    if (record.sampler != VK_NULL_HANDLE) vkDestroySampler(device, record.sampler, nullptr);
    if (record.colorView != VK_NULL_HANDLE) vkDestroyImageView(device, record.colorView, nullptr);
    if (record.colorImage != VK_NULL_HANDLE) vkDestroyImage(device, record.colorImage, nullptr);
    if (record.colorMemory != VK_NULL_HANDLE) vkFreeMemory(device, record.colorMemory, nullptr);
    if (record.depthView != VK_NULL_HANDLE) vkDestroyImageView(device, record.depthView, nullptr);
    if (record.depthImage != VK_NULL_HANDLE) vkDestroyImage(device, record.depthImage, nullptr);
    if (record.depthMemory != VK_NULL_HANDLE) vkFreeMemory(device, record.depthMemory, nullptr);
}

}  // namespace

// The map is both drawn into and sampled, so a format that offers just one of the two features is
// refused.
bool GfxRenderingAPIVulkan::SupportsTavroShadow2dR32uiPipeline() const {
    if (mCore->mPhysicalDevice == VK_NULL_HANDLE) return false;
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(mCore->mPhysicalDevice, kShadowFormat, &properties);
    constexpr VkFormatFeatureFlags kNeeded =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    return (properties.optimalTilingFeatures & kNeeded) == kNeeded;
}

// A refused call leaves the earlier binding in place. Only the id is kept, not the view, so a
// target rebuilt later under the same id is sampled through its new view without binding again.
bool GfxRenderingAPIVulkan::BindTavroShadow2dTexture(int framebuffer, std::uint32_t unit) {
    if (unit != kShadowTextureUnit) return false;
    const auto found = mLegacy->mOffscreenFramebuffers.find(framebuffer);
    if (found == mLegacy->mOffscreenFramebuffers.end()) return false;
    const OffscreenFramebufferRecord& record = found->second;
    if (record.kind != kShadowKind || record.colorView == VK_NULL_HANDLE || record.sampler == VK_NULL_HANDLE) {
        return false;
    }
    mShadow2d->mBoundTexture = framebuffer;
    return true;
}

// Writes into the uniforms of the legacy draws, so a mode -3 program has to be current first;
// otherwise nothing is changed and the result is false. A bias of 3000000000 is stored as
// 2147483647, where a bare cast would give -1294967296.
bool GfxRenderingAPIVulkan::SetTavroShadow2dShaderParameters(std::uint32_t bias, bool orthographic, bool invert) {
    const VulkanShaderProgram* program = mLegacy->mCurrentProgram;
    if (program == nullptr || program->picaMode != kShadowMode) return false;
    // Any bias past the depth range darkens nothing further; clamping keeps it from wrapping negative.
    mLegacy->mDrawUniforms.shadowTextureBias =
        static_cast<std::int32_t>(std::min<std::uint32_t>(bias, std::numeric_limits<std::int32_t>::max()));
    mLegacy->mDrawUniforms.shadowOrthographic = orthographic ? 1 : 0;
    mLegacy->mDrawUniforms.shadowInvert = invert ? 1 : 0;
    return true;
}

// Makes the target match the requested size, and returns true at once when it already does. The
// framebuffer id must already be in the map, since no entry is added here. Levels 0 and 1 both
// mean one sample; from 2 up the request is refused, as the render pass is single-sampled.
bool VulkanLegacySteps::UpdateTavroShadow2dFramebuffer(GfxRenderingAPIVulkan& r, int framebuffer, std::uint32_t width,
                                                       std::uint32_t height, std::uint32_t msaaLevel, bool renderTarget,
                                                       bool hasDepth) {
    if (!renderTarget || msaaLevel >= 2 || framebuffer <= 0 || r.mCore->mPhysicalDevice == VK_NULL_HANDLE) return false;
    if (!r.SupportsTavroShadow2dR32uiPipeline()) return false;
    const auto found = r.mLegacy->mOffscreenFramebuffers.find(framebuffer);
    if (found == r.mLegacy->mOffscreenFramebuffers.end()) return false;
    OffscreenFramebufferRecord& record = found->second;
    // A zero size is raised to 1 because Vulkan images need non-zero extents. This comes before
    // the comparison, so repeated 0x0 requests match the existing 1x1 target instead of rebuilding
    // it.
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    if (record.framebuffer != VK_NULL_HANDLE && record.width == width && record.height == height &&
        record.hasDepth == hasDepth && record.kind == kShadowKind) {
        return true;
    }
    // No depth-less shadow target exists; refusing first keeps the one a binding may still name.
    if (!hasDepth) return false;

    // The wait has to come before RetireFramebuffer, which may destroy the old objects on the spot
    // while earlier GPU work could still be using them.
    if (r.mFrame->mFrameSubmitted) {
        CheckVk(
            vkWaitForFences(r.mCore->mDevice, 1, &r.mFrame->mInFlightFences[r.mFrame->mFrameSlot], VK_TRUE, UINT64_MAX),
            "vkWaitForFences(recreate TAVRO Shadow2D framebuffer)");
    } else {
        CheckVk(r.WaitForDeviceIdle(), "vkDeviceWaitIdle(recreate TAVRO Shadow2D framebuffer)");
    }
    // True means the old view lives on in the retired list and cached descriptor sets of this slot
    // may still name it. Clearing the cache makes later draws build sets with the new view.
    if (r.mShadow2d->RetireFramebuffer(r.mCore->mDevice, record, r.mFrame->mFrameActive, r.mFrame->mFrameSlot)) {
        r.mFrame->Resources().textureDescriptors.clear();
    }
    // Either way through RetireFramebuffer the record was emptied, so creation starts from a fresh
    // record and overwrites no live handle.
    record.kind = kShadowKind;
    try {
        return r.CreateTavroShadow2dFramebuffer(record, width, height, hasDepth);
    } catch (...) {
        // A half-made target must not pass for one that can be bound or drawn into.
        r.DestroyOffscreenFramebuffer(record);
        throw;
    }
}

// Moves ownership instead of destroying when a frame is being recorded: the handles are copied to
// the slot's list and the record is emptied, so exactly one place will destroy them. A record of
// kind 0 is destroyed at once even in the middle of a frame.
bool VulkanShadow2dState::RetireFramebuffer(VkDevice device, OffscreenFramebufferRecord& record, bool frameActive,
                                            std::uint32_t slot) {
    // The frame being recorded may already name the old objects; they go once its slot's fence was waited.
    if (frameActive && record.kind != 0) {
        mRetired[slot].push_back(record);
        record = OffscreenFramebufferRecord{};
        return true;
    }
    DestroyFramebuffer(device, record);
    return false;
}

// Call it only after the slot's fence was waited, because it destroys without waiting itself.
void VulkanShadow2dState::ReleaseRetired(VkDevice device, std::uint32_t slot) {
    for (OffscreenFramebufferRecord& record : mRetired[slot]) DestroyFramebuffer(device, record);
    mRetired[slot].clear();
}

// Does nothing once the pass exists, so both the target and the pipeline creation can call it in
// any order. Targets of every size share the pass, since a render pass does not depend on
// dimensions.
void GfxRenderingAPIVulkan::CreateTavroShadow2dRenderPass() {
    if (mShadow2d->mRenderPass != VK_NULL_HANDLE) return;
    std::array<VkAttachmentDescription, 2> attachments{};
    attachments[0].format = kShadowFormat;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The image must already be in this layout when a pass begins, although its contents are
    // cleared. CreateTavroShadow2dFramebuffer leaves a new map in it and each pass returns the map
    // to it, so passes can follow one another, and draws can sample the map, without a separate
    // layout transition.
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Has to equal the format of the depth image made in CreateTavroShadow2dFramebuffer, or the
    // framebuffer would not be compatible with this pass. Both take it from DepthFormat().
    attachments[1].format = mSwapchainState->DepthFormat();
    attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth serves only the test within one pass; what later draws read is the colour attachment.
    // That is also why the depth image may start each pass from an undefined layout.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    const VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &color;
    subpass.pDepthStencilAttachment = &depth;

    std::array<VkSubpassDependency, 2> dependencies{};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[1].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = static_cast<std::uint32_t>(dependencies.size());
    info.pDependencies = dependencies.data();
    VkRenderPass pass = VK_NULL_HANDLE;
    CheckVk(vkCreateRenderPass(mCore->mDevice, &info, nullptr, &pass), "vkCreateRenderPass(TAVRO Shadow2D)");
    mShadow2d->mRenderPass = pass;
}

// Each handle goes into the record as soon as it exists, so when a later step throws, the caller
// can free the finished part through the record. The record must own nothing on entry, since its
// handles are overwritten. A false result comes before anything is created.
bool GfxRenderingAPIVulkan::CreateTavroShadow2dFramebuffer(OffscreenFramebufferRecord& record, std::uint32_t width,
                                                           std::uint32_t height, bool hasDepth) {
    if (!hasDepth || !SupportsTavroShadow2dR32uiPipeline()) return false;
    CreateTavroShadow2dRenderPass();

    const NativePicaDeviceImageTexts texts{"vkCreateImage(TAVRO Shadow2D)", "vkAllocateMemory(TAVRO Shadow2D)",
                                           "vkBindImageMemory(TAVRO Shadow2D)"};
    NativePicaDeviceImageDesc color;
    color.width = width;
    color.height = height;
    color.format = kShadowFormat;
    // Transfer source too, so that the map can be copied out for inspection.
    color.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    CreateNativePicaDeviceImage(color, texts, &CheckVk, record.colorImage, record.colorMemory);

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = record.colorImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = kShadowFormat;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &record.colorView),
            "vkCreateImageView(TAVRO Shadow2D color)");

    // Nearest filtering is required, as integer formats cannot be filtered linearly, and a blend
    // of two packed values would mix depth bits with intensity bits. Comparison stays off for the
    // same reason: it works on depth formats, so the shader has to compare the fetched integer
    // itself.
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.anisotropyEnable = VK_FALSE;
    sampler.compareEnable = VK_FALSE;
    sampler.minLod = 0.0f;
    sampler.maxLod = 0.0f;
    sampler.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    sampler.unnormalizedCoordinates = VK_FALSE;
    CheckVk(vkCreateSampler(mCore->mDevice, &sampler, nullptr, &record.sampler), "vkCreateSampler(TAVRO Shadow2D)");

    // Farthest depth at full intensity until a pass writes it.
    TransitionImageLayout(record.colorImage, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The order is fixed: the clear needs the transfer layout set just before it, and the
    // transition after it gives the layout that the render pass names as its initial one.
    const VkCommandBuffer commands = BeginImmediateCommands();
    VkClearColorValue clear{};
    // An integer format takes its clear value from the uint32 member. All bits set unpacks to
    // depth 0xFFFFFF and intensity 255.
    clear.uint32[0] = 0xFFFFFFFFu;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commands, record.colorImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
    EndImmediateCommands(commands);
    TransitionImageLayout(record.colorImage, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    const VkFormat depthFormat = mSwapchainState->DepthFormat();
    NativePicaDeviceImageDesc depth;
    depth.width = width;
    depth.height = height;
    depth.format = depthFormat;
    // No sampled usage, because the depth image is never read outside the pass. It gets no
    // transition here either, as the render pass takes it from the undefined layout.
    depth.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    CreateNativePicaDeviceImage(depth, texts, &CheckVk, record.depthImage, record.depthMemory);
    VkImageViewCreateInfo depthView{};
    depthView.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    depthView.image = record.depthImage;
    depthView.viewType = VK_IMAGE_VIEW_TYPE_2D;
    depthView.format = depthFormat;
    // D24_UNORM_S8_UINT yields depth and stencil, while a plain D32_SFLOAT yields depth alone;
    // naming a stencil aspect the format lacks would be invalid.
    const VkImageAspectFlags aspects =
        HasStencil(depthFormat) ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
    depthView.subresourceRange = {aspects, 0, 1, 0, 1};
    CheckVk(vkCreateImageView(mCore->mDevice, &depthView, nullptr, &record.depthView),
            "vkCreateImageView(TAVRO Shadow2D depth)");

    // The order is bound to the render pass: index 0 is the colour attachment and index 1 the
    // depth attachment. The clear values in StartTavroShadow2dDepthEncodePass follow it too.
    const std::array<VkImageView, 2> views{record.colorView, record.depthView};
    VkFramebufferCreateInfo framebuffer{};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer.renderPass = mShadow2d->mRenderPass;
    framebuffer.attachmentCount = static_cast<std::uint32_t>(views.size());
    framebuffer.pAttachments = views.data();
    framebuffer.width = width;
    framebuffer.height = height;
    framebuffer.layers = 1;
    CheckVk(vkCreateFramebuffer(mCore->mDevice, &framebuffer, nullptr, &record.framebuffer),
            "vkCreateFramebuffer(TAVRO Shadow2D)");

    // Written last, after every step that can throw. UpdateTavroShadow2dFramebuffer compares these
    // fields to decide whether the target can be reused.
    record.width = width;
    record.height = height;
    record.kind = kShadowKind;
    record.hasDepth = true;
    return true;
}

// Emptying the record makes a second call harmless, since no handle is left to destroy.
void VulkanShadow2dState::DestroyFramebuffer(VkDevice device, OffscreenFramebufferRecord& record) {
    if (device != VK_NULL_HANDLE) DestroyRecordObjects(device, record);
    record = OffscreenFramebufferRecord{};
}

// Does not wait for the GPU, so the caller must know that no submitted or recorded work still uses
// the record.
void GfxRenderingAPIVulkan::DestroyOffscreenFramebuffer(OffscreenFramebufferRecord& record) {
    VulkanShadow2dState::DestroyFramebuffer(mCore->mDevice, record);
}

// Compiles the encode shaders on the first pass and keeps the pipeline for later ones. The member
// is set only at the end, so a failed attempt leaves it null and the next pass tries again.
void GfxRenderingAPIVulkan::CreateTavroShadow2dDepthEncodePipeline() {
    if (mShadow2d->mDepthEncodePipeline != VK_NULL_HANDLE) return;
    CreateTavroShadow2dRenderPass();
    const VkShaderModule vertex =
        CompileShaderModule(kEncodeVertexSource, true, "tavro_shadow2d_depth_encode.vert", nullptr);
    VkShaderModule fragment = VK_NULL_HANDLE;
    try {
        // The vertex module exists by now and nothing else owns it, so it has to be freed here if
        // the fragment shader fails to compile.
        fragment = CompileShaderModule(kEncodeFragmentSource, false, "tavro_shadow2d_depth_encode.frag", nullptr);
    } catch (...) {
        vkDestroyShaderModule(mCore->mDevice, vertex, nullptr);
        throw;
    }

    // Sixteen bytes are one vec4 of floats per vertex. Three such vertices make the 12 floats a
    // triangle that Shadow2dFloatCountMatches demands, so the two must change together.
    const VkVertexInputBindingDescription binding{0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription position{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};
    VkPipelineColorBlendAttachmentState attachment{};
    // R32_UINT has just the red channel. Blending stays off through the zero initialisation, as
    // integer attachments cannot be blended.
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT;
    corvane_nri::VulkanGraphicsPipelineDesc desc;
    desc.vertex = vertex;
    desc.fragment = fragment;
    // The encode shaders declare no descriptors or push constants, so the legacy layout fits them
    // as it is.
    desc.layout = mLegacy->mCompatPipelineLayout;
    desc.bindings = {&binding, 1};
    desc.attributes = {&position, 1};
    // Against depth cleared to 1.0, LESS keeps the nearest surface at each texel. A fragment at
    // exactly 1.0 fails the test and leaves the clear value there.
    desc.depthStencil = corvane_nri::VulkanPassDepth(true, true, VK_COMPARE_OP_LESS);
    desc.blends = {&attachment, 1};
    desc.renderPass = mShadow2d->mRenderPass;

    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result =
        corvane_nri::CreateVulkanGraphicsPipeline(mCore->mDevice, mCore->mPipelineCache, desc, pipeline);
    // The modules are needed only while the pipeline is being created. They go before the result
    // is checked, so a failure does not leak them.
    vkDestroyShaderModule(mCore->mDevice, vertex, nullptr);
    vkDestroyShaderModule(mCore->mDevice, fragment, nullptr);
    CheckVk(result, "vkCreateGraphicsPipelines(TAVRO Shadow2D depth encode)");
    mShadow2d->mDepthEncodePipeline = pipeline;
}

// Opens the pass on an existing shadow target. After true the caller must finish with
// EndTavroShadow2dDepthEncodePass, which restores the legacy state; after false no pass was begun
// and no saved state was touched. Passes do not nest: a second start is refused while one runs.
bool GfxRenderingAPIVulkan::StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t clearValue) {
    if (!mFrame->mFrameActive || mFrame->mShadowDepthEncodePassActive || mCore->mPhysicalDevice == VK_NULL_HANDLE ||
        !SupportsTavroShadow2dR32uiPipeline()) {
        return false;
    }
    const auto found = mLegacy->mOffscreenFramebuffers.find(framebuffer);
    if (found == mLegacy->mOffscreenFramebuffers.end()) return false;
    const OffscreenFramebufferRecord& record = found->second;
    if (record.framebuffer == VK_NULL_HANDLE || record.kind != kShadowKind || !record.hasDepth) return false;

    const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    // The frame render pass would clear again when it begins anew.
    if ((mFrame->mLegacyRenderPassOpen || mFrame->mLegacyOverlayPassOpen) && mLegacy->mLegacyDrawCount != 0) {
        return false;
    }
    EndLegacyRenderPasses();
    // Made before any state is saved or replaced, so an exception from compiling leaves the
    // viewport, scissor and draw target as they were.
    CreateTavroShadow2dDepthEncodePipeline();
    if (mShadow2d->mDepthEncodePipeline == VK_NULL_HANDLE) return false;
    // Render pass instances do not nest.
    EndNativePicaRenderPass();

    mShadow2d->mSavedViewport = mFrame->mStoredViewport;
    mShadow2d->mSavedScissor = mFrame->mStoredScissor;
    // The two Dirty fields carry the stored Valid flags, and the end of the pass writes them back
    // as such.
    mShadow2d->mSavedViewportDirty = mFrame->mStoredViewportValid;
    mShadow2d->mSavedScissorDirty = mFrame->mStoredScissorValid;
    mShadow2d->mSavedDrawTarget = mLegacy->mDrawTargetFramebuffer;
    mLegacy->mDrawTargetFramebuffer = framebuffer;
    mShadow2d->mTarget = framebuffer;

    std::array<VkClearValue, 2> clears{};
    // Goes into the map as raw packed bits, not as a depth: 0xFFFFFFFF means farthest depth at
    // intensity 255, and 0x000000FF nearest depth at the same intensity.
    clears[0].color.uint32[0] = clearValue;
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = mShadow2d->mRenderPass;
    begin.framebuffer = record.framebuffer;
    begin.renderArea = {{0, 0}, {record.width, record.height}};
    begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // Draw and End both go by this flag, so it is raised only once the render pass has really
    // begun.
    mFrame->mShadowDepthEncodePassActive = true;

    // Covers the whole target. The 0 to 1 depth range makes gl_FragCoord.z equal to z/w of the
    // vertex, which the fragment shader then encodes.
    mFrame->mStoredViewport = {0.0f, 0.0f, static_cast<float>(record.width), static_cast<float>(record.height),
                               0.0f, 1.0f};
    mFrame->mStoredScissor = {{0, 0}, {record.width, record.height}};
    mFrame->mStoredViewportValid = true;
    mFrame->mStoredScissorValid = true;
    vkCmdSetViewport(commandBuffer, 0, 1, &mFrame->mStoredViewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &mFrame->mStoredScissor);
    return true;
}

// Copies the vertices into the frame's vertex arena and records one draw, so the caller's array is
// free again on return. Bad counts, a null array or no running pass give false, while a full arena
// throws. With the cursor at 100, two triangles (24 floats, 96 bytes) land at offset 112 and move
// the cursor to 208.
bool GfxRenderingAPIVulkan::DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                                   std::uint64_t triangleCount) {
    if (!mFrame->mFrameActive || !Shadow2dFloatCountMatches(floatCount, triangleCount) || vertices == nullptr ||
        !mFrame->mShadowDepthEncodePassActive || mShadow2d->mDepthEncodePipeline == VK_NULL_HANDLE) {
        return false;
    }
    FrameResources& frame = mFrame->Resources();
    const std::optional<std::uint64_t> offset =
        Shadow2dArenaPlacement(frame.vertexCursor, floatCount, frame.vertexBuffer.size);
    if (!offset) throw std::runtime_error("TAVRO Vulkan Shadow2D vertex arena exhausted");
    const std::uint64_t bytes = floatCount * sizeof(float);
    std::memcpy(static_cast<std::uint8_t*>(frame.vertexBuffer.mapped) + *offset, vertices, bytes);
    // The GPU reads the arena when the frame executes, so later draws must go behind these bytes
    // and not over them.
    frame.vertexCursor = *offset + bytes;

    const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mShadow2d->mDepthEncodePipeline);
    const VkDeviceSize vertexOffset = *offset;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &frame.vertexBuffer.buffer, &vertexOffset);
    // Set again for each draw from the stored values, so a viewport or scissor stored since the
    // pass began takes effect here.
    vkCmdSetViewport(commandBuffer, 0, 1, &mFrame->mStoredViewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &mFrame->mStoredScissor);
    // The narrowing loses nothing for an arena below 64 GiB: at 16 bytes a vertex, more than 32
    // bits of vertices would not have fitted.
    vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(triangleCount * 3), 1, 0, 0);
    return true;
}

// Does nothing when no pass runs, so an unmatched call cannot overwrite the legacy state with
// stale saved values. Only the stored values are put back; no viewport or scissor command is
// recorded here.
void GfxRenderingAPIVulkan::EndTavroShadow2dDepthEncodePass() {
    if (!mFrame->mFrameActive || !mFrame->mShadowDepthEncodePassActive) return;
    vkCmdEndRenderPass(mFrame->CommandBuffer());
    mFrame->mShadowDepthEncodePassActive = false;
    mShadow2d->mTarget = -1;
    mLegacy->mDrawTargetFramebuffer = mShadow2d->mSavedDrawTarget;
    mFrame->mStoredViewport = mShadow2d->mSavedViewport;
    mFrame->mStoredScissor = mShadow2d->mSavedScissor;
    mFrame->mStoredViewportValid = mShadow2d->mSavedViewportDirty;
    mFrame->mStoredScissorValid = mShadow2d->mSavedScissorDirty;
}

// Repeats the checks made at binding, because the target may have been rebuilt or destroyed since
// then. The result refers to a member that the next call overwrites, so use it before asking
// again.
const VulkanShadow2dState::TextureRecord& VulkanShadow2dState::SampledTarget(
    const OffscreenFramebufferMap& framebuffers) {
    const auto found = framebuffers.find(mBoundTexture);
    if (found == framebuffers.end() || found->second.kind != kShadowKind || found->second.colorView == VK_NULL_HANDLE ||
        found->second.sampler == VK_NULL_HANDLE) {
        throw std::runtime_error("TAVRO Vulkan Shadow2D shader has no bound R32UI shadow target");
    }
    mSampledTarget.width = found->second.width;
    mSampledTarget.height = found->second.height;
    mSampledTarget.view = found->second.colorView;
    mSampledTarget.sampler = found->second.sampler;
    return mSampledTarget;
}

// Leaves a null handle, so the next depth-encode pass would build the pipeline anew.
void VulkanShadow2dState::DestroyPipeline(VkDevice device) {
    if (device != VK_NULL_HANDLE && mDepthEncodePipeline != VK_NULL_HANDLE) {
        vkDestroyPipeline(device, mDepthEncodePipeline, nullptr);
    }
    mDepthEncodePipeline = VK_NULL_HANDLE;
}

// Waits for nothing, so the device must have finished with all of these objects. It empties every
// record in the map, whatever its kind, but keeps the entries. The ids go back to -1 so that no
// binding outlasts its target.
void VulkanShadow2dState::Destroy(VkDevice device, OffscreenFramebufferMap& framebuffers) {
    DestroyPipeline(device);
    for (std::uint32_t slot = 0; slot < mRetired.size(); ++slot) ReleaseRetired(device, slot);
    for (auto& [framebuffer, record] : framebuffers) DestroyFramebuffer(device, record);
    if (device != VK_NULL_HANDLE && mRenderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device, mRenderPass, nullptr);
    mRenderPass = VK_NULL_HANDLE;
    mBoundTexture = -1;
    mTarget = -1;
    mSampledTarget = TextureRecord{};
}

}  // namespace Fast
