#pragma once

// The title routines a native interface backend may ask to run, as contracts by action kind, and
// the kinds of the request and operation tags.

#include <cstdint>
#include <span>
#include <variant>

#include "tavro_native/ui/ui_backend.h"
#include "tavro_native/ui/ui_model.h"

namespace tavro::ui {

enum class UiNativeActionKind : std::uint8_t {
    ChangeHudVisibility = 0,
    TryEquipCategorySlot = 1,
    ContinueSaveFlow = 2,
    ReplaceInventoryItem = 3,
    ChangeEquipment = 4,
    SwapPauseInventorySlots = 5,
    RefreshPauseInventory = 6,
    ChangeUpgrade = 7,
    ChangeAmmo = 8,
    DeleteEquipment = 9,
    UpdateBottleItem = 10,
};
inline constexpr std::size_t kUiNativeActionKindCount = 11;

enum class UiNativeActionInvocation : std::uint8_t {
    BackendRequest = 0,
    NativeFrameContinuation = 1,
    NativeMaintenance = 2,
};

enum class UiNativeActionResultKind : std::uint8_t {
    None = 0,
    Boolean = 1,
    ItemId = 2,
};

// Static names; "invalid" for any value outside the enumeration.
const char* UiNativeActionKindName(UiNativeActionKind kind);
const char* UiNativeActionInvocationName(UiNativeActionInvocation invocation);
const char* UiNativeActionResultKindName(UiNativeActionResultKind kind);

struct UiNativeActionContract {
    UiNativeActionKind kind = UiNativeActionKind::ChangeHudVisibility;
    std::uint32_t guestPc = 0;  // entry of the title routine
    std::uint32_t size = 0;     // bytes of code
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiSemanticMechanic mechanic = UiSemanticMechanic::HudVisibility;
    UiNativeActionInvocation invocation = UiNativeActionInvocation::BackendRequest;
    UiNativeActionResultKind resultKind = UiNativeActionResultKind::None;
    std::uint8_t flag = 0;
};

// Eleven records in kind order.
std::span<const UiNativeActionContract> TavroNativeUiActionContracts();
// Null for a kind above 10.
const UiNativeActionContract* FindTavroNativeUiActionContract(UiNativeActionKind kind);
// Kinds 0-10 whose invocation is a backend request (all but 2 and 6).
bool IsUiNativeActionRequestableByBackend(UiNativeActionKind kind);

// The two actions the system runs on its own, never on a backend's request.
struct ContinueSaveFlowOperation {};
struct RefreshPauseInventoryOperation {};
using UiNativeOperation = std::variant<ContinueSaveFlowOperation, RefreshPauseInventoryOperation>;

// All eleven tags in kind order: the index is the kind.
using UiNativeAction =
    std::variant<ChangeHudVisibilityRequest, TryEquipCategorySlotRequest, ContinueSaveFlowOperation,
                 ReplaceInventoryItemRequest, ChangeEquipmentRequest, SwapPauseInventorySlotsRequest,
                 RefreshPauseInventoryOperation, ChangeUpgradeRequest, ChangeAmmoRequest, DeleteEquipmentRequest,
                 UpdateBottleItemRequest>;

// A valueless variant throws std::bad_variant_access.
UiNativeActionKind UiNativeActionKindOf(const UiGameplayRequest& request);
UiNativeActionKind UiNativeActionKindOf(const UiNativeOperation& operation);
UiNativeActionKind UiNativeActionKindOf(const UiNativeAction& action);

}  // namespace tavro::ui
