/*
 * Opens private members of the Vulkan backend through static functions that take the renderer and
 * keep no state of their own. What comes back decides what a test can do: a plain reference
 * changes the live renderer, a const reference or a handle only shows it, and the hit and miss
 * counts are copies. Most paths go through a component pointer that is followed unchecked, so that
 * component must exist before its accessor is called. References stay tied to the renderer and
 * must not be kept past its lifetime.
 */
#pragma once

// Reaches the backend's shader stores and resource tables, which later start-up steps configure and
// fill, for tests and benchmarks that set them up by hand.

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

struct GfxRenderingAPIVulkanResourceTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkQueue GraphicsQueue(R& r) { return r.mCore->mGraphicsQueue; }
    static Tavro::PicaAotShaderPack& AotPack(R& r) { return r.mShaderStores->mAotShaderPack; }
    static Renderer::SpirvCache& SpirvCache(R& r) { return r.mShaderStores->mSpirvCache; }
    // Returned by reference so that a test can switch the flag on a live renderer; the new value
    // stays until it is written again.
    static bool& Strict(R& r) { return r.mShaderStores->mAotStrict; }
    static R::BuiltinFragmentLookup& BuiltinFragmentLookup(R& r) { return r.mShaderStores->mFindBuiltinFragment; }
    // The count is atomic and is loaded once per call, so the result is a snapshot. Compare the
    // values from before and after a step to see what that step added.
    static std::uint64_t AotHits(R& r) { return r.mShaderStores->mAotHits.load(); }
    static std::uint64_t AotMisses(R& r) { return r.mShaderStores->mAotMisses.load(); }
    static std::uint64_t BuiltinFragmentHits(R& r) { return r.mShaderStores->mBuiltinFragmentHits.load(); }
    static const std::set<R::AotShaderKey>& AotHitKeys(R& r) { return r.mShaderStores->mAotHitKeys; }
    static const std::set<R::AotShaderKey>& AotMissKeys(R& r) { return r.mShaderStores->mAotMissKeys; }
    static Tavro::PicaEffectiveShaderInventory& EffectiveInventory(R& r) {
        return r.mShaderStores->mEffectiveShaderInventory;
    }
    static Tavro::PicaVariantRequestRecorder& VariantRequests(R& r) { return r.mShaderStores->mVariantRequests; }
    static Renderer::CachedPassShaderCompiler& PassCompiler(R& r) { return r.mNriInterop.shaderCompiler; }
    // Templates: only a test that uses one includes the pipeline tables and preparation headers.
    template <class T = R>
    static decltype(auto) PipelineInventory(T& r) { return (r.mPicaPipelines->mNativePicaPipelineInventory); }
    // The parentheses around the member matter: with them decltype(auto) deduces a reference to
    // the live object, without them it would deduce the member's own type and return a copy.
    template <class T = R>
    static decltype(auto) PrewarmEnabled(T& r) { return (r.mPicaPipelines->mNativePicaPrewarmEnabled); }
    template <class T = R>
    static decltype(auto) PreparationQueue(T& r) { return (r.mPreparation->mPreparationQueue); }
    template <class T = R>
    static decltype(auto) DrawPipelineCounters(T& r) { return (r.mPicaDraw->mNativePicaDrawPipelineCounters); }
    template <class T = R>
    static decltype(auto) DrawProgramCounters(T& r) { return (r.mPicaDraw->mNativePicaDrawProgramCounters); }
    static Renderer3ds::NativePicaProgramWaits& ProgramWaits(R& r) { return r.mShaderStores->mNativePicaProgramWaits; }
    static Renderer3ds::NativePicaUberPrograms& UberPrograms(R& r) { return r.mShaderStores->mUberPrograms; }
    static VkDescriptorSetLayout CompatSetLayout(R& r) { return r.mLegacy->mCompatDescriptorSetLayout; }
    static VkPipelineLayout CompatPipelineLayout(R& r) { return r.mLegacy->mCompatPipelineLayout; }

    // The slot is used as an index without a range check here.
    static R::FrameResources& Frame(R& r, std::uint32_t slot) { return r.mFrame->mFrameResources[slot]; }
    static std::uint32_t& FrameSlot(R& r) { return r.mFrame->mFrameSlot; }
    static std::unordered_map<std::uint32_t, R::TextureRecord>& Textures(R& r) { return r.mTextureTables->mTextures; }
    static R::TextureRecord& WhiteFallback(R& r) { return r.mTextureTables->mWhiteFallbackTexture; }
    static R::TextureRecord& GeometryGuideFallback(R& r) { return r.mTextureTables->mGeometryGuideFallback; }
    static const std::vector<VkSampler>& RetiredSamplers(R& r) { return r.mTextureTables->mRetiredSamplers; }
    static const std::vector<R::TextureRecord>& DeferredTextureDestroys(R& r, std::uint32_t slot) {
        return r.mTextureTables->mDeferredTextureDestroys[slot];
    }
    static bool ImGuiBackendInitialized(R& r) { return r.mImGuiBackendInitialized; }
    using Check = void (*)(VkResult, const char*);
    // The backend's check is a plain function pointer. A test can store a captureless function
    // here to receive the result and text itself, and should put the old pointer back if the
    // renderer is used further.
    static Check& TextureImageCheck(R& r) { return r.mTextureTables->mTextureImageCheck; }
};

}  // namespace Fast
