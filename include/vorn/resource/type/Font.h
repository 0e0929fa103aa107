#pragma once

#include <cstdint>

#include "vorn/resource/Resource.h"

namespace Vorn {

// Font file bytes, handed as they are to the GUI's font atlas.
class Font final : public Resource<void> {
public:
    // An empty font: no init data, no bytes.
    Font() : Resource(nullptr) {}
    using Resource::Resource;
    ~Font() override { delete[] Data; }

    void* GetPointer() override { return Data; }
    std::size_t GetPointerSize() override { return DataSize; }

    char* Data = nullptr;
    std::uint64_t DataSize = 0;
};

}  // namespace Vorn
