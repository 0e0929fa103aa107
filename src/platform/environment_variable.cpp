#include "platform/environment_variable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavro_platform {

bool SetEnvironmentVariable(const std::string& name, const std::string& value, std::string* error) {
    // setenv refuses an empty name or one holding '='; an embedded NUL would silently cut the text.
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        if (error != nullptr) *error = "environment text holds a NUL character";
        return false;
    }
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tavro_platform
