/*
 * Checks how the graphics settings runtime loads, corrects, backs up and stores its blocks,
 * against a configuration held in memory. PortRun fills a MemoryPort, installs it in a slot and
 * then constructs the runtime, whose start-up already reads and may rewrite the configuration.
 * Tests then apply changes or publish capabilities and compare the snapshot, the save state, the
 * port's JSON, the order of successful stores and the messages. A later start is played by passing
 * the port's root to a new PortRun. Host notices outlive a runtime, so several tests clear them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/host_notice.h"
#include "runtime_test_support.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// A configuration held in memory; stores can be refused or made to throw.
class MemoryPort final : public GraphicsSettingsPersistencePort {
public:
    // Hands out a copy of the whole root, or returns false and leaves out untouched when there is
    // no configuration. That false is how a first start without a file is played.
    bool LoadRoot(json& out) override {
        if (!hasRoot) return false;
        out = root;
        return true;
    }
    bool StoreGraphics(const json& block) override { return Store("Graphics", block); }
    bool StoreGraphicsPresets(const json& block) override { return Store("GraphicsPresets", block); }
    // The key comes from the runtime, and the tests see GraphicsBackup and GraphicsAsWritten here.
    // refuseBackup is checked before Store, so it blocks backups alone: settings and presets can
    // still be written, which lets a test prove that a block is left in place when its backup
    // fails.
    bool StoreGraphicsBackup(const std::string& key, const json& block) override {
        if (refuseBackup) return false;
        return Store(key.c_str(), block);
    }

    // Stays false until a root is given or a store succeeds, so a run that began without a
    // configuration has one after its first save.
    bool hasRoot = false;
    json root = json::object();
    bool refuse = false;
    bool fail = false;
    bool refuseBackup = false;
    // Keys of the stores that succeeded, in order and with repeats. Tests read from it that a
    // backup went in before the block it protects was replaced, and that an unchanged block caused
    // no write.
    std::vector<std::string> stores;

private:
    // Both failures come before the first change, so a failed attempt leaves root, hasRoot and
    // stores as they were. With both switches on, the exception wins. A success replaces the block
    // under its key and leaves the other keys alone.
    bool Store(const char* key, const json& block) {
        if (fail) throw std::runtime_error("disk on fire");
        if (refuse) return false;
        root[key] = block;
        hasRoot = true;
        stores.push_back(key);
        return true;
    }
};

// One start of the program over a given configuration. The test keeps the port and shares it with
// the runtime, so it can change the failure switches and read what was stored while the runtime is
// alive. Members are destroyed in reverse order, the runtime before this handle on the port.
struct PortRun {
    std::shared_ptr<MemoryPort> port = std::make_shared<MemoryPort>();
    std::unique_ptr<GraphicsSettingsRuntime> runtime;

    // The port must hold its configuration before the runtime is made, because loading, correcting
    // and rewriting happen in the runtime's constructor. A null root means no configuration at
    // all, which differs from an empty object. The root is copied, so the caller's JSON can be
    // compared afterwards with what the port holds.
    explicit PortRun(const json* root, TestRuntime::Environment environment = {}) {
        if (root != nullptr) {
            port->hasRoot = true;
            port->root = *root;
        }
        GraphicsSettingsPersistencePortSlot slot;
        slot.Install(port);
        runtime = std::make_unique<GraphicsSettingsRuntime>(TestRuntime::Lookup(std::move(environment)),
                                                            TestRuntime::ManualClock{}.Function(), slot);
    }
};

json Written(const GraphicsSettings& s) { return SerializeGraphicsSettings(s); }

// A notice a start posts outlives the test: later window tests would see it.
void ClearHostNotice() { PostHostNotice("", false, HostNoticeClock::now() - std::chrono::hours(1)); }

// Settings as the reader leaves them, so that a block of them is taken over unchanged.
GraphicsSettings Stored(GraphicsSettings s) {
    return DeserializeGraphicsSettings(Written(s), GraphicsSettings{}).Settings;
}

TEST(GraphicsSettingsRuntimePersistence, StartUpLoadsAdoptsAndRewritesOnlyWhatItMust) {
    {
        PortRun run(nullptr);  // no configuration
        EXPECT_EQ(Written(run.runtime->Snapshot()), Written(GraphicsSettings{}));
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Saved);
        EXPECT_TRUE(run.port->stores.empty());
    }
    GraphicsSettings custom;
    custom.Preset = GraphicsPreset::Custom;
    custom.Camera.FovMultiplier = 1.25f;
    custom = Stored(custom);
    {
        const json root = {{"Graphics", Written(custom)}};
        PortRun run(&root);
        EXPECT_EQ(Written(run.runtime->Snapshot()), Written(custom));
        EXPECT_TRUE(run.port->stores.empty());
    }
    {
        json newer = Written(custom);
        // One above the 15 used by the hand-written blocks in the tests below. A block from a
        // newer version is not read, so the multiplier is the default 1.0 and not 1.25, and the
        // block is left in the port as it was. The preset library is read on its own and still
        // gives Wide.
        newer["SchemaVersion"] = 16;
        GraphicsPresetLibrary library;
        library.Save("Wide", custom);
        const json root = {{"Graphics", newer}, {"GraphicsPresets", library.Serialize()}};
        PortRun run(&root);
        EXPECT_EQ(run.runtime->Snapshot().Camera.FovMultiplier, 1.0f);
        EXPECT_EQ(run.runtime->UserPresetNames(), std::vector<std::string>{"Wide"});
        EXPECT_TRUE(run.port->stores.empty());
        EXPECT_EQ(run.port->root.at("Graphics"), newer);
    }
    {
        const json root = {{"Graphics", Written(custom)}};
        // FXAA set to 0 changes no setting, yet naming a listed variable is enough to keep the run
        // off the configuration: the stored 1.25 is not loaded, and a saved preset lives in memory
        // until the run ends.
        PortRun run(&root, {{"TAVRO_GRAPHICS_FXAA", "0"}});
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::SessionOnly);
        EXPECT_EQ(run.runtime->Snapshot().Camera.FovMultiplier, 1.0f);  // nothing loaded
        EXPECT_EQ(run.runtime->SaveUserPreset("Mine").Message,
                  "Saved preset \"Mine\" for this session only (settings are not being saved).");
        EXPECT_EQ(run.runtime->UserPresetNames(), std::vector<std::string>{"Mine"});
        EXPECT_TRUE(run.port->stores.empty());
    }
    {
        const json root = {{"Graphics", Written(custom)}};
        // This variable is not one of those that end saving: the stored block is loaded and the
        // debug view is laid over it, so 1.25 and 2 stand side by side.
        PortRun run(&root, {{"TAVRO_GRAPHICS_MXAO_DEBUG", "2"}});
        const GraphicsSettings s = run.runtime->Snapshot();
        EXPECT_EQ(s.Camera.FovMultiplier, 1.25f);
        EXPECT_EQ(s.Effects.AO.MxaoDebugView, 2);
        EXPECT_EQ(s.Preset, GraphicsPreset::Custom);
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Saved);
    }
    {
        // Gives the reset something to change in several sections at once: exclusive fullscreen,
        // 3840 by 2160 and DLSS. Afterwards the port holds Windowed, 1280 and NIS, while the
        // Camera section is untouched because it has no part in presentation.
        GraphicsSettings big = custom;
        big.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
        big.Output = {3840, 2160, 60};
        big.AA.Mode = AntiAliasingMode::Upscaler;
        big.AA.Upscaler.Provider = UpscalerProvider::DLSS;
        const json root = {{"Graphics", Written(big)}};
        TestRuntime::WarningCapture log;
        PortRun run(&root, {{"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}});
        // The player's values are kept before the safe ones replace them.
        ASSERT_EQ(run.port->stores, (std::vector<std::string>{"GraphicsBackup", "Graphics"}));
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), Written(big));
        const json& stored = run.port->root.at("Graphics");
        EXPECT_EQ(stored.at("Window").at("Mode"), "Windowed");
        EXPECT_EQ(stored.at("Output").at("Width"), 1280);
        EXPECT_EQ(stored.at("AA").at("Upscaler").at("Provider"), "NIS");
        EXPECT_EQ(stored.at("Camera"), Written(custom).at("Camera"));
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "host notice: The previous launch ended within its first minute, so display, resolution, "
                             "anti-aliasing and upscaler settings were reset to safe values; your previous settings "
                             "are kept under \"GraphicsBackup\" in the configuration file"),
                  1)
            << ::testing::PrintToString(lines);
    }
    {
        // Stored values that are safe already are not reset, so nothing is kept or said.
        GraphicsSettings safe = custom;
        // Spells out the values the reset would set, so that it finds no difference. The remaining
        // fields come from custom, whose multiplier of 1.25 does not count as something to reset.
        safe.AA.Mode = AntiAliasingMode::Off;
        safe.AA.MsaaSamples = 1;
        safe.AA.Upscaler.Provider = UpscalerProvider::NIS;
        safe.AA.Upscaler.Quality = UpscalerQuality::Quality;
        safe.RenderScale = 1.0f;
        safe.Window.Mode = GraphicsWindowMode::Windowed;
        safe.Output.Width = 1280;
        safe.Output.Height = 720;
        const json root = {{"Graphics", Written(Stored(safe))}};
        PortRun run(&root, {{"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}});
        EXPECT_TRUE(run.port->stores.empty());
    }
    {
        json corrected = Written(custom);
        // One unknown name is enough: it reads as Off, the whole block is rewritten at start-up,
        // and the backup holds the block with NoSuchMode still in it, so a typing slip can be
        // looked up.
        corrected["AA"]["Mode"] = "NoSuchMode";
        const json root = {{"Graphics", corrected}};
        PortRun run(&root);
        // Rewritten at once, the block as read kept first.
        EXPECT_EQ(run.port->stores, (std::vector<std::string>{"GraphicsBackup", "Graphics"}));
        EXPECT_EQ(run.port->root.at("Graphics").at("AA").at("Mode"), "Off");
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), corrected);
    }
}

// The configuration of a first start at another size: the launcher has written the window it opened.
// The settings start at that size with nothing migrated, rewritten or kept; an older layout's own
// values over it are still migrated, and nothing but the new block is stored.
TEST(GraphicsSettingsRuntimePersistence, AFirstStartAtAnotherSizeStartsThereWithNothingMigrated) {
    // Window data without a Graphics block and without old settings values. The position and the
    // fullscreen flag are there too, and none of it may be taken for an older layout to migrate.
    const json firstStart = json::parse(R"({"Window": {"Fullscreen": {"Enabled": false}, "Width": 1600,
                                            "Height": 900, "PositionX": 100, "PositionY": 100}})");
    {
        PortRun run(&firstStart);
        GraphicsSettings expected;
        expected.Output = {1600, 900, expected.Output.RefreshRate};
        EXPECT_EQ(Written(run.runtime->Snapshot()), Written(expected));
        EXPECT_TRUE(run.port->stores.empty());
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Saved);
        // A later change starts from that size and keeps it.
        GraphicsSettings changed = run.runtime->Snapshot();
        changed.Camera.FovMultiplier = 1.25f;
        EXPECT_TRUE(run.runtime->Apply(changed, false).Accepted());
        EXPECT_EQ(run.runtime->Snapshot().Output.Width, 1600u);
        EXPECT_EQ(run.runtime->Snapshot().Output.Height, 900u);
    }
    {
        json layout = firstStart;
        // One old setting turns the same file into an older layout. Its VSync value is migrated,
        // which makes the preset Custom, and the new block is stored at once. There is no backup,
        // because no Graphics block existed that could be lost.
        layout["CVars"]["gVsyncEnabled"] = false;
        PortRun run(&layout);
        const GraphicsSettings s = run.runtime->Snapshot();
        EXPECT_EQ(s.Output.Width, 1600u);
        EXPECT_EQ(s.Output.Height, 900u);
        EXPECT_FALSE(s.Presentation.VSync);
        EXPECT_EQ(s.Preset, GraphicsPreset::Custom);
        EXPECT_EQ(run.port->stores, std::vector<std::string>{"Graphics"});
    }
}

// The window the launcher opened at --width x --height under each start: an override replaces only the
// values it names, so the size holds there and through later changes; a stored block's own output size
// is the user's choice and wins over the launch size, unless an override keeps the block out.
TEST(GraphicsSettingsRuntimePersistence, TheLaunchWindowHoldsUnderAnOverrideAndAStoredOutputWinsWithout) {
    const json launch = json::parse(R"({"Window": {"Fullscreen": {"Enabled": false}, "Width": 1600,
                                        "Height": 900}})");
    GraphicsSettings chosen;
    chosen.Preset = GraphicsPreset::Custom;
    chosen.Output = {1920, 1080, 60};
    chosen.Camera.FovMultiplier = 1.25f;
    chosen = Stored(chosen);
    json withBlock = launch;
    withBlock["Graphics"] = Written(chosen);
    struct Case {
        const char* name;
        const json& root;
        TestRuntime::Environment environment;
        std::uint32_t width, height;
        AntiAliasingMode aa;
        float fov;
    };
    // Three sizes tell the sources apart: 1600 by 900 is the launch window, 1920 by 1080 the
    // stored block and 1280 by 720 the reset. The multiplier does the same for loading, as 1.25
    // appears just where the block was read. So the second row, 1600 with 1.0, says that the block
    // was present but kept out.
    const std::vector<Case> cases = {
        {"override, no block", launch, {{"TAVRO_GRAPHICS_TAA", "1"}}, 1600, 900, AntiAliasingMode::TAA, 1.0f},
        {"override, a block", withBlock, {{"TAVRO_GRAPHICS_TAA", "1"}}, 1600, 900, AntiAliasingMode::TAA, 1.0f},
        {"listed name only", withBlock, {{"TAVRO_GRAPHICS_FXAA", "0"}}, 1600, 900, AntiAliasingMode::Off, 1.0f},
        {"unlisted override", launch, {{"TAVRO_GRAPHICS_MXAO_DEBUG", "2"}}, 1600, 900, AntiAliasingMode::Off, 1.0f},
        {"a block", withBlock, {}, 1920, 1080, AntiAliasingMode::Off, 1.25f},
        {"a block, unlisted override", withBlock, {{"TAVRO_GRAPHICS_MXAO_DEBUG", "2"}}, 1920, 1080,
         AntiAliasingMode::Off, 1.25f},
        {"override, safe presentation", launch,
         {{"TAVRO_GRAPHICS_TAA", "1"}, {"CORVANE_SAFE_PRESENTATION", "the previous launch ended early"}}, 1280, 720,
         AntiAliasingMode::Off, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortRun run(&c.root, c.environment);
        // In this table a run is for the session when it has an environment without the debug view
        // variable. That holds for rows one, two, three and seven; the two rows with the debug
        // view and the row without variables go on saving.
        const bool sessionOnly = !c.environment.empty() && !c.environment.contains("TAVRO_GRAPHICS_MXAO_DEBUG");
        GraphicsSettings s = run.runtime->Snapshot();
        EXPECT_EQ(s.Output.Width, c.width);
        EXPECT_EQ(s.Output.Height, c.height);
        EXPECT_EQ(s.Window.Mode, GraphicsWindowMode::Windowed);
        EXPECT_EQ(s.AA.Mode, c.aa);
        EXPECT_EQ(s.Camera.FovMultiplier, c.fov);
        EXPECT_EQ(run.runtime->SaveState() == GraphicsSettingsSaveState::SessionOnly, sessionOnly);
        if (sessionOnly) {
            EXPECT_TRUE(run.port->stores.empty());
            EXPECT_EQ(run.port->root, c.root);
        }
        // Changes while the title runs, in either order, keep the size.
        for (const float fov : {1.5f, 1.0f}) {
            s.Camera.FovMultiplier = fov;
            // Flips the mode so that each step is a real change: a run that starts with TAA goes
            // to Off and then FXAA, one that starts Off goes to FXAA and back. The size must come
            // through both.
            s.AA.Mode = s.AA.Mode == AntiAliasingMode::Off ? AntiAliasingMode::FXAA : AntiAliasingMode::Off;
            ASSERT_TRUE(run.runtime->Apply(s, true).Accepted());
            EXPECT_EQ(run.runtime->Snapshot().Output.Width, c.width);
            EXPECT_EQ(run.runtime->Snapshot().Output.Height, c.height);
        }
    }
}

TEST(GraphicsSettingsRuntimePersistence, ABlockNotTakenOverUnchangedIsKeptBeforeItIsReplaced) {
    GraphicsSettings custom;
    custom.Preset = GraphicsPreset::Custom;
    custom = Stored(custom);
    json newer = Written(custom);
    newer["SchemaVersion"] = 16;
    // Three blocks that cannot be taken over: one of a newer version and two that are no objects.
    // The trace is cut to 40 characters because the first dump holds a complete block.
    for (const json& block : {newer, json("not an object"), json::array()}) {
        SCOPED_TRACE(block.dump().substr(0, 40));
        const json root = {{"Graphics", block}};
        PortRun run(&root);
        GraphicsSettings s = run.runtime->Snapshot();
        // The multiplier forces a replacement, and the second Apply with custom another one.
        // Together with the backup that makes three stores at least; a block already rewritten at
        // start-up adds to that, so the count is a lower bound and the order carries the check.
        s.Preset = GraphicsPreset::Custom;
        s.Camera.FovMultiplier = 1.5f;
        run.runtime->Apply(s, true);
        run.runtime->Apply(custom, true);
        // Kept once, before the first replacement (at start-up when the block is rewritten then).
        const std::vector<std::string>& stores = run.port->stores;
        ASSERT_GE(stores.size(), 3u);
        EXPECT_EQ(stores[0], "GraphicsBackup");
        EXPECT_EQ(std::count(stores.begin(), stores.end(), "GraphicsBackup"), 1);
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), block);
        EXPECT_EQ(run.port->root.at("Graphics"), Written(run.runtime->Snapshot()));
    }
    {
        // Taken over unchanged: no backup.
        const json root = {{"Graphics", Written(custom)}};
        PortRun run(&root);
        GraphicsSettings s = run.runtime->Snapshot();
        s.Camera.FovMultiplier = 1.5f;
        run.runtime->Apply(s, true);
        EXPECT_EQ(run.port->stores, std::vector<std::string>{"Graphics"});
    }
    {
        // Without the backup the block is not replaced in this run.
        const json root = {{"Graphics", newer}};
        PortRun run(&root);
        // Set after construction, which is early enough: a newer block is not rewritten at
        // start-up, so the first backup attempt comes with Apply.
        run.port->refuseBackup = true;
        GraphicsSettings s = run.runtime->Snapshot();
        s.Preset = GraphicsPreset::Custom;
        s.Camera.FovMultiplier = 1.5f;
        run.runtime->Apply(s, true);
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Failed);
        run.port->refuseBackup = false;
        // The port would take the backup now, but the failed attempt has closed this block for the
        // rest of the run. RetrySave returns false and the newer block stays, so settings this
        // version does not read are not lost.
        EXPECT_FALSE(run.runtime->RetrySave());
        EXPECT_TRUE(run.port->stores.empty());
        EXPECT_EQ(run.port->root.at("Graphics"), newer);
    }
}

// A hand-edited block without "Preset" starts as Authentic: the start-up log names what that reset
// replaced, the block as written is kept, and the rewritten block starts the next run without the note.
// The note is its only warning: the reset is no normalisation, and what the partial block leaves out is
// said in one line below the warnings.
TEST(GraphicsSettingsRuntimePersistence, TheAuthenticResetOfABlockWithoutAPresetIsLoggedOnce) {
    const json edited = json::parse(R"({"SchemaVersion": 15, "Grass": {"Quality": "Medium"}})");
    const std::string note =
        "TAVRO graphics config \"the configuration file\" Graphics.Preset: read as Authentic, whose reset replaced "
        "the edited Grass with defaults; \"Preset\": \"Custom\" keeps them";
    const auto notes = [&note](const std::vector<std::string>& lines) {
        return std::count(lines.begin(), lines.end(), note);
    };
    // The line about sections that were not given is logged below warning level, so the capture
    // has to start at info to see it.
    TestRuntime::WarningCapture log(spdlog::level::info);
    json root = {{"Graphics", edited}};
    {
        PortRun run(&root);
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(notes(lines), 1);
        std::vector<std::string> configLines;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(configLines),
                     [](const std::string& line) { return line.starts_with("TAVRO graphics config"); });
        ASSERT_EQ(configLines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(configLines[0], note);
        EXPECT_EQ(configLines[1],
                  "TAVRO graphics config \"the configuration file\" Graphics.Preset, Graphics.Window, "
                  "Graphics.Output, Graphics.RenderScale, Graphics.AA, Graphics.FrameRate, Graphics.Presentation, "
                  "Graphics.Camera, Graphics.TexturePacks, "
                  "Graphics.Grass.Budget, Graphics.Grass.Performance, Graphics.Grass.Generation, "
                  "Graphics.Grass.Appearance, Graphics.Grass.Wind, Graphics.Grass.JorvInteraction, "
                  "Graphics.Grass.Sources, Graphics.GrassSavedPreset, Graphics.Effects: not given, restored from "
                  "defaults");
        // Said once the rewritten block goes in: where the edits are.
        EXPECT_EQ(configLines[2], "TAVRO graphics config \"the configuration file\": the \"Graphics\" block as it "
                                  "was read is kept under \"GraphicsBackup\"");
        EXPECT_EQ(run.runtime->Snapshot().Grass.Quality, GraphicsSettings{}.Grass.Quality);
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), edited);
        EXPECT_EQ(run.port->root.at("Graphics").at("Preset"), "Authentic");
        root = run.port->root;
    }
    // The rewritten block now names Authentic, so there is no missing preset to report. The
    // earlier Take has emptied the capture, and whatever is counted here comes from this second
    // start.
    PortRun again(&root);
    EXPECT_EQ(notes(log.Take()), 0);
}

// A block the player wrote in part, as the README shows it, replaces nothing when what it leaves out is
// filled in: no backup. A block one of whose values is replaced is kept under "GraphicsBackup" as it
// was, and that is said once, where the replaced value is.
TEST(GraphicsSettingsRuntimePersistence, OnlyABlockWhoseWrittenValuesAreReplacedIsKeptAndThatIsSaid) {
    // Names a handful of values and leaves out the rest. Filling gaps with defaults replaces
    // nothing that was written, so this form gets no backup even though the resulting settings
    // hold far more than the block.
    const json readme = json::parse(R"({"SchemaVersion": 15, "Preset": "Custom", "AA": {"Mode": "TAA"},
        "Effects": {"SurfaceLighting": "PerPixel", "AO": {"Mode": "GTAO"},
                    "DirectionalShadows": {"Mode": "VirtualShadowMaps"}}})");
    json unknownMode = readme;
    unknownMode["AA"]["Mode"] = "NoSuchMode";
    const json noPreset = json::parse(R"({"SchemaVersion": 15, "Grass": {"Quality": "Medium"}})");
    const std::string said = "TAVRO graphics config \"the configuration file\": the \"Graphics\" block as it was "
                             "read is kept under \"GraphicsBackup\"";
    struct Case {
        const char* name;
        const json& block;
        bool kept;
    };
    // Short form: nothing is replaced, so no backup. Unknown mode: one written value is replaced.
    // No preset: the Authentic reset drops the written Medium. The last two are kept and reported.
    for (const Case& c : {Case{"the README's short form", readme, false}, Case{"an unknown mode", unknownMode, true},
                          Case{"no preset", noPreset, true}}) {
        SCOPED_TRACE(c.name);
        const json root = {{"Graphics", c.block}};
        TestRuntime::WarningCapture log;
        testing::internal::CaptureStderr();
        PortRun run(&root);
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(run.port->root.contains("GraphicsBackup"), c.kept) << run.port->root.dump();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), said), c.kept ? 1 : 0) << ::testing::PrintToString(lines);
        EXPECT_EQ(errors.find(said + "\n") != std::string::npos, c.kept) << errors;
        if (c.kept) {
            EXPECT_EQ(run.port->root.at("GraphicsBackup"), c.block);
        }
    }
}

// Every value of the block's sections written wrong at once, in turn each way a value can be: of another
// type, beyond its range on either side, beyond single precision, an unknown name. Whatever the start
// replaced is named with its key (not only by the general line), the block is rewritten with what is
// used, and a start over that file replaces nothing more. The window names how many, and the first keys.
TEST(GraphicsSettingsRuntimePersistence, EveryValueTheStartReplacesIsNamedWithItsKeyAndWrittenBack) {
    GraphicsSettings base;
    base.Preset = GraphicsPreset::Custom;
    // The walk below finds leaves, and an empty array has none. One element in each of these lists
    // brings the fields of a source, a mask and a material into the test.
    base.Grass.Sources.emplace_back();
    base.Grass.Masks.emplace_back();
    base.Effects.Reflections.Materials.emplace_back();
    const json valid = Written(Stored(base));
    // The wrong forms of a value by its JSON type; each round gives a leaf the next form of its list.
    const std::vector<json> numberForms = {"wrong", 1e9, -1e9, 1e300, -0.5, nullptr, true, json::object()};
    const std::vector<json> nameForms = {5, "NoSuchName", json::array(), false};
    const std::vector<json> flagForms = {"yes", 2, nullptr};
    struct Leaf {
        json::json_pointer at;
        std::string key;  // as the log names it
    };
    std::vector<Leaf> leaves;
    // Builds two names for each leaf while it descends: a JSON pointer to reach it and the key the
    // log uses, such as /Grass/Sources/0 and Graphics.Grass.Sources[0] at an element. It is a
    // std::function so that the lambda can call itself by name. Version and preset are left out: a
    // wrong version would decide over the whole block, and the preset is set by the inner loop.
    const std::function<void(const json&, const std::string&, const std::string&)> walk =
        [&](const json& value, const std::string& pointer, const std::string& key) {
            if (value.is_object()) {
                for (const auto& [name, member] : value.items()) walk(member, pointer + "/" + name, key + "." + name);
            } else if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i) {
                    walk(value[i], pointer + "/" + std::to_string(i), key + "[" + std::to_string(i) + "]");
                }
            } else if (pointer != "/SchemaVersion" && pointer != "/Preset") {
                leaves.push_back({json::json_pointer(pointer), key});
            }
        };
    walk(valid, "", "Graphics");
    const std::string source = "TAVRO graphics config \"the configuration file\" ";
    for (std::size_t round = 0; round < numberForms.size(); ++round) {
        for (const char* preset : {"Custom", "Authentic"}) {
            SCOPED_TRACE(std::string(preset) + ", round " + std::to_string(round));
            json wrong = valid;
            wrong["Preset"] = preset;
            for (std::size_t i = 0; i < leaves.size(); ++i) {
                const json& was = valid.at(leaves[i].at);
                const std::vector<json>& forms = was.is_number() ? numberForms
                                                 : was.is_string() ? nameForms
                                                                   : flagForms;
                // The index spreads the forms over neighbouring leaves and the round moves each
                // leaf on. For a number, i = 5 and round = 4 give 9 % 8 = 1, the form 1e9; a name
                // at the same place gets 9 % 4 = 1, NoSuchName.
                wrong.at(leaves[i].at) = forms[(i + round) % forms.size()];
            }
            const json root = {{"Graphics", wrong}};
            ClearHostNotices();
            TestRuntime::WarningCapture log;
            testing::internal::CaptureStderr();
            PortRun run(&root);
            testing::internal::GetCapturedStderr();
            const std::vector<std::string> lines = log.Take();
            // The keys the log names, as "<key>: " after the file.
            std::vector<std::string> named;
            for (const std::string& line : lines) {
                if (!line.starts_with(source)) continue;
                const std::string rest = line.substr(source.size());
                // Cuts the line at its first colon and space. From "Graphics.Camera.FovMultiplier:
                // value 3 out of range replaced by 1.5" the key Graphics.Camera.FovMultiplier
                // remains.
                named.push_back(rest.substr(0, rest.find(": ")));
            }
            const auto namedAt = [&named](const std::string& key) {
                return std::any_of(named.begin(), named.end(), [&key](const std::string& path) {
                    // A line may name a section instead of the value itself. Graphics.AA covers
                    // Graphics.AA.Mode, but the next character must be a dot or a bracket, so
                    // Graphics.Grass does not cover Graphics.GrassSavedPreset. The bare key
                    // Graphics is not accepted, because it would cover all leaves and prove
                    // nothing.
                    return path != "Graphics" && key.starts_with(path) &&
                           (key.size() == path.size() || key[path.size()] == '.' || key[path.size()] == '[');
                });
            };
            const json& stored = run.port->root.at("Graphics");
            EXPECT_EQ(stored, Written(run.runtime->Snapshot()));
            std::vector<std::string> unnamed;
            std::size_t replaced = 0;
            for (const Leaf& leaf : leaves) {
                const json& was = wrong.at(leaf.at);
                const json now = stored.contains(leaf.at) ? stored.at(leaf.at) : json();
                // A hash written as a number is kept, and written in its hexadecimal form.
                const bool sameHash = leaf.key.ends_with("Hash") && was.is_number_integer() && now.is_string() &&
                                      std::strtoull(now.get<std::string>().c_str(), nullptr, 16) ==
                                          was.get<std::uint64_t>();
                // Comparing the dumped text is stricter than comparing JSON values: 1 and 1.0 are
                // equal as values but differ as text, so a number that changed its type counts as
                // replaced.
                if (now.dump() == was.dump() || sameHash) continue;
                ++replaced;
                if (!namedAt(leaf.key)) unnamed.push_back(leaf.key + " = " + wrong.at(leaf.at).dump());
            }
            // Guards the check below, which a start that replaced nothing would pass without
            // testing a thing. More than half of the leaves must have been replaced in each round.
            EXPECT_GT(replaced, leaves.size() / 2);
            EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " of " << replaced
                                         << " replaced values named only by the general line, among them:\n"
                                         << unnamed.front() << "\n" << unnamed[unnamed.size() / 2] << "\n"
                                         << unnamed.back();
            // The window: how many, the first keys, and that the log has the rest.
            const std::vector<HostNoticeLine> notices = ShownHostNotices();
            // Stops here unless there is exactly one notice, since the checks below read the
            // first. However many values were replaced, the window gets one line with the count,
            // the first keys and a pointer to the log.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_TRUE(notices.front().isError);
            EXPECT_TRUE(notices.front().text.starts_with("TAVRO graphics config \"the configuration file\": "))
                << notices.front().text;
            EXPECT_NE(notices.front().text.find(" values replaced (Graphics."), std::string::npos)
                << notices.front().text;
            EXPECT_NE(notices.front().text.find(" more); the log names each with what was there"), std::string::npos)
                << notices.front().text;
            // Written back as used: the next start over the file replaces nothing.
            const json again = run.port->root;
            TestRuntime::WarningCapture next;
            testing::internal::CaptureStderr();
            // The rewritten file must be a fixed point: this start logs nothing and leaves the
            // same block. If a replacement wrote back a value that the reader corrects again, the
            // player would get the message at each start.
            PortRun second(&again);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(next.Take(), std::vector<std::string>{});
            EXPECT_EQ(second.port->root.at("Graphics"), stored);
            ClearHostNotices();
        }
    }
    // A short block, without its version, replaces nothing it wrote: no notice; one value out of range,
    // or the Authentic reset of a block without "Preset", is said in the window as its line is.
    const json shortBlock = json::parse(R"({"Preset": "Custom", "Effects": {"AO": {"Mode": "GTAO"}}})");
    json oneOutOfRange = shortBlock;
    // 3 lies above the range, so 1.5 is used in its place. With a single replaced value the notice
    // is the log line itself, without a count.
    oneOutOfRange["Camera"] = {{"FovMultiplier", 3}};
    const json noPreset = json::parse(R"({"SchemaVersion": 15, "Grass": {"Quality": "Medium"}})");
    const std::pair<json, std::vector<std::string>> shortCases[] = {
        {shortBlock, {}},
        {oneOutOfRange, {source + "Graphics.Camera.FovMultiplier: value 3 out of range replaced by 1.5"}},
        {noPreset, {source + "Graphics.Preset: read as Authentic, whose reset replaced the edited Grass with "
                             "defaults; \"Preset\": \"Custom\" keeps them"}},
    };
    for (const auto& [block, said] : shortCases) {
        SCOPED_TRACE(block.dump());
        // Clears before the start, because the notices of the previous case would otherwise still
        // be shown and be compared with what this one expects.
        ClearHostNotices();
        const json root = {{"Graphics", block}};
        testing::internal::CaptureStderr();
        PortRun run(&root);
        testing::internal::GetCapturedStderr();
        std::vector<std::string> shown;
        for (const HostNoticeLine& notice : ShownHostNotices()) shown.push_back(notice.text);
        EXPECT_EQ(shown, said);
    }
    ClearHostNotices();
}

// A backup the player has not taken back outlasts every later reset: after an early end kept FXAA at
// render scale 2, the player sets render scale 2 again and the run ends early again; the second reset
// keeps the first backup and says so, and so does a third early end, which finds nothing to reset. A
// block read as Authentic after them goes under "GraphicsAsWritten" before it is rewritten, said in the
// window, and a later such block takes its place there.
TEST(GraphicsSettingsRuntimePersistence, ResetsInARowKeepTheFirstBackup) {
    GraphicsSettings player = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    player.AA.Mode = AntiAliasingMode::FXAA;
    player.RenderScale = 2.0f;
    player = Stored(player);
    const TestRuntime::Environment early = {
        {"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}};
    const auto count = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    json root = {{"Graphics", Written(player)}};
    {
        PortRun run(&root, early);
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), Written(player));
        EXPECT_EQ(run.port->root.at("Graphics").at("AA").at("Mode"), "Off");
        root = run.port->root;
    }
    // The rest of the block is still as the first reset left it, so render scale is the one thing
    // for the second start to put back.
    root["Graphics"]["RenderScale"] = 2.0f;
    {
        TestRuntime::WarningCapture log;
        PortRun run(&root, early);
        // No GraphicsBackup among the stores: writing one would put the already reset block over
        // the player's FXAA settings and lose them.
        EXPECT_EQ(run.port->stores, std::vector<std::string>{"Graphics"});
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), Written(player));
        EXPECT_EQ(run.port->root.at("Graphics").at("RenderScale"), json(1.0f));
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(count(lines, "host notice: The previous launch ended within its first minute, so display, "
                               "resolution, anti-aliasing and upscaler settings were reset to safe values; "
                               "\"GraphicsBackup\" in the configuration file still holds your settings from before "
                               "an earlier reset"),
                  1)
            << ::testing::PrintToString(lines);
        root = run.port->root;
    }
    {
        // Nothing left to reset: it ran all the same, and the backup is where it was.
        const std::string again =
            "The previous launch ended within its first minute; display, resolution, anti-aliasing and upscaler "
            "settings are still at the safe values of an earlier reset, and \"GraphicsBackup\" in the "
            "configuration file still holds your settings from before it";
        TestRuntime::WarningCapture log;
        testing::internal::CaptureStderr();
        PortRun run(&root, early);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(run.port->stores.empty());
        EXPECT_EQ(count(log.Take(), "host notice: " + again), 1);
        EXPECT_NE(errors.find("\n" + again + "\n"), std::string::npos) << errors;
        ClearHostNotice();
    }
    const json edited = json::parse(R"({"SchemaVersion": 15, "Grass": {"Quality": "Medium"}})");
    const std::string kept = "TAVRO graphics config \"the configuration file\": the \"Graphics\" block as it was read "
                             "is kept under \"GraphicsAsWritten\": \"GraphicsBackup\" still holds the one from before "
                             "an earlier reset";
    // Reuses the root that already has a backup, which is what sends this block to
    // GraphicsAsWritten. With no backup present the same block goes to GraphicsBackup, as the
    // earlier tests have it.
    root["Graphics"] = edited;
    {
        TestRuntime::WarningCapture log;
        testing::internal::CaptureStderr();
        PortRun run(&root);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.port->stores, (std::vector<std::string>{"GraphicsAsWritten", "Graphics"}));
        EXPECT_EQ(run.port->root.at("GraphicsAsWritten"), edited);
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), Written(player));
        EXPECT_EQ(run.port->root.at("Graphics"), Written(run.runtime->Snapshot()));
        EXPECT_EQ(count(log.Take(), "host notice: " + kept), 1);
        EXPECT_NE(errors.find(kept + "\n"), std::string::npos) << errors;
        ClearHostNotice();
        GraphicsSettings s = run.runtime->Snapshot();
        s.Camera.FovMultiplier = 1.5f;
        ASSERT_TRUE(run.runtime->Apply(s, true).Accepted());
        EXPECT_EQ(run.port->stores.back(), "Graphics");
        // The block as written is stored once for a run. Repeating it at this Apply would put the
        // rewritten settings over the hand-written ones.
        EXPECT_EQ(std::count(run.port->stores.begin(), run.port->stores.end(), "GraphicsAsWritten"), 1);
        root = run.port->root;
    }
    const json editedAgain = json::parse(R"({"SchemaVersion": 15, "Grass": {"Quality": "High"}})");
    root["Graphics"] = editedAgain;
    PortRun run(&root);
    // The two keys follow opposite rules: the backup keeps its first content over four later
    // starts, while this one takes the latest block. High replaces Medium here.
    EXPECT_EQ(run.port->root.at("GraphicsAsWritten"), editedAgain);
    EXPECT_EQ(run.port->root.at("GraphicsBackup"), Written(player));
    ClearHostNotice();
}

// An early end over settings that were safe from the start resets nothing and says so: over a stored
// block, over a configuration without one (a new player's) and without a configuration at all.
TEST(GraphicsSettingsRuntimePersistence, AnEarlyEndOverSafeSettingsIsSaidWithNothingReset) {
    const json withBlock = {{"Graphics", Written(Stored(GraphicsSettingsService::Preset(GraphicsPreset::Custom)))}};
    const json withoutBlock = {{"Window", {{"Width", 1280}, {"Height", 720}}}};
    const std::string notice =
        "The previous launch ended within its first minute; display, resolution, anti-aliasing and upscaler "
        "settings were at their safe values already, so nothing was reset";
    // The cast gives the null entry the pointer type of the other two, without which the element
    // type of the list cannot be deduced. PortRun reads it as no configuration.
    for (const json* root : {&withBlock, &withoutBlock, static_cast<const json*>(nullptr)}) {
        SCOPED_TRACE(root == nullptr ? "no configuration" : root->dump());
        TestRuntime::WarningCapture log;
        testing::internal::CaptureStderr();
        PortRun run(root, {{"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}});
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(run.port->stores.empty());
        EXPECT_EQ(errors,
                  "CORVANE_SAFE_PRESENTATION reason=\"the previous launch ended within its first minute\"\n" +
                      notice + "\n");
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "host notice: " + notice), 1)
            << ::testing::PrintToString(lines);
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.find("were reset") != std::string::npos; }))
            << ::testing::PrintToString(lines);
        ClearHostNotice();
    }
}

// A sample count the device does not offer, written in the file (the software device offers 1x and 4x):
// once the renderer has said what it offers, it becomes the nearest count it offers, or Off when it offers
// none, said on standard error, in the log and in the window, and stored with the block the player wrote
// kept under "GraphicsBackup" first. A count it offers stays, and nothing is stored.
TEST(GraphicsSettingsRuntimePersistence, AStoredMsaaCountTheDeviceDoesNotOfferBecomesTheNearestOfferedOne) {
    const std::string file = "TAVRO graphics config \"the configuration file\" Graphics.AA.MsaaSamples: ";
    struct Case {
        int written;
        std::vector<GraphicsCapability> missing;
        AntiAliasingMode mode;
        int samples;
        std::string said;  // empty: nothing is said or stored
    };
    // The software device misses 2x and 8x, which leaves 1x and 4x: 4 stays, and 8 and 2 both end
    // at 4. With 4x missing the choice is between 2x and 8x and falls on 2x. Without the depth
    // resolve no multisample count can be used, so the mode goes Off and the samples to 1.
    const std::vector<Case> cases = {
        {4, {GraphicsCapability::Msaa2x, GraphicsCapability::Msaa8x}, AntiAliasingMode::MSAA, 4, ""},
        {8, {GraphicsCapability::Msaa2x, GraphicsCapability::Msaa8x}, AntiAliasingMode::MSAA, 4,
         file + "MSAA 8x is not offered by this device: it uses 4x, the nearest count it offers (this device "
                "offers 1x and 4x)"},
        {2, {GraphicsCapability::Msaa2x, GraphicsCapability::Msaa8x}, AntiAliasingMode::MSAA, 4,
         file + "MSAA 2x is not offered by this device: it uses 4x, the nearest count it offers (this device "
                "offers 1x and 4x)"},
        // As near as 2x and 8x: the lower.
        {4, {GraphicsCapability::Msaa4x}, AntiAliasingMode::MSAA, 2,
         file + "MSAA 4x is not offered by this device: it uses 2x, the nearest count it offers (this device "
                "offers 1x, 2x and 8x)"},
        {8, {GraphicsCapability::MsaaDepthResolve}, AntiAliasingMode::Off, 1,
         file + "the selected color/depth MSAA resolve is unavailable on this GPU: MSAA 8x is turned off (this "
                "device offers 1x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said.empty() ? std::to_string(c.written) : c.said);
        GraphicsSettings msaa = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
        msaa.AA.Mode = AntiAliasingMode::MSAA;
        msaa.AA.MsaaSamples = 4;
        json block = Written(Stored(msaa));
        ASSERT_EQ(block["AA"]["Mode"], "MSAA");
        // Put into the JSON after a valid 4 was written and read back, so the file holds the
        // number just as a player would type it, whatever Stored would do with it.
        block["AA"]["MsaaSamples"] = c.written;
        const json root = {{"Graphics", block}};
        PortRun run(&root);
        ASSERT_EQ(run.runtime->Snapshot().AA.MsaaSamples, c.written) << "kept until the device is known";
        // First all capabilities, then the missing ones withdrawn, and after that
        // CapabilitiesPublished: the choice is made from what stands at that moment.
        TestRuntime::PublishEveryCapability(*run.runtime);
        for (const GraphicsCapability id : c.missing) run.runtime->SetCapability(id, false, "unavailable");
        TestRuntime::WarningCapture log;
        testing::internal::CaptureStderr();
        run.runtime->CapabilitiesPublished();
        // The second call must add nothing. The exact comparison of standard error, log and stores
        // below would show a message or a write made twice.
        run.runtime->CapabilitiesPublished();
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = log.Take();
        const GraphicsSettings now = run.runtime->Snapshot();
        EXPECT_EQ(now.AA.Mode, c.mode);
        EXPECT_EQ(now.AA.MsaaSamples, c.samples);
        if (c.said.empty()) {
            EXPECT_TRUE(run.port->stores.empty());
            EXPECT_EQ(errors, "");
            continue;
        }
        const std::string kept = "TAVRO graphics config \"the configuration file\": the \"Graphics\" block as it "
                                 "was read is kept under \"GraphicsBackup\"";
        EXPECT_EQ(run.port->stores, (std::vector<std::string>{"GraphicsBackup", "Graphics"}));
        EXPECT_EQ(run.port->root.at("GraphicsBackup"), block);
        EXPECT_EQ(run.port->root.at("Graphics"), Written(now));
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Saved);
        EXPECT_EQ(errors, c.said + "\n" + kept + "\n");
        EXPECT_EQ(lines, (std::vector<std::string>{"host notice: " + c.said, kept}));
        ClearHostNotice();
    }
}

// Every count a player may write, 1 to 16, on the software device (1x and 4x) and on one with 2x and 8x:
// MSAA stays on at the nearest count it offers, said with the count written and what the device offers,
// and the count written is not reset before the device is known.
TEST(GraphicsSettingsRuntimePersistence, EveryWrittenMsaaCountRunsAtTheNearestOfferedOne) {
    struct Device {
        std::vector<GraphicsCapability> missing;
        std::string offers;
        std::vector<int> nearest;  // by count written, 1 to 16
    };
    const std::vector<Device> devices = {
        {{GraphicsCapability::Msaa2x, GraphicsCapability::Msaa8x}, "1x and 4x",
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {{GraphicsCapability::Msaa4x}, "1x, 2x and 8x", {2, 2, 2, 2, 2, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
    };
    for (const Device& device : devices) {
        for (int written = 1; written <= 16; ++written) {
            // Counts start at 1 and the table at 0. On the second device 7 written reads entry 6
            // and expects 2, while 8 reads entry 7 and expects 8.
            const int nearest = device.nearest[static_cast<std::size_t>(written - 1)];
            SCOPED_TRACE(device.offers + ", " + std::to_string(written) + "x written");
            json block = Written(Stored(GraphicsSettingsService::Preset(GraphicsPreset::Custom)));
            block["AA"]["Mode"] = "MSAA";
            block["AA"]["MsaaSamples"] = written;
            const json root = {{"Graphics", block}};
            testing::internal::CaptureStderr();
            PortRun run(&root);
            const std::string atStart = testing::internal::GetCapturedStderr();
            EXPECT_EQ(atStart, "") << "nothing is said before the device is known";
            EXPECT_EQ(run.runtime->Snapshot().AA.Mode, AntiAliasingMode::MSAA);
            EXPECT_EQ(run.runtime->Snapshot().AA.MsaaSamples, written);
            TestRuntime::PublishEveryCapability(*run.runtime);
            for (const GraphicsCapability id : device.missing) run.runtime->SetCapability(id, false, "unavailable");
            testing::internal::CaptureStderr();
            run.runtime->CapabilitiesPublished();
            const std::string errors = testing::internal::GetCapturedStderr();
            const GraphicsSettings now = run.runtime->Snapshot();
            EXPECT_EQ(now.AA.Mode, AntiAliasingMode::MSAA);
            EXPECT_EQ(now.AA.MsaaSamples, nearest);
            // True for 4 on the first device and for 2 and 8 on the second. The other 29 of the 32
            // runs go on to the message and the rewritten block.
            if (written == nearest) {
                EXPECT_EQ(errors, "");
                EXPECT_TRUE(run.port->stores.empty());
                continue;
            }
            // A written 1 has a wording of its own, since it asks for MSAA without multisampling.
            // It is raised to 4x on the first device and to 2x on the second, the lowest count
            // above 1x in each case.
            const std::string replaced =
                written == 1 ? "MSAA with 1 sample is no multisampling: it uses " + std::to_string(nearest) +
                                   "x, the lowest count this device offers"
                             : "MSAA " + std::to_string(written) + "x is not offered by this device: it uses " +
                                   std::to_string(nearest) + "x, the nearest count it offers";
            EXPECT_EQ(errors, "TAVRO graphics config \"the configuration file\" Graphics.AA.MsaaSamples: " + replaced +
                                  " (this device offers " + device.offers +
                                  ")\nTAVRO graphics config \"the configuration file\": the \"Graphics\" block as it "
                                  "was read is kept under \"GraphicsBackup\"\n");
            EXPECT_EQ(run.port->root.at("GraphicsBackup"), block);
            EXPECT_EQ(run.port->root.at("Graphics").at("AA").at("MsaaSamples"), nearest);
            ClearHostNotice();
        }
    }
}

TEST(GraphicsSettingsRuntimePersistence, AFailedStoreIsReportedAndRetried) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        // The loop variable picks the way of failing: a store that throws or one that returns
        // false. Both must end in the same state, so an exception from the port must not escape
        // from Apply.
        PortRun run(nullptr);
        (throws ? run.port->fail : run.port->refuse) = true;
        GraphicsSettings s = run.runtime->Snapshot();
        s.Preset = GraphicsPreset::Custom;
        s.Camera.FovMultiplier = 1.5f;
        run.runtime->Apply(s, true);
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Failed);
        EXPECT_EQ(run.runtime->Snapshot().Camera.FovMultiplier, 1.5f);  // the change stays current
        EXPECT_FALSE(run.port->root.contains("Graphics"));
        run.runtime->SavePending();  // a failure waits for a retry
        EXPECT_TRUE(run.port->stores.empty());
        // Both switches go off, whichever was on. The retry then writes the settings as they are
        // now, so the multiplier 1.5 reaches the port without another Apply.
        run.port->refuse = run.port->fail = false;
        EXPECT_TRUE(run.runtime->RetrySave());
        EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Saved);
        EXPECT_EQ(run.port->root.at("Graphics").at("Camera").at("FovMultiplier"), json(1.5f));
    }
    PortRun run(nullptr);
    GraphicsSettings s = run.runtime->Snapshot();
    s.Preset = GraphicsPreset::Custom;
    s.Camera.FovMultiplier = 1.5f;
    // The second argument decides whether a change is stored at once. With false it stays Unsaved
    // until SavePending writes it; with true the loop above went straight to a store.
    run.runtime->Apply(s, false);
    EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Unsaved);
    run.runtime->SavePending();
    EXPECT_EQ(run.runtime->SaveState(), GraphicsSettingsSaveState::Saved);
}

TEST(GraphicsSettingsRuntimePersistence, SavedStateSettingsKeepTheHostOwnedOnes) {
    PortRun run(nullptr);
    GraphicsSettings host = run.runtime->Snapshot();
    host.Preset = GraphicsPreset::Custom;
    host.TexturePacks.Razizi.LoadDirectory = "/mine";
    host.Grass.Sources.resize(1);
    run.runtime->Apply(host, false);
    GraphicsSettings brought = host;
    brought.TexturePacks.Razizi.LoadDirectory = "/theirs";
    brought.Grass.Sources.clear();
    brought.Output = {640, 480, 30};
    brought.Camera.FovMultiplier = 1.3f;
    // Takes preferences such as the camera from the incoming settings, but not what belongs to
    // this machine. Here 1.3 comes over, while the directory, the one grass source and the output
    // width of 1280 stay, though the incoming settings hold another directory, no source and 640.
    run.runtime->RestorePreferences(brought, false);
    const GraphicsSettings now = run.runtime->Snapshot();
    EXPECT_EQ(now.TexturePacks.Razizi.LoadDirectory, "/mine");
    EXPECT_EQ(now.Grass.Sources.size(), 1u);
    EXPECT_EQ(now.Output.Width, 1280u);
    EXPECT_EQ(now.Camera.FovMultiplier, 1.3f);
}

TEST(GraphicsSettingsRuntimePersistence, UserPresetsAreSavedLoadedAndDeletedWithTheirMessages) {
    PortRun run(nullptr);
    GraphicsSettingsRuntime& r = *run.runtime;
    GraphicsSettings s = r.Snapshot();
    s.Preset = GraphicsPreset::Custom;
    s.Camera.FovMultiplier = 1.2f;
    r.Apply(s, false);
    EXPECT_EQ(r.SaveUserPreset("  Fog ").Message, "Saved preset \"Fog\".");
    EXPECT_EQ(r.ActiveUserPreset(), "Fog");
    // Names match without regard to case, so this replaces Fog instead of adding a second preset,
    // and the new spelling is the one kept.
    const UserPresetResult replaced = r.SaveUserPreset("FOG");
    EXPECT_TRUE(replaced.Ok);
    EXPECT_EQ(replaced.Message, "Replaced preset \"FOG\".");
    EXPECT_EQ(r.UserPresetNames(), std::vector<std::string>{"FOG"});
    EXPECT_TRUE(r.HasUserPreset("fog"));
    // Four refusals: two built-in names in different case, a name of 41 characters against a limit
    // of 40, and one that is empty once its spaces are cut.
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"custom", "Built-in presets cannot be changed: choose another name."},
             {"TOON", "Built-in presets cannot be changed: choose another name."},
             {std::string(41, 'x'), "The name is longer than 40 characters."},
             {"   ", "Enter a preset name."}}) {
        const UserPresetResult result = r.SaveUserPreset(name);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, message);
    }
    EXPECT_EQ(r.DeleteUserPreset(" nope ").Message, "No user preset is named \" nope \"");
    EXPECT_EQ(r.LoadUserPreset("nope").Message, "No user preset is named \"nope\"");

    // Loading keeps this machine's settings and marks the result Custom.
    GraphicsSettings elsewhere = r.Snapshot();
    elsewhere.Preset = GraphicsPreset::Custom;
    elsewhere.Camera.FovMultiplier = 1.0f;
    elsewhere.Output = {1920, 1080, 60};
    elsewhere.TexturePacks.Razizi.LoadDirectory = "/here";
    // The settings no longer match the preset, so it stops being the active one. The output and
    // directory set here are what the later load must leave alone.
    r.Apply(elsewhere, false);
    EXPECT_EQ(r.ActiveUserPreset(), "");
    const UserPresetResult loaded = r.LoadUserPreset("fog");
    EXPECT_TRUE(loaded.Ok);
    EXPECT_TRUE(loaded.Message.starts_with("Loaded preset \"FOG\"")) << loaded.Message;
    EXPECT_EQ(r.Snapshot().Camera.FovMultiplier, 1.2f);
    EXPECT_EQ(r.Snapshot().Output.Width, 1920u);
    EXPECT_EQ(r.Snapshot().TexturePacks.Razizi.LoadDirectory, "/here");
    EXPECT_EQ(r.Snapshot().Preset, GraphicsPreset::Custom);
    EXPECT_EQ(r.ActiveUserPreset(), "FOG");

    // A refused store puts the library back.
    run.port->refuse = true;
    // Memory and file must agree: since Night did not reach the port, it may not stay in the list
    // either.
    const UserPresetResult refused = r.SaveUserPreset("Night");
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Message, "Not saved: the configuration file could not be written. The presets are unchanged.");
    EXPECT_EQ(r.UserPresetNames(), std::vector<std::string>{"FOG"});
    run.port->refuse = false;
    run.port->fail = true;
    // The text of the exception becomes part of the message, where a refused store has a general
    // wording. The preset is still there and can be deleted once the port works again.
    EXPECT_EQ(r.DeleteUserPreset("fog").Message, "Not saved: disk on fire. The presets are unchanged.");
    EXPECT_TRUE(r.HasUserPreset("FOG"));
    run.port->fail = false;
    EXPECT_EQ(r.DeleteUserPreset("fog").Message, "Deleted preset \"FOG\".");
    EXPECT_TRUE(r.UserPresetNames().empty());
    EXPECT_EQ(r.ActiveUserPreset(), "");

    // What the port holds is the library's block.
    const json& block = run.port->root.at("GraphicsPresets");
    EXPECT_EQ(block.at("SchemaVersion"), 1);
    EXPECT_EQ(block.at("Presets"), json::array());
}

TEST(GraphicsSettingsRuntimePersistence, AnUnreadableLibraryIsNeverWrittenOver) {
    // The version is the text 1 and not the number, which the reader treats as missing. Saving
    // over a library that could not be read would wipe out what the file holds, so the runtime
    // refuses to save and gives its reason.
    const json root = {{"GraphicsPresets", {{"SchemaVersion", "1"}, {"Presets", json::array({1, 2})}}}};
    PortRun run(&root);
    EXPECT_EQ(run.runtime->UserPresetsReadOnlyReason(), "GraphicsPresets.SchemaVersion is missing");
    EXPECT_FALSE(run.runtime->SaveUserPreset("Mine").Ok);
    EXPECT_TRUE(run.port->stores.empty());
    EXPECT_EQ(run.port->root.at("GraphicsPresets"), root.at("GraphicsPresets"));
}

TEST(GraphicsSettingsRuntimePersistence, ARollbackTheRendererCannotApplyDoesNotDeferLaterStores) {
    PortRun run(nullptr);
    GraphicsSettingsRuntime& r = *run.runtime;
    GraphicsSettings s = r.Snapshot();
    s.Preset = GraphicsPreset::Custom;
    // A new window mode is a presentation change, and storing it waits until it is settled.
    // Deferred after an Apply that asked to store is the sign of it.
    s.Window.Mode = GraphicsWindowMode::Borderless;
    r.Apply(s, true);
    EXPECT_EQ(r.SaveState(), GraphicsSettingsSaveState::Deferred);
    ASSERT_TRUE(r.AcknowledgePresentationApplied(r.Snapshot()));
    // Asks for the old window mode again, which the renderer then rejects. The transaction is over
    // all the same: Windowed is stored, and the state is Saved.
    ASSERT_TRUE(r.RollbackPresentation());
    EXPECT_TRUE(r.RejectPresentationApply(r.Snapshot(), "the display went away"));
    EXPECT_EQ(r.SaveState(), GraphicsSettingsSaveState::Saved);
    EXPECT_EQ(run.port->root.at("Graphics").at("Window").at("Mode"), "Windowed");
    GraphicsSettings later = r.Snapshot();
    later.Camera.FovMultiplier = 1.4f;
    // Had the rejected rollback left the transaction open, this store would be deferred as well.
    r.Apply(later, true);
    EXPECT_EQ(r.SaveState(), GraphicsSettingsSaveState::Saved);
    EXPECT_EQ(r.LastPresentationRejection(), "the display went away");
}

// Before the title shows its first scene no frustum is published: a change made then (here on the title screen,
// and the display rollback after it) keeps the stored effects that need the view, in memory and on disk.
TEST(GraphicsSettingsRuntimePersistence, StoredViewEffectsSurviveChangesBeforeTheFirstFrustum) {
    GraphicsSettings stored;
    stored.Preset = GraphicsPreset::Custom;
    stored.AA.Mode = AntiAliasingMode::TAA;
    stored.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    stored.Effects.Reflections.Mode = ReflectionMode::HiZ;
    stored = Stored(stored);
    const json root = {{"Graphics", Written(stored)}};
    PortRun run(&root);
    GraphicsSettingsRuntime& r = *run.runtime;
    TestRuntime::PublishEveryCapability(r);
    r.SetCapability(GraphicsCapability::ViewMetadata, false,
                    "No valid perspective frustum has been published by the game runtime");
    const auto expectKept = [&](const char* step) {
        const GraphicsSettings current = r.Snapshot();
        EXPECT_EQ(current.AA.Mode, AntiAliasingMode::TAA) << step;
        EXPECT_EQ(current.Effects.AO.Mode, AmbientOcclusionMode::GTAO) << step;
        EXPECT_EQ(current.Effects.Reflections.Mode, ReflectionMode::HiZ) << step;
        const json& block = run.port->root.at("Graphics");
        EXPECT_EQ(block.at("AA").at("Mode"), "TAA") << step;
        EXPECT_EQ(block.at("Effects").at("AO").at("Mode"), "GTAO") << step;
        EXPECT_EQ(block.at("Effects").at("Reflections").at("Mode"), "HiZ") << step;
    };

    GraphicsSettings change = r.Snapshot();
    change.Camera.FovMultiplier = 1.25f;
    const GraphicsSettingsValidation validation = r.Apply(change, true);
    // Lists each issue as a failure of its own, so that its path and message are seen; a change of
    // the field of view alone should raise none.
    for (const GraphicsSettingsIssue& issue : validation.Issues) ADD_FAILURE() << issue.Path << ": " << issue.Message;
    ASSERT_EQ(run.port->stores, std::vector<std::string>{"Graphics"});
    expectKept("apply");

    change = r.Snapshot();
    change.Window.Mode = GraphicsWindowMode::Borderless;
    r.Apply(change, true);
    ASSERT_TRUE(r.RollbackPresentation());
    ASSERT_TRUE(r.AcknowledgePresentationApplied(r.Snapshot()));
    EXPECT_EQ(r.Snapshot().Window.Mode, GraphicsWindowMode::Windowed);
    expectKept("rollback");

    // Without the devices the effects need, the change still switches them off.
    r.SetCapability(GraphicsCapability::NriInterop, false, "no NRI");
    // Applies the current settings unchanged, which shows that it is the check inside Apply that
    // switches the effects off and not an edit. A missing frustum is passed over, a missing device
    // interface is not.
    r.Apply(r.Snapshot(), true);
    EXPECT_EQ(r.Snapshot().Effects.AO.Mode, AmbientOcclusionMode::Off);
    EXPECT_EQ(r.Snapshot().Effects.Reflections.Mode, ReflectionMode::Off);
}

TEST(GraphicsSettingsRuntimePersistence, ALibraryOfANewerVersionIsReadOnly) {
    // Version 2 is one above the 1 this library writes. The list is empty and well formed, so the
    // version alone makes it read-only.
    const json root = {{"GraphicsPresets", {{"SchemaVersion", 2}, {"Presets", json::array()}}}};
    PortRun run(&root);
    const std::string reason = "The graphics presets were saved by a newer version of Corvane.";
    EXPECT_EQ(run.runtime->UserPresetsReadOnlyReason(), reason);
    EXPECT_EQ(run.runtime->SaveUserPreset("Mine").Message, reason);
    EXPECT_EQ(run.runtime->DeleteUserPreset("Mine").Message, reason);
    EXPECT_TRUE(run.port->stores.empty());
}

}  // namespace
}  // namespace Fast::Tavro
