#pragma once

#include <cstdint>

namespace Vorn {

// How far, in percent of full scale, an SDL stick or trigger axis must be pushed to count as a
// button press. Read from the console variables when built; the setters do not save.
class GlobalSDLDeviceSettings {
public:
    GlobalSDLDeviceSettings();

    int32_t GetStickAxisThresholdPercentage();
    void SetStickAxisThresholdPercentage(int32_t stickAxisThresholdPercentage);
    int32_t GetTriggerAxisThresholdPercentage();
    void SetTriggerAxisThresholdPercentage(int32_t triggerAxisThresholdPercentage);

    void SaveToConfig();
    void EraseFromConfig();

private:
    int32_t mStickAxisThresholdPercentage;
    int32_t mTriggerAxisThresholdPercentage;
};

}  // namespace Vorn
