/*
 * Gives test code direct access to the renderer's internal state through static functions that
 * take the renderer as first argument. Some return references, so a caller can read a setting and
 * write it in place, while others look up, create or count targets, display images and textures.
 * The capture, restore and clear functions forward to the renderer's own image helpers with the
 * layout, stage and access supplied by the caller or fixed here. The scene view functions depend
 * on the current frame counter and scene frames, so they belong inside a frame.
 */
#pragma once

// The pica state tests' way into the renderer: targets, display images, textures, copies and the image
// helpers the captures and restores use.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

// The access a colour target is left with between passes.
inline constexpr std::uint32_t kColorAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;

// Holds no state of its own: what a call changes lives in the renderer passed in and stays changed
// for later calls.
struct GfxRenderingAPIVulkanPicaStateTestAccess {
    using R = GfxRenderingAPIVulkan;
    // Returned by reference, so an assignment replaces the renderer's depth format itself; a test
    // that changes it has to put the old value back.
    static VkFormat& DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    static VkSampleCountFlagBits& SampleCount(R& r) { return r.mPicaTargets->mNativePicaSampleCount; }
    static VkFormat SwapchainFormat(R& r) { return r.mSwapchainState->mSwapchainFormat; }
    static VkExtent2D SwapchainExtent(R& r) { return r.mSwapchainState->mSwapchainExtent; }
    // Inside a frame: the scene view names the frame's scene, as a transfer's publication does.
    static bool PublishSceneView(R& r) {
        // Published under the current frame counter with scene frame 0; PublishSequenceSceneView
        // does the same with scene frame 1 and a separate view, so the two can be active
        // independently.
        return r.mDisplayPath->mNativeSceneView.Publish(r.mFrame->mFrameCounter, r.mPicaScene->mSceneFrames[0],
                                                        std::nullopt);
    }
    // The directional shadows' view of the frame's second scene.
    static bool PublishSequenceSceneView(R& r) {
        return r.mPicaScene->mSequenceSceneView.Publish(r.mFrame->mFrameCounter, r.mPicaScene->mSceneFrames[1],
                                                        std::nullopt);
    }
    static bool SequenceSceneViewActive(R& r) { return r.mPicaScene->mSequenceSceneView.Active(); }
    // Creates the target when the key has none, which can raise the count from Targets. Use Find
    // to check for existence without creating anything.
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static std::size_t Targets(R& r) { return r.mPicaTargets->mNativePicaTargets.size(); }
    static std::size_t DisplayImages(R& r) { return r.mPicaTargets->mNativePicaDisplayImages.size(); }
    static void MakeDisplayImage(R& r, std::uint64_t ns, std::uint32_t address) {
        r.GetOrCreateNativePicaDisplayImage(ns, address, 8, 4);
    }
    // A mutable reference to the optional itself, so a test can reset it to empty as well as read
    // or replace the stored transfer.
    static std::optional<Renderer3ds::PicaDisplayTransferView>& LastPresented(R& r) {
        return r.mDisplayPath->mLastPresentedTransfer;
    }
    static bool DisplayGraphHasRun(R& r) { return r.mDisplayPath->mDisplayGraphHasRun; }
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static std::uint64_t& JitterSequenceFrame(R& r) { return r.mFrameSettings->jitterSequenceFrame; }
    // Writing through this reference changes only the number; nothing here rebuilds targets that
    // already exist.
    static float& Scale(R& r) { return r.mInternalResolutionScale; }
    static const R::NativePicaRenderTarget* Find(R& r, const R::NativePicaRenderTargetKey& key) {
        // A lookup with find rather than operator[], so a missing key gives a null pointer and
        // leaves the map as it was.
        const auto found = r.mPicaTargets->mNativePicaTargets.find(key);
        return found == r.mPicaTargets->mNativePicaTargets.end() ? nullptr : &found->second;
    }
    static R::NativePicaDisplayImage* Display(R& r, std::uint64_t ns, std::uint32_t address) {
        // Display images are keyed by namespace and address together, so the same address under
        // two namespaces names two images. Null means that no image exists for the pair.
        const auto found = r.mPicaTargets->mNativePicaDisplayImages.find({ns, address});
        return found == r.mPicaTargets->mNativePicaDisplayImages.end() ? nullptr : &found->second;
    }
    static void Associate(R& r, std::uint64_t ns, std::uint32_t address, const R::NativePicaRenderTargetKey& key) {
        // Assignment through operator[] adds the pair or overwrites the key it had, so the last
        // call for a pair wins.
        r.mPicaTargets->mNativePicaDisplayDepth[{ns, address}] = key;
    }
    static const std::map<R::NativePicaTextureKey, R::TextureRecord>& Textures(R& r) {
        return r.mPicaTextures->mNativePicaTextures;
    }
    // Makes a restored texture's image the way first use does, leaving its bytes on the GPU only.
    static void MakeTextureImage(R& r, const R::NativePicaTextureKey& key) {
        // The key must already be in the map: at throws std::out_of_range for an unknown one
        // instead of adding an empty record.
        R::TextureRecord& record = r.mPicaTextures->mNativePicaTextures.at(key);
        // The bytes are moved out first because the record itself is also passed to the create
        // call, which then sees no pending payload.
        const std::vector<std::uint8_t> bytes = std::move(record.pendingPayload);
        // A moved-from vector has an unspecified value, so the clear is what guarantees that it is
        // empty.
        record.pendingPayload.clear();
        r.CreateNativePicaTextureImage(record, bytes, record.width, record.height, record.mipLevels,
                                       VK_FORMAT_R8G8B8A8_UNORM, false);
        // Set last, once the image has been created from the bytes.
        record.ready = true;
    }
    // The parentheses around the returned member make decltype(auto) deduce a reference to the
    // renderer's own container; without them it would be a copy. As a template, the member access
    // is checked only when a test uses it.
    template <class T = R>
    static decltype(auto) CopySurfaces(T& r) { return (r.mGpuCopies->mGpuTextureCopySurfaces); }
    static bool SceneViewActive(R& r) { return r.mDisplayPath->mNativeSceneView.Active(); }
    // Replaces the stored callback; passing an empty function removes it.
    static void SetFlush(R& r, std::function<bool()> flush) { r.mFlushDeferredWrites = std::move(flush); }
    static void CaptureDepth(R& r, VkImage image, std::uint32_t w, std::uint32_t h, std::vector<float>& depth,
                             std::vector<std::uint8_t>& stencil) {
        r.CaptureNativePicaDepthStencilImage(image, w, h, depth, stencil);
    }
    static void RestoreDepth(R& r, VkImage image, std::uint32_t w, std::uint32_t h, std::span<const float> depth,
                             std::span<const std::uint8_t> stencil) {
        r.RestoreNativePicaDepthStencilImage(image, w, h, depth, stencil);
    }
    // Takes the layout, stage and access the image is in now. RestoreColor passes the same 4, so
    // bytes captured here fit a restore with equal w and h.
    static std::vector<std::uint8_t> CaptureColor(R& r, VkImage image, std::uint32_t w, std::uint32_t h,
                                                  VkImageLayout layout, std::uint32_t stage, std::uint32_t access) {
        return r.CaptureNativePicaImageBytes(image, w, h, 4, layout, stage, access, 0);
    }
    static void RestoreColor(R& r, VkImage image, std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> bytes,
                             VkImageLayout layout, std::uint32_t stage, std::uint32_t access) {
        // The state is passed twice, as the one before the write and the one after it, so the
        // image ends in the layout it started in.
        r.RestoreNativePicaImageBytes(image, w, h, 4, bytes, layout, stage, access, layout, stage, access);
    }
    // A fresh display image has no contents yet: written from the undefined layout.
    static void WriteNewDisplay(R& r, VkImage image, std::uint32_t w, std::uint32_t h,
                                std::span<const std::uint8_t> bytes) {
        // An undefined old layout lets Vulkan discard the contents, and with no earlier access to
        // wait for, the source is top of pipe with access 0. The image ends ready for fragment
        // shader sampling, the state in which display images are read.
        r.RestoreNativePicaImageBytes(image, w, h, 4, bytes, VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                      0, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                      VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    }
    static void Clear(R& r, VkImage image, const VkClearColorValue& value, VkImageLayout layout, std::uint32_t stage,
                      std::uint32_t access) {
        r.ClearNativePicaColorImage(image, value, layout, stage, access);
    }
};

}  // namespace Fast
