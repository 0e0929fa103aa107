#pragma once

// The title's contracted UI functions: entry address, what they serve and do, and whether a native
// backend may take them over.

#include <array>
#include <cstdint>

#include "tavro_native/ui/ui_model.h"

namespace tavro::ui {

// What a contracted function touches, as bits of a u32.
enum class UiContractEffect : std::uint32_t {
    Query = 0x01,
    UiState = 0x02,
    Input = 0x04,
    Presentation = 0x08,
    Lifecycle = 0x10,
    Gameplay = 0x20,
};

constexpr bool HasUiContractEffect(std::uint32_t effects, UiContractEffect effect) {
    return (effects & static_cast<std::uint32_t>(effect)) != 0;
}

struct UiNativeFunctionContract {
    std::uint32_t guestPc = 0;
    std::uint32_t size = 0;  // bytes; carried as data only
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiSemanticMechanic mechanic = UiSemanticMechanic::HudVisibility;
    UiSeamPhase phase = UiSeamPhase::Update;
    UiNativeDisposition disposition = UiNativeDisposition::Replaceable;
    std::uint32_t effects = 0;  // UiContractEffect bits
};
static_assert(sizeof(UiNativeFunctionContract) == 16);

inline constexpr std::size_t kTavroNativeUiFunctionContractCount = 63;

const std::array<UiNativeFunctionContract, kTavroNativeUiFunctionContractCount>& TavroNativeUiFunctionContracts();

}  // namespace tavro::ui
