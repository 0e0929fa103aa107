/*
 * Filters descriptors by GUID and serial, comparing serials in normalised form, and reduces the
 * matches to one index in a single pass.
 */
#include "tavro_native/input/quarrow_controller_selection.h"

namespace Quarrow::Input {

std::string NormalizeControllerSerial(std::string_view serial) {
    std::string normalized;
    normalized.reserve(serial.size());
    for (const char c : serial) {
        if (c == '-' || c == ':') continue;
        // A plain range check keeps this independent of the locale: "12:AB-cd" becomes "12abcd".
        normalized.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return normalized;
}

bool MatchesController(const DeviceDescriptor& device, std::string_view guid, std::string_view serial) {
    if (!guid.empty() && device.guid != guid) return false;
    if (serial.empty()) return true;
    // The empty check stops a filter such as "--", which normalises to nothing, from matching a
    // controller without a serial.
    return !device.serial.empty() && NormalizeControllerSerial(device.serial) == NormalizeControllerSerial(serial);
}

std::int32_t SelectControllerDevice(std::span<const DeviceDescriptor> devices, std::string_view guid,
                                    std::string_view serial, std::int32_t preferred_index) {
    std::int32_t lowest = -1;
    for (const DeviceDescriptor& device : devices) {
        if (device.index < 0 || !MatchesController(device, guid, serial)) continue;
        // List order does not matter: matches 5, 2, 3 give 3 when 3 is preferred, else 2.
        if (device.index == preferred_index) return preferred_index;
        if (lowest < 0 || device.index < lowest) lowest = device.index;
    }
    return lowest;
}

}  // namespace Quarrow::Input
