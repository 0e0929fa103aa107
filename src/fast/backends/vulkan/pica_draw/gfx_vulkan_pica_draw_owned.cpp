/*
 * Decides who issues a draw and, for an owned one, translates its bound state into an NRI draw
 * descriptor. Capability flags and the packed-geometry result settle whether a draw can be owned;
 * the scope it falls in then makes it plain, owned or refused, and a refusal can be spelled out as
 * a message. For an owned draw the uniform segments are copied into the inputs first, because the
 * descriptor builder reads them from there. The builder gives each texture role it handles either
 * its real image or a fallback. Nothing is kept between calls.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_owned.h"

#include <algorithm>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {
namespace {

using Renderer3ds::NriPicaOwnedDrawTexture;
using Renderer3ds::NriPicaSamplerKey;

// The record's filter codes as the plain sampler reads them: odd codes filter linearly, 4 and 5 also blend
// between levels.
std::uint32_t FilterOf(std::uint8_t code) {
    // Code 4 therefore samples nearest within a level while still blending between levels, and
    // codes above 5 fall back to nearest.
    return code == 1 || code == 3 || code == 5 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

std::uint32_t MipmapModeOf(std::uint8_t minFilter) {
    return minFilter == 4 || minFilter == 5 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
}

// Clamps a level to the last one the image has: level 7 of a 4-level image gives 3.0. The zero
// test comes first because `mipLevels - 1` would wrap to the largest unsigned value and let every
// level through.
float LimitedLevel(std::uint32_t level, std::uint32_t mipLevels) {
    if (mipLevels == 0) return 0.0f;
    return static_cast<float>(std::min(level, mipLevels - 1));
}

// The enum value is used directly as the array index without a range check, so the enum and the
// descriptor's texture array must stay in step.
NriPicaOwnedDrawTexture& Entry(Renderer3ds::NriPicaOwnedDrawDesc& desc, NativePicaOwnedTexture which) {
    return desc.textures[static_cast<std::size_t>(which)];
}

// Takes image and size from the fallback but fixes the format and a single level, whatever the
// source's own fields say.
NriPicaOwnedDrawTexture DefaultEntry(const NativePicaOwnedTextureSource& fallback, bool repeat = false) {
    return NativePicaOwnedFixedTextureEntry(fallback.image, kNativePicaOwnedDefaultFormat, fallback.width,
                                            fallback.height, repeat, false);
}

}  // namespace

bool NativePicaWantsPackedGeometry(const NativePicaOwnedCapability& capability, bool directionalShadowLighting,
                                   bool seamSoftening) {
    // Asked for whatever scope opens later: a plain pass still shares the packed layout with the scene record.
    return (capability.owned_draws && capability.owned_pipeline) || directionalShadowLighting || seamSoftening;
}

// Packed geometry is a condition of its own here: with both capability flags set but no packed
// geometry, the draw still cannot be owned.
bool NativePicaCanOwnDraw(const NativePicaOwnedCapability& capability, bool packedGeometry) {
    return capability.owned_draws && capability.owned_pipeline && packedGeometry;
}

// `canOwn` matters only inside an NRI-owned scope. Elsewhere even an ownable draw is plain;
// inside, one that cannot be owned is refused and does not fall back to plain.
NativePicaDrawOwnership DecideNativePicaDrawOwnership(bool canOwn, bool scopeOwnedByNri) {
    if (!scopeOwnedByNri) return NativePicaDrawOwnership::Plain;
    return canOwn ? NativePicaDrawOwnership::Owned : NativePicaDrawOwnership::Refused;
}

// Flags are appended as the characters 1 and 0. The packed error goes last and unescaped, so an
// empty one ends the text with "packed_error=]".
std::string NativePicaOwnedDrawRefusalMessage(const NativePicaOwnedRefusal& refusal) {
    std::string message = "NRI PICA draw ownership is unavailable in an NRI-owned rendering scope [owned_draws=";
    message += refusal.capability.owned_draws ? '1' : '0';
    message += ", owned_pipeline=";
    message += refusal.capability.owned_pipeline ? '1' : '0';
    message += ", packed_geometry=";
    message += refusal.packed_geometry ? '1' : '0';
    message += ", submission_id=" + std::to_string(refusal.submission_id);
    message += ", vertex_shader=" + std::to_string(refusal.vertex_shader);
    message += ", fragment_shader=" + std::to_string(refusal.fragment_shader);
    message += ", packed_error=";
    message += refusal.packed_error;
    message += ']';
    return message;
}

// Any code other than 1 and 2, including 0 and unknown values, clamps to the edge.
std::uint32_t NativePicaOwnedAddressMode(std::uint8_t wrapCode) {
    switch (wrapCode) {
        case 1: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case 2: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

NriPicaSamplerKey NativePicaOwnedSamplerKey(const Renderer3ds::NativeSamplerState& guest,
                                            std::uint32_t boundMipLevels, bool integerBorder) {
    NriPicaSamplerKey key;
    key.min_filter = FilterOf(guest.min_filter);
    key.mag_filter = FilterOf(guest.mag_filter);
    key.mipmap_mode = MipmapModeOf(guest.min_filter);
    key.address_u = NativePicaOwnedAddressMode(guest.wrap_s);
    key.address_v = NativePicaOwnedAddressMode(guest.wrap_t);
    key.mip_lod_bias = guest.lod_bias;
    // Both limits are clamped against the levels of the image actually bound, which keeps their
    // order: a guest range of 2 to 9 on a 4-level image becomes 2.0 to 3.0.
    key.min_lod = LimitedLevel(guest.min_level, boundMipLevels);
    key.max_lod = LimitedLevel(guest.max_level, boundMipLevels);
    key.integer_border = integerBorder ? 1 : 0;
    return key;
}

// Leaves the bias and level limits at the key's defaults; the fixed entries built with it have one
// level.
NriPicaSamplerKey NativePicaOwnedFixedSamplerKey(bool repeat, bool integerBorder) {
    NriPicaSamplerKey key;
    key.min_filter = VK_FILTER_NEAREST;
    key.mag_filter = VK_FILTER_NEAREST;
    key.mipmap_mode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    key.address_u = repeat ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    key.address_v = key.address_u;
    key.integer_border = integerBorder ? 1 : 0;
    return key;
}

NriPicaOwnedDrawTexture NativePicaOwnedTextureEntry(const NativePicaOwnedTextureSource& bound,
                                                    const Renderer3ds::NativeSamplerState& guest, bool shadow) {
    NriPicaOwnedDrawTexture entry;
    entry.image = bound.image;
    entry.format = bound.format;
    // The layout the image is bound in selects the usage: the general layout means storage, every
    // other layout means sampled.
    entry.usage = bound.layout == VK_IMAGE_LAYOUT_GENERAL ? kNativePicaOwnedStorageUsage : kNativePicaOwnedSampledUsage;
    entry.width = bound.width;
    entry.height = bound.height;
    entry.mip_levels = bound.mip_levels;
    entry.sampler = NativePicaOwnedSamplerKey(guest, bound.mip_levels, shadow);
    return entry;
}

NriPicaOwnedDrawTexture NativePicaOwnedFixedTextureEntry(VkImage image, std::uint32_t format, std::uint32_t width,
                                                         std::uint32_t height, bool repeat, bool integerBorder) {
    NriPicaOwnedDrawTexture entry;
    entry.image = image;
    entry.format = format;
    entry.usage = kNativePicaOwnedSampledUsage;
    entry.width = width;
    entry.height = height;
    entry.mip_levels = 1;
    entry.sampler = NativePicaOwnedFixedSamplerKey(repeat, integerBorder);
    return entry;
}

// Must run before the descriptor is built. Buffer, capacity, mapping and offsets are taken
// together from one source, since the offsets have meaning only within that buffer.
void SetNativePicaOwnedUniforms(NativePicaOwnedDrawInputs& inputs, const NativePicaDrawUniformSegments& segments) {
    // The loop below indexes both arrays with one count, so a segment added on one side alone has
    // to stop the build.
    static_assert(kNativePicaDrawSegmentCount == kNativePicaOwnedSegmentCount);
    inputs.uniform_buffer = segments.buffer;
    inputs.uniform_capacity = segments.capacity;
    inputs.uniform_mapped = segments.mapped;
    for (std::size_t i = 0; i < kNativePicaOwnedSegmentCount; ++i) {
        inputs.segments[i] = {segments.segments[i].offset, segments.segments[i].length};
    }
}

Renderer3ds::NriPicaOwnedDrawDesc BuildNativePicaOwnedDrawDesc(const NativePicaOwnedDrawInputs& in) {
    Renderer3ds::NriPicaOwnedDrawDesc desc;
    desc.frame_index = in.frame_slot;
    desc.frame_serial = in.frame_serial;
    desc.pipeline = in.pipeline;

    desc.uniform_buffer = in.uniform_buffer;
    desc.uniform_size = in.uniform_capacity;
    desc.uniform_data = in.uniform_mapped;
    // Ranges are matched to segments by position, so reordering the segments would hand the
    // shader's ranges the wrong data.
    for (std::size_t i = 0; i < desc.uniform_ranges.size(); ++i) desc.uniform_ranges[i] = in.segments[i];
    desc.structured_range = in.segments[static_cast<std::size_t>(NativePicaOwnedSegment::SeamData)];
    // Without seam softening the range keeps its offset but becomes empty.
    if (!in.seam_softening) desc.structured_range.size = 0;

    desc.vertex_buffer = in.vertex_buffer;
    desc.vertex_size = in.vertex_size;
    desc.vertex_data = in.vertex_mapped;
    desc.persistent_geometry = in.persistent_geometry ? 1 : 0;
    desc.streams = in.streams;
    desc.indexed = in.indexed ? 1 : 0;
    // The placement offset is added to the draw's own index offset: 96 within data placed at 4096
    // gives 4192.
    desc.index_offset = in.index_offset + in.placement_offset;
    desc.count = in.indexed ? in.index_count : in.vertex_count;
    desc.vertex_offset = in.base_vertex;

    // Image, guest sampler and shadow flag share one slot number, and these slots fill the texture
    // array from its start.
    for (std::size_t slot = 0; slot < in.slots.size(); ++slot) {
        desc.textures[slot] = NativePicaOwnedTextureEntry(in.slots[slot], in.guest_samplers[slot], in.slot_shadow[slot]);
    }

    const NativePicaOwnedDirectionalShadow& directional = in.directional_shadow;
    // The maps lie side by side in one image, so the width is size times count: three maps of 2048
    // make 6144 by 2048. A format of 0 means none was given and selects the history format.
    Entry(desc, NativePicaOwnedTexture::DirectionalShadowMap) =
        directional.bound
            ? NativePicaOwnedFixedTextureEntry(
                  directional.image,
                  directional.format != 0 ? directional.format : kNativePicaOwnedShadowHistoryFormat,
                  directional.map_size * directional.map_count, directional.map_size, false, false)
            : DefaultEntry(in.default_texture);
    // The second image is used only along with a bound, complete first one and with a size that is
    // not zero; if any condition fails, the default texture takes its place, with the same repeat
    // addressing.
    const bool second = directional.bound && directional.image != VK_NULL_HANDLE && directional.complete &&
                        directional.second_image != VK_NULL_HANDLE && directional.second_width != 0 &&
                        directional.second_height != 0;
    Entry(desc, NativePicaOwnedTexture::DirectionalShadowSecond) =
        second ? NativePicaOwnedFixedTextureEntry(directional.second_image, kNativePicaOwnedSecondShadowFormat,
                                                  directional.second_width, directional.second_height, true, false)
               : DefaultEntry(in.default_texture, true);

    // Image, format and border kind switch together on the same flag, so the default texture is
    // never described with the integer format or an integer border.
    const NativePicaOwnedTextureSource& table = in.lookup_table_present ? in.lookup_table : in.default_texture;
    Entry(desc, NativePicaOwnedTexture::LookupTable) = NativePicaOwnedFixedTextureEntry(
        table.image, in.lookup_table_present ? kNativePicaOwnedUintFormat : kNativePicaOwnedDefaultFormat, table.width,
        table.height, false, in.lookup_table_present);

    const NativePicaOwnedPointShadow& point = in.point_shadow;
    Entry(desc, NativePicaOwnedTexture::PointShadowAtlas) =
        point.valid && point.image != VK_NULL_HANDLE
            ? NativePicaOwnedFixedTextureEntry(point.image, point.format, point.width, point.height, false, false)
            : DefaultEntry(in.default_texture);

    const Renderer3ds::NativeSamplerState& mapSampler =
        in.material_sampler != nullptr ? *in.material_sampler : in.default_texture.sampler;
    for (std::size_t map = 0; map < in.pbr_maps.size(); ++map) {
        // Works on a copy because the format is overwritten next; the caller's texture source
        // keeps its own.
        NativePicaOwnedTextureSource source = in.pbr_maps[map] != nullptr ? *in.pbr_maps[map] : in.default_texture;
        source.format = kNativePicaOwnedDefaultFormat;
        // Maps fill consecutive entries starting at the normal map, so the order of `pbr_maps`
        // must follow the enum.
        desc.textures[static_cast<std::size_t>(NativePicaOwnedTexture::PbrNormal) + map] =
            NativePicaOwnedTextureEntry(source, mapSampler, false);
    }

    desc.storage_image = in.shadow_storage;
    desc.storage_format = kNativePicaOwnedUintFormat;
    desc.storage_width = in.target_width;
    desc.storage_height = in.target_height;

    desc.root_constants = in.push_block;
    desc.viewport = in.viewport;
    const bool jitter = in.jitter_uv[0] != 0.0f || in.jitter_uv[1] != 0.0f;
    // Jitter is a fraction of the viewport, so it is scaled by the extent: 0.001 across a width of
    // 1920 moves the origin by 1.92. Draws outside the scene, and draws with feature bit value 2
    // set, keep their viewport unshifted.
    if (in.scene_draw && jitter && (in.applied_features & 2u) == 0) {
        desc.viewport[0] += in.jitter_uv[0] * in.viewport[2];
        desc.viewport[1] += in.jitter_uv[1] * in.viewport[3];
    }
    desc.blend_constants = in.blend_constants;
    desc.stencil_reference_enable = in.stencil_enabled;
    desc.stencil_reference = in.stencil_reference;
    return desc;
}

bool NativePicaOwnedPointShadowReceiverValid(bool historyPassesTests, bool shaderAppliesPointShadows) {
    return historyPassesTests && shaderAppliesPointShadows;
}

// Draws that are not candidates leave no record, so they do not show up as invalid receivers; a
// candidate is recorded whether valid or not.
void RecordNativePicaOwnedPointShadowReceiver(TavroVulkanDiagnostics& diagnostics, bool candidate, bool valid) {
    if (candidate) diagnostics.RecordNriPointShadowReceiver(valid);
}

}  // namespace Fast
