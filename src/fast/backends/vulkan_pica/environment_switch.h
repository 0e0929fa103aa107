#pragma once

#include <cstdlib>
#include <cstring>

namespace Fast::Renderer3ds {

// The backend's feature switches are turned off only by the exact value "0"; "00", "" or "false" leave
// the feature on.
inline bool SwitchValueDisables(const char* value) { return value != nullptr && std::strcmp(value, "0") == 0; }

inline bool DisabledByEnvironment(const char* variable) { return SwitchValueDisables(std::getenv(variable)); }

}  // namespace Fast::Renderer3ds
