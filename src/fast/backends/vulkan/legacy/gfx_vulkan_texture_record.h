#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fast/rendering/gfx_rendering_types.h"

namespace Tavro::Renderer {
struct RaziziTextureReplacement;
}  // namespace Tavro::Renderer

namespace Fast {

// A sampled RGBA8 image with its view and sampler; all handles null until the first upload.
struct VulkanTextureRecord {
    VkDescriptorSet guiTexture = VK_NULL_HANDLE;  // the ImGui texture identifier
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t uploadedLevels = 0;   // levels 0 to n-1 hold data
    std::vector<std::uint8_t> cpuCopy;  // the last full upload
    VkImage image = VK_NULL_HANDLE;
    VkImage nriImage = VK_NULL_HANDLE;  // as the NRI interop layer sees it
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    Renderer3ds::NativeSamplerState samplerState{0, 0, 1, 1, 0.0f, 0, 0};
    Renderer3ds::NativeSamplerState samplerCreatedWith{};
    bool samplerCreatedWithValid = false;
    bool nriOwned = false;
    bool externalImage = false;  // image and memory belong to someone else
    bool created = false;
    VkImage nriCompanionImage = VK_NULL_HANDLE;
    // Native PICA textures: cache state, texture-pack replacement and material-map stamps.
    bool ready = false;
    std::vector<std::uint8_t> pendingPayload;  // a restored decoded chain, made into the image on first use
    std::uint32_t lastUsedFrame = 0;
    std::uint64_t packRequestId = 0;
    std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement> packPayload;
    bool replacementPending = false;
    bool replacementReady = false;
    std::uint64_t contentStamp = 0;   // a material map's texture hash
    std::uint64_t pixelIdentity = 0;  // a material map's decoded image
    // Textures derived from GPU copies: the producers read, the texels they own and the base fill.
    std::vector<std::uint64_t> copyProducers;
    bool copySceneEffectsResolved = false;
    std::uint32_t copyMinX = 0;
    std::uint32_t copyMinY = 0;
    std::uint32_t copyMaxX = 0;  // exclusive
    std::uint32_t copyMaxY = 0;
    std::uint32_t copyDeclaredWidth = 0;
    std::uint32_t copyDeclaredHeight = 0;
    std::shared_ptr<VulkanTextureRecord> copyBaseFill;  // destroyed with the record
};

}  // namespace Fast
