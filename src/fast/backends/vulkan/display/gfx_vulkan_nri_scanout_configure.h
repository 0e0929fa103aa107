#pragma once

// Readies the NRI scanout's swap-chain pipelines. Renderer start calls it once the swap chain's
// format is known, so the first presentation finds them built; every presentation calls it again,
// which builds only for a format the pass was not configured for. Private to the backend.

#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"

namespace Fast {

// Nothing for an unknown format or an unavailable pass; a failure is logged and leaves the plain
// scanout in charge.
void ConfigureNriPicaScanout(Tavro::NriPicaScanoutPass& pass, VkFormat swapchainFormat);

}  // namespace Fast
