/*
 * Maps effect resources to portable identities and back, and tells whether an access reads or
 * writes.
 */
#include "fast/tavro/effects/graph/effect_resource.h"

namespace Fast::Tavro {

bool EffectAccessReads(EffectResourceAccess access) {
    return access == EffectResourceAccess::Read || access == EffectResourceAccess::ReadWrite;
}

bool EffectAccessWrites(EffectResourceAccess access) {
    return access == EffectResourceAccess::Write || access == EffectResourceAccess::ReadWrite;
}

Renderer::ExtensionResourceIdentity BuildTavroEffectResourceIdentity(EffectResource resource) {
    if (resource == EffectResource::None) {
        return {};
    }
    // The shift by one keeps value 0 unused: SceneFrame (0) becomes 1 and ContactShadows (38)
    // becomes 39, the two ends of the range accepted on the way back.
    return {kTavroEffectResourceSpace, std::uint64_t{static_cast<std::uint8_t>(resource)} + 1, 1};
}

std::optional<EffectResource> ResolveTavroEffectResourceIdentity(const Renderer::ExtensionResourceIdentity& identity) {
    if (identity.space != kTavroEffectResourceSpace || identity.version != 1 || identity.value < 1 ||
        identity.value > 39) {
        return std::nullopt;
    }
    return static_cast<EffectResource>(identity.value - 1);
}

}  // namespace Fast::Tavro
