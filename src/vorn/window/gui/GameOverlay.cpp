/*
 * Draws text over the game in a full-screen ImGui window that takes no mouse input: text placed
 * directly by a caller, and notifications stacked up from the bottom right corner. Fonts are
 * loaded as resources, added to ImGui's atlas and kept by name; the current name picks the font
 * for drawing and for measuring alike. Notifications wait in a map, and each Draw shows them and
 * takes a fixed step off their remaining time. Init has to come before LoadFont, because it
 * registers the factory for font resources.
 */
#include "vorn/window/gui/GameOverlay.h"

#include <cfloat>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/ResourceLoader.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/factory/ResourceFactoryBinaryFontV0.h"
#include "vorn/resource/type/Font.h"
#include "vorn/utils/StringHelper.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {

namespace {

constexpr uint32_t kFontType = 0x464F4E54;  // "FONT"

// Room for 1,023 characters and the terminating zero.
using TextBuffer = char[1024];

// Taking the array by reference keeps its size in the type, so a buffer of another length does not
// compile. A negative result is an encoding error and yields empty text.
void FormatInto(TextBuffer& buffer, const char* format, va_list args) {
    // vsnprintf cuts longer results and always terminates them.
    if (std::vsnprintf(buffer, sizeof(TextBuffer), format, args) < 0) {
        buffer[0] = '\0';
    }
}

// The type is the one Init registers the font factory under, so the two have to stay the same.
std::shared_ptr<ResourceInitData> FontInitData(const std::string& path) {
    auto initData = std::make_shared<ResourceInitData>();
    initData->Type = kFontType;
    initData->Path = path;
    return initData;
}

}  // namespace

GameOverlay::GameOverlay() {
    mFonts.max_load_factor(1.0f);
    mOverlays.max_load_factor(1.0f);
}

GameOverlay::~GameOverlay() { SPDLOG_TRACE("destruct game overlay"); }

void GameOverlay::Init() {
    // Without resource archives (a GUI-only run) there are no fonts to load.
    if (const auto resources = Context::GetRawInstance()->GetResourceManager()) {
        resources->GetResourceLoader()->RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryFontV0>(), 0,
                                                                "Font", kFontType, 0);
    }
}

// Without a resource manager a null resource goes to AddFont, which logs it like any other failed
// load.
void GameOverlay::LoadFont(const std::string& name, float fontSize, const ResourceIdentifier& identifier) {
    const auto resources = Context::GetRawInstance()->GetResourceManager();
    AddFont(name, fontSize,
            resources ? resources->LoadResource(identifier, false, FontInitData(identifier.Path)) : nullptr);
}

void GameOverlay::LoadFont(const std::string& name, float fontSize, const std::string& path) {
    const auto resources = Context::GetRawInstance()->GetResourceManager();
    AddFont(name, fontSize, resources ? resources->LoadResource(path, false, FontInitData(path)) : nullptr);
}

void GameOverlay::AddFont(const std::string& name, float fontSize, std::shared_ptr<IResource> resource) {
    // The cast gives null both for a missing resource and for one of another type, so one check
    // covers the two.
    const auto font = std::dynamic_pointer_cast<Font>(resource);
    if (!font) {
        SPDLOG_ERROR("Failed to load font: {}", name);
        return;
    }
    ImFontConfig config;
    // The bytes belong to the Font resource, so the atlas must not free them.
    config.FontDataOwnedByAtlas = false;
    mFonts[name] = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(font->Data, static_cast<int>(font->DataSize), fontSize,
                                                              &config);
    // Holding the resource keeps the font's bytes alive beyond this call.
    mFontResources.push_back(std::move(resource));
}

void GameOverlay::SetCurrentFont(const std::string& name) {
    // The lookup adds a null entry for an unknown name, so a name never loaded and one without a
    // usable font both end here, and the current font stays as it was.
    if (mFonts[name] == nullptr) {
        SPDLOG_ERROR("Failed to set current font: {}", name);
        return;
    }
    mCurrentFont = name;
    Context::GetRawInstance()->GetConsoleVariables()->SetString(".OverlayFont", name.c_str());
    // The variable is set even without a window; with one, Gui writes it to disk at the end of a
    // drawn frame.
    if (const auto window = Context::GetRawInstance()->GetWindow()) {
        window->GetGui()->SaveConsoleVariablesNextFrame();
    }
}

// Coordinates are relative to the current ImGui window, so this has to run between a Begin and its
// End.
void GameOverlay::TextDraw(float x, float y, bool shadow, ImVec4 color, const char* format, ...) {
    TextBuffer text;
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);

    ImGui::PushStyleColor(ImGuiCol_Text, color);
    // A null font draws with ImGui's default font.
    ImGui::PushFont(mFonts[mCurrentFont]);
    // The shadow goes first, one pixel right and down, so the text covers it. It shares the text's
    // alpha, so both fade together.
    if (shadow) {
        ImGui::SetCursorPos(ImVec2(x + 1.0f, y + 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.0f, 0.0f, 0.0f, color.w));
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
    }
    ImGui::SetCursorPos(ImVec2(x, y));
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
    ImGui::PopStyleColor();
}

// Only queues the text; Draw shows it. Remaining and Duration start equal, which gives full
// opacity at first.
void GameOverlay::TextDrawNotification(float duration, const char* format, ...) {
    TextBuffer text;
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);

    // A counter keeps every key unique, so no notification replaces another.
    const std::string key =
        StringHelper::Sprintf("NotificationID:%llu", static_cast<unsigned long long>(++mNotificationCounter));
    mOverlays[key] = Overlay{OverlayType::Notification, text, duration, duration};
    // Lets the next Draw sweep out entries that have run out. Until another notification arrives,
    // such entries stay in the map and are skipped.
    mNeedsCleanup = true;
}

void GameOverlay::ClearNotifications() { mOverlays.clear(); }

void GameOverlay::CleanupNotifications() {
    if (!mNeedsCleanup) {
        return;
    }
    std::erase_if(mOverlays, [](const auto& entry) {
        return entry.second.Type == OverlayType::Notification && entry.second.Remaining <= 0.0f;
    });
    mNeedsCleanup = false;
}

void GameOverlay::Draw() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(viewport->Size, ImGuiCond_Always);
    ImGui::Begin("GameOverlay", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                     ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    CleanupNotifications();

    float offset = 0.0f;
    for (auto& [key, overlay] : mOverlays) {
        // Remaining starts at Duration and only falls, so passing this check also means the
        // division for the alpha below is never by zero.
        if (overlay.Type != OverlayType::Notification || overlay.Remaining <= 0.0f) {
            continue;
        }
        const float width = CalculateTextSize(overlay.Value.c_str()).x;
        // On a 1280 by 720 screen, a text 200 wide starts at x 1040; the first sits at y 680 and
        // the next at 650.
        TextDraw(GetScreenWidth() - width - 40.0f, GetScreenHeight() - 40.0f - offset, true,
                 ImVec4(1.0f, 1.0f, 1.0f, overlay.Remaining / overlay.Duration), "%s", overlay.Value.c_str());
        // The step is per Draw, not per second: a duration of 5 lasts about 100 draws, whatever
        // the frame rate.
        overlay.Remaining -= 0.05f;
        offset += 30.0f;
    }
    ImGui::End();
}

void GameOverlay::DrawSettings() {
    ImGui::Text("Overlays Text Font");
    if (!ImGui::BeginCombo("##TextFont", mCurrentFont.c_str())) {
        return;
    }
    std::string chosen;
    for (const auto& [name, font] : mFonts) {
        if (ImGui::Selectable(name.c_str(), name == mCurrentFont)) {
            chosen = name;
        }
    }
    ImGui::EndCombo();
    // Chosen after the loop: choosing may insert into the map being walked.
    if (!chosen.empty()) {
        SetCurrentFont(chosen);
    }
}

float GameOverlay::GetScreenWidth() { return ImGui::GetMainViewport()->Size.x; }
float GameOverlay::GetScreenHeight() { return ImGui::GetMainViewport()->Size.y; }

float GameOverlay::GetStringWidth(const char* text) { return CalculateTextSize(text, nullptr, false, -1.0f).x; }

// CalculateTextSize uses the result unchecked, so the current name has to be "Default" or that of
// a loaded font.
ImFont* GameOverlay::CurrentFont() {
    if (mCurrentFont == "Default") {
        return ImGui::GetFont();
    }
    return mFonts[mCurrentFont];
}

ImVec2 GameOverlay::CalculateTextSize(const char* text, const char* textEnd, bool hideTextAfterDoubleHash,
                                      float wrapWidth) {
    if (hideTextAfterDoubleHash) {
        textEnd = ImGui::FindRenderedTextEnd(text, textEnd);
    } else if (textEnd == nullptr) {
        textEnd = text + std::strlen(text);
    }
    const ImFont* font = CurrentFont();
    // Measured at the size text is drawn: the atlas size under the global scale.
    const float size = font->FontSize * font->Scale * ImGui::GetIO().FontGlobalScale;
    // Empty text still has the height of one line.
    if (text == textEnd) {
        return ImVec2(0.0f, size);
    }
    ImVec2 result = font->CalcTextSizeA(size, FLT_MAX, wrapWidth, text, textEnd, nullptr);
    // Rounds the width up to a whole pixel: 12.3 becomes 13, while 12.0 stays 12.
    result.x = static_cast<float>(static_cast<int>(result.x + 0.99999f));
    return result;
}

// Gives 0 until the window has been drawn once. ImGui derives the ID from the name, so the cached
// value also holds for a later context.
ImGuiID GameOverlay::GetID() {
    static ImGuiID cached = 0;
    if (cached == 0) {
        if (const ImGuiWindow* window = ImGui::FindWindowByName("GameOverlay")) {
            cached = window->ID;
        }
    }
    return cached;
}

}  // namespace Vorn
