#pragma once

#include <cstdint>

namespace Vorn {

// Base of every device a control port can hold; a port holds and destroys it through this base.
class ControlDevice {
public:
    explicit ControlDevice(uint8_t portIndex);
    virtual ~ControlDevice();

protected:
    uint8_t mPortIndex;
};

}  // namespace Vorn
