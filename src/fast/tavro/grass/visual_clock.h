#pragma once

// The renderer's visual time for animated grass. Visual time is not built in this version: there is
// no clock to advance, so a reset has nothing to clear.

namespace Fast::Tavro {

class VisualClock {
public:
    static VisualClock& Instance();

    VisualClock(const VisualClock&) = delete;
    VisualClock& operator=(const VisualClock&) = delete;

    void Reset() {}

private:
    VisualClock() = default;
};

}  // namespace Fast::Tavro
