// The launcher's own files and its command line. Each reader documents the exceptions it throws
// for a bad file; anything else (a crash, undefined behaviour, a leak) is a fault.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_setting_names.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/launcher/harness/config_value_report.h"
#include "tavro_native/launcher/harness/game_language_detection.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"
#include "tavro_native/launcher/harness/native_scenario_catalog.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/launcher/harness/tavro_native_game_launch_profile.h"
#include "vorn/config/Config.h"

namespace tavro_fuzz_launcher_files {

namespace {

using tavro_fuzz::ScratchFile;

}  // namespace

// The arguments after the program name, separated by nul bytes. Arguments naming a path outside
// the working folder are left out: the parser reads the files its arguments name.
TAVRO_FUZZ_TARGET(command_line) {
    std::vector<std::string> arguments = {"tavro_native_game"};
    std::string current;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (current.find('/') == std::string::npos) arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    TavroNativeGameLaunch launch;
    try {
        ParseTavroNativeGameArgs(static_cast<int>(arguments.size()), argv.data(), launch);
    } catch (const std::exception&) {
    }
}

TAVRO_FUZZ_TARGET(launch_profile) {
    try {
        TavroNativeGame::LoadNativeGameLaunchProfile(ScratchFile("game.launch.json", data, size));
    } catch (const std::exception&) {
    }
}

// The timeline, then a sample of a few frames around its segments.
TAVRO_FUZZ_TARGET(input_timeline) {
    try {
        const auto timeline = TavroNativeGame::NativeA32InputTimeline::LoadFile(ScratchFile("timeline.json", data, size));
        for (const auto& segment : timeline.Segments()) {
            timeline.Sample(segment.start_frame, segment.start_frame);
            timeline.Sample(segment.end_frame_exclusive, 0);
        }
    } catch (const std::exception&) {
    }
}

TAVRO_FUZZ_TARGET(scenario_catalog) {
    try {
        const auto catalog = TavroNativeGame::LoadNativeScenarioCatalog(ScratchFile("scenarios.json", data, size));
        for (const auto& recipe : catalog.recipes) TavroNativeGame::FindNativeScenarioRecipe(catalog, recipe.id);
    } catch (const std::exception&) {
    }
}

// The schedule, then every step taken and merged into one settings document.
TAVRO_FUZZ_TARGET(graphics_schedule) {
    try {
        auto schedule = TavroNativeGame::GraphicsSettingsSchedule::LoadFile(ScratchFile("schedule.json", data, size));
        nlohmann::json settings = nlohmann::json::object();
        for (const auto* step : schedule.TakeDue(0xFFFFFFFFu)) {
            Fast::Tavro::SettingsNamedBy(*step->graphics);
            settings = TavroNativeGame::MergeScheduledGraphics(std::move(settings), *step->graphics);
        }
    } catch (const std::exception&) {
    }
}

// The bytes are a whole image whose RomFS starts at its first byte.
TAVRO_FUZZ_TARGET(game_languages) {
    try {
        TavroNativeGame::DetectGameLanguages(ScratchFile("image.bin", data, size), 0, 0);
    } catch (const std::exception&) {
    }
}

// The stored game-language choice: the run's language is an available one, and a file that gives none
// is said and left as it was.
TAVRO_FUZZ_TARGET(game_language_file) {
    const std::filesystem::path path = ScratchFile("game_language.json", data, size);
    const TavroNativeGame::GameLanguageSettings settings(path, {{"en", "English", 1}, {"de", "Deutsch", 3}});
    if (settings.ActiveCode() != "en" && settings.ActiveCode() != "de") std::abort();
    if (settings.LastError().empty() != settings.StartNotice().empty()) std::abort();
    if (!settings.StartNotice().empty()) {
        std::ifstream in(path, std::ios::binary);
        const std::string kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (kept.size() != size || (size != 0 && std::memcmp(kept.data(), data, size) != 0)) std::abort();
    }
}

// The configuration file's values outside "Graphics" that a start takes: each read is in its range.
TAVRO_FUZZ_TARGET(config_values) {
    Vorn::Config config(ScratchFile("config.json", data, size).string());
    TavroNativeGame::ConfigValueReport stored(config);
    const float scale = stored.Number("Interface.Scale", 1.0f, 0.8f, 1.25f);
    if (!(scale >= 0.8f && scale <= 1.25f)) std::abort();
    stored.Flag("Audio.Muted", false);
    stored.WindowSize("Window.Width", 1280);
    stored.WindowSize("Window.Height", 720);
    // A full-screen size said replaced is one the file holds.
    if (stored.FullscreenSize("Window.Fullscreen.Width", 1920) && !config.Holds("Window.Fullscreen.Width")) std::abort();
    stored.WindowBackend("Window.Backend.Id", 4);
    // A whole number read at exactly a key is one the file holds there.
    if (config.GetExactInt("Window.PositionX") && !config.Holds("Window.PositionX")) std::abort();
    stored.TakeReplaced();
}

}  // namespace tavro_fuzz_launcher_files
