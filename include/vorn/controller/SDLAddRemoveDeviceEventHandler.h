#pragma once

#include <string>

#include "vorn/window/gui/GuiWindow.h"

namespace Vorn {

// A hidden panel whose per-frame update takes SDL's controller added and removed events off the
// queue, one at a time, and refreshes the deck's device manager for each. The window's event pump
// leaves these two event types in the queue for it.
class SDLAddRemoveDeviceEventHandler : public GuiWindow {
public:
    using GuiWindow::GuiWindow;
    ~SDLAddRemoveDeviceEventHandler() override = default;

protected:
    void InitElement() override {}
    void DrawElement() override {}
    void UpdateElement() override;
};

}  // namespace Vorn
