#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_settings.h"

namespace Fast::Renderer::DiffuseGi {

inline constexpr std::uint32_t kMaxRotationCycle = 64;
inline constexpr std::uint32_t kMaxHierarchyLevels = 8;
inline constexpr std::uint32_t kMaxShOrder = 2;

// Position of (x, y) in the ordered tile of 2^bits texels per side.
std::uint32_t TileOrder(std::uint32_t x, std::uint32_t y, std::uint32_t bits);
// Cycle (0 as 1, above 64 as 64) times the tile area (tile log2 above 3 as 3).
std::uint32_t StratumCount(const RotationSequence& sequence);
std::uint32_t FrameShift(const RotationSequence& sequence);
std::uint32_t FrameFlip(const RotationSequence& sequence);
std::uint32_t StratumIndex(const RotationSequence& sequence, std::uint32_t x, std::uint32_t y);
// The integer nearest n / golden ratio that is coprime with n: consecutive strata spread evenly.
std::uint32_t LatticeMultiplier(std::uint32_t n);
float StratumScaleF32(const RotationSequence& sequence);

}  // namespace Fast::Renderer::DiffuseGi
