/*
 * Text helpers and thin wrappers over ImGui that put a label on its own line above a full-width
 * control. The value wrappers share one pattern: draw the visible label, give the widget a hidden
 * ID made from the same label, and compare the value before and after. No state is kept here.
 */
#include "tavro_native/input/panels/control_widgets.h"

#include <cstring>
#include <string_view>

#include <imgui.h>

namespace TavroNativeGame::ControlWidgets {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// With no "##" in the label, strstr gives null and ImGui draws the text to its terminator.
void Label(const char* label) {
    const char* end = std::strstr(label, "##");
    ImGui::TextUnformatted(label, end);
}

// The whole label goes into the ID, so "Speed##aim" shows as "Speed" but has the ID
// "##Speed##aim", apart from another "Speed".
std::string Id(const char* label) { return std::string("##") + label; }

}  // namespace

bool Contains(const std::string& text, const char* filter) {
    if (!filter || !*filter) return true;
    std::string haystack = text;
    std::string needle = filter;
    for (char& c : haystack) c = Lower(c);
    for (char& c : needle) c = Lower(c);
    return haystack.find(needle) != std::string::npos;
}

std::string DisplayName(const char* name) {
    const std::string_view text = name ? name : "";
    // Names the word rule below would render differently, such as "none" becoming "None".
    if (text == "none") return "Unassigned";
    if (text == "keyboard_mouse") return "Keyboard + mouse";
    if (text == "digital_look") return "Look direction keys";
    if (text == "controller_motion") return "Controller gyro + accelerometer";
    std::string shown(text);
    bool wordStart = true;
    for (char& c : shown) {
        if (c == '_') {
            c = ' ';
            wordStart = true;
            continue;
        }
        if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        wordStart = false;
    }
    return shown;
}

bool SliderFloat(const char* label, float* value, float min, float max, const char* format, int flags) {
    Label(label);
    ImGui::SetNextItemWidth(-1.0f);
    // A change means a different value, not mere interaction with the slider.
    const float before = *value;
    ImGui::SliderFloat(Id(label).c_str(), value, min, max, format, flags);
    return *value != before;
}

bool SliderInt(const char* label, int* value, int min, int max, const char* format) {
    Label(label);
    ImGui::SetNextItemWidth(-1.0f);
    const int before = *value;
    ImGui::SliderInt(Id(label).c_str(), value, min, max, format);
    return *value != before;
}

bool Combo(const char* label, int* value, const char* const items[], int count) {
    Label(label);
    ImGui::SetNextItemWidth(-1.0f);
    const int before = *value;
    ImGui::Combo(Id(label).c_str(), value, items, count);
    // Picking the entry already chosen gives false.
    return *value != before;
}

void SeparatorText(const char* text) {
    ImGui::Spacing();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

// The text is passed as an argument, so a percent sign in it is printed as it is.
void DisabledText(const char* text) { ImGui::TextDisabled("%s", text); }

void WrappedText(const char* text) {
    // Zero wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

}  // namespace TavroNativeGame::ControlWidgets
