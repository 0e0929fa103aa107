// The settings block of a "+settings" state, applied after a load over the process's graphics
// settings (kept in memory) and the other parts' runtimes with their files in the scratch folder.

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_persistence_port.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/savestate/savestate_settings.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"

namespace tavro_fuzz_savestate_settings {

namespace {

class MemoryPort final : public Fast::Tavro::GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(nlohmann::json&) override { return false; }
    bool StoreGraphics(const nlohmann::json&) override { return true; }
    bool StoreGraphicsPresets(const nlohmann::json&) override { return true; }
    bool StoreGraphicsBackup(const std::string&, const nlohmann::json&) override { return true; }
};

}  // namespace

// Every block gives at least one line, a failing part's line is there when the result says so, and the
// anti-aliasing mode asked for beforehand is the one the block leaves.
TAVRO_FUZZ_TARGET(savestate_settings) {
    static const bool installed = [] {
        Fast::Tavro::InstallGraphicsSettingsPersistencePort(std::make_shared<MemoryPort>());
        return true;
    }();
    (void)installed;
    const std::filesystem::path& folder = tavro_fuzz::ScratchFolder();
    TavroNativeGame::SavestateSettingsOwners owners;
    owners.topScreen = std::make_shared<TavroNativeGame::TopScreenUiConfigRuntime>(folder / "topscreen.json",
                                                                                    TavroNativeGame::TopScreenUiConfig{});
    owners.controls = std::make_shared<TavroNativeGame::NativeControlConfigRuntime>(folder / "controls.json",
                                                                                     TavroNativeGame::NativeControlConfig{});
    owners.language = std::make_shared<TavroNativeGame::GameLanguageSettings>(
        folder / "game_language.json",
        std::vector<TavroNativeGame::GameLanguage>{{"en", "English", 1}, {"de", "Deutsch", 3}});
    const std::string block(reinterpret_cast<const char*>(data), size);
    // The mode a load judges the state's colour targets under is the one the apply leaves in force.
    const Fast::Tavro::AntiAliasingMode asked = TavroNativeGame::SavestateSettingsAntiAliasingMode(block);
    const TavroNativeGame::SavestateSettingsApplyResult result = TavroNativeGame::ApplySavestateSettings(block, owners);
    if (!result.succeeded && result.lines.empty()) std::abort();
    if (Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot().AA.Mode != asked) std::abort();
    // What a capture writes is a block the apply reads.
    const TavroNativeGame::SavestateSettingsApplyResult again =
        TavroNativeGame::ApplySavestateSettings(TavroNativeGame::CaptureSavestateSettings(owners), owners);
    if (!again.succeeded) std::abort();
}

}  // namespace tavro_fuzz_savestate_settings
