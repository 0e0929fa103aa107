#include "tavro_native/savestate/savestate_settings.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/anti_aliasing_in_force.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/presentation_settings_value.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;

constexpr const char* kDamagedBlock = "Settings: unsupported or damaged settings block";

// The member's value, or null when the block lacks it.
const json* Member(const json& block, const char* key) {
    const auto found = block.find(key);
    return found == block.end() ? nullptr : &*found;
}

// A serialised document embedded as a value; nothing when it does not read back.
void Embed(json& block, const char* key, bool serialised, const std::string& text) {
    if (!serialised) return;
    json value = json::parse(text, nullptr, false);
    if (!value.is_discarded()) block[key] = std::move(value);
}

void Report(SavestateSettingsApplyResult& result, bool succeeded, std::string line) {
    if (!succeeded) result.succeeded = false;
    result.lines.push_back(std::move(line));
}

// A part's own failure text, or that of an exception it raised: the state is already restored, so
// nothing may end the run from here.
template <typename Part>
void RunPart(SavestateSettingsApplyResult& result, const char* name, Part&& part) {
    try {
        part();
    } catch (const std::exception& exception) {
        Report(result, false, std::string(name) + ": " + exception.what());
    }
}

// A schema that is missing or not the number 1 (a text, a boolean, 2) is a block this build does not know.
bool KnownBlock(const json& block) {
    const json* schema = block.is_object() ? Member(block, "schema") : nullptr;
    return schema && schema->is_number() && *schema == 1;
}

// A stored graphics part decoded over the current settings, the display mode kept as it is now.
struct StoredGraphics {
    std::optional<Fast::Tavro::GraphicsSettings> settings;  // none when the part is rejected
    bool corrected = false;                                  // the decoder corrected a field
    std::string rejected;
};

// The text of the issue that refuses, not of a correction listed before it; none when all are corrections.
std::optional<std::string> Refusal(const std::vector<Fast::Tavro::GraphicsSettingsIssue>& issues) {
    const auto found = std::find_if(issues.begin(), issues.end(), [](const auto& issue) { return !issue.Corrected; });
    if (found == issues.end()) return std::nullopt;
    return found->Message;
}

StoredGraphics ReadStoredGraphics(const json& stored) {
    const Fast::Tavro::GraphicsSettings current = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
    Fast::Tavro::GraphicsSettingsLoadResult decoded = Fast::Tavro::DeserializeGraphicsSettings(stored, current);
    StoredGraphics out;
    // Data the decoder left unread (a newer schema) would otherwise apply the current settings and call
    // that a success.
    if (std::optional<std::string> unread = Refusal(decoded.Issues)) {
        out.rejected = std::move(*unread);
        return out;
    }
    out.corrected = !decoded.Issues.empty();
    Fast::Tavro::GraphicsSettings& settings = out.settings.emplace(std::move(decoded.Settings));
    // The display mode stays as it is now, so a load never asks for a display confirmation.
    Fast::Tavro::SetPresentationSettings(settings, Fast::Tavro::GetPresentationSettings(current));
    settings.Window.Display = current.Window.Display;
    settings.Output.RefreshRate = current.Output.RefreshRate;
    return out;
}

void ApplyGraphics(const json& stored, SavestateSettingsApplyResult& result) {
    StoredGraphics graphics = ReadStoredGraphics(stored);
    if (!graphics.settings) return Report(result, false, "Graphics: rejected (" + graphics.rejected + ")");
    const Fast::Tavro::GraphicsSettingsValidation validation =
        Fast::Tavro::GraphicsSettingsRuntime::Instance().RestorePreferences(std::move(*graphics.settings), true);
    if (std::optional<std::string> refused = Refusal(validation.Issues)) {
        return Report(result, false, "Graphics: rejected (" + *refused + ")");
    }
    Report(result, true,
           graphics.corrected ? "Graphics: applied with corrected fields (display mode kept)"
                              : "Graphics: applied (display mode kept)");
}

void ApplyTopScreen(const json& stored, TopScreenUiConfigRuntime* owner, SavestateSettingsApplyResult& result) {
    // Saved in the top-screen profile, loaded in another: kept in the file, not a failure.
    if (!owner) return Report(result, true, "TopScreen: stored, not active in this UI profile");
    TopScreenUiConfig config;
    std::string error;
    if (!ParseTopScreenUiConfigText(stored.dump(), &config, &error) || !owner->Apply(config, &error)) {
        return Report(result, false, "TopScreen: " + error);
    }
    Report(result, true, "TopScreen: applied");
}

void ApplyControls(const json& stored, NativeControlConfigRuntime& owner, SavestateSettingsApplyResult& result) {
    NativeControlConfig config;
    std::string error;
    if (!ParseNativeControlConfigText(stored.dump(), &config, &error) || !owner.Apply(config, &error)) {
        return Report(result, false, "Controls: " + error);
    }
    Report(result, true, "Controls: applied");
}

void ApplyLanguage(const std::string& identifier, GameLanguageSettings& owner, SavestateSettingsApplyResult& result) {
    if (identifier == owner.Selected()) return Report(result, true, "Language: unchanged");
    if (owner.Select(identifier)) {
        return Report(result, true, "Language: " + identifier + ", applies at the next full start");
    }
    const std::vector<GameLanguage>& available = owner.Available();
    const bool offered = std::any_of(available.begin(), available.end(),
                                     [&](const GameLanguage& language) { return language.code == identifier; });
    // Select refuses a language it does not offer without a text of its own; an older text would
    // name another failure.
    Report(result, false,
           offered ? "Language: " + owner.LastError() : "Language: " + identifier + " is not an available language");
}

}  // namespace

std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners) {
    json block = json::object();
    block["schema"] = 1;
    block["graphics"] = Fast::Tavro::SerializeGraphicsSettings(Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot());
    std::string text;
    if (owners.topScreen) {
        Embed(block, "topscreen", SerializeTopScreenUiConfigText(owners.topScreen->Snapshot().config, &text, nullptr),
              text);
    }
    if (owners.controls) {
        Embed(block, "controls", SerializeNativeControlConfigText(owners.controls->Snapshot().config, &text, nullptr),
              text);
    }
    if (owners.language) block["language"] = owners.language->Selected();
    // Compact, UTF-8 kept as it is; a byte that is not UTF-8 becomes U+FFFD rather than an exception.
    return block.dump(-1, ' ', false, json::error_handler_t::replace);
}

Fast::Tavro::AntiAliasingMode SavestateSettingsAntiAliasingMode(const std::string& text) {
    const Fast::Tavro::GraphicsSettingsRuntime& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    const Fast::Tavro::AntiAliasingMode current = Fast::Tavro::AntiAliasingModeInForce();
    try {
        const json block = json::parse(text, nullptr, false, false);
        const json* graphics = KnownBlock(block) ? Member(block, "graphics") : nullptr;
        if (!graphics) return current;
        StoredGraphics stored = ReadStoredGraphics(*graphics);
        if (!stored.settings) return current;
        const Fast::Tavro::GraphicsSettingsValidation validation =
            runtime.CheckRestorePreferences(std::move(*stored.settings));
        return validation.Accepted() ? validation.Settings.AA.Mode : current;
    } catch (const std::exception&) {
        // The apply reports the part as failed and keeps the current settings.
        return current;
    }
}

SavestateSettingsApplyResult ApplySavestateSettings(const std::string& text, const SavestateSettingsOwners& owners) {
    SavestateSettingsApplyResult result;
    const json block = json::parse(text, nullptr, false, false);
    if (!KnownBlock(block)) {
        Report(result, false, kDamagedBlock);
        return result;
    }

    if (const json* graphics = Member(block, "graphics")) {
        RunPart(result, "Graphics", [&] { ApplyGraphics(*graphics, result); });
    }
    if (const json* topScreen = Member(block, "topscreen")) {
        RunPart(result, "TopScreen", [&] { ApplyTopScreen(*topScreen, owners.topScreen.get(), result); });
    }
    if (const json* controls = Member(block, "controls"); controls && owners.controls) {
        RunPart(result, "Controls", [&] { ApplyControls(*controls, *owners.controls, result); });
    }
    if (const json* language = Member(block, "language"); language && language->is_string() && owners.language) {
        RunPart(result, "Language", [&] { ApplyLanguage(language->get<std::string>(), *owners.language, result); });
    }
    return result;
}

}  // namespace TavroNativeGame
