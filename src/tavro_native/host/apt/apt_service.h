#pragma once

// The applet manager's state for a title that runs alone: the lock, the notification and parameter
// events (each created on first use) and the one start-up wake-up parameter. Over the services
// object's kernel-object type.

#include <cstdint>
#include <memory>

namespace TavroNativeGame {

template <typename KernelObject>
struct NativeA32CtrAptState {
    std::shared_ptr<KernelObject> apt_lock;                // "mutex:apt_lock"
    std::shared_ptr<KernelObject> apt_notification_event;  // "event:apt_notification", unsignalled
    std::shared_ptr<KernelObject> apt_parameter_event;     // "event:apt_parameter", signalled at creation
    std::uint32_t apt_application_id = 0;
    bool apt_wakeup_pending = false;  // set by Initialize, cleared when the wake-up is received
};

}  // namespace TavroNativeGame
