/*
 * Reads a whole file as text or as lines; a file that cannot be opened or is empty gives empty
 * text.
 */
#include "vorn/utils/DiskFile.h"

#include <cstring>
#include <fstream>

#include "vorn/utils/StringHelper.h"

std::string DiskFile::ReadAllText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return {};
    const std::streamoff size = file.tellg();
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    file.read(bytes.data(), size);
    // Cuts the text at its first zero byte.
    bytes.resize(std::strlen(bytes.c_str()));
    return bytes;
}

// Empty text gives one empty line; carriage returns stay.
std::vector<std::string> DiskFile::ReadAllLines(const std::filesystem::path& path) {
    return StringHelper::Split(ReadAllText(path), std::string("\n"));
}
