#pragma once

#include <cstdint>

struct VkImage_T;

namespace Fast::Tavro {

// A pass's resource tracker knows an image by its handle.
inline std::uint64_t ImageStateKey(VkImage_T* image) { return reinterpret_cast<std::uint64_t>(image); }

}  // namespace Fast::Tavro
