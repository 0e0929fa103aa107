#pragma once

#include <string>

namespace Vorn {

// Reports a fatal error to the user: the text always goes to standard error; the message box is
// shown only when a display exists and CORVANE_NO_MESSAGE_BOX is not set. Blocks until the box
// is closed.
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace Vorn
