/*
 * Checks an externally supplied MXAO settings description before its values are used by widgets.
 * The combos, sliders, ranges and plain texts are tested in turn, and the first failure rejects
 * the whole description. Slider and range formats are also parsed, since printf would trust them
 * blindly.
 */
#include "fast/tavro/settings/window/mxao_settings_description.h"

#include <cmath>
#include <initializer_list>

namespace Fast::Tavro {

namespace {

bool ComboValid(const MxaoSettingsCombo& combo) {
    // The array pointer must be set even when the count is 0.
    if (combo.label == nullptr || combo.choices == nullptr) return false;
    if (combo.choiceCount < 0 || combo.choiceCount > 255) return false;
    for (std::int32_t i = 0; i < combo.choiceCount; ++i) {
        if (combo.choices[i] == nullptr) return false;
    }
    return true;
}

bool RangeValid(const char* label, float min, float max, const char* format) {
    // The comparison alone would accept 0 to infinity, so finiteness is tested too.
    return label != nullptr && MxaoSliderFormatValid(format) && std::isfinite(min) && std::isfinite(max) &&
           min < max;
}

}  // namespace

bool MxaoSliderFormatValid(const char* format) {
    if (format == nullptr) return false;
    int conversions = 0;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        while (*c == '-' || *c == '+' || *c == ' ' || *c == '#' || *c == '0') ++c;
        while (*c >= '0' && *c <= '9') ++c;
        if (*c == '.') {
            ++c;
            while (*c >= '0' && *c <= '9') ++c;
        }
        // In "%-6.2f" the flag, width and precision are skipped and 'f' is accepted, while "%d",
        // "%*f" and "%lf" fail. A lone trailing '%' reaches the terminator here and returns before
        // the loop could step past it.
        switch (*c) {
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': break;
            default: return false;
        }
        ++conversions;
    }
    return conversions <= 1;
}

bool MxaoSettingsDescriptionValid(const MxaoSettingsDescription& d) {
    for (const MxaoSettingsCombo* combo : {&d.quality, &d.shadingRate, &d.method, &d.normals, &d.debugView}) {
        if (!ComboValid(*combo)) return false;
    }
    for (const MxaoSettingsSlider* slider : {&d.screenRadius, &d.radius, &d.strength}) {
        if (!RangeValid(slider->label, slider->min, slider->max, slider->format)) return false;
    }
    for (const MxaoSettingsRange* range : {&d.fadeDistance, &d.fadeStart, &d.fadeEnd}) {
        if (!RangeValid(range->label, range->min, range->max, range->format)) return false;
    }
    if (d.filterMax < 0 || d.filterMax > 255) return false;
    for (const char* text : {d.increaseRadiusLabel, d.filterLabel, d.temporalLabel, d.temporalText, d.temporalNote,
                             d.fadeNodeLabel, d.originalFadeLabel, d.creditsTitle, d.creditsFirst, d.creditsSecond}) {
        if (text == nullptr) return false;
    }
    return true;
}

}  // namespace Fast::Tavro
