/*
 * Frees the pixels only when no file buffer holds them.
 */
#include "fast/texture/Texture.h"

namespace Fast {

Texture::~Texture() {
    if (ImageData != nullptr && !Buffer) delete[] ImageData;
}

}  // namespace Fast
