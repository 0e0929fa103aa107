#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Fast {

namespace Tavro {
class NriInteropContext;
}  // namespace Tavro

class VulkanPicaTextureCache;
struct VulkanTextureRecord;
struct VulkanBufferAllocation;

// The texture cache's frame-boundary and lifetime calls for the files outside pica_textures/, which then
// need not see the cache's layout.
struct VulkanPicaTextureCacheCalls {
    using RetireLists = std::array<std::vector<VulkanTextureRecord>, 2>;

    static void BeginFrame(VulkanPicaTextureCache& cache, std::uint32_t slot, std::uint32_t frameCounter,
                           std::vector<VulkanTextureRecord>& retired);
    static void RetireStale(VulkanPicaTextureCache& cache, std::uint32_t frameCounter, std::uint64_t packGeneration,
                            std::uint32_t slot, RetireLists& retireLists);
    static void RetireSampling(VulkanPicaTextureCache& cache, VkImage image, std::vector<VulkanTextureRecord>& retired);
    static void InitializeUploads(VulkanPicaTextureCache& cache, Tavro::NriInteropContext& interop);
    static void ShutdownUploads(VulkanPicaTextureCache& cache);
    // A legacy texture going away: the upload pass forgets what it knew of the image.
    static void ForgetUploadedImage(VulkanPicaTextureCache& cache, VkImage image);
    static void Destroy(VulkanPicaTextureCache& cache, RetireLists& retireLists,
                        const std::function<void(VulkanTextureRecord&)>& destroyTexture,
                        const std::function<void(VulkanBufferAllocation&)>& destroyBuffer);
};

}  // namespace Fast
