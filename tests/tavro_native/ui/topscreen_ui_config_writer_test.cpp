/*
 * Checks that a settings record survives the trip from memory to JSON text to disk and back, and
 * that a refused save leaves no trace. EveryFieldChanged supplies a record that the serializer
 * must accept, and the tests send it through serialize, parse, save and load, comparing whole
 * records at the end. One test hands the text to a Python interpreter, which judges the layout
 * independently of the C++ parser. The failure tests compare exact error messages and then look at
 * the directory itself for leftover files. Each test that touches the disk works in its own
 * temporary directory.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line feeds as they were written. A file that cannot be opened reads as an
// empty string, so a missing file shows up as a failed comparison in the caller.
std::string ReadWrittenFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every field away from its default, so a field the writer forgets shows.
TopScreenUiConfig EveryFieldChanged() {
    using A = TopScreenDpadAction;
    // The values must also stay within the accepted ranges, since the round trip asserts that
    // serializing succeeds. For example, 1.15 is eleven 0.05 steps above 0.60, -3 is the lowest
    // hud_margin_x, and the shortcut order is a permutation of 0 to 3.
    TopScreenUiConfig c;
    c.hud_layout = TopScreenHudLayout::Restoration;
    c.hud_scale = 1.15f;
    c.hud_margin_x = -3;
    c.hud_margin_y = 16;
    c.magic_bar_y = 10;
    c.dpad_offset_x = -50;
    c.dpad_offset_y = 18;
    c.dpad_size_percent = 55;
    c.button_group_offset_x = -20;
    c.button_group_offset_y = 40;
    c.button_group_size_percent = 145;
    c.minimap_visible = false;
    c.render_hud = false;
    c.render_dpad_icons = false;
    c.render_items_hint = false;
    c.select_action = TopScreenSelectAction::MinimapToggle;
    c.exit_items_to_save_screen = false;
    c.camera_zoom_percent = 75;
    c.camera_fov_percent = 140;
    c.dpad_child = {A::ShieldToggle, A::TunicToggle, A::None, A::AllBootsToggle};
    c.dpad_adult = {A::SwordToggle, A::MinimapToggle, A::Boomerang, A::Slingshot};
    c.free_camera_enabled = true;
    c.free_camera_speed_level = 0;
    c.free_camera_smoothing = TopScreenFreeCameraSmoothing::Heavy;
    c.free_camera_invert_x = true;
    c.free_camera_invert_y = true;
    c.c_stick_aim_speed_level = 8;
    c.c_stick_aim_invert_x = true;
    c.c_stick_aim_invert_y = true;
    c.quick_put_away = false;
    c.landing_roll_fix = false;
    c.roll_dash = false;
    c.aiming_reticle = false;
    c.rain_3d = false;
    c.rain_3d_density_percent = 300;
    c.items_shortcut_order = {2, 0, 3, 1};
    return c;
}

TEST(SerializeTopScreenUiConfigText, TextReadsBackIntoTheSameRecord) {
    for (const TopScreenUiConfig& config : {TopScreenUiConfig{}, EveryFieldChanged()}) {
        std::string text, error;
        ASSERT_TRUE(SerializeTopScreenUiConfigText(config, &text, &error)) << error;
        TopScreenUiConfig reread;
        // The output starts with a margin the text does not hold, so a parser that skipped the key
        // would leave 7 behind. For the changed record it must become -3.
        reread.hud_margin_x = 7;
        ASSERT_TRUE(ParseTopScreenUiConfigText(text, &reread, &error)) << error;
        EXPECT_EQ(reread, config) << text;
    }
}

// Python's own reader and writer agree byte for byte: sorted keys, two-space indent, final line feed.
TEST(SerializeTopScreenUiConfigText, TextIsSortedIndentedJsonEndingInALineFeed) {
    std::string text, error;
    ASSERT_TRUE(SerializeTopScreenUiConfigText(TopScreenUiConfig{}, &text, &error)) << error;
    EXPECT_TRUE(text.starts_with("{\n  \"aiming_reticle\": true,\n")) << text;
    EXPECT_TRUE(text.ends_with("\n}\n")) << text;
    // 0.7f is not exactly 0.7. Widened to double before printing it would come out as
    // 0.699999988079071, which Python would reproduce without complaint, so the script below
    // cannot catch it.
    EXPECT_NE(text.find("\n  \"hud_scale\": 0.7,\n"), std::string::npos) << "the shortest text of the float" << text;
    EXPECT_NE(text.find("\n  \"dpad_offset_y\": -1,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  \"schema\": \"tavro_topscreen_ui_v2\",\n"), std::string::npos) << text;

    tavro_test::TempDir dir;
    const fs::path file = dir.Path() / "written.json";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(file, std::ios::binary) << text;
    // The 37 keys are the 36 fields set in EveryFieldChanged plus "schema", so a new field changes
    // this count. Python dictionaries keep the order of the file, which is why comparing the key
    // list with its sorted copy tests the order in the text.
    const std::string script =
        "import json,sys\n"
        "text=open(sys.argv[1],encoding='utf-8').read()\n"
        "doc=json.loads(text)\n"
        "assert len(doc)==37, len(doc)\n"
        "assert next(iter(doc))=='aiming_reticle'\n"
        "assert list(doc)==sorted(doc)\n"
        "assert json.dumps(doc,indent=2,sort_keys=True)+'\\n'==text\n"
        "print('ok')\n";
    const fs::path scriptFile = dir.Path() / "check.py";
    std::ofstream(scriptFile, std::ios::binary) << script;
    // A failed Python assert prints its traceback to stderr; 2>&1 brings it into the pipe so that
    // it appears in the test's failure message.
    const std::string command = std::string(TAVRO_PYTHON3) + " " + scriptFile.string() + " " + file.string() + " 2>&1";
    // The deleter closes the pipe if the test leaves early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, read);
    // release() hands the pipe over so that it is closed once, here, where the exit status can be
    // read. The loop above has already read to the end of the output.
    EXPECT_EQ(pclose(pipe.release()), 0) << output;
    EXPECT_EQ(output, "ok\n");
}

TEST(SerializeTopScreenUiConfigText, ARecordOutOfRangeIsNotWritten) {
    // Each case spoils one field of a default record, so the message can come from that field
    // alone. The scale 0.62 lies inside the range but between the steps 0.60 and 0.65, and the
    // order {0, 0, 1, 2} repeats 0 and lacks 3.
    struct Case {
        const char* name;
        void (*change)(TopScreenUiConfig&);
        const char* message;
    };
    const Case cases[]{
        {"margin", [](TopScreenUiConfig& c) { c.hud_margin_x = 20; },
         "TopScreen hud_margin_x must be between -3 and 16"},
        {"layout", [](TopScreenUiConfig& c) { c.hud_layout = static_cast<TopScreenHudLayout>(7); },
         "TopScreen hud_layout must be normal or restoration"},
        {"scale", [](TopScreenUiConfig& c) { c.hud_scale = 0.62f; },
         "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps"},
        {"action", [](TopScreenUiConfig& c) { c.dpad_adult[3] = static_cast<TopScreenDpadAction>(14); },
         "TopScreen dpad_adult contains an unknown action"},
        {"order", [](TopScreenUiConfig& c) { c.items_shortcut_order = {0, 0, 1, 2}; },
         "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3"},
    };
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "topscreen_ui.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopScreenUiConfig config;
        c.change(config);
        // The marker text shows that a refused record leaves the caller's string as it was, with
        // no partial JSON in it.
        std::string text = "before", error;
        EXPECT_FALSE(SerializeTopScreenUiConfigText(config, &text, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(text, "before");
        // Cleared so that the message checked next must come from the save and not from the
        // serializer call above.
        error.clear();
        EXPECT_FALSE(SaveTopScreenUiConfig(path, config, &error));
        EXPECT_EQ(error, c.message);
        // Neither the target nor a temporary may exist. The directory is shared by the cases, so a
        // leftover from one would fail the later ones too.
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    std::string error;
    EXPECT_FALSE(SerializeTopScreenUiConfigText(TopScreenUiConfig{}, nullptr, &error));
    EXPECT_EQ(error, "TopScreen UI config text output is null");
}

TEST(SaveTopScreenUiConfig, ReplacesTheFileAndLeavesNoTemporary) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "topscreen_ui.json";
    std::ofstream(path, std::ios::binary) << "old";
    std::string error;
    ASSERT_TRUE(SaveTopScreenUiConfig(path, EveryFieldChanged(), &error)) << error;
    std::string text;
    ASSERT_TRUE(SerializeTopScreenUiConfigText(EveryFieldChanged(), &text, &error));
    EXPECT_EQ(ReadWrittenFile(path), text);
    EXPECT_TRUE(tavro_test::TemporariesBeside(path).empty());
    TopScreenUiConfig loaded;
    ASSERT_TRUE(LoadTopScreenUiConfig(path, &loaded, &error)) << error;
    EXPECT_EQ(loaded, EveryFieldChanged());

    EXPECT_FALSE(SaveTopScreenUiConfig({}, TopScreenUiConfig{}, &error));
    EXPECT_EQ(error, "TopScreen UI config path is empty");
    // The parent directory does not exist and the save does not create it, so the system's own
    // error text ends the message.
    const fs::path unreachable = dir.Path() / "missing" / "topscreen_ui.json";
    EXPECT_FALSE(SaveTopScreenUiConfig(unreachable, TopScreenUiConfig{}, &error));
    EXPECT_EQ(error, "could not write TopScreen UI config " + unreachable.string() + ": No such file or directory");
}

TEST(SaveTopScreenUiConfig, AFailedReplaceLeavesTheTargetAndNoTemporary) {
    tavro_test::TempDir dir;
    const fs::path target = dir.Path() / "topscreen_ui.json";
    // A directory in the target's place lets the new content be written beside it but makes the
    // final rename fail, which reaches the error path after the temporary file exists.
    fs::create_directory(target);
    std::ofstream(target / "kept.txt", std::ios::binary) << "kept";
    std::string error;
    EXPECT_FALSE(SaveTopScreenUiConfig(target, TopScreenUiConfig{}, &error));
    EXPECT_EQ(error, "could not atomically replace TopScreen UI config " + target.string() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(ReadWrittenFile(target / "kept.txt"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
    // The one entry left is the target directory, so the temporary was removed after the failed
    // rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace TavroNativeGame
