#pragma once

// The applet manager's state for a title that runs alone: the lock, the notification and parameter
// events (each created on first use) and the one start-up wake-up parameter.

#include <cstdint>
#include <memory>

namespace TavroNativeGame {

struct NativeA32CtrKernelObject;

struct NativeA32CtrAptState {
    std::shared_ptr<NativeA32CtrKernelObject> apt_lock;  // "mutex:apt_lock"
    // "event:apt_notification", unsignalled
    std::shared_ptr<NativeA32CtrKernelObject> apt_notification_event;
    // "event:apt_parameter", signalled at creation
    std::shared_ptr<NativeA32CtrKernelObject> apt_parameter_event;
    std::uint32_t apt_application_id = 0;
    bool apt_wakeup_pending = false;  // set by Initialize, cleared when the wake-up is received
};

}  // namespace TavroNativeGame
