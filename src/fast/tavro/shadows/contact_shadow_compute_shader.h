#pragma once

// The contact-shadow compute program: 64-thread groups, each marching 64 screen-space rays toward the
// shadow light through the camera-space depth image (reversed: near 1, far 0) and writing an 8-bit
// visibility image. The ray length is fixed per program so its loops unroll.

#include <cstdint>
#include <string>

namespace Fast::Tavro {

// Reads per ray (READ_COUNT): 2 for variant 0, 3 for 1, 4 for 2 and above.
std::uint32_t ContactShadowReadCount(std::uint32_t variant);

// "#version 450\n#define READ_COUNT n\n" and the fixed body: set 0 binding 0 the depth texture,
// 1 the r8 storage image, 2 the depth sampler; the 48-byte push-constant block Params.
std::string ContactShadowComputeShader(std::uint32_t variant);

}  // namespace Fast::Tavro
