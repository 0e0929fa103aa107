#pragma once

#include <memory>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_owned_texture_source.h"
#include "fast/backends/vulkan_pica/nri_pica_render_target_images.h"

namespace Fast::Tavro {

// Creates whole native render-target image sets through the NRI layer, or nothing; callers fall back
// to plain Vulkan images whenever it is unavailable or a creation fails. Never throws.
class NriPicaRenderTargetOwner {
public:
    NriPicaRenderTargetOwner();
    ~NriPicaRenderTargetOwner();
    NriPicaRenderTargetOwner(const NriPicaRenderTargetOwner&) = delete;
    NriPicaRenderTargetOwner& operator=(const NriPicaRenderTargetOwner&) = delete;

    bool Initialize(NriInteropContext& context);
    bool Initialize(NriPicaOwnedTextureSource& source);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

    bool Create(const NriPicaRenderTargetDesc& desc, NriPicaRenderTargetImages& out);
    void Destroy(const NriPicaRenderTargetImages& images);

private:
    std::unique_ptr<NriPicaOwnedTextureSource> contextSource_;
    NriPicaOwnedTextureSource* source_ = nullptr;
    std::string reason_;
};

}  // namespace Fast::Tavro
