#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stores_test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Exit status of a shell command whose arguments are single-quoted paths without quotes in them.
inline int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs the reference script with the arguments; its exit status.
inline int Reference(const std::string& arguments) {
    return Run(std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SHADERS_TEST_DIR) + "/aot_pack_reference.py " + arguments);
}

// A minimal module the pack accepts: the SPIR-V magic and a few more words.
inline std::vector<std::uint32_t> FakeModule(std::uint32_t tag, std::size_t words = 6) {
    std::vector<std::uint32_t> module(words, tag);
    module[0] = 0x07230203;
    return module;
}

}  // namespace stores_test
