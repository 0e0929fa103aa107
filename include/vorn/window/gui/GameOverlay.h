#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

namespace Vorn {

class IResource;
struct ResourceIdentifier;

enum class OverlayType : int32_t {
    Notification = 2,
};

// One timed message.
struct Overlay {
    OverlayType Type = OverlayType::Notification;
    std::string Value;
    float Duration = 0.0f;
    float Remaining = 0.0f;
};

// Short messages over the game image: notifications fading out in the lower right corner and text
// at given positions, in a font chosen by name. Main thread, inside the GUI frame.
class GameOverlay {
public:
    GameOverlay();
    virtual ~GameOverlay();
    GameOverlay(const GameOverlay&) = delete;
    GameOverlay& operator=(const GameOverlay&) = delete;

    // Registers the font resource factory with the context's resource loader.
    void Init();
    void LoadFont(const std::string& name, float fontSize, const ResourceIdentifier& identifier);
    void LoadFont(const std::string& name, float fontSize, const std::string& path);
    void SetCurrentFont(const std::string& name);
    // Formats into at most 1,023 characters; the result is drawn as it is.
    void TextDraw(float x, float y, bool shadow, ImVec4 color, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void TextDrawNotification(float duration, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ClearNotifications();
    void CleanupNotifications();
    void Draw();
    void DrawSettings();
    float GetScreenWidth();
    float GetScreenHeight();
    float GetStringWidth(const char* text);
    ImVec2 CalculateTextSize(const char* text, const char* textEnd = nullptr, bool hideTextAfterDoubleHash = false,
                             float wrapWidth = -1.0f);
    // 0 until the first Draw; then the overlay window's id for the rest of the process.
    ImGuiID GetID();

private:
    void AddFont(const std::string& name, float fontSize, std::shared_ptr<IResource> resource);
    ImFont* CurrentFont();

    std::unordered_map<std::string, ImFont*> mFonts;
    std::unordered_map<std::string, Overlay> mOverlays;
    std::string mCurrentFont = "Default";
    bool mNeedsCleanup = false;
    // The atlas reads these fonts' bytes for as long as it lives, so they must outlive any unload.
    std::vector<std::shared_ptr<IResource>> mFontResources;
    uint64_t mNotificationCounter = 0;
};

}  // namespace Vorn
