// The section "Antialiasing and upscaling" of the graphics page.
#include <imgui.h>

#include "fast/dlss_module.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_option_widgets.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

namespace {

// Indexed by the numeric value of UpscalerQuality, because the page casts between the two; the
// order must follow the enumerators.
constexpr const char* kUpscaleQualityItems[] = {"Native",      "Ultra quality", "Quality",
                                                "Balanced",    "Performance",   "Ultra performance"};
// Indexed by DlssModel in the same way.
constexpr const char* kDlssModelItems[] = {"Default", "Transformer (K)", "CNN (E/F)"};
constexpr const char* kMsaaSavestateNote =
    "Save states cannot be made or loaded while MSAA is on: choose another mode to save or load a state.";

// Returns true only in the frame an option is picked. A closed combo returns early, since EndCombo
// may be called only after BeginCombo has returned true.
bool DrawAntiAliasingModeCombo(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    if (!ImGui::BeginCombo("Mode", AntiAliasingModeLabel(settings.AA.Mode))) return false;
    bool changed = false;
    for (const AntiAliasingMode mode : {AntiAliasingMode::Off, AntiAliasingMode::FXAA, AntiAliasingMode::SMAA1x,
                                        AntiAliasingMode::MSAA, AntiAliasingMode::TAA, AntiAliasingMode::Upscaler}) {
        // The first function writes the option into a candidate, the second tells whether a result
        // still holds it. The trial uses the same SelectAntiAliasingMode as the real pick below;
        // if the two differed, the check would judge a change other than the one applied.
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities,
            [&](GraphicsSettings& candidate) { SelectAntiAliasingMode(candidate, mode, capabilities); },
            [mode](const GraphicsSettings& result) { return result.AA.Mode == mode; });
        if (DrawCheckedOption(AntiAliasingModeLabel(mode), settings.AA.Mode == mode, check)) {
            SelectAntiAliasingMode(settings, mode, capabilities);
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

// Offers 2, 4 and 8 samples and marks the current one by its label. The label is read once before
// the loop, so a pick made in this frame does not move the mark until the next.
bool DrawSamplesCombo(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    const char* shown = MsaaSamplesLabel(settings.AA.MsaaSamples);
    if (!ImGui::BeginCombo("Samples", shown)) return false;
    bool changed = false;
    for (const std::uint8_t samples : {std::uint8_t{2}, std::uint8_t{4}, std::uint8_t{8}}) {
        const char* label = MsaaSamplesLabel(samples);
        // The result must also be in MSAA mode with at least 2 samples, so a matching label alone
        // does not make an option count as kept. Labels are compared by address here and below,
        // which relies on MsaaSamplesLabel returning the same pointer for the same label.
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities, [samples](GraphicsSettings& candidate) { candidate.AA.MsaaSamples = samples; },
            [label](const GraphicsSettings& result) {
                return result.AA.Mode == AntiAliasingMode::MSAA && MsaaSamplesLabel(result.AA.MsaaSamples) == label &&
                       result.AA.MsaaSamples >= 2;
            });
        if (DrawCheckedOption(label, shown == label, check)) {
            settings.AA.MsaaSamples = samples;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

bool DrawProviderCombo(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    if (!ImGui::BeginCombo("Provider", UpscalerProviderLabel(settings.AA.Upscaler.Provider))) return false;
    bool changed = false;
    for (const UpscalerProvider provider :
         {UpscalerProvider::NIS, UpscalerProvider::FSR, UpscalerProvider::XeSS, UpscalerProvider::DLSS}) {
        // The candidate is put into Upscaler mode as well, so the check covers the provider in use
        // and not just a stored choice. The pick below writes the same two fields.
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities,
            [provider](GraphicsSettings& candidate) {
                candidate.AA.Mode = AntiAliasingMode::Upscaler;
                candidate.AA.Upscaler.Provider = provider;
            },
            [provider](const GraphicsSettings& result) {
                return result.AA.Mode == AntiAliasingMode::Upscaler && result.AA.Upscaler.Provider == provider;
            });
        if (DrawCheckedOption(UpscalerProviderLabel(provider), settings.AA.Upscaler.Provider == provider, check)) {
            settings.AA.Mode = AntiAliasingMode::Upscaler;
            settings.AA.Upscaler.Provider = provider;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace

// Edits the settings in place and returns whether any control changed them. The mode is read again
// through the reference after its combo is drawn, so a newly picked mode shows its own controls in
// the same frame.
bool GraphicsSettingsPanel::DrawAntialiasingSettings(GraphicsSettings& settings,
                                                     const GraphicsCapabilities& capabilities) {
    Vorn::ImGuiCompat::SeparatorText("Antialiasing and upscaling");
    bool changed = DrawAntiAliasingModeCombo(settings, capabilities);
    AntiAliasingSettings& aa = settings.AA;
    if (aa.Mode == AntiAliasingMode::MSAA) {
        // The draw call stands left of the || here and below; on the right, an earlier change
        // would skip it and the control would vanish for that frame.
        changed = DrawSamplesCombo(settings, capabilities) || changed;
        // States keep single-sample pictures only: the player learns it here, not from a refused save.
        ImGui::TextWrapped("%s", kMsaaSavestateNote);
        SettingsUi::ReportItem("status/msaa save states");
    }
    if (aa.Mode == AntiAliasingMode::TAA) {
        // These three ranges equal the ones ClampTopLevelRanges enforces; a wider slider would
        // offer values that validation cuts back.
        changed = SliderSetting("History weight", aa.TAA.HistoryWeight, 0.0f, 0.98f, "%.2f") || changed;
        changed = SliderSetting("Clamp expansion", aa.TAA.ClampExpansion, 0.0f, 0.5f, "%.3f") || changed;
        changed = SliderSetting("Sharpness", aa.TAA.Sharpness, 0.0f, 1.0f, "%.2f") || changed;
    }
    // Everything below belongs to the upscaler, so other modes leave here with the changes
    // gathered so far.
    if (aa.Mode != AntiAliasingMode::Upscaler) return changed;
    changed = DrawProviderCombo(settings, capabilities) || changed;
    // The combo works on an int copy, and the enum is written back only on a change.
    int quality = static_cast<int>(aa.Upscaler.Quality);
    if (ComboSetting("Quality", quality, kUpscaleQualityItems, 6)) {
        aa.Upscaler.Quality = static_cast<UpscalerQuality>(quality);
        changed = true;
    }
    if (aa.Upscaler.Provider == UpscalerProvider::DLSS) {
        int model = static_cast<int>(aa.Upscaler.DlssModel);
        if (ComboSetting("DLSS model", model, kDlssModelItems, 3)) {
            aa.Upscaler.DlssModel = static_cast<DlssModel>(model);
            changed = true;
        }
        Vorn::ItemTooltip("Transformer: the sharpest, most stable image. CNN: the convolutional network (preset F at "
                          "Ultra performance), about half the transformer's cost. Default: the runtime's choice, the "
                          "most expensive on the RTX 3060 measured.");
        // The description appears only when there is a module and it has a text; it goes through
        // "%s" so that a percent sign in it is not read as a format.
        const DlssModuleInterface* module = DlssModule();
        if (module != nullptr && module->descriptionText != nullptr) ImGui::TextWrapped("%s", module->descriptionText);
    }
    // One sharpness field serves both providers, so a value set under NIS carries over to FSR.
    // With the other providers the slider is hidden and the value is kept.
    if (aa.Upscaler.Provider == UpscalerProvider::NIS || aa.Upscaler.Provider == UpscalerProvider::FSR) {
        changed = SliderSetting("Sharpness", aa.Upscaler.Sharpness, 0.0f, 1.0f, "%.2f") || changed;
    }
    return changed;
}

}  // namespace Fast::Tavro
