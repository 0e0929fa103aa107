#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerMapping.h"
#include "vorn/utils/Color.h"

namespace Vorn {

// Sets the light colour of one port's controllers. Held only as the concrete class's shared
// pointer, so the destructor is protected and not virtual.
class ControllerLEDMapping : public ControllerMapping {
public:
    // Colour sources.
    static constexpr uint8_t kColorSourceOff = 0;
    static constexpr uint8_t kColorSourceSaved = 1;
    static constexpr uint8_t kColorSourceGiven = 2;

    ControllerLEDMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, uint8_t colorSource,
                         Color_RGB8 savedColor);

    // Sends black, the saved colour or the given one, as the colour source says.
    virtual void SetLEDColor(Color_RGB8 color) = 0;
    virtual std::string GetLEDMappingId() = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    // Both apply the colour when it depends on them, then save.
    void SetColorSource(uint8_t colorSource);
    uint8_t GetColorSource();
    void SetSavedColor(Color_RGB8 savedColor);
    Color_RGB8 GetSavedColor();
    void SetPortIndex(uint8_t portIndex);

protected:
    ~ControllerLEDMapping() = default;

    uint8_t mPortIndex;
    uint8_t mColorSource;
    Color_RGB8 mSavedColor;
};

}  // namespace Vorn
