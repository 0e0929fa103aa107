/*
 * Exposes a JSON tree through the untyped resource interface.
 */
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "vorn/resource/Resource.h"

namespace Vorn {

// A parsed JSON document.
class Json final : public Resource<void> {
public:
    using Resource::Resource;

    // Callers must cast this to nlohmann::json*; it does not point at text.
    void* GetPointer() override { return &Data; }
    std::size_t GetPointerSize() override { return DataSize; }

    nlohmann::json Data;
    std::uint64_t DataSize = 0;
};

}  // namespace Vorn
