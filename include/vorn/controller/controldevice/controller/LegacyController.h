#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "vorn/controller/controldevice/controller/Controller.h"
#include "vorn/controller/controldevice/controller/VarmoPad.h"

namespace Quarrow::Legacy {

// The title's controller: reads its buttons, sticks and gyro into a pad record and keeps the last
// six records, so ".SimulatedInputLag" can hand out an older one.
class Controller final : public Vorn::Controller {
public:
    Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks);

    void ReadToPad(void* pad) override;
    // A null pad only records the read. The record is merged in: the pad's buttons gain bits, and
    // stick and gyro values are taken only where the pad holds 0.
    void ReadToVarmoPad(VarmoPad* pad);

private:
    std::deque<VarmoPad> mPadHistory;  // newest first
};

}  // namespace Quarrow::Legacy
