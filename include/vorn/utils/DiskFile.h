#pragma once

#include <filesystem>
#include <string>
#include <vector>

class DiskFile {
public:
    // The file's bytes up to the first NUL; empty when it cannot be read.
    static std::string ReadAllText(const std::filesystem::path& path);
    // ReadAllText split at every "\n"; a "\r" before it stays in the line.
    static std::vector<std::string> ReadAllLines(const std::filesystem::path& path);
};
