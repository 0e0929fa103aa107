/*
 * Checks whether a device can run the diffuse GI pass, gathers SPIR-V for its kernels and builds
 * the Vulkan layouts and pipelines from it. Resolve needs no device and yields one word list per
 * kernel; Create then takes those lists and makes set layouts, pipeline layouts and pipelines, in
 * that order, since each refers to the one before. Helpers report Vulkan errors by throwing, and
 * Create turns standard exceptions into a false result with a reason. Each new handle is stored in
 * a member before its result is checked or the next one is made, so Destroy can release a
 * half-built set.
 */
#include "fast/tavro/gi/diffuse_gi_kernels.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <span>
#include <stdexcept>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/gi/diffuse_gi_kernels_seams.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr VkDescriptorType U = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
// Dynamic uniform buffers take an extra offset when the set is bound, so one descriptor can serve
// several parameter blocks.
constexpr VkDescriptorType D = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
constexpr VkDescriptorType S = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
constexpr VkDescriptorType I = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;

constexpr std::uint32_t kSpirvMagic = 0x07230203u;

// Atomic: Create runs on worker threads.
std::atomic<PFN_vkCreateComputePipelines> g_createComputePipelines{nullptr};

// A SPIR-V module starts with a five-word header whose first word is the magic number. This
// catches empty, truncated and byte-swapped input but says nothing about the instructions after
// it.
bool PlausibleSpirv(const std::vector<std::uint32_t>& words) { return words.size() >= 5 && words[0] == kSpirvMagic; }

void Check(VkResult result, const char* operation) {
    if (result != VK_SUCCESS)
        throw std::runtime_error(std::string(operation) + " failed (VkResult " +
                                 std::to_string(static_cast<int>(result)) + ")");
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The case order has to agree with the numbers KernelLayout returns. The spans point at the
// constant arrays below, so they stay valid after the call.
std::span<const VkDescriptorType> LayoutTypes(std::uint32_t layout) {
    switch (layout) {
        case 0: return kGatherTypes;
        case 1: return kPackTypes;
        case 2: return kTemporalTypes;
        case 3: return kFilterTypes;
        case 4: return kOutputTypes;
        default: return kUpsampleTypes;
    }
}

}  // namespace

// Each entry must match the binding of the same number in every kernel using the layout, so
// entries can't be reordered here alone.
const std::array<VkDescriptorType, 14> kGatherTypes = {U, S, S, S, S, S, S, D, S, S, S, S, S, S};
const std::array<VkDescriptorType, 15> kPackTypes = {U, S, S, S, S, S, S, S, S, S, S, S, S, S, S};
const std::array<VkDescriptorType, 13> kTemporalTypes = {U, S, S, S, S, S, S, S, S, S, S, S, S};
const std::array<VkDescriptorType, 7> kFilterTypes = {D, S, S, S, S, S, S};
const std::array<VkDescriptorType, 5> kOutputTypes = {D, S, S, I, I};
const std::array<VkDescriptorType, 8> kUpsampleTypes = {D, S, S, S, S, S, I, I};

bool DiffuseGiPassSupportedBy(const VkPhysicalDeviceLimits& limits, VkFormatFeatureFlags illuminationFeatures,
                              VkFormatFeatureFlags accessibilityFeatures, std::string& reason) {
    // 14 is the storage buffer count of kPackTypes, the largest of the six layouts: one uniform
    // buffer followed by 14 storage buffers. Adding a storage buffer there means raising this
    // limit too.
    if (limits.maxPerStageDescriptorStorageBuffers < 14) {
        reason = "the device binds fewer than 14 storage buffers per stage";
        return false;
    }
    // The output and upsample layouts each bind two storage images, so both formats need the
    // feature.
    if ((illuminationFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) == 0 ||
        (accessibilityFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) == 0) {
        reason = "the output formats are not storage images on this device";
        return false;
    }
    reason.clear();
    return true;
}

bool DiffuseGiPassSupported(VkPhysicalDevice physicalDevice, std::string& reason) {
    if (physicalDevice == VK_NULL_HANDLE) {
        reason = "no Vulkan device";
        return false;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    VkFormatProperties illumination{}, accessibility{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R16G16B16A16_SFLOAT, &illumination);
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R32_SFLOAT, &accessibility);
    // Only the optimal-tiling features are tested, so the answer does not cover linear images.
    return DiffuseGiPassSupportedBy(properties.limits, illumination.optimalTilingFeatures,
                                    accessibility.optimalTilingFeatures, reason);
}

// The setting is process-wide and stays until replaced: it affects every DiffuseGiKernels object
// that creates pipelines afterwards.
void SetComputePipelineFactory(PFN_vkCreateComputePipelines factory) { g_createComputePipelines.store(factory); }

// Kernels up to Gather share layout 0 and each later one has its own: kernel number 8 gets 8 - 3 =
// 5, the last layout. The result depends on the enum's numeric values, so inserting a kernel
// shifts the layouts of those after it.
std::uint32_t DiffuseGiKernels::KernelLayout(PassKernel kernel) {
    const auto k = static_cast<std::uint32_t>(kernel);
    return k <= static_cast<std::uint32_t>(PassKernel::Gather) ? 0u : k - 3u;
}

PassSpirv DiffuseGiKernels::Resolve(const Compile& compile, std::string& error) {
    error.clear();
    PassSpirv words;
    try {
        for (const PassKernelSource& entry : BuildDiffuseGiPassKernels()) {
            std::vector<std::uint32_t> spirv = compile(entry);
            if (!PlausibleSpirv(spirv)) {
                // Returning an empty set drops the kernels already compiled, so a caller never
                // gets a partial result.
                error = std::string("no SPIR-V for ") + entry.name;
                return {};
            }
            words[static_cast<std::size_t>(entry.kernel)] = std::move(spirv);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    } catch (...) {
        error = "unknown error while compiling the diffuse GI kernels";
        return {};
    }
    return words;
}

PassSpirv DiffuseGiKernels::Resolve(CachedPassShaderCompiler& compiler, std::string& error) {
    return Resolve(
        [&compiler](const PassKernelSource& entry) {
            return compiler.Resolve(entry.source, SpirvStage::Compute, entry.name, {});
        },
        error);
}

bool DiffuseGiKernels::Create(const PassDevice& target, const PassSpirv& spirv) {
    // This has to run before device is overwritten, because the old handles must be released on
    // the device that made them.
    Destroy();
    device = target.device;
    if (device == VK_NULL_HANDLE) {
        reason = "no Vulkan device";
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        for (std::uint32_t l = 0; l < kPassLayoutCount; ++l) {
            const std::span<const VkDescriptorType> types = LayoutTypes(l);
            std::vector<VkDescriptorSetLayoutBinding> bindings(types.size());
            for (std::uint32_t b = 0; b < types.size(); ++b)
                bindings[b] = corvane_nri::VulkanSetBinding(b, types[b], VK_SHADER_STAGE_COMPUTE_BIT);
            Check(corvane_nri::CreateVulkanSetLayout(device, bindings, setLayouts[l]), "diffuse GI set layout");
        }
        for (std::uint32_t l = 0; l < kPassLayoutCount; ++l) {
            VkPipelineLayoutCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            info.setLayoutCount = 1;
            info.pSetLayouts = &setLayouts[l];
            Check(vkCreatePipelineLayout(device, &info, nullptr, &pipelineLayouts[l]), "diffuse GI pipeline layout");
        }
        for (const PassKernelSource& entry : BuildDiffuseGiPassKernels()) {
            const auto kernelStart = std::chrono::steady_clock::now();
            const std::size_t k = static_cast<std::size_t>(entry.kernel);
            const std::vector<std::uint32_t>& words = spirv[k];
            // Checked again because the caller may pass any PassSpirv, including the empty one of
            // a failed Resolve.
            if (!PlausibleSpirv(words)) throw std::runtime_error(std::string("no SPIR-V for ") + entry.name);
            VkShaderModuleCreateInfo moduleInfo{};
            moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // codeSize is in bytes: a five-word module gives 20.
            moduleInfo.codeSize = words.size() * sizeof(std::uint32_t);
            moduleInfo.pCode = words.data();
            VkShaderModule module = VK_NULL_HANDLE;
            Check(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "diffuse GI shader module");
            const VkComputePipelineCreateInfo info =
                corvane_nri::VulkanComputePipelineInfo(module, pipelineLayouts[KernelLayout(entry.kernel)]);
            VkPipeline pipeline = VK_NULL_HANDLE;
            // Read anew for each kernel, so a replacement can let some pipelines succeed and fail
            // another.
            PFN_vkCreateComputePipelines create = g_createComputePipelines.load();
            if (create == nullptr) create = vkCreateComputePipelines;
            VkResult result = VK_SUCCESS;
            try {
                result = create(device, target.pipelineCache, 1, &info, nullptr, &pipeline);
            } catch (...) {
                // The module is a local handle that Destroy does not know, so it has to be
                // released here before the exception leaves.
                vkDestroyShaderModule(device, module, nullptr);
                throw;
            }
            // Vulkan needs the module only while the pipeline is being created. Releasing it
            // before the result is checked covers the failure path as well.
            vkDestroyShaderModule(device, module, nullptr);
            // A failed creation may still hand back a handle on some drivers; keep it for Destroy.
            pipelines[k] = pipeline;
            Check(result, entry.name);
            kernelMilliseconds[k] = MillisecondsSince(kernelStart);
        }
    } catch (const std::exception& e) {
        Destroy();
        // Set after Destroy, which overwrites reason with its own text.
        reason = e.what();
        return false;
    } catch (...) {
        // Whatever the pipeline call threw goes on to the caller, with nothing of this set left behind.
        Destroy();
        throw;
    }
    createMilliseconds = MillisecondsSince(start);
    reason.clear();
    ready = true;
    return true;
}

// Handles are nulled as they go, so repeated calls are harmless. Nothing here waits for the GPU:
// Vulkan requires that submitted work using these pipelines has finished first.
void DiffuseGiKernels::Destroy() {
    ready = false;
    if (device != VK_NULL_HANDLE) {
        for (VkPipeline& p : pipelines) {
            if (p != VK_NULL_HANDLE) vkDestroyPipeline(device, p, nullptr);
            p = VK_NULL_HANDLE;
        }
        for (VkPipelineLayout& l : pipelineLayouts) {
            if (l != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, l, nullptr);
            l = VK_NULL_HANDLE;
        }
        for (VkDescriptorSetLayout& l : setLayouts) {
            if (l != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, l, nullptr);
            l = VK_NULL_HANDLE;
        }
    }
    reason = "not created";
}

}  // namespace Fast::Renderer::DiffuseGi
