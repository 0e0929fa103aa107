#pragma once

// SDL's sensor units (m/s², rad/s) to the handheld's (g, degrees per second) and axis directions.

#include <array>

#include "tavro_native/input/quarrow_physical_input_state.h"

namespace Quarrow::Input {

// A sensor that is absent or reads a NaN or infinity keeps the empty reading. Timestamps stay 0; the
// caller fills them.
MotionObservation ConvertSdlMotion(const std::array<float, 3>& accelerometer, bool accelerometer_present,
                                   const std::array<float, 3>& gyroscope, bool gyroscope_present);

}  // namespace Quarrow::Input
