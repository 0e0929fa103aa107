#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "fast/backends/vulkan_pica/nri_pica_owned_texture_binding.h"

namespace Fast::Tavro {

struct NriPicaTextureImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView sampled_view = VK_NULL_HANDLE;
    VkImageView storage_view = VK_NULL_HANDLE;  // null unless storage was asked for
};

// Native textures and display images made by the NRI layer; one instance per use, each with its own
// environment switch. Never throws; callers fall back to Vulkan images.
class NriPicaTextureImageOwner : public NriPicaOwnedTextureBinding {
public:
    NriPicaTextureImageOwner();
    ~NriPicaTextureImageOwner();

    bool Initialize(NriInteropContext& context, const char* environmentVariable, const char* label);
    bool Initialize(NriPicaOwnedTextureSource& source, const char* environmentVariable, const char* label);

    bool Create(std::uint32_t width, std::uint32_t height, VkFormat format, std::uint32_t mipLevels,
                NriPicaTextureImage& out, bool storage);
    void Destroy(VkImage image);
    bool Owns(VkImage image) const;
};

}  // namespace Fast::Tavro
