#pragma once

// How a native interface backend is routed: its profile of guest and native owners per interface
// area, the frame plan derived from it, the state view it observes, and the intents it answers input
// with.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tavro_native/ui/ui_model.h"
#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui {

enum class UiExecutionOwner : std::uint8_t {
    Guest = 0,   // the title's own code does the work
    Native = 1,  // the backend does it
};

// Owners of the four route slots of one interface area.
struct UiSubsystemRoute {
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiExecutionOwner state = UiExecutionOwner::Guest;
    UiExecutionOwner update = UiExecutionOwner::Guest;
    UiExecutionOwner input = UiExecutionOwner::Guest;
    UiExecutionOwner presentation = UiExecutionOwner::Guest;
};

// Route i has subsystem i.
struct UiBackendProfile {
    std::string id;  // required, not empty
    std::array<UiSubsystemRoute, kUiSubsystemCount> routes{};
};

struct UiFramePlan {
    bool guestState = false;
    bool guestUpdate = false;
    bool guestInput = false;
    bool guestPresentation = false;
    bool nativeState = false;
    bool nativeUpdate = false;
    bool nativeInput = false;
    bool nativePresentation = false;
    bool operator==(const UiFramePlan&) const = default;
};

// The plan of one route; a subsystem outside the enumeration leaves everything to the guest.
UiFramePlan UiFramePlanForRoute(const UiSubsystemRoute& route);

struct UiBackendStateView {
    const TavroUiSemanticState& state;  // valid for one call
};

struct UiInputEvent {
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
};

struct ClosePauseIntent {};
struct OpenPausePageIntent {};
struct MoveUiFocusIntent {};

// Gameplay and file-slot requests; their contents and execution belong to the native actions.
struct ChangeHudVisibilityRequest {};
struct TryEquipCategorySlotRequest {};
struct ReplaceInventoryItemRequest {};
struct ChangeEquipmentRequest {};
struct SwapPauseInventorySlotsRequest {};
struct ChangeUpgradeRequest {};
struct ChangeAmmoRequest {};
struct DeleteEquipmentRequest {};
struct UpdateBottleItemRequest {};
using UiGameplayRequest =
    std::variant<ChangeHudVisibilityRequest, TryEquipCategorySlotRequest, ReplaceInventoryItemRequest,
                 ChangeEquipmentRequest, SwapPauseInventorySlotsRequest, ChangeUpgradeRequest, ChangeAmmoRequest,
                 DeleteEquipmentRequest, UpdateBottleItemRequest>;

struct CopyFileSlotRequest {};
struct DeleteFileSlotRequest {};
struct LoadFileSlotRequest {};
using UiFileSlotRequest = std::variant<CopyFileSlotRequest, DeleteFileSlotRequest, LoadFileSlotRequest>;

using UiBackendIntent = std::variant<std::monostate, ClosePauseIntent, OpenPausePageIntent, MoveUiFocusIntent,
                                     UiGameplayRequest, UiFileSlotRequest>;

// The variant index of an intent.
enum class UiBackendIntentKind : std::uint8_t {
    None = 0,
    ClosePause = 1,
    OpenPausePage = 2,
    MoveUiFocus = 3,
    GameplayRequest = 4,
    FileSlotRequest = 5,
};

inline bool HasUiBackendIntent(const UiBackendIntent& intent) { return intent.index() != 0; }
inline UiBackendIntentKind UiBackendIntentKindOf(const UiBackendIntent& intent) {
    return static_cast<UiBackendIntentKind>(intent.index());
}

struct UiInputRoute {
    bool guestHandles = true;
    bool hasIntent = false;
    UiBackendIntent intent;
};

class UiBackend {
public:
    virtual ~UiBackend();
    virtual const UiBackendProfile& Profile() const = 0;
    virtual UiFramePlan PlanFrame(UiSubsystem subsystem) const = 0;
    virtual void ObserveState(const UiBackendStateView& view) = 0;
    virtual UiBackendIntent HandleInput(const UiInputEvent& event) = 0;
    // Appends the backend's quads for the subsystem; never clears `out`.
    virtual void AppendPresentation(UiSubsystem subsystem, const UiBackendStateView& view,
                                    std::vector<UiPrimitive>& out) const = 0;
};

}  // namespace tavro::ui
