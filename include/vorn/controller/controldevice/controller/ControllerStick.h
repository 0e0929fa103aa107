#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/RawPressCapture.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"

namespace Vorn {

// Names of the sticks and directions in configuration keys; a value not listed has the empty name.
extern const std::unordered_map<StickIndex, std::string> stickIndexToConfigStickIndexName;
extern const std::unordered_map<Direction, std::string> directionToConfigDirectionName;

// One analog stick of a controller: per direction the mappings that push it, turned into one pair of
// stick coordinates (-85..85) through a radial dead zone, a sensitivity, an octagonal gate and
// optional notch snapping. Identifiers and tuning live in ".Controllers.Port<n>.<Stick>.*". Main
// thread only.
class ControllerStick {
public:
    using DirectionMappings = std::unordered_map<std::string, std::shared_ptr<ControllerAxisDirectionMapping>>;

    ControllerStick(uint8_t portIndex, StickIndex stickIndex);
    ~ControllerStick();

    void UpdatePad(int8_t& x, int8_t& y);
    void Process(int8_t& x, int8_t& y);
    // The strongest push among the direction's mappings.
    float GetAxisDirectionValue(Direction direction);
    // The angle moved onto the nearest multiple of 45 degrees when within half the window.
    double GetClosestNotch(double angle, double snapWindow);

    // Files the mapping under the direction, replacing one with the same identifier; saves nothing.
    void AddAxisDirectionMapping(Direction direction, std::shared_ptr<ControllerAxisDirectionMapping> mapping);
    void ClearAxisDirectionMapping(Direction direction, std::string id);
    void ClearAxisDirectionMapping(Direction direction, std::shared_ptr<ControllerAxisDirectionMapping> mapping);
    void ClearAxisDirectionMappingId(Direction direction, std::string id);
    std::shared_ptr<ControllerAxisDirectionMapping> GetAxisDirectionMappingById(Direction direction, std::string id);
    DirectionMappings GetAllAxisDirectionMappingByDirection(Direction direction);
    std::unordered_map<Direction, DirectionMappings> GetAllAxisDirectionMappings();
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    // Erases every mapping and the four identifier keys, and resets dead zone and notch angle; the
    // sensitivity stays.
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);

    void LoadAxisDirectionMappingFromConfig(std::string id);
    // Rebuilds every direction and the tuning values (clamped to 0..255), writing the tuning back.
    void ReloadAllMappingsFromConfig();
    void SaveAxisDirectionMappingIdsToConfig();

    // As ControllerButton's raw-press binding, onto one direction of this stick.
    bool AddOrEditAxisDirectionMappingFromRawPress(Direction direction, std::string id);

    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

    // Each setter saves the configuration.
    void SetSensitivity(uint8_t sensitivityPercentage);
    void ResetSensitivityToDefault();
    uint8_t GetSensitivityPercentage();
    bool SensitivityIsDefault();
    void SetDeadzone(uint8_t deadzonePercentage);
    void ResetDeadzoneToDefault();
    uint8_t GetDeadzonePercentage();
    bool DeadzoneIsDefault();
    void SetNotchSnapAngle(uint8_t notchSnapAngle);
    void ResetNotchSnapAngleToDefault();
    uint8_t GetNotchSnapAngle();
    bool NotchSnapAngleIsDefault();

    StickIndex GetStickIndex();

private:
    std::string StickName();
    std::string IdsKey(Direction direction);
    std::string TuningKey(const char* name);
    DirectionMappings& MappingsOf(Direction direction);

    uint8_t mPortIndex;
    StickIndex mStickIndex;
    uint8_t mSensitivityPercentage;
    float mSensitivity;
    uint8_t mDeadzonePercentage;
    float mDeadzone;
    uint8_t mNotchSnapAngle;
    std::unordered_map<Direction, DirectionMappings> mAxisDirectionMappings;
    RawPressCapture mRawPress;
};

}  // namespace Vorn
