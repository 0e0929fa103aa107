// The grass pass as its callers see it: every operation forwards to the private implementation.

#include "fast/tavro/grass/interactive_grass_pass.h"

#include <memory>
#include <utility>

#include "fast/tavro/grass/interactive_grass_pass_impl.h"

namespace Fast::Tavro {

// The implementation exists from construction on, so the forwarding methods use it without a null
// test, even before `Initialize`.
InteractiveGrassPass::InteractiveGrassPass() : impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the `unique_ptr` needs the complete `Impl`, which the public
// header only declares. GPU objects are released while the implementation is still whole.
InteractiveGrassPass::~InteractiveGrassPass() { Shutdown(); }

bool InteractiveGrassPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                      Renderer::CachedPassShaderCompiler& compiler, VkRenderPass_T* singleAttachment,
                                      VkRenderPass_T* sevenAttachments, std::uint32_t samples, bool dynamicRendering,
                                      std::uint32_t depthFormat, VkPipelineCache_T* pipelineCache) {
    // The casts only restore the Vulkan types that the header avoids naming; the numbers pass
    // through unchanged, so a sample count of 4 becomes `VK_SAMPLE_COUNT_4_BIT`.
    return impl_->Initialize(physicalDevice, device, compiler, singleAttachment, sevenAttachments,
                             static_cast<VkSampleCountFlagBits>(samples), dynamicRendering,
                             static_cast<VkFormat>(depthFormat), pipelineCache);
}

void InteractiveGrassPass::Shutdown() {
    if (impl_) impl_->Shutdown();
}

void InteractiveGrassPass::SetPreparationQueue(Renderer3ds::PicaPreparationQueue* queue) {
    // Only the pointer is kept; the pass does not own the queue.
    impl_->preparationQueue = queue;
}

void InteractiveGrassPass::SetIdleWait(std::function<void()> wait) {
    impl_->selector.SetIdleWait(wait);
    impl_->compactor.SetIdleWait(wait);
    for (Renderer3ds::PicaSurfaceLightingPass& pass : impl_->surfaceLighting) pass.SetIdleWait(wait);
    // The move has to come last: the parts above are handed the same callable, and moving it
    // earlier would leave them an unspecified one. Whatever the callable captures must stay alive
    // as long as the pass may wait.
    impl_->idleWait = std::move(wait);
}

bool InteractiveGrassPass::DrawPrepared(VkCommandBuffer_T* commandBuffer, std::uint32_t width, std::uint32_t height,
                                        const EffectGeometryProviderPlan& plan,
                                        Renderer3ds::PicaAttachmentRequirements attachments) {
    return impl_->DrawPrepared(commandBuffer, width, height, plan, attachments);
}

void InteractiveGrassPass::SetCacheDirectory(std::filesystem::path directory) {
    impl_->SetCacheDirectory(std::move(directory));
}

// This and the next accessor return references into the implementation, which end with the pass
// and show later changes.
const std::filesystem::path& InteractiveGrassPass::CacheDirectory() const { return impl_->cacheDirectory; }

const std::string& InteractiveGrassPass::UnavailableReason() const { return impl_->unavailableReason; }

std::uint32_t InteractiveGrassPass::LastBladeCount() const { return impl_->lastBladeCount; }
bool InteractiveGrassPass::LastBladeCountPending() const { return impl_->lastBladeCountPending; }

std::uint32_t InteractiveGrassPass::LastMotionBladeCount() const { return impl_->lastMotionBladeCount; }

void InteractiveGrassPass::ResetTemporalState() { impl_->ResetTemporalState(); }

}  // namespace Fast::Tavro
