#pragma once

// The top-screen interface runtimes that run at guest hooks. The pause transactions, the System
// page, the item description, the dungeon-map icons and the song text have headers of their own,
// included here, as is the wide items page.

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
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/hooks/topscreen_wide_page_state.h"
#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_ui_config.h"
