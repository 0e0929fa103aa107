// The graphics settings at start-up and on failing stores, through the framework's configuration
// file on disk: the store the program installs, a real file, an injected environment and clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_preset_library.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_persistence_port.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/window/graphics_settings_persistence.h"
#include "tavro_test/file_size_limit.h"
#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace Fast::Tavro;

using Environment = std::map<std::string, std::string>;

// Settings as the reader leaves them, so that a block of them is taken over unchanged.
GraphicsSettings Stored(GraphicsSettings s) {
    return DeserializeGraphicsSettings(SerializeGraphicsSettings(s), GraphicsSettings{}).Settings;
}

// The multiplier differs from the default of 1.0, so this one value tells whether a stored block
// was taken over or dropped.
GraphicsSettings Custom() {
    GraphicsSettings s;
    s.Preset = GraphicsPreset::Custom;
    s.Camera.FovMultiplier = 1.25f;
    return Stored(s);
}

// Holds one run of the settings over settings.json in the test's directory. A case writes the
// file, calls Start, checks the runtime and the file, then calls Stop before it prepares another
// file. File checks come before Stop, since ending the context may write the file again.
class GraphicsSettingsFileTest : public vorn_test::AppDirectoryTest {
protected:
    void TearDown() override {
        Stop();
        // A start that resets the settings says so in a notice, which is the process's.
        ClearHostNotices();
        // Comes last because Stop may still write into Dir(), which the base fixture provides.
        AppDirectoryTest::TearDown();
    }

    // The context saves its configuration when it goes: each case ends it before the next file.
    void Stop() {
        // Undoes Start in reverse: the runtime goes before the context whose configuration it was
        // built over. Start calls this even when nothing is running, so both steps must accept
        // that.
        runtime_.reset();
        Vorn::Context::DestroyInstance();
    }

    fs::path File() const { return Dir() / "settings.json"; }

    // Opens the configuration as the program does, then builds the settings over it.
    GraphicsSettingsRuntime& Start(Environment environment = {}) {
        Stop();
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Settings test", "st", "settings.json");
        // EXPECT is used because a fatal ASSERT needs a function returning void. The && keeps a
        // null context from being called.
        EXPECT_TRUE(context != nullptr && context->InitConfiguration());
        // The store must be in the slot before the runtime is built, as the tests expect the
        // file's values right after construction.
        slot_.Install(std::make_shared<Fast::TavroGraphicsSettingsPersistence>());
        // The lambda owns its map, so it stays usable after Start returns. Names missing from the
        // map read as unset, which keeps the real process environment out of the result.
        auto lookup = [environment = std::move(environment)](const char* name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        // The clock stands still at 1000, so no result depends on how long a test takes.
        runtime_ = std::make_unique<GraphicsSettingsRuntime>(lookup, [] { return std::uint64_t{1000}; }, slot_);
        return *runtime_;
    }

    // Reads the file with a second JSON parser, independent of the library that wrote it. The
    // script finds the document in d, and print ends its output with a newline, which the expected
    // strings include.
    std::string Python(const std::string& script) {
        return vorn_test::RunPython("import json, sys\nd = json.load(open(sys.argv[1]))\n" + script,
                                    {File().string()});
    }

    GraphicsSettingsPersistencePortSlot slot_;
    // Declared after slot_, so it is destroyed before the slot it was given.
    std::unique_ptr<GraphicsSettingsRuntime> runtime_;
};

TEST_F(GraphicsSettingsFileTest, StartUpReadsTheFileAndWritesOnlyWhatItMust) {
    {
        SCOPED_TRACE("no file");
        GraphicsSettingsRuntime& runtime = Start();
        EXPECT_EQ(SerializeGraphicsSettings(runtime.Snapshot()), SerializeGraphicsSettings(GraphicsSettings{}));
        // Having nothing to store counts as Saved, even though no file exists.
        EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
        EXPECT_FALSE(fs::exists(File()));
        Stop();
        // Stop may have left a file behind; remove simply returns false if there is none.
        fs::remove(File());
    }
    {
        SCOPED_TRACE("a block of a newer schema");
        json newer = SerializeGraphicsSettings(Custom());
        newer["SchemaVersion"] = 16;
        GraphicsPresetLibrary library;
        library.Save("Wide", Custom());
        const std::string text = json{{"Graphics", newer}, {"GraphicsPresets", library.Serialize()}}.dump(4);
        vorn_test::WriteFile(File(), text);
        GraphicsSettingsRuntime& runtime = Start();
        // The block holds 1.25, so 1.0 shows that it was not read. The presets sit under their own
        // key and still load, and the file keeps its exact text so that nothing of the newer block
        // is lost.
        EXPECT_EQ(runtime.Snapshot().Camera.FovMultiplier, 1.0f);
        EXPECT_EQ(runtime.UserPresetNames(), std::vector<std::string>{"Wide"});
        EXPECT_EQ(vorn_test::ReadFile(File()), text);
        Stop();
    }
    const std::string custom = json{{"Graphics", SerializeGraphicsSettings(Custom())}}.dump(4);
    {
        SCOPED_TRACE("an override of the session");
        vorn_test::WriteFile(File(), custom);
        // Must exist before Start, because the message is logged while the runtime is being built.
        const vorn_test::LogCapture log;
        GraphicsSettingsRuntime& runtime = Start({{"TAVRO_GRAPHICS_FXAA", "0"}});
        EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::SessionOnly);
        EXPECT_EQ(log.Count("TAVRO_GRAPHICS_FXAA is set; settings are kept for this session only"), 1u);
        GraphicsSettings s = runtime.Snapshot();
        s.Preset = GraphicsPreset::Custom;
        s.Camera.FovMultiplier = 1.5f;
        // The file still holds 1.25, so a store made by this Apply would change its text.
        runtime.Apply(s, true);
        EXPECT_EQ(vorn_test::ReadFile(File()), custom);
        Stop();
    }
    {
        SCOPED_TRACE("the ambient-occlusion debug view alone");
        vorn_test::WriteFile(File(), custom);
        GraphicsSettingsRuntime& runtime = Start({{"TAVRO_GRAPHICS_MXAO_DEBUG", "2"}});
        EXPECT_EQ(runtime.Snapshot().Camera.FovMultiplier, 1.25f);
        EXPECT_EQ(runtime.Snapshot().Effects.AO.MxaoDebugView, 2);
        // Unlike the FXAA override, this variable leaves saving enabled, yet the start itself must
        // not write the debug view to the file.
        EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
        EXPECT_EQ(vorn_test::ReadFile(File()), custom);
        Stop();
    }
    {
        SCOPED_TRACE("safe presentation after an early end");
        GraphicsSettings big = Custom();
        big.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
        big.Output = {3840, 2160, 60};
        big.AA.Mode = AntiAliasingMode::Upscaler;
        big.AA.Upscaler.Provider = UpscalerProvider::DLSS;
        json written = SerializeGraphicsSettings(big);
        // Empty lists the player wrote are kept as lists.
        written["Notes"] = {{"Kept", json::array()}, {"Empty", json::array()}};
        vorn_test::WriteFile(File(), json{{"Graphics", written}}.dump(4));
        Start({{"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}});
        // The player's values stay in the file, under "GraphicsBackup".
        EXPECT_EQ(Python("g = d['Graphics']\n"
                         "b = d['GraphicsBackup']\n"
                         "print(g['Window']['Mode'], g['Output']['Width'], g['AA']['Upscaler']['Provider'],\n"
                         "      g['Camera']['FovMultiplier'], b['Window']['Mode'], b['Output']['Width'],\n"
                         "      b['AA']['Upscaler']['Provider'], b['Notes'])\n"),
                  "Windowed 1280 NIS 1.25 ExclusiveFullscreen 3840 DLSS {'Empty': [], 'Kept': []}\n");
        Stop();
    }
    {
        SCOPED_TRACE("a file that is not JSON");
        const std::string broken = "{\"Graphics\": {\"Preset\": ";
        vorn_test::WriteFile(File(), broken);
        GraphicsSettingsRuntime& runtime = Start();
        EXPECT_EQ(SerializeGraphicsSettings(runtime.Snapshot()), SerializeGraphicsSettings(GraphicsSettings{}));
        EXPECT_EQ(vorn_test::ReadFile(File()), broken);  // nothing to store yet
        GraphicsSettings s = runtime.Snapshot();
        s.Preset = GraphicsPreset::Custom;
        s.Camera.FovMultiplier = 1.5f;
        // The first store replaces the text that could not be parsed, so that text has to survive
        // under the .unreadable name.
        runtime.Apply(s, true);
        EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
        EXPECT_EQ(vorn_test::ReadFile(Dir() / "settings.json.unreadable"), broken);
        EXPECT_EQ(Python("print(d['Graphics']['Camera']['FovMultiplier'])\n"), "1.5\n");
    }
}

TEST_F(GraphicsSettingsFileTest, AStoreTheDiskRefusesLeavesTheFileAndIsRetried) {
    const std::string custom = json{{"Graphics", SerializeGraphicsSettings(Custom())}}.dump(4);
    vorn_test::WriteFile(File(), custom);
    GraphicsSettingsRuntime& runtime = Start();
    GraphicsSettings s = runtime.Snapshot();
    s.Camera.FovMultiplier = 1.5f;
    {
        // The limit lasts for this block only, so the later retry can write.
        const tavro_test::FileSizeLimit refused(1);
        runtime.Apply(s, true);
    }
    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Failed);
    // A failed store does not roll back the session: 1.5 stays in use while the file keeps 1.25.
    EXPECT_EQ(runtime.Snapshot().Camera.FovMultiplier, 1.5f);
    EXPECT_EQ(vorn_test::ReadFile(File()), custom);
    std::vector<fs::path> leftovers;
    // A store that fails midway must not leave a partial or temporary file beside settings.json.
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir())) {
        if (entry.path().filename() != "settings.json") leftovers.push_back(entry.path().filename());
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();

    // No second Apply is made: the retry has to store the 1.5 that the runtime kept.
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
    EXPECT_EQ(Python("print(d['Graphics']['Camera']['FovMultiplier'])\n"), "1.5\n");
}

}  // namespace
