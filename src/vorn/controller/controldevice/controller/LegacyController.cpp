/*
 * Builds one pad reading per call from the controller's buttons, sticks and gyro, then merges it
 * into the caller's pad, either at once or as it stood some calls ago. New readings enter at the
 * front of mPadHistory, so an index into it counts calls backwards from the current one, and lag
 * is measured in calls, not time.
 */
#include "vorn/controller/controldevice/controller/LegacyController.h"

#include <utility>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/ControllerButton.h"
#include "vorn/controller/controldevice/controller/ControllerGyro.h"
#include "vorn/controller/controldevice/controller/ControllerStick.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"

namespace Quarrow::Legacy {

namespace {

// Readings kept between calls, so a lag above six has no further effect.
constexpr std::size_t kHistoryLength = 6;

template <typename T>
void TakeWhereZero(T& target, T value) {
    // A nonzero value already in the caller's pad wins over this controller's.
    if (target == 0) target = value;
}

}  // namespace

Controller::Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks)
    : Vorn::Controller(portIndex, std::move(bitmasks)) {}

void Controller::ReadToPad(void* pad) { ReadToVarmoPad(static_cast<VarmoPad*>(pad)); }

void Controller::ReadToVarmoPad(VarmoPad* pad) {
    VarmoPad current{};
    for (const auto& [bitmask, button] : GetAllButtons()) button->UpdatePad(current.button);
    GetLeftStick()->UpdatePad(current.stick_x, current.stick_y);
    GetRightStick()->UpdatePad(current.right_stick_x, current.right_stick_y);
    GetGyro()->UpdatePad(current.gyro_x, current.gyro_y);

    // Counted before the push, so it is the oldest reading's index afterwards: with 6 recorded, a
    // lag of 10 gives index 6 of 7.
    const std::size_t recorded = mPadHistory.size();
    mPadHistory.push_front(current);

    // A null pad still adds to the history.
    if (pad != nullptr) {
        const auto variables = Vorn::MappingServices::Variables();
        const int32_t lag = variables ? variables->GetInteger(".SimulatedInputLag", 0) : 0;
        // A negative lag reaches as far back as the history goes.
        const std::size_t back = lag < 0 ? recorded : std::min(static_cast<std::size_t>(lag), recorded);
        const VarmoPad& lagged = mPadHistory[back];
        pad->button |= lagged.button;
        TakeWhereZero(pad->stick_x, lagged.stick_x);
        TakeWhereZero(pad->stick_y, lagged.stick_y);
        TakeWhereZero(pad->right_stick_x, lagged.right_stick_x);
        TakeWhereZero(pad->right_stick_y, lagged.right_stick_y);
        TakeWhereZero(pad->gyro_x, lagged.gyro_x);
        TakeWhereZero(pad->gyro_y, lagged.gyro_y);
    }

    while (mPadHistory.size() > kHistoryLength) mPadHistory.pop_back();
}

}  // namespace Quarrow::Legacy
