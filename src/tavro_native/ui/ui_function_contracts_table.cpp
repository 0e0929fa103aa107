/*
 * Holds the constant table of contracted guest functions and hands it out by reference. Each row
 * ties an entry address to the interface area and mechanic it serves, the phase it runs in, the
 * disposition that says whether a native backend may replace it, and a mask of what it touches.
 * The code here does no lookup, sorting or dispatch: a caller walks the rows, matches guestPc and
 * tests the mask with HasUiContractEffect. The table has no mutable state, so reading it needs no
 * set-up or locking.
 */
#include "tavro_native/ui/ui_function_contracts.h"

namespace tavro::ui {
namespace {

using S = UiSubsystem;
using M = UiSemanticMechanic;
using P = UiSeamPhase;
using D = UiNativeDisposition;

// Columns follow the struct: address, size, subsystem, mechanic, phase, disposition, effects.
// Masks add up bits: 0x2A is Gameplay 0x20 + Presentation 0x08 + UiState 0x02, and 0x0E is
// Presentation + Input + UiState. Rows keep some rules: RetainActionSink goes with phase Action
// and mask 0x20, RetainQuery with phase Query and mask 0x01, and no Replaceable row has the
// Gameplay bit. Addresses are not sorted overall (0x00469B70 is followed by 0x002EB05C), so a
// binary search would miss entries.
constexpr std::array<UiNativeFunctionContract, kTavroNativeUiFunctionContractCount> kTavroNativeUiFunctionContracts = {{
    {0x0034BE04, 40, S::GameplayHud, M::HudVisibility, P::Action, D::RetainActionSink, 0x20},
    {0x0041E968, 692, S::PauseShell, M::PauseSession, P::Update, D::Replaceable, 0x02},
    {0x0041EC50, 668, S::PauseShell, M::PauseSession, P::Draw, D::Replaceable, 0x08},
    {0x0045598C, 972, S::PauseShell, M::PauseSession, P::Initialize, D::Replaceable, 0x10},
    {0x00469B70, 32, S::PauseShell, M::PauseSession, P::Reset, D::Replaceable, 0x10},
    {0x002EB05C, 116, S::Items, M::ItemSelection, P::Reset, D::Replaceable, 0x02},
    {0x002EBA9C, 2288, S::Items, M::ItemSelection, P::Input, D::Replaceable, 0x04},
    {0x002EC3E4, 3576, S::Items, M::ItemSelection, P::Helper, D::Replaceable, 0x02},
    {0x004338EC, 432, S::Items, M::ItemSelection, P::Submit, D::Replaceable, 0x08},
    {0x00433AB4, 4396, S::Items, M::ItemSelection, P::Update, D::Replaceable, 0x02},
    {0x00434C80, 232, S::Items, M::ItemSelection, P::Draw, D::Replaceable, 0x08},
    {0x004456A8, 4928, S::Items, M::ArrowTypeSelection, P::Helper, D::Replaceable, 0x02},
    {0x0046B554, 1020, S::Items, M::ItemSelection, P::Initialize, D::Replaceable, 0x10},
    {0x002E9B4C, 528, S::Equipment, M::InventoryEquipment, P::Action, D::RetainActionSink, 0x20},
    {0x0042401C, 752, S::Equipment, M::EquipmentSelection, P::Submit, D::Replaceable, 0x08},
    {0x00424324, 2152, S::Equipment, M::EquipmentSelection, P::Update, D::Replaceable, 0x02},
    {0x00424C20, 172, S::Equipment, M::EquipmentSelection, P::Draw, D::Replaceable, 0x08},
    {0x00438740, 560, S::Equipment, M::EquipmentSelection, P::Input, D::Replaceable, 0x04},
    {0x00449A38, 824, S::Equipment, M::EquipmentSelection, P::Initialize, D::Replaceable, 0x10},
    {0x0041DEF0, 916, S::QuestStatus, M::QuestStatus, P::Composite, D::Replaceable, 0x0A},
    {0x0042B9F4, 1280, S::QuestStatus, M::QuestStatus, P::Draw, D::Replaceable, 0x08},
    {0x0045554C, 884, S::QuestStatus, M::QuestStatus, P::Initialize, D::Replaceable, 0x10},
    {0x0042D0E4, 2200, S::Map, M::MapNavigation, P::Update, D::Replaceable, 0x02},
    {0x0042DA14, 188, S::Map, M::MapNavigation, P::Draw, D::Replaceable, 0x08},
    {0x00480BD8, 668, S::Map, M::MapNavigation, P::Initialize, D::Replaceable, 0x10},
    {0x00424F20, 560, S::SystemMenu, M::SystemSave, P::Submit, D::Replaceable, 0x08},
    {0x00425164, 324, S::SystemMenu, M::SystemSave, P::Update, D::Replaceable, 0x02},
    {0x004252BC, 100, S::SystemMenu, M::SystemSave, P::Draw, D::Replaceable, 0x08},
    {0x004392C8, 6420, S::SystemMenu, M::SystemSave, P::Action, D::RetainActionSink, 0x20},
    {0x004676A4, 1340, S::SystemMenu, M::SystemSave, P::Initialize, D::Replaceable, 0x10},
    {0x0042DDA8, 384, S::TouchControls, M::TouchControls, P::Submit, D::Replaceable, 0x08},
    {0x0042DF3C, 5344, S::TouchControls, M::TouchControls, P::Update, D::Replaceable, 0x06},
    {0x0042F5A8, 436, S::TouchControls, M::TouchControls, P::Draw, D::Replaceable, 0x08},
    {0x0046ACB8, 1012, S::TouchControls, M::TouchControls, P::Initialize, D::Replaceable, 0x10},
    {0x0042F9A8, 15504, S::FileSelect, M::FileSelection, P::Composite, D::Replaceable, 0x0E},
    {0x0046B114, 976, S::FileSelect, M::FileSelection, P::Initialize, D::Replaceable, 0x10},
    {0x00427CE4, 3016, S::NameEntry, M::NameEntry, P::Composite, D::Replaceable, 0x0E},
    {0x004682A0, 140, S::NameEntry, M::NameEntry, P::Initialize, D::Replaceable, 0x10},
    {0x00316CEC, 132, S::Items, M::InventoryItems, P::Action, D::RetainActionSink, 0x20},
    {0x0033187C, 52, S::Equipment, M::InventoryEquipment, P::Action, D::RetainActionSink, 0x20},
    {0x0033C1B8, 80, S::Items, M::InventoryItems, P::Action, D::RetainActionSink, 0x20},
    {0x0033C20C, 72, S::Items, M::InventoryLookup, P::Query, D::RetainQuery, 0x01},
    {0x0033C25C, 1196, S::Items, M::InventoryItems, P::Action, D::RetainActionSink, 0x20},
    {0x0033C730, 40, S::Equipment, M::InventoryUpgrades, P::Action, D::RetainActionSink, 0x20},
    {0x00355830, 540, S::Items, M::InventoryAmmo, P::Action, D::RetainActionSink, 0x20},
    {0x0035D190, 180, S::Equipment, M::InventoryEquipment, P::Action, D::RetainActionSink, 0x20},
    {0x00377A04, 72, S::Items, M::InventoryLookup, P::Query, D::RetainQuery, 0x01},
    {0x004C1044, 72, S::Items, M::InventoryBottles, P::Action, D::RetainActionSink, 0x20},
    {0x002D7974, 256, S::GameplayHud, M::HudAlpha, P::Update, D::Replaceable, 0x0A},
    {0x002D7A78, 400, S::GameplayHud, M::PlayerEnvironmentHazard, P::Action, D::RetainActionSink, 0x20},
    {0x002D7C28, 1432, S::GameplayHud, M::HudAlpha, P::Update, D::Replaceable, 0x0A},
    {0x002E2E60, 5372, S::GameplayHud, M::GameplayFrame, P::Update, D::RetainOrderingOwner, 0x22},
    {0x00353998, 60, S::GameplayHud, M::HudMagic, P::Action, D::RetainActionSink, 0x20},
    {0x0044E0D4, 452, S::GameplayHud, M::GameplayFrame, P::Initialize, D::RetainOrderingOwner, 0x10},
    {0x00457318, 488, S::GameplayHud, M::HudMinimap, P::Initialize, D::RetainComposite, 0x30},
    {0x004596D0, 692, S::GameplayHud, M::HudMagic, P::Composite, D::RetainComposite, 0x2A},
    {0x0045ACCC, 2472, S::GameplayHud, M::GameplayFrame, P::Composite, D::RetainComposite, 0x22},
    {0x0046345C, 188, S::GameplayHud, M::HudHealth, P::Initialize, D::Replaceable, 0x12},
    {0x00470DF0, 640, S::GameplayHud, M::HudMinimap, P::Update, D::RetainComposite, 0x22},
    {0x004715C0, 528, S::GameplayHud, M::HudHealth, P::Update, D::Replaceable, 0x0A},
    {0x00475CA8, 4236, S::GameplayHud, M::HudButtons, P::Update, D::RetainComposite, 0x22},
    {0x00476E1C, 1528, S::GameplayHud, M::HudMagic, P::Update, D::RetainComposite, 0x2A},
    {0x0047A940, 760, S::GameplayHud, M::HudHealth, P::Update, D::Replaceable, 0x0A},
}};

}  // namespace

// The reference points to static storage, so it and pointers to single rows stay valid for the
// whole run, and no copy of the 63 rows of 16 bytes is made. The table is a compile-time constant,
// so it can be read even while other static objects are being initialized. Identify a row by its
// guestPc rather than its index, which shifts when a row is inserted before it. When adding or
// removing rows, change kTavroNativeUiFunctionContractCount as well: too many rows fail to
// compile, but too few leave default entries with guestPc 0 at the end.
const std::array<UiNativeFunctionContract, kTavroNativeUiFunctionContractCount>& TavroNativeUiFunctionContracts() {
    return kTavroNativeUiFunctionContracts;
}

}  // namespace tavro::ui
