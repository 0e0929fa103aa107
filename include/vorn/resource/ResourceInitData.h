#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vorn/utils/Stream.h"

namespace Vorn {

class Archive;

// The description of the resource a file holds, shared by the loader, the factory and the resource.
struct ResourceInitData {
    std::shared_ptr<Archive> Parent;  // archive of origin; null when the loader made the record
    // The resource path; the data file's path when a companion file redirects it.
    std::string Path;
    Endianness ByteOrder = Endianness::LittleEndian;  // of the binary body
    std::uint32_t Type = 0;                           // four ASCII characters, first in the top byte
    std::int32_t ResourceVersion = 0;
    std::uint64_t Id = 0;
    bool IsCustom = false;
    std::uint32_t Format = 0;  // 0 binary, 1 XML
};

}  // namespace Vorn
