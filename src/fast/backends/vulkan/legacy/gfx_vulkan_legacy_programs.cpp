/*
 * Builds, caches and hands out the compatibility shader programs, keyed by a pair of ids. Creation
 * derives the vertex layout and both shader texts from the ids, compiles them and makes the
 * program current; lookup only finds an entry. Callers get the address of the map entry as an
 * opaque handle, which std::map keeps fixed while other programs are added, until the cache is
 * cleared.
 */
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_compat_shaders.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

namespace {

CCFeatures Features(std::uint64_t id0, std::uint64_t id1) {
    CCFeatures features{};
    gfx_cc_get_features(id0, id1, &features);
    return features;
}

}  // namespace

VulkanShaderProgram GfxRenderingAPIVulkan::BuildShaderProgram(std::uint64_t id0, std::uint64_t id1) const {
    return BuildVulkanShaderProgram(id0, id1);
}

std::string GfxRenderingAPIVulkan::BuildVertexShaderSource(const VulkanShaderProgram& program) const {
    return Renderer::BuildCompatibilityVertexShader(Features(program.id0, program.id1));
}

// Unlike the vertex text, this one depends on mSrgbMode too, so a change of mode reaches a program
// only when it is compiled again.
std::string GfxRenderingAPIVulkan::BuildFragmentShaderSource(std::uint64_t id0, std::uint64_t id1) const {
    return Renderer::BuildCompatibilityFragmentShader(Features(id0, id1), mSrgbMode);
}

// The device must be idle before pipelines are destroyed, since submitted frames may still use
// them. Entries are cleared last, as the module handles live in them, and handles given out
// earlier dangle afterwards.
void GfxRenderingAPIVulkan::ClearShaderCache() {
    if (mCore->mDevice != VK_NULL_HANDLE) {
        CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(clear shader cache)");
        DestroyGraphicsPipelines();
        mLegacy->DestroyShaderProgramModules(mCore->mDevice);
    }
    mLegacy->mCurrentProgram = nullptr;
    mLegacy->mShaderPrograms.clear();
}

ShaderProgram* GfxRenderingAPIVulkan::CreateAndLoadNewShader(std::uint64_t id0, std::uint64_t id1) {
    VulkanShaderProgram& program = mLegacy->mShaderPrograms[{id0, id1}];
    // Remaking a program must not leak the modules it had; pipelines made from them keep working.
    if (mCore->mDevice != VK_NULL_HANDLE) {
        if (program.vertexModule != VK_NULL_HANDLE)
            vkDestroyShaderModule(mCore->mDevice, program.vertexModule, nullptr);
        if (program.fragmentModule != VK_NULL_HANDLE)
            vkDestroyShaderModule(mCore->mDevice, program.fragmentModule, nullptr);
    }
    program = BuildShaderProgram(id0, id1);

    const std::string vertexText = BuildVertexShaderSource(program);
    const std::string fragmentText = BuildFragmentShaderSource(id0, id1);
    const std::string name = VulkanShaderProgramName(id0, id1);
    // A failure leaves the entry without modules, which the draw path drops.
    const VkShaderModule vertex = CompileShaderModule(vertexText, true, (name + ".vert").c_str(), nullptr);
    VkShaderModule fragment = VK_NULL_HANDLE;
    try {
        fragment = CompileShaderModule(fragmentText, false, (name + ".frag").c_str(), nullptr);
    } catch (...) {
        // The vertex module is not in the entry yet, so nothing else would release it.
        vkDestroyShaderModule(mCore->mDevice, vertex, nullptr);
        throw;
    }
    program.vertexModule = vertex;
    program.fragmentModule = fragment;
    // Reached only when both stages compiled; on a throw the current program is not changed.
    mLegacy->mCurrentProgram = &program;
    return reinterpret_cast<ShaderProgram*>(&program);
}

// Does not make the program current, and may return an entry whose compilation failed and that has
// no modules.
ShaderProgram* GfxRenderingAPIVulkan::LookupShader(std::uint64_t id0, std::uint64_t id1) {
    const auto found = mLegacy->mShaderPrograms.find({id0, id1});
    return found == mLegacy->mShaderPrograms.end() ? nullptr : reinterpret_cast<ShaderProgram*>(&found->second);
}

// A null handle reports no inputs and no textures, and either output may be null. A program's
// third texture is not reported.
void GfxRenderingAPIVulkan::ShaderGetInfo(ShaderProgram* handle, std::uint8_t* inputCount, bool usedTextures[2]) {
    const auto* program = reinterpret_cast<const VulkanShaderProgram*>(handle);
    if (inputCount != nullptr) *inputCount = program != nullptr ? program->inputCount : 0;
    if (usedTextures != nullptr) {
        usedTextures[0] = program != nullptr && program->usesTexture0;
        usedTextures[1] = program != nullptr && program->usesTexture1;
    }
}

}  // namespace Fast
