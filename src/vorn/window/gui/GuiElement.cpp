#include "vorn/window/gui/GuiElement.h"

namespace Vorn {

GuiElement::GuiElement(bool visible) : mIsVisible(visible), mIsInitialized(false) {}

GuiElement::GuiElement() : GuiElement(false) {}

void GuiElement::SetVisibility(bool visible) { mIsVisible = visible; }

void GuiElement::Init() {
    if (mIsInitialized) {
        return;
    }
    InitElement();
    mIsInitialized = true;
}

bool GuiElement::IsInitialized() { return mIsInitialized; }
void GuiElement::Update() { UpdateElement(); }
void GuiElement::Show() { SetVisibility(true); }
void GuiElement::Hide() { SetVisibility(false); }
void GuiElement::ToggleVisibility() { SetVisibility(!mIsVisible); }
bool GuiElement::IsVisible() { return mIsVisible; }

}  // namespace Vorn
