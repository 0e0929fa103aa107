/*
 * Makes gyro mappings either from a saved record or from a press on a controller of the port that
 * has a gyro sensor. The saved path checks the sensitivity before the class, then restores the
 * neutral pitch, yaw and roll; the press path starts with sensitivity 1 and zero neutrals and
 * recalibrates at once. Both return null when they have nothing to give.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/CapableControllerPress.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vorn/controller/physicaldevice/SdlControllerFeatures.h"

namespace Vorn {

namespace Records = MappingRecords;

std::shared_ptr<ControllerGyroMapping> GyroMappingFactory::CreateGyroMappingFromConfig(uint8_t portIndex,
                                                                                        std::string id) {
    const std::string key = Records::kGyroPrefix + id;
    const std::string mappingClass = MappingServices::GetRecordString(key, Records::kGyroClassField, "");
    // A missing sensitivity reads as 2.0 and is refused with the rest.
    const float sensitivity = MappingServices::GetRecordFloat(key, Records::kSensitivityField, 2.0f);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. It runs before the class test, so an absent record also takes this path.
    if (!(sensitivity >= 0.0f && sensitivity <= 1.0f)) {
        Records::ClearInvalidRecord(key, {Records::kGyroClassField, Records::kSensitivityField,
                                          Records::kNeutralPitchField, Records::kNeutralYawField,
                                          Records::kNeutralRollField});
        return nullptr;
    }
    if (mappingClass != Records::kSDLGyroMapping) return nullptr;
    const float pitch = MappingServices::GetRecordFloat(key, Records::kNeutralPitchField, 0.0f);
    const float yaw = MappingServices::GetRecordFloat(key, Records::kNeutralYawField, 0.0f);
    const float roll = MappingServices::GetRecordFloat(key, Records::kNeutralRollField, 0.0f);
    return std::make_shared<SDLGyroMapping>(portIndex, sensitivity, pitch, yaw, roll);
}

std::shared_ptr<ControllerGyroMapping> GyroMappingFactory::CreateGyroMappingFromSDLInput(uint8_t portIndex) {
    std::shared_ptr<SDLGyroMapping> result;
    const auto& features = MappingServices::ControllerFeatures();
    // The walk calls make before it returns, so the captured references stay valid. If make runs
    // twice, the later mapping replaces the earlier one in result.
    CapableControllerPress::Walk(
        portIndex, [&](SDL_GameController* controller) { return features.HasSensor(controller, SDL_SENSOR_GYRO); },
        [&] {
            result = std::make_shared<SDLGyroMapping>(portIndex, 1.0f, 0.0f, 0.0f, 0.0f);
            result->Recalibrate();
        });
    return result;
}

}  // namespace Vorn
