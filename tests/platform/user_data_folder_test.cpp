/*
 * Checks which variable decides the user data folder, reading from a map instead of the real
 * environment. LOCALAPPDATA wins whenever it is set, even to an empty value; then comes an
 * absolute XDG_DATA_HOME, then .local/share under a non-empty HOME.
 */
#include "platform/user_data_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(UserDataFolderTest, TheWindowsNameThenTheBaseDirectoryRules) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::filesystem::path> folder;
    };
    for (const Case& c : {
             Case{{{"LOCALAPPDATA", "/win/local"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}}, "/win/local"},
             Case{{{"LOCALAPPDATA", ""}, {"HOME", "/home/p"}}, ""},
             Case{{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}}, "/xdg"},
             Case{{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/p"}}, "/home/p/.local/share"},
             Case{{{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "/home/p/.local/share"},
             Case{{{"HOME", ""}}, std::nullopt},
             Case{{}, std::nullopt},
         }) {
        // Like getenv, gives null for a missing variable and an empty string for an empty one.
        const auto folder = tavro_platform::UserDataFolder([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(folder, c.folder);
    }
}

}  // namespace
