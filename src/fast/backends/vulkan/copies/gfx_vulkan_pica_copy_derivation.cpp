/*
 * Builds a sampled texture on the GPU from colour surfaces that earlier copies captured, instead
 * of decoding it from bytes alone. A planning step matches each producer reference of the texture
 * view to a registered surface and turns byte ranges into texel regions, a scale and a bounding
 * box, without recording anything. Recording then runs those regions as dispatches into a texture
 * record, after a fill from decoded bytes when the regions leave part of the texture uncovered.
 * The creation function at the end joins these steps: plan, cache lookup, record creation, base
 * fill, region copies, then bookkeeping. The surfaces, the texture cache and the counters are
 * shared renderer state, and frame stamps on surfaces and records are refreshed whenever a texture
 * is built or reused.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_pica_copy_footprint.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/pica/pica_texture_copy_walk.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_steps.h"

namespace Fast {
namespace {

using Fallback = GfxRenderingAPIVulkan::GpuTextureCopyFallback;
constexpr VkFormat kRgba8 = VK_FORMAT_R8G8B8A8_UNORM;

// The texture format that samples a colour buffer of the given PICA colour format; none above 4.
std::optional<std::uint8_t> TextureFormatOfColor(std::uint8_t color) {
    // Codes 2 and 3 swap places and the rest map to themselves, so no two colour formats share a
    // texture format. The derivation relies on this when it takes one surface's format for all of
    // them.
    static constexpr std::array<std::uint8_t, 5> kFormats{0, 1, 3, 2, 4};
    if (color >= kFormats.size()) return std::nullopt;
    return kFormats[color];
}

// Mixes a 64-bit value into the hash one byte at a time, lowest byte first, with the xor before
// the multiply as in FNV-1a. Shifting the value instead of reading its memory keeps the result
// independent of host byte order.
std::uint64_t Feed(std::uint64_t hash, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= TavroNativeGame::kTavroPicaContentHashPrime;
    }
    return hash;
}

// Rounds up: 480 by 240 gives 2, while 481 by 240 gives 3. The divisor must not be zero, so
// callers check it first.
std::uint32_t CeilDivide(std::uint32_t value, std::uint32_t by) { return (value + by - 1) / by; }

// A derive region from `source` into the whole of the record's image, both RGBA8.
Tavro::NriPicaDisplayCopyRegionDesc RegionInto(std::uint32_t slot, std::uint64_t serial, VkImage source,
                                               std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                               const GfxRenderingAPIVulkan::TextureRecord& record) {
    // Sets only what both kinds of dispatch share. The target rectangle, density, native source
    // size and any offset are left for the caller to fill in before the region is executed.
    Tavro::NriPicaDisplayCopyRegionDesc region;
    region.frame_slot = slot;
    region.frame_serial = serial;
    region.source = source;
    region.source_format = kRgba8;
    region.source_width = sourceWidth;
    region.source_height = sourceHeight;
    region.destination = record.image;
    region.destination_format = kRgba8;
    region.destination_width = record.width;
    region.destination_height = record.height;
    return region;
}

}  // namespace

// Hashes the namespace, the view's address, extent and format, and then its references, into one
// cache identity. The pixel bytes take no part, so a texture that also depends on them needs a
// content hash beside this value.
std::uint64_t GfxRenderingAPIVulkan::GpuTextureCopyReferenceIdentity(const Renderer3ds::PicaTextureView& view,
                                                                     std::uint64_t ns) {
    std::vector<std::array<std::uint64_t, 4>> references;
    references.reserve(view.copy_references.size());
    for (const Renderer3ds::PicaTextureCopyReference& r : view.copy_references) {
        references.push_back({r.completion_id, r.after_draw_submission_id, r.physical_address, r.byte_count});
    }
    // Sorting makes the identity independent of the order in which the view lists its references.
    // Duplicates are kept and do change the hash.
    std::sort(references.begin(), references.end());
    std::uint64_t hash = TavroNativeGame::kTavroPicaContentHashBasis;
    for (const std::uint64_t value : {ns, std::uint64_t{view.physical_address}, std::uint64_t{view.width},
                                      std::uint64_t{view.height}, std::uint64_t{view.format}}) {
        hash = Feed(hash, value);
    }
    for (const auto& reference : references) {
        for (const std::uint64_t value : reference) hash = Feed(hash, value);
    }
    // A hash of 0 is replaced by 1, so the identity is never zero.
    return hash == 0 ? 1 : hash;
}

// Plans the copy without recording GPU work. Each check that fails reports a reason and a message
// through the optional out parameters and returns false. Groups may already have been added by
// then, so the derivation is meaningful only after a true return.
bool GfxRenderingAPIVulkan::BuildGpuTextureCopyDerivation(const Renderer3ds::PicaTextureView& view, std::uint64_t ns,
                                                          GpuTextureCopyDerivation& derivation,
                                                          GpuTextureCopyFallback* fallback, std::string* error) const {
    derivation = {};
    if (fallback != nullptr) *fallback = Fallback::None;
    const auto refuse = [&](Fallback reason, const std::string& message) {
        if (fallback != nullptr) *fallback = reason;
        if (error != nullptr) *error = message;
        return false;
    };
    // Besides refusing a view without producers, this guarantees at least one group further down,
    // where the first one is read without a check.
    if (view.copy_references.empty()) return refuse(Fallback::Layout, "the view declares no producer references");
    if (view.width == 0 || view.height == 0) return refuse(Fallback::Layout, "the sampled texture has no extent");
    if (NativePicaMipLevelCount(view) > 1) return refuse(Fallback::Mips, "a mimapped copied texture is not derivable");
    const std::optional<std::uint64_t> encodedSize = NativePicaEncodedMipSize(view.format, view.width, view.height);
    if (!encodedSize || *encodedSize == 0) return refuse(Fallback::Layout, "the sampled texture has no native byte size");

    // Collects the byte spans that come from one surface, so that each surface is walked once with
    // all its spans together.
    struct GroupSpans {
        const GpuTextureCopySurface* surface = nullptr;
        std::vector<Renderer3ds::PicaRawCopySpan> spans;
    };
    std::vector<GroupSpans> spans;
    // The sum is formed in 64 bits, so a texture near the top of the address space cannot wrap
    // round and defeat the range check below.
    const std::uint64_t viewEnd = std::uint64_t{view.physical_address} + *encodedSize;
    for (const Renderer3ds::PicaTextureCopyReference& reference : view.copy_references) {
        const std::uint64_t end = std::uint64_t{reference.physical_address} + reference.byte_count;
        if (reference.byte_count == 0 || reference.physical_address < view.physical_address || end > viewEnd) {
            return refuse(Fallback::Layout, "a producer reference lies outside the sampled texture");
        }
        // The lookup takes two steps: namespace, completion and draw submission select a version,
        // and the version names the surface. A miss in either one counts as an unknown producer.
        const auto version =
            mGpuCopies->mGpuTextureCopyVersions.find({ns, reference.completion_id, reference.after_draw_submission_id});
        if (version == mGpuCopies->mGpuTextureCopyVersions.end()) {
            return refuse(Fallback::Unknown, "the producer version is not registered in this namespace");
        }
        const auto found = mGpuCopies->mGpuTextureCopySurfaces.find(version->second);
        if (found == mGpuCopies->mGpuTextureCopySurfaces.end()) return refuse(Fallback::Unknown, "the producer surface is gone");
        const GpuTextureCopySurface& surface = found->second;
        if (surface.image == VK_NULL_HANDLE) return refuse(Fallback::Uncaptured, "the producer has no captured GPU copy");
        // Both sides are compared as optionals, so a colour format above 4 yields an empty value
        // that equals no view format and is refused here too.
        if (TextureFormatOfColor(surface.source_native_format) != std::optional<std::uint8_t>(view.format)) {
            return refuse(Fallback::Layout, "the declared native format differs from the copy");
        }
        const Renderer3ds::PicaRawCopySpan* holder = nullptr;
        // Only a span that contains the whole reference qualifies. The search goes on after a
        // match, because a second holder could give a different source address for the same bytes.
        for (const Renderer3ds::PicaRawCopySpan& span : surface.spans) {
            if (span.destination_address > reference.physical_address ||
                std::uint64_t{span.destination_address} + span.size < end) {
                continue;
            }
            if (holder != nullptr) return refuse(Fallback::Layout, "a producer reference spans several copy spans");
            holder = &span;
        }
        if (holder == nullptr) return refuse(Fallback::Layout, "a producer reference does not lie in a copy span");
        // Surfaces are matched by address. This works because the surface map is not changed
        // during planning, so its elements stay where they are.
        auto group = std::find_if(spans.begin(), spans.end(), [&](const GroupSpans& g) { return g.surface == &surface; });
        if (group == spans.end()) group = spans.insert(spans.end(), GroupSpans{&surface, {}});
        // Moves the reference from the copy's destination back to its source by the span's offset.
        // With a span copied from 0x1000 to 0x5000, a reference at 0x5400 reads from 0x5400 +
        // 0x1000 - 0x5000 = 0x1400.
        group->spans.push_back({reference.physical_address + holder->source_address - holder->destination_address,
                                reference.physical_address, reference.byte_count});
    }

    // One format serves all groups: each surface passed the check against the view's format, and
    // that mapping is one to one.
    const std::uint8_t format = spans.front().surface->source_native_format;
    const std::uint32_t bytesPerTexel = PicaCopyColorBytesPerTexel(format);
    std::uint64_t coveredTexels = 0;
    bool upscaled = false;
    for (const GroupSpans& group : spans) {
        const GpuTextureCopySurface& surface = *group.surface;
        // The walk uses the producer's native extent, not its larger internal one, because the
        // spans are byte ranges in the native layout. The resulting regions are therefore in
        // native texels and are scaled only when recorded.
        Renderer3ds::PicaTiledCopySurface source{surface.source_physical_address, surface.source_width,
                                                 surface.source_height, bytesPerTexel, format};
        Renderer3ds::PicaTiledCopySurface destination{view.physical_address, view.width, view.height, bytesPerTexel,
                                                      format};
        GpuTextureCopyDerivation::Group built{surface.producer_id, {}};
        std::string message;
        if (!Renderer3ds::BuildPicaTiledTextureCopyRegions(group.spans, source, destination, built.regions, &message)) {
            return refuse(Fallback::Layout, "the copy's byte walk does not map onto the sampled texture: " + message);
        }
        if (built.regions.empty()) return refuse(Fallback::Layout, "the copy's owned ranges cover no texel");
        for (const Renderer3ds::PicaTextureCopyRegion& region : built.regions) {
            coveredTexels += std::uint64_t{region.width} * region.height;
        }
        derivation.groups.push_back(std::move(built));
    }
    for (const GroupSpans& group : spans) {
        const GpuTextureCopySurface& surface = *group.surface;
        // Must come before the divisions below, which use these extents as divisors. The groups
        // are already filled at this point, so the derivation is cleared before refusing.
        if (surface.source_width == 0 || surface.source_height == 0) {
            derivation = {};
            return refuse(Fallback::Layout, "the producer has no declared native geometry");
        }
        // The densest producer sets the scale on each axis. If one surface is 480 wide for 240
        // native texels and another is 720 for 240, the factors are 2 and 3, and the whole texture
        // is built at 3.
        derivation.scale_x = std::max(derivation.scale_x, CeilDivide(surface.internal_width, surface.source_width));
        derivation.scale_y = std::max(derivation.scale_y, CeilDivide(surface.internal_height, surface.source_height));
        upscaled = upscaled || surface.internal_width > surface.source_width ||
                   surface.internal_height > surface.source_height;
    }
    derivation.declared_width = view.width;
    derivation.declared_height = view.height;
    derivation.derived_width = derivation.scale_x * view.width;
    derivation.derived_height = derivation.scale_y * view.height;
    // Once any producer is denser than native, the result must exceed the view on both axes. A
    // 240x240 source held at 480x240 scales by 2 and 1, so the derived height equals the view's
    // height and the copy is refused.
    if (upscaled && (derivation.derived_width <= view.width || derivation.derived_height <= view.height)) {
        derivation = {};
        return refuse(Fallback::Layout, "the copy's internal density would collapse to the declared native layout");
    }
    // Compares the summed region areas with the view's area; a 64x64 view needs 4096 texels. The
    // flag later decides whether a base fill is made, whether the content hash enters the cache
    // key and whether the first region may discard the old destination.
    derivation.covers_whole_texture = coveredTexels >= std::uint64_t{view.width} * view.height;
    // The first region seeds the box, so the fields' initial values do not matter. Minimums are
    // inclusive and maximums exclusive, in native texels: a region at x 8 with width 16 gives 8
    // and 24.
    bool first = true;
    for (const GpuTextureCopyDerivation::Group& group : derivation.groups) {
        for (const Renderer3ds::PicaTextureCopyRegion& region : group.regions) {
            const std::uint32_t maxX = region.destination_x + region.width;
            const std::uint32_t maxY = region.destination_y + region.height;
            derivation.min_x = first ? region.destination_x : std::min(derivation.min_x, region.destination_x);
            derivation.min_y = first ? region.destination_y : std::min(derivation.min_y, region.destination_y);
            derivation.max_x = first ? maxX : std::max(derivation.max_x, maxX);
            derivation.max_y = first ? maxY : std::max(derivation.max_y, maxY);
            first = false;
        }
    }
    // The surface of the first reference supplies the colour encoding and completion id for the
    // whole texture. Effects count as resolved only if they are resolved on every surface and all
    // share that encoding, so one differing producer clears the flag.
    const GpuTextureCopySurface& lead = *spans.front().surface;
    derivation.color_encoding = lead.color_encoding;
    derivation.completion_id = lead.completion_id;
    derivation.scene_effects_resolved = std::all_of(spans.begin(), spans.end(), [&](const GroupSpans& g) {
        return g.surface->scene_effects_resolved && g.surface->color_encoding == lead.color_encoding;
    });
    return true;
}

// Stretches the decoded native-size texture over the whole record, giving texels outside the
// copied regions a value. It has to be recorded before the regions, or it would overwrite them.
// Missing images or a zero extent return false, while a refused dispatch throws.
bool GfxRenderingAPIVulkan::RecordGpuTextureCopyBaseFill(const GpuTextureCopyDerivation& derivation, VkImage baseImage,
                                                         const TextureRecord& record) {
    if (baseImage == VK_NULL_HANDLE || record.image == VK_NULL_HANDLE || derivation.declared_width == 0 ||
        derivation.declared_height == 0) {
        return false;
    }
    Tavro::NriPicaDisplayCopyRegionDesc fill =
        RegionInto(mFrame->Slot(), mFrame->mFrameCounter, baseImage, derivation.declared_width,
                   derivation.declared_height, record);
    // The rectangle is the full record, in scaled pixels, while the native size stays unscaled: a
    // 64x32 texture at density 2 fills 128x64.
    fill.rect_width = record.width;
    fill.rect_height = record.height;
    fill.density_x = derivation.scale_x;
    fill.density_y = derivation.scale_y;
    fill.source_native_width = derivation.declared_width;
    fill.source_native_height = derivation.declared_height;
    if (!mDisplayPath->mNriPicaDisplayCopy.ExecuteRegion(fill)) {
        throw std::runtime_error("raw PICA copy base fill dispatch was refused");
    }
    return true;
}

// Records one dispatch per region, in group order. A producer that has disappeared returns false,
// possibly after earlier regions were recorded, and a refused dispatch throws. The caller treats
// both as failure and retires the record.
bool GfxRenderingAPIVulkan::RecordGpuTextureCopyDerivation(const GpuTextureCopyDerivation& derivation,
                                                           TextureRecord& record) {
    if (record.image == VK_NULL_HANDLE || derivation.groups.empty()) return false;
    std::uint64_t index = 0;
    std::uint64_t recorded = 0;
    for (const GpuTextureCopyDerivation::Group& group : derivation.groups) {
        // The plan holds producer ids rather than pointers, so each surface is looked up again and
        // may turn out to be gone.
        const auto found = mGpuCopies->mGpuTextureCopySurfaces.find(group.producer_id);
        if (found == mGpuCopies->mGpuTextureCopySurfaces.end()) return false;
        GpuTextureCopySurface& surface = found->second;
        // Stamps the surface as used in this frame. The producer id is also stored on the record,
        // so a later cache hit can renew the stamp without recording the copy again.
        surface.last_derived_frame_serial = mFrame->mFrameCounter;
        record.copyProducers.push_back(group.producer_id);
        for (const Renderer3ds::PicaTextureCopyRegion& region : group.regions) {
            Tavro::NriPicaDisplayCopyRegionDesc copy =
                RegionInto(mFrame->Slot(), mFrame->mFrameCounter, surface.image, surface.internal_width,
                           surface.internal_height, record);
            // Only the first region of a fully covered texture may drop the old contents. Later
            // regions must keep what earlier ones wrote, and with partial coverage even the first
            // must keep the base fill.
            copy.preserve_destination = index == 0 && derivation.covers_whole_texture ? 0 : 1;
            // Destination rectangles are in scaled pixels. At scale 2, a region at x 8 with width
            // 16 becomes x 16 with width 32.
            copy.rect_x = derivation.scale_x * region.destination_x;
            copy.rect_y = derivation.scale_y * region.destination_y;
            copy.rect_width = derivation.scale_x * region.width;
            copy.rect_height = derivation.scale_y * region.height;
            // The offset from destination to source stays in native texels, unlike the rectangle.
            // The casts come before the subtraction because the result can be negative: source 0
            // and destination 8 give -8.
            copy.delta_x = static_cast<std::int32_t>(region.source_x) - static_cast<std::int32_t>(region.destination_x);
            copy.delta_y = static_cast<std::int32_t>(region.source_y) - static_cast<std::int32_t>(region.destination_y);
            copy.captured_attachment = 1;
            copy.density_x = derivation.scale_x;
            copy.density_y = derivation.scale_y;
            copy.source_native_width = surface.source_width;
            copy.source_native_height = surface.source_height;
            copy.format = surface.source_native_format;
            if (!mDisplayPath->mNriPicaDisplayCopy.ExecuteRegion(copy)) {
                throw std::runtime_error("raw PICA copy derivation dispatch was refused");
            }
            ++index;
            ++recorded;
        }
        mGpuCopies->mPicaCopyCounters.gpuCopyRegions += group.regions.size();
    }
    // The static counter limits this density line to four prints per process. The lookup with at()
    // finds its entry, since the loop above has already found every group's producer.
    static int printed = 0;
    if (printed < 4) {
        ++printed;
        const GpuTextureCopySurface& lead = mGpuCopies->mGpuTextureCopySurfaces.at(derivation.groups.front().producer_id);
        std::fprintf(stderr,
                     "CORVANE_GPU_COPY_DENSITY native=%ux%u internal=%ux%u declared=%ux%u derived=%ux%u density=%ux%u\n",
                     lead.source_width, lead.source_height, lead.internal_width, lead.internal_height,
                     derivation.declared_width, derivation.declared_height, record.width, record.height,
                     derivation.scale_x, derivation.scale_y);
    }
    return recorded != 0;
}

// Tells whether a draw samples only inside the box covered by GPU copies. The box and the declared
// extent are in native texels, as stored on the record after a successful build. Unresolved or
// mixed scene effects give false without looking at the draw.
bool GfxRenderingAPIVulkan::SampledFootprintInsideOwnedRect(const Renderer3ds::PicaDrawView& draw,
                                                            const TextureRecord& record) const {
    if (!record.copySceneEffectsResolved) return false;
    return PicaDrawSamplesInsideOwnedRect(draw, {record.copyMinX, record.copyMinY, record.copyMaxX, record.copyMaxY,
                                                 record.copyDeclaredWidth, record.copyDeclaredHeight});
}

// Returns a cached or newly recorded texture, or null with a message in the optional error. The
// key is taken by value because the copy identity, and sometimes a content hash, is written into
// it before the lookup. Planning runs first even for a cached texture, so a producer that can no
// longer be resolved gives null despite an existing entry.
GfxRenderingAPIVulkan::TextureRecord* VulkanGpuTextureCopySteps::CreateGpuDerivedNativePicaTexture(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaTextureView& view, std::uint64_t ns, NativePicaTextureKey key,
    const std::uint64_t* contentHash, std::string* error) {
    const auto fail = [error](std::string message) -> TextureRecord* {
        if (error != nullptr) *error = std::move(message);
        return nullptr;
    };
    GpuTextureCopyDerivation derivation;
    GpuTextureCopyFallback fallback = Fallback::None;
    std::string detail;
    if (!r.BuildGpuTextureCopyDerivation(view, ns, derivation, &fallback, &detail)) {
        // The reason indexes the per-reason failure statistics and also selects a named counter
        // below, where anything outside the three listed cases counts as layout.
        const auto reason = static_cast<std::uint8_t>(fallback);
        ++r.mPicaTextures->mNativePicaTextureStats.gpuCopyFailures[reason];
        switch (fallback) {
            case Fallback::Unknown:
                ++r.mGpuCopies->mPicaCopyCounters.gpuCopyFallbackUnknown;
                break;
            case Fallback::Uncaptured:
                ++r.mGpuCopies->mPicaCopyCounters.gpuCopyFallbackUncaptured;
                break;
            case Fallback::Mips:
                ++r.mGpuCopies->mPicaCopyCounters.gpuCopyFallbackMips;
                break;
            default:
                ++r.mGpuCopies->mPicaCopyCounters.gpuCopyFallbackLayout;
                break;
        }
        // Only the first unresolved copy in the process is printed; later ones show up in the
        // counters and the returned error.
        static bool printed = false;
        if (!printed) {
            printed = true;
            std::fprintf(stderr, "CORVANE_GPU_COPY_UNRESOLVED reason=%u texture=%ux%u address=0x%08X detail=%s\n",
                         unsigned{reason}, unsigned{view.width}, unsigned{view.height}, view.physical_address,
                         detail.c_str());
        }
        return fail("raw PICA copy samples cannot be resolved: " + detail);
    }
    ++r.mGpuCopies->mPicaCopyCounters.gpuCopyResolutions;
    key.copy_identity = r.GpuTextureCopyReferenceIdentity(view, ns);
    // With partial coverage the remaining texels come from the view's bytes, so a change in those
    // bytes must lead to a different entry. A hash supplied by the caller is used as it is, which
    // saves hashing the bytes again.
    if (!derivation.covers_whole_texture) {
        key.content_hash = contentHash != nullptr ? *contentHash : TavroNativeGame::TavroPicaContentHash(view.bytes);
    }
    if (const auto found = r.mPicaTextures->mNativePicaTextures.find(key);
        found != r.mPicaTextures->mNativePicaTextures.end()) {
        // A hit records no copy, so the frame stamps that recording would have set are renewed
        // here. Producers that have since been removed are skipped, as the finished image is
        // returned without reading them.
        for (const std::uint64_t producer : found->second.copyProducers) {
            if (const auto surface = r.mGpuCopies->mGpuTextureCopySurfaces.find(producer);
                surface != r.mGpuCopies->mGpuTextureCopySurfaces.end()) {
                surface->second.last_derived_frame_serial = r.mFrame->mFrameCounter;
            }
        }
        found->second.lastUsedFrame = r.mFrame->mFrameCounter;
        ++r.mGpuCopies->mPicaCopyCounters.gpuCopyProducer;
        return &found->second;
    }

    TextureRecord* record = nullptr;
    // Every failure from here on is brought to the single handler below as an exception, including
    // false returns from the recording steps, so a half-built record does not stay in the cache.
    try {
        record = &r.CreateGpuCopiedTextureRecord(key, view, derivation.derived_width, derivation.derived_height);
        record->lastUsedFrame = r.mFrame->mFrameCounter;
        if (!derivation.covers_whole_texture) {
            const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(view.format, view.width, view.height);
            // The length is checked first because taking the leading part of a span requires that
            // many bytes to exist.
            if (!size || view.bytes.size() < *size) throw std::runtime_error("native PICA copy source bytes are truncated");
            std::vector<std::uint8_t> base;
            std::string message;
            if (!::Tavro::Renderer::DecodePicaTextureRgba8(view.format, view.width, view.height, view.bytes.first(*size),
                                                           base, &message)) {
                throw std::runtime_error("native PICA copy base decode failed: " + message);
            }
            // The record shares ownership of the base texture, so it outlives this call although
            // the fill has only been recorded so far.
            record->copyBaseFill = std::make_shared<TextureRecord>();
            r.CreateNativePicaTextureImage(*record->copyBaseFill, base, view.width, view.height, 1, kRgba8, false);
            if (!r.RecordGpuTextureCopyBaseFill(derivation, record->copyBaseFill->image, *record)) {
                throw std::runtime_error("native PICA copy base fill was refused");
            }
        }
        if (!r.RecordGpuTextureCopyDerivation(derivation, *record)) {
            throw std::runtime_error("native PICA copy derivation recorded no region");
        }
    } catch (const std::exception& failure) {
        // The pointer is still null if creating the record threw, and then there is nothing to
        // undo. Retiring needs the record intact, so it comes before the cache entry is erased.
        if (record != nullptr) {
            r.RetireNativePicaTexture(*record);
            r.mPicaTextures->mNativePicaTextures.erase(key);
        }
        return fail(failure.what());
    }
    // The footprint test reads these fields. They are written once recording has succeeded, and a
    // later cache hit returns them unchanged.
    record->copyMinX = derivation.min_x;
    record->copyMinY = derivation.min_y;
    record->copyMaxX = derivation.max_x;
    record->copyMaxY = derivation.max_y;
    record->copyDeclaredWidth = derivation.declared_width;
    record->copyDeclaredHeight = derivation.declared_height;
    record->copySceneEffectsResolved = derivation.scene_effects_resolved;
    r.DumpGpuTextureCopyConsumer(record->image, record->width, record->height, view, derivation.completion_id,
                                 derivation.color_encoding, derivation.scene_effects_resolved);
    ++r.mGpuCopies->mPicaCopyCounters.gpuCopyBound;
    // Four bytes per RGBA8 pixel. A 64x64 view at scale 2 adds 65536 bytes, 16384 pixels and 4096
    // native pixels, so the last two totals show how much density was gained.
    r.mGpuCopies->mPicaCopyCounters.gpuCopyBytes += std::uint64_t{record->width} * record->height * 4;
    r.mGpuCopies->mPicaCopyCounters.gpuCopyPixels += std::uint64_t{record->width} * record->height;
    r.mGpuCopies->mPicaCopyCounters.gpuCopyNativePixels += std::uint64_t{view.width} * view.height;
    return record;
}

}  // namespace Fast
