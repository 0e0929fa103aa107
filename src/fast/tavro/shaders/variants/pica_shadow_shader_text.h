#pragma once

#include <cstdint>
#include <string>

namespace Fast::Tavro {

// A shadow program text and its cache key. `source` is empty unless built; `status` is per builder
// (0 built, for the caster builders).
struct PicaShadowShaderText {
    std::string source;
    std::uint64_t key = 0;
    std::uint8_t status = 0;
};

}  // namespace Fast::Tavro
