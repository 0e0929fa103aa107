/*
 * Copies texels from GPU images into host memory by running small compute shaders through
 * RunComputeReadback, so a test can compare exact numbers. Each reader binds image views, passes a
 * shader with the number of 32-bit words it writes, and unpacks the returned words four to a
 * texel. The readers of a render target also hand over two callbacks that record barriers: the
 * first moves the images from their attachment layouts to readable ones, the second moves them
 * back. The renderer's idea of each image's layout therefore still holds afterwards. The display
 * image reader records no barriers and needs its image readable already.
 */
#pragma once

// Reads one texel of every single-sample image of a native PICA render target on the GPU: a compute
// shader fetches the colour image, the six guides, the shadow storage, the depth and the stencil.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "pica_compute_readback.h"

namespace vulkan_backend_test {

// Indices into the result: colour and guides as bytes (motion and depth as float bits), the shadow
// storage, outline guide and stencil as integers.
enum PicaTargetTexel : std::size_t {
    // These values are also the binding numbers in the shader below and the indices of the view,
    // image and layout arrays in ReadPicaTarget. Changing one means changing all of them together.
    kColorTexel = 0,
    kNormalTexel = 1,
    kMaterialTexel = 2,
    kMotionTexel = 3,
    kAmbientTexel = 4,
    kFogTexel = 5,
    kOutlineTexel = 6,
    kShadowTexel = 7,
    kDepthTexel = 8,
    kStencilTexel = 9,
    // Sizes the result: 10 texels of 4 words make 40 words. The shader repeats this 10 as a
    // literal, both for its array length and for the binding of the result buffer.
    kPicaTargetTexelCount = 10,
};

using PicaTargetTexels = std::array<std::array<std::uint32_t, 4>, kPicaTargetTexelCount>;

inline constexpr const char* kPicaTargetReadbackGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D color_image;
layout(set = 0, binding = 1) uniform sampler2D normal_guide;
layout(set = 0, binding = 2) uniform sampler2D material_guide;
layout(set = 0, binding = 3) uniform sampler2D motion_guide;
layout(set = 0, binding = 4) uniform sampler2D ambient_guide;
layout(set = 0, binding = 5) uniform sampler2D fog_guide;
layout(set = 0, binding = 6) uniform usampler2D outline_guide;
layout(set = 0, binding = 7) uniform usampler2D shadow_storage;
layout(set = 0, binding = 8) uniform sampler2D depth_image;
layout(set = 0, binding = 9) uniform usampler2D stencil_image;
layout(set = 0, binding = 10) buffer Result { uvec4 texels[10]; };
layout(push_constant) uniform Texel { ivec2 at; };
uvec4 bytes(vec4 v) { return uvec4(round(clamp(v, 0.0, 1.0) * 255.0)); }
void main() {
    texels[0] = bytes(texelFetch(color_image, at, 0));
    texels[1] = bytes(texelFetch(normal_guide, at, 0));
    texels[2] = bytes(texelFetch(material_guide, at, 0));
    texels[3] = floatBitsToUint(texelFetch(motion_guide, at, 0));
    texels[4] = bytes(texelFetch(ambient_guide, at, 0));
    texels[5] = bytes(texelFetch(fog_guide, at, 0));
    texels[6] = texelFetch(outline_guide, at, 0);
    texels[7] = texelFetch(shadow_storage, at, 0);
    texels[8] = floatBitsToUint(texelFetch(depth_image, at, 0));
    texels[9] = texelFetch(stencil_image, at, 0);
}
)";

// Decides both whether a stencil view is created and whether the depth barrier names the stencil
// aspect.
inline bool PicaDepthFormatHasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// `Access` reaches the renderer's device, depth format and one-off command buffers. Without a stencil
// the stencil texel reads the shadow storage again; without guides their texels read the colour (or, for
// the integer one, the shadow storage) again.
template <class Access>
PicaTargetTexels ReadPicaTarget(Fast::GfxRenderingAPIVulkan& renderer,
                                const Fast::GfxRenderingAPIVulkan::NativePicaRenderTarget& target, std::int32_t x = 0,
                                std::int32_t y = 0) {
    const VkDevice device = Access::Device(renderer);
    const VkFormat depthFormat = Access::DepthFormat(renderer);
    const bool stencil = PicaDepthFormatHasStencil(depthFormat);

    // Sampling needs single-aspect views of the depth image.
    const auto aspectView = [&](VkImageAspectFlags aspect) {
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = target.depth.image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = depthFormat;
        // Level 0 and layer 0 only, with the one aspect asked for.
        info.subresourceRange = {aspect, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(device, &info, nullptr, &view);
        return view;
    };
    // This view and the stencil view are created for this call and destroyed at its end; the other
    // views belong to the target.
    const VkImageView depthView = aspectView(VK_IMAGE_ASPECT_DEPTH_BIT);
    const VkImageView stencilView = stencil ? aspectView(VK_IMAGE_ASPECT_STENCIL_BIT) : VK_NULL_HANDLE;

    // The order follows PicaTargetTexel, since the index here becomes the binding number.
    std::array<VkImageView, 10> views{target.color.view,
                                      target.normal_guide.view,
                                      target.material_guide.view,
                                      target.rigid_motion_guide.view,
                                      target.ambient_guide.view,
                                      target.fog_guide.view,
                                      target.outline_geometry_guide.view,
                                      target.shadow_storage.view,
                                      depthView,
                                      stencilView};
    // Used only for the barriers. Depth appears twice because the depth and stencil views look
    // into the same image.
    std::array<VkImage, 10> images{target.color.image,
                                   target.normal_guide.image,
                                   target.material_guide.image,
                                   target.rigid_motion_guide.image,
                                   target.ambient_guide.image,
                                   target.fog_guide.image,
                                   target.outline_geometry_guide.image,
                                   target.shadow_storage.image,
                                   target.depth.image,
                                   target.depth.image};
    // Marks bindings whose view is borrowed from another image, so that they get the lender's
    // layout and no barrier of their own.
    std::array<bool, 10> standIn{};
    // Covers the guides, indices 1 to 6. Every binding the shader reads needs a view, so an absent
    // guide borrows one. Index 6 is read through an unsigned integer sampler and takes the integer
    // shadow storage; the others are float samplers and take the colour.
    for (std::size_t i = 1; i <= 6; ++i) {
        if (views[i] != VK_NULL_HANDLE) continue;
        views[i] = i == 6 ? target.shadow_storage.view : target.color.view;
        standIn[i] = true;
    }
    if (!stencil) {
        // The stencil binding is an integer sampler as well, so the shadow storage fits here too.
        views[kStencilTexel] = target.shadow_storage.view;
        standIn[kStencilTexel] = true;
    }
    const auto layoutOf = [&](std::size_t i) {
        // The shadow storage is read in the general layout, and so is any binding that borrows it.
        // A float guide that borrows the colour falls through to the shader read layout, which is
        // what the colour image has after its barrier.
        if (i == kShadowTexel || (standIn[i] && (i == kOutlineTexel || i == kStencilTexel))) {
            return VK_IMAGE_LAYOUT_GENERAL;
        }
        return i >= kDepthTexel ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    };
    std::array<ComputeReadbackImage, 10> bound{};
    // The layout given with each view must be the one its image is in when the shader runs, so it
    // comes from the same function as the barriers' new layouts.
    for (std::size_t i = 0; i < bound.size(); ++i) bound[i] = {views[i], layoutOf(i)};

    std::vector<VkImageMemoryBarrier> barriers;
    // One barrier per image: the stencil shares the depth's.
    for (std::uint32_t i = 0; i < kStencilTexel; ++i) {
        // The shadow storage stays in its general layout and needs no transition. A borrowed
        // binding has no image of its own to move: its lender is either the colour, already
        // handled at index 0, or the shadow storage.
        if (i == kShadowTexel || standIn[i]) continue;
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // Together with the all-commands source stage, this covers earlier writes of whatever
        // kind, so the shader sees the finished contents.
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        // The old layout must match the image's real one, so the target has to be between passes,
        // with its images in their attachment layouts.
        barrier.oldLayout = i == kDepthTexel ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                             : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barrier.newLayout = layoutOf(i);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = images[i];
        // A combined depth and stencil image changes layout as a whole, so the barrier names both
        // aspects when the format has a stencil, although each is sampled through its own view.
        barrier.subresourceRange = {
            i == kDepthTexel
                ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0))
                : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT),
            0, 1, 0, 1};
        barriers.push_back(barrier);
    }
    // The cast keeps the bit pattern, and the shader reads the two words back as a signed ivec2.
    const std::array<std::uint32_t, 2> at{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    // Asks for 40 words. Both callbacks capture the barriers by reference, and the second rewrites
    // them, so the first has to record its commands before the second runs.
    const std::vector<std::uint32_t> words = RunComputeReadback<Access>(
        renderer, kPicaTargetReadbackGlsl, bound, kPicaTargetTexelCount * 4, at,
        [&](VkCommandBuffer commands) {
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 0, 0, nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()),
                                 barriers.data());
        },
        [&](VkCommandBuffer commands) {
            // Back to the layouts the renderer keeps them in.
            for (VkImageMemoryBarrier& barrier : barriers) {
                // Reuses the same barriers in reverse: the colour, for example, goes from shader
                // read back to colour attachment.
                std::swap(barrier.oldLayout, barrier.newLayout);
                barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
                // Makes the restored images available to later reads and writes of any kind.
                barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            }
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 0, 0, nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()),
                                 barriers.data());
        });

    PicaTargetTexels texels{};
    // The words lie texel after texel, so component c of texel i is word 4 * i + c; the depth
    // value is word 32. The copy is 160 bytes, exactly the 40 words requested.
    std::memcpy(texels.data(), words.data(), sizeof(texels));
    // Safe to destroy only now, after the readback that used the views has returned its words.
    vkDestroyImageView(device, depthView, nullptr);
    if (stencilView != VK_NULL_HANDLE) vkDestroyImageView(device, stencilView, nullptr);
    return texels;
}

// Takes its size from the image and walks it in one invocation, writing texel (x, y) at y * width
// + x: in an image 8 wide, (3, 2) lands at index 19. The result buffer must hold width times
// height texels.
inline constexpr const char* kPicaColorImageReadbackGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D color_image;
layout(set = 0, binding = 1) buffer Result { uvec4 texels[]; };
void main() {
    ivec2 size = textureSize(color_image, 0);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            texels[y * size.x + x] = uvec4(round(clamp(texelFetch(color_image, ivec2(x, y), 0), 0.0, 1.0) * 255.0));
        }
    }
}
)";

// The single-texel form of the colour conversion, with the position supplied as a push constant.
inline constexpr const char* kSampledTexelReadbackGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(set = 0, binding = 1) buffer Result { uvec4 texel; };
layout(push_constant) uniform At { ivec2 at; };
void main() { texel = uvec4(round(clamp(texelFetch(image, at, 0), 0.0, 1.0) * 255.0)); }
)";

// One texel of an image in its shader-read state (a display image) as bytes.
template <class Access>
std::array<std::uint32_t, 4> ReadSampledTexel(Fast::GfxRenderingAPIVulkan& renderer, VkImageView view, std::int32_t x,
                                              std::int32_t y) {
    // Names only the view, which leaves the layout at the default of ComputeReadbackImage.
    const std::array<ComputeReadbackImage, 1> bound{{{view}}};
    const std::array<std::uint32_t, 2> push{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    // Both callbacks are empty, so the image is neither moved to another layout nor synchronised
    // here; earlier writes to it must already be visible to shader reads.
    const std::vector<std::uint32_t> words = RunComputeReadback<Access>(
        renderer, kSampledTexelReadbackGlsl, bound, 4, push, [](VkCommandBuffer) {}, [](VkCommandBuffer) {});
    return {words[0], words[1], words[2], words[3]};
}

// Every texel of a target's colour image as bytes, row by row from the image's first row: one program
// run where a check looks at many pixels.
template <class Access>
std::vector<std::array<std::uint32_t, 4>> ReadPicaColorImage(
    Fast::GfxRenderingAPIVulkan& renderer, const Fast::GfxRenderingAPIVulkan::NativePicaRenderTarget& target) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    // As in ReadPicaTarget, the colour image must be in its attachment layout when this is called.
    barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target.color.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    const std::array<ComputeReadbackImage, 1> bound{{{target.color.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}}};
    // Widened before the multiplication, so the product is computed as size_t. The shader uses the
    // image's own size, so the target's width and height have to agree with it.
    const std::size_t texelCount = static_cast<std::size_t>(target.width) * target.height;
    // Four words per texel: an 8 by 4 target has 32 texels and asks for 128 words. The push
    // constants are empty because this shader declares none.
    const std::vector<std::uint32_t> words = RunComputeReadback<Access>(
        renderer, kPicaColorImageReadbackGlsl, bound, texelCount * 4, {},
        [&](VkCommandBuffer commands) {
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &barrier);
        },
        [&](VkCommandBuffer commands) {
            // A reversed copy, so the barrier captured by the first callback stays unchanged.
            VkImageMemoryBarrier back = barrier;
            std::swap(back.oldLayout, back.newLayout);
            back.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
            back.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &back);
        });
    std::vector<std::array<std::uint32_t, 4>> texels(texelCount);
    // Each texel is four tightly packed words, so the flat result can be copied straight into the
    // array of texels.
    std::memcpy(texels.data(), words.data(), texelCount * sizeof(texels[0]));
    return texels;
}

}  // namespace vulkan_backend_test
