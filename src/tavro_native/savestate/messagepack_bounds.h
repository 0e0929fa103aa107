#pragma once

// A walk over MessagePack bytes before they reach the parser: bounded nesting, and every declared
// length or element count within the bytes left, so a crafted payload can neither exhaust the stack
// nor make the parser size a buffer for data that is not there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace TavroNativeGame {

inline constexpr std::size_t kSavestateMessagePackMaxDepth = 64;

// False with "savestate read failed: MessagePack nesting exceeds 64 levels" or "savestate read
// failed: MessagePack length exceeds the payload". Bytes after the first value are left to the
// strict parser, whose message names them.
bool CheckSavestateMessagePackBounds(std::span<const std::uint8_t> bytes, std::string* error);

}  // namespace TavroNativeGame
