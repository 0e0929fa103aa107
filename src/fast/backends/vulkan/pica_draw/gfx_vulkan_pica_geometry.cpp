/*
 * Places each native draw's prepared geometry in host-visible Vulkan buffers and decides when
 * those buffers may be reused or destroyed. Geometry with a stable identity keeps a buffer per
 * frame slot and is copied again only when its version or content hash changes; other geometry is
 * appended to the slot's bump arena. A buffer that must be replaced goes onto its slot's retired
 * list, which is emptied later, because the GPU may still be reading it.
 */
#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"

namespace Fast {
namespace {

constexpr VkBufferUsageFlags kGeometryUsage =
    VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
// Coherent memory makes a memcpy through the mapped pointer visible to the device without an
// explicit flush.
constexpr VkMemoryPropertyFlags kGeometryMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
// The first transient arena of a slot; it doubles whenever a frame's geometry outgrows it.
constexpr VkDeviceSize kInitialGeometryArenaBytes = VkDeviceSize{4} << 20;

// A Vulkan buffer cannot be empty; an image of no bytes still gets one.
VkDeviceSize BufferBytes(std::size_t imageBytes) { return std::max<VkDeviceSize>(imageBytes, 4); }

}  // namespace

GfxRenderingAPIVulkan::NativePicaGeometryPlacement GfxRenderingAPIVulkan::PlaceNativePicaGeometry(
    const Tavro::PicaGeometryResolveResult& result, TavroVulkanNativePicaCpuTimings* timings) {
    if (result.geometry == nullptr) throw std::runtime_error("native PICA geometry preparation failed");
    const Tavro::PicaPreparedGeometry& geometry = *result.geometry;
    const std::size_t size = geometry.bytes.size();

    if (result.persistent) {
        NativePicaGeometryBuffer& entry = mPicaGeometry->mNativePicaGeometry[geometry.identityKey];
        NativePicaGeometryBuffer::Slot& slot = entry.slots[mFrame->Slot() % 2];
        const bool stale = slot.version != geometry.identityVersion || slot.contentHash != geometry.contentHash;
        // An earlier draw of this frame may read the buffer: new content then goes into a new one.
        const bool placedThisFrame = entry.lastPlacement == mFrame->mFrameCounter;
        // A new buffer is needed when there is none, when it is too small, or when changed content
        // would overwrite bytes an earlier draw of this frame uses. A 200-byte update of a
        // 300-byte buffer is written in place on the frame's first placement, but a second,
        // different update in that frame gets a new buffer.
        if (slot.allocation.buffer == VK_NULL_HANDLE || slot.allocation.size < size || (stale && placedThisFrame)) {
            if (slot.allocation.buffer != VK_NULL_HANDLE) {
                mPicaGeometry->mRetiredNativePicaGeometryBuffers[mFrame->Slot() % 2].push_back(slot.allocation);
            }
            // Clearing version and hash with the allocation lets the comparison below see the new
            // buffer as not yet filled.
            slot = {};
            slot.allocation = CreateBuffer(BufferBytes(size), kGeometryUsage, kGeometryMemory, true);
        }
        if (slot.version != geometry.identityVersion || slot.contentHash != geometry.contentHash) {
            if (size != 0) std::memcpy(slot.allocation.mapped, geometry.bytes.data(), size);
            slot.version = geometry.identityVersion;
            slot.contentHash = geometry.contentHash;
            if (timings != nullptr) timings->geometry_persistent_upload_bytes += size;
        }
        entry.lastPlacement = mFrame->mFrameCounter;
        if (timings != nullptr) ++timings->geometry_persistent_draws;
        return {slot.allocation.buffer, slot.allocation.size, slot.allocation.mapped, 0, true};
    }

    NativePicaGeometryArena& arena = mPicaGeometry->mNativePicaGeometryArenas[mFrame->Slot() % 2];
    // Rounds up to the next multiple of 16: 20 used bytes give offset 32, and 32 stay 32.
    VkDeviceSize offset = (arena.used + 15) / 16 * 16;
    // The offset is compared with the size before subtracting, since the unsigned difference would
    // otherwise wrap to a huge free space.
    if (arena.buffer.buffer == VK_NULL_HANDLE || offset > arena.buffer.size || size > arena.buffer.size - offset) {
        // The slot's frame may still read the old arena: it is destroyed after the slot's next fence wait.
        const VkDeviceSize grown = std::max({BufferBytes(size), 2 * arena.buffer.size, kInitialGeometryArenaBytes});
        BufferAllocation replacement;
        // The replacement is created before the old arena is touched, so a failed allocation
        // leaves the arena as it was.
        try {
            replacement = CreateBuffer(grown, kGeometryUsage, kGeometryMemory, true);
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string("native PICA transient geometry arena exhausted: ") + error.what());
        }
        if (arena.buffer.buffer != VK_NULL_HANDLE) {
            mPicaGeometry->mRetiredNativePicaGeometryBuffers[mFrame->Slot() % 2].push_back(arena.buffer);
        }
        // Nothing is copied over from the old arena: earlier placements carry its buffer handle
        // and go on using it.
        arena = {replacement, 0};
        offset = 0;
    }
    if (size != 0) std::memcpy(static_cast<std::uint8_t*>(arena.buffer.mapped) + offset, geometry.bytes.data(), size);
    arena.used = offset + size;
    if (timings != nullptr) {
        timings->geometry_transient_upload_bytes += size;
        ++timings->geometry_transient_draws;
    }
    return {arena.buffer.buffer, arena.buffer.size, arena.buffer.mapped, offset, false};
}

// Each slot's buffer joins the retired list of the same index, so it waits for the frame that used
// it. An unknown key is ignored.
void GfxRenderingAPIVulkan::RetireNativePicaGeometry(std::uint64_t identityKey) {
    const auto found = mPicaGeometry->mNativePicaGeometry.find(identityKey);
    if (found == mPicaGeometry->mNativePicaGeometry.end()) return;
    for (std::size_t slot = 0; slot < found->second.slots.size(); ++slot) {
        BufferAllocation& allocation = found->second.slots[slot].allocation;
        if (allocation.buffer != VK_NULL_HANDLE) mPicaGeometry->mRetiredNativePicaGeometryBuffers[slot].push_back(allocation);
    }
    mPicaGeometry->mNativePicaGeometry.erase(found);
}

// Destroys at once, so it may run only when the GPU has finished the slot's earlier frame.
void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t frameSlot) {
    std::vector<BufferAllocation>& retired = mPicaGeometry->mRetiredNativePicaGeometryBuffers[frameSlot % 2];
    for (BufferAllocation& allocation : retired) DestroyBuffer(allocation);
    retired.clear();
}

// Bypasses the per-slot waiting, so the GPU must be done with both slots before this is called.
void GfxRenderingAPIVulkan::DestroyNativePicaGeometryResources() {
    for (auto& [key, entry] : mPicaGeometry->mNativePicaGeometry) {
        for (NativePicaGeometryBuffer::Slot& slot : entry.slots) DestroyBuffer(slot.allocation);
    }
    mPicaGeometry->mNativePicaGeometry.clear();
    for (std::uint32_t slot = 0; slot < 2; ++slot) ReleaseRetiredNativePicaGeometryBuffers(slot);
    for (NativePicaGeometryArena& arena : mPicaGeometry->mNativePicaGeometryArenas) {
        DestroyBuffer(arena.buffer);
        arena.used = 0;
    }
    mPicaGeometry->mPicaGeometryRegistry.Clear();
    // Records that name geometry of the registry go with it.
    for (Tavro::PicaSceneFrame& sceneFrame : mPicaScene->mSceneFrames) sceneFrame.Reset();
    mPicaScene->mScenePublication.Reset();
    mPicaScene->mGrassGeometry.Clear();
    mPicaScene->mGrassDrawMemo = {};
    Tavro::GrassSceneBridge::Instance().Clear();
}

}  // namespace Fast
