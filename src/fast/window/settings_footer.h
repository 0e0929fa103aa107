#pragma once

#include <functional>

namespace Vorn {
class Config;
}

namespace Fast {

// The settings window's last line: that settings save by themselves, or, while the configuration file's
// last save failed (whoever saved it), that they are not being saved, with the reason and a Retry that
// runs `retry`. It follows the file's last save, as the pages do: once any save of it works, it says so.
void DrawSettingsFooter(Vorn::Config* config, const std::function<void()>& retry);

}  // namespace Fast
