#pragma once

#include <cstdint>
#include <span>

// What the renderer publishes about a frame's scene for extension passes, as typed, versioned entries,
// and the matcher that checks a pass's needs against them. Values and views only; render thread.
namespace Fast::Renderer {

// Either word 0 makes the identity invalid.
struct ExtensionSceneCapabilityIdentity {
    std::uint64_t space = 0;
    std::uint64_t value = 0;

    bool Valid() const { return space != 0 && value != 0; }
    bool operator==(const ExtensionSceneCapabilityIdentity&) const = default;
};

// One table entry: empty when every field is zero, published when every field is non-zero, malformed
// otherwise.
struct ExtensionSceneCapabilityPublication {
    ExtensionSceneCapabilityIdentity capability;
    std::uint64_t producer_space = 0;
    std::uint64_t producer_value = 0;
    std::uint32_t producer_version = 0;
    const void* data = nullptr;
    std::uint32_t schema_version = 0;
    std::uint64_t generation = 0;
    std::uint64_t frame_id = 0;

    bool Empty() const;
    bool Published() const;
};

struct ExtensionSceneCapabilityRequirement {
    ExtensionSceneCapabilityIdentity capability;
    std::uint32_t minimum_version = 0;
    std::uint32_t maximum_version = 0;

    bool Valid() const;
    bool Accepts(std::uint32_t version) const;
};

// Non-owning; the entries must outlive the view.
class ExtensionScenePublicationTableView {
public:
    ExtensionScenePublicationTableView() = default;
    ExtensionScenePublicationTableView(std::uint64_t frame_id,
                                       std::span<const ExtensionSceneCapabilityPublication> publications)
        : frame_id_(frame_id), publications_(publications) {}

    // Every entry empty, or published for this (non-zero) frame id and not repeating an earlier
    // published capability.
    bool Valid() const;
    std::uint64_t FrameId() const { return frame_id_; }
    std::size_t PublishedCount() const;
    // Null for an invalid identity or table, or when nothing publishes the capability.
    const ExtensionSceneCapabilityPublication* Find(const ExtensionSceneCapabilityIdentity& identity) const;
    std::span<const ExtensionSceneCapabilityPublication> Publications() const { return publications_; }

private:
    std::uint64_t frame_id_ = 0;
    std::span<const ExtensionSceneCapabilityPublication> publications_;
};

enum class ExtensionSceneCapabilityStatus : std::uint8_t {
    Resolved = 0,
    InvalidTable = 1,
    InvalidRequirement = 2,  // invalid, or the same capability as an earlier requirement
    MissingCapability = 3,
    VersionRejected = 4,
};

struct ExtensionSceneCapabilityResolution {
    ExtensionSceneCapabilityStatus status = ExtensionSceneCapabilityStatus::InvalidTable;
    ExtensionSceneCapabilityIdentity capability;  // of the failing requirement
    std::uint64_t requirement_count = 0;          // 0 when the table was invalid
    std::uint64_t index = 0;                      // of the failing requirement; the count on success
    std::uint32_t published_version = 0;          // VersionRejected only
};

// Checks the requirements in order and stops at the first that fails.
ExtensionSceneCapabilityResolution ResolveExtensionSceneCapabilities(
    const ExtensionScenePublicationTableView& table, std::span<const ExtensionSceneCapabilityRequirement> requirements);

}  // namespace Fast::Renderer
