/*
 * Runs the ImGui interface from context creation to shutdown and drives each frame. StartDraw
 * opens the frame, then draws the menu bar, menu and panels from a full-window host with the game
 * window placed over it; EndDraw draws the game, renders and saves console variables if asked. The
 * backend and window system hooks are empty here, so this class alone puts nothing on screen. Init
 * sets mImGuiIo and ShutDownImGui resets it, and the frame and navigation methods use it
 * unchecked, so they belong between those two calls. Panels are kept by unique name, and their
 * visibility feeds into keyboard and gamepad navigation.
 */
#include "vorn/window/gui/Gui.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "platform/standard_error_echo.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/SDLAddRemoveDeviceEventHandler.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/resource/ResourceLoader.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/factory/ResourceFactoryBinaryGuiTextureV0.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/ConsoleWindow.h"
#include "vorn/window/gui/GameOverlay.h"
#include "vorn/window/gui/GuiMenuBar.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/StatsWindow.h"

namespace Vorn {

namespace {

// The name ImGui reads and writes, or none when something else has the file's place: ImGui's own open
// of a pipe would hold the window at its first frame for good. What is there is said, and left as it is.
const char* OnlyARegularFile(const std::string& path, const char* what) {
    // With an error code the status query does not throw. A path that is missing or can't be
    // queried counts as not existing and is passed on, so ImGui can create the file. The result
    // points into the caller's string, which has to outlive ImGui's use of it.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return path.c_str();
    const std::string line = std::string("The ") + what + " file " + path + " is " +
                             (std::filesystem::is_directory(status) ? "a folder" : "a special file") +
                             ", not a file: it is neither read nor written until it is moved away";
    tavro_platform::EchoToStandardError(line);
    SPDLOG_WARN("{}", line);
    // ImGui takes a null file name to mean that it should neither load nor save.
    return nullptr;
}

}  // namespace

// The Font Awesome 4 face, embedded at build time.
extern const unsigned char IconFont[];
extern const std::size_t IconFontSize;

Gui::Gui() : Gui(std::vector<std::shared_ptr<GuiWindow>>{}) {}

// The caller's windows go in first, so one named "Stats", "SDLAddRemoveDeviceEventHandler" or
// "Console" takes the place of the built-in one. Adding a window also calls its Init, which
// happens here before Gui::Init can have made the ImGui context, so that Init can't rely on ImGui.
Gui::Gui(std::vector<std::shared_ptr<GuiWindow>> guiWindows) : mGameOverlay(std::make_shared<GameOverlay>()) {
    for (auto& guiWindow : guiWindows) {
        AddGuiWindow(std::move(guiWindow));
    }
    if (!GetGuiWindow("Stats")) {
        AddGuiWindow(std::make_shared<StatsWindow>(".Stats", "Stats"));
    }
    if (!GetGuiWindow("SDLAddRemoveDeviceEventHandler")) {
        AddGuiWindow(std::make_shared<SDLAddRemoveDeviceEventHandler>("gOpenWindows.SDLAddRemoveDeviceEventHandler",
                                                                      "SDLAddRemoveDeviceEventHandler"));
    }
    if (!GetGuiWindow("Console")) {
        AddGuiWindow(std::make_shared<ConsoleWindow>(".Console", "Console", ImVec2(520, 600),
                                                     ImGuiWindowFlags_NoFocusOnAppearing));
    }
}

Gui::~Gui() { SPDLOG_TRACE("destruct gui"); }

bool Gui::SupportsViewports() { return false; }
void Gui::DrawFloatingWindows() {}
void Gui::DrawMenu() {
    // ImGui 1.86 has no docking: the dock host is a plain full-window window (without the
    // NoDocking flag) and "Main Game" is placed over its content area instead of docked into it.
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus;
    // The flag reserves the bar's strip and has to be known before Begin. The hotkeys are handled
    // later, so a bar toggled in this frame gets its strip in the next.
    if (mMenuBar && mMenuBar->IsVisible()) {
        flags |= ImGuiWindowFlags_MenuBar;
    }
    const auto window = Context::GetRawInstance()->GetWindow();
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(window->GetWidth()), static_cast<float>(window->GetHeight())));
    // Begin reads these three values for the host alone; they are popped right after it so that
    // the panels keep their normal padding and borders.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::Begin("Main - Deck", nullptr, flags);
    ImGui::PopStyleVar(3);
    mDockHostPosition = ImGui::GetWindowPos();
    // Has to run while the host is the current window and before anything is drawn in it, because
    // it takes the free content area from the host's cursor.
    PlaceMainGameWindow();
    HandleMenuHotkeys();
    HandleResetHotkey();

    if (mMenuBar) {
        mMenuBar->Update();
        mMenuBar->Draw();
    }
    if (mMenu) {
        mMenu->Update();
        mMenu->Draw();
    }
    // A window must not remove itself from mGuiWindows in Update or Draw, since the loop is
    // standing on its entry.
    for (const auto& [name, guiWindow] : mGuiWindows) {
        guiWindow->Update();
        guiWindow->Draw();
    }
    ImGui::End();
}

void Gui::PlaceMainGameWindow() {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::GetContentRegionAvail();
    if (ImGuiWindow* game = ImGui::FindWindowByName("Main Game")) {
        ImGui::SetWindowPos(game, pos, ImGuiCond_Always);
        ImGui::SetWindowSize(game, size, ImGuiCond_Always);
        // Docked, it would be drawn as part of the host: keep it right above the host and below
        // every panel, even after a click on the game raised it.
        ImGui::BringWindowToDisplayBack(game);
        // Each call moves a window to the very back, so the host has to go second: the order from
        // the back is then host, game, everything else.
        ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
        return;
    }
    // Not drawn yet: its settings entry gives the window its place when it is created.
    ImGuiWindowSettings* settings = ImGui::FindOrCreateWindowSettings("Main Game");
    // Settings hold whole pixels, so a width of 1279.5 is stored as 1279.
    settings->Pos = ImVec2ih(pos);
    settings->Size = ImVec2ih(size);
}

void Gui::HandleMenuHotkeys() {
    using ImGuiCompat::IsKeyPressed;
    using ImGuiCompat::NamedKey;
    const bool controlNav = Context::GetRawInstance()->GetConsoleVariables()->GetInteger(".ControlNav", 0) != 0;
    // False turns key repeat off, so holding a key toggles only once.
    const bool f1 = IsKeyPressed(NamedKey::F1, false);
    const bool escape = IsKeyPressed(NamedKey::Escape, false);
    const bool back = controlNav && IsKeyPressed(NamedKey::GamepadBack, false);
    if (!f1 && !escape && !back) {
        return;
    }
    // Escape and the gamepad's back button go to the menu if there is one. Without a menu, back
    // falls through to the menu bar and Escape toggles nothing. F1 reaches the bar unless one of
    // the other two has already toggled the menu in this frame.
    if ((escape || back) && mMenu) {
        mMenu->ToggleVisibility();
    } else if ((f1 || back) && mMenuBar) {
        mMenuBar->ToggleVisibility();
    }
    // Both updates come after the toggle so that they work from the new visibility.
    Context::GetRawInstance()->GetWindow()->GetMouseStateManager()->UpdateMouseCapture();
    UpdateGamepadNavigation();
}

// Ctrl+R, with either Ctrl key, runs the console's own "reset" command once per press.
void Gui::HandleResetHotkey() {
    using ImGuiCompat::NamedKey;
    if (!(ImGuiCompat::IsKeyDown(NamedKey::LeftCtrl) || ImGuiCompat::IsKeyDown(NamedKey::RightCtrl)) ||
        !ImGuiCompat::IsKeyPressed(NamedKey::R, false)) {
        return;
    }
    const auto gui = Context::GetRawInstance()->GetWindow()->GetGui();
    // The cast gives null when no "Console" window is registered or when it is of another class,
    // and the hotkey then does nothing.
    if (const auto console = std::dynamic_pointer_cast<ConsoleWindow>(gui->GetGuiWindow("Console"))) {
        console->Dispatch("reset");
    }
}

// These hooks do nothing in this class, yet Init, the frame methods and ShutDownImGui call them at
// fixed points, which sets the order any implementation has to work with.
void Gui::DrawGame() {}
void Gui::CalculateGameViewport() {}
void Gui::ImGuiBackendNewFrame() {}
void Gui::ImGuiWMNewFrame() {}
void Gui::ImGuiWMInit() {}
void Gui::ImGuiWMShutdown() {}
void Gui::ImGuiBackendInit() {}
void Gui::ImGuiBackendShutdown() {}
void Gui::ImGuiRenderDrawData(ImDrawData*) {}

void Gui::Init() {
    // The context owns its new atlas, so destroying the context frees it.
    ImGui::CreateContext();
    mImGuiIo = &ImGui::GetIO();
    mImGuiIo->ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;

    const float size = 64.0f * SondrelFrontend::InterfacePixelRatio;
    // The first font in the atlas is ImGui's default, so the interface face has to be added before
    // the others.
    ImFontConfig faceConfig;
    faceConfig.FontDataOwnedByAtlas = false;
    faceConfig.OversampleH = 2;
    faceConfig.OversampleV = 2;
    // ImGui's signature is not const, but with FontDataOwnedByAtlas false it only reads the bytes.
    mImGuiIo->Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(SondrelFrontend::InterfaceFont),
                                          static_cast<int>(SondrelFrontend::InterfaceFontSize), size, &faceConfig);
    // Glyphs are rasterized large and scaled back to 20 units whatever the pixel ratio: at a ratio
    // of 2 the size is 128, the scale 0.15625, and 128 times 0.15625 is 20.
    mImGuiIo->FontGlobalScale = 20.0f / size;

    // One first and last code point, ended by a zero. The array is static because ImGui keeps the
    // pointer and reads it when the atlas is built.
    static const ImWchar iconRanges[] = {0xF000, 0xF2E0, 0};
    ImFontConfig iconConfig;
    iconConfig.FontDataOwnedByAtlas = false;
    // Merging adds the icons to the font added just before, so this step has to stay between the
    // interface face and the bold one. Text in the interface font can then contain icons directly.
    iconConfig.MergeMode = true;
    iconConfig.PixelSnapH = true;
    iconConfig.GlyphMinAdvanceX = size * 2.0f / 3.0f;
    mImGuiIo->Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(IconFont), static_cast<int>(IconFontSize),
                                          size * 2.0f / 3.0f, &iconConfig, iconRanges);

    // A separate font without the icons. The pointer is shared through SondrelFrontend and is
    // valid only as long as the atlas.
    SondrelFrontend::InterfaceBoldFont = mImGuiIo->Fonts->AddFontFromMemoryTTF(
        const_cast<unsigned char*>(SondrelFrontend::InterfaceBold), static_cast<int>(SondrelFrontend::InterfaceBoldSize),
        size, &faceConfig);

    // ImGui stores only the pointers to these names, so the strings are kept as members.
    mImGuiIniPath = Context::GetPathRelativeToAppDirectory("imgui.ini");
    mImGuiLogPath = Context::GetPathRelativeToAppDirectory("imgui_log.txt");
    mImGuiIo->IniFilename = OnlyARegularFile(mImGuiIniPath, "window layout");
    mImGuiIo->LogFilename = OnlyARegularFile(mImGuiLogPath, "interface log");

    UpdateGamepadNavigation();
    mGameOverlay->Init();
    // Without resource archives (a GUI-only run) there are no GUI textures to load.
    if (const auto resources = Context::GetRawInstance()->GetResourceManager()) {
        resources->GetResourceLoader()->RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryGuiTextureV0>(),
                                                                0, "GuiTexture", 0x47544558, 0);
    }
    // The hooks come last, when the context, the fonts and the file names are in place.
    ImGuiWMInit();
    ImGuiBackendInit();
}

// The backends are shut down while the context still exists, because ImGui backends keep their
// state in it.
void Gui::ShutDownImGui(Window*) {
    ImGuiCompat::Shutdown();
    ImGuiWMShutdown();
    ImGuiBackendShutdown();
    // Nothing to destroy before Init made a context.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::DestroyContext();
    }
    // The bold face lived in the destroyed atlas.
    SondrelFrontend::InterfaceBoldFont = nullptr;
    mImGuiIo = nullptr;
}

void Gui::StartDraw() {
    StartFrame();
    DrawMenu();
    // Comes after DrawMenu, which gives the game window its position and size for this frame.
    CalculateGameViewport();
}

void Gui::EndDraw() {
    // The game has to be drawn before Render, after which no more windows can be added to the
    // frame.
    DrawGame();
    ImGui::Render();
    ImGuiRenderDrawData(ImGui::GetDrawData());
    // Render has already ended the frame, so ImGui returns from this call at once.
    ImGui::EndFrame();
    DrawFloatingWindows();
    // Coming last, this also saves changes that were made and flagged while the frame was drawn.
    CheckSaveCvars();
}

void Gui::StartFrame() {
    // Has to come before ImGui::NewFrame, which uses the window flags to find the window under the
    // mouse.
    HandleMouseCapture();
    ImGuiBackendNewFrame();
    ImGuiWMNewFrame();
    if (SondrelFrontend::NativeFrontendEnabled) {
        constexpr ImGuiConfigFlags navigation = ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        // Set again in each frame, so with the native front end this overrides what
        // UpdateGamepadNavigation chose. Without it, the flags are left alone.
        if (GetAnyGuiWindowVisible() || SondrelFrontend::StartupVisible) {
            mImGuiIo->ConfigFlags |= navigation;
        } else {
            mImGuiIo->ConfigFlags &= ~navigation;
            // Clearing the flags alone would leave a window switcher that is already open in its
            // state, so its target, timer and highlight are reset as well.
            ImGuiContext& g = *ImGui::GetCurrentContext();
            g.NavWindowingTarget = nullptr;
            g.NavWindowingTargetAnim = nullptr;
            g.NavWindowingTimer = 0.0f;
            g.NavWindowingHighlightAlpha = 0.0f;
            g.NavWindowingToggleLayer = false;
        }
    }
    ImGuiCompat::NewFrame();
    ImGui::NewFrame();
}

// Closes a frame opened by StartFrame alone: it renders like EndDraw but draws no game and saves
// no variables.
void Gui::EndFrame() {
    ImGui::Render();
    ImGuiRenderDrawData(ImGui::GetDrawData());
    ImGui::EndFrame();
}

void Gui::HandleMouseCapture() {
    const bool captured = Context::GetRawInstance()->GetWindow()->IsMouseCaptured();
    // Both IDs are 0 until their windows have been drawn once, and then no window is skipped on
    // their account.
    const ImGuiID mainGame = GetMainGameWindowID();
    const ImGuiID overlay = mGameOverlay->GetID();
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->ID == mainGame || window->ID == overlay) {
            continue;
        }
        // Each Begin sets the flags afresh, so there is nothing to clear: clearing here took the flag from
        // windows that ask for it themselves, and a tooltip of the last frame then took a click beneath it.
        if (captured) window->Flags |= ImGuiWindowFlags_NoMouseInputs;
    }
}

// As the ID follows from the window's name, it is looked up until found and then kept for good,
// across contexts too.
ImGuiID Gui::GetMainGameWindowID() {
    static ImGuiID cached = 0;
    if (cached == 0) {
        if (const ImGuiWindow* window = ImGui::FindWindowByName("Main Game")) {
            cached = window->ID;
        }
    }
    return cached;
}

bool Gui::IsMouseOverAnyGuiItem() { return ImGui::IsAnyItemHovered(); }

// Only the topmost open popup counts. Its window is null between the request to open it and its
// first drawing, which is treated as not hovered.
bool Gui::IsMouseOverActivePopup() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0 || g.HoveredWindow == nullptr) {
        return false;
    }
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    return popup != nullptr && popup->ID == g.HoveredWindow->ID;
}

bool Gui::GamepadNavigationEnabled() { return (mImGuiIo->ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0; }

void Gui::BlockGamepadNavigation() { mImGuiIo->ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad; }

// Unlike UpdateGamepadNavigation this only ever sets the flag, so lifting a block doesn't turn
// navigation on when it isn't wanted.
void Gui::UnblockGamepadNavigation() {
    if (GamepadNavigationWanted()) {
        mImGuiIo->ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    }
}

// Needs both the .ControlNav variable to be nonzero and the menu bar or menu to be visible.
bool Gui::GamepadNavigationWanted() {
    return Context::GetRawInstance()->GetConsoleVariables()->GetInteger(".ControlNav", 0) != 0 &&
           GetMenuOrMenubarVisible();
}

void Gui::UpdateGamepadNavigation() {
    if (GamepadNavigationWanted()) {
        mImGuiIo->ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    } else {
        mImGuiIo->ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    }
}

// With a menu bar set, its visibility alone decides; the menu is asked only when there is no bar.
bool Gui::GetMenuOrMenubarVisible() {
    if (mMenuBar) {
        return mMenuBar->IsVisible();
    }
    return mMenu && mMenu->IsVisible();
}

// A visible window that takes no input doesn't count, so it doesn't switch navigation on in
// StartFrame.
bool Gui::GetAnyGuiWindowVisible() {
    for (const auto& [name, guiWindow] : mGuiWindows) {
        if (guiWindow && guiWindow->IsVisible() && guiWindow->TakesInput()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<GameOverlay> Gui::GetGameOverlay() { return mGameOverlay; }
std::shared_ptr<GuiMenuBar> Gui::GetMenuBar() { return mMenuBar; }
std::shared_ptr<GuiWindow> Gui::GetMenu() { return mMenu; }

// The name is the key. A duplicate is logged and dropped without its Init being called, and the
// first window stays. The pointer must not be null.
void Gui::AddGuiWindow(std::shared_ptr<GuiWindow> guiWindow) {
    const std::string name = guiWindow->GetName();
    if (mGuiWindows.contains(name)) {
        SPDLOG_ERROR("ImGui::AddGuiWindow: Attempting to add duplicate window name {}", name);
        return;
    }
    // Stored before Init runs, so the window can already be found by name from there.
    mGuiWindows[name] = guiWindow;
    guiWindow->Init();
}

// Uses find so that asking for an unknown name leaves no empty entry behind, which DrawMenu would
// then dereference.
std::shared_ptr<GuiWindow> Gui::GetGuiWindow(const std::string& name) {
    const auto found = mGuiWindows.find(name);
    return found == mGuiWindows.end() ? nullptr : found->second;
}

void Gui::RemoveGuiWindow(std::shared_ptr<GuiWindow> guiWindow) { RemoveGuiWindow(guiWindow->GetName()); }
// An unknown name is ignored. Only the map's reference is dropped, so the window lives on while
// others hold it.
void Gui::RemoveGuiWindow(const std::string& name) { mGuiWindows.erase(name); }
void Gui::RemoveAllGuiWindows() { mGuiWindows.clear(); }

// Passing null takes the bar away, and GetMenuOrMenubarVisible then looks at the menu instead.
void Gui::SetMenuBar(std::shared_ptr<GuiMenuBar> menuBar) {
    mMenuBar = std::move(menuBar);
    if (mMenuBar) {
        mMenuBar->Init();
    }
}

void Gui::SetMenu(std::shared_ptr<GuiWindow> menu) {
    mMenu = std::move(menu);
    if (mMenu) {
        mMenu->Init();
    }
}

void Gui::SaveConsoleVariablesNextFrame() { mNeedsConsoleVariableSave = true; }

// The flag gathers requests, so several changes in one frame cost a single save.
void Gui::CheckSaveCvars() {
    if (!mNeedsConsoleVariableSave) {
        return;
    }
    Context::GetRawInstance()->GetConsoleVariables()->Save();
    mNeedsConsoleVariableSave = false;
}

}  // namespace Vorn
