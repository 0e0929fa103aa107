#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/gi/kernels/diffuse_gi_pass_kernel.h"

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}

namespace Fast::Renderer::DiffuseGi {

struct PassDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;  // may be null
};

inline constexpr std::uint32_t kPassLayoutCount = 6;

// Descriptor types of each set layout; binding i takes entry i.
extern const std::array<VkDescriptorType, 14> kGatherTypes;
extern const std::array<VkDescriptorType, 15> kPackTypes;
extern const std::array<VkDescriptorType, 13> kTemporalTypes;
extern const std::array<VkDescriptorType, 7> kFilterTypes;
extern const std::array<VkDescriptorType, 5> kOutputTypes;
extern const std::array<VkDescriptorType, 8> kUpsampleTypes;

// Whether the device can run the pass; `reason` tells why not and is cleared on success.
bool DiffuseGiPassSupported(VkPhysicalDevice physicalDevice, std::string& reason);

using PassSpirv = std::array<std::vector<std::uint32_t>, kPassKernelCount>;

// The Vulkan objects every pass instance shares: six set and pipeline layouts and the nine
// pipelines. Owns every handle it holds.
class DiffuseGiKernels {
public:
    using Compile = std::function<std::vector<std::uint32_t>(const PassKernelSource&)>;

    DiffuseGiKernels() = default;
    DiffuseGiKernels(const DiffuseGiKernels&) = delete;
    DiffuseGiKernels& operator=(const DiffuseGiKernels&) = delete;
    ~DiffuseGiKernels() { Destroy(); }

    // SPIR-V of the nine kernels, indexed by PassKernel; nine empty vectors with `error` set on the
    // first failure. Never throws.
    static PassSpirv Resolve(const Compile& compile, std::string& error);
    static PassSpirv Resolve(CachedPassShaderCompiler& compiler, std::string& error);

    // Builds every object; on failure nothing is left behind and `reason` tells why.
    bool Create(const PassDevice& device, const PassSpirv& spirv);
    void Destroy();

    // The set and pipeline layout a kernel uses.
    static std::uint32_t KernelLayout(PassKernel kernel);

    VkDevice device = VK_NULL_HANDLE;  // not owned
    std::array<VkDescriptorSetLayout, kPassLayoutCount> setLayouts{};
    std::array<VkPipelineLayout, kPassLayoutCount> pipelineLayouts{};
    std::array<VkPipeline, kPassKernelCount> pipelines{};
    bool ready = false;
    std::string reason = "not created";
    double createMilliseconds = 0.0;
    std::array<double, kPassKernelCount> kernelMilliseconds{};
};

}  // namespace Fast::Renderer::DiffuseGi
