#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Fast::Tavro {

// One native texture the renderer has drawn with. Its identity is hash, width, height and format;
// the address is only the latest one it was seen at.
struct TextureCatalogEntry {
    std::uint64_t hash = 0;  // of the base level
    std::uint32_t address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;  // PICA texture format
    std::uint64_t observations = 0;
    std::uint64_t raziziHash = 0;  // the texture pack's name for it, 0 until associated
    bool hasRaziziHash = false;
    bool raziziHashIsNew = true;
};

struct TextureCatalogIdentity {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;

    friend bool operator==(const TextureCatalogIdentity&, const TextureCatalogIdentity&) = default;
};

// The orders a page lists the entries in; any other value orders as MostObserved.
enum class TextureCatalogSortMode : std::uint8_t {
    MostObserved = 0,
    LargestFirst = 1,
    Hash = 2,
    AssignedFirst = 3,
};

// What one catalogue viewer keeps across frames.
struct TextureCatalogSelectionState {
    TextureCatalogSortMode sortMode = TextureCatalogSortMode::MostObserved;
    std::optional<TextureCatalogIdentity> selected;
    std::vector<TextureCatalogEntry> popupEntries;  // the list as the open popup shows it
};

// A label a feature attaches to the textures it uses; a size of 0 matches any size.
struct TextureCatalogTag {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::string label;
};

// The process-wide catalogue of native textures the renderer has drawn with since start-up. The
// renderer feeds it on its draw thread; the settings pages read copies on theirs.
class TextureCatalogRuntime {
public:
    static TextureCatalogRuntime& Instance();

    TextureCatalogRuntime(const TextureCatalogRuntime&) = delete;
    TextureCatalogRuntime& operator=(const TextureCatalogRuntime&) = delete;

    void Observe(std::uint64_t hash, std::uint32_t address, std::uint16_t width, std::uint16_t height,
                 std::uint8_t format);
    // Only an entry already observed takes the pack hash; an unknown identity changes nothing.
    void AssociateMaterial(std::uint64_t hash, std::uint16_t width, std::uint16_t height, std::uint8_t format,
                           std::uint64_t raziziHash, bool raziziHashIsNew);
    // Most observed first, then by hash.
    std::vector<TextureCatalogEntry> Snapshot() const;
    void Clear();

private:
    struct IdentityHasher {
        std::size_t operator()(const TextureCatalogIdentity& identity) const noexcept;
    };

    TextureCatalogRuntime() = default;
    TextureCatalogEntry* FindLocked(const TextureCatalogIdentity& identity);

    mutable std::mutex mMutex;
    std::vector<TextureCatalogEntry> mEntries;  // insertion order
    std::unordered_map<TextureCatalogIdentity, std::size_t, IdentityHasher> mIndex;
};

TextureCatalogIdentity TextureCatalogIdentityOf(const TextureCatalogEntry& entry);
bool IsTextureCatalogEntrySelected(const TextureCatalogSelectionState& state, const TextureCatalogEntry& entry);
void SelectTextureCatalogEntry(TextureCatalogSelectionState& state, const TextureCatalogEntry& entry);
// A stable sort: ties in the mode's key fall back to observations, hash, width, height, format.
std::vector<TextureCatalogEntry> SortTextureCatalogEntries(std::vector<TextureCatalogEntry> entries,
                                                           TextureCatalogSortMode mode,
                                                           std::span<const std::uint64_t> assignedHashes);
// Keeps the selection if listed, else takes the first entry of the first listed preferred hash,
// else the first entry; an empty list clears it.
std::optional<TextureCatalogEntry> ResolveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                                  std::span<const TextureCatalogEntry> entries,
                                                                  std::span<const std::uint64_t> preferredHashes);
// Steps of either sign wrap around both ends.
std::optional<TextureCatalogEntry> MoveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                               std::span<const TextureCatalogEntry> entries,
                                                               int step);

}  // namespace Fast::Tavro
