#pragma once

#include <cstdint>

namespace Fast::Renderer {

// The 64-bit word whose bytes, most significant first, are the eight letters: the namespace of the
// identities one layer hands to another ("TAVRORES" for the title's effect resources).
constexpr std::uint64_t ExtensionNamespaceWord(const char (&letters)[9]) {
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k) {
        word = (word << 8) | static_cast<unsigned char>(letters[k]);
    }
    return word;
}

// A resource as the portable layer sees it: an opaque tuple, valid when no field is zero.
struct ExtensionResourceIdentity {
    std::uint64_t space = 0;
    std::uint64_t value = 0;
    std::uint32_t version = 0;

    bool Valid() const { return space != 0 && value != 0 && version != 0; }
    bool operator==(const ExtensionResourceIdentity&) const = default;
};

// The hash every map keyed by an identity uses.
struct ExtensionResourceIdentityHash {
    std::uint64_t operator()(const ExtensionResourceIdentity& identity) const;
};

}  // namespace Fast::Renderer
