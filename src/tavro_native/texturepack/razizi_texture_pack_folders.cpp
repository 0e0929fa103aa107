/*
 * Fills in the folders and title ID of a configuration from environment variables and defaults.
 * The user folder is settled first, and its variable counts only when the configuration names
 * none, while the load, dump and title variables replace what the configuration holds.
 */
#include <system_error>

#include "platform/user_data_folder.h"
#include "tavro_native/texturepack/razizi_hex_number.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"

namespace Tavro::Renderer {
namespace {

// A variable set to an empty text counts as unset, so it cannot blank out a configured folder.
const char* Variable(const RaziziEnvironmentReader& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Tries APPDATA, the platform's user data folder, the current directory and at last ".", so there
// is a result even when the current directory cannot be read.
std::filesystem::path DefaultUserDirectory(const RaziziEnvironmentReader& environment) {
    if (const char* appData = Variable(environment, "APPDATA")) return std::filesystem::path(appData) / "Razizi";
    const tavro_platform::EnvironmentReader platformReader = [&environment](const char* name) {
        return environment(name);
    };
    if (const auto folder = tavro_platform::UserDataFolder(platformReader)) return *folder / "Razizi";
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return (error ? std::filesystem::path(".") : current) / "Razizi";
}

}  // namespace

RaziziTexturePackConfiguration ResolveRaziziConfiguration(RaziziTexturePackConfiguration configuration,
                                                         const RaziziEnvironmentReader& environment) {
    if (configuration.userDirectory.empty()) {
        if (const char* user = Variable(environment, "TAVRO_RAZIZI_USER_DIRECTORY")) {
            configuration.userDirectory = user;
        } else {
            configuration.userDirectory = DefaultUserDirectory(environment);
        }
    }
    // Works on the text alone: a/./b/../c becomes a/c, with no look at the disk or at links.
    configuration.userDirectory = configuration.userDirectory.lexically_normal();
    if (const char* load = Variable(environment, "TAVRO_RAZIZI_LOAD_DIRECTORY")) configuration.loadDirectory = load;
    if (const char* dump = Variable(environment, "TAVRO_RAZIZI_DUMP_DIRECTORY")) configuration.dumpDirectory = dump;
    if (!configuration.loadDirectory.empty()) configuration.loadDirectory = configuration.loadDirectory.lexically_normal();
    if (!configuration.dumpDirectory.empty()) configuration.dumpDirectory = configuration.dumpDirectory.lexically_normal();
    if (const char* title = Variable(environment, "TAVRO_RAZIZI_TITLE_ID")) {
        std::uint64_t value = 0;
        // A value that does not parse leaves the configured title ID in place.
        if (ParseWholeHexNumber(title, value)) configuration.titleId = value;
    }
    return configuration;
}

}  // namespace Tavro::Renderer
