#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/controller/controldeck/ControlDeck.h"

namespace Quarrow::Legacy {

// The title's deck: its fourteen pad buttons with their bitmasks and names, and the title's default
// mapping tables. It has no ports yet, so its pad write writes nothing.
class ControlDeck final : public Vorn::ControlDeck {
public:
    ControlDeck();
    explicit ControlDeck(std::vector<uint32_t> additionalBitmasks);
    ControlDeck(std::vector<uint32_t> additionalBitmasks,
                std::shared_ptr<Vorn::ControllerDefaultMappings> defaultMappings,
                std::unordered_map<uint32_t, std::string> buttonNames);

    void WriteToPad(void* pads) override;
};

}  // namespace Quarrow::Legacy
