// The README's run command with texture dumping on, then with the dump folder as a custom texture
// pack whose image python3 rewrote in other colours: the dump holds the scene's texture in its stored
// row order, and a late picture of the second run shows the new colours where the texture is drawn.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

// "tex1_8x8_" + 16 upper-case hexadecimal digits + "_" + a format number + "_mip0.png".
bool IsBaseDumpOf8x8(const std::string& name) {
    const std::string prefix = "tex1_8x8_";
    const std::string suffix = "_mip0.png";
    if (name.size() < prefix.size() + 18 + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 || name[prefix.size() + 16] != '_') {
        return false;
    }
    for (std::size_t i = prefix.size(); i < prefix.size() + 16; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'A' || name[i] > 'F')) return false;
    }
    for (std::size_t i = prefix.size() + 17; i < name.size() - suffix.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

constexpr int kTexturePackFrames = 60;
constexpr int kTexturePackFirstFrames = 10;

class PictureTexturePackRun : public vorn_test::AppDirectoryTest {
protected:
    // With `lastPicture` the run's last frame is pictured into Dir()/name, the one picture a check reads.
    void Run(const std::string& name, const std::vector<std::string>& environment, bool lastPicture = false) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        ASSERT_FALSE(command.empty());
        const std::string picture = lastPicture ? " --screenshot " +
                                                      picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                                      " --screenshot-sequence --screenshot-start-frame " +
                                                      std::to_string(kTexturePackFrames - 1)
                                                : std::string();
        const std::string line = command + " --frames " + std::to_string(kTexturePackFrames) + " --fixed-delta-seconds 0.0333334" +
                                 picture + picture_run::MaxSeconds(120);
        std::vector<std::string> extra = environment;
        extra.push_back(std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" +
                        std::to_string(kTexturePackFirstFrames));
        const vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir(), extra);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
    }
    vorn_test::ProgramRun Python(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TAVRO_PYTHON3);
        return vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
    }
};

TEST_F(PictureTexturePackRun, DumpedTextureReplacedByTheRewrittenPack) {
    const fs::path dump = Dir() / "dump";
    Run("dumping", {"TAVRO_RAZIZI_DUMP_TEXTURES=1", "TAVRO_RAZIZI_DUMP_DIRECTORY=" + dump.string()});
    ASSERT_TRUE(fs::exists(dump / "pack.json"));
    std::vector<fs::path> dumped;
    for (const fs::directory_entry& entry : fs::directory_iterator(dump)) {
        if (IsBaseDumpOf8x8(entry.path().filename().string())) dumped.push_back(entry.path());
    }
    ASSERT_EQ(dumped.size(), 1u);
    const vorn_test::ProgramRun check =
        Python({TAVRO_PICTURE_TEXTURE_PACK_SCRIPT, "check", TAVRO_PICTURE_SCENE, dumped[0].string()});
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;

    const fs::path pack = Dir() / "pack";
    fs::copy(dump, pack, fs::copy_options::recursive);
    const fs::path scene = Dir() / "scene_replaced.json";
    const vorn_test::ProgramRun rewrite = Python({TAVRO_PICTURE_TEXTURE_PACK_SCRIPT, "rewrite", TAVRO_PICTURE_SCENE,
                                                  (pack / dumped[0].filename()).string(), scene.string()});
    ASSERT_EQ(rewrite.exitCode, 0) << rewrite.output << rewrite.errors;
    Run("replaced", {"TAVRO_RAZIZI_CUSTOM_TEXTURES=1", "TAVRO_RAZIZI_LOAD_DIRECTORY=" + pack.string()}, true);

    // The last picture, long after the replacement was decoded; its guest frame is found from the
    // moving triangle's place.
    fs::path last;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir() / "replaced")) {
        if (entry.path().extension() == ".bmp" && entry.path() > last) last = entry.path();
    }
    ASSERT_FALSE(last.empty());
    const vorn_test::ProgramRun located =
        Python({TAVRO_PICTURE_ORACLE, "--scene", scene.string(), "--picture", last.string(), "--locate-moving"});
    ASSERT_EQ(located.exitCode, 0) << located.output << located.errors;
    const std::string step = located.output.substr(0, located.output.find_first_of(" \n"));
    ASSERT_FALSE(step.empty()) << last;
    const vorn_test::ProgramRun judged = Python(
        {TAVRO_PICTURE_ORACLE, "--scene", scene.string(), "--picture", last.string(), "--guest-frame", step});
    EXPECT_EQ(judged.exitCode, 0) << judged.output << judged.errors;
    // The title's own colours are gone from that picture.
    const vorn_test::ProgramRun original = Python(
        {TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture", last.string(), "--guest-frame", step});
    EXPECT_NE(original.exitCode, 0) << original.output;
    EXPECT_NE(original.output.find("textured"), std::string::npos) << original.output;
}

}  // namespace
