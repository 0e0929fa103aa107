#pragma once

#include <cstdint>

#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

// For passes and bridges that record NRI work themselves: the context's device, tables, wrappers and
// views, and barrier recording. Null or false when the context lacks what is asked for.
struct NriInteropAccess {
    static nri::Device* Device(const NriInteropContext& context);
    static const nri::CoreInterface* Core(const NriInteropContext& context);
    // Never wraps by itself.
    static nri::CommandBuffer* CommandBuffer(const NriInteropContext& context, std::uint32_t frameSlot);
    // How many frame command buffers the slot has had wrapped. The renderer wraps one per frame after the
    // slot's fence wait, so work recorded at a lower serial of the slot has finished on the GPU.
    static std::uint64_t FrameSerial(const NriInteropContext& context, std::uint32_t frameSlot);
    static nri::Texture* Texture(const NriInteropContext& context, VkImage_T* image);
    static nri::Buffer* Buffer(const NriInteropContext& context, VkBuffer_T* buffer);
    // Views are created on first request and kept with the record.
    static nri::Descriptor* TextureView(NriInteropContext& context, VkImage_T* image, bool storage);
    static nri::Descriptor* ColorAttachmentView(NriInteropContext& context, VkImage_T* image);
    static nri::Descriptor* DepthAttachmentView(NriInteropContext& context, VkImage_T* image);
    // A new single-layer 2D view over a mip range, kept with the record until destroyed.
    static nri::Descriptor* CreateTextureView(NriInteropContext& context, VkImage_T* image, bool storage,
                                              std::uint32_t mipOffset, std::uint32_t mipCount);
    static bool DestroyTextureView(NriInteropContext& context, VkImage_T* image, nri::Descriptor* view);

    static bool CmdTextureBarrier(NriInteropContext& context, std::uint32_t frameSlot, VkImage_T* image,
                                  const ResourceTransition& transition, std::uint32_t mipOffset,
                                  std::uint32_t mipCount);
    // One NRI barrier command for the batch, with the global barrier when one is given; transitions whose
    // states match are dropped. A batch naming an image without a record fails before anything is recorded.
    static bool CmdTextureBarriers(NriInteropContext& context, std::uint32_t frameSlot,
                                   const NriTextureTransitionDesc* transitions, std::uint32_t count,
                                   const nri::GlobalBarrierDesc* global = nullptr);
    static bool CmdGlobalBarrier(NriInteropContext& context, std::uint32_t frameSlot, nri::AccessStage before,
                                 nri::AccessStage after);

    // The caller owns the wrapper.
    static nri::Pipeline* WrapGraphicsPipeline(NriInteropContext& context, VkPipeline_T* pipeline);
    static void DestroyPipelineWrapper(NriInteropContext& context, nri::Pipeline* pipeline);
    static bool CmdSetPipeline(NriInteropContext& context, std::uint32_t frameSlot, nri::Pipeline* pipeline);

    static nri::PipelineCache* PipelineCache(const NriInteropContext& context);
    // The lender keeps ownership and lends null before destroying the cache.
    static void LendPipelineCache(NriInteropContext& context, nri::PipelineCache* cache);
};

// The NRI access, layout and stages of each access; invalid accesses give an empty state with stage 0.
nri::AccessLayoutStage NriBarrierState(ResourceAccess access);

}  // namespace Fast::Tavro
