/*
 * Checks the scene-light catalog reader through its three ways in: Parse on text, LoadFile on a
 * path and FromEnvironment on a variable. Small string builders nest an emitter in a room and a
 * room in a catalog, so a case can spoil one field and keep the rest valid. A refused document
 * must give a null catalog and one exact message, which LoadFile prefixes with the path. Accepted
 * documents are then read back room by room. The environment test works in a child process, so its
 * changes to the variable and to stderr stay there.
 */
#include "tavro_native/scene/native_static_emitter_catalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

constexpr const char* kFingerprint = "00112233445566ff";
// The number that the 16 hexadecimal digits above spell, first digit highest. Rooms are written
// with the text and looked up with the number, so the two must change together.
constexpr std::uint64_t kFingerprintValue = 0x00112233445566ffull;

// Radius, gain and colour are pasted in as raw JSON, so a case can pass "300" with its quotes to
// put a string where a number belongs. The extra text lands right after the gain and must bring
// its own leading comma.
std::string Emitter(const std::string& extra = "", const std::string& radius = "300", const std::string& gain = "1",
                    const std::string& colour = "[1, 0.5, 0.25]") {
    return R"({"position": [1, 2, 3], "colour": )" + colour + R"(, "category": "lamp", "radius": )" + radius +
           R"(, "gain": )" + gain + extra + "}";
}

// Scene and room go in unquoted, so -1 or 1.5 reach the parser as JSON numbers, while the
// fingerprint gets its quotes here. The emitters are the inside of the array: empty text gives [],
// and the caller puts commas between several.
std::string RoomObject(const std::string& scene, const std::string& room, const std::string& fingerprint,
                       const std::string& emitters) {
    return R"({"scene": )" + scene + R"(, "room": )" + room + R"(, "fingerprint": ")" + fingerprint +
           R"(", "emitters": [)" + emitters + "]}";
}

// The version is raw JSON too: 1.0 tests a number written differently, and a quoted 1 tests the
// wrong type.
std::string Catalog(const std::string& rooms, const std::string& version = "1") {
    return R"({"schema": "corvane.scene-lights", "version": )" + version + R"(, "rooms": [)" + rooms + "]}";
}

// Scene 82 and room 3 are fixed here, and the expected emitter messages below name them.
std::string OneEmitter(const std::string& emitter) { return Catalog(RoomObject("82", "3", kFingerprint, emitter)); }

TEST(NativeStaticEmitterCatalog, AcceptsAndRejectsByTheDocumentRules) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // nullptr when accepted
    };
    // Most limits are tested in pairs: scene 65535 passes and 65536 fails, room 127 passes and 128
    // fails. A number outside its limits is "out of range", but a wrong type, or a value such as
    // 1e300 that no float can hold, is "malformed". Only a repeat of scene, room and fingerprint
    // together counts as a duplicate.
    const Case cases[] = {
        {"version 1.0", Catalog("", "1.0"), nullptr},
        {"version as a string", Catalog("", "\"1\""), "not a corvane.scene-lights version 1 catalog"},
        {"version 2", Catalog("", "2"), "not a corvane.scene-lights version 1 catalog"},
        {"other schema", R"({"schema": "corvane.scene-light", "version": 1, "rooms": []})",
         "not a corvane.scene-lights version 1 catalog"},
        {"rooms not an array", R"({"schema": "corvane.scene-lights", "version": 1, "rooms": {}})",
         "not a corvane.scene-lights version 1 catalog"},
        {"root an array", "[]", "not a corvane.scene-lights version 1 catalog"},
        {"invalid JSON", "{\"schema\": ", "not a corvane.scene-lights version 1 catalog"},
        {"comments are not JSON", "// c\n" + Catalog(""), "not a corvane.scene-lights version 1 catalog"},
        {"scene 65535", Catalog(RoomObject("65535", "0", kFingerprint, "")), nullptr},
        {"scene 65536", Catalog(RoomObject("65536", "0", kFingerprint, "")), "a room is malformed"},
        {"scene -1", Catalog(RoomObject("-1", "0", kFingerprint, "")), "a room is malformed"},
        {"scene 1.5", Catalog(RoomObject("1.5", "0", kFingerprint, "")), "a room is malformed"},
        {"room 127", Catalog(RoomObject("1", "127", kFingerprint, "")), nullptr},
        {"room 128", Catalog(RoomObject("1", "128", kFingerprint, "")), "a room is malformed"},
        {"room not an object", Catalog("3"), "a room is malformed"},
        {"upper-case fingerprint", Catalog(RoomObject("1", "2", "00112233445566FF", "")), "a room is malformed"},
        {"15-digit fingerprint", Catalog(RoomObject("1", "2", "00112233445566f", "")), "a room is malformed"},
        {"17-digit fingerprint", Catalog(RoomObject("1", "2", "00112233445566ff0", "")), "a room is malformed"},
        {"no emitters", Catalog(R"({"scene": 1, "room": 2, "fingerprint": "00112233445566ff"})"),
         "a room is malformed"},
        {"a room listed twice",
         Catalog(RoomObject("82", "3", kFingerprint, "") + "," + RoomObject("82", "3", kFingerprint, "")),
         "scene 82 room 3 is listed twice"},
        {"same room, other fingerprint",
         Catalog(RoomObject("82", "3", kFingerprint, "") + "," + RoomObject("82", "3", "00112233445566fe", "")),
         nullptr},
        {"radius 0", OneEmitter(Emitter("", "0")), "scene 82 room 3 has an emitter out of range"},
        {"radius 100001", OneEmitter(Emitter("", "100001")), "scene 82 room 3 has an emitter out of range"},
        {"gain 4.5", OneEmitter(Emitter("", "300", "4.5")), "scene 82 room 3 has an emitter out of range"},
        {"gain 0", OneEmitter(Emitter("", "300", "0")), nullptr},
        {"gain -0.5", OneEmitter(Emitter("", "300", "-0.5")), "scene 82 room 3 has an emitter out of range"},
        {"radius a string", OneEmitter(Emitter("", "\"300\"")), "scene 82 room 3 has a malformed emitter"},
        {"radius beyond a float", OneEmitter(Emitter("", "1e300")), "scene 82 room 3 has a malformed emitter"},
        {"colour of two", OneEmitter(Emitter("", "300", "1", "[1, 1]")), "scene 82 room 3 has a malformed emitter"},
        {"unknown category", OneEmitter(R"({"position": [1, 2, 3], "colour": [1, 1, 1], "category": "torch",
            "radius": 1, "gain": 1})"),
         "scene 82 room 3 has a malformed emitter"},
        {"emitter not an object", OneEmitter("7"), "scene 82 room 3 has a malformed emitter"},
        {"surfaces empty", OneEmitter(Emitter(R"(, "surfaces": [])")), nullptr},
        {"two surfaces", OneEmitter(Emitter(R"(, "surfaces": ["0000000000000001", "00000000000000a2"])")), nullptr},
        {"three surfaces",
         OneEmitter(Emitter(R"(, "surfaces": ["0000000000000001", "0000000000000002", "0000000000000003"])")),
         "scene 82 room 3 has malformed emitter surfaces"},
        {"upper-case surface", OneEmitter(Emitter(R"(, "surfaces": ["000000000000000A"])")),
         "scene 82 room 3 has malformed emitter surfaces"},
        {"15-digit surface", OneEmitter(Emitter(R"(, "surfaces": ["000000000000001"])")),
         "scene 82 room 3 has malformed emitter surfaces"},
        {"17-digit surface", OneEmitter(Emitter(R"(, "surfaces": ["00000000000000001"])")),
         "scene 82 room 3 has malformed emitter surfaces"},
        {"surfaces not an array", OneEmitter(Emitter(R"(, "surfaces": "0000000000000001")")),
         "scene 82 room 3 has malformed emitter surfaces"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by an earlier case cannot satisfy this
        // one.
        std::string error;
        const auto catalog = NativeStaticEmitterCatalog::Parse(c.text, &error);
        if (c.error == nullptr) {
            // The parser's message is printed with the case name, since a null result alone would
            // not say which rule refused the text.
            EXPECT_NE(catalog, nullptr) << c.name << ": " << error;
        } else {
            EXPECT_EQ(catalog, nullptr) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
    EXPECT_EQ(NativeStaticEmitterCatalog::Parse("[]", nullptr), nullptr);  // no message wanted
}

TEST(NativeStaticEmitterCatalog, LoadsEmittersPerRoomInFileOrder) {
    // Two entries share scene 82 and room 3 and differ only in the last fingerprint digit. The
    // first holds two emitters, the second one.
    const std::string text = Catalog(
        RoomObject("82", "3", kFingerprint,
                   Emitter(R"(, "surfaces": ["0000000000000001", "00000000000000a2"])", "300", "2",
                           "[2, -1, 0.5]") +
                       "," +
                       R"({"position": [4, 5, 6], "colour": [0, 1, 0], "category": "doorway", "radius": 100000,
                           "gain": 4, "note": "ignored"})") +
        "," + RoomObject("82", "3", "00112233445566fe", Emitter()));
    std::string error;
    const auto catalog = NativeStaticEmitterCatalog::Parse(text, &error);
    ASSERT_NE(catalog, nullptr) << error;
    // Counted over the whole catalog: 2 in the first room and 1 in the second.
    EXPECT_EQ(catalog->emitterCount, 3u);
    EXPECT_EQ(catalog->rooms.size(), 2u);
    const auto room = catalog->Room(82, 3, kFingerprintValue);
    // Must stop the test on failure, because the lines below index both elements.
    ASSERT_EQ(room.size(), 2u);
    // Colour channels are clamped to 0..1 rather than refused: [2, -1, 0.5] is read as 1, 0, 0.5.
    // Radius and gain outside their limits reject the document instead.
    EXPECT_EQ(room[0].colour[0], 1.0f);
    EXPECT_EQ(room[0].colour[1], 0.0f);
    EXPECT_EQ(room[0].colour[2], 0.5f);
    // Categories are kept as numbers: "lamp" is 4 here and "doorway" is 5 below.
    EXPECT_EQ(room[0].category, 4);
    EXPECT_EQ(room[0].radius, 300.0f);
    EXPECT_EQ(room[0].gain, 2.0f);
    EXPECT_EQ(room[0].position[2], 3.0f);
    EXPECT_EQ(room[0].surfaces[0], 1u);
    // Surface names are read as hexadecimal, so "00000000000000a2" becomes 0xa2, and they keep
    // their order.
    EXPECT_EQ(room[0].surfaces[1], 0xa2u);
    // This emitter also sits on both upper limits, radius 100000 and gain 4, and carries an
    // unknown "note" field; none of these may reject it.
    EXPECT_EQ(room[1].category, 5);
    // An emitter without a surfaces field has 0 in the slot.
    EXPECT_EQ(room[1].surfaces[0], 0u);
    EXPECT_EQ(room[1].position[0], 4.0f);
    // A lookup that misses on room or scene gives an empty range, not an error.
    EXPECT_TRUE(catalog->Room(82, 4, kFingerprintValue).empty());
    EXPECT_TRUE(catalog->Room(83, 3, kFingerprintValue).empty());
    EXPECT_EQ(catalog->Room(82, 3, 0x00112233445566feull).size(), 1u);
}

TEST(NativeStaticEmitterCatalog, FilesAreReadWhole) {
    tavro_test::TempDir dir;
    const auto missing = dir.Path() / "missing.json";
    std::string error;
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(missing, &error), nullptr);
    // A file that cannot be opened has its own wording, with the path at the end; the later
    // failures put the path first.
    EXPECT_EQ(error, "cannot open " + missing.string());

    const auto invalid = dir.Path() / "invalid.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before LoadFile reads it.
    std::ofstream(invalid) << "{";
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(invalid, &error), nullptr);
    // The same string is passed to each call, so a failure must replace the previous message and
    // not add to it.
    EXPECT_EQ(error, invalid.string() + ": not a corvane.scene-lights version 1 catalog");

    const auto twice = dir.Path() / "twice.json";
    std::ofstream(twice) << Catalog(RoomObject("1", "2", kFingerprint, "") + "," +
                                    RoomObject("1", "2", kFingerprint, ""));
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(twice, &error), nullptr);
    EXPECT_EQ(error, twice.string() + ": scene 1 room 2 is listed twice");

    const auto good = dir.Path() / "good.json";
    std::ofstream(good) << OneEmitter(Emitter());
    const auto catalog = NativeStaticEmitterCatalog::LoadFile(good, &error);
    ASSERT_NE(catalog, nullptr) << error;
    EXPECT_EQ(catalog->emitterCount, 1u);
}

TEST(NativeStaticEmitterCatalog, OversizeAndDeeplyNestedFilesAreRefused) {
    tavro_test::TempDir dir;
    // Valid JSON padded past 16 MiB with white space.
    const auto large = dir.Path() / "large.json";
    {
        std::ofstream out(large, std::ios::binary);
        out << Catalog("");
        // The padding alone is 16777216 bytes, so the catalog text in front takes the file over 16
        // MiB. JSON allows trailing white space, which leaves the size as the only ground for
        // refusal.
        out << std::string(16u * 1024u * 1024u, ' ');
    }
    std::string error;
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(large, &error), nullptr);
    EXPECT_EQ(error, large.string() + ": not a corvane.scene-lights version 1 catalog");

    // Deep enough to exhaust the stack if the JSON library were let loose on it.
    const auto deep = dir.Path() / "deep.json";
    {
        std::ofstream out(deep, std::ios::binary);
        out << R"({"schema": "corvane.scene-lights", "version": 1, "rooms": [], "x": )";
        // As many brackets close as open, so the text is well formed and only its depth can be
        // refused.
        out << std::string(200000, '[') << std::string(200000, ']') << "}";
    }
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(deep, &error), nullptr);
    EXPECT_EQ(error, deep.string() + ": not a corvane.scene-lights version 1 catalog");

    // 32 levels are fine; brackets inside strings do not count.
    std::string nested = R"({"schema": "corvane.scene-lights", "version": 1, "rooms": [], "s": "[[[[{{{{", "x": )";
    // The root object is level 1 and the 31 arrays make 32. Were the eight brackets in the string
    // counted as well, the total would pass the limit and this parse would fail.
    nested += std::string(31, '[') + std::string(31, ']') + "}";
    EXPECT_NE(NativeStaticEmitterCatalog::Parse(nested, &error), nullptr) << error;
    std::string deeper = R"({"schema": "corvane.scene-lights", "version": 1, "rooms": [], "x": )";
    // One array more: 1 + 32 = 33 levels, the first depth that is refused.
    deeper += std::string(32, '[') + std::string(32, ']') + "}";
    EXPECT_EQ(NativeStaticEmitterCatalog::Parse(deeper, &error), nullptr);
}

TEST(NativeStaticEmitterCatalog, FromEnvironmentWritesOneLine) {
    tavro_test::TempDir dir;
    const auto good = dir.Path() / "good.json";
    // Two emitters in one room, so the expected loaded=2 can only be the emitter count, not the
    // room count.
    std::ofstream(good) << Catalog(RoomObject("1", "2", kFingerprint, Emitter() + "," + Emitter()));
    const auto bad = dir.Path() / "bad.json";
    std::ofstream(bad) << "{";
    struct Case {
        const char* name;
        const char* value;  // nullptr: unset
        // The emitter count or "null", then a bar, then all that was written to stderr. Unset and
        // empty variables must write nothing.
        std::string expected;
    };
    const Case cases[] = {
        {"unset", nullptr, "null|"},
        {"empty", "", "null|"},
        {"loaded", good.c_str(), "2|CORVANE_SCENE_LIGHT_CATALOG loaded=2 path=" + good.string() + "\n"},
        {"rejected", bad.c_str(),
         "null|CORVANE_SCENE_LIGHT_CATALOG rejected: " + bad.string() +
             ": not a corvane.scene-lights version 1 catalog\n"},
    };
    for (const Case& c : cases) {
        const std::string stderr_file = (dir.Path() / "stderr.txt").string();
        // The result comes back as text, because a catalog built in the child is out of the
        // parent's reach.
        const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
            if (c.value == nullptr) {
                unsetenv("CORVANE_SCENE_LIGHT_CATALOG");
            } else {
                setenv("CORVANE_SCENE_LIGHT_CATALOG", c.value, 1);
            }
            // Opening with "w" empties the file that the previous case left. If it fails, the
            // returned text matches no expected value, so the case fails visibly.
            if (std::freopen(stderr_file.c_str(), "w", stderr) == nullptr) return std::string("no stderr");
            const auto catalog = NativeStaticEmitterCatalog::FromEnvironment();
            // The file is read back through a second stream, which would miss bytes still held in
            // the stderr buffer.
            std::fflush(stderr);
            std::ifstream in(stderr_file);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return (catalog ? std::to_string(catalog->emitterCount) : std::string("null")) + "|" + written;
        });
        // Checked apart from the output, so a child that crashed is reported as such.
        EXPECT_TRUE(outcome.exited) << c.name;
        EXPECT_EQ(outcome.output, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace TavroNativeGame
