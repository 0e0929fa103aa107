/*
 * Resolves native UI textures through the A32 provider against a small fake guest memory and
 * checks the RGBA pixels, the error texts and the counters that come back. The fixture keeps guest
 * blocks in a map and writes texture objects into them field by field, so a test changes what the
 * provider sees by rewriting a block between two Resolve calls. The fixture tests go from refusals
 * through plain and generated textures to the stages that can replace pixels: a custom source, an
 * override pack and a font transform. The last three tests need no fixture and cover the
 * descriptor tables, the level size arithmetic and a built-in glyph atlas.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;
using tavro::ui::UiTextureIdentity;
using tavro::ui::UiTexturePixels;
using Bytes = std::vector<std::uint8_t>;
using Stats = TavroNativeA32UiTextureProviderStats;

// Base of the 0x1000-byte block that holds the texture objects. Tests place theirs at offsets
// 0x100 to 0x500; an object's last field is the word at +76, so each needs 80 bytes inside the
// block.
constexpr std::uint32_t kObjects = 0x08000000;
constexpr std::uint32_t kSurfaceGuest = 0x14000000;
// A second address for the bytes at kSurfaceGuest. The view maps by offset, so physical 0x20000100
// is guest 0x14000100.
constexpr std::uint32_t kSurfacePhysical = 0x20000000;
constexpr std::uint32_t kUnmappedGuest = 0x30000000;  // readable, but in no PICA region

// The two halfwords a texture object stores at +48 and +50. Only the pair selects a PICA format:
// 0x6752 occurs in three entries of the table below and 0x1401 in five.
struct CtxbWords {
    std::uint16_t format;
    std::uint16_t type;
};
// The index is the PICA format number, so the order must not change. The descriptor test further
// down relies on the same positions: 0x6754 with 0x8363 comes out as format 3 and 0x6752 with
// 0x8033 as format 4.
constexpr std::array<CtxbWords, 14> kWords{{{0x6752, 0x1401}, {0x6754, 0x1401}, {0x6752, 0x8034}, {0x6754, 0x8363},
                                           {0x6752, 0x8033}, {0x6758, 0x1401}, {0, 0}, {0x6757, 0x1401},
                                           {0x6756, 0x1401}, {0x6758, 0x6760}, {0x6757, 0x6761}, {0x6756, 0x6761},
                                           {0x675A, 0}, {0x675B, 0}}};

// Stores the low `width` bytes of the value, least significant first: Put(out, 0, 0x1234, 2)
// writes 0x34 and then 0x12. It does not grow the buffer, so the caller must have sized it to at
// least at + width.
void Put(Bytes& out, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Guest memory of a few blocks, with the surface block also reachable as PICA physical memory.
class ProviderTest : public ::testing::Test {
public:
    // Guest memory by block base. The view's callback looks blocks up here on each read, so a
    // block that is added, resized or refilled later is seen without rebuilding the view. This
    // member must stay declared before the view that uses it.
    std::map<std::uint32_t, Bytes> blocks{{kObjects, Bytes(0x1000)}, {kUnmappedGuest, Bytes(0x1000)}};
    // One PICA region of 16 MiB ties the physical base to the guest base. The second argument
    // reads guest memory and captures this, so it stays tied to the fixture object it was made in.
    TavroPicaPhysicalMemoryView view{{{kSurfacePhysical, kSurfaceGuest, 0x01000000}},
                                     [this](std::uint32_t guest, std::uint64_t size) {
                                         for (const auto& [base, bytes] : blocks) {
                                             // The base test has to come first, because guest -
                                             // base is unsigned and would wrap for a lower
                                             // address. The sum is 64 bits wide through `size`, so
                                             // a read that starts near the end of a block cannot
                                             // wrap back into range.
                                             if (guest >= base && guest - base + size <= bytes.size()) {
                                                 return std::span<const std::uint8_t>(bytes).subspan(guest - base, size);
                                             }
                                         }
                                         // An empty span stands for unreadable memory. The
                                         // "metadata outside" case below gets its refusal this
                                         // way, since 0x7FFFFF00 lies in no block.
                                         return std::span<const std::uint8_t>();
                                     },
                                     {}, {}};

    // Writes a texture object at `source` and, when `surfaceBytes` is given, its surface block.
    void Object(std::uint32_t source, std::uint16_t width, std::uint16_t height, CtxbWords words,
                std::uint32_t surface, std::uint32_t payloadSize = 0) {
        // The fields are written one by one and the rest of the object keeps its former bytes.
        // Calling this again for the same source is therefore enough to change an object between
        // two resolves.
        Bytes& objects = blocks[kObjects];
        const std::size_t at = source - kObjects;
        // Payload size in bytes. The generated-text tests set it to match width, height and
        // format, or break it on purpose; atlas objects leave it 0 and still resolve.
        Put(objects, at + 36, payloadSize, 4);
        Put(objects, at + 44, width, 2);
        Put(objects, at + 46, height, 2);
        Put(objects, at + 48, words.format, 2);
        Put(objects, at + 50, words.type, 2);
        // The surface word must equal the surface address in the identity passed to Resolve. A
        // difference is refused as a stale identity, so tests that move a surface change both.
        Put(objects, at + 76, surface, 4);
    }
    Bytes& Surface(std::size_t size, std::uint8_t fill) {
        Bytes& surface = blocks[kSurfaceGuest];
        // Replaces the whole block, creating it if it is missing. A resize can move the storage,
        // so spans taken from the old contents must not be used afterwards.
        surface.assign(size, fill);
        return surface;
    }

    static TavroNativeUiTextureDescriptor HudAtlas() {
        std::string error;
        const auto descriptor = ResolveTavroNativeUiTextureDescriptor("tavro/native/pause_shared/hud_atlas", &error);
        EXPECT_TRUE(descriptor) << error;
        // On a failed lookup the test is marked failed and an empty descriptor is returned.
        // Callers that go on to read encodings.at(0) then get an exception instead of an
        // out-of-range access.
        return descriptor.value_or(TavroNativeUiTextureDescriptor{});
    }
    // A good pause-shared HUD atlas object at kObjects + 0x100 over the physical surface.
    UiTextureIdentity GoodHudAtlas() {
        const TavroNativeUiTextureDescriptor hud = HudAtlas();
        const TavroNativeUiTextureEncoding encoding = hud.encodings.at(0);
        // Uses the first encoding of the semantic, so the object agrees with the descriptor in
        // size and format whatever the table lists first. Surface then supplies exactly the base
        // level bytes of that encoding.
        Object(kObjects + 0x100, hud.width, hud.height, kWords[encoding.format], kSurfacePhysical);
        Surface(encoding.baseLevelBytes, 0x5A);
        return {kObjects + 0x100, kSurfacePhysical, "tavro/native/pause_shared/hud_atlas"};
    }
};

TEST_F(ProviderTest, EachRefusalNamesItsReasonAndCountsWhereItBelongs) {
    const TavroNativeUiTextureDescriptor hud = HudAtlas();
    const TavroNativeUiTextureEncoding encoding = hud.encodings.at(0);
    // A format different from the atlas's first encoding, used with the correct size, so that the
    // "other encoding" case can fail on the encoding alone.
    const std::uint8_t otherFormat = encoding.format == 0 ? 1 : 0;
    struct Case {
        const char* name;
        UiTextureIdentity identity;
        std::function<void(ProviderTest&)> setUp;
        const char* message;
        // Pointer to the one Stats member the refusal should raise. Refusals with null here, such
        // as an unknown name or a surface outside mapped memory, must raise neither
        // source_failures nor rejections.
        std::uint64_t Stats::*counter;  // null: none
    };
    const std::uint32_t o = kObjects + 0x200;
    const char* hudName = "tavro/native/pause_shared/hud_atlas";
    // Each case breaks one condition and keeps the others valid, so that its message can come from
    // one check only. For example 1024 x 2048 in format 11 takes half a byte per texel, 1048576
    // bytes, which is the payload size given; only the dimensions are at fault. In the same way 16
    // x 12 has its correct 96 bytes, while the mismatch case gives 2047 for the 2048 bytes of 512
    // x 8.
    const std::vector<Case> cases{
        {"unknown name", {o, 1, "tavro/native/localized/nothing"}, nullptr,
         "Tavro UI semantic is not a native localized texture", nullptr},
        {"no source", {0, 1, hudName}, nullptr, "Tavro UI texture has no native CTXB source object",
         &Stats::source_failures},
        {"metadata outside", {0x7FFFFF00, 1, hudName}, nullptr,
         "Tavro UI CTXB source metadata is outside guest memory", &Stats::source_failures},
        {"generated too large", {o, kSurfacePhysical, "tavro/native/generated_text"},
         [&](ProviderTest& t) { t.Object(o, 1024, 2048, kWords[11], kSurfacePhysical, 1024 * 1024); },
         "invalid native generated-text texture descriptor", &Stats::rejections},
        {"generated not a power of two", {o, kSurfacePhysical, "tavro/native/generated_text"},
         [&](ProviderTest& t) { t.Object(o, 16, 12, kWords[11], kSurfacePhysical, 96); },
         "invalid native generated-text texture descriptor", &Stats::rejections},
        {"generated unsupported format", {o, kSurfacePhysical, "tavro/native/generated_text"},
         [&](ProviderTest& t) { t.Object(o, 16, 16, {0x1234, 0}, kSurfacePhysical, 128); },
         "invalid native generated-text texture descriptor", &Stats::rejections},
        {"generated size mismatch", {o, kSurfacePhysical, "tavro/native/generated_text"},
         [&](ProviderTest& t) { t.Object(o, 512, 8, kWords[11], kSurfacePhysical, 2047); },
         "native generated-text texture size mismatch", &Stats::rejections},
        {"dimensions", {o, kSurfacePhysical, hudName},
         [&](ProviderTest& t) { t.Object(o, hud.width, hud.height / 2, kWords[encoding.format], kSurfacePhysical); },
         "Tavro UI CTXB dimensions do not match its semantic", &Stats::rejections},
        {"unsupported format", {o, kSurfacePhysical, hudName},
         [&](ProviderTest& t) { t.Object(o, hud.width, hud.height, {0x6752, 0x9999}, kSurfacePhysical); },
         "Tavro UI CTXB runtime PICA format is unsupported", &Stats::rejections},
        {"other encoding", {o, kSurfacePhysical, hudName},
         [&](ProviderTest& t) { t.Object(o, hud.width, hud.height, kWords[otherFormat], kSurfacePhysical); },
         "Tavro UI CTXB runtime encoding does not match its semantic", &Stats::rejections},
        {"stale surface", {o, kSurfacePhysical + 0x100, hudName},
         [&](ProviderTest& t) { t.Object(o, hud.width, hud.height, kWords[encoding.format], kSurfacePhysical); },
         "Tavro UI CTXB source/surface identity is stale", &Stats::rejections},
        {"surface outside", {o, kUnmappedGuest, hudName},
         [&](ProviderTest& t) { t.Object(o, hud.width, hud.height, kWords[encoding.format], kUnmappedGuest); },
         "Tavro UI texture surface is outside mapped PICA memory", nullptr},
    };
    for (const Case& c : cases) {
        // The surface is refilled for each case, but the object at `o` keeps what the previous
        // case wrote unless setUp rewrites it. The cases without setUp come first and are refused
        // before an object matters.
        Surface(encoding.baseLevelBytes, 1);
        if (c.setUp) c.setUp(*this);
        // A new provider per case starts the counters at zero, so the comparisons below are for a
        // single Resolve.
        TavroNativeA32UiTextureProvider provider(view, nullptr);
        UiTexturePixels pixels;
        // A non-zero width shows that a refusal also resets the output. Without it the check for 0
        // below would pass on an untouched object.
        pixels.width = 3;
        std::string error;
        EXPECT_FALSE(provider.Resolve(c.identity, pixels, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(pixels.width, 0) << c.name;
        EXPECT_TRUE(pixels.rgba.empty()) << c.name;
        Stats expected;
        expected.resolves = 1;
        const Stats& got = provider.Stats();
        expected.metadata_reads = got.metadata_reads;
        // Raises the expected counter through the member pointer; the other one stays 0, which
        // catches a refusal counted in the wrong place.
        if (c.counter != nullptr) expected.*(c.counter) = 1;
        EXPECT_EQ(got.source_failures, expected.source_failures) << c.name;
        EXPECT_EQ(got.rejections, expected.rejections) << c.name;
        // Refusals happen before surface bytes are read or decoded, so the sum of these three
        // counters must stay 0 even in the case whose surface lies outside the mapped regions.
        EXPECT_EQ(got.physical_reads + got.translated_guest_reads + got.decode_failures, 0u) << c.name;
    }
}

TEST_F(ProviderTest, ASurfaceKnownOnlyByItsGuestAddressCountsATranslatedRead) {
    UiTextureIdentity identity = GoodHudAtlas();
    TavroNativeA32UiTextureProvider provider(view, nullptr);
    UiTexturePixels pixels;
    std::string error;
    ASSERT_TRUE(provider.Resolve(identity, pixels, &error)) << error;
    EXPECT_EQ(provider.Stats().physical_reads, 1u);
    EXPECT_EQ(provider.Stats().translated_guest_reads, 0u);
    EXPECT_EQ(provider.Stats().metadata_reads, 1u);

    const TavroNativeUiTextureDescriptor hud = HudAtlas();
    // The object and the identity switch to the guest address together, because the provider
    // compares them before it reads the surface. The bytes behind both addresses are the same
    // block.
    Object(identity.sourceGuestAddress, hud.width, hud.height, kWords[hud.encodings[0].format], kSurfaceGuest);
    identity.surfaceGuestAddress = kSurfaceGuest;
    ASSERT_TRUE(provider.Resolve(identity, pixels, &error)) << error;
    EXPECT_EQ(provider.Stats().physical_reads, 1u);
    EXPECT_EQ(provider.Stats().translated_guest_reads, 1u);
    // bytes_read adds up the surface bytes of both resolves and leaves out the metadata, so it is
    // exactly twice the base level.
    EXPECT_EQ(provider.Stats().bytes_read, 2 * hud.encodings[0].baseLevelBytes);
    ASSERT_EQ(pixels.width, hud.width);
    Bytes expected;
    ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(hud.encodings[0].format, hud.width, hud.height,
                                                        blocks[kSurfaceGuest], expected, nullptr));
    EXPECT_EQ(pixels.rgba, expected);
}

TEST_F(ProviderTest, GeneratedTextIsCheckedByItsOwnLimitsAndWhitened) {
    const std::uint32_t o = kObjects + 0x300;
    // Both formats carry coverage and differ in density: 512 x 8 is 4096 texels, which is 2048
    // bytes in format 11 and 4096 bytes in format 8.
    for (const std::uint8_t format : {std::uint8_t{11}, std::uint8_t{8}}) {
        const std::uint64_t size = TavroNativePicaBaseLevelBytes(format, 512, 8);
        Object(o, 512, 8, kWords[format], kSurfacePhysical, static_cast<std::uint32_t>(size));
        Bytes& surface = Surface(size, 0);
        // A pattern that changes from byte to byte: 0, 37, 74 and so on modulo 256. 37 is odd, so
        // all 256 byte values occur before it repeats.
        for (std::size_t i = 0; i < surface.size(); ++i) surface[i] = static_cast<std::uint8_t>(i * 37);
        TavroNativeA32UiTextureProvider provider(view, nullptr);
        UiTexturePixels pixels;
        std::string error;
        ASSERT_TRUE(provider.Resolve({o, kSurfacePhysical, "tavro/native/generated_text"}, pixels, &error)) << error;
        EXPECT_EQ(size, format == 11 ? 2048u : 4096u);
        Bytes decoded;
        ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(format, 512, 8, surface, decoded, nullptr));
        ASSERT_EQ(pixels.rgba.size(), decoded.size());
        bool coverageVaries = false;
        // Generated text keeps the decoded alpha and has red, green and blue forced to 255,
        // whatever colour the decoder gave.
        for (std::size_t i = 0; i < decoded.size(); i += 4) {
            ASSERT_EQ(pixels.rgba[i], 255);
            ASSERT_EQ(pixels.rgba[i + 1], 255);
            ASSERT_EQ(pixels.rgba[i + 2], 255);
            ASSERT_EQ(pixels.rgba[i + 3], decoded[i + 3]);
            coverageVaries |= decoded[i + 3] != decoded[3];
        }
        // Guards the alpha comparison above. If the decoded alpha were the same everywhere, a
        // provider that wrote one constant could pass it.
        EXPECT_TRUE(coverageVaries);
    }
}

TEST_F(ProviderTest, ATouchHudMayBeAsLargeAs4096) {
    const std::uint32_t o = kObjects + 0x400;
    // Format 11 needs half a byte per texel, so this is 8388608 bytes, and the decoded image
    // checked below is eight times as large.
    const std::uint32_t size = 4096 * 4096 / 2;
    Object(o, 4096, 4096, kWords[11], kSurfacePhysical, size);
    blocks.erase(kSurfaceGuest);
    // The region is made exactly as long as the surface, so this read ends on the region's last
    // byte. The callback looks up blocks at read time, so it is fine that the surface block is
    // created only after the view.
    view = TavroPicaPhysicalMemoryView({{kSurfacePhysical, kSurfaceGuest, size}},
                                       [this](std::uint32_t guest, std::uint64_t length) {
                                           for (const auto& [base, bytes] : blocks) {
                                               if (guest >= base && guest - base + length <= bytes.size()) {
                                                   return std::span<const std::uint8_t>(bytes).subspan(guest - base,
                                                                                                       length);
                                               }
                                           }
                                           return std::span<const std::uint8_t>();
                                       },
                                       {}, {});
    Surface(size, 0xFF);
    TavroNativeA32UiTextureProvider provider(view, nullptr);
    UiTexturePixels pixels;
    std::string error;
    ASSERT_TRUE(provider.Resolve({o, kSurfacePhysical, "tavro/native/sondrel_touch_hud"}, pixels, &error)) << error;
    EXPECT_EQ(pixels.width, 4096);
    EXPECT_EQ(pixels.height, 4096);
    EXPECT_EQ(pixels.rgba.size(), 4096u * 4096u * 4u);
    // The same object as generated text is above its limit.
    EXPECT_FALSE(provider.Resolve({o, kSurfacePhysical, "tavro/native/generated_text"}, pixels, &error));
    EXPECT_EQ(error, "invalid native generated-text texture descriptor");
}

TEST_F(ProviderTest, TheCustomSourceMayReplaceOrHoldTheNativePixels) {
    const UiTextureIdentity identity = GoodHudAtlas();
    const TavroNativeUiTextureDescriptor hud = HudAtlas();
    TavroNativeA32UiTextureProvider provider(view, nullptr);
    UiTexturePixels native;
    // Taken before a custom source is installed, as the reference for the cases where the native
    // pixels must survive. The error pointer may be null.
    ASSERT_TRUE(provider.Resolve(identity, native, nullptr));

    TavroNativeUiCustomTexture answer;
    TavroNativeUiCustomTextureRequest seen;
    std::uint64_t generation = 4;
    // Both callbacks capture by reference, so assigning to `answer` changes the next reply without
    // installing the source again. The source receives the pixels already decoded, which is why a
    // rejected reply can fall back to them.
    provider.SetCustomTextureSource({[&](const TavroNativeUiCustomTextureRequest& request) {
                                         seen = request;
                                         EXPECT_EQ(request.decodedPixels.size(), native.rgba.size());
                                         return answer;
                                     },
                                     [&] { return generation; }});
    // With a source installed, Revision reports the source's own generation number.
    EXPECT_EQ(provider.Revision(), 4u);
    const auto ready = [](std::uint32_t w, std::uint32_t h, std::size_t bytes) {
        TavroNativeUiCustomTexture texture;
        texture.state = TavroNativeUiCustomTexture::State::Ready;
        texture.width = w;
        texture.height = h;
        texture.pixels = std::make_shared<const Bytes>(bytes, 9);
        return texture;
    };
    struct Case {
        const char* name;
        TavroNativeUiCustomTexture answer;
        bool replaced;
    };
    // A reply replaces the pixels only if it is Ready, has bytes, has sides from 1 to 16384 and
    // holds exactly width x height x 4 bytes. The bad sizes come with a matching byte count, such
    // as 16385 x 4 for the first width over the limit, so the dimension check alone must refuse
    // them; 2 x 2 with 15 bytes tests the count against 16.
    const std::vector<Case> cases{
        {"none", {}, false},
        {"zero wide", ready(0, 4, 0), false},
        {"above 16384", ready(16385, 1, 16385 * 4), false},
        {"wrong byte count", ready(2, 2, 15), false},
        {"ready without bytes", [] {
             TavroNativeUiCustomTexture t;
             t.state = TavroNativeUiCustomTexture::State::Ready;
             t.width = t.height = 1;
             return t;
         }(), false},
        {"16384 wide", ready(16384, 1, 16384 * 4), true},
        {"two by two", ready(2, 2, 16), true},
    };
    std::uint64_t replacements = 0;
    for (const Case& c : cases) {
        answer = c.answer;
        UiTexturePixels pixels;
        ASSERT_TRUE(provider.Resolve(identity, pixels, nullptr)) << c.name;
        // An unusable reply must not be reported as pending. The resolve still succeeds, with the
        // native pixels as its result.
        EXPECT_FALSE(pixels.pending) << c.name;
        EXPECT_EQ(seen.nativeWidth, hud.width) << c.name;
        EXPECT_EQ(seen.format, hud.encodings[0].format) << c.name;
        EXPECT_EQ(seen.nativeBytes.size(), hud.encodings[0].baseLevelBytes) << c.name;
        if (c.replaced) {
            EXPECT_EQ(pixels.width, c.answer.width) << c.name;
            EXPECT_EQ(pixels.rgba, *c.answer.pixels) << c.name;
            ++replacements;
        } else {
            EXPECT_EQ(pixels.width, native.width) << c.name;
            EXPECT_EQ(pixels.rgba, native.rgba) << c.name;
        }
        // Compared with the running total, so a refused reply that was counted shows up at its own
        // case.
        EXPECT_EQ(provider.Stats().custom_replacements, replacements) << c.name;
    }
    answer = {};
    answer.state = TavroNativeUiCustomTexture::State::Pending;
    UiTexturePixels pixels;
    ASSERT_TRUE(provider.Resolve(identity, pixels, nullptr));
    // Pending still delivers the native image, with a flag that sets it apart from a final answer.
    EXPECT_TRUE(pixels.pending);
    EXPECT_EQ(pixels.rgba, native.rgba);
    EXPECT_EQ(provider.Stats().custom_pending, 1u);
}

TEST_F(ProviderTest, ProfileTexturesAndOverridesComeFromThePack) {
    const UiTextureIdentity identity = GoodHudAtlas();
    // A copy, because the surface block is overwritten below while the override is keyed by the
    // hash of these original bytes.
    const Bytes native = blocks[kSurfaceGuest];
    Bytes replacement(native.size(), 0x11);
    const auto le = [](Bytes& out, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    Bytes pack = {'T', 'V', 'T', 'U'};
    // Three little-endian words follow the four tag bytes. The 1 and the last 2 equal the number
    // of records appended below: one override, then two profile textures.
    le(pack, 2, 4);
    le(pack, 1, 4);
    le(pack, 2, 4);
    // An override record is the hash of the bytes to replace, the hash of the replacement, its
    // length and its bytes. Keeping both hashes lets the provider recognise a surface that already
    // holds the replacement.
    le(pack, TopScreenFnv1a64(native), 8);
    le(pack, TopScreenFnv1a64(replacement), 8);
    le(pack, replacement.size(), 4);
    pack.insert(pack.end(), replacement.begin(), replacement.end());
    // A profile record has 24 bytes of fixed fields, 4 + 2 + 2 + 1 + 3 + 4 + 8, followed by the
    // name and the payload. The hash covers the payload alone.
    const auto profile = [&](const std::string& name, std::uint16_t w, std::uint16_t h, std::uint8_t format,
                             const Bytes& payload) {
        le(pack, name.size(), 4);
        le(pack, w, 2);
        le(pack, h, 2);
        le(pack, format, 1);
        le(pack, 0, 3);
        le(pack, payload.size(), 4);
        le(pack, TopScreenFnv1a64(payload), 8);
        pack.insert(pack.end(), name.begin(), name.end());
        pack.insert(pack.end(), payload.begin(), payload.end());
    };
    profile("tavro/topscreen/3.0/ui_atlas", 8, 8, 0, Bytes(8 * 8 * 4, 0x77));
    // Declares 8 x 8 in format 0, which needs 256 bytes, but carries 10 with a correct hash. The
    // pack still loads; the failure appears only when this texture is resolved.
    profile("tavro/topscreen/broken", 8, 8, 0, Bytes(10, 0));
    TopScreenTextureOverridePack loaded;
    std::string error;
    ASSERT_TRUE(loaded.LoadBytes(pack, &error)) << error;

    TavroNativeA32UiTextureProvider provider(view, &loaded);
    UiTexturePixels pixels;
    // Profile textures are found by name, so both guest addresses can be 0.
    ASSERT_TRUE(provider.Resolve({0, 0, "tavro/topscreen/3.0/ui_atlas"}, pixels, &error)) << error;
    EXPECT_EQ(pixels.width, 8);
    EXPECT_EQ(pixels.rgba, Bytes(8 * 8 * 4, 0x77));
    EXPECT_EQ(provider.Stats().profile_texture_hits, 1u);
    EXPECT_FALSE(provider.Resolve({0, 0, "tavro/topscreen/broken"}, pixels, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(pixels.rgba.empty());
    EXPECT_EQ(provider.Stats().profile_texture_failures, 1u);

    ASSERT_TRUE(provider.Resolve(identity, pixels, &error)) << error;
    EXPECT_EQ(provider.Stats().override_checks, 1u);
    EXPECT_EQ(provider.Stats().overrides_applied, 1u);
    Bytes expected;
    const TavroNativeUiTextureDescriptor hud = HudAtlas();
    // The expected image is decoded from the replacement while guest memory still holds the
    // original bytes, so equality shows that the override changed what was decoded.
    ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(hud.encodings[0].format, hud.width, hud.height, replacement,
                                                        expected, nullptr));
    EXPECT_EQ(pixels.rgba, expected);
    // The three surface contents reach three different counters: the original is replaced, the
    // replacement is recognised as already applied, and unrelated bytes count as no match. All
    // three resolves succeed.
    blocks[kSurfaceGuest] = replacement;
    ASSERT_TRUE(provider.Resolve(identity, pixels, &error));
    EXPECT_EQ(provider.Stats().overrides_already_applied, 1u);
    blocks[kSurfaceGuest].assign(replacement.size(), 0x22);
    ASSERT_TRUE(provider.Resolve(identity, pixels, &error));
    EXPECT_EQ(provider.Stats().override_no_matches, 1u);
}

TEST_F(ProviderTest, TheTextureTransformRewritesGeneratedText) {
    const std::uint32_t o = kObjects + 0x500;
    Object(o, 8, 8, kWords[8], kSurfacePhysical, 64);
    Surface(64, 0x10);
    TavroNativeA32UiTextureProvider provider(view, nullptr);
    TavroPicaTextureState seen;
    // The transform sees the native 64 bytes and answers with a larger image, 16 x 8 at one byte
    // per texel, so 128 bytes. The format stays 8 and the provider decodes the new bytes with it.
    provider.fontTextureResolver = [&](const TavroPicaTextureState& state, TavroPicaResourceSnapshot& snapshot) {
        seen = state;
        EXPECT_EQ(snapshot.bytes.size(), 64u);
        snapshot.replacement_width = 16;
        snapshot.replacement_height = 8;
        snapshot.shared_bytes = std::make_shared<const Bytes>(128, 0xC0);
    };
    UiTexturePixels pixels;
    std::string error;
    ASSERT_TRUE(provider.Resolve({o, kSurfacePhysical, "tavro/native/generated_text"}, pixels, &error)) << error;
    EXPECT_TRUE(seen.enabled);
    EXPECT_EQ(seen.physical_address, kSurfacePhysical);
    EXPECT_EQ(seen.format, 8);
    EXPECT_EQ(pixels.width, 16);
    ASSERT_EQ(pixels.rgba.size(), 16u * 8u * 4u);
    // The alpha comes from the replacement bytes and the colour is white, so whitening also
    // applies to transformed text.
    EXPECT_EQ(pixels.rgba[3], 0xC0);
    EXPECT_EQ(pixels.rgba[0], 255);
}

TEST(UiTextureDescriptors, LanguagesMustAgreeOnTheSizeOfEachFormat) {
    using tavro::ui::TavroUiLanguage;
    using tavro::ui::UiLocalizedMenuTextureDescriptor;
    using tavro::ui::UiLocalizedMenuTextureKind;
    using tavro::ui::UiLocalizedMenuTextureResource;
    const std::array<UiLocalizedMenuTextureDescriptor, 2> table{{
        {UiLocalizedMenuTextureKind::CommonBackground00, 0, tavro::ui::UiPauseSharedTextureSlot{0}, "shared", "",
         "", "", 64, 32, {}},
        {UiLocalizedMenuTextureKind::FileSelectParts00, 3, tavro::ui::UiPauseSharedTextureSlot::None, "parts", "", "",
         "", 128, 64, {}},
    }};
    struct Row {
        std::uint16_t glFormat, glType;
        std::uint64_t payload;
        std::uint8_t verified;
        bool path = true;
    };
    // One row per language, indexed by the enum's value. They start with no verified payload,
    // which is what the "no verified payload" check below relies on.
    std::array<Row, 10> rows{};
    // The texture kind is ignored, so changing a row affects both table entries.
    const auto lookup = [&](TavroUiLanguage language, UiLocalizedMenuTextureKind) {
        const Row& row = rows[static_cast<std::size_t>(language)];
        UiLocalizedMenuTextureResource resource;
        resource.romfsPath = row.path ? "x.ctxb" : "";
        resource.glFormat = row.glFormat;
        resource.glType = row.glType;
        resource.payloadSize = row.payload;
        resource.verified = row.verified;
        return resource;
    };
    const auto resolve = [&](std::string_view semantic, std::string* error) {
        return ResolveTavroNativeUiTextureDescriptorIn(semantic, table, lookup, error);
    };
    std::string error;
    EXPECT_FALSE(resolve("tavro/native/shared", &error));
    EXPECT_EQ(error, "Tavro UI semantic is not a native localized texture");
    // A texture that is not pause-shared is not found under the pause-shared prefix.
    EXPECT_FALSE(resolve("tavro/native/pause_shared/parts", &error));
    EXPECT_EQ(error, "Tavro UI semantic is not a native localized texture");
    EXPECT_FALSE(resolve("tavro/native/localized/shared", &error));
    EXPECT_EQ(error, "Tavro localized CTXB has no verified payload");

    // RGBA4 in most languages, RGB565 in one; an unverified Dutch row of other size and a row without
    // a path are skipped.
    for (std::size_t i = 0; i < 9; ++i) rows[i] = {0x6752, 0x8033, 4096, 1};
    rows[4] = {0x6754, 0x8363, 4096, 1};
    rows[6].path = false;
    // Payload 1 would clash with the 4096 of the other rows in this format, so the lookup succeeds
    // only if the row without a path is really skipped.
    rows[6].payload = 1;
    rows[9] = {0x6752, 0x8033, 999, 0};
    auto descriptor = resolve("tavro/native/pause_shared/shared", &error);
    ASSERT_TRUE(descriptor) << error;
    // A successful lookup clears the text left by the failure before it.
    EXPECT_EQ(error, "");
    EXPECT_EQ(descriptor->pauseSharedSlot, 0);
    EXPECT_EQ(descriptor->width, 64);
    // Sorted by format number, not by language: the rows of format 4 come first in the table, yet
    // format 3 is listed first. Equal encodings from several languages are merged.
    EXPECT_EQ(descriptor->encodings,
              (std::vector<TavroNativeUiTextureEncoding>{{3, 4096}, {4, 4096}}));
    ASSERT_NE(descriptor->FindEncoding(4), nullptr);
    EXPECT_EQ(descriptor->FindEncoding(0), nullptr);

    // One byte of difference within a format is enough to refuse the texture. Two languages may
    // differ in format, but not in size for the same format.
    rows[2].payload = 4095;
    EXPECT_FALSE(resolve("tavro/native/localized/shared", &error));
    EXPECT_EQ(error, "Tavro CTXB payload size diverges for one PICA format");
    rows[2] = {0x6752, 0x1234, 4096, 1};
    EXPECT_FALSE(resolve("tavro/native/localized/shared", &error));
    EXPECT_EQ(error, "Tavro pause-shared CTXB format is not supported");

    descriptor = resolve("tavro/native/localized/file_select_active", &error);
    ASSERT_FALSE(descriptor);  // the same rows answer for every kind here
    rows[2] = {0x6752, 0x8033, 4096, 1};
    descriptor = resolve("tavro/native/localized/file_select_active", &error);
    ASSERT_TRUE(descriptor) << error;
    // The name file_select_active selects the FileSelectParts00 entry although its stem here is
    // "parts". The 4096-byte rows are accepted for 128 x 64 as well, so payloads are compared
    // between languages and not with the dimensions.
    EXPECT_EQ(descriptor->width, 128);
    // The entry's slot is None, which comes out as 16.
    EXPECT_EQ(descriptor->pauseSharedSlot, 16);
}

TEST(UiTextureDescriptors, TheTitlesTablesGiveOneEncodingPerFormat) {
    std::string error;
    const auto aux = ResolveTavroNativeUiTextureDescriptor("tavro/native/pause_shared/item_page_aux", &error);
    ASSERT_TRUE(aux) << error;
    EXPECT_EQ(aux->encodings.size(), 2u);
    EXPECT_LT(aux->encodings[0].format, aux->encodings[1].format);
    EXPECT_TRUE(ResolveTavroNativeUiTextureDescriptor("tavro/native/localized/file_select_active", &error)) << error;
    EXPECT_FALSE(ResolveTavroNativeUiTextureDescriptor("tavro/native/pause_shared/file_select_parts00", &error));
    EXPECT_EQ(TavroNativePicaBaseLevelBytes(14, 8, 8), 0u);
    EXPECT_EQ(TavroNativePicaBaseLevelBytes(12, 8, 8), 32u);
    // 65535 x 65535 x 3 is 12884508675, more than 32 bits can hold, so the product has to be
    // computed in 64 bits. Format 14 above is not a known format and gives 0.
    EXPECT_EQ(TavroNativePicaBaseLevelBytes(1, 65535, 65535), 65535ull * 65535ull * 3ull);
}

TEST(UiTextureGlyphAtlas, EqualsTheFontRenderedByPython) {
    tavro_test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "glyphs.rgba";
    const std::string command = std::string(TAVRO_PYTHON3) + " " +
                                (tavro_test::FixturesDir() / "ui" / "camera_option_glyphs.py").string() + " " +
                                file.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them this line would
    // declare a function. The size check after it is 128 x 256 x 4.
    const Bytes expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), 131072u);

    // A view without regions whose reads all come back empty. The atlas must resolve without
    // touching guest memory, which the zero metadata_reads at the end confirms.
    TavroPicaPhysicalMemoryView view({}, [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); },
                                     {}, {});
    TavroNativeA32UiTextureProvider provider(view, nullptr);
    UiTexturePixels pixels;
    ASSERT_TRUE(provider.Resolve({0, 0, "tavro/topscreen/camera_option_glyphs"}, pixels, nullptr));
    EXPECT_EQ(pixels.width, 128);
    EXPECT_EQ(pixels.height, 256);
    EXPECT_TRUE(pixels.rgba == expected);
    // The bar's cell starts at (96, 112); its first row has column 98 set.
    const auto texel = [&](int x, int y) { return pixels.rgba[(y * 128 + x) * 4]; };
    EXPECT_EQ(texel(98, 112), 255);
    EXPECT_EQ(texel(97, 112), 0);
    // Unset texels are opaque black and not transparent: at (97, 112) red is 0 while alpha is 255.
    EXPECT_EQ(pixels.rgba[(112 * 128 + 97) * 4 + 3], 255);
    EXPECT_EQ(provider.Stats().resolves, 1u);
    EXPECT_EQ(provider.Stats().metadata_reads, 0u);
}

}  // namespace
