/*
 * Lets ImGui draw data outlive the frame that made it. The clone owns its own list array and
 * command lists, and the routed task shares ownership of the clone, so the memory lasts until the
 * task is destroyed.
 */
#include "fast/window/imgui_draw_data_route.h"

#include <utility>

#include <imgui.h>

namespace Fast {

std::shared_ptr<ImDrawData> CloneImGuiDrawData(const ImDrawData& source) {
    auto* copy = new ImDrawData(source);
    // The header copy still points at the source's array; it is cleared so that the clone never
    // frees lists it does not own.
    copy->CmdLists = nullptr;
    const int count = source.CmdListsCount > 0 && source.CmdLists != nullptr ? source.CmdListsCount : 0;
    copy->CmdListsCount = count;
    if (count > 0) {
        copy->CmdLists = new ImDrawList*[count];
        for (int i = 0; i < count; ++i) copy->CmdLists[i] = source.CmdLists[i]->CloneOutput();
    }
    return std::shared_ptr<ImDrawData>(copy, [](ImDrawData* data) {
        for (int i = 0; i < data->CmdListsCount; ++i) IM_DELETE(data->CmdLists[i]);
        delete[] data->CmdLists;
        delete data;
    });
}

void RouteImGuiDrawData(const GuiRenderRoute& route, ImDrawData* drawData,
                        std::function<void(ImDrawData*)> render) {
    if (drawData == nullptr || !route) {
        render(drawData);
        return;
    }
    // The clone is made here, before the route receives the task.
    route([copy = CloneImGuiDrawData(*drawData), render = std::move(render)] { render(copy.get()); });
}

}  // namespace Fast
