#pragma once

// The integrated interface runtime: every route stays with the title, but on request it draws a
// classic-look shadow presentation of the file select, the name entry and the gameplay HUD.

#include <cstdint>
#include <vector>

#include "tavro_native/ui/ui_backend.h"
#include "tavro_native/ui/ui_hud_asset_catalog.h"
#include "tavro_native/ui/varmo_gameplay_hud.h"

namespace tavro::ui {

// Named as the run summary writes them.
struct VarmoIntegratedUiRuntimeStats {
    std::uint64_t observed_states = 0;
    std::uint64_t known_file_select_states = 0;
    std::uint64_t active_file_select_states = 0;
    bool selected_slot_known = false;
    std::int32_t selected_slot = 0;
    bool controller_state_known = false;
    std::int32_t controller_state = 0;
    std::uint64_t known_name_entry_states = 0;
    std::uint64_t active_name_entry_states = 0;
    bool name_entry_controller_state_known = false;
    std::int32_t name_entry_controller_state = 0;
    bool name_entry_keyboard_page_known = false;
    std::int32_t name_entry_keyboard_page = 0;
    bool name_entry_cursor_known = false;
    std::int32_t name_entry_cursor_column = 0;
    std::int32_t name_entry_cursor_row = 0;
    bool name_entry_length_known = false;
    std::int32_t name_entry_length = 0;
    bool name_entry_action_choice_known = false;
    std::int32_t name_entry_action_choice = 0;
    bool name_entry_confirmation_choice_known = false;
    std::int32_t name_entry_confirmation_choice = 0;
    bool name_entry_save_commit_timer_known = false;
    std::int32_t name_entry_save_commit_timer = 0;
};

class VarmoIntegratedUiRuntime final : public UiBackend {
public:
    VarmoIntegratedUiRuntime();
    VarmoIntegratedUiRuntime(VarmoIntegratedUiRuntime&&) noexcept = default;
    VarmoIntegratedUiRuntime& operator=(VarmoIntegratedUiRuntime&&) noexcept = default;

    const UiBackendProfile& Profile() const override { return profile_; }
    UiFramePlan PlanFrame(UiSubsystem subsystem) const override;
    void ObserveState(const UiBackendStateView& view) override;
    UiBackendIntent HandleInput(const UiInputEvent&) override { return {}; }
    void AppendPresentation(UiSubsystem subsystem, const UiBackendStateView& view,
                            std::vector<UiPrimitive>& out) const override;

    // Rebuilds the asset catalog only when an identity differs from the current one.
    void SetHudTextureSources(TavroHudTextureSources sources);
    const TavroHudTextureSources& HudTextureSources() const { return hudTextureSources_; }
    const TavroHudAssetCatalog& HudAssetCatalog() const { return hudAssetCatalog_; }
    // How often the asset catalog was built, the construction included.
    std::uint64_t HudAssetCatalogBuilds() const { return hudAssetCatalogBuilds_; }
    const VarmoIntegratedUiRuntimeStats& Stats() const { return stats_; }

private:
    UiBackendProfile profile_;
    VarmoIntegratedUiRuntimeStats stats_;
    TavroHudTextureSources hudTextureSources_;
    TavroHudAssetCatalog hudAssetCatalog_;
    VarmoGameplayHudLayout hudLayout_;
    std::uint64_t hudAssetCatalogBuilds_ = 0;
};

}  // namespace tavro::ui
