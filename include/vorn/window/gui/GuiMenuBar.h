#pragma once

#include "vorn/window/gui/GuiElement.h"

namespace Vorn {

// The GUI host's optional menu bar; the derived element draws it.
class GuiMenuBar : public GuiElement {
public:
    using GuiElement::GuiElement;
};

}  // namespace Vorn
