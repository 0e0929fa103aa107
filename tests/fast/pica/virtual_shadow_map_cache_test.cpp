/*
 * Drives the shadow page cache through short sequences of frames and checks what it plans to draw.
 * A layout says which page squares each level covers, and a caster list says which boxes may lie
 * in them. Prepare turns the two into a page table, a list of page updates and statistics; Commit
 * then marks those updates as done, so that a later Prepare can reuse the pages. The reuse tests
 * change one input between two such rounds and compare the new updates with the pages that input
 * touches. Separate tests check the key-to-page map against a standard map and count allocations.
 */
#include "fast/pica/virtual_shadow_map_cache.h"

#include <algorithm>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.h"

namespace Fast::Renderer3ds {
namespace {

using Vec = std::array<float, 3>;

// Light along +z: light-space x and y are world x and y, which keeps the page squares readable.
VirtualShadowLayout CacheLayout(Vec center, std::uint32_t resolution, float extent) {
    // The null argument means there is no earlier layout whose direction could be kept, so the
    // matrix follows from these arguments alone.
    return BuildVirtualShadowLayout(center, {0.0f, 0.0f, 1.0f}, resolution, extent, nullptr);
}

// The stamp stands for the caster's content: an equal stamp in the next frame lets its page be
// reused. Stamp 0 means the content can't be compared, and such a caster is redrawn each frame
// along with the dynamic ones.
VirtualShadowCaster CasterBox(float x0, float y0, float x1, float y1, std::uint64_t stamp, bool dynamic = false) {
    VirtualShadowCaster caster;
    // The trailing true marks the box as valid. Depth runs from -10 to 10 along the light, so x
    // and y alone decide which pages the box falls in.
    caster.bounds = {{x0, y0, -10.0f}, {x1, y1, 10.0f}, true};
    caster.contentStamp = stamp;
    caster.dynamic = dynamic;
    return caster;
}

VirtualShadowCaster Everywhere(std::uint64_t stamp) {
    VirtualShadowCaster caster;  // an invalid box overlaps every page
    caster.contentStamp = stamp;
    return caster;
}

// Used for the two entries that name no page: 0 for a page that is not mapped and
// kVirtualShadowPageLit for one without casters.
std::uint32_t EntryCount(const VirtualShadowMapCache& cache, std::uint32_t entry) {
    return static_cast<std::uint32_t>(std::count(cache.pageTable.begin(), cache.pageTable.end(), entry));
}

// Every occupied page is found under its key and every table entry names an occupied page.
void ExpectConsistent(const VirtualShadowMapCache& cache) {
    std::uint32_t occupied = 0;
    for (std::uint32_t k = 0; k < cache.pages.size(); ++k) {
        if (!cache.pages[k].occupied) continue;
        ++occupied;
        const std::uint32_t* found = cache.resident.Find(cache.pages[k].key);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(*found, k);
    }
    // Each occupied page was found under its own key with its own index, so equal counts leave no
    // room for a stale key of an evicted page.
    EXPECT_EQ(cache.resident.Size(), occupied);
    for (std::uint32_t entry : cache.pageTable) {
        // Other entries are the page index plus one, which keeps 0 free for "not mapped": entry 1
        // names pages[0], and the largest valid entry equals pages.size().
        if (entry == 0 || entry == kVirtualShadowPageLit) continue;
        ASSERT_LE(entry, cache.pages.size());
        EXPECT_TRUE(cache.pages[entry - 1].occupied);
    }
}

// An extent of 3000 gives five levels of 8 by 8 pages, 320 in total, and the caster without a
// valid box puts content in each of them. The pool then decides how many are mapped: 49 of 320
// leaves 271 unmapped, 225 leaves 95, and 900 holds them all.
TEST(VirtualShadowMapCache, PoolSizeFollowsTheResolutionAndStampZeroOrAnInvalidLayoutPlansNothing) {
    const std::vector<VirtualShadowCaster> casters{Everywhere(5)};
    for (const auto& [resolution, pool] : {std::pair{1024u, 49u}, {2048u, 225u}, {4096u, 900u}}) {
        SCOPED_TRACE(resolution);
        VirtualShadowMapCache cache;
        cache.Prepare(CacheLayout({0, 0, 0}, resolution, 3000.0f), casters, 1, nullptr);
        EXPECT_EQ(cache.pages.size(), pool);
        EXPECT_EQ(cache.statistics.requestedPages, 5u * 64u);
        EXPECT_EQ(cache.statistics.residentPages, std::min(pool, 320u));
        EXPECT_EQ(cache.statistics.unmappedPages, 320u - std::min(pool, 320u));
        EXPECT_EQ(cache.updates.size(), std::min(pool, 320u));
        ExpectConsistent(cache);

        // The cache is full from the call before, so this shows that stamp 0 clears the table,
        // updates and statistics instead of leaving the previous plan in place.
        cache.Prepare(CacheLayout({0, 0, 0}, resolution, 3000.0f), casters, 0, nullptr);
        EXPECT_EQ(EntryCount(cache, 0), kVirtualShadowPageTableSize);
        EXPECT_TRUE(cache.updates.empty());
        EXPECT_EQ(cache.statistics, VirtualShadowPageStatistics{});
        cache.Prepare(VirtualShadowLayout{}, casters, 2, nullptr);
        EXPECT_EQ(EntryCount(cache, 0), kVirtualShadowPageTableSize);
        EXPECT_TRUE(cache.updates.empty());
    }
}

TEST(VirtualShadowMapCache, AFullPoolMapsTheHighestPriorityPagesFirst) {
    // 320 requested pages with casters on a pool of 225.
    VirtualShadowMapCache cache;
    const std::vector<VirtualShadowCaster> casters{Everywhere(5)};
    cache.Prepare(CacheLayout({10, 20, 0}, 2048, 3000.0f), casters, 1, nullptr);
    EXPECT_EQ(cache.statistics.residentPages, 225u);
    EXPECT_EQ(cache.statistics.unmappedPages, 95u);
    // No page is lit here, since the caster overlaps all of them, so each table entry that is not
    // 0 belongs to one of the 225 resident pages.
    EXPECT_EQ(EntryCount(cache, 0), kVirtualShadowPageTableSize - 225u);
    // The coarsest level comes first, whole; then the pages around the camera on level 0.
    for (std::uint32_t i = 4 * 64; i < 5 * 64; ++i) EXPECT_NE(cache.pageTable[i], 0u) << i;
    // Table indices are level * 64 + row * 8 + column. Rows and columns 2 to 5 surround the centre
    // page (4, 4) of level 0.
    for (int py = 2; py <= 5; ++py) {
        for (int px = 2; px <= 5; ++px) EXPECT_NE(cache.pageTable[py * 8 + px], 0u) << px << "," << py;
    }
    // Far corners of level 0 and the pages of level 1 under level 0 are last: unmapped.
    EXPECT_EQ(cache.pageTable[0], 0u);
    // Index 100 is the centre page of level 1. Level 0 covers the same ground in finer pages, so
    // this one can wait although it is central.
    EXPECT_EQ(cache.pageTable[64 + 4 * 8 + 4], 0u);
    // Updates come from the coarsest level down to level 0, centre first within a level.
    ASSERT_FALSE(cache.updates.empty());
    EXPECT_EQ(cache.updates.front().key.level, 4u);
    EXPECT_EQ(cache.updates.back().key.level, 0u);
    const VirtualShadowLevel coarsest = CacheLayout({10, 20, 0}, 2048, 3000.0f).levels[4];
    // A key holds absolute page coordinates, while the origin is the level's lowest page. Adding 4
    // gives the centre page, the first one visited within a level.
    EXPECT_EQ(cache.updates.front().key.x, coarsest.origin[0] + 4);
    EXPECT_EQ(cache.updates.front().key.y, coarsest.origin[1] + 4);
    ExpectConsistent(cache);
}

TEST(VirtualShadowMapCache, EmptyPagesAreLitAndUnchangedPagesAreReused) {
    VirtualShadowMapCache cache;
    // Level 0 pages are 64 units wide. The camera at 10 is in page 0 and the level starts four
    // pages lower, so it spans -256 to 256.
    const VirtualShadowLayout layout = CacheLayout({10, 10, 0}, 4096, 192.0f);  // one level, origin (-4, -4)
    ASSERT_EQ(layout.levelCount, 1u);
    // The second box runs from -100 to -90 in x, and rounding down -100 / 64 and -90 / 64 gives -2
    // both times. Each box therefore touches exactly one page.
    const std::vector<VirtualShadowCaster> casters{CasterBox(10, 10, 20, 20, 7), CasterBox(-100, 10, -90, 20, 8)};
    cache.Prepare(layout, casters, 1, nullptr);
    // Page (0, 0) holds the first box, page (-2, 0) the second; every other page is lit.
    EXPECT_EQ(cache.statistics.residentPages, 2u);
    EXPECT_EQ(cache.statistics.emptyPages, 62u);
    EXPECT_EQ(EntryCount(cache, kVirtualShadowPageLit), 62u);
    ASSERT_EQ(cache.updates.size(), 2u);
    EXPECT_EQ(cache.updates[0].key, (VirtualShadowPageKey{0, 0, 0}));  // nearer the centre
    EXPECT_EQ(cache.updates[1].key, (VirtualShadowPageKey{-2, 0, 0}));
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        EXPECT_TRUE(update.redrawStatic);
        EXPECT_EQ(update.staticCasterCount, 1u);
        EXPECT_EQ(update.dynamicCasterCount, 0u);
    }
    // The list holds indices into the caster vector, in the order of the updates that use them,
    // and each update takes its own count from it.
    EXPECT_EQ(cache.staticCasters, (std::vector<std::uint32_t>{0, 1}));
    cache.Commit();

    cache.Prepare(layout, casters, 2, nullptr);
    EXPECT_TRUE(cache.updates.empty());
    EXPECT_TRUE(cache.staticCasters.empty());
    EXPECT_EQ(cache.statistics.reusedPages, 2u);
    // With no dynamic caster in these pages, the finished page and its static layer are both still
    // good, so the two counters agree.
    EXPECT_EQ(cache.statistics.staticReusedPages, 2u);
    EXPECT_EQ(cache.statistics.residentPages, 2u);
}

// A page has a static layer with the dynamic casters drawn over it. A changed static stamp
// rebuilds the layer and draws the dynamic caster again, whereas a changed dynamic stamp keeps the
// layer and lists no static casters. A caster with stamp 0 is treated as dynamic even though its
// flag is false, so its page is updated even when nothing differs between the frames.
TEST(VirtualShadowMapCache, StaticDynamicAndStamplessCastersRedrawWhatChanged) {
    const VirtualShadowLayout layout = CacheLayout({10, 10, 0}, 4096, 192.0f);
    struct Case {
        const char* name;
        std::vector<VirtualShadowCaster> first;
        std::vector<VirtualShadowCaster> second;
        std::size_t updates;
        bool redrawStatic;
        std::uint32_t staticCount;
        std::uint32_t dynamicCount;
    };
    const std::vector<Case> cases{
        {"changed static stamp", {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 9, true)},
         {CasterBox(10, 10, 20, 20, 70), CasterBox(30, 30, 40, 40, 9, true)}, 1, true, 1, 1},
        {"changed dynamic stamp", {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 9, true)},
         {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 90, true)}, 1, false, 0, 1},
        {"stampless caster", {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 0)},
         {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 0)}, 1, false, 0, 1},
        {"unchanged dynamic stamp", {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 9, true)},
         {CasterBox(10, 10, 20, 20, 7), CasterBox(30, 30, 40, 40, 9, true)}, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualShadowMapCache cache;
        cache.Prepare(layout, c.first, 1, nullptr);
        ASSERT_EQ(cache.updates.size(), 1u);  // both boxes lie in page (0, 0)
        cache.Commit();
        cache.Prepare(layout, c.second, 2, nullptr);
        ASSERT_EQ(cache.updates.size(), c.updates);
        // Without updates there is no first element to look at.
        if (c.updates == 0) continue;
        const VirtualShadowPageUpdate& update = cache.updates[0];
        EXPECT_EQ(update.redrawStatic, c.redrawStatic);
        EXPECT_EQ(update.staticCasterCount, c.staticCount);
        EXPECT_EQ(update.dynamicCasterCount, c.dynamicCount);
        EXPECT_EQ(cache.staticCasters.size(), c.staticCount);
        // In each case that gets here the second box is the one drawn over the static layer, so
        // index 1 is expected whether or not that layer was rebuilt.
        EXPECT_EQ(cache.dynamicCasters, (std::vector<std::uint32_t>{1}));
        EXPECT_EQ(cache.statistics.staticUpdatedPages, c.redrawStatic ? 1u : 0u);
    }
}

TEST(VirtualShadowMapCache, AMovedBoxRedrawsThePagesItLeftAndEntered) {
    // One unit more than the 192 of the other tests adds a level. The camera may stand anywhere in
    // the centre page, so one level guarantees only three further pages, 3 * 64 = 192, on each
    // side.
    const VirtualShadowLayout layout = CacheLayout({10, 10, 0}, 4096, 193.0f);  // two levels
    ASSERT_EQ(layout.levelCount, 2u);
    VirtualShadowMapCache cache;
    std::vector<VirtualShadowCaster> casters{CasterBox(10, 10, 20, 20, 7), CasterBox(-120, -120, -110, -110, 3)};
    cache.Prepare(layout, casters, 1, nullptr);
    cache.Commit();
    // The stamp stays 7. Level 1 pages are twice as wide, so the box is still in the same one
    // there, and with the same stamps that page counts as unchanged.
    casters[0] = CasterBox(74, 10, 84, 20, 7);  // from page (0, 0) to (1, 0) of level 0; same page (0, 0) of level 1
    cache.Prepare(layout, casters, 2, nullptr);
    std::set<std::tuple<std::uint32_t, std::int32_t, std::int32_t>> keys;
    for (const VirtualShadowPageUpdate& update : cache.updates) keys.insert({update.key.level, update.key.x, update.key.y});
    EXPECT_EQ(keys, (std::set<std::tuple<std::uint32_t, std::int32_t, std::int32_t>>{{0, 1, 0}}));
    // The page it left holds nothing now: lit, no update needed.
    EXPECT_EQ(cache.pageTable[(0 + 4) * 8 + (0 + 4)], kVirtualShadowPageLit);
    EXPECT_EQ(cache.statistics.reusedPages, 3u);  // the other box on level 0 and both pages of level 1
}

// The pool of 900 holds all 320 pages, so no update here comes from an eviction.
TEST(VirtualShadowMapCache, CrossingAPageBorderDrawsOnlyTheNewColumn) {
    const std::vector<VirtualShadowCaster> casters{Everywhere(5)};
    VirtualShadowMapCache cache;
    cache.Prepare(CacheLayout({10, 10, 0}, 4096, 3000.0f), casters, 1, nullptr);
    cache.Commit();
    cache.Prepare(CacheLayout({60, 10, 0}, 4096, 3000.0f), casters, 2, nullptr);  // inside the same pages
    EXPECT_TRUE(cache.updates.empty());
    // Page 1 starts at 64, so 70 moves the level 0 origin from -4 to -3 and brings in column -3 +
    // 7 = 4 with its eight rows. Level 1 pages are 128 wide, so the coarser levels stay where they
    // are.
    cache.Prepare(CacheLayout({70, 10, 0}, 4096, 3000.0f), casters, 3, nullptr);  // level 0 moves by one page
    ASSERT_EQ(cache.updates.size(), 8u);
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        EXPECT_EQ(update.key.level, 0u);
        EXPECT_EQ(update.key.x, 1 - 4 + 7);
        EXPECT_TRUE(update.redrawStatic);
    }
    ExpectConsistent(cache);
}

TEST(VirtualShadowMapCache, AChangedMatrixAndInvalidationRedrawEverything) {
    const std::vector<VirtualShadowCaster> casters{CasterBox(10, 10, 20, 20, 7)};
    const VirtualShadowLayout layout = CacheLayout({10, 10, 0}, 4096, 192.0f);
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    cache.Commit();

    // Drops the finished pages but not their static layers, so the update that follows has no
    // static caster to draw.
    cache.InvalidateComposition();
    cache.Prepare(layout, casters, 2, nullptr);
    ASSERT_EQ(cache.updates.size(), 1u);
    EXPECT_FALSE(cache.updates[0].redrawStatic);  // the static layer still holds
    EXPECT_EQ(cache.updates[0].staticCasterCount, 0u);
    cache.Commit();

    // Drops the static layers too, which makes the same caster list produce a full redraw.
    cache.Invalidate();
    cache.Prepare(layout, casters, 3, nullptr);
    ASSERT_EQ(cache.updates.size(), 1u);
    EXPECT_TRUE(cache.updates[0].redrawStatic);
    cache.Commit();

    // The page keys can match those of the old direction, but what was drawn with the old matrix
    // no longer fits, so the static layer has to be rebuilt.
    const VirtualShadowLayout turned = BuildVirtualShadowLayout({10, 10, 0}, {0.0f, 0.1f, 1.0f}, 4096, 192.0f, nullptr);
    cache.Prepare(turned, casters, 4, nullptr);
    ASSERT_EQ(cache.updates.size(), 1u);
    EXPECT_TRUE(cache.updates[0].redrawStatic);

    // A direction within the snapping distance keeps the matrix and so the pages.
    cache.Commit();
    // Passing the previous layout is what allows the direction to be kept. With a null pointer the
    // tiny change in z would go into a new matrix.
    const VirtualShadowLayout same = BuildVirtualShadowLayout({10, 10, 0}, {0.0f, 0.1f, 1.000001f}, 4096, 192.0f, &turned);
    cache.Prepare(same, casters, 5, nullptr);
    EXPECT_TRUE(cache.updates.empty());
}

// The seven static boxes sit in pages -3 to 3 of row 0, one each, and the dynamic box is alone in
// page (0, 1). Five stamps change, so a budget of 2 rebuilds two layers and leaves three pending.
TEST(VirtualShadowMapCache, AConstructionBudgetRebuildsOnlyThatManyStaticLayers) {
    const VirtualShadowLayout layout = CacheLayout({10, 10, 0}, 4096, 192.0f);
    std::vector<VirtualShadowCaster> casters;
    // Stamps start at 1, since 0 would move the first box to the dynamic casters.
    for (int i = 0; i < 7; ++i) casters.push_back(CasterBox(-200.0f + 64.0f * i + 10, 10, -200.0f + 64.0f * i + 20, 20, 1 + i));
    casters.push_back(CasterBox(10, 100, 20, 110, 50, true));  // dynamic: not drawn by a construction
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    cache.Commit();
    for (int i = 0; i < 5; ++i) casters[i].contentStamp += 100;

    const VirtualShadowConstruction construction{2};
    cache.Prepare(layout, casters, 2, &construction);
    EXPECT_TRUE(cache.construction);
    ASSERT_EQ(cache.updates.size(), 2u);
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        EXPECT_TRUE(update.redrawStatic);
        EXPECT_EQ(update.staticCasterCount, 1u);
        EXPECT_EQ(update.dynamicCasterCount, 0u);
    }
    EXPECT_TRUE(cache.dynamicCasters.empty());
    EXPECT_EQ(cache.statistics.pendingPages, 3u);
    EXPECT_EQ(cache.statistics.staticUpdatedPages, 2u);
    EXPECT_EQ(cache.statistics.staticReusedPages, 3u);  // two unchanged boxes and the dynamic one's page
    // The two rebuilt pages and the three reused ones. A pending page is not resident, because its
    // old content must not be shown as current.
    EXPECT_EQ(cache.statistics.residentPages, 5u);
    // The 64 pages of the level split into 56 lit, 5 resident and 3 pending. Only the pending ones
    // have entry 0 there; the rest of the table belongs to levels this layout doesn't use.
    EXPECT_EQ(EntryCount(cache, 0), kVirtualShadowPageTableSize - 64u + 3u);
    cache.Commit();

    // The next construction call picks up the pending pages.
    cache.Prepare(layout, casters, 3, &construction);
    EXPECT_EQ(cache.updates.size(), 2u);
    EXPECT_EQ(cache.statistics.pendingPages, 1u);
}

// With 49 pages for 320 requests, a camera that jumps up to 300 units per axis keeps asking for
// pages the pool doesn't hold. The seed is fixed, but the distribution may give other numbers with
// another standard library, so the test checks rules that hold for any path.
TEST(VirtualShadowMapCache, EvictsTheLeastRecentlyUsedPageAndKeepsTheMapConsistent) {
    const std::vector<VirtualShadowCaster> casters{Everywhere(5)};
    VirtualShadowMapCache cache;
    std::uint64_t frame = 1;
    std::mt19937 random(106);
    std::uniform_real_distribution<float> step(-300.0f, 300.0f);
    Vec center{0, 0, 0};
    std::uint32_t evicted = 0;
    for (int i = 0; i < 60; ++i) {
        center[0] += step(random);
        center[1] += step(random);
        cache.Prepare(CacheLayout(center, 1024, 3000.0f), casters, frame++, nullptr);
        evicted += cache.statistics.evictedPages;
        // Each requested page ends up in exactly one of the three groups, whatever was evicted to
        // make room.
        EXPECT_EQ(cache.statistics.residentPages + cache.statistics.unmappedPages + cache.statistics.emptyPages,
                  cache.statistics.requestedPages);
        // A fatal failure inside the helper only leaves the helper; the wrapper also ends the
        // test.
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(cache));
        cache.Commit();
    }
    EXPECT_GT(evicted, 0u);
}

TEST(VirtualShadowResidentMap, AgreesWithAStandardMapUnderRandomInsertsAndErases) {
    VirtualShadowResidentMap map;
    map.Reset(900);
    std::unordered_map<std::uint64_t, std::uint32_t> model;
    std::mt19937 random(640);
    std::uniform_int_distribution<int> coordinate(-40, 40);
    std::uniform_int_distribution<int> level(0, 9);
    // Level is at most 9 and fits the low four bits. A negative y spills into the low bits of x,
    // but for coordinates from -40 to 40 the bits below still tell y apart, so no two keys share a
    // value.
    const auto pack = [](const VirtualShadowPageKey& k) {
        return (std::uint64_t(std::uint32_t(k.x)) << 32) ^ (std::uint64_t(std::uint32_t(k.y)) << 4) ^ k.level;
    };
    std::vector<VirtualShadowPageKey> keys;
    for (int i = 0; i < 20000; ++i) {
        const VirtualShadowPageKey key{coordinate(random), coordinate(random), std::uint32_t(level(random))};
        // The map was reset for 900 entries, so inserts stop there. A repeated key must overwrite
        // its value, as the assignment to the model does.
        if (model.size() < 900 && (random() & 1)) {
            map.Insert(key, std::uint32_t(i));
            model[pack(key)] = std::uint32_t(i);
            keys.push_back(key);
        } else if (!keys.empty()) {
            // Erased keys stay in the list, so a key may be drawn again after it is gone. That
            // covers erasing an absent key, and below, looking one up.
            const VirtualShadowPageKey gone = keys[random() % keys.size()];
            map.Erase(gone);
            model.erase(pack(gone));
        }
        // Comparing all keys is slow, so it happens at intervals.
        if (i % 97 == 0) {
            ASSERT_EQ(map.Size(), model.size());
            for (const VirtualShadowPageKey& k : keys) {
                const auto it = model.find(pack(k));
                const std::uint32_t* found = map.Find(k);
                ASSERT_EQ(found != nullptr, it != model.end());
                if (found) {
                    ASSERT_EQ(*found, it->second);
                }
            }
        }
    }
}

TEST(VirtualShadowMapCache, PrepareAllocatesNothingAfterTheFirstFrameAtAResolution) {
    std::vector<VirtualShadowCaster> casters;
    std::mt19937 random(2048);
    std::uniform_real_distribution<float> position(-3000.0f, 3000.0f);
    for (int i = 0; i < 512; ++i) {
        const float x = position(random);
        const float y = position(random);
        casters.push_back(CasterBox(x, y, x + 30, y + 30, 1 + i, i % 50 == 0));
    }
    casters.push_back(CasterBox(0, 0, 10, 10, 0));
    VirtualShadowMapCache cache;
    Vec center{0, 0, 0};
    // The first frame may allocate to size its buffers, so it runs before the counter starts.
    cache.Prepare(CacheLayout(center, 2048, 65536.0f), casters, 1, nullptr);
    cache.Commit();
    const VirtualShadowConstruction construction{4};
    const tavro_test::AllocationCounter counter;
    for (std::uint64_t frame = 2; frame < 40; ++frame) {
        center[0] += 37.0f;
        // The frames run from 2 to 39, so this changes static casters only and forces static
        // layers to be rebuilt while allocations are counted.
        casters[frame % 512].contentStamp += 1000;
        const VirtualShadowLayout layout = CacheLayout(center, 2048, 65536.0f);
        // Every third frame takes the construction path, so both kinds of frame are covered.
        cache.Prepare(layout, casters, frame, frame % 3 == 0 ? &construction : nullptr);
        cache.Commit();
    }
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace Fast::Renderer3ds
