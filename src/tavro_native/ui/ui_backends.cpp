/*
 * Builds and checks ownership profiles, turns them into frame plans, and passes input and
 * presentation to a backend only where its plan says native. The router stores no plan: it asks
 * the backend again on each call, so a changed answer takes effect with the next event. With the
 * profile built here each slot belongs to the guest, so the router never reaches HandleInput or
 * AppendPresentation of TavroNativeUiBackend.
 */
#include "tavro_native/ui/ui_backends.h"

#include <cstdint>

namespace tavro::ui {

UiBackendProfile BuildTavroNativeUiProfile() {
    UiBackendProfile profile;
    profile.id = "tavro-native";
    for (std::size_t i = 0; i < kUiSubsystemCount; ++i) {
        // The stored subsystem must equal the index: BuildFramePlan looks routes up by position
        // and ValidateUiBackendProfile rejects a mismatch.
        profile.routes[i] = UiSubsystemRoute{static_cast<UiSubsystem>(i), UiExecutionOwner::Guest,
                                             UiExecutionOwner::Guest, UiExecutionOwner::Guest,
                                             UiExecutionOwner::Guest};
    }
    return profile;
}

UiFramePlan BuildFramePlan(const UiBackendProfile& profile, UiSubsystem subsystem) {
    UiFramePlan plan;
    const auto index = static_cast<std::size_t>(subsystem);
    // Must come before the array access below, which has no bounds check of its own.
    if (index >= kUiSubsystemCount) {
        plan.guestState = plan.guestUpdate = plan.guestInput = plan.guestPresentation = true;
        return plan;
    }
    const UiSubsystemRoute& route = profile.routes[index];
    const auto set = [](UiExecutionOwner owner, bool& guest, bool& native) {
        guest = owner == UiExecutionOwner::Guest;
        native = owner == UiExecutionOwner::Native;
    };
    set(route.state, plan.guestState, plan.nativeState);
    set(route.update, plan.guestUpdate, plan.nativeUpdate);
    set(route.input, plan.guestInput, plan.nativeInput);
    set(route.presentation, plan.guestPresentation, plan.nativePresentation);
    return plan;
}

// On success `error` is left untouched, so a message from an earlier call stays in it; go by the
// return value.
bool ValidateUiBackendProfile(const UiBackendProfile& profile, std::string* error) {
    const auto fail = [error](const char* message) {
        if (error != nullptr) *error = message;
        return false;
    };
    if (profile.id.empty()) return fail("UI backend profile id is required");
    const auto ownerValid = [](UiExecutionOwner owner) {
        return static_cast<std::uint8_t>(owner) <= static_cast<std::uint8_t>(UiExecutionOwner::Native);
    };
    for (std::size_t i = 0; i < kUiSubsystemCount; ++i) {
        const UiSubsystemRoute& route = profile.routes[i];
        // As the array has a fixed size, this equality also rules out missing and duplicate
        // subsystems. Swapping routes 0 and 1, for example, already fails at i = 0.
        if (static_cast<std::size_t>(route.subsystem) != i) {
            return fail("UI backend routes must contain every subsystem in canonical order");
        }
        if (!ownerValid(route.state) || !ownerValid(route.update) || !ownerValid(route.input) ||
            !ownerValid(route.presentation)) {
            return fail("UI backend route has an invalid execution owner");
        }
    }
    return true;
}

TavroNativeUiBackend::TavroNativeUiBackend() : profile_(BuildTavroNativeUiProfile()) {}

UiInputRoute UiRuntimeRouter::RouteInput(const UiInputEvent& event) {
    const UiFramePlan plan = backend_->PlanFrame(event.subsystem);
    UiInputRoute route;
    // Follows the plan alone, not the outcome: when the backend owns input but returns no intent,
    // the guest still does not handle the event.
    route.guestHandles = plan.guestInput;
    if (plan.nativeInput) {
        route.intent = backend_->HandleInput(event);
        route.hasIntent = route.intent.index() != 0;
    }
    return route;
}

std::vector<UiPrimitive> UiRuntimeRouter::BuildPresentation(UiSubsystem subsystem,
                                                            const TavroUiSemanticState& state) const {
    std::vector<UiPrimitive> out;
    if (backend_->PlanFrame(subsystem).nativePresentation) {
        backend_->AppendPresentation(subsystem, UiBackendStateView{state}, out);
    }
    return out;
}

}  // namespace tavro::ui
