#pragma once

#include <functional>

namespace Vorn {
class Config;
}

namespace Fast {

// The settings window's last lines: that settings save by themselves, or, while the configuration
// file's last save failed (whoever saved it), that they are not being saved, with the reason and below
// it a Retry that runs `retry`. It follows the file's last save, as the pages do: once any save of it
// works, it says so. The text wraps at the window's edge, so a long reason is read whole and the Retry
// is always in the window.
void DrawSettingsFooter(Vorn::Config* config, const std::function<void()>& retry);
// How high the footer is when drawn `width` wide, in the current font and style.
float SettingsFooterHeight(Vorn::Config* config, float width);

}  // namespace Fast
