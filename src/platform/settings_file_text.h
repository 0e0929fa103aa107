#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavro_platform {

// A small settings file's bytes, or what stands in its place. Only a regular file is ever opened: a
// pipe or a device of that name would hold the start in open() for good.
struct SettingsFileText {
    enum class Kind : std::uint8_t {
        Missing,     // nothing there (a link to nothing included): the normal first start
        Text,        // the file's bytes
        Unopenable,  // a file that could not be opened or read: errorNumber
        Folder,
        SpecialFile,
        Unreachable,  // its status could not be read (a loop of links): errorNumber
    };
    Kind kind = Kind::Missing;
    std::string text;
    int errorNumber = 0;
};

SettingsFileText ReadSettingsFileText(const std::filesystem::path& path);

}  // namespace tavro_platform
