#pragma once

// Headless ImGui frames for the settings window: a context with a built font atlas and no back end,
// mouse and keys fed through the framework's compatibility layer, and the texts of every window drawn
// in a frame read back from the draw lists as lines.

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "runtime_test_support.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace window_test {

#ifdef TAVRO_README
// A row of the README's troubleshooting table starts by quoting `quoted`.
inline bool ReadmeHasRow(const std::string& quoted) {
    std::ifstream in(TAVRO_README);
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readme.find("\n| \"" + quoted) != std::string::npos;
}
#endif

struct TextLine {
    std::string text;
    ImVec2 pos;
    ImU32 color = 0;
    std::string window;
};

// Anti-aliasing is off, so every glyph is one quad of four vertices starting at its top-left corner.
// Texts on one baseline (to within rounding, as a scaled font places them) with a gap wider than a
// blank and a half are separate lines.
inline void AppendLines(const ImDrawList& list, const std::string& window, std::vector<TextLine>& lines) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    for (const ImFontGlyph& glyph : font.Glyphs) {
        if (glyph.Visible) glyphs[{glyph.U0, glyph.V0}] = &glyph;
    }
    const float space = font.FindGlyph(' ')->AdvanceX;
    const std::size_t first = lines.size();
    float penEnd = 0.0f;
    for (int i = 0; i < list.VtxBuffer.Size;) {
        const ImDrawVert& vertex = list.VtxBuffer[i];
        const auto found = glyphs.find({vertex.uv.x, vertex.uv.y});
        if (found == glyphs.end()) {
            ++i;
            continue;
        }
        const ImFontGlyph& glyph = *found->second;
        // A scaled font draws the atlas glyph larger: its quad's width against the glyph's gives the scale.
        const float glyphWidth = glyph.X1 - glyph.X0;
        const float scale = glyphWidth > 0.0f && i + 1 < list.VtxBuffer.Size
                                ? (list.VtxBuffer[i + 1].pos.x - vertex.pos.x) / glyphWidth
                                : 1.0f;
        const ImVec2 pen(vertex.pos.x - glyph.X0 * scale, vertex.pos.y - glyph.Y0 * scale);
        if (lines.size() == first || std::abs(pen.y - lines.back().pos.y) > 0.5f || pen.x < penEnd - 0.5f ||
            pen.x > penEnd + 1.5f * space * scale) {
            lines.push_back({"", pen, vertex.col, window});
        } else {
            for (; pen.x > penEnd + 0.5f; penEnd += space * scale) lines.back().text += ' ';
        }
        lines.back().text += static_cast<char>(glyph.Codepoint);
        penEnd = pen.x + glyph.AdvanceX * scale;
        i += 4;
    }
}

struct Frame {
    std::vector<TextLine> lines;

    const TextLine* Find(const std::string& text) const {
        for (const TextLine& line : lines) {
            if (line.text == text) return &line;
        }
        return nullptr;
    }
    bool Has(const std::string& text) const { return Find(text) != nullptr; }
    // Lines starting with the text (wrapped texts break into several).
    bool HasPrefix(const std::string& text) const {
        for (const TextLine& line : lines) {
            if (line.text.rfind(text, 0) == 0) return true;
        }
        return false;
    }
    const TextLine& Get(const std::string& text) const {
        const TextLine* line = Find(text);
        if (line == nullptr) throw std::runtime_error("no line \"" + text + "\" in the frame:\n" + Dump());
        return *line;
    }
    std::string Dump() const {
        std::string out;
        for (const TextLine& line : lines) out += "  [" + line.window + "] " + line.text + "\n";
        return out;
    }
};

class Gui {
public:
    explicit Gui(ImVec2 display = ImVec2(1600, 3000)) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        io.DisplaySize = display;
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        io.KeyMap[ImGuiKey_Backspace] = kBackspaceKey;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    }
    ~Gui() {
        Vorn::ImGuiCompat::Shutdown();
        ImGui::DestroyContext();
    }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    static constexpr int kEnterKey = 40;
    static constexpr int kBackspaceKey = 42;

    // One frame: `draw` runs inside a window over the whole display.
    Frame Draw(const std::function<void()>& draw) {
        Vorn::ImGuiCompat::NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus);
        draw();
        ImGui::End();
        ImGui::Render();
        Frame frame;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (!window->Active || window->Hidden) continue;
            AppendLines(*window->DrawList, window->Name, frame.lines);
        }
        return frame;
    }

    // Hover, press, release, one frame each; returns the frame after the release.
    Frame Click(const std::function<void()>& draw, ImVec2 at) {
        Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
        Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        Draw(draw);
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        return Draw(draw);
    }
    Frame ClickText(const std::function<void()>& draw, const std::string& text) {
        const TextLine line = Draw(draw).Get(text);
        return Click(draw, ImVec2(line.pos.x + 3, line.pos.y + 3));
    }
    // Ctrl+clicks the slider whose value text is `slider`, which turns it into a text field with focus.
    void EditSlider(const std::function<void()>& draw, const TextLine& slider) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        Vorn::ImGuiCompat::AddMousePosEvent(slider.pos.x + 3, slider.pos.y + 3);
        Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        Draw(draw);
        io.KeyCtrl = false;
        Draw(draw);
    }
    // Types into the focused text field, one frame.
    Frame Type(const std::function<void()>& draw, const std::string& text) {
        for (const char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        return Draw(draw);
    }
};

// A configuration held in memory.
class MemoryPort final : public Fast::Tavro::GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(nlohmann::json& out) override {
        if (root.is_null()) return false;
        out = root;
        return true;
    }
    bool StoreGraphics(const nlohmann::json& block) override { return Store("Graphics", block); }
    bool StoreGraphicsPresets(const nlohmann::json& block) override { return Store("GraphicsPresets", block); }
    bool StoreGraphicsBackup(const std::string& key, const nlohmann::json& block) override {
        return Store(key.c_str(), block);
    }

    nlohmann::json root;
    bool refuse = false;

private:
    bool Store(const char* key, const nlohmann::json& block) {
        if (refuse) return false;
        if (root.is_null()) root = nlohmann::json::object();
        root[key] = block;
        return true;
    }
};

// A fresh runtime over a memory port and a hand-moved clock.
struct Run {
    std::shared_ptr<MemoryPort> port = std::make_shared<MemoryPort>();
    Fast::Tavro::TestRuntime::ManualClock clock;
    std::unique_ptr<Fast::Tavro::GraphicsSettingsRuntime> runtime;

    explicit Run(nlohmann::json root = nullptr) {
        port->root = std::move(root);
        Fast::Tavro::GraphicsSettingsPersistencePortSlot slot;
        slot.Install(port);
        runtime = std::make_unique<Fast::Tavro::GraphicsSettingsRuntime>(Fast::Tavro::TestRuntime::Lookup({}),
                                                                         clock.Function(), slot);
    }
};

}  // namespace window_test
