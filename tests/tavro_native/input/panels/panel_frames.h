#pragma once

// Headless ImGui frames for the settings pages: a context without a back end, the page drawn in a
// window over the whole display, and the texts of its draw list read back as lines.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "fast/tavro/settings/graphics_settings_panel.h"

namespace panel_test {

struct TextLine {
    std::string text;
    ImVec2 pos;
    ImU32 color = 0;
};

// Anti-aliasing is off, so every shape but text samples the atlas's white pixel, and each glyph is
// one quad of four vertices starting at its top-left corner. Texts on one baseline with a gap of
// more than one blank and a half are separate lines.
inline std::vector<TextLine> Lines(const ImDrawList& list) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    for (const ImFontGlyph& glyph : font.Glyphs) {
        if (glyph.Visible) glyphs[{glyph.U0, glyph.V0}] = &glyph;
    }
    const float space = font.FindGlyph(' ')->AdvanceX;
    std::vector<TextLine> lines;
    float penEnd = 0.0f;
    for (int i = 0; i < list.VtxBuffer.Size;) {
        const ImDrawVert& vertex = list.VtxBuffer[i];
        const auto found = glyphs.find({vertex.uv.x, vertex.uv.y});
        if (found == glyphs.end()) {
            ++i;
            continue;
        }
        const ImFontGlyph& glyph = *found->second;
        const ImVec2 pen(vertex.pos.x - glyph.X0, vertex.pos.y - glyph.Y0);
        // A wide gap starts another widget's text.
        if (lines.empty() || pen.y != lines.back().pos.y || pen.x < penEnd - 0.5f || pen.x > penEnd + 1.5f * space) {
            lines.push_back({"", pen, vertex.col});
        } else {
            for (; pen.x > penEnd + 0.5f; penEnd += space) lines.back().text += ' ';
        }
        lines.back().text += static_cast<char>(glyph.Codepoint);
        penEnd = pen.x + glyph.AdvanceX;
        i += 4;
    }
    return lines;
}

struct Frame {
    std::vector<TextLine> page;
    std::vector<TextLine> popups;  // every other window drawn this frame

    const TextLine* Find(const std::string& text) const {
        for (const TextLine& line : page) {
            if (line.text == text) return &line;
        }
        return nullptr;
    }
    bool Has(const std::string& text) const { return Find(text) != nullptr; }
    bool PopupHas(const std::string& text) const {
        for (const TextLine& line : popups) {
            if (line.text == text) return true;
        }
        return false;
    }
};

class Gui {
public:
    Gui() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        io.DisplaySize = ImVec2(1280, 4000);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
    }
    ~Gui() { ImGui::DestroyContext(); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    Frame Draw(Fast::Tavro::GraphicsSettingsPanelTab& tab, const std::function<void()>& before = {}) {
        Frame frame;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        if (before) before();
        tab.Draw();
        ImGuiWindow* page = ImGui::GetCurrentWindow();
        ImGui::End();
        ImGui::Render();
        frame.page = Lines(*page->DrawList);
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window == page || !window->Active) continue;
            const auto lines = Lines(*window->DrawList);
            frame.popups.insert(frame.popups.end(), lines.begin(), lines.end());
        }
        return frame;
    }

    // Hover, press, release, one frame each; returns the press frame.
    Frame Click(Fast::Tavro::GraphicsSettingsPanelTab& tab, ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Draw(tab);
        io.MouseDown[0] = true;
        Frame pressed = Draw(tab);
        io.MouseDown[0] = false;
        Draw(tab);
        io.MousePos = ImVec2(-1000, -1000);
        return pressed;
    }

    // Clicks the text of a line.
    Frame ClickText(Fast::Tavro::GraphicsSettingsPanelTab& tab, const TextLine& line) {
        return Click(tab, ImVec2(line.pos.x + 3, line.pos.y + 3));
    }
};

}  // namespace panel_test
