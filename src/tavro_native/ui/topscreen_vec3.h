#pragma once

namespace TavroNativeGame {

// One guest vertex; a guest quad is four of them, 48 bytes of little-endian floats.
struct TopScreenVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(TopScreenVec3) == 12);
static_assert(sizeof(TopScreenVec3[4]) == 48);

}  // namespace TavroNativeGame
