#pragma once

// What the grass compute passes share around their device: the idle wait before a buffer in use is
// replaced, the growable buffers, one compute pipeline per program, the storage-buffer descriptor
// writes, and the start-up and recording guards that turn a thrown failure into the pass's reason.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "fast/tavro/grass/grass_gpu_buffer.h"

namespace Fast::Tavro {

struct GrassGpuPassDevice {
    // `owner` names the pass in buffer failures, as in "grass selection".
    explicit GrassGpuPassDevice(const char* owner) : bufferOwner(owner) {}

    const char* bufferOwner;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::function<void()> idleWait;  // empty: the whole device
    std::string reason;

    void WaitIdle();
    void Destroy(GrassGpuBuffer& buffer) { DestroyGrassGpuBuffer(device, buffer); }

    // True when a new buffer was made; a smaller one is replaced, after a wait when `waitIdle`
    // (`waited` tells whether that wait happened).
    bool EnsureBuffer(GrassGpuBuffer& buffer, std::uint64_t size, VkBufferUsageFlags usage,
                      VkMemoryPropertyFlags properties, bool waitIdle, bool* waited = nullptr);
};

// Makes the compute pipeline of `spirv` on `layout`; throws a std::runtime_error with `shaderFailure`
// when the words are empty or the module is refused, and with `pipelineFailure` when the pipeline is.
VkPipeline CreateGrassComputePipeline(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                                      const std::vector<std::uint32_t>& spirv, const char* shaderFailure,
                                      const char* pipelineFailure);

inline constexpr std::size_t kGrassStorageBindingLimit = 16;

// Points binding b of `set` at infos[b], all storage buffers (at most kGrassStorageBindingLimit).
void WriteGrassStorageDescriptors(VkDevice device, VkDescriptorSet set, std::span<const VkDescriptorBufferInfo> infos);

// The start-up every grass compute pass runs: tear down what was there, take the device, build; a
// thrown failure tears down again and becomes the reason. `Impl` has Shutdown() and Initialize(args...).
template <typename Impl, typename... Args>
bool StartGrassGpuPass(Impl& impl, VkPhysicalDevice physical, VkDevice device, Args&&... args) {
    impl.Shutdown();
    impl.physical = physical;
    impl.device = device;
    try {
        impl.Initialize(std::forward<Args>(args)...);
    } catch (const std::exception& error) {
        const std::string message = error.what();
        impl.Shutdown();
        impl.reason = message;
        return false;
    }
    impl.reason.clear();
    return true;
}

// Runs one recording step; a thrown failure becomes the reason and leaves `result` empty.
template <typename Result, typename Step>
bool RecordGrassGpuStep(std::string& reason, Result& result, Step&& step) {
    try {
        return step();
    } catch (const std::exception& error) {
        reason = error.what();
        result = {};
        return false;
    }
}

}  // namespace Fast::Tavro
