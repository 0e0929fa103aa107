/*
 * Assigns the pages of a virtual shadow layout to a limited pool of physical pages and redraws
 * only those whose casters changed. Prepare culls casters, selects pages by priority, finds or
 * evicts physical pages and compares content keys, leaving a page table and a list of updates. The
 * caller draws the updates and then calls Commit, which makes the pending keys the committed ones.
 * Until then an updated page counts as invalid, so an uncommitted update is asked for again. The
 * resident map finds a physical page by level and page coordinates.
 */
#include "fast/pica/virtual_shadow_map_cache.h"

#include <cmath>

#include "fast/pica/pica_directional_shadow_directions.h"

namespace Fast::Renderer3ds {
namespace {

std::uint64_t Finish(std::uint64_t v) {
    const std::uint64_t h = VirtualShadowKeyMix(v);
    return h ^ (h >> 31);
}

bool Overlaps(const ShadowBounds& box, float x0, float x1, float y0, float y1) {
    // A caster without usable bounds is taken to touch every page, so it is never culled by
    // mistake.
    if (!box.valid) return true;
    return box.max[0] >= x0 && box.min[0] <= x1 && box.max[1] >= y0 && box.min[1] <= y1;
}

// Priority class of a page slot: 0 first, 2 last.
int PageClass(const VirtualShadowLayout& layout, std::uint32_t level, int px, int py) {
    // The coarsest level comes first, so when the pool is too small it is served before the finer
    // ones.
    if (level + 1 == layout.levelCount) return 0;
    const VirtualShadowLevel& l = layout.levels[level];
    const float s = l.pageWorldSize;
    // The page covers u to u + 1 and v to v + 1 relative to the camera, in units of its own size.
    const float u = static_cast<float>(l.origin[0] + px) - layout.cameraLight[0] / s;
    const float v = static_cast<float>(l.origin[1] + py) - layout.cameraLight[1] / s;
    // The distance from the camera to the nearest point of the page, along the larger axis; 0 when
    // the camera is inside. A page starting at u = 3.5 goes to the last class.
    const float far = std::fmax(std::fmax(std::fmax(0.0f, u), std::fmax(-1.0f - u, v)), -1.0f - v);
    if (far > 3.0f) return 2;
    if (level != 0) {
        // The distance to the farthest edge. Below 1.375 pages, which is 2.75 pages of the next
        // finer level, the whole page lies within the three pages that level reaches on every
        // side, so it is needed least.
        const float near = std::fmax(std::fmax(std::fabs(u), std::fabs(u + 1.0f)),
                                     std::fmax(std::fabs(v), std::fabs(v + 1.0f)));
        if (near < 1.375f) return 2;
    }
    return 1;
}

}  // namespace

void VirtualShadowResidentMap::Reset(std::uint32_t maximumEntries) {
    // The capacity is a power of two, which lets Home and the probing wrap with a mask, and at
    // least twice the entry count, which keeps unused slots to end each search. 256 entries give
    // 512 slots.
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(maximumEntries) * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    size_ = 0;
}

std::size_t VirtualShadowResidentMap::Home(const VirtualShadowPageKey& key) const {
    return VirtualShadowPageKeyHash{}(key) & (slots_.size() - 1);
}

// The result points into the table, where Insert, Erase or Reset may change what it refers to;
// copy the value before calling them.
const std::uint32_t* VirtualShadowResidentMap::Find(const VirtualShadowPageKey& key) const {
    if (slots_.empty()) return nullptr;
    // Linear probing: an unused slot proves the key absent, which holds only because Erase leaves
    // no gap between an entry and its home.
    for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[i];
        if (!slot.used) return nullptr;
        if (slot.key == key) return &slot.page;
    }
}

// Reset must have sized the table before. An existing key gets the new page and leaves size_
// unchanged.
void VirtualShadowResidentMap::Insert(const VirtualShadowPageKey& key, std::uint32_t page) {
    // The pool never holds more keys than half the table, so a free slot is always found.
    for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& slot = slots_[i];
        if (!slot.used) {
            slot = Slot{key, page, true};
            ++size_;
            return;
        }
        if (slot.key == key) {
            slot.page = page;
            return;
        }
    }
}

void VirtualShadowResidentMap::Erase(const VirtualShadowPageKey& key) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Home(key);
    while (true) {
        if (!slots_[hole].used) return;
        if (slots_[hole].key == key) break;
        hole = (hole + 1) & mask;
    }
    slots_[hole].used = false;
    --size_;
    // Shift back every following entry whose home lies at or before the hole, cyclically.
    for (std::size_t i = (hole + 1) & mask; slots_[i].used; i = (i + 1) & mask) {
        const std::size_t home = Home(slots_[i].key);
        // An entry may move unless its home lies after the hole and up to i, since a search
        // starting there would miss it. With the hole at 3 and i at 5, home 4 stays while home 3
        // moves. The second form covers the wrap: hole 15, i 1 and home 0 stays, home 14 moves.
        const bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
        if (movable) {
            slots_[hole] = slots_[i];
            slots_[i].used = false;
            hole = i;
        }
    }
}

// A null constructionCall means a normal frame with static and dynamic casters. Otherwise only
// static content is built, and at most pageBudget pages are redrawn. A zero frameStamp or a layout
// without levels returns with a zeroed table and no updates, so a following Commit changes
// nothing.
void VirtualShadowMapCache::Prepare(const VirtualShadowLayout& layout, std::span<const VirtualShadowCaster> casters,
                                    std::uint64_t frameStamp, const VirtualShadowConstruction* constructionCall) {
    pageTable.fill(0);
    statistics = {};
    updates.clear();
    staticCasters.clear();
    dynamicCasters.clear();
    construction = constructionCall != nullptr;
    std::uint32_t constructionBudget = constructionCall != nullptr ? constructionCall->pageBudget : 0;

    if (frameStamp == 0 || layout.levelCount == 0) return;
    const std::uint32_t levelCount = layout.levelCount < kVirtualShadowMaximumLevels ? layout.levelCount
                                                                                      : kVirtualShadowMaximumLevels;

    // Pool and resident map are rebuilt together, because the map's values are indices into the
    // pool.
    if (resolution != layout.resolution) {
        resolution = layout.resolution;
        const std::uint32_t n = resolution / kVirtualShadowPhysicalPageTexels;
        pages.assign(static_cast<std::size_t>(n) * n, PhysicalPage{});
        resident.Reset(n * n);
        updates.reserve(static_cast<std::size_t>(n) * n);
    }

    bool matrixChanged = false;
    for (std::size_t i = 0; i < 16; ++i) {
        if (!(worldToLight[i] == layout.worldToLight[i])) matrixChanged = true;
    }
    // Any change of the matrix makes all drawn depth useless, but pages keep their keys and places
    // and can be redrawn where they are. This is why the layout holds its matrix still while the
    // camera moves.
    if (matrixChanged) {
        worldToLight = layout.worldToLight;
        for (PhysicalPage& page : pages) {
            page.valid = false;
            page.staticValid = false;
        }
    }

    casterBounds.resize(casters.size());
    for (std::size_t j = 0; j < casters.size(); ++j) casterBounds[j] = TransformShadowBounds(casters[j].bounds, worldToLight);

    // The casters of a level are the entries of levelCasters from levelFirst[level] up to
    // levelFirst[level + 1], so later loops test only these.
    std::array<std::uint32_t, kVirtualShadowMaximumLevels + 1> levelFirst{};
    levelCasters.clear();
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        levelFirst[level] = static_cast<std::uint32_t>(levelCasters.size());
        const VirtualShadowLevel& l = layout.levels[level];
        const float s = l.pageWorldSize;
        // Widens the area by 3/128 of a page, 1.5 units for a page of 64. The page test below uses
        // the same margin, so that this coarser cull does not drop a caster that an edge page
        // would take.
        const float g = 3.0f * s / 128.0f;
        const float x0 = static_cast<float>(l.origin[0]) * s - g;
        const float x1 = static_cast<float>(l.origin[0] + 8) * s + g;
        const float y0 = static_cast<float>(l.origin[1]) * s - g;
        const float y1 = static_cast<float>(l.origin[1] + 8) * s + g;
        for (std::uint32_t j = 0; j < casterBounds.size(); ++j) {
            if (Overlaps(casterBounds[j], x0, x1, y0, y1)) levelCasters.push_back(j);
        }
    }
    levelFirst[levelCount] = static_cast<std::uint32_t>(levelCasters.size());

    const auto pageSquareTouched = [&](std::uint32_t level, std::uint32_t j, int px, int py) {
        const VirtualShadowLevel& l = layout.levels[level];
        const float s = l.pageWorldSize;
        const float g = 3.0f * s / 128.0f;
        const float x = static_cast<float>(l.origin[0] + px);
        const float y = static_cast<float>(l.origin[1] + py);
        return Overlaps(casterBounds[j], x * s - g, (x + 1.0f) * s + g, y * s - g, (y + 1.0f) * s + g);
    };
    const auto keyOf = [&](std::uint32_t level, int px, int py) {
        const VirtualShadowLevel& l = layout.levels[level];
        return VirtualShadowPageKey{l.origin[0] + px, l.origin[1] + py, level};
    };

    std::array<bool, kVirtualShadowPageTableSize> selected{};
    // No more pages are selected than the pool holds, and the class order decides which ones go
    // without.
    std::size_t budget = pages.size();
    for (int pageClass = 0; pageClass <= 2; ++pageClass) {
        for (std::uint32_t level = 0; level < levelCount; ++level) {
            for (const auto& position : kCenterFirstPages) {
                const int px = position[0];
                const int py = position[1];
                if (PageClass(layout, level, px, py) != pageClass) continue;
                ++statistics.requestedPages;
                const std::uint32_t slot = level * kVirtualShadowPagesPerLevel + static_cast<std::uint32_t>(py * 8 + px);
                bool touched = false;
                for (std::uint32_t c = levelFirst[level]; c < levelFirst[level + 1] && !touched; ++c) {
                    touched = pageSquareTouched(level, levelCasters[c], px, py);
                }
                if (!touched) {
                    // A page without casters gets a marker instead of a physical page and costs no
                    // budget.
                    pageTable[slot] = kVirtualShadowPageLit;
                    ++statistics.emptyPages;
                    continue;
                }
                if (budget == 0) {
                    ++statistics.unmappedPages;
                    continue;
                }
                --budget;
                selected[slot] = true;
                // Resident pages are stamped before anything is allocated. Otherwise a miss early
                // in the next pass could evict a page that is selected later in the same frame.
                if (const std::uint32_t* hit = resident.Find(keyOf(level, px, py))) pages[*hit].lastUsedFrame = frameStamp;
            }
        }
    }

    // From the coarsest level to the finest, so a construction budget is spent on the coarse
    // levels first.
    for (std::uint32_t level = levelCount; level-- > 0;) {
        for (const auto& position : kCenterFirstPages) {
            const int px = position[0];
            const int py = position[1];
            const std::uint32_t slot = level * kVirtualShadowPagesPerLevel + static_cast<std::uint32_t>(py * 8 + px);
            if (!selected[slot]) continue;

            // Casters are appended to the shared lists right away; the page's share is cut off
            // again if it turns out not to need drawing. Updates refer to these lists by first
            // index and count.
            const auto staticFirst = static_cast<std::uint32_t>(staticCasters.size());
            const auto dynamicFirst = static_cast<std::uint32_t>(dynamicCasters.size());
            std::uint64_t staticSum = 0;
            std::uint64_t dynamicSum = 0;
            for (std::uint32_t c = levelFirst[level]; c < levelFirst[level + 1]; ++c) {
                const std::uint32_t j = levelCasters[c];
                if (!pageSquareTouched(level, j, px, py)) continue;
                const VirtualShadowCaster& caster = casters[j];
                if (caster.contentStamp == 0 || caster.dynamic) {
                    dynamicCasters.push_back(j);
                    if (caster.contentStamp != 0) {
                        dynamicSum += Finish(caster.contentStamp);
                    } else {
                        // A stampless caster never matches another frame.
                        const std::uint64_t q = VirtualShadowKeyMix(std::uint64_t{j} + 1) ^ VirtualShadowKeyMix(frameStamp);
                        dynamicSum += q ^ (q >> 31);
                    }
                } else {
                    staticCasters.push_back(j);
                    // Adding hashed stamps makes the key independent of the order in which casters
                    // arrive. The caster count is mixed in further down.
                    staticSum += Finish(caster.contentStamp);
                }
            }
            const std::uint32_t staticCount = static_cast<std::uint32_t>(staticCasters.size()) - staticFirst;
            const std::uint32_t dynamicCount = static_cast<std::uint32_t>(dynamicCasters.size()) - dynamicFirst;
            const auto dropStatic = [&] { staticCasters.resize(staticFirst); };
            const auto dropDynamic = [&] { dynamicCasters.resize(dynamicFirst); };

            const VirtualShadowPageKey key = keyOf(level, px, py);
            std::uint32_t index = 0;
            if (const std::uint32_t* hit = resident.Find(key)) {
                index = *hit;
            } else {
                bool found = false;
                for (std::uint32_t k = 0; k < pages.size(); ++k) {
                    if (!pages[k].occupied) {
                        index = k;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    for (std::uint32_t k = 0; k < pages.size(); ++k) {
                        // Pages stamped this frame are in use and must not be evicted. Among the
                        // others the oldest wins, and on a tie the lowest index: stamps 7, 5, 5 in
                        // frame 9 give index 1.
                        if (pages[k].lastUsedFrame == frameStamp) continue;
                        if (!found || pages[k].lastUsedFrame < pages[index].lastUsedFrame) {
                            index = k;
                            found = true;
                        }
                    }
                }
                // Can happen when an earlier call with the same frame stamp has already claimed
                // pages; the table entry then stays 0.
                if (!found) {
                    ++statistics.unmappedPages;
                    dropStatic();
                    dropDynamic();
                    continue;
                }
                if (pages[index].occupied) {
                    // The old key has to leave the map before the page is overwritten, or it would
                    // go on leading to a page that holds other content.
                    resident.Erase(pages[index].key);
                    ++statistics.evictedPages;
                }
                pages[index] = PhysicalPage{};
                pages[index].key = key;
                pages[index].occupied = true;
                resident.Insert(key, index);
            }

            PhysicalPage& page = pages[index];
            const std::uint64_t staticKey = Finish(staticSum ^ Finish(staticCount));
            const std::uint64_t dynamicKey = Finish(dynamicSum ^ Finish(dynamicCount));
            const std::uint64_t combined = dynamicKey ^ Finish(staticKey);
            page.lastUsedFrame = frameStamp;
            page.pendingKey = combined;
            page.pendingStaticKey = staticKey;
            // An equal key is not enough, since Invalidate or a matrix change clears staticValid
            // and leaves the committed key as it was.
            const bool changedStatic = staticKey != page.committedStaticKey || !page.staticValid;

            if (constructionCall == nullptr) {
                // Stored plus one, because 0 means unmapped: physical page 0 appears as 1.
                pageTable[slot] = index + 1;
                ++statistics.residentPages;
                if (changedStatic) {
                    ++statistics.staticUpdatedPages;
                } else {
                    ++statistics.staticReusedPages;
                }
                if (page.valid && page.committedKey == combined) {
                    ++statistics.reusedPages;
                    dropStatic();
                    dropDynamic();
                    continue;
                }
                page.valid = false;
                if (changedStatic) {
                    page.staticValid = false;
                } else {
                    // The static part can be kept, so the update carries no static casters and
                    // only the dynamic ones are drawn anew.
                    dropStatic();
                }
                updates.push_back({key, index, staticFirst, static_cast<std::uint32_t>(staticCasters.size()) - staticFirst,
                                   dynamicFirst, dynamicCount, changedStatic});
                continue;
            }

            // Dynamic casters are left out of a construction, so the key to commit must not depend
            // on them either.
            page.pendingKey = Finish(staticKey);
            dropDynamic();
            // Out of budget: the page keeps its physical page but stays unmapped and counts as
            // pending. Pages whose static content still matches cost nothing and pass even at
            // budget 0.
            if (changedStatic && constructionBudget == 0) {
                ++statistics.pendingPages;
                dropStatic();
                continue;
            }
            pageTable[slot] = index + 1;
            ++statistics.residentPages;
            if (!changedStatic) {
                ++statistics.staticReusedPages;
                dropStatic();
                continue;
            }
            ++statistics.staticUpdatedPages;
            --constructionBudget;
            // Cleared before drawing, so that the page is not taken as finished if Commit never
            // follows.
            page.valid = false;
            page.staticValid = false;
            updates.push_back({key, index, staticFirst, staticCount, dynamicFirst, 0, true});
        }
    }
}

// Call after the updates of the last Prepare were drawn and before the next one, which clears the
// list.
void VirtualShadowMapCache::Commit() {
    for (const VirtualShadowPageUpdate& update : updates) {
        if (update.physicalPage >= pages.size()) continue;
        PhysicalPage& page = pages[update.physicalPage];
        page.committedKey = page.pendingKey;
        // An update that redrew only dynamic casters leaves the static key and its flag alone.
        if (update.redrawStatic) {
            page.committedStaticKey = page.pendingStaticKey;
            page.staticValid = true;
        }
        page.valid = true;
    }
}

// Forces a full redraw of each page the next time it is selected; the assignment of pages to keys
// survives.
void VirtualShadowMapCache::Invalidate() {
    for (PhysicalPage& page : pages) {
        page.valid = false;
        page.staticValid = false;
    }
}

// Keeps the static content, so in a normal frame a page with unchanged static casters redraws only
// its dynamic part.
void VirtualShadowMapCache::InvalidateComposition() {
    for (PhysicalPage& page : pages) page.valid = false;
}

}  // namespace Fast::Renderer3ds
