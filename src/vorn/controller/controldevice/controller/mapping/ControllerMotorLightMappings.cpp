/*
 * Keeps the adjustable settings of the gyro, rumble and LED mappings: a sensitivity, two motor
 * intensities, and a colour source with a saved colour. Percentages that come in through the
 * setters are capped at 100 before they are stored. The gyro and LED setters end with
 * SaveToConfig, after the fields have their new values, while the rumble setters change memory
 * only and leave saving to their caller.
 */
#include "vorn/controller/controldevice/controller/mapping/ControllerGyroMapping.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerLEDMapping.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

#include <algorithm>

namespace Vorn {

namespace {

constexpr uint8_t kDefaultSensitivityPercent = 100;
constexpr uint8_t kDefaultIntensityPercentage = 50;
constexpr uint8_t kMostPercent = 100;

// The type is unsigned, so only the upper end needs a limit: 255 becomes 100, and 0 stays 0.
uint8_t ClampPercent(uint8_t percent) { return std::min(percent, kMostPercent); }

}  // namespace

// Keeps the factor as given and derives the percentage by cutting off the fraction: 0.5 gives 50,
// 0.999 gives 99. Nothing is saved during construction.
ControllerGyroMapping::ControllerGyroMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex,
                                             float sensitivity)
    : ControllerInputMapping(physicalDeviceType), mPortIndex(portIndex),
      mSensitivityPercent(static_cast<uint8_t>(static_cast<int32_t>(sensitivity * 100.0f))),
      mSensitivity(sensitivity) {}

ControllerGyroMapping::~ControllerGyroMapping() = default;

// The factor is computed from the capped percentage, so the two agree: 150 is stored as 100 and
// 1.0, and 25 as 25 and 0.25. Both must be set before the save.
void ControllerGyroMapping::SetSensitivity(uint8_t sensitivityPercentage) {
    mSensitivityPercent = ClampPercent(sensitivityPercentage);
    mSensitivity = static_cast<float>(mSensitivityPercent) / 100.0f;
    SaveToConfig();
}

uint8_t ControllerGyroMapping::GetSensitivityPercent() { return mSensitivityPercent; }

float ControllerGyroMapping::GetSensitivity() { return mSensitivity; }

// Sets the factor directly, so it has to change along with kDefaultSensitivityPercent.
void ControllerGyroMapping::ResetSensitivityToDefault() {
    mSensitivityPercent = kDefaultSensitivityPercent;
    mSensitivity = 1.0f;
    SaveToConfig();
}

// Compares the whole percentage, which avoids testing a float for equality.
bool ControllerGyroMapping::SensitivityIsDefault() { return mSensitivityPercent == kDefaultSensitivityPercent; }

void ControllerGyroMapping::SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

// Capped here as well, so a stored value above 100 can't enter through construction.
ControllerRumbleMapping::ControllerRumbleMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex,
                                                 uint8_t lowFrequencyIntensityPercentage,
                                                 uint8_t highFrequencyIntensityPercentage)
    : ControllerMapping(physicalDeviceType), mPortIndex(portIndex),
      mLowFrequencyIntensityPercentage(ClampPercent(lowFrequencyIntensityPercentage)),
      mHighFrequencyIntensityPercentage(ClampPercent(highFrequencyIntensityPercentage)) {}

void ControllerRumbleMapping::SetLowFrequencyIntensity(uint8_t intensityPercentage) {
    mLowFrequencyIntensityPercentage = ClampPercent(intensityPercentage);
}

void ControllerRumbleMapping::SetHighFrequencyIntensity(uint8_t intensityPercentage) {
    mHighFrequencyIntensityPercentage = ClampPercent(intensityPercentage);
}

// Goes through the setter, and like it doesn't save; a caller that wants the reset kept must save
// afterwards.
void ControllerRumbleMapping::ResetLowFrequencyIntensityToDefault() {
    SetLowFrequencyIntensity(kDefaultIntensityPercentage);
}

void ControllerRumbleMapping::ResetHighFrequencyIntensityToDefault() {
    SetHighFrequencyIntensity(kDefaultIntensityPercentage);
}

uint8_t ControllerRumbleMapping::GetLowFrequencyIntensityPercentage() { return mLowFrequencyIntensityPercentage; }

uint8_t ControllerRumbleMapping::GetHighFrequencyIntensityPercentage() { return mHighFrequencyIntensityPercentage; }

bool ControllerRumbleMapping::LowFrequencyIntensityIsDefault() {
    return mLowFrequencyIntensityPercentage == kDefaultIntensityPercentage;
}

bool ControllerRumbleMapping::HighFrequencyIntensityIsDefault() {
    return mHighFrequencyIntensityPercentage == kDefaultIntensityPercentage;
}

void ControllerRumbleMapping::SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

ControllerLEDMapping::ControllerLEDMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex,
                                           uint8_t colorSource, Color_RGB8 savedColor)
    : ControllerMapping(physicalDeviceType), mPortIndex(portIndex), mColorSource(colorSource),
      mSavedColor(savedColor) {}

// Records the source first, then shows the colour that follows from it: black for off, the saved
// colour for saved. The choice is saved in every case.
void ControllerLEDMapping::SetColorSource(uint8_t colorSource) {
    mColorSource = colorSource;
    if (colorSource == kColorSourceOff) {
        SetLEDColor(Color_RGB8{0, 0, 0});
    } else if (colorSource == kColorSourceSaved) {
        SetLEDColor(mSavedColor);
    }
    // Any other source waits for the caller's next colour.
    SaveToConfig();
}

uint8_t ControllerLEDMapping::GetColorSource() { return mColorSource; }

void ControllerLEDMapping::SetSavedColor(Color_RGB8 savedColor) {
    mSavedColor = savedColor;
    // Under another source the new colour is only remembered, and shows once SetColorSource picks
    // the saved one.
    if (mColorSource == kColorSourceSaved) SetLEDColor(savedColor);
    SaveToConfig();
}

Color_RGB8 ControllerLEDMapping::GetSavedColor() { return mSavedColor; }

void ControllerLEDMapping::SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

}  // namespace Vorn
