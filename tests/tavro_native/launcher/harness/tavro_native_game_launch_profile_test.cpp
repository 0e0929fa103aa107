#include "tavro_native/launcher/harness/tavro_native_game_launch_profile.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/executable_path.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

fs::path FixtureFolder() { return tavro_test::FixturesDir() / "launcher"; }
fs::path Fixture(const char* name) { return FixtureFolder() / name; }
std::string FolderText() { return fs::absolute(FixtureFolder()).lexically_normal().string(); }

TEST(LoadNativeGameLaunchProfile, RefusesEveryFaultWithItsMessage) {
    struct Case {
        const char* file;
        std::string message;
        bool withPath;  // the message ends with the profile's absolute path
    };
    const Case cases[] = {
        {"profile_no_arguments.json", "native game launch profile contains no arguments", false},
        {"profile_other_version.json", "native game launch profile has an unsupported format: ", true},
        {"profile_no_format.json", "native game launch profile has an unsupported format: ", true},
        {"profile_root_array.json", "native game launch profile has an unsupported format: ", true},
        {"profile_variables_array.json", "native game launch profile variables must be an object", false},
        {"profile_variable_number.json", "native game launch profile variable is not a string: count", false},
        {"profile_arguments_string.json", "native game launch profile requires an arguments array", false},
        {"profile_no_arguments_member.json", "native game launch profile requires an arguments array", false},
        // Thrown for the last element: nothing of the list before it comes back.
        {"profile_argument_number.json", "native game launch profile arguments must be strings", false},
        {"profile_nested.json", "native game launch profiles cannot include another launch profile", false},
        {"absent.json", "could not open native game launch profile: ", true},
        {"", "could not open native game launch profile: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = *c.file ? Fixture(c.file) : fs::path();
        try {
            const Arguments arguments = LoadNativeGameLaunchProfile(path);
            ADD_FAILURE() << "loaded " << arguments.size() << " arguments";
        } catch (const std::runtime_error& error) {
            const std::string expected = c.withPath ? c.message + (FolderText() + "/" + c.file) : c.message;
            EXPECT_EQ(error.what(), expected);
        }
    }
}

TEST(LoadNativeGameLaunchProfile, ReaderErrors) {
    try {
        LoadNativeGameLaunchProfile(Fixture("profile_syntax_error.json"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("invalid native game launch profile JSON: ", 0), 0u) << error.what();
    }
    // A "format" that is no string fails in the reader's own type check.
    EXPECT_THROW(LoadNativeGameLaunchProfile(Fixture("profile_format_number.json")), nlohmann::json::type_error);
    // A folder is no profile.
    EXPECT_THROW(LoadNativeGameLaunchProfile(FixtureFolder()), std::runtime_error);
}

TEST(LoadNativeGameLaunchProfile, ExpandsVariablesIntoTheArguments) {
    const std::string folder = FolderText();
    EXPECT_EQ(LoadNativeGameLaunchProfile(Fixture("profile_run.json")),
              (Arguments{"--a32-process-manifest", folder + "/data/manifest.json", "--resource-root",
                         folder + "/data"}));
    // Longer than the refused option, an undefined name kept, both folder names the profile's folder.
    EXPECT_EQ(LoadNativeGameLaunchProfile(Fixture("profile_longer_flag.json")),
              (Arguments{"--launch-profiles", "${undefined}/x", folder + "|" + folder}));
    EXPECT_EQ(LoadNativeGameLaunchProfile(Fixture("profile_override.json")), (Arguments{folder + "/bin"}));
}

TEST(LoadNativeGameLaunchProfile, RelativePathAgainstTheWorkingDirectory) {
    tavro_test::TempDir folder;
    fs::create_directory(folder.Path() / "run");
    fs::copy_file(Fixture("profile_run.json"), folder.Path() / "run" / "p.json");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    const fs::path cwd = fs::current_path();
    Arguments arguments;
    EXPECT_NO_THROW(arguments = LoadNativeGameLaunchProfile("x/../run/p.json"));
    fs::current_path(previous);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[3], (cwd / "run" / "data").string());
}

TEST(ResolveNativeGameLaunchProfileVariables, NameOrderAndPredefinedFolders) {
    const fs::path profile = Fixture("profile_variable_order.json");
    std::ifstream stream(profile);
    const nlohmann::json document = nlohmann::json::parse(stream);
    const NativeGameLaunchProfileVariables table = ResolveNativeGameLaunchProfileVariables(profile, document);

    EXPECT_EQ(table.at("b"), "y/x");     // a sorts first
    EXPECT_EQ(table.at("c"), "${d}/x");  // d is defined after c
    EXPECT_EQ(table.at("profile_dir"), FolderText());
    EXPECT_EQ(table.at("executable_dir"), table.at("profile_dir"));
    // The program's own folder, with no trailing slash.
    const auto program = tavro_platform::ExecutablePath();
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(table.at("runtime_dir"), program->parent_path().lexically_normal().string());

    // Arguments expand with the whole table, so c's reference to d is resolved there.
    EXPECT_EQ(LoadNativeGameLaunchProfile(profile), (Arguments{"y/x", table.at("runtime_dir")}));
}

TEST(ExpandVariables, ReplacesEveryReferenceOnce) {
    const NativeGameLaunchProfileVariables table{{"a", "${a}${b}"}, {"b", "B"}, {"root", "/r"}};
    EXPECT_EQ(ExpandVariables("${root}/x:${root}", table), "/r/x:/r");
    // Inserted text is not searched again for the same name, but is for the names after it.
    EXPECT_EQ(ExpandVariables("${a}", table), "${a}B");
    EXPECT_EQ(ExpandVariables("${ro}${root", table), "${ro}${root");
    EXPECT_EQ(ExpandVariables("", table), "");
}

TEST(DefaultNativeGameLaunchProfilePath, BesideTheProgram) {
    const fs::path cwd = fs::current_path();
    struct Case {
        fs::path program;
        fs::path profile;
    };
    const Case cases[] = {
        {"/games/run/VellunaSondrel.exe", "/games/run/VellunaSondrel.launch.json"},
        {"/games/run/./bin/../VellunaSondrel", "/games/run/VellunaSondrel.launch.json"},
        {"/games/VellunaSondrel.tar.gz", "/games/VellunaSondrel.tar.launch.json"},
        {"bin/VellunaSondrel", cwd / "bin" / "VellunaSondrel.launch.json"},
        {"", cwd / "tavro_native_game.launch.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultNativeGameLaunchProfilePath(c.program), c.profile) << c.program;
    }
}

}  // namespace
}  // namespace TavroNativeGame
