#pragma once

#include <memory>
#include <utility>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/window/Window.h"

namespace Vorn {

// The window's mouse-wheel motion as directions and values that mappings read like buttons and
// stick directions. A buffered copy, clamped to +-3 and decaying by 1 per update without motion,
// keeps a short flick visible for a few updates. Main thread only.
class WheelHandler {
public:
    static std::shared_ptr<WheelHandler> GetInstance();

    // Takes this frame's motion from the framework's window.
    void Update();
    CoordsF GetCoords();
    // (horizontal, vertical) of the last update.
    std::pair<WheelDirection, WheelDirection> GetDirections();
    float GetDirectionValue(WheelDirection direction);
    float GetBufferedDirectionValue(WheelDirection direction);

    static float CalcDirectionValue(CoordsF& coords, WheelDirection direction);
    static void UpdateAxisBuffer(float* buffer, float value);

private:
    static std::shared_ptr<WheelHandler> mInstance;

    std::pair<WheelDirection, WheelDirection> mDirections{WheelDirection::NONE, WheelDirection::NONE};
    CoordsF mCoords{0.0f, 0.0f};
    CoordsF mBufferedCoords{0.0f, 0.0f};
};

}  // namespace Vorn
