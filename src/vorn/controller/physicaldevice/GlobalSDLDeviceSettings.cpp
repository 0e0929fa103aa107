/*
 * Keeps two percentages, one for stick axes and one for trigger axes, in memory and writes them to
 * console variables on request. The constructor reads the stored values. The setters touch only
 * the members, so a change is not stored until SaveToConfig runs.
 */
#include "vorn/controller/physicaldevice/GlobalSDLDeviceSettings.h"

#include <memory>
#include <string>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace {

constexpr const char* kSettingsPrefix = ".Controllers.GlobalSDLDeviceSettings";
constexpr int32_t kDefaultThresholdPercentage = 25;

// With the prefix this reads .Controllers.GlobalSDLDeviceSettings.StickAxisThresholdPercentage.
// Loading, saving and erasing take the key from here, so they agree on it.
std::string StickKey() { return StringHelper::Sprintf("%s.StickAxisThresholdPercentage", kSettingsPrefix); }
std::string TriggerKey() { return StringHelper::Sprintf("%s.TriggerAxisThresholdPercentage", kSettingsPrefix); }

// Null when there is no Context, so callers test the result before use.
std::shared_ptr<ConsoleVariable> Variables() {
    Context* context = Context::GetRawInstance();
    return context ? context->GetConsoleVariables() : nullptr;
}

}  // namespace

GlobalSDLDeviceSettings::GlobalSDLDeviceSettings()
    : mStickAxisThresholdPercentage(kDefaultThresholdPercentage),
      mTriggerAxisThresholdPercentage(kDefaultThresholdPercentage) {
    // Without variables both members keep the 25 set above; the same 25 is handed to GetInteger as
    // its default.
    if (const auto variables = Variables()) {
        mStickAxisThresholdPercentage = variables->GetInteger(StickKey().c_str(), kDefaultThresholdPercentage);
        mTriggerAxisThresholdPercentage = variables->GetInteger(TriggerKey().c_str(), kDefaultThresholdPercentage);
    }
}

int32_t GlobalSDLDeviceSettings::GetStickAxisThresholdPercentage() { return mStickAxisThresholdPercentage; }

void GlobalSDLDeviceSettings::SetStickAxisThresholdPercentage(int32_t stickAxisThresholdPercentage) {
    mStickAxisThresholdPercentage = stickAxisThresholdPercentage;
}

int32_t GlobalSDLDeviceSettings::GetTriggerAxisThresholdPercentage() { return mTriggerAxisThresholdPercentage; }

void GlobalSDLDeviceSettings::SetTriggerAxisThresholdPercentage(int32_t triggerAxisThresholdPercentage) {
    mTriggerAxisThresholdPercentage = triggerAxisThresholdPercentage;
}

void GlobalSDLDeviceSettings::SaveToConfig() {
    const auto variables = Variables();
    if (!variables) return;
    variables->SetInteger(StickKey().c_str(), mStickAxisThresholdPercentage);
    variables->SetInteger(TriggerKey().c_str(), mTriggerAxisThresholdPercentage);
    variables->Save();
}

// Removes the stored values only: the members keep their current numbers, and a later SaveToConfig
// writes them back.
void GlobalSDLDeviceSettings::EraseFromConfig() {
    const auto variables = Variables();
    if (!variables) return;
    variables->ClearVariable(StickKey().c_str());
    variables->ClearVariable(TriggerKey().c_str());
    variables->Save();
}

}  // namespace Vorn
