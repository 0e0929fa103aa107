#pragma once

#include <cstdint>
#include <span>

#include "fast/tavro/effects/portable/extension_resource_graph.h"
#include "fast/tavro/effects/portable/extension_resource_identity.h"

// The objects bound to portable resource identities in one frame, as the title-independent layer sees them.
namespace Fast::Renderer {

inline constexpr std::uint64_t kExtensionImageObjectSpace = ExtensionNamespaceWord("TAVROIMG");
inline constexpr std::uint64_t kExtensionSemanticObjectSpace = ExtensionNamespaceWord("TAVROSEM");

struct ExtensionResourceBinding {
    ExtensionResourceIdentity identity;
    std::uint8_t kind = 0;  // 0 unbound, 1 image, 2 semantic
    std::uint64_t object_space = 0;
    std::uint64_t object = 0;
    std::uint32_t object_version = 0;
    std::uint64_t generation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    bool is_image = false;

    // An image with extent and format, or a semantic value without them; identity and object complete.
    bool Bound() const;
};

struct ExtensionResourceReadValidation {
    std::uint32_t declared = 0;
    std::uint32_t resolved = 0;
    std::uint32_t missing = 0;
};

// A non-owning view over portable bindings.
class ExtensionResourceBindingTableView {
public:
    ExtensionResourceBindingTableView() = default;
    explicit ExtensionResourceBindingTableView(std::span<const ExtensionResourceBinding> bindings)
        : bindings_(bindings) {}

    // Every entry in use is bound and no identity is bound twice.
    bool Valid() const;
    // The first bound entry of the identity; null for an identity with a zero field.
    const ExtensionResourceBinding* Find(const ExtensionResourceIdentity& identity) const;
    std::uint64_t BoundCount() const;
    ExtensionResourceReadValidation ValidateReads(std::span<const ExtensionResourceUse> uses) const;

private:
    std::span<const ExtensionResourceBinding> bindings_;
};

}  // namespace Fast::Renderer
