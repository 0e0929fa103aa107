/*
 * Samples the mouse wheel and shares the result with the wheel mappings through one instance.
 * Update reads the window's movement, feeds a decaying buffer and derives one direction for each
 * axis; the getters then report that snapshot until the next Update.
 */
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"

#include <cmath>

#include "vorn/Context.h"

namespace Vorn {

namespace {

// Caps the buffer so that a long scroll fades within three quiet updates.
constexpr float kBufferLimit = 3.0f;

}  // namespace

std::shared_ptr<WheelHandler> WheelHandler::mInstance;

std::shared_ptr<WheelHandler> WheelHandler::GetInstance() {
    if (!mInstance) mInstance = std::make_shared<WheelHandler>();
    return mInstance;
}

// Run once per frame: the buffer decays by call, not by elapsed time, so extra calls would shorten
// buffered input.
void WheelHandler::Update() {
    // Starting from zero makes a missing context or window count as a still wheel.
    mCoords = {0.0f, 0.0f};
    if (Context* context = Context::GetRawInstance()) {
        if (const auto window = context->GetWindow()) mCoords = window->GetMouseWheel();
    }
    UpdateAxisBuffer(&mBufferedCoords.x, mCoords.x);
    UpdateAxisBuffer(&mBufferedCoords.y, mCoords.y);

    mDirections = {WheelDirection::NONE, WheelDirection::NONE};
    if (mCoords.x < 0) {
        mDirections.first = WheelDirection::LEFT;
    } else if (mCoords.x > 0) {
        mDirections.first = WheelDirection::RIGHT;
    }
    if (mCoords.y < 0) {
        mDirections.second = WheelDirection::DOWN;
    } else if (mCoords.y > 0) {
        mDirections.second = WheelDirection::UP;
    }
}

CoordsF WheelHandler::GetCoords() { return mCoords; }

std::pair<WheelDirection, WheelDirection> WheelHandler::GetDirections() { return mDirections; }

float WheelHandler::GetDirectionValue(WheelDirection direction) { return CalcDirectionValue(mCoords, direction); }

float WheelHandler::GetBufferedDirectionValue(WheelDirection direction) {
    return CalcDirectionValue(mBufferedCoords, direction);
}

// Gives the movement as a positive amount, or 0 if the axis moved the other way: y = -2 is 2 for
// DOWN and 0 for UP.
float WheelHandler::CalcDirectionValue(CoordsF& coords, WheelDirection direction) {
    switch (direction) {
        case WheelDirection::LEFT:
            return coords.x < 0 ? -coords.x : 0.0f;
        case WheelDirection::RIGHT:
            return coords.x > 0 ? coords.x : 0.0f;
        case WheelDirection::UP:
            return coords.y > 0 ? coords.y : 0.0f;
        case WheelDirection::DOWN:
            return coords.y < 0 ? -coords.y : 0.0f;
        default:
            return 0.0f;
    }
}

// Movement accumulates up to the limit, and quiet updates move the buffer one unit towards zero.
// Adding 2 twice gives 2, then 3 instead of 4; stillness then gives 2, 1, 0.
void WheelHandler::UpdateAxisBuffer(float* buffer, float value) {
    if (value != 0) {
        *buffer += value;
        if (std::fabs(*buffer) > kBufferLimit) *buffer = std::copysign(kBufferLimit, *buffer);
    } else if (*buffer != 0) {
        // Snapping to zero prevents overshoot: 0.4 becomes 0 rather than -0.6, which would read as
        // the opposite direction.
        if (std::fabs(*buffer) <= 1.0f) {
            *buffer = 0.0f;
        } else {
            *buffer += *buffer > 0 ? -1.0f : 1.0f;
        }
    }
}

}  // namespace Vorn
