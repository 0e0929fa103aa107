#pragma once

// What the top-screen presentation may read from and ask of the wide Items page runtime. The runtime
// lives a layer above this one and implements the view; the defaults describe a page that is never
// open, so a runtime that does not override them draws nothing.

#include <cstdint>

#include "tavro_native/ui/topscreen_dpad_picker.h"
#include "tavro_native/ui/topscreen_items_shortcut.h"

namespace TavroNativeGame {

class TopScreenWideItemsView {
public:
    virtual ~TopScreenWideItemsView() = default;

    virtual bool ItemsPageOpen() const { return false; }
    virtual const TopScreenItemsShortcutState& ShortcutState() const { return idleShortcut_; }
    virtual const TopScreenItemsShortcutDrawState& ShortcutDrawState() const { return idleShortcutDraw_; }
    virtual const TopScreenDpadPickerState& PickerState() const { return idlePicker_; }
    virtual const TopScreenDpadPickerDrawState& PickerDrawState() const { return idlePickerDraw_; }
    // The picker's own page is up.
    virtual bool PickerPageActive() const { return false; }
    virtual std::int32_t GearHoldSlot() const { return -1; }
    virtual std::uint32_t GearHoldFrames() const { return 0; }
    virtual bool GearViewModelLegend(std::uint32_t* /*elapsed*/, std::uint32_t* /*updates*/) const { return false; }
    virtual void ObserveDpadPickerPage() {}
    // Picker page flag and picker cleared; selections, timers and the gear hold slot to -1.
    virtual void ResetDpadPickerObservation() {}

private:
    TopScreenItemsShortcutState idleShortcut_;
    TopScreenItemsShortcutDrawState idleShortcutDraw_;
    TopScreenDpadPickerState idlePicker_;
    TopScreenDpadPickerDrawState idlePickerDraw_;
};

}  // namespace TavroNativeGame
