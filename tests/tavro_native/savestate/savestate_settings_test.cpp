// The settings block over the process's own graphics settings runtime (kept in a memory port), a
// top-screen runtime, a control runtime and the language settings, each with its file in a fresh
// folder.

#include "tavro_native/savestate/savestate_settings.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_persistence_port.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "tavro_test/graphics_settings_restore.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

// Stands in for the settings file: LoadRoot reports that there is nothing to load, and
// StoreGraphics keeps the last graphics document and counts the calls. A test can therefore see
// both that a store happened and what it held.
class MemoryPort final : public Fast::Tavro::GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(json&) override { return false; }
    bool StoreGraphics(const json& block) override {
        graphics = block;
        ++stores;
        return true;
    }
    bool StoreGraphicsPresets(const json&) override { return true; }
    bool StoreGraphicsBackup(const std::string&, const json&) override { return true; }

    json graphics;
    int stores = 0;
};

// The process runtime reads its port once, when first used: every test of this program shares it.
MemoryPort& Port() {
    // The static initialiser runs once per process, so the port is installed a single time however
    // many fixtures ask for it. The static shared pointer also keeps the object alive, so the
    // reference handed out stays valid after a test ends.
    static const std::shared_ptr<MemoryPort> port = [] {
        auto made = std::make_shared<MemoryPort>();
        Fast::Tavro::InstallGraphicsSettingsPersistencePort(made);
        return made;
    }();
    return *port;
}

// Port() is called for its side effect, the installation; its result is dropped. Going through
// here rather than straight to Instance() keeps that order in any test.
Fast::Tavro::GraphicsSettingsRuntime& Graphics() {
    Port();
    return Fast::Tavro::GraphicsSettingsRuntime::Instance();
}

// SetUp expects "en" to be selected while the language file does not exist yet. "de" is the change
// the tests make, and "xx" must stay out of this list because one test needs a code that is
// refused.
const std::vector<GameLanguage> kLanguages = {{"en", "English", 1}, {"de", "Deutsch", 3}, {"fr", "Francais", 2}};

class SavestateSettingsTest : public ::testing::Test {
protected:
    // Moves the shared graphics runtime to the Custom preset, then gives this test its own
    // top-screen, control and language runtimes, whose files lie in the fresh folder and do not
    // exist yet.
    void SetUp() override {
        // The Authentic preset resets the camera whatever is stored: the tests change the camera.
        Fast::Tavro::GraphicsSettings custom = restore.Before();
        custom.Preset = Fast::Tavro::GraphicsPreset::Custom;
        Graphics().RestorePreferences(custom, false);
        topScreen = std::make_shared<TopScreenUiConfigRuntime>(dir.Path() / "topscreen.json", TopScreenUiConfig{});
        controls = std::make_shared<NativeControlConfigRuntime>(dir.Path() / "controls.json", NativeControlConfig{});
        language = std::make_shared<GameLanguageSettings>(dir.Path() / "game_language.json", kLanguages);
        // CaptureChanged ends by selecting "en" again, which only puts things back if "en" was the
        // selection at the start.
        ASSERT_EQ(language->Selected(), "en");
    }
    // Aggregate in the order top screen, controls, language. Tests that want an owner missing
    // write the same list with nullptr in its place.
    SavestateSettingsOwners Owners() const { return {topScreen, controls, language}; }

    // Captures with every owner after changing each part, then puts the changes back.
    std::string CaptureChanged() {
        // The local copy serves both directions: the flag is flipped and restored here, then
        // flipped again after the capture. If it began false, the block holds true and the runtime
        // ends at false, with the other fields as they were.
        Fast::Tavro::GraphicsSettings graphics = Graphics().Snapshot();
        graphics.Camera.ExtendedDrawDistance = !graphics.Camera.ExtendedDrawDistance;
        Graphics().RestorePreferences(graphics, false);
        TopScreenUiConfig config;
        // Differs from the default, which the Python check below prints as 0.7, so a later apply
        // has something visible to change.
        config.hud_scale = 1.0f;
        topScreen->Preview(config);
        NativeControlConfig controlConfig;
        controlConfig.invert_y = true;
        std::string error;
        EXPECT_TRUE(controls->Preview(controlConfig, &error)) << error;
        EXPECT_TRUE(language->Select("de"));
        // Must run while all four changes are in force. The block then differs from the live
        // settings once they are put back, and applying it has an observable effect on each part.
        const std::string block = CaptureSavestateSettings(Owners());

        graphics.Camera.ExtendedDrawDistance = !graphics.Camera.ExtendedDrawDistance;
        Graphics().RestorePreferences(graphics, false);
        // The second preview on this runtime since SetUp. Later tests compare its revision with a
        // fixed number, so adding or removing a preview in this helper means updating those
        // numbers.
        topScreen->Preview({});
        EXPECT_TRUE(controls->Preview({}, &error)) << error;
        EXPECT_TRUE(language->Select("en"));
        return block;
    }

    // A block of the current settings with the graphics document edited.
    static std::string BlockWithGraphics(const std::function<void(json&)>& edit) {
        // The edit works on the serialized document, not on the typed settings, so it can write
        // values such as a schema of 999. The block has no other parts, so applying it with all
        // owners still gives a single line.
        json graphics = Fast::Tavro::SerializeGraphicsSettings(Graphics().Snapshot());
        edit(graphics);
        return json{{"schema", 1}, {"graphics", graphics}}.dump();
    }

    // The port goes in before the runtime is first made.
    MemoryPort& port = Port();
    // Members are built in this order and destroyed in reverse. The port is therefore in place
    // before this one is made, and the fixture lets go of its three runtimes before the folder
    // holding their files.
    tavro_test::GraphicsSettingsRestore restore;
    tavro_test::TempDir dir;
    std::shared_ptr<TopScreenUiConfigRuntime> topScreen;
    std::shared_ptr<NativeControlConfigRuntime> controls;
    std::shared_ptr<GameLanguageSettings> language;
};

TEST_F(SavestateSettingsTest, ACapturedBlockIsCompactAndPythonReadsItsKeysInOrder) {
    const std::string block = CaptureSavestateSettings(Owners());
    EXPECT_EQ(block.find('\n'), std::string::npos);
    EXPECT_EQ(block.find(": "), std::string::npos);
    const fs::path file = dir.Path() / "block.json";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Python opens it.
    std::ofstream(file, std::ios::binary) << block;
    // Joining a Python dict gives its keys in the order the file lists them, which is what exposes
    // the key order. Rounding to three places keeps the check free of how a float near 0.7 is
    // printed.
    const std::string command = std::string(TAVRO_PYTHON3) +
                                " -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                "print(','.join(d), d['schema'], d['language'], round(d['topscreen']['hud_scale'], 3))\" " +
                                file.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    // One byte is held back, so at most 255 are read; the expected line is far shorter than that.
    const std::string printed(buffer, std::fread(buffer, 1, sizeof(buffer) - 1, pipe));
    // A block Python cannot parse, or one missing a member named in the script, ends the script
    // with a non-zero status and is caught here.
    EXPECT_EQ(pclose(pipe), 0);
    // The keys come out sorted by name because nlohmann's default object type is an ordered map.
    EXPECT_EQ(printed, "controls,graphics,language,schema,topscreen 1 en 0.7\n");

    // Without owners only the graphics go in.
    EXPECT_EQ(json::parse(CaptureSavestateSettings({})).size(), 2u);
}

TEST_F(SavestateSettingsTest, EveryPartAppliesWithItsOwnLine) {
    // Read before CaptureChanged, which flips the flag for the capture and then flips it back. The
    // block holds the opposite value, so after the apply the flag must differ from this one.
    const bool extendedBefore = Graphics().Snapshot().Camera.ExtendedDrawDistance;
    const std::string block = CaptureChanged();
    // Counted after CaptureChanged, so stores caused by its own restores are not credited to the
    // apply.
    const int storesBefore = Port().stores;
    const SavestateSettingsApplyResult result = ApplySavestateSettings(block, Owners());
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.lines, (Lines{"Graphics: applied (display mode kept)", "TopScreen: applied", "Controls: applied",
                                   "Language: de, applies at the next full start"}));
    EXPECT_NE(Graphics().Snapshot().Camera.ExtendedDrawDistance, extendedBefore);
    // Stored as well as applied.
    EXPECT_GT(Port().stores, storesBefore);
    // Compares the last stored document with the live settings as a whole, which would catch a
    // store made before the settings reached their final state.
    EXPECT_EQ(Port().graphics, Fast::Tavro::SerializeGraphicsSettings(Graphics().Snapshot()));
    EXPECT_EQ(topScreen->Snapshot().config.hud_scale, 1.0f);
    TopScreenUiConfig saved;
    std::string error;
    // Reads the file back through the loader instead of asking the runtime, so a change that was
    // only previewed and not saved would fail here.
    ASSERT_TRUE(LoadTopScreenUiConfig(topScreen->Path(), &saved, &error)) << error;
    EXPECT_EQ(saved.hud_scale, 1.0f);
    EXPECT_TRUE(controls->Snapshot().config.invert_y);
    EXPECT_TRUE(fs::is_regular_file(controls->Path()));
    EXPECT_EQ(language->Selected(), "de");

    // The same block again: the language is already chosen.
    EXPECT_EQ(ApplySavestateSettings(block, Owners()).lines.back(), "Language: unchanged");
}

TEST_F(SavestateSettingsTest, TheDisplayModeStaysAsItIsNow) {
    // Every display field in the stored copy is shifted away from its present value, such as the
    // width by 640 and the refresh rate by 60, so one that leaked through would show. The camera
    // flag is changed too, as the control that must get through.
    Fast::Tavro::GraphicsSettings now = Graphics().Snapshot();
    Fast::Tavro::GraphicsSettings stored = now;
    stored.Window.Mode = Fast::Tavro::GraphicsWindowMode::Borderless;
    stored.Window.Display = now.Window.Display + 1;
    stored.Output.Width = now.Output.Width + 640;
    stored.Output.Height = now.Output.Height + 360;
    stored.Output.RefreshRate = now.Output.RefreshRate + 60;
    stored.Presentation.VSync = !now.Presentation.VSync;
    stored.Camera.ExtendedDrawDistance = !now.Camera.ExtendedDrawDistance;
    const std::string block = json{{"schema", 1}, {"graphics", Fast::Tavro::SerializeGraphicsSettings(stored)}}.dump();

    // No owners are passed, yet the graphics apply; the other parts are neither in the block nor
    // owned, so one line is all that comes back.
    const SavestateSettingsApplyResult result = ApplySavestateSettings(block, {});
    EXPECT_EQ(result.lines, (Lines{"Graphics: applied (display mode kept)"}));
    const Fast::Tavro::GraphicsSettings after = Graphics().Snapshot();
    EXPECT_EQ(after.Window.Mode, now.Window.Mode);
    EXPECT_EQ(after.Window.Display, now.Window.Display);
    EXPECT_EQ(after.Output.Width, now.Output.Width);
    EXPECT_EQ(after.Output.Height, now.Output.Height);
    EXPECT_EQ(after.Output.RefreshRate, now.Output.RefreshRate);
    EXPECT_EQ(after.Presentation.VSync, now.Presentation.VSync);
    // Without this check, an apply that ignored the whole graphics part would pass the comparisons
    // above.
    EXPECT_EQ(after.Camera.ExtendedDrawDistance, stored.Camera.ExtendedDrawDistance);
    // The apply must not leave a presentation change pending, as the window and output are meant
    // to stay untouched.
    EXPECT_EQ(Graphics().PresentationStatus().State, Fast::Tavro::PresentationTransactionState::Idle);
}

TEST_F(SavestateSettingsTest, GraphicsThatNeedCorrectionOrCannotBeReadSaySo) {
    // A corrected field still counts as success and only changes the wording, whereas a document
    // with a newer schema is refused and makes the whole result fail.
    const struct {
        const char* name;
        std::function<void(json&)> edit;
        bool succeeded;
        std::string line;
    } cases[] = {
        {"a field out of range", [](json& g) { g["Camera"]["FovMultiplier"] = 99.0; }, true,
         "Graphics: applied with corrected fields (display mode kept)"},
        {"a newer schema", [](json& g) { g["SchemaVersion"] = 999; }, false,
         "Graphics: rejected (newer schema preserved without loading)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each block is made from the settings current at that moment, so the second case starts
        // from what the first one left behind.
        const SavestateSettingsApplyResult result = ApplySavestateSettings(BlockWithGraphics(c.edit), Owners());
        EXPECT_EQ(result.succeeded, c.succeeded);
        EXPECT_EQ(result.lines, Lines{c.line});
    }
    // The first case asked for 99.0. A value of at most 2.0 shows that the corrected number was
    // put in force, not just reported.
    EXPECT_LE(Graphics().Snapshot().Camera.FovMultiplier, 2.0f);
}

// A load judges the state's colour targets under the anti-aliasing mode the block will leave in force,
// before it applies the block: the mode asked for is the one the apply then makes current, and asking
// changes nothing.
TEST_F(SavestateSettingsTest, TheAntiAliasingModeALoadLeavesInForceIsTheOneTheApplyMakesCurrent) {
    using Fast::Tavro::AntiAliasingMode;
    const auto msaa = [](json& g) {
        g["Preset"] = "Custom";
        g["AA"]["Mode"] = "MSAA";
        g["AA"]["MsaaSamples"] = 4;
    };
    const struct {
        const char* name;
        // A function rather than a ready string: the block is built inside the loop, after the
        // base mode has been set, so it carries the settings of its own case.
        std::function<std::string()> block;
        AntiAliasingMode mode;
    } cases[] = {
        {"MSAA asked", [&] { return BlockWithGraphics(msaa); }, AntiAliasingMode::MSAA},
        {"TAA asked", [] { return BlockWithGraphics([](json& g) { g["AA"]["Mode"] = "TAA"; }); }, AntiAliasingMode::TAA},
        {"MSAA in a newer schema",
         [&] {
             return BlockWithGraphics([&](json& g) {
                 msaa(g);
                 g["SchemaVersion"] = 999;
             });
         },
         AntiAliasingMode::FXAA},
        {"MSAA in a block of another schema",
         [&] {
             // Here the graphics document itself stays readable and only the outer schema is
             // wrong, the reverse of the case before it.
             json block = json::parse(BlockWithGraphics(msaa));
             block["schema"] = 2;
             return block.dump();
         },
         AntiAliasingMode::FXAA},
        {"no graphics part", [] { return json{{"schema", 1}}.dump(); }, AntiAliasingMode::FXAA},
        {"not JSON", [] { return std::string("{\"schema\": 1, \"graphics\": "); }, AntiAliasingMode::FXAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fast::Tavro::GraphicsSettings base = Graphics().Snapshot();
        // FXAA is asked for by none of the cases, so getting it back means the block was not
        // followed and the current mode stands. Resetting it each time also clears what the
        // previous case applied.
        base.AA.Mode = AntiAliasingMode::FXAA;
        // Fatal on purpose: were the base refused, an expected FXAA would prove nothing.
        ASSERT_TRUE(Graphics().RestorePreferences(base, false).Accepted());
        const std::string block = c.block();
        // Taken after the base is set and before the question is asked, so an equal revision
        // afterwards shows that asking published nothing.
        const std::uint64_t revision = Graphics().SnapshotWithRevision().Revision;
        EXPECT_EQ(SavestateSettingsAntiAliasingMode(block), c.mode);
        EXPECT_EQ(Graphics().SnapshotWithRevision().Revision, revision);
        // The result is dropped because several of these blocks are refused; what counts is the
        // mode in force afterwards, which must match the earlier answer in either outcome.
        ApplySavestateSettings(block, Owners());
        EXPECT_EQ(Graphics().Snapshot().AA.Mode, c.mode);
    }
}

TEST_F(SavestateSettingsTest, APartWithoutItsOwnerOrWithBadDataLeavesTheOthersApplying) {
    // Kept as parsed JSON so that each step below can copy it and spoil different members.
    const json captured = json::parse(CaptureChanged());

    // Saved in the top-screen profile, loaded in another.
    SavestateSettingsApplyResult result = ApplySavestateSettings(captured.dump(), {nullptr, controls, language});
    // A missing top-screen owner is reported but is no failure.
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.lines, (Lines{"Graphics: applied (display mode kept)", "TopScreen: stored, not active in this UI profile",
                                   "Controls: applied", "Language: de, applies at the next full start"}));
    // CaptureChanged has already previewed this runtime twice. The revision must still stand where
    // that left it, as the apply was not given this runtime.
    EXPECT_EQ(topScreen->Snapshot().revision, 3u);

    // Bad top-screen data, no language member, no control owner (skipped without a line).
    json block = captured;
    // 130 lies between the steps 125 and 150, so the top-screen part is refused while the graphics
    // before it still apply.
    block["topscreen"]["rain_3d_density_percent"] = 130;
    block.erase("language");
    result = ApplySavestateSettings(block.dump(), {topScreen, nullptr, language});
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.lines, (Lines{"Graphics: applied (display mode kept)",
                                   "TopScreen: TopScreen rain_3d_density_percent must use 25 percent steps"}));

    // Controls that do not read, and a language no one offers.
    block = captured;
    // An array where an object is expected. The checks below want the prefix and some text after
    // it, and leave the wording of the reason open.
    block["controls"] = json::array();
    block["language"] = "xx";
    result = ApplySavestateSettings(block.dump(), Owners());
    EXPECT_FALSE(result.succeeded);
    // Fatal because the checks after it index the lines.
    ASSERT_EQ(result.lines.size(), 4u);
    EXPECT_EQ(result.lines[1], "TopScreen: applied");
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(result.lines[2].rfind("Controls: ", 0), 0u);
    EXPECT_GT(result.lines[2].size(), std::string("Controls: ").size());
    EXPECT_EQ(result.lines[3], "Language: xx is not an available language");
    // The first apply in this test chose "de". The refused "xx" must leave that choice alone
    // rather than fall back to "en".
    EXPECT_EQ(language->Selected(), "de");

    // A language member that is not a text is not reported.
    block["language"] = 3;
    // The block still has the bad controls, so three lines remain: graphics, top screen and
    // controls.
    EXPECT_EQ(ApplySavestateSettings(block.dump(), Owners()).lines.size(), 3u);
}

TEST_F(SavestateSettingsTest, ADamagedBlockAppliesNothing) {
    const json captured = json::parse(CaptureChanged());
    // Each call copies the captured block and replaces one member, so the case differs from a
    // working block in that member alone.
    const auto with = [&](const char* key, json value) {
        json block = captured;
        block[key] = std::move(value);
        return block.dump();
    };
    json withoutSchema = captured;
    withoutSchema.erase("schema");
    // Apart from the truncated text, the array and the empty string, these cases hold the full
    // captured settings, so a lapse in the schema or syntax check would apply them. The true case
    // makes sure a boolean is not taken for the number 1.
    const struct {
        const char* name;
        std::string block;
    } cases[] = {
        {"schema 2", with("schema", 2)},
        {"schema text", with("schema", "x")},
        {"schema true", with("schema", true)},
        {"schema null", with("schema", nullptr)},
        {"no schema", withoutSchema.dump()},
        {"an array", "[1]"},
        {"not JSON", "{\"schema\":1"},
        {"a comment", "/* */" + captured.dump()},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SavestateSettingsApplyResult result = ApplySavestateSettings(c.block, Owners());
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.lines, Lines{"Settings: unsupported or damaged settings block"});
    }
    // The captured block holds "de", an inverted axis and another scale. Finding the values
    // CaptureChanged put back shows that no part was applied before the block was refused.
    EXPECT_EQ(topScreen->Snapshot().revision, 3u);
    EXPECT_EQ(language->Selected(), "en");
    EXPECT_FALSE(controls->Snapshot().config.invert_y);
    // A schema of 1.0 is the number 1.
    EXPECT_TRUE(ApplySavestateSettings(with("schema", 1.0), Owners()).succeeded);
}

}  // namespace
}  // namespace TavroNativeGame
