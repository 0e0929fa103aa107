/*
 * Keeps the NRI wrappers around Vulkan command buffers, images and buffers, in maps keyed by frame
 * slot or native handle. Wrapping an image or buffer twice is harmless and keeps the first
 * wrapper, so a handle must be forgotten before it is reused for something else. Texture views are
 * created on first request and live in the texture's record until it is destroyed.
 */
#include "fast/tavro/interop/nri_interop_state.h"

#include <limits>

namespace Fast::Tavro {
namespace {

// The descriptors use narrower integers than the callers. With a 16-bit Dim_t, a width of 65536
// would be cut to 0, so such sizes are refused before the casts.
bool FitsDim(std::uint32_t value) { return value <= std::numeric_limits<nri::Dim_t>::max(); }

}  // namespace

bool NriInteropContext::WrapFrameCommandBuffer(std::uint32_t frameSlot, VkCommandBuffer_T* commandBuffer) {
    Impl& state = *impl_;
    if (!state.Ready()) return false;
    // The slot's old wrapper goes first. If the creation below then fails, the slot has no command
    // buffer at all, not a stale one.
    if (const auto found = state.frameCommandBuffers.find(frameSlot); found != state.frameCommandBuffers.end()) {
        state.core.DestroyCommandBuffer(found->second);
        state.frameCommandBuffers.erase(found);
    }
    nri::CommandBuffer* wrapper = nullptr;
    if (state.wrapper.CreateCommandBufferVK(state.device, {commandBuffer, nri::QueueType::GRAPHICS}, wrapper) !=
        nri::Result::SUCCESS) {
        return false;
    }
    state.frameCommandBuffers.emplace(frameSlot, wrapper);
    // The serial rises only with a successful wrap, so it counts the command buffers the slot has
    // really begun; users of per-slot resources compare it to see that the slot has moved on.
    ++state.frameSerials[frameSlot];
    return true;
}

bool NriInteropContext::WrapTexture(VkImage_T* image, std::uint32_t format, std::uint32_t imageType,
                                    std::uint32_t usage, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t mips, std::uint32_t layers, std::uint32_t samples) {
    Impl& state = *impl_;
    if (!state.Ready() || image == VK_NULL_HANDLE) return false;
    // An image already known returns true without comparing format, size or usage.
    if (state.textures.contains(image)) return true;
    const nri::Format nriFormat = nri::nriConvertVKFormatToNRI(format);
    if (nriFormat == nri::Format::UNKNOWN || !FitsDim(width) || !FitsDim(height) || !FitsDim(layers) ||
        mips > std::numeric_limits<nri::Mip_t>::max() || samples > std::numeric_limits<nri::Sample_t>::max()) {
        return false;
    }
    nri::TextureVKDesc desc;
    desc.vkImage = image;
    desc.vkFormat = format;
    desc.vkImageType = imageType;
    desc.vkImageUsageFlags = usage;
    desc.width = static_cast<nri::Dim_t>(width);
    desc.height = static_cast<nri::Dim_t>(height);
    desc.depth = 1;
    desc.mipNum = static_cast<nri::Mip_t>(mips);
    desc.layerNum = static_cast<nri::Dim_t>(layers);
    desc.sampleNum = static_cast<nri::Sample_t>(samples);
    nri::Texture* texture = nullptr;
    if (state.wrapper.CreateTextureVK(state.device, desc, texture) != nri::Result::SUCCESS) return false;
    NriTextureRecord record;
    record.texture = texture;
    record.format = nriFormat;
    // A handle that is forgotten and wrapped again gets a new number, which lets callers notice
    // that it may be a different image.
    record.generation = state.nextTextureGeneration++;
    state.textures.emplace(image, record);
    return true;
}

// A zero size or null handle is refused. As with textures, a second call for a known buffer
// ignores the new size and mapping.
bool NriInteropContext::WrapBuffer(VkBuffer_T* buffer, std::uint64_t size, void* mappedMemory) {
    Impl& state = *impl_;
    if (!state.Ready() || buffer == VK_NULL_HANDLE || size == 0) return false;
    if (state.buffers.contains(buffer)) return true;
    nri::BufferVKDesc desc;
    desc.vkBuffer = buffer;
    desc.size = size;
    desc.structureStride = 4;
    desc.mappedMemory = mappedMemory;
    nri::Buffer* wrapper = nullptr;
    if (state.wrapper.CreateBufferVK(state.device, desc, wrapper) != nri::Result::SUCCESS) return false;
    state.buffers.emplace(buffer, wrapper);
    return true;
}

bool NriInteropContext::OwnsTexture(VkImage_T* image) const {
    const auto found = impl_->textures.find(image);
    return found != impl_->textures.end() && found->second.owned;
}

// Returns 0 for an image that is not wrapped.
std::uint64_t NriInteropContext::TextureGeneration(VkImage_T* image) const {
    const auto found = impl_->textures.find(image);
    return found != impl_->textures.end() ? found->second.generation : 0;
}

void NriInteropContext::ForgetTexture(VkImage_T* image) {
    Impl& state = *impl_;
    const auto found = state.textures.find(image);
    // Owned textures are left alone, as their Vulkan image belongs to the context;
    // DestroyOwnedTexture is the call for those.
    if (found == state.textures.end() || found->second.owned) return;
    // Views go before the texture they look into. View pointers that callers obtained earlier are
    // dangling from here on.
    state.DestroyViews(found->second);
    state.core.DestroyTexture(found->second.texture);
    state.textures.erase(found);
}

void NriInteropContext::ForgetBuffer(VkBuffer_T* buffer) {
    Impl& state = *impl_;
    const auto found = state.buffers.find(buffer);
    if (found == state.buffers.end()) return;
    state.core.DestroyBuffer(found->second);
    state.buffers.erase(found);
}

// The pointer leads into the map and is valid only while the image stays wrapped.
NriTextureRecord* NriInteropContext::Impl::Record(VkImage image) {
    const auto found = textures.find(image);
    return found != textures.end() ? &found->second : nullptr;
}

// Returns the cached view of that kind or creates it, covering mip 0 and layer 0 only.
nri::Descriptor* NriInteropContext::Impl::View(NriTextureRecord& record, NriRecordView kind) {
    nri::Descriptor** slot = nullptr;
    nri::Texture2DViewType type = nri::Texture2DViewType::SHADER_RESOURCE_2D;
    // Every kind needs a case here, because slot is dereferenced right after the switch.
    switch (kind) {
        case NriRecordView::Sampled:
            slot = &record.sampledView;
            break;
        case NriRecordView::Storage:
            slot = &record.storageView;
            type = nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D;
            break;
        case NriRecordView::ColorAttachment:
            slot = &record.colorAttachmentView;
            type = nri::Texture2DViewType::COLOR_ATTACHMENT;
            break;
        case NriRecordView::DepthAttachment:
            slot = &record.depthAttachmentView;
            type = nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT;
            break;
    }
    if (*slot != nullptr) return *slot;
    nri::Texture2DViewDesc desc;
    desc.texture = record.texture;
    desc.viewType = type;
    desc.format = record.format;
    desc.mipOffset = 0;
    desc.mipNum = 1;
    desc.layerOffset = 0;
    desc.layerNum = 1;
    // A failed creation leaves the slot null, so the next request tries again.
    if (core.CreateTextureView(desc, *slot) != nri::Result::SUCCESS) *slot = nullptr;
    return *slot;
}

void NriInteropContext::Impl::DestroyViews(NriTextureRecord& record) {
    for (nri::Descriptor* view : record.extraViews) core.DestroyDescriptor(view);
    record.extraViews.clear();
    // Each slot is set back to null after its view is destroyed, so View would build a new one
    // instead of returning a dead pointer.
    for (nri::Descriptor** view : {&record.sampledView, &record.storageView, &record.colorAttachmentView,
                                   &record.depthAttachmentView}) {
        core.DestroyDescriptor(*view);
        *view = nullptr;
    }
}

}  // namespace Fast::Tavro
