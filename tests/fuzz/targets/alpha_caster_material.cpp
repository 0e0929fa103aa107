// The alpha-caster material hash over guest fragment uniforms and texture states of any length.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_alpha_caster_material {

// Layout: a texture count byte, that many 12-byte texture states (unit, wrap S, wrap T, filter bits, then
// the content hash), 24 bytes of replacement identities, then the uniform block.
TAVRO_FUZZ_TARGET(alpha_caster_material) {
    std::size_t at = 0;
    const auto take = [&](std::size_t n) {
        const std::size_t got = std::min(n, size - at);
        const std::uint8_t* from = data + at;
        at += got;
        return std::pair{from, got};
    };
    const auto [countByte, countSize] = take(1);
    const std::size_t count = countSize == 1 ? countByte[0] % 4 : 0;
    std::vector<Fast::Renderer3ds::PicaTextureView> textures(count);
    for (Fast::Renderer3ds::PicaTextureView& texture : textures) {
        std::array<std::uint8_t, 12> state{};
        const auto [bytes, got] = take(state.size());
        if (got != 0) std::memcpy(state.data(), bytes, got);
        texture.slot = state[0];
        texture.wrap_s = state[1];
        texture.wrap_t = state[2];
        texture.mag_linear = (state[3] & 1) != 0;
        texture.min_linear = (state[3] & 2) != 0;
        texture.mip_linear = (state[3] & 4) != 0;
        std::memcpy(&texture.content_hash, state.data() + 4, 8);
    }
    std::array<std::uint64_t, 3> identities{};
    const auto [identityBytes, identitySize] = take(sizeof(identities));
    if (identitySize != 0) std::memcpy(identities.data(), identityBytes, identitySize);
    // The uniforms in a buffer of their own size, so the sanitizers see any read past them.
    std::vector<std::uint8_t> uniforms = at < size ? std::vector<std::uint8_t>(data + at, data + size) : std::vector<std::uint8_t>{};

    Fast::Renderer3ds::PicaDrawView view;
    view.fragment_uniform_bytes = uniforms;
    view.textures = textures;
    const std::uint64_t hash = Fast::Tavro::HashAlphaCasterMaterial(view, identities);
    if (Fast::Tavro::HashAlphaCasterMaterial(view, identities) != hash) std::abort();
    // A byte between the combiner block and the LOD bias never takes part.
    if (uniforms.size() > 600) {
        uniforms[600] ^= 0xFF;
        if (Fast::Tavro::HashAlphaCasterMaterial(view, identities) != hash) std::abort();
    }
}

}  // namespace tavro_fuzz_alpha_caster_material
