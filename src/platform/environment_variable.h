#pragma once

#include <string>

namespace tavro_platform {

// Sets the process environment variable `name` to `value`, replacing an inherited value. False with
// the system's reason in *error (which may be null) when the variable cannot be set; nothing changes
// then.
bool SetEnvironmentVariable(const std::string& name, const std::string& value, std::string* error);

}  // namespace tavro_platform
