/*
 * Covers the plain functions behind the first-run setup: reading the command line, converting
 * between UTF-8 text and paths, working out where the setup keeps its files, and loading JSON. The
 * file locations follow from the profile path, an optional kit override and the application
 * folder. Only the last test touches the disk, in a temporary folder of its own.
 */
#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using SondrelFrontend::FirstRunCommandLine;

FirstRunCommandLine Parse(std::vector<const char*> arguments) {
    // The program name takes slot 0 as in a real argv, so an empty list reaches the parser with a
    // count of 1.
    arguments.insert(arguments.begin(), "VellunaSondrel");
    return SondrelFrontend::ParseFirstRunCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(FirstRunCommandLineTest, OnlyTheBareLineAndOneLaunchProfileRunTheSetup) {
    const FirstRunCommandLine bare = Parse({});
    EXPECT_TRUE(bare.RunsSetup);
    EXPECT_FALSE(bare.LaunchProfile.has_value());

    const FirstRunCommandLine profile = Parse({"--launch-profile", "/data/p.json"});
    EXPECT_TRUE(profile.RunsSetup);
    EXPECT_EQ(profile.LaunchProfile, fs::path("/data/p.json"));

    // One odd word turns the whole line down, and no part of it may leak into LaunchProfile. The
    // last entry has the right count of two arguments, but its first is not exactly
    // "--launch-profile".
    for (const std::vector<const char*>& bypass : std::vector<std::vector<const char*>>{
             {"--product-info"},
             {"--launch-profile"},
             {"--launch-profile", ""},
             {"--launch-profile", "a.json", "--frames"},
             {"--title-plugin", "x.so"},
             {"--launch-profile=a.json", "b"},
         }) {
        const FirstRunCommandLine parsed = Parse(bypass);
        EXPECT_FALSE(parsed.RunsSetup) << bypass.front();
        EXPECT_FALSE(parsed.LaunchProfile.has_value());
    }
}

TEST(FirstRunPathsTest, TextAndPathsRoundTripUtf8) {
    const std::string text = "/tmp/Caf\xC3\xA9 \xE2\x80\x94 rom.3ds";
    EXPECT_EQ(SondrelFrontend::Text(SondrelFrontend::FromText(text)), text);
    // gtest cannot print char8_t strings here.
    EXPECT_TRUE(SondrelFrontend::FromText(text).filename().u8string() == u8"Caf\u00e9 \u2014 rom.3ds");
}

TEST(FirstRunPathsTest, FilesLiveBesideTheProfileAndTheKitOverrideWinsEvenEmpty) {
    const auto paths = SondrelFrontend::MakeFirstRunPaths("/data/Velluna Sondrel/native-launch.json",
                                                          std::string("/opt/kit/kit.json"), "/games/app");
    EXPECT_EQ(paths.DataRoot, fs::path("/data/Velluna Sondrel"));
    EXPECT_EQ(paths.ProgressFile, fs::path("/data/Velluna Sondrel/setup-progress.json"));
    EXPECT_EQ(paths.CancelMarker, fs::path("/data/Velluna Sondrel/setup-cancel"));
    EXPECT_EQ(paths.KitFile, fs::path("/opt/kit/kit.json"));
    EXPECT_EQ(paths.KitFolder, fs::path("/opt/kit"));

    // Without an override the kit is looked for under the application folder. "p.json" has no
    // parent folder, so the data root falls back to the current directory.
    const auto beside = SondrelFrontend::MakeFirstRunPaths("p.json", std::nullopt, "/games/app");
    EXPECT_EQ(beside.KitFile, fs::path("/games/app/setup/kit.json"));
    EXPECT_EQ(beside.DataRoot, fs::current_path());

    // A set but empty override differs from nullopt: it gives an empty kit path and no fallback to
    // the application folder.
    const auto empty = SondrelFrontend::MakeFirstRunPaths("/d/p.json", std::string(), "/games/app");
    EXPECT_EQ(empty.KitFile, fs::path());
}

TEST(FirstRunPathsTest, ReadParsesOrThrows) {
    tavro_test::TempDir dir;
    // Each temporary stream closes at the end of its statement, so the text is on disk before Read
    // opens the file.
    std::ofstream(dir.Path() / "good.json") << R"({"a": [1, 2]})";
    std::ofstream(dir.Path() / "bad.json") << R"({"a": )";
    EXPECT_EQ(SondrelFrontend::Read(dir.Path() / "good.json")["a"][1], 2);
    EXPECT_THROW(SondrelFrontend::Read(dir.Path() / "bad.json"), nlohmann::json::parse_error);
    EXPECT_ANY_THROW(SondrelFrontend::Read(dir.Path() / "absent.json"));
}

}  // namespace
