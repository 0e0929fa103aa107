#pragma once

#include "vorn/controller/controldeck/ControlDeck.h"

namespace Quarrow::Legacy {

// The deck the framework context starts with. This build maps no controller: it is the framework's
// deck as it stands, with the device manager that opens nothing and no mapping that takes an event.
class ControlDeck final : public Vorn::ControlDeck {
public:
    using Vorn::ControlDeck::ControlDeck;
};

}  // namespace Quarrow::Legacy
