#include "fast/tavro/settings/window/graphics_settings_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/window/settings_categories.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/window/window_shortcuts.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/AudioOutput.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/frontend/Toggle.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

// The selected page and the page drawn last frame; they outlive the window being closed.
int gPage = 0;
int gPreviousPage = 0;
bool gPreviousPageKnown = false;

constexpr const char* kMouseCaptureClashNote =
    "The mouse-capture key is F2, which switches between the enhanced and the original picture, so it never "
    "captures the mouse. To give capture a key of its own, set \"Shortcuts\": {\"MouseCapture\": 68} (F10, a "
    "keyboard scan code) in tavro_native_game.json and restart. Escape still releases the mouse.";

constexpr const char* kGameControlsElsewhere =
    "The game control options (targeting mode, first-person camera, motion aiming, free-camera inversion) come "
    "with the Halvoric interface: start the game with --ui-profile halvoric to set them.";

constexpr const char* kQualityOfLifeElsewhere =
    "Jorv's movement settings (movement speed, roll speed, roll recovery, manual jump) come with the Halvoric "
    "interface: start the game with --ui-profile halvoric to set them.";

// The most of the room below the title the host's notices take.
constexpr float kNoticeBandShare = 1.0f / 3.0f;

// A value typed with Ctrl+click may be "nan" or "inf": NaN keeps the old value, the rest is clamped.
float SafeClamp(float value, float low, float high, float fallback) {
    if (std::isnan(value)) return fallback;
    return std::clamp(value, low, high);
}

const SondrelFrontend::SettingsCategory& CategoryOf(int page) {
    for (const SondrelFrontend::SettingsCategory& category : SondrelFrontend::SettingsCategories) {
        if (category.Page == page) return category;
    }
    return SondrelFrontend::SettingsCategories.front();
}

}  // namespace

GraphicsSettingsPanel::GraphicsSettingsPanel(GraphicsSettingsRuntime& runtime, ConfigSource config)
    : runtime_(runtime), config_(std::move(config)) {}

std::shared_ptr<Vorn::Config> GraphicsSettingsPanel::Config() const {
    if (config_) return config_();
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

void GraphicsSettingsPanel::ClearDisplayEditing() {
    renderScaleEditing = false;
    outputResolutionEditing = false;
}

void GraphicsSettingsPanel::KeepUnsaved(std::string what, std::function<void(Vorn::Config&)> store) {
    const ImGuiID item = ImGui::GetItemID();
    if (unsaved_ && unsaved_->item != item) SaveUnsaved();
    unsaved_ = UnsavedEdit{std::move(what), item, gPage, std::move(store), Config()};
}

void GraphicsSettingsPanel::SaveIfLetGo() {
    if (unsaved_ && unsaved_->item == ImGui::GetItemID() && !ImGui::IsItemActive()) SaveUnsaved();
}

void GraphicsSettingsPanel::SaveUnsaved() {
    if (!unsaved_) return;
    const UnsavedEdit edit = std::move(*unsaved_);
    unsaved_.reset();
    if (const std::shared_ptr<Vorn::Config> config = edit.config ? edit.config : Config()) {
        edit.store(*config);
        saveStatus_.Save(edit.page, *config, edit.what);
    }
}

void GraphicsSettingsPanel::Closed() { SaveUnsaved(); }

void GraphicsSettingsPanel::Draw() {
    // The slider being edited lost the mouse or the keyboard without being let go.
    if (unsaved_ && ImGui::GetActiveID() != unsaved_->item) SaveUnsaved();
    int& requested = SondrelFrontend::RequestedSettingsPage;
    if (SondrelFrontend::SettingsPageRequestable(requested)) gPage = requested;
    requested = -1;
    if (!gPreviousPageKnown) {
        gPreviousPage = gPage;
        gPreviousPageKnown = true;
    }
    SettingsUi::BeginLayoutReport();

    DrawNavigation();
    ImGui::SameLine();

    const bool pageChanged = gPage != gPreviousPage;
    gPreviousPage = gPage;
    if (pageChanged) SaveUnsaved();
    SondrelFrontend::SettingsNavigation& nav = SondrelFrontend::SettingsNav;
    // The host's notices stand below the page, in room it leaves them: they cover none of its controls,
    // its rows keep their place when one comes or goes, and the category list keeps its length. They
    // take a band of at most a third of that room, so that the page's first controls stay in view; the
    // older ones fold away beyond it.
    const float pageWidth = ImGui::GetContentRegionAvail().x;
    const float noticeBand = std::max(kNoticeBandShare * ImGui::GetContentRegionAvail().y,
                                      2.0f * ImGui::GetTextLineHeightWithSpacing() + 2.0f * ImGui::GetStyle().WindowPadding.y);
    const std::vector<HostNoticeLine> notices = FoldHostNotices(ShownHostNotices(), pageWidth, noticeBand);
    const HostNoticeSize noticeSize = MeasureHostNotices(notices, pageWidth, noticeBand);
    const float noticeRoom = notices.empty() ? 0.0f : noticeSize.height + ImGui::GetStyle().ItemSpacing.y;
    // The page grows by the room a notice gave back. Scrolled down, it would be pulled down by as much
    // before its rows are laid out again; its content keeps that room for this frame, and KeepPageRoom
    // holds it from then on.
    const float grown = pageNoticeRoom_ - noticeRoom;
    pageNoticeRoom_ = noticeRoom;
    if (grown > 0.0f && pageScrollY_ > 0.0f && !pageChanged) {
        ImGui::SetNextWindowContentSize(ImVec2(0.0f, pageContentHeight_ + grown));
    }
    ImGui::BeginChild("##SettingsPage", ImVec2(0.0f, -noticeRoom), true);
    if (pageChanged) ImGui::SetScrollY(0.0f);
    ImGuiWindow* pageWindow = ImGui::GetCurrentWindow();
    nav.PageWindow = pageWindow;
    if (nav.Active && nav.FocusPageRequest) {
        ImGui::FocusWindow(pageWindow);
        ImGui::NavInitWindow(pageWindow, true);
        ImGuiContext& g = *GImGui;
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
        nav.FocusPageRequest = false;
        nav.Zone = 1;
    }

    const int page = gPage;
    const SondrelFrontend::SettingsCategory& category = CategoryOf(page);
    ImGui::TextColored(ImGui::GetStyle().Colors[ImGuiCol_CheckMark], "%s", category.Title);
    ImGui::TextWrapped("%s", category.Description);
    ImGui::Separator();
    ImGui::Spacing();

    const float fontSize = ImGui::GetFontSize();
    ImGui::PushItemWidth(std::min(18.0f * fontSize, 0.58f * ImGui::GetContentRegionAvail().x));
    saveStatus_.Draw(page, Config().get());
    DrawPage(page);
    ImGui::PopItemWidth();
    KeepPageRoom();
    pageContentHeight_ = pageWindow->DC.CursorMaxPos.y - pageWindow->DC.CursorStartPos.y;
    pageScrollY_ = ImGui::GetScrollY();
    ImGui::EndChild();
    SettingsUi::ReportItem("page");
    if (!notices.empty()) {
        const float x = ImGui::GetItemRectMin().x;
        const float y = ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y;
        DrawHostNotices(notices, x, y, pageWidth, noticeBand);
        const DrawnHostNotices& drawn = LastDrawnHostNotices();
        std::string text;
        for (const HostNoticeLine& notice : notices) text += (text.empty() ? "" : "\n") + notice.text;
        SettingsUi::ReportRegion("notices", {drawn.x, drawn.y, drawn.x + drawn.size.width, drawn.y + drawn.size.height},
                                 text);
    }
    SettingsUi::EndLayoutReport();
}

// A page that gets shorter while it is scrolled down (a header closed, AO turned Off) would be pulled
// down by as much as it lost: the rows under the pointer would move, and the next click would meet
// another one. The page keeps room down to the bottom of what is in view instead; the room goes as the
// player scrolls up, so the page never moves by itself.
void GraphicsSettingsPanel::KeepPageRoom() {
    // The page's own padding: a child region without a border has none, whatever the style's is.
    const float viewEnd = ImGui::GetScrollY() + ImGui::GetWindowHeight() - ImGui::GetCurrentWindow()->WindowPadding.y;
    const float contentEnd = ImGui::GetCursorPosY();
    if (ImGui::GetScrollY() > 0.0f && contentEnd < viewEnd) ImGui::Dummy(ImVec2(0.0f, viewEnd - contentEnd));
}

void GraphicsSettingsPanel::DrawNavigation() {
    const float fontSize = ImGui::GetFontSize();
    const float width = std::min(12.0f * fontSize, 0.27f * ImGui::GetContentRegionAvail().x);
    SondrelFrontend::SettingsNavigation& nav = SondrelFrontend::SettingsNav;
    ImGui::BeginChild("##Navigation", ImVec2(width, 0.0f), true);
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    const float height = std::max(44.0f, 2.5f * fontSize);
    float selectedY = 0.0f;
    for (const SondrelFrontend::SettingsCategory& category : SondrelFrontend::SettingsCategories) {
        if (!category.Listed) continue;
        const bool selected = category.Page == gPage;
        if (selected) ImGui::PushStyleColor(ImGuiCol_Button, header);
        const bool clicked = ImGui::Button(category.Title, ImVec2(-1.0f, height));
        SettingsUi::ReportItem(std::string("category/") + category.Title);
        if (selected) ImGui::PopStyleColor();
        if (selected || clicked) {
            nav.SelectedCategoryItem = ImGui::GetItemID();
            selectedY = ImGui::GetItemRectMin().y - ImGui::GetWindowPos().y + fontSize;
        }
        if (clicked) {
            gPage = category.Page;
            if (nav.Active) nav.FocusPageRequest = true;
        }
    }
    nav.CategoriesDrawn(selectedY);
    ImGui::EndChild();
    SettingsUi::ReportItem("navigation");
}

bool GraphicsSettingsPanel::DrawTabsLabelled(const char* label) {
    bool drawn = false;
    for (const std::shared_ptr<GraphicsSettingsPanelTab>& tab : GraphicsSettingsPanelTabs()) {
        const char* tabLabel = tab->Label();
        if (tabLabel == nullptr || std::strcmp(tabLabel, label) != 0) continue;
        ImGui::PushID(label);
        tab->Draw();
        ImGui::PopID();
        drawn = true;
    }
    return drawn;
}

void GraphicsSettingsPanel::DrawPage(int page) {
    switch (page) {
        case 0: DrawGeneralPage(); break;
        case 1: DrawControlsPage(); break;
        case 3: DrawGraphicsPage(); break;
        case 4: DrawAudioPage(); break;
        case 5: DrawHudPage(); break;
        case 6:
            Vorn::ImGuiCompat::SeparatorText("Jorv movement");
            // Its rows come with the interface that has them; without it the page says where they are.
            if (!DrawTabsLabelled("Quality of life")) {
                ImGui::TextWrapped("%s", kQualityOfLifeElsewhere);
                SettingsUi::ReportItem("status/quality of life");
            }
            break;
        case 7: DrawAboutPage(); break;
        case 8: DrawTabsLabelled("Save states"); break;
        case 9: DrawAdvancedPage(); break;
        default: break;
    }
}

void GraphicsSettingsPanel::DrawGeneralPage() {
    DrawTabsLabelled("Language");
    ImGui::Spacing();
    Vorn::ImGuiCompat::SeparatorText("Menu");
    const auto storeMenuSize = [](Vorn::Config& config) {
        config.SetFloat("Interface.Scale", SondrelFrontend::MenuSize);
    };
    float size = SondrelFrontend::MenuSize;
    if (ImGui::SliderFloat("Menu size", &size, 0.8f, 1.25f, "%.2fx")) {
        SondrelFrontend::MenuSize = SafeClamp(size, 0.8f, 1.25f, SondrelFrontend::MenuSize);
        KeepUnsaved("Menu size", storeMenuSize);
    }
    SaveIfLetGo();
    SettingsUi::ReportItem("slider/Menu size");
    if (ImGui::Button("Reset menu size")) {
        SondrelFrontend::MenuSize = 1.0f;
        KeepUnsaved("Menu size", storeMenuSize);
        SaveUnsaved();
    }
}

void GraphicsSettingsPanel::DrawControlsPage() {
    if (ImGui::CollapsingHeader("Game control options")) {
        // Its rows come with the interface that has them; without it the header says where they are.
        if (!DrawTabsLabelled("Halvoric controls")) {
            ImGui::TextWrapped("%s", kGameControlsElsewhere);
            SettingsUi::ReportItem("status/game control options");
        }
        ImGui::Separator();
    }
    DrawTabsLabelled("Controls");
    // This window is drawn on Vulkan only, where F2 is the picture switch and takes the key first.
    const std::shared_ptr<Vorn::Config> config = Config();
    if (config && config->GetInt("Shortcuts.MouseCapture", kDefaultMouseCaptureScancode) == kPictureSwitchScancode) {
        Vorn::ImGuiCompat::SeparatorText("Window keys");
        ImGui::TextWrapped("%s", kMouseCaptureClashNote);
        SettingsUi::ReportItem("status/mouse capture key");
    }
}

void GraphicsSettingsPanel::DrawGraphicsPage() {
    DrawPresetSelector();
    DrawPresentationStatus();
    DrawSettingsSections({&GraphicsSettingsPanel::DrawMotionSettings});
    DrawTabsLabelled("Camera");
    DrawSettingsSections(
        {&GraphicsSettingsPanel::DrawDisplaySettings, &GraphicsSettingsPanel::DrawAntialiasingSettings});
    Vorn::ImGuiCompat::SeparatorText("Custom textures");
    DrawTextureSettings();
    const bool lightingOpen = ImGui::CollapsingHeader("Lighting");
    SettingsUi::ReportItem("header/Lighting");
    if (lightingOpen) {
        std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> lighting;
        for (std::shared_ptr<GraphicsSettingsPanelTab>& tab : GraphicsSettingsPanelTabs()) {
            const char* group = tab->Group();
            if (group != nullptr && std::strcmp(group, "Lighting") == 0) lighting.push_back(std::move(tab));
        }
        DrawLightingTab(lighting);
    }
}

void GraphicsSettingsPanel::DrawAudioPage() {
    bool muted = Sondrel::OutputMuted.load();
    const bool toggled = SondrelFrontend::Toggle("Mute audio", &muted);
    SettingsUi::ReportItem("toggle/Mute audio");
    if (toggled) {
        Sondrel::OutputMuted.exchange(muted);
        if (const std::shared_ptr<Vorn::Config> config = Config()) {
            config->SetBool("Audio.Muted", muted);
            saveStatus_.Save(gPage, *config, muted ? "Mute audio" : "Unmuting audio");
        }
    }
    const float previous = Sondrel::OutputVolume.load() * 100.0f;
    float volume = previous;
    if (ImGui::SliderFloat("Volume", &volume, 0.0f, 100.0f, "%.0f%%")) {
        Sondrel::OutputVolume.exchange(SafeClamp(volume, 0.0f, 100.0f, previous) / 100.0f);
        KeepUnsaved("Volume",
                    [](Vorn::Config& config) { config.SetFloat("Audio.Volume", Sondrel::OutputVolume.load()); });
    }
    SaveIfLetGo();
    ImGui::TextWrapped("Controls all game sound. Your device volume remains separate.");
}

void GraphicsSettingsPanel::DrawHudPage() {
    Vorn::ImGuiCompat::SeparatorText("Dialogue");
    const std::shared_ptr<Vorn::Config> config = Config();
    const std::string stored = config ? config->GetString("Interface.DialogueFontWeight", "bold") : "bold";
    const bool regular = stored == "regular";
    const bool available = SondrelFrontend::DialogueFontChoicesAvailable.load();
    ImGui::BeginDisabled(!available);
    const char* chosen = nullptr;
    if (ImGui::BeginCombo("Dialogue font", regular ? "Regular" : "Bold")) {
        if (ImGui::Selectable("Regular", regular)) chosen = "regular";
        if (ImGui::Selectable("Bold", !regular)) chosen = "bold";
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    std::string weight = regular ? "regular" : "bold";
    if (chosen != nullptr) {
        weight = chosen;
        if (config) {
            config->SetString("Interface.DialogueFontWeight", weight);
            saveStatus_.Save(gPage, *config, "Dialogue font");
        }
    }
    if (!available) {
        ImGui::TextWrapped("Update game setup to enable both dialogue fonts.");
    } else if (weight == SondrelFrontend::ActiveDialogueFontWeight) {
        ImGui::TextWrapped("Regular and Bold use the same sharp dialogue rendering.");
    } else {
        ImGui::TextWrapped("Restart the app to apply your dialogue font. Save your game first.");
    }
    ImGui::Separator();
    DrawTabsLabelled("HUD");
    // The top-screen profile's HUD size.
    DrawTabsLabelled("TopScreen");
}

void GraphicsSettingsPanel::DrawAboutPage() {
    ImGui::TextUnformatted("Velluna Sondrel");
    ImGui::TextDisabled("Version %s", SondrelFrontend::ProductVersion);
    ImGui::Spacing();
    ImGui::TextWrapped("Made by the Velluna Sondrel contributors. Thank you for playing.");
}

void GraphicsSettingsPanel::DrawAdvancedPage() {
    DrawGrassSettings();
    ImGui::Separator();
    DrawMaterialsTab();
}

}  // namespace Fast::Tavro
