/*
 * Picks the first usable of three environment variables, read through the given reader; it neither
 * creates the folder nor checks that it exists.
 */
#include "platform/user_data_folder.h"

namespace tavro_platform {

std::optional<std::filesystem::path> UserDataFolder(const EnvironmentReader& environment) {
    if (const char* local = environment("LOCALAPPDATA")) return std::filesystem::path(local);
    // XDG folders given as relative paths are ignored.
    if (const char* data = environment("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::filesystem::path(data);
    }
    if (const char* home = environment("HOME"); home != nullptr && home[0] != '\0') {
        // HOME=/home/u gives /home/u/.local/share.
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace tavro_platform
