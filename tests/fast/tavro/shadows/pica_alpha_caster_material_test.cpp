/*
 * Pins the value of HashAlphaCasterMaterial by rebuilding it here from a byte-wise FNV fold and an
 * order-dependent combine step. The Material fixture holds a uniform block, two textures and
 * identities per slot, and the tests edit it to see whether the hash moves. Because the expected
 * value is spelled out, a change to the byte ranges or to the order of the folds fails even if the
 * hash still tells materials apart.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"

namespace {

using Fast::Renderer3ds::PicaDrawView;
using Fast::Renderer3ds::PicaTextureView;
using Fast::Tavro::HashAlphaCasterMaterial;

// Also the hash of an empty range, since FnvRange returns it untouched when begin equals end.
constexpr std::uint64_t kBasis = 0x14650fb0739d0383ull;

// The step is not symmetric in h and v, so the order of the calls is part of the result.
std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::uint64_t FnvRange(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
    std::uint64_t x = kBasis;
    for (std::size_t i = begin; i < end; ++i) x = (x ^ bytes[i]) * 0x100000001b3ull;
    return x;
}

// A draw with the full 6112-byte block (procedural texture enabled) and two textures.
struct Material {
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(6112);
    std::vector<PicaTextureView> textures = std::vector<PicaTextureView>(2);
    // Indexed by texture slot, not by position in textures: the second texture sits in slot 2 and
    // uses identities[2].
    std::array<std::uint64_t, 3> identities{0, 0, 0};

    Material() {
        for (std::size_t i = 0; i < uniforms.size(); ++i) uniforms[i] = static_cast<std::uint8_t>(i * 7 + 3);
        // The fill pattern leaves 18 in byte 2489, where the bit of value 4 is clear. It has to be
        // set for the bytes from 2496 on to count.
        uniforms[2489] |= 4;
        textures[0].slot = 0;
        textures[0].content_hash = 0x1111;
        textures[1].slot = 2;
        textures[1].content_hash = 0x2222;
        textures[1].wrap_s = 2;
    }

    std::uint64_t Hash() const {
        // Built anew on each call, so edits and resizes of the vectors are seen.
        PicaDrawView view;
        view.fragment_uniform_bytes = uniforms;
        view.textures = textures;
        return HashAlphaCasterMaterial(view, identities);
    }
};

TEST(HashAlphaCasterMaterial, FollowsTheFoldOverTheListedRangesAndTextures) {
    Material m;
    std::uint64_t h = FnvRange(m.uniforms, 0, 116);
    h = Combine(h, FnvRange(m.uniforms, 1168, 1184));
    h = Combine(h, FnvRange(m.uniforms, 2112, 2496));
    h = Combine(h, FnvRange(m.uniforms, 2496, 6112));
    for (const PicaTextureView& t : m.textures) {
        h = Combine(h, t.slot);
        h = Combine(h, t.content_hash);
        h = Combine(h, m.identities[t.slot]);
        // Packs the sampler state into one word: wrap_s from bit 0, wrap_t from bit 8 and the
        // filters in bits 16 to 18. The second texture gives 2; a wrap_t of 3 would add 768.
        h = Combine(h, t.wrap_s + (t.wrap_t << 8) + (t.mag_linear << 16) + (t.min_linear << 17) +
                           (t.mip_linear << 18));
    }
    EXPECT_EQ(m.Hash(), h);
}

TEST(HashAlphaCasterMaterial, ChangesWithWhatShapesTheSilhouetteAndNothingElse) {
    struct Case {
        std::string name;
        std::function<void(Material&)> change;
        bool differs;
    };
    // Bytes 5, 115, 1170, 2200 and 4000 lie inside the hashed ranges, 115 being the last of the
    // first one. Bytes 600 and 2000 fall into the gaps between them.
    const std::vector<Case> cases = {
        {"tev constant", [](Material& m) { m.uniforms[5] ^= 1; }, true},
        {"alpha reference", [](Material& m) { m.uniforms[115] ^= 1; }, true},
        {"lod bias", [](Material& m) { m.uniforms[1170] ^= 1; }, true},
        {"tev program", [](Material& m) { m.uniforms[2200] ^= 1; }, true},
        {"procedural texture table", [](Material& m) { m.uniforms[4000] ^= 1; }, true},
        {"content hash", [](Material& m) { m.textures[1].content_hash ^= 1; }, true},
        {"wrap t", [](Material& m) { m.textures[0].wrap_t = 3; }, true},
        {"magnification filter", [](Material& m) { m.textures[0].mag_linear = true; }, true},
        {"minification filter", [](Material& m) { m.textures[0].min_linear = true; }, true},
        {"mip filter", [](Material& m) { m.textures[1].mip_linear = true; }, true},
        {"replacement of a bound unit", [](Material& m) { m.identities[2] = 9; }, true},
        {"replacement of an unbound unit", [](Material& m) { m.identities[1] = 9; }, false},
        {"byte between combiner and lod bias", [](Material& m) { m.uniforms[600] ^= 1; }, false},
        {"byte between lod bias and programs", [](Material& m) { m.uniforms[2000] ^= 1; }, false},
        {"texture size and address", [](Material& m) {
             m.textures[0].width = 64;
             m.textures[0].physical_address = 0x1000;
         }, false},
    };
    const std::uint64_t base = Material().Hash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material m;
        c.change(m);
        EXPECT_EQ(m.Hash() != base, c.differs);
    }
}

TEST(HashAlphaCasterMaterial, IgnoresTheProceduralProgramWhileItsEnableBitIsClear) {
    Material a;
    // Cleared before the copy is made, because byte 2489 is itself hashed; a and b then differ in
    // byte 3000 alone.
    a.uniforms[2489] &= static_cast<std::uint8_t>(~4u);
    Material b = a;
    b.uniforms[3000] ^= 0xFF;
    EXPECT_EQ(a.Hash(), b.Hash());
}

TEST(HashAlphaCasterMaterial, ShortBlocksHashOnlyTheBytesThereAre) {
    // Without the procedural tail the enabled bit folds an empty range: the offset basis.
    Material full;
    full.uniforms.resize(2496);
    full.textures.clear();
    std::uint64_t expected = FnvRange(full.uniforms, 0, 116);
    expected = Combine(expected, FnvRange(full.uniforms, 1168, 1184));
    expected = Combine(expected, FnvRange(full.uniforms, 2112, 2496));
    expected = Combine(expected, kBasis);
    EXPECT_EQ(full.Hash(), expected);

    // Shorter than the fixed block (the sanitizers catch a read past the span).
    for (std::size_t size : {0u, 100u, 1170u, 2300u, 2490u}) {
        SCOPED_TRACE(size);
        Material m;
        m.uniforms.resize(size);
        m.textures.clear();
        const std::vector<std::uint8_t> copy = m.uniforms;
        std::uint64_t h = FnvRange(copy, 0, std::min<std::size_t>(116, size));
        // At size 1170 this range shrinks to the two bytes 1168 and 1169.
        h = Combine(h, size > 1168 ? FnvRange(copy, 1168, std::min<std::size_t>(1184, size)) : kBasis);
        h = Combine(h, size > 2112 ? FnvRange(copy, 2112, size) : kBasis);
        // Of these sizes only 2490 reaches the enable byte. Its bit is set, so the missing tail
        // folds in as an empty range; at 2300 there is no such fold.
        if (size > 2489 && (copy[2489] & 4) != 0) h = Combine(h, kBasis);
        EXPECT_EQ(m.Hash(), h);
    }
}

}  // namespace
