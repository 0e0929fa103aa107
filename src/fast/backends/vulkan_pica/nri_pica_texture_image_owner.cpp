/*
 * Creates sampled 2D images, optionally with storage use, through the texture source bound in the
 * base class. Both Initialize overloads first reduce the environment settings to a refusal text
 * and pass it to Bind; Create, Destroy and Owns then work through `source_`. The caller keeps the
 * returned handles and gives the image back to Destroy.
 */
#include "fast/backends/vulkan_pica/nri_pica_texture_image_owner.h"

#include <string>

#include "fast/backends/vulkan_pica/environment_switch.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kTextureImageNotInitialized = "NRI PICA texture image ownership is not initialized";

// An empty result means no objection. A missing variable name is itself a refusal: label "X" with
// a null name gives "X environment policy is invalid".
std::string Refusal(const char* environmentVariable, const char* label) {
    const std::string name = label != nullptr ? label : "NRI PICA image ownership";
    if (environmentVariable == nullptr || environmentVariable[0] == '\0') {
        return name + " environment policy is invalid";
    }
    if (Renderer3ds::DisabledByEnvironment(environmentVariable)) {
        return name + " disabled by environment";
    }
    return {};
}

}  // namespace

NriPicaTextureImageOwner::NriPicaTextureImageOwner() : NriPicaOwnedTextureBinding(kTextureImageNotInitialized) {}
NriPicaTextureImageOwner::~NriPicaTextureImageOwner() = default;

bool NriPicaTextureImageOwner::Initialize(NriInteropContext& context, const char* environmentVariable,
                                          const char* label) {
    return Bind(context, Refusal(environmentVariable, label));
}

bool NriPicaTextureImageOwner::Initialize(NriPicaOwnedTextureSource& source, const char* environmentVariable,
                                          const char* label) {
    return Bind(source, Refusal(environmentVariable, label));
}

bool NriPicaTextureImageOwner::Create(std::uint32_t width, std::uint32_t height, VkFormat format,
                                      std::uint32_t mipLevels, NriPicaTextureImage& out, bool storage) {
    // Cleared before any check, so a failed call never leaves earlier handles in `out`.
    out = {};
    if (!Available() || format == VK_FORMAT_UNDEFINED || mipLevels == 0 || width == 0 || height == 0) {
        return false;
    }
    NriOwnedTexture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = static_cast<std::uint32_t>(format);
    desc.usage = static_cast<std::uint32_t>(VK_IMAGE_USAGE_SAMPLED_BIT) |
                 (storage ? static_cast<std::uint32_t>(VK_IMAGE_USAGE_STORAGE_BIT) : 0u);
    desc.mipCount = mipLevels;
    NriOwnedTexture2D texture;
    if (!source_->CreateOwnedTexture2D(desc, texture)) {
        return false;
    }
    if (texture.image == nullptr) {
        return false;
    }
    // An image without the views asked for is useless to the caller, so it is returned to the
    // source here; nobody else would know its handle.
    if (texture.sampledView == nullptr || (storage && texture.storageView == nullptr)) {
        source_->DestroyOwnedTexture(texture.image);
        return false;
    }
    // Without `storage` the storage view stays null even if the source supplied one.
    out = {texture.image, texture.sampledView, storage ? texture.storageView : VK_NULL_HANDLE};
    return true;
}

void NriPicaTextureImageOwner::Destroy(VkImage image) {
    // Availability is not checked, so images can still be released while a source is bound.
    if (source_ != nullptr && image != VK_NULL_HANDLE) {
        source_->DestroyOwnedTexture(image);
    }
}

bool NriPicaTextureImageOwner::Owns(VkImage image) const {
    return source_ != nullptr && image != VK_NULL_HANDLE && source_->OwnsTexture(image);
}

}  // namespace Fast::Tavro
