#pragma once

#include <string>

namespace tavro_platform {

// File name of a shared library as this platform spells it: "x.dll" and "x" both become "x.so".
std::string SharedLibraryFileName(const std::string& name);

// The cores this process may run on (its affinity, which a launcher or taskset may narrow below
// the machine's count); at least 1.
unsigned UsableCores();

}  // namespace tavro_platform
