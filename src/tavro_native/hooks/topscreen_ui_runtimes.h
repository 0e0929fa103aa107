#pragma once

// The top-screen interface runtimes that run at guest hooks. The pause transactions, the System
// page, the item description, the dungeon-map icons and the song text have headers of their own,
// included here. The wide items page takes no hook in this build: nothing is pending or in flight,
// and its settings and listeners are stored and never acted on.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/hooks/topscreen_dungeon_map_icons.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_system_page_runtime.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/hooks/topscreen_wide_page_state.h"
#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_wide_items_view.h"

namespace TavroNativeGame {

class NativeA32Memory;

class TopScreenWideItemsRuntime : public TopScreenWideItemsView {
public:
    using ShortcutOrderListener = std::function<void(const std::array<std::uint8_t, 4>&)>;
    using DpadAssignmentListener = std::function<void(bool child, const std::array<TopScreenDpadAction, 4>&)>;

    explicit TopScreenWideItemsRuntime(NativeA32Memory& memory) : memory_(&memory) {}

    bool ExecuteItemsUpdate(HookGuestState& state);
    bool ExecuteItemsDraw(HookGuestState& state);
    bool ExecuteGearModelDraw(HookGuestState& state);
    bool ExecuteViewModelTransform(HookGuestState& state);
    bool ExecuteShortcutCursor(HookGuestState& state);
    bool ExecuteCursorDraw(std::uint32_t pc, HookGuestState& state);
    bool ExecutePageProjection(HookGuestState& state, bool forced);

    void SetShortcutOrder(const std::array<std::uint8_t, 4>& order) { shortcutOrder_ = order; }
    void SetDpadAssignments(const std::array<TopScreenDpadAction, 4>& child,
                            const std::array<TopScreenDpadAction, 4>& adult) {
        dpadChild_ = child;
        dpadAdult_ = adult;
    }
    const std::array<std::uint8_t, 4>& ShortcutOrder() const { return shortcutOrder_; }
    const std::array<TopScreenDpadAction, 4>& DpadChild() const { return dpadChild_; }
    const std::array<TopScreenDpadAction, 4>& DpadAdult() const { return dpadAdult_; }

    ShortcutOrderListener shortcutOrderListener;
    DpadAssignmentListener dpadAssignmentListener;
    bool ViewModelShown() const { return false; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
    std::array<std::uint8_t, 4> shortcutOrder_{};
    std::array<TopScreenDpadAction, 4> dpadChild_{};
    std::array<TopScreenDpadAction, 4> dpadAdult_{};
};

}  // namespace TavroNativeGame
