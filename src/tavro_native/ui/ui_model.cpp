/*
 * Turns enumeration values into fixed names and decides whether a quad gets drawn. Each name
 * function casts its value to a byte and reads a table through one bounds-checked helper, so every
 * table must follow the numbering of its enumeration. The names are string literals, which callers
 * may keep but must not free.
 */
#include "tavro_native/ui/ui_model.h"

#include <array>

namespace tavro::ui {
namespace {

// N comes from the table, so the bound follows its length: phase 10 with ten names gives
// "invalid".
template <std::size_t N>
const char* NameAt(const std::array<const char*, N>& names, std::uint8_t value) {
    return value < N ? names[value] : "invalid";
}

constexpr std::array<const char*, 10> kSubsystemNames = {
    "gameplay_hud", "pause_shell", "items", "equipment", "quest_status",
    "map", "system_menu", "file_select", "name_entry", "touch_controls",
};

// If a name were dropped while the size stayed 27, the last entry would be a null pointer, which
// NameAt would return instead of "invalid".
constexpr std::array<const char*, 27> kMechanicNames = {
    "hud_visibility", "hud_alpha", "pause_session", "item_selection", "item_assignment",
    "arrow_type_selection", "equipment_selection", "quest_status", "map_navigation", "system_save",
    "touch_controls", "file_selection", "name_entry", "inventory_items", "inventory_equipment",
    "inventory_upgrades", "inventory_ammo", "inventory_bottles", "inventory_lookup", "hud_buttons",
    "hud_health", "hud_magic", "hud_minimap", "hud_action_label", "hud_context_prompt",
    "player_environment_hazard", "gameplay_frame",
};

constexpr std::array<const char*, 10> kPhaseNames = {
    "update", "draw", "submit", "initialize", "reset", "input", "composite", "helper", "action", "query",
};

constexpr std::array<const char*, 5> kDispositionNames = {
    "replaceable", "retain_action_sink", "retain_query", "retain_composite", "retain_ordering_owner",
};

}  // namespace

const char* UiSubsystemName(UiSubsystem subsystem) {
    return NameAt(kSubsystemNames, static_cast<std::uint8_t>(subsystem));
}

const char* UiSemanticMechanicName(UiSemanticMechanic mechanic) {
    return NameAt(kMechanicNames, static_cast<std::uint8_t>(mechanic));
}

const char* UiSeamPhaseName(UiSeamPhase phase) { return NameAt(kPhaseNames, static_cast<std::uint8_t>(phase)); }

const char* UiNativeDispositionName(UiNativeDisposition disposition) {
    return NameAt(kDispositionNames, static_cast<std::uint8_t>(disposition));
}

bool UiPrimitiveDrawable(const UiPrimitive& primitive) {
    // Written as a negated comparison so that a NaN alpha is rejected too.
    if (!primitive.visible || !(primitive.color.a > 0.0f)) return false;
    // Explicit corners replace the destination, so a quad is accepted even with the default 0 by 0
    // rectangle.
    if (primitive.quad.has_value()) return true;
    return primitive.destination.width > 0.0f && primitive.destination.height > 0.0f;
}

UiTextureProvider::~UiTextureProvider() = default;

}  // namespace tavro::ui
