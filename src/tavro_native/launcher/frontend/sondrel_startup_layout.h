#pragma once

#include <cstdint>

// The start screen's and the tab hint's arithmetic, in ImGui units.
namespace SondrelFrontend {

// The start screen's scale c: viewport height / 720 within 0.75..1.5, times the menu size.
float StartupScale(float viewportHeight, float menuSize);

// The title's font scale: what fits between the margins, at most 2.2.
float StartupTitleScale(float windowWidth, float margin, float titleWidth);

// The right-aligned column of the three start-screen buttons.
struct StartupButtonColumn {
    float X = 0.0f;
    float Width = 0.0f;
    // 0 when the window is too short for the buttons.
    float Height = 0.0f;
    float FirstY = 0.0f;
    // From one row's top to the next.
    float Step = 0.0f;
};

// W and H the window's size, c the scale, F the font size.
StartupButtonColumn LayoutStartupButtons(float width, float height, float scale, float fontSize);

// The tab hint's unit: viewport height x 0.026 within 16..24.
float TabHintUnit(float viewportHeight);

// The hint is drawn while now is at most the requested end.
bool TabHintsDue(std::int64_t nowMilliseconds, std::int64_t untilMilliseconds);

}  // namespace SondrelFrontend
