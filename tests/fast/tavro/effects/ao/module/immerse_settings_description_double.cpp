/*
 * Supplies a complete settings-page description whose labels all differ from one another, so a
 * test can tell which field a displayed text came from. The constant refers to the choice arrays
 * by pointer, and callers receive a reference to it.
 */
#include "immerse_settings_description_double.h"

namespace immerse_double {

namespace {

using Fast::Tavro::MxaoSettingsCombo;
using Fast::Tavro::MxaoSettingsDescription;
using Fast::Tavro::MxaoSettingsRange;
using Fast::Tavro::MxaoSettingsSlider;

// Each array's length is repeated by hand as the count in its combo below, so adding a choice here
// means raising that number too.
const char* const kQualities[] = {"Double low", "Double medium", "Double high"};
const char* const kRates[] = {"Double full rate", "Double half rate"};
const char* const kMethods[] = {"Double ground truth", "Double solid angle", "Double bitmask", "Double bitmask SA"};
const char* const kNormals[] = {"Double depth normals", "Double renderer normals", "Double geometry normals"};
const char* const kViews[] = {"Double no view", "Double AO view"};

// Filled by position: an entry added or moved must match the declared field order. Some tips are
// given and others are null, so both forms occur.
const MxaoSettingsDescription kDescription = {
    MxaoSettingsCombo{"Double quality", kQualities, 3, 0, "Double quality tip"},
    MxaoSettingsCombo{"Double shading rate", kRates, 2, 0, nullptr},
    MxaoSettingsCombo{"Double method", kMethods, 4, 0, nullptr},
    MxaoSettingsCombo{"Double normals", kNormals, 3, 0, nullptr},
    "Double grow radius",
    MxaoSettingsSlider{"Double screen radius", 0.5f, 10.0f, "%.2f screen", nullptr},
    MxaoSettingsSlider{"Double world radius", 0.05f, 100.0f, "%.2f world", "Double radius tip"},
    MxaoSettingsSlider{"Double strength", 0.0f, 4.0f, "%.2f strength", nullptr},
    "Double filter",
    3,
    0,
    "Double temporal",
    "Double temporal on",
    "Double temporal note",
    "Double fade",
    "Double original fade",
    "Double original fade tip",
    MxaoSettingsRange{"Double fade distance", 0.0f, 1.0f, "%.2f fade"},
    nullptr,
    MxaoSettingsRange{"Double fade start", 0.0f, 100000.0f, "%.1f start"},
    nullptr,
    MxaoSettingsRange{"Double fade end", 0.01f, 100000.0f, "%.1f end"},
    nullptr,
    MxaoSettingsCombo{"Double debug view", kViews, 2, 0, nullptr},
    "Double credits",
    "Double first paragraph",
    "Double second paragraph",
};

}  // namespace

// The object and its texts are static, so the reference stays valid as long as the module is
// loaded.
const MxaoSettingsDescription& SettingsDescription() { return kDescription; }

}  // namespace immerse_double
