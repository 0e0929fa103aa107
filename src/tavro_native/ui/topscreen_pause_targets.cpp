/*
 * Picks a viewport and a command-word offset for targets 1024 and 1025, and can then widen the
 * result for a wide page. A tab redraw outranks the plain route. Widening must come second,
 * because it recognises the plan by its viewport numbers.
 */
#include "tavro_native/ui/topscreen_pause_targets.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kPageTarget = 1024;
constexpr std::uint32_t kShellTarget = 1025;

void Rewrite(TopScreenPauseTargetPlan& plan, std::uint32_t offset, std::uint32_t y, std::uint32_t x,
             std::uint32_t height, std::uint32_t width) {
    plan.rewrite = true;
    plan.field_offset = offset;
    plan.viewport_y = y;
    plan.viewport_x = x;
    plan.viewport_height = height;
    plan.viewport_width = width;
}

}  // namespace

TopScreenPauseTargetPlan ResolveTopScreenPauseCompositionTargetCommand(const TopScreenPauseTargetCommand& command,
                                                                       bool route_active, bool page_redraw,
                                                                       bool system_page_open) {
    TopScreenPauseTargetPlan plan;
    const bool tabRedraw = !system_page_open && page_redraw;
    if (!command.active || (!tabRedraw && !route_active)) return plan;
    plan.observed = true;
    plan.command = command.command;
    if (command.command == kShellTarget) {
        Rewrite(plan, 56, 0, 40, command.half_height ? 240 : 480, 320);
    } else if (command.command == kPageTarget) {
        if (tabRedraw) {
            Rewrite(plan, 60, 0, 40, 480, 320);
        } else {
            // Route without a tab redraw: flush left and half as tall, which also keeps the
            // widening step from matching it.
            Rewrite(plan, 60, 0, 0, 240, 320);
        }
    }
    return plan;
}

void WidenTopScreenPauseTargetForPage(TopScreenPauseTargetPlan& plan, bool wide_page) {
    // Matches the centred viewport, 40 + 320 + 40 = 400, at full height for either target;
    // half-height plans stay as they are.
    if (wide_page && plan.rewrite && plan.viewport_height == 480 && plan.viewport_x == 40 &&
        plan.viewport_width == 320) {
        plan.viewport_x = 0;
        plan.viewport_width = 400;
    }
}

}  // namespace TavroNativeGame
