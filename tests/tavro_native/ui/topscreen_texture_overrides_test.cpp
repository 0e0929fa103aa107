/*
 * Checks how TVTU texture packs are loaded from files or bytes and how their entries are applied
 * to textures. Small byte writers build packs in memory, some damaged by one edit, and feed them
 * to LoadBytes; one test instead loads files that a Python script has written. An entry is matched
 * by the hash of the texture it replaces, a profile texture is looked up by name. A failed load
 * must keep the earlier contents, so the damage test loads a good pack before each bad one. The
 * allocation test passes its findings through two globals that a malloc hook reads and writes, and
 * it skips itself in builds without the address sanitizer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_texture_overrides.h"
#include "tavro_test/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reports every allocation here; its headers do not declare the call.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

using TavroNativeGame::TopScreenFnv1a64;
using TavroNativeGame::TopScreenTextureOverridePack;
using Bytes = std::vector<std::uint8_t>;
using Result = TopScreenTextureOverridePack::ApplyResult;

// Appends the low width bytes of value, lowest first, whatever the byte order of the host. Higher
// bits are dropped: Le(out, 0xABCDEF, 3) appends EF CD AB. A width above 8 would shift a 64-bit
// value by 64 or more, which is undefined.
void Le(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Gives 12 bytes, or 16 for version 2, which alone carries a profile count; for other versions the
// profiles argument is dropped. The counts are written as given and not compared with what is
// appended later, so a test can declare more records than it supplies.
Bytes Header(std::uint32_t version, std::uint32_t entries, std::uint32_t profiles) {
    Bytes out = {'T', 'V', 'T', 'U'};
    Le(out, version, 4);
    Le(out, entries, 4);
    if (version == 2) Le(out, profiles, 4);
    return out;
}

// Writes a 20-byte head (source hash, payload hash, payload size) and then the payload. Of the
// source only the hash is stored, not its length.
void AddEntry(Bytes& out, const Bytes& source, const Bytes& payload) {
    Le(out, TopScreenFnv1a64(source), 8);
    Le(out, TopScreenFnv1a64(payload), 8);
    Le(out, payload.size(), 4);
    out.insert(out.end(), payload.begin(), payload.end());
}

// Writes a 24-byte head, then the name, then the payload. The last byte of the pack therefore
// belongs to the payload, or to the name when the payload is empty; the damage test relies on this
// when it drops or flips the last byte.
void AddProfile(Bytes& out, const std::string& name, std::uint16_t width, std::uint16_t height, const Bytes& payload) {
    Le(out, name.size(), 4);
    Le(out, width, 2);
    Le(out, height, 2);
    Le(out, 3, 1);
    Le(out, 0xABCDEF, 3);  // reserved bytes are ignored
    Le(out, payload.size(), 4);
    Le(out, TopScreenFnv1a64(payload), 8);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

// Source and replacement have the same length on purpose: an entry whose payload size differs from
// the texture's size is not a match.
const Bytes kSource = {1, 2, 3, 4};
const Bytes kReplacement = {9, 8, 7, 6};

// A good pack of 16 + 24 + 30 = 70 bytes. The profile is 2 x 2 with a payload of two bytes and
// still loads, so the loader does not tie the payload size to width and height.
Bytes OnePack() {
    Bytes pack = Header(2, 1, 1);
    AddEntry(pack, kSource, kReplacement);
    AddProfile(pack, "kept", 2, 2, {5, 5});
    return pack;
}

// Runs the command through the shell with stderr joined to stdout, so that a script's error text
// shows up in the failure message. The checks are EXPECTs: a non-zero exit marks the test as
// failed, but the caller goes on.
std::string RunCommand(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    EXPECT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    // release() hands the pipe over, so pclose runs once and its status can be checked; the
    // deleter covers an exit by exception, for example from append.
    EXPECT_EQ(pclose(pipe.release()), 0) << text;
    return text;
}

// Empty input returns the start value unchanged. One byte runs a single round, which is enough to
// tell xor-then-multiply from the opposite order.
TEST(TopScreenFnv1a64, MatchesTheStandardFunction) {
    EXPECT_EQ(TopScreenFnv1a64({}), 0xCBF29CE484222325ull);
    const Bytes a = {'a'};
    EXPECT_EQ(TopScreenFnv1a64(a), 0xAF63DC4C8601EC8Cull);
}

// The packs come from a script and not from Header, AddEntry and AddProfile, so a misreading of
// the format shared by those writers and the loader would show here.
TEST(TopScreenTextureOverridePack, LoadsPacksWrittenByAnotherWriter) {
    tavro_test::TempDir dir;
    RunCommand(std::string(TAVRO_PYTHON3) + " " + (tavro_test::FixturesDir() / "ui" / "texture_override_pack.py").string() +
        " packs " + dir.Path().string());

    TopScreenTextureOverridePack v1;
    std::string error;
    ASSERT_TRUE(v1.Load(dir.Path() / "v1.tvtu", &error)) << error;
    ASSERT_EQ(v1.Entries().size(), 2u);
    EXPECT_TRUE(v1.ProfileTextures().empty());
    // The texture holds 0 to 15. The bytes checked after the replacement fit 255 - i at both ends:
    // 255 - 0 = 255 and 255 - 15 = 240.
    Bytes texture(16);
    for (int i = 0; i < 16; ++i) texture[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(v1.Apply(texture), Result::Replaced);
    EXPECT_EQ(texture[0], 255);
    EXPECT_EQ(texture[15], 240);
    // The empty entry matches only an empty texture, and counts it as already replaced.
    EXPECT_EQ(v1.Apply({}), Result::AlreadyReplaced);

    TopScreenTextureOverridePack v2;
    ASSERT_TRUE(v2.Load(dir.Path() / "v2.tvtu", &error)) << error;
    const auto* atlas = v2.FindProfileTexture("tavro/topscreen/3.0/ui_atlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->width, 8);
    EXPECT_EQ(atlas->height, 4);
    EXPECT_EQ(atlas->format, 5);
    ASSERT_EQ(atlas->payload.size(), 64u);
    EXPECT_EQ(atlas->payload[3], 21);
    // An empty payload is legal in a profile. A missing name gives a null pointer, so callers must
    // test the pointer and not the payload size.
    ASSERT_NE(v2.FindProfileTexture("x"), nullptr);
    EXPECT_TRUE(v2.FindProfileTexture("x")->payload.empty());
    // Lookups compare whole names.
    EXPECT_EQ(v2.FindProfileTexture("tavro/topscreen/3.0/ui_atla"), nullptr);
    // The length 2 is given explicitly; a view built from the pointer alone would stop at the zero
    // byte and find "x".
    EXPECT_EQ(v2.FindProfileTexture(std::string_view("x\0", 2)), nullptr);
}

// A header with zero counts is a complete pack: 12 bytes in version 1, 16 in version 2. It loads
// with success yet Empty stays true, so Empty does not tell whether a load has taken place.
TEST(TopScreenTextureOverridePack, SmallestPacks) {
    TopScreenTextureOverridePack pack;
    std::string error;
    EXPECT_TRUE(pack.Empty());
    ASSERT_TRUE(pack.LoadBytes(Header(1, 0, 0), &error)) << error;
    EXPECT_TRUE(pack.Empty());
    ASSERT_TRUE(pack.LoadBytes(Header(2, 0, 0), &error)) << error;
    EXPECT_TRUE(pack.Empty());
    ASSERT_TRUE(pack.LoadBytes(OnePack(), &error)) << error;
    EXPECT_FALSE(pack.Empty());
}

// Besides the messages, the cases fix which check reports a damage, since several kinds share one
// message. A change to the order of checks in the loader can show up here as a different text.
TEST(TopScreenTextureOverridePack, EveryDamageHasItsMessageAndKeepsTheLoadedPack) {
    Bytes withTrailing = OnePack();
    withTrailing.push_back(0);
    // A 12-byte version 1 header whose version field, at offset 4, is changed to 2. It passes the
    // 12-byte minimum and then lacks the four bytes of the profile count.
    Bytes truncatedV2 = Header(1, 0, 0);
    truncatedV2[4] = 2;
    Bytes badEntryHash = Header(1, 1, 0);
    AddEntry(badEntryHash, kSource, kReplacement);
    // Turns the last payload byte from 6 into 7, so the stored payload hash no longer fits.
    badEntryHash.back() ^= 1;
    Bytes shortPayload = Header(1, 1, 0);
    AddEntry(shortPayload, kSource, kReplacement);
    shortPayload.pop_back();
    Bytes shortProfile = Header(2, 0, 1);
    // Eight bytes where a profile head needs 24.
    Le(shortProfile, 0, 8);
    Bytes emptyName = Header(2, 0, 1);
    AddProfile(emptyName, "", 1, 1, {});
    Bytes shortName = Header(2, 0, 1);
    AddProfile(shortName, "abcd", 1, 1, {});
    // The payload is empty, so this removes the last letter of the name: four declared, three
    // present.
    shortName.pop_back();
    Bytes zeroInName = Header(2, 0, 1);
    // The length 3 keeps the zero byte and the "b"; without it the string would end after "a".
    // This fault is reported with the payload message, not the one for names.
    AddProfile(zeroInName, std::string("a\0b", 3), 1, 1, {1});
    Bytes zeroWidth = Header(2, 0, 1);
    AddProfile(zeroWidth, "w", 0, 1, {1});
    Bytes zeroHeight = Header(2, 0, 1);
    AddProfile(zeroHeight, "h", 1, 0, {1});
    Bytes shortProfilePayload = Header(2, 0, 1);
    AddProfile(shortProfilePayload, "p", 1, 1, {1, 2});
    shortProfilePayload.pop_back();
    Bytes badProfileHash = Header(2, 0, 1);
    AddProfile(badProfileHash, "p", 1, 1, {1, 2});
    badProfileHash.back() ^= 1;
    Bytes duplicate = Header(2, 0, 2);
    AddProfile(duplicate, "same", 1, 1, {1});
    // Size and payload differ from the first profile, so the equal name alone makes it a
    // duplicate.
    AddProfile(duplicate, "same", 2, 2, {2});
    // A count that would need far more memory than the file holds.
    Bytes hugeCount = Header(1, 0xFFFFFFFF, 0);
    Le(hugeCount, 0, 8);
    Bytes hugeProfiles = Header(2, 0, 0xFFFFFFFF);
    Le(hugeProfiles, 0, 4);
    Bytes hugePayload = Header(1, 1, 0);
    Le(hugePayload, 0, 8);
    Le(hugePayload, 0, 8);
    // The 20-byte entry head is complete but no payload follows. An end position computed in 32
    // bits would wrap: 32 + 0xFFFFFFFF gives 31, which looks as if it lay inside the 32-byte pack.
    Le(hugePayload, 0xFFFFFFFF, 4);
    Bytes hugeName = Header(2, 0, 1);
    Le(hugeName, 0xFFFFFFFF, 4);
    // Width and height in one write: the bytes 01 00 01 00 read back as 1 and 1, so the size check
    // has nothing to refuse and the name length is what fails.
    Le(hugeName, 0x00010001, 4);
    Le(hugeName, 0, 8);
    Le(hugeName, 0, 8);
    Bytes hugeProfilePayload = Header(2, 0, 1);
    Le(hugeProfilePayload, 1, 4);
    Le(hugeProfilePayload, 0x00010001, 4);
    Le(hugeProfilePayload, 0, 4);
    Le(hugeProfilePayload, 0xFFFFFFFF, 4);
    Le(hugeProfilePayload, 0, 8);
    // The one-byte name is present in full, which leaves the payload size as the fault.
    hugeProfilePayload.push_back('n');

    // The first row has 11 bytes, one under the smallest header; the second has 12 and fails on
    // its fourth letter.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"short", {'T', 'V', 'T', 'U', 1, 0, 0, 0, 0, 0, 0}, "invalid TopScreen texture override pack header"},
        {"magic", {'T', 'V', 'T', 'X', 1, 0, 0, 0, 0, 0, 0, 0}, "invalid TopScreen texture override pack header"},
        {"version 3", Header(3, 0, 0), "unsupported TopScreen texture override pack version"},
        {"version 0", Header(0, 0, 0), "unsupported TopScreen texture override pack version"},
        {"12-byte v2", truncatedV2, "truncated TopScreen texture override pack header"},
        {"trailing", withTrailing, "TopScreen texture override pack has trailing data"},
        {"entry hash", badEntryHash, "TopScreen texture override payload hash mismatch"},
        {"entry payload", shortPayload, "truncated TopScreen texture override payload"},
        {"profile header", shortProfile, "truncated TopScreen profile texture entry"},
        {"empty name", emptyName, "invalid TopScreen profile texture semantic"},
        {"short name", shortName, "invalid TopScreen profile texture semantic"},
        {"a\\0b", zeroInName, "invalid TopScreen profile texture payload"},
        {"width 0", zeroWidth, "invalid TopScreen profile texture payload"},
        {"height 0", zeroHeight, "invalid TopScreen profile texture payload"},
        {"profile payload", shortProfilePayload, "invalid TopScreen profile texture payload"},
        {"profile hash", badProfileHash, "TopScreen profile texture payload hash mismatch"},
        {"duplicate", duplicate, "duplicate TopScreen profile texture semantic"},
        {"0xFFFFFFFF entries", hugeCount, "truncated TopScreen texture override entry"},
        {"0xFFFFFFFF profiles", hugeProfiles, "truncated TopScreen profile texture entry"},
        {"huge payload", hugePayload, "truncated TopScreen texture override payload"},
        {"huge name", hugeName, "invalid TopScreen profile texture semantic"},
        {"huge profile payload", hugeProfilePayload, "invalid TopScreen profile texture payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopScreenTextureOverridePack pack;
        std::string error;
        ASSERT_TRUE(pack.LoadBytes(OnePack(), &error)) << error;
        EXPECT_FALSE(pack.LoadBytes(c.bytes, &error));
        EXPECT_EQ(error, c.message);
        // The error pointer may be null; the failing path must not write through it.
        EXPECT_FALSE(pack.LoadBytes(c.bytes, nullptr));
        // The pack loaded before is whole.
        ASSERT_EQ(pack.Entries().size(), 1u);
        EXPECT_EQ(pack.Entries()[0].payload, kReplacement);
        ASSERT_NE(pack.FindProfileTexture("kept"), nullptr);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Shared between the test and the allocation hook, which can run on any thread that allocates;
// hence atomics.
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

// Runs inside the allocator, so it must not allocate: that would call the hook again.
void WatchAllocation(const volatile void*, std::size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen. With size 300 and seen 100, if another thread has stored
    // 500, seen becomes 500 and the loop ends without lowering the maximum.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
void IgnoreFree(const volatile void*) {}
#endif

// A declared count far beyond the data must fail through the size checks: storage is reserved only
// for what the remaining bytes could hold.
TEST(TopScreenTextureOverridePack, HugeDeclaredCountsAllocateOnlyWhatTheFileCanHold) {
#if defined(__SANITIZE_ADDRESS__)
    // Static, so a repeated run in the same process does not install the hooks again. They are not
    // removed afterwards; g_watching keeps them idle.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&WatchAllocation, &IgnoreFree) != 0;
    ASSERT_TRUE(installed);
    Bytes entries = Header(1, 0xFFFFFFFF, 0);
    Le(entries, 0, 8);  // 20 bytes in all
    Bytes profiles = Header(2, 0, 0xFFFFFFFF);
    // 16 + 24 = 40 bytes, room for a single profile head.
    Le(profiles, 0, 8);
    Le(profiles, 0, 8);
    Le(profiles, 0, 8);
    for (const Bytes* bytes : {&entries, &profiles}) {
        TopScreenTextureOverridePack pack;
        std::string error;
        g_largest = 0;
        // The window holds nothing but LoadBytes, since the test macros and strings allocate too.
        g_watching = true;
        const bool loaded = pack.LoadBytes(*bytes, &error);
        g_watching = false;
        EXPECT_FALSE(loaded);
        // This bounds the largest single allocation, not their sum. It leaves room for the error
        // text, while storage for 0xFFFFFFFF records would take gigabytes.
        EXPECT_LE(g_largest.load(), 1024u) << error;
    }
#else
    GTEST_SKIP() << "needs the sanitizer's allocation hooks";
#endif
}

TEST(TopScreenTextureOverridePack, AnUnreadableFileIsReported) {
    tavro_test::TempDir dir;
    TopScreenTextureOverridePack pack;
    std::string error;
    EXPECT_FALSE(pack.Load(dir.Path() / "missing.tvtu", &error));
    EXPECT_EQ(error, "cannot open TopScreen texture override pack");
    // A directory exists and on some platforms can even be opened, failing at the first read; it
    // must give the same message as a missing file.
    EXPECT_FALSE(pack.Load(dir.Path(), &error));
    EXPECT_EQ(error, "cannot open TopScreen texture override pack");
}

TEST(TopScreenTextureOverridePack, ApplyReplacesOnceAndSkipsOtherSizes) {
    // Three entries share one source hash. Unlike equal profile names this is no load error: the
    // 3-byte payload is passed over, and of the two that fit the earlier one wins.
    Bytes bytes = Header(1, 3, 0);
    // Same source hash at another size: never a match for a 4-byte texture.
    AddEntry(bytes, kSource, {1, 1, 1});
    AddEntry(bytes, kSource, kReplacement);
    AddEntry(bytes, kSource, {0, 0, 0, 0});
    TopScreenTextureOverridePack pack;
    std::string error;
    ASSERT_TRUE(pack.LoadBytes(bytes, &error)) << error;

    Bytes texture = kSource;
    EXPECT_EQ(pack.Apply(texture), Result::Replaced);
    EXPECT_EQ(texture, kReplacement);
    // The bytes now equal the replacement and not the source. That is reported apart from NoMatch,
    // and the texture is not touched.
    EXPECT_EQ(pack.Apply(texture), Result::AlreadyReplaced);
    EXPECT_EQ(texture, kReplacement);
    Bytes other = {4, 3, 2, 1};
    EXPECT_EQ(pack.Apply(other), Result::NoMatch);
    EXPECT_EQ(other, (Bytes{4, 3, 2, 1}));
    // Starts with the four source bytes, but neither its hash nor its size fits an entry.
    Bytes longer = {1, 2, 3, 4, 5};
    EXPECT_EQ(pack.Apply(longer), Result::NoMatch);
}

}  // namespace
