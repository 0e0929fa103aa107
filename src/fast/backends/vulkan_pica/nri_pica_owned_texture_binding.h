#pragma once

#include <memory>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_owned_texture_source.h"

namespace Fast::Tavro {

// The texture source an NRI image owner creates through, and the reason it is unavailable when it is:
// the life cycle the render-target and texture owners share.
class NriPicaOwnedTextureBinding {
public:
    NriPicaOwnedTextureBinding(const NriPicaOwnedTextureBinding&) = delete;
    NriPicaOwnedTextureBinding& operator=(const NriPicaOwnedTextureBinding&) = delete;

    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

protected:
    explicit NriPicaOwnedTextureBinding(const char* notInitialized);
    ~NriPicaOwnedTextureBinding();

    // Binds the source unless the owner's policy refuses (a non-empty refusal is the reason) or the
    // source is unavailable; on failure nothing is bound.
    bool Bind(NriPicaOwnedTextureSource& source, const std::string& refusal);
    // The same through a source of the context's, kept while bound.
    bool Bind(NriInteropContext& context, const std::string& refusal);

    NriPicaOwnedTextureSource* source_ = nullptr;

private:
    const char* notInitialized_;
    std::unique_ptr<NriPicaOwnedTextureSource> contextSource_;
    std::string reason_;
};

}  // namespace Fast::Tavro
