#pragma once

#include <string_view>

namespace tavro_platform {

// A line said both in the log and on standard error is written here only while the log goes elsewhere:
// once the log itself writes to standard error (no log file, or one that takes no line) it would come twice.
void EchoToStandardError(std::string_view line);

// Set by the log while its records go to standard error.
void SetLogOnStandardError(bool onStandardError);
bool LogOnStandardError();

}  // namespace tavro_platform
