#pragma once

// Where the title's two pause composition targets land on the main screen: the viewport handed to
// the title's viewport routine and the command word of the target object to rewrite.

#include <cstdint>

namespace TavroNativeGame {

struct TopScreenPauseTargetCommand {
    bool active = false;
    std::uint32_t command = 0;  // 1024 or 1025
    bool half_height = false;
};

struct TopScreenPauseTargetPlan {
    bool observed = false;
    bool rewrite = false;
    std::uint32_t field_offset = 0;  // 56 or 60: the command word in the target object
    std::uint32_t command = 0;
    // r0 to r3 of the title's viewport routine.
    std::uint32_t viewport_y = 0;
    std::uint32_t viewport_x = 0;
    std::uint32_t viewport_height = 0;
    std::uint32_t viewport_width = 0;

    bool operator==(const TopScreenPauseTargetPlan&) const = default;
};

TopScreenPauseTargetPlan ResolveTopScreenPauseCompositionTargetCommand(const TopScreenPauseTargetCommand& command,
                                                                       bool route_active, bool page_redraw,
                                                                       bool system_page_open);
// The wide Items page spans the whole main screen.
void WidenTopScreenPauseTargetForPage(TopScreenPauseTargetPlan& plan, bool wide_page);

}  // namespace TavroNativeGame
