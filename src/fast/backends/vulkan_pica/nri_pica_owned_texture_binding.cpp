/*
 * Holds at most one bound texture source and keeps a reason text for when there is none. Binding
 * first drops the previous source, so a failed attempt leaves nothing bound.
 */
#include "fast/backends/vulkan_pica/nri_pica_owned_texture_binding.h"

#include <utility>

namespace Fast::Tavro {

NriPicaOwnedTextureBinding::NriPicaOwnedTextureBinding(const char* notInitialized)
    : notInitialized_(notInitialized), reason_(notInitialized) {}

NriPicaOwnedTextureBinding::~NriPicaOwnedTextureBinding() = default;

bool NriPicaOwnedTextureBinding::Bind(NriInteropContext& context, const std::string& refusal) {
    auto source = MakeNriPicaOwnedTextureSource(context);
    const bool ok = Bind(*source, refusal);
    if (ok) {
        // Kept only after the inner Bind, which resets contextSource_; moving the pointer leaves
        // the object where source_ points.
        contextSource_ = std::move(source);
    }
    return ok;
}

bool NriPicaOwnedTextureBinding::Bind(NriPicaOwnedTextureSource& source, const std::string& refusal) {
    contextSource_.reset();
    source_ = nullptr;
    reason_ = notInitialized_;
    if (!refusal.empty()) {
        reason_ = refusal;
        return false;
    }
    if (!source.Available()) {
        reason_ = source.UnavailableReason();
        return false;
    }
    source_ = &source;
    reason_.clear();
    return true;
}

void NriPicaOwnedTextureBinding::Shutdown() {
    source_ = nullptr;
    contextSource_.reset();
    reason_ = notInitialized_;
}

bool NriPicaOwnedTextureBinding::Available() const {
    // Asks the source again, as it may have become unavailable since it was bound.
    return source_ != nullptr && reason_.empty() && source_->Available();
}

}  // namespace Fast::Tavro
