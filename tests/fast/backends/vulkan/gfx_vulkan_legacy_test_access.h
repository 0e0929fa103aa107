#pragma once

// Reaches the legacy program and pipeline tables and the draw state the pipelines bake in, which
// the legacy drawing setters fill otherwise.

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"

namespace Fast {

struct GfxRenderingAPIVulkanLegacyTestAccess {
    using R = GfxRenderingAPIVulkan;
    static std::map<R::PipelineKey, VkPipeline>& Pipelines(R& r) { return r.mLegacy->mPipelines; }
    static std::size_t ProgramCount(R& r) { return r.mLegacy->mShaderPrograms.size(); }
    static VulkanShaderProgram* Current(R& r) { return r.mLegacy->mCurrentProgram; }
    static Renderer::SpirvCache& SpirvCache(R& r) { return r.mShaderStores->mSpirvCache; }
    static void SetDepth(R& r, bool test, bool mask, bool decal) {
        r.mDepthTest = test;
        r.mDepthMask = mask;
        r.mZmodeDecal = decal;
    }
    static void SetBlend(R& r, const Renderer3ds::NativeBlendState& blend) { r.mLegacy->mBlendState = blend; }
    static void SetCull(R& r, Renderer3ds::NativeCullMode cull) { r.mLegacy->mCullMode = cull; }
};

}  // namespace Fast
