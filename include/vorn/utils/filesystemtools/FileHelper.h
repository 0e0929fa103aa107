#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {

class FileHelper {
public:
    // The whole regular file; empty, with the reason in error, when it cannot be read in full.
    static std::vector<char> ReadAllBytes(const std::string& path, std::string* error = nullptr);
    // Replaces the file's contents, creating missing directories first.
    static bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& data,
                              std::string* error = nullptr);
    // Writes `directory`/`relative` (slash-separated, no ".." component) opening each component below
    // the directory without following a link, so a link swapped in anywhere on the way cannot lead the
    // write elsewhere; creates missing directories. `link` is set when a component is a link.
    static bool WriteBelowWithoutLinks(const std::string& directory, const std::string& relative,
                                       const std::vector<uint8_t>& data, bool* link = nullptr,
                                       std::string* error = nullptr);
};

}  // namespace Vorn
