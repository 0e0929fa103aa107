/*
 * Creates, records and destroys the images that the context owns, as opposed to the renderer
 * images it merely wraps. A request is checked against the layer's integer ranges and the physical
 * device, turned into a committed NRI texture, and given one view for each kind of use it asks
 * for. Success is all or nothing: either the caller gets the native handles and the texture map
 * gains an owned record under the VkImage, or everything made so far is destroyed and the output
 * stays null. The map entry is what destruction later works from.
 */
#include <vulkan/vulkan.h>

#include <cstdio>
#include <limits>

#include "fast/nri/device.h"
#include "fast/tavro/interop/nri_interop_state.h"
#include "fast/tavro/interop/vulkan_image_support.h"

namespace Fast::Tavro {
namespace {

// Bits without a counterpart here are dropped, not refused: 0x6 (transfer destination and sampled)
// gives SHADER_RESOURCE alone, while 0x2 by itself gives NONE, which makes the creation fail.
nri::TextureUsageBits MapUsage(std::uint32_t usage) {
    nri::TextureUsageBits bits = nri::TextureUsage::NONE;
    if ((usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0) bits |= nri::TextureUsage::SHADER_RESOURCE;
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0) bits |= nri::TextureUsage::SHADER_RESOURCE_STORAGE;
    if ((usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0) bits |= nri::TextureUsage::COLOR_ATTACHMENT;
    if ((usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0) {
        bits |= nri::TextureUsage::DEPTH_STENCIL_ATTACHMENT;
    }
    if ((usage & VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT) != 0) bits |= nri::TextureUsage::INPUT_ATTACHMENT;
    return bits;
}

// Guards the narrowing casts made when the texture is described: a width of 65535 passes, but
// 65536 would become 0 in 16 bits. A cube has to be square, with six layers and one sample.
bool AcceptableRequest(const NriOwnedTexture2DDesc& desc) {
    if (desc.width == 0 || desc.height == 0 || desc.mipCount == 0 || desc.layerCount == 0 || desc.format == 0 ||
        desc.usage == 0) {
        return false;
    }
    if (desc.cube && (desc.width != desc.height || desc.layerCount != 6 || desc.samples != 1)) return false;
    // The layer's sizes are 16-bit and its mip and sample counts 8-bit.
    return desc.width <= std::numeric_limits<nri::Dim_t>::max() &&
           desc.height <= std::numeric_limits<nri::Dim_t>::max() &&
           desc.layerCount <= std::numeric_limits<nri::Dim_t>::max() &&
           desc.mipCount <= std::numeric_limits<nri::Mip_t>::max() &&
           desc.samples <= std::numeric_limits<nri::Sample_t>::max();
}

}  // namespace

bool NriInteropContext::CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& out) {
    // Cleared before any check, so the caller never sees handles from an earlier request after a
    // failure.
    out = {};
    Impl& state = *impl_;
    if (!state.Ready() || !AcceptableRequest(desc)) return false;

    // The device is asked with the caller's unmapped usage bits, before anything has been created
    // that would need undoing.
    VkPhysicalDevice physicalDevice = state.wrapper.GetPhysicalDeviceVK(state.device);
    if (!Renderer3ds::VulkanImage2DSupported(physicalDevice, desc.format, desc.usage, desc.width, desc.height,
                                             desc.mipCount, desc.layerCount, desc.samples, desc.cube)) {
        std::fprintf(stderr,
                     "CORVANE_VULKAN_IMAGE_UNSUPPORTED format=%u usage=%u width=%u height=%u mips=%u layers=%u "
                     "samples=%u\n",
                     desc.format, desc.usage, desc.width, desc.height, desc.mipCount, desc.layerCount, desc.samples);
        return false;
    }
    const nri::Format format = nri::nriConvertVKFormatToNRI(desc.format);
    const nri::TextureUsageBits usage = MapUsage(desc.usage);
    if (format == nri::Format::UNKNOWN || usage == nri::TextureUsage::NONE) return false;

    nri::TextureDesc textureDesc;
    textureDesc.type = nri::TextureType::TEXTURE_2D;
    textureDesc.usage = usage;
    textureDesc.format = format;
    textureDesc.width = static_cast<nri::Dim_t>(desc.width);
    textureDesc.height = static_cast<nri::Dim_t>(desc.height);
    textureDesc.depth = 1;
    textureDesc.mipNum = static_cast<nri::Mip_t>(desc.mipCount);
    textureDesc.layerNum = static_cast<nri::Dim_t>(desc.layerCount);
    textureDesc.sampleNum = static_cast<nri::Sample_t>(desc.samples);
    NriTextureRecord record;
    record.format = format;
    // This mark is what lets DestroyOwnedTexture release the image; records without it are left
    // alone there.
    record.owned = true;
    if (state.core.CreateCommittedTexture(state.device, nri::MemoryLocation::DEVICE, 0.0f, textureDesc,
                                          record.texture) != nri::Result::SUCCESS) {
        return false;
    }

    // Views start at mip 0 and layer 0. Attachment views cover a single layer, the others every
    // layer, so a cube's sampled and storage views both span all six.
    auto makeView = [&](nri::Texture2DViewType type, nri::Mip_t mips, nri::Descriptor*& view) {
        nri::Texture2DViewDesc viewDesc;
        viewDesc.texture = record.texture;
        viewDesc.viewType = type;
        viewDesc.format = format;
        viewDesc.mipOffset = 0;
        viewDesc.mipNum = mips;
        viewDesc.layerOffset = 0;
        viewDesc.layerNum = type == nri::Texture2DViewType::COLOR_ATTACHMENT ||
                                    type == nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT
                                ? 1
                                : textureDesc.layerNum;
        return state.core.CreateTextureView(viewDesc, view) == nri::Result::SUCCESS;
    };
    // Taken from the mapped usage, so the views match what the texture was really created with.
    const bool sampled = (usage & nri::TextureUsage::SHADER_RESOURCE) != 0;
    const bool storage = (usage & nri::TextureUsage::SHADER_RESOURCE_STORAGE) != 0;
    const bool color = (usage & nri::TextureUsage::COLOR_ATTACHMENT) != 0;
    const bool depth = (usage & nri::TextureUsage::DEPTH_STENCIL_ATTACHMENT) != 0;
    bool viewsMade = true;
    // The sampled view reaches every mip. Cube is tested before the layer count because a cube
    // also has more than one layer and would otherwise become a plain 2D array.
    if (sampled) {
        const auto type = desc.cube                 ? nri::Texture2DViewType::SHADER_RESOURCE_CUBE
                          : textureDesc.layerNum > 1 ? nri::Texture2DViewType::SHADER_RESOURCE_2D_ARRAY
                                                     : nri::Texture2DViewType::SHADER_RESOURCE_2D;
        viewsMade = makeView(type, textureDesc.mipNum, record.sampledView);
    }
    // Storage views, like the attachment views below, cover only mip 0. Once one view has failed
    // the remaining ones are not attempted.
    if (viewsMade && storage) {
        const auto type = textureDesc.layerNum >= 2 ? nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY
                                                    : nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D;
        viewsMade = makeView(type, 1, record.storageView);
    }
    if (viewsMade && color) {
        viewsMade = makeView(nri::Texture2DViewType::COLOR_ATTACHMENT, 1, record.colorAttachmentView);
    }
    if (viewsMade && depth) {
        viewsMade = makeView(nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT, 1, record.depthAttachmentView);
    }

    if (viewsMade) {
        out.image = state.core.GetTextureNativeObject(record.texture);
        out.sampledView = state.core.GetDescriptorNativeObject(record.sampledView);
        out.storageView = state.core.GetDescriptorNativeObject(record.storageView);
        out.colorAttachmentView = state.core.GetDescriptorNativeObject(record.colorAttachmentView);
        out.depthAttachmentView = state.core.GetDescriptorNativeObject(record.depthAttachmentView);
    }
    // A view can be created and still yield no native handle, so each requested handle is checked
    // as well as the creation results.
    const bool complete = viewsMade && out.image != VK_NULL_HANDLE && (!sampled || out.sampledView != nullptr) &&
                          (!storage || out.storageView != nullptr) &&
                          (!color || out.colorAttachmentView != nullptr) &&
                          (!depth || out.depthAttachmentView != nullptr);
    // The record is not in the map yet, so it has to be released here; the views go before the
    // texture they refer to.
    if (!complete) {
        state.DestroyViews(record);
        state.core.DestroyTexture(record.texture);
        out = {};
        return false;
    }
    // Numbers are used up only by textures that succeed and are not repeated, so an image that
    // comes back under a recycled VkImage value can still be told from its predecessor.
    record.generation = state.nextTextureGeneration++;
    state.textures.emplace(out.image, record);
    return true;
}

bool NriInteropContext::CreateOwnedTexture2D(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                             NriOwnedTexture2D& out, std::uint32_t mips, bool storage) {
    NriOwnedTexture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    if (storage) desc.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    desc.mipCount = mips;
    desc.layerCount = 1;
    desc.samples = 1;
    return CreateOwnedTexture2D(desc, out);
}

// Unknown handles and wrapped images are ignored, which also makes a second call for the same
// image harmless. The device is not waited for here, so work that uses the image must be finished
// first.
void NriInteropContext::DestroyOwnedTexture(VkImage_T* image) {
    Impl& state = *impl_;
    const auto found = state.textures.find(image);
    if (found == state.textures.end() || !found->second.owned) return;
    state.DestroyViews(found->second);
    state.core.DestroyTexture(found->second.texture);
    state.textures.erase(found);
}

// The two counters are loaded one after the other, so the pair is not a single snapshot if they
// change in between.
NriDeviceMemory NriInteropContext::DeviceMemory() const {
    const nri::Device* device = impl_->device;
    if (device == nullptr) return {};
    return {device->liveMemoryAllocations.load(), device->liveMemoryBytes.load()};
}

}  // namespace Fast::Tavro
