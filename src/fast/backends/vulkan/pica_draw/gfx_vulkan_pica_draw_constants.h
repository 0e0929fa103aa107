#pragma once

// Values the draw files of the backend agree on. Private to them.

#include <cstddef>
#include <cstdint>

namespace Fast {

// The odd 64-bit constant the draw hashes mix their inputs with.
inline constexpr std::uint64_t kPicaDrawGoldenRatio = 0x9E3779B97F4A7C15ull;
// Bytes of the vertex uniform block in front of the float registers.
inline constexpr std::size_t kPicaVertexUniformHeaderBytes = 80;
// The scene-surface domain the draws publish under.
inline constexpr std::uint8_t kPicaDrawSceneDomain = 1;

}  // namespace Fast
