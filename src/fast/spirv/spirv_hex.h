#pragma once

// The lower-case hex the shader caches write identities and hashes in.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Fast::Renderer {

inline std::string SpirvHex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace Fast::Renderer
