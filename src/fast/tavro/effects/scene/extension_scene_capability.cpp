/*
 * Checks a frame's table of published scene capabilities and matches a list of requirements
 * against it. An entry must be wholly empty or wholly filled, and one malformed, stale or
 * duplicate entry invalidates the entire table. Lookups and counts therefore validate the table
 * first, and the resolver reports the first requirement that fails along with its position.
 */
#include "fast/tavro/effects/scene/extension_scene_capability.h"

namespace Fast::Renderer {

// Not the opposite of Published: a partly filled entry answers false to both, which is how the
// table detects it.
bool ExtensionSceneCapabilityPublication::Empty() const {
    return capability.space == 0 && capability.value == 0 && producer_space == 0 && producer_value == 0 &&
           producer_version == 0 && data == nullptr && schema_version == 0 && generation == 0 && frame_id == 0;
}

bool ExtensionSceneCapabilityPublication::Published() const {
    return capability.space != 0 && capability.value != 0 && producer_space != 0 && producer_value != 0 &&
           producer_version != 0 && data != nullptr && schema_version != 0 && generation != 0 && frame_id != 0;
}

bool ExtensionSceneCapabilityRequirement::Valid() const {
    return capability.Valid() && minimum_version != 0 && maximum_version >= minimum_version;
}

// Both bounds are inclusive, so 2..4 accepts 2 and 4 but not 5. An inverted range accepts nothing.
bool ExtensionSceneCapabilityRequirement::Accepts(std::uint32_t version) const {
    return capability.Valid() && minimum_version >= 1 && minimum_version <= version && version <= maximum_version;
}

bool ExtensionScenePublicationTableView::Valid() const {
    for (std::size_t i = 0; i < publications_.size(); ++i) {
        const ExtensionSceneCapabilityPublication& entry = publications_[i];
        // Empty slots are skipped before the frame check, so a table of empty entries is valid
        // even with frame id 0.
        if (entry.Empty()) continue;
        if (!entry.Published() || frame_id_ == 0 || entry.frame_id != frame_id_) return false;
        // Compares with earlier entries only, which still covers each pair once. It makes
        // validation quadratic in the table size.
        for (std::size_t j = 0; j < i; ++j) {
            if (publications_[j].Published() && publications_[j].capability == entry.capability) return false;
        }
    }
    return true;
}

std::size_t ExtensionScenePublicationTableView::PublishedCount() const {
    // An invalid table counts as 0, the same answer as an empty one; use Valid to tell them apart.
    if (!Valid()) return 0;
    std::size_t count = 0;
    for (const auto& entry : publications_) count += entry.Published() ? 1 : 0;
    return count;
}

const ExtensionSceneCapabilityPublication* ExtensionScenePublicationTableView::Find(
    const ExtensionSceneCapabilityIdentity& identity) const {
    // The whole table is validated again on each lookup. Since duplicates are ruled out, the first
    // match below is the only one.
    if (!identity.Valid() || !Valid()) return nullptr;
    for (const auto& entry : publications_) {
        if (entry.Published() && entry.capability == identity) return &entry;
    }
    return nullptr;
}

ExtensionSceneCapabilityResolution ResolveExtensionSceneCapabilities(
    const ExtensionScenePublicationTableView& table,
    std::span<const ExtensionSceneCapabilityRequirement> requirements) {
    ExtensionSceneCapabilityResolution result;
    // The result's default status is already InvalidTable, with a requirement count of 0.
    if (!table.Valid()) return result;
    result.status = ExtensionSceneCapabilityStatus::Resolved;
    result.requirement_count = requirements.size();
    const auto fail = [&](ExtensionSceneCapabilityStatus status, std::size_t i) {
        result.status = status;
        result.index = i;
        result.capability = requirements[i].capability;
        return result;
    };
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const ExtensionSceneCapabilityRequirement& requirement = requirements[i];
        bool repeated = false;
        // A repeat is reported at its later position: with the same capability at 0 and 2, the
        // index is 2, provided 0 and 1 passed.
        for (std::size_t j = 0; j < i; ++j) repeated = repeated || requirements[j].capability == requirement.capability;
        if (!requirement.Valid() || repeated) return fail(ExtensionSceneCapabilityStatus::InvalidRequirement, i);
        const ExtensionSceneCapabilityPublication* entry = table.Find(requirement.capability);
        if (entry == nullptr) return fail(ExtensionSceneCapabilityStatus::MissingCapability, i);
        if (!requirement.Accepts(entry->schema_version)) {
            // Must be set before calling fail, which returns a copy of the result.
            result.published_version = entry->schema_version;
            return fail(ExtensionSceneCapabilityStatus::VersionRejected, i);
        }
    }
    // An empty requirement list also ends here, resolved with index and count both 0.
    result.index = requirements.size();
    return result;
}

}  // namespace Fast::Renderer
