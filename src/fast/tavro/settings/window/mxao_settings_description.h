#pragma once

#include <cstddef>
#include <cstdint>

namespace Fast::Tavro {

// The MXAO page's description as the outside module supplies it behind its table's description
// pointer: every label, choice list, range, format and text of the page. Strings are the module's,
// NUL-terminated; tooltips may be null.
struct MxaoSettingsCombo {
    const char* label;
    const char* const* choices;
    std::int32_t choiceCount;
    std::int32_t reserved;
    const char* tooltip;
};

struct MxaoSettingsSlider {
    const char* label;
    float min;
    float max;
    const char* format;
    const char* tooltip;
};

struct MxaoSettingsRange {
    const char* label;
    float min;
    float max;
    const char* format;
};

struct MxaoSettingsDescription {
    MxaoSettingsCombo quality;
    MxaoSettingsCombo shadingRate;
    MxaoSettingsCombo method;
    MxaoSettingsCombo normals;
    const char* increaseRadiusLabel;
    MxaoSettingsSlider screenRadius;  // while the radius grows with distance
    MxaoSettingsSlider radius;        // otherwise
    MxaoSettingsSlider strength;
    const char* filterLabel;
    std::int32_t filterMax;
    std::int32_t reserved;
    const char* temporalLabel;
    const char* temporalText;
    const char* temporalNote;
    const char* fadeNodeLabel;
    const char* originalFadeLabel;
    const char* originalFadeTooltip;
    MxaoSettingsRange fadeDistance;
    const char* unused0;
    MxaoSettingsRange fadeStart;
    const char* unused1;
    MxaoSettingsRange fadeEnd;
    const char* unused2;
    MxaoSettingsCombo debugView;
    const char* creditsTitle;
    const char* creditsFirst;
    const char* creditsSecond;
};
static_assert(offsetof(MxaoSettingsDescription, increaseRadiusLabel) == 128, "four combos of 32 bytes");
static_assert(offsetof(MxaoSettingsDescription, filterLabel) == 232, "three slider blocks of 32 bytes");
static_assert(offsetof(MxaoSettingsDescription, fadeDistance) == 296, "the fade texts follow the filter");
static_assert(offsetof(MxaoSettingsDescription, debugView) == 392, "three ranges of 24 bytes, each with a spare");
static_assert(sizeof(MxaoSettingsDescription) == 448, "the credits close the description");

// Whether the page may read the description: every text it uses set, every choice list 0 to 255
// entries with its array (and each entry) set, finite slider ranges with min below max, slider
// formats that print at most one floating-point value, and a filter maximum of 0 to 255.
bool MxaoSettingsDescriptionValid(const MxaoSettingsDescription& description);

// The module's formats reach printf: literal text and "%%" with at most one floating-point conversion
// (flags, width and precision allowed, no length modifier).
bool MxaoSliderFormatValid(const char* format);

}  // namespace Fast::Tavro
