/*
 * Collects the textures seen while drawing and provides the ordering and selection logic for pages
 * that list them. Observe appends or updates an entry under the mutex, AssociateMaterial adds the
 * pack hash to it, and Snapshot hands out a copy. The free functions touch no shared state: they
 * work on such copies and on the caller's selection state. A selection is stored as an identity
 * rather than a position or pointer, so it can be found again in a newer or differently sorted
 * list.
 */
#include "fast/tavro/settings/texture_catalog_runtime.h"

#include <algorithm>

namespace Fast::Tavro {

namespace {

// Address, observation count and pack hash are left out because they change while the texture
// stays the same.
bool SameIdentity(const TextureCatalogEntry& entry, const TextureCatalogIdentity& identity) {
    return entry.hash == identity.hash && entry.width == identity.width && entry.height == identity.height &&
           entry.format == identity.format;
}

// Comparing all four identity fields after the count leaves no tie between different textures, so
// their order does not depend on the input order.
bool BaseOrderBefore(const TextureCatalogEntry& a, const TextureCatalogEntry& b) {
    if (a.observations != b.observations) return a.observations > b.observations;
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.format < b.format;
}

// Widened before multiplying: 65535 x 65535 is 4294836225, which does not fit the int that 16-bit
// operands would be promoted to.
std::uint64_t TexelCount(const TextureCatalogEntry& entry) {
    return std::uint64_t{entry.width} * std::uint64_t{entry.height};
}

}  // namespace

std::size_t TextureCatalogRuntime::IdentityHasher::operator()(const TextureCatalogIdentity& identity) const noexcept {
    // Width takes bits 40 to 55, height 16 to 31 and format 0 to 7, so the three never overlap
    // before they are mixed into the hash. Two identities may still give the same value; the map's
    // equality test separates them.
    std::uint64_t mixed = identity.hash ^ (std::uint64_t{identity.width} << 40 | std::uint64_t{identity.height} << 16 |
                                           std::uint64_t{identity.format});
    // The shifts carry high bits into the low ones, so width differences also reach the low bits
    // that a bucket choice may depend on.
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdull;
    mixed ^= mixed >> 33;
    return static_cast<std::size_t>(mixed);
}

TextureCatalogRuntime& TextureCatalogRuntime::Instance() {
    static TextureCatalogRuntime runtime;
    return runtime;
}

// The caller must hold mMutex and drop the pointer before releasing it, since a later push_back
// can move the entries.
TextureCatalogEntry* TextureCatalogRuntime::FindLocked(const TextureCatalogIdentity& identity) {
    const auto found = mIndex.find(identity);
    return found == mIndex.end() ? nullptr : &mEntries[found->second];
}

void TextureCatalogRuntime::Observe(std::uint64_t hash, std::uint32_t address, std::uint16_t width,
                                    std::uint16_t height, std::uint8_t format) {
    const TextureCatalogIdentity identity{hash, width, height, format};
    const std::lock_guard lock(mMutex);
    // Called for every texture a draw resolves, so the entry is found through the index, not a scan.
    if (TextureCatalogEntry* entry = FindLocked(identity)) {
        entry->address = address;
        ++entry->observations;
        return;
    }
    mEntries.push_back(TextureCatalogEntry{.hash = hash,
                                           .address = address,
                                           .width = width,
                                           .height = height,
                                           .format = format,
                                           .observations = 1});
    // Positions stay valid because entries are only appended, and Clear empties both containers
    // together.
    mIndex.emplace(identity, mEntries.size() - 1);
}

void TextureCatalogRuntime::AssociateMaterial(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                              std::uint8_t format, std::uint64_t raziziHash, bool raziziHashIsNew) {
    const std::lock_guard lock(mMutex);
    TextureCatalogEntry* entry = FindLocked({hash, width, height, format});
    if (entry == nullptr) return;
    entry->raziziHash = raziziHash;
    // A separate flag lets a pack hash of 0 be told apart from no association.
    entry->hasRaziziHash = true;
    entry->raziziHashIsNew = raziziHashIsNew;
}

std::vector<TextureCatalogEntry> TextureCatalogRuntime::Snapshot() const {
    std::vector<TextureCatalogEntry> copy;
    {
        const std::lock_guard lock(mMutex);
        copy = mEntries;
    }
    // Sorted outside the lock so the draw thread never waits for a settings page's sort.
    std::sort(copy.begin(), copy.end(), [](const TextureCatalogEntry& a, const TextureCatalogEntry& b) {
        if (a.observations != b.observations) return a.observations > b.observations;
        return a.hash < b.hash;
    });
    return copy;
}

void TextureCatalogRuntime::Clear() {
    const std::lock_guard lock(mMutex);
    // Both go under one lock; an index left behind would send FindLocked past the end of the
    // emptied vector.
    mEntries.clear();
    mIndex.clear();
}

TextureCatalogIdentity TextureCatalogIdentityOf(const TextureCatalogEntry& entry) {
    return {entry.hash, entry.width, entry.height, entry.format};
}

bool IsTextureCatalogEntrySelected(const TextureCatalogSelectionState& state, const TextureCatalogEntry& entry) {
    return state.selected && SameIdentity(entry, *state.selected);
}

void SelectTextureCatalogEntry(TextureCatalogSelectionState& state, const TextureCatalogEntry& entry) {
    state.selected = TextureCatalogIdentityOf(entry);
}

std::vector<TextureCatalogEntry> SortTextureCatalogEntries(std::vector<TextureCatalogEntry> entries,
                                                           TextureCatalogSortMode mode,
                                                           std::span<const std::uint64_t> assignedHashes) {
    // A linear search, run up to twice per comparison in AssignedFirst mode, so its cost grows
    // with the number of assigned hashes.
    const auto assigned = [&](std::uint64_t hash) {
        return std::find(assignedHashes.begin(), assignedHashes.end(), hash) != assignedHashes.end();
    };
    // A mode decides only when its key differs; otherwise the switch falls out to the base order.
    // With LargestFirst, 64 x 64 and 128 x 32 both have 4096 texels, so the more observed one
    // comes first.
    std::stable_sort(entries.begin(), entries.end(), [&](const TextureCatalogEntry& a, const TextureCatalogEntry& b) {
        switch (mode) {
        case TextureCatalogSortMode::LargestFirst:
            if (TexelCount(a) != TexelCount(b)) return TexelCount(a) > TexelCount(b);
            break;
        case TextureCatalogSortMode::Hash:
            if (a.hash != b.hash) return a.hash < b.hash;
            break;
        case TextureCatalogSortMode::AssignedFirst: {
            const bool aAssigned = assigned(a.hash);
            if (aAssigned != assigned(b.hash)) return aAssigned;
            break;
        }
        default:
            break;
        }
        return BaseOrderBefore(a, b);
    });
    return entries;
}

std::optional<TextureCatalogEntry> ResolveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                                  std::span<const TextureCatalogEntry> entries,
                                                                  std::span<const std::uint64_t> preferredHashes) {
    if (entries.empty()) {
        state.selected.reset();
        return std::nullopt;
    }
    const TextureCatalogEntry* result = nullptr;
    if (state.selected) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const TextureCatalogEntry& entry) {
            return SameIdentity(entry, *state.selected);
        });
        if (found != entries.end()) result = &*found;
    }
    // Preference order outranks list order: with preferred hashes 7, 3 and entries hashed 3, 7,
    // the entry with 7 is taken. The loop does not run when the old selection was found.
    for (std::size_t i = 0; result == nullptr && i < preferredHashes.size(); ++i) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const TextureCatalogEntry& entry) {
            return entry.hash == preferredHashes[i];
        });
        if (found != entries.end()) result = &*found;
    }
    if (result == nullptr) result = &entries.front();
    // Written back on each path, so a selection that has left the list is replaced by the entry
    // returned.
    SelectTextureCatalogEntry(state, *result);
    return *result;
}

std::optional<TextureCatalogEntry> MoveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                               std::span<const TextureCatalogEntry> entries,
                                                               int step) {
    // Guarantees a non-empty list and a selection that is in it; without that the search below
    // could run past the end. A vanished selection restarts at the first entry, and the step
    // counts from there.
    if (!ResolveTextureCatalogSelection(state, entries, {})) return std::nullopt;
    const auto n = static_cast<std::int64_t>(entries.size());
    std::int64_t index = 0;
    while (!SameIdentity(entries[static_cast<std::size_t>(index)], *state.selected)) ++index;
    // The remainder keeps the sign of step, so n is added to stay non-negative. With n = 5, index
    // 1 and step -7: -7 % 5 is -2, 5 + 1 - 2 is 4, and the last entry is chosen.
    const std::int64_t moved = (n + index + std::int64_t{step} % n) % n;
    const TextureCatalogEntry& result = entries[static_cast<std::size_t>(moved)];
    SelectTextureCatalogEntry(state, result);
    return result;
}

}  // namespace Fast::Tavro
