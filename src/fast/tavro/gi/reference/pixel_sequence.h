#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_settings.h"

namespace Fast::Renderer::DiffuseGi {

// Rotation of pixel (x, y)'s section angles in units of one section step: the settings' rotation unless
// the ordered sequence (mode 1) is on. Blue-noise values (mode 2) are applied by the pixel gather.
double PixelRotation(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);
float PixelRotationF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);
// Radial jitter of pixel (x, y): the settings' value unless the ordered sequence and per-pixel jitter are on.
double PixelRadialJitter(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);
float PixelRadialJitterF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);

}  // namespace Fast::Renderer::DiffuseGi
