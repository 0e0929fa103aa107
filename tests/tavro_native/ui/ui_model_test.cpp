/*
 * Checks the UI model's basic rules: enum names, the table of native function contracts, when a
 * primitive can be drawn, texture identity, frame plans and backend intents. Most tests build
 * small values and change one property at a time, so that a failure points at one rule. Numbers
 * outside an enumeration are passed in on purpose, since the name functions and the route planner
 * have a defined answer for them.
 */
#include "tavro_native/ui/ui_model.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/ui/ui_backend.h"
#include "tavro_native/ui/ui_function_contracts.h"

namespace tavro::ui {
namespace {

// The numbers 10, 27, 10 and 5 are passed as values past each enumeration. The answer is the text
// "invalid" and not a null pointer, so results can be printed or compared directly. A new
// enumerator that takes one of these numbers requires a change here.
TEST(UiModel, NameFunctionsAnswerInvalidPastTheirEnumerations) {
    EXPECT_STREQ(UiSubsystemName(UiSubsystem::GameplayHud), "gameplay_hud");
    EXPECT_STREQ(UiSubsystemName(UiSubsystem::TouchControls), "touch_controls");
    EXPECT_STREQ(UiSubsystemName(static_cast<UiSubsystem>(10)), "invalid");
    EXPECT_STREQ(UiSemanticMechanicName(UiSemanticMechanic::GameplayFrame), "gameplay_frame");
    EXPECT_STREQ(UiSemanticMechanicName(UiSemanticMechanic::InventoryLookup), "inventory_lookup");
    EXPECT_STREQ(UiSemanticMechanicName(static_cast<UiSemanticMechanic>(27)), "invalid");
    EXPECT_STREQ(UiSeamPhaseName(UiSeamPhase::Query), "query");
    EXPECT_STREQ(UiSeamPhaseName(static_cast<UiSeamPhase>(10)), "invalid");
    EXPECT_STREQ(UiNativeDispositionName(UiNativeDisposition::RetainOrderingOwner), "retain_ordering_owner");
    EXPECT_STREQ(UiNativeDispositionName(static_cast<UiNativeDisposition>(5)), "invalid");
    EXPECT_STREQ(UiNativeDispositionName(static_cast<UiNativeDisposition>(255)), "invalid");
}

TEST(UiModel, ContractTableHoldsSixtyThreeDistinctEntries) {
    const auto& contracts = TavroNativeUiFunctionContracts();
    // This stops the test on a wrong size, because front(), back() and index 34 are read further
    // down.
    ASSERT_EQ(contracts.size(), 63u);
    // The set drops duplicates, so reaching 63 entries at the end proves that no two contracts
    // share a guestPc.
    std::set<std::uint32_t> pcs;
    for (const UiNativeFunctionContract& c : contracts) {
        pcs.insert(c.guestPc);
        EXPECT_NE(std::string(UiSubsystemName(c.subsystem)), "invalid");
        EXPECT_NE(std::string(UiSemanticMechanicName(c.mechanic)), "invalid");
        EXPECT_NE(std::string(UiSeamPhaseName(c.phase)), "invalid");
        // Every draw and submit contract presents; every action contract is gameplay kept by the guest.
        if (c.phase == UiSeamPhase::Draw || c.phase == UiSeamPhase::Submit) {
            EXPECT_TRUE(HasUiContractEffect(c.effects, UiContractEffect::Presentation)) << std::hex << c.guestPc;
        }
        if (c.phase == UiSeamPhase::Action) {
            EXPECT_EQ(c.disposition, UiNativeDisposition::RetainActionSink) << std::hex << c.guestPc;
            // The comparison is exact: an action contract may carry this effect bit and no other.
            EXPECT_EQ(c.effects, 0x20u) << std::hex << c.guestPc;
        }
    }
    EXPECT_EQ(pcs.size(), 63u);

    const UiNativeFunctionContract& first = contracts.front();
    EXPECT_EQ(first.guestPc, 0x0034BE04u);
    EXPECT_EQ(first.size, 40u);
    // Reading by fixed index pins the order of the table as well as the contents of this row.
    const UiNativeFunctionContract& fileSelect = contracts[34];
    EXPECT_EQ(fileSelect.guestPc, 0x0042F9A8u);
    EXPECT_EQ(fileSelect.size, 15504u);
    EXPECT_EQ(fileSelect.subsystem, UiSubsystem::FileSelect);
    EXPECT_EQ(fileSelect.phase, UiSeamPhase::Composite);
    EXPECT_EQ(fileSelect.effects, 0x0Eu);
    const UiNativeFunctionContract& last = contracts.back();
    EXPECT_EQ(last.guestPc, 0x0047A940u);
    EXPECT_EQ(last.mechanic, UiSemanticMechanic::HudHealth);
    EXPECT_EQ(last.effects, 0x0Au);
}

// The default is visible with a texture source of the full unit square, but its destination has no
// area, and that alone keeps it from being drawn.
TEST(UiModel, DefaultPrimitiveIsVisibleButNotDrawable) {
    UiPrimitive p;
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.source, (UiRect{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(p.quad.has_value());
    EXPECT_FALSE(p.alphaTexture);
    EXPECT_FALSE(p.rotateSource);
    EXPECT_EQ(p.intensity, 1.0f);
    EXPECT_EQ(p.ownerGuestAddress, 0u);
    EXPECT_EQ(p.descriptorGuestAddress, 0u);
    EXPECT_EQ(p.elementIndex, 0u);
    EXPECT_EQ(p.texture, UiTextureIdentity{});
    EXPECT_FALSE(UiPrimitiveDrawable(p));

    // Width without height is still no area. Setting the height to 2 is enough to make the
    // primitive drawable, which also shows that the default alpha is not zero.
    p.destination = {0.0f, 0.0f, 4.0f, 0.0f};
    EXPECT_FALSE(UiPrimitiveDrawable(p));
    p.destination.height = 2.0f;
    EXPECT_TRUE(UiPrimitiveDrawable(p));
    p.color.a = 0.0f;
    EXPECT_FALSE(UiPrimitiveDrawable(p));
    // Alpha is restored first, so the next failure to draw can come only from the visible flag.
    p.color.a = 1.0f;
    p.visible = false;
    EXPECT_FALSE(UiPrimitiveDrawable(p));

    // Explicit corners replace the need for a destination area. Even four zero-initialised
    // vertices count, since presence is tested and not shape.
    UiPrimitive corners;
    corners.quad = std::array<UiQuadVertex, 4>{};
    EXPECT_TRUE(UiPrimitiveDrawable(corners));
}

TEST(UiModel, IdentitiesCompareEveryField) {
    const UiTextureIdentity a{0x100, 0x200, "tavro/native/pause_shared/item_icons"};
    UiTextureIdentity b = a;
    EXPECT_EQ(a, b);
    b.sourceGuestAddress = 0x104;
    EXPECT_NE(a, b);
    // Starting again from a copy undoes the first change, so the second inequality rests on the
    // surface address alone.
    b = a;
    b.surfaceGuestAddress = 0x204;
    EXPECT_NE(a, b);
}

// The route hands update and presentation to native code and leaves its other owners at their
// defaults, so the plan keeps state and input with the guest.
TEST(UiModel, FramePlanFollowsTheRoute) {
    UiSubsystemRoute route;
    route.subsystem = UiSubsystem::Items;
    route.update = UiExecutionOwner::Native;
    route.presentation = UiExecutionOwner::Native;
    const UiFramePlan plan = UiFramePlanForRoute(route);
    EXPECT_TRUE(plan.guestState && plan.guestInput && plan.nativeUpdate && plan.nativePresentation);
    EXPECT_FALSE(plan.guestUpdate || plan.guestPresentation || plan.nativeState || plan.nativeInput);

    // The route still asks for native work, but a subsystem outside the enumeration overrides
    // that, and every stage goes back to the guest.
    route.subsystem = static_cast<UiSubsystem>(10);
    UiFramePlan guest;
    guest.guestState = guest.guestUpdate = guest.guestInput = guest.guestPresentation = true;
    EXPECT_EQ(UiFramePlanForRoute(route), guest);
}

TEST(UiModel, IntentKindIsTheVariantIndex) {
    EXPECT_FALSE(HasUiBackendIntent(UiBackendIntent{}));
    EXPECT_EQ(UiBackendIntentKindOf(UiBackendIntent{}), UiBackendIntentKind::None);
    EXPECT_EQ(UiBackendIntentKindOf(UiBackendIntent{ClosePauseIntent{}}), UiBackendIntentKind::ClosePause);
    // The kind names the outer alternative. A ChangeAmmoRequest wrapped in a UiGameplayRequest is
    // therefore reported as GameplayRequest, and the inner type has to be looked up separately.
    const UiBackendIntent gameplay{UiGameplayRequest{ChangeAmmoRequest{}}};
    EXPECT_TRUE(HasUiBackendIntent(gameplay));
    EXPECT_EQ(UiBackendIntentKindOf(gameplay), UiBackendIntentKind::GameplayRequest);
    EXPECT_EQ(UiBackendIntentKindOf(UiBackendIntent{UiFileSlotRequest{LoadFileSlotRequest{}}}),
              UiBackendIntentKind::FileSlotRequest);
}

}  // namespace
}  // namespace tavro::ui
