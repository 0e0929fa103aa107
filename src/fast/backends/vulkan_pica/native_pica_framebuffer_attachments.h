#pragma once

#include <vulkan/vulkan_core.h>

#include <vector>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"

namespace Fast::Renderer3ds {

// The views of a target's framebuffer in the order of the native render passes: colour, the six base
// guides unless `plain`, depth; multisampled targets list their multisampled set first and the
// single-sample set after it as the resolve targets. The diffuse albedo guide is never among them.
std::vector<VkImageView> NativePicaFramebufferAttachments(const NativePicaRenderTarget& target, bool plain,
                                                          bool multisampled);

}  // namespace Fast::Renderer3ds
