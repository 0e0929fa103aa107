/*
 * Computes the sizes and positions of the start screen and the tab hint from plain numbers,
 * without touching ImGui state.
 */
#include "tavro_native/launcher/frontend/sondrel_startup_layout.h"

#include <algorithm>

namespace SondrelFrontend {

float StartupScale(float viewportHeight, float menuSize) {
    // With menuSize 1, a height of 720 gives 1, 1440 is held at 1.5, and 480 is raised from 0.67
    // to 0.75.
    return std::clamp(viewportHeight / 720.0f, 0.75f, 1.5f) * menuSize;
}

float StartupTitleScale(float windowWidth, float margin, float titleWidth) {
    // An empty title would otherwise divide by zero.
    if (titleWidth <= 0.0f) return 2.2f;
    return std::min((windowWidth - 2.0f * margin) / titleWidth, 2.2f);
}

StartupButtonColumn LayoutStartupButtons(float width, float height, float scale, float fontSize) {
    const float margin = 40.0f * scale;
    const float gap = 6.0f * scale;
    const float bottom = height - 56.0f * scale;
    const float top = 0.32f * height;
    StartupButtonColumn column;
    // Each button gets its preferred height or a third of the free space, whichever is less, and
    // never a negative one. At 1280 x 720 with scale 1 and font size 20, min(140.5, 44) gives 44;
    // the column then starts at y = 664 - 144 = 520, with step 50, width 480 and x = 760.
    column.Height = std::min(std::max(0.0f, (bottom - top - 2.0f * gap) / 3.0f), std::max(44.0f * scale, 2.2f * fontSize));
    column.Width = std::min(24.0f * fontSize, 0.44f * width);
    column.X = width - margin - column.Width;
    // Anchors the column to the bottom, but does not let it rise above top.
    column.FirstY = std::max(bottom - (3.0f * column.Height + 2.0f * gap), top);
    column.Step = column.Height + gap;
    return column;
}

float TabHintUnit(float viewportHeight) { return std::clamp(viewportHeight * 0.026f, 16.0f, 24.0f); }

bool TabHintsDue(std::int64_t nowMilliseconds, std::int64_t untilMilliseconds) {
    return nowMilliseconds <= untilMilliseconds;
}

}  // namespace SondrelFrontend
