#pragma once

#include <cstdint>

// The pad record of one port. A deck writes one per port, port index 0 first, as one array.
struct VarmoPad {
    uint32_t button;  // OR of the bitmasks of the held buttons
    int8_t stick_x;
    int8_t stick_y;
    float gyro_x;
    float gyro_y;
    int8_t right_stick_x;
    int8_t right_stick_y;
};
