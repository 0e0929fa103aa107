/*
 * Gives seven hook entries of the wide items page that leave guest registers and guest memory
 * untouched. Each one ignores its arguments and returns false, so calling them has no effect
 * beyond that answer.
 */
#include "tavro_native/hooks/topscreen_ui_runtimes.h"

namespace TavroNativeGame {

bool TopScreenWideItemsRuntime::ExecuteItemsUpdate(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteItemsDraw(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteGearModelDraw(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteViewModelTransform(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteShortcutCursor(HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecuteCursorDraw(std::uint32_t, HookGuestState&) { return false; }
bool TopScreenWideItemsRuntime::ExecutePageProjection(HookGuestState&, bool) { return false; }

}  // namespace TavroNativeGame
