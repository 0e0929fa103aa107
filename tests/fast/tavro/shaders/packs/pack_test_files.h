#pragma once

// Whole files read back byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace packs_test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace packs_test
