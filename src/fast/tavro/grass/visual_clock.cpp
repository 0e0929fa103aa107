#include "fast/tavro/grass/visual_clock.h"

namespace Fast::Tavro {

VisualClock& VisualClock::Instance() {
    static VisualClock clock;
    return clock;
}

}  // namespace Fast::Tavro
