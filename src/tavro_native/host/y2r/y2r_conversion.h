#pragma once

// YUV to RGB conversion of whole images between guest transfer buffers.

#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/host/y2r/y2r_service.h"

namespace TavroNativeGame::CtrServices {

// Reads `length` bytes through the buffer's transfer units; false when the record cannot carry them or
// a unit is unreadable.
template <typename Memory>
bool ReadY2rBuffer(const Y2rBuffer& buffer, std::uint64_t length, const Memory& memory, std::vector<std::uint8_t>* out);

// Writes the bytes through the buffer's transfer units after checking every unit is writable.
template <typename Memory>
bool WriteY2rBuffer(const Y2rBuffer& buffer, std::span<const std::uint8_t> bytes, Memory& memory);

// Converts the input buffers into the output buffer; false when the settings or a transfer fail.
template <typename Memory>
bool ConvertY2r(const Y2rState& state, Memory& memory);

}  // namespace TavroNativeGame::CtrServices
