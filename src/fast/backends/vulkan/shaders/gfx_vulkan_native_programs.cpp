/*
 * Thin members that hand native PICA program work to the Renderer3ds functions, supplying the
 * backend's shader resolver, stores and Vulkan module calls.
 */
#include <vulkan/vulkan.h>

#include <span>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

namespace {

// The callback holds a reference to the renderer, so it must not be kept or run after the renderer
// is destroyed.
Renderer3ds::NativePicaShaderResolver Resolver(GfxRenderingAPIVulkan& renderer) {
    return [&renderer](std::string_view text, Tavro::PicaAotShaderStage stage, bool vertex, const char* name) {
        return renderer.ResolveNativePicaShaderSpirv(text, stage, vertex, name);
    };
}

}  // namespace

void GfxRenderingAPIVulkan::PrepareNativePicaProgram(NativePicaProgramPreparation& preparation) {
    Renderer3ds::PrepareNativePicaProgram(preparation, Resolver(*this));
}

// With wait false the caller asks not to block. The program's inventory, strict flag and wait
// times come from the shared stores, the last two of which the finish reports read.
bool GfxRenderingAPIVulkan::AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait) {
    return Renderer3ds::AdoptNativePicaProgram(program, wait,
                                               {&mShaderStores->mEffectiveShaderInventory, mShaderStores->mAotStrict, &mShaderStores->mNativePicaProgramWaits});
}

void GfxRenderingAPIVulkan::EnsureNativePicaVulkanShaderModules(const Renderer3ds::PicaDrawView& view,
                                                                NativePicaShaderProgram& program) {
    // Creation and destruction are passed as a pair so that both use this backend's device; the
    // lambdas capture this and are meant for the call below.
    const Renderer3ds::NativePicaModuleFunctions modules{
        [this](std::span<const std::uint32_t> words) { return CreateShaderModuleFromSpirv(words); },
        [this](VkShaderModule module) { vkDestroyShaderModule(mCore->mDevice, module, nullptr); }};
    Renderer3ds::EnsureNativePicaVulkanShaderModules(view, program, Resolver(*this), modules,
                                                     mShaderStores->mNativePicaShaderPairsCreated);
}

}  // namespace Fast
