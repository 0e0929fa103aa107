#pragma once

#include <string>

#include "vorn/window/gui/GuiWindow.h"

namespace Vorn {

// A hidden panel that takes SDL's controller added and removed events off the queue every frame.
// Until the connected-device manager keeps devices, nothing is handed on.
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
