// Renderer-state snapshots read back from a savestate: texture-cache entries, colour targets and the
// presentation state, checked before the renderer uses any of them.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast/pica/pica_native_texture_rules.h"
#include "fast/pica/pica_state_snapshot_rules.h"
#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_pica_state_snapshots {

namespace {

using namespace Fast::Renderer3ds;

using Reader = tavro_fuzz::ByteReader;

// Byte counts near an extent's size, so matching and mismatching lists both come up.
std::size_t Count(Reader& in, std::uint64_t wanted) {
    // A delta divisible by four picks the exact size: for 256 wanted, 8 gives 256, while 5
    // followed by 16 gives 16. The 4 MiB limit matters because a texture width can be any 32-bit
    // value, and the lists are really allocated. The second byte is read only when the exact size
    // is not used.
    const std::int8_t delta = in.Take<std::int8_t>();
    const std::uint64_t count = (delta % 4 == 0 && wanted < (1u << 22)) ? wanted : in.Take<std::uint8_t>();
    return static_cast<std::size_t>(count);
}

// Gives 0 to 65, so both an empty extent and one just over the limit of 64 occur: 131 % 66 is 65.
std::uint32_t SmallExtent(Reader& in) { return in.Take<std::uint8_t>() % 66; }

}  // namespace

// Builds texture entries, colour targets and display images from the input, then passes each group
// to its validator. Accepted textures and targets have their list sizes worked out again here,
// independently of the validator's answer. A refusal must always leave an error text.
TAVRO_FUZZ_TARGET(pica_state_snapshots) {
    Reader in(data, size);
    constexpr std::uint32_t kMax = 64;
    std::vector<PicaTextureCacheEntrySnapshot> entries;
    std::vector<PicaRenderTargetColorSnapshot> targets;
    PicaPresentationStateSnapshot presentation;
    // The limit of 16 is shared by the three lists, which bounds the memory one input can take.
    while (!in.Done() && entries.size() + targets.size() + presentation.display_images.size() < 16) {
        switch (in.Take<std::uint8_t>() % 3) {
        case 0: {
            PicaTextureCacheEntrySnapshot e;
            e.has_copy_producer = in.Take<std::uint8_t>() & 1;
            e.content_hash = in.Take<std::uint8_t>();
            e.source_width = in.Take<std::uint8_t>();
            e.source_height = in.Take<std::uint8_t>();
            e.native_type = in.Take<std::uint8_t>() % 4;
            e.native_wrap_s = in.Take<std::uint8_t>() % 10;
            e.native_wrap_t = in.Take<std::uint8_t>() % 10;
            // Half the flag bytes give a full 32-bit width, which brings size products far beyond
            // 32 bits.
            e.image_width = in.Take<std::uint8_t>() & 1 ? in.Take<std::uint32_t>() : SmallExtent(in);
            e.image_height = SmallExtent(in);
            e.mip_levels = in.Take<std::uint8_t>() % 9;
            e.image_format = in.Take<std::uint8_t>() % 3;
            // The producer fields are filled whatever has_copy_producer says, so entries that
            // contradict their own flag are tried as well.
            e.copy_producer_completion_id = in.Take<std::uint8_t>();
            e.copy_producer_source_width = SmallExtent(in);
            e.copy_producer_source_height = SmallExtent(in);
            e.copy_producer_source_native_format = in.Take<std::uint8_t>() % 7;
            if (in.Take<std::uint8_t>() & 1) e.copy_producer_spans.push_back({1, 2, 3});
            // An extent without a valid mip chain has no value here; it then counts as zero wanted
            // bytes, so an empty list may go with it.
            const auto chain = Fast::NativePicaDecodedMipChainSize(e.image_width, e.image_height, e.mip_levels);
            // The width is widened first, so the product is computed in 64 bits and cannot wrap.
            e.pixel_bytes.resize(Count(in, e.has_copy_producer ? std::uint64_t{e.image_width} * e.image_height * 4
                                                              : chain.value_or(0)));
            entries.push_back(std::move(e));
            break;
        }
        case 1: {
            PicaRenderTargetColorSnapshot t;
            t.color_physical_address = in.Take<std::uint8_t>();
            t.framebuffer_width = static_cast<std::uint16_t>(SmallExtent(in));
            t.framebuffer_height = static_cast<std::uint16_t>(SmallExtent(in));
            t.render_scale_permille = in.Take<std::uint8_t>() & 1 ? 0 : 1000;
            t.image_width = SmallExtent(in);
            t.image_height = SmallExtent(in);
            t.sample_count = in.Take<std::uint8_t>() % 3;
            // Lists are sized from the pixel count: a 3 by 2 image has n = 6, so 24 colour bytes,
            // 6 depth values, 6 stencil bytes and 48 motion bytes when the sizes match.
            const std::uint64_t n = std::uint64_t{t.image_width} * t.image_height;
            t.color_rgba8.resize(Count(in, 4 * n));
            t.depth_float32_le.resize(Count(in, n));
            t.stencil_u8.resize(Count(in, n));
            // With a scale of zero the guide, shadow and motion lists stay empty.
            if (t.render_scale_permille != 0) {
                t.normal_guide_rgba8.resize(Count(in, 4 * n));
                t.material_guide_rgba8.resize(Count(in, 4 * n));
                t.ambient_guide_rgba8.resize(Count(in, 4 * n));
                t.shadow_r32_uint_le.resize(Count(in, 4 * n));
                t.rigid_motion_guide_rgba16_float_le.resize(Count(in, 8 * n));
            }
            targets.push_back(std::move(t));
            break;
        }
        default: {
            PicaDisplayImageColorSnapshot d;
            // Only four addresses exist, so display images often share one, and the last transfer
            // below often names one of them.
            d.output_physical_address = in.Take<std::uint8_t>() % 4;
            d.image_width = SmallExtent(in);
            d.image_height = SmallExtent(in);
            d.initialized = in.Take<std::uint8_t>() & 1;
            d.color_rgba8.resize(Count(in, std::uint64_t{d.image_width} * d.image_height * 4));
            presentation.display_images.push_back(std::move(d));
            break;
        }
        }
    }
    // Read once after the loop; without the bit, the last presented transfer keeps its default.
    if (in.Take<std::uint8_t>() & 1) {
        PicaDisplayTransferView last;
        last.completion_id = in.Take<std::uint8_t>();
        last.input_physical_address = last.output_physical_address = in.Take<std::uint8_t>() % 4;
        last.input_width = last.input_height = last.output_width = last.output_height = in.Take<std::uint8_t>();
        presentation.last_presented_transfer = last;
    }

    std::string error;
    if (Fast::ValidatePicaTextureCacheSnapshots(entries, kMax, &error)) {
        // An accepted entry is one the restore can copy without reading past its list.
        for (const PicaTextureCacheEntrySnapshot& e : entries) {
            // Here a missing mip chain becomes the largest 64-bit value, which no list size
            // equals, so accepting such an entry aborts. Zero would let an empty list pass.
            const std::uint64_t wanted =
                e.has_copy_producer
                    ? std::uint64_t{e.image_width} * e.image_height * 4
                    : Fast::NativePicaDecodedMipChainSize(e.image_width, e.image_height, e.mip_levels).value_or(~0ull);
            if (e.pixel_bytes.size() != wanted || e.image_width > kMax || e.image_height > kMax) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    // A message left by the previous validator would hide a refusal that gives no reason.
    error.clear();
    // The scale to validate against comes from the targets themselves, and is one of the two
    // values they were built with.
    const bool guest = Fast::PicaColorSnapshotsAtGuestExtent(targets);
    if (Fast::ValidatePicaColorTargetSnapshots(targets, guest ? 0 : 1000, kMax, &error)) {
        for (const PicaRenderTargetColorSnapshot& t : targets) {
            // Widening before the multiplication keeps the expected sizes exact. A target without
            // pixels must not be accepted, even though its empty lists would match.
            const std::uint64_t n = std::uint64_t{t.image_width} * t.image_height;
            if (t.color_rgba8.size() != 4 * n || t.depth_float32_le.size() != n || n == 0) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    error.clear();
    // The error is read only after the validator has returned false; an accepted presentation gets
    // no further check.
    if (!Fast::ValidatePicaPresentationSnapshot(presentation, kMax, &error) && error.empty()) std::abort();
}

}  // namespace tavro_fuzz_pica_state_snapshots
