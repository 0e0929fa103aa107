#include "vorn/controller/controldeck/LegacyControlDeck.h"

#include <utility>

#include "vorn/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"

namespace Quarrow::Legacy {

namespace {

// The bits are those of the pad record's button word.
std::unordered_map<uint32_t, std::string> TitleButtonNames() {
    return {
        {0x8000, "A"},      {0x4000, "B"},      {0x0020, "L"},      {0x0010, "R"},     {0x2000, "Z"},
        {0x1000, "Start"},  {0x0002, "CLeft"},  {0x0001, "CRight"}, {0x0008, "CUp"},   {0x0004, "CDown"},
        {0x0200, "DLeft"},  {0x0100, "DRight"}, {0x0800, "DUp"},    {0x0400, "DDown"},
    };
}

}  // namespace

ControlDeck::ControlDeck() : ControlDeck(std::vector<uint32_t>{}) {}

ControlDeck::ControlDeck(std::vector<uint32_t> additionalBitmasks)
    : ControlDeck(std::move(additionalBitmasks), std::make_shared<ControllerDefaultMappings>(), TitleButtonNames()) {}

ControlDeck::ControlDeck(std::vector<uint32_t> additionalBitmasks,
                         std::shared_ptr<Vorn::ControllerDefaultMappings> defaultMappings,
                         std::unordered_map<uint32_t, std::string> buttonNames)
    : Vorn::ControlDeck(std::move(additionalBitmasks), std::move(defaultMappings), std::move(buttonNames)) {}

void ControlDeck::WriteToPad(void* pads) { (void)pads; }

}  // namespace Quarrow::Legacy
