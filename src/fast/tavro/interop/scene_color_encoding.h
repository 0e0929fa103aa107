#pragma once

#include <cstdint>

namespace Fast::Tavro {

// How a colour image's values are stored; 0 stands for an image without colour.
enum class SceneColorEncoding : std::uint8_t {
    Linear = 1,
    Srgb = 2,
};

inline bool KnownSceneColorEncoding(SceneColorEncoding encoding) {
    return encoding == SceneColorEncoding::Linear || encoding == SceneColorEncoding::Srgb;
}

}  // namespace Fast::Tavro
