// Host state document: the NDM section (the two scheduler flags).

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Saves the two NDM scheduler flags as plain booleans and reads them back under the same keys,
// with no need for the kernel-object table.
void HostStateDocument::WriteNdm(const Services& services, json& document) {
    document["ndm_scheduler_suspended"] = services.ndm_.ndm_scheduler_suspended;
    document["ndm_scheduler_runs_in_background"] = services.ndm_.ndm_scheduler_runs_in_background;
}

void HostStateDocument::ReadNdm(const json& document, Services& fresh) {
    // Neither flag has a fallback value, so both are expected in the document.
    fresh.ndm_.ndm_scheduler_suspended = HostBool(document, "ndm_scheduler_suspended");
    fresh.ndm_.ndm_scheduler_runs_in_background = HostBool(document, "ndm_scheduler_runs_in_background");
}

}  // namespace TavroNativeGame
