#pragma once

// The status byte of a thread record, as the process's run loop, scheduler and thread table test it.

#include <cstdint>

#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

inline constexpr std::uint8_t kThreadStatusNone = static_cast<std::uint8_t>(NativeA32ThreadStatus::kNone);
inline constexpr std::uint8_t kThreadStatusReady = static_cast<std::uint8_t>(NativeA32ThreadStatus::kReady);
inline constexpr std::uint8_t kThreadStatusRunning = static_cast<std::uint8_t>(NativeA32ThreadStatus::kRunning);
inline constexpr std::uint8_t kThreadStatusWaiting = static_cast<std::uint8_t>(NativeA32ThreadStatus::kWaiting);
inline constexpr std::uint8_t kThreadStatusExited = static_cast<std::uint8_t>(NativeA32ThreadStatus::kExited);
inline constexpr std::uint8_t kThreadStatusFaulted = static_cast<std::uint8_t>(NativeA32ThreadStatus::kFaulted);

}  // namespace TavroNativeGame
