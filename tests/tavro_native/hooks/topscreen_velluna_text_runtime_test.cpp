/*
 * Checks the runtime that lets the guest build a text object, captures its glyphs and textures,
 * and releases the object again. Prepare compares message and language with what was last built;
 * if they differ, the next arrival at the hook makes four guest calls: allocate, construct and two
 * for the release. During the build the fallback provider is asked for the pixels, which are then
 * kept under keys made from size and content hash. Append hands out primitives with those keys,
 * and Resolve serves them from the capture and passes other keys to the fallback.
 */
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;
using tavro::ui::UiTextureKey;
using tavro::ui::UiTexturePixels;
using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;

constexpr std::uint32_t kVellunaHook = 0x41E988;
constexpr std::uint32_t kVellunaSp = GuestHookMemory::kStackTop - 0x100;
// The blocks below are spaced so that two models fit without overlap: models end at 0x3400,
// descriptors at 0x3840 and textures at 0x3A00, all below the vertices at 0x4000.
constexpr std::uint32_t kHeap = GuestHookMemory::kHeapBase;
constexpr std::uint32_t kMessageSystem = kHeap + 0x100;
constexpr std::uint32_t kOwner = kHeap + 0x2000;
constexpr std::uint32_t kModels = kHeap + 0x3000;
constexpr std::uint32_t kDescriptors = kHeap + 0x3800;
constexpr std::uint32_t kTextures = kHeap + 0x3900;
constexpr std::uint32_t kVertices = kHeap + 0x4000;

// Pixels by the texture object asked for: model 0's object gives 4 x 2, model 1's the same bytes at
// 2 x 4. Every question is recorded.
class RecordingProvider : public tavro::ui::UiTextureProvider {
public:
    bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const override {
        // Resolve is const, so the record has to be mutable. It is written before the failure
        // check, so refused questions count too.
        asked.push_back(identity);
        pixels.Reset();
        if (fail) {
            if (error != nullptr) *error = "guest texture unavailable";
            return false;
        }
        const bool model1 = identity.sourceGuestAddress == kTextures + 0x80;
        pixels.width = model1 ? 2 : 4;
        pixels.height = model1 ? 4 : 2;
        // 4 x 2 and 2 x 4 both take 8 * 4 = 32 bytes. With equal bytes the hash is equal as well,
        // and only the size in the key tells the two pictures apart.
        pixels.rgba.resize(32);
        for (std::size_t i = 0; i < 32; ++i) pixels.rgba[i] = static_cast<std::uint8_t>(i * 5 + 1);
        pixels.pending = identity.semantic == "pending";
        return true;
    }
    mutable std::vector<UiTextureIdentity> asked;
    bool fail = false;
};

// Hashes the bytes with a separate Python script, so the expected key does not come from the code
// under test.
std::string PythonFnv(const std::vector<std::uint8_t>& bytes) {
    tavro_test::TempDir dir;
    const auto file = dir.Path() / "pixels.bin";
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // before the script reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = std::string(TAVRO_PYTHON3) + " " +
                                (tavro_test::FixturesDir() / "ui" / "texture_override_pack.py").string() + " fnv " +
                                file.string() + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    EXPECT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    // release() takes the pipe from the smart pointer, whose deleter would otherwise close it a
    // second time. Closing here also yields the exit status, and the captured text explains a
    // failure.
    EXPECT_EQ(pclose(pipe.release()), 0) << text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Members are public because the failure table changes them through a SongTextTest reference,
// which protected access would not allow from the derived test classes.
class SongTextTest : public ::testing::Test {
public:
    SongTextTest() : runtime(guest.Memory(), fallback), dispatcher(guest) {
        dispatcher.AddHookPc(kVellunaHook);
        // The language is read through this pointer at offset 0xF3C. The word two lines down is
        // the message table entry for song 3, matching geometry.song.
        guest.Put32(0x3448C8, kMessageSystem);
        guest.Put32(kMessageSystem + 0xF3C, 1);
        guest.Put32(0x4D5480 + 4 * 3, 0x10);
        geometry.valid = geometry.full = geometry.learned = true;
        geometry.song = 3;
        WriteTextObject();
        // Allocation and constructor return the same address, which the runtime insists on.
        // Several values are queued because a test may build more than once.
        dispatcher.ScriptReturn(0x313CE0, {kOwner, kOwner, kOwner, kOwner});
        dispatcher.ScriptReturn(0x2F57F0, {kOwner, kOwner, kOwner, kOwner});
    }

    // Two models of two glyphs each; every glyph of a model shares its texture object.
    void WriteTextObject() {
        // The scripted constructor writes nothing, so the object it would fill is laid out in
        // guest memory beforehand.
        for (std::uint32_t m = 0; m < 2; ++m) {
            const std::uint32_t model = kModels + 0x200 * m, descriptor = kDescriptors + 0x20 * m;
            const std::uint32_t texture = kTextures + 0x80 * m, vertices = kVertices + 0x1000 * m;
            guest.Put32(kOwner + 4 * m, texture);
            guest.Put32(kOwner + 8 + 4 * m, model);
            guest.Put32(model, descriptor);
            guest.Put32(model + 0x128, 1);
            guest.Put32(model + 0x1A0, vertices);
            // Eight vertices make two glyphs of four. A count of 6 in this field is what the
            // failure test uses for a bad model.
            guest.Put32(descriptor + 0xC, 8);
            guest.Put32(descriptor + 0x1C, 0);
            guest.Put32(texture + 0x4C, 0x9000000 + m);
            for (std::uint32_t i = 0; i < 8; ++i) {
                // The arrays follow each other by vertex count: positions at 0 with 12 bytes each,
                // texture coordinates at 24 * 8 = 192 with 8 bytes, colours at 32 * 8 = 256 with
                // 16 bytes. The end at 384 is far below the 0x1000 between two models.
                guest.PutFloat(vertices + 12 * i, 10.0f * i);
                guest.PutFloat(vertices + 12 * i + 4, 2.0f * i);
                guest.PutFloat(vertices + 24 * 8 + 8 * i, 0.5f);
                guest.PutFloat(vertices + 24 * 8 + 8 * i + 4, 0.5f);
                for (std::uint32_t c = 0; c < 4; ++c) guest.PutFloat(vertices + 32 * 8 + 16 * i + 4 * c, 1.0f);
            }
        }
    }

    ScriptedGuestDispatcher::Outcome Play(const tavro::recomp::a32::GuestState& entry) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return runtime.Execute(state, result, blocks);
        });
    }

    // The assertion leaves only this helper; a test goes on after a failed Prepare.
    void Prepare() {
        std::string error;
        ASSERT_TRUE(runtime.Prepare(geometry, &error)) << error;
    }

    GuestHookMemory guest;
    RecordingProvider fallback;
    TopScreenVellunaTextRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
    TopScreenVellunaGeometry geometry;
};

TEST_F(SongTextTest, BuildsThroughFourGuestCallsAndGivesTheRegistersBack) {
    Prepare();
    EXPECT_TRUE(runtime.NeedsExecution());
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kVellunaHook, kVellunaSp);
    const auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    ASSERT_EQ(outcome.calls.size(), 4u);
    const std::uint32_t routines[4] = {0x313CE0, 0x2F57F0, 0x2F6944, 0x3525D4};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& call = outcome.calls[i];
        EXPECT_EQ(call.routine, routines[i]);
        EXPECT_EQ(call.lr, kVellunaHook);
        EXPECT_EQ(call.sp, kVellunaSp - 32);
        EXPECT_EQ(call.result.detail, kVellunaHook);
        // The constructor call carries its own arguments in these registers. The other three must
        // still show the guest's values, not leftovers from that call.
        if (i != 1) {
            EXPECT_EQ(call.r[1], entry.r[1]) << i;
            EXPECT_EQ(call.r[2], entry.r[2]) << i;
        }
    }
    EXPECT_EQ(outcome.calls[0].r[0], 76u);
    EXPECT_EQ(outcome.calls[1].r[0], kOwner);
    EXPECT_EQ(outcome.calls[1].r[1], 0x9BDu);
    EXPECT_EQ(outcome.calls[1].r[2], 32u);
    EXPECT_EQ(outcome.calls[1].r[3], 30u);
    EXPECT_EQ(outcome.calls[1].stack0, 0u);
    EXPECT_EQ(outcome.calls[2].r[0], kOwner);
    EXPECT_EQ(outcome.calls[3].r[0], kOwner);
    // The hook adds work in front of the title's own block, so that block must find its registers,
    // pc included, as if nothing had run.
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    dispatcher.ExpectStackAboveUntouched(before, kVellunaSp);
    EXPECT_EQ(runtime.builds, 1u);
    // Building and releasing are counted separately; the guest object does not outlive the
    // arrival, only the captured copy does.
    EXPECT_EQ(runtime.releases, 1u);
    EXPECT_FALSE(runtime.Busy());

    // The same message and language again: nothing to build.
    Prepare();
    EXPECT_FALSE(runtime.NeedsExecution());
    const auto again = Play(entry);
    EXPECT_EQ(again.end, End::TitleBlockRuns);
    EXPECT_TRUE(again.calls.empty());
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, again.state);

    // A language change alone builds again.
    guest.Put32(kMessageSystem + 0xF3C, 2);
    Prepare();
    EXPECT_TRUE(runtime.NeedsExecution());
    EXPECT_EQ(Play(entry).calls.size(), 4u);
    EXPECT_EQ(runtime.builds, 2u);
}

TEST_F(SongTextTest, CapturedTexturesAreNamedByContentAndSharedByTheirGuestObject) {
    Prepare();
    ASSERT_EQ(Play(DistinctGuestState(kVellunaHook, kVellunaSp)).end, End::TitleBlockRuns);
    // One question per texture object, not per glyph.
    ASSERT_EQ(fallback.asked.size(), 2u);
    EXPECT_EQ(fallback.asked[0], (UiTextureIdentity{kTextures, 0x9000000, "tavro/native/generated_text"}));
    ASSERT_EQ(runtime.Textures().size(), 2u);

    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(i * 5 + 1);
    // Both keys share this hash because both pictures hold the same bytes.
    const std::string hash = PythonFnv(bytes);
    ASSERT_FALSE(hash.empty());
    const std::string key0 = "tavro/topscreen/song_text/4x2/" + hash;
    const std::string key1 = "tavro/topscreen/song_text/2x4/" + hash;
    EXPECT_EQ(runtime.Textures()[0].identity, (UiTextureIdentity{kTextures, 0x9000000, key0}));
    EXPECT_EQ(runtime.Textures()[1].identity.semantic, key1);

    // Starts with one primitive to show that Append adds behind existing ones: 1 + 2 models * 2
    // glyphs = 5.
    std::vector<UiPrimitive> list(1);
    runtime.Append(list);
    ASSERT_EQ(list.size(), 5u);
    // The guest address and handle are dropped here, as the guest object is already released; the
    // content key alone finds the picture.
    EXPECT_EQ(list[1].texture, (UiTextureIdentity{0, 0, key0}));
    EXPECT_EQ(list[2].texture, list[1].texture);
    EXPECT_EQ(list[3].texture, (UiTextureIdentity{0, 0, key1}));
    EXPECT_EQ(list[3].layer, 23u);

    UiTexturePixels pixels;
    std::string error;
    // Clears the question asked during the build, so an empty list below proves that the captured
    // copy was used.
    fallback.asked.clear();
    ASSERT_TRUE(runtime.Resolve({0, 0, key1}, pixels, &error)) << error;
    EXPECT_EQ(pixels.width, 2);
    EXPECT_EQ(pixels.height, 4);
    EXPECT_EQ(pixels.rgba, bytes);
    EXPECT_TRUE(fallback.asked.empty());
    // Any other key is the fallback's.
    ASSERT_TRUE(runtime.Resolve({1, 2, "pending"}, pixels, &error));
    EXPECT_TRUE(pixels.pending);
    ASSERT_EQ(fallback.asked.size(), 1u);
    EXPECT_EQ(runtime.Revision(), 0u);

    // Message 0 drops the text: every key falls through.
    geometry.learned = false;
    Prepare();
    EXPECT_FALSE(runtime.NeedsExecution());
    EXPECT_TRUE(runtime.Textures().empty());
    // The list appended before still holds the pictures' keys, which go with it.
    EXPECT_TRUE(UiTextureKey::Kept(key0));
    // Clearing the list lets go of the last primitives that name the keys, so Kept can turn false.
    // The check has to come before the Resolve below, whose recorded identity names key0 again.
    list.clear();
    runtime.Append(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(UiTextureKey::Kept(key0));
    EXPECT_FALSE(UiTextureKey::Kept(key1));
    fallback.asked.clear();
    ASSERT_TRUE(runtime.Resolve({0, 0, key0}, pixels, &error));
    ASSERT_EQ(fallback.asked.size(), 1u);
    EXPECT_EQ(fallback.asked[0].semantic, key0);
}

TEST_F(SongTextTest, ADifferentOwnerStillReleasesTheObjectBeforeTheRunStops) {
    // Takes the place of the returns queued by the fixture, so the constructor now disagrees with
    // the allocation by 0x40.
    dispatcher.ScriptReturn(0x2F57F0, {kOwner + 0x40});
    std::vector<std::uint32_t> routines;
    dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call& call, std::size_t) {
        routines.push_back(call.routine);
        // Both release calls must get the allocated address, not the one the constructor returned.
        if (call.routine == 0x2F6944 || call.routine == 0x3525D4) {
            EXPECT_EQ(call.r[0], kOwner);
        }
    });
    Prepare();
    const auto entry = DistinctGuestState(kVellunaHook, kVellunaSp);
    auto state = entry;
    try {
        dispatcher.Play(state, [&](auto& s, auto* result, auto* blocks) {
            try {
                return runtime.Execute(s, result, blocks);
            } catch (...) {
                // Play ends with the exception and gives no outcome, so the registers are copied
                // out at the moment of the throw and then compared with the entry.
                state = s;
                throw;
            }
        });
        FAIL() << "the build went on";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native song text: native text constructor returned a different owner");
    }
    EXPECT_EQ(routines, (std::vector<std::uint32_t>{0x313CE0, 0x2F57F0, 0x2F6944, 0x3525D4}));
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, state);
    EXPECT_EQ(runtime.releases, 1u);
    // Only a completed build counts, while the release counts even after a failure.
    EXPECT_EQ(runtime.builds, 0u);
    EXPECT_FALSE(runtime.Busy());
    // Not built: the same message is built again at the next arrival.
    EXPECT_TRUE(runtime.NeedsExecution());
}

TEST_F(SongTextTest, FailuresNameTheFeature) {
    struct Case {
        const char* name;
        void (*change)(SongTextTest&);
        std::uint32_t sp;
        const char* message;
    };
    // The stack row uses 16, less than the 32 bytes the runtime needs below sp. The others break
    // one thing each: the allocation returns 0, the provider refuses, or 6 vertices do not fill
    // whole glyphs of four.
    const Case cases[] = {
        {"stack", nullptr, 16, "native song text has no valid caller stack"},
        {"allocation", [](SongTextTest& t) { t.dispatcher.ScriptReturn(0x313CE0, {0}); }, kVellunaSp,
         "native song text allocation failed"},
        {"fallback", [](SongTextTest& t) { t.fallback.fail = true; }, kVellunaSp,
         "native song text: guest texture unavailable"},
        {"model", [](SongTextTest& t) { t.guest.Put32(kDescriptors + 0xC, 6); }, kVellunaSp,
         "native song text: incompatible native generated-text model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change) c.change(*this);
        // Forgets the previous round, so Prepare finds something to build.
        runtime.Reset();
        Prepare();
        auto start = DistinctGuestState(kVellunaHook, c.sp);
        auto state = start;
        try {
            dispatcher.Play(state, [&](auto& s, auto* result, auto* blocks) {
                try {
                    return runtime.Execute(s, result, blocks);
                } catch (...) {
                    state = s;
                    throw;
                }
            });
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // A failed build must look to the guest as if the hook had done nothing, whichever step it
        // stopped at.
        ScriptedGuestDispatcher::ExpectSameRegisters(start, state);
        EXPECT_FALSE(runtime.Busy());
        EXPECT_TRUE(runtime.Primitives().empty());
        // Undoes the change of every row, so the next one fails for its own reason only.
        dispatcher.ScriptReturn(0x313CE0, {kOwner, kOwner});
        fallback.fail = false;
        guest.Put32(kDescriptors + 0xC, 8);
    }

    std::string error;
    guest.Put32(0x3448C8, 0);
    EXPECT_FALSE(runtime.Prepare(geometry, &error));
    EXPECT_EQ(error, "cannot read native message language");
    // Adding 0xF3C gives 0xFFFFFFFC, the last word of the address space: the sum does not wrap,
    // but the language still cannot be read there.
    guest.Put32(0x3448C8, 0xFFFFF0C0);
    EXPECT_FALSE(runtime.Prepare(geometry, &error));
    // The language pointer is still bad, so getting the table's message here shows that the table
    // is checked first.
    guest.Put32(0x4D5480 + 4 * 3, 0xFFFFFFF0);
    EXPECT_FALSE(runtime.Prepare(geometry, &error));
    EXPECT_EQ(error, "cannot read native velluna message table");
}

}  // namespace
}  // namespace TavroNativeGame
