#pragma once

// The profile helpers, the backend that leaves every interface area to the title, and the router that
// forwards to one backend according to its frame plans.

#include <string>
#include <vector>

#include "tavro_native/ui/ui_backend.h"

namespace tavro::ui {

// Id "tavro-native"; route i is subsystem i with every slot owned by the guest.
UiBackendProfile BuildTavroNativeUiProfile();

// Reads route `subsystem` by index (not by the route's stored subsystem); an owner other than guest or
// native sets neither flag. A subsystem outside the enumeration leaves everything to the guest.
UiFramePlan BuildFramePlan(const UiBackendProfile& profile, UiSubsystem subsystem);

// The first failing check writes its message into `error` (when not null): an empty id, a route out
// of canonical order, an owner that is neither guest nor native.
bool ValidateUiBackendProfile(const UiBackendProfile& profile, std::string* error);

class TavroNativeUiBackend final : public UiBackend {
public:
    TavroNativeUiBackend();
    const UiBackendProfile& Profile() const override { return profile_; }
    UiFramePlan PlanFrame(UiSubsystem subsystem) const override { return BuildFramePlan(profile_, subsystem); }
    void ObserveState(const UiBackendStateView&) override {}
    UiBackendIntent HandleInput(const UiInputEvent&) override { return {}; }
    void AppendPresentation(UiSubsystem, const UiBackendStateView&, std::vector<UiPrimitive>&) const override {}

private:
    UiBackendProfile profile_;
};

// Does not own the backend, which must outlive it.
class UiRuntimeRouter {
public:
    explicit UiRuntimeRouter(UiBackend& backend) : backend_(&backend) {}

    UiFramePlan PlanFrame(UiSubsystem subsystem) const { return backend_->PlanFrame(subsystem); }
    void ObserveState(const TavroUiSemanticState& state) { backend_->ObserveState(UiBackendStateView{state}); }
    UiInputRoute RouteInput(const UiInputEvent& event);
    // Empty unless the plan gives the presentation to the backend.
    std::vector<UiPrimitive> BuildPresentation(UiSubsystem subsystem, const TavroUiSemanticState& state) const;

private:
    UiBackend* backend_;
};

}  // namespace tavro::ui
