/*
 * Turns shader source into SPIR-V and then into Vulkan modules, trying ready-made code before
 * compiling. Native PICA shaders look in the built-in fragment tables, then the ahead-of-time
 * pack, and fall back to the general path, which tries the built-in pass shaders and then the
 * SPIR-V cache with a compiler behind it. Hit and miss counts are atomics, while the key sets are
 * changed only under the resolution mutex. The layouts for the compatibility shaders are also
 * built here, independently of the lookups.
 */
#include <spdlog/spdlog.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "platform/standard_error_echo.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_steps.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {

namespace {

// First word of a SPIR-V module in host word order; a byte-swapped module would not match.
constexpr std::uint32_t kSpirvMagic = 0x07230203;

std::uint64_t CacheWriteFailures(const Renderer::SpirvCache& cache) { return cache.Stats().writeFailed; }

}  // namespace

// Returns an owned copy from whichever source answers first. A built-in match skips the cache
// entirely and leaves the hit counters alone. The name serves messages and the compiler call, not
// the lookup.
std::vector<std::uint32_t> GfxRenderingAPIVulkan::CompileShaderSpirv(const std::string& source, bool vertex,
                                                                     const char* name) {
    const Renderer::SpirvStage stage = vertex ? Renderer::SpirvStage::Vertex : Renderer::SpirvStage::Fragment;
    const std::span<const std::uint32_t> builtin =
        Renderer::FindBuiltinPassShaderSpirv(source, stage, {}, Renderer::kCompatibilityShaderVariant);
    if (!builtin.empty()) {
        if (mShaderStores->mEffectiveShaderInventory.Enabled()) std::fprintf(stderr, "CORVANE_COMPAT_SHADER_ARTIFACT name=%s\n", name);
        return {builtin.begin(), builtin.end()};
    }

    // Read before resolving so that the first failed cache write shows as a step from 0. Going
    // from 0 to 1 warns, from 1 to 2 stays quiet, and the words are returned either way.
    const std::uint64_t failuresBefore = CacheWriteFailures(mShaderStores->mSpirvCache);
    // The compile, and the line announcing it, happen only if the cache calls back. The lambda
    // captures by reference, so it must not outlive this call.
    std::vector<std::uint32_t> words = mShaderStores->mSpirvCache.Resolve(source, stage, [&] {
        if (mShaderStores->mEffectiveShaderInventory.Enabled()) {
            std::fprintf(stderr, "CORVANE_RUNTIME_SHADER_COMPILE stage=%s name=%s\n", vertex ? "vertex" : "fragment",
                         name);
        }
        return Renderer::CompileShadercSpirv(source, stage, name);
    });
    // The count never falls back to 0 during a run, so this warns at most once.
    if (failuresBefore == 0 && CacheWriteFailures(mShaderStores->mSpirvCache) > 0) {
        const std::string line =
            "Shader cache persistence unavailable; rendering continues: " + mShaderStores->mSpirvCache.LastError();
        tavro_platform::EchoToStandardError(line);
        spdlog::warn("{}", line);
    }
    return words;
}

// An empty span tells the caller that the pack has nothing to offer; such a miss is neither
// counted nor logged. The words of a hit are not copied here, so the span is good only as long as
// the storage Find returned it from.
std::span<const std::uint32_t> GfxRenderingAPIVulkan::ServeAotPassShader(std::string_view glsl,
                                                                         Renderer::SpirvStage stage) {
    if (stage != Renderer::SpirvStage::Fragment || !mShaderStores->mAotShaderPack.Loaded()) return {};
    const Tavro::PicaAotShaderSourceIdentity identity = Tavro::IdentifyPicaAotShaderSource(glsl);
    const std::span<const std::uint32_t> packed =
        mShaderStores->mAotShaderPack.Find(Tavro::PicaAotShaderStage::NriFragment, identity);
    if (packed.empty()) return {};
    mShaderStores->mAotHits.fetch_add(1, std::memory_order_relaxed);
    // Guards only the key set. The counter above is atomic and needs no lock.
    const std::lock_guard lock(mShaderStores->mShaderResolutionMutex);
    mShaderStores->mAotHitKeys.emplace(Tavro::PicaAotShaderStage::NriFragment, identity.hash_a);
    return packed;
}

// Tries the built-in tables for fragment stages, then the pack for any stage, then
// CompileShaderSpirv. In strict mode a miss in a loaded pack throws instead of compiling; with no
// pack loaded, strict mode has no effect.
std::vector<std::uint32_t> GfxRenderingAPIVulkan::ResolveNativePicaShaderSpirv(std::string_view source,
                                                                               Tavro::PicaAotShaderStage stage,
                                                                               bool vertex, const char* name) {
    const std::string_view stageName = Tavro::PicaAotShaderStageName(stage);
    const bool fragmentStage =
        stage == Tavro::PicaAotShaderStage::Fragment || stage == Tavro::PicaAotShaderStage::NriFragment;
    if (fragmentStage && !vertex) {
        const Tavro::PicaAotShaderSourceIdentity identity = Tavro::IdentifyPicaAotShaderSource(source);
        const std::span<const std::uint32_t> builtin =
            mShaderStores->mFindBuiltinFragment(identity, stage == Tavro::PicaAotShaderStage::NriFragment);
        if (!builtin.empty()) {
            mShaderStores->mBuiltinFragmentHits.fetch_add(1, std::memory_order_relaxed);
            return {builtin.begin(), builtin.end()};
        }
        // Printed on every miss, not just the first per shader. The stage name is a view that need
        // not end in a zero byte, hence the explicit length.
        std::fprintf(stderr, "CORVANE_FRAGMENT_ARTIFACT_MISS stage=%.*s source=%llu bytes=%zu\n",
                     static_cast<int>(stageName.size()), stageName.data(),
                     static_cast<unsigned long long>(identity.hash_a), source.size());
    }

    if (mShaderStores->mAotShaderPack.Loaded()) {
        const Tavro::PicaAotShaderSourceIdentity identity = Tavro::IdentifyPicaAotShaderSource(source);
        const std::span<const std::uint32_t> packed = mShaderStores->mAotShaderPack.Find(stage, identity);
        const std::uint64_t hashA = identity.hash_a;
        if (!packed.empty()) {
            mShaderStores->mAotHits.fetch_add(1, std::memory_order_relaxed);
            {
                const std::lock_guard lock(mShaderStores->mShaderResolutionMutex);
                mShaderStores->mAotHitKeys.emplace(stage, hashA);
            }
            return {packed.begin(), packed.end()};
        }
        mShaderStores->mAotMisses.fetch_add(1, std::memory_order_relaxed);
        bool firstMiss = false;
        {
            const std::lock_guard lock(mShaderStores->mShaderResolutionMutex);
            // True only when this stage and hash pair was not yet in the set. A shader missed
            // three times therefore adds 3 to mAotMisses but is warned about once.
            firstMiss = mShaderStores->mAotMissKeys.emplace(stage, hashA).second;
        }
        // Logged and thrown outside the lock: workers resolving other shaders never wait on a sink.
        if (firstMiss) {
            spdlog::warn("Native PICA AOT shader miss: stage={}, source={}, name={}", stageName,
                         Tavro::FormatPicaAotShaderId(hashA), name);
        }
        // Outside the first-miss test, so a repeated request for the same absent shader throws
        // again.
        if (mShaderStores->mAotStrict) {
            throw std::runtime_error("native PICA AOT shader pack has no " + std::string(stageName) + " module for " +
                                     Tavro::FormatPicaAotShaderId(hashA));
        }
    }

    return CompileShaderSpirv(std::string(source), vertex, name);
}

// The caller owns the returned module. The emptiness test must come first, as front() on an empty
// span is undefined.
VkShaderModule GfxRenderingAPIVulkan::CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words) {
    if (words.empty() || words.front() != kSpirvMagic) throw std::runtime_error("native PICA SPIR-V module is invalid");
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants bytes, not words: 250 words give 1000.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    CheckVk(vkCreateShaderModule(mCore->mDevice, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

VkShaderModule GfxRenderingAPIVulkan::CompileShaderModule(const std::string& source, bool vertex, const char* name,
                                                          std::vector<std::uint32_t>* words) {
    std::vector<std::uint32_t> compiled = CompileShaderSpirv(source, vertex, name);
    const VkShaderModule module = CreateShaderModuleFromSpirv(compiled);
    // Moved out only after the module is made, since creation reads these words. If creation
    // throws, the caller's vector is untouched.
    if (words != nullptr) *words = std::move(compiled);
    return module;
}

// Fills the compatibility set layout and pipeline layout. The set layout has to exist first
// because the pipeline layout refers to it.
void GfxRenderingAPIVulkan::CreateShaderResources() {
    // uTex0, uTex1, uTex2 and the shadow2d sampler, then the per-draw state block.
    std::array<VkDescriptorSetLayoutBinding, 5> bindings{};
    // Bindings 0 to 3 become image samplers and binding 4 the storage buffer. Its dynamic type
    // lets each draw choose its block by an offset at bind time without rewriting the set.
    for (std::uint32_t binding = 0; binding < bindings.size(); ++binding) {
        bindings[binding] = corvane_nri::VulkanSetBinding(
            binding, binding < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC,
            VK_SHADER_STAGE_FRAGMENT_BIT);
    }
    CheckVk(corvane_nri::CreateVulkanSetLayout(mCore->mDevice, bindings, mLegacy->mCompatDescriptorSetLayout),
            "vkCreateDescriptorSetLayout");

    // The compatibility vertex shader's transform.
    VkPushConstantRange transform{};
    transform.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
    transform.offset = 0;
    // Room for sixteen 32-bit floats, within the 128 bytes of push constants that Vulkan
    // guarantees. The shader's block and the pushes have to agree with this range.
    transform.size = 64;
    VkPipelineLayoutCreateInfo pipeline{};
    pipeline.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipeline.setLayoutCount = 1;
    pipeline.pSetLayouts = &mLegacy->mCompatDescriptorSetLayout;
    pipeline.pushConstantRangeCount = 1;
    pipeline.pPushConstantRanges = &transform;
    CheckVk(vkCreatePipelineLayout(mCore->mDevice, &pipeline, nullptr, &mLegacy->mCompatPipelineLayout),
            "vkCreatePipelineLayout");
}

}  // namespace Fast
