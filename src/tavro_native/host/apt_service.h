#pragma once

// The applet manager's plain state for a title that runs alone: the one start-up wake-up parameter.
// Its three kernel objects (lock, notification and parameter events) live beside it in the services
// object, created on first use.

#include <cstdint>

namespace TavroNativeGame {

struct NativeA32CtrAptState {
    std::uint32_t apt_application_id = 0;
    bool apt_wakeup_pending = false;  // set by Initialize, cleared when the wake-up is received
};

}  // namespace TavroNativeGame
