#pragma once

namespace Vorn {

// Something the GUI host updates and draws every frame.
class GuiElement {
public:
    explicit GuiElement(bool visible);
    GuiElement();
    virtual ~GuiElement() = default;

    virtual void Draw() = 0;
    virtual void DrawElement() = 0;
    virtual void InitElement() = 0;
    // Runs every frame, also while hidden.
    virtual void UpdateElement() = 0;
    virtual void SetVisibility(bool visible);

    void Init();
    bool IsInitialized();
    void Update();
    void Show();
    void Hide();
    void ToggleVisibility();
    bool IsVisible();

protected:
    bool mIsVisible;
    bool mIsInitialized;
};

}  // namespace Vorn
