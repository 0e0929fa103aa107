#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/pica/virtual_shadow_layout.h"
#include "fast/pica/virtual_shadow_page_key.h"
#include "fast/records/shadow_bounds.h"
#include "fast/records/virtual_shadow_caster.h"
#include "fast/records/virtual_shadow_page_statistics.h"

namespace Fast::Renderer3ds {

inline constexpr std::uint32_t kVirtualShadowPagesPerLevel = 64;
inline constexpr std::uint32_t kVirtualShadowPageTableSize = kVirtualShadowMaximumLevels * kVirtualShadowPagesPerLevel;
inline constexpr std::uint32_t kVirtualShadowPageLit = 0xFFFFFFFFu;  // table entry: no caster touches the page
inline constexpr std::uint32_t kVirtualShadowPhysicalPageTexels = 134;  // 128 interior plus a 3-texel gutter

// One page to draw, in order of emission.
struct VirtualShadowPageUpdate {
    VirtualShadowPageKey key;
    std::uint32_t physicalPage = 0;
    std::uint32_t staticCasterFirst = 0;
    std::uint32_t staticCasterCount = 0;
    std::uint32_t dynamicCasterFirst = 0;
    std::uint32_t dynamicCasterCount = 0;
    bool redrawStatic = false;  // false: the static list is empty and the page's static layer still holds

    friend bool operator==(const VirtualShadowPageUpdate&, const VirtualShadowPageUpdate&) = default;
};

// A construction call rebuilds only the static layer of at most `pageBudget` pages.
struct VirtualShadowConstruction {
    std::uint32_t pageBudget = 0;
};

// Open-addressing map from virtual page to physical page. Sized once, so inserting and erasing never
// allocate; erasure shifts the following entries back instead of leaving tombstones.
class VirtualShadowResidentMap {
public:
    void Reset(std::uint32_t maximumEntries);
    const std::uint32_t* Find(const VirtualShadowPageKey& key) const;
    void Insert(const VirtualShadowPageKey& key, std::uint32_t page);
    void Erase(const VirtualShadowPageKey& key);
    std::uint32_t Size() const { return size_; }

private:
    struct Slot {
        VirtualShadowPageKey key;
        std::uint32_t page = 0;
        bool used = false;
    };
    std::size_t Home(const VirtualShadowPageKey& key) const;

    std::vector<Slot> slots_;
    std::uint32_t size_ = 0;
};

// The page cache of one virtual shadow map: which pages a frame needs, which physical page holds each,
// which must be redrawn with which casters, and the page table receivers read.
class VirtualShadowMapCache {
public:
    struct PhysicalPage {
        VirtualShadowPageKey key;
        std::uint64_t committedKey = 0;
        std::uint64_t pendingKey = 0;
        std::uint64_t committedStaticKey = 0;
        std::uint64_t pendingStaticKey = 0;
        std::uint64_t lastUsedFrame = 0;
        bool occupied = false;
        bool valid = false;
        bool staticValid = false;
    };

    VirtualShadowMapCache() = default;
    VirtualShadowMapCache(const VirtualShadowMapCache&) = delete;
    VirtualShadowMapCache& operator=(const VirtualShadowMapCache&) = delete;
    VirtualShadowMapCache(VirtualShadowMapCache&&) noexcept = default;
    VirtualShadowMapCache& operator=(VirtualShadowMapCache&&) noexcept = default;

    // Plans this frame into `pageTable`, `updates`, the caster lists and `statistics`. Frame stamp 0 or
    // an invalid layout leaves the table all unavailable.
    void Prepare(const VirtualShadowLayout& layout, std::span<const VirtualShadowCaster> casters,
                 std::uint64_t frameStamp, const VirtualShadowConstruction* construction);
    // The updates of the last Prepare have been drawn.
    void Commit();
    void Invalidate();
    void InvalidateComposition();

    std::array<float, 16> worldToLight{};
    std::uint32_t resolution = 0;
    std::vector<PhysicalPage> pages;
    VirtualShadowResidentMap resident;
    std::array<std::uint32_t, kVirtualShadowPageTableSize> pageTable{};  // 0 none, k + 1 page k
    std::vector<VirtualShadowPageUpdate> updates;
    std::vector<std::uint32_t> staticCasters;
    std::vector<std::uint32_t> dynamicCasters;
    std::vector<ShadowBounds> casterBounds;  // light space, this frame
    std::vector<std::uint32_t> levelCasters;  // per level, levels concatenated
    VirtualShadowPageStatistics statistics;
    bool construction = false;
};

}  // namespace Fast::Renderer3ds
