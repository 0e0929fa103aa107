#pragma once

// Choosing one host game controller by the configured GUID and serial, keeping the one in use while it
// still matches.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Quarrow::Input {

struct DeviceDescriptor {
    std::int32_t index = -1;  // key in the framework's controller map; negative = unusable
    std::string guid;         // SDL's 32-hexadecimal-digit joystick GUID text
    std::string name;         // the GUID text when the controller has no name
    bool has_gyroscope = false;
    bool has_accelerometer = false;
    std::string serial;  // normalised; empty when the controller reports none
    bool selected = false;
    std::int32_t touchpad_count = 0;

    friend bool operator==(const DeviceDescriptor&, const DeviceDescriptor&) = default;
};

// Drops '-' and ':' and lower-cases ASCII capitals; other bytes stay.
std::string NormalizeControllerSerial(std::string_view serial);

// An empty GUID or serial matches any; a serial needs a non-empty descriptor serial.
bool MatchesController(const DeviceDescriptor& device, std::string_view guid, std::string_view serial);

// The preferred index when a matching descriptor has it, else the smallest matching index, else -1.
std::int32_t SelectControllerDevice(std::span<const DeviceDescriptor> devices, std::string_view guid,
                                    std::string_view serial, std::int32_t preferred_index);

}  // namespace Quarrow::Input
