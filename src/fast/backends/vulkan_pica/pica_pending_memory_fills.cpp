/*
 * Keeps a bounded list of guest memory fills and works out which buffers of a render target a fill
 * covers completely. New entries go to the back, while a resubmitted range keeps its old place, so
 * the front entry is the one given up when the list is full. NextCovering finds a candidate for a
 * target and Erase removes it; erasing moves later entries down by one, so a scan that erases
 * index i continues at i, not i + 1. The list itself has no locking.
 */
#include "fast/backends/vulkan_pica/pica_pending_memory_fills.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

namespace Fast::Renderer3ds {
namespace {

// Both ends are exclusive: a fill of 0x1000 to 0x2000 contains a buffer that ends exactly at
// 0x2000.
bool Inside(const PicaMemoryFillView& fill, std::uint64_t start, std::uint64_t end) {
    return fill.start_physical_address <= start && end <= fill.end_physical_address;
}

void ReportFirstDrop(const PicaMemoryFillView& dropped) {
    static std::atomic<bool> reported{false};
    // The exchange returns the old value, so even with concurrent callers and several lists one
    // line is printed.
    if (reported.exchange(true)) return;
    std::fprintf(stderr,
                 "TAVRO_PICA_MEMORY_FILL_DROPPED pending=%zu namespace=%" PRIu64 " start=0x%08" PRIx32
                 " end=0x%08" PRIx32 "\n",
                 PicaPendingMemoryFills::kCapacity, dropped.target_namespace, dropped.start_physical_address,
                 dropped.end_physical_address);
}

}  // namespace

PicaMemoryFillCoverage PicaMemoryFillCovers(const PicaMemoryFillView& fill, const NativePicaRenderTargetKey& key) {
    if (fill.target_namespace != key.render_target_namespace) return {};
    // Widening the width first makes the product 64-bit; 240 x 400 at 4 bytes per pixel spans
    // 384000 bytes.
    const std::uint64_t pixels = std::uint64_t{key.framebuffer_width} * key.framebuffer_height;
    const std::uint64_t colorStart = key.color_physical_address;
    const std::uint64_t depthStart = key.depth_physical_address;
    const std::uint64_t colorEnd = colorStart + pixels * NativePicaColorBytesPerPixel(key.framebuffer_color_format);
    const std::uint64_t depthEnd = depthStart + pixels * NativePicaDepthBytesPerPixel(key.framebuffer_depth_format);
    return {Inside(fill, colorStart, colorEnd), Inside(fill, depthStart, depthEnd)};
}

bool PicaPendingMemoryFills::Submit(const PicaMemoryFillView& fill) {
    for (PicaMemoryFillView& pending : fills_) {
        if (pending.target_namespace == fill.target_namespace &&
            pending.start_physical_address == fill.start_physical_address &&
            pending.end_physical_address == fill.end_physical_address) {
            pending = fill;
            return true;
        }
    }
    // Taken before MakeRoom, because afterwards the size is below capacity again and the drop
    // would go unreported to the caller.
    const bool room = fills_.size() < kCapacity;
    if (!room) MakeRoom();
    fills_.push_back(fill);
    return room;
}

void PicaPendingMemoryFills::Append(const PicaMemoryFillView& fill) {
    if (fills_.size() >= kCapacity) MakeRoom();
    fills_.push_back(fill);
}

// Needs a non-empty list; both callers get here only at capacity. The report reads the front
// entry, so it comes before the erase.
void PicaPendingMemoryFills::MakeRoom() {
    ReportFirstDrop(fills_.front());
    fills_.erase(fills_.begin());
    ++dropped_;
}

std::size_t PicaPendingMemoryFills::NextCovering(const NativePicaRenderTargetKey& key, std::size_t from,
                                                 PicaMemoryFillCoverage* coverage) const {
    for (std::size_t i = from; i < fills_.size(); ++i) {
        if (fills_[i].target_namespace != key.render_target_namespace) continue;
        const PicaMemoryFillCoverage covers = PicaMemoryFillCovers(fills_[i], key);
        if (!covers.Any()) continue;
        if (coverage != nullptr) *coverage = covers;
        return i;
    }
    // On this path the caller's coverage is left untouched, so the index has to be checked first.
    return fills_.size();
}

void PicaPendingMemoryFills::Erase(std::size_t index) {
    if (index < fills_.size()) fills_.erase(fills_.begin() + static_cast<std::ptrdiff_t>(index));
}

void PicaPendingMemoryFills::Clear() { fills_.clear(); }

}  // namespace Fast::Renderer3ds
