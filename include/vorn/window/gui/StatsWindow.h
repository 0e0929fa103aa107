#pragma once

#include "vorn/window/gui/GuiWindow.h"

namespace Vorn {

// The "Stats" panel: platform, frame time and frame rate.
class StatsWindow : public GuiWindow {
public:
    using GuiWindow::GuiWindow;
    ~StatsWindow() override;

protected:
    void InitElement() override {}
    void DrawElement() override;
    void UpdateElement() override {}
};

}  // namespace Vorn
