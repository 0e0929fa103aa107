/*
 * Turns one route into eight flags, a guest and a native one for each of its four slots, and gives
 * the backend interface its out-of-line virtual destructor.
 */
#include "tavro_native/ui/ui_backend.h"

namespace tavro::ui {

UiFramePlan UiFramePlanForRoute(const UiSubsystemRoute& route) {
    UiFramePlan plan;
    if (static_cast<std::size_t>(route.subsystem) >= kUiSubsystemCount) {
        plan.guestState = plan.guestUpdate = plan.guestInput = plan.guestPresentation = true;
        return plan;
    }
    // An owner byte that is neither Guest nor Native, such as 2, matches neither lambda, so both
    // flags of that slot stay false.
    const auto guest = [](UiExecutionOwner owner) { return owner == UiExecutionOwner::Guest; };
    const auto native = [](UiExecutionOwner owner) { return owner == UiExecutionOwner::Native; };
    plan.guestState = guest(route.state);
    plan.guestUpdate = guest(route.update);
    plan.guestInput = guest(route.input);
    plan.guestPresentation = guest(route.presentation);
    plan.nativeState = native(route.state);
    plan.nativeUpdate = native(route.update);
    plan.nativeInput = native(route.input);
    plan.nativePresentation = native(route.presentation);
    return plan;
}

UiBackend::~UiBackend() = default;

}  // namespace tavro::ui
