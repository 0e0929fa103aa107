// Host state document: the APT section (its lock and two events, application id, wake-up flag).

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Stores the APT state as three kernel-object references and two plain values, and reads it back
// in two separate steps. ReadAptObjects turns the references into objects again, so the restored
// object table has to be filled before it runs, while ReadAptScalars needs nothing but the
// document.
void HostStateDocument::WriteApt(const Services& services, const CapturedKernelObjects& objects, json& document) {
    document["apt_lock"] = objects.Reference(services.apt_.apt_lock);
    document["apt_notification_event"] = objects.Reference(services.apt_.apt_notification_event);
    document["apt_parameter_event"] = objects.Reference(services.apt_.apt_parameter_event);
    document["apt_application_id"] = services.apt_.apt_application_id;
    document["apt_wakeup_pending"] = services.apt_.apt_wakeup_pending;
}

void HostStateDocument::ReadAptObjects(const json& document, Services& fresh, const RestoredKernelObjects& objects) {
    // A missing key makes at throw, so an absent reference is an error and does not pass as an
    // empty lock.
    fresh.apt_.apt_lock = objects.Resolve(document.at("apt_lock"));
    fresh.apt_.apt_notification_event = objects.Resolve(document.at("apt_notification_event"));
    fresh.apt_.apt_parameter_event = objects.Resolve(document.at("apt_parameter_event"));
}

void HostStateDocument::ReadAptScalars(const json& document, Services& fresh) {
    fresh.apt_.apt_application_id = HostUnsigned<std::uint32_t>(document, "apt_application_id");
    fresh.apt_.apt_wakeup_pending = HostBool(document, "apt_wakeup_pending");
}

}  // namespace TavroNativeGame
