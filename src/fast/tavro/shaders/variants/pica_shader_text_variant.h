#pragma once

// The result of the vertex rewrites and of the rigid motion fragment variant.

#include <cstdint>
#include <string>

namespace Fast::Tavro {

struct PicaShaderTextVariant {
    std::string source;  // empty when nothing was built
    std::uint64_t key = 0;
    std::uint8_t built = 0;
    std::uint8_t from_view = 0;  // the program view's layout and previous texts were used
    std::uint8_t temporal = 0;   // previous-frame evaluation, jitter and clip outputs added
    std::uint8_t surface = 0;    // the vertex surface shader added
};

}  // namespace Fast::Tavro
