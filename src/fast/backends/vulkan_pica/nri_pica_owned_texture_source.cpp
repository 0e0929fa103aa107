/*
 * Wraps an interop context as a texture source by passing each call straight to it, so the reason
 * text, the textures and their ownership checks stay the context's own.
 */
#include "fast/backends/vulkan_pica/nri_pica_owned_texture_source.h"

#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

class InteropTextureSource final : public NriPicaOwnedTextureSource {
public:
    explicit InteropTextureSource(NriInteropContext& context) : context_(context) {}
    bool Available() const override { return context_.Available(); }
    const std::string& UnavailableReason() const override { return context_.UnavailableReason(); }
    bool CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& out) override {
        return context_.CreateOwnedTexture2D(desc, out);
    }
    void DestroyOwnedTexture(VkImage image) override { context_.DestroyOwnedTexture(image); }
    bool OwnsTexture(VkImage image) const override { return context_.OwnsTexture(image); }

private:
    // Borrowed, not owned: the context must outlive this source, and so must not be destroyed
    // while a binding still uses it.
    NriInteropContext& context_;
};

}  // namespace

std::unique_ptr<NriPicaOwnedTextureSource> MakeNriPicaOwnedTextureSource(NriInteropContext& context) {
    return std::make_unique<InteropTextureSource>(context);
}

}  // namespace Fast::Tavro
