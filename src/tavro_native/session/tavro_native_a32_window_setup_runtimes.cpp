/*
 * Fills a session with the objects behind its settings window and its guest hooks. One function
 * creates the scene environment runtime, gathers the settings pages for the active profile and
 * installs them. The other constructs the hook runtimes inside the session over the guest process
 * memory and hands the same raw pointer to the dispatch state and the projection state. Both
 * states only borrow, so the runtimes must stay alive in the session while either state is in use.
 */
#include <memory>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "tavro_native/input/panels/native_settings_panels.h"
#include "tavro_native/launcher/harness/frontend_settings_panel.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/scene/panels/scene_environment_panel.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_setup_steps.h"
#include "tavro_native/ui/topscreen_settings_panel.h"

namespace TavroA32Window {

using TavroNativeGame::TavroUiProfile;

void CreateSceneEnvironmentAndSettingsPages(NativeA32WindowSession& s) {
    const TavroNativeGameLaunch& launch = s.launch;
    const std::filesystem::path configFolder = std::filesystem::path(launch.args.configFile).parent_path();
    // An empty resource root has to stay an empty path: appending to it would give the relative
    // path "environments", which resolves against the working directory.
    const std::filesystem::path fallback =
        launch.args.resourceRoot.empty() ? std::filesystem::path() : launch.args.resourceRoot / "environments";
    s.sceneEnvironment = std::make_shared<TavroNativeGame::SceneEnvironmentRuntime>(
        configFolder / "environments",
        [](const Fast::Renderer3ds::PicaEnvironmentLighting& lighting) {
            // Captures nothing and goes through the singleton, so the callback does not depend on
            // the session's lifetime.
            Fast::Tavro::GraphicsSettingsRuntime::Instance().PublishSceneEnvironment(lighting);
        },
        fallback);

    const bool topScreen = launch.uiProfile == TavroUiProfile::TopScreen;
    std::vector<std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab>>& pages = s.settingsPanels;
    if (launch.uiProfile == TavroUiProfile::Halvoric) {
        for (const char* title : {"Camera", "Halvoric controls", "HUD", "Quality of life"}) {
            pages.push_back(std::make_shared<SondrelFrontend::Panel>(title));
        }
    }
    pages.push_back(TavroNativeGame::CreateSceneEnvironmentPanel(s.sceneEnvironment));
    // Other profiles pass null here, so the controls page gets the top-screen config only when
    // that profile runs.
    pages.push_back(TavroNativeGame::CreateNativeControlsSettingsPanel(
        s.controlConfigRuntime, topScreen ? s.topScreenConfigRuntime : nullptr));
    if (topScreen) pages.push_back(TavroNativeGame::CreateTopScreenSettingsPanel(s.topScreenConfigRuntime));
    pages.push_back(TavroNativeGame::CreateSavestatePanel(s.savestateLibrary));
    pages.push_back(TavroNativeGame::CreateGameLanguagePanel(s.languageSettings));
    Fast::Tavro::InstallGraphicsSettingsPanelTabs(std::move(pages));
    // std::move only permits the contents to be taken, so the clear guarantees that the session's
    // list is empty afterwards.
    pages.clear();
    // The settings window draws its contents through the factory installed here.
    Fast::Tavro::InstallGraphicsSettingsWindow();
}

// The process, the texture provider and the UI bridge are dereferenced without a check, so all
// three must exist before this runs. Each runtime is emplaced first and its address taken after,
// since there is no object to point to earlier.
void CreateHookRuntimes(NativeA32WindowSession& s) {
    TavroNativeGame::NativeA32Memory& memory = s.process->Memory();
    NativeCandidateDispatchState& dispatch = s.dispatchState;
    NativeWidescreenProjectionState& observer = s.projectionState;

    s.songText.emplace(memory, *s.uiTextureProvider);
    dispatch.songText = observer.songText = &*s.songText;

    s.pauseTransactions.emplace(memory);
    dispatch.pauseTransaction = observer.pauseTransactions = &*s.pauseTransactions;
    s.systemPage.emplace(memory);
    dispatch.systemPage = observer.systemPage = &*s.systemPage;
    s.itemDescription.emplace(memory);
    dispatch.itemDescription = observer.itemDescription = &*s.itemDescription;

    s.wideItems.emplace(memory);
    TavroNativeGame::TopScreenWideItemsRuntime& wideItems = *s.wideItems;
    dispatch.wideItems = observer.wideItems = &wideItems;
    s.uiBridge->SetWideItems(&wideItems);
    // The saved order goes in before the listener is attached, so loading it cannot come back
    // through PreviewItemsShortcutOrder as if it were a new choice. The D-pad assignments below
    // follow the same order.
    wideItems.SetShortcutOrder(s.topScreenConfig.items_shortcut_order);
    // Holds the session by reference, so the session must outlive any call to this listener.
    wideItems.shortcutOrderListener = [&s](const std::array<std::uint8_t, 4>& order) {
        s.PreviewItemsShortcutOrder(order);
    };
    wideItems.SetDpadAssignments(s.topScreenConfig.dpad_child, s.topScreenConfig.dpad_adult);
    wideItems.dpadAssignmentListener = [&s](bool child, const std::array<TavroNativeGame::TopScreenDpadAction, 4>& actions) {
        s.PreviewDpadAssignments(child, actions);
    };
    // The bridge holds no presentation record in this build, so there is nothing to reset here.

    s.gameplayRuntime.emplace(memory, s.launch.topscreenJorvAnimations);
    // Configured before its pointer is published, so neither state receives a gameplay runtime
    // that lacks the session's settings.
    s.gameplayRuntime->SetConfig(s.topScreenConfig);
    dispatch.gameplay = observer.gameplay = &*s.gameplayRuntime;

    s.objectBank.emplace(memory);
    dispatch.objectBank = observer.objectBank = &*s.objectBank;

    s.rainAdapter.emplace(memory);
    dispatch.rainAdapter = observer.rainAdapter = &*s.rainAdapter;
    s.ApplyTopScreenRainConfig();
}

}  // namespace TavroA32Window
