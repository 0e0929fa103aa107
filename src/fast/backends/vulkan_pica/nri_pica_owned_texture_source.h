#pragma once

#include <vulkan/vulkan_core.h>

#include <memory>
#include <string>

#include "fast/tavro/interop/nri_interop_types.h"

namespace Fast::Tavro {

class NriInteropContext;

// What the PICA image owners need of the interop context; tests stand in their own.
class NriPicaOwnedTextureSource {
public:
    virtual ~NriPicaOwnedTextureSource() = default;
    virtual bool Available() const = 0;
    virtual const std::string& UnavailableReason() const = 0;
    virtual bool CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& out) = 0;
    virtual void DestroyOwnedTexture(VkImage image) = 0;
    virtual bool OwnsTexture(VkImage image) const = 0;
};

std::unique_ptr<NriPicaOwnedTextureSource> MakeNriPicaOwnedTextureSource(NriInteropContext& context);

}  // namespace Fast::Tavro
