// The sections "Motion and camera" and "Screen" of the graphics page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "fast/tavro/effects/camera/field_of_view_note.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/settings_option_widgets.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

namespace {

// The note on a typed output resolution below the smallest, with the widest numbers it can hold.
constexpr const char* kLongestOutputResolutionNote =
    "Output resolution -2147483648 x -2147483648 is below the smallest, 320 x 240: 2147483647 x 2147483647 is used.";

// The position of each label is the numeric value of its FrameRateMode: DrawMotionSettings casts
// the mode to an index for the combo and casts the picked index back. A label added, dropped or
// moved here has to go with the same change in the enum and with the count of 4 passed to
// ComboSetting.
constexpr const char* kFrameRateItems[] = {"Original 30 FPS", "Interpolated 2x (60 FPS)", "Interpolated 3x (90 FPS)",
                                           "Uncapped"};

// Tries each mode through CheckSettingsOption: one callback puts the mode into a candidate, the
// other tells whether the result still holds it. The outcome goes to DrawCheckedOption, and only a
// pick there writes to the caller's settings.
bool DrawWindowMode(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    bool changed = false;
    // A closed popup must return before EndCombo, which ImGui allows only after BeginCombo gave
    // true.
    if (!ImGui::BeginCombo("Window mode", WindowModeLabel(settings.Window.Mode))) return false;
    for (const GraphicsWindowMode mode :
         {GraphicsWindowMode::Windowed, GraphicsWindowMode::Borderless, GraphicsWindowMode::ExclusiveFullscreen}) {
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities, [mode](GraphicsSettings& candidate) { candidate.Window.Mode = mode; },
            [mode](const GraphicsSettings& result) { return result.Window.Mode == mode; });
        if (DrawCheckedOption(WindowModeLabel(mode), settings.Window.Mode == mode, check)) {
            settings.Window.Mode = mode;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawMotionSettings(GraphicsSettings& settings, const GraphicsCapabilities&) {
    Vorn::ImGuiCompat::SeparatorText("Motion and camera");
    bool changed = false;
    int frameRate = static_cast<int>(settings.FrameRate.Mode);
    if (ComboSetting("Frame rate", frameRate, kFrameRateItems, 4)) {
        settings.FrameRate.Mode = static_cast<FrameRateMode>(frameRate);
        changed = true;
    }
    // The widget call stands left of `|| changed` here and in the similar lines below. The other
    // way round, an earlier change would short-circuit the call and the control would vanish for
    // that frame.
    changed = SliderSetting("Global scene FOV", settings.Camera.FovMultiplier, 1.0f, 1.5f, "%.2fx") || changed;
    // The renderer's last word on the scene in view, while the setting asks for a wider view, in room kept
    // for its longest, so that the rows below stay put as the slider leaves 1.00x.
    const std::string note = settings.Camera.FovMultiplier > 1.0f ? runtime_.FieldOfViewNote() : std::string();
    SettingsUi::ReservedLine(note, kFieldOfViewNotes[2]);
    if (!note.empty()) SettingsUi::ReportItem("status/field of view", note);
    changed = ImGui::Checkbox("Extended draw distance", &settings.Camera.ExtendedDrawDistance) || changed;
    Vorn::ItemTooltip("Draws and updates actors up to 5x farther, spawns bush, rock and tree groups farther away and "
                      "removes the Dravil fade. Distant actors keep moving, so gameplay can differ from the original.");
    return changed;
}

// The combos and the checkbox write to the settings at once. The typed resolution and the render
// scale slider instead keep their unfinished values in members from frame to frame, and reach the
// settings when the control is let go.
bool GraphicsSettingsPanel::DrawDisplaySettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    Vorn::ImGuiCompat::SeparatorText("Screen");
    bool changed = false;
    const GraphicsDisplayMetrics metrics = runtime_.DisplayMetrics();
    // A zero size skips both lines, which also keeps the ratio from dividing by zero. For 1920 x
    // 1080 it prints 1.778:1.
    if (metrics.OutputWidth != 0 && metrics.OutputHeight != 0) {
        ImGui::Text("Output framebuffer: %u x %u (%.3f:1)", metrics.OutputWidth, metrics.OutputHeight,
                    static_cast<double>(metrics.OutputWidth) / metrics.OutputHeight);
        if (metrics.SceneWidth != 0) {
            ImGui::Text("Scene image: %u x %u (%.2fx)", metrics.SceneWidth, metrics.SceneHeight,
                        static_cast<double>(metrics.RenderScale));
        }
    }
    changed = DrawWindowMode(settings, capabilities) || changed;

    // Read after DrawWindowMode, so picking Borderless greys out the resolution rows in the same
    // frame. One stored value decides both BeginDisabled and EndDisabled, which must stay paired.
    const bool borderless = settings.Window.Mode == GraphicsWindowMode::Borderless;
    if (borderless) ImGui::BeginDisabled();
    const std::string preview = OutputResolutionPreview(settings.Output.Width, settings.Output.Height);
    if (ImGui::BeginCombo("Requested resolution", preview.c_str())) {
        for (const ResolutionPreset& preset : kResolutionPresets) {
            // Both sides must match, so a typed size that is no preset leaves every row unmarked.
            const bool selected = preset.width == settings.Output.Width && preset.height == settings.Output.Height;
            if (ImGui::Selectable(preset.label, selected)) {
                settings.Output.Width = preset.width;
                settings.Output.Height = preset.height;
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Reloaded only while the field is idle, so typing is not overwritten.
    if (!outputResolutionEditing) {
        // The stored sizes are capped before the cast because the input field edits signed ints:
        // 4000000000 would turn negative, but is shown as 2147483647.
        outputResolutionEdit = {static_cast<int>(std::min<std::uint32_t>(settings.Output.Width, 0x7fffffff)),
                                static_cast<int>(std::min<std::uint32_t>(settings.Output.Height, 0x7fffffff))};
    }
    ImGui::InputInt2("Output resolution", outputResolutionEdit.data());
    // True only in the frame an edit ends, so half-typed numbers, such as the 19 of 1920, never
    // reach the settings.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        const PixelSize size = CommitOutputResolution(outputResolutionEdit[0], outputResolutionEdit[1]);
        outputResolutionNote.clear();
        // Compared in 64 bits so that a negative typed number keeps its sign instead of turning
        // into a large unsigned one. The note stays empty when both numbers were taken as typed.
        if (static_cast<std::int64_t>(size.width) != outputResolutionEdit[0] ||
            static_cast<std::int64_t>(size.height) != outputResolutionEdit[1]) {
            outputResolutionNote = "Output resolution " + std::to_string(outputResolutionEdit[0]) + " x " +
                                   std::to_string(outputResolutionEdit[1]) + " is below the smallest, 320 x 240: " +
                                   std::to_string(size.width) + " x " + std::to_string(size.height) + " is used.";
        }
        settings.Output.Width = size.width;
        settings.Output.Height = size.height;
        changed = true;
    }
    // Must come before ReservedLine, since IsItemActive asks about the item drawn last. Once the
    // field is idle, the next frame reloads it from the settings and so shows the committed size.
    outputResolutionEditing = ImGui::IsItemActive();
    SettingsUi::ReservedLine(outputResolutionNote, kLongestOutputResolutionNote);
    if (!outputResolutionNote.empty()) SettingsUi::ReportItem("status/output resolution", outputResolutionNote);
    if (borderless) ImGui::EndDisabled();
    if (borderless) ImGui::TextDisabled("Borderless uses the desktop resolution.");

    const GraphicsDisplayMetrics fresh = runtime_.DisplayMetrics();
    const ImGuiIO& io = ImGui::GetIO();
    const PixelSize display = DisplaySizeFor(fresh.OutputWidth, fresh.OutputHeight, io.DisplaySize.x,
                                             io.DisplaySize.y, io.DisplayFramebufferScale.x,
                                             io.DisplayFramebufferScale.y);
    // Worked out before the combo below, so a scale picked there shows in the preview from the
    // next frame on.
    const PixelSize gameplay = GameplaySize(EffectiveRenderScale(settings), display);

    const bool upscaler = settings.AA.Mode == AntiAliasingMode::Upscaler;
    if (upscaler) ImGui::BeginDisabled();
    const std::string gameplayPreview = std::to_string(gameplay.width) + " x " + std::to_string(gameplay.height);
    if (ImGui::BeginCombo("Gameplay resolution", gameplayPreview.c_str())) {
        for (const GameplayResolutionItem& item : GameplayResolutionItems(display)) {
            // Only the height is compared; the width plays no part in marking a row.
            const bool selected = gameplay.height == item.height;
            if (ImGui::Selectable(item.label.c_str(), selected)) {
                settings.RenderScale = item.renderScale;
                // Ends any slider edit, so the slider below takes up the picked scale in this same
                // frame instead of its old pending value.
                renderScaleEditing = false;
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        // Allows for float rounding: 0.99995 still counts as a match, 0.999 does not.
        const bool matching = std::abs(settings.RenderScale - 1.0f) < 0.0001f;
        if (ImGui::Selectable("Match display resolution", matching)) {
            settings.RenderScale = 1.0f;
            renderScaleEditing = false;
            changed = true;
        }
        ImGui::EndCombo();
    }
    if (!renderScaleEditing) pendingRenderScale = settings.RenderScale;
    float percent = 100.0f * pendingRenderScale;
    // The slider works in percent and the setting in multiples, so 150 becomes 1.5 and the limits
    // become 1/3 and 2. A value typed with Ctrl+click can lie outside the slider's limits, hence
    // the clamp, which is also given the previous pending value.
    if (ImGui::SliderFloat("Render scale (% of display)", &percent, 33.333336f, 200.0f, "%.1f%%")) {
        pendingRenderScale = ClampTypedValue(percent / 100.0f, pendingRenderScale, 1.0f / 3.0f, 2.0f);
        renderScaleEditing = true;
    }
    // The scale is stored once, on release, not at each step of a drag. The flag is tested too, so
    // an edit dropped by ClearDisplayEditing is not written when the slider is let go.
    if (ImGui::IsItemDeactivatedAfterEdit() && renderScaleEditing) {
        settings.RenderScale = pendingRenderScale;
        renderScaleEditing = false;
        changed = true;
    }
    if (upscaler) ImGui::EndDisabled();

    ImGui::TextWrapped("Gameplay renders internally at the resolution above, then scales to the display. 100%% "
                       "matches the display; it does not mean native 3DS resolution.");
    ImGui::Text("Display: %u x %u", display.width, display.height);
    if (upscaler) ImGui::TextDisabled("Gameplay resolution is set by upscaler quality.");
    changed = ImGui::Checkbox("VSync", &settings.Presentation.VSync) || changed;
    return changed;
}

}  // namespace Fast::Tavro
