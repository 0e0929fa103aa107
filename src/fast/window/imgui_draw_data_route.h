#pragma once

#include <functional>
#include <memory>

struct ImDrawData;

namespace Fast {

// Where a piece of GUI rendering work runs; empty: at once, inline.
using GuiRenderRoute = std::function<void(std::function<void()>)>;

// A deep copy of one frame's draw data: the same header and a copy of each command list's output
// (vertices, indices, commands), all freed with the last owner.
std::shared_ptr<ImDrawData> CloneImGuiDrawData(const ImDrawData& source);

// With a route and draw data, hands the route a task that renders a copy, so the caller may start the
// next GUI frame before the task runs; otherwise renders the draw data at once.
void RouteImGuiDrawData(const GuiRenderRoute& route, ImDrawData* drawData,
                        std::function<void(ImDrawData*)> render);

}  // namespace Fast
