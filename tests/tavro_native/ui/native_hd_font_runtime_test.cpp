/*
 * Drives NativeHdFontRuntime as a running guest would: registers and stack arguments are staged, a
 * glyph blit or font lookup is observed, and a texture snapshot is resolved to see whether it
 * becomes a higher-resolution texture. Observing a blit only records a placement for its surface;
 * Resolve then checks the surface bytes, rebuilds the HD texture when needed and puts it into the
 * snapshot. Lookup is a separate path that may write the chosen style over a font in guest memory.
 * Blits have to come before Resolve, and the counters accumulate, so later expectations in a test
 * build on earlier steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/native_hd_font_runtime.h"

namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeHdFontRuntime;
using TavroNativeGame::TavroPicaPhysicalMemoryView;
using TavroNativeGame::TavroPicaResourceSnapshot;
using TavroNativeGame::TavroPicaTextureState;
using Bytes = std::vector<std::uint8_t>;

// The addresses below lie in one guest region of 1 MiB that starts here, spaced apart so that text
// object, fonts, stack and surfaces each have their own room.
constexpr std::uint32_t kGuest = 0x08000000;
// Where the PICA view shows the same megabyte: kSurface at 0x08010000 is seen at 0x18010000.
constexpr std::uint32_t kPhysical = 0x18000000;
constexpr std::uint32_t kText = kGuest;
constexpr std::uint32_t kFontRef = kGuest + 0x100;
constexpr std::uint32_t kLookup = kGuest + 0x200;
constexpr std::uint32_t kFontBase = kGuest + 0x1000;
constexpr std::uint32_t kLoadedFont = kGuest + 0x4000;
constexpr std::uint32_t kStack = kGuest + 0x8000;
constexpr std::uint32_t kSurface = kGuest + 0x10000;
constexpr std::uint32_t kCopy = kGuest + 0x20000;

std::string Fixture(const std::string& name) { return std::string(TAVRO_HD_FONT_DIR) + "/" + name; }

// A missing fixture fails the test here and still returns an empty vector, so the caller carries
// on.
Bytes ReadFontRuntimeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Parsing throws on a missing or malformed file, so a bad fixture cannot pass as an empty object.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream file(path);
    return nlohmann::json::parse(file);
}

TEST(NativeHdFontFnv1a64, StandardAndHdBases) {
    const auto hash = [](const std::string& text, std::uint64_t basis) {
        return TavroNativeGame::NativeHdFontFnv1a64(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), basis);
    };
    constexpr std::uint64_t kStandard = 0xCBF29CE484222325ull;
    // With no bytes to fold in, the hash is the basis itself.
    EXPECT_EQ(hash("", kStandard), 0xcbf29ce484222325ull);
    EXPECT_EQ(hash("a", kStandard), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hash("foobar", kStandard), 0x85944171f73967e8ull);
    // Kept in a named object because items() refers into it for the whole loop.
    const nlohmann::json hashes = ReadJson(Fixture("hashes.json"));
    for (const auto& [text, value] : hashes["hd"].items()) {
        EXPECT_EQ(hash(text, TavroNativeGame::kNativeHdFontHashBasis), value.get<std::uint64_t>()) << text;
    }
}

// The glyph-blit routine's registers and stack arguments, the fixture's by default.
struct Args {
    std::uint32_t surface = kSurface;
    std::uint32_t width = 256;
    std::uint32_t height = 32;
    std::uint32_t glyphWidth = 16;
    std::uint32_t glyphHeight = 16;
    std::uint32_t text = kText;
    // Blit writes the stack arguments only when this is kStack; with another value the memory is
    // left as it is.
    std::uint32_t sp = kStack;
    std::uint32_t fontBase = kFontBase;
};

// Guest memory with the title's text object, its font file and a 256 x 32 text surface, the surface
// reachable through the PICA view at kPhysical + (guest - kGuest).
struct HdFontRuntime : ::testing::Test {
    // Runs before each test, after the member initialisers have read the fixture files. The text
    // object points at the font reference from +16, and the reference points at the font file from
    // +4; a blit is traced to its font through this chain.
    void SetUp() override {
        Map("guest", kGuest, 0x100000);
        ASSERT_TRUE(runtime.Load(Fixture("packs/both.zip"), nullptr, "bold"));
        Put32(kText + 16, kFontRef);
        Put32(kFontRef + 4, kFontBase);
        // These bytes have to match a native image of the pack exactly, or blits from this font
        // are not recorded.
        Put(kFontBase, bold);
        Put(kSurface, surface);
        for (const auto& blit : fixture["blits"]) {
            blits.push_back({blit["x"].get<std::uint32_t>(), blit["y"].get<std::uint32_t>(),
                             blit["glyph_offset"].get<std::uint32_t>()});
        }
    }

    void Map(const std::string& name, std::uint32_t base, std::uint64_t size) {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = true;
        std::string error;
        ASSERT_TRUE(memory.MapRegion(config, &error)) << error;
    }
    // ASSERT needs a function that returns void, which the writers are. Get returns the bytes and
    // so uses EXPECT.
    void Put(std::uint32_t address, const Bytes& bytes) { ASSERT_TRUE(memory.WriteBytes(address, bytes)); }
    void Put32(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(memory.Write32(address, value)); }
    Bytes Get(std::uint32_t address, std::size_t size) {
        Bytes out(size);
        EXPECT_TRUE(memory.ReadBytes(address, out));
        return out;
    }

    // Stages one call of the routine: r0 to r3 carry the text object, surface, width and height,
    // and the stack holds the glyph's address, its cell size and the target position. For glyph
    // offset 40 and the default font base, the first stack word is 0x08001000 + 40 = 0x08001028.
    void Blit(std::uint32_t x, std::uint32_t y, std::uint32_t glyphOffset, const Args& args = {}) {
        const std::uint32_t words[5] = {args.fontBase + glyphOffset, args.glyphWidth, args.glyphHeight, x, y};
        // A test that passes another stack pointer wants the address itself judged; storing the
        // words there would make Put fail the test.
        if (args.sp == kStack) {
            Put(kStack, Bytes(reinterpret_cast<const std::uint8_t*>(words),
                              reinterpret_cast<const std::uint8_t*>(words) + sizeof words));
        }
        tavro::recomp::a32::GuestState state;
        state.r[0] = args.text;
        state.r[1] = args.surface;
        state.r[2] = args.width;
        state.r[3] = args.height;
        state.r[13] = args.sp;
        runtime.ObserveBlit(state, memory);
    }
    void BlitAll() {
        for (const auto& [x, y, offset] : blits) Blit(x, y, offset);
    }
    // Only r0 is staged. The address of the loaded font is read from the word at r0 + 4.
    void Lookup(std::uint32_t r0 = kLookup) {
        tavro::recomp::a32::GuestState state;
        state.r[0] = r0;
        runtime.ObserveLookup(state, memory);
    }

    // Builds the texture state and the native snapshot, then lets the runtime replace the
    // contents. The default length is 256 * 32 texels at half a byte each, 4096 bytes. The other
    // parameters let a test offer a texture that does not match the recorded surface.
    TavroPicaResourceSnapshot Resolve(std::uint32_t outputHeight = 720, std::uint32_t guest = kSurface,
                                      std::uint8_t format = 11, std::uint8_t maxMip = 0, std::size_t length = 4096) {
        runtime.outputHeight = outputHeight;
        TavroPicaTextureState state;
        state.enabled = true;
        state.width = 256;
        state.height = 32;
        state.format = format;
        state.max_mip_level = maxMip;
        // The state carries a physical address, so the runtime needs the view to get back to the
        // guest surface.
        state.physical_address = kPhysical + (guest - kGuest);
        TavroPicaResourceSnapshot snapshot;
        snapshot.kind = TavroNativeGame::TavroPicaResourceKind::Texture;
        snapshot.bytes = Get(guest, length);
        runtime.Resolve(view, state, snapshot);
        return snapshot;
    }
    // A replacement arrives as a shared buffer while the snapshot's own bytes are emptied; an
    // untouched snapshot has no shared buffer.
    static bool Replaced(const TavroPicaResourceSnapshot& snapshot) { return snapshot.shared_bytes != nullptr; }
    // Null when nothing is recorded for the address. The pointer leads into the runtime's map,
    // which a later blit may clear, so tests ask for it again after each step.
    const NativeHdFontRuntime::Surface* Surface(std::uint32_t address = kSurface) const {
        const auto found = runtime.Surfaces().find(address);
        return found == runtime.Surfaces().end() ? nullptr : &found->second;
    }

    struct Blitted {
        std::uint32_t x, y, offset;
    };
    NativeA32Memory memory;
    // Members are initialised in declaration order, so memory has to stay above the view built on
    // it.
    TavroPicaPhysicalMemoryView view{memory, {{kPhysical, kGuest, 0x100000}}};
    NativeHdFontRuntime runtime;
    const nlohmann::json fixture = ReadJson(Fixture("runtime/runtime.json"));
    const Bytes bold = ReadFontRuntimeFile(Fixture("qbf/bold16.qbf"));
    const Bytes regular = ReadFontRuntimeFile(Fixture("qbf/native16.qbf"));
    const Bytes surface = ReadFontRuntimeFile(Fixture("runtime/surface.bin"));
    std::vector<Blitted> blits;
};

TEST_F(HdFontRuntime, ReplacesRecordedGlyphsWithTheHdCoverage) {
    BlitAll();
    EXPECT_EQ(runtime.Stats().native_blits, 4u);
    ASSERT_NE(Surface(), nullptr);
    EXPECT_EQ(Surface()->placements.size(), 4u);

    // At a height of 479 the snapshot passes through untouched and no HD texture is built: the
    // counters below show one rebuild and one replacement after both calls.
    const TavroPicaResourceSnapshot native = Resolve(479);
    EXPECT_FALSE(Replaced(native));
    EXPECT_EQ(native.bytes, surface);
    EXPECT_EQ(native.replacement_width, 0);

    const TavroPicaResourceSnapshot hd = Resolve(480);
    ASSERT_TRUE(Replaced(hd));
    EXPECT_TRUE(hd.bytes.empty());
    // Scale 2 turns 256 x 32 into 512 x 64. At half a byte per texel, those 32768 texels take
    // 16384 bytes.
    EXPECT_EQ(hd.replacement_width, 512);
    EXPECT_EQ(hd.replacement_height, 64);
    ASSERT_EQ(hd.Bytes().size(), 16384u);
    EXPECT_EQ(*hd.shared_bytes, ReadFontRuntimeFile(Fixture("runtime/hd.bin")));
    EXPECT_EQ(hd.content_hash, fixture["hd_hash"].get<std::uint64_t>());
    EXPECT_EQ(hd.content_identity, fixture["hd_hash"].get<std::uint64_t>());
    // The decoder of the renderer reads it as python3's reference upscale.
    std::vector<std::uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(Tavro::Renderer::DecodePicaTextureRgba8(11, 512, 64, hd.Bytes(), rgba, &error)) << error;
    EXPECT_EQ(rgba, ReadFontRuntimeFile(Fixture("runtime/hd_rgba.bin")));
    EXPECT_EQ(runtime.Stats().atlas_rebuilds, 1u);
    EXPECT_EQ(runtime.Stats().texture_replacements, 1u);

    // Unchanged bytes reuse the shared HD texture.
    const TavroPicaResourceSnapshot again = Resolve();
    EXPECT_EQ(again.shared_bytes, hd.shared_bytes);
    EXPECT_EQ(runtime.Stats().atlas_rebuilds, 1u);
    EXPECT_EQ(runtime.Stats().texture_replacements, 2u);
}

TEST_F(HdFontRuntime, ResolveLeavesOtherTexturesAlone) {
    BlitAll();
    struct Case {
        const char* what;
        std::uint8_t format;
        std::uint8_t maxMip;
        std::size_t length;
        std::uint32_t guest;
    };
    // Each row departs from a replaceable texture in one respect: the format, an extra mip level,
    // a length one byte short of 4096, or an address with other contents.
    for (const Case& c : {Case{"L4", 12, 0, 4096, kSurface}, Case{"mipmapped", 11, 1, 4096, kSurface},
                          Case{"short", 11, 0, 4095, kSurface}, Case{"elsewhere", 11, 0, 4096, kCopy}}) {
        const TavroPicaResourceSnapshot snapshot = Resolve(720, c.guest, c.format, c.maxMip, c.length);
        EXPECT_FALSE(Replaced(snapshot)) << c.what;
        EXPECT_EQ(snapshot.bytes.size(), c.length) << c.what;
    }
    EXPECT_EQ(runtime.Stats().texture_replacements, 0u);
    // A texture elsewhere whose bytes equal the surface's current bytes is that surface.
    Put(kCopy, surface);
    EXPECT_TRUE(Replaced(Resolve(720, kCopy)));
}

TEST_F(HdFontRuntime, TheSameBlitTwiceMarksTheSurfaceDirtyOnce) {
    Blit(0, 0, blits[0].offset);
    // A new placement makes the HD texture out of date. Resolve rebuilds it and clears the flag.
    EXPECT_TRUE(Surface()->dirty);
    Resolve();
    EXPECT_FALSE(Surface()->dirty);
    Blit(0, 0, blits[0].offset);
    EXPECT_FALSE(Surface()->dirty);
    EXPECT_EQ(Surface()->placements.size(), 1u);
    // Both blits count as accepted, although the second left the placement list unchanged.
    EXPECT_EQ(runtime.Stats().native_blits, 2u);
    Resolve();
    EXPECT_EQ(runtime.Stats().atlas_rebuilds, 1u);
    // Another glyph at the same place replaces the placement.
    Blit(0, 0, blits[1].offset);
    EXPECT_TRUE(Surface()->dirty);
    ASSERT_EQ(Surface()->placements.size(), 1u);
    EXPECT_EQ(Surface()->placements[0].glyphOffset, blits[1].offset);
}

TEST_F(HdFontRuntime, BlitsOutsideTheRulesRecordNothing) {
    // Memory at address 0 makes wrapped sums readable: 0xFFFFFFF0 + 16 gives 0 in 32 bits, so a
    // runtime that let the sum wrap would find a valid font pointer there instead of failing the
    // read.
    Map("low", 0, 0x1000);
    Put32(0, kFontRef);  // where a wrapped text-object sum would land
    Put32(4, kFontRef);
    Put32(kGuest + 0x300, kGuest + 0x310);  // a second text object's font, whose file's end wraps
    Put32(kGuest + 0x314, 0xFFFFFF00);
    struct Case {
        const char* what;
        std::uint32_t x, y, offset;
        Args args;
    };
    const std::uint32_t glyph = blits[0].offset;
    // Each row spoils the blit that is accepted after the loop. The whole 16 x 16 glyph has to
    // fit: 248 + 16 = 264 exceeds 256, and 24 + 16 = 40 exceeds 32. A stack pointer of 0xFFFFFFF8
    // leaves room for two of the five words. The last row's text object starts 20 bytes early so
    // that its second pointer, at +20, is the word at kGuest + 0x300; its font base leaves 256
    // bytes below the top of the address space.
    const Case cases[] = {
        {"1032 wide", 0, 0, glyph, {.width = 1032}},
        {"width not a multiple of 8", 0, 0, glyph, {.width = 252}},
        {"no height", 0, 0, glyph, {.height = 0}},
        {"x outside", 256, 0, glyph, {}},
        {"glyph past the right edge", 248, 0, glyph, {}},
        {"glyph past the bottom", 0, 24, glyph, {}},
        {"cell of no font", 0, 0, glyph, {.glyphWidth = 8, .glyphHeight = 8}},
        {"not a glyph start", 0, 0, glyph + 1, {}},
        {"inside the table", 0, 0, 16, {}},
        {"text object sum wraps", 0, 0, glyph, {.text = 0xFFFFFFF0}},
        {"stack sum wraps", 0, 0, glyph, {.sp = 0xFFFFFFF8}},
        {"font file end wraps", 0, 0, glyph, {.text = kGuest + 0x300 - 20, .fontBase = 0xFFFFFF00}},
    };
    for (const Case& c : cases) {
        Blit(c.x, c.y, c.offset, c.args);
        EXPECT_EQ(runtime.Stats().native_blits, 0u) << c.what;
        EXPECT_TRUE(runtime.Surfaces().empty()) << c.what;
    }
    // A font file that is not the pack's native file.
    Put(kFontBase + 100, Bytes{0xAB});
    Blit(0, 0, glyph);
    EXPECT_TRUE(runtime.Surfaces().empty());
    // With the bytes restored the same blit is accepted, which shows that the refusals came from
    // the spoilt inputs.
    Put(kFontBase, bold);
    Blit(0, 0, glyph);
    EXPECT_EQ(runtime.Stats().native_blits, 1u);
    // The second font pointer of the text object serves when the first is empty.
    Put32(kText + 16, 0);
    Put32(kText + 20, kFontRef);
    Blit(16, 0, blits[1].offset);
    EXPECT_EQ(runtime.Stats().native_blits, 2u);
}

TEST_F(HdFontRuntime, AFontFileChangedBehindTheComparisonIsComparedAgain) {
    Blit(0, 0, blits[0].offset);
    ASSERT_EQ(runtime.Stats().native_blits, 1u);
    // An ordinary write moves the range's generation.
    ASSERT_TRUE(memory.Write8(kFontBase + 60, 0x5A));
    // The earlier comparison no longer holds for the new generation, so the file is read again,
    // found different at byte 60 and the blit refused.
    Blit(16, 0, blits[1].offset);
    EXPECT_EQ(runtime.Stats().native_blits, 1u);
    Put(kFontBase, bold);
    Blit(16, 0, blits[1].offset);
    EXPECT_EQ(runtime.Stats().native_blits, 2u);
    // Through a write pointer the memory can no longer tell; the bytes are compared every time.
    std::uint8_t* pointer = memory.GetWritePointer(kFontBase, bold.size());
    ASSERT_NE(pointer, nullptr);
    Blit(40, 16, blits[2].offset);
    EXPECT_EQ(runtime.Stats().native_blits, 3u);
    // Flipping the byte twice restores it. Neither change passes through the memory object, so a
    // result remembered by generation would be wrong both times.
    pointer[70] ^= 0xFF;
    Blit(200, 8, blits[3].offset);
    EXPECT_EQ(runtime.Stats().native_blits, 3u);
    pointer[70] ^= 0xFF;
    Blit(200, 8, blits[3].offset);
    EXPECT_EQ(runtime.Stats().native_blits, 4u);
}

TEST_F(HdFontRuntime, AnOverwrittenGlyphIsDroppedWhileTheOthersStay) {
    BlitAll();
    const TavroPicaResourceSnapshot first = Resolve();
    ASSERT_TRUE(Replaced(first));
    // A copy by value, to show later that the rebuild did not write into the buffer the first
    // snapshot shares.
    const Bytes firstBytes = *first.shared_bytes;

    // No blit reports this write. Resolve has to find from the surface bytes which recorded glyphs
    // are still there.
    Put(kSurface, ReadFontRuntimeFile(Fixture("runtime/surface_overwritten.bin")));
    const TavroPicaResourceSnapshot second = Resolve();
    ASSERT_TRUE(Replaced(second));
    EXPECT_EQ(*second.shared_bytes, ReadFontRuntimeFile(Fixture("runtime/hd_overwritten.bin")));
    EXPECT_EQ(second.content_hash, fixture["hd_overwritten_hash"].get<std::uint64_t>());
    EXPECT_EQ(runtime.Stats().atlas_rebuilds, 2u);
    // The earlier snapshot still holds the earlier HD bytes.
    EXPECT_EQ(*first.shared_bytes, firstBytes);
    EXPECT_NE(first.shared_bytes, second.shared_bytes);

    // With no glyph left the surface stays native.
    Put(kSurface, Bytes(4096, 0));
    EXPECT_FALSE(Replaced(Resolve()));
    // The surface gives up its old HD texture too, so it cannot be handed out for blank contents.
    EXPECT_EQ(Surface()->hdBytes, nullptr);
}

TEST_F(HdFontRuntime, SurfacesAndPlacementsAreBounded) {
    // These addresses are not mapped: recording a placement needs the registers, the stack and the
    // font, but not the surface's memory. Steps of 0x1000 give 128 distinct surfaces.
    for (std::uint32_t i = 0; i < 128; ++i) Blit(0, 0, blits[0].offset, {.surface = 0x20000000 + i * 0x1000});
    EXPECT_EQ(runtime.Surfaces().size(), 128u);
    Blit(16, 0, blits[1].offset, {.surface = 0x20000000 + 5 * 0x1000});  // a known surface
    EXPECT_EQ(runtime.Surfaces().size(), 128u);
    // Surface number 129 empties the whole table before it is added, so one remains; the runtime
    // does not pick a single old entry to evict.
    Blit(0, 0, blits[0].offset, {.surface = 0x30000000});
    EXPECT_EQ(runtime.Surfaces().size(), 1u);
    EXPECT_NE(Surface(0x30000000), nullptr);

    // Tiling 1024 x 1024 with 16 x 16 glyphs gives 64 * 64 = 4096 placements, exactly the limit.
    const Args large{.surface = 0x40000000, .width = 1024, .height = 1024};
    for (std::uint32_t y = 0; y < 1024; y += 16) {
        for (std::uint32_t x = 0; x < 1024; x += 16) Blit(x, y, blits[0].offset, large);
    }
    ASSERT_EQ(Surface(0x40000000)->placements.size(), 4096u);
    // A placement already in the list adds no entry, so the full list survives.
    Blit(0, 0, blits[0].offset, large);
    EXPECT_EQ(Surface(0x40000000)->placements.size(), 4096u);
    // x = 1 is a new position. As entry 4097 it clears the list and becomes its only member.
    Blit(1, 0, blits[0].offset, large);
    ASSERT_EQ(Surface(0x40000000)->placements.size(), 1u);
    EXPECT_EQ(Surface(0x40000000)->placements[0].x, 1u);

    // A new size starts the surface afresh.
    Blit(0, 0, blits[0].offset, {.surface = 0x40000000, .width = 512, .height = 64});
    EXPECT_EQ(Surface(0x40000000)->width, 512u);
    EXPECT_EQ(Surface(0x40000000)->placements.size(), 1u);

    // Reset forgets the recorded surfaces but keeps the loaded fonts and the running counters.
    runtime.Reset();
    EXPECT_TRUE(runtime.Surfaces().empty());
    EXPECT_EQ(runtime.Fonts().size(), 2u);
    EXPECT_GT(runtime.Stats().native_blits, 4096u);
}

TEST_F(HdFontRuntime, LookupSwapsTheLoadedFontForTheChosenStyle) {
    // This loaded font is a separate copy from the one at kFontBase that blits refer to.
    Put32(kLookup + 4, kLoadedFont);
    Put(kLoadedFont, regular);
    Lookup();
    EXPECT_EQ(Get(kLoadedFont, bold.size()), bold);
    EXPECT_EQ(runtime.Stats().style_selections, 1u);
    // The font already has the chosen style, so this call counts no selection.
    Lookup();
    EXPECT_EQ(runtime.Stats().style_selections, 1u);

    // Loading again changes the style but keeps the statistics, so the count goes on from 1 to 2.
    ASSERT_TRUE(runtime.Load(Fixture("packs/both.zip"), nullptr, "regular"));
    Lookup();
    EXPECT_EQ(Get(kLoadedFont, regular.size()), regular);
    EXPECT_EQ(runtime.Stats().style_selections, 2u);

    // Bytes that are no native image stay.
    Bytes other = regular;
    // One changed bit far behind the header is enough to spoil the match, so the comparison has to
    // cover glyph data as well.
    other[200] ^= 1;
    Put(kLoadedFont, other);
    Lookup();
    EXPECT_EQ(Get(kLoadedFont, other.size()), other);
    // An argument whose sum would wrap is unreadable, even with memory where it lands.
    Map("low", 0, 0x1000);
    Put32(0, kLoadedFont);
    Put(kLoadedFont, bold);
    // 0xFFFFFFFC + 4 wraps to 0, where a pointer to a bold font waits. The selected style is
    // regular, so following that pointer would show as changed bytes and a third selection.
    Lookup(0xFFFFFFFC);
    EXPECT_EQ(Get(kLoadedFont, bold.size()), bold);
    EXPECT_EQ(runtime.Stats().style_selections, 2u);
}

TEST_F(HdFontRuntime, ABoldOnlyPackNeverWritesGuestMemoryButStillReplacesText) {
    ASSERT_TRUE(runtime.Load(Fixture("packs/bold_only.zip"), nullptr, "regular"));
    Put32(kLookup + 4, kLoadedFont);
    Put(kLoadedFont, regular);
    // The generation moves with writes through the memory object, so an equal value after Lookup
    // shows that not even identical bytes were written.
    const std::uint64_t generation = memory.WriteGeneration();
    Lookup();
    EXPECT_EQ(memory.WriteGeneration(), generation);
    EXPECT_EQ(runtime.Stats().style_selections, 0u);
    // Blits use the bold file at kFontBase, which this pack knows as well, so the HD bytes equal
    // those of the pack with both styles.
    BlitAll();
    const TavroPicaResourceSnapshot hd = Resolve();
    ASSERT_TRUE(Replaced(hd));
    EXPECT_EQ(*hd.shared_bytes, ReadFontRuntimeFile(Fixture("runtime/hd.bin")));
}

}  // namespace
