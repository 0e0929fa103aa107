#include "tavro_native/hooks/topscreen_ui_runtimes.h"

namespace TavroNativeGame {

bool TopScreenVellunaTextRuntime::Execute(std::uint32_t, HookGuestState&, HookExecutionResult*, std::uint32_t*) {
    return false;
}

bool TopScreenVellunaTextRuntime::Prepare(const TopScreenVellunaGeometry&, std::string* error) {
    if (error != nullptr) *error = "song text is not available in this build";
    return false;
}

bool TopScreenWideItemsRuntime::ExecuteItemsUpdate(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteItemsDraw(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteGearModelDraw(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteViewModelTransform(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteShortcutCursor(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteCursorDraw(std::uint32_t, HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecutePageProjection(HookGuestState&, bool) { return false; }

}  // namespace TavroNativeGame
