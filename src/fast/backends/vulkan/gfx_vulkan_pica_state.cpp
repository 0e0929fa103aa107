/*
 * Saves and restores what the renderer holds for the PICA: render targets, display images, decoded
 * textures and copied surfaces. The captures wait for the device, read images back and store
 * scaled ones at an unscaled size; the restores validate a whole snapshot first and then rebuild
 * the entries under keys for the scale in force. Capture and restore calls need an idle frame
 * boundary and report failure as false with an optional text. Render targets have to be restored
 * before the presentation state, whose display images name the targets that hold their depth.
 */
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_state_steps.h"
#include "fast/backends/vulkan_pica/native_pica_target_sizing.h"
#include "fast/pica/pica_guest_resample.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/pica/pica_state_snapshot_rules.h"
#include "fast/tavro/settings/anti_aliasing_in_force.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/upscaler_contract.h"
#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {
namespace {

using Renderer3ds::PicaRenderTargetColorSnapshot;

// Goes with the colour-attachment-output stage in the barriers around readbacks, uploads and
// clears of colour images.
constexpr std::uint32_t kColorAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
// Goes with the fragment-shader stage for the shadow storage image, which shaders both read and
// write.
constexpr std::uint32_t kShaderAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;

// Returns false so that a caller can write "return Fail(...)". A null error pointer just drops the
// text.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// The setting a user changes to save or load states again.
constexpr const char* kMultisampledStateHint =
    "; states need an anti-aliasing mode other than MSAA (Settings > Graphics > Antialiasing and upscaling > Mode)";

// VkClearColorValue is a union, so this suits images with float or normalized formats. The integer
// shadow image fills the uint32 member instead.
VkClearColorValue ClearFloat(float r, float g, float b, float a) {
    VkClearColorValue value{};
    value.float32[0] = r;
    value.float32[1] = g;
    value.float32[2] = b;
    value.float32[3] = a;
    return value;
}

}  // namespace

// Device present, no frame recording and none ended without being finished.
bool VulkanPicaStateSteps::AtIdleFrameBoundary(const VulkanDeviceCore& core, const VulkanFrameRecording& frame) {
    return core.mDevice != VK_NULL_HANDLE && !frame.mFrameActive && !frame.mFrameSubmitted;
}

// The validators get this limit, so a snapshot with an image too large for the device is refused
// before anything is created.
std::uint32_t VulkanPicaStateSteps::MaxNativePicaImageDimension(const VulkanDeviceCore& core) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(core.mPhysicalDevice, &properties);
    return properties.limits.maxImageDimension2D;
}

// Reads each target's colour, depth and stencil back from the GPU. The list is emptied at the
// start and again on failure, so a false result never comes with a partial list. Guides and shadow
// words are not saved; the restore sets them to fixed values.
bool GfxRenderingAPIVulkan::CapturePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>& targets,
                                                    std::string* error) {
    targets.clear();
    try {
        if (!VulkanPicaStateSteps::AtIdleFrameBoundary(*mCore, *mFrame)) {
            throw std::runtime_error("native PICA color capture requires an idle frame boundary");
        }
        // Settings that ask for MSAA multisample the targets at the next frame start, so a state taken
        // now would carry settings no load can restore its targets under.
        if (mPicaTargets->mNativePicaSampleCount != VK_SAMPLE_COUNT_1_BIT ||
            Tavro::AntiAliasingModeInForce() == Tavro::AntiAliasingMode::MSAA) {
            throw std::runtime_error(std::string("native PICA color capture does not yet support multisampled targets") +
                                     kMultisampledStateHint);
        }
        // Rendering already submitted must be complete before its images are read.
        CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(native PICA color capture)");
        for (const auto& [key, target] : mPicaTargets->mNativePicaTargets) {
            // A target without a colour image has nothing to save and is left out without an
            // error.
            if (target.color.image == VK_NULL_HANDLE) continue;
            PicaRenderTargetColorSnapshot snapshot;
            snapshot.render_target_namespace = key.render_target_namespace;
            snapshot.color_physical_address = key.color_physical_address;
            snapshot.depth_physical_address = key.depth_physical_address;
            snapshot.framebuffer_width = key.framebuffer_width;
            snapshot.framebuffer_height = key.framebuffer_height;
            snapshot.framebuffer_color_format = key.framebuffer_color_format;
            snapshot.framebuffer_depth_format = key.framebuffer_depth_format;
            snapshot.render_scale_permille = 0;  // stored at the guest extent
            // With a scale of 2, a 240 x 400 framebuffer has a 480 x 800 image; it is read at that
            // size and stored as 240 x 400. This lets the state be loaded under another scale.
            snapshot.image_width = key.framebuffer_width;
            snapshot.image_height = key.framebuffer_height;
            snapshot.sample_count = 1;
            snapshot.w_buffering = target.w_buffering;
            // True only when the effects were resolved on the very content the target holds now.
            // Resolved 7 with content 7 is true; one more draw makes the content 8 and the flag
            // false. The test against 0 keeps a target that was never resolved from matching a
            // content generation of 0.
            snapshot.scene_effects_resolved = target.scene_effects_resolved_generation != 0 &&
                                              target.scene_effects_resolved_generation == target.content_generation;
            // The layout, stage and access describe how rendering left the image. The 4 is the
            // bytes per texel and the last 0 the mip level.
            const std::vector<std::uint8_t> color = CaptureNativePicaImageBytes(
                target.color.image, target.width, target.height, 4, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess, 0);
            snapshot.color_rgba8 = Renderer3ds::ResamplePicaRgba8(color, target.width, target.height,
                                                                  snapshot.image_width, snapshot.image_height);
            std::vector<float> depth;
            std::vector<std::uint8_t> stencil;
            CaptureNativePicaDepthStencilImage(target.depth.image, target.width, target.height, depth, stencil);
            // Depth takes the nearest sample and is not averaged: a mean of two depths across an
            // edge would lie on neither surface. Stencil values are bit patterns, so the same
            // holds for them.
            snapshot.depth_float32_le = Renderer3ds::ResamplePicaNearest<float>(
                depth, target.width, target.height, snapshot.image_width, snapshot.image_height);
            // An empty vector stands for a target without stencil, and the restore passes it on as
            // empty.
            if (!stencil.empty()) {
                snapshot.stencil_u8 = Renderer3ds::ResamplePicaNearest<std::uint8_t>(
                    stencil, target.width, target.height, snapshot.image_width, snapshot.image_height);
            }
            targets.push_back(std::move(snapshot));
        }
        return true;
    } catch (const std::exception& exception) {
        // Drops the targets already read, so that the caller cannot store half a state.
        targets.clear();
        return Fail(error, exception.what());
    }
}

// Changes nothing, so a caller can ask before it resets the renderer for a load. The mode is a
// parameter because the settings to judge by may not be the ones in force; RestorePicaColorTargets
// repeats the question with those that are.
bool GfxRenderingAPIVulkan::CanRestorePicaColorTargets(Tavro::AntiAliasingMode mode, std::string* error) const {
    // The next frame start takes the sample count the settings ask for, and drops every target then.
    const bool multisampled =
        mPicaTargets->mNativePicaSampleCount != VK_SAMPLE_COUNT_1_BIT || mode == Tavro::AntiAliasingMode::MSAA;
    if (!multisampled) return true;
    return Fail(error, std::string("native PICA color restore does not yet support multisampled targets") +
                           kMultisampledStateHint);
}

// Rebuilds the targets from a snapshot list, first switching the internal scale if the list calls
// for it. A refusal by the checks changes nothing. An error after the first target was created
// leaves the finished ones in place, and the test for an empty target map then refuses another try
// until a reset.
bool GfxRenderingAPIVulkan::RestorePicaColorTargets(std::span<const PicaRenderTargetColorSnapshot> targets,
                                                    std::string* error) {
    try {
        if (!VulkanPicaStateSteps::AtIdleFrameBoundary(*mCore, *mFrame)) {
            throw std::runtime_error("native PICA color restore requires an idle frame boundary");
        }
        // Restored targets must not mix with live ones: a key already present would hand back an
        // existing image with its old guides and generations.
        if (!mPicaTargets->mNativePicaTargets.empty()) {
            throw std::runtime_error("native PICA color restore requires reset renderer state");
        }
        std::string refused;
        if (!CanRestorePicaColorTargets(Tavro::AntiAliasingModeInForce(), &refused)) throw std::runtime_error(refused);
        // Chooses one of two forms for the whole list. Guest-extent snapshots are resampled to the
        // target and lack guides; the others must match the target texel for texel and bring guide
        // and shadow bytes.
        const bool guestExtent = PicaColorSnapshotsAtGuestExtent(targets);

        // The scale frame start applies, so the next frame keeps guest-extent targets restored here.
        const Tavro::GraphicsSettings settings = Tavro::GraphicsSettingsRuntime::Instance().SnapshotForRendering().Settings;
        const float settingsScale = ResolveInternalScale(
            settings.AA.Mode, Tavro::UpscalerScalingFactor(settings.AA.Upscaler.Quality), settings.RenderScale);
        const float wanted = PicaColorRestoreWantedScale(targets, settingsScale, mInternalResolutionScale);
        // A wanted scale of 0 or less asks for no change. The tolerance is half a permille: 1.5003
        // against 1.5 keeps the scale, 2.0 against 1.5 switches it.
        const bool switchScale = wanted > 0.0f && std::fabs(wanted - mInternalResolutionScale) > 0.0005f;
        // Uses the scale that will be in force after the switch, because the switch itself has not
        // happened yet.
        const std::uint16_t expected =
            PicaColorRestoreExpectedPermille(guestExtent, switchScale ? wanted : mInternalResolutionScale);
        // Checked before the scale switch, so a refused list changes nothing.
        std::string refusal;
        if (!ValidatePicaColorTargetSnapshots(targets, expected,
                                              VulkanPicaStateSteps::MaxNativePicaImageDimension(*mCore), &refusal)) {
            throw std::runtime_error(refusal);
        }
        // Must come before the loop, since the keys and the target sizes below are taken from
        // mInternalResolutionScale.
        if (switchScale) ApplyInternalResolutionScale(wanted);

        for (const PicaRenderTargetColorSnapshot& snapshot : targets) {
            NativePicaRenderTargetKey key;
            key.render_target_namespace = snapshot.render_target_namespace;
            key.color_physical_address = snapshot.color_physical_address;
            key.depth_physical_address = snapshot.depth_physical_address;
            key.framebuffer_width = snapshot.framebuffer_width;
            key.framebuffer_height = snapshot.framebuffer_height;
            key.framebuffer_color_format = snapshot.framebuffer_color_format;
            key.framebuffer_depth_format = snapshot.framebuffer_depth_format;
            // The scale in force goes into the key, not the one in the snapshot, so that the next
            // frame's lookup finds this target.
            key.render_scale_permille = Renderer3ds::NativePicaRenderScalePermille(mInternalResolutionScale);
            // Passing 0 x 0 leaves the size to the target code, while a scaled snapshot insists on
            // its own extent. The reference points into the target map and is used for the rest of
            // this pass of the loop.
            NativePicaRenderTarget& target =
                guestExtent ? GetOrCreateNativePicaRenderTarget(key, 0, 0)
                            : GetOrCreateNativePicaRenderTarget(key, snapshot.image_width, snapshot.image_height);
            // The uploads below copy the bytes as they are, so a target of another size would not
            // match their length.
            if (!guestExtent && (target.width != snapshot.image_width || target.height != snapshot.image_height)) {
                throw std::runtime_error("native PICA color snapshot render extent changed");
            }
            // Generation numbers from the saved session mean nothing here, so each target gets a
            // new one. The resolved flag is turned back into a number: equal to the new generation
            // when it was set, 0 when not, which is the comparison the capture makes.
            const std::uint64_t generation = mPicaTargets->NextContentGeneration();
            target.content_generation = generation;
            // The remembered word described the old contents of the shadow image, which is
            // rewritten below.
            target.shadow_storage_word.reset();
            target.scene_effects_resolved_generation = snapshot.scene_effects_resolved ? generation : 0;

            // The image is in the colour-attachment layout before and after the upload, so the
            // next render pass finds it as if it had just been drawn to. texelBytes is 4 for the
            // RGBA8 images and 8 for the half-float motion guide.
            const auto writeColor = [&](VkImage image, std::span<const std::uint8_t> bytes, std::uint32_t texelBytes) {
                RestoreNativePicaImageBytes(image, target.width, target.height, texelBytes, bytes,
                                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess,
                                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess);
            };
            // The normal guide stands for all four guides: when it has an image, the others are
            // written too.
            const bool guides = target.normal_guide.image != VK_NULL_HANDLE;
            if (guestExtent) {
                const std::uint32_t w = snapshot.image_width;
                const std::uint32_t h = snapshot.image_height;
                // The reverse of the capture: a 240 x 400 snapshot fills a 480 x 800 target at
                // scale 2.
                writeColor(target.color.image,
                           Renderer3ds::ResamplePicaRgba8(snapshot.color_rgba8, w, h, target.width, target.height), 4);
                // This form carries no guides, so they get fixed values instead of whatever the
                // new images happen to contain.
                if (guides) {
                    const auto clearGuide = [&](VkImage image, const VkClearColorValue& value) {
                        ClearNativePicaColorImage(image, value, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess);
                    };
                    // Stored in 8 bits this is 128, 128, 255, 0. Under the usual 2v - 1 mapping
                    // that is a normal along +Z, with x and y about 0.004 off zero because 8 bits
                    // have no exact middle.
                    clearGuide(target.normal_guide.image, ClearFloat(128.0f / 255.0f, 128.0f / 255.0f, 1.0f, 0.0f));
                    clearGuide(target.material_guide.image, ClearFloat(0.0f, 0.0f, 0.0f, 0.0f));
                    clearGuide(target.rigid_motion_guide.image, ClearFloat(0.0f, 0.0f, 0.0f, 0.0f));
                    clearGuide(target.ambient_guide.image, ClearFloat(1.0f, 1.0f, 1.0f, 0.0f));
                }
                VkClearColorValue shadow{};
                // The shadow image holds 32-bit unsigned integers, so the integer member of the
                // union is set, with all bits on. A clear through the float member would store the
                // bits of a float.
                shadow.uint32[0] = 0xFFFFFFFFu;
                ClearNativePicaColorImage(target.shadow_storage.image, shadow, VK_IMAGE_LAYOUT_GENERAL,
                                          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kShaderAccess);
                const std::vector<float> depth = Renderer3ds::ResamplePicaNearest<float>(
                    snapshot.depth_float32_le, w, h, target.width, target.height);
                std::vector<std::uint8_t> stencil;
                // A missing stencil stays an empty vector; there are no samples to resample.
                if (!snapshot.stencil_u8.empty()) {
                    stencil = Renderer3ds::ResamplePicaNearest<std::uint8_t>(snapshot.stencil_u8, w, h, target.width,
                                                                             target.height);
                }
                RestoreNativePicaDepthStencilImage(target.depth.image, target.width, target.height, depth, stencil);
            } else {
                // Here the extents are equal, as tested above, so the bytes go in without
                // resampling.
                writeColor(target.color.image, snapshot.color_rgba8, 4);
                if (guides) {
                    writeColor(target.normal_guide.image, snapshot.normal_guide_rgba8, 4);
                    writeColor(target.material_guide.image, snapshot.material_guide_rgba8, 4);
                    writeColor(target.ambient_guide.image, snapshot.ambient_guide_rgba8, 4);
                    writeColor(target.rigid_motion_guide.image, snapshot.rigid_motion_guide_rgba16_float_le, 8);
                }
                // Storage images are accessed in the GENERAL layout, so the image stays in it on
                // both sides of the copy.
                RestoreNativePicaImageBytes(target.shadow_storage.image, target.width, target.height, 4,
                                            snapshot.shadow_r32_uint_le, VK_IMAGE_LAYOUT_GENERAL,
                                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kShaderAccess,
                                            VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                            kShaderAccess);
                RestoreNativePicaDepthStencilImage(target.depth.image, target.width, target.height,
                                                   snapshot.depth_float32_le, snapshot.stencil_u8);
            }
            // Set last, after creation and uploads, so the saved depth mode is the one that
            // stands.
            target.w_buffering = snapshot.w_buffering;
        }
        return true;
    } catch (const std::exception& exception) {
        return Fail(error, exception.what());
    }
}

// Saves the display images, which target holds the depth for each, and the last presented
// transfer. The depth itself is not copied here, as it belongs to the render target that
// CapturePicaColorTargets saves. On failure both outputs are emptied again.
bool GfxRenderingAPIVulkan::CapturePicaPresentationState(Renderer3ds::PicaPresentationStateSnapshot& state,
                                                         std::string* error) {
    state.display_images.clear();
    state.last_presented_transfer.reset();
    try {
        if (!VulkanPicaStateSteps::AtIdleFrameBoundary(*mCore, *mFrame)) {
            throw std::runtime_error("native PICA presentation capture requires an idle frame boundary");
        }
        CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(native PICA presentation capture)");
        for (const auto& [key, image] : mPicaTargets->mNativePicaDisplayImages) {
            Renderer3ds::PicaDisplayImageColorSnapshot snapshot;
            snapshot.render_target_namespace = key.render_target_namespace;
            snapshot.output_physical_address = key.address;
            // The output size is used only when both sides are set. An 800 x 480 image with an
            // output of 400 x 240 is stored at 400 x 240; with no output size it is stored at 800
            // x 480.
            const bool output = image.output_width != 0 && image.output_height != 0;
            snapshot.image_width = output ? image.output_width : image.width;
            snapshot.image_height = output ? image.output_height : image.height;
            snapshot.initialized = image.initialized;
            snapshot.w_buffering = false;
            // An image not yet initialized has no defined contents and may not be in the
            // shader-read layout, so only its sizes and its flag are saved.
            if (image.initialized) {
                const std::vector<std::uint8_t> pixels = CaptureNativePicaImageBytes(
                    image.slot.image, image.width, image.height, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
                snapshot.color_rgba8 = Renderer3ds::ResamplePicaRgba8(pixels, image.width, image.height,
                                                                      snapshot.image_width, snapshot.image_height);
            }
            // Records the key of the target that holds the depth. On restore the key is rebuilt
            // and has to name a target that already exists.
            if (const auto depth = mPicaTargets->mNativePicaDisplayDepth.find(key);
                depth != mPicaTargets->mNativePicaDisplayDepth.end()) {
                const NativePicaRenderTargetKey& target = depth->second;
                snapshot.has_depth_target = true;
                snapshot.depth_target_namespace = target.render_target_namespace;
                snapshot.depth_target_color_physical_address = target.color_physical_address;
                snapshot.depth_target_depth_physical_address = target.depth_physical_address;
                snapshot.depth_target_framebuffer_width = target.framebuffer_width;
                snapshot.depth_target_framebuffer_height = target.framebuffer_height;
                snapshot.depth_target_framebuffer_color_format = target.framebuffer_color_format;
                snapshot.depth_target_framebuffer_depth_format = target.framebuffer_depth_format;
                snapshot.depth_target_render_scale_permille = 0;  // the renderer's scale at restore
            }
            state.display_images.push_back(std::move(snapshot));
        }
        // Copied even when it is empty, so a state taken before the first presentation restores as
        // having none.
        state.last_presented_transfer = mDisplayPath->mLastPresentedTransfer;
        return true;
    } catch (const std::exception& exception) {
        state.display_images.clear();
        state.last_presented_transfer.reset();
        return Fail(error, exception.what());
    }
}

// Runs after RestorePicaColorTargets, because display images with a depth target need that target
// in the map. A failure in the validation or after it clears the display images, the depth links
// and the last transfer, so a later try meets the empty state it asks for.
bool GfxRenderingAPIVulkan::RestorePicaPresentationState(const Renderer3ds::PicaPresentationStateSnapshot& state,
                                                         std::string* error) {
    // Refusals before anything was touched keep what a frame or an earlier load may still use.
    if (!VulkanPicaStateSteps::AtIdleFrameBoundary(*mCore, *mFrame)) {
        return Fail(error, "native PICA presentation restore requires an idle frame boundary");
    }
    // The picture a reset kept on screen gives way to the state's own.
    if (mDisplayPath->mPictureKeptOverReset) {
        // Done before the emptiness test below, which the kept picture and its transfer would
        // otherwise fail.
        DestroyNativePicaDisplayImages();
        mDisplayPath->mLastPresentedTransfer.reset();
    }
    if (!mPicaTargets->mNativePicaDisplayImages.empty() || !mPicaTargets->mNativePicaDisplayDepth.empty() ||
        mDisplayPath->mLastPresentedTransfer.has_value()) {
        return Fail(error, "native PICA presentation restore requires reset renderer state");
    }
    try {
        // Gives 1500 for a scale of 1.5. Rounding matters for a scale such as 1/3, which becomes
        // 333 and has to give the same key each time.
        const std::uint16_t current = static_cast<std::uint16_t>(std::lroundf(mInternalResolutionScale * 1000.0f));
        std::string refusal;
        if (!ValidatePicaPresentationSnapshot(state, VulkanPicaStateSteps::MaxNativePicaImageDimension(*mCore),
                                              &refusal)) {
            throw std::runtime_error(refusal);
        }
        // Must rebuild the key field for field as RestorePicaColorTargets made it. A stored
        // permille of 0 means the scale in force, so a state saved at scale 2 finds its target at
        // scale 1.
        const auto associatedKey = [current](const Renderer3ds::PicaDisplayImageColorSnapshot& image) {
            NativePicaRenderTargetKey key;
            key.render_target_namespace = image.depth_target_namespace;
            key.color_physical_address = image.depth_target_color_physical_address;
            key.depth_physical_address = image.depth_target_depth_physical_address;
            key.framebuffer_width = image.depth_target_framebuffer_width;
            key.framebuffer_height = image.depth_target_framebuffer_height;
            key.framebuffer_color_format = image.depth_target_framebuffer_color_format;
            key.framebuffer_depth_format = image.depth_target_framebuffer_depth_format;
            key.render_scale_permille =
                image.depth_target_render_scale_permille == 0 ? current : image.depth_target_render_scale_permille;
            return key;
        };
        // The associations are checked for the whole list before the first image is created, so a
        // missing target is found before any upload.
        for (const Renderer3ds::PicaDisplayImageColorSnapshot& image : state.display_images) {
            if (image.has_depth_target && !mPicaTargets->mNativePicaTargets.contains(associatedKey(image))) {
                throw std::runtime_error("native PICA display depth association is unavailable");
            }
        }
        for (const Renderer3ds::PicaDisplayImageColorSnapshot& image : state.display_images) {
            NativePicaDisplayImage& display = GetOrCreateNativePicaDisplayImage(
                image.render_target_namespace, image.output_physical_address, image.image_width, image.image_height);
            // The old layout is given as UNDEFINED because the upload covers the whole image and
            // nothing earlier is kept. It ends in the shader-read layout that the capture expects
            // of an initialized image.
            if (image.initialized) {
                RestoreNativePicaImageBytes(display.slot.image, display.width, display.height, 4, image.color_rgba8,
                                            VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
            }
            // An image saved without pixels stays marked uninitialized, so it is not taken for a
            // picture.
            display.initialized = image.initialized;
            // Remembering the output size lets a later capture store the image at the same size
            // again.
            display.output_width = image.image_width;
            display.output_height = image.image_height;
            if (image.has_depth_target) {
                mPicaTargets->mNativePicaDisplayDepth[{image.render_target_namespace, image.output_physical_address}] =
                    associatedKey(image);
            }
        }
        // Set only once the display images it may refer to exist.
        mDisplayPath->mLastPresentedTransfer = state.last_presented_transfer;
        return true;
    } catch (const std::exception& exception) {
        // Takes back what the loop had already made, whichever image failed.
        DestroyNativePicaDisplayImages();
        DestroyNativePicaSceneBeforeUiImages();
        mPicaTargets->mNativePicaDisplayDepth.clear();
        mDisplayPath->mLastPresentedTransfer.reset();
        return Fail(error, exception.what());
    }
}

// Replaces the texture cache and the copied surfaces with the saved ones. Nothing is uploaded
// here: the pixels wait in pendingPayload or pixel_bytes while the image handles are still unset.
// An empty list is valid and just clears the cache. An error after the clearing does not bring the
// old entries back.
bool GfxRenderingAPIVulkan::RestorePicaTextureCache(
    std::span<const Renderer3ds::PicaTextureCacheEntrySnapshot> entries, std::string* error) {
    try {
        if (!VulkanPicaStateSteps::AtIdleFrameBoundary(*mCore, *mFrame)) {
            throw std::runtime_error("native PICA texture restore requires an idle frame boundary");
        }
        // Borrowed images belong to render targets, so finding one means ResetPicaState has not
        // run. A non-empty cache of decoded textures is no obstacle, because it is replaced below.
        for (const auto& [key, record] : mPicaTextures->mNativePicaTextures) {
            if (record.externalImage) throw std::runtime_error("native PICA texture restore requires reset renderer state");
        }
        // Wraps are decoded here too, so an unsupported one refuses the list with the cache untouched.
        std::string refusal;
        if (!ValidatePicaTextureCacheSnapshots(entries, VulkanPicaStateSteps::MaxNativePicaImageDimension(*mCore),
                                               &refusal)) {
            throw std::runtime_error(refusal);
        }

        // The images are released before the map is cleared, since the map holds their handles.
        for (auto& [key, record] : mPicaTextures->mNativePicaTextures) DestroyTexture(record);
        mPicaTextures->mNativePicaTextures.clear();
        mPicaTextures->mNativePicaTextureGeneration.reset();
        DestroyGpuTextureCopySurfaces();

        for (const Renderer3ds::PicaTextureCacheEntrySnapshot& entry : entries) {
            // Entries come in two kinds: surfaces made by a copy on the GPU, handled here, and
            // decoded textures, handled below.
            if (entry.has_copy_producer) {
                GpuTextureCopySurface surface;
                // Ids are given anew, as those of the saved session could collide with ids used
                // since. The version map below ties the saved namespace, completion and submission
                // to the new id.
                surface.producer_id = ++mGpuCopies->mGpuTextureCopyProducerCounter;
                surface.render_target_namespace = entry.copy_producer_namespace;
                surface.completion_id = entry.copy_producer_completion_id;
                surface.after_draw_submission_id = entry.copy_producer_after_draw_submission_id;
                // The snapshot carries no destination: the source address stands for both.
                surface.output_physical_address = entry.copy_producer_source_physical_address;
                surface.source_physical_address = entry.copy_producer_source_physical_address;
                surface.native_width = surface.source_width = entry.copy_producer_source_width;
                surface.native_height = surface.source_height = entry.copy_producer_source_height;
                surface.native_format = surface.source_native_format = entry.copy_producer_source_native_format;
                // Format 0 takes 4 bytes per texel, format 1 takes 3 and the rest take 2. A 64 x
                // 32 surface in format 1 therefore covers 64 x 32 x 3 = 6144 guest bytes.
                const std::uint32_t texelBytes = entry.copy_producer_source_native_format == 0   ? 4
                                                 : entry.copy_producer_source_native_format == 1 ? 3
                                                                                                 : 2;
                surface.native_byte_size = surface.source_width * surface.source_height * texelBytes;
                surface.spans = entry.copy_producer_spans;
                // The capture stores copies at their source size, so a surface that was larger
                // because of the internal scale comes back at that size.
                surface.internal_width = entry.image_width;
                surface.internal_height = entry.image_height;
                surface.color_encoding = entry.copy_producer_color_encoding;
                surface.scene_effects_resolved = entry.copy_producer_scene_effects_resolved;
                surface.pixel_bytes = entry.pixel_bytes;
                // No image exists yet. The layout is set in advance to the one in which copied
                // surfaces are read.
                surface.image = VK_NULL_HANDLE;
                surface.image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
                // Read before the move, after which the surface should no longer be relied on.
                const std::uint64_t id = surface.producer_id;
                mGpuCopies->mGpuTextureCopySurfaces[id] = std::move(surface);
                mGpuCopies->mGpuTextureCopyVersions[{entry.copy_producer_namespace, entry.copy_producer_completion_id,
                                                     entry.copy_producer_after_draw_submission_id}] = id;
                // The latest completed copy of its address, so frame start's retirement keeps it.
                mGpuCopies->mCompletedPicaTextureCopies[{entry.copy_producer_namespace,
                                                         entry.copy_producer_source_physical_address}] = {
                    entry.copy_producer_completion_id, true};
                ++mGpuCopies->mPicaCopyCounters.gpuCopyProducerRestores;
                continue;
            }
            // The saved pixels become the pending payload, which CapturePicaTextureCache can save
            // again even if no image was made in between.
            TextureRecord record;
            record.width = entry.image_width;
            record.height = entry.image_height;
            record.mipLevels = entry.mip_levels;
            record.pendingPayload = entry.pixel_bytes;
            record.replacementPending = entry.custom_replacement_pending;
            record.replacementReady = entry.custom_replacement_ready;
            // The payload object is rebuilt from the entry. Its content hash is computed from the
            // bytes themselves, while the pack's own hash and the generation are taken as saved.
            if (entry.custom_replacement) {
                auto replacement = std::make_shared<::Tavro::Renderer::RaziziTextureReplacement>();
                replacement->width = entry.image_width;
                replacement->height = entry.image_height;
                replacement->hash = entry.custom_replacement_hash;
                replacement->contentHash = ::Tavro::Renderer::RaziziCityHash64(entry.pixel_bytes);
                replacement->generation = entry.replacement_generation;
                record.packPayload = std::move(replacement);
            }
            Renderer3ds::NativeSamplerState sampler{};
            // Native type 2 ignores the saved filters and levels: zero filters, and mip level 0
            // alone.
            if (entry.native_type == 2) {
                sampler.min_filter = 0;
                sampler.mag_filter = 0;
                sampler.min_level = 0;
                sampler.max_level = 0;
            } else {
                // The guest keeps the filter within a level and the filter between levels apart.
                // They are merged into one value here, which also depends on how many levels there
                // are.
                sampler.min_filter = NativePicaMinFilter(entry.min_linear, entry.mip_linear, entry.mip_levels);
                sampler.mag_filter = entry.mag_linear ? 1 : 0;
                sampler.min_level = entry.min_mip_level;
                sampler.max_level = entry.max_mip_level;
            }
            // The results and the error text can be ignored, because validation refused wraps that
            // do not decode.
            DecodeNativePicaWrap(entry.native_wrap_s, sampler.wrap_s, nullptr);
            DecodeNativePicaWrap(entry.native_wrap_t, sampler.wrap_t, nullptr);
            record.samplerState = sampler;
            // The key keeps the raw guest values, apart from the decoded sampler above, and
            // mirrors field by field what the capture reads from it. A field that differed would
            // make a later lookup miss this entry.
            NativePicaTextureKey key;
            key.content_hash = entry.content_hash;
            // Zero marks a decoded texture, which is what the capture selects by; textures derived
            // from a copy carry another value.
            key.copy_identity = 0;
            key.generation = entry.replacement_generation;
            key.address = entry.physical_address;
            key.width = entry.source_width;
            key.height = entry.source_height;
            key.format = entry.native_format;
            key.type = entry.native_type;
            key.wrap_s = entry.native_wrap_s;
            key.wrap_t = entry.native_wrap_t;
            key.min_filter = entry.min_linear ? 1 : 0;
            key.mag_filter = entry.mag_linear ? 1 : 0;
            key.mip_filter = entry.mip_linear ? 1 : 0;
            key.lod_bias = entry.lod_bias_raw;
            key.min_lod = entry.min_mip_level;
            key.max_lod = entry.max_mip_level;
            key.replacement = entry.custom_replacement ? 1 : 0;
            mPicaTextures->mNativePicaTextures[key] = std::move(record);
        }
        return true;
    } catch (const std::exception& exception) {
        return Fail(error, exception.what());
    }
}

// Saves decoded textures with their full mip chains, then the surfaces that copies produced. One
// inconsistent entry fails the whole capture and empties the list, so a bad texture is not stored
// without notice.
bool GfxRenderingAPIVulkan::CapturePicaTextureCache(std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot>& entries,
                                                    std::string* error) {
    entries.clear();
    try {
        if (!VulkanPicaStateSteps::AtIdleFrameBoundary(*mCore, *mFrame)) {
            throw std::runtime_error("native PICA texture capture requires an idle frame boundary");
        }
        // Uploads and copies still in flight must finish before their images are read.
        CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(native PICA texture capture)");
        for (const auto& [key, record] : mPicaTextures->mNativePicaTextures) {
            // Copy-derived textures come back from their producers; borrowed and pack images are not ours.
            if (record.externalImage || key.copy_identity != 0 || key.replacement != 0) continue;
            // The byte count the whole chain must have. An 8 x 8 texture with 2 levels needs 8 x 8
            // x 4 + 4 x 4 x 4 = 320 bytes. No value means the size and the level count do not fit
            // together.
            const std::optional<std::uint64_t> chain =
                NativePicaDecodedMipChainSize(record.width, record.height, record.mipLevels);
            if (record.width == 0 || record.height == 0 || !chain) {
                throw std::runtime_error("native PICA cached texture has an invalid identity");
            }
            Renderer3ds::PicaTextureCacheEntrySnapshot entry;
            entry.content_hash = key.content_hash;
            entry.replacement_generation = key.generation;
            entry.physical_address = key.address;
            entry.source_width = key.width;
            entry.source_height = key.height;
            entry.native_format = key.format;
            entry.native_type = key.type;
            entry.native_wrap_s = key.wrap_s;
            entry.native_wrap_t = key.wrap_t;
            entry.min_linear = key.min_filter != 0;
            entry.mag_linear = key.mag_filter != 0;
            entry.mip_linear = key.mip_filter != 0;
            entry.lod_bias_raw = key.lod_bias;
            entry.min_mip_level = key.min_lod;
            entry.max_mip_level = key.max_lod;
            entry.custom_replacement = key.replacement != 0;
            entry.image_width = record.width;
            entry.image_height = record.height;
            entry.mip_levels = static_cast<std::uint8_t>(record.mipLevels);
            entry.image_format = key.type == 2 ? 1 : 0;
            entry.custom_replacement_hash = record.packPayload != nullptr ? record.packPayload->hash : 0;
            entry.custom_replacement_pending = record.replacementPending;
            entry.custom_replacement_ready = record.replacementReady;
            // With the payload gone and an image present, the pixels are read from the GPU level
            // by level and appended, largest first. Otherwise the bytes still waiting for upload
            // are saved as they are.
            if (record.pendingPayload.empty() && record.image != VK_NULL_HANDLE) {
                for (std::uint32_t level = 0; level < record.mipLevels; ++level) {
                    // Each side halves and stops at 1: an 8 x 2 texture is read as 8 x 2, 4 x 1, 2
                    // x 1 and 1 x 1. Without the floor, the short side would become 0.
                    const std::vector<std::uint8_t> bytes = CaptureNativePicaImageBytes(
                        record.image, std::max(1u, record.width >> level), std::max(1u, record.height >> level), 4,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                        VK_ACCESS_SHADER_READ_BIT, level);
                    entry.pixel_bytes.insert(entry.pixel_bytes.end(), bytes.begin(), bytes.end());
                }
            } else {
                entry.pixel_bytes = record.pendingPayload;
            }
            // Catches a short readback as well as a pending payload of the wrong length, before
            // the entry reaches the list.
            if (entry.pixel_bytes.size() != *chain) {
                throw std::runtime_error("native PICA cached texture payload is invalid");
            }
            entries.push_back(std::move(entry));
        }
        for (const auto& [producer, surface] : mGpuCopies->mGpuTextureCopySurfaces) {
            if (surface.image == VK_NULL_HANDLE || surface.internal_width == 0 || surface.internal_height == 0) continue;
            Renderer3ds::PicaTextureCacheEntrySnapshot entry;
            // This flag is what sends the entry into the surface branch on restore.
            entry.has_copy_producer = true;
            entry.mip_levels = 1;
            entry.image_format = 0;
            entry.copy_producer_namespace = surface.render_target_namespace;
            entry.copy_producer_completion_id = surface.completion_id;
            entry.copy_producer_after_draw_submission_id = surface.after_draw_submission_id;
            entry.copy_producer_source_physical_address = surface.source_physical_address;
            entry.copy_producer_source_width = surface.source_width;
            entry.copy_producer_source_height = surface.source_height;
            entry.copy_producer_source_native_format = surface.source_native_format;
            entry.copy_producer_spans = surface.spans;
            entry.copy_producer_color_encoding = surface.color_encoding;
            entry.copy_producer_scene_effects_resolved = surface.scene_effects_resolved;
            // The stored size is the copy's source size and not its scaled one, so the state does
            // not depend on the internal scale.
            entry.image_width = surface.source_width;
            entry.image_height = surface.source_height;
            const std::vector<std::uint8_t> pixels = CaptureNativePicaImageBytes(
                surface.image, surface.internal_width, surface.internal_height, 4,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
            // The first factor is widened to 64 bits, so the product cannot wrap in 32 bits before
            // it is compared.
            if (pixels.size() != std::uint64_t{surface.internal_width} * surface.internal_height * 4) {
                throw std::runtime_error("native PICA copy producer capture is incomplete");
            }
            // Brings the scaled pixels down to the size stored above: a 128 x 64 image of a 64 x
            // 32 source is saved as 64 x 32.
            entry.pixel_bytes = Renderer3ds::ResamplePicaRgba8(pixels, surface.internal_width, surface.internal_height,
                                                               entry.image_width, entry.image_height);
            entries.push_back(std::move(entry));
        }
        return true;
    } catch (const std::exception& exception) {
        // Takes back entries already collected, so that false goes with an empty list.
        entries.clear();
        return Fail(error, exception.what());
    }
}

}  // namespace Fast
