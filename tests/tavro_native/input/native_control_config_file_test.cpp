/*
 * Checks how control settings travel between a NativeControlConfig and its JSON file. Written text
 * is held against Python's own printing, decoding runs through a table of good and bad documents,
 * and loading and saving are tried with missing, damaged, oversized and unwritable targets. The
 * failure cases look beyond the message: the caller's record or text, or the file on disk, must be
 * as it was before.
 */
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/input/native_control_config.h"
#include "tavro_test/file_size_limit.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
namespace fs = std::filesystem;
using In::ControlProfile;
using In::MotionSource;

// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot be
// opened reads as empty text.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces any existing content, and the stream closes on return, so the file is complete before a
// loader opens it. The folder must already exist.
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Wraps members, given without braces, in a document with the accepted schema: the member
// "profile": 1 follows the schema after a comma. With no members it is the smallest document that
// decodes.
std::string Doc(const std::string& members) {
    return R"({"schema": "tavro_native_controls_v1")" + (members.empty() ? "" : ", " + members) + "}";
}

// The reference pretty form: Python's own reading and printing of the file.
std::string PythonPretty(const fs::path& path) {
    // Sorted keys, two-space indent and unescaped UTF-8 are the three choices the C++ writer has
    // to match. The path goes to the shell between single quotes, so it must not contain one.
    const std::string command = std::string(TAVRO_PYTHON3) +
                                " -c 'import json,sys; f=open(sys.argv[1],encoding=\"utf-8\"); "
                                "sys.stdout.write(json.dumps(json.load(f), indent=2, sort_keys=True, "
                                "ensure_ascii=False) + \"\\n\")' '" +
                                path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // Empty text cannot equal a serialised record, so a pipe that does not start fails the
    // comparison in the caller.
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    // Appends by the count fread returns, since the buffer is not terminated; a count of zero ends
    // the loop.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(NativeControlConfigFile, WrittenTextIsPythonsPrettyFormAndReadsBack) {
    tavro_test::TempDir dir;
    // The names double as file names inside the temporary folder, so they must differ.
    std::vector<std::pair<std::string, NativeControlConfig>> records = {{"defaults", NativeControlDefaults()}};
    for (ControlProfile profile : {ControlProfile::Keyboard, ControlProfile::KeyboardMouse, ControlProfile::Controller,
                                   ControlProfile::Custom}) {
        records.emplace_back(In::ControlProfileName(profile), NativeControlPreset(profile));
    }
    NativeControlConfig named = NativeControlDefaults();
    named.controller_guid = "03000000DE280000FF11000001000000";
    named.controller_serial = "ab\xc3\xa9";  // written as it is, not escaped
    records.emplace_back("named", named);
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        std::string text;
        std::string error;
        ASSERT_TRUE(SerializeNativeControlConfigText(record, &text, &error)) << error;
        // Searching backwards from position 0 can match at the start alone, so this tests a
        // prefix. With sorted keys, aim comes first.
        EXPECT_EQ(text.rfind("{\n  \"aim\": {", 0), 0u);
        EXPECT_EQ(text.back(), '\n');
        // Together with the check above: exactly one newline at the end.
        EXPECT_NE(text[text.size() - 2], '\n');
        // The value is a float 0.35 widened to double, so it shows the digits Python prints for
        // that double. Whole numbers keep their fraction, as in 4.0.
        EXPECT_NE(text.find("\"mouse_degrees_per_pixel\": 0.3499999940395355"), std::string::npos);
        EXPECT_NE(text.find("\"mouse_units_per_pixel\": 4.0"), std::string::npos);
        const fs::path path = dir.Path() / (name + ".json");
        ASSERT_TRUE(SaveNativeControlConfig(path, record, &error)) << error;
        EXPECT_EQ(ReadAll(path), text);
        // Python reads the file and prints it again; equality proves valid JSON as well as the
        // same layout.
        EXPECT_EQ(PythonPretty(path), text);
        NativeControlConfig back;
        ASSERT_TRUE(LoadNativeControlConfig(path, &back, &error)) << error;
        // Whole records are compared, so a field that the writer leaves out or the reader rounds
        // would show up here.
        EXPECT_EQ(back, record);
    }
}

// One row of the decoding table. A message ending in a space is matched as a prefix, because the
// JSON library's own words follow it; others must match exactly.
struct DecodeCase {
    std::string name;
    std::string text;
    std::string message;  // empty: decodes
    // The default lets rows that expect an error, or need no closer look, leave the function out.
    std::function<void(const NativeControlConfig&)> check = {};
};

TEST(NativeControlConfigFile, DecodingTable) {
    const std::string kInvalidField = "invalid native control field: ";
    // Numbers are chosen to catch narrowing: 4294967306 is 2^32 + 10 and -4294967286 is -2^32 +
    // 10, so both would become a valid 10 if cut to 32 bits before the range check. Likewise
    // 18446744073709551615, the largest unsigned 64-bit value, must be refused as a touchpad index
    // and not wrap.
    const std::vector<DecodeCase> cases = {
        {"only schema is the keyboard_mouse preset", Doc(""), "",
         [](const NativeControlConfig& c) { EXPECT_EQ(c, NativeControlPreset(ControlProfile::KeyboardMouse)); }},
        {"syntax error", "{\"schema\": ", "cannot parse native control config: "},
        {"comments are not JSON", "// c\n" + Doc(""), "cannot parse native control config: "},
        {"root not an object", "[1]", "native control config root/output is invalid"},
        {"empty object", "{}", "native control config schema must be tavro_native_controls_v1"},
        {"later version", R"({"schema": "tavro_native_controls_v2"})",
         "native control config schema must be tavro_native_controls_v1"},
        {"unknown key before the schema check", R"({"schema": "x", "zebra": 1})",
         "unknown native control config field: zebra"},
        {"custom takes keyboard_mouse's switches", Doc(R"("profile": "custom")"), "",
         [](const NativeControlConfig& c) {
             // The custom profile keeps its own name but starts from the keyboard and mouse
             // preset, so the controller is off and the mouse is captured.
             EXPECT_EQ(c.profile, ControlProfile::Custom);
             EXPECT_FALSE(c.controller);
             EXPECT_TRUE(c.capture_mouse);
             EXPECT_EQ(c.movement_stick, In::AnalogStick::Disabled);
             // Index 4 is the action "a", as the rows that bind "a" and then read this entry show.
             EXPECT_EQ(c.bindings[4].mouse, In::MouseButton::Left);
         }},
        {"numeric profile", Doc(R"("profile": 1)"), kInvalidField + "profile"},
        {"devices not an object", Doc(R"("devices": true)"), "native control devices must be an object"},
        {"devices member not boolean", Doc(R"("devices": {"mouse": 1})"), "native control devices.mouse must be boolean"},
        {"unknown devices member ignored", Doc(R"("devices": {"keyboard": false, "pen": 3})"), "",
         [](const NativeControlConfig& c) { EXPECT_FALSE(c.keyboard); }},
        {"capture_mouse not boolean", Doc(R"("capture_mouse": "yes")"), "capture_mouse must be boolean"},
        {"guid not a string", Doc(R"("controller_guid": 5)"), "controller_guid must be a string"},
        {"serial not a string", Doc(R"("controller_serial": [])"), "controller_serial must be a string"},
        {"serial normalised, guid kept", Doc(R"("controller_guid": "AbC", "controller_serial": "AB-CD:Ef")"), "",
         [](const NativeControlConfig& c) {
             // The two identifiers are treated differently: the GUID keeps its capitals, while the
             // serial loses separators and is lowered, so "AB-CD:Ef" becomes "abcdef".
             EXPECT_EQ(c.controller_guid, "AbC");
             EXPECT_EQ(c.controller_serial, "abcdef");
         }},
        {"touchpad 15", Doc(R"("controller_touchpad": {"index": 15, "x": 0})"), "",
         [](const NativeControlConfig& c) {
             // An object that gives an index but no enabled member switches the touchpad on, and
             // the unknown x is ignored.
             EXPECT_TRUE(c.controller_touchpad_enabled);
             EXPECT_EQ(c.controller_touchpad_index, 15u);
         }},
        {"touchpad 16", Doc(R"("controller_touchpad": {"index": 16})"), "controller_touchpad.index must be in [0,15]"},
        {"touchpad -1", Doc(R"("controller_touchpad": {"index": -1})"), "controller_touchpad.index must be in [0,15]"},
        {"touchpad huge", Doc(R"("controller_touchpad": {"index": 18446744073709551615})"),
         "controller_touchpad.index must be in [0,15]"},
        {"touchpad 1.5", Doc(R"("controller_touchpad": {"index": 1.5})"),
         "controller_touchpad requires boolean enabled and integer index"},
        {"touchpad enabled not boolean", Doc(R"("controller_touchpad": {"enabled": 0})"),
         "controller_touchpad requires boolean enabled and integer index"},
        {"touchpad not an object", Doc(R"("controller_touchpad": 3)"),
         "controller_touchpad requires boolean enabled and integer index"},
        {"bindings not an object", Doc(R"("bindings": [])"), "native control bindings must be an object"},
        {"gamepad unbound keeps the keys", Doc(R"("bindings": {"a": {"gamepad": "unbound", "q": 1}})"), "",
         [](const NativeControlConfig& c) {
             // "unbound" clears the gamepad button alone; the keys still come from the preset. The
             // next row shows that the mouse field does not accept the same word.
             EXPECT_EQ(c.bindings[4].gamepad, In::GamepadButton::None);
             EXPECT_EQ(c.bindings[4].keyboard_primary, In::KeyboardKey{57});
             EXPECT_EQ(c.bindings[4].keyboard_secondary, In::KeyboardKey{44});
         }},
        {"mouse unbound", Doc(R"("bindings": {"a": {"mouse": "unbound"}})"), kInvalidField + "mouse"},
        {"unknown key name", Doc(R"("bindings": {"b": {"keyboard_secondary": "F13"}})"),
         kInvalidField + "keyboard_secondary"},
        {"unknown action", Doc(R"("bindings": {"jump": {}})"), "invalid native control action binding: jump"},
        {"binding not an object", Doc(R"("bindings": {"a": "space"})"), "invalid native control action binding: a"},
        {"analog not an object", Doc(R"("analog": 1)"), "native control analog must be an object"},
        {"movement stick name", Doc(R"("analog": {"movement_stick": "middle"})"), kInvalidField + "movement_stick"},
        {"dead zone 96", Doc(R"("analog": {"look_dead_zone_percent": 96})"),
         "native control dead zones must be in [0, 95]"},
        {"dead zone 20.0", Doc(R"("analog": {"look_dead_zone_percent": 20.0})"),
         "native control analog.look_dead_zone_percent must be an integer"},
        {"dead zone past 32 bits does not wrap", Doc(R"("analog": {"movement_dead_zone_percent": 4294967306})"),
         "native control dead zones must be in [0, 95]"},
        {"negative dead zone", Doc(R"("analog": {"trigger_dead_zone_percent": -4294967286})"),
         "native control dead zones must be in [0, 95]"},
        {"aim not an object", Doc(R"("aim": null)"), "native control aim must be an object"},
        {"aim source name", Doc(R"("aim": {"source": "eyes"})"), kInvalidField + "source"},
        {"aim number of the wrong kind", Doc(R"("aim": {"mouse_degrees_per_pixel": "fast"})"),
         "cannot parse native control config: "},
        {"aim boolean of the wrong kind", Doc(R"("aim": {"invert_x": 1})"), "cannot parse native control config: "},
        {"aim sensitivity out of range", Doc(R"("aim": {"gyroscope_sensitivity": 1e300})"),
         "native control sensitivity is outside its valid range"},
        {"aim members", Doc(R"("aim": {"source": "right_stick", "invert_y": true, "gyroscope_sensitivity": 2})"), "",
         [](const NativeControlConfig& c) {
             EXPECT_EQ(c.aim_source, MotionSource::RightStick);
             EXPECT_TRUE(c.invert_y);
             // An integer in the document is accepted for a floating-point field, so 2 reads as
             // 2.0.
             EXPECT_EQ(c.gyroscope_sensitivity, 2.0f);
         }},
        {"free camera not an object", Doc(R"("free_camera": "mouse")"), "native control free_camera must be an object"},
        {"free camera controller_motion", Doc(R"("free_camera": {"source": "controller_motion"})"), "",
         [](const NativeControlConfig& c) { EXPECT_EQ(c.free_camera_source, MotionSource::RightStick); }},
        {"calibration not an object", Doc(R"("calibration": 0)"), "native control calibration must be an object"},
        {"two numbers", Doc(R"("calibration": {"gyroscope_bias_dps": [0, 0]})"),
         "gyroscope_bias_dps must contain three numbers"},
        {"not numbers", Doc(R"("calibration": {"gyroscope_bias_dps": [0, "0", 0]})"),
         "gyroscope_bias_dps must contain three numbers"},
        {"component too large", Doc(R"("calibration": {"gyroscope_bias_dps": [0, 0, 10001]})"),
         "gyroscope_bias_dps contains an invalid component"},
        {"accelerometer past validation", Doc(R"("calibration": {"accelerometer_neutral": [0, -150, 0]})"),
         "native control accelerometer calibration is invalid"},
        {"calibration strings", Doc(R"("calibration": {"controller_guid": "G", "controller_serial": "A:B"})"), "",
         [](const NativeControlConfig& c) {
             // The calibration identifiers follow the same rule as the controller's: "G" is kept
             // and "A:B" becomes "ab".
             EXPECT_EQ(c.calibration_controller_guid, "G");
             EXPECT_EQ(c.calibration_controller_serial, "ab");
         }},
        {"nested eight deep", Doc(R"("devices": {"x": [[[[[[0]]]]]]})"), ""},
        {"nested nine deep", Doc(R"("devices": {"x": [[[[[[[0]]]]]]]})"), "cannot parse native control config: "},
        {"text over 1 MiB", Doc("\"controller_guid\": \"" + std::string(kNativeControlConfigMaxBytes, 'a') + "\""),
         "cannot parse native control config: "},
    };
    // In the last rows, the root and devices objects count as two levels, so six arrays reach the
    // allowed eight and seven go past it. The oversized text holds a string that alone fills the
    // byte limit, so the surrounding document takes it over.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        NativeControlConfig out = NativeControlDefaults();
        // A bias found in no document. After success it must be gone when the row expects a plain
        // preset, and after failure it must still be there.
        out.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
        const NativeControlConfig before = out;
        // The marker shows whether the parser writes to the error text; on success it must not
        // even clear it.
        std::string error = "untouched";
        const bool ok = ParseNativeControlConfigText(c.text, &out, &error);
        if (c.message.empty()) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(error, "untouched");
            if (c.check) c.check(out);
        } else {
            EXPECT_FALSE(ok);
            // The library's texts follow some prefixes; match those by prefix.
            if (c.message.back() == ' ') {
                // The prefix has to be followed by something, otherwise the reason for the failure
                // would be lost.
                EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
                EXPECT_GT(error.size(), c.message.size());
            } else {
                EXPECT_EQ(error, c.message);
            }
            // A refused document must not leave some of its members applied.
            EXPECT_EQ(out, before);
        }
    }
    // The document is valid, so the missing output is what gets refused, and with no error text to
    // write to either.
    EXPECT_FALSE(ParseNativeControlConfigText(Doc(""), nullptr, nullptr));
}

// The writer checks a record before producing text, so a file that the loader would turn down is
// never handed out.
TEST(NativeControlConfigFile, WriterRefusesWhatCannotReadBack) {
    struct Case {
        const char* name;
        // Damages one field of an otherwise default record, so the message can be traced to that
        // field.
        std::function<void(NativeControlConfig&)> change;
        std::string message;
    };
    // Profile 9 and key 999 are values for which the writer has no valid name, 96 is one past the
    // dead zone limit, and the serial's bytes can begin no UTF-8 character.
    const std::vector<Case> cases = {
        {"profile 9", [](NativeControlConfig& c) { c.profile = ControlProfile{9}; },
         "invalid native control field: profile"},
        {"key 999", [](NativeControlConfig& c) { c.bindings[0].keyboard_primary = In::KeyboardKey{999}; },
         "invalid native control field: keyboard_primary"},
        {"dead zone", [](NativeControlConfig& c) { c.trigger_dead_zone_percent = 96; },
         "native control dead zones must be in [0, 95]"},
        {"serial not UTF-8", [](NativeControlConfig& c) { c.controller_serial = "\xff\xfe"; },
         "cannot serialise native control config: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeControlConfig config = NativeControlDefaults();
        c.change(config);
        std::string text = "untouched";
        std::string error;
        EXPECT_FALSE(SerializeNativeControlConfigText(config, &text, &error));
        // The text is handed over on success alone, so a caller keeps what it had.
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    std::string error;
    EXPECT_FALSE(SerializeNativeControlConfigText(NativeControlDefaults(), nullptr, &error));
    EXPECT_EQ(error, "native control config text output is null");
    // A controller_motion free camera is written as the source it stands for.
    NativeControlConfig motion = NativeControlDefaults();
    motion.free_camera_source = MotionSource::ControllerMotion;
    std::string text;
    ASSERT_TRUE(SerializeNativeControlConfigText(motion, &text, &error)) << error;
    // The aim object has a source too. Sorted keys put free_camera directly before profile, so
    // matching up to that key pins the check to the right object.
    EXPECT_NE(text.find("\"source\": \"right_stick\"\n  },\n  \"profile\""), std::string::npos) << text;
}

// The bad paths and contents differ in how far loading gets. Failure to open gives a message
// ending in the path; later failures put the path in front.
TEST(NativeControlConfigFile, LoadingRefusesMissingFoldersAndLargeFiles) {
    tavro_test::TempDir dir;
    NativeControlConfig out = NativeControlDefaults();
    const NativeControlConfig before = out;
    std::string error;
    EXPECT_FALSE(LoadNativeControlConfig(dir.Path() / "missing.json", &out, &error));
    EXPECT_EQ(error, "cannot open native control config: " + (dir.Path() / "missing.json").string());
    // A folder is reported with the same words as a missing file.
    EXPECT_FALSE(LoadNativeControlConfig(dir.Path(), &out, &error));
    EXPECT_EQ(error, "cannot open native control config: " + dir.Path().string());
    const fs::path large = dir.Path() / "large.json";
    // The document itself is valid, but the blanks alone fill the limit, so size is the one reason
    // to refuse it.
    WriteAll(large, Doc("") + std::string(kNativeControlConfigMaxBytes, ' '));
    EXPECT_FALSE(LoadNativeControlConfig(large, &out, &error));
    EXPECT_EQ(error, large.string() + ": cannot parse native control config: file is larger than 1 MiB");
    // A damaged file is named with the place of the fault and left as it is.
    const fs::path damaged = dir.Path() / "damaged.json";
    const std::string text = "{\n  \"schema\": \"tavro_native_controls_v1\",\n  ]\n}\n";
    WriteAll(damaged, text);
    EXPECT_FALSE(LoadNativeControlConfig(damaged, &out, &error));
    EXPECT_EQ(error.rfind(damaged.string() + ": cannot parse native control config: ", 0), 0u) << error;
    EXPECT_NE(error.find("line 3, column 3"), std::string::npos) << error;
    // Loading must not repair or replace the file, so that the user can still correct it by hand.
    EXPECT_EQ(ReadAll(damaged), text);
    // A well-formed file with a bad value is named too.
    WriteAll(damaged, Doc(R"("capture_mouse": "yes")"));
    EXPECT_FALSE(LoadNativeControlConfig(damaged, &out, &error));
    EXPECT_EQ(error, damaged.string() + ": capture_mouse must be boolean");
    // Trailing blanks inside the bound are JSON whitespace.
    WriteAll(large, Doc("") + std::string(kNativeControlConfigMaxBytes - Doc("").size(), ' '));
    // The file now has exactly the permitted size, so the limit itself is accepted. The load must
    // replace the whole record, this switch included.
    out.keyboard = false;
    EXPECT_TRUE(LoadNativeControlConfig(large, &out, &error)) << error;
    EXPECT_EQ(out, NativeControlPreset(ControlProfile::KeyboardMouse));
    (void)before;
}

// Runs saving through its stages: creating the folder, writing a temporary, replacing the target.
// A failure at any of them must leave earlier content in place and no temporary beside it.
TEST(NativeControlConfigFile, SavingCreatesFoldersAndNeverLeavesHalfAFile) {
    tavro_test::TempDir dir;
    const NativeControlConfig config = NativeControlDefaults();
    std::string error;

    // Neither a nor b exists yet, so the save has to create both levels.
    const fs::path nested = dir.Path() / "a" / "b" / "tavro_controls.json";
    ASSERT_TRUE(SaveNativeControlConfig(nested, config, &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(nested));
    EXPECT_TRUE(tavro_test::TemporariesBeside(nested).empty());

    // A full disk (a file size limit fails the write the same way, even for root) says why; the old file stays.
    const std::string written = ReadAll(nested);
    {
        // The limit belongs to this block alone; the reads and writes that follow need it lifted.
        const tavro_test::FileSizeLimit full(1);
        EXPECT_FALSE(SaveNativeControlConfig(nested, config, &error));
    }
    EXPECT_EQ(error, "could not write native control config " + nested.string() + ": File too large");
    // The new text goes to a temporary first, so the failed write never touches the target.
    EXPECT_EQ(ReadAll(nested), written);
    EXPECT_TRUE(tavro_test::TemporariesBeside(nested).empty());

    // A target that is a folder with content cannot be replaced.
    const fs::path folder = dir.Path() / "folder.json";
    fs::create_directories(folder);
    // The content matters: an empty folder might be replaceable, and a kept file shows that
    // nothing was removed.
    WriteAll(folder / "keep.txt", "kept");
    // Writing works here and the replacement fails, so this is the path on which the finished
    // temporary has to be cleaned up.
    EXPECT_FALSE(SaveNativeControlConfig(folder, config, &error));
    EXPECT_EQ(error, "could not atomically replace native control config " + folder.string() + ": Is a directory");
    EXPECT_EQ(ReadAll(folder / "keep.txt"), "kept");
    EXPECT_TRUE(tavro_test::TemporariesBeside(folder).empty());

    const fs::path file = dir.Path() / "plain";
    WriteAll(file, "x");
    // The parent of this path is an ordinary file, so its folder cannot be created and saving
    // stops before any write.
    EXPECT_FALSE(SaveNativeControlConfig(file / "tavro_controls.json", config, &error));
    EXPECT_EQ(error.rfind("cannot create native control config directory: ", 0), 0u) << error;
    EXPECT_EQ(ReadAll(file), "x");

    // Lists every path below the temporary folder, so a stray file at any depth changes the
    // result.
    const auto entries = [&] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) names.push_back(entry.path());
        return names;
    };
    const auto beforeEmpty = entries();
    // Removes the previous message, so the text checked next must come from this call.
    error.clear();
    EXPECT_FALSE(SaveNativeControlConfig("", config, &error));
    EXPECT_EQ(error, "native control config path is empty");
    // A refused path must not leave a file or folder behind under another name.
    EXPECT_EQ(entries(), beforeEmpty);

    // An invalid record is refused before the disk is touched; the old file stays.
    const std::string old = ReadAll(nested);
    NativeControlConfig invalid = config;
    // One past the highest index, 15. The record is checked as a whole, even though the rest of it
    // is the same as in the save that succeeded.
    invalid.controller_touchpad_index = 16;
    EXPECT_FALSE(SaveNativeControlConfig(nested, invalid, &error));
    EXPECT_EQ(error, "controller touchpad index must be in [0, 15]");
    EXPECT_EQ(ReadAll(nested), old);
}

}  // namespace
}  // namespace TavroNativeGame
