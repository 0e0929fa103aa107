#pragma once

#include <string>

namespace tavro_platform {

// File name of a shared library as this platform spells it: "x.dll" and "x" both become "x.so".
std::string SharedLibraryFileName(const std::string& name);

}  // namespace tavro_platform
