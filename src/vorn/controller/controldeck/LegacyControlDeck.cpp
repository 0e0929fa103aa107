/*
 * Builds a deck of four ports, each with its own controller, and reads those controllers into the
 * game's pad array on request. The shorter constructors delegate to the last one, which creates
 * the ports after the base has stored the button names. Each controller gets a button for every
 * named mask and every additional one.
 */
#include "vorn/controller/controldeck/LegacyControlDeck.h"

#include <SDL2/SDL_events.h>

#include <utility>

#include "vorn/controller/controldeck/ControlPort.h"
#include "vorn/controller/controldevice/controller/LegacyController.h"
#include "vorn/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"

namespace Quarrow::Legacy {

namespace {

constexpr uint8_t kPortCount = 4;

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
    : Vorn::ControlDeck(additionalBitmasks, std::move(defaultMappings), std::move(buttonNames)) {
    std::vector<uint32_t> bitmasks;
    // buttonNames has been moved into the base by now, so the masks are read back from there.
    for (const auto& [bitmask, name] : GetAllButtonNames()) bitmasks.push_back(bitmask);
    // This second use is why the base was given a copy of the list and not a move. A mask that is
    // also named still yields one button, as Controller keys its buttons by mask.
    bitmasks.insert(bitmasks.end(), additionalBitmasks.begin(), additionalBitmasks.end());
    for (uint8_t portIndex = 0; portIndex < kPortCount; ++portIndex) {
        mPorts.push_back(
            std::make_shared<Vorn::ControlPort>(portIndex, std::make_shared<Controller>(portIndex, bitmasks)));
    }
}

VarmoPad* ControlDeck::GetPads() { return mPads; }

void ControlDeck::WriteToPad(void* pads) { WriteToVarmoPad(static_cast<VarmoPad*>(pads)); }

// pads must have an element for each port, four as built here. The pointer is kept for GetPads, so
// the array has to outlast that use.
void ControlDeck::WriteToVarmoPad(VarmoPad* pads) {
    SDL_PumpEvents();
    Vorn::WheelHandler::GetInstance()->Update();
    // Events are pumped and the wheel updated before this test, so both keep advancing while input
    // is blocked. The pads are then left untouched.
    if (AllGameInputBlocked()) return;
    mPads = pads;
    for (std::size_t i = 0; i < mPorts.size(); ++i) {
        if (const auto controller = mPorts[i]->GetConnectedController()) controller->ReadToPad(&pads[i]);
    }
}

}  // namespace Quarrow::Legacy
