#pragma once

#include <string_view>

namespace tavro_platform {

// A line said both in the log and on standard error is written here only while the log goes elsewhere:
// once the log itself writes to standard error (no log file, or one that takes no line) it would come twice.
void EchoToStandardError(std::string_view line);

// Set by the log while its records go to standard error. From the call on, no line is echoed.
void SetLogOnStandardError(bool onStandardError);
bool LogOnStandardError();

// For the log writing its records to standard error: whether the record's text (its message, which may
// carry a prefix before the line) was echoed already, so that it is not printed twice. Each echo answers
// one record.
bool TakeEchoedLine(std::string_view message);

}  // namespace tavro_platform
