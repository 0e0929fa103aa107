/*
 * Exercises the texture catalog in three layers: the shared runtime that records observations, the
 * sort modes applied to a list of entries, and the selection that is resolved or moved within such
 * a list. The runtime tests go through a fixture because they share one process-wide catalog. The
 * sort and selection tests build their entries directly and do not touch that catalog. Throughout,
 * an entry is identified by hash, width, height and format together, so several cases repeat a
 * hash with another size to show that the hash alone is not enough.
 */
#include "fast/tavro/settings/texture_catalog_runtime.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Fast::Tavro::MoveTextureCatalogSelection;
using Fast::Tavro::ResolveTextureCatalogSelection;
using Fast::Tavro::SortTextureCatalogEntries;
using Fast::Tavro::TextureCatalogEntry;
using Fast::Tavro::TextureCatalogIdentity;
using Fast::Tavro::TextureCatalogRuntime;
using Fast::Tavro::TextureCatalogSelectionState;
using Fast::Tavro::TextureCatalogSortMode;

// Fields not named here, such as the address and the material hash, keep their defaults.
TextureCatalogEntry Entry(std::uint64_t hash, std::uint64_t observations, std::uint16_t width = 32,
                          std::uint16_t height = 32, std::uint8_t format = 0) {
    return TextureCatalogEntry{
        .hash = hash, .width = width, .height = height, .format = format, .observations = observations};
}

// Reduces a list to its order, so a failed comparison prints hashes only. Entries that share a
// hash cannot be told apart this way.
std::vector<std::uint64_t> Hashes(const std::vector<TextureCatalogEntry>& entries) {
    std::vector<std::uint64_t> hashes;
    for (const TextureCatalogEntry& entry : entries) hashes.push_back(entry.hash);
    return hashes;
}

// The catalog is a singleton, so it is emptied before each test to drop earlier entries and
// afterwards to leave none behind for other tests.
class TextureCatalogRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { catalog.Clear(); }
    void TearDown() override { catalog.Clear(); }
    TextureCatalogRuntime& catalog = TextureCatalogRuntime::Instance();
};

TEST_F(TextureCatalogRuntimeTest, IdentityIsHashSizeAndFormatNotAddress) {
    catalog.Observe(0xA, 0x1000, 64, 32, 2);
    catalog.Observe(0xA, 0x2000, 64, 32, 2);  // moved in guest memory: one entry, newer address
    catalog.Observe(0xA, 0x3000, 32, 64, 2);  // other size
    catalog.Observe(0xA, 0x4000, 64, 32, 3);  // other format
    const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
    // Four observations give three entries. 64x32 and 32x64 have the same number of texels but
    // still count as different textures.
    ASSERT_EQ(entries.size(), 3u);
    // The snapshot puts the most observed entry first, so index 0 must be the one seen twice. The
    // other two tie at one observation, so below only their counts are checked.
    EXPECT_EQ(entries[0].observations, 2u);
    EXPECT_EQ(entries[0].address, 0x2000u);
    EXPECT_EQ(entries[0].width, 64);
    EXPECT_EQ(entries[0].format, 2);
    // Until a material is associated, an entry reports no hash, the value 0, and is marked as new.
    for (const TextureCatalogEntry& entry : entries) {
        EXPECT_FALSE(entry.hasRaziziHash);
        EXPECT_TRUE(entry.raziziHashIsNew);
        EXPECT_EQ(entry.raziziHash, 0u);
    }
    EXPECT_EQ(entries[1].observations, 1u);
    EXPECT_EQ(entries[2].observations, 1u);
}

TEST_F(TextureCatalogRuntimeTest, AssociateMaterialTouchesOnlyAnObservedIdentity) {
    catalog.Observe(0xB, 0x10, 16, 16, 0);
    // Neither call may create an entry or alter the existing one, which is why the size is still 1
    // below.
    catalog.AssociateMaterial(0xB, 16, 16, 1, 0x99, false);  // format differs: not this entry
    catalog.AssociateMaterial(0xC, 16, 16, 0, 0x99, false);  // never observed
    std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].hasRaziziHash);
    EXPECT_TRUE(entries[0].raziziHashIsNew);

    // With all four identity parts matching, the hash and the flag are taken over. The observation
    // count stays at 1, since associating is not observing.
    catalog.AssociateMaterial(0xB, 16, 16, 0, 0x99, false);
    entries = catalog.Snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].hasRaziziHash);
    EXPECT_EQ(entries[0].raziziHash, 0x99u);
    EXPECT_FALSE(entries[0].raziziHashIsNew);
    EXPECT_EQ(entries[0].observations, 1u);

    catalog.Clear();
    EXPECT_TRUE(catalog.Snapshot().empty());
    catalog.Observe(0xB, 0x10, 16, 16, 0);  // after a clear the identity starts afresh
    entries = catalog.Snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].observations, 1u);
    EXPECT_FALSE(entries[0].hasRaziziHash);
}

TEST_F(TextureCatalogRuntimeTest, SnapshotListsMostObservedThenByHash) {
    const auto observe = [&](std::uint64_t hash, int times) {
        for (int i = 0; i < times; ++i) catalog.Observe(hash, 0, 8, 8, 0);
    };
    observe(9, 3);
    observe(2, 5);
    observe(1, 5);
    // Hashes 1 and 2 tie at five observations. Hash 1 leads although it was observed last, so
    // insertion order does not decide.
    EXPECT_EQ(Hashes(catalog.Snapshot()), (std::vector<std::uint64_t>{1, 2, 9}));
}

TEST(TextureCatalogSort, ModesWithTheirTieBreaks) {
    // Input order is the insertion order a snapshot could have; the mode's ties fall back to the
    // base order (observations, hash, width, height, format).
    const std::vector<TextureCatalogEntry> input = {
        Entry(5, 1, 64, 32), Entry(3, 7, 16, 16), Entry(5, 4, 8, 8), Entry(1, 1, 32, 64), Entry(4, 4, 128, 128)};
    const std::vector<std::uint64_t> assigned = {4, 1};
    // Widths are compared as well because hash 5 occurs twice: width 8 marks the entry with four
    // observations, width 64 the one with a single observation.
    struct Case {
        TextureCatalogSortMode mode;
        std::vector<std::uint64_t> assigned;
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint16_t> widths;
    };
    // For LargestFirst the texel counts are 16384 for hash 4, 2048 for hashes 1 and 5, 256 for
    // hash 3 and 64 for the small hash 5. AssignedFirst lifts 4 and 1 above hash 3 despite its
    // seven observations; with nothing assigned it matches MostObserved, as does a mode value
    // outside the enum.
    const Case cases[] = {
        {TextureCatalogSortMode::MostObserved, {}, {3, 4, 5, 1, 5}, {16, 128, 8, 32, 64}},
        // 64x32 and 32x64 have one texel count: observations tie too, so the smaller hash leads.
        {TextureCatalogSortMode::LargestFirst, {}, {4, 1, 5, 3, 5}, {128, 32, 64, 16, 8}},
        // One hash twice: the more observed first.
        {TextureCatalogSortMode::Hash, {}, {1, 3, 4, 5, 5}, {32, 16, 128, 8, 64}},
        {TextureCatalogSortMode::AssignedFirst, assigned, {4, 1, 3, 5, 5}, {128, 32, 16, 8, 64}},
        {TextureCatalogSortMode::AssignedFirst, {}, {3, 4, 5, 1, 5}, {16, 128, 8, 32, 64}},
        {static_cast<TextureCatalogSortMode>(200), assigned, {3, 4, 5, 1, 5}, {16, 128, 8, 32, 64}},
    };
    for (const Case& c : cases) {
        const std::vector<TextureCatalogEntry> sorted = SortTextureCatalogEntries(input, c.mode, c.assigned);
        EXPECT_EQ(Hashes(sorted), c.hashes) << static_cast<int>(c.mode);
        std::vector<std::uint16_t> widths;
        for (const TextureCatalogEntry& entry : sorted) widths.push_back(entry.width);
        EXPECT_EQ(widths, c.widths) << static_cast<int>(c.mode);
    }
}

TEST(TextureCatalogSort, FullyEqualEntriesKeepTheirInputOrder) {
    std::vector<TextureCatalogEntry> input = {Entry(7, 2), Entry(7, 2), Entry(7, 2)};
    // The address takes no part in the ordering, so it can mark the input position. A sort that is
    // not stable could shuffle these marks.
    for (std::size_t i = 0; i < input.size(); ++i) input[i].address = static_cast<std::uint32_t>(i);
    for (int mode = 0; mode < 4; ++mode) {
        const auto sorted = SortTextureCatalogEntries(input, static_cast<TextureCatalogSortMode>(mode), {});
        for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].address, i) << mode;
    }
}

TEST(TextureCatalogSelection, ResolveKeepsPrefersOrFallsBack) {
    // Hash 2 is listed in two sizes, so the checks can tell a match on the whole identity from a
    // match on the hash.
    const std::vector<TextureCatalogEntry> entries = {Entry(1, 9), Entry(2, 5, 16, 16), Entry(2, 4, 64, 64),
                                                      Entry(3, 1)};
    TextureCatalogSelectionState state;

    // Nothing selected, preferred [X, Y] with only Y listed: the first entry of Y, whatever its size.
    const std::uint64_t preferred[] = {42, 2};
    // Preferred hashes are tried in order: 42 is not listed, so 2 decides. The choice is also
    // written back into the state, which the following steps build on.
    auto resolved = ResolveTextureCatalogSelection(state, entries, preferred);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->hash, 2u);
    EXPECT_EQ(resolved->width, 16);
    ASSERT_TRUE(state.selected);
    EXPECT_EQ(*state.selected, (TextureCatalogIdentity{2, 16, 16, 0}));

    // A listed selection is kept even against a preferred hash.
    const std::uint64_t three[] = {3};
    resolved = ResolveTextureCatalogSelection(state, entries, three);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->hash, 2u);

    // A selection no longer listed, no preferred hashes: the first entry.
    state.selected = TextureCatalogIdentity{2, 16, 16, 5};
    resolved = ResolveTextureCatalogSelection(state, entries, {});
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->hash, 1u);
    EXPECT_TRUE(Fast::Tavro::IsTextureCatalogEntrySelected(state, entries[0]));
    EXPECT_FALSE(Fast::Tavro::IsTextureCatalogEntrySelected(state, entries[1]));

    // An empty list clears the selection.
    EXPECT_FALSE(ResolveTextureCatalogSelection(state, {}, preferred));
    EXPECT_FALSE(state.selected);
}

TEST(TextureCatalogSelection, MoveWrapsBothWays) {
    const std::vector<TextureCatalogEntry> entries = {Entry(10, 4), Entry(11, 3), Entry(12, 2), Entry(13, 1)};
    const int n = static_cast<int>(entries.size());
    struct Case {
        std::size_t from;
        int step;
        std::uint64_t expected;
    };
    // With four entries, moving from 0 by -5 must land on index 3, hash 13. In C++ -5 % 4 is -1,
    // so a plain remainder would give a negative index; the steps beyond a full round cover this.
    // Moving from 0 by 9 ends at index 1, hash 11, and step 0 stays in place.
    const Case cases[] = {
        {0, -1, 13}, {3, 1, 10}, {1, n, 11}, {2, -n, 12}, {0, -(n + 1), 13}, {2, -(n + 1), 11},
        {0, 2 * n + 1, 11}, {1, 0, 11},
    };
    for (const Case& c : cases) {
        TextureCatalogSelectionState state;
        Fast::Tavro::SelectTextureCatalogEntry(state, entries[c.from]);
        const auto moved = MoveTextureCatalogSelection(state, entries, c.step);
        ASSERT_TRUE(moved) << c.from << " " << c.step;
        EXPECT_EQ(moved->hash, c.expected) << c.from << " " << c.step;
        // The returned entry and the stored selection must agree, since the next move starts from
        // the stored one.
        EXPECT_EQ(state.selected->hash, c.expected);
    }
    TextureCatalogSelectionState empty;
    // Nothing gets selected by a move over an empty list, so the same state still counts as
    // unselected in the check after it.
    EXPECT_FALSE(MoveTextureCatalogSelection(empty, {}, 1));
    // Without a selection the move starts from the first entry.
    EXPECT_EQ(MoveTextureCatalogSelection(empty, entries, 1)->hash, 11u);
}

}  // namespace
