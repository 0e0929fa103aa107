/*
 * Decodes an image file into pixels for a GuiTexture, which owns the decoder's block from then on
 * and frees it in its destructor.
 */
#include "vorn/resource/factory/ResourceFactoryBinaryGuiTextureV0.h"

#include <climits>

#include <spdlog/spdlog.h>
#include <stb/stb_image.h>

#include "vorn/resource/File.h"
#include "vorn/resource/type/GuiTexture.h"

namespace Vorn {

std::shared_ptr<IResource> ResourceFactoryBinaryGuiTextureV0::ReadResource(
    std::shared_ptr<File> file, std::shared_ptr<ResourceInitData> initData) {
    // The reader serves only as a check here; decoding works on the buffer itself.
    if (!BinaryBodyReader(*this, file, initData)) return nullptr;
    const std::vector<char>& encoded = *file->Buffer;
    if (encoded.size() > static_cast<std::size_t>(INT_MAX)) {
        SPDLOG_ERROR("Error loading imgui texture {}", "image file too large");
        return nullptr;
    }
    auto texture = std::make_shared<GuiTexture>(initData);
    // The decoder reads the whole file, whatever header the loader found in front.
    texture->ImageData = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(encoded.data()),
                                               static_cast<int>(encoded.size()), &texture->Width, &texture->Height,
                                               nullptr, 4);
    if (texture->ImageData == nullptr) {
        SPDLOG_ERROR("Error loading imgui texture {}", stbi_failure_reason());
        return nullptr;
    }
    // This is the encoded length, not that of the pixels: a 2 by 2 image takes 2 * 2 * 4 = 16
    // bytes in ImageData.
    texture->DataSize = encoded.size();
    return texture;
}

}  // namespace Vorn
