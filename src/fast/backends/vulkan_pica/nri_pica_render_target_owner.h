#pragma once

#include "fast/backends/vulkan_pica/nri_pica_owned_texture_binding.h"
#include "fast/backends/vulkan_pica/nri_pica_render_target_images.h"

namespace Fast::Tavro {

// Creates whole native render-target image sets through the NRI layer, or nothing; callers fall back
// to plain Vulkan images whenever it is unavailable or a creation fails. Never throws.
class NriPicaRenderTargetOwner : public NriPicaOwnedTextureBinding {
public:
    NriPicaRenderTargetOwner();
    ~NriPicaRenderTargetOwner();

    bool Initialize(NriInteropContext& context);
    bool Initialize(NriPicaOwnedTextureSource& source);

    bool Create(const NriPicaRenderTargetDesc& desc, NriPicaRenderTargetImages& out);
    void Destroy(const NriPicaRenderTargetImages& images);
};

}  // namespace Fast::Tavro
