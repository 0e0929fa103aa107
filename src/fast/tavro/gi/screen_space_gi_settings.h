#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_pass_settings.h"
#include "fast/tavro/settings/global_illumination_settings.h"

namespace Fast::Tavro {

// The pass settings the user's screen-space settings select, shading normals on.
Renderer::DiffuseGi::PassSettings ScreenSpaceGiPassSettings(const GlobalIlluminationSettings& settings);

// Estimated memory of one provider instance for a surface of width x height: the pass buffers at the
// settings' work scale plus 8 bytes per surface pixel.
std::uint64_t ScreenSpaceGiSurfaceBytes(std::uint32_t width, std::uint32_t height,
                                        const GlobalIlluminationSettings& settings);

}  // namespace Fast::Tavro
