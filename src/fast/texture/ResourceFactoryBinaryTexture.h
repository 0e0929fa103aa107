#pragma once

#include <cstdint>

#include "vorn/resource/factory/ResourceFactoryBinary.h"

namespace Fast {

inline constexpr std::uint32_t kTextureResourceType = 0x51544558;  // "QTEX"

// Type, width, height, image data size, then the pixels.
class ResourceFactoryBinaryTextureV0 final : public Vorn::ResourceFactoryBinary {
public:
    std::shared_ptr<Vorn::IResource> ReadResource(std::shared_ptr<Vorn::File> file,
                                                  std::shared_ptr<Vorn::ResourceInitData> initData) override;
};

// As V0, with flags and the two byte scales before the image data size.
class ResourceFactoryBinaryTextureV1 final : public Vorn::ResourceFactoryBinary {
public:
    std::shared_ptr<Vorn::IResource> ReadResource(std::shared_ptr<Vorn::File> file,
                                                  std::shared_ptr<Vorn::ResourceInitData> initData) override;
};

// Registers both versions as format 0 type "Texture"; false when either key was taken.
bool RegisterTextureFactories(Vorn::ResourceLoader& loader);

}  // namespace Fast
