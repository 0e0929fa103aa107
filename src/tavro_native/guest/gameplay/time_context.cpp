/*
 * Takes a frame position's fraction by floor, so -0.25 yields 0.75, not -0.25.
 */
#include "tavro_native/guest/gameplay/time_context.h"

#include <cmath>

namespace tavro::gameplay {

double NativeFrameFraction(double position) {
    if (!std::isfinite(position)) {
        return 0.0;
    }
    return position - std::floor(position);
}

}  // namespace tavro::gameplay
