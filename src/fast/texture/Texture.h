#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/resource/Resource.h"

namespace Fast {

// A renderer texture whose pixels stay inside the file buffer it keeps, without a copy. Its users
// decide what the type, flags and byte scales mean.
class Texture final : public Vorn::Resource<unsigned char> {
public:
    using Resource::Resource;
    ~Texture() override;

    unsigned char* GetPointer() override { return ImageData; }
    std::size_t GetPointerSize() override { return ImageDataSize; }

    std::uint32_t Type = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint32_t Flags = 0;
    float HByteScale = 1.0f;
    float VByteScale = 1.0f;
    std::uint32_t ImageDataSize = 0;
    // Points into Buffer when that is set; otherwise owned as an array.
    unsigned char* ImageData = nullptr;
    std::shared_ptr<std::vector<char>> Buffer;
};

}  // namespace Fast
