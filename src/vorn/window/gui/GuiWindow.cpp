#include "vorn/window/gui/GuiWindow.h"

#include <algorithm>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {

namespace {

std::shared_ptr<ConsoleVariable> ConsoleVariablesOrNull() {
    const Context* context = Context::GetRawInstance();
    return context != nullptr ? context->GetConsoleVariables() : nullptr;
}

}  // namespace

GuiWindow::GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize,
                     uint32_t windowFlags)
    : GuiElement(isVisible), mName(name), mVisibilityConsoleVariable(consoleVariable), mOriginalSize(originalSize),
      mWindowFlags(static_cast<ImGuiWindowFlags>(windowFlags)) {
    // Without console variables yet (a window built before the framework's set-up) the panel keeps
    // the visibility it was given.
    if (!mVisibilityConsoleVariable.empty() && ConsoleVariablesOrNull() != nullptr) {
        mIsVisible = ConsoleVariablesOrNull()->GetInteger(mVisibilityConsoleVariable.c_str(), mIsVisible) != 0;
        SyncVisibilityConsoleVariable();
    }
}

GuiWindow::GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize)
    : GuiWindow(consoleVariable, isVisible, name, originalSize, 0) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name)
    : GuiWindow(consoleVariable, isVisible, name, ImVec2{-1, -1}, 0) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize,
                     uint32_t windowFlags)
    : GuiWindow(consoleVariable, false, name, originalSize, windowFlags) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize)
    : GuiWindow(consoleVariable, false, name, originalSize, 0) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, const std::string& name)
    : GuiWindow(consoleVariable, false, name, ImVec2{-1, -1}, 0) {}

std::string GuiWindow::GetName() { return mName; }

void GuiWindow::SetVisibility(bool visible) {
    mIsVisible = visible;
    SyncVisibilityConsoleVariable();
}

void GuiWindow::SyncVisibilityConsoleVariable() {
    if (mVisibilityConsoleVariable.empty()) {
        return;
    }
    const auto variables = ConsoleVariablesOrNull();
    if (variables == nullptr) {
        return;
    }
    const char* name = mVisibilityConsoleVariable.c_str();
    const int32_t previous = variables->GetInteger(name, 0);
    if (mIsVisible) {
        variables->SetInteger(name, 1);
    } else {
        variables->ClearVariable(name);
    }
    if (previous == (mIsVisible ? 1 : 0)) {
        return;
    }
    // Panels built before the window is installed are saved with the next save.
    if (const auto window = Context::GetRawInstance()->GetWindow()) {
        window->GetGui()->SaveConsoleVariablesNextFrame();
    }
}

void GuiWindow::Draw() {
    if (!mIsVisible) {
        return;
    }
    if (mOriginalSize.x != -1 || mOriginalSize.y != -1) {
        ImGui::SetNextWindowSize(mOriginalSize, ImGuiCond_FirstUseEver);
    }
    if (ImGui::Begin(mName.c_str(), &mIsVisible, mWindowFlags)) {
        DrawElement();
    }
    ImGui::End();
    // The title bar's close button clears the flag inside Begin.
    SyncVisibilityConsoleVariable();
}

namespace {

void ShrinkWindowRight(ImGuiWindow* window, float frameHeight) {
    window->WorkRect.Max.x -= frameHeight * 0.5f;
    window->ContentRegionRect.Max.x -= frameHeight * 0.5f;
    window->InnerRect.Max.x -= frameHeight * 0.5f;
    window->Size.x -= frameHeight;
}

void GrowWindowRight(ImGuiWindow* window, float frameHeight) {
    window->WorkRect.Max.x += frameHeight * 0.5f;
    window->ContentRegionRect.Max.x += frameHeight * 0.5f;
    window->InnerRect.Max.x += frameHeight * 0.5f;
    window->Size.x += frameHeight;
}

}  // namespace

void GuiWindow::BeginGroupPanel(const char* name, const ImVec2& size) {
    ImGui::BeginGroup();
    const ImVec2 itemSpacing = ImGui::GetStyle().ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const float frameHeight = ImGui::GetFrameHeight();

    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(size.x < 0.0f ? ImGui::GetContentRegionAvail().x : size.x, 0.0f));

    ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(name);
    const ImRect label(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(0.0f, frameHeight + itemSpacing.y));
    ImGui::BeginGroup();

    ImGui::PopStyleVar(2);
    ShrinkWindowRight(ImGui::GetCurrentWindow(), frameHeight);
    ImGui::PushItemWidth(std::max(0.0f, ImGui::CalcItemWidth() - frameHeight));
    mGroupPanelLabelStack.push_back(label);
}

void GuiWindow::EndGroupPanel(float minHeight) {
    ImGui::PopItemWidth();
    const ImVec2 itemSpacing = ImGui::GetStyle().ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const float frameHeight = ImGui::GetFrameHeight();

    ImGui::EndGroup();
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
    ImGui::Dummy(ImVec2(0.0f, std::max(minHeight, frameHeight - frameHeight * 0.5f - itemSpacing.y)));
    ImGui::EndGroup();

    const ImVec2 outerMin = ImGui::GetItemRectMin();
    const ImVec2 outerMax = ImGui::GetItemRectMax();
    ImRect label = mGroupPanelLabelStack.back();
    mGroupPanelLabelStack.pop_back();
    label.Min.x -= itemSpacing.x;
    label.Max.x += itemSpacing.x;

    const ImVec2 frameMin(outerMin.x + frameHeight * 0.125f, outerMin.y + frameHeight * 0.5f);
    const ImVec2 frameMax(outerMax.x - frameHeight * 0.125f, outerMax.y);
    const float rounding = frameHeight * 0.125f;
    // The outline is drawn in four clipped parts so that it stops behind the label.
    const ImRect clips[4] = {
        ImRect(ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(label.Min.x, FLT_MAX)),
        ImRect(ImVec2(label.Max.x, -FLT_MAX), ImVec2(FLT_MAX, FLT_MAX)),
        ImRect(ImVec2(label.Min.x, -FLT_MAX), ImVec2(label.Max.x, label.Min.y)),
        ImRect(ImVec2(label.Min.x, label.Max.y), ImVec2(label.Max.x, FLT_MAX)),
    };
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    for (const ImRect& clip : clips) {
        drawList->PushClipRect(clip.Min, clip.Max, true);
        drawList->AddRect(frameMin, frameMax, ImColor(ImGui::GetStyleColorVec4(ImGuiCol_Border)), rounding, 0, 1.0f);
        drawList->PopClipRect();
    }

    ImGui::PopStyleVar(2);
    GrowWindowRight(ImGui::GetCurrentWindow(), frameHeight);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::EndGroup();
}

}  // namespace Vorn
