/*
 * Gives passes direct access to the NRI objects held in the context's Impl. The lookups read its
 * maps and return borrowed pointers, while the view functions go through the image's texture
 * record, which must exist first. Pipeline wrappers are the exception: they are handed to the
 * caller, who has to destroy them while the context still has its device. Recording calls need the
 * slot's command buffer to be wrapped beforehand.
 */
#include "fast/tavro/interop/nri_interop_access.h"

#include <algorithm>
#include <limits>

#include "fast/tavro/interop/nri_interop_state.h"

namespace Fast::Tavro {

nri::Device* NriInteropAccess::Device(const NriInteropContext& context) { return context.impl_->device; }

// The pointer leads into Impl, and Shutdown clears the table in place, so it should not be kept
// beyond that.
const nri::CoreInterface* NriInteropAccess::Core(const NriInteropContext& context) {
    return context.impl_->device != nullptr ? &context.impl_->core : nullptr;
}

nri::CommandBuffer* NriInteropAccess::CommandBuffer(const NriInteropContext& context, std::uint32_t frameSlot) {
    return context.impl_->FrameCommandBuffer(frameSlot);
}

// A slot without an entry reports 0.
std::uint64_t NriInteropAccess::FrameSerial(const NriInteropContext& context, std::uint32_t frameSlot) {
    const auto found = context.impl_->frameSerials.find(frameSlot);
    return found != context.impl_->frameSerials.end() ? found->second : 0;
}

// A plain lookup that yields null for an unknown image; the texture stays owned by the context and
// is destroyed in its Shutdown.
nri::Texture* NriInteropAccess::Texture(const NriInteropContext& context, VkImage_T* image) {
    const auto found = context.impl_->textures.find(image);
    return found != context.impl_->textures.end() ? found->second.texture : nullptr;
}

nri::Buffer* NriInteropAccess::Buffer(const NriInteropContext& context, VkBuffer_T* buffer) {
    const auto found = context.impl_->buffers.find(buffer);
    return found != context.impl_->buffers.end() ? found->second : nullptr;
}

// The storage flag chooses between two views of the same record, so a request for one does not
// replace the other.
nri::Descriptor* NriInteropAccess::TextureView(NriInteropContext& context, VkImage_T* image, bool storage) {
    NriTextureRecord* record = context.impl_->Record(image);
    if (record == nullptr) return nullptr;
    return context.impl_->View(*record, storage ? NriRecordView::Storage : NriRecordView::Sampled);
}

nri::Descriptor* NriInteropAccess::ColorAttachmentView(NriInteropContext& context, VkImage_T* image) {
    NriTextureRecord* record = context.impl_->Record(image);
    return record != nullptr ? context.impl_->View(*record, NriRecordView::ColorAttachment) : nullptr;
}

nri::Descriptor* NriInteropAccess::DepthAttachmentView(NriInteropContext& context, VkImage_T* image) {
    NriTextureRecord* record = context.impl_->Record(image);
    return record != nullptr ? context.impl_->View(*record, NriRecordView::DepthAttachment) : nullptr;
}

nri::Descriptor* NriInteropAccess::CreateTextureView(NriInteropContext& context, VkImage_T* image, bool storage,
                                                     std::uint32_t mipOffset, std::uint32_t mipCount) {
    NriInteropContext::Impl& state = *context.impl_;
    NriTextureRecord* record = state.Record(image);
    // Mip values that do not fit Mip_t are refused, whereas the barrier code clamps them. Clamping
    // here would give the caller a view of other mips than it asked for.
    if (record == nullptr || mipCount == 0 || mipOffset > std::numeric_limits<nri::Mip_t>::max() ||
        mipCount > std::numeric_limits<nri::Mip_t>::max()) {
        return nullptr;
    }
    nri::Texture2DViewDesc desc;
    desc.texture = record->texture;
    desc.viewType =
        storage ? nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D : nri::Texture2DViewType::SHADER_RESOURCE_2D;
    // The view takes the record's format, so it cannot reinterpret the texture.
    desc.format = record->format;
    desc.mipOffset = static_cast<nri::Mip_t>(mipOffset);
    desc.mipNum = static_cast<nri::Mip_t>(mipCount);
    desc.layerOffset = 0;
    desc.layerNum = 1;
    nri::Descriptor* view = nullptr;
    if (state.core.CreateTextureView(desc, view) != nri::Result::SUCCESS) return nullptr;
    // Remembered so that DestroyTextureView can recognise the view as belonging to this image.
    record->extraViews.push_back(view);
    return view;
}

bool NriInteropAccess::DestroyTextureView(NriInteropContext& context, VkImage_T* image, nri::Descriptor* view) {
    NriInteropContext::Impl& state = *context.impl_;
    NriTextureRecord* record = state.Record(image);
    if (record == nullptr || view == nullptr) return false;
    // Searching this image's list turns away a view made for another image, and one already
    // destroyed and removed, before NRI sees the pointer.
    const auto found = std::find(record->extraViews.begin(), record->extraViews.end(), view);
    if (found == record->extraViews.end()) return false;
    state.core.DestroyDescriptor(view);
    record->extraViews.erase(found);
    return true;
}

nri::Pipeline* NriInteropAccess::WrapGraphicsPipeline(NriInteropContext& context, VkPipeline_T* pipeline) {
    NriInteropContext::Impl& state = *context.impl_;
    // Needs a ready context because the wrapper interface and device are used directly below.
    if (!state.Ready() || pipeline == VK_NULL_HANDLE) return nullptr;
    nri::PipelineVKDesc desc;
    desc.vkPipeline = pipeline;
    nri::Pipeline* wrapper = nullptr;
    if (state.wrapper.CreatePipelineVK(state.device, desc, wrapper) != nri::Result::SUCCESS) return nullptr;
    return wrapper;
}

void NriInteropAccess::DestroyPipelineWrapper(NriInteropContext& context, nri::Pipeline* pipeline) {
    // After Shutdown the function table is empty, so the device test avoids calling through a null
    // pointer. Wrappers have to be destroyed before the context shuts down.
    if (pipeline != nullptr && context.impl_->device != nullptr) context.impl_->core.DestroyPipeline(pipeline);
}

bool NriInteropAccess::CmdSetPipeline(NriInteropContext& context, std::uint32_t frameSlot, nri::Pipeline* pipeline) {
    NriInteropContext::Impl& state = *context.impl_;
    // Readiness is tested first, so the slot is looked up just when the context can record.
    nri::CommandBuffer* commandBuffer = state.Ready() ? state.FrameCommandBuffer(frameSlot) : nullptr;
    if (commandBuffer == nullptr || pipeline == nullptr) return false;
    state.core.CmdSetPipeline(*commandBuffer, *pipeline);
    return true;
}

nri::PipelineCache* NriInteropAccess::PipelineCache(const NriInteropContext& context) {
    // Null until a cache is lent, and again after Shutdown.
    return context.impl_->lentPipelineCache;
}

void NriInteropAccess::LendPipelineCache(NriInteropContext& context, nri::PipelineCache* cache) {
    context.impl_->lentPipelineCache = cache;
}

}  // namespace Fast::Tavro
