/*
 * Uploads a set of PICA lighting tables as one 256 x 24 texture and caches it by content hash. A
 * hit returns the cached record at once. A miss builds the image, and a failure there removes the
 * new entry again, so the next call starts afresh.
 */
#include <cstring>
#include <exception>
#include <span>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {
namespace {

constexpr std::size_t kLightingLutWords = 6144;  // 24 tables of 256 entries
constexpr std::uint32_t kLightingLutEntries = 256;
constexpr std::uint32_t kLightingLutTables = 24;

}  // namespace

GfxRenderingAPIVulkan::TextureRecord* GfxRenderingAPIVulkan::GetOrCreateNativePicaLightingLut(
    const Renderer3ds::PicaLightingLutView& view, std::string* error) {
    if (view.words.size() != kLightingLutWords || view.content_hash == 0 || !view.content_hash_valid) {
        if (error != nullptr) *error = "native PICA lighting LUT state is invalid";
        return nullptr;
    }
    // A hit compares only the hash, not the words, so differing tables must carry differing
    // hashes. The std::map keeps its nodes in place, so the returned pointer survives later
    // insertions.
    const auto [found, inserted] = mPicaTextures->mNativePicaLightingLuts.try_emplace(view.content_hash);
    NativePicaLightingLutTexture& entry = found->second;
    entry.lastUsedFrame = mFrame->mFrameCounter;
    if (!inserted) return &entry.record;

    TextureRecord& record = entry.record;
    record.samplerState = {0, 0, 0, 0, 0.0f, 0, 0};  // nearest, clamp to edge, level 0 only
    try {
        const auto bytes = std::as_bytes(view.words);
        CreateNativePicaTextureImage(
            record, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), kLightingLutEntries,
            kLightingLutTables, 1, VK_FORMAT_R32_UINT, false);
    } catch (const std::exception& failure) {
        // The record lives inside the map entry, so it is retired before the erase ends its
        // lifetime.
        RetireNativePicaTexture(record);
        mPicaTextures->mNativePicaLightingLuts.erase(found);
        if (error != nullptr) *error = failure.what();
        return nullptr;
    }
    return &record;
}

}  // namespace Fast
