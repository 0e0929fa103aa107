/*
 * Finds or builds the texture record for a PICA texture view and returns it ready to sample. A
 * lookup turns the view into a key of address, size, format, sampler state and content hash, then
 * tries a texture-pack replacement, then the guest record, and finally creates one by decoding the
 * bytes or by viewing a live shadow target. Views made of GPU copies leave for a separate
 * derivation before any hashing. All records live in one map shared by guest, replacement, shadow
 * and copied textures, told apart by their keys. Creation inserts the entry before the image
 * exists, so each failure path retires the record and then erases the entry.
 */
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/frame_last_use.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/pica/pica_shadow2d_detile.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_steps.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {
namespace {

using ::Tavro::Renderer::RaziziResolveStatus;
using ::Tavro::Renderer::RaziziTexturePackRuntime;
using ::Tavro::Renderer::RaziziTextureReplacement;
using ::Tavro::Renderer::RaziziTextureResolveResult;

// Views of this type take the packed 32-bit path: no base level hash, no pack replacement, and an
// R32_UINT image in place of RGBA8.
constexpr std::uint8_t kShadow2dType = 2;
constexpr const char* kTruncatedChain = "native PICA mip chain is truncated";

// Returning nullptr_t lets a caller write the message and return a null record in one statement.
// The error pointer may be null, in which case the message is dropped.
std::nullptr_t Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
}

// Fills in everything except content_hash and replacement, which the lookup sets afterwards. Wrap,
// filter and level fields are part of the key because each record carries its own sampler, so the
// same texels sampled with two wrap modes become two records.
Renderer3ds::NativePicaTextureKey KeyOf(const Renderer3ds::PicaTextureView& view, std::uint64_t generation) {
    Renderer3ds::NativePicaTextureKey key;
    key.generation = generation;
    key.address = view.physical_address;
    key.width = view.width;
    key.height = view.height;
    key.format = view.format;
    key.type = view.type;
    key.wrap_s = view.wrap_s;
    key.wrap_t = view.wrap_t;
    key.min_filter = view.min_linear ? 1 : 0;
    key.mag_filter = view.mag_linear ? 1 : 0;
    key.mip_filter = view.mip_linear ? 1 : 0;
    key.lod_bias = view.lod_bias_raw;
    key.min_lod = view.min_mip_level;
    key.max_lod = view.max_mip_level;
    return key;
}

// Both wrap modes; false with the first failure's message.
bool DecodeWraps(const Renderer3ds::PicaTextureView& view, Renderer3ds::NativeSamplerState& sampler,
                 std::string* error) {
    return DecodeNativePicaWrap(view.wrap_s, sampler.wrap_s, error) &&
           DecodeNativePicaWrap(view.wrap_t, sampler.wrap_t, error);
}

// Borrows the words without copying them, so the vector behind them has to outlive the returned
// span.
std::span<const std::uint8_t> WordBytes(std::span<const std::uint32_t> words) {
    return {reinterpret_cast<const std::uint8_t*>(words.data()), words.size_bytes()};
}

// Ready counts as well as Pending, so a guest record whose replacement is already there still goes
// through the polling branch on later lookups.
bool ReplacementRequested(RaziziResolveStatus status) {
    return status == RaziziResolveStatus::Pending || status == RaziziResolveStatus::Ready;
}

}  // namespace

// Returns null with a message in error when the texture cannot be built. contentHash may be null;
// when given, it stands in for hashing view.bytes, so it has to identify the contents as reliably
// as the hash would. A stale value would return the record of older texels.
GfxRenderingAPIVulkan::TextureRecord* GfxRenderingAPIVulkan::GetOrCreateNativePicaTexture(
    const Renderer3ds::PicaTextureView& view, std::string* error, std::uint64_t generation, std::uint64_t drawIdentity,
    const std::uint64_t* contentHash) {
    NativePicaTextureKey key = KeyOf(view, generation);
    const bool shadow = view.type == kShadow2dType;
    const bool copied = !view.copy_references.empty();
    // Copied records are RGBA8 images, while a shadow sampler reads packed 32-bit words, so the
    // two cannot be combined.
    if (shadow && copied) {
        return Fail(error, "GPU-produced PICA copies require an RGBA sampler, not a packed shadow sampler");
    }
    ++mPicaTextures->mNativePicaTextureStats.lookups;
    // The draw identity reaches the derivation as the namespace its copies were published under.
    if (copied) {
        return VulkanGpuTextureCopySteps::CreateGpuDerivedNativePicaTexture(*this, view, drawIdentity, key, contentHash,
                                                                            error);
    }

    // Shadow views carry no base level hash, which also keeps them out of the texture catalogue
    // and the material association below.
    const std::optional<std::uint64_t> baseLevelHash =
        shadow ? std::nullopt : ResolveNativeTextureBaseLevelContentHash(view);
    if (contentHash != nullptr) {
        key.content_hash = *contentHash;
    } else if (baseLevelHash && !view.content_hash_available) {
        // The base level leads the snapshot: the hash over it goes on over the rest, one pass in all.
        const std::size_t baseSize = *NativePicaEncodedMipSize(view.format, view.width, view.height);
        key.content_hash = TavroNativeGame::TavroPicaContentHash(view.bytes.subspan(baseSize), *baseLevelHash);
    } else {
        key.content_hash = TavroNativeGame::TavroPicaContentHash(view.bytes);
    }
    if (baseLevelHash) {
        Tavro::TextureCatalogRuntime::Instance().Observe(*baseLevelHash, view.physical_address, view.width,
                                                         view.height, view.format);
    }

    // Looks for the replacement before the guest texture, so once one is cached under this
    // generation the guest record is neither polled nor touched.
    if (!shadow) {
        NativePicaTextureKey replacementKey = key;
        replacementKey.replacement = 1;
        const auto replaced = mPicaTextures->mNativePicaTextures.find(replacementKey);
        if (replaced != mPicaTextures->mNativePicaTextures.end()) {
            return VulkanPicaTextureSteps::FinishNativePicaTexture(*this, replacementKey, replaced->second, view,
                                                                   baseLevelHash, error);
        }
    }

    const auto found = mPicaTextures->mNativePicaTextures.find(key);
    if (found == mPicaTextures->mNativePicaTextures.end()) {
        return shadow ? VulkanPicaTextureSteps::CreateShadowNativePicaTexture(*this, key, view, error)
                      : VulkanPicaTextureSteps::CreateDecodedNativePicaTexture(*this, key, view, baseLevelHash, error);
    }
    TextureRecord& record = found->second;
    // Polling is needed only while the record has a pack request and one of the two flags is set.
    // A shadow record, a request id of 0 or a request already turned down goes straight to the
    // finishing step.
    if (shadow || record.packRequestId == 0 || !(record.replacementPending || record.replacementReady)) {
        return VulkanPicaTextureSteps::FinishNativePicaTexture(*this, key, record, view, baseLevelHash, error);
    }
    const RaziziTextureResolveResult answer = RaziziTexturePackRuntime::Instance().PollQueued(record.packRequestId);
    // While the pack is still loading, the guest texture is shown and the flags stay as they are,
    // so the next lookup polls again.
    if (answer.status == RaziziResolveStatus::Pending) {
        return VulkanPicaTextureSteps::FinishNativePicaTexture(*this, key, record, view, baseLevelHash, error);
    }
    if (answer.hashKnown && baseLevelHash) {
        Tavro::TextureCatalogRuntime::Instance().AssociateMaterial(*baseLevelHash, view.width, view.height,
                                                                   view.format, answer.hash, answer.newHash);
    }
    if (answer.status == RaziziResolveStatus::Ready && answer.replacement != nullptr) {
        // replacementReady stays set even when the budget check below refuses the upload. The
        // guest texture is used for this lookup, and a later one polls and checks the budget
        // again.
        record.replacementPending = false;
        record.replacementReady = true;
        if (answer.replacement->rgba8 != nullptr &&
            NativePicaReplacementFitsBudget(mPicaTextures->mNativePicaUploadedBytes, answer.replacement->rgba8->size())) {
            return VulkanPicaTextureSteps::CreateNativePicaReplacement(*this, key, record, answer.replacement, error);
        }
        return VulkanPicaTextureSteps::FinishNativePicaTexture(*this, key, record, view, baseLevelHash, error);
    }
    // Any other answer clears both flags, which ends polling for this record. From then on the
    // lookup takes the short path above.
    record.replacementPending = false;
    record.replacementReady = false;
    return VulkanPicaTextureSteps::FinishNativePicaTexture(*this, key, record, view, baseLevelHash, error);
}

// Marks the record as used this frame and returns it at once if its image exists. Otherwise the
// image is built from pendingPayload, which needs width, height and mipLevels to be set on the
// record beforehand, since the expected payload size is worked out from them.
GfxRenderingAPIVulkan::TextureRecord* VulkanPicaTextureSteps::FinishNativePicaTexture(
    GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key, TextureRecord& record,
    const Renderer3ds::PicaTextureView& view, const std::optional<std::uint64_t>& baseLevelHash, std::string* error) {
    record.lastUsedFrame = r.mFrame->mFrameCounter;
    if (record.ready) return &record;
    const std::optional<std::uint64_t> chain =
        NativePicaDecodedMipChainSize(record.width, record.height, record.mipLevels);
    if (!chain || record.pendingPayload.size() != *chain) {
        return Fail(error, "restored native PICA texture payload is invalid");
    }
    // A guest shadow payload holds packed words and needs R32_UINT. Any other payload, including a
    // replacement's, is uploaded as RGBA8.
    const bool rawShadow = key.type == kShadow2dType && key.replacement == 0;
    if (key.type != kShadow2dType && baseLevelHash) {
        Tavro::GrassTextureSourceCache& grass = Tavro::GrassTextureSourceCache::Instance();
        // The grass cache is to receive the guest's own base level. A guest payload of the key's
        // size already starts with it, so 32 x 32 takes the first 4096 bytes. A replacement, or a
        // payload of another size, cannot serve, and the base level is decoded again from the
        // view.
        if (key.replacement == 0 && record.width == key.width && record.height == key.height) {
            grass.ObserveDecoded(*baseLevelHash, record.width, record.height,
                                 std::span(record.pendingPayload).first(std::size_t{record.width} * record.height * 4));
        } else {
            std::vector<std::uint8_t> base;
            const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(view.format, view.width, view.height);
            // This decode only feeds the grass cache, so short or undecodable bytes skip the
            // observation and do not fail the lookup.
            if (size && view.bytes.size() >= *size &&
                ::Tavro::Renderer::DecodePicaTextureRgba8(view.format, view.width, view.height,
                                                          view.bytes.first(*size), base, nullptr)) {
                grass.ObserveDecoded(*baseLevelHash, view.width, view.height, base);
            }
        }
    }
    try {
        r.CreateNativePicaTextureImage(record, record.pendingPayload, record.width, record.height, record.mipLevels,
                                       rawShadow ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM, false);
    } catch (const std::exception& failure) {
        return Fail(error, failure.what());
    }
    // The upload reads through a span into this same vector, so the payload can be released only
    // after the call has returned.
    record.pendingPayload = {};
    return &record;
}

// Decodes every level and the wrap modes before touching the map, so bad input leaves no entry
// behind. The result is the guest record, or the replacement's record when the pack can answer at
// once and the budget allows it.
GfxRenderingAPIVulkan::TextureRecord* VulkanPicaTextureSteps::CreateDecodedNativePicaTexture(
    GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key, const Renderer3ds::PicaTextureView& view,
    const std::optional<std::uint64_t>& baseLevelHash, std::string* error) {
    if (view.width == 0 || view.height == 0) return Fail(error, "native PICA texture has no valid mip levels");
    const std::uint32_t levels = NativePicaMipLevelCount(view);
    const std::optional<std::uint64_t> baseSize = NativePicaEncodedMipSize(view.format, view.width, view.height);
    // The base level must be present in full before it is sliced, because taking more bytes than a
    // span holds is undefined behaviour.
    if (!baseSize || view.bytes.size() < *baseSize) return Fail(error, kTruncatedChain);

    std::vector<std::uint8_t> chain;
    std::string message;
    if (!::Tavro::Renderer::DecodePicaTextureRgba8(view.format, view.width, view.height, view.bytes.first(*baseSize),
                                                   chain, &message)) {
        return Fail(error, "native PICA texture mip decode failed: " + message);
    }
    const std::span<const std::uint8_t> baseLevelBytes = view.bytes.first(*baseSize);
    std::uint64_t offset = *baseSize;
    std::vector<std::uint8_t> level;
    for (std::uint32_t i = 1; i < levels; ++i) {
        // Each side halves per level but stops at 1. A 64 x 16 texture at i = 5 gives 2 x 1, since
        // 16 >> 5 is 0.
        const auto width = static_cast<std::uint16_t>(std::max(1, view.width >> i));
        const auto height = static_cast<std::uint16_t>(std::max(1, view.height >> i));
        const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(view.format, width, height);
        // Comparing offset with the size first keeps the unsigned subtraction from wrapping and
        // letting a truncated chain through.
        if (!size || offset > view.bytes.size() || *size > view.bytes.size() - offset) {
            return Fail(error, kTruncatedChain);
        }
        if (!::Tavro::Renderer::DecodePicaTextureRgba8(view.format, width, height, view.bytes.subspan(offset, *size),
                                                       level, &message)) {
            return Fail(error, "native PICA texture mip decode failed: " + message);
        }
        // Levels are appended without gaps, largest first, which is the layout the upload loop
        // walks.
        chain.insert(chain.end(), level.begin(), level.end());
        offset += *size;
    }
    // Taken after the loop because appending levels can reallocate chain and would leave an
    // earlier span dangling. The chain must not grow from here on, as the pack request below uses
    // the same span.
    const std::span<const std::uint8_t> decodedBase(chain.data(), std::size_t{view.width} * view.height * 4);
    // Without a base level hash the texture is filed under its content hash instead.
    Tavro::GrassTextureSourceCache::Instance().ObserveDecoded(baseLevelHash.value_or(key.content_hash), view.width,
                                                              view.height, decodedBase);

    Renderer3ds::NativeSamplerState sampler;
    if (!DecodeWraps(view, sampler, error)) return nullptr;
    sampler.min_filter = NativePicaMinFilter(view.min_linear, view.mip_linear, levels);
    sampler.mag_filter = view.mag_linear ? 1 : 0;
    sampler.lod_bias = 0.0f;
    sampler.min_level = view.min_mip_level;
    sampler.max_level = view.max_mip_level;

    ::Tavro::Renderer::RaziziTextureRequest request;
    request.width = view.width;
    request.height = view.height;
    request.format = view.format;
    request.nativeBytes = baseLevelBytes;
    request.rgba8Bytes = decodedBase;
    const RaziziTextureResolveResult answer = RaziziTexturePackRuntime::Instance().ResolveOrQueue(request);
    // Most textures have no replacement, and this is the only answer they get: the catalogue learns
    // their pack name here, or the material editor could never start a material for them.
    if (answer.hashKnown && baseLevelHash) {
        Tavro::TextureCatalogRuntime::Instance().AssociateMaterial(*baseLevelHash, view.width, view.height,
                                                                   view.format, answer.hash, answer.newHash);
    }

    // The lookup has just missed this key, so the entry is new. It goes in before the image is
    // built so that the request id and flags are kept for later polls.
    const auto [entry, inserted] = r.mPicaTextures->mNativePicaTextures.try_emplace(key);
    TextureRecord& record = entry->second;
    record.samplerState = sampler;
    record.packRequestId = answer.hash;
    record.replacementPending = ReplacementRequested(answer.status);
    record.replacementReady = answer.status == RaziziResolveStatus::Ready;
    record.lastUsedFrame = r.mFrame->mFrameCounter;
    // With a replacement at hand, the decoded guest chain is not uploaded and the replacement's
    // record is returned in place of the guest's.
    if (answer.status == RaziziResolveStatus::Ready && answer.replacement != nullptr &&
        answer.replacement->rgba8 != nullptr &&
        NativePicaReplacementFitsBudget(r.mPicaTextures->mNativePicaUploadedBytes, answer.replacement->rgba8->size())) {
        // The guest record keeps the request so that a later lookup finds the replacement first.
        return CreateNativePicaReplacement(r, key, record, answer.replacement, error);
    }
    try {
        r.CreateNativePicaTextureImage(record, chain, view.width, view.height, levels, VK_FORMAT_R8G8B8A8_UNORM, false);
    } catch (const std::exception& failure) {
        // Levels uploaded before the failure may already be in the command buffer, so the partial
        // image is retired and not destroyed here. Retiring comes before the erase because record
        // refers into the map entry.
        r.RetireNativePicaTexture(record);
        r.mPicaTextures->mNativePicaTextures.erase(entry);
        return Fail(error, failure.what());
    }
    return &record;
}

// Shadow textures come from one of two sources. If a render target holds a live shadow image for
// the same address and size, the record views that image directly; otherwise the guest bytes are
// detiled and uploaded as a single level.
GfxRenderingAPIVulkan::TextureRecord* VulkanPicaTextureSteps::CreateShadowNativePicaTexture(
    GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key, const Renderer3ds::PicaTextureView& view,
    std::string* error) {
    Renderer3ds::NativeSamplerState sampler;  // nearest, level 0 only
    if (!DecodeWraps(view, sampler, error)) return nullptr;

    const NativePicaRenderTarget* live = nullptr;
    for (const auto& [targetKey, target] : VulkanPicaTargetCalls::Targets(*r.mPicaTargets)) {
        // Address, width and height must all agree, and the target must really have a shadow
        // image. The first match wins, and a target of another size at the same address is passed
        // over.
        if (targetKey.color_physical_address == view.physical_address && targetKey.framebuffer_width == view.width &&
            targetKey.framebuffer_height == view.height && target.shadow_storage.image != VK_NULL_HANDLE) {
            live = &target;
            break;
        }
    }
    std::vector<std::uint32_t> texels;
    if (live == nullptr) {
        std::string message;
        if (!Tavro::DetilePicaShadow2d(view.bytes, view.width, view.height, texels, &message)) {
            return Fail(error, "native PICA Shadow2D decode failed: " + message);
        }
    }

    const auto [entry, inserted] = r.mPicaTextures->mNativePicaTextures.try_emplace(key);
    TextureRecord& record = entry->second;
    record.samplerState = sampler;
    record.lastUsedFrame = r.mFrame->mFrameCounter;
    try {
        if (live != nullptr) {
            // The target keeps the image; the record samples it where storage writes leave it.
            record.image = live->shadow_storage.image;
            // The record shares the target's image and creates just the view and sampler of its
            // own. The flag tells the two cases apart, so the image must not be released along
            // with the record.
            record.externalImage = true;
            record.layout = VK_IMAGE_LAYOUT_GENERAL;
            record.width = view.width;
            record.height = view.height;
            record.mipLevels = 1;
            record.uploadedLevels = 1;
            VkImageViewCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            info.image = record.image;
            info.viewType = VK_IMAGE_VIEW_TYPE_2D;
            // An integer format hands the shader the packed words unchanged, and it matches the
            // format used for the detiled upload below.
            info.format = VK_FORMAT_R32_UINT;
            info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            CheckNativeVk(vkCreateImageView(r.mCore->mDevice, &info, nullptr, &record.view),
                          "vkCreateImageView(native PICA live Shadow2D)");
            record.ready = true;
            r.RecreateSampler(record);
        } else {
            r.CreateNativePicaTextureImage(record, WordBytes(texels), view.width, view.height, 1, VK_FORMAT_R32_UINT,
                                           false);
        }
    } catch (const std::exception& failure) {
        r.RetireNativePicaTexture(record);
        r.mPicaTextures->mNativePicaTextures.erase(entry);
        return Fail(error, failure.what());
    }
    return &record;
}

// Needs a replacement whose rgba8 is not null, which both callers test first. guest refers to an
// element of the same map that gains an entry here, so this relies on the map keeping element
// references valid across an insert.
GfxRenderingAPIVulkan::TextureRecord* VulkanPicaTextureSteps::CreateNativePicaReplacement(
    GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key, const TextureRecord& guest,
    const std::shared_ptr<const RaziziTextureReplacement>& replacement, std::string* error) {
    NativePicaTextureKey replacementKey = key;
    replacementKey.replacement = 1;
    // The entry is filed under the pack's generation, not the caller's. When the two differ, the
    // direct probe in the lookup misses, and the polling branch arrives here and gets the existing
    // entry back.
    replacementKey.generation = replacement->generation;
    const auto [entry, inserted] = r.mPicaTextures->mNativePicaTextures.try_emplace(replacementKey);
    TextureRecord& record = entry->second;
    record.lastUsedFrame = r.mFrame->mFrameCounter;
    if (!inserted) return &record;
    record.samplerState = guest.samplerState;
    // Only bit 0, the linear choice, is kept, so 3 becomes 1 and 2 becomes 0. The level range is
    // set to 0 as well, because the guest's range may name levels this image does not have.
    record.samplerState.min_filter = static_cast<std::uint8_t>(guest.samplerState.min_filter & 1u);  // one level
    record.samplerState.min_level = 0;
    record.samplerState.max_level = 0;
    record.packRequestId = guest.packRequestId;
    // Sharing ownership keeps the replacement's data alive for as long as the record holds it.
    record.packPayload = replacement;
    try {
        r.CreateNativePicaTextureImage(record, *replacement->rgba8, replacement->width, replacement->height, 1,
                                       VK_FORMAT_R8G8B8A8_UNORM, false);
    } catch (const std::exception& failure) {
        r.RetireNativePicaTexture(record);
        r.mPicaTextures->mNativePicaTextures.erase(entry);
        return Fail(error, failure.what());
    }
    // Counted once per new entry and only after the upload has succeeded. This total is what the
    // budget check compares the next replacement against.
    r.mPicaTextures->mNativePicaUploadedBytes += replacement->rgba8->size();
    return &record;
}

// Makes an empty RGBA8 image with storage usage for a GPU copy to fill. An existing record is
// returned unchanged, with width and height ignored. Unlike the lookup steps it reports failure by
// throwing, so the returned reference always names a usable entry.
GfxRenderingAPIVulkan::TextureRecord& GfxRenderingAPIVulkan::CreateGpuCopiedTextureRecord(
    const NativePicaTextureKey& key, const Renderer3ds::PicaTextureView& view, std::uint32_t width,
    std::uint32_t height) {
    const auto [entry, inserted] = mPicaTextures->mNativePicaTextures.try_emplace(key);
    TextureRecord& record = entry->second;
    if (!inserted) return record;
    try {
        Renderer3ds::NativeSamplerState sampler;
        std::string message;
        if (!DecodeWraps(view, sampler, &message)) throw std::runtime_error(message);
        sampler.min_filter = view.min_linear ? 1 : 0;
        sampler.mag_filter = view.mag_linear ? 1 : 0;
        sampler.min_level = view.min_mip_level;
        sampler.max_level = view.max_mip_level;
        record.samplerState = sampler;
        CreateNativePicaTextureStorage(record, width, height, 1, VK_FORMAT_R8G8B8A8_UNORM, true);
        record.uploadedLevels = 1;
        // No texels are written here. Ready means that the image and view exist, so the finishing
        // step will not look for a pending payload; the contents are up to the caller.
        record.ready = true;
        RecreateSampler(record);
    } catch (...) {
        // Cleans up as the other creation steps do, then rethrows so that the caller learns the
        // cause.
        RetireNativePicaTexture(record);
        mPicaTextures->mNativePicaTextures.erase(entry);
        throw;
    }
    return record;
}

// Retired records go to the current slot's deferred list, as with a single retirement, because
// this frame's commands may still sample them.
void GfxRenderingAPIVulkan::RetireNativePicaTexturesOfOtherGenerations(std::uint64_t generation) {
    mPicaTextures->RetireOtherGenerations(generation, mTextureTables->mDeferredTextureDestroys[mFrame->Slot()]);
}

}  // namespace Fast
