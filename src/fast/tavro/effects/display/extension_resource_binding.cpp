/*
 * Answers questions about a caller-owned span of bindings by scanning it from front to back.
 * Bound() decides which entries count, and the table's Valid, Find, BoundCount and ValidateReads
 * all rest on it, so a change there shifts every result. Nothing is cached, so each call sees the
 * span as it is at that moment.
 */
#include "fast/tavro/effects/display/extension_resource_binding.h"

namespace Fast::Renderer {

bool ExtensionResourceBinding::Bound() const {
    if (!identity.Valid() || object_space == 0 || object == 0 || object_version == 0) {
        return false;
    }
    if (kind == 1) {
        return width != 0 && height != 0 && format != 0;
    }
    return kind == 2 && width == 0 && height == 0 && format == 0 && !is_image;
}

bool ExtensionResourceBindingTableView::Valid() const {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const auto& binding = bindings_[i];
        // Kind 0 marks a free entry, skipped whatever its other fields hold. Any other kind has to
        // pass Bound, so a kind of 3 makes the table invalid.
        if (binding.kind == 0) {
            continue;
        }
        if (!binding.Bound()) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (bindings_[j].Bound() && bindings_[j].identity == binding.identity) {
                return false;
            }
        }
    }
    return true;
}

const ExtensionResourceBinding* ExtensionResourceBindingTableView::Find(
    const ExtensionResourceIdentity& identity) const {
    if (!identity.Valid()) {
        return nullptr;
    }
    for (const auto& binding : bindings_) {
        if (binding.identity == identity && binding.Bound()) {
            return &binding;
        }
    }
    return nullptr;
}

std::uint64_t ExtensionResourceBindingTableView::BoundCount() const {
    std::uint64_t count = 0;
    for (const auto& binding : bindings_) {
        count += binding.Bound() ? 1 : 0;
    }
    return count;
}

ExtensionResourceReadValidation ExtensionResourceBindingTableView::ValidateReads(
    std::span<const ExtensionResourceUse> uses) const {
    ExtensionResourceReadValidation validation;
    for (const auto& use : uses) {
        if (!ExtensionAccessReads(use.access)) {
            continue;
        }
        // Counts uses, not identities: two reads of one unbound identity give declared 2 and
        // missing 2.
        ++validation.declared;
        if (Find(use.identity) != nullptr) {
            ++validation.resolved;
        } else {
            ++validation.missing;
        }
    }
    return validation;
}

}  // namespace Fast::Renderer
