/*
 * Folds an identity's three fields into one 64-bit hash for map lookups, with shifts that make the
 * result depend on field order.
 */
#include "fast/tavro/effects/portable/extension_resource_identity.h"

namespace Fast::Renderer {

std::uint64_t ExtensionResourceIdentityHash::operator()(const ExtensionResourceIdentity& identity) const {
    constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
    std::uint64_t h = identity.space;
    h ^= identity.value + kGoldenRatio + (h << 6) + (h >> 2);
    h ^= std::uint64_t{identity.version} + kGoldenRatio + (h << 6) + (h >> 2);
    return h;
}

}  // namespace Fast::Renderer
