/*
 * Checks how a launch profile and the files it names are sorted into three states: a first-time
 * setup, an update of an existing game, or nothing left to do. The fixture writes small profiles,
 * manifests and module files into a temporary folder, and each test damages one part of an
 * otherwise complete set. A fault in the profile or a missing module leads to a first-time setup,
 * while a manifest that exists but lacks something leads to an update.
 */
#include "tavro_native/launcher/first_run/sondrel_preparation_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using SondrelFrontend::CheckPreparation;
using SondrelFrontend::PreparationState;

// The complete manifest that the tests start from. They change copies of it, so the shared value
// stays intact.
const nlohmann::json kCurrentManifest = {
    {"format", "tavro_native_process_manifest_v1"},
    {"halvoric_frontend", {{"functions", {{"ManualJump_Set", 1}}}, {"presentation", nlohmann::json::object()}}}};

class PreparationCheckTest : public ::testing::Test {
protected:
    // Writing the same name again replaces the earlier file, so two manifests needed at the same
    // time must have different names. The stream is closed before the path is returned.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A braced list of strings arrives as a JSON array and a single string as a JSON string, which
    // lets one helper build both valid and malformed argument lists.
    fs::path Profile(const nlohmann::json& arguments) {
        return Write("native-launch.json",
                     nlohmann::json{{"format", "tavro_native_game_launch_profile_v1"}, {"arguments", arguments}}.dump());
    }
    std::string Manifest(const nlohmann::json& document = kCurrentManifest) {
        return Write("manifest.json", document.dump()).string();
    }
    std::string Module() { return Write("title.so", "module").string(); }

    tavro_test::TempDir dir_;
};

TEST_F(PreparationCheckTest, ProfileFaultsAndMissingFilesOpenAFirstTimeSetup) {
    EXPECT_EQ(CheckPreparation(dir_.Path() / "native-launch.json"), PreparationState::FirstTime) << "no profile";
    EXPECT_EQ(CheckPreparation(Write("broken.json", "{\"arguments\": [")), PreparationState::FirstTime);
    EXPECT_EQ(CheckPreparation(Write("list.json", "[]")), PreparationState::FirstTime);
    EXPECT_EQ(CheckPreparation(Write("none.json", "{}")), PreparationState::FirstTime);
    // Module and manifest are both in order here; the trailing number alone makes the whole
    // argument list invalid.
    EXPECT_EQ(CheckPreparation(Profile({"--title-plugin", Module(), "--a32-process-manifest", Manifest(), 7})),
              PreparationState::FirstTime)
        << "a non-string argument";
    EXPECT_EQ(CheckPreparation(Profile("--title-plugin")), PreparationState::FirstTime) << "arguments not an array";
    EXPECT_EQ(CheckPreparation(Profile({"--title-plugin", Module()})), PreparationState::FirstTime) << "no manifest";
    EXPECT_EQ(CheckPreparation(Profile({"--a32-process-manifest", Manifest()})), PreparationState::FirstTime)
        << "no module";
    // The option stands last, so there is no following element to take as the module path.
    EXPECT_EQ(CheckPreparation(Profile({"--a32-process-manifest", Manifest(), "--title-plugin"})),
              PreparationState::FirstTime)
        << "module option without a value";
    EXPECT_EQ(CheckPreparation(Profile({"--title-plugin", (dir_.Path() / "gone.so").string(), "--a32-process-manifest",
                                        Manifest()})),
              PreparationState::FirstTime)
        << "module file missing";
    // Profile variables are expanded only for a run: the unexpanded text names no file.
    Module();
    // Module() has just put a real title.so into the profile's folder, so the result rests on the
    // literal text "${profile_dir}" being used as a path.
    EXPECT_EQ(CheckPreparation(Profile({"--title-plugin", "${profile_dir}/title.so", "--a32-process-manifest",
                                        Manifest()})),
              PreparationState::FirstTime);
}

TEST_F(PreparationCheckTest, AnOlderManifestAsksForAnUpdate) {
    nlohmann::json noPresentation = kCurrentManifest;
    noPresentation["halvoric_frontend"].erase("presentation");
    nlohmann::json noJump = kCurrentManifest;
    noJump["halvoric_frontend"]["functions"].erase("ManualJump_Set");
    nlohmann::json functionsNotObject = kCurrentManifest;
    functionsNotObject["halvoric_frontend"]["functions"] = nlohmann::json::array({"ManualJump_Set"});
    // All five files are written before the loop starts, hence the different names. They lack the
    // presentation part, lack ManualJump_Set, hold the functions as an array, break off in the
    // middle of the JSON, and hold an empty object. A manifest that cannot be parsed counts as an
    // old one, whereas a profile that cannot be parsed means a first-time setup.
    for (const std::string& manifest :
         {Write("m1.json", noPresentation.dump()).string(), Write("m2.json", noJump.dump()).string(),
          Write("m3.json", functionsNotObject.dump()).string(), Write("m4.json", "{\"halvoric").string(),
          Write("m5.json", "{}").string()}) {
        EXPECT_EQ(CheckPreparation(Profile({"--title-plugin", Module(), "--a32-process-manifest", manifest})),
                  PreparationState::ExistingGame)
            << manifest;
    }
}

TEST_F(PreparationCheckTest, EverythingInPlaceNeedsNoWindowAndTheFirstOccurrenceCounts) {
    EXPECT_EQ(CheckPreparation(Profile({"--frames", "5", "--title-plugin", Module(), "--a32-process-manifest",
                                        Manifest(), "--title-plugin", "/nowhere.so"})),
              PreparationState::Complete);
    // The same two module paths in the other order: the first one is missing, and the good one
    // after it is not tried. Above, the missing path came second and did no harm.
    EXPECT_EQ(CheckPreparation(Profile({"--title-plugin", "/nowhere.so", "--title-plugin", Module(),
                                        "--a32-process-manifest", Manifest()})),
              PreparationState::FirstTime);
}

}  // namespace
