#pragma once

// The scale of what is drawn over the game for the player: the settings window and the notices.

#include <memory>

struct ImGuiStyle;

namespace Fast {

// A work area 720 pixels high gives 1 (kept within 0.75..1.5), times the player's Menu size.
float MenuScale(float workHeight);

// From construction to destruction ImGui draws at `scale`: the interface font at 20 pixels times the
// scale and the style's sizes scaled, after `restyle` (when given) set the style. Main thread only.
class ScopedMenuScale {
public:
    explicit ScopedMenuScale(float scale, void (*restyle)(ImGuiStyle&) = nullptr);
    ~ScopedMenuScale();
    ScopedMenuScale(const ScopedMenuScale&) = delete;
    ScopedMenuScale& operator=(const ScopedMenuScale&) = delete;

private:
    std::unique_ptr<ImGuiStyle> saved_;
    float savedFontScale_ = 1.0f;
};

}  // namespace Fast
