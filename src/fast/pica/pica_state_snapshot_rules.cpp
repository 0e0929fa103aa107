/*
 * Decides whether saved textures, colour targets and presentation state can be restored, and
 * converts depth values to and from 24 bits. Each validator walks its whole list, compares every
 * pixel list's size with the stated dimensions and refuses duplicate identities, stopping at the
 * first failure with a message. The scale helpers belong before colour validation: the wanted
 * scale is derived from the snapshots, and the scale then in effect yields the permille value that
 * each target must carry.
 */
#include "fast/pica/pica_state_snapshot_rules.h"

#include <bit>
#include <cmath>
#include <set>
#include <tuple>

#include "fast/pica/pica_native_texture_rules.h"

namespace Fast {
namespace {

using Renderer3ds::PicaDisplayImageColorSnapshot;
using Renderer3ds::PicaPresentationStateSnapshot;
using Renderer3ds::PicaRenderTargetColorSnapshot;
using Renderer3ds::PicaTextureCacheEntrySnapshot;

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Called before the texel products are formed, so the byte counts computed from them are bounded
// by the image limit.
bool ExtentFits(std::uint64_t width, std::uint64_t height, std::uint32_t maxImageDimension) {
    return width != 0 && height != 0 && width <= maxImageDimension && height <= maxImageDimension;
}

std::uint64_t Texels(std::uint64_t width, std::uint64_t height) { return width * height; }

constexpr const char* kProducerIncompatible = "native PICA copy producer snapshot is incompatible";
constexpr const char* kTextureIncompatible = "native PICA texture snapshot is incompatible";
constexpr const char* kColorIncompatible = "native PICA color snapshot is incompatible";
constexpr const char* kDisplayIncompatible = "native PICA display image snapshot is incompatible";
constexpr const char* kLastPresentationIncompatible = "native PICA last presentation snapshot is incompatible";

// A copy producer must name its completion, source and spans, and carry one level of format 0 at 4
// bytes per texel: a 64 x 32 image needs exactly 8192 bytes.
bool ProducerValid(const PicaTextureCacheEntrySnapshot& e, std::uint32_t maxDim) {
    return e.copy_producer_completion_id != 0 && e.copy_producer_source_width != 0 &&
           e.copy_producer_source_height != 0 && e.copy_producer_source_native_format <= 4 &&
           !e.copy_producer_spans.empty() && ExtentFits(e.image_width, e.image_height, maxDim) &&
           e.image_format == 0 && e.mip_levels == 1 &&
           e.pixel_bytes.size() == Texels(e.image_width, e.image_height) * 4;
}

bool TextureValid(const PicaTextureCacheEntrySnapshot& e, std::uint32_t maxDim) {
    if (e.source_width == 0 || e.source_height == 0 || e.mip_levels == 0) return false;
    if (!ExtentFits(e.image_width, e.image_height, maxDim)) return false;
    const auto size = NativePicaDecodedMipChainSize(e.image_width, e.image_height, e.mip_levels);
    if (!size.has_value() || e.image_format > 1) return false;
    // Format 1 is accepted only for native type 2, without a custom replacement and with a single
    // level.
    if (e.image_format == 1 && (e.native_type != 2 || e.custom_replacement || e.mip_levels != 1)) return false;
    return e.pixel_bytes.size() == *size;
}

// The cache key of a restored texture (no copy identity), in the cache's own field order.
auto TextureKey(const PicaTextureCacheEntrySnapshot& e) {
    // Image size, image format and level count are not part of the key, so two entries that differ
    // only in those count as duplicates.
    return std::make_tuple(e.content_hash, e.replacement_generation, e.physical_address, e.source_width,
                           e.source_height, e.native_format, e.native_type, e.native_wrap_s, e.native_wrap_t,
                           e.min_linear, e.mag_linear, e.mip_linear, e.lod_bias_raw, e.min_mip_level,
                           e.max_mip_level, e.custom_replacement);
}

auto ColorKey(const PicaRenderTargetColorSnapshot& t) {
    return std::make_tuple(t.render_target_namespace, t.color_physical_address, t.depth_physical_address,
                           t.framebuffer_width, t.framebuffer_height, t.framebuffer_color_format,
                           t.framebuffer_depth_format, t.render_scale_permille);
}

bool ColorListsValid(const PicaRenderTargetColorSnapshot& t, std::uint32_t maxDim) {
    if (t.color_physical_address == 0 || t.framebuffer_width == 0 || t.framebuffer_height == 0) return false;
    if (!ExtentFits(t.image_width, t.image_height, maxDim) || t.sample_count != 1) return false;
    const std::uint64_t n = Texels(t.image_width, t.image_height);
    // List sizes are compared as element counts: at 400 x 240, n is 96000, so colour needs 384000
    // entries and depth 96000.
    if (t.color_rgba8.size() != 4 * n || t.depth_float32_le.size() != n) return false;
    // Stencil is optional: an empty list is accepted, a partial one is not.
    if (!t.stencil_u8.empty() && t.stencil_u8.size() != n) return false;
    // Scale 0 marks a target saved at guest extent: the image must match the framebuffer exactly
    // and carry no guide or shadow data.
    if (t.render_scale_permille == 0) {
        return t.image_width == t.framebuffer_width && t.image_height == t.framebuffer_height &&
               t.normal_guide_rgba8.empty() && t.material_guide_rgba8.empty() &&
               t.rigid_motion_guide_rgba16_float_le.empty() && t.ambient_guide_rgba8.empty() &&
               t.shadow_r32_uint_le.empty();
    }
    // At any other scale all the guides and the shadow list are required. The motion guide takes 8
    // entries per texel, four 16-bit floats, and the others 4.
    return t.normal_guide_rgba8.size() == 4 * n && t.material_guide_rgba8.size() == 4 * n &&
           t.ambient_guide_rgba8.size() == 4 * n && t.shadow_r32_uint_le.size() == 4 * n &&
           t.rigid_motion_guide_rgba16_float_le.size() == 8 * n;
}

bool DisplayImageValid(const PicaDisplayImageColorSnapshot& d, std::uint32_t maxDim) {
    if (d.output_physical_address == 0 || !ExtentFits(d.image_width, d.image_height, maxDim)) return false;
    // An uninitialised image must come without pixels, so stray data is refused as well as missing
    // data.
    const std::uint64_t wanted = d.initialized ? Texels(d.image_width, d.image_height) * 4 : 0;
    return d.color_rgba8.size() == wanted;
}

}  // namespace

bool ValidatePicaTextureCacheSnapshots(std::span<const PicaTextureCacheEntrySnapshot> entries,
                                       std::uint32_t maxImageDimension, std::string* error) {
    std::set<decltype(TextureKey(PicaTextureCacheEntrySnapshot{}))> keys;
    for (const PicaTextureCacheEntrySnapshot& entry : entries) {
        if (entry.has_copy_producer) {
            if (!ProducerValid(entry, maxImageDimension)) return Fail(error, kProducerIncompatible);
            continue;
        }
        if (!TextureValid(entry, maxImageDimension)) return Fail(error, kTextureIncompatible);
        // Wraps decode here too, so an unsupported one refuses the whole restore before the cache changes.
        std::uint8_t mode = 0;
        if (!DecodeNativePicaWrap(entry.native_wrap_s, mode, error)) return false;
        if (!DecodeNativePicaWrap(entry.native_wrap_t, mode, error)) return false;
        // insert reports false when an equal key is already present, which refuses the whole list.
        if (!keys.insert(TextureKey(entry)).second) return Fail(error, kTextureIncompatible);
    }
    return true;
}

bool PicaColorSnapshotsAtGuestExtent(std::span<const PicaRenderTargetColorSnapshot> targets) {
    // The first target speaks for the list; ValidatePicaColorTargetSnapshots later refuses a list
    // with mixed scales. An empty list gives false.
    return !targets.empty() && targets.front().render_scale_permille == 0;
}

float PicaColorRestoreWantedScale(std::span<const PicaRenderTargetColorSnapshot> targets, float settingsScale,
                                  float currentScale) {
    if (targets.empty()) return currentScale;
    if (PicaColorSnapshotsAtGuestExtent(targets)) return settingsScale;
    const std::uint16_t saved = targets.front().render_scale_permille;
    // Compared in thousandths, because that is all the snapshot keeps. With a setting of 1.3333
    // and a saved 1333 the setting itself is returned, not the coarser 1.333.
    if (std::lroundf(settingsScale * 1000.0f) == static_cast<long>(saved)) return settingsScale;
    return static_cast<float>(saved) / 1000.0f;
}

std::uint16_t PicaColorRestoreExpectedPermille(bool guestExtent, float currentScale) {
    if (guestExtent) return 0;
    // Rounded the same way as in PicaColorRestoreWantedScale, so a scale of 1.333 gives 1333 again
    // even if the float product falls just below it.
    return static_cast<std::uint16_t>(std::lroundf(currentScale * 1000.0f));
}

bool ValidatePicaColorTargetSnapshots(std::span<const PicaRenderTargetColorSnapshot> targets,
                                      std::uint16_t expectedPermille, std::uint32_t maxImageDimension,
                                      std::string* error) {
    std::set<decltype(ColorKey(PicaRenderTargetColorSnapshot{}))> keys;
    for (const PicaRenderTargetColorSnapshot& target : targets) {
        // Tested for each target, so a mixed list fails even when its first target matches.
        if (target.render_scale_permille != expectedPermille) {
            return Fail(error, "native PICA color snapshots were saved at different render scales (" +
                                   std::to_string(target.render_scale_permille) + " and " +
                                   std::to_string(expectedPermille) + "/1000)");
        }
        if (!ColorListsValid(target, maxImageDimension) || !keys.insert(ColorKey(target)).second) {
            return Fail(error, kColorIncompatible);
        }
    }
    return true;
}

bool ValidatePicaPresentationSnapshot(const PicaPresentationStateSnapshot& state, std::uint32_t maxImageDimension,
                                      std::string* error) {
    // A display image is identified by namespace and output address together; the same address may
    // appear in two namespaces.
    std::set<std::pair<std::uint64_t, std::uint32_t>> displays;
    for (const PicaDisplayImageColorSnapshot& image : state.display_images) {
        if (!DisplayImageValid(image, maxImageDimension) ||
            !displays.insert({image.render_target_namespace, image.output_physical_address}).second) {
            return Fail(error, kDisplayIncompatible);
        }
    }
    // A state in which nothing was presented yet is valid.
    if (!state.last_presented_transfer.has_value()) return true;
    const Renderer3ds::PicaDisplayTransferView& last = *state.last_presented_transfer;
    const bool fieldsValid = last.completion_id != 0 && last.input_physical_address != 0 &&
                             last.output_physical_address != 0 && last.input_width != 0 && last.input_height != 0 &&
                             last.output_width != 0 && last.output_height != 0 &&
                             static_cast<std::uint8_t>(last.presentation_mode) < 2;
    bool shown = false;
    for (const PicaDisplayImageColorSnapshot& image : state.display_images) {
        // The last transfer must point to a saved image that has pixels, matching in both
        // namespace and address; otherwise there would be no picture to show again.
        shown = shown || (image.initialized && image.render_target_namespace == last.target_namespace &&
                          image.output_physical_address == last.output_physical_address);
    }
    if (!fieldsValid || !shown) return Fail(error, kLastPresentationIncompatible);
    return true;
}

// NaN fails both comparisons and is therefore refused.
bool NativePicaDepthRestoreValueValid(float depth) { return depth >= 0.0f && depth <= 1.0f; }

std::uint32_t EncodeNativePicaD24Depth(float depth) {
    // Written as a negated comparison so that NaN becomes 0 as well; lroundf has no defined result
    // for NaN.
    const float clamped = !(depth > 0.0f) ? 0.0f : (depth > 1.0f ? 1.0f : depth);
    // The scale is 2^24 - 1, so 1.0 gives 0xFFFFFF. 0.5 gives 8388607.5, which rounds away from
    // zero to 0x800000.
    return static_cast<std::uint32_t>(std::lroundf(clamped * 16777215.0f));
}

float DecodeNativePicaD24Depth(std::uint32_t word) {
    // The float nearest to 1 / 16777215, given by its bits. It is slightly larger than 2^-24, so
    // 0xFFFFFF decodes to exactly 1.0 after rounding.
    constexpr float kInverseD24 = std::bit_cast<float>(std::uint32_t{0x33800001u});
    // The mask ignores the top 8 bits of the word, so whatever is stored above the depth does not
    // affect the result.
    return static_cast<float>(word & 0x00FFFFFFu) * kInverseD24;
}

}  // namespace Fast
