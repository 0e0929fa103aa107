#pragma once

// Runs one of the python3 reference scripts beside these tests and returns its standard output.

#include <cstdio>
#include <string>

namespace grass_test {

inline std::string RunReference(const std::string& command) {
    std::string output;
    FILE* pipe = popen((std::string(TAVRO_PYTHON3) + " " + command).c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    if (pclose(pipe) != 0) output.clear();
    return output;
}

}  // namespace grass_test
