#pragma once

#include <cstdint>

#include "vorn/resource/Resource.h"

namespace Vorn {

// A decoded 8-bit RGBA image for the GUI. The last three fields are the GUI host's record of the
// uploaded image.
class GuiTexture final : public Resource<void> {
public:
    // For images not loaded from a file; the creator fills the fields.
    GuiTexture();
    explicit GuiTexture(std::shared_ptr<ResourceInitData> initData);
    ~GuiTexture() override;

    void* GetPointer() override { return ImageData; }
    std::size_t GetPointerSize() override { return DataSize; }

    // Owned; freed with the image decoder's free function.
    std::uint8_t* ImageData = nullptr;
    std::uint64_t DataSize = 0;
    std::uint32_t RendererTextureId = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

}  // namespace Vorn
