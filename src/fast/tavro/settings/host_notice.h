#pragma once

#include <string>

namespace Fast::Tavro {

// Short notices for the player. This build has no notice window: a notice is logged and never shown.
void PostHostNotice(std::string text, bool isError);
bool HostNoticeActive();
void DrawHostNotice();

}  // namespace Fast::Tavro
