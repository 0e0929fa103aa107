/*
 * Checks renderer snapshots and converts them to and from the JSON groups of a savestate's runtime
 * record. Encoding and decoding run textures, colour targets, display images and the last transfer
 * through the same validators, which carry byte totals and identities from one item to the next.
 * Colour targets are handled before the presentation state in both directions, because a display
 * image may name one of them as its depth target. The encoder writes its groups after the last
 * check has passed, while the decoder fills the state as it goes, so a failed decode leaves it
 * partly filled. Missing members looked up with at() throw, and nothing here catches that.
 */
#include "tavro_native/savestate/savestate_renderer_sections.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/savestate_detail.h"
#include "tavro_native/savestate/savestate_value_reading.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaDisplayImageColorSnapshot;
using Fast::Renderer3ds::PicaDisplayTransferView;
using Fast::Renderer3ds::PicaPresentationMode;
using Fast::Renderer3ds::PicaPresentationStateSnapshot;
using Fast::Renderer3ds::PicaRawCopySpan;
using Fast::Renderer3ds::PicaRenderTargetColorSnapshot;
using Fast::Renderer3ds::PicaTextureCacheEntrySnapshot;
using SavestateDetail::Optional;
using SavestateDetail::Required;
using SavestateDetail::SetError;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// One past the highest 32-bit address. Range ends are computed in 64 bits and compared with this,
// so a range may end exactly at 4,294,967,296 but not beyond it.
constexpr std::uint64_t kAddressSpaceEnd = 1ull << 32;

// True when `actual` is exactly `count` x `per` bytes, with the product checked for overflow.
bool SizeIs(std::uint64_t actual, std::uint64_t count, std::uint64_t per) {
    // Dividing the maximum tests for overflow without performing the multiplication that could
    // wrap. `per` is a divisor and must not be zero; the callers pass 4 or 8.
    return count <= std::numeric_limits<std::uint64_t>::max() / per && actual == count * per;
}

// Widening one factor first makes the whole product 64-bit. In 32 bits, 65536 x 65536 would wrap
// to 0 and an empty payload would seem to fit.
std::uint64_t Pixels(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint64_t>(width) * height;
}

// The JSON value gets its own copy, so the snapshot is left intact. A binary value is also a
// different kind from an array of numbers, and BinaryMember accepts nothing else when the document
// is read.
Json Binary(const Bytes& bytes) { return Json::binary(Bytes(bytes)); }

// ---- validity ----

bool ValidCopyProducer(const PicaTextureCacheEntrySnapshot& e) {
    // Without a producer the copy_producer fields carry no meaning and are not looked at, whatever
    // they hold.
    if (!e.has_copy_producer) return true;
    if (e.copy_producer_completion_id == 0) return false;
    if (e.copy_producer_source_width < 1 || e.copy_producer_source_width > 65535) return false;
    if (e.copy_producer_source_height < 1 || e.copy_producer_source_height > 65535) return false;
    if (e.copy_producer_source_native_format > 4) return false;
    if (e.copy_producer_spans.empty() || e.copy_producer_spans.size() > kSavestateMaxCopySpans) return false;
    if (e.copy_producer_color_encoding > 2) return false;
    // A copied image has a single level in image format 0, so its pixel payload is plain width x
    // height x 4 bytes.
    if (e.mip_levels != 1 || e.image_format != 0) return false;
    // Formats 2 to 4 share the two-byte case; the test above has already refused anything higher.
    // A 240x400 source in format 1 takes 240 x 400 x 3 = 288,000 bytes, so one starting at
    // 0x18000000 ends at 0x18046500. With both sides capped at 65535 the 64-bit product cannot
    // overflow.
    const std::uint64_t bytesPerPixel =
        e.copy_producer_source_native_format == 0 ? 4 : e.copy_producer_source_native_format == 1 ? 3 : 2;
    const std::uint64_t sourceStart = e.copy_producer_source_physical_address;
    const std::uint64_t sourceEnd =
        sourceStart + static_cast<std::uint64_t>(e.copy_producer_source_width) * e.copy_producer_source_height *
                          bytesPerPixel;
    if (sourceEnd > kAddressSpaceEnd) return false;
    // Destinations must ascend without overlapping: after a span of 0x100 bytes at 0x1000, the
    // next may start at 0x1100 or later. Sources have no such order; they just have to lie inside
    // the source image, so two spans may read the same bytes.
    std::uint64_t previousEnd = 0;
    for (const PicaRawCopySpan& span : e.copy_producer_spans) {
        if (span.size == 0) return false;
        // Both addresses are widened before the size is added, so a span near the top of the
        // address space gives an end above the limit instead of wrapping to a small number.
        const std::uint64_t spanSource = span.source_address;
        if (spanSource < sourceStart || spanSource + span.size > sourceEnd) return false;
        const std::uint64_t destination = span.destination_address;
        if (destination < previousEnd || destination + span.size > kAddressSpaceEnd) return false;
        previousEnd = destination + span.size;
    }
    return true;
}

using TextureIdentity = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t, std::uint16_t, std::uint16_t,
                                   std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, bool, bool, bool,
                                   std::int16_t, std::uint8_t, std::uint8_t, bool>;

// Judges the textures of one cache in sequence, so one instance must see the whole list and must
// not be reused for another. The byte total and the key sets change just for accepted entries,
// because the key insertion is the last test that can fail.
class TextureCacheValidator {
public:
    bool Accept(const PicaTextureCacheEntrySnapshot& e) {
        // The expected size covers the whole mip chain at four bytes a pixel. An empty result
        // means a zero extent, a level count outside 1 to 32 or an overflowing sum.
        const std::optional<std::uint64_t> chain = SavestateMipChainBytes(e.image_width, e.image_height, e.mip_levels);
        if (!chain) return false;
        // An ordinary entry needs its own source size. A copied one describes its source in the
        // copy_producer fields, which ValidCopyProducer checks instead.
        if (!e.has_copy_producer && (e.source_width == 0 || e.source_height == 0)) return false;
        if (e.image_format > 1) return false;
        // Image format 1 is tied to native type 2, a single level and no custom replacement. Its
        // payload is still measured at four bytes a pixel, like format 0.
        if (e.image_format == 1 && (e.native_type != 2 || e.mip_levels != 1 || e.custom_replacement)) return false;
        if (e.pixel_bytes.size() != *chain) return false;
        if (!ValidCopyProducer(e)) return false;
        // The limit is tested before a key is inserted, so an entry that would exceed it leaves no
        // key behind.
        const std::uint64_t total = total_ + e.pixel_bytes.size();
        if (total > kSavestateMaxPixelBytesPerKind) return false;
        // The two kinds of entry have separate keys. A copied texture is identified by the copy
        // that produced it, so two of them with the same physical address are both accepted when
        // their completion ids differ.
        if (e.has_copy_producer) {
            const auto key = std::make_tuple(e.copy_producer_namespace, e.copy_producer_completion_id,
                                             e.copy_producer_after_draw_submission_id);
            if (!producers_.insert(key).second) return false;
        } else {
            // Sampler settings belong to the identity, so the same texels with another wrap mode
            // form a second entry. Image extent, level count and pixels do not: two entries that
            // differ just in those count as duplicates, and the second is refused.
            const TextureIdentity key{e.content_hash,  e.replacement_generation, e.physical_address,
                                      e.source_width,  e.source_height,          e.native_format,
                                      e.native_type,   e.native_wrap_s,          e.native_wrap_t,
                                      e.min_linear,    e.mag_linear,             e.mip_linear,
                                      e.lod_bias_raw,  e.min_mip_level,          e.max_mip_level,
                                      e.custom_replacement};
            if (!identities_.insert(key).second) return false;
        }
        total_ = total;
        return true;
    }
    std::uint64_t TotalBytes() const { return total_; }
    // Counts accepted entries without a copy producer; the ones with a producer are kept in the
    // other set.
    std::size_t DistinctEntries() const { return identities_.size(); }

private:
    std::uint64_t total_ = 0;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> producers_;
    std::set<TextureIdentity> identities_;
};

using TargetIdentity = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t,
                                  std::uint8_t, std::uint8_t, std::uint16_t>;

TargetIdentity IdentityOf(const PicaRenderTargetColorSnapshot& t) {
    return {t.render_target_namespace, t.color_physical_address, t.depth_physical_address, t.framebuffer_width,
            t.framebuffer_height,      t.framebuffer_color_format, t.framebuffer_depth_format,
            t.render_scale_permille};
}

// Must list its fields in the order IdentityOf uses, since tuples compare by position. Swapping
// the two 32-bit addresses would still compile, but lookups would then compare a colour address
// with a depth address.
TargetIdentity DepthTargetOf(const PicaDisplayImageColorSnapshot& image) {
    return {image.depth_target_namespace,
            image.depth_target_color_physical_address,
            image.depth_target_depth_physical_address,
            image.depth_target_framebuffer_width,
            image.depth_target_framebuffer_height,
            image.depth_target_framebuffer_color_format,
            image.depth_target_framebuffer_depth_format,
            image.depth_target_render_scale_permille};
}

// The render scale decides the shape of a target. With a nonzero scale the five guides must be
// there in full: for n = 4 pixels that is 16 bytes for each of four guides and 32 for the motion
// guide. With scale 0 the image must have the framebuffer's own extent and the guides must be
// empty.
bool GuidesValid(const PicaRenderTargetColorSnapshot& t, std::uint64_t n) {
    if (t.render_scale_permille != 0) {
        return SizeIs(t.normal_guide_rgba8.size(), n, 4) && SizeIs(t.material_guide_rgba8.size(), n, 4) &&
               SizeIs(t.ambient_guide_rgba8.size(), n, 4) && SizeIs(t.shadow_r32_uint_le.size(), n, 4) &&
               SizeIs(t.rigid_motion_guide_rgba16_float_le.size(), n, 8);
    }
    return t.image_width == t.framebuffer_width && t.image_height == t.framebuffer_height &&
           t.normal_guide_rgba8.empty() && t.material_guide_rgba8.empty() && t.ambient_guide_rgba8.empty() &&
           t.shadow_r32_uint_le.empty() && t.rigid_motion_guide_rgba16_float_le.empty();
}

// Written as positive comparisons so that NaN, for which they are all false, is refused along with
// infinities and negative depths. Negative zero equals 0.0f and passes.
bool DepthInRange(float value) { return value == 0.0f || (value > 0.0f && value <= 1.0f); }

// Judges the colour targets of one document in sequence and remembers the identities it accepted.
// That set is later what display images are checked against, so one instance has to see the full
// target list before the presentation state is handled.
class ColorTargetValidator {
public:
    // The first failing rule's word, or null for a valid target.
    const char* Check(const PicaRenderTargetColorSnapshot& t) {
        // Just the colour address has to be nonzero; a depth address of 0 is accepted and becomes
        // part of the identity.
        if (t.color_physical_address == 0) return "address";
        if (t.framebuffer_width == 0 || t.framebuffer_height == 0 || t.image_width == 0 || t.image_height == 0) {
            return "extent";
        }
        if (t.sample_count != 1) return "samples";
        const std::uint64_t n = Pixels(t.image_width, t.image_height);
        if (!SizeIs(t.color_rgba8.size(), n, 4)) return "color";
        if (!GuidesValid(t, n)) return "guides";
        // Depth is held as floats, so its length is compared with the pixel count itself, not with
        // a number of bytes; the total below multiplies it by 4 for that reason.
        if (t.depth_float32_le.size() != n) return "depth";
        // An empty stencil stands for a target without stencil data. Otherwise there must be one
        // byte per pixel.
        if (!t.stencil_u8.empty() && t.stencil_u8.size() != n) return "stencil";
        // Scans every depth value, so it comes after the cheap size tests.
        if (!std::all_of(t.depth_float32_le.begin(), t.depth_float32_le.end(), DepthInRange)) return "depth range";
        const std::uint64_t bytes = t.color_rgba8.size() + t.normal_guide_rgba8.size() + t.material_guide_rgba8.size() +
                                    t.rigid_motion_guide_rgba16_float_le.size() + t.ambient_guide_rgba8.size() +
                                    t.shadow_r32_uint_le.size() + t.depth_float32_le.size() * 4 +
                                    t.stencil_u8.size();
        // The total is tested, the identity inserted, and the total raised last, so a refused
        // target changes neither. The render scale is part of the identity: the same addresses at
        // two scales are two targets.
        if (total_ + bytes > kSavestateMaxPixelBytesPerKind) return "total bytes";
        if (!identities_.insert(IdentityOf(t)).second) return "duplicate identity";
        total_ += bytes;
        return nullptr;
    }
    const std::set<TargetIdentity>& Identities() const { return identities_; }

private:
    std::uint64_t total_ = 0;
    std::set<TargetIdentity> identities_;
};

class DisplayImageValidator {
public:
    // Keeps its own copy of the identities, so targets accepted after construction are not seen.
    // Build it once the colour targets are finished.
    explicit DisplayImageValidator(std::set<TargetIdentity> targets) : targets_(std::move(targets)) {}

    bool Accept(const PicaDisplayImageColorSnapshot& image) {
        // An image may refer just to a depth target that is present among the accepted colour
        // targets, matched on all eight identity fields. Without the flag those fields are
        // ignored.
        if (image.has_depth_target && targets_.count(DepthTargetOf(image)) == 0) return false;
        if (image.output_physical_address == 0 || image.image_width == 0 || image.image_height == 0) return false;
        const std::uint64_t n = Pixels(image.image_width, image.image_height);
        // An initialized image carries exactly four bytes a pixel. An uninitialized one must carry
        // none, though its extent still has to be nonzero.
        if (image.initialized ? !SizeIs(image.color_rgba8.size(), n, 4) : !image.color_rgba8.empty()) return false;
        if (total_ + image.color_rgba8.size() > kSavestateMaxPixelBytesPerKind) return false;
        // One image is allowed per namespace and output address; the same address in another
        // namespace is a separate image.
        if (!outputs_.emplace(image.render_target_namespace, image.output_physical_address).second) return false;
        total_ += image.color_rgba8.size();
        return true;
    }

private:
    std::set<TargetIdentity> targets_;
    std::set<std::pair<std::uint64_t, std::uint32_t>> outputs_;
    std::uint64_t total_ = 0;
};

bool ValidLastTransfer(const PicaDisplayTransferView& t, const std::vector<PicaDisplayImageColorSnapshot>& images) {
    if (t.completion_id == 0 || t.input_physical_address == 0 || t.output_physical_address == 0 ||
        t.input_width == 0 || t.input_height == 0 || t.output_width == 0 || t.output_height == 0) {
        return false;
    }
    // Modes 0 and 1 pass. The decoder casts a raw byte to the enum without looking at it, so this
    // is where an out-of-range mode is stopped.
    if (static_cast<std::uint8_t>(t.presentation_mode) >= 2) return false;
    // The transfer must point at a display image that is in the list and initialized, so an empty
    // list fails. Namespace and output address are compared; the extents are not.
    return std::any_of(images.begin(), images.end(), [&](const PicaDisplayImageColorSnapshot& image) {
        return image.render_target_namespace == t.target_namespace &&
               image.output_physical_address == t.output_physical_address && image.initialized;
    });
}

// The nonzero tests are needed beside the multiple-of-8 tests because 0 % 8 is 0 as well. 240x400
// passes, while 240x404 fails since 404 leaves a remainder of 4.
bool ValidGuestFramebuffer(const PicaRenderTargetColorSnapshot& t) {
    return t.color_physical_address != 0 && t.framebuffer_width != 0 && t.framebuffer_height != 0 &&
           t.framebuffer_width % 8 == 0 && t.framebuffer_height % 8 == 0 && t.framebuffer_color_format <= 4;
}

// ---- encoding ----

Json EncodeTexture(const PicaTextureCacheEntrySnapshot& e) {
    // Starting from an explicit array keeps an entry without spans as an empty list; a default
    // JSON value would be null.
    Json spans = Json::array();
    for (const PicaRawCopySpan& span : e.copy_producer_spans) {
        spans.push_back({{"source_address", span.source_address},
                         {"destination_address", span.destination_address},
                         {"byte_count", span.size}});
    }
    // The copy_producer members are written even when there is no producer. DecodeTexture reads
    // them just when has_copy_producer is true, so their values do not matter otherwise. A key
    // renamed here must be renamed there too.
    return {
        {"content_hash", e.content_hash},
        {"replacement_generation", e.replacement_generation},
        {"physical_address", e.physical_address},
        {"source_width", e.source_width},
        {"source_height", e.source_height},
        {"native_format", e.native_format},
        {"native_type", e.native_type},
        {"native_wrap_s", e.native_wrap_s},
        {"native_wrap_t", e.native_wrap_t},
        {"min_linear", e.min_linear},
        {"mag_linear", e.mag_linear},
        {"mip_linear", e.mip_linear},
        {"lod_bias_raw", e.lod_bias_raw},
        {"min_mip_level", e.min_mip_level},
        {"max_mip_level", e.max_mip_level},
        {"custom_replacement", e.custom_replacement},
        {"image_width", e.image_width},
        {"image_height", e.image_height},
        {"mip_levels", e.mip_levels},
        {"image_format", e.image_format},
        {"custom_replacement_hash", e.custom_replacement_hash},
        {"custom_replacement_pending", e.custom_replacement_pending},
        {"custom_replacement_ready", e.custom_replacement_ready},
        {"has_copy_producer", e.has_copy_producer},
        {"copy_producer_namespace", e.copy_producer_namespace},
        {"copy_producer_completion_id", e.copy_producer_completion_id},
        {"copy_producer_after_draw_submission_id", e.copy_producer_after_draw_submission_id},
        {"copy_producer_source_physical_address", e.copy_producer_source_physical_address},
        {"copy_producer_source_width", e.copy_producer_source_width},
        {"copy_producer_source_height", e.copy_producer_source_height},
        {"copy_producer_source_native_format", e.copy_producer_source_native_format},
        {"copy_producer_spans", std::move(spans)},
        {"copy_producer_color_encoding", e.copy_producer_color_encoding},
        {"copy_producer_scene_effects_resolved", e.copy_producer_scene_effects_resolved},
        {"pixel_bytes", Binary(e.pixel_bytes)},
    };
}

// Shifts the bits out byte by byte, lowest first, so the stored order does not depend on the host.
// 1.0f has the bits 0x3F800000 and becomes 00 00 80 3F; DecodeColorTarget puts them together the
// same way.
Bytes DepthBytes(const std::vector<float>& depth) {
    Bytes bytes;
    bytes.reserve(depth.size() * 4);
    for (const float value : depth) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

// The members shared by colour targets and guest framebuffers, read back by ReadTargetIdentity.
// The render scale is left out although IdentityOf includes it: EncodeColorTarget adds it, and a
// decoded guest framebuffer is given scale 0.
Json EncodeTargetIdentity(const PicaRenderTargetColorSnapshot& t) {
    return {
        {"render_target_namespace", t.render_target_namespace},
        {"color_physical_address", t.color_physical_address},
        {"depth_physical_address", t.depth_physical_address},
        {"framebuffer_width", t.framebuffer_width},
        {"framebuffer_height", t.framebuffer_height},
        {"framebuffer_color_format", t.framebuffer_color_format},
        {"framebuffer_depth_format", t.framebuffer_depth_format},
    };
}

Json EncodeColorTarget(const PicaRenderTargetColorSnapshot& t) {
    Json json = EncodeTargetIdentity(t);
    json["render_scale_permille"] = t.render_scale_permille;
    json["image_width"] = t.image_width;
    json["image_height"] = t.image_height;
    json["sample_count"] = t.sample_count;
    json["w_buffering"] = t.w_buffering;
    json["scene_effects_resolved"] = t.scene_effects_resolved;
    json["color_rgba8"] = Binary(t.color_rgba8);
    json["depth_float32_le"] = Json::binary(DepthBytes(t.depth_float32_le));
    // Written even when empty, because the decoder refuses a document that has depth without
    // stencil or the reverse.
    json["stencil_u8"] = Binary(t.stencil_u8);
    // Either all five guides are written or none, which is the form the decoder accepts. With
    // scale 0 the validator has already established that they are empty, so nothing is lost.
    if (t.render_scale_permille != 0) {
        json["normal_guide_rgba8"] = Binary(t.normal_guide_rgba8);
        json["material_guide_rgba8"] = Binary(t.material_guide_rgba8);
        json["ambient_guide_rgba8"] = Binary(t.ambient_guide_rgba8);
        json["rigid_motion_guide_rgba16_float_le"] = Binary(t.rigid_motion_guide_rgba16_float_le);
        json["shadow_r32_uint_le"] = Binary(t.shadow_r32_uint_le);
    }
    return json;
}

// The depth_target members are written even for an image without a depth target, because
// DecodePresentation requires them regardless of the flag.
Json EncodeDisplayImage(const PicaDisplayImageColorSnapshot& image) {
    return {
        {"render_target_namespace", image.render_target_namespace},
        {"output_physical_address", image.output_physical_address},
        {"image_width", image.image_width},
        {"image_height", image.image_height},
        {"initialized", image.initialized},
        {"scene_effects_resolved", image.scene_effects_resolved},
        {"color_rgba8", Binary(image.color_rgba8)},
        {"has_depth_target", image.has_depth_target},
        {"depth_target_namespace", image.depth_target_namespace},
        {"depth_target_color_physical_address", image.depth_target_color_physical_address},
        {"depth_target_depth_physical_address", image.depth_target_depth_physical_address},
        {"depth_target_framebuffer_width", image.depth_target_framebuffer_width},
        {"depth_target_framebuffer_height", image.depth_target_framebuffer_height},
        {"depth_target_framebuffer_color_format", image.depth_target_framebuffer_color_format},
        {"depth_target_framebuffer_depth_format", image.depth_target_framebuffer_depth_format},
        {"depth_target_render_scale_permille", image.depth_target_render_scale_permille},
    };
}

// A missing transfer becomes an object whose "available" is false, not an omitted member, since
// the decoder looks the member up with at().
Json EncodeLastTransfer(const std::optional<PicaDisplayTransferView>& transfer) {
    if (!transfer.has_value()) return {{"available", false}};
    const PicaDisplayTransferView& t = *transfer;
    return {
        {"available", true},
        {"completion_id", t.completion_id},
        {"render_target_namespace", t.target_namespace},
        {"input_physical_address", t.input_physical_address},
        {"output_physical_address", t.output_physical_address},
        {"input_width", t.input_width},
        {"input_height", t.input_height},
        {"output_width", t.output_width},
        {"output_height", t.output_height},
        {"flags", t.flags},
        {"present", t.present},
        {"presentation_mode", static_cast<std::uint8_t>(t.presentation_mode)},
    };
}

// Meant for an entry the validator has just refused. A refusal leaves the validator unchanged, so
// the total and the count describe what was accepted before this entry and do not include it.
std::string TextureMessage(const PicaTextureCacheEntrySnapshot& e, const TextureCacheValidator& validator) {
    return "savestate native PICA cached texture is invalid: address=" + std::to_string(e.physical_address) +
           " source=" + std::to_string(e.source_width) + "x" + std::to_string(e.source_height) +
           " image=" + std::to_string(e.image_width) + "x" + std::to_string(e.image_height) +
           " mips=" + std::to_string(e.mip_levels) + " bytes=" + std::to_string(e.pixel_bytes.size()) +
           " total_bytes=" + std::to_string(validator.TotalBytes()) +
           " entries=" + std::to_string(validator.DistinctEntries());
}

// ---- decoding ----

// A binary member; null when it is missing or of another kind.
const Json::binary_t* BinaryMember(const Json& object, const char* key) {
    // The result points into the document and is valid as long as the document is neither changed
    // nor destroyed. On a value that is not an object find() returns end(), so that case gives
    // null too.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_binary()) return nullptr;
    return &found->get_binary();
}

// A list member that is an array of at most `limit` elements; null otherwise.
const Json* ListMember(const Json& object, const char* key, std::size_t limit) {
    // Testing the length here keeps callers from decoding or reserving anything for an oversized
    // list. A list of exactly `limit` elements is accepted, and so is an empty one.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() > limit) return nullptr;
    return &*found;
}

void ReadTargetIdentity(const Json& json, PicaRenderTargetColorSnapshot& t) {
    t.render_target_namespace = Required<std::uint64_t>(json, "render_target_namespace");
    t.color_physical_address = Required<std::uint32_t>(json, "color_physical_address");
    t.depth_physical_address = Required<std::uint32_t>(json, "depth_physical_address");
    t.framebuffer_width = Required<std::uint16_t>(json, "framebuffer_width");
    t.framebuffer_height = Required<std::uint16_t>(json, "framebuffer_height");
    t.framebuffer_color_format = Required<std::uint8_t>(json, "framebuffer_color_format");
    t.framebuffer_depth_format = Required<std::uint8_t>(json, "framebuffer_depth_format");
}

bool DecodeVisualReplay(const Json& group, NativeA32SavestateRuntimeState& state, std::string* error) {
    const Json::binary_t* payload = BinaryMember(group, "payload");
    // The size limit is applied before the payload is copied into the state. The member has to be
    // present even when no replay is available; it is then empty.
    if (payload == nullptr || payload->size() > kSavestateMaxVisualReplayBytes) {
        return SetError(error, "savestate native PICA visual replay payload is invalid");
    }
    const bool available = Optional<bool>(group, "available", false);
    // Equality means the two contradict each other: marked available with no bytes, or marked
    // unavailable with some.
    if (available == payload->empty()) {
        return SetError(error, "savestate native PICA visual replay state is incomplete");
    }
    state.native_pica_visual_replay_state.available = available;
    state.native_pica_visual_replay_state.payload.assign(payload->begin(), payload->end());
    return true;
}

// Fills `e` from one list element and then lets the validator judge it as a whole. `e` must be
// freshly constructed, because spans are appended to it and the producer fields keep their initial
// values when there is no producer.
bool DecodeTexture(const Json& json, TextureCacheValidator& validator, PicaTextureCacheEntrySnapshot& e,
                   std::string* error) {
    e.content_hash = Required<std::uint64_t>(json, "content_hash");
    e.replacement_generation = Required<std::uint64_t>(json, "replacement_generation");
    e.physical_address = Required<std::uint32_t>(json, "physical_address");
    e.source_width = Required<std::uint16_t>(json, "source_width");
    e.source_height = Required<std::uint16_t>(json, "source_height");
    e.native_format = Required<std::uint8_t>(json, "native_format");
    e.native_type = Required<std::uint8_t>(json, "native_type");
    e.native_wrap_s = Required<std::uint8_t>(json, "native_wrap_s");
    e.native_wrap_t = Required<std::uint8_t>(json, "native_wrap_t");
    e.min_linear = Required<bool>(json, "min_linear");
    e.mag_linear = Required<bool>(json, "mag_linear");
    // The mip members are optional, here and at mip_levels below. Their fallbacks describe a
    // texture with one level, no linear mip filtering and no level bias, which the size check then
    // treats as a single image.
    e.mip_linear = Optional<bool>(json, "mip_linear", false);
    e.lod_bias_raw = Optional<std::int16_t>(json, "lod_bias_raw", 0);
    e.min_mip_level = Optional<std::uint8_t>(json, "min_mip_level", 0);
    e.max_mip_level = Optional<std::uint8_t>(json, "max_mip_level", 0);
    e.custom_replacement = Required<bool>(json, "custom_replacement");
    e.image_width = Required<std::uint32_t>(json, "image_width");
    e.image_height = Required<std::uint32_t>(json, "image_height");
    e.mip_levels = Optional<std::uint8_t>(json, "mip_levels", 1);
    e.image_format = Required<std::uint8_t>(json, "image_format");
    e.custom_replacement_hash = Required<std::uint64_t>(json, "custom_replacement_hash");
    e.custom_replacement_pending = Required<bool>(json, "custom_replacement_pending");
    e.custom_replacement_ready = Required<bool>(json, "custom_replacement_ready");
    e.has_copy_producer = Optional<bool>(json, "has_copy_producer", false);
    if (e.has_copy_producer) {
        e.copy_producer_namespace = Required<std::uint64_t>(json, "copy_producer_namespace");
        e.copy_producer_completion_id = Required<std::uint64_t>(json, "copy_producer_completion_id");
        e.copy_producer_after_draw_submission_id =
            Required<std::uint64_t>(json, "copy_producer_after_draw_submission_id");
        e.copy_producer_source_physical_address =
            Required<std::uint32_t>(json, "copy_producer_source_physical_address");
        e.copy_producer_source_width = Required<std::uint32_t>(json, "copy_producer_source_width");
        e.copy_producer_source_height = Required<std::uint32_t>(json, "copy_producer_source_height");
        e.copy_producer_source_native_format = Required<std::uint8_t>(json, "copy_producer_source_native_format");
        // A missing span list throws from at(), while one of the wrong kind or length is reported
        // through `error`. The length is bounded before the reserve below uses it.
        const Json& spans = json.at("copy_producer_spans");
        if (!spans.is_array() || spans.empty() || spans.size() > kSavestateMaxCopySpans) {
            return SetError(error, "savestate native PICA copy producer spans are invalid");
        }
        e.copy_producer_spans.reserve(spans.size());
        for (const Json& span : spans) {
            PicaRawCopySpan decoded;
            decoded.source_address = Required<std::uint32_t>(span, "source_address");
            decoded.destination_address = Required<std::uint32_t>(span, "destination_address");
            decoded.size = Required<std::uint32_t>(span, "byte_count");
            // Just the empty span is caught here, with a message of its own. Order, overlap and
            // address ranges need the whole list and are left to ValidCopyProducer, reached
            // through Accept.
            if (decoded.size == 0) return SetError(error, "savestate native PICA copy producer span is invalid");
            e.copy_producer_spans.push_back(decoded);
        }
        e.copy_producer_color_encoding = Required<std::uint8_t>(json, "copy_producer_color_encoding");
        e.copy_producer_scene_effects_resolved = Required<bool>(json, "copy_producer_scene_effects_resolved");
    }
    // Called for its exception: a missing member throws here, so the null result below can mean
    // just a member of another kind.
    json.at("pixel_bytes");
    const Json::binary_t* pixels = BinaryMember(json, "pixel_bytes");
    if (pixels == nullptr) return SetError(error, "savestate native PICA texture payload is invalid");
    e.pixel_bytes.assign(pixels->begin(), pixels->end());
    // The comparison with the mip chain happens here, after the copy. The copy is as large as the
    // bytes the document really carries, not as large as the extent it claims.
    if (!validator.Accept(e)) return SetError(error, "savestate native PICA cached texture is invalid");
    return true;
}

bool DecodeTextureCache(const Json& group, NativeA32SavestateRuntimeState& state, std::string* error) {
    state.native_pica_texture_cache.available = Optional<bool>(group, "available", false);
    const Json* entries = ListMember(group, "entries", kSavestateMaxCachedTextures);
    // The list is required, and its entries are decoded and checked, even when "available" is
    // false.
    if (entries == nullptr) return SetError(error, "savestate native PICA texture cache list is invalid");
    // Lives for this one list, so duplicates and the byte total are judged across all its entries.
    TextureCacheValidator validator;
    for (const Json& json : *entries) {
        PicaTextureCacheEntrySnapshot entry;
        if (!DecodeTexture(json, validator, entry, error)) return false;
        state.native_pica_texture_cache.entries.push_back(std::move(entry));
    }
    return true;
}

bool DecodeGuestFramebuffers(const Json& group, NativeA32SavestateRuntimeState& state, std::string* error) {
    const bool available = Optional<bool>(group, "available", false);
    state.native_pica_guest_framebuffers.available = available;
    // An unavailable group ends here, so its "targets" member may be missing. The texture cache
    // and colour target groups differ: they need their list in either case.
    if (!available) return true;
    const Json* targets = ListMember(group, "targets", kSavestateMaxGuestFramebuffers);
    if (targets == nullptr) return SetError(error, "savestate guest framebuffer list is invalid");
    for (const Json& json : *targets) {
        PicaRenderTargetColorSnapshot target;
        ReadTargetIdentity(json, target);
        target.w_buffering = Optional<bool>(json, "w_buffering", false);
        target.scene_effects_resolved = Optional<bool>(json, "scene_effects_resolved", false);
        if (!ValidGuestFramebuffer(target)) return SetError(error, "savestate guest framebuffer is invalid");
        // The pixels come back from guest memory at the guest extent, one sample each.
        target.render_scale_permille = 0;
        target.sample_count = 1;
        target.image_width = target.framebuffer_width;
        target.image_height = target.framebuffer_height;
        state.native_pica_guest_framebuffers.targets.push_back(std::move(target));
    }
    return true;
}

// The guides a colour target carries together. A new guide has to be added here, in
// EncodeColorTarget, in GuidesValid, and in both the copying and the filling branch of
// DecodeColorTarget. The order has no effect.
constexpr const char* kGuideKeys[] = {"normal_guide_rgba8", "material_guide_rgba8", "ambient_guide_rgba8",
                                      "rigid_motion_guide_rgba16_float_le", "shadow_r32_uint_le"};

// Two pixels of {128, 128, 255, 0} give eight bytes. The reserve trusts the pixel count, so
// callers must have bounded it; DecodeColorTarget has by then matched it against the colour bytes
// present.
Bytes Repeated(std::uint64_t pixels, std::initializer_list<std::uint8_t> pixel) {
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(pixels * pixel.size()));
    for (std::uint64_t i = 0; i < pixels; ++i) bytes.insert(bytes.end(), pixel);
    return bytes;
}

// Works in four steps: plain fields, payload kinds, payload copies or fill values, then the
// validator's rules over the finished target. `t` is usable just when this returns true, and the
// validator then also remembers its identity.
bool DecodeColorTarget(const Json& json, ColorTargetValidator& validator, PicaRenderTargetColorSnapshot& t,
                       std::string* error) {
    ReadTargetIdentity(json, t);
    t.render_scale_permille = Required<std::uint16_t>(json, "render_scale_permille");
    t.image_width = Required<std::uint32_t>(json, "image_width");
    t.image_height = Required<std::uint32_t>(json, "image_height");
    t.sample_count = Required<std::uint8_t>(json, "sample_count");
    t.w_buffering = Optional<bool>(json, "w_buffering", false);
    t.scene_effects_resolved = Optional<bool>(json, "scene_effects_resolved", false);
    json.at("color_rgba8");
    const Json::binary_t* color = BinaryMember(json, "color_rgba8");
    if (color == nullptr) return SetError(error, "savestate native PICA color payload is invalid");
    std::size_t guidesPresent = 0;
    for (const char* key : kGuideKeys) guidesPresent += json.contains(key) ? 1 : 0;
    // Some guides without the others are refused. None at all is allowed at any scale, and fill
    // values are made below when the scale needs them.
    if (guidesPresent != 0 && guidesPresent != std::size(kGuideKeys)) {
        return SetError(error, "savestate native PICA guide payload is incomplete");
    }
    // The kinds are checked before any guide is copied, so get_binary() in the copy step cannot
    // throw for a wrong type.
    for (const char* key : kGuideKeys) {
        if (guidesPresent != 0 && BinaryMember(json, key) == nullptr) {
            return SetError(error, "savestate native PICA guide payload is invalid");
        }
    }
    // Nothing is sized from the extent until the colour bytes the document carries agree with it.
    const std::uint64_t n = Pixels(t.image_width, t.image_height);
    // A 0x0 target with an empty colour payload passes this test, as 0 equals 0 x 4, and is
    // refused later by the validator's extent rule.
    if (!SizeIs(color->size(), n, 4)) return SetError(error, "savestate native PICA color target is invalid");
    t.color_rgba8.assign(color->begin(), color->end());

    // Guides that are present are copied whatever the scale. With scale 0 the validator then
    // refuses the target unless they are empty.
    if (guidesPresent != 0) {
        auto copy = [&](const char* key, Bytes& out) {
            const Json::binary_t& bytes = json.at(key).get_binary();
            out.assign(bytes.begin(), bytes.end());
        };
        copy("normal_guide_rgba8", t.normal_guide_rgba8);
        copy("material_guide_rgba8", t.material_guide_rgba8);
        copy("ambient_guide_rgba8", t.ambient_guide_rgba8);
        copy("rigid_motion_guide_rgba16_float_le", t.rigid_motion_guide_rgba16_float_le);
        copy("shadow_r32_uint_le", t.shadow_r32_uint_le);
    } else if (t.render_scale_permille != 0) {
        // A scaled target stored without guides gets constant ones, since GuidesValid demands all
        // five in full size. Shadow bytes of 255 make each 32-bit value 0xFFFFFFFF; material and
        // motion are zero.
        t.normal_guide_rgba8 = Repeated(n, {128, 128, 255, 0});
        t.material_guide_rgba8.assign(static_cast<std::size_t>(n * 4), 0);
        t.rigid_motion_guide_rgba16_float_le.assign(static_cast<std::size_t>(n * 8), 0);
        t.ambient_guide_rgba8 = Repeated(n, {255, 255, 255, 0});
        t.shadow_r32_uint_le.assign(static_cast<std::size_t>(n * 4), 255);
    }

    const bool hasDepth = json.contains("depth_float32_le");
    const bool hasStencil = json.contains("stencil_u8");
    // With neither member the depth is filled with 1.0, the top of the allowed range, and the
    // stencil stays empty. With just one of them the other lookup below is null and the target is
    // refused.
    if (!hasDepth && !hasStencil) {
        t.depth_float32_le.assign(static_cast<std::size_t>(n), 1.0f);
    } else {
        const Json::binary_t* depth = BinaryMember(json, "depth_float32_le");
        const Json::binary_t* stencil = BinaryMember(json, "stencil_u8");
        if (depth == nullptr || stencil == nullptr || depth->size() % 4 != 0) {
            return SetError(error, "savestate native PICA depth payload is invalid");
        }
        // Sized from the bytes present, not from the extent; whether that makes one float per
        // pixel is left to the validator's depth rule.
        t.depth_float32_le.resize(depth->size() / 4);
        for (std::size_t i = 0; i < t.depth_float32_le.size(); ++i) {
            std::uint32_t bits = 0;
            // Puts the lowest byte first, the reverse of DepthBytes: 00 00 80 3F gives 0x3F800000,
            // which is 1.0f.
            for (std::size_t b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>((*depth)[i * 4 + b]) << (8 * b);
            t.depth_float32_le[i] = std::bit_cast<float>(bits);
        }
        t.stencil_u8.assign(stencil->begin(), stencil->end());
    }
    if (validator.Check(t) != nullptr) return SetError(error, "savestate native PICA color target is invalid");
    return true;
}

// The validator belongs to the caller because DecodePresentation needs the identities it collects
// here.
bool DecodeColorTargets(const Json& group, NativeA32SavestateRuntimeState& state, ColorTargetValidator& validator,
                        std::string* error) {
    state.native_pica_color_targets.available = Optional<bool>(group, "available", false);
    const Json* targets = ListMember(group, "targets", kSavestateMaxColorTargets);
    if (targets == nullptr) return SetError(error, "savestate native PICA color target list is invalid");
    for (const Json& json : *targets) {
        PicaRenderTargetColorSnapshot target;
        // The target is moved into the state just after it was accepted, so on failure the state
        // holds the valid targets that came before it.
        if (!DecodeColorTarget(json, validator, target, error)) return false;
        state.native_pica_color_targets.targets.push_back(std::move(target));
    }
    return true;
}

bool DecodePresentation(const Json& group, NativeA32SavestateRuntimeState& state,
                        const ColorTargetValidator& targets, std::string* error) {
    PicaPresentationStateSnapshot& presentation = state.native_pica_presentation_state;
    presentation.available = Optional<bool>(group, "available", false);
    // For an unavailable presentation nothing else is read, and neither the image list nor the
    // last transfer has to be present.
    if (!presentation.available) return true;
    const Json* images = ListMember(group, "display_images", kSavestateMaxDisplayImages);
    if (images == nullptr) return SetError(error, "savestate native PICA display image list is invalid");
    // Takes a copy of the identities collected so far, which is why the colour target group must
    // have been decoded already.
    DisplayImageValidator validator(targets.Identities());
    for (const Json& json : *images) {
        PicaDisplayImageColorSnapshot image;
        image.render_target_namespace = Required<std::uint64_t>(json, "render_target_namespace");
        image.output_physical_address = Required<std::uint32_t>(json, "output_physical_address");
        image.image_width = Required<std::uint32_t>(json, "image_width");
        image.image_height = Required<std::uint32_t>(json, "image_height");
        image.initialized = Required<bool>(json, "initialized");
        image.scene_effects_resolved = Optional<bool>(json, "scene_effects_resolved", false);
        json.at("color_rgba8");
        const Json::binary_t* color = BinaryMember(json, "color_rgba8");
        if (color == nullptr) return SetError(error, "savestate native PICA display payload is invalid");
        // The depth target members are required even when this flag is false; Accept then ignores
        // their values.
        image.has_depth_target = Required<bool>(json, "has_depth_target");
        image.depth_target_namespace = Required<std::uint64_t>(json, "depth_target_namespace");
        image.depth_target_color_physical_address = Required<std::uint32_t>(json, "depth_target_color_physical_address");
        image.depth_target_depth_physical_address = Required<std::uint32_t>(json, "depth_target_depth_physical_address");
        image.depth_target_framebuffer_width = Required<std::uint16_t>(json, "depth_target_framebuffer_width");
        image.depth_target_framebuffer_height = Required<std::uint16_t>(json, "depth_target_framebuffer_height");
        image.depth_target_framebuffer_color_format =
            Required<std::uint8_t>(json, "depth_target_framebuffer_color_format");
        image.depth_target_framebuffer_depth_format =
            Required<std::uint8_t>(json, "depth_target_framebuffer_depth_format");
        image.depth_target_render_scale_permille = Required<std::uint16_t>(json, "depth_target_render_scale_permille");
        // The size rule is judged before the pixels are copied.
        const std::uint64_t n = Pixels(image.image_width, image.image_height);
        if (image.initialized ? !SizeIs(color->size(), n, 4) : !color->empty()) {
            return SetError(error, "savestate native PICA display image is invalid");
        }
        image.color_rgba8.assign(color->begin(), color->end());
        if (!validator.Accept(image)) return SetError(error, "savestate native PICA display image is invalid");
        presentation.display_images.push_back(std::move(image));
    }
    // Required once the presentation is available. When no transfer was stored, its own
    // "available" is false and the optional stays empty.
    const Json& last = group.at("last_presented_transfer");
    if (Optional<bool>(last, "available", false)) {
        PicaDisplayTransferView t;
        t.completion_id = Required<std::uint64_t>(last, "completion_id");
        t.target_namespace = Required<std::uint64_t>(last, "render_target_namespace");
        t.input_physical_address = Required<std::uint32_t>(last, "input_physical_address");
        t.output_physical_address = Required<std::uint32_t>(last, "output_physical_address");
        t.input_width = Required<std::uint16_t>(last, "input_width");
        t.input_height = Required<std::uint16_t>(last, "input_height");
        t.output_width = Required<std::uint16_t>(last, "output_width");
        t.output_height = Required<std::uint16_t>(last, "output_height");
        t.flags = Required<std::uint32_t>(last, "flags");
        t.present = Required<bool>(last, "present");
        t.presentation_mode = static_cast<PicaPresentationMode>(Required<std::uint8_t>(last, "presentation_mode"));
        // Runs after the image loop because it searches the complete list for the image the
        // transfer was written to.
        if (!ValidLastTransfer(t, presentation.display_images)) {
            return SetError(error, "savestate native PICA last presentation is invalid");
        }
        presentation.last_presented_transfer = t;
    }
    return true;
}

// Null means the runtime record lacks the group, and the caller then leaves that part of the state
// as it was. A group that is present but malformed is still handed to its decoder.
const Json* Group(const Json& runtime, const char* key) {
    const auto found = runtime.find(key);
    return found == runtime.end() ? nullptr : &*found;
}

}  // namespace

// Adds up the levels at four bytes a pixel. For 8x4 with 3 levels that is 32 + 8 + 2 = 42 pixels,
// or 168 bytes. Levels past 1x1 each add one more pixel.
std::optional<std::uint64_t> SavestateMipChainBytes(std::uint32_t width, std::uint32_t height, std::uint8_t levels) {
    // At most 32 levels keeps the shift below at 31 or less; shifting a 32-bit value by 32 is
    // undefined.
    if (width == 0 || height == 0 || levels < 1 || levels > 32) return std::nullopt;
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        // The shorter side reaches zero first and is held at 1: level 2 of 8x2 is 2x1.
        const std::uint64_t pixels = Pixels(std::max(width >> level, 1u), std::max(height >> level, 1u));
        // Rearranged from total + pixels * 4 <= maximum so that the test itself cannot overflow. A
        // single level of 4294967295 x 4294967295 already fails it.
        if (pixels > (std::numeric_limits<std::uint64_t>::max() - total) / 4) return std::nullopt;
        total += pixels * 4;
    }
    return total;
}

// Validates everything before it writes to `runtime`. Guest framebuffers are not part of it;
// EncodeSavestateGuestFramebuffers makes their group separately.
bool EncodeSavestateRendererSections(const NativeA32SavestateRuntimeState& state, Json& runtime, std::string* error) {
    const auto& replay = state.native_pica_visual_replay_state;
    // The payload must be non-empty exactly when the replay is marked available, the same rule
    // DecodeVisualReplay applies on loading.
    if (replay.payload.size() > kSavestateMaxVisualReplayBytes || replay.available == replay.payload.empty()) {
        return SetError(error, "savestate native PICA visual replay state is invalid");
    }

    const auto& cache = state.native_pica_texture_cache;
    if (cache.entries.size() > kSavestateMaxCachedTextures) {
        return SetError(error, "savestate has too many native PICA cached textures");
    }
    Json entries = Json::array();
    TextureCacheValidator textures;
    for (const PicaTextureCacheEntrySnapshot& entry : cache.entries) {
        // Each entry is accepted before it is encoded, so an invalid one costs no copy of its
        // pixels.
        if (!textures.Accept(entry)) return SetError(error, TextureMessage(entry, textures));
        entries.push_back(EncodeTexture(entry));
    }

    const auto& colorTargets = state.native_pica_color_targets;
    if (colorTargets.targets.size() > kSavestateMaxColorTargets) {
        return SetError(error, "savestate has too many native PICA color targets");
    }
    Json targets = Json::array();
    ColorTargetValidator targetValidator;
    for (const PicaRenderTargetColorSnapshot& target : colorTargets.targets) {
        // Check returns null for a valid target, so the branch runs with the failing rule's word.
        // A 400x240 target with a short colour payload is reported as "(color, 400x240)".
        if (const char* reason = targetValidator.Check(target)) {
            return SetError(error, std::string("savestate native PICA color target is invalid (") + reason + ", " +
                                       std::to_string(target.image_width) + "x" +
                                       std::to_string(target.image_height) + ")");
        }
        targets.push_back(EncodeColorTarget(target));
    }

    const PicaPresentationStateSnapshot& presentation = state.native_pica_presentation_state;
    if (presentation.display_images.size() > kSavestateMaxDisplayImages) {
        return SetError(error, "savestate has too many native PICA display images");
    }
    Json images = Json::array();
    // Built after the target loop, because it copies the set of accepted identities at this
    // moment.
    DisplayImageValidator imageValidator(targetValidator.Identities());
    for (const PicaDisplayImageColorSnapshot& image : presentation.display_images) {
        if (!imageValidator.Accept(image)) return SetError(error, "savestate native PICA display image is invalid");
        images.push_back(EncodeDisplayImage(image));
    }
    // A transfer that is set is checked even when the presentation is not marked available; one
    // that is not set needs no image.
    if (presentation.last_presented_transfer.has_value() &&
        !ValidLastTransfer(*presentation.last_presented_transfer, presentation.display_images)) {
        return SetError(error, "savestate native PICA last presentation is invalid");
    }

    // The first change to `runtime`. Any earlier return leaves it untouched, so new checks belong
    // above this point. The encoded lists are moved, since they are not needed again.
    runtime["native_pica_visual_replay_state"] = {{"available", replay.available},
                                                  {"payload", Binary(replay.payload)}};
    runtime["native_pica_texture_cache"] = {{"available", cache.available}, {"entries", std::move(entries)}};
    runtime["native_pica_color_targets"] = {{"available", colorTargets.available}, {"targets", std::move(targets)}};
    runtime["native_pica_presentation_state"] = {
        {"available", presentation.available},
        {"display_images", std::move(images)},
        {"last_presented_transfer", EncodeLastTransfer(presentation.last_presented_transfer)},
    };
    return true;
}

// Stores identity and flags without any pixels; the decoder derives extent and sample count
// itself. "available" is written as true without reading the record's own flag, and the targets
// are not validated here but when they are decoded.
Json EncodeSavestateGuestFramebuffers(const NativeA32SavestateRuntimeState::GuestFramebuffers& framebuffers) {
    Json targets = Json::array();
    for (const PicaRenderTargetColorSnapshot& target : framebuffers.targets) {
        Json json = EncodeTargetIdentity(target);
        json["w_buffering"] = target.w_buffering;
        json["scene_effects_resolved"] = target.scene_effects_resolved;
        targets.push_back(std::move(json));
    }
    return {{"available", true}, {"targets", std::move(targets)}};
}

// `state` should start out empty, because decoded lists are appended to what it holds, and it is
// complete just when this returns true. A missing group is skipped without an error.
bool DecodeSavestateRendererSections(const Json& runtime, NativeA32SavestateRuntimeState& state, std::string* error) {
    if (const Json* group = Group(runtime, "native_pica_visual_replay_state")) {
        if (!DecodeVisualReplay(*group, state, error)) return false;
    }
    if (const Json* group = Group(runtime, "native_pica_texture_cache")) {
        if (!DecodeTextureCache(*group, state, error)) return false;
    }
    if (const Json* group = Group(runtime, "native_pica_guest_framebuffers")) {
        if (!DecodeGuestFramebuffers(*group, state, error)) return false;
    }
    // Declared outside the two groups that share it. Without a colour target group it stays empty,
    // and any display image that names a depth target is then refused.
    ColorTargetValidator targets;
    if (const Json* group = Group(runtime, "native_pica_color_targets")) {
        if (!DecodeColorTargets(*group, state, targets, error)) return false;
    }
    if (const Json* group = Group(runtime, "native_pica_presentation_state")) {
        if (!DecodePresentation(*group, state, targets, error)) return false;
    }
    return true;
}

}  // namespace TavroNativeGame
