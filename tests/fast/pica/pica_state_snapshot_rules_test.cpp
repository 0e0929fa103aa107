/*
 * Checks the rules that decide whether saved renderer state may be restored: textures and copy
 * producers, colour targets, displays with their last presentation, and depth values. The builders
 * make valid snapshots, and most cases then spoil one property, so a refusal can be put down to
 * it. A validator takes the snapshots and a device limit and returns false with a message; the
 * tests compare that message, with "ok" standing for acceptance. The 24-bit depth encoding is
 * compared with a script run through a pipe.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fast/pica/pica_state_snapshot_rules.h"

namespace {

using namespace Fast;
using Renderer3ds::PicaDisplayImageColorSnapshot;
using Renderer3ds::PicaPresentationStateSnapshot;
using Renderer3ds::PicaRenderTargetColorSnapshot;
using Renderer3ds::PicaTextureCacheEntrySnapshot;

constexpr std::uint32_t kMaxDim = 4096;

// Builds a square texture whose pixel list fits its levels exactly. The source extent is narrowed
// to 16 bits, while the image extent keeps the full size.
PicaTextureCacheEntrySnapshot Texture(std::uint32_t size = 4, std::uint8_t levels = 1) {
    PicaTextureCacheEntrySnapshot e;
    e.content_hash = 0x1234;
    e.physical_address = 0x18000000;
    e.source_width = static_cast<std::uint16_t>(size);
    e.source_height = static_cast<std::uint16_t>(size);
    e.image_width = size;
    e.image_height = size;
    e.mip_levels = levels;
    std::uint64_t bytes = 0;
    // Four bytes a texel, with each level half the one before but at least one texel wide: size 8
    // with 3 levels takes 4 * (64 + 16 + 4) = 336 bytes.
    for (std::uint8_t i = 0; i < levels; ++i) bytes += 4ull * std::max(1u, size >> i) * std::max(1u, size >> i);
    e.pixel_bytes.assign(bytes, 0x5A);
    return e;
}

// Valid as it stands: one level of 8 by 2 texels takes 64 bytes.
PicaTextureCacheEntrySnapshot Producer() {
    PicaTextureCacheEntrySnapshot e;
    e.has_copy_producer = true;
    e.copy_producer_completion_id = 7;
    e.copy_producer_source_width = 8;
    e.copy_producer_source_height = 2;
    e.copy_producer_spans.push_back({0x18000000, 0x18100000, 64});
    e.image_width = 8;
    e.image_height = 2;
    e.mip_levels = 1;
    e.pixel_bytes.assign(8 * 2 * 4, 0x11);
    return e;
}

std::string TextureRefusal(const std::vector<PicaTextureCacheEntrySnapshot>& entries) {
    // A refusal that writes no message comes back as "untouched" and so matches none of the
    // expected texts.
    std::string error = "untouched";
    return ValidatePicaTextureCacheSnapshots(entries, kMaxDim, &error) ? "ok" : error;
}

TEST(PicaTextureCacheSnapshotRules, RefusesEveryMalformedEntryWithItsMessage) {
    const std::string texture = "native PICA texture snapshot is incompatible";
    const std::string producer = "native PICA copy producer snapshot is incompatible";
    struct Case {
        const char* name;
        std::vector<PicaTextureCacheEntrySnapshot> entries;
        std::string expected;
    };
    std::vector<Case> cases;
    // Both kinds may share one list, and the three levels put the byte count of a mip chain to the
    // test.
    cases.push_back({"a texture and a producer", {Texture(8, 3), Producer()}, "ok"});
    cases.push_back({"nothing", {}, "ok"});
    {
        auto e = Texture();
        // Leaves 63 of 64 bytes. The producer case with one byte too many is refused as well, so
        // the count has to match and not merely suffice.
        e.pixel_bytes.pop_back();
        cases.push_back({"pixel list one short", {e}, texture});
    }
    {
        auto e = Texture();
        e.image_width = 0;
        cases.push_back({"zero extent", {e}, texture});
    }
    {
        auto e = Texture();
        e.image_width = kMaxDim + 1;
        cases.push_back({"extent past the device limit", {e}, texture});
    }
    {
        auto e = Texture();
        // In 32 bits this width times this height wraps to 1, and at four bytes a texel the image
        // would seem to need only 4 bytes.
        e.image_width = 0xFFFFFFFFu;
        e.image_height = 0xFFFFFFFFu;
        cases.push_back({"extent whose size overflows 32 bits", {e}, texture});
    }
    {
        auto e = Texture();
        e.mip_levels = 0;
        cases.push_back({"no levels", {e}, texture});
    }
    {
        auto e = Texture();
        e.image_format = 2;
        cases.push_back({"unknown image format", {e}, texture});
    }
    {
        // The builder supplies the 80 bytes two levels need, so the level count is what is
        // refused.
        auto e = Texture(4, 2);
        e.native_type = 2;
        e.image_format = 1;
        cases.push_back({"shadow texture with two levels", {e}, texture});
    }
    {
        auto e = Texture();
        // The same type and format pass with one level, which ties the refusal above to the second
        // level.
        e.native_type = 2;
        e.image_format = 1;
        cases.push_back({"shadow texture with one level", {e}, "ok"});
    }
    {
        auto e = Texture();
        // The byte count is still right; format 1 is refused because the native type is not 2.
        e.image_format = 1;
        cases.push_back({"shadow words on a plain texture", {e}, texture});
    }
    cases.push_back({"duplicate keys", {Texture(), Texture()}, texture});
    {
        auto other = Texture();
        // The bias belongs to the key, so two entries that are otherwise alike do not count as
        // duplicates.
        other.lod_bias_raw = -1;
        cases.push_back({"keys differing in the bias only", {Texture(), other}, "ok"});
    }
    {
        auto e = Producer();
        e.copy_producer_source_native_format = 5;
        cases.push_back({"source format 5", {e}, producer});
    }
    {
        auto e = Producer();
        e.copy_producer_spans.clear();
        cases.push_back({"producer without spans", {e}, producer});
    }
    {
        auto e = Producer();
        // A completion id of zero counts as having none.
        e.copy_producer_completion_id = 0;
        cases.push_back({"producer without completion", {e}, producer});
    }
    {
        auto e = Producer();
        e.mip_levels = 2;
        cases.push_back({"producer with two levels", {e}, producer});
    }
    {
        auto e = Producer();
        e.pixel_bytes.push_back(0);
        cases.push_back({"producer pixel list one long", {e}, producer});
    }
    // Many cases share a message, so the name is what tells them apart in a failure.
    for (const Case& c : cases) EXPECT_EQ(TextureRefusal(c.entries), c.expected) << c.name;
}

// An unsupported wrap in any entry refuses the whole list, whichever side carries it and however
// many good entries come first.
TEST(PicaTextureCacheSnapshotRules, UnsupportedWrapsRefuseTheWholeList) {
    struct Case {
        std::uint8_t wrap;
        const char* expected;
    };
    // 0, 2, 3, 6 and 7 are accepted. 1, 4 and 5 are refused with a message of their own, while 8
    // is the first value past the range and 255 the largest the field holds.
    const Case cases[] = {
        {0, "ok"},
        {2, "ok"},
        {3, "ok"},
        {6, "ok"},
        {7, "ok"},
        {1, "native PICA clamp-to-border requires border color state"},
        {4, "native PICA asymmetric wrap mode is unsupported"},
        {5, "native PICA asymmetric wrap mode is unsupported"},
        {8, "invalid native PICA texture wrap mode"},
        {255, "invalid native PICA texture wrap mode"},
    };
    for (const Case& c : cases) {
        for (const bool onT : {false, true}) {
            auto bad = Texture();
            // Gives this entry a key of its own. With the default hash it would duplicate the
            // first Texture() and could be refused for that instead.
            bad.content_hash = 99;
            (onT ? bad.native_wrap_t : bad.native_wrap_s) = c.wrap;
            EXPECT_EQ(TextureRefusal({Texture(), Producer(), bad}), c.expected) << int(c.wrap) << " t=" << onT;
        }
    }
}

// Permille 0 stands for the guest extent: the image is as large as the framebuffer and carries
// only colour, depth and stencil. Other values are a scale in thousandths and add five planes. The
// caller has to pass an extent that fits: 4 by 2 at 1500 is 6 by 3.
PicaRenderTargetColorSnapshot Target(std::uint16_t permille, std::uint32_t width = 4, std::uint32_t height = 2) {
    PicaRenderTargetColorSnapshot t;
    t.render_target_namespace = 1;
    t.color_physical_address = 0x18000000;
    t.depth_physical_address = 0x18100000;
    t.framebuffer_width = 4;
    t.framebuffer_height = 2;
    t.render_scale_permille = permille;
    t.image_width = width;
    t.image_height = height;
    t.sample_count = 1;
    const std::size_t n = std::size_t{width} * height;
    t.color_rgba8.assign(4 * n, 1);
    t.depth_float32_le.assign(n, 0.5f);
    t.stencil_u8.assign(n, 3);
    if (permille != 0) {
        t.normal_guide_rgba8.assign(4 * n, 2);
        t.material_guide_rgba8.assign(4 * n, 2);
        t.ambient_guide_rgba8.assign(4 * n, 2);
        t.shadow_r32_uint_le.assign(4 * n, 2);
        // Four 16-bit floats take 8 bytes a texel, where the other guides take 4.
        t.rigid_motion_guide_rgba16_float_le.assign(8 * n, 2);
    }
    return t;
}

TEST(PicaColorSnapshotRules, RefusesMalformedSnapshotsForTheirMode) {
    const std::string bad = "native PICA color snapshot is incompatible";
    struct Case {
        const char* name;
        std::vector<PicaRenderTargetColorSnapshot> targets;
        std::uint16_t expected_permille;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"guest extent", {Target(0)}, 0, "ok"});
    cases.push_back({"native extent", {Target(1500, 6, 3)}, 1500, "ok"});
    {
        auto t = Target(0);
        // The stencil may be missing as a whole, but a partial one is refused, as the case with
        // one byte less shows.
        t.stencil_u8.clear();
        cases.push_back({"no stencil", {t}, 0, "ok"});
    }
    {
        auto t = Target(0);
        t.color_rgba8.pop_back();
        cases.push_back({"colour one short", {t}, 0, bad});
    }
    {
        auto t = Target(0);
        t.depth_float32_le.pop_back();
        cases.push_back({"depth one short", {t}, 0, bad});
    }
    {
        auto t = Target(0);
        t.stencil_u8.pop_back();
        cases.push_back({"stencil one short", {t}, 0, bad});
    }
    {
        auto t = Target(0);
        // 32 bytes is the right size for 8 texels, so it is the plane's presence at guest extent
        // that is refused.
        t.shadow_r32_uint_le.assign(32, 0);
        cases.push_back({"guest extent with shadow", {t}, 0, bad});
    }
    {
        // The planes fit 8 by 4; what is wrong is that the framebuffer is 4 by 2.
        auto t = Target(0, 8, 4);
        cases.push_back({"guest extent not the framebuffer's", {t}, 0, bad});
    }
    {
        auto t = Target(1500, 6, 3);
        // 18 texels need 144 bytes at 8 each, and this leaves 72.
        t.rigid_motion_guide_rgba16_float_le.resize(4 * 18);
        cases.push_back({"motion guide at 4 bytes a texel", {t}, 1500, bad});
    }
    {
        auto t = Target(0);
        t.color_physical_address = 0;
        cases.push_back({"no colour address", {t}, 0, bad});
    }
    {
        auto t = Target(0);
        t.sample_count = 4;
        cases.push_back({"multisampled", {t}, 0, bad});
    }
    {
        auto t = Target(1000, kMaxDim + 1, 1);
        // The builder sizes the planes for 4097 texels, so their byte counts agree with the
        // extent.
        cases.push_back({"extent past the device limit", {t}, 1000, bad});
    }
    {
        // Without texels the planes are empty and their sizes agree, so the extent itself has to
        // be checked.
        auto t = Target(1000, 0, 0);
        cases.push_back({"zero extent", {t}, 1000, bad});
    }
    cases.push_back({"duplicate keys", {Target(0), Target(0)}, 0, bad});
    // The first target matches the expected 1500 and the second does not; the message names the
    // odd scale first, then the expected one.
    cases.push_back({"a second scale", {Target(1500, 6, 3), Target(2000, 8, 4)}, 1500,
                     "native PICA color snapshots were saved at different render scales (2000 and 1500/1000)"});
    for (const Case& c : cases) {
        std::string error;
        const bool ok = ValidatePicaColorTargetSnapshots(c.targets, c.expected_permille, kMaxDim, &error);
        EXPECT_EQ(ok ? "ok" : error, c.expected) << c.name;
    }
}

// The restore runs at the settings' scale unless native snapshots were saved at another one; the
// expected permille then follows whatever scale the renderer ends up at.
TEST(PicaColorSnapshotRules, ChoosesTheRestoreScale) {
    const std::vector<PicaRenderTargetColorSnapshot> none;
    const std::vector<PicaRenderTargetColorSnapshot> guest{Target(0)};
    const std::vector<PicaRenderTargetColorSnapshot> at1500{Target(1500, 6, 3)};
    // An empty list is not at guest extent, although no entry in it speaks against that.
    EXPECT_FALSE(PicaColorSnapshotsAtGuestExtent(none));
    EXPECT_TRUE(PicaColorSnapshotsAtGuestExtent(guest));
    EXPECT_FALSE(PicaColorSnapshotsAtGuestExtent(at1500));
    // With nothing to restore, the last argument is the answer.
    EXPECT_EQ(PicaColorRestoreWantedScale(none, 1.5f, 2.0f), 2.0f);
    // Guest-extent snapshots carry no scale of their own, so the second argument decides.
    EXPECT_EQ(PicaColorRestoreWantedScale(guest, 1.5f, 2.0f), 1.5f);
    // The saved 1500 overrides both arguments.
    EXPECT_EQ(PicaColorRestoreWantedScale(at1500, 1.0f, 1.0f), 1.5f);
    EXPECT_EQ(PicaColorRestoreWantedScale(at1500, 1.5f, 1.0f), 1.5f);
    // These are the bits of the float nearest to one third. A thousand times that rounds to 333,
    // the saved permille, so both count as the same scale.
    const float third = std::bit_cast<float>(std::uint32_t{0x3EAAAAABu});
    const std::vector<PicaRenderTargetColorSnapshot> at333{Target(333, 1, 1)};
    EXPECT_EQ(PicaColorRestoreWantedScale(at333, third, 1.0f), third);  // the settings' exact value, not 0.333
    // Guest extent gives 0 even at scale 2.0, the same 0 that Target() takes for this mode.
    EXPECT_EQ(PicaColorRestoreExpectedPermille(true, 2.0f), 0);
    EXPECT_EQ(PicaColorRestoreExpectedPermille(false, 1.5f), 1500);
    EXPECT_EQ(PicaColorRestoreExpectedPermille(false, third), 333);
}

// An initialized display carries 4 * 2 * 4 = 32 bytes, an uninitialized one carries none.
PicaDisplayImageColorSnapshot Display(std::uint32_t address, bool initialized) {
    PicaDisplayImageColorSnapshot d;
    d.render_target_namespace = 1;
    d.output_physical_address = address;
    d.image_width = 4;
    d.image_height = 2;
    d.initialized = initialized;
    if (initialized) d.color_rgba8.assign(32, 9);
    return d;
}

// Both builders use namespace 1, so the output address decides which display this names.
Renderer3ds::PicaDisplayTransferView Last(std::uint32_t output) {
    Renderer3ds::PicaDisplayTransferView v;
    v.completion_id = 3;
    v.target_namespace = 1;
    v.input_physical_address = 0x18000000;
    v.output_physical_address = output;
    v.input_width = 4;
    v.input_height = 2;
    v.output_width = 4;
    v.output_height = 2;
    return v;
}

TEST(PicaPresentationSnapshotRules, RefusesMalformedDisplaysAndLastPresentations) {
    const std::string display = "native PICA display image snapshot is incompatible";
    const std::string last = "native PICA last presentation snapshot is incompatible";
    struct Case {
        const char* name;
        PicaPresentationStateSnapshot state;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "ok"});
    // The second display has no contents, which is allowed because the last presentation names the
    // first.
    cases.push_back({"two displays and a last presentation",
                     {false, {Display(0x1F000000, true), Display(0x1F100000, false)}, Last(0x1F000000)},
                     "ok"});
    {
        auto d = Display(0x1F000000, true);
        d.color_rgba8.pop_back();
        cases.push_back({"pixels one short", {false, {d}, {}}, display});
    }
    {
        auto d = Display(0x1F000000, false);
        // The size fits the extent, but an uninitialized display may not carry pixels at all.
        d.color_rgba8.assign(32, 0);
        cases.push_back({"pixels of an uninitialized display", {false, {d}, {}}, display});
    }
    cases.push_back({"zero address", {false, {Display(0, false)}, {}}, display});
    {
        // An uninitialized display has no pixel list, so only the extent is at issue.
        auto d = Display(0x1F000000, false);
        d.image_height = kMaxDim + 1;
        cases.push_back({"extent past the device limit", {false, {d}, {}}, display});
    }
    cases.push_back(
        {"duplicate displays", {false, {Display(0x1F000000, false), Display(0x1F000000, false)}, {}}, display});
    // The address matches a display, but one without contents that could have been presented.
    cases.push_back({"last presentation of an uninitialized display",
                     {false, {Display(0x1F000000, false)}, Last(0x1F000000)}, last});
    // The display itself is valid; the presentation names an address that is not in the list.
    cases.push_back({"last presentation of no display", {false, {Display(0x1F000000, true)}, Last(0x1F100000)}, last});
    {
        auto v = Last(0x1F000000);
        v.output_height = 0;
        cases.push_back({"last presentation without an extent", {false, {Display(0x1F000000, true)}, v}, last});
    }
    {
        auto v = Last(0x1F000000);
        // The cast puts a number into the enum that has no name there, so the validator has to
        // check the range.
        v.presentation_mode = static_cast<Renderer3ds::PicaPresentationMode>(2);
        cases.push_back({"unknown presentation mode", {false, {Display(0x1F000000, true)}, v}, last});
    }
    for (const Case& c : cases) {
        std::string error;
        const bool ok = ValidatePicaPresentationSnapshot(c.state, kMaxDim, &error);
        EXPECT_EQ(ok ? "ok" : error, c.expected) << c.name;
    }
}

TEST(NativePicaDepthRestoreValue, AcceptsOnlyTheUnitRange) {
    const float inf = std::numeric_limits<float>::infinity();
    // Negative zero compares equal to zero and passes, while the smallest negative denormal below
    // is refused: the limit lies exactly at zero.
    EXPECT_TRUE(NativePicaDepthRestoreValueValid(-0.0f));
    EXPECT_TRUE(NativePicaDepthRestoreValueValid(0.0f));
    EXPECT_TRUE(NativePicaDepthRestoreValueValid(std::numeric_limits<float>::denorm_min()));
    EXPECT_TRUE(NativePicaDepthRestoreValueValid(1.0f));
    // 1.0000001f becomes the next float above 1. NaN fails both range comparisons, so the check
    // has to demand that they hold, not that their opposites fail.
    for (const float bad : {1.0000001f, -0.5f, std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                            -std::numeric_limits<float>::denorm_min()}) {
        EXPECT_FALSE(NativePicaDepthRestoreValueValid(bad)) << bad;
    }
}

// Words and their decoded values against python3's rendition of the single-precision rules.
TEST(NativePicaD24Depth, MatchesTheReference) {
    // The words include both zeros, 1 and the float just below it, the smallest denormal, and
    // 2^-24 and 2^-25, which lie near one step and half a step of the 24-bit range, where rounding
    // decides.
    const std::uint32_t patterns[] = {0x00000000, 0x80000000, 0x3F000000, 0x3F800000, 0x3EAAAAAB, 0x3F7FFFFF,
                                      0x33800000, 0x33000000, 0x3DCCCCCD, 0x3F400001, 0x00000001, 0x3E99999A};
    // TAVRO_PYTHON3 must expand to a string literal, because it is joined with the literal after
    // it.
    std::string command = TAVRO_PYTHON3 " " + std::string(TAVRO_DEPTH_WORD_REFERENCE);
    for (const std::uint32_t bits : patterns) {
        char argument[16];
        // A space, eight hex digits and the closing zero take 10 of the 16 characters.
        std::snprintf(argument, sizeof argument, " %08x", bits);
        command += argument;
    }
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // The script must print one pair per argument, in the order of the arguments: the word in
    // decimal, then the bits of the decoded value in hex.
    for (const std::uint32_t bits : patterns) {
        unsigned long word = 0;
        unsigned decoded = 0;
        ASSERT_EQ(std::fscanf(pipe, "%lu %x", &word, &decoded), 2);
        const std::uint32_t encoded = EncodeNativePicaD24Depth(std::bit_cast<float>(bits));
        EXPECT_EQ(encoded, word) << std::hex << bits;
        // Comparing bits also tells apart values that compare equal as floats, such as 0 and -0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodeNativePicaD24Depth(encoded)), decoded) << std::hex << bits;
    }
    // pclose returns the exit status, so a script that prints its pairs and then fails is still
    // noticed.
    EXPECT_EQ(pclose(pipe), 0);
    // Out-of-range values clamp, and only the low 24 bits of a word carry depth.
    EXPECT_EQ(EncodeNativePicaD24Depth(2.0f), 16777215u);
    EXPECT_EQ(EncodeNativePicaD24Depth(-1.0f), 0u);
    // The set bits lie above bit 23 and are ignored. In the next word the low 24 bits are set too,
    // which gives 1.
    EXPECT_EQ(DecodeNativePicaD24Depth(0xFF000000u), 0.0f);
    EXPECT_EQ(DecodeNativePicaD24Depth(0xFFFFFFFFu), 1.0f);
}

}  // namespace
