#pragma once

// Files and helpers the savestate tests share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace savestate_test {

// Runs a python3 script with arguments; returns its standard output and error, the exit code in
// *exitCode.
std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A container header and payload with the given fields; the checksum is computed unless given.
std::vector<std::uint8_t> ContainerFile(std::uint32_t encoding, std::uint32_t headerSize,
                                        const std::vector<std::uint8_t>& payload, std::uint64_t documentSize);

}  // namespace savestate_test
