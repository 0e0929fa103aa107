/*
 * Classifies a path by its status before opening it, then reads a regular file in blocks; the
 * early returns carry a kind and error number instead of text.
 */
#include "platform/settings_file_text.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tavro_platform {

SettingsFileText ReadSettingsFileText(const std::filesystem::path& path) {
    using Kind = SettingsFileText::Kind;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before error, which may be set for a missing path too.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (error) return {Kind::Unreachable, {}, error.value()};
    if (std::filesystem::is_directory(status)) return {Kind::Folder, {}, 0};
    if (!std::filesystem::is_regular_file(status)) return {Kind::SpecialFile, {}, 0};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {Kind::Unopenable, {}, errno};
    SettingsFileText read{Kind::Text, {}, 0};
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) read.text.append(buffer, got);
    // fread returns 0 at the end and on failure alike. A failure discards the partial text, and
    // errno is taken before fclose can change it.
    if (std::ferror(file) != 0) read = {Kind::Unopenable, {}, errno != 0 ? errno : EIO};
    std::fclose(file);
    return read;
}

}  // namespace tavro_platform
