#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/controldevice/controller/VarmoPad.h"

namespace Quarrow::Legacy {

// The title's deck: its fourteen pad buttons with their bitmasks and names, the title's default
// mapping tables, and four ports with one title controller each.
class ControlDeck final : public Vorn::ControlDeck {
public:
    ControlDeck();
    explicit ControlDeck(std::vector<uint32_t> additionalBitmasks);
    ControlDeck(std::vector<uint32_t> additionalBitmasks,
                std::shared_ptr<Vorn::ControllerDefaultMappings> defaultMappings,
                std::unordered_map<uint32_t, std::string> buttonNames);

    // The records of the last write that was not blocked; null until then.
    VarmoPad* GetPads();
    void WriteToPad(void* pads) override;
    // Updates the mouse wheel, then, unless all game input is blocked, merges each port's controller
    // into its record. The array holds one record per port.
    void WriteToVarmoPad(VarmoPad* pads);

private:
    VarmoPad* mPads = nullptr;
};

}  // namespace Quarrow::Legacy
