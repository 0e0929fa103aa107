#include "vorn/window/gui/StatsWindow.h"

#include <spdlog/spdlog.h>

namespace Vorn {

StatsWindow::~StatsWindow() { SPDLOG_TRACE("destruct stats window"); }

void StatsWindow::DrawElement() {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::Text("Platform: Linux");
    // The frame time is the last frame's, the rate ImGui's running average.
    ImGui::Text("Status: %0.3f ms/frame (%0.1f FPS)", io.DeltaTime * 1000.0f, io.Framerate);
}

}  // namespace Vorn
