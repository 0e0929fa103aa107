/*
 * Describes the title routines behind the interface actions and translates between tags, kinds,
 * names and contracts. A request or operation tag is first resolved to its kind by its type; the
 * kind then indexes the contract table, whose invocation field tells whether a backend may ask for
 * it. Kind numbers serve directly as indexes, so the tables must stay in enumeration order.
 * Nothing here runs a routine.
 */
#include "tavro_native/ui/ui_native_actions.h"

#include <array>

namespace tavro::ui {
namespace {

using K = UiNativeActionKind;
using S = UiSubsystem;
using M = UiSemanticMechanic;
using I = UiNativeActionInvocation;
using R = UiNativeActionResultKind;

// A row is found by position and its kind field is not compared, so a row out of place would be
// returned for the wrong action. A row left out would also go unnoticed by the compiler: the array
// would be filled up with a default contract whose guestPc is 0.
constexpr std::array<UiNativeActionContract, kUiNativeActionKindCount> kTavroNativeUiActionContracts{{
    {K::ChangeHudVisibility, 0x0034BE04, 40, S::GameplayHud, M::HudVisibility, I::BackendRequest, R::None, 0},
    {K::TryEquipCategorySlot, 0x002E9B4C, 528, S::Equipment, M::InventoryEquipment, I::BackendRequest, R::None, 0},
    {K::ContinueSaveFlow, 0x004392C8, 6420, S::SystemMenu, M::SystemSave, I::NativeFrameContinuation, R::None, 1},
    {K::ReplaceInventoryItem, 0x00316CEC, 132, S::Items, M::InventoryItems, I::BackendRequest, R::Boolean, 1},
    {K::ChangeEquipment, 0x0033187C, 52, S::Equipment, M::InventoryEquipment, I::BackendRequest, R::None, 0},
    {K::SwapPauseInventorySlots, 0x0033C1B8, 80, S::Items, M::InventoryItems, I::BackendRequest, R::None, 0},
    {K::RefreshPauseInventory, 0x0033C25C, 1196, S::Items, M::InventoryItems, I::NativeMaintenance, R::None, 0},
    {K::ChangeUpgrade, 0x0033C730, 40, S::Equipment, M::InventoryUpgrades, I::BackendRequest, R::None, 0},
    {K::ChangeAmmo, 0x00355830, 540, S::Items, M::InventoryAmmo, I::BackendRequest, R::None, 0},
    {K::DeleteEquipment, 0x0035D190, 180, S::Equipment, M::InventoryEquipment, I::BackendRequest, R::ItemId, 1},
    {K::UpdateBottleItem, 0x004C1044, 72, S::Items, M::InventoryBottles, I::BackendRequest, R::None, 1},
}};

// One overload per tag type. Only the type matters, so the parameters are unnamed, and a tag type
// added to a variant without its overload here stops KindOfVariant from compiling.
constexpr K ActionKind(const ChangeHudVisibilityRequest&) { return K::ChangeHudVisibility; }
constexpr K ActionKind(const TryEquipCategorySlotRequest&) { return K::TryEquipCategorySlot; }
constexpr K ActionKind(const ContinueSaveFlowOperation&) { return K::ContinueSaveFlow; }
constexpr K ActionKind(const ReplaceInventoryItemRequest&) { return K::ReplaceInventoryItem; }
constexpr K ActionKind(const ChangeEquipmentRequest&) { return K::ChangeEquipment; }
constexpr K ActionKind(const SwapPauseInventorySlotsRequest&) { return K::SwapPauseInventorySlots; }
constexpr K ActionKind(const RefreshPauseInventoryOperation&) { return K::RefreshPauseInventory; }
constexpr K ActionKind(const ChangeUpgradeRequest&) { return K::ChangeUpgrade; }
constexpr K ActionKind(const ChangeAmmoRequest&) { return K::ChangeAmmo; }
constexpr K ActionKind(const DeleteEquipmentRequest&) { return K::DeleteEquipment; }
constexpr K ActionKind(const UpdateBottleItemRequest&) { return K::UpdateBottleItem; }

// Goes by the type of the held tag and not by the variant's index, because the two agree only in
// UiNativeAction. In UiNativeOperation, RefreshPauseInventoryOperation has index 1 but kind 6.
template <typename Variant>
K KindOfVariant(const Variant& v) {
    return std::visit([](const auto& tag) { return ActionKind(tag); }, v);
}

}  // namespace

const char* UiNativeActionKindName(UiNativeActionKind kind) {
    // The array length is deduced from the list and serves as the bound below, so kind 11 gives
    // "invalid". A new kind needs its name at the matching position.
    static constexpr const char* kNames[] = {"change_hud_visibility",    "try_equip_category_slot",
                                             "continue_save_flow",       "replace_inventory_item",
                                             "change_equipment",         "swap_pause_inventory_slots",
                                             "refresh_pause_inventory",  "change_upgrade",
                                             "change_ammo",              "delete_equipment",
                                             "update_bottle_item"};
    // The index is unsigned, so testing the upper bound is enough.
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kNames) ? kNames[index] : "invalid";
}

const char* UiNativeActionInvocationName(UiNativeActionInvocation invocation) {
    static constexpr const char* kNames[] = {"backend_request", "native_frame_continuation", "native_maintenance"};
    const auto index = static_cast<std::size_t>(invocation);
    return index < std::size(kNames) ? kNames[index] : "invalid";
}

const char* UiNativeActionResultKindName(UiNativeActionResultKind kind) {
    static constexpr const char* kNames[] = {"none", "boolean", "item_id"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kNames) ? kNames[index] : "invalid";
}

// The span views a constant with static storage, so it stays valid for the whole run and callers
// own nothing.
std::span<const UiNativeActionContract> TavroNativeUiActionContracts() { return kTavroNativeUiActionContracts; }

// Returns a pointer into the static table, which must not be freed.
const UiNativeActionContract* FindTavroNativeUiActionContract(UiNativeActionKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kTavroNativeUiActionContracts.size() ? &kTavroNativeUiActionContracts[index] : nullptr;
}

// An unknown kind has no contract, so the null test has to come first and the answer is false.
// ReplaceInventoryItem gives true, while ContinueSaveFlow gives false because its invocation is a
// frame continuation.
bool IsUiNativeActionRequestableByBackend(UiNativeActionKind kind) {
    const UiNativeActionContract* contract = FindTavroNativeUiActionContract(kind);
    return contract != nullptr && contract->invocation == UiNativeActionInvocation::BackendRequest;
}

// The three variants are distinct types with different alternatives, so each has its own overload
// over the shared template.
UiNativeActionKind UiNativeActionKindOf(const UiGameplayRequest& request) { return KindOfVariant(request); }
UiNativeActionKind UiNativeActionKindOf(const UiNativeOperation& operation) { return KindOfVariant(operation); }
UiNativeActionKind UiNativeActionKindOf(const UiNativeAction& action) { return KindOfVariant(action); }

}  // namespace tavro::ui
