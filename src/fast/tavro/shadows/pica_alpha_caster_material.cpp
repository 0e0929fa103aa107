/*
 * Reduces the parts of a draw that shape an alpha-tested silhouette to one 64-bit key. Selected
 * ranges of the fragment uniforms are hashed separately, then chained with each bound texture's
 * identity and sampler state. Uniform bytes outside those ranges do not affect the key, so a
 * setting that starts to influence the silhouette needs its range added here.
 */
#include <algorithm>
#include <cstddef>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"

namespace Fast::Tavro {

namespace {

constexpr std::uint64_t kOffsetBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kAlphaCasterPrime = 0x100000001b3ull;

// Byte ranges of the fragment uniform block that shape the silhouette.
constexpr std::size_t kCombinerEnd = 116;
constexpr std::size_t kLodBiasBegin = 1168;
constexpr std::size_t kLodBiasEnd = 1184;
constexpr std::size_t kProgramsBegin = 2112;
constexpr std::size_t kProgramsEnd = 2496;
// This byte lies inside the programs range, so the flag itself is hashed whether or not it is set.
constexpr std::size_t kProcTexEnableByte = 2489;
constexpr std::uint8_t kProcTexEnableBit = 1u << 2;

// FNV-1a over the part of [begin, end) that the span holds; a range past its end hashes as empty.
std::uint64_t Fold(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end) {
    std::uint64_t x = kOffsetBasis;
    // Keeps the loop inside a short span: with 1170 bytes, the range from 1168 to 1184 covers two
    // bytes, and with 100 bytes it yields kOffsetBasis.
    end = std::min(end, bytes.size());
    for (std::size_t i = begin; i < end; ++i) x = (x ^ bytes[i]) * kAlphaCasterPrime;
    return x;
}

// The shifts of h make the result depend on order, so the same values combined in another sequence
// give another key.
std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

}  // namespace

std::uint64_t HashAlphaCasterMaterial(const Renderer3ds::PicaDrawView& view,
                                      const std::array<std::uint64_t, 3>& textureRecordIdentities) {
    const std::span<const std::uint8_t> uniforms = view.fragment_uniform_bytes;
    std::uint64_t h = Fold(uniforms, 0, kCombinerEnd);
    h = Combine(h, Fold(uniforms, kLodBiasBegin, kLodBiasEnd));
    h = Combine(h, Fold(uniforms, kProgramsBegin, kProgramsEnd));
    // The bytes after the programs count only while the flag is set; otherwise changes there would
    // split equal silhouettes into different keys. The size test comes first because it guards the
    // index.
    if (uniforms.size() > kProcTexEnableByte && (uniforms[kProcTexEnableByte] & kProcTexEnableBit) != 0) {
        h = Combine(h, Fold(uniforms, kProgramsEnd, uniforms.size()));
    }
    for (const Renderer3ds::PicaTextureView& texture : view.textures) {
        // Units above 2 do not exist on the hardware; they bind no replacement.
        const std::uint64_t replacement = texture.slot < textureRecordIdentities.size()
                                              ? textureRecordIdentities[texture.slot]
                                              : 0;
        // The slot goes in as well, so the same texture moved to another unit changes the key.
        h = Combine(h, texture.slot);
        h = Combine(h, texture.content_hash);
        h = Combine(h, replacement);
        // Packs the sampler state into separate bits: wrap_s 2, wrap_t 1 and mag_linear 1 give 2 +
        // 256 + 65536 = 65794.
        h = Combine(h, std::uint64_t{texture.wrap_s} | std::uint64_t{texture.wrap_t} << 8 |
                           std::uint64_t{texture.mag_linear} << 16 | std::uint64_t{texture.min_linear} << 17 |
                           std::uint64_t{texture.mip_linear} << 18);
    }
    return h;
}

}  // namespace Fast::Tavro
