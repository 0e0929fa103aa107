/*
 * Owns the decoder's pixel block: the destructor returns it through stbi_image_free, so nothing
 * else may free ImageData.
 */
#include "vorn/resource/type/GuiTexture.h"

#include <stb/stb_image.h>

#include "vorn/resource/ResourceInitData.h"

namespace Vorn {

GuiTexture::GuiTexture() : Resource(nullptr) {}

GuiTexture::GuiTexture(std::shared_ptr<ResourceInitData> initData) : Resource(std::move(initData)) {}

GuiTexture::~GuiTexture() {
    if (ImageData != nullptr) stbi_image_free(ImageData);
}

}  // namespace Vorn
