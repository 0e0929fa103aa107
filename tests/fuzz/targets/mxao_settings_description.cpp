// The outside MXAO module's settings-page description, built field by field from the lines of the
// input ("-" for a null text), checked, and when accepted drawn in a headless frame.

#include <imgui.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/settings/window/mxao_settings_page.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_mxao_settings_description {

namespace {

using namespace Fast::Tavro;

// Hands out the input one line per call, with no way back. Text pointers stay good only as long as
// this object lives, and the input itself is viewed, not copied.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    // The next line, or null for "-" and past the end.
    const char* Text() {
        // Next must run before the flag is read, because it is the call that sets it.
        const std::string& line = Next();
        return line == "-" || exhausted_ ? nullptr : line.c_str();
    }
    // A line without a leading number gives 0, and "12px" gives 12.
    std::int32_t Integer() { return static_cast<std::int32_t>(std::strtol(Next().c_str(), nullptr, 10)); }
    // strtof also accepts "nan" and "inf", so non-finite numbers reach the validity check.
    float Number() { return std::strtof(Next().c_str(), nullptr); }

private:
    const std::string& Next() {
        // Only a call that starts with nothing left counts as past the end: "a\n\nb" gives "a", an
        // empty string, "b", then null.
        if (text_.empty()) exhausted_ = true;
        const std::size_t end = text_.find('\n');
        kept_.emplace_back(text_.substr(0, end));
        text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
        return kept_.back();
    }

    std::string_view text_;
    bool exhausted_ = false;
    // Stable addresses for the pointers handed out.
    std::deque<std::string> kept_;
};

// The description points into these lists, so both live together. The deque keeps earlier lists in
// place as more are added.
struct Built {
    MxaoSettingsDescription description{};
    std::deque<std::vector<const char*>> choices;
};

void ReadCombo(Lines& lines, Built& built, MxaoSettingsCombo& combo) {
    combo.label = lines.Text();
    combo.choiceCount = lines.Integer();
    // A module hands out as many entries as it counts; past that range the list is left out.
    if (combo.choiceCount >= 0 && combo.choiceCount <= 255) {
        std::vector<const char*>& entries = built.choices.emplace_back();
        for (std::int32_t i = 0; i < combo.choiceCount; ++i) entries.push_back(lines.Text());
        // Taken after the last push, since growing the vector moves its array.
        combo.choices = entries.data();
    }
    combo.tooltip = lines.Text();
}

// The bounds are stored as parsed, so a minimum above the maximum is possible.
void ReadSlider(Lines& lines, MxaoSettingsSlider& slider) {
    slider.label = lines.Text();
    slider.min = lines.Number();
    slider.max = lines.Number();
    slider.format = lines.Text();
    slider.tooltip = lines.Text();
}

// Takes four lines where a slider takes five, as no tooltip is read.
void ReadRange(Lines& lines, MxaoSettingsRange& range) {
    range.label = lines.Text();
    range.min = lines.Number();
    range.max = lines.Number();
    range.format = lines.Text();
}

void DrawOnce(const MxaoSettingsDescription& description) {
    // The context is made on the first accepted input and kept for the whole process, so window
    // state carries over between runs.
    static const bool ready = [] {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null name stops ImGui from loading or saving its layout file.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 1200);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // With no renderer backend, this call is what builds the font atlas that NewFrame needs;
        // the pixels go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        return true;
    }();
    (void)ready;
    EffectsSettings effects;
    // ReadCombo builds at most 255 choices, so 255 is past the last index, 254, of even the
    // longest list.
    effects.AO.Mxao.Quality = 200;
    effects.AO.MxaoDebugView = 255;
    ImGui::NewFrame();
    // The state storage and the id below both belong to the current window, so Begin has to come
    // first.
    ImGui::Begin("MXAO");
    // The fade node open, so its fields are drawn too.
    ImGui::GetStateStorage()->SetInt(ImGui::GetID(description.fadeNodeLabel), 1);
    DrawMxaoSettingsFrom(&description, effects);
    DrawMxaoCreditsFrom(&description);
    ImGui::End();
    ImGui::Render();
}

}  // namespace

// The order of the reads is the input format, so moving one changes what saved inputs mean. With
// all choice counts at zero a full description takes 54 lines; a shorter input leaves the
// remaining texts null and numbers zero. Only an accepted description is drawn.
TAVRO_FUZZ_TARGET(mxao_settings_description) {
    Lines lines(std::string_view(reinterpret_cast<const char*>(data), size));
    Built built;
    MxaoSettingsDescription& d = built.description;
    for (MxaoSettingsCombo* combo : {&d.quality, &d.shadingRate, &d.method, &d.normals}) ReadCombo(lines, built, *combo);
    d.increaseRadiusLabel = lines.Text();
    for (MxaoSettingsSlider* slider : {&d.screenRadius, &d.radius, &d.strength}) ReadSlider(lines, *slider);
    d.filterLabel = lines.Text();
    d.filterMax = lines.Integer();
    for (const char** text : {&d.temporalLabel, &d.temporalText, &d.temporalNote, &d.fadeNodeLabel,
                              &d.originalFadeLabel, &d.originalFadeTooltip}) {
        *text = lines.Text();
    }
    for (MxaoSettingsRange* range : {&d.fadeDistance, &d.fadeStart, &d.fadeEnd}) ReadRange(lines, *range);
    ReadCombo(lines, built, d.debugView);
    for (const char** text : {&d.creditsTitle, &d.creditsFirst, &d.creditsSecond}) *text = lines.Text();
    if (MxaoSettingsDescriptionValid(d)) DrawOnce(d);
}

}  // namespace tavro_fuzz_mxao_settings_description
