#pragma once

// Small helpers the queue's files share.

#include <cstdint>
#include <string>

namespace TavroNativeGame::PicaQueueDetail {

// Reports a failure to a caller that may pass no error string.
inline void SetQueueError(std::string* error, const char* message) {
    if (error) *error = message;
}

// Mixes one field into a snapshot key's hash.
inline void CombineKeyHash(std::uint64_t& seed, std::uint64_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

}  // namespace TavroNativeGame::PicaQueueDetail
