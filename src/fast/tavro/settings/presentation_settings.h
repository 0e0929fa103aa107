#pragma once

namespace Fast::Tavro {

// Section "Presentation".
struct GraphicsPresentationSettings {
    bool VSync = true;
};

}  // namespace Fast::Tavro
