/*
 * Flattens a render target's image set into a fixed array, counts the images present, and checks
 * that exactly the images called for by the sample count and guide bits exist.
 */
#include "fast/backends/vulkan_pica/nri_pica_render_target_images.h"

#include <algorithm>

namespace Fast::Tavro {

// Slots: 0 colour, 1 to 6 guides, 7 shadow storage, 8 depth, 9 multisampled colour, 10 to 15
// multisampled guides, 16 multisampled depth. Absent images keep their slot as null.
std::array<VkImage, 17> NriPicaRenderTargetImages::Handles() const {
    std::array<VkImage, 17> handles{};
    handles[0] = color;
    std::copy(guides.begin(), guides.end(), handles.begin() + 1);
    handles[7] = shadow_storage;
    handles[8] = depth;
    handles[9] = msaa_color;
    std::copy(msaa_guides.begin(), msaa_guides.end(), handles.begin() + 10);
    handles[16] = msaa_depth;
    return handles;
}

std::uint32_t CountNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images) {
    const auto handles = images.Handles();
    return static_cast<std::uint32_t>(
        std::count_if(handles.begin(), handles.end(), [](VkImage image) { return image != VK_NULL_HANDLE; }));
}

bool ValidateNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images, VkSampleCountFlagBits samples,
                                       Renderer3ds::PicaAttachmentRequirements guides) {
    // These three are required in every configuration.
    if (images.color == VK_NULL_HANDLE || images.shadow_storage == VK_NULL_HANDLE || images.depth == VK_NULL_HANDLE) {
        return false;
    }
    const bool wantGuides = guides != 0;
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
    // Checks both ways: a missing wanted image and a present unwanted one both fail. Valid sets
    // therefore hold 3 images, 9 with guides, 5 with multisampling, or 17 with both.
    const auto presentIff = [](VkImage image, bool wanted) { return (image != VK_NULL_HANDLE) == wanted; };
    for (std::size_t i = 0; i < images.guides.size(); ++i) {
        if (!presentIff(images.guides[i], wantGuides) ||
            !presentIff(images.msaa_guides[i], wantGuides && multisampled)) {
            return false;
        }
    }
    return presentIff(images.msaa_color, multisampled) && presentIff(images.msaa_depth, multisampled);
}

}  // namespace Fast::Tavro
