#pragma once

namespace Fast::Tavro {

// Section "Camera".
struct GraphicsCameraSettings {
    float FovMultiplier = 1.0f;
    bool ExtendedDrawDistance = false;
};

}  // namespace Fast::Tavro
