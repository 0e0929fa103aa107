#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"
#include "fast/records/pica_memory_fill_view.h"

namespace Fast::Renderer3ds {

struct PicaMemoryFillCoverage {
    bool color = false;
    bool depth = false;

    bool Any() const { return color || depth; }
    bool operator==(const PicaMemoryFillCoverage&) const = default;
};

// Which guest buffers of the target the fill covers whole; the buffer ends are 64-bit, so a buffer that
// would end past 4 GiB is never covered. Only the namespace, addresses, size and formats of the key count.
PicaMemoryFillCoverage PicaMemoryFillCovers(const PicaMemoryFillView& fill, const NativePicaRenderTargetKey& key);

// Fills waiting for a render target they cover, in arrival order. A fill may wait for a target that is
// made later, so fills that cover nothing stay; the list is bounded and drops its oldest entry instead of
// growing without end.
class PicaPendingMemoryFills {
public:
    static constexpr std::size_t kCapacity = 1024;

    // A fill of the same namespace, start and end is replaced whole; any other is appended. Returns false
    // when the oldest fill had to make room (counted; the first drop of the process is reported on
    // standard error).
    bool Submit(const PicaMemoryFillView& fill);

    // The first fill at or after `from` that covers some buffer of the target; Size() when none.
    std::size_t NextCovering(const NativePicaRenderTargetKey& key, std::size_t from,
                             PicaMemoryFillCoverage* coverage) const;
    void Erase(std::size_t index);
    // Appends without replacing (the test fill of a target, which is applied at once).
    void Append(const PicaMemoryFillView& fill);
    void Clear();

    std::span<const PicaMemoryFillView> Fills() const { return fills_; }
    std::size_t Size() const { return fills_.size(); }
    const PicaMemoryFillView& operator[](std::size_t index) const { return fills_[index]; }
    std::uint64_t Dropped() const { return dropped_; }

private:
    void MakeRoom();

    std::vector<PicaMemoryFillView> fills_;
    std::uint64_t dropped_ = 0;
};

}  // namespace Fast::Renderer3ds
